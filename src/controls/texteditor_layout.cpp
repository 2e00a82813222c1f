// The text editor's layout refresh, selection geometry, style records of
// the drawable layout and hit tests.
#include <algorithm>
#include <cmath>

#include "controls/texteditor_impl.h"

namespace sv {

void TextEditor::Impl::refreshLayout() {
  if (!layoutDirty) return;
  layout.layout = typeSetter.layout(text);
  layoutDirty = false;
}

void TextEditor::Impl::refreshSelectionGeometry() {
  if (!selectionGeometryDirty) return;
  layout.rectsBefore.clear();
  layout.rectsAfter.clear();
  const TextLayout& t = layout.layout;
  int64_t n = int64_t(t.glyphs.size());
  for (const TextSelection& sel : selections) {
    int64_t s = sel.start().offset(), e = sel.end().offset();
    if (s >= 0 && s < n)
      for (int64_t g = s; g < std::min(e, n); ++g) layout.rectsBefore.push_back(TextLayout_glyphRect(t, t.glyphs[size_t(g)]));
    if (sel.caret.offset() <= n) layout.rectsAfter.push_back(caretRect(sel.caret));
  }
  selectionGeometryDirty = false;
}

void TextEditor::Impl::refreshSpans() {
  if (!spansDirty) return;
  layout.spansFront.clear();
  layout.spansBack.clear();
  if (styles.anySet()) {
    // Records for the laid-out glyphs only; those past the store are unset.
    uint64_t n = std::min<uint64_t>(styles.length(), layout.layout.glyphs.size());
    layout.spansFront.reserve(size_t(n));
    uint64_t at = 0;
    for (const StyleRun& r : styles.runs()) {
      for (uint64_t k = 0; k < r.length && at < n; ++k, ++at) layout.spansFront.push_back(StyleSpan{r.style, r.set});
      if (at >= n) break;
    }
  }
  spansDirty = false;
}

const DecoratedLayout& TextEditor::Impl::updateLayout() {
  bool relaid = layoutDirty;
  refreshLayout();
  if (relaid) spansDirty = true;
  refreshSelectionGeometry();
  refreshSpans();
  needsRedraw = false;
  return layout;
}

RectF TextEditor::Impl::caretRect(TextPosition p) const {
  return TextLayout_caretRect(layout.layout, 2.0f, toCaret(p));
}

uint32_t TextEditor::Impl::lineOfPosition(TextPosition p) const {
  const TextLayout& t = layout.layout;
  if (t.glyphs.empty() || t.lines.empty()) return 0;
  uint32_t last = uint32_t(t.lines.size() - 1);
  TextPosition c = clampPosition(p);
  if (size_t(c.index) >= t.glyphs.size()) return last;
  const LayoutGlyph& g = t.glyphs[size_t(c.index)];
  uint32_t line = g.line + ((g.codepoint == 10 && c.trailing) ? 1 : 0);
  return std::min(line, last);
}

namespace {
// Saturating conversion for points that come from outside.
float Finite(float v) { return std::isfinite(v) ? v : (std::isnan(v) ? 0.0f : (v > 0 ? 3.0e38f : -3.0e38f)); }
}  // namespace

TextPosition TextEditor::Impl::lineStart(TextPosition p) const {
  const TextLayout& t = layout.layout;
  if (t.lines.empty()) return {0, 0};
  const RectF& box = t.lines[lineOfPosition(p)].box;
  return fromCaret(TextLayout_caretAtPoint(t, box.x, box.y + box.height / 2));
}

TextPosition TextEditor::Impl::lineEnd(TextPosition p) const {
  const TextLayout& t = layout.layout;
  if (t.lines.empty()) return endPosition();
  const RectF& box = t.lines[lineOfPosition(p)].box;
  return fromCaret(TextLayout_caretAtPoint(t, box.x + box.width, box.y + box.height / 2));
}

TextPosition TextEditor::Impl::verticalMove(TextPosition p, int direction, float preferredX) const {
  const TextLayout& t = layout.layout;
  if (t.glyphs.empty() || t.lines.empty()) return {0, 0};
  uint32_t line = lineOfPosition(p);
  if (direction < 0 && line == 0) return {0, 0};
  if (direction > 0 && line + 1 >= t.lines.size()) return endPosition();
  const RectF& box = t.lines[direction < 0 ? line - 1 : line + 1].box;
  return fromCaret(TextLayout_caretAtPoint(t, Finite(preferredX), box.y + box.height / 2));
}

bool TextEditor::Impl::isDragBelowThreshold(float x, float y) {
  float limit = typeSetter.fontMetrics().maxAdvance / 8.0f;
  double dx = double(x) - lastDragPoint[0], dy = double(y) - lastDragPoint[1];
  if (std::sqrt(dx * dx + dy * dy) < double(limit)) return true;
  lastDragPoint[0] = x;
  lastDragPoint[1] = y;
  return false;
}

}  // namespace sv
