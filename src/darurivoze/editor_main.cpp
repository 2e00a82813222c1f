// The editor's application main. Until the editor framework is built it
// opens the main window and runs frames until that window is closed.
#include "darurivoze/editor_main.h"

#include "controls/control.h"
#include "platform/app_placeholder.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

int32_t Editor_main(int32_t argc, char** argv) {
  (void)argc;
  (void)argv;
  // The platform's resources and fonts are ready: every control class is
  // registered before the first window opens.
  Controls_RegisterAll();
  // The runtime registers the widget classes when it starts.
  Runtime_Instance().registerWidgetClasses = Widgets_RegisterClasses;
  return App_RunSingleWindow("Orvex Editor");
}
