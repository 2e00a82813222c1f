#include "platform/host/tray_xembed.h"
#include "platform/host/x11_lost.h"
#include "platform/host/tray_xembed_testing.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/host/cp1252.h"

namespace {

constexpr int32_t kIconSize = 22;
constexpr int32_t kItemHeight = 22;
constexpr int32_t kMenuPad = 4;
constexpr int32_t kMenuBorder = 1;  // the menu window's X border, outside its items
constexpr long kDockRequest = 0;  // SYSTEM_TRAY_REQUEST_DOCK

struct XembedTray {
  Display* display = nullptr;
  Atom selection = 0;  // _NET_SYSTEM_TRAY_Sn of the screen
  Atom manager = 0;    // MANAGER: a tray took the selection
  Window icon = 0;
  Window menu = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  XImage* image = nullptr;
  std::vector<uint32_t> pixels;  // the icon scaled to kIconSize square
  std::vector<std::string> texts;
  std::vector<uint32_t> commands;
  int32_t menuWidth = 0;
  int32_t highlighted = -1;
  // The button whose press opened the menu while it is held: its release
  // ends that press. It chooses the item under it once the pointer was
  // dragged onto an item (press, drag, release), and nothing otherwise
  // (one click on the icon only opens the menu).
  unsigned int openingButton = 0;
  bool draggedOntoItem = false;
  TrayChoice choose = nullptr;
  void* chooseUser = nullptr;
};

XembedTray g_tray;

void ScaleIcon(const TrayIcon* icon) {
  g_tray.pixels.assign(size_t(kIconSize) * kIconSize, 0xFF2F80DDu);
  if (!icon || !icon->pixels || icon->width <= 0 || icon->height <= 0) return;
  for (int32_t y = 0; y < kIconSize; ++y) {
    for (int32_t x = 0; x < kIconSize; ++x) {
      uint32_t p = icon->pixels[size_t(y * icon->height / kIconSize) * size_t(icon->width) +
                                size_t(x * icon->width / kIconSize)];
      // Blend onto a neutral panel grey: the tray shows no alpha.
      uint32_t a = p >> 24, out = 0;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        uint32_t c = (p >> shift) & 0xFF;
        out |= ((c * a + 0xC0 * (255 - a)) / 255) << shift;
      }
      g_tray.pixels[size_t(y) * kIconSize + size_t(x)] = out;
    }
  }
}

void CloseMenu() {
  if (!g_tray.menu) return;
  XUngrabPointer(g_tray.display, CurrentTime);
  XUngrabKeyboard(g_tray.display, CurrentTime);
  XDestroyWindow(g_tray.display, g_tray.menu);
  g_tray.menu = 0;
  g_tray.highlighted = -1;
  g_tray.openingButton = 0;
  g_tray.draggedOntoItem = false;
  XFlush(g_tray.display);
}

void DrawMenu() {
  Display* d = g_tray.display;
  int screen = DefaultScreen(d);
  XSetForeground(d, g_tray.gc, WhitePixel(d, screen));
  XFillRectangle(d, g_tray.menu, g_tray.gc, 0, 0, unsigned(g_tray.menuWidth),
                 unsigned(kItemHeight * int32_t(g_tray.texts.size())));
  for (size_t i = 0; i < g_tray.texts.size(); ++i) {
    int32_t top = int32_t(i) * kItemHeight;
    bool lit = int32_t(i) == g_tray.highlighted;
    if (lit) {
      XSetForeground(d, g_tray.gc, 0x2F80DD);
      XFillRectangle(d, g_tray.menu, g_tray.gc, 0, top, unsigned(g_tray.menuWidth), kItemHeight);
    }
    XSetForeground(d, g_tray.gc, lit ? WhitePixel(d, screen) : BlackPixel(d, screen));
    // The core font draws Latin-1, which CP1252 text matches outside 0x80..0x9F.
    const std::string& text = g_tray.texts[i];
    XDrawString(d, g_tray.menu, g_tray.gc, kMenuPad * 2, top + kItemHeight - 7, text.data(), int(text.size()));
  }
}

