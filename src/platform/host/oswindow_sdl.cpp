// The desktop native-window driver over SDL 2: one borderless window per
// top-level platform window, its surface, its input as OsEvent records,
// the cursors, the monitors, and a window drag the platform runs itself
// (so it works without a window manager).
#include "platform/host/oswindow_sdl.h"
#include "platform/host/x11_lost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clicks.h"
#include "platform/error.h"
#include "platform/host/cp1252.h"
#include "platform/host/oswindow_sdl_gl.h"
#include "platform/host/oswindow_sdl_keys.h"
#include "platform/host/oswindow_sdl_map.h"
#include "platform/host/oswindow_sdl_testing.h"
#include "platform/saturate.h"

namespace {

// The driver's own record; the OSWINDOW handles it hands out are its
// address (the interface's handle type is only declared, so every driver
// keeps a record of its own name).
struct SdlWindow {
  SDL_Window* window = nullptr;
  uint32_t id = 0;
  void* owner = nullptr;           // the platform window; null once destroyed
  SdlWindow* ownerRecord = nullptr;  // the first popup when this one was made
  int32_t width = 0, height = 0;    // logical drawing size
  int32_t shown = 0;
  int32_t minimized = 0;
  // The drag: a left press (screen position, physical), then the move.
  uint8_t pressed = 0;
  uint8_t dragging = 0;
  uint8_t moving = 0;
  int32_t pressX = 0, pressY = 0;
  int32_t startX = 0, startY = 0;  // the window's position when the drag began
  int32_t dragX = 0, dragY = 0;    // the pointer's screen position the window last followed
  SDL_Surface* shadow = nullptr;   // drawing surface when the window's is not 32-bit XRGB
  // Where the window is (physical outer rectangle) as the platform last
  // placed it or was told: the desktop's moves and resizes (a window
  // manager's) are reported when they differ from it.
  Rect placed;
  uint8_t reporting = 0;  // while such a report is delivered
};

SdlWindow* Record(OSWINDOW* handle) { return reinterpret_cast<SdlWindow*>(handle); }
OSWINDOW* Handle(SdlWindow* record) { return reinterpret_cast<OSWINDOW*>(record); }

constexpr const char* kRecordKey = "orvex.record";

struct SdlState {
  bool open = false;
  std::vector<SdlWindow*> live;  // in creation order
  SdlWindow* firstPopup = nullptr;
  SdlWindow* capture = nullptr;
  SDL_Cursor* cursors[8] = {};
  int32_t cursor = 0;
  ClickClassifier clicks;
  bool dropOpen = false;        // between the start and the end of a drop
  bool dropDelivered = false;   // the drop's first path went out
  uint16_t keyModifiers = 0;    // SDL's modifiers with the last key event delivered
  bool pointerKnown = false;    // the last pointer position delivered (logical)
  int32_t pointerX = 0, pointerY = 0;
};

SdlState& State() {
  static SdlState* state = new SdlState();  // lives for the whole run
  return *state;
}

bool IsLive(const SdlWindow* record) {
  if (!record) return false;
  const auto& live = State().live;
  return std::find(live.begin(), live.end(), record) != live.end();
}

int32_t ToPhysical(int32_t logical) { return Math_FloatToInt(double(logical) * double(OsWindow_GetScale())); }
int32_t ToLogical(int32_t physical) { return Math_FloatToInt(double(physical) / double(OsWindow_GetScale())); }

SdlWindow* FromWindowId(uint32_t id) {
  SDL_Window* window = SDL_GetWindowFromID(id);
  if (!window) return nullptr;
  auto* record = static_cast<SdlWindow*>(SDL_GetWindowData(window, kRecordKey));
  return IsLive(record) ? record : nullptr;
}

int32_t Modifiers(uint16_t mod) {
  int32_t bits = 0;
  if (mod & KMOD_SHIFT) bits |= OS_MOD_SHIFT;
  if (mod & KMOD_CTRL) bits |= OS_MOD_CONTROL;
  if (mod & (KMOD_ALT | KMOD_MODE)) bits |= OS_MOD_ALT;
  return bits;
}

// ---------------------------------------------------------------------------
// Windows

// The title's UTF-8 form, as the desktop shows it.
std::string Utf8Title(const char* title) {
  if (!title) return std::string();
  int64_t n = int64_t(std::strlen(title));
  std::string out(size_t(Cp1252_Utf8Size(title, n)), '\0');
  Cp1252_ToUtf8(title, n, out.data());
  return out;
}

// What the desktop makes of a window of a kind: drop-down lists, menus and
// hints have no taskbar entry and no frame, and are placed by us alone
// (override-redirect on X11); a dialog of the first window skips the
// taskbar too and says it is a dialog.
uint32_t KindFlags(int32_t kind, bool dialog) {
  switch (kind) {
    case OS_WINDOW_POPUP:
      return SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
    case OS_WINDOW_TOOLTIP:
      return SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR;
    default:
      return dialog ? SDL_WINDOW_SKIP_TASKBAR : 0;
  }
}

// Without a window manager a window shown takes the keyboard focus itself
// (SDL sets the X input focus of a window it shows when none runs), and the
// focus goes with it when it is hidden or destroyed: keys then reach no
// window at all. The window it was made over (the first window) takes the
// focus back, as a window manager gives it back. With a window manager a
// drop-down list or hint never holds the focus, and the manager's own
// choice follows anyway.
SdlWindow* FocusHeir(SdlWindow* record) {
  SdlWindow* owner = record->ownerRecord;
  if (!owner || !IsLive(owner) || !owner->shown || owner->minimized) return nullptr;
  return SDL_GetKeyboardFocus() == record->window ? owner : nullptr;
}

void GiveFocusTo(SdlWindow* heir) {
  if (heir && IsLive(heir)) SDL_SetWindowInputFocus(heir->window);
}

OSWINDOW* Create(void*, const char* title, int32_t x, int32_t y, int32_t width, int32_t height, void* owner,
                 int32_t kind) {
  SdlState& s = State();
  if (!s.open) return nullptr;
  auto* record = new (std::nothrow) SdlWindow();
  if (!record) return nullptr;
  record->owner = owner;
  int32_t px = ToPhysical(x), py = ToPhysical(y);
  int32_t pw = std::max(1, ToPhysical(width));
  int32_t ph = std::max(1, ToPhysical(height));
  const bool dialog = kind == OS_WINDOW_NORMAL && s.firstPopup;
  // The window type is read once, when the window is made.
  const char* type = SDL_GetHint(SDL_HINT_X11_WINDOW_TYPE);
  const std::string previousType = type ? type : "";
  if (dialog) SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  record->window = SDL_CreateWindow(Utf8Title(title).c_str(), px, py, pw, ph,
                                    SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | KindFlags(kind, dialog) |
                                        HostGl_WindowFlags());
  if (dialog) SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, previousType.c_str());
  if (!record->window) {
    delete record;
    return nullptr;
  }
  record->placed = Rect{px, py, pw, ph};
  record->id = SDL_GetWindowID(record->window);
  SDL_SetWindowData(record->window, kRecordKey, record);
  if (s.firstPopup) {
    // Owned windows stay above their owner and go with it (a transient
    // window on X11).
    record->ownerRecord = s.firstPopup;
    SDL_SetWindowModalFor(record->window, s.firstPopup->window);
  } else {
    s.firstPopup = record;
  }
  record->width = width;
  record->height = height;
  s.live.push_back(record);
  HostMap_ShowWindow(record->window);
  record->shown = 1;
  return Handle(record);
}

