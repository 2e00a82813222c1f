// The scroll bars of scrolling controls: wheel turns, paging presses and
// thumb drags on the bars a control shows, and their drawing over the
// control's content.
#include <cmath>
#include <cstdint>

#include "controls/control.h"
#include "controls/controls_testing.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"

namespace {

enum {
  kVUpper, kVLower, kVThumb, kVCenter, kHUpper, kHLower, kHThumb, kHCenter, kImageCount
};

const char* const kNames[kImageCount] = {
    "api/scroll_v_upper", "api/scroll_v_lower", "api/scroll_v_up", "api/scroll_v_center",
    "api/scroll_h_upper", "api/scroll_h_lower", "api/scroll_h_up", "api/scroll_h_center",
};

Resource* g_images[kImageCount];
bool g_ready = false;

Bitmap* Image(int n) { return Control_ImageBitmap(g_images[n]); }
int32_t W(int n) { return Control_BitmapWidth(Image(n)); }
int32_t H(int n) { return Control_BitmapHeight(Image(n)); }

int32_t Clamp(int64_t v, int64_t lo, int64_t hi) {
  if (hi < lo) hi = lo;
  return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// Whether an offset along one axis can move: the content is longer than
// what shows of it, or an offset left from longer content is still set.
bool CanScroll(int32_t offset, int32_t content, int32_t visible) { return content > visible || offset != 0; }

// Press on a bar: along one axis (horizontal: positions x, sizes widths).
intptr_t Press(WINDOW* window, PointerRecord* pointer, bool horizontal, int32_t at, int32_t visible,
               int32_t content, int32_t offset) {
  const int32_t u = horizontal ? W(kHUpper) : H(kVUpper);
  const int32_t l = horizontal ? W(kHLower) : H(kVLower);
  const int32_t t = horizontal ? W(kHThumb) : H(kVThumb);
  const int64_t track = int64_t(visible) - l - u;
  const int64_t cw = content > 0 ? content : 1;
  const int64_t start = track * offset / cw - t + u;
  const int64_t end = start + track * visible / cw + 2 * t;
  Pointer_SetOwnerTag(pointer, SCROLLBAR_POINTER_TAG);
  auto set = horizontal ? Window_SetScrollX : Window_SetScrollY;
  if (at > end) {
    set(window, Clamp(int64_t(offset) + visible, 0, int64_t(content) - visible));
    Window_SetScrollDrag(window, 255, -1);
  } else if (at >= start) {
    Window_SetScrollDrag(window, horizontal ? 1 : 4, int32_t(at - start) & 0xFFFF);
  } else {
    set(window, Clamp(int64_t(offset) - visible, 0, int64_t(content) - visible));
    Window_SetScrollDrag(window, 255, -1);
  }
  if (Window_IsValid(window)) Pointer_Capture(pointer, window);
  return 1;
}

// Thumb drag along one axis.
void Drag(WINDOW* window, bool horizontal, int32_t along, int32_t across, int32_t visibleAlong,
          int32_t visibleAcross, int32_t size, int32_t content) {
  if (!(visibleAcross - 100 <= across && across < visibleAcross + size + 100)) return;
  const int32_t u = horizontal ? W(kHUpper) : H(kVUpper);
  const int32_t l = horizontal ? W(kHLower) : H(kVLower);
  const int32_t t = horizontal ? W(kHThumb) : H(kVThumb);
  const int64_t track = int64_t(visibleAlong) - l - u;
  if (track <= 0) return;
  const int64_t grab = Window_GetScrollDragOffset(window);
  int64_t value = int64_t(content) * (int64_t(along) - (grab + u - t)) / track;
  if (value > int64_t(content) - visibleAlong) value = int64_t(content) - visibleAlong;
  (horizontal ? Window_SetScrollX : Window_SetScrollY)(window, Clamp(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t ScrollBar_Register() {
  g_ready = false;
  for (int n = 0; n < kImageCount; ++n) {
    if (!Control_LoadImage(&g_images[n], kNames[n])) return Control_MissingImage("SCROLLBAR", kNames[n]);
  }
  g_ready = true;
  return 1;
}

int32_t ScrollBar_IsReady() { return g_ready ? 1 : 0; }

intptr_t ScrollBar_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (!Window_IsValid(window)) return 0;
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE:
      Window_SetScrollBarSize(window, W(kVThumb));
      return 0;
    case MSG_VWHEELDOWN:
    case MSG_VWHEELUP: {
      const bool down = message == MSG_VWHEELDOWN;
      const int32_t old = window->scrollY;
      const uint64_t serial = Window_GetSerial(window);
      intptr_t answer = Window_SendMessage(window, down ? MSG_VSCROLL_DOWN : MSG_VSCROLL_UP, 0, 0, 0);
      if (answer != 0 || !Window_IsAlive(window, serial)) return 1;
      // Nothing to scroll this way: the turn goes on to the window around
      // this one, so that the nearest window under the pointer that does
      // scroll takes it (a field's page inside a scrolling panel).
      if (!CanScroll(old, window->contentHeight, Window_GetVisibleHeight(window))) return 0;
      Window_SetScrollY(window, Clamp(int64_t(old) + (down ? 10 : -10), INT32_MIN, INT32_MAX));
      return 1;
    }
    case MSG_VWHEELLEFT:
    case MSG_VWHEELRIGHT:
      if (!CanScroll(window->scrollX, window->contentWidth, Window_GetVisibleWidth(window))) return 0;
      Window_SetScrollX(window, Clamp(int64_t(window->scrollX) + (message == MSG_VWHEELLEFT ? -10 : 10),
                                      INT32_MIN, INT32_MAX));
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK: {
      if (!Pointer_IsLive(pointer) || !(Pointer_GetFlags(pointer) & PF_INSIDE)) return 0;
      const int32_t s = window->scrollBarSize;
      const int32_t vw = Window_GetVisibleWidth(window), vh = Window_GetVisibleHeight(window);
      const int32_t cw = window->contentWidth, ch = window->contentHeight;
      if ((window->flags & WF_HSCROLL) && vh <= c && c < vh + s) {
        window->scrollX = Clamp(window->scrollX, 0, int64_t(cw) - vw);
        window->scrollY = Clamp(window->scrollY, 0, int64_t(ch) - vh);
        return Press(window, pointer, true, int32_t(b), vw, cw, window->scrollX);
      }
      if ((window->flags & WF_VSCROLL) && vw <= b && b < vw + s) {
        window->scrollX = Clamp(window->scrollX, 0, int64_t(cw) - vw);
        window->scrollY = Clamp(window->scrollY, 0, int64_t(ch) - vh);
        return Press(window, pointer, false, int32_t(c), vh, ch, window->scrollY);
      }
      return 0;
    }
    case MSG_MOUSEMOVE: {
      if (!Pointer_IsLive(pointer) || Pointer_GetOwnerTag(pointer) != SCROLLBAR_POINTER_TAG) return 0;
      const int32_t s = window->scrollBarSize;
      const int32_t vw = Window_GetVisibleWidth(window), vh = Window_GetVisibleHeight(window);
      const int32_t part = Window_GetScrollDragPart(window);
      if (part == 1) Drag(window, true, int32_t(b), int32_t(c), vw, vh, s, window->contentWidth);
      if (part == 4) Drag(window, false, int32_t(c), int32_t(b), vh, vw, s, window->contentHeight);
      return 1;
    }
    case MSG_LBUTTONUP:
      if (!Pointer_IsLive(pointer) || Pointer_GetOwnerTag(pointer) != SCROLLBAR_POINTER_TAG) return 0;
      Pointer_SetOwnerTag(pointer, 0);
      Window_SetScrollDrag(window, 0, -1);
      Pointer_ReleaseCapture(pointer);
      return 1;
    default:
      return 0;
  }
}

namespace {

// Position and length of the thumb on a track of t: p = t * offset /
// content, n = ceiling(t * visible / content), cut to t - p.
void Thumb(int64_t t, int64_t offset, int64_t visible, int64_t content, int32_t* p, int32_t* n) {
  if (offset < 0) offset = 0;
  if (content <= 0) content = 1;
  int64_t pos = t * offset / content;
  int64_t len = (t * visible + content - 1) / content;
  if (len < 0) len = 0;
  if (pos + len > t) len = t - pos;
  if (len < 0) len = 0;
  *p = int32_t(pos);
  *n = int32_t(len);
}

}  // namespace

void ScrollBar_Paint(WINDOW* window, int32_t width, int32_t height) {
  if (!Window_IsValid(window) || !g_ready) return;
  RenderDriver* d = Render_Driver();
  const int32_t vw = Window_GetVisibleWidth(window), vh = Window_GetVisibleHeight(window);
  if (window->flags & WF_HSCROLL) {
    const int32_t u = W(kHUpper), l = W(kHLower), tw = W(kHThumb);
    d->drawBitmap(0, vh, Image(kHUpper), 0, 0);
    const int32_t right = width - l;
    int32_t t = right - 2 * tw - u;
    if (t < 0) {
      t = 0;
    } else {
      d->drawBitmapStretched(u, vh, Image(kHCenter), right - u, H(kHCenter), 0, 0);
    }
    d->drawBitmap(right, vh, Image(kHLower), 0, 0);
    int32_t p, n;
    Thumb(t, window->scrollX, vw, window->contentWidth, &p, &n);
    Control_DrawThreeSlice(u + p, vh, n + 2 * tw, Image(kHThumb), 0, false);
  }
  if (window->flags & WF_VSCROLL) {
    const int32_t u = H(kVUpper), l = H(kVLower), th = H(kVThumb);
    d->drawBitmap(vw, 0, Image(kVUpper), 0, 0);
    const int32_t bottom = height - l;
    int32_t t = bottom - 2 * th - u;
    if (t < 0) {
      t = 0;
    } else {
      d->drawBitmapStretched(vw, u, Image(kVCenter), W(kVCenter), bottom - u, 0, 0);
    }
    d->drawBitmap(vw, bottom, Image(kVLower), 0, 0);
    int32_t p, n;
    Thumb(t, window->scrollY, vh, window->contentHeight, &p, &n);
    Control_DrawThreeSlice(vw, u + p, n + 2 * th, Image(kVThumb), 0, true);
  }
}
