// "EDIT": registration, messages, keys and the public setters.
//
// Every notification to the parent can run any code, the destruction of
// the EDIT included, so each one is followed by a check of the window's
// serial before the record is touched again.
#include <cstdio>
#include <cstring>

#include "controls/controls_testing.h"
#include "controls/edit_internal.h"
#include "graphics/resources.h"
#include "platform/host/clipboard.h"
#include "platform/keys.h"
#include "platform/permanent.h"

namespace {

Resource* g_editCorner = nullptr;

intptr_t EditMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

struct EditPrototype : public EDITWINDOW {
  EditPrototype() {
    Control_InitPrototype(this, "EDIT", Control_CreateRecord<EDITWINDOW>, EditMessage, Edit_Paint);
  }
};
PERMANENT<EditPrototype> g_editPrototype;

int32_t Clip(int32_t position, int32_t length) {
  if (position < 0) return 0;
  return position > length ? length : position;
}

bool Multiline(const EDITWINDOW* e) { return (e->style & EDIT_STYLE_MULTILINE) != 0; }
bool ReadOnly(const EDITWINDOW* e) { return (e->style & EDIT_STYLE_READONLY) != 0; }
int32_t SelStart(const EDITWINDOW* e) { return e->caret < e->anchor ? e->caret : e->anchor; }
int32_t SelEnd(const EDITWINDOW* e) { return e->caret < e->anchor ? e->anchor : e->caret; }

bool Alive(EDITWINDOW* e, uint64_t serial) { return Window_IsAlive(e, serial); }

// Sends a notification; false when the EDIT died meanwhile.
bool Notify(EDITWINDOW* e, uint32_t message, intptr_t b, intptr_t c) {
  const uint64_t serial = Window_GetSerial(e);
  Control_Notify(e, message, b, c);
  return Alive(e, serial);
}

bool HoldsCapture(WINDOW* window, PointerRecord* pointer) {
  return Pointer_IsLive(pointer) && (Pointer_GetFlags(pointer) & PF_CAPTURED) &&
         Pointer_GetWindow(pointer) == window;
}

void ShowCaret(EDITWINDOW* e) {
  e->style |= EDIT_CARET_SHOWN;
  Window_ResetCaretBlink();
}

// The selection to the clipboard; true when the clipboard took it.
bool Copy(EDITWINDOW* e) {
  const int32_t start = SelStart(e), end = SelEnd(e);
  return end > start && Clipboard_SetText(e->content.c_str() + start, end - start);
}

// The clipboard's text made fit for the EDIT: a single-line EDIT takes the
// first line only; a multi-line one gets "\n" for every CR LF or CR.
int32_t PasteText(const EDITWINDOW* e, char* buffer, int32_t n) {
  if (!Multiline(e)) {
    for (int32_t i = 0; i < n; ++i) {
      if (buffer[i] == '\r' || buffer[i] == '\n') return i;
    }
    return n;
  }
  int32_t out = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (buffer[i] == '\r') {
      buffer[out++] = '\n';
      if (i + 1 < n && buffer[i + 1] == '\n') ++i;
    } else {
      buffer[out++] = buffer[i];
    }
  }
  return out;
}

intptr_t Paste(EDITWINDOW* e) {
  if (ReadOnly(e)) return 1;
  char pasted[EDIT_CAPACITY];  // the clipboard's text
  const int32_t n = Clipboard_GetText(pasted, EDIT_CAPACITY);
  if (n <= 0) return 1;
  const int32_t length = PasteText(e, pasted, n);
  const uint64_t serial = Window_GetSerial(e);
  Edit_InsertText(e, pasted, length, EDIT_CHANGE_PASTE);
  if (!Alive(e, serial)) return 1;
  Window_Redraw(e);
  if (Multiline(e)) Edit_ScrollToCaret(e);
  return 1;
}

// Back and Delete.
intptr_t DeleteKey(EDITWINDOW* e, bool back, bool control) {
  if (ReadOnly(e)) return 1;
  const int32_t length = e->content.length;
  const int32_t caret = Clip(e->caret, length);
  int32_t start = SelStart(e), end = SelEnd(e);
  if (start == end) {
    if (back && caret > 0) start = caret - 1;
    if (!back && caret < length) end = caret + 1;
  }
  if (control) {
    if (back) {
      const int32_t word = EditText_WordStart(e->content.c_str(), length, caret);
      if (word < start) start = word;
    } else {
      const int32_t word = EditText_WordEnd(e->content.c_str(), length, caret);
      if (word > end) end = word;
    }
  }
  const bool changed = end > start;
  Edit_Erase(e, start, end);
  if (changed) Edit_Edited(e, EDIT_CHANGE_DELETE, true);
  return 1;
}

