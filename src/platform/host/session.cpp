// The session with the operating system: quit request, close signals,
// wake-up of the frame's wait and start-up errors.
#include "platform/host/session.h"
#include "platform/host/host_testing.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/error.h"

namespace {

std::atomic<int32_t> g_quitPosted{0};
std::atomic<int32_t> g_quitCode{0};
// Counted by the signal handler: a lock-free atomic is safe there.
std::atomic<int32_t> g_closeSignals{0};
static_assert(std::atomic<int32_t>::is_always_lock_free, "signal counter must be lock-free");
bool g_signalsInstalled = false;
struct sigaction g_previousInt;
struct sigaction g_previousTerm;

extern "C" void OnCloseSignal(int) { g_closeSignals.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void Os_PostQuit(int32_t exitCode) {
  int32_t expected = 0;
  if (g_quitPosted.compare_exchange_strong(expected, 1)) g_quitCode.store(exitCode);
  Os_WakeFrame();
}

int32_t Os_IsQuitPosted() { return g_quitPosted.load(); }

int32_t Os_GetQuitCode() { return g_quitCode.load(); }

void Os_WakeFrame() {
  // SDL_PushEvent is safe from any thread once the event queue exists.
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event event;
  std::memset(&event, 0, sizeof(event));
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
}

void Os_InstallCloseSignals() {
  if (g_signalsInstalled) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_previousInt);
  sigaction(SIGTERM, &action, &g_previousTerm);
  g_signalsInstalled = true;
}

void Os_RemoveCloseSignals() {
  if (!g_signalsInstalled) return;
  sigaction(SIGINT, &g_previousInt, nullptr);
  sigaction(SIGTERM, &g_previousTerm, nullptr);
  g_signalsInstalled = false;
}

int32_t Os_TakeCloseSignals() { return g_closeSignals.exchange(0); }

void Os_ResetSession() {
  g_quitPosted.store(0);
  g_quitCode.store(0);
  g_closeSignals.store(0);
}

void Os_PrepareNativeSession() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
}

void Os_ShowStartupError(const char* caption, const char* text) {
  if (!caption) caption = "";
  if (!text) text = "";
  // One write, so the line is never interleaved.
  char line[1024];
  int length = SDL_snprintf(line, sizeof(line), "%s: %s\n", caption, text);
  if (length > int(sizeof(line)) - 1) length = int(sizeof(line)) - 1;
  if (length > 0) {
    ssize_t written = write(STDERR_FILENO, line, size_t(length));
    (void)written;
  }
  // A box needs a display; without one SDL answers at once with an error.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
