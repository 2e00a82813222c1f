#include "controls/texteditor_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/texteditor_impl.h"
#include "graphics/colour.h"
#include "graphics/render.h"
#include "platform/host/clipboard.h"
#include "platform/keys.h"
#include "platform/saturate.h"

namespace {

int32_t Clamp32(int64_t v, int64_t lo, int64_t hi) {
  if (hi < lo) hi = lo;
  return int32_t(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Base slots and shared steps.

intptr_t TextEditorWindowBase::onKeyUp(const sv::KeyEvent& event) { return editor->handleKeyUp(event) ? 1 : 0; }

intptr_t TextEditorWindowBase::onMouseEnter(PointerRecord* pointer) {
  if (!Window_IsEnabled(this)) return 0;
  Pointer_SetShape(pointer, 1);
  return 1;
}

bool TextEditorWindowBase::alive(WINDOW* self, uint64_t serial) {
  return Window_IsAlive(self, serial) && !(Window_GetFlags(self) & WF_DESTROYED);
}

int64_t TextEditorWindowBase::remainingLength() const {
  if (maxLength == 0) return -1;
  const std::string t = editor->text();
  int64_t selected = 0;
  for (const TextSelection& s : editor->selections()) {
    int64_t a = s.start().offset(), b = s.end().offset();
    if (a < 0) a = 0;
    if (b > int64_t(t.size())) b = int64_t(t.size());
    if (b > a) selected += b - a;
  }
  const int64_t left = int64_t(maxLength) - (int64_t(t.size()) - selected);
  return left < 0 ? 0 : left;
}

bool TextEditorWindowBase::copySelection() {
  const std::vector<TextSelection> list = editor->selections();
  if (list.empty()) return false;
  const std::string t = editor->text();
  int64_t a = list.front().start().offset(), b = list.front().end().offset();
  if (b > int64_t(t.size())) b = int64_t(t.size());
  if (a < 0 || b <= a) return false;
  const int64_t n = b - a > INT32_MAX ? INT32_MAX : b - a;
  return Clipboard_SetText(t.data() + a, int32_t(n));
}

void TextEditorWindowBase::cutSelection() {
  if (!copySelection()) return;
  bool any = false;
  for (const TextSelection& s : editor->selections()) any |= s.start().offset() != s.end().offset();
  if (!any) return;
  sv::KeyEvent erase;
  erase.type = sv::KeyEvent::Backspace;
  if (editor->handleKey(erase)) changed();
}

void TextEditorWindowBase::pasteClipped(int32_t bufferSize) {
  const std::string pasted = clipboardText(bufferSize);
  if (pasted.empty()) return;
  const int64_t room = remainingLength();
  const size_t n = room < 0 ? pasted.size() : std::min(pasted.size(), size_t(room));
  if (n > 0 && editor->insertText(pasted.substr(0, n))) changed();
}

intptr_t TextEditorWindowBase::passKey(const sv::KeyEvent& event) {
  using sv::KeyEvent;
  if (!editor->handleKey(event)) return 0;
  // A modifier key alone changes nothing worth a report.
  if (event.type == KeyEvent::ShiftKey || event.type == KeyEvent::ControlKey || event.type == KeyEvent::AltKey) {
    return 1;
  }
  changed();
  return 1;
}

intptr_t TextEditorWindowBase::pageKey(int32_t direction, uint8_t modifiers) {
  if (!Window_IsEnabled(this)) return 0;
  if (modifiers != 0 && modifiers != sv::keyboard::Shift) return 0;  // someone else's shortcut
  // One line: nothing to page through (the text field takes keys only
  // while it holds the focus).
  if (!scrollsVertically()) return Window_GetFocus() == this ? 1 : 0;
  // As many lines as the window shows, each a step of Up or Down (so the
  // carets keep their columns and merge where they meet); one report.
  const DecoratedLayout& l = layout();
  const float lineHeight = l.rectsAfter.empty() ? 0.0f : l.rectsAfter.back().height;
  const int32_t visible = Window_GetVisibleHeight(this);
  const int32_t lines = lineHeight >= 1.0f ? std::max(1, int32_t(float(visible) / lineHeight)) : 1;
  sv::KeyEvent step;
  step.type = direction < 0 ? sv::KeyEvent::Up : sv::KeyEvent::Down;
  step.modifiers = modifiers;
  bool moved = false;
  for (int32_t i = 0; i < lines; ++i) moved |= editor->handleKey(step);
  if (moved) changed();
  return 1;
}

bool TextEditorWindowBase::clipboardKey(const sv::KeyEvent& event) {
  // Control alone: with Shift or Alt the key is someone else's shortcut
  // (it goes on to the windows above).
  if (event.type != sv::KeyEvent::Character || event.modifiers != sv::keyboard::Control) return false;
  switch (event.character) {
    case 'c':
      copySelection();
      return true;
    case 'v':
      pasteFromClipboard();
      return true;
    case 'x':
      cutSelection();
      return true;
    case 'a':
      editor->selectAll();
      showCaret();
      Window_Redraw(this);
      return true;
    default:
      return false;
  }
}

std::string TextEditorWindowBase::clipboardText(int32_t bufferSize) const {
  std::string buffer(size_t(bufferSize), '\0');
  const int32_t n = Clipboard_GetText(buffer.data(), bufferSize);
  if (n <= 0) return std::string();
  buffer.resize(strnlen(buffer.data(), size_t(n)));
  return buffer;
}

bool TextEditorWindowBase::insertsText(const sv::KeyEvent& e) {
  using sv::KeyEvent;
  if (e.type == KeyEvent::Character) return !(e.modifiers & sv::keyboard::Control);
  if (e.type == KeyEvent::Return) return e.modifiers == 0 || e.modifiers == sv::keyboard::Shift;
  if (e.type == KeyEvent::Tab) return e.modifiers == 0;
  return false;
}

bool TextEditorWindowBase::notify(uint32_t message, intptr_t c) {
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  // The parent reads the text during the call only; a copy keeps it valid
  // whatever the parent does to the window.
  const std::string t = text();
  Control_Notify(self, message, reinterpret_cast<intptr_t>(t.c_str()), c);
  return alive(self, serial);
}

void TextEditorWindowBase::pressEditor(PointerRecord* pointer, sv::MouseEvent event) {
  Pointer_Capture(pointer, this);
  if (scrollsVertically()) event.y += float(scrollY);
  else event.x += float(scrollX);
  editor->mouseDown(event);
}

bool TextEditorWindowBase::hasCapture(PointerRecord* pointer) {
  return Pointer_IsLive(pointer) && (Pointer_GetFlags(pointer) & PF_CAPTURED) && Pointer_GetWindow(pointer) == this;
}

bool TextEditorWindowBase::dragEditor(PointerRecord* pointer, sv::MouseEvent event) {
  if (!hasCapture(pointer) || Pointer_GetOwnerTag(pointer) == SCROLLBAR_POINTER_TAG) return false;
  if (scrollsVertically()) event.y += float(scrollY);
  else event.x += float(scrollX);
  editor->mouseDrag(event);
  return true;
}

intptr_t TextEditorWindowBase::onMouseUp(PointerRecord* pointer) {
  if (hasCapture(pointer)) Pointer_ReleaseCapture(pointer);
  editor->mouseUp(sv::MouseEvent());
  redraw();
  return 1;
}

intptr_t TextEditorWindowBase::onMouseMove(PointerRecord* pointer, const sv::MouseEvent& event) {
  if (!Window_IsEnabled(this)) return 0;
  if (!dragEditor(pointer, event)) return 0;
  if (scrollsVertically()) {
    scrollToCaretVertically();
  } else {
    scrollToCaretHorizontally();
  }
  redraw();
  return 1;
}

void TextEditorWindowBase::redraw() { Window_Redraw(this); }

void TextEditorWindowBase::scrollToCaretVertically() {
  const DecoratedLayout& l = layout();
  if (l.rectsAfter.empty()) return;
  const RectF caret = l.rectsAfter.back();
  int32_t visible = Window_GetVisibleHeight(this);
  if (visible < 1) visible = 1;
  int64_t offset = scrollY;
  if (double(caret.y) < double(offset)) {
    offset = Math_FloatToInt(std::floor(double(caret.y)));
  } else if (double(caret.y) + caret.height > double(offset) + visible) {
    offset = Math_FloatToInt(std::ceil(double(caret.y) + caret.height - visible));
  }
  offset = Clamp32(offset, 0, int64_t(contentHeight) - visible);
  Window_ScrollTo(this, scrollX, int32_t(offset));
}

void TextEditorWindowBase::scrollToCaretHorizontally() {
  const DecoratedLayout& l = layout();
  if (l.rectsAfter.empty()) {
    Window_ScrollTo(this, scrollX, 0);
    return;
  }
  const RectF caret = l.rectsAfter.back();
  int32_t visible = Window_GetClientWidth(this);
  if (visible < 1) visible = 1;
  int64_t offset = scrollX;
  if (double(caret.x) < double(offset)) {
    offset = Math_FloatToInt(std::floor(double(caret.x)));
  } else if (double(caret.x) + caret.width > double(offset) + visible) {
    offset = Math_FloatToInt(std::ceil(double(caret.x) + caret.width - visible));
  }
  offset = Clamp32(offset, 0, int64_t(contentWidth) - visible);
  Window_ScrollTo(this, int32_t(offset), 0);
}

void TextEditorWindowBase::setCaretColour(float red, float green, float blue, float alpha) {
  caret_[0] = red;
  caret_[1] = green;
  caret_[2] = blue;
  caret_[3] = alpha;
}

const DecoratedLayout& TextEditorWindowBase::layout() {
  // The engine keeps the caret colour in its drawable and never sets it.
  float* colour = editor->impl().layout.afterColour;
  for (int i = 0; i < 4; ++i) colour[i] = caret_[i];
  return editor->updateLayout();
}

// ---------------------------------------------------------------------------
// Key map and the message procedure.

uint8_t TextEditorWindow_Modifiers() {
  uint8_t m = 0;
  if (Key_IsDown(KEY_SHIFT)) m |= sv::keyboard::Shift;
  if (Key_IsDown(KEY_ALT)) m |= sv::keyboard::Alt;
  if (Key_IsDown(KEY_CONTROL)) m |= sv::keyboard::Control;
  return m;
}

bool TextEditorWindow_MapKey(int32_t code, uint8_t modifiers, sv::KeyEvent* out) {
  using sv::KeyEvent;
  out->modifiers = modifiers;
  out->character = 0;
  switch (code) {
    case KEY_SHIFT: out->type = KeyEvent::ShiftKey; return true;
    case KEY_CONTROL: out->type = KeyEvent::ControlKey; return true;
    case KEY_ALT: out->type = KeyEvent::AltKey; return true;
    case KEY_RETURN: out->type = KeyEvent::Return; return true;
    case KEY_BACK: out->type = KeyEvent::Backspace; return true;
    case KEY_DELETE: out->type = KeyEvent::Delete; return true;
    case KEY_HOME: out->type = KeyEvent::Home; return true;
    case KEY_END: out->type = KeyEvent::End; return true;
    case KEY_TAB: out->type = KeyEvent::Tab; return true;
    case KEY_ESCAPE: out->type = KeyEvent::Escape; return true;
    case KEY_LEFT: out->type = KeyEvent::Left; return true;
    case KEY_RIGHT: out->type = KeyEvent::Right; return true;
    case KEY_UP: out->type = KeyEvent::Up; return true;
    case KEY_DOWN: out->type = KeyEvent::Down; return true;
    default: break;
  }
  if (code >= 32 && code <= 255 && (modifiers & sv::keyboard::Control)) {
    out->type = KeyEvent::Character;
    out->character = uint8_t(code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code);
    return true;
  }
  return false;
}

TextStyle TextEditorWindow_StyleOf(uint32_t colour, const TextStyle& base) {
  TextStyle s = base;
  ColourFloats f = ColourWord_ToFloats(colour);
  s.red = f.red;
  s.green = f.green;
  s.blue = f.blue;
  s.alpha = f.alpha;
  return s;
}

intptr_t TextEditorWindow_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  TextEditorWindowBase* w = static_cast<TextEditorWindowBase*>(window);
  if (w->hasScrollBars()) {
    if (intptr_t answer = ScrollBar_Message(window, message, a, b, c)) return answer;
    if (!Window_IsValid(window)) return 0;
  } else if (((message == MSG_VWHEELDOWN || message == MSG_VWHEELUP) && w->scrollsVertically()) ||
             ((message == MSG_VWHEELLEFT || message == MSG_VWHEELRIGHT) && w->scrollsHorizontally())) {
    if (intptr_t answer = ScrollBar_Message(window, message, a, b, c)) return answer;
    if (!Window_IsValid(window)) return 0;
  }
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE: {
      const intptr_t answer = w->onCreate();
      // The creation text (the parameters begin with it) becomes the text.
      const string* text = reinterpret_cast<const string*>(a);
      if (answer > 0 && text && *text->c_str()) w->setText(text->c_str());
      return answer;
    }
    case MSG_SIZE:
      return w->onSize();
    case MSG_SETTEXT: {
      const string* text = reinterpret_cast<const string*>(a);
      w->setText(text ? text->c_str() : "");
      return 1;
    }
    case MSG_GETTEXT: {
      const std::string text = w->text();
      if (a) {
        string* out = reinterpret_cast<string*>(a);
        out->set(text.c_str());
        return a;
      }
      const size_t n = std::min(text.size(), size_t(TEXTWINDOW_BUFFER_SIZE - 1));
      std::memcpy(w->textBuffer, text.data(), n);
      w->textBuffer[n] = '\0';
      return reinterpret_cast<intptr_t>(w->textBuffer);
    }
    case MSG_SETFOCUS:
      return w->onFocus(a == 1, b == 1);
    case MSG_SETFONT: {
      Resource* font = reinterpret_cast<Resource*>(a);
      if (Window_FontSize(font) >= 1) return w->onSetFont(font);
      return 1;
    }
    case MSG_MOUSEMOVE: {
      sv::MouseEvent e;
      e.modifiers = TextEditorWindow_Modifiers();
      e.x = float(b);
      e.y = float(c);
      return w->onMouseMove(pointer, e);
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK: {
      sv::MouseEvent e;
      e.clickCount = message == MSG_LBUTTONDOWN ? 1 : message == MSG_LBUTTONDBLCLK ? 2 : 3;
      e.x = float(b);
      e.y = float(c);
      return w->onMouseDown(pointer, e);
    }
    case MSG_LBUTTONUP:
      return w->onMouseUp(pointer);
    case MSG_MOUSEENTER:
      return w->onMouseEnter(pointer);
    case MSG_KEYDOWN:
    case MSG_KEYUP: {
      sv::KeyEvent e;
      if (a < INT32_MIN || a > INT32_MAX) return 1;
      if (a == KEY_PRIOR || a == KEY_NEXT) {
        return message == MSG_KEYDOWN ? w->pageKey(a == KEY_PRIOR ? -1 : 1, TextEditorWindow_Modifiers()) : 1;
      }
      if (!TextEditorWindow_MapKey(int32_t(a), TextEditorWindow_Modifiers(), &e)) return 1;
      return message == MSG_KEYDOWN ? w->onKeyDown(e) : w->onKeyUp(e);
    }
    case MSG_CHAR: {
      if (a < 32 || a > 255) return 1;
      sv::KeyEvent e;
      e.type = sv::KeyEvent::Character;
      e.character = uint8_t(a);
      e.modifiers = TextEditorWindow_Modifiers();
      return w->onKeyDown(e);
    }
    default:
      return 0;
  }
}

void TextEditorWindow_Paint(WINDOW* window, int32_t width, int32_t height) {
  static_cast<TextEditorWindowBase*>(window)->onPaint(width, height);
}
