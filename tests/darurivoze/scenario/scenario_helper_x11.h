// What the scenario helpers (scenario_helper*.cpp) share about the test's X
// display. It brings Xlib's macros (None, Bool, Status), which collide with
// the test framework: include it after every other header.
#pragma once

#include <sys/types.h>

#include <X11/Xlib.h>

namespace scenario {

inline Display* D(void* display) { return static_cast<Display*>(display); }

// The program's shown window titled "Orvex Editor" at or below the window: a
// child of the root window, or of the frame a window manager put it in.
Window FindEditorWindow(Display* d, Window at, pid_t pid, int depth);

}  // namespace scenario
