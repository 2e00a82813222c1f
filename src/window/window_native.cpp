// Native input to the platform's messages, the native monitors as the
// display backend, native surfaces for the render back end, and the main
// window's placement.
#include "window/window_native.h"

#include <climits>

#include "graphics/render.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "window/window_internal.h"

namespace {


int32_t ModifierIndex(int32_t key) { return key == KEY_SHIFT ? 0 : key == KEY_CONTROL ? 1 : key == KEY_ALT ? 2 : -1; }

WINDOW* OwnerOf(const OsEvent* event) {
  auto* window = static_cast<WINDOW*>(event->owner);
  return Window_IsValid(window) ? window : nullptr;
}

// The platform key code of a native key event; Shift, Control and Alt
// become 1, 2 and 4 and are marked as reported.
int32_t KeyCode(const OsEvent* event, int32_t down) {
  int32_t code = event->key == VK_SHIFT ? KEY_SHIFT
                 : event->key == VK_CONTROL ? KEY_CONTROL
                 : event->key == VK_MENU ? KEY_ALT
                                          : Key_FromVirtualKey(event->key);
  if (ModifierIndex(code) >= 0) WindowNative_SetReportedModifier(code, down);
  return code;
}

void Pointer(const OsEvent* event) {
  uint32_t message = 0;
  bool down = event->kind == OS_EVENT_BUTTONDOWN;
  switch (event->button) {
    case OS_BUTTON_LEFT:
      message = !down ? MSG_LBUTTONUP
                : event->clicks == 3 ? MSG_LBUTTONTRPLCLK
                : event->clicks == 2 ? MSG_LBUTTONDBLCLK
                                     : MSG_LBUTTONDOWN;
      break;
    case OS_BUTTON_MIDDLE:
      message = down ? MSG_MBUTTONDOWN : MSG_MBUTTONUP;
      break;
    case OS_BUTTON_RIGHT:
      message = down ? MSG_RBUTTONDOWN : MSG_RBUTTONUP;
      break;
    default:
      return;
  }
  OSWINDOW* record = event->record;
  // A window that runs its own modal loop (a message box shown before any
  // main window, such as a start-up error) is the first window only for
  // its moment: its place is not the main window's. Read before the
  // release ends its loop.
  WINDOW* first = event->first && record ? static_cast<WINDOW*>(OsWindow_GetOwner(record)) : nullptr;
  const bool passing = Window_IsValid(first) && (first->flags & WF_MODAL);
  Window_DispatchInput(message, event->x, event->y);
  // The main window's place is kept after every release on it.
  if (message == MSG_LBUTTONUP && event->first && !passing && record && OsWindow_GetOwner(record)) {
    OsWindow_SavePlacement(record);
  }
}

// The displays changed: the desktop bounds follow and the main window is
// fitted onto the displays there are now.
void DisplayChanged() {
  Display_Refresh();
  Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 0, 0);
  WINDOW* desktop = Window_GetDesktop();
  WINDOW* top = desktop ? desktop->first : nullptr;
  if (!Window_IsValid(top) || !top->nativeWindow) return;
  uint64_t serial = Window_GetSerial(top);
  WindowLayout layout;
  if (!OsWindow_RestorePlacement(&layout, top->rect.width, top->rect.height, top->layout.minWidth,
                                 top->layout.minHeight)) {
    return;
  }
  WindowLayout now = top->layout;
  now.minWidth = layout.minWidth;
  now.minHeight = layout.minHeight;
  now.x = layout.x;
  now.y = layout.y;
  now.width = layout.width;
  now.height = layout.height;
  now.flags = 0;
  if (!Window_IsAlive(top, serial)) return;
  Window_SetLayout(top, &now);
  if (Window_IsAlive(top, serial) && top->nativeWindow) {
    OsWindow_Move(top->nativeWindow, top->rect.x, top->rect.y);
    OsWindow_Resize(top->nativeWindow, top->rect.width, top->rect.height);
  }
}

