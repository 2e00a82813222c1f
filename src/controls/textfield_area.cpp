// "TEXTAREA": several lines of plain text.
#include <algorithm>
#include <cmath>

#include "controls/textfield.h"
#include "graphics/render.h"
#include "graphics/text_hooks.h"
#include "platform/permanent.h"

using namespace svPomelBridge;

namespace {

struct TextAreaPrototype : public TEXTAREAWINDOW {
  TextAreaPrototype() {
    Control_InitPrototype(this, "TEXTAREA", Control_CreateRecord<TEXTAREAWINDOW>, TextEditorWindow_Message,
                          TextEditorWindow_Paint);
  }
};
PERMANENT<TextAreaPrototype> g_prototype;

TEXTAREAWINDOW* AsArea(WINDOW* window) { return Control_As<TEXTAREAWINDOW>(window, TEXTAREA_TAG); }

// Tall enough for any text an area holds, small enough that floats keep
// whole pixels across it.
constexpr float kMeasureHeight = 16777216.0f;

}  // namespace

void TEXTAREAWINDOW::updateLayout() {
  if (scrollable) {
    Window_SetClientLayout(this, 8, 8, Window_GetScrollBarSize(this) + 8, 0, LAYOUT_STRETCH);
    const Rect& c = clientRect;
    // Measure the text in a tall box, then give it a box of its own height
    // (at least the client's): middle and bottom alignments then place
    // glyphs near the client area, where floats have pixel precision.
    editor->setBounds(float(c.x), float(c.y), float(c.width), kMeasureHeight);
    const double textHeight = double(layout().layout.bounds.height);
    const double boxHeight = std::max(double(c.height), std::ceil(textHeight));
    editor->setBounds(float(c.x), float(c.y), float(c.width), float(boxHeight));
    const double h = double(c.y) + std::ceil(textHeight) + clientLayout.height;
    const int32_t height = h >= 2147483647.0 ? INT32_MAX : h < 1.0 ? 1 : int32_t(h);
    if (height != contentHeight) Window_SetContentSize(this, 0, height);
  } else {
    Window_SetClientLayout(this, 8, 8, 8, 8, LAYOUT_STRETCH);
    const Rect& c = clientRect;
    editor->setBounds(float(c.x), float(c.y), float(c.width), float(c.height));
    if (contentHeight != 0) Window_SetContentSize(this, 0, 0);
  }
}

intptr_t TEXTAREAWINDOW::onCreate() {
  editor->setFont(FontPreset_ui(14));
  editor->setHorizontalAlignment(0);
  editor->setVerticalAlignment(0);
  editor->setTruncationMode(2);
  TextStyle style = editor->spanStyle();
  style.red = style.green = style.blue = 0.04f;
  style.alpha = 1.0f;
  editor->setSpanStyle(style);
  setCaretColour(0.0f, 0.0f, 0.0f, 1.0f);
  updateLayout();
  return 1;
}

intptr_t TEXTAREAWINDOW::onSize() {
  updateLayout();
  scrollToCaretVertically();
  return 0;
}

intptr_t TEXTAREAWINDOW::onPaint(int32_t w, int32_t h) {
  RenderDriver* d = Render_Driver();
  d->fillRoundRect(0, 0, w, h, 4, background);
  // Only the lines in view are laid out and drawn; caret scrolling and the
  // other callers keep the whole text's layout.
  editor->setVisibleBand(float(scrollY), float(scrollY) + float(Window_GetVisibleHeight(this)));
  d->drawTextLayout(&layout(), 0, -scrollY);
  editor->clearVisibleBand();
  ScrollBar_Paint(this, w, h);
  return 1;
}

intptr_t TEXTAREAWINDOW::onFocus(bool gained, bool keep) {
  if (gained && !keep && !editing) {
    startText = editor->text();
    editing = 1;
    // Entered from the keyboard: without a caret the keys would have
    // nowhere to go, so one waits at the end of the text.
    if (editor->selections().empty()) {
      const int64_t end = int64_t(startText.size());
      TextSelection caret;
      caret.anchor = end <= 0 ? TextPosition{0, 0} : TextPosition{int32_t(std::min<int64_t>(end - 1, INT32_MAX - 1)), 1};
      caret.caret = caret.anchor;
      editor->setSelections({caret});
    }
    Window_Redraw(this);
  } else if (!gained && editing) {
    endEditing();
  }
  return 0;
}

void TEXTAREAWINDOW::endEditing() {
  editing = 0;
  if (sv::UndoManager* undo = editor->undoManager()) undo->clear();
  editor->deselectAll();
  Window_ReleaseCaptures(this);
  Window_Redraw(this);
  notify(editor->text() == startText ? MSG_CHANGE_CANCEL : MSG_CHANGE_END);
}

bool TEXTAREAWINDOW::changed() {
  updateLayout();
  scrollToCaretVertically();
  Window_Redraw(this);
  return notify(MSG_TEXT_CHANGED, 0);
}

