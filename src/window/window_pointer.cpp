// Pointer records and the pointer core of input dispatch: the pool, creating
// and giving back pointers, moving them, button transitions, hover tracking
// with enter / leave / highlight, capture, the accessors, the hit test and
// the bubbling delivery of pointer messages.
//
// Handlers may destroy windows and give pointer records back at any message:
// after each call the window and the record are validated again. A record
// given back to the pool is no longer written.
#include <new>

#include "platform/host/clock.h"
#include "platform/saturate.h"
#include "window/window_internal.h"

void PointerRecord::detach() {
  window = nullptr;
  flags = 0;
  ownerTag = 0;
  userData = 0;
  shape = 0;
  kind = 0;
  unlink();
}

PointerRecord* Pointer_Alloc(std::size_t size) {
  if (size < sizeof(PointerRecord) || size > std::size_t(INT32_MAX)) return nullptr;
  void* block = Mem_Alloc(int32_t(size), POINTER_TAG);
  if (!block) return nullptr;
  Mem_Fill(block, 0, int32_t(size));
  return new (block) PointerRecord();
}

void Pointer_Free(PointerRecord* record) {
  if (!Pointer_IsValid(record)) return;
  record->~PointerRecord();
  Mem_Free(record, POINTER_TAG);
}

bool Pointer_IsLive(const PointerRecord* record) {
  return Pointer_IsValid(record) && record->owner != &WindowSystem().pointerPool;
}

PointerRecord* Pointer_GetMouse() { return WindowSystem().mouse; }

WINDOW* Window_GetHover() { return WindowSystem().hover; }

uint32_t Window_GetActivityTime() { return WindowSystem().activityTime; }

static void ToWindowSpace(WINDOW* window, int32_t dx, int32_t dy, int32_t* x, int32_t* y) {
  if (Window_IsValid(window) && window->scale > 0.0f) {
    *x = Window_Round((float(dx) - window->translateX) / window->scale);
    *y = Window_Round((float(dy) - window->translateY) / window->scale);
  } else {
    *x = dx;
    *y = dy;
  }
}

// Recomputes the window-space positions for a given window.
static void LocalFor(PointerRecord* record, WINDOW* window) {
  ToWindowSpace(window, record->desktopX, record->desktopY, &record->x, &record->y);
  ToWindowSpace(window, record->previousDesktopX, record->previousDesktopY, &record->previousX,
                &record->previousY);
}

void Pointer_UpdateLocal(PointerRecord* record) {
  if (!Pointer_IsLive(record)) return;
  LocalFor(record, record->window);
}

static bool Outside(const Rect& r, int32_t x, int32_t y) {
  // Left and top edges inside, right and bottom edges outside.
  return x < r.x || y < r.y || int64_t(x) >= int64_t(r.x) + r.width ||
         int64_t(y) >= int64_t(r.y) + r.height;
}

static WINDOW* HitTestFrom(WINDOW* window, int32_t x, int32_t y, int32_t depth) {
  if (!Window_IsValid(window)) return nullptr;
  Rect client;
  Window_RectToDesktop(&client, window,
                       Math_SaturateInt(int64_t(window->originX) + window->clientRect.x),
                       Math_SaturateInt(int64_t(window->originY) + window->clientRect.y),
                       window->clientRect.width,
                       window->clientRect.height);
  if (Outside(client, x, y)) return nullptr;
  // Trees far deeper than any user interface would exhaust the stack.
  if (!window->first || depth > 4096) return window;
  for (WINDOW* child = window->last; child; child = child->previous) {
    if ((child->flags & WF_VISIBLE) == 0 || (child->flags & WF_DISABLED) != 0) continue;
    Rect r;
    Window_RectToDesktop(&r, child, child->originX, child->originY, child->rect.width,
                         child->rect.height);
    if (Outside(r, x, y)) continue;
    intptr_t answer = Window_SendMessage(child, MSG_MOUSE_HIT, 0, 0, 0);
    // A handler that destroyed the child or the window ends the search:
    // the list being walked may be gone.
    if (!Window_IsValid(child) || !Window_IsValid(window)) return nullptr;
    if (child->first) {
      WINDOW* hit = HitTestFrom(child, x, y, depth + 1);
      if (!Window_IsValid(child) || !Window_IsValid(window)) return nullptr;
      if (hit && hit != child) return hit;
    }
    if (answer >= 0) return child;
  }
  return window;
}

