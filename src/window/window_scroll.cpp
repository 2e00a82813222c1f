// Scrolling and zoom of a window's content: content size, scroll offsets
// (in zoomed pixels, never negative), the scroll-bar fields kept for the
// scroll bar control, and the zoom that scales the children.
#include <algorithm>
#include <cmath>

#include "platform/saturate.h"
#include "window/window_internal.h"

int32_t Window_GetVisibleWidth(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  int32_t w = window->rect.width;
  return (window->flags & WF_VSCROLL) ? Math_SaturateInt(int64_t(w) - window->scrollBarSize) : w;
}

int32_t Window_GetVisibleHeight(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  int32_t h = window->rect.height;
  return (window->flags & WF_HSCROLL) ? Math_SaturateInt(int64_t(h) - window->scrollBarSize) : h;
}

void Window_GetScrollPos(WINDOW* window, int32_t* x, int32_t* y) {
  bool valid = Window_IsValid(window);
  if (x) *x = valid ? window->scrollX : 0;
  if (y) *y = valid ? window->scrollY : 0;
}

void Window_GetScrollInfo(WINDOW* window, int32_t* x, int32_t* y, int32_t* contentWidth,
                          int32_t* contentHeight) {
  bool valid = Window_IsValid(window);
  Window_GetScrollPos(window, x, y);
  if (contentWidth) *contentWidth = valid ? window->contentWidth : 0;
  if (contentHeight) *contentHeight = valid ? window->contentHeight : 0;
}

// Offset that keeps the visible extent inside the content.
static int32_t LimitOffset(int32_t offset, int32_t content, int32_t visible) {
  int64_t value = int64_t(offset) + visible < content ? int64_t(offset) : int64_t(content) - visible;
  return value < 0 ? 0 : Math_SaturateInt(value);
}

void Window_SetContentSize(WINDOW* window, int32_t width, int32_t height) {
  if (!Window_IsValid(window)) return;
  int32_t oldX = window->scrollX, oldY = window->scrollY;
  window->contentWidth = width > 1 ? width : 1;
  window->contentHeight = height > 1 ? height : 1;
  bool changed = Window_UpdateScrollBars(window) != 0;
  int32_t visibleW = Window_GetVisibleWidth(window);
  int32_t visibleH = Window_GetVisibleHeight(window);
  if (int64_t(window->scrollX) + visibleW > window->contentWidth) {
    window->scrollX = LimitOffset(window->scrollX, window->contentWidth, visibleW);
  }
  if (int64_t(window->scrollY) + visibleH > window->contentHeight) {
    window->scrollY = LimitOffset(window->scrollY, window->contentHeight, visibleH);
  }
  changed = (Window_UpdateScrollBars(window) != 0) || changed;
  // Offsets pulled back by a smaller content move the children: their
  // origins follow, and the scroll bars hear of it like of a flag change.
  bool moved = window->scrollX != oldX || window->scrollY != oldY;
  if (moved) Window_UpdateOrigins(window);
  if (!changed && !moved) return;
  Window_Invalidate(window, 0);
  Window_SendMessage(window, MSG_HSCROLL_SET, window->scrollX, 0, 0);
  if (!Window_IsValid(window)) return;
  Window_SendMessage(window, MSG_VSCROLL_SET, window->scrollY, 0, 0);
  if (!Window_IsValid(window)) return;
  Window_Invalidate(window, 0);
}

void Window_ScrollTo(WINDOW* window, int32_t x, int32_t y) {
  if (!Window_IsValid(window)) return;
  if (int64_t(x) > int64_t(window->contentWidth) - 1) x = Math_SaturateInt(int64_t(window->contentWidth) - 1);
  if (int64_t(y) > int64_t(window->contentHeight) - 1) y = Math_SaturateInt(int64_t(window->contentHeight) - 1);
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x == window->scrollX && y == window->scrollY) return;
  window->scrollX = x;
  window->scrollY = y;
  Window_UpdateOrigins(window);
  Window_SendMessage(window, MSG_HSCROLL_SET, x, 0, 0);
  if (!Window_IsValid(window)) return;
  Window_SendMessage(window, MSG_VSCROLL_SET, y, 0, 0);
  if (!Window_IsValid(window)) return;
  Window_UpdateScrollBars(window);
  Window_Invalidate(window, 0);
}

static void SetScrollAxis(WINDOW* window, int32_t value, bool horizontal) {
  if (!Window_IsValid(window)) return;
  int32_t offset = horizontal
                       ? LimitOffset(value, window->contentWidth, Window_GetVisibleWidth(window))
                       : LimitOffset(value, window->contentHeight, Window_GetVisibleHeight(window));
  int32_t& current = horizontal ? window->scrollX : window->scrollY;
  if (offset == current) return;
  current = offset;
  Window_UpdateOrigins(window);
  Window_SendMessage(window, horizontal ? MSG_HSCROLL_SET : MSG_VSCROLL_SET, offset, 0, 0);
  if (!Window_IsValid(window)) return;
  Window_UpdateScrollBars(window);
  Window_Invalidate(window, 0);
}

void Window_SetScrollX(WINDOW* window, int32_t x) { SetScrollAxis(window, x, true); }

void Window_SetScrollY(WINDOW* window, int32_t y) { SetScrollAxis(window, y, false); }

static float UsableFactor(float value) {
  return value > 0.0f && std::isfinite(value) ? value : 1.0f;
}

void Window_SetZoom(WINDOW* window, float zoom) {
  if (!Window_IsValid(window)) return;
  // 0, below 0, NaN and infinity mean 1.0: a zoom must map to finite positions.
  zoom = UsableFactor(zoom);
  if (zoom == UsableFactor(window->zoom)) {
    window->zoom = zoom;
    return;
  }
  window->zoom = zoom;
  // The window's own origin does not depend on its zoom; its children's do.
  for (WINDOW* c = window->first; c; c = c->next) Window_UpdateOrigins(c);
  Window_Invalidate(window, 1);
  // The content moved under the mouse.
  Pointer_UpdateHover(WindowSystem().mouse);
}

float Window_GetZoom(WINDOW* window) {
  return Window_IsValid(window) ? UsableFactor(window->zoom) : 1.0f;
}

float Window_GetScale(WINDOW* window) {
  return Window_IsValid(window) ? UsableFactor(window->scale) : 1.0f;
}

void Window_SetScrollBarSize(WINDOW* window, int32_t size) {
  if (!Window_IsValid(window)) return;
  window->scrollBarSize = uint8_t(std::clamp(size, 0, 255));
}

int32_t Window_GetScrollBarSize(WINDOW* window) {
  return Window_IsValid(window) ? window->scrollBarSize : 0;
}

void Window_SetScrollDrag(WINDOW* window, int32_t part, int32_t offset) {
  if (!Window_IsValid(window)) return;
  window->scrollDragPart = uint8_t(part);
  if (offset >= 0) window->scrollDragOffset = uint16_t(std::min(offset, 65535));
}

int32_t Window_GetScrollDragPart(WINDOW* window) {
  return Window_IsValid(window) ? window->scrollDragPart : 0;
}

int32_t Window_GetScrollDragOffset(WINDOW* window) {
  return Window_IsValid(window) ? window->scrollDragOffset : 0;
}
