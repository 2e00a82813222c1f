// The text editor's state and steps, for the editor's own files and tests.
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/style_buffer.h"
#include "controls/texteditor.h"
#include "controls/undo_manager.h"
#include "graphics/typesetter.h"

namespace sv {

struct TextEditor::Impl : std::enable_shared_from_this<TextEditor::Impl> {
  enum UndoGroup : int32_t { None = 0, Typing = 1, Deleting = 2 };

  // One selection's part of an operation.
  struct Edit {
    uint32_t position = 0;
    std::string inserted;
    std::string removed;
    TextSelection before;
    TextSelection after;
    std::vector<StyleRun> removedStyles;  // the removed bytes' records, as runs
    bool hasSelection = true;             // false: a change made without any selection
  };
  using Edits = std::vector<Edit>;

  // The text never grows past this, so every offset fits a position.
  static constexpr size_t kMaxText = size_t(INT32_MAX);

  std::weak_ptr<TextEditorOwner> owner;
  std::shared_ptr<UndoManager> undoManager = std::make_shared<UndoManager>();
  int32_t intOption = 0;
  TextEditor* editor = nullptr;
  std::string text;
  std::vector<TextSelection> selections;
  DecoratedLayout layout;
  StyleBuffer styles;
  // Hit tests lay single paragraphs out on demand, also from const steps.
  mutable TypeSetter typeSetter;
  UndoGroup currentUndoGroup = None;
  float mouseDownPoint[2] = {0.0f, 0.0f};
  float lastDragPoint[2] = {0.0f, 0.0f};
  bool layoutDirty = true;
  bool selectionGeometryDirty = true;
  bool needsRedraw = true;
  bool spansDirty = true;  // the layout's style records must be rebuilt

  void setAllDirty() { layoutDirty = selectionGeometryDirty = needsRedraw = spansDirty = true; }
  // Font, bounds, alignment or modes changed: every measurement is stale.
  void settingsChanged() {
    layoutDirty = selectionGeometryDirty = needsRedraw = true;
    paragraphs.valid = false;
  }

  // ---- Paragraph layout (while a visible band is set) ----------------------
  // The text as paragraphs (runs ending with a line feed, the last one
  // without; it may be empty). Each is laid out alone: a line feed resets
  // the type setter's pen and word state, so a paragraph's lines are those
  // of the whole-text layout moved down by the rows above it. Only the
  // paragraphs an edit touched are laid out again; the drawable layout
  // holds the paragraphs that cross the visible band.
  struct Paragraphs {
    bool valid = false;
    std::vector<uint32_t> starts;  // byte offset of each paragraph
    std::vector<uint32_t> rows;    // line heights its layout advances
    std::vector<uint32_t> lines;   // its line records
    std::vector<float> left, right, top, bottom;  // its lines' extent, y from its own top
    // How many paragraphs have each left and right edge, so that the
    // bounds follow an edit without visiting every paragraph.
    std::map<float, uint32_t> lefts, rights;
    std::vector<uint8_t> dirty;    // 1: not measured since it changed
    bool anyDirty = false;
    size_t prefixFrom = 0;              // prefix sums are stale from here on
    bool extentDirty = true;            // the bounds must be found again
    std::vector<uint64_t> rowStart;     // rows above each paragraph (count + 1 entries)
    std::vector<uint64_t> lineStart;    // lines above each paragraph (count + 1 entries)
    RectF bounds;                       // the whole text's bounds
    RectF box;                          // the type setter's box when measured
    float lineHeight = 0.0f;
    std::string scratch;                // one paragraph's bytes
    // Layouts kept for the paragraphs around the band and the carets, as
    // the type setter gave them (y from the box's top, local indices).
    std::vector<std::shared_ptr<const TextLayout>> cache;
    std::vector<size_t> cached;  // the paragraphs that have one
  };
  // Lines laid out together, indices local to them.
  struct ParagraphWindow {
    TextLayout layout;
    uint32_t firstByte = 0;
    uint64_t firstLine = 0;
  };
  mutable Paragraphs paragraphs;
  bool bandSet = false;
  float bandTop = 0.0f;
  float bandBottom = 0.0f;
  bool bandDrawableDirty = true;  // the drawable band must be composed again
  TextBandInfo bandInfo;

