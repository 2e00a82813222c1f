// Rectangle arithmetic of the redraw pass: clipping, the lists of parts
// still unpainted or uncovered, and the mappings between a window's drawing
// space, the desktop and a draw target.
#include <cmath>

#include "platform/saturate.h"
#include "window/window_internal.h"

namespace {

// Start and end of a mapped span: floor of the start, ceiling of the end,
// each saturated to 32 bits (NaN gives 0).
void SpanToRect(WindowRect* out, double left, double top, double right, double bottom) {
  double l = std::floor(left), t = std::floor(top);
  double r = std::ceil(right), b = std::ceil(bottom);
  out->x = Math_FloatToInt(l);
  out->y = Math_FloatToInt(t);
  out->width = Math_FloatToInt(r - l);
  out->height = Math_FloatToInt(b - t);
}

int64_t Right(const WindowRect& r) { return int64_t(r.x) + r.width; }
int64_t Bottom(const WindowRect& r) { return int64_t(r.y) + r.height; }

bool Overlaps(const WindowRect& a, const WindowRect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < Right(b) &&
         b.x < Right(a) && a.y < Bottom(b) && b.y < Bottom(a);
}

}  // namespace

int32_t Rect_Intersect(WindowRect* rectangle, const WindowRect* clip) {
  if (!rectangle || !clip) return 0;
  int64_t left = rectangle->x > clip->x ? rectangle->x : clip->x;
  int64_t top = rectangle->y > clip->y ? rectangle->y : clip->y;
  int64_t right = Right(*rectangle) < Right(*clip) ? Right(*rectangle) : Right(*clip);
  int64_t bottom = Bottom(*rectangle) < Bottom(*clip) ? Bottom(*rectangle) : Bottom(*clip);
  int64_t width = right - left, height = bottom - top;
  rectangle->x = int32_t(left);
  rectangle->y = int32_t(top);
  rectangle->width = width > 0 ? int32_t(width) : 0;
  rectangle->height = height > 0 ? int32_t(height) : 0;
  return width > 0 && height > 0 ? 1 : 0;
}

int32_t RectList_Subtract(WindowRect* list, int32_t count, int32_t capacity,
                          const WindowRect* rectangle) {
  if (!list || !rectangle || count <= 0) return count > 0 ? count : 0;
  if (capacity < count) capacity = count;
  const WindowRect& cut = *rectangle;
  int32_t end = count;
  // Backwards, so that what moves into a slot (the last entry, or pieces
  // appended behind the original entries) has had its turn already.
  for (int32_t i = count - 1; i >= 0; --i) {
    WindowRect e = list[i];
    if (!Overlaps(e, cut)) continue;
    WindowRect pieces[4];
    int32_t n = 0;
    int64_t top = e.y, bottom = Bottom(e);
    if (cut.y > e.y) {  // the band above
      pieces[n++] = WindowRect{e.x, e.y, e.width, int32_t(cut.y - int64_t(e.y))};
      top = cut.y;
    }
    if (Bottom(cut) < Bottom(e)) bottom = Bottom(cut);
    if (cut.x > e.x) {  // left beside
      pieces[n++] = WindowRect{e.x, int32_t(top), int32_t(cut.x - int64_t(e.x)), int32_t(bottom - top)};
    }
    if (Right(cut) < Right(e)) {  // right beside
      pieces[n++] = WindowRect{int32_t(Right(cut)), int32_t(top), int32_t(Right(e) - Right(cut)),
                               int32_t(bottom - top)};
    }
    if (Bottom(cut) < Bottom(e)) {  // the band below
      pieces[n++] = WindowRect{e.x, int32_t(Bottom(cut)), e.width, int32_t(Bottom(e) - Bottom(cut))};
    }
    if (n == 0) {
      list[i] = list[end - 1];
      --end;
      continue;
    }
    // The entry becomes its first piece; the others need free slots. When
    // they do not all fit the entry stays whole: an area the list cannot
    // describe counts as unpainted, never as painted.
    if (end + (n - 1) > capacity) continue;
    list[i] = pieces[0];
    for (int32_t k = 1; k < n; ++k) list[end++] = pieces[k];
  }
  return end;
}

void Window_RectToTarget(WindowRect* out, WINDOW* window, int32_t x, int32_t y, int32_t width,
                         int32_t height, const WindowDrawTarget* target) {
  if (!out) return;
  double s = 1.0, tx = 0.0, ty = 0.0;
  if (Window_IsValid(window)) {
    s = window->scale;
    tx = window->translateX;
    ty = window->translateY;
  }
  double px = 0.0, py = 0.0, ts = 1.0;
  if (target) {
    px = target->x;
    py = target->y;
    if (target->scale > 0.0f) ts = target->scale;
  }
  SpanToRect(out, (s * x + tx - px) / ts, (s * y + ty - py) / ts,
             (s * (double(x) + width) + tx - px) / ts, (s * (double(y) + height) + ty - py) / ts);
}

void Window_RectFromDesktop(WindowRect* out, WINDOW* window, const WindowRect* rectangle) {
  if (!out || !rectangle) return;
  if (!Window_IsValid(window)) {
    *out = *rectangle;
    return;
  }
  double s = window->scale > 0.0f ? window->scale : 1.0;
  double left = (rectangle->x - double(window->translateX)) / s - window->originX;
  double top = (rectangle->y - double(window->translateY)) / s - window->originY;
  double right = (double(rectangle->x) + rectangle->width - window->translateX) / s - window->originX;
  double bottom =
      (double(rectangle->y) + rectangle->height - window->translateY) / s - window->originY;
  SpanToRect(out, left, top, right, bottom);
}