void Destroy(void*, OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return;
  SdlState& s = State();
  record->owner = nullptr;
  if (s.firstPopup == record) s.firstPopup = nullptr;  // the next window made becomes it
  if (s.capture == record) {
    SDL_CaptureMouse(SDL_FALSE);
    s.capture = nullptr;
  }
  for (SdlWindow* other : s.live) {
    if (other->ownerRecord == record) other->ownerRecord = nullptr;
  }
  SdlWindow* heir = FocusHeir(record);
  s.live.erase(std::find(s.live.begin(), s.live.end(), record));
  if (record->shadow) SDL_FreeSurface(record->shadow);
  HostGl_ForgetWindow(handle);  // an OpenGL window's context goes first
  SDL_SetWindowData(record->window, kRecordKey, nullptr);
  OsSdl_DestroyNativeWindow(record->window);
  delete record;
  GiveFocusTo(heir);
}

// While a move or resize of the desktop's is reported, the platform window
// follows the native one: asking the native window for the place it is at
// already is not passed on (a report that was already overtaken would else
// move it back and start an endless exchange with the window manager).
void Move(void*, OSWINDOW* handle, int32_t x, int32_t y) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return;
  int32_t px = ToPhysical(x), py = ToPhysical(y);
  if (record->reporting && px == record->placed.x && py == record->placed.y) return;
  record->placed.x = px;
  record->placed.y = py;
  SDL_SetWindowPosition(record->window, px, py);
}

void Resize(void*, OSWINDOW* handle, int32_t width, int32_t height) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return;
  record->width = width;
  record->height = height;
  int32_t pw = std::max(1, ToPhysical(width)), ph = std::max(1, ToPhysical(height));
  if (record->reporting && pw == record->placed.width && ph == record->placed.height) return;
  record->placed.width = pw;
  record->placed.height = ph;
  SDL_SetWindowSize(record->window, pw, ph);
}

