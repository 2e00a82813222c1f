// Input routing: the table that turns the native layer's input events into
// pointer operations and window messages, the key-state bitmap, key and
// character routing from the focus (or to the modal window), the keyboard
// focus and focus traversal.
#include "window/window_internal.h"

// ---------------------------------------------------------------------------
// Key state.

int32_t Key_IsDown(int32_t code) {
  if (code < 0 || code > 511) return 0;
  return (WindowSystem().keyState[code >> 5] >> (code & 31)) & 1u;
}

void Key_SetDown(int32_t code, int32_t down) {
  if (uint32_t(code) > 511u) return;
  uint32_t& word = WindowSystem().keyState[code >> 5];
  uint32_t bit = 1u << (code & 31);
  if (down) {
    word |= bit;
  } else {
    word &= ~bit;
  }
}

// ---------------------------------------------------------------------------
// Focus.

WINDOW* Window_GetFocus() { return WindowSystem().focus; }

WINDOW* Window_GetPreviousFocus() { return WindowSystem().previousFocus; }

WINDOW* Window_SetFocus(WINDOW* window, intptr_t value) {
  WindowSystemState& s = WindowSystem();
  if (window && !Window_IsValid(window)) return s.focus;
  if (window == s.focus) return s.focus;
  WINDOW* old = s.focus;
  s.previousFocus = old;
  s.focus = window;
  if (old) Window_SendMessage(old, MSG_SETFOCUS, 0, value, 0);
  // A handler of the loss may have destroyed the window or moved the focus
  // away again.
  if (!window || !Window_IsValid(window) || !s.focus) return nullptr;
  Window_SendMessage(window, MSG_SETFOCUS, 1, value, 0);
  return s.focus;
}

static bool Focusable(const WINDOW* w) {
  return (w->flags & WF_VISIBLE) && !(w->flags & WF_DISABLED) && !(w->flags & WF_NOFOCUS);
}

// The focus a traversal of container starts from: none when there is no
// focus, when it is the container itself, or when it lies outside the
// container (a dialog's traversal never wanders into another window).
static WINDOW* TraversalStart(WINDOW* container) {
  WINDOW* focus = WindowSystem().focus;
  if (!Window_IsValid(focus) || focus == container) return nullptr;
  if (Window_IsValid(container) && !Window_IsDescendant(container, focus)) return nullptr;
  return focus;
}

WINDOW* Window_FocusNext(WINDOW* container) {
  WINDOW* focus = TraversalStart(container);
  WINDOW* found = nullptr;
  if (!focus) {
    if (!Window_IsValid(container)) return nullptr;
    for (WINDOW* c = container->first; c && !found; c = c->next) {
      if (Focusable(c)) found = c;
    }
  } else {
    for (WINDOW* c = focus->next; c && !found; c = c->next) {
      if (Focusable(c)) found = c;
    }
    // Wrap around: from the first sibling, the focus itself included.
    for (WINDOW* c = Window_GetFirstSibling(focus); c && !found; c = c->next) {
      if (Focusable(c)) found = c;
      if (c == focus) break;
    }
  }
  if (!found) return nullptr;
  return Window_SetFocus(found, 0);
}

WINDOW* Window_FocusPrevious(WINDOW* container) {
  WINDOW* focus = TraversalStart(container);
  WINDOW* found = nullptr;
  if (!focus) {
    if (!Window_IsValid(container)) return nullptr;
    for (WINDOW* c = container->last; c && !found; c = c->previous) {
      if (Focusable(c)) found = c;
    }
  } else {
    for (WINDOW* c = focus->previous; c && !found; c = c->previous) {
      if (Focusable(c)) found = c;
    }
    for (WINDOW* c = Window_GetLastSibling(focus); c && !found; c = c->previous) {
      if (Focusable(c)) found = c;
      if (c == focus) break;
    }
  }
  if (!found) return nullptr;
  return Window_SetFocus(found, 0);
}

// ---------------------------------------------------------------------------
// Routing.

static WINDOW* FirstTopLevel() {
  WINDOW* desktop = WindowSystem().desktop;
  return desktop ? desktop->first : nullptr;
}

// Key and character messages: from the focus (else the first top-level
// window), redirected to the modal window when the target lies outside it,
// bubbling up to the top-level window until a procedure answers non-zero.
static void RouteKey(uint32_t message, intptr_t code) {
  WindowSystemState& s = WindowSystem();
  Window_ShowHint(nullptr, nullptr);
  int32_t key = code < INT32_MIN || code > INT32_MAX ? -1 : int32_t(code);
  intptr_t wasDown = Key_IsDown(key);
  if (message == MSG_KEYDOWN) Key_SetDown(key, 1);
  if (message == MSG_KEYUP) Key_SetDown(key, 0);

  WINDOW* target = Window_IsValid(s.focus) ? s.focus : FirstTopLevel();
  if (!Window_IsValid(target)) return;
  if (s.modal && target != s.modal && !Window_IsDescendant(s.modal, target)) target = s.modal;
  if (!Window_IsValid(target) || (target->flags & WF_DISABLED)) return;

  // Nested routing (a key handler that routes another key) restores the
  // outer target afterwards, so the outer loop carries on.
  WINDOW* outerTarget = s.keyTarget;
  WINDOW* window = target;
  while (window && window != s.desktop) {
    s.keyTarget = window;
    intptr_t answer = Window_SendMessage(window, message, code, wasDown, 0);
    if (answer != 0) break;
    if (s.keyTarget != window || !Window_IsValid(window)) break;
    if (window == s.modal) break;
    WINDOW* parent = window->owner;
    if (!parent || parent == s.desktop) break;
    window = parent;
  }
  s.keyTarget = Window_IsValid(outerTarget) ? outerTarget : nullptr;
}

