// The frame step: 60 Hz pacing over the native layer's event wait, the
// modifier poll, file-system idle work and the redraw pass.
#include "app/app_frame.h"

#include <cmath>

#include "app/app_testing.h"
#include "platform/host/clock.h"
#include "platform/host/instance.h"
#include "platform/host/oswindow.h"
#include "platform/host/session.h"
#include "platform/host/tray.h"
#include "platform/keys.h"
#include "platform/strings.h"
#include "platform/vfs.h"
#include "window/window.h"
#include "window/window_native.h"

namespace {

constexpr float kLoadPeriodSeconds = 0.016666666f;

struct FrameState {
  double deadline = 0.0;  // 0: unset until the first wait
  int32_t quit = 0;       // never cleared while the program runs
  FrameStats stats = {0, 0.0f};
  float lastPresent = 0.0f;  // Clock_Seconds of the last pass that presented
  bool closeRequest = false;  // set while a close request of the program is delivered
  uint64_t frameCount = 0;    // frame steps run so far (tests see it)
};

FrameState& Frame() {
  static FrameState state;
  return state;
}

FrameWaitSeam& WaitSeam() {
  static FrameWaitSeam seam;
  return seam;
}

int32_t Wait(uint32_t timeoutMs) {
  const FrameWaitSeam& seam = WaitSeam();
  return seam.wait ? seam.wait(seam.user, timeoutMs) : OsWindow_WaitEvents(timeoutMs);
}

void Pump() {
  const FrameWaitSeam& seam = WaitSeam();
  if (seam.pump) {
    seam.pump(seam.user);
  } else {
    OsWindow_PumpEvents();
  }
}

int32_t Modifiers() {
  const FrameWaitSeam& seam = WaitSeam();
  return seam.modifiers ? seam.modifiers(seam.user) : OsWindow_GetModifiers();
}

WINDOW* MainWindow() {
  WINDOW* desktop = Window_GetDesktop();
  return desktop ? desktop->first : nullptr;
}


// A close request closes the program in order: the main window gets
// MSG_CLOSE and decides (save, confirm, destroy itself); with no window
// open there is nobody to ask, so the program quits.
void RequestClose() {
  if (MainWindow()) {
    // Restored afterwards: a handler may run frames of its own meanwhile.
    FrameState& f = Frame();
    const bool outer = f.closeRequest;
    f.closeRequest = true;
    Window_DispatchInput(MSG_CLOSE, 0, 0);
    Frame().closeRequest = outer;
  } else {
    Os_PostQuit(0);
  }
}

// Later starts of the program handed their arguments over: an activation
// brings the main window to the front, a document is opened.
void TakeInstanceRequests() {
  dstring text;
  for (;;) {
    int32_t request = Platform_NextInstanceRequest(&text);
    if (request == INSTANCE_REQUEST_NONE) break;
    if (request == INSTANCE_REQUEST_ACTIVATE) {
      if (WINDOW* main = MainWindow()) Window_BringToFront(main);
    } else if (request == INSTANCE_REQUEST_DOCUMENT) {
      Window_DispatchInput(MSG_DOCUMENT_OPEN, reinterpret_cast<intptr_t>(text.c_str()), text.length);
    }
  }
}

// Reports a modifier whose state differs from the one last reported (the
// native key events report and mark them too), such as a key released
// while another program had the focus.
void PollModifier(int32_t code, bool pressed) {
  if (pressed == (WindowNative_GetReportedModifier(code) != 0)) return;
  WindowNative_SetReportedModifier(code, pressed ? 1 : 0);
  Window_DispatchInput(pressed ? MSG_KEYDOWN : MSG_KEYUP, code, 0);
}

}  // namespace

int32_t Platform_IsProgramCloseRequest() { return Frame().closeRequest ? 1 : 0; }

void Platform_ResetFrame() {
  FrameState& f = Frame();
  f.deadline = 0.0;
  f.quit = 0;
  f.stats = {0, 0.0f};
  f.lastPresent = 0.0f;
  WindowNative_SetReportedModifier(KEY_SHIFT, 0);
  WindowNative_SetReportedModifier(KEY_CONTROL, 0);
  WindowNative_SetReportedModifier(KEY_ALT, 0);
}

int32_t Platform_WaitFrame() {
  FrameState& f = Frame();
  double now = double(Clock_CounterMicroseconds());
  if (f.deadline == 0.0) f.deadline = now + FRAME_PERIOD_US;
  bool inputRead = false;
  while (!f.quit) {
    if (Os_TakeCloseSignals() > 0) RequestClose();
    TakeInstanceRequests();
    if (Os_IsQuitPosted()) {
      f.quit = 1;
      break;
    }
    // A modal loop that has just ended returns before more input is read.
    if (Window_IsModalEnding()) break;
    now = double(Clock_CounterMicroseconds());
    if (now >= f.deadline) {
      // A late step does not wait, but it reads the input that came
      // meanwhile: in a run of long frames every step is late, and the
      // input would wait for a short frame that may never come.
      if (!inputRead && Wait(0) < 0) RequestClose();
      break;
    }
    // Rounded up, so the wait never ends before the deadline it aims at.
    double ms = std::ceil((f.deadline - now) / 1000.0);
    uint32_t timeout = ms > 1000.0 ? 1000u : uint32_t(ms);
    if (Wait(timeout) < 0) RequestClose();
    inputRead = true;
  }
  // Long work before the next frame reads the input again a frame period
  // from now (Window_PumpInput).
  Window_NoteInputRead();
  now = double(Clock_CounterMicroseconds());
  if (now >= f.deadline) {
    double missed = std::floor((now - f.deadline) / FRAME_PERIOD_US);
    f.deadline += (missed + 1.0) * FRAME_PERIOD_US;
  }

  int32_t modifiers = Modifiers();
  bool alt = (modifiers & OS_MOD_ALT) != 0;
  PollModifier(KEY_SHIFT, (modifiers & OS_MOD_SHIFT) != 0);
  // The Control that the system adds to AltGr is not reported.
  PollModifier(KEY_CONTROL, (modifiers & OS_MOD_CONTROL) != 0 && !alt);
  PollModifier(KEY_ALT, alt);
  return f.quit ? 0 : 1;
}

int32_t Platform_Frame() {
  ++Frame().frameCount;
  int32_t result = Platform_WaitFrame();
  // The notification-area icon has its own connection: its clicks are read
  // with the rest of the frame's input.
  Tray_Pump();
  FS_FlushAll();
  // The load is measured once per pass, however many windows it presented.
  uint32_t presents = OsWindow_GetPresentCount();
  Window_RedrawAll(0);
  if (OsWindow_GetPresentCount() != presents) {
    FrameState& f = Frame();
    float now = Clock_Seconds();
    f.stats.load = (now - f.lastPresent) / kLoadPeriodSeconds;
    f.lastPresent = now;
  }
  return result;
}

const FrameStats* Display_GetFrameLoad(FrameStats* out) {
  if (out) *out = Frame().stats;
  return &Frame().stats;
}

void Platform_PumpInput() { Pump(); }

void Platform_SetFrameWait(const FrameWaitSeam* seam) { WaitSeam() = seam ? *seam : FrameWaitSeam(); }

double Platform_GetFrameDeadline() { return Frame().deadline; }

uint64_t Platform_GetFrameCount() { return Frame().frameCount; }