void SetTitle(void*, OSWINDOW* handle, const char* title) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return;
  const std::string utf8 = Utf8Title(title);
  const char* now = SDL_GetWindowTitle(record->window);
  if (now && utf8 == now) return;
  SDL_SetWindowTitle(record->window, utf8.c_str());
}

// A pinned window tells the desktop its size as both its smallest and its
// largest (SDL's hints for a window that is not resizable); a resizable one
// only its smallest. SDL asks for the window's place again when it changes
// the hints, at the place it last heard of: the desktop's reports are taken
// in first (a window manager may have placed the window elsewhere than it
// was made), so that the change moves nothing.
void SetResizable(void*, OSWINDOW* handle, int32_t resizable, int32_t minWidth, int32_t minHeight) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return;
  SDL_PumpEvents();
  if (resizable) {
    SDL_SetWindowMinimumSize(record->window, std::max(1, ToPhysical(minWidth)), std::max(1, ToPhysical(minHeight)));
  }
  SDL_SetWindowResizable(record->window, resizable ? SDL_TRUE : SDL_FALSE);
}

void Show(void*, OSWINDOW* handle, int32_t show) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return;
  if (show) {
    HostMap_ShowWindow(record->window);
    if (record->minimized) SDL_RestoreWindow(record->window);
    SDL_RaiseWindow(record->window);
    record->shown = 1;
    record->minimized = 0;
  } else {
    SdlWindow* heir = FocusHeir(record);
    SDL_HideWindow(record->window);
    record->shown = 0;
    GiveFocusTo(heir);
  }
}

void Raise(void*, OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  if (IsLive(record)) SDL_RaiseWindow(record->window);
}

void Minimize(void*, OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return;
  HostMap_ShowWindow(record->window);
  SDL_MinimizeWindow(record->window);
  record->shown = 1;
  record->minimized = 1;
}

int32_t IsShown(void*, OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  return IsLive(record) && record->shown && !record->minimized ? 1 : 0;
}

void SetCapture(void*, OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  SdlState& s = State();
  s.capture = IsLive(record) ? record : nullptr;
  SDL_CaptureMouse(s.capture ? SDL_TRUE : SDL_FALSE);
}

// Starts the platform's own move of the window: from now on the pointer's
// moves carry the window until the left button comes up. 1 when the move
// was taken over, 0 when the caller moves the window itself.
int32_t BeginDrag(void*, OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record) || !record->owner) return 0;
  if (record->dragging) return 1;
  if (!record->pressed) return 0;
  record->dragging = 1;
  record->moving = 0;
  SDL_GetWindowPosition(record->window, &record->startX, &record->startY);
  record->dragX = record->pressX;
  record->dragY = record->pressY;
  return 1;
}

int32_t MakeCurrent(void*, OSWINDOW* handle) { return IsLive(Record(handle)) ? 1 : 0; }
int32_t BeginDraw(void*, OSWINDOW* handle) { return IsLive(Record(handle)) ? 1 : 0; }
void EndDraw(void*, OSWINDOW*) {}
// The back end has shown the painted parts through the surface already.
void Present(void*, OSWINDOW*, const Rect*, int32_t) {}

void* SetCursor(void*, int32_t index) {
  SdlState& s = State();
  if (index < 0 || index > 7 || index == s.cursor) return nullptr;
  void* previous = s.cursors[s.cursor];
  s.cursor = index;
  if (s.cursors[index]) SDL_SetCursor(s.cursors[index]);
  return previous;
}

// ---------------------------------------------------------------------------
// Surfaces

bool DirectFormat(const SDL_Surface* surface) {
  return surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0x00FF0000u &&
         surface->format->Gmask == 0x0000FF00u && surface->format->Bmask == 0x000000FFu;
}

void* LockSurface(void*, OSWINDOW* handle, int32_t* width, int32_t* height, int32_t* pitch) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(record->window);
  if (!surface) return nullptr;
  if (!DirectFormat(surface)) {
    if (!record->shadow || record->shadow->w != surface->w || record->shadow->h != surface->h) {
      if (record->shadow) SDL_FreeSurface(record->shadow);
      record->shadow = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
      if (!record->shadow) return nullptr;
    }
    surface = record->shadow;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return nullptr;
  if (width) *width = surface->w;
  if (height) *height = surface->h;
  if (pitch) *pitch = surface->pitch;
  return surface->pixels;
}

