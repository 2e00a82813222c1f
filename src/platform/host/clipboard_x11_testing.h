// Inspection of the X clipboard, for tests only (no program code includes
// this header).
#pragma once

#include <cstdint>

// Protocol errors that arrived on the clipboard's own X connections since
// the process started; each was trapped on its connection and none reached
// the process's X error handler.
uint64_t ClipboardX11_TrappedErrors();

// Steps of taking the clipboard at which the hook below is called, on the
// thread that copies, with the clipboard's lock held.
constexpr int32_t CLIPBOARD_TAKE_TIME_READ = 1;  // the server's time was read
constexpr int32_t CLIPBOARD_TAKE_OWNER_SET = 2;  // ownership was asked for
// Installs the hook (null removes it); another X client can take the
// clipboard there, as one that copies at the same moment would.
void ClipboardX11_SetTakeStepHook(void (*hook)(int32_t step));
