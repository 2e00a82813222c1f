#include "controls/textfield.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "graphics/render.h"
#include "graphics/text_hooks.h"
#include "platform/permanent.h"
#include "platform/saturate.h"

using namespace svPomelBridge;

namespace {

struct TextFieldPrototype : public TEXTFIELDWINDOW {
  TextFieldPrototype() {
    Control_InitPrototype(this, "TEXTFIELD", Control_CreateRecord<TEXTFIELDWINDOW>, TextEditorWindow_Message,
                          TextEditorWindow_Paint);
  }
};
PERMANENT<TextFieldPrototype> g_prototype;

TEXTFIELDWINDOW* AsField(WINDOW* window) { return Control_As<TEXTFIELDWINDOW>(window, TEXTFIELD_TAG); }

// A box wide enough for any line a field holds, yet small enough that
// floats keep whole pixels across it.
constexpr float kMeasureWidth = 16777216.0f;

int32_t CeilToInt(double v) { return Math_FloatToInt(std::ceil(v)); }

uint8_t PackedOf(const sv::TextEditor& editor) {
  return TextAlignment_Pack(editor.horizontalAlignment(), editor.verticalAlignment());
}

std::string CutTo(std::string text, uint32_t maxLength) {
  if (maxLength > 0 && text.size() > maxLength) text.resize(maxLength);
  return text;
}

}  // namespace

std::string TEXTFIELDWINDOW::filterText(const std::string& text) {
  std::string out = text;
  for (char& ch : out) {
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  }
  return out;
}

void TEXTFIELDWINDOW::updateBounds() {
  const Rect& c = clientRect;
  if (!editing) {
    editor->setBounds(float(c.x), float(c.y), float(c.width), float(c.height));
    return;
  }
  if (editor->horizontalAlignment() == 1) {
    editor->setBounds(float(c.x), float(c.y), float(c.width), float(c.height));
    return;
  }
  // Measure the line in a wide box, then give it a box of its own width
  // (at least the client's), so right-aligned glyphs stay near the client
  // area where floats have pixel precision.
  editor->setBounds(float(c.x), float(c.y), kMeasureWidth, float(c.height));
  const double natural = double(layout().layout.bounds.width) + 2.0;
  const double width = std::max(double(c.width), std::ceil(natural));
  editor->setBounds(float(c.x), float(c.y), float(width), float(c.height));
}

void TEXTFIELDWINDOW::updateContentWidth() {
  const double textWidth = double(layout().layout.bounds.width);
  int64_t width = int64_t(clientRect.x) + CeilToInt(textWidth) + clientLayout.width;
  width = std::max<int64_t>(width, clientRect.width);
  width = std::clamp<int64_t>(width, 1, INT32_MAX);
  if (int32_t(width) != contentWidth) Window_SetContentSize(this, int32_t(width), 1);
}

void TEXTFIELDWINDOW::applyTextColour() {
  const TextStyle style = TextEditorWindow_StyleOf(Window_GetColor(this), editor->spanStyle());
  editor->setSpanStyle(style);
  setCaretColour(style.red, style.green, style.blue, style.alpha);
}

intptr_t TEXTFIELDWINDOW::onCreate() {
  Window_SetClientLayout(this, 6, 0, 6, 0, LAYOUT_STRETCH);
  int32_t size = Window_FontSize(Window_GetFont(this));
  if (size < 1) size = 12;
  editor->setFont(FontPreset_ui(size));
  updateBounds();
  editor->setTruncationMode(2);
  editor->setVerticalAlignment(1);
  editor->setHorizontalAlignment(0);
  editor->setWrapMode(0);
  applyTextColour();
  hintLabel = LabelView_Create();
  LabelView_SetBounds(hintLabel, clientRect.x, clientRect.y, clientRect.width, clientRect.height);
  LabelView_SetFontSize(hintLabel, size);
  LabelView_SetPackedAlignment(hintLabel, PackedOf(*editor));
  LabelView_SetLayoutFlags(hintLabel, 4);
  LabelView_SetPackedColor(hintLabel, 0x505050);
  updateContentWidth();
  return 1;
}

intptr_t TEXTFIELDWINDOW::onSize() {
  updateBounds();
  LabelView_SetBounds(hintLabel, clientRect.x, clientRect.y, clientRect.width, clientRect.height);
  updateContentWidth();
  scrollToCaretHorizontally();
  return 0;
}