struct Area {
  int32_t x, y, width, height;
};

Area Intersect(const Area& a, const Area& b) {
  int32_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  int32_t right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  return Area{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The work area of the monitor under (x, y): the monitor's rectangle (RandR;
// the whole screen without it) less what the desktop's panels take
// (_NET_WORKAREA of the current desktop, when the window manager sets one).
Area WorkAreaAt(Display* d, int x, int y) {
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  Area area{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
  int eventBase = 0, errorBase = 0, count = 0;
  if (XRRQueryExtension(d, &eventBase, &errorBase)) {
    int major = 0, minor = 0;
    XRRQueryVersion(d, &major, &minor);
    XRRMonitorInfo* monitors = major > 1 || (major == 1 && minor >= 5) ? XRRGetMonitors(d, root, True, &count)
                                                                         : nullptr;
    for (int i = 0; monitors && i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
        area = Area{m.x, m.y, m.width, m.height};
        break;
      }
    }
    if (monitors) XRRFreeMonitors(monitors);
  }
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long desktop = 0;
  if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_CURRENT_DESKTOP", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data && format == 32 && items == 1) {
    desktop = reinterpret_cast<long*>(data)[0];
  }
  if (data) XFree(data);
  data = nullptr;
  if (desktop >= 0 && desktop < 64 &&
      XGetWindowProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False), desktop * 4, 4, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data && format == 32 && items == 4) {
    const long* w = reinterpret_cast<long*>(data);
    Area work = Intersect(area, Area{int32_t(w[0]), int32_t(w[1]), int32_t(w[2]), int32_t(w[3])});
    if (work.width > 0 && work.height > 0) area = work;
  }
  if (data) XFree(data);
  return area;
}

// Where a menu of width x height (its border included) opens for a click
// at (x, y): beside the pointer, never under it, so that nothing the
// pointer does where it was clicked lands on an item: below and to the
// right of it, else above or to the left of it when it does not fit there
// (a panel at the bottom or the right), always inside the work area of the
// monitor that was clicked on.
void PlaceMenu(Display* d, int32_t width, int32_t height, int* x, int* y) {
  Area area = WorkAreaAt(d, *x, *y);
  *x = *x + 1 + width > area.x + area.width ? *x - width : *x + 1;
  *y = *y + 1 + height > area.y + area.height ? *y - height : *y + 1;
  *x = std::max(area.x, std::min(*x, area.x + area.width - width));
  *y = std::max(area.y, std::min(*y, area.y + area.height - height));
}

