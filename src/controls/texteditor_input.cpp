// The text editor's keys, caret movement, clicks and drags (with the block
// selection of an Alt drag).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/texteditor_impl.h"

namespace sv {

namespace {

using namespace keyboard;

constexpr KeyModifierSet kControlShift = Control | Shift;
constexpr KeyModifierSet kAltShift = Alt | Shift;

// Points from outside: NaN gives 0, infinities saturate.
float Finite(float v) { return std::isfinite(v) ? v : (std::isnan(v) ? 0.0f : (v > 0 ? 3.0e38f : -3.0e38f)); }

TextSelection Collapsed(TextPosition p, float preferredX) { return {p, p, preferredX}; }

}  // namespace

bool TextEditor::Impl::handleKey(const KeyEvent& event) {
  refreshLayout();
  KeyModifierSet m = event.modifiers;
  switch (event.type) {
    case KeyEvent::Character: {
      uint8_t c = event.character;
      if (m == kControlShift && (c == 'z' || c == 'Z')) {
        setUndoGroup(None);
        if (undoManager) undoManager->redo();
        return true;
      }
      if (m == Control && (c == 'z' || c == 'Z')) {
        setUndoGroup(None);
        if (undoManager) undoManager->undo();
        return true;
      }
      if (m == Control && (c == 'a' || c == 'A')) {
        selectAll();
        return true;
      }
      if (m & (Control | Fourth)) return false;
      insertTextAtSelections(std::string(1, char(c)), Typing);
      return true;
    }
    case KeyEvent::ControlKey:
    case 2:
    case KeyEvent::ShiftKey:
    case KeyEvent::AltKey:
      return true;
    case KeyEvent::Left:
      return moveLeft(m);
    case KeyEvent::Right:
      return moveRight(m);
    case KeyEvent::Up:
      return moveVertical(m, -1);
    case KeyEvent::Down:
      return moveVertical(m, +1);
    case KeyEvent::Return:
      if (m != 0 && m != Shift) return false;
      insertTextAtSelections("\n", None);
      return true;
    case KeyEvent::Escape: {
      if (m != 0) return false;
      if (selections.size() >= 2) {
        std::vector<TextSelection> old = selections;
        TextSelection last = old.back();
        selections.clear();
        Selections_AddMerged(selections, Collapsed(clampPosition(last.caret), last.preferredX));
        selectionsReplaced(old);
      }
      return true;
    }
    case KeyEvent::Tab:
      if (m != 0) return false;
      insertTextAtSelections("\t", None);
      return true;
    case KeyEvent::Backspace:
      if (m != 0 && m != Alt && m != Control) return false;
      return handleBackspace(m);
    case KeyEvent::Delete:
      if (m != 0 && m != Alt && m != Control) return false;
      return handleDelete(m);
    case KeyEvent::Home:
    case KeyEvent::End: {
      // The line's ends as Control with the arrows reach them; with Control
      // the text's ends as Control with Up and Down.
      if (m != 0 && m != Shift && m != Control && m != kControlShift) return false;
      const int direction = event.type == KeyEvent::Home ? -1 : +1;
      if (m & Control) return moveVertical(m, direction);
      return direction < 0 ? moveLeft(KeyModifierSet(m | Control)) : moveRight(KeyModifierSet(m | Control));
    }
    default:
      return false;
  }
}

bool TextEditor::Impl::moveLeft(KeyModifierSet m) {
  if (m != 0 && m != Control && m != Alt && m != Shift && m != kControlShift && m != kAltShift) return false;
  std::vector<TextSelection> old;
  old.swap(selections);
  for (const TextSelection& s : old) {
    TextSelection n = s;
    if (m == 0) {
      TextPosition q = s.start().offset() == s.end().offset() ? movedBy(s.caret, -1) : clampPosition(s.start());
      n = Collapsed(q, preferredXOf(q));
    } else if (m == Control) {
      n = Collapsed(clampPosition(lineStart(s.start())), textBounds().x);
    } else if (m == Alt) {
      TextPosition q = clampPosition(previousWordPosition(s.start()));
      n = Collapsed(q, preferredXOf(q));
    } else if (m == Shift) {
      n.caret = movedBy(s.caret, -1);
    } else if (m == kControlShift) {
      n.caret = clampPosition(lineStart(s.caret));
    } else {
      n.caret = clampPosition(previousWordPosition(s.caret));
    }
    n.anchor = clampPosition(n.anchor);
    Selections_AddMerged(selections, n);
  }
  selectionsReplaced(old);
  return true;
}

bool TextEditor::Impl::moveRight(KeyModifierSet m) {
  if (m != 0 && m != Control && m != Alt && m != Shift && m != kControlShift && m != kAltShift) return false;
  std::vector<TextSelection> old;
  old.swap(selections);
  const RectF b = textBounds();
  for (const TextSelection& s : old) {
    TextSelection n = s;
    if (m == 0) {
      TextPosition q = s.start().offset() == s.end().offset() ? movedBy(s.caret, 1) : clampPosition(s.end());
      n = Collapsed(q, preferredXOf(q));
    } else if (m == Control) {
      n = Collapsed(clampPosition(lineEnd(s.end())), b.x + b.width);
    } else if (m == Alt) {
      TextPosition q = clampPosition(nextWordPosition(s.end()));
      n = Collapsed(q, preferredXOf(q));
    } else if (m == Shift) {
      n.caret = movedBy(s.caret, 1);
      n.preferredX = preferredXOf(n.caret);
    } else if (m == kControlShift) {
      n.caret = clampPosition(lineEnd(s.caret));
      n.preferredX = b.x + b.width;
    } else {
      n.caret = clampPosition(nextWordPosition(s.caret));
      n.preferredX = preferredXOf(n.caret);
    }
    n.anchor = clampPosition(n.anchor);
    Selections_AddMerged(selections, n);
  }
  selectionsReplaced(old);
  return true;
}

bool TextEditor::Impl::moveVertical(KeyModifierSet m, int direction) {
  if (m != 0 && m != Control && m != Shift && m != kControlShift) return false;
  std::vector<TextSelection> old;
  old.swap(selections);
  TextPosition edge = direction < 0 ? TextPosition{0, 0} : endPosition();
  if (m == Control) {
    if (!old.empty()) Selections_AddMerged(selections, Collapsed(edge, preferredXOf(edge)));
    selectionsReplaced(old);
    return true;
  }
  for (const TextSelection& s : old) {
    TextSelection n = s;
    if (m == 0) {
      TextPosition from = direction < 0 ? s.start() : s.end();
      n = Collapsed(clampPosition(verticalMove(from, direction, s.preferredX)), s.preferredX);
    } else if (m == Shift) {
      n.caret = clampPosition(verticalMove(s.caret, direction, s.preferredX));
    } else {
      n.caret = edge;
      n.preferredX = direction < 0 ? textBounds().x : preferredXOf(edge);
    }
    n.anchor = clampPosition(n.anchor);
    Selections_AddMerged(selections, n);
  }
  selectionsReplaced(old);
  return true;
}

TextSelection TextEditor::Impl::wordRangeAt(TextPosition p) const {
  int64_t i = p.offset();
  int64_t size = int64_t(text.size());
  if (text.empty() || i >= size || i < 0) return {p, p, 0.0f};
  int c = TextEditor_charClass(uint8_t(text[size_t(i)]));
  if (c == 2) return {canonical(i), {int32_t(i), 1}, 0.0f};
  int64_t first = i, last = i;
  while (first > 0 && TextEditor_charClass(uint8_t(text[size_t(first - 1)])) == c) --first;
  while (last + 1 < size && TextEditor_charClass(uint8_t(text[size_t(last + 1)])) == c) ++last;
  return {canonical(first), {int32_t(last), 1}, 0.0f};
}

bool TextEditor::Impl::mouseDown(const MouseEvent& event) {
  refreshLayout();
  float x = Finite(event.x), y = Finite(event.y);
  mouseDownPoint[0] = lastDragPoint[0] = x;
  mouseDownPoint[1] = lastDragPoint[1] = y;
  TextPosition p = fromCaret(caretAtPoint(x, y));
  std::vector<TextSelection> old;
  old.swap(selections);
  TextSelection s;
  if (event.clickCount <= 1) s = Collapsed(p, 0.0f);
  else if (event.clickCount == 2) s = wordRangeAt(p);
  else s = {clampPosition(lineStart(p)), clampPosition(lineEnd(p)), 0.0f};
  s.preferredX = preferredXOf(p);
  Selections_AddMerged(selections, s);
  selectionsReplaced(old);
  return true;
}

bool TextEditor::Impl::mouseDrag(const MouseEvent& event) {
  float x = Finite(event.x), y = Finite(event.y);
  if (isDragBelowThreshold(x, y)) return true;
  refreshLayout();
  std::vector<TextSelection> old = selections;
  if (event.modifiers == Alt) {
    float left = std::min(mouseDownPoint[0], x), right = std::max(mouseDownPoint[0], x);
    float top = std::min(mouseDownPoint[1], y), bottom = std::max(mouseDownPoint[1], y);
    std::vector<TextSelection> block = blockSelection(left, right, top, bottom);
    selections.swap(block);
  } else if (event.modifiers == 0) {
    if (selections.empty()) {
      std::fputs("[WARNING] TextEditor Drag failed: initial caret was not set at mouse down\n", stdout);
      return true;
    }
    TextSelection first = selections.front();
    first.caret = fromCaret(caretAtPoint(x, y));
    first.anchor = clampPosition(first.anchor);
    selections.clear();
    Selections_AddMerged(selections, first);
  }
  selectionsReplaced(old);
  return true;
}

}  // namespace sv
