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
// The class root whose children are the class records.
WINDOW* Window_GetClassRoot();

// Installs the sleep of the built-in frame step (null: the system's).
void Window_SetFrameSleep(WindowFrameSleep sleep);

// 1 when a redraw was requested since the last call; clears the request.
int32_t Window_TakeRedrawRequest();

// 1 while a redraw is requested (the request stays).
int32_t Window_IsRedrawRequested();

// The mode Window_SetPartialRedraw set.
int32_t Window_GetPartialRedraw();

// 1 while the children of a window whose hold ended are revealed a band of
// rows per frame (a large tree a load in parts made).
int32_t Window_IsRevealing();

// The rows of the revealed window shown so far while a reveal runs (height:
// the window's rows), else -1.
int32_t Window_GetRevealedRows(int32_t* height);

// The open hint popup, or null.
WINDOW* Window_GetHintWindow();

// 1 while a hint waits to be shown; the time its wait started (ms).
int32_t Window_IsHintPending();

uint32_t Window_GetHintWaitStart();
