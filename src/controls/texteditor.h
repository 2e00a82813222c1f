// The plain-text editing engine behind the text field, text area and code
// editor windows: one byte string (CP1252, one character per byte), an
// ordered list of selections (any number of carets, each possibly with a
// selected range), the laid-out and decorated text, a per-character style
// store and an undo manager. It draws nothing and reads no device: the host
// window turns platform messages into KeyEvent and MouseEvent records,
// calls the operations, and draws the DecoratedLayout that updateLayout
// answers.
//
// It never reports errors: out-of-range positions are clamped and
// operations answer false when they change nothing. User-interface thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/undo_manager.h"
#include "graphics/text_hooks.h"
#include "graphics/text_layout.h"

namespace sv {

struct StyleRun;

namespace keyboard {
// 1 Shift, 2 Alt, 4 Control, 8 a fourth modifier the platform never sets.
using KeyModifierSet = uint8_t;
enum : uint8_t { Shift = 1, Alt = 2, Control = 4, Fourth = 8 };
}  // namespace keyboard

class TextEditor;

// One replaced range.
struct TextChange {
  uint32_t position = 0;
  std::string oldText;
  std::string newText;
};

// Told of text and selection changes; held weakly by the editor.
class TextEditorOwner {
 public:
  virtual ~TextEditorOwner() = default;
  virtual void textChanged(TextEditor* editor, const std::vector<TextChange>& changes) = 0;
  virtual void selectionChanged(TextEditor* editor) = 0;
};

struct KeyEvent {
  enum Type : int32_t {
    Character = 0,
    ControlKey = 1,
    ShiftKey = 3,
    AltKey = 4,
    Left = 5,
    Right = 6,
    Up = 7,
    Down = 8,
    Return = 9,
    Escape = 10,
    Tab = 11,
    Backspace = 12,
    Delete = 13,  // erases forward
    Home = 14,    // line start; with Control the text's start
    End = 15,     // line end; with Control the text's end
  };
  int32_t type = Character;
  uint8_t character = 0;
  keyboard::KeyModifierSet modifiers = 0;
};

struct MouseEvent {
  int32_t button = 1;
  int32_t clickCount = 1;
  keyboard::KeyModifierSet modifiers = 0;
  float x = 0.0f;
  float y = 0.0f;
};

// Same count and, index by index, the same anchor and caret offsets.
bool Selections_Equal(const std::vector<TextSelection>& a, const std::vector<TextSelection>& b);

// Word boundaries of a byte text: the nearest boundary after offset (the
// size when none) and before it (0 when none).
uint32_t TextEditor_nextWordBoundary(const std::string& text, uint32_t offset);
uint32_t TextEditor_previousWordBoundary(const std::string& text, uint32_t offset);
// 0 word (ASCII letter, digit, '_'), 1 blank (tab, space), 2 other,
// 3 line break (line feed, carriage return).
int TextEditor_charClass(uint8_t byte);

// What the drawable layout holds while a visible band is in use.
struct TextBandInfo {
  bool active = false;     // false: the layout holds the whole text
  uint32_t firstByte = 0;  // text offset of the layout's first glyph
  uint32_t endByte = 0;    // one past the text offset of its last glyph
  uint64_t firstLine = 0;  // the whole text's index of the layout's first line
  uint64_t lineCount = 0;  // lines of the whole text
};

class TextEditor {
 public:
  struct Impl;

  TextEditor();
  TextEditor(const TextEditor&) = delete;
  TextEditor& operator=(const TextEditor&) = delete;
  virtual ~TextEditor();

  virtual void setOwner(const std::shared_ptr<TextEditorOwner>& owner);
  virtual std::weak_ptr<TextEditorOwner> owner() const;
  virtual UndoManager* undoManager() const;
  // An empty reference installs a new enabled manager.
  virtual void setUndoManager(const std::shared_ptr<UndoManager>& manager);
  virtual int32_t intOption() const;
  virtual void setIntOption(int32_t value);
  virtual FontDescriptor font() const;
  virtual void setFont(const FontDescriptor& font);
  virtual std::string text() const;
  // The text's length in bytes (without copying it).
  size_t textSize() const;
  virtual void setText(const std::string& text);
  virtual std::vector<TextSelection> selections() const;
  virtual void setSelections(const std::vector<TextSelection>& list);
  virtual void selectAll();
  virtual void deselectAll();
  virtual RectF bounds() const;
  virtual void setBounds(float x, float y, float width, float height);
  virtual int32_t horizontalAlignment() const;
  virtual void setHorizontalAlignment(int32_t value);
  virtual int32_t verticalAlignment() const;
  virtual void setVerticalAlignment(int32_t value);
  virtual int32_t truncationMode() const;
  virtual void setTruncationMode(int32_t value);
  virtual int32_t wrapMode() const;
  virtual void setWrapMode(int32_t value);
  virtual void clearStyles(uint32_t first, uint32_t end);
  virtual void clearAllStyles();
  virtual void setSpanStyle(const TextStyle& style);
  virtual TextStyle spanStyle() const;
  virtual void styleRange(const TextStyle& style, uint32_t first, uint32_t end);
  virtual TextStyle styleAt(uint32_t index) const;
  virtual void clear();
  virtual bool insertText(const std::string& text);
  virtual bool replace(uint32_t from, uint32_t count, const std::string& text);
  virtual bool handleKey(const KeyEvent& event);
  virtual bool handleKeyUp(const KeyEvent& event);
  virtual bool mouseDown(const MouseEvent& event);
  virtual bool mouseDrag(const MouseEvent& event);
  virtual bool mouseUp(const MouseEvent& event);
  virtual bool isDirty() const;
  virtual const DecoratedLayout& updateLayout();
  virtual void tick();

  // The part of the text the host shows: layout coordinates (those of the
  // bounds, y downward) from top to bottom. While a band is set, the text is
  // laid out by paragraph (line-feed runs) and again only where it changed,
  // and updateLayout answers a layout that holds the lines crossing the band
  // (its glyph and line indices count from the band's first glyph and line,
  // see visibleBandInfo; its bounds are the whole text's, for scrolling)
  // with selection rectangles and style records for those glyphs only.
  // Hit tests, moves and clicks still answer for the whole text. Without a
  // band, or when the text is cut at the box's edges or aligned to the
  // middle or bottom, the whole text is laid out as before. NaN counts as 0;
  // top and bottom are put in order.
  void setVisibleBand(float top, float bottom);
  void clearVisibleBand();

  Impl& impl() { return *impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace sv
