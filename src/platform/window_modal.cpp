// Modal loops, the frame step they run, and the application's frame hook.
#include "platform/host/clock.h"
#include "platform/window_internal.h"

namespace {

WindowFrameStep g_frameStep = nullptr;

// The step used until the frame loop installs its own: keeps the 60 Hz pace
// (16666.67 microseconds a frame; a late frame moves the deadline on by
// whole frames) and never asks to quit.
int32_t PacedFrameStep() {
  static int64_t deadline = 0;
  constexpr int64_t kFrame = 16667;
  int64_t now = Clock_CounterMicroseconds();
  if (deadline == 0 || now - deadline > kFrame) deadline = now;
  deadline += kFrame;
  if (deadline > now) Os_Sleep(uint32_t((deadline - now) / 1000));
  return 1;
}

int32_t RunFrameStep() { return g_frameStep ? g_frameStep() : PacedFrameStep(); }

}  // namespace

void Window_SetFrameStep(WindowFrameStep step) { g_frameStep = step; }

WindowFrameStep Window_GetFrameStep() { return g_frameStep ? g_frameStep : PacedFrameStep; }

int32_t Window_RunModal(WINDOW* window, int32_t reserved, WindowFrameCallback callback,
                        void* userData) {
  (void)reserved;
  if (!Window_IsValid(window)) return 0;
  WindowSystemState& s = WindowSystem();
  int32_t savedResult = s.modalResult;
  WINDOW* previous = s.modal;
  s.modalResult = 0;
  window->flags |= WF_MODAL;
  if (Window_IsValid(previous)) Window_Invalidate(previous, 1);
  s.modal = window;

  for (;;) {
    if (!RunFrameStep()) break;
    if (!Window_IsValid(window)) break;
    s.modal = window;
    if (!(window->flags & WF_MODAL)) break;
    if (s.frameHook) {
      s.frameHook(window, s.frameHookData);
      if (!Window_IsValid(window)) break;
    }
    bool stop = false;
    if (callback) {
      int32_t answer = callback(window, userData);
      if (!Window_IsValid(window)) break;
      stop = answer == 0;
    }
    s.modal = window;
    if (stop) break;
  }

  bool alive = Window_IsValid(window);
  s.modal = nullptr;
  int32_t result = s.modalResult;
  if (previous && Window_IsValid(previous)) {
    s.modalResult = savedResult;
    if (previous->flags & WF_MODAL) s.modal = previous;
    Window_Invalidate(previous, 1);
  } else {
    s.modalResult = alive ? result : 0;
  }
  return alive ? result : 0;
}

void Window_EndModal(WINDOW* window, int32_t result) {
  if (!Window_IsValid(window)) return;
  window->flags &= ~WF_MODAL;
  WindowSystem().modalResult = result;
}

int32_t Window_BeginModal(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  window->flags |= WF_MODAL;
  WindowSystem().modal = window;
  return 1;
}

WINDOW* Window_GetModal() { return WindowSystem().modal; }

int32_t Window_IsInsideModal(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  WINDOW* modal = WindowSystem().modal;
  if (!modal) return 1;
  for (WINDOW* w = window; w; w = w->owner) {
    if (w == modal) return 1;
  }
  return 0;
}

void Window_SetFrameHook(WindowFrameCallback hook, void* userData) {
  WindowSystemState& s = WindowSystem();
  s.frameHook = hook;
  s.frameHookData = userData;
}

intptr_t Window_RunFrameHook(WINDOW* window) {
  WindowSystemState& s = WindowSystem();
  WINDOW* target = window ? window : s.modal;
  if (!s.frameHook) return reinterpret_cast<intptr_t>(target);
  return s.frameHook(target, s.frameHookData);
}