WINDOW* Window_HitTest(WINDOW* window, int32_t x, int32_t y) {
  return HitTestFrom(window, x, y, 0);
}

WINDOW* Window_FromPoint(int32_t x, int32_t y) {
  return Window_HitTest(WindowSystem().desktop, x, y);
}

WINDOW* Window_ChildFromPoint(WINDOW* window, int32_t x, int32_t y) {
  if (!window) window = WindowSystem().desktop;
  WINDOW* hit = Window_HitTest(window, x, y);
  return hit == window ? nullptr : hit;
}

void Window_DispatchToTarget(WINDOW* window, uint32_t message, PointerRecord* pointer, int32_t x,
                             int32_t y) {
  if (!Window_IsValid(window) || (window->flags & WF_DISABLED)) return;
  WINDOW* desktop = WindowSystem().desktop;
  WINDOW* current = window;
  while (current) {
    int32_t lx, ly;
    ToWindowSpace(current, x, y, &lx, &ly);
    if (Pointer_IsLive(pointer)) {
      pointer->x = lx;
      pointer->y = ly;
      ToWindowSpace(current, pointer->previousDesktopX, pointer->previousDesktopY,
                    &pointer->previousX, &pointer->previousY);
    }
    WINDOW* parent = current->owner;
    intptr_t answer = Window_SendMessage(current, message, reinterpret_cast<intptr_t>(pointer),
                                         Math_SaturateInt(int64_t(lx) - current->originX),
                                         Math_SaturateInt(int64_t(ly) - current->originY));
    WINDOW* next = nullptr;
    if (answer > 0) break;
    if (answer == 0) {
      next = parent;
    } else {
      if (!Pointer_IsLive(pointer)) break;
      Pointer_UpdateHover(pointer);
      if (!Pointer_IsLive(pointer)) break;
      next = pointer->window;
    }
    if (!next || current == desktop || next == desktop) break;
    if (!Window_IsValid(next)) break;
    current = next;
  }
  if (Pointer_IsLive(pointer)) Pointer_UpdateLocal(pointer);
}

// Highlight and hint for a window that a pointer has just come over.
static void ArrivedAt(WINDOW* window, PointerRecord* record, bool setCursor) {
  Window_SendMessage(window, MSG_HIGHLIGHT, 1, 0, 0);
  WindowSystemState& s = WindowSystem();
  if (s.hintsEnabled) Window_StartHintTimer();
  if (setCursor && Pointer_IsLive(record) && record == s.mouse) Os_SetCursor(record->shape);
}

