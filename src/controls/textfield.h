// "TEXTFIELD": one line of text for names, values and expressions, with a
// hint shown while it is empty; it selects its whole text when it gets the
// focus and ends its editing period on Return, Tab, Shift+Tab, Escape or
// focus loss, reporting the reason (0 Escape, 1 focus lost, 2 Return,
// 3 Tab, 4 Shift+Tab) as c of MSG_CHANGE_END / MSG_CHANGE_CANCEL.
//
// "TEXTAREA": several lines of plain text on a grey rounded background,
// scrollable or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/texteditor_window.h"
#include "graphics/label.h"

constexpr int32_t TEXTFIELD_END_ESCAPE = 0;
constexpr int32_t TEXTFIELD_END_FOCUS = 1;
constexpr int32_t TEXTFIELD_END_RETURN = 2;
constexpr int32_t TEXTFIELD_END_TAB = 3;
constexpr int32_t TEXTFIELD_END_SHIFT_TAB = 4;

struct TEXTFIELDWINDOW : public TextEditorWindowBase {
  uint8_t editing = 0;
  std::string startText;  // the text when the editing period began
  uint32_t background = 0x696969;
  svPomelBridge::LabelView hintLabel;  // the hint text shown while the field is empty

  intptr_t onCreate() override;
  intptr_t onSize() override;
  intptr_t onPaint(int32_t width, int32_t height) override;
  intptr_t onMouseDown(PointerRecord* pointer, const sv::MouseEvent& event) override;
  intptr_t onKeyDown(const sv::KeyEvent& event) override;
  intptr_t onFocus(bool gained, bool keep) override;
  intptr_t onSetFont(Resource* font) override;
  bool scrollsVertically() override { return false; }
  void setText(const char* text) override;
  void setMaxLength(uint32_t bytes) override;
  // Pastes all of the clipboard's text, tabs and line breaks as spaces, or
  // nothing when it does not fit.
  void pasteFromClipboard() override;
  void showCaret() override { scrollToCaretHorizontally(); }

  // Editor bounds for the state: while editing as wide as the text needs
  // (at least the client width) so the line scrolls instead of being cut.
  void updateBounds();
  void updateContentWidth();
  void applyTextColour();
  void setFontSize(int32_t points);
  void beginEditing();
  void endEditing(int32_t reason);
  // Bounds, content width, scroll, redraw, MSG_TEXT_CHANGED; false when the
  // window did not survive it.
  bool changed() override;
  // Tabs, carriage returns and line feeds become spaces.
  static std::string filterText(const std::string& text);
};

struct TEXTAREAWINDOW : public TextEditorWindowBase {
  uint32_t background = 0x808080;
  uint8_t editing = 0;
  uint8_t scrollable = 1;
  std::string startText;

  intptr_t onCreate() override;
  intptr_t onSize() override;
  intptr_t onPaint(int32_t width, int32_t height) override;
  intptr_t onMouseDown(PointerRecord* pointer, const sv::MouseEvent& event) override;
  intptr_t onKeyDown(const sv::KeyEvent& event) override;
  intptr_t onFocus(bool gained, bool keep) override;
  bool hasScrollBars() override { return true; }
  void setText(const char* text) override;
  void setMaxLength(uint32_t bytes) override;

  void updateLayout();
  void endEditing();
  bool changed() override;
};

int32_t TextField_RegisterClass();
int32_t TextArea_RegisterClass();

int32_t TextArea_SetText(WINDOW* window, const char* text);
// The text, or "" for another window; valid until the next call on it.
const char* TextArea_GetText(WINDOW* window);
int32_t TextArea_SetMaxLength(WINDOW* window, int32_t bytes);
int32_t TextArea_SetFontSize(WINDOW* window, int32_t points);
int32_t TextArea_SetBackgroundColour(WINDOW* window, uint32_t colour);
int32_t TextArea_SetScrollable(WINDOW* window, int32_t scrollable);
int32_t TextArea_SetAlignment(WINDOW* window, uint32_t packed);
uint32_t TextArea_GetAlignment(WINDOW* window);
// The editor's wrap and truncation modes from / as a label option word
// (TextLayoutFlags_Pack).
int32_t TextArea_SetOptions(WINDOW* window, uint32_t options);
uint32_t TextArea_GetOptions(WINDOW* window);
// The default text colour and the caret's colour from a colour word.
int32_t TextArea_SetTextColor(WINDOW* window, uint32_t colour);
// Empties the text and its undo history.
int32_t TextArea_Clear(WINDOW* window);

int32_t TextField_SetText(WINDOW* window, const char* text);
const char* TextField_GetText(WINDOW* window);
int32_t TextField_SetInt(WINDOW* window, int32_t value);
// Fixed notation with decimals clamped to 0..9, never localised.
int32_t TextField_SetFloat(WINDOW* window, double value, int32_t decimals);
int32_t TextField_SetMaxLength(WINDOW* window, int32_t bytes);
int32_t TextField_SetBackgroundColour(WINDOW* window, uint32_t colour);
int32_t TextField_SetTextColor(WINDOW* window, uint32_t colour);
int32_t TextField_SetHintText(WINDOW* window, const char* text);
const char* TextField_GetHintText(WINDOW* window);
int32_t TextField_SetAlignment(WINDOW* window, uint32_t packed);
// The hint text's colour word.
int32_t TextField_SetHintColor(WINDOW* window, uint32_t colour);
// The text's and the hint's size in points.
int32_t TextField_SetFontSize(WINDOW* window, int32_t points);
// The visible, enabled text fields under window, depth first, descending
// only into visible, enabled windows.
std::vector<WINDOW*> TextField_CollectFocusable(WINDOW* window);
// The focus to the field after (before) the focus window, wrapping; the
// window that got the focus, or null.
WINDOW* TextField_FocusNext(WINDOW* window);
WINDOW* TextField_FocusPrevious(WINDOW* window);
// What a parent does after a text field under container reported the end
// of its editing period (MSG_CHANGE_END or MSG_CHANGE_CANCEL) with reason:
// Tab moves the focus on to the next text field under container,
// Shift+Tab to the previous one, so that the user types on there; any
// other reason moves nothing. The window that got the focus, or null.
WINDOW* TextField_FocusAfterEnd(WINDOW* container, intptr_t reason);
// The text field or text area inside container that holds the keyboard
// focus gives it up, so it ends its editing period as leaving it does
// (MSG_CHANGE_END with reason 1 when its text changed): what was typed is
// applied by the container's handler before the caller goes on. Nothing
// happens when the focus is elsewhere. 1 when container still lives
// afterwards.
int32_t TextField_CommitFocused(WINDOW* container);
