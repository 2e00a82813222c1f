// Pointer records and the pointer core of input dispatch: the pool, creating
// and giving back pointers, moving them, button transitions, hover tracking
// with enter / leave / highlight, the hit test and the bubbling delivery of
// pointer messages.
#include <new>

#include "platform/host/clock.h"
#include "platform/window_internal.h"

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

PointerRecord* Pointer_GetMouse() { return WindowSystem().mouse; }

WINDOW* Window_GetHover() { return WindowSystem().hover; }

uint32_t Window_GetActivityTime() { return WindowSystem().activityTime; }

WINDOW* Window_GetFocus() { return WindowSystem().focus; }

WINDOW* Window_GetPreviousFocus() { return WindowSystem().previousFocus; }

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
  if (!Pointer_IsValid(record)) return;
  LocalFor(record, record->window);
}

static intptr_t CallProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  WindowMessageProc proc = Window_EffectiveProc(window);
  return proc ? proc(window, message, a, b, c) : 0;
}

WINDOW* Window_HitTest(WINDOW* window, int32_t x, int32_t y) {
  if (!Window_IsValid(window)) return nullptr;
  WindowRect client;
  Window_RectToDesktop(&client, window, window->originX + window->clientRect.x,
                       window->originY + window->clientRect.y, window->clientRect.width,
                       window->clientRect.height);
  if (x < client.x || y < client.y || x >= client.x + client.width ||
      y >= client.y + client.height) {
    return nullptr;
  }
  if (!window->first) return window;
  for (WINDOW* child = window->last; child; child = child->previous) {
    if ((child->flags & WF_VISIBLE) == 0 || (child->flags & WF_DISABLED) != 0) continue;
    WindowRect r;
    Window_RectToDesktop(&r, child, child->originX, child->originY, child->rect.width,
                         child->rect.height);
    if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height) continue;
    intptr_t answer = CallProc(child, MSG_MOUSE_HIT, 0, 0, 0);
    if (!Window_IsValid(child) || !Window_IsValid(window)) return nullptr;
    if (child->first) {
      WINDOW* hit = Window_HitTest(child, x, y);
      if (hit && hit != child) return hit;
    }
    if (answer >= 0) return child;
  }
  return window;
}

void Window_DispatchToTarget(WINDOW* window, uint32_t message, PointerRecord* pointer, int32_t x,
                             int32_t y) {
  if (!Window_IsValid(window) || (window->flags & WF_DISABLED)) return;
  WINDOW* desktop = WindowSystem().desktop;
  WINDOW* current = window;
  while (current) {
    int32_t lx, ly;
    ToWindowSpace(current, x, y, &lx, &ly);
    if (Pointer_IsValid(pointer)) {
      pointer->x = lx;
      pointer->y = ly;
      ToWindowSpace(current, pointer->previousDesktopX, pointer->previousDesktopY,
                    &pointer->previousX, &pointer->previousY);
    }
    WINDOW* parent = current->owner;
    intptr_t answer = CallProc(current, message, reinterpret_cast<intptr_t>(pointer),
                              lx - current->originX, ly - current->originY);
    WINDOW* next = nullptr;
    if (answer > 0) break;
    if (answer == 0) {
      next = parent;
    } else {
      if (!Pointer_IsValid(pointer)) break;
      Pointer_UpdateHover(pointer);
      next = pointer->window;
    }
    if (!next || current == desktop || next == desktop) break;
    if (!Window_IsValid(next)) break;
    current = next;
  }
  if (Pointer_IsValid(pointer)) Pointer_UpdateLocal(pointer);
}