void Pointer_UpdateHover(PointerRecord* record) {
  if (!Pointer_IsLive(record)) return;
  if (record->flags & PF_NOHOVER) return;
  WindowSystemState& s = WindowSystem();
  Pointer_UpdateLocal(record);
  WINDOW* hit = Window_HitTest(s.desktop, record->desktopX, record->desktopY);
  if (!Pointer_IsLive(record)) return;
  // Read after the hit test: a MSG_MOUSE_HIT handler that destroyed the
  // pointer's window has moved the record to that window's parent.
  WINDOW* old = record->window;
  s.hover = hit;

  if (record->flags & PF_CAPTURED) {
    if (hit == old && !(record->flags & PF_INSIDE)) {
      record->flags |= PF_INSIDE;
      LocalFor(record, old);
      Window_SendMessage(old, MSG_MOUSEENTER, reinterpret_cast<intptr_t>(record),
               record->x - Window_GetOriginX(old), record->y - Window_GetOriginY(old));
      if (Window_IsValid(old) && Pointer_IsLive(record) && old->pointers.count == 1) {
        ArrivedAt(old, record, false);
      }
    } else if (hit != old && (record->flags & PF_INSIDE)) {
      record->flags &= ~PF_INSIDE;
      Window_SendMessage(old, MSG_MOUSELEAVE, reinterpret_cast<intptr_t>(record), 0, 0);
      if (Window_IsValid(old) && Pointer_IsLive(record) && old->pointers.count == 1) {
        Window_SendMessage(old, MSG_HIGHLIGHT, 0, 0, 0);
      }
    }
    return;
  }

  if (s.modal && hit && hit != s.modal && !Window_IsDescendant(s.modal, hit)) {
    hit = nullptr;
    s.hover = nullptr;
  }
  if (hit == old) return;

  if (hit) {
    hit->pointers.prepend(record);
  } else {
    s.noWindowPointers.prepend(record);
  }
  record->window = hit;
  // Cleared here so that an enter sent by a nested hover update (from the
  // leave handler below) shows up as a set flag.
  record->flags &= ~PF_INSIDE;

  if (old) {
    LocalFor(record, old);
    Window_SendMessage(old, MSG_MOUSELEAVE, reinterpret_cast<intptr_t>(record), 0, 0);
    if (Window_IsValid(old) && old->pointers.count == 0) {
      Window_SendMessage(old, MSG_HIGHLIGHT, 0, 0, 0);
      Window_ShowHint(nullptr, nullptr);
    }
    if (!Pointer_IsLive(record)) return;
    // A nested update already brought the record to its new window.
    if (record->flags & PF_INSIDE) return;
    hit = record->window;
  }
  record->userData = 0;
  record->shape = 0;
  if (!hit) {
    Pointer_UpdateLocal(record);
    return;
  }
  record->flags |= PF_INSIDE;
  LocalFor(record, hit);
  Window_SendMessage(hit, MSG_MOUSEENTER, reinterpret_cast<intptr_t>(record),
           record->x - Window_GetOriginX(hit), record->y - Window_GetOriginY(hit));
  // A record given back by the enter handler does not light the window.
  if (Window_IsValid(hit) && Pointer_IsLive(record) && hit->pointers.count <= 1) {
    ArrivedAt(hit, record, true);
  }
}

void Pointer_MoveTo(PointerRecord* record, int32_t x, int32_t y) {
  if (!Pointer_IsLive(record)) return;
  record->previousDesktopX = record->desktopX;
  record->previousDesktopY = record->desktopY;
  record->desktopX = x;
  record->desktopY = y;
  record->hasDesktopPosition = 1;
  Pointer_UpdateHover(record);
  WindowSystem().activityTime = Clock_Milliseconds();
  if (!Pointer_IsLive(record)) return;
  if (record->window || (record->flags & PF_NOHOVER)) {
    Window_DispatchToTarget(record->window, MSG_MOUSEMOVE, record, x, y);
  }
}

void Pointer_SetButtons(PointerRecord* record, uint32_t buttons) {
  if (!Pointer_IsLive(record)) return;
  Pointer_UpdateHover(record);
  if (!Pointer_IsLive(record)) return;
  uint32_t message = 0;
  bool press = false;
  uint32_t bit = 0;
  if (buttons & PF_LEFT) {
    press = true;
    bit = PF_LEFT;
    message = (buttons & PF_DOUBLE) ? MSG_LBUTTONDBLCLK : MSG_LBUTTONDOWN;
  } else if (buttons & PF_MIDDLE) {
    press = true;
    bit = PF_MIDDLE;
    message = MSG_MBUTTONDOWN;
  } else if (buttons & PF_RIGHT) {
    press = true;
    bit = PF_RIGHT;
    message = MSG_RBUTTONDOWN;
  } else if (record->flags & PF_LEFT) {
    bit = PF_LEFT;
    message = MSG_LBUTTONUP;
  } else if (record->flags & PF_MIDDLE) {
    bit = PF_MIDDLE;
    message = MSG_MBUTTONUP;
  } else if (record->flags & PF_RIGHT) {
    bit = PF_RIGHT;
    message = MSG_RBUTTONUP;
  } else {
    return;
  }
  if (press) {
    if (record->flags & bit) return;
    record->flags |= bit;
  } else {
    record->flags &= ~bit;
  }
  if (record->window || (record->flags & PF_NOHOVER)) {
    Window_DispatchToTarget(record->window, message, record, record->desktopX, record->desktopY);
  }
  if (!press && bit == PF_LEFT && Pointer_IsLive(record) && record->kind == 1 && record->window) {
    Window_SendMessage(record->window, MSG_HIGHLIGHT, 0, 0, 0);
    if (!Pointer_IsLive(record)) return;
    record->window = nullptr;
    record->x = record->previousX = record->desktopX;
    record->y = record->previousY = record->desktopY;
  }
}

