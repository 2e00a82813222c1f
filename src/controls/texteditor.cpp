// The text editor handle, positions, the selection list, the owner calls
// and the editor's undo groups and actions.
#include "controls/texteditor.h"

#include <algorithm>
#include <cmath>

#include "controls/controls_testing.h"
#include "controls/texteditor_impl.h"

namespace sv {

bool Selections_Equal(const std::vector<TextSelection>& a, const std::vector<TextSelection>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].anchor.offset() != b[i].anchor.offset() || a[i].caret.offset() != b[i].caret.offset()) return false;
  return true;
}

// ---- Owner calls -------------------------------------------------------

void TextEditor::Impl::notifySelectionChanged() {
  std::shared_ptr<TextEditorOwner> o = owner.lock();
  if (!o) return;
  std::shared_ptr<Impl> keep = shared_from_this();
  o->selectionChanged(editor);
}

void TextEditor::Impl::notifyTextChanged(const std::vector<TextChange>& changes) {
  std::shared_ptr<TextEditorOwner> o = owner.lock();
  if (!o) return;
  std::shared_ptr<Impl> keep = shared_from_this();
  o->textChanged(editor, changes);
}

// ---- Positions ---------------------------------------------------------

TextPosition TextEditor::Impl::canonical(int64_t offset) {
  if (offset <= 0) return {0, 0};
  return {int32_t(std::min<int64_t>(offset - 1, INT32_MAX)), 1};
}

TextPosition TextEditor::Impl::endPosition() const { return canonical(int64_t(text.size())); }

TextPosition TextEditor::Impl::positionAt(int64_t offset) const {
  return canonical(std::clamp<int64_t>(offset, 0, int64_t(text.size())));
}

TextPosition TextEditor::Impl::clampPosition(TextPosition p) const {
  int64_t o = p.offset();
  if (o > int64_t(text.size())) return endPosition();
  // Negative places and forms outside 0..1 come only from outside: make
  // them canonical so that every index is usable.
  if (p.index < 0 || o < 0 || (p.trailing != 0 && p.trailing != 1)) return positionAt(o);
  return p;
}

TextPosition TextEditor::Impl::movedBy(TextPosition p, int64_t n) const {
  if (n == 0) return clampPosition(p);
  int64_t o = p.offset() + n;
  if (n > 0) return clampPosition(o <= 0 ? TextPosition{0, 0} : TextPosition{int32_t(std::min<int64_t>(o - 1, INT32_MAX)), 1});
  if (o < 0) return {0, 0};
  return clampPosition({int32_t(std::min<int64_t>(o, INT32_MAX)), 0});
}

CaretPosition TextEditor::Impl::toCaret(TextPosition p) const {
  TextPosition c = clampPosition(p);
  return {uint32_t(c.index), uint32_t(c.trailing)};
}

// ---- Selections --------------------------------------------------------

void TextEditor::Impl::setSelections(const std::vector<TextSelection>& list) {
  setUndoGroup(None);
  refreshLayout();
  selections.clear();
  for (const TextSelection& given : list) {
    TextSelection s;
    s.anchor = clampPosition(given.anchor);
    s.caret = clampPosition(given.caret);
    // The given caret's rectangle; an index outside the layout is clamped
    // there first.
    s.preferredX = caretRect(given.caret).x;
    Selections_AddMerged(selections, s);
  }
  selectionGeometryDirty = needsRedraw = true;
}

void TextEditor::Impl::selectAll() {
  refreshLayout();
  std::vector<TextSelection> old;
  old.swap(selections);
  TextSelection s;
  s.anchor = {0, 0};
  s.caret = endPosition();
  s.preferredX = preferredXOf({0, 0});
  Selections_AddMerged(selections, s);
  selectionGeometryDirty = needsRedraw = true;
  if (!Selections_Equal(old, selections)) {
    setUndoGroup(None);
    notifySelectionChanged();
  }
}

void TextEditor::Impl::selectionsReplaced(const std::vector<TextSelection>& old) {
  selectionGeometryDirty = needsRedraw = true;
  if (!Selections_Equal(old, selections)) {
    setUndoGroup(None);
    notifySelectionChanged();
  }
}

// ---- Undo groups and actions -------------------------------------------

void TextEditor::Impl::setUndoGroup(UndoGroup group) {
  if (group == currentUndoGroup) return;
  if (currentUndoGroup != None && undoManager) undoManager->endGroup();
  currentUndoGroup = group;
  if (group != None && undoManager) undoManager->beginGroup();
}

