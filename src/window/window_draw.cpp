// The draw walk: drawing one top-level window, painting the marked windows
// of a tree into a target with their drawing contexts, the list of parts
// still unpainted, and background fills that leave out covered areas.
//
// Coordinates. A point of a window's drawing space p lies on the desktop at
// p * scale + translation (window.h); a target maps desktop d to target
// pixels (d - target position) / target scale. The drawing context a paint
// procedure sees therefore has zoom scale / target scale and scroll
// (translation - target position) / target scale, and its clip is the target
// clip mapped back into the drawing space.
#include <algorithm>
#include <cmath>

#include "graphics/render.h"
#include "platform/display.h"
#include "platform/saturate.h"
#include "window/window_draw_internal.h"
#include "window/window_testing.h"

namespace {

WindowFillObserver g_fillObserver;

WindowPaintProc PaintProcOf(WINDOW* window) {
  if (window->paintProc) return window->paintProc;
  return window->windowClass ? window->windowClass->paintProc : nullptr;
}

bool IsAlive(WINDOW* window) {
  return Window_IsValid(window) && !(window->flags & WF_DESTROYED);
}

bool Overlap(const WindowRect& a, const WindowRect& b) {
  WindowRect r = a;
  return Rect_Intersect(&r, &b) != 0;
}

// The next child to walk after child: its sibling when child is still in
// the list, else the sibling noted before it ran, when that one still is.
WINDOW* NextChild(WINDOW* parent, WINDOW* child, WINDOW* notedNext) {
  if (Window_IsValid(child) && child->owner == parent) return child->next;
  if (Window_IsValid(notedNext) && notedNext->owner == parent) return notedNext;
  return nullptr;
}

// The area the pass may draw in: the desktop rectangle relative to the
// desktop root's origin.
WindowRect DesktopClip() {
  WindowRect clip;
  WINDOW* desktop = WindowSystem().desktop;
  Window_GetDesktopRect(&clip);
  if (Window_IsValid(desktop)) {
    clip.x -= desktop->originX;
    clip.y -= desktop->originY;
  }
  return clip;
}

// Removes from list what the visible, opaque windows covering window take
// (neither transparent nor painting only parts of themselves):
// its children (clipped to its client area; unless withChildren is false),
// then the windows drawn after it up to the window whose cache is being
// rendered or the top-level window. list holds window-local rectangles.
int32_t SubtractCovered(WINDOW* window, WindowRect* list, int32_t count, bool withChildren = true) {
  WindowSystemState& s = WindowSystem();
  // Children held from drawing cover nothing: they are not drawn.
  if (WindowRedraw_ChildrenHeld(window)) withChildren = false;
  for (WINDOW* c = withChildren ? window->first : nullptr; c && count > 0; c = c->next) {
    if (!(c->flags & WF_VISIBLE) || (c->flags & WF_TRANSPARENT) || c->paintsPartly) continue;
    WindowRect desk, local;
    Window_RectToDesktop(&desk, c, c->originX, c->originY, c->rect.width, c->rect.height);
    Window_RectFromDesktop(&local, window, &desk);
    if (!Rect_Intersect(&local, &window->clientRect)) continue;
    // Children not revealed yet cover nothing either.
    if (!WindowRedraw_RevealLocal(window, &local)) continue;
    count = RectList_Subtract(list, count, WINDOW_RECTLIST_CAPACITY, &local);
  }
  for (WINDOW* a = window; a && a != s.cachingWindow && count > 0; a = a->owner) {
    // Top-level windows lie in native windows of their own.
    if (!a->owner || a->owner == s.desktop) break;
    for (WINDOW* above = a->next; above && count > 0; above = above->next) {
      if (!(above->flags & WF_VISIBLE) || (above->flags & WF_TRANSPARENT) || above->paintsPartly) continue;
      WindowRect desk, local;
      Window_RectToDesktop(&desk, above, above->originX, above->originY, above->rect.width,
                           above->rect.height);
      Window_RectFromDesktop(&local, window, &desk);
      count = RectList_Subtract(list, count, WINDOW_RECTLIST_CAPACITY, &local);
    }
  }
  return count;
}

}  // namespace

void WindowGfx_FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  RenderDriver* driver = Render_Driver();
  if (driver && driver->fillRect) driver->fillRect(x, y, width, height, colour);
}

