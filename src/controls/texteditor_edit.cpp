// The text editor's editing operations and word boundaries.
#include <algorithm>

#include "controls/texteditor_impl.h"

namespace sv {

// ---- Word boundaries ---------------------------------------------------

int TextEditor_charClass(uint8_t b) {
  if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_') return 0;
  if (b == 9 || b == 32) return 1;
  if (b == 10 || b == 13) return 3;
  return 2;
}

namespace {

bool IsLower(uint8_t b) { return b >= 'a' && b <= 'z'; }
bool IsUpper(uint8_t b) { return b >= 'A' && b <= 'Z'; }

// A boundary between the bytes at i - 1 and i (0 < i < size).
bool BoundaryAt(const std::string& text, size_t i) {
  uint8_t l = uint8_t(text[i - 1]), r = uint8_t(text[i]);
  bool lw = TextEditor_charClass(l) == 0, rw = TextEditor_charClass(r) == 0;
  if (lw != rw) return true;
  if (IsLower(l) && IsUpper(r)) return true;
  return IsUpper(l) && IsUpper(r) && i - 1 > 0 && IsLower(uint8_t(text[i - 2]));
}

}  // namespace

uint32_t TextEditor_nextWordBoundary(const std::string& text, uint32_t offset) {
  size_t size = text.size();
  if (size_t(offset) + 1 >= size) return uint32_t(size);
  for (size_t i = size_t(offset) + 1; i < size; ++i)
    if (BoundaryAt(text, i)) return uint32_t(i);
  return uint32_t(size);
}

uint32_t TextEditor_previousWordBoundary(const std::string& text, uint32_t offset) {
  if (offset < 1) return 0;
  for (size_t i = std::min<size_t>(text.size(), offset); i-- > 1;)
    if (BoundaryAt(text, i)) return uint32_t(i);
  return 0;
}

TextPosition TextEditor::Impl::nextWordPosition(TextPosition p) const {
  int64_t o = p.offset();
  if (text.empty() || o >= int64_t(text.size())) return p;
  return positionAt(TextEditor_nextWordBoundary(text, uint32_t(std::max<int64_t>(o, 0))));
}

TextPosition TextEditor::Impl::previousWordPosition(TextPosition p) const {
  int64_t o = p.offset();
  if (text.empty() || o <= 0) return p;
  return positionAt(TextEditor_previousWordBoundary(text, uint32_t(std::min<int64_t>(o, INT32_MAX))));
}

// ---- Byte and style changes ----------------------------------------------

void TextEditor::Impl::removeBytes(uint32_t pos, uint32_t count, Edit& edit) {
  edit.removed.assign(text, pos, count);
  edit.removedStyles = styles.copyRange(pos, count);
  text.erase(pos, count);
  styles.erase(pos, count);
  noteChange(pos, count, 0);
}

void TextEditor::Impl::insertBytes(uint32_t pos, const std::string& bytes) {
  text.insert(pos, bytes);
  styles.insert(pos, bytes.size());
  noteChange(pos, 0, bytes.size());
}

// New carets take their preferred x from the text as it stands after the
// whole pass: the layout from before the pass would give a caret typed at
// the end of a line the x of the next line's start.
void TextEditor::Impl::placeCarets(Edits& edits) {
  refreshLayout();
  selections.clear();
  for (Edit& e : edits) {
    if (!e.hasSelection) continue;
    e.after.preferredX = preferredXOf(e.after.caret);
    Selections_AddMerged(selections, e.after);
  }
}

// ---- replace ------------------------------------------------------------

bool TextEditor::Impl::replace(uint32_t from, uint32_t count, const std::string& with) {
  size_t size = text.size();
  if (from > size || count > size - from) return false;
  if (count == with.size() && text.compare(from, count, with) == 0) return false;
  if (size - count + with.size() > kMaxText) return false;
  setUndoGroup(None);
  std::vector<TextSelection> old = selections;
  auto edits = std::make_shared<Edits>();
  Edit first;
  first.position = from;
  first.inserted = with;
  if (count > 0) removeBytes(from, count, first);
  if (!with.empty()) insertBytes(from, with);
  int64_t delta = int64_t(with.size()) - int64_t(count);
  auto map = [&](TextPosition p) {
    int64_t o = p.offset();
    if (count > 0) {
      if (o >= int64_t(from) + count) p = movedBy(p, delta);
      else if (o > int64_t(from)) p = canonical(from);
    } else if (o >= int64_t(from)) {
      p = movedBy(p, delta);
    }
    return clampPosition(p);
  };
  selections.clear();
  for (size_t i = 0; i < old.size(); ++i) {
    TextSelection mapped = old[i];
    mapped.anchor = map(mapped.anchor);
    mapped.caret = map(mapped.caret);
    Selections_AddMerged(selections, mapped);
    Edit e = i == 0 ? first : Edit();
    e.before = old[i];
    e.after = mapped;
    edits->push_back(std::move(e));
  }
  if (old.empty()) {
    // A change without any selection is still recorded, carrying no
    // selection: the steps around it would otherwise land on stale offsets.
    first.hasSelection = false;
    edits->push_back(std::move(first));
  }
  record(edits);
  setAllDirty();
  return true;
}

// ---- insertTextAtSelections -----------------------------------------------

bool TextEditor::Impl::insertTextAtSelections(const std::string& with, UndoGroup group) {
  if (with.empty()) return true;
  // Every selection may add the whole text: refuse what would pass the bound.
  if (!selections.empty() && with.size() > (kMaxText - std::min(text.size(), kMaxText)) / selections.size()) return false;
  setUndoGroup(group);
  std::vector<TextSelection> old;
  old.swap(selections);
  auto edits = std::make_shared<Edits>();
  int64_t shift = 0;
  for (const TextSelection& s : old) {
    TextPosition start = movedBy(s.start(), shift);
    TextPosition end = movedBy(s.end(), shift);
    uint32_t pos = uint32_t(start.offset());
    int64_t len = end.offset() - int64_t(pos);
    Edit e;
    e.position = pos;
    e.inserted = with;
    if (len >= 1) removeBytes(pos, uint32_t(len), e);
    insertBytes(pos, with);
    TextPosition caret = movedBy(start, int64_t(with.size()));
    e.before = s;
    e.after = TextSelection{caret, caret, 0.0f};
    edits->push_back(std::move(e));
    shift += int64_t(with.size()) - std::max<int64_t>(len, 0);
  }
  setAllDirty();
  placeCarets(*edits);
  record(edits);
  return true;
}

// ---- handleBackspace and handleDelete ------------------------------------

bool TextEditor::Impl::handleBackspace(keyboard::KeyModifierSet modifiers) { return erase(modifiers, false); }

bool TextEditor::Impl::handleDelete(keyboard::KeyModifierSet modifiers) { return erase(modifiers, true); }

bool TextEditor::Impl::erase(keyboard::KeyModifierSet modifiers, bool forward) {
  refreshLayout();
  if (text.empty()) {
    std::vector<TextSelection> old;
    old.swap(selections);
    styles.clearAll();
    spansDirty = true;
    Selections_AddMerged(selections, TextSelection{{0, 0}, {0, 0}, textBounds().x});
    selectionGeometryDirty = needsRedraw = true;
    if (!Selections_Equal(old, selections)) notifySelectionChanged();
    return true;
  }
  UndoGroup group = (modifiers & (keyboard::Alt | keyboard::Control)) ? None : Deleting;
  std::vector<TextSelection> old;
  old.swap(selections);
  auto edits = std::make_shared<Edits>();
  bool deleted = false;
  int64_t shift = 0;
  // Deletions so far, in the coordinates of the text before this pass: line
  // starts found in the layout (which is from before the pass) are mapped
  // through them onto the text as it stands.
  std::vector<std::pair<int64_t, int64_t>> done;
  // Line starts (line ends going forward) come from the layout before the
  // pass, taken before any deletion changes what the paragraph layout
  // answers.
  std::vector<int64_t> lineEdges(old.size(), 0);
  if (modifiers == keyboard::Control)
    for (size_t k = 0; k < old.size(); ++k)
      if (old[k].start().offset() == old[k].end().offset()) {
        const TextPosition caret = clampPosition(old[k].caret);
        lineEdges[k] = (forward ? lineEnd(caret) : lineStart(caret)).offset();
      }
  size_t index = 0;
  auto mapOld = [&done](int64_t o) {
    int64_t m = o;
    for (const auto& d : done) m -= std::max<int64_t>(0, std::min(o, d.second) - d.first);
    return m;
  };
  for (const TextSelection& s : old) {
    int64_t oldLineEdge = lineEdges[index++];
    TextPosition start = movedBy(s.start(), shift);
    TextPosition end = movedBy(s.end(), shift);
    Edit e;
    e.before = s;
    TextPosition caret;
    int64_t from = -1, to = -1;
    if (s.start().offset() + shift > int64_t(text.size()) || s.end().offset() + shift > int64_t(text.size())) {
      caret = endPosition();
    } else if (start.offset() == end.offset() && forward) {
      // Forward: the bytes after the caret go and the caret stays.
      int64_t c = start.offset();
      int64_t b = c;
      if (modifiers == keyboard::Control) {
        b = std::clamp<int64_t>(mapOld(oldLineEdge), c, int64_t(text.size()));
      } else if (modifiers == keyboard::Alt) {
        b = clampPosition(nextWordPosition(start)).offset();
      } else if (c < int64_t(text.size())) {
        b = c + 1;
      }
      if (b > c) from = c, to = b;
      caret = start;
    } else if (start.offset() == end.offset()) {
      int64_t c = start.offset();
      if (c == 0) {
        caret = start;
      } else if (modifiers == keyboard::Control) {
        int64_t b = mapOld(oldLineEdge);
        b = std::clamp<int64_t>(b, 0, c);
        if (b != c) from = b, to = c;
        caret = positionAt(b);
      } else if (modifiers == keyboard::Alt) {
        TextPosition b = clampPosition(previousWordPosition(start));
        if (b.offset() != c) {
          from = b.offset(), to = c;
          caret = b;
        } else {
          caret = start;
        }
      } else {
        from = c - 1, to = c;
        caret = movedBy(start, -1);
      }
    } else {
      from = start.offset(), to = end.offset();
      caret = positionAt(from);
    }
    if (from >= 0 && to > from) {
      e.position = uint32_t(from);
      removeBytes(uint32_t(from), uint32_t(to - from), e);
      done.push_back({from - shift, to - shift});
      shift -= to - from;
      deleted = true;
      caret = positionAt(from);
    } else {
      e.position = uint32_t(std::max<int64_t>(0, std::min<int64_t>(caret.offset(), int64_t(text.size()))));
    }
    e.after = TextSelection{caret, caret, 0.0f};
    edits->push_back(std::move(e));
  }
  setAllDirty();
  placeCarets(*edits);
  if (deleted && !edits->empty() && undoManager) {
    setUndoGroup(group);
    record(edits);
  }
  return true;
}

// ---- clear and setText ----------------------------------------------------

void TextEditor::Impl::clear() {
  if (text.empty()) {
    styles.clearAll();
    needsRedraw = spansDirty = true;
    return;
  }
  std::string old;
  old.swap(text);
  paragraphs.valid = false;
  selections.clear();
  styles.clearAll();
  // A history recorded on the old text would put old bytes back at stale
  // offsets: it goes with the text.
  setUndoGroup(None);
  if (undoManager) undoManager->clear();
  setAllDirty();
  notifyTextChanged({TextChange{0, std::move(old), std::string()}});
}

void TextEditor::Impl::setText(const std::string& newText) {
  if (&newText != &text) {
    if (newText.size() > kMaxText) return;  // refused whole: nothing is lost
    if (newText != text && undoManager) {
      setUndoGroup(None);
      undoManager->clear();
    }
    text = newText;
  }
  paragraphs.valid = false;
  selections.clear();
  setUndoGroup(None);
  setAllDirty();
}

}  // namespace sv