// Up and Down of a multi-line EDIT: the same byte column of the line above
// or below, clamped to that line's end.
int32_t VerticalTarget(const EDITWINDOW* e, bool up) {
  const char* t = e->content.c_str();
  const int32_t n = e->content.length;
  const int32_t caret = Clip(e->caret, n);
  const int32_t lineStart = EditText_LineStart(t, n, caret);
  const int32_t column = caret - lineStart;
  if (up) {
    if (lineStart == 0) return 0;
    const int32_t previous = EditText_LineStart(t, n, lineStart - 1);
    const int32_t previousEnd = lineStart - 1;
    return previous + column < previousEnd ? previous + column : previousEnd;
  }
  const int32_t lineEnd = EditText_LineEnd(t, n, caret);
  if (lineEnd >= n) return n;
  const int32_t next = lineEnd + 1;
  const int32_t nextEnd = EditText_LineEnd(t, n, next);
  return next + column < nextEnd ? next + column : nextEnd;
}

intptr_t MoveCaret(EDITWINDOW* e, int32_t target, bool shift) {
  e->caret = Clip(target, e->content.length);
  if (!shift) e->anchor = e->caret;
  Edit_CaretMoved(e);
  return 1;
}

intptr_t KeyDown(EDITWINDOW* e, int32_t key) {
  const bool control = Key_IsDown(KEY_CONTROL) != 0;
  const bool shift = Key_IsDown(KEY_SHIFT) != 0;
  const bool alt = Key_IsDown(KEY_ALT) != 0;
  const char* t = e->content.c_str();
  const int32_t n = e->content.length;
  if (key != KEY_TAB) e->tabState = 0;
  switch (key) {
    case KEY_RETURN:
      if (Multiline(e)) {
        Window_SendMessage(e, MSG_CHAR, '\n', 0, 0);
        return 1;
      }
      Window_SetFocus(Window_GetParent(e), 0);
      return 0;
    case KEY_TAB: {
      if (!Multiline(e)) return 0;
      const uint64_t serial = Window_GetSerial(e);
      e->tabState = 1;
      Window_SendMessage(e, MSG_CHAR, '\t', 0, 0);
      if (Alive(e, serial)) e->tabState = 2;
      return 1;
    }
    case KEY_ESCAPE: {
      e->anchor = e->caret;
      ShowCaret(e);
      const uint64_t serial = Window_GetSerial(e);
      Window_SetFocus(nullptr, 0);
      if (!Alive(e, serial)) return 0;
      Window_Redraw(e);
      if (!Window_HasCapture(e)) return 0;
      Window_ReleaseCaptures(e);
      return 1;
    }
    case KEY_HOME:
      return MoveCaret(e, 0, shift);
    case KEY_END:
      return MoveCaret(e, n, shift);
    case KEY_LEFT: {
      const int32_t caret = Clip(e->caret, n);
      const int32_t target = alt       ? EditText_WordStart(t, n, caret)
                             : control ? EditText_LineStart(t, n, caret)
                                       : (caret > 0 ? caret - 1 : 0);
      return MoveCaret(e, target, shift);
    }
    case KEY_RIGHT: {
      const int32_t caret = Clip(e->caret, n);
      const int32_t target = alt       ? EditText_WordEnd(t, n, caret)
                             : control ? EditText_LineEnd(t, n, caret)
                                       : (caret < n ? caret + 1 : n);
      return MoveCaret(e, target, shift);
    }
    case KEY_UP:
    case KEY_DOWN:
      if (!Multiline(e)) return MoveCaret(e, key == KEY_UP ? 0 : n, shift);
      return MoveCaret(e, VerticalTarget(e, key == KEY_UP), shift);
    case KEY_BACK:
    case KEY_DELETE:
      return DeleteKey(e, key == KEY_BACK, control);
    case KEY_INSERT:
      if (ReadOnly(e)) return 1;
      e->style ^= EDIT_OVERWRITE;
      ShowCaret(e);
      Window_Redraw(e);
      return 1;
    default:
      break;
  }
  if (control) {
    switch (key) {
      case 'A':
        e->anchor = 0;
        e->caret = n;
        Edit_CaretMoved(e);
        return 1;
      case 'C':
        (void)Copy(e);
        return 1;
      case 'X':
        // Nothing is erased that did not reach the clipboard.
        if (Copy(e) && !ReadOnly(e)) {
          Edit_Erase(e, SelStart(e), SelEnd(e));
          Edit_Edited(e, EDIT_CHANGE_DELETE, true);
        }
        return 1;
      case 'V':
        return Paste(e);
      case 'Z':
        Notify(e, shift ? EDIT_MSG_REDO : EDIT_MSG_UNDO, 0, 0);
        return 1;
      case 'Y':
        Notify(e, EDIT_MSG_REDO, 0, 0);
        return 1;
      case 47:
      case 191:
        if (Multiline(e) && !ReadOnly(e)) return Edit_ToggleComment(e);
        return 0;
      case 91:
      case 219:
        if (Multiline(e) && !ReadOnly(e)) return Edit_UnindentLines(e);
        return 0;
      case 93:
      case 221:
        if (Multiline(e) && !ReadOnly(e)) return Edit_IndentLines(e);
        return 0;
      default:
        break;
    }
  }
  if (key >= 32 && key <= 255) return control || ReadOnly(e) ? 0 : 1;
  return 0;
}

