// The everyday interface of a window: tree walks and searches, z-order and
// re-parenting, flags, identity, colour, user slots, texts, hints, fonts,
// named properties, the marked window and class checks.
#include <vector>

#include "window/window_internal.h"

// ---------------------------------------------------------------------------
// Tree walks.

WINDOW* Window_GetParent(WINDOW* window) {
  if (!Window_IsValid(window)) return nullptr;
  WINDOW* parent = window->owner;
  return parent == WindowSystem().desktop ? nullptr : parent;
}

WINDOW* Window_GetNext(WINDOW* window) { return Window_IsValid(window) ? window->next : nullptr; }

WINDOW* Window_GetPrevious(WINDOW* window) {
  return Window_IsValid(window) ? window->previous : nullptr;
}

WINDOW* Window_GetFirstSibling(WINDOW* window) {
  if (!Window_IsValid(window)) return nullptr;
  if (window->owner) return window->owner->first;
  WINDOW* w = window;
  while (w->previous) w = w->previous;
  return w;
}

WINDOW* Window_GetLastSibling(WINDOW* window) {
  if (!Window_IsValid(window)) return nullptr;
  if (window->owner) return window->owner->last;
  WINDOW* w = window;
  while (w->next) w = w->next;
  return w;
}

int32_t Window_GetIndex(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  int32_t index = 0;
  for (WINDOW* w = window->previous; w; w = w->previous) ++index;
  return index;
}

PointerRecord* Window_GetFirstPointer(WINDOW* window) {
  return Window_IsValid(window) ? window->pointers.first : nullptr;
}

PointerRecord* Window_GetLastPointer(WINDOW* window) {
  return Window_IsValid(window) ? window->pointers.last : nullptr;
}

// ---------------------------------------------------------------------------
// Searching.

WINDOW* Window_FindChild(WINDOW* parent, const string& className, const string& text, uint32_t id) {
  if (!parent) parent = WindowSystem().desktop;
  if (!Window_IsValid(parent)) return nullptr;
  WINDOW* windowClass = Window_FindClass(className.c_str());
  bool byClass = className.length > 0;
  bool byText = text.length > 0;
  if (!byText && id == 0) return nullptr;
  for (WINDOW* child = parent->first; child; child = child->next) {
    if (byClass && child->windowClass != windowClass) continue;
    if (byText) {
      cstring<256> childText;
      string* shown = Window_GetText(child, &childText);
      if (!Window_IsValid(child) || !Window_IsValid(parent)) return nullptr;
      if (!shown || shown->compare(text) != 0) continue;
      if (id != 0 && child->id != id) continue;
    } else if (child->id != id) {
      continue;
    }
    return child;
  }
  return nullptr;
}

WINDOW* Window_FindById(WINDOW* window, uint32_t id) {
  if (!window) window = WindowSystem().desktop;
  if (!Window_IsValid(window) || !window->first) return nullptr;
  if (id == 0) return window->first;
  std::vector<WINDOW*> queue;
  queue.push_back(window);
  for (size_t i = 0; i < queue.size(); ++i) {
    for (WINDOW* c = queue[i]->first; c; c = c->next) {
      if (c->id == id) return c;
      queue.push_back(c);
    }
  }
  return nullptr;
}