void Window_SetFillObserver(const WindowFillObserver* observer) {
  g_fillObserver = observer ? *observer : WindowFillObserver{};
}

namespace {

void FillUncovered(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                   bool withChildren) {
  if (!Window_IsValid(window)) return;
  WindowRect list[WINDOW_RECTLIST_CAPACITY];
  list[0] = WindowRect{x, y, width, height};
  int32_t count = (width > 0 && height > 0) ? 1 : 0;
  count = SubtractCovered(window, list, count, withChildren);
  for (int32_t i = 0; i < count; ++i) {
    const WindowRect& r = list[i];
    if (g_fillObserver.fill) {
      g_fillObserver.fill(g_fillObserver.user, window, r.x, r.y, r.width, r.height, colour);
    }
    WindowGfx_FillRect(r.x, r.y, r.width, r.height, colour);
  }
}

}  // namespace

void Window_FillBackground(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t colour) {
  FillUncovered(window, x, y, width, height, colour, true);
}

void Window_FillUnderChildren(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t colour) {
  FillUncovered(window, x, y, width, height, colour, false);
}

void Window_PaintUncovered(WINDOW* window, WindowPaintProc paint) {
  if (!Window_IsValid(window) || !paint) return;
  WindowRect list[WINDOW_RECTLIST_CAPACITY];
  list[0] = WindowRect{0, 0, window->rect.width, window->rect.height};
  int32_t count = (list[0].width > 0 && list[0].height > 0) ? 1 : 0;
  count = SubtractCovered(window, list, count);
  DrawContext* context = Render_Context();
  for (int32_t i = 0; i < count && IsAlive(window); ++i) {
    const WindowRect& r = list[i];
    if (context) context->clipToRect(r.x, r.y, r.width, r.height);
    paint(window, window->rect.width, window->rect.height);
    if (context) context->restoreClip();
  }
}

void Window_SetDrawContext(WINDOW* window, const WindowRect* clip, const WindowDrawTarget* target) {
  DrawContext* context = Render_Context();
  if (!context || !Window_IsValid(window) || !clip) return;
  WindowDrawTarget fallback;
  if (!target) target = &fallback;
  double ts = target->scale > 0.0f ? target->scale : 1.0;
  double s = window->scale > 0.0f ? window->scale : 1.0;
  double zoom = s / ts;
  if (!(zoom > 0.0)) zoom = 1.0;
  context->setOrigin(window->originX, window->originY);
  context->setZoom(float(zoom), float((window->translateX - target->x) / ts),
                   float((window->translateY - target->y) / ts));
  context->viewWidth = window->rect.width;
  context->viewHeight = window->rect.height;
  // The target clip back in the drawing space: floor of the start,
  // ceiling of the end.
  double left = std::floor((clip->x * ts + target->x - window->translateX) / s);
  double top = std::floor((clip->y * ts + target->y - window->translateY) / s);
  double right = std::ceil(((double(clip->x) + clip->width) * ts + target->x - window->translateX) / s);
  double bottom =
      std::ceil(((double(clip->y) + clip->height) * ts + target->y - window->translateY) / s);
  context->clipBounds.x = Math_FloatToInt(left);
  context->clipBounds.y = Math_FloatToInt(top);
  context->clipBounds.width = Math_FloatToInt(right - left);
  context->clipBounds.height = Math_FloatToInt(bottom - top);
  context->restoreClip();
}

void WindowDraw_MarkAbove(WINDOW* window, const WindowRect* area, const WindowDrawTarget* target) {
  WINDOW* desktop = WindowSystem().desktop;
  WINDOW* stop = target ? target->stopWindow : nullptr;
  for (WINDOW* a = window; a && a != stop; a = a->owner) {
    // The siblings of a top-level window are drawn into other native windows.
    if (!a->owner || a->owner == desktop) break;
    for (WINDOW* above = a->next; above; above = above->next) {
      if (!(above->flags & WF_VISIBLE)) continue;
      WindowRect r;
      Window_RectToTarget(&r, above, above->originX, above->originY, above->rect.width,
                          above->rect.height, target);
      if (Overlap(r, *area)) {
        above->flags |= WF_REDRAW_PENDING;
        above->redrawMarkOnly = 0;
      }
    }
  }
}

