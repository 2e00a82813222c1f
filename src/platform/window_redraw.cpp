// Redraw marks, window timers and the hint popup's placement. The drawing
// itself (the redraw pass, the draw walk, caches) works on these marks.
#include <algorithm>
#include <climits>
#include <new>

#include "platform/host/clock.h"
#include "platform/window_internal.h"
#include "platform/window_testing.h"

namespace {
WindowFillObserver g_fillObserver;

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
        Rect& d = top->dirtyRect;
        int64_t left = std::min<int64_t>(d.x, r.x);
        int64_t topEdge = std::min<int64_t>(d.y, r.y);
        int64_t right = std::max(int64_t(d.x) + d.width, int64_t(r.x) + r.width);
        int64_t bottom = std::max(int64_t(d.y) + d.height, int64_t(r.y) + r.height);
        d = Rect{Saturate32(left), Saturate32(topEdge), Saturate32(right - left),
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
  WindowSystem().timersChanged = 1;
  timer->~TimerRecord();
  Mem_Free(timer, MEM_TAG_NONE);
  return 1;
}

void Window_SetFillObserver(const WindowFillObserver* observer) {
  g_fillObserver = observer ? *observer : WindowFillObserver{};
}

void Window_FillBackground(WINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t colour) {
  if (!Window_IsValid(window)) return;
  if (g_fillObserver.fill) g_fillObserver.fill(g_fillObserver.user, window, x, y, width, height, colour);
}

WINDOW* Window_GetHintWindow() { return WindowSystem().hintWindow; }

WINDOW* Window_GetHintOwner() { return WindowSystem().hintOwner; }

void Window_ShowHint(WINDOW* owner, const char* text) {
  WindowSystemState& s = WindowSystem();
  s.hintOwner = owner;
  if (s.hintWindow) {
    WINDOW* hint = s.hintWindow;
    s.hintWindow = nullptr;  // cleared first: destruction never closes it twice
    s.hintClosedTime = Clock_Milliseconds();
    s.hintEverClosed = 1;
    Window_Destroy(hint);
  }
  if (!Window_IsValid(owner) || !text || !*text) return;
  WINDOW* top = owner;
  while (top->owner && top->owner != s.desktop) top = top->owner;
  int32_t textW = 0, textH = 0;
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (hooks.measureText) hooks.measureText(s.defaultFont, text, &textW, &textH);
  textW += 4;
  textH += 4;
  Rect r;
  Window_RectToDesktop(&r, owner, owner->originX, owner->originY, owner->rect.width,
                       owner->rect.height);
  int64_t left = r.x, topEdge = r.y;
  if (top->scale > 0.0f) {
    left = Window_Round((float(r.x) - top->translateX) / top->scale);
    topEdge = Window_Round((float(r.y) - top->translateY) / top->scale);
  }
  // 64-bit arithmetic: positions and sizes far out must not wrap.
  left -= top->originX;
  topEdge -= top->originY;
  int64_t x64 = left + ((int64_t(owner->rect.width) - textW) >> 1) + top->scrollX -
                top->clientRect.x;
  if (x64 < 0) {
    x64 = 0;
  } else if (x64 + textW > top->clientRect.width) {
    x64 = int64_t(top->clientRect.width) - textW;
  }
  int64_t y64 = topEdge + top->scrollY - top->clientRect.y;
  y64 = (y64 + owner->rect.height + textH > top->clientRect.height) ? y64 - textH
                                                                     : y64 + owner->rect.height;
  int32_t x = Saturate32(x64), y = Saturate32(y64);
  WINDOW* hint = Window_Create("HINT", text, WindowLayout_Of(x, y, textW, textH, 0),
                               top == s.desktop ? nullptr : top, 0, WindowCreatedCallback());
  if (!hint) return;
  s.hintWindow = hint;
  s.hintOwner = owner;
  Resource* font = Window_AcquireFont(10, 0);
  Window_SetFont(hint, font);
  Window_ReleaseFont(font);
  Window_SetFlags(hint, 0xF0);
}

void Window_EnableHints(int32_t on) {
  WindowSystemState& s = WindowSystem();
  if (on) {
    s.hintsEnabled = 1;
    return;
  }
  s.hintsEnabled = 0;
  s.hintPending = 0;
  if (s.hintWindow) Window_ShowHint(nullptr, nullptr);
}

int32_t Window_GetHintsEnabled() { return WindowSystem().hintsEnabled; }

int32_t Window_IsHintPending() { return WindowSystem().hintPending; }

uint32_t Window_GetHintWaitStart() { return WindowSystem().hintWaitStart; }

void Window_ShowHoverHint() {
  WINDOW* hover = WindowSystem().hover;
  if (!Window_IsValid(hover)) return;
  intptr_t answer = Window_SendMessage(hover, MSG_GETHINT, 0, 0, 0);
  if (!Window_IsValid(hover)) return;
  cstring<256> text;
  if (answer) {
    text.setString(*reinterpret_cast<const string*>(answer));
  } else {
    text.setString(hover->hint);
  }
  if (text.c_str()[0] == 0) return;
  Window_ShowHint(hover, text.c_str());
}

void Window_StartHintTimer() {
  WindowSystemState& s = WindowSystem();
  uint32_t now = Clock_Milliseconds();
  if (s.hintEverClosed && uint32_t(now - s.hintClosedTime) < 800u) {
    // The user is moving from one hinted control to the next: no new wait.
    s.hintPending = 0;
    Window_ShowHoverHint();
    return;
  }
  s.hintWaitStart = now;
  s.hintPending = 1;
}
