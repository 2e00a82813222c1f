// Orvex Editor: the program entry. The shared entry starts the platform
// and runs the editor's application main inside it; a start-up failure of
// the editor itself (its message shown) ends the program non-zero.
#include "darurivoze/editor_main.h"
#include "platform/app_main.h"

int main(int argc, char** argv) {
  int32_t code = App_Main(argc, argv, Editor_main);
  return code != 0 ? code : Editor_GetExitCode();
}