void UnlockSurface(void*, OSWINDOW* handle, const Rect* shown, int32_t count) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return;
  SDL_Surface* surface = SDL_GetWindowSurface(record->window);
  if (!surface) return;
  SDL_Surface* drawn = record->shadow && !DirectFormat(surface) ? record->shadow : surface;
  if (SDL_MUSTLOCK(drawn)) SDL_UnlockSurface(drawn);
  std::vector<SDL_Rect> rects;
  for (int32_t i = 0; shown && i < count; ++i) {
    if (shown[i].width > 0 && shown[i].height > 0)
      rects.push_back(SDL_Rect{shown[i].x, shown[i].y, shown[i].width, shown[i].height});
  }
  if (drawn != surface) {
    if (rects.empty()) {
      SDL_BlitSurface(drawn, nullptr, surface, nullptr);
    } else {
      for (SDL_Rect r : rects) {
        SDL_Rect d = r;
        SDL_BlitSurface(drawn, &r, surface, &d);
      }
    }
  }
  if (count <= 0 || !shown) {
    SDL_UpdateWindowSurface(record->window);
  } else if (!rects.empty()) {
    SDL_UpdateWindowSurfaceRects(record->window, rects.data(), int(rects.size()));
  }
}

int32_t GetOuterRect(void*, OSWINDOW* handle, Rect* out) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return 0;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(record->window, &x, &y);
  SDL_GetWindowSize(record->window, &w, &h);
  *out = Rect{x, y, w, h};
  return 1;
}

int32_t IsMinimized(void*, OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  return IsLive(record) ? record->minimized : 0;
}

void* GetOwner(void*, OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  return IsLive(record) ? record->owner : nullptr;
}

// ---------------------------------------------------------------------------
// Monitors

int32_t MonitorCount(void*) {
  int n = State().open ? SDL_GetNumVideoDisplays() : 0;
  return n > 0 ? n : 0;
}

// The scale the desktop sets for its displays: the X resource Xft.dpi
// divided by 96; 1.0 when it sets none. The physical size of a screen is
// never used to guess one.
float DesktopScale() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return 1.0f;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1.0f;
  float scale = 1.0f;
  if (const char* resources = XResourceManagerString(display)) {
    const char* at = std::strstr(resources, "Xft.dpi:");
    if (at && (at == resources || at[-1] == '\n')) {
      double dpi = std::strtod(at + 8, nullptr);
      if (dpi >= 48.0 && dpi <= 960.0) scale = float(dpi / 96.0);
    }
  }
  XCloseDisplay(display);
  return scale;
}

int32_t DescribeMonitor(void*, int32_t index, OsMonitor* out) {
  if (!State().open) return 0;
  SDL_Rect bounds, usable;
  if (SDL_GetDisplayBounds(index, &bounds) != 0) return 0;
  if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = bounds;
  out->rect = Rect{bounds.x, bounds.y, bounds.w, bounds.h};
  out->workRect = Rect{usable.x, usable.y, usable.w, usable.h};
  if (const char* name = SDL_GetDisplayName(index)) {
    std::strncpy(out->name, name, sizeof(out->name) - 1);
    out->name[sizeof(out->name) - 1] = 0;
  }
  // The display's first mode is its largest: the native resolution.
  SDL_DisplayMode mode;
  if (SDL_GetDisplayMode(index, 0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    out->preferredWidth = mode.w;
    out->preferredHeight = mode.h;
  }
  out->scale = DesktopScale();
  out->primary = index == 0 ? 1 : 0;  // SDL lists the primary display first
  return 1;
}

// ---------------------------------------------------------------------------
// Events

void Deliver(const OsEventSink* sink, OsEvent* event) {
  if (event->record && !IsLive(Record(event->record))) return;
  if (event->kind == OS_EVENT_MOUSEMOVE || event->kind == OS_EVENT_BUTTONDOWN || event->kind == OS_EVENT_BUTTONUP ||
      event->kind == OS_EVENT_WHEEL) {
    SdlState& s = State();
    if (event->kind != OS_EVENT_MOUSEMOVE && (!s.pointerKnown || s.pointerX != event->x || s.pointerY != event->y)) {
      // A button or wheel away from the last known position: the pointer
      // moves there first, so the input goes to the window under it.
      OsEvent move;
      move.kind = OS_EVENT_MOUSEMOVE;
      move.record = event->record;
      move.x = event->x;
      move.y = event->y;
      move.time = event->time;
      Deliver(sink, &move);
      if (event->record && !IsLive(Record(event->record))) return;
    }
    s.pointerKnown = true;
    s.pointerX = event->x;
    s.pointerY = event->y;
  }
  SdlWindow* record = Record(event->record);
  event->owner = record ? record->owner : nullptr;
  event->first = record && record == State().firstPopup ? 1 : 0;
  if (sink && sink->deliver) sink->deliver(sink->user, event);
}

// Where the pointer is on the screen now (physical), asked of the X server
// itself on X11 (SDL's own answer may be one it kept from before).
void PointerOnScreen(SdlWindow* record, int32_t* sx, int32_t* sy) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (record && SDL_GetWindowWMInfo(record->window, &info) && info.subsystem == SDL_SYSWM_X11) {
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(info.info.x11.display, DefaultRootWindow(info.info.x11.display), &root, &child, &rootX, &rootY,
                      &x, &y, &mask)) {
      *sx = rootX;
      *sy = rootY;
      return;
    }
  }
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  *sx = x;
  *sy = y;
}