void Pointer_ReleaseCapture(PointerRecord* record) {
  if (!record) record = WindowSystem().mouse;
  if (!Pointer_IsLive(record)) return;
  if (!(record->flags & PF_CAPTURED)) return;
  record->flags &= ~PF_CAPTURED;
  if (record == WindowSystem().mouse) OsWindow_SetCapture(nullptr);
}

static int32_t ToDesktop(WINDOW* window, int32_t value, bool horizontal) {
  float t = horizontal ? window->translateX : window->translateY;
  return Window_RoundDouble(double(value) * window->scale + t);
}

int32_t Pointer_Capture(PointerRecord* record, WINDOW* window) {
  if (!Pointer_IsLive(record)) return 0;
  if (window && !Window_IsValid(window)) return 0;
  WindowSystemState& s = WindowSystem();
  if (!record->hasDesktopPosition && Window_IsValid(record->window)) {
    // The owner set window-space positions: derive the desktop ones.
    WINDOW* w = record->window;
    record->desktopX = ToDesktop(w, record->x, true);
    record->desktopY = ToDesktop(w, record->y, false);
    record->previousDesktopX = ToDesktop(w, record->previousX, true);
    record->previousDesktopY = ToDesktop(w, record->previousY, false);
  }
  if (window && window != record->window) {
    // The window the record leaves hears of it like of a hover change, so
    // its highlight does not stay on while another window holds the drag.
    WINDOW* old = record->window;
    window->pointers.prepend(record);
    record->window = window;
    record->flags &= ~PF_INSIDE;
    if (Window_IsValid(old)) {
      LocalFor(record, old);
      Window_SendMessage(old, MSG_MOUSELEAVE, reinterpret_cast<intptr_t>(record), 0, 0);
      if (Window_IsValid(old) && old->pointers.count == 0) Window_SendMessage(old, MSG_HIGHLIGHT, 0, 0, 0);
    }
    if (!Pointer_IsLive(record)) return 0;
    if (!Window_IsValid(window) || record->window != window) return 0;
  }
  if (window) Pointer_UpdateLocal(record);
  record->flags |= PF_CAPTURED;
  Pointer_UpdateHover(record);
  if (Pointer_IsLive(record) && record == s.mouse) {
    OsWindow_SetCapture(nullptr);
    WINDOW* top = Window_TopLevelOf(record->window);
    if (!top && s.desktop) top = s.desktop->first;
    if (Window_IsValid(top)) OsWindow_SetCapture(top->nativeWindow);
  }
  return 1;
}

void Window_ReleaseCaptures(WINDOW* window) {
  if (!Window_IsValid(window)) return;
  WindowSystemState& s = WindowSystem();
  for (PointerRecord* p = window->pointers.first; p; p = p->next) {
    if (!(p->flags & PF_CAPTURED)) continue;
    p->flags &= ~PF_CAPTURED;
    if (p == s.mouse) OsWindow_SetCapture(nullptr);
  }
}

int32_t Window_HasCapture(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  for (PointerRecord* p = window->pointers.first; p; p = p->next) {
    if (p->flags & PF_CAPTURED) return 1;
  }
  return 0;
}