static void DeliverToMouseWindow(uint32_t message, int32_t x, int32_t y) {
  PointerRecord* mouse = WindowSystem().mouse;
  Pointer_UpdateHover(mouse);
  if (!Pointer_IsLive(mouse)) return;
  Window_DispatchToTarget(mouse->window, message, mouse, x, y);
}

static void MouseButton(int32_t x, int32_t y, bool down) {
  WindowSystemState& s = WindowSystem();
  PointerRecord* mouse = s.mouse;
  if (!Pointer_IsLive(mouse)) return;
  if (mouse->desktopX != x || mouse->desktopY != y) {
    Pointer_MoveTo(mouse, x, y);
    if (!Pointer_IsLive(mouse)) return;
  }
  if (down) {
    s.mouseButtons |= PF_LEFT;
  } else {
    s.mouseButtons &= ~PF_LEFT;
  }
  Pointer_SetButtons(mouse, s.mouseButtons);
}

// The first top-level window's native window was moved or resized by the
// system: its layout follows without telling the native window again.
static void NativeWindowMoved(const Rect* r) {
  WINDOW* top = FirstTopLevel();
  if (!r || !Window_IsValid(top) || top->owner != WindowSystem().desktop) return;
  const Rect& now = top->rect;
  if (now.x == r->x && now.y == r->y && now.width == r->width && now.height == r->height) return;
  WindowLayout& layout = top->layout;
  layout.x = r->x;
  layout.y = r->y;
  layout.width = r->width;
  layout.height = r->height;
  layout.flags = 0;
  Rect copy = *r;  // the event's record may not outlive the handlers
  if (Window_ApplyRect(top, &copy) == 1) Window_UpdateOrigins(top);
}

void Window_DispatchInput(uint32_t message, intptr_t a, intptr_t b) {
  WindowSystemState& s = WindowSystem();
  if (!Window_IsValid(s.desktop)) return;
  int32_t x = int32_t(a);
  int32_t y = int32_t(b);
  switch (message) {
    case MSG_MOUSEMOVE:
      Pointer_MoveTo(s.mouse, x, y);
      break;
    case MSG_LBUTTONDOWN:
      MouseButton(x, y, true);
      break;
    case MSG_LBUTTONUP:
      MouseButton(x, y, false);
      break;
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK: {
      PointerRecord* mouse = s.mouse;
      Pointer_UpdateHover(mouse);
      if (!Pointer_IsLive(mouse)) break;
      mouse->flags |= PF_LEFT;
      Window_DispatchToTarget(mouse->window, message, mouse, x, y);
      break;
    }
    case MSG_MBUTTONDOWN:
    case MSG_MBUTTONUP:
    case MSG_RBUTTONDOWN:
    case MSG_RBUTTONUP:
    case MSG_VWHEELDOWN:
    case MSG_VWHEELUP:
      DeliverToMouseWindow(message, x, y);
      break;
    case MSG_KEYDOWN:
    case MSG_KEYUP:
    case MSG_CHAR:
      RouteKey(message, a);
      break;
    case MSG_SETFOCUS:
      if (a == 0) {
        // The focus is remembered for the return; losing the application's
        // focus twice in a row does not forget it.
        Pointer_ReleaseCapture(s.mouse);
        WINDOW* focus = s.focus;
        Window_SetFocus(nullptr, 0);
        if (Window_IsValid(focus)) s.previousFocus = focus;
      } else if (Window_IsValid(s.previousFocus)) {
        Window_SetFocus(s.previousFocus, 0);
      }
      break;
    case MSG_CLOSE:
      if (WINDOW* top = FirstTopLevel()) Window_SendMessage(top, MSG_CLOSE, 0, 0, 0);
      break;
    case MSG_DOCUMENT_OPEN:
    case MSG_DOCUMENT_DROP:
      if (WINDOW* top = FirstTopLevel()) Window_SendMessage(top, message, a, b, 0);
      break;
    case MSG_OSWINDOW_MESSAGE:
      if (a == 0) {
        Window_UpdateDesktopBounds();
        if (WINDOW* top = FirstTopLevel()) Window_Invalidate(top, 1);
      } else if (a == 1) {
        NativeWindowMoved(reinterpret_cast<const Rect*>(b));
      }
      break;
    default:
      break;
  }
}