int32_t Window_FindFreeGroup(WINDOW* window) {
  if (!Window_IsValid(window)) return 0;
  bool used[256] = {};
  auto mark = [&](const WINDOW* w) {
    if (w->group >= 1 && w->group <= 255) used[w->group] = true;
  };
  mark(window);
  for (WINDOW* w = Window_GetFirstSibling(window); w; w = w->next) mark(w);
  for (int32_t g = 1; g <= 255; ++g) {
    if (!used[g]) return g;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Moving.

static int32_t MoveBeside(WINDOW* window, WINDOW* reference, bool after) {
  if (!Window_IsValid(window) || !Window_IsValid(reference) || window == reference) return 0;
  // A window never moves into its own subtree.
  if (Window_IsDescendant(window, reference)) return 0;
  if (window->owner) Window_Invalidate(window->owner, 1);
  window->element<WINDOW, WINDOW>::unlink();
  if (WINDOW* list = reference->owner) {
    if (after) {
      list->insertAfter(reference, window);
    } else {
      list->insertBefore(reference, window);
    }
  }
  Window_UpdateOrigins(window);
  Window_Invalidate(window, 1);
  return 1;
}

int32_t Window_MoveAfter(WINDOW* window, WINDOW* reference) {
  return MoveBeside(window, reference, true);
}

int32_t Window_MoveBefore(WINDOW* window, WINDOW* reference) {
  return MoveBeside(window, reference, false);
}

int32_t Window_SetParent(WINDOW* window, WINDOW* newParent) {
  if (!Window_IsValid(window)) return 0;
  WINDOW* oldParent = window->owner;
  if (oldParent == newParent) return 1;
  WindowSystemState& s = WindowSystem();
  if (oldParent == s.desktop || !Window_IsValid(newParent) ||
      Window_IsDescendant(window, newParent)) {
    return Error_Set("Invalid Arguments");
  }
  if (oldParent) Window_Invalidate(oldParent, 1);
  window->element<WINDOW, WINDOW>::unlink();
  bool clash = false;
  uint32_t largest = 0;
  for (WINDOW* c = newParent->first; c; c = c->next) {
    if (c->id == window->id) clash = true;
    if (c->id > largest) largest = c->id;
  }
  if (clash) window->id = largest + 1;
  newParent->append(window);
  Window_UpdateOrigins(window);
  Window_Invalidate(window, 1);
  return 1;
}

// ---------------------------------------------------------------------------
// Flags.

uint32_t Window_GetFlags(WINDOW* window) { return Window_IsValid(window) ? window->flags : 0; }

static int32_t FlagSet(WINDOW* window, uint32_t bit) {
  return Window_IsValid(window) && (window->flags & bit) ? 1 : 0;
}

int32_t Window_IsVisible(WINDOW* window) { return FlagSet(window, WF_VISIBLE); }

int32_t Window_IsEnabled(WINDOW* window) {
  return Window_IsValid(window) && !(window->flags & WF_DISABLED) ? 1 : 0;
}

int32_t Window_IsTransparent(WINDOW* window) { return FlagSet(window, WF_TRANSPARENT); }

int32_t Window_IsContainer(WINDOW* window) { return FlagSet(window, WF_CONTAINER); }

int32_t Window_HasTabBar(WINDOW* window) { return FlagSet(window, WF_TABBAR); }

static bool SetBit(WINDOW* window, uint32_t bit, bool on) {
  uint32_t old = window->flags;
  window->flags = on ? (old | bit) : (old & ~bit);
  return window->flags != old;
}

void Window_Enable(WINDOW* window, int32_t enable) {
  if (!Window_IsValid(window)) return;
  if (SetBit(window, WF_DISABLED, !enable)) Window_Invalidate(window, 1);
}

void Window_EnableChildren(WINDOW* window, int32_t enable) {
  if (!Window_IsValid(window)) return;
  for (WINDOW* c = window->first; c; c = c->next) {
    if (SetBit(c, WF_DISABLED, !enable)) Window_Invalidate(c, 1);
  }
}

void Window_ShowChildren(WINDOW* window, int32_t show) {
  if (!Window_IsValid(window)) return;
  // A snapshot: MSG_SHOW handlers may change the child list.
  std::vector<WINDOW*> children;
  for (WINDOW* c = window->first; c; c = c->next) children.push_back(c);
  for (WINDOW* c : children) {
    if (!Window_IsValid(window)) return;
    if (!Window_IsValid(c) || c->owner != window) continue;
    if (!SetBit(c, WF_VISIBLE, show != 0)) continue;
    Window_SendMessage(c, MSG_SHOW, show ? 1 : 0, 0, 0);
    if (!Window_IsValid(c)) continue;
    if (show) {
      Window_Invalidate(c, 1);
    } else {
      Window_Invalidate(window, 1);
    }
    if (c->nativeWindow) OsWindow_Show(c->nativeWindow, show ? 1 : 0);
  }
}

int32_t Window_Show(WINDOW* window, int32_t show, int32_t exclusive) {
  if (!Window_IsValid(window)) return 0;
  if (show && exclusive && window->owner) {
    // A snapshot: MSG_SHOW handlers may change the sibling list.
    WINDOW* parent = window->owner;
    std::vector<WINDOW*> siblings;
    for (WINDOW* c = parent->first; c; c = c->next) {
      if (c != window) siblings.push_back(c);
    }
    for (WINDOW* c : siblings) {
      if (Window_IsValid(c) && c->owner == parent) Window_Show(c, 0, 0);
    }
    if (!Window_IsValid(window)) return 0;
  }
  if (!SetBit(window, WF_VISIBLE, show != 0)) return show ? 1 : 0;
  WINDOW* parent = window->owner;
  Window_SendMessage(window, MSG_SHOW, show ? 1 : 0, 0, 0);
  if (!Window_IsValid(window)) return 0;
  if (show) {
    Window_Invalidate(window, 1);
  } else if (Window_IsValid(parent)) {
    Window_Invalidate(parent, 1);
  }
  if (window->nativeWindow) OsWindow_Show(window->nativeWindow, show ? 1 : 0);
  return 0;
}

void Window_SetTransparent(WINDOW* window, int32_t transparent) {
  if (!Window_IsValid(window)) return;
  if (!SetBit(window, WF_TRANSPARENT, transparent != 0)) return;
  window->flags &= ~WF_REDRAW_PENDING;
  Window_Invalidate(window, 1);
}

void Window_SetFlags(WINDOW* window, uint32_t value) {
  if (!Window_IsValid(window)) return;
  uint32_t old = window->flags;
  window->flags = (old & ~WF_APPLICATION) | (value & WF_APPLICATION);
  if (window->flags != old) Window_Invalidate(window, 1);
}

void Window_SetContainer(WINDOW* window, int32_t on) {
  if (Window_IsValid(window)) SetBit(window, WF_CONTAINER, on != 0);
}

void Window_SetTabBar(WINDOW* window, int32_t on) {
  if (Window_IsValid(window)) SetBit(window, WF_TABBAR, on != 0);
}

void Window_SetNoFocus(WINDOW* window) {
  if (Window_IsValid(window)) window->flags |= WF_NOFOCUS;
}

// ---------------------------------------------------------------------------
// Class checks.

WINDOW* Window_AsClass(WINDOW* window, uint32_t tag) {
  if (!Window_IsValid(window) || !window->windowClass) return nullptr;
  return window->windowClass->flags == tag ? window : nullptr;
}

int32_t Window_IsOfClass(WINDOW* window, uint32_t tag) {
  if (!Window_IsValid(window)) return 0;
  if (tag == 0) return 1;
  return window->windowClass && window->windowClass->flags == tag ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Identity, rectangle, colour, user slots.

uint32_t Window_GetId(WINDOW* window) { return Window_IsValid(window) ? window->id : 0; }

void Window_SetId(WINDOW* window, uint32_t id) {
  if (Window_IsValid(window)) window->id = id;
}

int32_t Window_GetGroup(WINDOW* window) { return Window_IsValid(window) ? window->group : 0; }

void Window_SetGroup(WINDOW* window, int32_t group) {
  if (Window_IsValid(window)) window->group = group;
}

void Window_GetRect(WINDOW* window, Rect* out) {
  if (!out) return;
  *out = Window_IsValid(window) ? window->rect : Rect();
}

int32_t Window_GetX(WINDOW* window) { return Window_IsValid(window) ? window->rect.x : 0; }
int32_t Window_GetY(WINDOW* window) { return Window_IsValid(window) ? window->rect.y : 0; }
int32_t Window_GetWidth(WINDOW* window) { return Window_IsValid(window) ? window->rect.width : 0; }
int32_t Window_GetHeight(WINDOW* window) {
  return Window_IsValid(window) ? window->rect.height : 0;
}

uint32_t Window_GetColor(WINDOW* window) { return Window_IsValid(window) ? window->colour : 0; }

void Window_SetColor(WINDOW* window, uint32_t colour) {
  if (!Window_IsValid(window) || window->colour == colour) return;
  window->colour = colour;
  Window_Invalidate(window, 1);
}

intptr_t Window_GetUserData(WINDOW* window, int32_t index) {
  if (!Window_IsValid(window) || index < 0 || index > 3) return 0;
  return window->userData[index];
}

void Window_SetUserData(WINDOW* window, int32_t index, intptr_t value) {
  if (!Window_IsValid(window) || index < 0 || index > 3) return;
  window->userData[index] = value;
}

static bool RangeOk(int32_t first, int32_t count) {
  return first >= 0 && count >= 0 && count <= 4 && first + count <= 4;
}

void Window_GetUserDataRange(WINDOW* window, int32_t first, intptr_t* values, int32_t count) {
  if (!Window_IsValid(window) || !values || !RangeOk(first, count)) return;
  for (int32_t i = 0; i < count; ++i) values[i] = window->userData[first + i];
}

void Window_SetUserDataRange(WINDOW* window, int32_t first, const intptr_t* values,
                             int32_t count) {
  if (!Window_IsValid(window) || !values || !RangeOk(first, count)) return;
  for (int32_t i = 0; i < count; ++i) window->userData[first + i] = values[i];
}

// ---------------------------------------------------------------------------
// Texts and hints.

string* Window_GetText(WINDOW* window, string* out) {
  static cstring<4> empty;
  if (!window) return &empty;
  if (!Window_IsValid(window)) return nullptr;
  if (out) out->clear();
  intptr_t answer = Window_SendMessage(window, MSG_GETTEXT, reinterpret_cast<intptr_t>(out), 0, 0);
  if (answer != 0) return reinterpret_cast<string*>(answer);
  if (!Window_IsValid(window)) return out;
  if (!out) return &window->text;
  out->setString(window->text);
  return out;
}

// A top-level window's text is also the title the desktop shows for its
// native window (taskbar, window lists); the window itself is drawn again.
// A window with children (which are drawn again with it) is drawn again
// only where it shows its text, when its class tells that part.
static void TextChanged(WINDOW* window) {
  if (!Window_IsValid(window)) return;
  if (window->nativeWindow && window->owner == WindowSystem().desktop) {
    OsWindow_SetTitle(window->nativeWindow, window->text.c_str());
    if (!Window_IsValid(window)) return;
  }
  if (window->first) {
    WindowRect area{0, 0, 0, 0};
    const intptr_t told = Window_SendMessage(window, MSG_GET_TEXT_AREA, reinterpret_cast<intptr_t>(&area), 0, 0);
    if (!Window_IsValid(window)) return;
    if (told == 1) {
      if (area.width > 0 && area.height > 0) Window_InvalidateArea(window, &area);
      return;
    }
  }
  Window_Invalidate(window, 1);
}

void Window_SetText(WINDOW* window, const char* text) {
  if (!Window_IsValid(window)) return;
  window->text.set(text ? text : "");
  Window_SendMessage(window, MSG_SETTEXT, reinterpret_cast<intptr_t>(&window->text), 0, 0);
  TextChanged(window);
}

void Window_SetTextString(WINDOW* window, const string& text) {
  if (!Window_IsValid(window)) return;
  window->text.setString(text);
  Window_SendMessage(window, MSG_SETTEXT, reinterpret_cast<intptr_t>(&text), 0, 0);
  TextChanged(window);
}

void Window_SetHintString(WINDOW* window, const string& hint) {
  if (!Window_IsValid(window)) return;
  window->hint.setString(hint);
  Window_SendMessage(window, MSG_SETHINT, reinterpret_cast<intptr_t>(&hint), 0, 0);
  if (!Window_IsValid(window)) return;
  WindowSystemState& s = WindowSystem();
  if (!s.hintWindow || s.hintOwner != window) return;
  // The hint window's text as it reports it, else its window text.
  const string* shown = Window_GetText(s.hintWindow, nullptr);
  if (!shown || shown->compare(window->hint) != 0) {
    cstring<256> text;
    text.setString(window->hint);
    Window_ShowHint(window, text.c_str());
  }
}

void Window_SetHint(WINDOW* window, const char* hint) {
  cstring<256> text(hint ? hint : "");
  Window_SetHintString(window, text);
}

// ---------------------------------------------------------------------------
// Fonts.

Resource* Window_GetFont(WINDOW* window) { return Window_IsValid(window) ? window->font : nullptr; }

intptr_t Window_SetFont(WINDOW* window, Resource* font) {
  if (!Window_IsValid(window)) return 0;
  if (window->font != font) {
    Resource* old = window->font;
    window->font = font;
    Window_AddFontRef(font);
    Window_ReleaseFont(old);
    Window_Invalidate(window, 1);
  }
  return Window_SendMessage(window, MSG_SETFONT, reinterpret_cast<intptr_t>(font), 0, 0);
}

Resource* Window_GetDefaultFont() { return WindowSystem().defaultFont; }

void Window_SetDefaultFont(Resource* font) {
  WindowSystemState& s = WindowSystem();
  if (font) {
    Window_AddFontRef(font);
  } else {
    font = Window_AcquireFont(11, 0);
  }
  Resource* old = s.defaultFont;
  s.defaultFont = font;
  Window_ReleaseFont(old);
}

// ---------------------------------------------------------------------------
// Properties.

int32_t WINDOW::setProperty(const string& key, void* value) {
  if (PROPERTY* p = properties.find(key)) {
    p->value = value;
    return 1;
  }
  PROPERTY* p = new PROPERTY();
  if (!p) return 0;
  p->key.setString(key);
  if (!p->insert(&properties, false)) {
    delete p;
    return 0;
  }
  p->value = value;
  return 1;
}

void* WINDOW::getProperty(const string& key) const {
  PROPERTY* p = properties.find(key);
  return p ? p->value : nullptr;
}

int32_t Window_SetProperty(WINDOW* window, const string& key, void* value) {
  return Window_IsValid(window) ? window->setProperty(key, value) : 0;
}

void* Window_GetProperty(WINDOW* window, const string& key) {
  return Window_IsValid(window) ? window->getProperty(key) : nullptr;
}

// ---------------------------------------------------------------------------
// Marked window and native window.

int32_t Window_SetMarked(WINDOW* window) {
  if (window && !Window_IsValid(window)) return 0;
  WindowSystemState& s = WindowSystem();
  if (s.marked != window) {
    WINDOW* old = s.marked;
    s.marked = window;
    if (Window_IsValid(old)) Window_Invalidate(old, 1);
    if (window) Window_Invalidate(window, 1);
  }
  return 1;
}

WINDOW* Window_GetMarked() { return WindowSystem().marked; }

void Window_Minimize(WINDOW* window) {
  if (!Window_IsValid(window) || !window->nativeWindow) return;
  OsWindow_Minimize(window->nativeWindow);
}