intptr_t Char(EDITWINDOW* e, intptr_t code) {
  if (code == '\t' && e->tabState == 2) {
    // The character of a Tab press whose key already typed the tab.
    e->tabState = 0;
    return 1;
  }
  if (e->tabState == 2) e->tabState = 0;
  if (ReadOnly(e) || Key_IsDown(KEY_CONTROL) || code <= 0 || code > 255) return 0;
  if (code < 32 && !(Multiline(e) && (code == '\n' || code == '\t'))) return 0;
  const int32_t n = e->content.length;
  if ((e->style & EDIT_OVERWRITE) && e->caret == e->anchor && e->caret < n && e->caret < e->maxLength) {
    e->anchor = e->caret + 1;
  }
  const char byte = char(code);
  const uint64_t serial = Window_GetSerial(e);
  Edit_InsertText(e, &byte, 1, code == '\n' ? EDIT_CHANGE_NEWLINE : EDIT_CHANGE_TYPED);
  if (!Alive(e, serial)) return 1;
  Window_ResetCaretBlink();
  Window_Redraw(e);
  if (Multiline(e)) Edit_ScrollToCaret(e);
  return 1;
}

intptr_t SetFocus(EDITWINDOW* e, intptr_t gained, intptr_t keep) {
  if (gained) {
    if (!keep) {
      e->anchor = 0;
      e->caret = e->content.length;
    }
    ShowCaret(e);
    if (!Notify(e, MSG_CHANGE_BEGIN, 0, 0)) return 1;
    e->style &= ~EDIT_CHANGED;
    Window_Redraw(e);
    return 1;
  }
  if (!keep) e->caret = e->anchor = 0;
  if (e->style & EDIT_CHANGED) {
    Window_Redraw(e);
    if (!Notify(e, MSG_TEXT_CHANGED, reinterpret_cast<intptr_t>(static_cast<string*>(&e->content)), 1)) return 0;
    if (!Notify(e, MSG_CHANGE_END, 0, 0)) return 0;
  } else {
    if (!Notify(e, MSG_CHANGE_CANCEL, 0, 0)) return 0;
    Window_Redraw(e);
  }
  e->style &= ~EDIT_CHANGED;
  return 0;
}

// Press, double and triple click: the caret and anchor they set, then the
// ending of a caret move (and the focus for a press).
intptr_t Press(EDITWINDOW* e, uint32_t message, PointerRecord* pointer, int32_t x, int32_t y) {
  const char* t = e->content.c_str();
  const int32_t n = e->content.length;
  const int32_t index = Edit_IndexAtPoint(e, x, y);
  if (message == MSG_LBUTTONTRPLCLK) {
    e->anchor = EditText_LineStart(t, n, index);
    const int32_t end = EditText_LineEnd(t, n, index);
    e->caret = end < n ? end + 1 : end;
    Edit_CaretMoved(e);
    return 1;
  }
  if (message == MSG_LBUTTONDBLCLK) {
    e->anchor = EditText_WordStart(t, n, index);
    int32_t end = EditText_WordEnd(t, n, index);
    while (end > e->anchor && EditText_IsSpace(uint8_t(t[end - 1]))) --end;
    e->caret = end;
  } else {
    e->caret = index;
    if (!Key_IsDown(KEY_SHIFT)) e->anchor = index;
  }
  if (Pointer_IsLive(pointer)) Pointer_Capture(pointer, e);
  const uint64_t serial = Window_GetSerial(e);
  Edit_CaretMoved(e);
  if (message == MSG_LBUTTONDOWN && Alive(e, serial)) Window_SetFocus(e, 1);
  return 1;
}

