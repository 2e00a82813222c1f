// Orvex Editor: the program entry. The shared entry starts the platform
// and runs the editor's application main inside it, with the controller
// plug-in linked in and the runtime given the process's local ports; a
// start-up failure of the editor itself (its message shown) ends the
// program non-zero.
#include "darurivoze/editor_main.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_ports.h"
#include "app/app_main.h"

int main(int argc, char** argv) {
  OrvexPlugin_Register();
  OrvexPlugin_InstallPortDriver();
  int32_t code = App_Main(argc, argv, Editor_main);
  return code != 0 ? code : Editor_GetExitCode();
}