namespace {

// The changed parts of the pass that lie in r (target pixels), or -1 when
// the walk into target is not limited to changed parts.
int32_t PartsIn(const WindowRect& r, const WindowDrawTarget* target, WindowRect* parts) {
  const WindowSystemState& s = WindowSystem();
  if (!s.walkParts || target != s.walkTarget) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < s.walkPartCount; ++i) {
    WindowRect p = s.walkParts[i];
    if (Rect_Intersect(&p, &r)) parts[n++] = p;
  }
  return n;
}

// Paints a forced window in area (target pixels): its drawing context,
// the area taken from the list, the paint procedure, then the windows above
// it marked (unless the walk forces them anyway). False when the window died.
bool PaintIn(WINDOW* window, const WindowRect& area, WindowRect* list, int32_t* count, int32_t capacity,
             bool inherited, const WindowDrawTarget* target) {
  Window_SetDrawContext(window, &area, target);
  if (list) *count = RectList_Subtract(list, *count, capacity, &area);
  if (WindowPaintProc paint = PaintProcOf(window)) {
    paint(window, window->rect.width, window->rect.height);
    if (!IsAlive(window)) return false;
  }
  if (!inherited) WindowDraw_MarkAbove(window, &area, target);
  return true;
}

}  // namespace

int32_t Window_DrawTree(WINDOW* window, WindowRect* list, int32_t count, int32_t capacity,
                        const WindowRect* clip, int32_t force, const WindowDrawTarget* target) {
  if (!IsAlive(window) || !(window->flags & WF_VISIBLE) || !clip || !target) return count;
  WindowRect r;
  Window_RectToTarget(&r, window, window->originX, window->originY, window->rect.width,
                      window->rect.height, target);
  if (!Rect_Intersect(&r, clip)) return count;
  // A pass limited to the changed parts paints each window only where it
  // meets them (in each part on its own: the parts are disjoint, so no pixel
  // is painted twice). A window that meets none is not drawn; when it was
  // marked only because something beside it changed, it still shows what it
  // should and its mark is done, otherwise the mark waits for a pass that
  // reaches it.
  WindowRect parts[WINDOW_DIRTY_PARTS];
  const int32_t partCount = PartsIn(r, target, parts);
  if (partCount == 0) {
    if (window->redrawMarkOnly) {
      window->flags &= ~WF_REDRAW_PENDING;
      window->redrawMarkOnly = 0;
    }
    return count;
  }
  // Forced by the walk above it: every later sibling is forced too, and
  // what lies above the parent was marked when the parent (whose area holds
  // this window's) was painted.
  const bool inherited = force != 0;
  if (window->flags & WF_REDRAW_PENDING) force = 1;

  if (force) {
    window->flags &= ~WF_REDRAW_PENDING;
    window->redrawMarkOnly = 0;
    if (partCount < 0) {
      if (!PaintIn(window, r, list, &count, capacity, inherited, target)) return count;
    } else {
      for (int32_t i = 0; i < partCount; ++i) {
        if (!PaintIn(window, parts[i], list, &count, capacity, inherited, target)) return count;
      }
    }
  }

  // Held children (a load in parts making them) are neither walked nor
  // drawn; their marks wait for the end of the hold. Children revealed in
  // bands are drawn in the rows revealed so far; the rest wait for their
  // band.
  if (window->first && !WindowRedraw_ChildrenHeld(window)) {
    WindowRect c;
    Window_RectToTarget(&c, window, window->originX + window->clientRect.x,
                        window->originY + window->clientRect.y, window->clientRect.width,
                        window->clientRect.height, target);
    if (Rect_Intersect(&c, &r) && WindowRedraw_RevealClip(window, target, &c)) {
      int32_t cached = 0;
      if (partCount < 0) {
        cached = WindowCache_DrawInWalk(window, &c, force, target, list, &count, capacity);
      } else {
        // The cached bitmap goes onto each changed part of the client area.
        for (int32_t i = 0; i < partCount && IsAlive(window); ++i) {
          WindowRect piece = parts[i];
          if (!Rect_Intersect(&piece, &c)) continue;
          cached = WindowCache_DrawInWalk(window, &piece, force, target, list, &count, capacity);
          if (!cached) break;
        }
      }
      if (cached) {
        if (!IsAlive(window)) return count;
      } else {
        WINDOW* child = window->first;
        while (child && IsAlive(window)) {
          WINDOW* next = child->next;
          count = Window_DrawTree(child, list, count, capacity, &c, force, target);
          child = NextChild(window, child, next);
        }
        if (!IsAlive(window)) return count;
      }
    }
  }

  if (force && window->overlayProc && partCount > 0) {
    // Over the children, in each changed part.
    for (int32_t i = 0; i < partCount && IsAlive(window) && window->overlayProc; ++i) {
      Window_SetDrawContext(window, &parts[i], target);
      window->overlayProc(window, window->rect.width, window->rect.height);
    }
    if (IsAlive(window)) Window_SetDrawContext(window, &r, target);
    return count;
  }
  Window_SetDrawContext(window, &r, target);
  if (!force) return count;
  if (window->overlayProc) {
    window->overlayProc(window, window->rect.width, window->rect.height);
  }
  return count;
}

