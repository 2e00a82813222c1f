// Modal loops, the frame step they run, and the application's frame hook.
#include <cmath>

#include "platform/host/clock.h"
#include "window/window_internal.h"
#include "window/window_testing.h"

namespace {

// 1/60 s in microseconds. Deadlines stay on a grid of whole periods
// anchored at the first step, so the pace never drifts.
constexpr double kFramePeriod = 16666.666666666668;

void SystemFrameSleep(int64_t microseconds) {
  // Rounded up: a sleep never ends before the deadline it aims at.
  int64_t ms = (microseconds + 999) / 1000;
  Os_Sleep(uint32_t(ms > 1000 ? 1000 : (ms < 1 ? 1 : ms)));
}

// The step used until the frame loop installs its own: waits for the
// current deadline, then moves it to the first grid point after now (a late
// frame skips the frames it missed instead of running them back to back).
// Never asks to quit.
int32_t PacedFrameStep() {
  WindowSystemState& s = WindowSystem();
  WindowFrameSleep sleep = s.frameSleep ? s.frameSleep : SystemFrameSleep;
  double now = double(Clock_CounterMicroseconds());
  if (s.frameDeadline == 0.0) s.frameDeadline = now + kFramePeriod;
  // A time source that stands still cannot hang the step: after many
  // sleeps it gives up on the deadline (a system sleep lasts at least 1 ms,
  // so the bound is never reached with a running clock).
  for (int32_t sleeps = 0; now < s.frameDeadline && sleeps < 1000; ++sleeps) {
    sleep(int64_t(std::ceil(s.frameDeadline - now)));
    now = double(Clock_CounterMicroseconds());
  }
  if (now < s.frameDeadline) now = s.frameDeadline;
  double missed = std::floor((now - s.frameDeadline) / kFramePeriod);
  s.frameDeadline += (missed + 1.0) * kFramePeriod;
  return 1;
}

int32_t RunFrameStep() {
  WindowFrameStep step = WindowSystem().frameStep;
  return step ? step() : PacedFrameStep();
}

}  // namespace

void Window_SetFrameSleep(WindowFrameSleep sleep) {
  WindowSystemState& s = WindowSystem();
  s.frameSleep = sleep;
  s.frameDeadline = 0.0;
}

void Window_SetFrameStep(WindowFrameStep step) { WindowSystem().frameStep = step; }

void Window_SetInputPump(WindowInputPump pump) {
  WindowSystemState& s = WindowSystem();
  s.inputPump = pump;
  s.inputPumpedAt = 0;
}

int32_t Window_PumpInput() {
  WindowSystemState& s = WindowSystem();
  if (!s.inputPump) return 0;
  const int64_t now = Clock_CounterMicroseconds();
  if (now >= s.inputPumpedAt && double(now - s.inputPumpedAt) < kFramePeriod) return 0;
  s.inputPumpedAt = now;
  s.inputPump();
  return 1;
}

void Window_NoteInputRead() { WindowSystem().inputPumpedAt = Clock_CounterMicroseconds(); }

WindowFrameStep Window_GetFrameStep() {
  WindowFrameStep step = WindowSystem().frameStep;
  return step ? step : PacedFrameStep;
}

void Window_NoteModalLook(WINDOW* window) {
  WindowSystemState& s = WindowSystem();
  if (!Window_IsValid(window) || !s.modal) return;
  for (const auto& [noted, serial] : s.modalLooks) {
    if (noted == window && serial == Window_GetSerial(window)) return;
  }
  s.modalLooks.emplace_back(window, Window_GetSerial(window));
}

namespace {

// The windows drawn as they look while a modal loop runs, drawn again
// where that look shows (its loop has ended).
void RedrawModalLooks() {
  std::vector<std::pair<WINDOW*, uint64_t>> looks;
  looks.swap(WindowSystem().modalLooks);
  for (const auto& [window, serial] : looks) {
    if (!Window_IsAlive(window, serial)) continue;
    WindowRect area{0, 0, 0, 0};
    const intptr_t told = Window_SendMessage(window, MSG_GET_TEXT_AREA, reinterpret_cast<intptr_t>(&area), 0, 0);
    if (!Window_IsAlive(window, serial)) continue;
    if (told != 1) {
      Window_Invalidate(window, 1);
    } else if (area.width > 0 && area.height > 0) {
      Window_InvalidateArea(window, &area);
    }
  }
}

}  // namespace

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
  WINDOW* outerLoop = s.modalLoop;
  s.modalLoop = window;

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
  s.modalLoop = outerLoop;
  RedrawModalLooks();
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

int32_t Window_IsModalEnding() {
  WINDOW* loop = WindowSystem().modalLoop;
  if (!loop) return 0;
  return !Window_IsValid(loop) || !(loop->flags & WF_MODAL) ? 1 : 0;
}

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
