#include "platform/host/x11_lost.h"
#include "platform/host/x11_lost_testing.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

[[noreturn]] int LostDisplay(Display*) {
  static const char kText[] = "The connection to the display was lost: the program ends.\n";
  ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)written;
  _exit(1);
}

// The windows the program destroyed last, with the connection that
// destroyed each. A wake-up sent just before the destroy reaches the server
// within moments; the newest few hundred are kept.
struct DestroyedWindow {
  Display* display = nullptr;
  unsigned long window = 0;
};
constexpr size_t kDestroyedKept = 256;
std::mutex g_destroyedLock;
DestroyedWindow g_destroyed[kDestroyedKept];
size_t g_destroyedNext = 0;

std::atomic<uint64_t> g_told{0};

// A BadWindow about a window the program destroyed, met on another of its
// connections: that connection named it before it learned (it cannot) that
// the window went.
bool RaceWithOwnDestroy(Display* display, const XErrorEvent& error) {
  if (error.error_code != BadWindow || error.resourceid == 0) return false;
  std::lock_guard<std::mutex> hold(g_destroyedLock);
  for (const DestroyedWindow& destroyed : g_destroyed) {
    if (destroyed.window == error.resourceid) return destroyed.display != display;
  }
  return false;
}

int ReportProtocolError(Display* display, XErrorEvent* error) {
  if (RaceWithOwnDestroy(display, *error)) return 0;
  OsX11_TellProtocolError(display, error->error_code, error->request_code, error->resourceid);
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

void OsX11_NoteDestroyedWindow(_XDisplay* display, unsigned long window) {
  if (!display || window == 0) return;
  std::lock_guard<std::mutex> hold(g_destroyedLock);
  // A window of that id noted before (ids come back only after the server
  // handed the connection's whole range out) gives way to this one.
  for (DestroyedWindow& destroyed : g_destroyed) {
    if (destroyed.window == window) destroyed = DestroyedWindow{};
  }
  g_destroyed[g_destroyedNext] = DestroyedWindow{display, window};
  g_destroyedNext = (g_destroyedNext + 1) % kDestroyedKept;
}

void OsX11_TellProtocolError(_XDisplay* display, int errorCode, int requestCode, unsigned long resource) {
  g_told.fetch_add(1, std::memory_order_relaxed);
  char text[160] = "";
  XGetErrorText(display, errorCode, text, sizeof text);
  char line[320];
  const int n = snprintf(line, sizeof line, "X error: %s (request %u, resource 0x%lx); the program goes on\n", text,
                         unsigned(requestCode), resource);
  if (n > 0) {
    ssize_t written = write(STDERR_FILENO, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
    (void)written;
  }
}

uint64_t OsX11_ToldErrors() { return g_told.load(std::memory_order_relaxed); }
