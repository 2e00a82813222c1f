// Drag and drop: moves an opaque data pointer from a source window to any
// window under the pointer, with a floating image that follows it. Targets
// hear MSG_DRAG_ENTER (answer non-zero to accept), MSG_DRAG_MOVE,
// MSG_DRAG_LEAVE and MSG_DRAG_DROP, each with a = the data and b, c = the
// pointer in the target's coordinates. One drag at a time.
#pragma once

#include <cstdint>

#include "window/window.h"

struct Bitmap;

// Runs the drag modally; the target's answer to MSG_DRAG_DROP, or 0 when it
// was cancelled, dropped on no target or did not start (a drag already
// running, or a null source, paint procedure or pointer).
intptr_t Drag_Start(PointerRecord* pointer, WindowPaintProc paint, int32_t width, int32_t height, void* data,
                    int32_t x, int32_t y, WINDOW* source);
// The same with a bitmap drawn as the image (its logical size).
intptr_t Drag_StartBitmap(PointerRecord* pointer, Bitmap* bitmap, void* data, int32_t x, int32_t y,
                          WINDOW* source);
// Ends a running drag from outside with 0.
void Drag_End();
// The message procedure of the floating image window.
intptr_t Drag_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