intptr_t EditMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const intptr_t bars = ScrollBar_Message(window, message, a, b, c);
  if (bars) return bars;
  EDITWINDOW* e = static_cast<EDITWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE: {
      const string* initial = reinterpret_cast<const string*>(a);
      e->content.setN(initial ? initial->c_str() : "", EDIT_MAX_TEXT);
      e->caret = e->anchor = 0;
      e->frameTint = EDIT_DEFAULT_FRAME;
      e->maxLength = EDIT_CAPACITY;
      e->selectionColour = EDIT_DEFAULT_SELECTION;
      Window_SetFlags(window, 0xD0);
      Window_SetTransparent(window, 1);
      return 1;
    }
    case MSG_SIZE:
      Window_SetClientRect(window, 1, 1, window->rect.width - 2, window->rect.height - 2);
      return 0;
    case MSG_SETTEXT: {
      const string* text = reinterpret_cast<const string*>(a);
      e->content.setN(text ? text->c_str() : "", EDIT_MAX_TEXT);
      e->caret = e->anchor = 0;
      Window_Redraw(window);
      return 1;
    }
    case MSG_GETTEXT:
      if (a) reinterpret_cast<string*>(a)->setString(e->content);
      return reinterpret_cast<intptr_t>(static_cast<string*>(&e->content));
    case MSG_SETFOCUS:
      return SetFocus(e, a, b);
    case MSG_CARET:
      e->style ^= EDIT_CARET_SHOWN;
      Window_Redraw(window);
      return 0;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK:
      return Press(e, message, pointer, int32_t(b), int32_t(c));
    case MSG_MOUSEMOVE:
      if (HoldsCapture(window, pointer)) {
        const int32_t index = Edit_IndexAtPoint(window, int32_t(b), int32_t(c));
        if (index != e->caret) {
          e->caret = index;
          Edit_CaretMoved(e);
        }
      }
      return 1;
    case MSG_LBUTTONUP:
      if (!HoldsCapture(window, pointer)) return 0;
      Pointer_ReleaseCapture(pointer);
      return 1;
    case MSG_MOUSEENTER:
      if (Pointer_IsLive(pointer)) Pointer_SetShape(pointer, 1);
      return 1;
    case MSG_GETHINT:
      return reinterpret_cast<intptr_t>(static_cast<string*>(&window->hint));
    case MSG_KEYDOWN:
      return KeyDown(e, int32_t(a));
    case MSG_CHAR:
      return Char(e, a);
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared endings.

void Edit_NotifyChange(EDITWINDOW* edit, int32_t kind) {
  if ((edit->style & (EDIT_STYLE_NOTIFY | EDIT_STYLE_MULTILINE)) != (EDIT_STYLE_NOTIFY | EDIT_STYLE_MULTILINE)) {
    return;
  }
  Control_Notify(edit, EDIT_MSG_CHANGE, kind, 0);
}

bool Edit_CaretMoved(EDITWINDOW* e) {
  e->style |= EDIT_CARET_SHOWN;
  Window_Redraw(e);
  const uint64_t serial = Window_GetSerial(e);
  if (!Notify(e, MSG_TEXTPOS_CHANGED, e->caret, 0)) return false;
  Edit_NotifyChange(e, EDIT_CHANGE_MOVE);
  if (!Alive(e, serial)) return false;
  Window_ResetCaretBlink();
  if (Multiline(e)) Edit_ScrollToCaret(e);
  return true;
}