intptr_t TEXTFIELDWINDOW::onPaint(int32_t w, int32_t h) {
  applyTextColour();
  RenderDriver* d = Render_Driver();
  const bool empty = editor->text().empty();
  const bool hasHint = !LabelView_GetText(hintLabel).empty();
  if (Window_IsEnabled(this)) {
    d->fillRoundRect(0, 1, w, h - 1, 3, background);
    if (empty && hasHint) LabelView_Draw(hintLabel, 0, 0);
    d->drawTextLayout(&layout(), -scrollX, 0);
    return 1;
  }
  d->fillRoundRect(0, 1, w, h - 1, 3, 0x5A5A5A);
  if (empty) {
    if (hasHint) LabelView_Draw(hintLabel, 0, 0);
    return 1;
  }
  DecoratedLayout grey = layout();
  grey.defaultStyle.red = grey.defaultStyle.green = grey.defaultStyle.blue = 0.3f;
  grey.defaultStyle.alpha = 1.0f;
  d->drawTextLayout(&grey, -scrollX, 0);
  return 1;
}

void TEXTFIELDWINDOW::beginEditing() {
  startText = editor->text();
  editing = 1;
  editor->setTruncationMode(0);
  updateBounds();
}

intptr_t TEXTFIELDWINDOW::onFocus(bool gained, bool keep) {
  if (gained && !keep && !editing) {
    beginEditing();
    editor->selectAll();
    updateContentWidth();
    scrollToCaretHorizontally();
    Window_Redraw(this);
    notify(MSG_CHANGE_BEGIN);
  } else if (!gained && editing) {
    endEditing(TEXTFIELD_END_FOCUS);
  }
  return 0;
}

void TEXTFIELDWINDOW::endEditing(int32_t reason) {
  if (!editing) return;
  editing = 0;
  updateBounds();
  editor->setTruncationMode(2);
  if (sv::UndoManager* undo = editor->undoManager()) undo->clear();
  editor->deselectAll();
  Window_ReleaseCaptures(this);
  updateContentWidth();
  Window_ScrollTo(this, 0, 0);
  Window_Redraw(this);
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  const uint32_t message = editor->text() == startText ? MSG_CHANGE_CANCEL : MSG_CHANGE_END;
  if (!notify(message, reason)) return;
  // A parent that moved the focus on to this same field (the only one it
  // holds) began a new period here: the field keeps the focus then.
  if (alive(self, serial) && !editing && Window_GetFocus() == this) Window_SetFocus(nullptr, 0);
}

bool TEXTFIELDWINDOW::changed() {
  updateBounds();
  updateContentWidth();
  scrollToCaretHorizontally();
  Window_Redraw(this);
  return notify(MSG_TEXT_CHANGED, 0);
}

intptr_t TEXTFIELDWINDOW::onMouseDown(PointerRecord* pointer, const sv::MouseEvent& event) {
  if (!Window_IsEnabled(this)) return 0;
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  if (!editing) {
    beginEditing();
    Window_SetFocus(this, 1);
    if (!alive(self, serial)) return 1;
    if (!editing) return 1;  // the focus change ended the period again
    pressEditor(pointer, event);
    updateContentWidth();
    scrollToCaretHorizontally();
    Window_Redraw(this);
    notify(MSG_CHANGE_BEGIN);
    return 1;
  }
  if (event.clickCount >= 2) {
    Pointer_Capture(pointer, this);
    editor->selectAll();
  } else {
    pressEditor(pointer, event);
  }
  scrollToCaretHorizontally();
  Window_Redraw(this);
  return 1;
}

intptr_t TEXTFIELDWINDOW::onKeyDown(const sv::KeyEvent& event) {
  using sv::KeyEvent;
  if (!Window_IsEnabled(this) || Window_GetFocus() != this) return 0;
  // The committing keys first: a full field still ends its period.
  if (event.type == KeyEvent::Escape) {
    editor->setText(startText);
    updateBounds();
    updateContentWidth();
    endEditing(TEXTFIELD_END_ESCAPE);
    return 1;
  }
  if (event.type == KeyEvent::Return) {
    endEditing(TEXTFIELD_END_RETURN);
    return 1;
  }
  if (event.type == KeyEvent::Tab) {
    endEditing((event.modifiers & sv::keyboard::Shift) ? TEXTFIELD_END_SHIFT_TAB : TEXTFIELD_END_TAB);
    return 1;
  }
  if (insertsText(event) && remainingLength() == 0) return 1;
  if (clipboardKey(event)) return 1;
  return passKey(event);
}