void Pointer_EnableHover(PointerRecord* record, int32_t on) {
  if (!Pointer_IsLive(record)) return;
  if (on) {
    record->flags &= ~PF_NOHOVER;
  } else {
    record->flags |= PF_NOHOVER;
  }
}

// ---------------------------------------------------------------------------
// Accessors: 0 or null for stale, foreign and pooled records.

WINDOW* Pointer_GetWindow(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->window : nullptr;
}

uint32_t Pointer_GetFlags(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->flags : 0;
}

int32_t Pointer_IsCaptured(PointerRecord* record) {
  if (!record) record = WindowSystem().mouse;
  return Pointer_IsLive(record) && (record->flags & PF_CAPTURED) ? 1 : 0;
}

int32_t Pointer_GetX(PointerRecord* record) { return Pointer_IsLive(record) ? record->x : 0; }

int32_t Pointer_GetY(PointerRecord* record) { return Pointer_IsLive(record) ? record->y : 0; }

int32_t Pointer_GetPreviousX(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->previousX : 0;
}

int32_t Pointer_GetPreviousY(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->previousY : 0;
}

static int32_t ScreenCoordinate(PointerRecord* record, bool horizontal) {
  if (!Pointer_IsLive(record)) return 0;
  if (record->hasDesktopPosition) return horizontal ? record->desktopX : record->desktopY;
  int32_t local = horizontal ? record->x : record->y;
  if (Window_IsValid(record->window)) return ToDesktop(record->window, local, horizontal);
  return local;
}

int32_t Pointer_GetScreenX(PointerRecord* record) { return ScreenCoordinate(record, true); }

int32_t Pointer_GetScreenY(PointerRecord* record) { return ScreenCoordinate(record, false); }

uint32_t Pointer_GetOwnerTag(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->ownerTag : 0;
}

void Pointer_SetOwnerTag(PointerRecord* record, uint32_t tag) {
  if (Pointer_IsLive(record)) record->ownerTag = tag;
}

intptr_t Pointer_GetUserData(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->userData : 0;
}

void Pointer_SetUserData(PointerRecord* record, intptr_t value) {
  if (Pointer_IsLive(record)) record->userData = value;
}

int32_t Pointer_GetShape(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->shape : 0;
}

void Pointer_SetShape(PointerRecord* record, int32_t shape) {
  if (!Pointer_IsLive(record)) return;
  record->shape = shape;
  // The system has one cursor: whichever record sets a shape shows it.
  Os_SetCursor(shape);
}

PointerRecord* Pointer_GetNext(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->next : nullptr;
}

PointerRecord* Pointer_GetPrevious(PointerRecord* record) {
  return Pointer_IsLive(record) ? record->previous : nullptr;
}

PointerRecord* Pointer_Create(int32_t x, int32_t y, uint32_t buttons, int32_t kind) {
  WindowSystemState& s = WindowSystem();
  PointerRecord* record = s.pointerPool.first;
  if (!record) return nullptr;
  record->detach();
  record->kind = kind;
  record->x = record->previousX = record->desktopX = record->previousDesktopX = x;
  record->y = record->previousY = record->desktopY = record->previousDesktopY = y;
  record->hasDesktopPosition = 1;
  s.noWindowPointers.prepend(record);
  if (buttons) Pointer_SetButtons(record, buttons);
  if (!Pointer_IsLive(record)) return nullptr;
  Pointer_MoveTo(record, x, y);
  if (!Pointer_IsLive(record)) return nullptr;
  return record;
}

void Pointer_Destroy(PointerRecord* record) {
  if (!Pointer_IsLive(record)) return;
  if (record->flags & PF_LEFT) Pointer_SetButtons(record, 0);
  if (!Pointer_IsLive(record)) return;
  if (Window_IsValid(record->window)) Window_SendMessage(record->window, MSG_HIGHLIGHT, 0, 0, 0);
  if (!Pointer_IsLive(record)) return;
  WindowSystemState& s = WindowSystem();
  if (record == s.mouse && (record->flags & PF_CAPTURED)) OsWindow_SetCapture(nullptr);
  record->detach();
  s.pointerPool.append(record);
}
