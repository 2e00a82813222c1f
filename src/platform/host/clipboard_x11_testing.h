// Inspection of the X clipboard, for tests only (no program code includes
// this header).
#pragma once

#include <cstdint>

// Protocol errors that arrived on the clipboard's own X connections since
// the process started; each was trapped on its connection and none reached
// the process's X error handler.
uint64_t ClipboardX11_TrappedErrors();
