// The editor's main window: its procedure, the close path and the quit
// message that ends the frame loop.
#pragma once

#include <cstdint>

#include "platform/window.h"

// The procedure of the main window. Closing it asks "Save modifications ?"
// (Cancel keeps it open) and then posts the quit message.
intptr_t Editor_mainWindowProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
