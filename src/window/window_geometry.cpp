// Window geometry: layout evaluation, applying rectangles to windows and
// their children, the coordinate model (origin, scale, translation), scroll
// bar visibility, placing windows (layouts, moves, resizes, centring, z
// order, client areas), coordinate conversions, the desktop bounds and the
// monitors. Scrolling and zoom are in window_scroll.cpp.
#include <cmath>
#include <limits>

#include "platform/display.h"
#include "platform/saturate.h"
#include "window/window_internal.h"

int32_t Window_Round(float value) {
  if (std::isnan(value)) return 0;
  float r = value < 0 ? -std::floor(-value + 0.5f) : std::floor(value + 0.5f);
  if (r >= 2147483647.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int32_t Window_RoundDouble(double value) {
  if (std::isnan(value)) return 0;
  return Math_FloatToInt(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

WindowLayout* WindowLayout_Make(WindowLayout* layout, int32_t x, int32_t y, int32_t width,
                                int32_t height, uint32_t flags) {
  if (!layout) return nullptr;
  *layout = WindowLayout();
  layout->x = x;
  layout->y = y;
  layout->width = width;
  layout->height = height;
  layout->flags = flags;
  return layout;
}

WindowLayout WindowLayout_Of(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  WindowLayout layout;
  WindowLayout_Make(&layout, x, y, width, height, flags);
  return layout;
}

// Percentages multiply first and divide by 100 truncating toward zero. The
// arithmetic runs in 64 bits and the results saturate, so layouts read from
// files with extreme values cannot wrap.
void Window_LayoutRect(Rect* out, const WindowLayout* layout, const Rect* container) {
  if (!out || !layout) return;
  int64_t cw = container ? container->width : 0;
  int64_t ch = container ? container->height : 0;
  int64_t x = layout->x, y = layout->y, w = layout->width, h = layout->height;
  uint32_t f = layout->flags;
  if (f & LAYOUT_XPERCENT) x = x * cw / 100;
  if (f & LAYOUT_YPERCENT) y = y * ch / 100;
  if (f & LAYOUT_WPERCENT) w = w * cw / 100;
  if (f & LAYOUT_HPERCENT) h = h * ch / 100;
  switch (f & LAYOUT_HMASK) {
    case LAYOUT_RIGHT: x = cw - w - x; break;
    case LAYOUT_HCENTER: x = (cw - w) >> 1; break;
    case LAYOUT_HSTRETCH: w = cw - w - x; break;
    default: break;
  }
  switch (f & LAYOUT_VMASK) {
    case LAYOUT_BOTTOM: y = ch - h - y; break;
    case LAYOUT_VCENTER: y = (ch - h) >> 1; break;
    case LAYOUT_VSTRETCH: h = ch - h - y; break;
    default: break;
  }
  int64_t innerW = w - layout->marginRight - layout->marginLeft;
  int64_t innerH = h - layout->marginBottom - layout->marginTop;
  if (innerW < 0) innerW = 0;
  if (innerH < 0) innerH = 0;
  out->x = Math_SaturateInt(x + layout->marginLeft + layout->offsetX);
  out->y = Math_SaturateInt(y + layout->marginTop + layout->offsetY);
  out->width = innerW < layout->minWidth
                   ? layout->minWidth
                   : Math_SaturateInt(innerW < layout->maxWidth ? innerW : layout->maxWidth);
  out->height = innerH < layout->minHeight
                    ? layout->minHeight
                    : Math_SaturateInt(innerH < layout->maxHeight ? innerH : layout->maxHeight);
}

static int32_t ClampExtent(int32_t value, int32_t minimum, int32_t maximum) {
  if (value < minimum) return minimum;
  return value < maximum ? value : maximum;
}

void WindowLayout_ClampSize(Rect* out, const WindowLayout* layout, int32_t x, int32_t y,
                            int32_t width, int32_t height) {
  if (!out || !layout) return;
  out->x = x;
  out->y = y;
  out->width = ClampExtent(width, layout->minWidth, layout->maxWidth);
  out->height = ClampExtent(height, layout->minHeight, layout->maxHeight);
}

static bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

int32_t Window_ApplyRect(WINDOW* window, const Rect* rectangle) {
  if (!Window_IsValid(window) || !rectangle) return 0;
  if (SameRect(window->rect, *rectangle)) return 0;
  Rect r = *rectangle;
  if (r.width == window->rect.width && r.height == window->rect.height) {
    window->rect = r;
    Window_Invalidate(window, 1);
    Window_SendMessage(window, MSG_MOVE, reinterpret_cast<intptr_t>(&window->rect), 0, 0);
    return Window_IsValid(window) ? 1 : -1;
  }
  window->rect = r;
  Window_Invalidate(window, 1);
  Window_LayoutRect(&window->clientRect, &window->clientLayout, &window->rect);
  Window_SendMessage(window, MSG_SIZE, reinterpret_cast<intptr_t>(&window->rect), 0, 0);
  if (!Window_IsValid(window)) return -1;
  Rect client;
  Window_LayoutRect(&client, &window->clientLayout, &window->rect);
  if (Window_ApplyClientRect(window, &client) < 0 || !Window_IsValid(window)) return -1;
  Window_UpdateScrollBars(window);
  return 1;
}

int32_t Window_ApplyClientRect(WINDOW* window, const Rect* rectangle) {
  if (!Window_IsValid(window) || !rectangle) return -1;
  window->clientRect = *rectangle;
  // Snapshot: handlers may reorder, re-parent or destroy children.
  int32_t n = window->count;
  if (n <= 0) return 1;
  WINDOW* stackBuffer[32];
  WINDOW** snapshot = stackBuffer;
  if (n > 32) {
    snapshot = static_cast<WINDOW**>(Mem_AllocUntagged(int32_t(sizeof(WINDOW*)) * n));
    if (!snapshot) return -1;
  }
  int32_t i = 0;
  for (WINDOW* c = window->first; c && i < n; c = c->next) snapshot[i++] = c;
  int32_t result = 1;
  for (int32_t k = 0; k < i; ++k) {
    WINDOW* child = snapshot[k];
    if (!Window_IsValid(child) || child->owner != window) continue;
    Rect r;
    Window_LayoutRect(&r, &child->layout, &window->clientRect);
    Window_ApplyRect(child, &r);
    if (!Window_IsValid(window)) {
      result = -1;
      break;
    }
  }
  if (snapshot != stackBuffer) Mem_FreeUntagged(snapshot);
  return result;
}

static void UpdateOriginsOf(WINDOW* window, int32_t depth) {
  WINDOW* p = window->owner;
  WINDOW* desktop = WindowSystem().desktop;
  if (!p || p == desktop) {
    window->scale = 1.0f;
    window->translateX = 0.0f;
    window->translateY = 0.0f;
    window->originX = window->rect.x;
    window->originY = window->rect.y;
  } else {
    float z = p->zoom > 0.0f ? p->zoom : 1.0f;
    float s = p->scale;
    int32_t sx = Window_Round(float(p->scrollX) / z);
    int32_t sy = Window_Round(float(p->scrollY) / z);
    // 64-bit sums, saturated: extreme positions from a file must not wrap.
    int32_t dx = Math_SaturateInt(int64_t(p->clientRect.x) - sx + p->originX);
    int32_t dy = Math_SaturateInt(int64_t(p->clientRect.y) - sy + p->originY);
    window->scale = z * s;
    window->originX = Math_SaturateInt(int64_t(window->rect.x) + dx);
    window->originY = Math_SaturateInt(int64_t(window->rect.y) + dy);
    window->translateX = s * float(p->clientRect.x + p->originX) + p->translateX -
                         float(p->scrollX) * s - float(dx) * window->scale;
    window->translateY = s * float(p->clientRect.y + p->originY) + p->translateY -
                         float(p->scrollY) * s - float(dy) * window->scale;
  }
  // Trees far deeper than any user interface would exhaust the stack.
  if (depth > 4096) return;
  for (WINDOW* c = window->first; c; c = c->next) UpdateOriginsOf(c, depth + 1);
}

void Window_UpdateOrigins(WINDOW* window) {
  if (!Window_IsValid(window)) return;
  UpdateOriginsOf(window, 0);
}

int32_t Window_UpdateScrollBars(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  uint32_t old = window->flags;
  int32_t availableW = window->rect.width;
  int32_t availableH = window->rect.height;
  if (old & WF_VSCROLL_ALWAYS) availableW -= window->scrollBarSize;
  if (old & WF_HSCROLL_ALWAYS) availableH -= window->scrollBarSize;
  if (availableW < 1) availableW = 1;
  if (availableH < 1) availableH = 1;
  bool needH = window->contentWidth > availableW || window->scrollX > 0;
  bool needV = window->contentHeight > availableH || window->scrollY > 0;
  uint32_t f = old & ~(WF_HSCROLL | WF_VSCROLL);
  if (needH || (old & WF_HSCROLL_ALWAYS)) f |= WF_HSCROLL;
  if (needV || (old & WF_VSCROLL_ALWAYS)) f |= WF_VSCROLL;
  if (!needH) window->scrollX = 0;
  if (!needV) window->scrollY = 0;
  window->flags = f;
  return f != old ? 1 : 0;
}

// The display layer keeps the desktop bounds in physical pixels; windows,
// layouts and input positions are logical units, so the bounds are divided
// by the display scale (start rounded down, end rounded up: the logical
// rectangle covers every physical pixel).
void Window_GetDesktopRect(Rect* out) {
  if (!out) return;
  int32_t x = 0, y = 0, w = 0, h = 0;
  Display_GetDesktopRect(&x, &y, &w, &h);
  double scale = Display_GetScale();
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
  double left = std::floor(double(x) / scale);
  double top = std::floor(double(y) / scale);
  double right = std::ceil((double(x) + double(w)) / scale);
  double bottom = std::ceil((double(y) + double(h)) / scale);
  out->x = Math_FloatToInt(left);
  out->y = Math_FloatToInt(top);
  out->width = Math_FloatToInt(right - left);
  out->height = Math_FloatToInt(bottom - top);
}

void Window_UpdateDesktopBounds() {
  WINDOW* desktop = WindowSystem().desktop;
  if (!Window_IsValid(desktop)) return;
  Rect r;
  Window_GetDesktopRect(&r);
  desktop->rect = r;
  desktop->clientRect = Rect{0, 0, r.width, r.height};
  desktop->originX = r.x;
  desktop->originY = r.y;
  desktop->scrollX = 0;
  desktop->scrollY = 0;
  desktop->contentWidth = r.width;
  desktop->contentHeight = r.height;
}

void Window_RectToDesktop(Rect* out, WINDOW* window, int32_t x, int32_t y, int32_t width,
                          int32_t height) {
  if (!out) return;
  if (!Window_IsValid(window)) {
    *out = Rect{x, y, width, height};
    return;
  }
  double s = window->scale, tx = window->translateX, ty = window->translateY;
  double left = std::floor(s * x + tx);
  double top = std::floor(s * y + ty);
  double right = std::ceil(s * (double(x) + width) + tx);
  double bottom = std::ceil(s * (double(y) + height) + ty);
  out->x = Math_FloatToInt(left);
  out->y = Math_FloatToInt(top);
  out->width = Math_FloatToInt(right - left);
  out->height = Math_FloatToInt(bottom - top);
}

int32_t Window_GetOriginX(WINDOW* window) { return Window_IsValid(window) ? window->originX : 0; }

int32_t Window_GetOriginY(WINDOW* window) { return Window_IsValid(window) ? window->originY : 0; }

int32_t Window_IsDescendant(WINDOW* ancestor, WINDOW* window) {
  if (!Window_IsValid(ancestor) || !Window_IsValid(window)) return 0;
  for (WINDOW* w = window; w; w = w->owner) {
    if (w == ancestor) return 1;
  }
  return 0;
}

WINDOW* Window_TopLevelOf(WINDOW* window) {
  if (!Window_IsValid(window)) return nullptr;
  WINDOW* desktop = WindowSystem().desktop;
  if (window == desktop) return nullptr;
  WINDOW* w = window;
  while (w->owner && w->owner != desktop) w = w->owner;
  return w->owner == desktop ? w : nullptr;
}

void Window_ReshowOwnedHint(WINDOW* window) {
  WindowSystemState& s = WindowSystem();
  if (!s.hintWindow || s.hintOwner != window || !Window_IsValid(window)) return;
  cstring<256> text;
  text.setString(s.hintWindow->text);
  Window_ShowHint(window, text.c_str());
}

static bool IsTopLevel(WINDOW* window) {
  WINDOW* desktop = WindowSystem().desktop;
  return desktop && window->owner == desktop;
}

// Where the window lies on the desktop now (before a move or resize).
static Rect DesktopRectOf(WINDOW* window) {
  Rect r;
  Window_RectToDesktop(&r, window, window->originX, window->originY, window->rect.width, window->rect.height);
  return r;
}

// Marks the parent and every child of the parent (other than except) after
// window moved or changed size from the desktop rectangle before. Only the
// area the window left and the one it takes now change their pixels: the
// parent and the siblings are marked to be drawn there, the rest of them
// stays as it is. Top-level windows are marked whole.
static void InvalidateAround(WINDOW* window, WINDOW* except, const Rect& before) {
  WINDOW* parent = window->owner;
  if (!Window_IsValid(parent)) return;
  if (parent == WindowSystem().desktop) {
    Window_Invalidate(parent, 1);
    for (WINDOW* c = parent->first; c; c = c->next) {
      if (c != except) Window_Invalidate(c, 1);
    }
    return;
  }
  const Rect after = DesktopRectOf(window);
  WindowRedraw_AddChangedArea(window, &before);
  WindowRedraw_AddChangedArea(window, &after);
  WindowRedraw_Mark(parent, 1);
  WindowRedraw_MarkChildren(parent, except);
}

int32_t Window_Resize(WINDOW* window, int32_t width, int32_t height, int32_t quiet) {
  if (!Window_IsValid(window)) return 0;
  WindowLayout& layout = window->layout;
  width = ClampExtent(width, layout.minWidth, layout.maxWidth);
  height = ClampExtent(height, layout.minHeight, layout.maxHeight);
  if (layout.flags == 0) {
    layout.x = window->rect.x;
    layout.y = window->rect.y;
    layout.width = width;
    layout.height = height;
  }
  Rect r{window->rect.x, window->rect.y, width, height};
  const Rect before = DesktopRectOf(window);
  int32_t applied = Window_ApplyRect(window, &r);
  if (applied != 1) return applied;
  Window_UpdateOrigins(window);
  Window_ReshowOwnedHint(window);
  if (!Window_IsValid(window)) return -1;
  InvalidateAround(window, nullptr, before);
  if (window->nativeWindow && IsTopLevel(window)) {
    OsWindow_Resize(window->nativeWindow, width, height);
    if (!Window_IsValid(window)) return -1;
  }
  if (!quiet && window->owner) {
    Window_SendMessage(window->owner, MSG_CONTENT_MOVED, intptr_t(window->id), 0, 0);
  }
  return 1;
}

int32_t Window_Move(WINDOW* window, int32_t x, int32_t y, int32_t quiet) {
  if (!Window_IsValid(window)) return 0;
  if (window->rect.x == x && window->rect.y == y) return 0;
  WindowSystemState& s = WindowSystem();
  if (IsTopLevel(window) && (s.mouseButtons & PF_LEFT) && Pointer_IsLive(s.mouse) &&
      (s.mouse->flags & PF_CAPTURED) && Window_TopLevelOf(s.mouse->window) == window &&
      window->nativeWindow) {
    // The user drags the window: the system moves it and reports the new
    // place back as MSG_OSWINDOW_MESSAGE.
    if (OsWindow_BeginDrag(window->nativeWindow)) return 0;
    if (!Window_IsValid(window)) return -1;
  }
  WindowLayout& layout = window->layout;
  layout.x = x;
  layout.y = y;
  layout.width = window->rect.width;
  layout.height = window->rect.height;
  layout.flags = 0;
  Rect r{x, y, window->rect.width, window->rect.height};
  const Rect before = DesktopRectOf(window);
  int32_t applied = Window_ApplyRect(window, &r);
  if (applied != 1) return applied;
  Window_UpdateOrigins(window);
  Window_ReshowOwnedHint(window);
  if (!Window_IsValid(window)) return -1;
  InvalidateAround(window, window, before);
  if (window->nativeWindow && IsTopLevel(window)) {
    OsWindow_Move(window->nativeWindow, x, y);
    if (!Window_IsValid(window)) return -1;
  }
  if (!quiet && window->owner) {
    Window_SendMessage(window->owner, MSG_CONTENT_MOVED, intptr_t(window->id), 0, 0);
  }
  return 1;
}

void Window_AllowDesktopResize(WINDOW* window, int32_t allow) {
  if (!Window_IsValid(window) || !window->nativeWindow || !IsTopLevel(window)) return;
  OsWindow_SetResizable(window->nativeWindow, allow, window->layout.minWidth, window->layout.minHeight);
}

int32_t Window_Center(WINDOW* window) {
  if (!Window_IsValid(window) || !Window_IsValid(window->owner)) return 0;
  WINDOW* parent = window->owner;
  int64_t x = (int64_t(parent->clientRect.width) - window->rect.width) / 2;
  int64_t y = (int64_t(parent->clientRect.height) - window->rect.height) / 2;
  return Window_Move(window, Math_SaturateInt(x), Math_SaturateInt(y), 0);
}

void Window_BringToFront(WINDOW* window) {
  if (!Window_IsValid(window)) return;
  if (window->nativeWindow && IsTopLevel(window)) {
    OsWindow_Raise(window->nativeWindow);
    if (!Window_IsValid(window)) return;
  }
  WINDOW* parent = window->owner;
  if (!parent || parent->last == window) return;
  parent->append(window);
  Window_Invalidate(window, 1);
}

static int32_t ApplyLayoutInParent(WINDOW* window) {
  WINDOW* parent = window->owner;
  if (!Window_IsValid(parent)) return 0;
  Rect r;
  Window_LayoutRect(&r, &window->layout, &parent->clientRect);
  int32_t applied = Window_ApplyRect(window, &r);
  if (applied == 1) Window_UpdateOrigins(window);
  return applied;
}

int32_t Window_SetLayout(WINDOW* window, const WindowLayout* layout) {
  if (!Window_IsValid(window) || !layout) return 0;
  window->layout = *layout;
  return ApplyLayoutInParent(window);
}

int32_t Window_SetRect(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t flags) {
  if (!Window_IsValid(window)) return 0;
  WindowLayout& layout = window->layout;
  layout.x = x;
  layout.y = y;
  layout.width = width;
  layout.height = height;
  layout.flags = flags;
  return ApplyLayoutInParent(window);
}

void Window_SetClientRect(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Window_IsValid(window)) return;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  window->clientRect = Rect{x, y, width, height};
  WindowLayout& layout = window->clientLayout;
  layout.x = x;
  layout.y = y;
  layout.width = width;
  layout.height = height;
  layout.flags = 0;
  Window_UpdateOrigins(window);
  Window_Invalidate(window, 0);
}

void Window_SetClientLayout(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t flags) {
  if (!Window_IsValid(window)) return;
  WindowLayout& layout = window->clientLayout;
  layout.x = x;
  layout.y = y;
  layout.width = width;
  layout.height = height;
  layout.flags = flags;
  Rect client;
  Window_LayoutRect(&client, &layout, &window->rect);
  if (Window_ApplyClientRect(window, &client) < 0 || !Window_IsValid(window)) return;
  Window_UpdateOrigins(window);
}

// ---------------------------------------------------------------------------
// Queries and conversions.

void Window_GetClientRect(WINDOW* window, Rect* out) {
  if (!out) return;
  *out = Window_IsValid(window) ? window->clientRect : Rect();
}

int32_t Window_GetClientWidth(WINDOW* window) {
  return Window_IsValid(window) ? window->clientRect.width : 0;
}

int32_t Window_GetClientHeight(WINDOW* window) {
  return Window_IsValid(window) ? window->clientRect.height : 0;
}

void Window_GetScreenRect(WINDOW* window, Rect* out) {
  if (!out) return;
  if (!Window_IsValid(window)) {
    *out = Rect();
    return;
  }
  Window_RectToDesktop(out, window, window->originX, window->originY, window->rect.width,
                       window->rect.height);
}

void Window_ScreenToClient(WINDOW* window, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  double fx = x, fy = y;
  if (Window_IsValid(window)) {
    if (window->scale > 0.0f) {
      fx = (fx - window->translateX) / window->scale;
      fy = (fy - window->translateY) / window->scale;
    }
    fx -= window->originX;
    fy -= window->originY;
  }
  if (outX) *outX = Window_RoundDouble(fx);
  if (outY) *outY = Window_RoundDouble(fy);
}

void Window_ClientToScreen(WINDOW* window, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  double fx = x, fy = y;
  if (Window_IsValid(window)) {
    fx = (fx + window->originX) * window->scale + window->translateX;
    fy = (fy + window->originY) * window->scale + window->translateY;
  }
  if (outX) *outX = Window_RoundDouble(fx);
  if (outY) *outY = Window_RoundDouble(fy);
}

// Smallest x and y, largest right and bottom edges of the children; false
// without children.
static bool ChildrenBounds(WINDOW* window, Rect* out) {
  if (!window->first) return false;
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (WINDOW* c = window->first; c; c = c->next) {
    const Rect& r = c->rect;
    if (r.x < left) left = r.x;
    if (r.y < top) top = r.y;
    if (int64_t(r.x) + r.width > right) right = int64_t(r.x) + r.width;
    if (int64_t(r.y) + r.height > bottom) bottom = int64_t(r.y) + r.height;
  }
  *out = Rect{Math_SaturateInt(left), Math_SaturateInt(top), Math_SaturateInt(right - left),
                    Math_SaturateInt(bottom - top)};
  return true;
}

void Window_GetChildrenBounds(WINDOW* window, Rect* out) {
  if (!out) return;
  *out = Rect();
  if (Window_IsValid(window)) ChildrenBounds(window, out);
}

void Window_MeasureChildren(WINDOW* window, Rect* out) {
  if (!out || !Window_IsValid(window)) return;
  if (!ChildrenBounds(window, out)) *out = Rect{INT32_MAX, INT32_MAX, 0, 0};
}

void Rect_Enclose(Rect* out, const WindowRectF* rectangle) {
  if (!out) return;
  if (!rectangle) {
    *out = Rect();
    return;
  }
  out->x = Math_FloatToInt(std::floor(double(rectangle->x)));
  out->y = Math_FloatToInt(std::floor(double(rectangle->y)));
  out->width = Math_FloatToInt(std::ceil(double(rectangle->width)));
  out->height = Math_FloatToInt(std::ceil(double(rectangle->height)));
}

// ---------------------------------------------------------------------------
// Monitors.

static void MonitorRectOf(Rect* out, WINDOW* window, int32_t workArea) {
  if (!out) return;
  *out = Rect();
  WINDOW* top = Window_TopLevelOf(window);
  if (!top || !top->nativeWindow) return;
  // The native window's outer rectangle in physical pixels.
  double scale = Display_GetScale();
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
  Rect physical{Math_FloatToInt(top->rect.x * scale), Math_FloatToInt(top->rect.y * scale),
                       Math_FloatToInt(top->rect.width * scale),
                       Math_FloatToInt(top->rect.height * scale)};
  Rect monitor;
  if (!Display_GetMonitorRectNear(&physical, workArea, &monitor)) return;
  *out = Rect{monitor.x, monitor.y, monitor.width, monitor.height};
}

void Window_GetMonitorRect(Rect* out, WINDOW* window) { MonitorRectOf(out, window, 0); }

void Window_GetWorkArea(Rect* out, WINDOW* window) { MonitorRectOf(out, window, 1); }