// Keeps a dragged window on the screen: the monitor under the pointer, its
// work area, and a partial fit without minimum size.
void KeepOnScreen(const OsEvent* event) {
  Rect* r = event->moving;
  if (!r) return;
  Rect cursor{event->x, event->y, 1, 1};
  DISPLAYINFO info;
  DISPLAYMONITOR* monitor = Display_MonitorFromRect(&cursor);
  if (!monitor || !Display_GetMonitorInfo(monitor, &info)) return;
  const Rect& w = info.workRect;
  Rect fitted;
  Display_FitRect(&fitted, r->x, r->y, r->width, r->height, w.x, w.y, w.width, w.height, 0, 0, 1);
  r->x = fitted.x;
  r->y = fitted.y;
}

// A native window was moved or resized (by the platform's drag, or by the
// desktop: a window manager placing it, the user moving its frame): its
// platform window takes the new rectangle. The first window's report goes
// through the window system's input; any other top-level window follows
// here. Nothing is asked of the native window: it is there already.
void Moved(const OsEvent* event) {
  Rect r{event->x, event->y, event->width, event->height};
  WINDOW* window = OwnerOf(event);
  WINDOW* desktop = Window_GetDesktop();
  if (!window || !desktop || window->owner != desktop) return;
  if (event->first && desktop->first == window) {
    Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 1, reinterpret_cast<intptr_t>(&r));
    return;
  }
  if (r.width <= 0 || r.height <= 0) {
    r.width = window->rect.width;
    r.height = window->rect.height;
  }
  WindowLayout& layout = window->layout;
  layout.x = r.x;
  layout.y = r.y;
  layout.width = r.width;
  layout.height = r.height;
  layout.flags = 0;
  if (Window_ApplyRect(window, &r) == 1) Window_UpdateOrigins(window);
}

void Deliver(void*, const OsEvent* event) { WindowNative_HandleEvent(event); }

int32_t Accepts(void*) { return Window_IsModalEnding() ? 0 : 1; }

// The monitors of the native driver.
int32_t MonitorCount(void*) { return OsWindow_GetMonitorCount(); }

int32_t DescribeMonitor(void*, int32_t index, DISPLAYINFO* info) {
  OsMonitor m;
  if (!OsWindow_DescribeMonitor(index, &m)) return 0;
  static_assert(sizeof(m.name) == sizeof(info->name), "monitor names have one size");
  for (size_t i = 0; i < sizeof(m.name); ++i) info->name[i] = m.name[i];
  info->name[sizeof(info->name) - 1] = 0;
  info->rect = m.rect;
  info->workRect = m.workRect;
  info->preferredWidth = m.preferredWidth;
  info->preferredHeight = m.preferredHeight;
  info->scale = m.scale > 0.0f ? m.scale : 1.0f;
  info->primary = m.primary ? 1 : 0;
  return 1;
}

// The native surfaces for the render back end.
int32_t SurfaceSize(void*, OSWINDOW* record, int32_t* width, int32_t* height) {
  auto* window = static_cast<WINDOW*>(OsWindow_GetOwner(record));
  if (!Window_IsValid(window)) return 0;
  *width = window->rect.width;
  *height = window->rect.height;
  return 1;
}

int32_t LockSurface(void*, OSWINDOW* record, RenderSurface* surface) {
  int32_t w = 0, h = 0, pitch = 0;
  void* pixels = OsWindow_LockSurface(record, &w, &h, &pitch);
  if (!pixels) return 0;
  surface->pixels = pixels;
  surface->width = w;
  surface->height = h;
  surface->pitch = pitch;
  return 1;
}

void UnlockSurface(void*, OSWINDOW* record, int32_t x, int32_t y, int32_t w, int32_t h) {
  Rect shown{x, y, w, h};
  OsWindow_UnlockSurface(record, &shown, 1);
}

}  // namespace