// ---------------------------------------------------------------------------
// Top-level windows.
//
// Stale caches are rendered once drawing into the native window has begun
// and before the walk: a back end may have no current device between
// frames (Direct3D presents and lets go of it), and a render target drawn
// inside the frame leaves the window's view as it found it.

namespace {

// The native window and the render back end begin and end a frame together;
// without an installed back end (tools, headless tests) only the native side
// runs.
bool BeginNative(OSWINDOW* native, const WINDOW* top) {
  if (!OsWindow_BeginDraw(native)) return false;
  if (!Render_GetBackend()) return true;
  if (Render_BeginFrame(native, top->rect.width, top->rect.height)) return true;
  OsWindow_EndDraw(native);
  return false;
}

void EndNative(OSWINDOW* native) {
  if (Render_GetBackend()) Render_EndFrame();
  OsWindow_EndDraw(native);
}

// The native window went away during the frame: ends the back end's frame
// so the next one starts clean. Answers -1 (nothing to present).
int32_t AbandonNative() {
  if (Render_GetBackend()) Render_EndFrame();
  return -1;
}

// Presents what was painted: the window (width x height, logical units)
// less every unpainted part. Pieces that do not fit the list keep their whole
// rectangle, so more is presented rather than less.
void PresentNative(OSWINDOW* native, int32_t width, int32_t height, const WindowRect* unpainted,
                   int32_t count) {
  if (Render_GetBackend()) {
    WindowRect painted[WINDOW_RECTLIST_CAPACITY];
    painted[0] = WindowRect{0, 0, width, height};
    int32_t n = 1;
    for (int32_t i = 0; unpainted && i < count && n > 0; ++i) {
      n = RectList_Subtract(painted, n, WINDOW_RECTLIST_CAPACITY, &unpainted[i]);
    }
    // The back end presents physical pixels: each piece grows outward to
    // whole pixels at the display scale.
    const double scale = Display_GetScale() > 0.0f ? Display_GetScale() : 1.0;
    for (int32_t i = 0; i < n; ++i) {
      const double left = std::floor(painted[i].x * scale);
      const double top = std::floor(painted[i].y * scale);
      const double right = std::ceil((double(painted[i].x) + painted[i].width) * scale);
      const double bottom = std::ceil((double(painted[i].y) + painted[i].height) * scale);
      Render_Present(native, Math_FloatToInt(left), Math_FloatToInt(top),
                     Math_FloatToInt(right - left), Math_FloatToInt(bottom - top));
    }
  }
  OsWindow_Present(native, unpainted, count);
}

// Draws top into its native window: stale caches, then the walk (and the
// overlay). The count of the list of unpainted parts afterwards, or -1 when
// the native layer could not draw or the window went away (nothing is
// presented then).
// parts (partCount of them, or -1 for none): the changed parts the walk
// keeps to.
int32_t DrawIntoNative(WINDOW* top, WindowRect* list, const WindowRect* clip, int32_t full,
                       bool overlay, const WindowRect* parts, int32_t partCount) {
  OSWINDOW* native = top->nativeWindow;
  if (!BeginNative(native, top)) return -1;
  if (Window_NeedsCacheRender(top, full) && OsWindow_MakeCurrent(native)) {
    Window_RenderCaches(top, full);
    // A rendered cache marks its window without a changed part: the walk
    // takes the whole clip.
    partCount = -1;
  }
  // A paint procedure that destroyed the top-level window took its native
  // window along: only the back end's frame is left to end, nothing is
  // presented.
  if (!IsAlive(top) || top->nativeWindow != native) return AbandonNative();
  top->dirty = 0;
  top->dirtyPartCount = 0;
  if (DrawContext* context = Render_Context()) {
    context->targetWidth = top->rect.width;
    context->targetHeight = top->rect.height;
  }
  WindowDrawTarget target;
  target.x = float(top->originX);
  target.y = float(top->originY);
  target.scale = 1.0f;
  target.stopWindow = nullptr;
  WindowSystemState& s = WindowSystem();
  const WindowDrawTarget* savedTarget = s.walkTarget;
  const WindowRect* savedParts = s.walkParts;
  const int32_t savedPartCount = s.walkPartCount;
  s.walkTarget = partCount >= 0 ? &target : nullptr;
  s.walkParts = partCount >= 0 ? parts : nullptr;
  s.walkPartCount = partCount >= 0 ? partCount : 0;
  int32_t count = Window_DrawTree(top, list, 1, WINDOW_RECTLIST_CAPACITY, clip, full, &target);
  s.walkTarget = savedTarget;
  s.walkParts = savedParts;
  s.walkPartCount = savedPartCount;
  if (!Window_IsValid(top) || top->nativeWindow != native) return AbandonNative();
  // Inside the drawing: the overlay is part of the frame that is presented.
  if (overlay) count = Perf_DrawOverlay(top, list, count, WINDOW_RECTLIST_CAPACITY);
  EndNative(native);
  return count;
}

}  // namespace

