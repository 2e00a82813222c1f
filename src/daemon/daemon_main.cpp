// The daemon's application main. Until the daemon application is built it
// opens its window and runs frames until that window is closed.
#include "daemon/daemon_main.h"

#include "controls/control.h"
#include "platform/app_placeholder.h"

int32_t Daemon_Main(int32_t argc, char** argv) {
  (void)argc;
  (void)argv;
  // The platform's resources and fonts are ready: every control class is
  // registered before the first window opens.
  Controls_RegisterAll();
  return App_RunSingleWindow("Orvex Daemon");
}
