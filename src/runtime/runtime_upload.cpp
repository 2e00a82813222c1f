// The frame hook and message procedure of the upload window: the runtime
// keeps running under the upload's modal loop.
#include "controls/static_text.h"
#include "platform/host/clock.h"
#include "runtime/runtime.h"

int32_t Upload_FrameHook(WINDOW* window, void* user) {
  ControllerRuntime* runtime = static_cast<ControllerRuntime*>(user);
  if (!runtime) return 0;
  const uint64_t serial = Window_GetSerial(window);
  // The modal loop runs the application's frame hook before this one; when
  // that one ticked the runtime already, this frame has had its tick.
  if (runtime->tickCount == runtime->link.uploadTicksSeen) runtime->tick();
  runtime->link.uploadTicksSeen = runtime->tickCount;
  if (!Window_IsAlive(window, serial)) return 0;
  const bool complete = runtime->link.headerLength == 0 ||
                        (runtime->link.headerSent >= runtime->link.headerLength && runtime->link.payloadSent >= runtime->link.payloadLength);
  if (!runtime->isConnected() || complete) return 0;
  const uint32_t now = Clock_Milliseconds();
  if (now - runtime->link.uploadProgressMs >= 100) {
    runtime->link.uploadProgressMs = now;
    const float fraction =
        runtime->link.payloadLength > 0 ? float(runtime->link.payloadSent) / float(runtime->link.payloadLength) : 0.0f;
    Progress_SetValue(Window_FindById(window, 10), fraction);
  }
  if (now - runtime->link.uploadStartMs > 200 && !Window_IsVisible(window)) Window_Show(window, 1, 0);
  return 1;
}

intptr_t Upload_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_BUTTON_PUSHED && a == 2) {
    Window_EndModal(window, 2);
    return 1;
  }
  return Window_CallClassProc(window, message, a, b, c);
}
