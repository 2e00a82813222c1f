// Redraw marks, the redraw pass, window timers, the caret period and the
// hint step of the pass.
#include <algorithm>
#include <climits>
#include <new>

#include "platform/host/clock.h"
#include "window/window_draw_internal.h"

namespace {

int32_t Saturate32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

}  // namespace

void Window_Invalidate(WINDOW* window, int32_t includeSelf) {
  if (!Window_IsValid(window)) return;
  WindowSystemState& s = WindowSystem();
  if (window->flags & WF_VISIBLE) {
    WINDOW* top = window;
    while (top->owner && top->owner != s.desktop) top = top->owner;
    if (top != s.desktop) {
      Rect r;
      Window_RectToDesktop(&r, window, window->originX, window->originY, window->rect.width,
                           window->rect.height);
      r.x = Saturate32(int64_t(r.x) - top->originX);
      r.y = Saturate32(int64_t(r.y) - top->originY);
      if (!top->dirty) {
        top->dirtyRect = r;
      } else {
        // The union in 64 bits, saturated back: edges far out must not wrap.
        WindowRect& d = top->dirtyRect;
        int64_t left = std::min<int64_t>(d.x, r.x);
        int64_t topEdge = std::min<int64_t>(d.y, r.y);
        int64_t right = std::max(int64_t(d.x) + d.width, int64_t(r.x) + r.width);
        int64_t bottom = std::max(int64_t(d.y) + d.height, int64_t(r.y) + r.height);
        d = WindowRect{Saturate32(left), Saturate32(topEdge), Saturate32(right - left),
                       Saturate32(bottom - topEdge)};
      }
      top->dirty = 1;
    }
  }
  for (WINDOW* w = includeSelf ? window : window->owner; w; w = w->owner) {
    if (w->cacheEnabled) w->cacheStale = 1;
  }
  for (WINDOW* w = window; w && (w->flags & WF_VISIBLE); w = w->owner) {
    s.redrawRequest = 1;
    if (w->flags & WF_REDRAW_PENDING) break;
    w->flags |= WF_REDRAW_PENDING;
    if (s.partialRedraw && !(w->flags & WF_TRANSPARENT)) break;
  }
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
  if (!s.redrawRequest && !full) return;
  s.redrawRequest = 0;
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
}
