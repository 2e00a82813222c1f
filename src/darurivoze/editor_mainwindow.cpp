// The editor's main window.
#include "darurivoze/editor_mainwindow.h"

#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_settings.h"
#include "platform/host/session.h"

intptr_t Editor_mainWindowProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_CLOSE:
      // The window stays until shutdown destroys it: the frame loop ends on
      // the quit message, then the placement is saved from the live window.
      if (!Editor_askSave()) return 1;
      Os_PostQuit(0);
      return 1;
    case MSG_COMMAND:
      // Pointer and key work under way ends before any command runs.
      Editor_settleCanvas();
      if (uint32_t(a) == FourCC("seti")) {
        Editor_openSettings();
        return 1;
      }
      Editor_RouteCommand(nullptr, uint32_t(a));
      return 1;
    default:
      break;
  }
  return Window_DefaultMessageProc(window, message, a, b, c);
}
