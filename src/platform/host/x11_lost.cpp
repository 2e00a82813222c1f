#include "platform/host/x11_lost.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <mutex>

namespace {

[[noreturn]] int LostDisplay(Display*) {
  static const char kText[] = "The connection to the display was lost: the program ends.\n";
  ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)written;
  _exit(1);
}

}  // namespace

void OsX11_EndOnLostDisplay() {
  static std::once_flag once;
  std::call_once(once, [] { XSetIOErrorHandler(LostDisplay); });
}