void TEXTFIELDWINDOW::pasteFromClipboard() {
  const std::string pasted = filterText(clipboardText(4096));
  if (pasted.empty()) return;
  const int64_t room = remainingLength();
  if (room >= 0 && int64_t(pasted.size()) > room) return;  // all or nothing
  if (editor->insertText(pasted)) changed();
}

void TEXTFIELDWINDOW::setText(const char* text) {
  const std::string next = CutTo(filterText(text ? text : ""), maxLength);
  if (next != editor->text()) editor->setText(next);
  updateBounds();
  updateContentWidth();
  scrollToCaretHorizontally();
  Window_Redraw(this);
}

void TEXTFIELDWINDOW::setMaxLength(uint32_t bytes) {
  maxLength = bytes;
  setText(editor->text().c_str());
}

void TEXTFIELDWINDOW::setFontSize(int32_t points) {
  if (points < 1) return;
  editor->setFont(FontPreset_ui(points));
  LabelView_SetFontSize(hintLabel, points);
  updateBounds();
  updateContentWidth();
  scrollToCaretHorizontally();
  Window_Redraw(this);
}

intptr_t TEXTFIELDWINDOW::onSetFont(Resource* font) {
  setFontSize(Window_FontSize(font));
  return 1;
}

// ---------------------------------------------------------------------------

int32_t TextField_RegisterClass() { return Window_RegisterClass(&*g_prototype, TEXTFIELD_TAG); }

int32_t TextField_SetText(WINDOW* window, const char* text) {
  TEXTFIELDWINDOW* w = AsField(window);
  if (!w) return 0;
  w->setText(text);
  return 1;
}

const char* TextField_GetText(WINDOW* window) {
  TEXTFIELDWINDOW* w = AsField(window);
  return w ? w->heldText() : "";
}

int32_t TextField_SetInt(WINDOW* window, int32_t value) {
  char buffer[16];
  std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
  *r.ptr = '\0';
  return TextField_SetText(window, buffer);
}

int32_t TextField_SetFloat(WINDOW* window, double value, int32_t decimals) {
  if (!AsField(window)) return 0;
  decimals = std::clamp(decimals, 0, 9);
  char buffer[400];
  std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return 0;
  *r.ptr = '\0';
  return TextField_SetText(window, buffer);
}

int32_t TextField_SetMaxLength(WINDOW* window, int32_t bytes) {
  TEXTFIELDWINDOW* w = AsField(window);
  if (!w) return 0;
  w->setMaxLength(bytes < 0 ? 0u : uint32_t(bytes));
  return 1;
}

int32_t TextField_SetBackgroundColour(WINDOW* window, uint32_t colour) {
  TEXTFIELDWINDOW* w = AsField(window);
  if (!w) return 0;
  w->background = colour;
  Window_Redraw(w);
  return 1;
}

int32_t TextField_SetTextColor(WINDOW* window, uint32_t colour) {
  TEXTFIELDWINDOW* w = AsField(window);
  if (!w) return 0;
  Window_SetColor(w, colour);
  w->applyTextColour();
  Window_Redraw(w);
  return 1;
}

int32_t TextField_SetHintText(WINDOW* window, const char* text) {
  TEXTFIELDWINDOW* w = AsField(window);
  if (!w) return 0;
  LabelView_SetText(w->hintLabel, text);
  Window_Redraw(w);
  return 1;
}

const char* TextField_GetHintText(WINDOW* window) {
  TEXTFIELDWINDOW* w = AsField(window);
  return w ? LabelView_GetText(w->hintLabel).c_str() : "";
}

int32_t TextField_SetHintColor(WINDOW* window, uint32_t colour) {
  TEXTFIELDWINDOW* w = AsField(window);
  if (!w) return 0;
  LabelView_SetPackedColor(w->hintLabel, colour);
  Window_Redraw(w);
  return 1;
}

int32_t TextField_SetFontSize(WINDOW* window, int32_t points) {
  TEXTFIELDWINDOW* w = AsField(window);
  if (!w) return 0;
  w->setFontSize(points);
  return 1;
}

