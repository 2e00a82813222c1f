// The program's session with the operating system: the quit request, the
// close request that SIGINT and SIGTERM turn into, waking the frame's wait
// from another thread, and the display of start-up errors.
#pragma once

#include <cstdint>

// Asks the program to end: from now on the frame step returns 0. Safe from
// any thread; the frame's wait wakes at once. The exit code is kept
// (Os_GetQuitCode); the first request's code wins.
void Os_PostQuit(int32_t exitCode);
// 1 once Os_PostQuit was called in this session.
int32_t Os_IsQuitPosted();

// Ends the current wait of the frame step early (any thread): the native
// layer gets an event that it delivers to nobody. Does nothing before the
// native layer's event queue exists.
void Os_WakeFrame();

// Makes SIGINT and SIGTERM close requests: the handler only counts them;
// the frame takes the count (Os_TakeCloseSignals) and closes the program in
// order. Installing twice is harmless.
void Os_InstallCloseSignals();
// Puts the default actions of SIGINT and SIGTERM back.
void Os_RemoveCloseSignals();
// The number of close signals since the last call (0 when none).
int32_t Os_TakeCloseSignals();

// Clears the quit request and the signal count (start of a session).
void Os_ResetSession();

// Settles how the windowing library behaves before the display is opened:
// its own signal handlers stay off (Os_InstallCloseSignals owns SIGINT and
// SIGTERM), and closing the last window is a close request of the window
// system, never a quit of the library's own.
void Os_PrepareNativeSession();

// Shows a start-up error: always on the standard error stream
// ("<caption>: <text>\n"), and in a message box when the desktop can show
// one (nothing blocks when there is no display).
void Os_ShowStartupError(const char* caption, const char* text);