// The pointer's screen position (physical) from a window-relative one.
// While the platform drags the window, the window's place changes under
// the pointer faster than its events tell: the pointer's own screen
// position is asked for then.
void ScreenPoint(SdlWindow* record, int32_t wx, int32_t wy, int32_t* sx, int32_t* sy) {
  if (record && record->dragging) {
    PointerOnScreen(record, sx, sy);
    return;
  }
  int x = 0, y = 0;
  if (record) SDL_GetWindowPosition(record->window, &x, &y);
  *sx = x + wx;
  *sy = y + wy;
}

// Ends the platform's move of a window: the button release, the new place,
// then the pointer once more so that it is seen where it is in the moved
// window. The release goes out while the drag still counts: the pointer
// move that the window system makes on its way to the release, reckoned
// against the window's old place, then finds the window dragged already
// and moves nothing.
void EndDrag(SdlWindow* record, const OsEventSink* sink, OsEvent* release) {
  bool moved = record->moving;
  Deliver(sink, release);
  if (!IsLive(record)) return;
  record->pressed = 0;
  record->dragging = 0;
  record->moving = 0;
  if (!moved) return;
  OsEvent event;
  event.kind = OS_EVENT_MOVED;
  event.record = Handle(record);
  event.time = release->time;
  Rect outer;
  GetOuterRect(nullptr, Handle(record), &outer);
  record->placed = outer;
  event.x = ToLogical(outer.x);
  event.y = ToLogical(outer.y);
  event.width = ToLogical(outer.width);
  event.height = ToLogical(outer.height);
  Deliver(sink, &event);
  if (!IsLive(record)) return;
  OsEvent pointer;
  pointer.kind = OS_EVENT_MOUSEMOVE;
  pointer.record = Handle(record);
  pointer.x = release->x;
  pointer.y = release->y;
  pointer.time = release->time;
  Deliver(sink, &pointer);
}

// The pointer moved while the platform moves a window: the window follows,
// kept on the screen by the sink's clamp.
void DragTo(SdlWindow* record, int32_t sx, int32_t sy, const OsEventSink* sink, uint32_t time) {
  Rect proposed;
  GetOuterRect(nullptr, Handle(record), &proposed);
  proposed.x = record->startX + (sx - record->pressX);
  proposed.y = record->startY + (sy - record->pressY);
  record->dragX = sx;
  record->dragY = sy;
  record->moving = 1;
  OsEvent event;
  event.kind = OS_EVENT_MOVING;
  event.record = Handle(record);
  event.x = sx;
  event.y = sy;
  event.moving = &proposed;
  event.time = time;
  Deliver(sink, &event);
  if (!IsLive(record)) return;
  record->placed.x = proposed.x;
  record->placed.y = proposed.y;
  SDL_SetWindowPosition(record->window, proposed.x, proposed.y);
}

// The window a drag of the platform's carries, if any.
SdlWindow* Dragged() {
  for (SdlWindow* record : State().live) {
    if (record->dragging) return record;
  }
  return nullptr;
}

// Escape during the platform's move: the window goes back to where the
// move began, and the move ends there as the button's release ends it (as
// a system's move loop ends on Escape). The key itself is the move's.
void CancelDrag(SdlWindow* record, const OsEventSink* sink, uint32_t time) {
  if (record->moving) {
    record->placed.x = record->startX;
    record->placed.y = record->startY;
    SDL_SetWindowPosition(record->window, record->startX, record->startY);
  }
  int32_t sx = 0, sy = 0;
  PointerOnScreen(record, &sx, &sy);
  OsEvent release;
  release.kind = OS_EVENT_BUTTONUP;
  release.record = Handle(record);
  release.button = OS_BUTTON_LEFT;
  release.x = ToLogical(sx);
  release.y = ToLogical(sy);
  release.time = time;
  EndDrag(record, sink, &release);
}

