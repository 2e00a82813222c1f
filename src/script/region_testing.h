// Test-only inspection of loop programs (script/region.h).
#pragma once

#include <cstdint>

#include "script/code.h"

// How many loops of the code's block run as register programs.
int32_t Parser_CodeLoopPrograms(const Parser_Code* code);
