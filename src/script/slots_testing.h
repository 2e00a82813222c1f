// Test-only control and inspection of slot programs (script/slots.h).
#pragma once

#include "script/code.h"

// True when the code's block runs as a slot program.
bool Parser_CodeRunsAsSlots(const Parser_Code* code);
// Whether blocks installed from now on may run as slot programs (they may
// unless a test said otherwise), so a test can run a block both ways.
void Parser_SetSlotPlanning(bool on);
