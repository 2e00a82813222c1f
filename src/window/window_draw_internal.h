// What the redraw files of the window system share (window_redraw.cpp,
// window_draw.cpp, window_cache.cpp, window_hint.cpp, window_perf.cpp) and
// nothing else.
#pragma once

#include "window/window_internal.h"

// The class record of the built-in class HINT.
WINDOW* Window_HintClass();

// Draws one top-level window in the pass (full: everything) and presents
// what was painted.
void WindowDraw_TopLevel(WINDOW* top, int32_t full);

// RenderDriver::fillRect in the current drawing context.
void WindowGfx_FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);

// Marks with WF_REDRAW_PENDING every visible window drawn after window (its
// later siblings, then those of each ancestor, up to the stop window or the
// top-level window) whose rectangle in target pixels overlaps area.
void WindowDraw_MarkAbove(WINDOW* window, const WindowRect* area, const WindowDrawTarget* target);

// The cache step of the draw walk for a window with children: 1 when the
// window is drawn through its cached bitmap (list and count updated), 0 when
// its children must be drawn directly.
int32_t WindowCache_DrawInWalk(WINDOW* window, const WindowRect* childClip, int32_t force,
                               const WindowDrawTarget* target, WindowRect* list, int32_t* count,
                               int32_t capacity);

// Forgets the overlay's statistics and gives its label view back.
void Perf_Reset();
