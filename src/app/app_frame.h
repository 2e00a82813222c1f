// The frame step: the platform has no main loop of its own; each
// application main (and the window system's modal loop) calls
// Platform_Frame until it answers 0.
//
// One step waits for the next deadline of a 60 Hz grid while the native
// layer delivers input to the windows, then reports changes of Shift,
// Control and Alt that the native key events did not, lets the mounted file
// systems do their idle work and runs the redraw pass. A late step moves the
// deadline to the first grid point after now: missed frames are skipped,
// never caught up, and the grid never drifts. A late step does not wait, but
// it still delivers the input that arrived meanwhile.
//
// Inside the wait the step also turns what arrived from outside into
// window messages: a close signal (SIGINT, SIGTERM) becomes a close request
// of the main window (or a quit when no window is open), and the requests
// that later starts of the program queued (platform/host/instance.h) become
// document-open messages. After Os_PostQuit (platform/host/session.h) every
// step answers 0 without waiting.
//
// User-interface thread only.
#pragma once

#include <cstdint>

// Microseconds between two deadlines (1/60 s).
constexpr double FRAME_PERIOD_US = 16666.666666666668;

// Frame statistics; the frame load is the time between the two most recent
// redraw passes that presented something, divided by one frame period
// (1.0: on time; 2.0: every other frame missed).
struct FrameStats {
  int32_t reserved;
  float load;
};

// One frame step: 1 while the program runs, 0 once it is quitting.
int32_t Platform_Frame();

// 1 while the step delivers a close request of the whole program (a close
// signal, or the window system asking the program to end) as MSG_CLOSE to
// the main window; 0 for a window's own close (its close button). A program
// that lives on without its window (in the notification area) quits on the
// first and only closes the window on the second.
int32_t Platform_IsProgramCloseRequest();
// The waiting and pumping part of the step, the same answer.
int32_t Platform_WaitFrame();

// Reads the native input into the driver's queue without delivering it: the
// input pump of long work between two frames (Window_SetInputPump); the
// next frame delivers what it read.
void Platform_PumpInput();

// Copies the statistics into *out when out is given; returns the
// platform's own copy.
const FrameStats* Display_GetFrameLoad(FrameStats* out);

// Puts the frame state back to its start: deadline unset, not quitting,
// modifier reports and frame load cleared (platform start-up).
void Platform_ResetFrame();