bool Edit_Edited(EDITWINDOW* e, int32_t kind, bool changed) {
  if (changed) e->style |= EDIT_CHANGED;
  Window_Redraw(e);
  const uint64_t serial = Window_GetSerial(e);
  if (e->style & EDIT_STYLE_NOTIFY) {
    if (!Notify(e, MSG_TEXT_CHANGED, reinterpret_cast<intptr_t>(static_cast<string*>(&e->content)), 0)) return false;
  }
  if (!Notify(e, MSG_TEXTPOS_CHANGED, e->caret, 0)) return false;
  Edit_NotifyChange(e, kind);
  if (!Alive(e, serial)) return false;
  Window_ResetCaretBlink();
  if (Multiline(e)) Edit_ScrollToCaret(e);
  return true;
}

// ---------------------------------------------------------------------------
// Public functions.

int32_t Edit_RegisterClass() {
  if (!Control_LoadImage(&g_editCorner, "api/edit_corner")) return Control_MissingImage("EDIT", "api/edit_corner");
  return Window_RegisterClass(&*g_editPrototype, EDIT_TAG);
}

EDITWINDOW* Edit_From(WINDOW* window) {
  WINDOW* w = Window_AsClass(window, EDIT_TAG);
  if (!w || w->windowClass != &*g_editPrototype) return nullptr;
  return static_cast<EDITWINDOW*>(w);
}

Bitmap* Edit_CornerBitmap() { return Control_ImageBitmap(g_editCorner); }

int32_t Edit_SetStyle(WINDOW* window, uint32_t style) {
  EDITWINDOW* e = Edit_From(window);
  if (!e) return 0;
  e->style = (e->style & 0xFF000000u) | (style & 0xFFFFFFu);
  Window_Redraw(window);
  return 1;
}

int32_t Edit_SetMaxLength(WINDOW* window, int32_t length) {
  EDITWINDOW* e = Edit_From(window);
  if (!e) return 0;
  e->maxLength = length < 1 ? 1 : length > EDIT_CAPACITY ? EDIT_CAPACITY : length;
  return 1;
}

int32_t Edit_SetSelection(WINDOW* window, int32_t caret, int32_t anchor) {
  EDITWINDOW* e = Edit_From(window);
  if (!e) return 0;
  e->caret = Clip(caret, e->content.length);
  e->anchor = Clip(anchor, e->content.length);
  Window_Redraw(window);
  return 1;
}

int32_t Edit_SetSelectionColour(WINDOW* window, uint32_t colour) {
  EDITWINDOW* e = Edit_From(window);
  if (!e) return 0;
  e->selectionColour = colour ? colour : EDIT_DEFAULT_SELECTION;
  Window_Redraw(window);
  return 1;
}

int32_t Edit_SetFrameTint(WINDOW* window, uint32_t colour) {
  EDITWINDOW* e = Edit_From(window);
  if (!e) return 0;
  e->frameTint = colour ? colour : EDIT_DEFAULT_FRAME;
  Window_Redraw(window);
  return 1;
}

int32_t Edit_SetInt(WINDOW* window, int32_t value) {
  if (!Edit_From(window)) return 0;
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(value));
  Window_SetText(window, text);
  return 1;
}

int32_t Edit_SetState(WINDOW* window, const EditState& state) {
  EDITWINDOW* e = Edit_From(window);
  if (!e) return 0;
  e->content.setN(state.text.c_str(), EDIT_MAX_TEXT);
  e->caret = Clip(state.caret, e->content.length);
  e->anchor = Clip(state.anchor, e->content.length);
  e->style |= EDIT_CHANGED;
  Window_Redraw(window);
  return 1;
}

int32_t Edit_GetMaxLength(WINDOW* window) {
  EDITWINDOW* e = Edit_From(window);
  return e ? e->maxLength : 0;
}

int32_t Edit_GetCaret(WINDOW* window) {
  EDITWINDOW* e = Edit_From(window);
  return e ? e->caret : 0;
}

int32_t Edit_GetAnchor(WINDOW* window) {
  EDITWINDOW* e = Edit_From(window);
  return e ? e->anchor : 0;
}

EditState Edit_GetState(WINDOW* window) {
  EditState state;
  EDITWINDOW* e = Edit_From(window);
  if (!e) return state;
  state.text.setString(e->content);
  state.caret = e->caret;
  state.anchor = e->anchor;
  return state;
}

const char* Edit_GetText(WINDOW* window) {
  EDITWINDOW* e = Edit_From(window);
  return e ? e->content.c_str() : "";
}
