// The windows that put the text editing engine on screen: "CODEEDITOR",
// "TEXTFIELD" and "TEXTAREA". All three derive from TextEditorWindowBase
// and share one message procedure, which turns platform messages into the
// engine's KeyEvent and MouseEvent records and into calls of eighteen
// virtual operations (slots 0 to 17, in declaration order below).
//
// Each window has an editing period: it begins when the user enters the
// window (focus or press) and ends when the focus leaves or a key commits
// or cancels; the parent hears of it through MSG_CHANGE_BEGIN,
// MSG_TEXT_CHANGED, MSG_CHANGE_END and MSG_CHANGE_CANCEL with the window's
// id as a and the text (const char*) as b. The parent may run any code in
// answer, even destroy the window: after every notification the window
// checks that it still lives (by serial) before touching itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/control.h"
#include "controls/texteditor.h"

struct PointerRecord;

constexpr int32_t TEXTWINDOW_BUFFER_SIZE = 4016;

struct TextEditorWindowBase : public CONTROLWINDOW {
  // Shared so that a code editor can hand its editor (with the history
  // recorded on it) over to another window showing the same script.
  std::shared_ptr<sv::TextEditor> editor = std::make_shared<sv::TextEditor>();
  char textBuffer[TEXTWINDOW_BUFFER_SIZE] = {};
  uint32_t maxLength = 0;  // bytes; 0 unlimited
  std::string gotText;     // what the class's text getter answered last

  TextEditorWindowBase() = default;
  // Slot 0.
  ~TextEditorWindowBase() override = default;
  // Slots 1 to 17.
  virtual intptr_t onCreate() { return 0; }
  virtual intptr_t onSize() { return 0; }
  virtual intptr_t onPaint(int32_t width, int32_t height) {
    (void)width;
    (void)height;
    return 0;
  }
  virtual intptr_t onMouseDown(PointerRecord* pointer, const sv::MouseEvent& event) {
    (void)pointer;
    (void)event;
    return 0;
  }
  // Ends a press or drag on the engine.
  virtual intptr_t onMouseUp(PointerRecord* pointer);
  // Drags on the engine, keeping the caret in view.
  virtual intptr_t onMouseMove(PointerRecord* pointer, const sv::MouseEvent& event);
  // Asks for a paint (the code editor holds it while its update lock is on).
  virtual void redraw();
  virtual intptr_t onKeyDown(const sv::KeyEvent& event) {
    (void)event;
    return 0;
  }
  virtual intptr_t onFocus(bool gained, bool keep) {
    (void)gained;
    (void)keep;
    return 0;
  }
  virtual intptr_t onSetFont(Resource* font) {
    (void)font;
    return 1;
  }
  virtual intptr_t onKeyUp(const sv::KeyEvent& event);
  virtual intptr_t onMouseEnter(PointerRecord* pointer);
  virtual bool scrollsHorizontally() { return true; }
  virtual bool scrollsVertically() { return true; }
  virtual bool hasScrollBars() { return false; }
  virtual std::string text() { return editor->text(); }
  virtual void setText(const char* text) { (void)text; }
  virtual void setMaxLength(uint32_t bytes) { maxLength = bytes; }

  // Shared steps of the three classes.
  // Whether the window still lives. Static, and reading the record only
  // through checked calls: after a notification the record may be gone,
  // and no member of it may be used then.
  static bool alive(WINDOW* self, uint64_t serial);
  // Maximum length less the text kept after the selected bytes go; -1
  // when unlimited.
  int64_t remainingLength() const;
  // The text of the first selection, when not empty, to the clipboard;
  // true when the clipboard took it.
  bool copySelection();
  // The selection to the clipboard and out of the text; with nothing
  // selected, or when the clipboard did not take it, the text stays as it
  // is.
  void cutSelection();
  // Clipboard text (see clipboardText) inserted at the carets, cut to the
  // remaining length.
  void pasteClipped(int32_t bufferSize);
  // The key to the engine: 0 when it does nothing with it; a change is
  // reported unless only a modifier key moved.
  intptr_t passKey(const sv::KeyEvent& event);
  // Page Up (direction -1) or Page Down (+1), alone or with Shift: the
  // carets go up or down by the lines the window shows (with Shift the
  // selections grow); the one-line text field does nothing. 0 for other
  // modifiers (the key goes on to the windows above).
  intptr_t pageKey(int32_t direction, uint8_t modifiers);
  // Reports an edit to the parent; false when the window did not survive.
  virtual bool changed() { return true; }
  // Control+C, V, X and A (Control alone) of the text field and the text
  // area: copy, paste (pasteFromClipboard), cut, and select all with the
  // caret brought into view (showCaret). False for any other key, these
  // letters with Shift or Alt too.
  bool clipboardKey(const sv::KeyEvent& event);
  virtual void pasteFromClipboard() { pasteClipped(4096); }
  virtual void showCaret() { scrollToCaretVertically(); }
  // The text held in gotText as the class's C-string getters answer it:
  // valid until the next call on the window.
  const char* heldText() {
    gotText = text();
    return gotText.c_str();
  }
  // Clipboard text (up to bufferSize - 1 bytes; a NUL ends it).
  std::string clipboardText(int32_t bufferSize) const;
  // Whether the key inserts text (a Character without Control, Return
  // without modifiers or with Shift only, Tab without modifiers).
  static bool insertsText(const sv::KeyEvent& event);
  // Sends (message, id, text, c) to the parent; false when the window did
  // not survive it.
  bool notify(uint32_t message, intptr_t c = 0);
  // Pointer press and drag on the engine, the coordinate along the
  // scrolling axis shifted by the scroll offset.
  void pressEditor(PointerRecord* pointer, sv::MouseEvent event);
  bool dragEditor(PointerRecord* pointer, sv::MouseEvent event);
  bool hasCapture(PointerRecord* pointer);
  // Scrolls so that the last caret shows: vertically (code editor, text
  // area) or horizontally (text field).
  void scrollToCaretVertically();
  void scrollToCaretHorizontally();
  // The caret colour the layout draws with.
  void setCaretColour(float red, float green, float blue, float alpha);
  // The engine's layout with the window's caret colour.
  const DecoratedLayout& layout();

 private:
  float caret_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The shared message procedure and paint procedure of the three classes.
intptr_t TextEditorWindow_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void TextEditorWindow_Paint(WINDOW* window, int32_t width, int32_t height);
// Platform key code to a KeyEvent (type, character); false for keys that
// send nothing (Insert, the function keys, plain letters ...). The page
// keys go to TextEditorWindowBase::pageKey instead.
bool TextEditorWindow_MapKey(int32_t code, uint8_t modifiers, sv::KeyEvent* out);
// The platform's modifier keys as the engine's bits (1 Shift, 2 Alt, 4
// Control).
uint8_t TextEditorWindow_Modifiers();
// A colour word as the engine's colour.
TextStyle TextEditorWindow_StyleOf(uint32_t colour, const TextStyle& base);