void Pointer_UpdateHover(PointerRecord* record) {
  if (!Pointer_IsValid(record)) return;
  if (record->flags & PF_NOHOVER) return;
  WindowSystemState& s = WindowSystem();
  WINDOW* old = record->window;
  Pointer_UpdateLocal(record);
  WINDOW* hit = Window_HitTest(s.desktop, record->desktopX, record->desktopY);
  if (!Pointer_IsValid(record)) return;
  s.hover = hit;

  if (record->flags & PF_CAPTURED) {
    if (hit == old && !(record->flags & PF_INSIDE)) {
      record->flags |= PF_INSIDE;
      LocalFor(record, old);
      CallProc(old, MSG_MOUSEENTER, reinterpret_cast<intptr_t>(record),
               record->x - Window_GetOriginX(old), record->y - Window_GetOriginY(old));
      if (Window_IsValid(old) && Pointer_IsValid(record) && old->pointers.count == 1) {
        CallProc(old, MSG_HIGHLIGHT, 1, 0, 0);
      }
    } else if (hit != old && (record->flags & PF_INSIDE)) {
      record->flags &= ~PF_INSIDE;
      CallProc(old, MSG_MOUSELEAVE, reinterpret_cast<intptr_t>(record), 0, 0);
      if (Window_IsValid(old) && Pointer_IsValid(record) && old->pointers.count == 1) {
        CallProc(old, MSG_HIGHLIGHT, 0, 0, 0);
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

  if (old) {
    LocalFor(record, old);
    CallProc(old, MSG_MOUSELEAVE, reinterpret_cast<intptr_t>(record), 0, 0);
    if (Window_IsValid(old) && old->pointers.count == 0) {
      CallProc(old, MSG_HIGHLIGHT, 0, 0, 0);
      Window_ShowHint(nullptr, nullptr);
    }
    if (!Pointer_IsValid(record)) return;
    hit = record->window;
  }
  record->userData = 0;
  record->shape = 0;
  if (!hit) {
    record->flags &= ~PF_INSIDE;
    Pointer_UpdateLocal(record);
    return;
  }
  record->flags |= PF_INSIDE;
  LocalFor(record, hit);
  CallProc(hit, MSG_MOUSEENTER, reinterpret_cast<intptr_t>(record),
           record->x - hit->originX, record->y - hit->originY);
  if (Window_IsValid(hit) && hit->pointers.count <= 1) {
    CallProc(hit, MSG_HIGHLIGHT, 1, 0, 0);
    if (Pointer_IsValid(record) && record == s.mouse) Os_SetCursor(record->shape);
  }
}

void Pointer_MoveTo(PointerRecord* record, int32_t x, int32_t y) {
  if (!Pointer_IsValid(record)) return;
  record->previousDesktopX = record->desktopX;
  record->previousDesktopY = record->desktopY;
  record->desktopX = x;
  record->desktopY = y;
  record->hasDesktopPosition = 1;
  Pointer_UpdateHover(record);
  WindowSystem().activityTime = Clock_Milliseconds();
  if (!Pointer_IsValid(record)) return;
  if (record->window || (record->flags & PF_NOHOVER)) {
    Window_DispatchToTarget(record->window, MSG_MOUSEMOVE, record, x, y);
  }
}

void Pointer_SetButtons(PointerRecord* record, uint32_t buttons) {
  if (!Pointer_IsValid(record)) return;
  Pointer_UpdateHover(record);
  if (!Pointer_IsValid(record)) return;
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
  if (!press && bit == PF_LEFT && Pointer_IsValid(record) && record->kind == 1 && record->window) {
    CallProc(record->window, MSG_HIGHLIGHT, 0, 0, 0);
    if (!Pointer_IsValid(record)) return;
    record->window = nullptr;
    record->x = record->previousX = record->desktopX;
    record->y = record->previousY = record->desktopY;
  }
}

void Pointer_ReleaseCapture(PointerRecord* record) {
  if (!Pointer_IsValid(record)) return;
  if (!(record->flags & PF_CAPTURED)) return;
  record->flags &= ~PF_CAPTURED;
  if (record == WindowSystem().mouse) OsWindow_SetCapture(nullptr);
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
  if (!Pointer_IsValid(record) || record->owner == &s.pointerPool) return nullptr;
  Pointer_MoveTo(record, x, y);
  if (!Pointer_IsValid(record) || record->owner == &s.pointerPool) return nullptr;
  return record;
}

void Pointer_Destroy(PointerRecord* record) {
  if (!Pointer_IsValid(record)) return;
  if (record->flags & PF_LEFT) Pointer_SetButtons(record, 0);
  if (!Pointer_IsValid(record)) return;
  if (Window_IsValid(record->window)) CallProc(record->window, MSG_HIGHLIGHT, 0, 0, 0);
  if (!Pointer_IsValid(record)) return;
  record->detach();
  WindowSystem().pointerPool.append(record);
}
