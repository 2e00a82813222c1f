// The text editor's state and steps, for the editor's own files and tests.
#pragma once

#include <climits>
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
  TypeSetter typeSetter;
  UndoGroup currentUndoGroup = None;
  float mouseDownPoint[2] = {0.0f, 0.0f};
  float lastDragPoint[2] = {0.0f, 0.0f};
  bool layoutDirty = true;
  bool selectionGeometryDirty = true;
  bool needsRedraw = true;
  bool spansDirty = true;  // the layout's style records must be rebuilt

  void setAllDirty() { layoutDirty = selectionGeometryDirty = needsRedraw = spansDirty = true; }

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
  void clear();
  void setText(const std::string& text);
  TextPosition previousWordPosition(TextPosition p) const;
  TextPosition nextWordPosition(TextPosition p) const;
  // Removes [pos, pos + count) from the text and the style store, keeping
  // both in the edit.
  void removeBytes(uint32_t pos, uint32_t count, Edit& edit);
  void insertBytes(uint32_t pos, const std::string& bytes);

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