// The dragged window follows the pointer to where it is on the screen now.
// SDL reports a motion only when the pointer's place inside the window
// changed, and a dragged window moves along with the pointer: a hand's
// steady drag then moves the pointer to the same place inside the window
// again and again, and those motions are never reported (the window would
// stop, or lose the last steps). So the pointer is looked up on the screen
// after each batch of events and before the button's release.
void FollowPointer(SdlWindow* record, const OsEventSink* sink, uint32_t time) {
  if (!record || !record->dragging) return;
  int32_t sx = 0, sy = 0;
  PointerOnScreen(record, &sx, &sy);
  if (sx == record->dragX && sy == record->dragY) return;
  DragTo(record, sx, sy, sink, time);
}

// The desktop moved or resized a window (a window manager placing it, the
// user dragging its frame or maximising it): the platform window follows.
// The platform's own drag reports its end by itself.
void ReportPlace(SdlWindow* record, const OsEventSink* sink, uint32_t time) {
  if (record->dragging) return;
  Rect outer;
  if (!GetOuterRect(nullptr, Handle(record), &outer)) return;
  const Rect& was = record->placed;
  if (outer.x == was.x && outer.y == was.y && outer.width == was.width && outer.height == was.height) return;
  record->placed = outer;
  if (outer.width != was.width || outer.height != was.height) {
    record->width = ToLogical(outer.width);
    record->height = ToLogical(outer.height);
  }
  OsEvent event;
  event.kind = OS_EVENT_MOVED;
  event.record = Handle(record);
  event.time = time;
  event.x = ToLogical(outer.x);
  event.y = ToLogical(outer.y);
  event.width = ToLogical(outer.width);
  event.height = ToLogical(outer.height);
  record->reporting = 1;
  Deliver(sink, &event);
  if (IsLive(record)) record->reporting = 0;
}