void TextEditor::Impl::record(const std::shared_ptr<Edits>& edits) {
  if (edits->empty() || !undoManager) return;
  std::weak_ptr<Impl> self = weak_from_this();
  std::weak_ptr<UndoManager> manager = undoManager;
  // An action whose editor is gone drops the history rather than run.
  auto run = [self, manager, edits](bool redo) {
    if (std::shared_ptr<Impl> impl = self.lock()) {
      if (redo) impl->redoEdit(*edits);
      else impl->undoEdit(*edits);
    } else if (std::shared_ptr<UndoManager> m = manager.lock()) {
      m->dropHistory();
    }
  };
  undoManager->addAction([run] { run(true); }, [run] { run(false); });
}

void TextEditor::Impl::undoEdit(const Edits& edits) {
  selections.clear();
  for (size_t k = edits.size(); k-- > 0;) {
    const Edit& e = edits[k];
    uint32_t pos = uint32_t(std::min<size_t>(e.position, text.size()));
    size_t n = std::min(e.inserted.size(), text.size() - pos);
    if (n > 0) {
      text.erase(pos, n);
      styles.erase(pos, n);
      noteChange(pos, n, 0);
    }
    if (!e.removed.empty() && text.size() + e.removed.size() <= kMaxText) {
      text.insert(pos, e.removed);
      styles.insertRuns(pos, e.removedStyles);
      noteChange(pos, 0, e.removed.size());
    }
  }
  // Selections are placed once the whole text is back, so that clamping
  // sees its final size.
  for (size_t k = edits.size(); k-- > 0;)
    if (edits[k].hasSelection) addClamped(edits[k].before);
  setAllDirty();
}

void TextEditor::Impl::redoEdit(const Edits& edits) {
  selections.clear();
  for (const Edit& e : edits) {
    uint32_t pos = uint32_t(std::min<size_t>(e.position, text.size()));
    size_t n = std::min(e.removed.size(), text.size() - pos);
    if (n > 0) {
      text.erase(pos, n);
      styles.erase(pos, n);
      noteChange(pos, n, 0);
    }
    if (!e.inserted.empty() && text.size() + e.inserted.size() <= kMaxText) insertBytes(pos, e.inserted);
  }
  for (const Edit& e : edits)
    if (e.hasSelection) addClamped(e.after);
  setAllDirty();
}

void TextEditor::Impl::addClamped(TextSelection s) {
  s.anchor = clampPosition(s.anchor);
  s.caret = clampPosition(s.caret);
  Selections_AddMerged(selections, s);
}

// ---- The handle: each operation forwards to the state -------------------

TextEditor::TextEditor() : impl_(std::make_shared<Impl>()) { impl_->editor = this; }

TextEditor::~TextEditor() {
  // Actions recorded by this editor hold it weakly: once the state goes they
  // drop the history instead of running.
  impl_->editor = nullptr;
}

void TextEditor::setOwner(const std::shared_ptr<TextEditorOwner>& owner) { impl_->owner = owner; }
std::weak_ptr<TextEditorOwner> TextEditor::owner() const { return impl_->owner; }
UndoManager* TextEditor::undoManager() const { return impl_->undoManager.get(); }

void TextEditor::setUndoManager(const std::shared_ptr<UndoManager>& manager) {
  // The group this editor holds open belongs to the old manager: close it
  // there so that the new manager's groups stay balanced.
  impl_->setUndoGroup(Impl::None);
  impl_->undoManager = manager ? manager : std::make_shared<UndoManager>();
}

int32_t TextEditor::intOption() const { return impl_->intOption; }
void TextEditor::setIntOption(int32_t value) { impl_->intOption = value; }
FontDescriptor TextEditor::font() const { return impl_->typeSetter.font(); }

void TextEditor::setFont(const FontDescriptor& font) {
  impl_->typeSetter.setFont(font);
  impl_->layout.font = font;
  impl_->settingsChanged();
}

std::string TextEditor::text() const { return impl_->text; }
size_t TextEditor::textSize() const { return impl_->text.size(); }
void TextEditor::setText(const std::string& text) { impl_->setText(text); }
std::vector<TextSelection> TextEditor::selections() const { return impl_->selections; }
void TextEditor::setSelections(const std::vector<TextSelection>& list) { impl_->setSelections(list); }
void TextEditor::selectAll() { impl_->selectAll(); }
void TextEditor::deselectAll() { impl_->setSelections({}); }
RectF TextEditor::bounds() const { return impl_->typeSetter.bounds(); }

void TextEditor::setBounds(float x, float y, float width, float height) {
  RectF box{x, y, width, height};
  RectF now = impl_->typeSetter.bounds();
  // Compared field by field so that a NaN always counts as a change once.
  if (now.x == x && now.y == y && now.width == width && now.height == height) return;
  impl_->typeSetter.setBounds(box);
  impl_->settingsChanged();
}

namespace {
template <typename Get, typename Set>
void SetIfDifferent(TextEditor::Impl& impl, int32_t value, Get get, Set set) {
  if (get() == value) return;
  set(value);
  impl.settingsChanged();
}
}  // namespace