int32_t TextField_SetAlignment(WINDOW* window, uint32_t packed) {
  TEXTFIELDWINDOW* w = AsField(window);
  if (!w) return 0;
  const uint32_t h = packed & 0x30;
  w->editor->setHorizontalAlignment(h == 0x30 ? 1 : h == 0x20 ? 2 : 0);
  LabelView_SetPackedAlignment(w->hintLabel, PackedOf(*w->editor));
  w->updateBounds();
  w->updateContentWidth();
  w->scrollToCaretHorizontally();
  Window_Redraw(w);
  return 1;
}

int32_t TextField_CommitFocused(WINDOW* container) {
  if (!Window_IsValid(container)) return 0;
  WINDOW* focus = Window_GetFocus();
  const bool field = Window_AsClass(focus, TEXTFIELD_TAG) || Window_AsClass(focus, TEXTAREA_TAG);
  if (!field || focus == container || !Window_IsDescendant(container, focus)) return 1;
  const uint64_t serial = Window_GetSerial(container);
  Window_SetFocus(nullptr, 0);
  return Window_IsAlive(container, serial) ? 1 : 0;
}

namespace {

void Collect(WINDOW* window, std::vector<WINDOW*>& out) {
  for (WINDOW* c = window->first; c; c = c->next) {
    if (!Window_IsVisible(c) || !Window_IsEnabled(c)) continue;
    if (AsField(c)) out.push_back(c);
    Collect(c, out);
  }
}

// Scrolls the scrolled windows that hold the field, up to and including
// `upTo`, so that the field shows in each (its top first when it is taller
// than the view): Tab to a field below the visible part of a panel brings
// it into view.
void ScrollIntoView(WINDOW* field, WINDOW* upTo) {
  const uint64_t serial = Window_GetSerial(field);
  for (WINDOW* a = field->owner; a && Window_IsAlive(field, serial); a = a->owner) {
    if (a->flags & WF_VSCROLL) {
      const float zoom = a->zoom > 0.0f ? a->zoom : 1.0f;
      // The field's place in the view of a's client area, in a's units.
      const int64_t top = int64_t(field->originY) - a->originY - a->clientRect.y;
      const int64_t bottom = top + field->rect.height;
      const int64_t view = int64_t(float(Window_GetVisibleHeight(a) - a->clientRect.y) / zoom);
      int64_t shift = 0;
      if (top < 0 || bottom - top > view) {
        shift = top;
      } else if (bottom > view) {
        shift = bottom - view;
      }
      if (shift != 0) Window_SetScrollY(a, Math_SaturateInt(int64_t(a->scrollY) + int64_t(float(shift) * zoom)));
    }
    if (a == upTo) break;
  }
}

WINDOW* FocusStep(WINDOW* window, int direction) {
  std::vector<WINDOW*> list = TextField_CollectFocusable(window);
  if (list.empty()) return nullptr;
  const int64_t n = int64_t(list.size());
  auto at = std::find(list.begin(), list.end(), Window_GetFocus());
  int64_t index;
  if (at == list.end()) {
    index = direction > 0 ? 0 : n - 1;
  } else {
    index = ((at - list.begin()) + direction + n) % n;
  }
  WINDOW* target = list[size_t(index)];
  if (target == Window_GetFocus()) {
    // The focus stays on the field it is on (the only one under window):
    // a field whose period has just ended begins a new one, its text
    // selected, as a field the focus comes to does, so that what is typed
    // next still lands in it.
    const uint64_t serial = Window_GetSerial(target);
    if (TEXTFIELDWINDOW* field = AsField(target)) field->onFocus(true, false);
    if (!Window_IsAlive(target, serial) || Window_GetFocus() != target) return nullptr;
  } else if (Window_SetFocus(target, 0) != target) {
    return nullptr;
  }
  ScrollIntoView(target, window);
  return target;
}

}  // namespace

std::vector<WINDOW*> TextField_CollectFocusable(WINDOW* window) {
  std::vector<WINDOW*> out;
  if (Window_IsValid(window)) Collect(window, out);
  return out;
}

WINDOW* TextField_FocusNext(WINDOW* window) { return FocusStep(window, 1); }
WINDOW* TextField_FocusPrevious(WINDOW* window) { return FocusStep(window, -1); }

WINDOW* TextField_FocusAfterEnd(WINDOW* container, intptr_t reason) {
  if (reason == TEXTFIELD_END_TAB) return TextField_FocusNext(container);
  if (reason == TEXTFIELD_END_SHIFT_TAB) return TextField_FocusPrevious(container);
  return nullptr;
}