// Opens the menu for a press of button at (x, y) on the screen.
void OpenMenu(int x, int y, unsigned int button) {
  if (g_tray.texts.empty()) return;
  Display* d = g_tray.display;
  int32_t width = 60;
  for (const std::string& t : g_tray.texts) {
    int32_t w = (g_tray.font ? XTextWidth(g_tray.font, t.data(), int(t.size())) : 6 * int32_t(t.size())) +
                kMenuPad * 4;
    if (w > width) width = w;
  }
  g_tray.menuWidth = width;
  int32_t height = kItemHeight * int32_t(g_tray.texts.size());
  int screen = DefaultScreen(d);
  PlaceMenu(d, width + 2 * kMenuBorder, height + 2 * kMenuBorder, &x, &y);
  g_tray.openingButton = button;
  g_tray.draggedOntoItem = false;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(d, screen);
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
  g_tray.menu = XCreateWindow(d, RootWindow(d, screen), x, y, unsigned(width), unsigned(height), kMenuBorder,
                              CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                              &attributes);
  XMapRaised(d, g_tray.menu);
  XGrabPointer(d, g_tray.menu, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  XGrabKeyboard(d, g_tray.menu, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XFlush(d);
}

int32_t ItemAt(int x, int y) {
  if (x < 0 || x >= g_tray.menuWidth || y < 0) return -1;
  int32_t index = y / kItemHeight;
  return index < int32_t(g_tray.texts.size()) ? index : -1;
}

void Hide(void*) {
  if (!g_tray.display) return;
  CloseMenu();
  if (g_tray.image) {
    g_tray.image->data = nullptr;  // the pixels belong to the vector
    XDestroyImage(g_tray.image);
  }
  if (g_tray.gc) XFreeGC(g_tray.display, g_tray.gc);
  if (g_tray.font) XFreeFont(g_tray.display, g_tray.font);
  if (g_tray.icon) XDestroyWindow(g_tray.display, g_tray.icon);
  XCloseDisplay(g_tray.display);
  g_tray = XembedTray{};
}

void SetMenu(const TrayItem* items, int32_t count, TrayChoice choose, void* chooseUser) {
  g_tray.texts.clear();
  g_tray.commands.clear();
  for (int32_t i = 0; items && i < count; ++i) {
    g_tray.texts.push_back(items[i].text ? items[i].text : "");
    g_tray.commands.push_back(items[i].command);
  }
  g_tray.choose = choose;
  g_tray.chooseUser = chooseUser;
}

// Asks the tray (the selection's owner) to embed the icon.
void Dock(Window manager) {
  Display* d = g_tray.display;
  XEvent dock{};
  dock.xclient.type = ClientMessage;
  dock.xclient.window = manager;
  dock.xclient.message_type = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  dock.xclient.format = 32;
  dock.xclient.data.l[0] = CurrentTime;
  dock.xclient.data.l[1] = kDockRequest;
  dock.xclient.data.l[2] = long(g_tray.icon);
  XSendEvent(d, manager, False, NoEventMask, &dock);
  XFlush(d);
}

// The icon window's size for the tray (trays size their icons from the
// window's size hints) and its name.
void DescribeIcon(Display* d, const TrayIcon* icon) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints) {
    hints->flags = PSize | PMinSize | PBaseSize;
    hints->width = hints->min_width = hints->base_width = kIconSize;
    hints->height = hints->min_height = hints->base_height = kIconSize;
    XSetWMNormalHints(d, g_tray.icon, hints);
    XFree(hints);
  }
  const char* title = icon && icon->title && *icon->title ? icon->title : program_invocation_short_name;
  std::string name(size_t(Cp1252_Utf8Size(title, int64_t(strlen(title)))), '\0');
  Cp1252_ToUtf8(title, int64_t(strlen(title)), name.data());
  XChangeProperty(d, g_tray.icon, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()), int(name.size()));
  XStoreName(d, g_tray.icon, title);
  XClassHint* classHint = XAllocClassHint();
  if (classHint) {
    classHint->res_name = program_invocation_short_name;
    classHint->res_class = program_invocation_short_name;
    XSetClassHint(d, g_tray.icon, classHint);
    XFree(classHint);
  }
}

