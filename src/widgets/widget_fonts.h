// Giving a widget window the default font family at a size.
#pragma once

#include <cstdint>

#include "window/window.h"

// Takes the font through the window system's resource hooks and lets the
// window hold the only reference, so that the count stays balanced whether
// or not the hooks count references.
void Widget_SetDefaultFont(WINDOW* window, int32_t size);