  // The band is set and the layout allows paragraph layout: no cut at the
  // box's edges, top alignment, a font with a line height.
  bool bandActive() const;
  void ensureParagraphs() const;
  void measureParagraph(size_t i) const;
  // Paragraph i's own layout, from the cache when it is there.
  std::shared_ptr<const TextLayout> paragraphLayout(size_t i) const;
  // Drops the kept layouts outside paragraphs [first, end).
  void trimParagraphCache(size_t first, size_t end) const;
  uint32_t paragraphEnd(size_t i) const;
  size_t paragraphOf(uint64_t offset) const;
  size_t paragraphAtY(float y) const;
  size_t paragraphOfLine(uint64_t line) const;
  // Lines [firstLine, endLine) of the whole text laid out together.
  ParagraphWindow lineWindow(uint64_t firstLine, uint64_t endLine) const;
  // The first line whose bottom is not above y; the line count when none.
  uint64_t lineAtY(float y) const;
  // The text changed at pos: removed bytes gone, inserted bytes there now.
  void noteChange(uint32_t pos, size_t removed, size_t inserted);
  void composeBand();
  void refreshBandSelectionGeometry();
  void refreshBandSpans();
  // The window of the paragraph holding p with its neighbours, and p's
  // line in it.
  ParagraphWindow windowAround(TextPosition p, uint32_t& line) const;
  TextPosition fromWindow(const ParagraphWindow& w, CaretPosition c) const {
    return fromCaret({c.index + w.firstByte, c.trailing});
  }
  CaretPosition caretAtPoint(float x, float y) const;  // whole-text answer
  RectF textBounds() const;
  std::vector<TextSelection> blockSelection(float left, float right, float top, float bottom) const;

  // Owner calls; the owner may drop the editor handle meanwhile.
  void notifySelectionChanged();
  void notifyTextChanged(const std::vector<TextChange>& changes);

  // Positions.
  TextPosition clampPosition(TextPosition p) const;
  TextPosition endPosition() const;
  TextPosition positionAt(int64_t offset) const;  // clamped canonical position
  static TextPosition canonical(int64_t offset);
  TextPosition movedBy(TextPosition p, int64_t n) const;  // clamped
  TextPosition fromCaret(CaretPosition c) const { return clampPosition({int32_t(std::min<uint32_t>(c.index, INT32_MAX)), int32_t(c.trailing ? 1 : 0)}); }
  CaretPosition toCaret(TextPosition p) const;

  // Selections.
  void setSelections(const std::vector<TextSelection>& list);
  void selectAll();
  // After a move: geometry and redraw; when the list changed, the undo
  // group closes and the owner hears of it.
  void selectionsReplaced(const std::vector<TextSelection>& old);

  // Editing.
  bool replace(uint32_t from, uint32_t count, const std::string& text);
  bool insertTextAtSelections(const std::string& text, UndoGroup group);
  bool handleBackspace(keyboard::KeyModifierSet modifiers);
  // Delete: as Backspace, but what follows each caret goes (one byte, the
  // rest of the word with Alt, the rest of the line with Control).
  bool handleDelete(keyboard::KeyModifierSet modifiers);
  bool erase(keyboard::KeyModifierSet modifiers, bool forward);
  void clear();
  void setText(const std::string& text);
  TextPosition previousWordPosition(TextPosition p) const;
  TextPosition nextWordPosition(TextPosition p) const;
  // Removes [pos, pos + count) from the text and the style store, keeping
  // both in the edit.
  void removeBytes(uint32_t pos, uint32_t count, Edit& edit);
  void insertBytes(uint32_t pos, const std::string& bytes);
  // The edits' new carets become the selection list, each with its x.
  void placeCarets(Edits& edits);

  // Undo.
  void setUndoGroup(UndoGroup group);
  void record(const std::shared_ptr<Edits>& edits);
  void undoEdit(const Edits& edits);
  void redoEdit(const Edits& edits);
  void addClamped(TextSelection s);

  // Layout and hit tests.
  void refreshLayout();
  void refreshSelectionGeometry();
  void refreshSpans();
  const DecoratedLayout& updateLayout();
  RectF caretRect(TextPosition p) const;
  float preferredXOf(TextPosition p) const { return caretRect(p).x; }
  uint32_t lineOfPosition(TextPosition p) const;
  TextPosition lineStart(TextPosition p) const;
  TextPosition lineEnd(TextPosition p) const;
  TextPosition verticalMove(TextPosition p, int direction, float preferredX) const;
  bool isDragBelowThreshold(float x, float y);

  // Keys and mouse.
  bool handleKey(const KeyEvent& event);
  bool moveLeft(keyboard::KeyModifierSet m);
  bool moveRight(keyboard::KeyModifierSet m);
  bool moveVertical(keyboard::KeyModifierSet m, int direction);
  bool mouseDown(const MouseEvent& event);
  bool mouseDrag(const MouseEvent& event);
  TextSelection wordRangeAt(TextPosition p) const;
};

}  // namespace sv
