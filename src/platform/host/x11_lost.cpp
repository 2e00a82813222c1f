#include "platform/host/x11_lost.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

[[noreturn]] int LostDisplay(Display*) {
  static const char kText[] = "The connection to the display was lost: the program ends.\n";
  ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)written;
  _exit(1);
}

int ReportProtocolError(Display* display, XErrorEvent* error) {
  // An event sent to a window that went away before it arrived (a peer's
  // window, or one of ours that another connection of the process, such as
  // the toolkit's wake-up connection, still named) is a race the protocol
  // allows: nothing was lost that the window would have read.
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  char line[320];
  const int n = snprintf(line, sizeof line, "X error: %s (request %u, resource 0x%lx); the program goes on\n", text,
                         unsigned(error->request_code), static_cast<unsigned long>(error->resourceid));
  if (n > 0) {
    ssize_t written = write(STDERR_FILENO, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
    (void)written;
  }
  return 0;
}

}  // namespace

void OsX11_ReportProtocolErrors() {
  // Installed at every call, not once: SDL's video puts back, when it
  // closes, the handler it found when it opened (Xlib's own after the
  // first open), and opens with a handler of its own that passes errors on
  // to that one.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  XSetErrorHandler(ReportProtocolError);
}

void OsX11_EndOnLostDisplay() {
  static std::once_flag once;
  std::call_once(once, [] { XSetIOErrorHandler(LostDisplay); });
}