void Translate(const SDL_Event& e, const OsEventSink* sink) {
  SdlState& s = State();
  OsEvent event;
  event.time = e.common.timestamp;
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      SdlWindow* record = FromWindowId(e.window.windowID);
      if (!record) return;
      event.record = Handle(record);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          event.kind = OS_EVENT_CLOSE;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          event.kind = OS_EVENT_EXPOSE;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          event.kind = OS_EVENT_FOCUS;
          event.focus = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          record->minimized = 1;
          return;
        case SDL_WINDOWEVENT_RESTORED:
          record->minimized = 0;
          event.kind = OS_EVENT_EXPOSE;
          break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          ReportPlace(record, sink, event.time);
          return;
        default:
          return;
      }
      Deliver(sink, &event);
      return;
    }
    case SDL_DISPLAYEVENT:
      event.kind = OS_EVENT_DISPLAY;
      Deliver(sink, &event);
      return;
    case SDL_MOUSEMOTION: {
      SdlWindow* record = FromWindowId(e.motion.windowID);
      int32_t sx, sy;
      ScreenPoint(record, e.motion.x, e.motion.y, &sx, &sy);
      if (record && record->dragging) {
        DragTo(record, sx, sy, sink, event.time);
        return;
      }
      event.kind = OS_EVENT_MOUSEMOVE;
      event.record = Handle(record);
      event.x = ToLogical(sx);
      event.y = ToLogical(sy);
      Deliver(sink, &event);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      SdlWindow* record = FromWindowId(e.button.windowID);
      int32_t sx, sy;
      ScreenPoint(record, e.button.x, e.button.y, &sx, &sy);
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      event.kind = down ? OS_EVENT_BUTTONDOWN : OS_EVENT_BUTTONUP;
      event.record = Handle(record);
      event.x = ToLogical(sx);
      event.y = ToLogical(sy);
      event.modifiers = Modifiers(uint16_t(SDL_GetModState()));
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          event.button = OS_BUTTON_LEFT;
          break;
        case SDL_BUTTON_MIDDLE:
          event.button = OS_BUTTON_MIDDLE;
          break;
        case SDL_BUTTON_RIGHT:
          event.button = OS_BUTTON_RIGHT;
          break;
        default:
          return;  // extra buttons give no input
      }
      if (event.button != OS_BUTTON_LEFT) {
        if (down) Click_OtherButton(&s.clicks);
        Deliver(sink, &event);
        return;
      }
      if (down) {
        event.clicks = Click_Classify(&s.clicks, event.time, event.x, event.y);
        if (record) {
          record->pressed = 1;
          record->dragging = 0;
          record->pressX = sx;
          record->pressY = sy;
        }
        Deliver(sink, &event);
        return;
      }
      if (record && record->dragging) {
        FollowPointer(record, sink, event.time);
        if (!IsLive(record)) return;
        EndDrag(record, sink, &event);
        return;
      }
      if (record) {
        record->pressed = 0;
        record->dragging = 0;
      }
      Deliver(sink, &event);
      return;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) return;
      SdlWindow* record = FromWindowId(e.wheel.windowID);
      int32_t sx, sy;
      ScreenPoint(record, e.wheel.mouseX, e.wheel.mouseY, &sx, &sy);
      event.kind = OS_EVENT_WHEEL;
      event.record = Handle(record);
      event.x = ToLogical(sx);
      event.y = ToLogical(sy);
      int32_t turn = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      event.wheel = turn > 0 ? 1 : -1;
      Deliver(sink, &event);
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) {
        if (SdlWindow* dragged = Dragged()) {
          CancelDrag(dragged, sink, event.time);
          return;
        }
      }
      event.record = Handle(FromWindowId(e.key.windowID));
      event.kind = e.type == SDL_KEYDOWN ? OS_EVENT_KEYDOWN : OS_EVENT_KEYUP;
      event.key = OsSdl_VirtualKey(e.key.keysym.sym, e.key.keysym.scancode);
      if (!(e.key.keysym.mod & KMOD_NUM)) event.key = OsSdl_NumPadMovementKey(event.key);
      event.modifiers = Modifiers(e.key.keysym.mod);
      s.keyModifiers = e.key.keysym.mod;
      event.repeat = e.key.repeat ? 1 : 0;
      if (!event.key) return;
      OSWINDOW* record = event.record;
      Deliver(sink, &event);
      // These keys type characters that SDL does not report as text.
      if (e.type == SDL_KEYDOWN) {
        int32_t character = event.key == 9 ? 9 : event.key == 8 ? 8 : event.key == 13 ? 13 : event.key == 27 ? 27 : 0;
        if (character) {
          OsEvent typed;
          typed.kind = OS_EVENT_CHAR;
          typed.record = record;
          typed.character = character;
          typed.time = event.time;
          Deliver(sink, &typed);
        }
      }
      return;
    }
    case SDL_TEXTINPUT: {
      // The left Alt key picks shortcuts and types nothing (the right one
      // may be the layout's AltGr, which types characters). The modifiers
      // are those of the key event before the text: SDL's own state may
      // be ahead of the events still queued.
      if (s.keyModifiers & KMOD_LALT) return;
      uint8_t characters[sizeof(e.text.text)];
      int32_t n = OsText_Utf8ToCp1252(e.text.text, characters, int32_t(sizeof(characters)));
      OSWINDOW* record = Handle(FromWindowId(e.text.windowID));
      for (int32_t i = 0; i < n; ++i) {
        OsEvent typed;
        typed.kind = OS_EVENT_CHAR;
        typed.record = record;
        typed.character = characters[i];
        typed.time = event.time;
        Deliver(sink, &typed);
        if (record && !IsLive(Record(record))) record = nullptr;
      }
      return;
    }
    case SDL_DROPBEGIN:
      s.dropOpen = true;
      s.dropDelivered = false;
      return;
    case SDL_DROPCOMPLETE:
      s.dropOpen = false;
      s.dropDelivered = false;
      return;
    case SDL_DROPFILE: {
      // Only the first path of a drop counts; the path's bytes go on as
      // they are.
      const char* path = e.drop.file;
      if (!path || !path[0] || (s.dropOpen && s.dropDelivered)) return;
      s.dropDelivered = s.dropOpen;
      event.kind = OS_EVENT_DROP;
      event.record = Handle(FromWindowId(e.drop.windowID));
      event.path = path;
      event.pathLength = int32_t(std::min<size_t>(std::strlen(path), INT32_MAX));
      Deliver(sink, &event);
      return;
    }
    default:
      return;
  }
}

void FreeEvent(SDL_Event& e) {
  if ((e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) && e.drop.file) {
    SDL_free(e.drop.file);
    e.drop.file = nullptr;
  }
}

int32_t WaitEvents(void*, uint32_t timeoutMs, const OsEventSink* sink) {
  if (!State().open) return 0;
  // Events stay in SDL's queue while the sink takes none: a handler may
  // have ended a modal loop that must return before the next event counts.
  auto accepts = [sink] { return !sink || !sink->accepts || sink->accepts(sink->user); };
  if (!accepts()) return 0;
  SDL_Event e;
  int32_t result = 0;
  int got = timeoutMs ? SDL_WaitEventTimeout(&e, int(std::min<uint32_t>(timeoutMs, INT32_MAX))) : SDL_PollEvent(&e);
  while (got) {
    if (e.type == SDL_QUIT) return -1;
    result = 1;
    Translate(e, sink);
    FreeEvent(e);
    if (!accepts()) break;
    got = SDL_PollEvent(&e);
  }
  FollowPointer(Dragged(), sink, SDL_GetTicks());
  return result;
}

