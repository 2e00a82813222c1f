// Orvex Editor: the program entry. The shared entry starts the platform
// and runs the editor's application main inside it.
#include "darurivoze/editor_main.h"
#include "platform/app_main.h"

int main(int argc, char** argv) { return App_Main(argc, argv, Editor_main); }