void WindowDraw_TopLevel(WINDOW* top, int32_t full) {
  WindowSystemState& s = WindowSystem();
  if (!IsAlive(top)) return;
  if (full) {
    top->flags |= WF_REDRAW_PENDING;
    top->redrawMarkOnly = 0;
  }
  // A hidden or minimised window is drawn when it shows again (the native
  // layer then asks for a full pass); its marks and dirty rectangle wait.
  if (!OsWindow_IsShown(top->nativeWindow) || !(top->flags & WF_VISIBLE)) return;
  WindowRect list[WINDOW_RECTLIST_CAPACITY];
  list[0] = WindowRect{0, 0, top->rect.width, top->rect.height};
  WindowRect clip = DesktopClip();
  WindowRect parts[WINDOW_DIRTY_PARTS];
  int32_t partCount = -1;
  if (s.partialRedraw && !full && top->dirty) {
    // Nothing of the dirty part lies on the desktop: it waits for a later
    // frame.
    if (!Rect_Intersect(&clip, &top->dirtyRect)) return;
    // Only the changed parts on the desktop are drawn; when none of them is
    // there, the whole clip is (as without parts).
    const int32_t kept = std::min<int32_t>(top->dirtyPartCount, WINDOW_DIRTY_PARTS);
    int32_t n = 0;
    for (int32_t i = 0; i < kept; ++i) {
      WindowRect p = top->dirtyParts[i];
      if (Rect_Intersect(&p, &clip)) parts[n++] = p;
    }
    if (n > 0) partCount = n;
  }
  OSWINDOW* native = top->nativeWindow;
  const int32_t width = top->rect.width, height = top->rect.height;
  int32_t count = DrawIntoNative(top, list, &clip, full, s.perfOverlay != 0, parts, partCount);
  if (count < 0) return;
  PresentNative(native, width, height, list, count);
}

void Window_RedrawNow(WINDOW* window) {
  if (!IsAlive(window) || !OsWindow_IsShown(window->nativeWindow) ||
      !(window->flags & WF_VISIBLE)) {
    return;
  }
  WindowRect list[WINDOW_RECTLIST_CAPACITY];
  list[0] = WindowRect{0, 0, window->rect.width, window->rect.height};
  WindowRect clip = DesktopClip();
  OSWINDOW* native = window->nativeWindow;
  int32_t count = DrawIntoNative(window, list, &clip, 0, false, nullptr, -1);
  if (count < 0) {
    if (!Window_IsValid(window) || window->nativeWindow != native) return;
    count = 1;  // nothing was drawn: the whole window is unpainted
    list[0] = WindowRect{0, 0, window->rect.width, window->rect.height};
  }
  PresentNative(native, window->rect.width, window->rect.height, list, count);
}