int32_t TextEditor::horizontalAlignment() const { return impl_->typeSetter.horizontalAlignment(); }
void TextEditor::setHorizontalAlignment(int32_t v) {
  TypeSetter& t = impl_->typeSetter;
  SetIfDifferent(*impl_, v, [&] { return t.horizontalAlignment(); }, [&](int32_t x) { t.setHorizontalAlignment(x); });
}
int32_t TextEditor::verticalAlignment() const { return impl_->typeSetter.verticalAlignment(); }
void TextEditor::setVerticalAlignment(int32_t v) {
  TypeSetter& t = impl_->typeSetter;
  SetIfDifferent(*impl_, v, [&] { return t.verticalAlignment(); }, [&](int32_t x) { t.setVerticalAlignment(x); });
}
int32_t TextEditor::truncationMode() const { return impl_->typeSetter.truncationMode(); }
void TextEditor::setTruncationMode(int32_t v) {
  TypeSetter& t = impl_->typeSetter;
  SetIfDifferent(*impl_, v, [&] { return t.truncationMode(); }, [&](int32_t x) { t.setTruncationMode(x); });
}
int32_t TextEditor::wrapMode() const { return impl_->typeSetter.wrapMode(); }
void TextEditor::setWrapMode(int32_t v) {
  TypeSetter& t = impl_->typeSetter;
  SetIfDifferent(*impl_, v, [&] { return t.wrapMode(); }, [&](int32_t x) { t.setWrapMode(x); });
}

void TextEditor::clearStyles(uint32_t first, uint32_t end) {
  impl_->styles.clearRange(first, end);
  impl_->needsRedraw = impl_->spansDirty = true;
}
void TextEditor::clearAllStyles() {
  impl_->styles.clearAll();
  impl_->needsRedraw = impl_->spansDirty = true;
}
void TextEditor::setSpanStyle(const TextStyle& style) {
  impl_->layout.defaultStyle = style;
  impl_->needsRedraw = true;
}
TextStyle TextEditor::spanStyle() const { return impl_->layout.defaultStyle; }
void TextEditor::styleRange(const TextStyle& style, uint32_t first, uint32_t end) {
  impl_->styles.setRange(style, first, end);
  impl_->needsRedraw = impl_->spansDirty = true;
}
TextStyle TextEditor::styleAt(uint32_t index) const {
  StyleSpan span = impl_->styles.at(index);
  return span.set ? span.style : impl_->layout.defaultStyle;
}

void TextEditor::clear() { impl_->clear(); }
bool TextEditor::insertText(const std::string& text) { return impl_->insertTextAtSelections(text, Impl::None); }
bool TextEditor::replace(uint32_t from, uint32_t count, const std::string& text) { return impl_->replace(from, count, text); }
bool TextEditor::handleKey(const KeyEvent& event) { return impl_->handleKey(event); }
bool TextEditor::handleKeyUp(const KeyEvent&) { return true; }
bool TextEditor::mouseDown(const MouseEvent& event) { return impl_->mouseDown(event); }
bool TextEditor::mouseDrag(const MouseEvent& event) { return impl_->mouseDrag(event); }
bool TextEditor::mouseUp(const MouseEvent&) { return true; }
bool TextEditor::isDirty() const { return impl_->needsRedraw; }
const DecoratedLayout& TextEditor::updateLayout() { return impl_->updateLayout(); }
void TextEditor::tick() {}

void TextEditor::setVisibleBand(float top, float bottom) {
  Impl& m = *impl_;
  top = std::isnan(top) ? 0.0f : top;
  bottom = std::isnan(bottom) ? 0.0f : bottom;
  if (bottom < top) std::swap(top, bottom);
  if (m.bandSet && m.bandTop == top && m.bandBottom == bottom) return;
  if (!m.bandSet) m.layoutDirty = true;  // the drawable changes its form
  m.bandSet = true;
  m.bandTop = top;
  m.bandBottom = bottom;
  m.bandDrawableDirty = m.selectionGeometryDirty = m.spansDirty = m.needsRedraw = true;
}

void TextEditor::clearVisibleBand() {
  Impl& m = *impl_;
  if (!m.bandSet) return;
  m.bandSet = false;
  m.paragraphs = Impl::Paragraphs();
  m.setAllDirty();
}

}  // namespace sv

bool TextEditor_HasVisibleBand(sv::TextEditor& editor) { return editor.impl().bandSet; }
sv::TextBandInfo TextEditor_VisibleBandInfo(sv::TextEditor& editor) { return editor.impl().bandInfo; }

RectF TextEditor_ContentBounds(sv::TextEditor& editor) {
  editor.impl().refreshLayout();
  return editor.impl().textBounds();
}