int32_t Show(void*, const TrayIcon* icon, const TrayItem* items, int32_t count, TrayChoice choose,
             void* chooseUser) {
  if (g_tray.display) {  // replace the menu of the icon already docked
    CloseMenu();
    SetMenu(items, count, choose, chooseUser);
    return 1;
  }
  OsX11_EndOnLostDisplay();
  Display* d = XOpenDisplay(nullptr);
  if (!d) return Error_Set("No notification area (no display)");
  int screen = DefaultScreen(d);
  char selection[32];
  snprintf(selection, sizeof selection, "_NET_SYSTEM_TRAY_S%d", screen);
  Atom selectionAtom = XInternAtom(d, selection, False);
  // A tray that starts (or starts again) says so to the root window.
  XSelectInput(d, RootWindow(d, screen), StructureNotifyMask);
  Window manager = XGetSelectionOwner(d, selectionAtom);
  if (manager == None) {
    XCloseDisplay(d);
    return Error_Set("No notification area");
  }
  g_tray.display = d;
  g_tray.selection = selectionAtom;
  g_tray.manager = XInternAtom(d, "MANAGER", False);
  XSetWindowAttributes attributes{};
  attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
  attributes.background_pixel = 0xC0C0C0;
  g_tray.icon = XCreateWindow(d, RootWindow(d, screen), 0, 0, kIconSize, kIconSize, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  unsigned long info[2] = {0, 1};  // XEmbed version 0, mapped
  Atom xembedInfo = XInternAtom(d, "_XEMBED_INFO", False);
  XChangeProperty(d, g_tray.icon, xembedInfo, xembedInfo, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(info), 2);
  DescribeIcon(d, icon);
  g_tray.gc = XCreateGC(d, g_tray.icon, 0, nullptr);
  g_tray.font = XLoadQueryFont(d, "fixed");
  if (g_tray.font) XSetFont(d, g_tray.gc, g_tray.font->fid);
  ScaleIcon(icon);
  Visual* visual = DefaultVisual(d, screen);
  if (DefaultDepth(d, screen) >= 24) {
    g_tray.image = XCreateImage(d, visual, unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                reinterpret_cast<char*>(g_tray.pixels.data()), kIconSize, kIconSize, 32, 0);
  }
  SetMenu(items, count, choose, chooseUser);
  Dock(manager);
  return 1;
}

void Pump(void*) {
  Display* d = g_tray.display;
  if (!d) return;
  while (g_tray.display && XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == g_tray.manager &&
        Atom(e.xclient.data.l[1]) == g_tray.selection) {
      // The tray started again (or another took over): the icon docks there.
      Dock(Window(e.xclient.data.l[2]));
      continue;
    }
    if (e.type == ReparentNotify && e.xreparent.window == g_tray.icon) {
      // A tray that ended hands its icons back to the root window, where
      // the icon would lie about as a stray window until a tray takes it.
      if (e.xreparent.parent == DefaultRootWindow(d)) XUnmapWindow(d, g_tray.icon);
      continue;
    }
    if (e.xany.window == g_tray.icon) {
      if (e.type == Expose && g_tray.image) {
        XPutImage(d, g_tray.icon, g_tray.gc, g_tray.image, 0, 0, 0, 0, kIconSize, kIconSize);
      } else if (e.type == ButtonPress && e.xbutton.button <= 3) {
        OpenMenu(e.xbutton.x_root, e.xbutton.y_root, e.xbutton.button);
      }
      continue;
    }
    if (!g_tray.menu || e.xany.window != g_tray.menu) continue;
    if (e.type == Expose) {
      DrawMenu();
    } else if (e.type == MotionNotify) {
      int32_t item = ItemAt(e.xmotion.x, e.xmotion.y);
      if (item >= 0 && g_tray.openingButton) g_tray.draggedOntoItem = true;
      if (item != g_tray.highlighted) {
        g_tray.highlighted = item;
        DrawMenu();
      }
    } else if (e.type == ButtonRelease || e.type == ButtonPress) {
      // An item is chosen on release; a press outside the items dismisses
      // the menu (a release outside them does nothing). The release of the
      // press that opened the menu chooses only when that press was dragged
      // onto an item: without a move it chooses nothing, wherever it is.
      const bool opening = e.type == ButtonRelease && e.xbutton.button == g_tray.openingButton;
      const bool dragged = g_tray.draggedOntoItem;
      g_tray.openingButton = 0;
      g_tray.draggedOntoItem = false;
      if (opening && !dragged) continue;
      int32_t item = ItemAt(e.xbutton.x, e.xbutton.y);
      if ((e.type == ButtonPress) == (item >= 0)) continue;
      CloseMenu();
      if (item >= 0 && g_tray.choose) {
        uint32_t command = g_tray.commands[size_t(item)];
        g_tray.choose(g_tray.chooseUser, command);  // may remove the icon
      }
    } else if (e.type == KeyPress && XLookupKeysym(&e.xkey, 0) == XK_Escape) {
      CloseMenu();
    }
  }
}

const TrayBackend kBackend{"xembed", Show, Hide, Pump, nullptr};

}  // namespace

const TrayBackend* TrayXembed_Backend() { return &kBackend; }

unsigned long TrayXembed_IconWindow() { return g_tray.icon; }
unsigned long TrayXembed_MenuWindow() { return g_tray.menu; }
