// One window that runs frames until it is closed.
#include "platform/app_placeholder.h"

#include "platform/app_frame.h"
#include "platform/window.h"

namespace {

intptr_t SingleWindowProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_CLOSE) {
    Window_Destroy(window);
    return 1;
  }
  return Window_DefaultMessageProc(window, message, a, b, c);
}

}  // namespace

int32_t App_RunSingleWindow(const char* title) {
  WINDOW* window = Window_Create("BKG", title, WindowLayout_Of(120, 120, 800, 500), nullptr, 0, {});
  if (!window) return 0;
  uint64_t serial = window->serial;
  window->messageProc = SingleWindowProc;
  Window_Show(window, 1, 0);
  while (Platform_Frame()) {
    if (!Window_IsAlive(window, serial)) break;
  }
  return 0;
}
