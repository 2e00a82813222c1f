// Redraw marks, the redraw pass, window timers, the caret period and the
// hint step of the pass.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <unordered_set>

#include "platform/host/clock.h"
#include "platform/saturate.h"

#include "window/window_draw_internal.h"
#include "window/xml_window.h"
#include "window/window_testing.h"

namespace {

// The union in 64 bits, saturated back: edges far out must not wrap.
WindowRect Bounds(const WindowRect& a, const WindowRect& b) {
  int64_t left = std::min<int64_t>(a.x, b.x);
  int64_t top = std::min<int64_t>(a.y, b.y);
  int64_t right = std::max(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
  int64_t bottom = std::max(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
  return WindowRect{Math_SaturateInt(left), Math_SaturateInt(top), Math_SaturateInt(right - left),
                    Math_SaturateInt(bottom - top)};
}

int64_t Area(const WindowRect& r) { return int64_t(r.width) * r.height; }

bool Overlap(const WindowRect& a, const WindowRect& b) {
  return a.x < int64_t(b.x) + b.width && b.x < int64_t(a.x) + a.width && a.y < int64_t(b.y) + b.height &&
         b.y < int64_t(a.y) + a.height;
}

// Adds r (in the top-level window's coordinates) to its changed parts. The
// parts stay disjoint: r swallows every part it overlaps (their bounds take
// their place); when no slot is free, it joins the part whose bounds grow
// least. The parts therefore always cover every rectangle added.
void AddChangedPart(WINDOW* top, WindowRect r) {
  if (r.width <= 0 || r.height <= 0) return;
  WindowRect* parts = top->dirtyParts;
  int32_t n = top->dirtyPartCount;
  for (;;) {
    int32_t i = 0;
    while (i < n && !Overlap(parts[i], r)) ++i;
    if (i == n) {
      if (n < WINDOW_DIRTY_PARTS) {
        parts[n++] = r;
        break;
      }
      int64_t least = INT64_MAX;
      for (int32_t k = 0; k < n; ++k) {
        const int64_t growth = Area(Bounds(parts[k], r)) - Area(parts[k]);
        if (growth < least) {
          least = growth;
          i = k;
        }
      }
    }
    r = Bounds(r, parts[i]);
    parts[i] = parts[--n];
  }
  top->dirtyPartCount = uint8_t(n);
}

// Grows top's dirty rectangle by r (top-local); changed: r also joins the
// changed parts. A top-level window that was clean starts over.
void AddDirty(WINDOW* top, const WindowRect& r, bool changed) {
  if (!top->dirty) {
    top->dirtyRect = r;
    top->dirtyPartCount = 0;
  } else {
    top->dirtyRect = Bounds(top->dirtyRect, r);
  }
  top->dirty = 1;
  if (changed) AddChangedPart(top, r);
}

// The top-level ancestor that keeps the dirty rectangle of window (the
// desktop root for a top-level window's own parent).
WINDOW* DirtyOwner(WINDOW* window) {
  WINDOW* desktop = WindowSystem().desktop;
  WINDOW* top = window;
  while (top->owner && top->owner != desktop) top = top->owner;
  return top;
}

// The window's whole rectangle in its top-level window's coordinates.
WindowRect RectInTop(WINDOW* window, const WINDOW* top) {
  Rect r;
  Window_RectToDesktop(&r, window, window->originX, window->originY, window->rect.width, window->rect.height);
  r.x = Math_SaturateInt(int64_t(r.x) - top->originX);
  r.y = Math_SaturateInt(int64_t(r.y) - top->originY);
  return r;
}

// The redraw marks of Window_Invalidate, from window up. changed: the
// window's own pixels change (its marks are never mark-only).
void MarkPending(WINDOW* window, bool changed) {
  WindowSystemState& s = WindowSystem();
  for (WINDOW* w = window; w && (w->flags & WF_VISIBLE); w = w->owner) {
    s.redrawRequest = 1;
    if (w->flags & WF_REDRAW_PENDING) {
      if (changed) w->redrawMarkOnly = 0;
      break;
    }
    w->flags |= WF_REDRAW_PENDING;
    w->redrawMarkOnly = changed ? 0 : 1;
    if (s.partialRedraw && !(w->flags & WF_TRANSPARENT) && !w->paintsPartly) break;
  }
}

// Below a window whose children are held (not the held window itself):
// nothing there shows until the hold ends, and its end draws the whole
// tree, so a change there marks nothing to draw now.
bool InsideHeld(const WINDOW* window) {
  if (!WindowSystem().drawHeld) return false;
  for (const WINDOW* w = window->owner; w; w = w->owner) {
    if (WindowRedraw_ChildrenHeld(w)) return true;
  }
  return false;
}

void Invalidate(WINDOW* window, int32_t includeSelf, bool changed) {
  if (!Window_IsValid(window)) return;
  WindowSystemState& s = WindowSystem();
  if (InsideHeld(window)) {
    // The caches above still learn of the change.
    for (WINDOW* w = includeSelf ? window : window->owner; w; w = w->owner) {
      if (w->cacheEnabled) w->cacheStale = 1;
    }
    return;
  }
  if (window->flags & WF_VISIBLE) {
    WINDOW* top = DirtyOwner(window);
    if (top != s.desktop) AddDirty(top, RectInTop(window, top), changed);
  }
  for (WINDOW* w = includeSelf ? window : window->owner; w; w = w->owner) {
    if (w->cacheEnabled) w->cacheStale = 1;
  }
  MarkPending(window, changed);
}

}  // namespace

void Window_Invalidate(WINDOW* window, int32_t includeSelf) { Invalidate(window, includeSelf, true); }

void Window_InvalidateArea(WINDOW* window, const WindowRect* area) {
  if (!Window_IsValid(window) || !area) return;
  WindowRect part = *area;
  const WindowRect whole{0, 0, window->rect.width, window->rect.height};
  if (!Rect_Intersect(&part, &whole)) return;
  WindowRect onDesktop;
  Window_RectToDesktop(&onDesktop, window, Math_SaturateInt(int64_t(window->originX) + part.x),
                       Math_SaturateInt(int64_t(window->originY) + part.y), part.width, part.height);
  WindowRedraw_AddChangedArea(window, &onDesktop);
  Invalidate(window, 1, false);
}

void WindowRedraw_Mark(WINDOW* window, int32_t includeSelf) { Invalidate(window, includeSelf, false); }

void WindowRedraw_MarkChildren(WINDOW* parent, WINDOW* except) {
  if (!Window_IsValid(parent)) return;
  WindowSystemState& s = WindowSystem();
  if (s.loadDepth > 0 && parent != s.desktop) {
    // Marked whole (the excepted child too) when the load ends.
    if (s.loadMarkSet.insert(parent).second) s.loadMarkParents.emplace_back(parent, Window_GetSerial(parent));
    return;
  }
  // Every child has the same top-level window and the same ancestors: the
  // ancestors' caches are marked once, and children of the desktop root
  // (top-level windows) keep rectangles of their own.
  if (parent == s.desktop) {
    for (WINDOW* c = parent->first; c; c = c->next) {
      if (c != except) WindowRedraw_Mark(c, 1);
    }
    return;
  }
  for (WINDOW* w = parent; w; w = w->owner) {
    if (w->cacheEnabled) w->cacheStale = 1;
  }
  if (WindowRedraw_ChildrenHeld(parent) || InsideHeld(parent)) {
    for (WINDOW* c = parent->first; c; c = c->next) {
      if (c != except && c->cacheEnabled) c->cacheStale = 1;
    }
    return;
  }
  WINDOW* top = DirtyOwner(parent);
  for (WINDOW* c = parent->first; c; c = c->next) {
    if (c == except) continue;
    ++s.childrenMarked;
    if ((c->flags & WF_VISIBLE) && top != s.desktop) AddDirty(top, RectInTop(c, top), false);
    if (c->cacheEnabled) c->cacheStale = 1;
    MarkPending(c, false);
  }
}

void WindowRedraw_BeginLoad() { ++WindowSystem().loadDepth; }

namespace {

// Invalidates each window of the list once, when it is still the window
// that was listed.
void InvalidateListed(const std::vector<std::pair<WINDOW*, uint64_t>>& windows) {
  std::unordered_set<WINDOW*> done;
  for (const auto& [window, serial] : windows) {
    if (Window_IsAlive(window, serial) && done.insert(window).second) Window_Invalidate(window, 1);
  }
}

// Marks the children of each listed parent once. A parent that went during
// the load has nothing left to mark; one whose address was taken again is
// another window.
void MarkListed(const std::vector<std::pair<WINDOW*, uint64_t>>& parents) {
  std::unordered_set<WINDOW*> done;
  for (const auto& [parent, serial] : parents) {
    if (Window_IsAlive(parent, serial) && done.insert(parent).second) WindowRedraw_MarkChildren(parent, nullptr);
  }
}

}  // namespace

bool WindowRedraw_DeferCreated(WINDOW* window, WINDOW* parent) {
  WindowSystemState& s = WindowSystem();
  if (s.loadDepth <= 0 || !Window_IsValid(parent) || parent == s.desktop) return false;
  s.loadInvalidate.emplace_back(window, Window_GetSerial(window));
  if (s.loadInvalidateSet.insert(parent).second) s.loadInvalidate.emplace_back(parent, Window_GetSerial(parent));
  return true;
}

void WindowRedraw_EndLoad() {
  WindowSystemState& s = WindowSystem();
  if (s.loadDepth > 0) --s.loadDepth;
  if (s.loadDepth > 0) return;
  WindowLoadMarks marks;
  marks.parents.swap(s.loadMarkParents);
  marks.invalidate.swap(s.loadInvalidate);
  s.loadMarkSet.clear();
  s.loadInvalidateSet.clear();
  WindowRedraw_MarkLoadParents(&marks);
}

void WindowRedraw_EndLoadPart(WindowLoadMarks* marks) {
  WindowSystemState& s = WindowSystem();
  if (s.loadDepth > 0) --s.loadDepth;
  if (s.loadDepth > 0) return;
  marks->parents.insert(marks->parents.end(), s.loadMarkParents.begin(), s.loadMarkParents.end());
  marks->invalidate.insert(marks->invalidate.end(), s.loadInvalidate.begin(), s.loadInvalidate.end());
  s.loadMarkParents.clear();
  s.loadInvalidate.clear();
  s.loadMarkSet.clear();
  s.loadInvalidateSet.clear();
}

void WindowRedraw_MarkLoadParents(WindowLoadMarks* marks) {
  WindowLoadMarks taken;
  taken.parents.swap(marks->parents);
  taken.invalidate.swap(marks->invalidate);
  InvalidateListed(taken.invalidate);
  MarkListed(taken.parents);
}

bool WindowRedraw_ChildrenHeld(const WINDOW* window) {
  const WindowSystemState& s = WindowSystem();
  return window && window == s.drawHeld && Window_GetSerial(window) == s.drawHeldSerial;
}

namespace {

// A tree of more windows than kRevealWindows that shows at once is revealed
// in bands of rows. The first band holds about kRevealWindows windows' share
// of the rows; each later band as many rows as the last pass drew in about
// kBandMicroseconds, and at least as many as the first: a window that spans
// bands is painted in each of them (clipped to it), so a tree that draws fast
// goes in few bands, and a slow pass does not cut the rest into many.
constexpr int32_t kRevealWindows = 2048;
constexpr int32_t kMostFirstBands = 32;
constexpr int64_t kBandMicroseconds = 150000;
constexpr int32_t kLeastBandRows = 16;

// The visible windows under window (hidden subtrees are not drawn).
int32_t VisibleDescendants(const WINDOW* window) {
  int32_t count = 0;
  for (const WINDOW* c = window->first; c; c = c->next) {
    if (c->flags & WF_VISIBLE) count = Math_SaturateInt(int64_t(count) + 1 + VisibleDescendants(c));
  }
  return count;
}

// Drawn through a zoomed window's cache: its children are rendered into the
// cache whole, so bands would render it again per band.
bool UnderZoomedCache(const WINDOW* window) {
  for (const WINDOW* w = window; w; w = w->owner) {
    if (w->cacheEnabled && std::fabs(w->zoom - 1.0f) > 0.0001f) return true;
  }
  return false;
}

void EndReveal() {
  WindowSystemState& s = WindowSystem();
  s.revealRoot = nullptr;
  s.revealSerial = 0;
  s.revealRows = 0;
  s.revealBand = 0;
  s.revealLeastBand = 0;
}

// Ends a reveal that runs: the rows of its window not revealed yet are
// marked to be drawn at the next pass.
void FinishReveal() {
  WindowSystemState& s = WindowSystem();
  WINDOW* root = s.revealRoot;
  if (root && Window_IsAlive(root, s.revealSerial) && s.revealRows < root->rect.height) {
    const WindowRect rest{0, s.revealRows, root->rect.width, root->rect.height - s.revealRows};
    EndReveal();
    Window_InvalidateArea(root, &rest);
  }
  EndReveal();
}

// The children of root (just invalidated whole) are drawn in bands of rows,
// one band a frame, when they are many: the first frame draws root and the
// first band, each later frame the next band (StepReveal), so
// the input is read between the bands. Only where the pass keeps to the
// changed parts: a whole pass would draw every band revealed so far again.
void StartReveal(WINDOW* root) {
  WindowSystemState& s = WindowSystem();
  FinishReveal();
  if (!s.partialRedraw || !(root->flags & WF_VISIBLE) || root->rect.height <= 1 || UnderZoomedCache(root)) return;
  const int32_t windows = VisibleDescendants(root);
  if (windows <= kRevealWindows) return;
  const int32_t bands = std::min(kMostFirstBands, (windows + kRevealWindows - 1) / kRevealWindows);
  const int32_t band = std::max(kLeastBandRows, (root->rect.height + bands - 1) / bands);
  if (band >= root->rect.height) return;
  s.revealRoot = root;
  s.revealSerial = Window_GetSerial(root);
  s.revealBand = band;
  s.revealLeastBand = band;
  s.revealRows = band;
}

// The rows of the next band: as many as the last pass drew in
// kBandMicroseconds (it drew `rows` in `micros`).
int32_t NextBandRows(int32_t rows, int64_t micros) {
  if (rows <= 0) return kLeastBandRows;
  if (micros <= 0) return INT32_MAX;
  const double next = double(rows) * double(kBandMicroseconds) / double(micros);
  return next >= double(INT32_MAX) ? INT32_MAX : std::max(kLeastBandRows, int32_t(next));
}

// After a pass that took `micros`: the next band of the revealed window is
// marked for the next pass; the last band ends the reveal. A window gone
// ends it, and so does a pass that no longer keeps to the changed parts or
// a zoomed cache above the window: the window is then drawn whole.
void StepReveal(int64_t micros) {
  WindowSystemState& s = WindowSystem();
  WINDOW* root = s.revealRoot;
  if (!root) return;
  if (!Window_IsAlive(root, s.revealSerial)) {
    EndReveal();
    return;
  }
  if (!s.partialRedraw || UnderZoomedCache(root)) {
    EndReveal();
    Window_Invalidate(root, 1);
    return;
  }
  const int32_t height = root->rect.height;
  const int32_t from = s.revealRows;
  s.revealBand = std::max(s.revealLeastBand, NextBandRows(s.revealBand, micros));
  int32_t to = int64_t(from) + s.revealBand >= height ? height : from + s.revealBand;
  // A rest of less than half a band goes with this band: a pass of its own
  // would paint again every window that reaches into those few rows.
  if (height - to < s.revealBand / 2) to = height;
  if (to >= height) {
    EndReveal();
  } else {
    s.revealRows = to;
  }
  if (to > from) {
    const WindowRect band{0, from, root->rect.width, to - from};
    Window_InvalidateArea(root, &band);
  }
}

}  // namespace

void WindowRedraw_ReleaseHold(const void* holder) {
  WindowSystemState& s = WindowSystem();
  if (!holder || s.drawHeldBy != holder) return;
  WINDOW* root = s.drawHeld;
  const uint64_t serial = s.drawHeldSerial;
  s.drawHeld = nullptr;
  s.drawHeldSerial = 0;
  s.drawHeldBy = nullptr;
  if (!Window_IsAlive(root, serial)) return;
  Window_Invalidate(root, 1);
  StartReveal(root);
}

bool WindowRedraw_RevealClip(WINDOW* window, const WindowDrawTarget* target, WindowRect* clip) {
  const WindowSystemState& s = WindowSystem();
  if (window != s.revealRoot || !target || Window_GetSerial(window) != s.revealSerial) return true;
  WindowRect rows;
  Window_RectToTarget(&rows, window, window->originX, window->originY, window->rect.width, s.revealRows, target);
  return Rect_Intersect(clip, &rows) != 0;
}

bool WindowRedraw_RevealLocal(const WINDOW* window, WindowRect* local) {
  const WindowSystemState& s = WindowSystem();
  if (window != s.revealRoot || Window_GetSerial(window) != s.revealSerial) return true;
  const WindowRect rows{0, 0, window->rect.width, s.revealRows};
  return Rect_Intersect(local, &rows) != 0;
}

int32_t Window_GetRevealedRows(int32_t* height) {
  const WindowSystemState& s = WindowSystem();
  if (!s.revealRoot || !Window_IsAlive(s.revealRoot, s.revealSerial)) return -1;
  if (height) *height = s.revealRoot->rect.height;
  return s.revealRows;
}

int32_t Window_IsRevealing() {
  const WindowSystemState& s = WindowSystem();
  return s.revealRoot && Window_IsAlive(s.revealRoot, s.revealSerial) ? 1 : 0;
}

uint64_t Window_ChildrenMarked() { return WindowSystem().childrenMarked; }

void WindowRedraw_AddChangedArea(WINDOW* window, const WindowRect* desktopRect) {
  if (!Window_IsValid(window) || !desktopRect || !(window->flags & WF_VISIBLE) || InsideHeld(window)) return;
  WINDOW* top = DirtyOwner(window);
  if (top == WindowSystem().desktop) return;
  WindowRect r = *desktopRect;
  r.x = Math_SaturateInt(int64_t(r.x) - top->originX);
  r.y = Math_SaturateInt(int64_t(r.y) - top->originY);
  AddDirty(top, r, true);
}

void Window_Redraw(WINDOW* window) {
  if (Window_IsValid(window)) Window_Invalidate(window, 1);
}

int32_t Window_TakeRedrawRequest() {
  WindowSystemState& s = WindowSystem();
  int32_t request = s.redrawRequest;
  s.redrawRequest = 0;
  return request;
}

int32_t Window_SetTimer(WINDOW* window, uint32_t interval, int32_t fireNow) {
  if (!Window_IsValid(window)) return 0;
  WindowSystemState& s = WindowSystem();
  if (!window->timer) {
    void* block = Mem_Alloc(int32_t(sizeof(TimerRecord)), MEM_TAG_NONE);
    if (!block) return 0;
    TimerRecord* timer = new (block) TimerRecord();
    timer->window = window;
    s.timers.append(timer);
    window->timer = timer;
  }
  window->timer->interval = interval;
  window->timer->lastFired = Clock_Milliseconds();
  window->timer->frameStamp = 0;
  if (fireNow) Window_SendMessage(window, MSG_TIMER, 0, 0, 0);
  return 1;
}

int32_t Window_KillTimer(WINDOW* window) {
  if (!Window_IsValid(window) || !window->timer) return 0;
  TimerRecord* timer = window->timer;
  window->timer = nullptr;  // cleared before the release: never freed twice
  ++WindowSystem().timersRemoved;
  timer->~TimerRecord();
  Mem_Free(timer, MEM_TAG_NONE);
  return 1;
}


int32_t Window_IsRedrawRequested() { return WindowSystem().redrawRequest; }

void Window_SetPartialRedraw(int32_t mode) { WindowSystem().partialRedraw = mode == 1 ? 1 : 0; }

int32_t Window_GetPartialRedraw() { return WindowSystem().partialRedraw; }

// ---------------------------------------------------------------------------
// Timer, caret and hint steps.

namespace {

// Each timer gets one turn a frame: its frame stamp records the frame of
// its last turn. A handler that removes a timer (its own or another's,
// directly or by destroying a window) may have freed the next record, so
// the walk starts again from the head; timers that had their turn are
// stepped over, so none fires twice.
void RunTimerPass() {
  WindowSystemState& s = WindowSystem();
  if (++s.timerFrame == 0) s.timerFrame = 1;  // 0 is the stamp of a timer never walked
  const uint32_t frame = s.timerFrame;
  TimerRecord* timer = s.timers.first;
  while (timer) {
    if (timer->frameStamp == frame) {
      timer = timer->next;
      continue;
    }
    timer->frameStamp = frame;
    // Read for each timer: a handler may run frames of its own (a modal
    // loop), after which the time of this pass's start is in the past.
    const uint32_t now = Clock_Milliseconds();
    if (timer->window && uint32_t(now - timer->lastFired) > timer->interval) {
      timer->lastFired = now;
      // A count rather than a flag: a pass run inside the handler (a modal
      // loop) cannot hide a removal from this one.
      const uint32_t removed = s.timersRemoved;
      Window_SendMessage(timer->window, MSG_TIMER, 0, 0, 0);
      if (s.timersRemoved != removed) {
        timer = s.timers.first;
        continue;
      }
    }
    timer = timer->next;
  }
}

void RunCaretStep(uint32_t now) {
  WindowSystemState& s = WindowSystem();
  if (uint32_t(now - s.caretStart) <= 500u) return;
  s.caretStart = now;
  if (Window_IsValid(s.focus)) Window_SendMessage(s.focus, MSG_CARET, 0, 0, 0);
}

void RunHintStep(uint32_t now) {
  WindowSystemState& s = WindowSystem();
  if (!s.hintsEnabled || !s.hintPending || uint32_t(now - s.hintWaitStart) <= 700u) return;
  s.hintPending = 0;
  Window_ShowHoverHint();
}

}  // namespace

void Window_RunTimers() {
  RunTimerPass();
  RunCaretStep(Clock_Milliseconds());
  RunHintStep(Clock_Milliseconds());
}

void Window_ResetCaretBlink() { WindowSystem().caretStart = Clock_Milliseconds(); }

// ---------------------------------------------------------------------------
// The pass.

void Window_RedrawAll(int32_t full) {
  WindowSystemState& s = WindowSystem();
  if (!Window_IsValid(s.desktop)) return;
  Window_UpdateDesktopBounds();
  Window_RunTimers();
  if (!s.redrawRequest && !full) {
    StepReveal(0);
    return;
  }
  s.redrawRequest = 0;
  const int64_t start = Clock_CounterMicroseconds();
  WINDOW* desktop = s.desktop;
  WINDOW* top = desktop->first;
  while (top && Window_IsValid(desktop) && desktop == s.desktop) {
    WINDOW* next = top->next;
    WindowDraw_TopLevel(top, full);
    // A paint procedure may have destroyed windows: go on from the same
    // window when it is still in the tree, else from the one noted before.
    if (Window_IsValid(top) && top->owner == desktop) {
      top = top->next;
    } else if (Window_IsValid(next) && next->owner == desktop) {
      top = next;
    } else {
      break;
    }
  }
  StepReveal(Clock_CounterMicroseconds() - start);
}
