// Test seams of the window system, for tests only (no program code includes
// this header).
#pragma once

#include <cstdint>

#include "window/window.h"

// Sees every rectangle Window_FillBackground fills: fill gets the window,
// the rectangle and the colour word.
struct WindowFillObserver {
  void (*fill)(void* user, WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t colour) = nullptr;
  void* user = nullptr;
};

// Installs the observer (copied); null removes it.
void Window_SetFillObserver(const WindowFillObserver* observer);

// How many children WindowRedraw_MarkChildren has marked so far (a window
// moved or resized marks its siblings; inside a window-tree load they are
// marked once, when the load ends).
uint64_t Window_ChildrenMarked();