intptr_t TEXTAREAWINDOW::onMouseDown(PointerRecord* pointer, const sv::MouseEvent& event) {
  if (!Window_IsEnabled(this)) return 0;
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  if (!editing) {
    startText = editor->text();
    editing = 1;
    if (sv::UndoManager* undo = editor->undoManager()) undo->clear();
    Window_SetFocus(this, 0);
    if (!alive(self, serial)) return 1;
  }
  pressEditor(pointer, event);
  scrollToCaretVertically();
  Window_Redraw(this);
  notify(MSG_CHANGE_BEGIN);
  return 1;
}

intptr_t TEXTAREAWINDOW::onKeyDown(const sv::KeyEvent& event) {
  using sv::KeyEvent;
  if (!Window_IsEnabled(this)) return 0;
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  const bool control = (event.modifiers & sv::keyboard::Control) != 0;
  if (event.type == KeyEvent::Escape || (event.type == KeyEvent::Return && control)) {
    if (editing) endEditing();
    if (alive(self, serial) && Window_GetFocus() == this) Window_SetFocus(nullptr, 0);
    return 1;
  }
  if (insertsText(event) && remainingLength() == 0) return 1;
  if (clipboardKey(event)) return 1;
  return passKey(event);
}

void TEXTAREAWINDOW::setText(const char* text) {
  std::string next = text ? text : "";
  if (maxLength > 0 && next.size() > maxLength) next.resize(maxLength);
  if (next == editor->text()) return;
  editor->setText(next);
  updateLayout();
  scrollToCaretVertically();
  Window_Redraw(this);
}

void TEXTAREAWINDOW::setMaxLength(uint32_t bytes) {
  maxLength = bytes;
  setText(editor->text().c_str());
}

// ---------------------------------------------------------------------------

int32_t TextArea_RegisterClass() { return Window_RegisterClass(&*g_prototype, TEXTAREA_TAG); }

int32_t TextArea_SetText(WINDOW* window, const char* text) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  w->setText(text);
  return 1;
}

const char* TextArea_GetText(WINDOW* window) {
  TEXTAREAWINDOW* w = AsArea(window);
  return w ? w->heldText() : "";
}

int32_t TextArea_SetMaxLength(WINDOW* window, int32_t bytes) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  w->setMaxLength(bytes < 0 ? 0u : uint32_t(bytes));
  return 1;
}

int32_t TextArea_SetFontSize(WINDOW* window, int32_t points) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w || points < 1) return 0;
  FontDescriptor font = w->editor->font();
  font.size = points;
  w->editor->setFont(font);
  w->updateLayout();
  w->scrollToCaretVertically();
  Window_Redraw(w);
  return 1;
}

int32_t TextArea_SetBackgroundColour(WINDOW* window, uint32_t colour) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  w->background = colour;
  Window_Redraw(w);
  return 1;
}

int32_t TextArea_SetScrollable(WINDOW* window, int32_t scrollable) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  const uint8_t on = scrollable ? 1 : 0;
  if (on == w->scrollable) return 1;
  w->scrollable = on;
  w->updateLayout();
  Window_Redraw(w);
  return 1;
}

int32_t TextArea_SetAlignment(WINDOW* window, uint32_t packed) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  w->editor->setHorizontalAlignment(TextAlignment_Horizontal(uint8_t(packed)));
  w->editor->setVerticalAlignment(TextAlignment_Vertical(uint8_t(packed)));
  w->updateLayout();
  Window_Redraw(w);
  return 1;
}

uint32_t TextArea_GetAlignment(WINDOW* window) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  return TextAlignment_Pack(w->editor->horizontalAlignment(), w->editor->verticalAlignment());
}

int32_t TextArea_SetOptions(WINDOW* window, uint32_t options) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  w->editor->setTruncationMode(TextLayoutFlags_Truncation(options));
  w->editor->setWrapMode(TextLayoutFlags_Wrap(options));
  w->updateLayout();
  Window_Redraw(w);
  return 1;
}

uint32_t TextArea_GetOptions(WINDOW* window) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  return TextLayoutFlags_Pack(w->editor->wrapMode(), w->editor->truncationMode());
}

int32_t TextArea_SetTextColor(WINDOW* window, uint32_t colour) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  const TextStyle style = TextEditorWindow_StyleOf(colour, w->editor->spanStyle());
  w->editor->setSpanStyle(style);
  w->setCaretColour(style.red, style.green, style.blue, style.alpha);
  Window_Redraw(w);
  return 1;
}

int32_t TextArea_Clear(WINDOW* window) {
  TEXTAREAWINDOW* w = AsArea(window);
  if (!w) return 0;
  w->editor->clear();
  if (sv::UndoManager* undo = w->editor->undoManager()) undo->clear();
  w->updateLayout();
  w->scrollToCaretVertically();
  Window_Redraw(w);
  return 1;
}
