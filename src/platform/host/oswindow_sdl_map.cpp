#include "platform/host/oswindow_sdl_map.h"
#include "platform/host/x11_lost.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// How long a map request may go unanswered before it is made again, and
// how many times it is made again at most.
constexpr std::chrono::seconds kMapPatience{3};
constexpr int kMapRetries = 8;

struct MapWatch {
  std::mutex lock;
  std::condition_variable wake;
  bool shown = false;  // the show returned: the window is mapped
};

// Runs beside the show on a connection of its own (the showing thread is
// inside Xlib on the program's connection). The window lives while the
// show lasts: only the showing thread destroys windows, and it waits for
// this watcher before it goes on.
void WatchMap(MapWatch* watch, std::string displayName, Window window) {
  Display* display = nullptr;
  std::unique_lock<std::mutex> hold(watch->lock);
  for (int retry = 0; retry < kMapRetries; ++retry) {
    if (watch->wake.wait_for(hold, kMapPatience, [watch] { return watch->shown; })) break;
    hold.unlock();
    if (!display) display = XOpenDisplay(displayName.c_str());
    if (display) {
      XWindowAttributes attributes{};
      // Still unmapped: the request went unanswered (a manager that takes
      // its time has mapped it, or holds it viewable, by now).
      if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsUnmapped) {
        XMapRaised(display, window);
      }
      XFlush(display);
    }
    hold.lock();
  }
  hold.unlock();
  if (display) XCloseDisplay(display);
}

}  // namespace

void HostMap_ShowWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const uint32_t flags = SDL_GetWindowFlags(window);
  if ((flags & SDL_WINDOW_SHOWN) || (flags & (SDL_WINDOW_POPUP_MENU | SDL_WINDOW_TOOLTIP)) ||
      !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    SDL_ShowWindow(window);
    return;
  }
  OsX11_EndOnLostDisplay();
  MapWatch watch;
  std::thread watcher(WatchMap, &watch, std::string(DisplayString(info.info.x11.display)), info.info.x11.window);
  SDL_ShowWindow(window);
  {
    std::lock_guard<std::mutex> hold(watch.lock);
    watch.shown = true;
  }
  watch.wake.notify_one();
  watcher.join();
}