void WindowNative_HandleEvent(const OsEvent* event) {
  if (!event) return;
  switch (event->kind) {
    case OS_EVENT_MOUSEMOVE:
      Window_DispatchInput(MSG_MOUSEMOVE, event->x, event->y);
      break;
    case OS_EVENT_BUTTONDOWN:
    case OS_EVENT_BUTTONUP:
      Pointer(event);
      break;
    case OS_EVENT_WHEEL:
      Window_DispatchInput(event->wheel > 0 ? MSG_VWHEELUP : MSG_VWHEELDOWN, event->x, event->y);
      break;
    case OS_EVENT_KEYDOWN:
      Window_DispatchInput(MSG_KEYDOWN, KeyCode(event, 1), 0);
      break;
    case OS_EVENT_KEYUP:
      Window_DispatchInput(MSG_KEYUP, KeyCode(event, 0), 0);
      break;
    case OS_EVENT_CHAR:
      if (event->character > 0 && event->character < 256) Window_DispatchInput(MSG_CHAR, event->character, 0);
      break;
    case OS_EVENT_FOCUS:
      Window_DispatchInput(MSG_SETFOCUS, event->focus ? 1 : 0, 0);
      break;
    case OS_EVENT_CLOSE:
      // A request to close: the window that was asked gets MSG_CLOSE and
      // decides; nothing is destroyed and the program goes on.
      if (WINDOW* window = OwnerOf(event)) {
        Window_SendMessage(window, MSG_CLOSE, 0, 0, 0);
      } else {
        Window_DispatchInput(MSG_CLOSE, 0, 0);
      }
      break;
    case OS_EVENT_EXPOSE:
      if (WINDOW* window = OwnerOf(event)) Window_Invalidate(window, 1);
      break;
    case OS_EVENT_DISPLAY:
      DisplayChanged();
      break;
    case OS_EVENT_MOVING:
      KeepOnScreen(event);
      break;
    case OS_EVENT_MOVED:
      Moved(event);
      break;
    case OS_EVENT_DROP:
      if (event->path && event->pathLength > 0) {
        Window_DispatchInput(MSG_DOCUMENT_DROP, reinterpret_cast<intptr_t>(event->path), event->pathLength);
      }
      break;
    default:
      break;
  }
}

void WindowNative_Install() {
  OsEventSink sink;
  sink.deliver = Deliver;
  sink.accepts = Accepts;
  OsWindow_SetEventSink(&sink);
  DISPLAYBACKEND backend{MonitorCount, DescribeMonitor, nullptr};
  Display_SetBackend(&backend);
  RenderWindowDriver driver;
  driver.getSize = SurfaceSize;
  driver.lockSurface = LockSurface;
  driver.unlockSurface = UnlockSurface;
  Render_SetWindowDriver(&driver);
}

void WindowNative_Uninstall() {
  OsWindow_SetEventSink(nullptr);
  Display_SetBackend(nullptr);
  Render_SetWindowDriver(nullptr);
}

int32_t WindowNative_GetReportedModifier(int32_t key) {
  int32_t i = ModifierIndex(key);
  return i >= 0 ? WindowSystem().reportedModifiers[i] : 0;
}

void WindowNative_SetReportedModifier(int32_t key, int32_t pressed) {
  int32_t i = ModifierIndex(key);
  if (i >= 0) WindowSystem().reportedModifiers[i] = pressed ? 1 : 0;
}

int32_t OsWindow_RestorePlacement(WindowLayout* out, int32_t width, int32_t height, int32_t minWidth,
                                  int32_t minHeight) {
  if (!out) return 0;
  DisplayLayout placed;
  if (!Display_RestorePlacement(&placed, width, height, minWidth, minHeight)) return 0;
  if (Render_GetBackend()) Render_SetDpiScale(Display_GetScale());
  *out = WindowLayout();
  out->x = placed.x;
  out->y = placed.y;
  out->width = placed.width;
  out->height = placed.height;
  out->minWidth = placed.minWidth;
  out->minHeight = placed.minHeight;
  out->maxWidth = INT_MAX;
  out->maxHeight = INT_MAX;
  return 1;
}

void OsWindow_SavePlacement(OSWINDOW* record) {
  if (!record || !OsWindow_GetOwner(record)) return;
  Rect outer;
  if (!OsWindow_GetOuterRect(record, &outer)) return;
  // Best effort: a placement that cannot be stored leaves the last one.
  (void)Display_SavePlacement(&outer, OsWindow_IsMinimized(record));
}
