// Test support for real windows on a desktop of the test's own: a private
// Xvfb display (so what a test does with the pointer, the keyboard focus or
// the window manager's role never meets another test program's), a
// stand-in window manager that places newly mapped windows elsewhere, as
// real ones do, and pointer input through XTest.
//
// Include it after GoogleTest and the project's headers: Xlib's macros
// (None, Bool, Status) clash with names there.
#pragma once

#include "common/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace desktoptest {

// Starts Xvfb on a display number nobody holds and points DISPLAY at it
// for the rest of the process. False when no server could be started
// (Xvfb missing).
inline bool StartPrivateDisplay() { return privatedisplay::StartPrivateDisplay("1280x800x24"); }

// Runs fn on the pumped state until done() holds or about seconds pass.
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump, double seconds = 5.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  for (;;) {
    pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A window manager in miniature on its own connection and thread: a window
// that is mapped for the first time is moved by (offsetX, offsetY) before
// it shows (as window managers place windows where they like), and every
// other move or resize a client asks for is granted.
class StandInWindowManager {
 public:
  ~StandInWindowManager() { stop(); }

  bool start(int offsetX, int offsetY) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display_, False);
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  // Drops the first n map requests of every window, as a window manager
  // that is still starting does. A window whose map is never asked for
  // again is mapped after rescueSeconds (so a program waiting for it goes
  // on) and counted in rescued().
  void dropFirstMaps(int n, double rescueSeconds = 30) {
    drops_ = n;
    rescueSeconds_ = rescueSeconds;
  }
  int mapRequests() const { return requests_; }
  int rescued() const { return rescued_; }

  void stop() {
    if (!running_) return;
    running_ = false;
    thread_.join();
    XCloseDisplay(display_);
    display_ = nullptr;
  }

 private:
  void run() {
    while (running_) {
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == MapRequest) {
          Window w = e.xmaprequest.window;
          ++requests_;
          if (++requestsOf_[w] <= drops_) {
            dropped_[w] = std::chrono::steady_clock::now();
            continue;
          }
          dropped_.erase(w);
          if (placed_.insert(w).second) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, w, &a)) XMoveWindow(display_, w, a.x + offsetX_, a.y + offsetY_);
          }
          XMapWindow(display_, w);
        } else if (e.type == ConfigureRequest) {
          const XConfigureRequestEvent& r = e.xconfigurerequest;
          XWindowChanges changes{};
          changes.x = r.x;
          changes.y = r.y;
          changes.width = r.width;
          changes.height = r.height;
          changes.border_width = r.border_width;
          changes.sibling = r.above;
          changes.stack_mode = r.detail;
          XConfigureWindow(display_, r.window, unsigned(r.value_mask), &changes);
        }
      }
      for (auto it = dropped_.begin(); it != dropped_.end();) {
        if (std::chrono::steady_clock::now() - it->second < std::chrono::duration<double>(rescueSeconds_)) {
          ++it;
          continue;
        }
        XMapWindow(display_, it->first);
        ++rescued_;
        it = dropped_.erase(it);
      }
      XFlush(display_);
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, 2);
    }
  }

  Display* display_ = nullptr;
  int offsetX_ = 0, offsetY_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::set<Window> placed_;
  int drops_ = 0;
  double rescueSeconds_ = 30;
  std::atomic<int> requests_{0}, rescued_{0};
  std::map<Window, int> requestsOf_;
  std::map<Window, std::chrono::steady_clock::time_point> dropped_;
};

// The pointer as a user moves it: to a screen position, then the left
// button pressed or released there.
inline void PointerTo(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}
inline void LeftButton(Display* d, bool down) {
  XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
  XSync(d, False);
}

// A UTF-8 text property of a window ("" when it is missing).
inline std::string Utf8Property(Display* d, Window w, const char* name) {
  Atom property = XInternAtom(d, name, False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return out;
}

// The atoms of an ATOM-list property, by name.
inline std::vector<std::string> AtomProperty(Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* atomName = XGetAtomName(d, atoms[i]);
      out.emplace_back(atomName ? atomName : "");
      if (atomName) XFree(atomName);
    }
  }
  if (data) XFree(data);
  return out;
}

}  // namespace desktoptest