int32_t GetModifiers(void*) { return State().open ? Modifiers(uint16_t(SDL_GetModState())) : 0; }

// SDL reads the X connection into its queue (answering the window
// manager's pings and the selection requests there) and keeps the events
// for the next WaitEvents.
void PumpEvents(void*) {
  if (State().open) SDL_PumpEvents();
}

const OsWindowDriver kSdlDriver = {
    "sdl",       Create,     Destroy,      Move,         Resize,      Show,          Raise,
    Minimize,    IsShown,    SetCapture,   BeginDrag,    MakeCurrent, BeginDraw,     EndDraw,
    Present,     SetCursor,  WaitEvents,   GetModifiers, LockSurface, UnlockSurface, GetOuterRect,
    IsMinimized, GetOwner,   MonitorCount, DescribeMonitor, SetTitle,  SetResizable, PumpEvents, nullptr};

}  // namespace

const OsWindowDriver* OsSdl_Open() {
  SdlState& s = State();
  if (s.open) return &kSdlDriver;
  // Closing the last window asks for MSG_CLOSE, never for the end of the
  // program; a click that activates a window also counts as a click.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint("SDL_SHUTDOWN_DBUS_ON_QUIT", "1");
  // Signals stay the program's own business.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Window surfaces go to the display directly: presenting them through a
  // software OpenGL renderer only adds a slow start and nothing else.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL's X11 video puts back, as it closes, the error handler it found
  // when it opened, and only then closes its connections: with the
  // program's handler found, the errors those connections still hold (a
  // wake-up sent to a window the program had destroyed) reach it, not
  // Xlib's own, which would end the program on its way out.
  OsX11_ReportProtocolErrors();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Error_Set("Cannot open the display: %s", SDL_GetError());
    return nullptr;
  }
  {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
      OsX11_EndOnLostDisplay();
      OsX11_ReportProtocolErrors();
    }
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  static const SDL_SystemCursor shapes[8] = {
      SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENS,
      SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_HAND};
  for (int32_t i = 0; i < 8; ++i) s.cursors[i] = SDL_CreateSystemCursor(shapes[i]);
  s.cursor = 0;
  s.clicks = ClickClassifier();
  s.dropOpen = s.dropDelivered = false;
  s.pointerKnown = false;
  s.open = true;
  return &kSdlDriver;
}

void OsSdl_Close() {
  SdlState& s = State();
  if (!s.open) return;
  while (!s.live.empty()) Destroy(nullptr, Handle(s.live.back()));
  for (SDL_Cursor*& cursor : s.cursors) {
    if (cursor) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
  s.open = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // With nothing else of SDL in use, SDL ends too, its session-bus
  // connection included.
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

SDL_Window* OsSdl_NativeWindow(OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  return IsLive(record) ? record->window : nullptr;
}

void OsSdl_DestroyNativeWindow(SDL_Window* window) {
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const bool x11 = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
  SDL_DestroyWindow(window);
  // SDL flushes the destroy; the connection stays SDL's, open.
  if (x11) OsX11_NoteDestroyedWindow(info.info.x11.display, info.info.x11.window);
}

// ---------------------------------------------------------------------------
// Test inspection

uint32_t OsSdl_GetWindowId(OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  return IsLive(record) ? record->id : 0;
}

OSWINDOW* OsSdl_GetOwnerRecord(OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  return IsLive(record) ? Handle(record->ownerRecord) : nullptr;
}

OSWINDOW* OsSdl_GetFirstPopup() { return Handle(State().firstPopup); }

unsigned long OsSdl_GetX11Window(OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(record->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

void* OsSdl_GetX11Display(OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record)) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(record->window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

int32_t OsSdl_IsVisible(OSWINDOW* handle) {
  SdlWindow* record = Record(handle);
  return IsLive(record) && (SDL_GetWindowFlags(record->window) & SDL_WINDOW_SHOWN) ? 1 : 0;
}

int32_t OsSdl_ReadPixel(OSWINDOW* handle, int32_t x, int32_t y, uint32_t* pixel) {
  SdlWindow* record = Record(handle);
  if (!IsLive(record) || !pixel) return 0;
  SDL_Surface* surface = SDL_GetWindowSurface(record->window);
  if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return 0;
  const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
  uint32_t raw = 0;
  std::memcpy(&raw, row + size_t(x) * surface->format->BytesPerPixel,
              std::min<size_t>(4, surface->format->BytesPerPixel));
  uint8_t r = 0, g = 0, b = 0;
  SDL_GetRGB(raw, surface->format, &r, &g, &b);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  *pixel = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
  return 1;
}
