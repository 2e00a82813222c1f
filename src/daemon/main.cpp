// Orvex Daemon: the program entry. The shared entry starts the platform
// and runs the daemon's application main inside it.
#include "daemon/daemon_main.h"
#include "app/app_main.h"

int main(int argc, char** argv) {
  int32_t code = App_Main(argc, argv, Daemon_Main);
  return code != 0 ? code : Daemon_GetExitCode();
}
