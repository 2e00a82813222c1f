// The application main of a program whose own main is not built yet: one
// top-level window that runs frames until it is closed.
#pragma once

#include <cstdint>

// Opens a window with the title, runs Platform_Frame until the window is
// closed (MSG_CLOSE destroys it) or the program quits; answers 0.
int32_t App_RunSingleWindow(const char* title);
