// The text editor's layout refresh, selection geometry, style records of
// the drawable layout and hit tests.
#include <algorithm>
#include <cmath>

#include "controls/texteditor_impl.h"

namespace sv {

void TextEditor::Impl::refreshLayout() {
  if (bandActive()) {
    // Measures what changed; the drawable band is composed by updateLayout.
    ensureParagraphs();
    if (layoutDirty) bandDrawableDirty = true;
    layoutDirty = false;
    return;
  }
  if (!layoutDirty) return;
  layout.layout = typeSetter.layout(text);
  bandInfo = TextBandInfo();
  bandInfo.endByte = uint32_t(layout.layout.glyphs.size());
  bandInfo.lineCount = layout.layout.lines.size();
  layoutDirty = false;
}

void TextEditor::Impl::refreshSelectionGeometry() {
  if (!selectionGeometryDirty) return;
  layout.rectsBefore.clear();
  layout.rectsAfter.clear();
  selectionGeometryDirty = false;
  if (bandInfo.active) {
    refreshBandSelectionGeometry();
    return;
  }
  const TextLayout& t = layout.layout;
  int64_t n = int64_t(t.glyphs.size());
  for (const TextSelection& sel : selections) {
    int64_t s = sel.start().offset(), e = sel.end().offset();
    if (s >= 0 && s < n)
      for (int64_t g = s; g < std::min(e, n); ++g) layout.rectsBefore.push_back(TextLayout_glyphRect(t, t.glyphs[size_t(g)]));
    if (sel.caret.offset() <= n) layout.rectsAfter.push_back(caretRect(sel.caret));
  }
}

void TextEditor::Impl::refreshSpans() {
  if (!spansDirty) return;
  layout.spansFront.clear();
  layout.spansBack.clear();
  spansDirty = false;
  if (bandInfo.active) {
    refreshBandSpans();
    return;
  }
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
}

const DecoratedLayout& TextEditor::Impl::updateLayout() {
  bool relaid = layoutDirty;
  refreshLayout();
  if (bandActive()) {
    if (bandDrawableDirty || !bandInfo.active) {
      composeBand();
      relaid = true;
      selectionGeometryDirty = true;
    }
    bandDrawableDirty = false;
  }
  if (relaid) spansDirty = true;
  refreshSelectionGeometry();
  refreshSpans();
  needsRedraw = false;
  return layout;
}

RectF TextEditor::Impl::caretRect(TextPosition p) const {
  if (bandActive()) {
    uint32_t line = 0;
    ParagraphWindow w = windowAround(p, line);
    CaretPosition c = toCaret(p);
    return TextLayout_caretRect(w.layout, 2.0f, {c.index - w.firstByte, c.trailing});
  }
  return TextLayout_caretRect(layout.layout, 2.0f, toCaret(p));
}

uint32_t TextEditor::Impl::lineOfPosition(TextPosition p) const {
  if (bandActive()) {
    uint32_t line = 0;
    ParagraphWindow w = windowAround(p, line);
    return uint32_t(w.firstLine + line);
  }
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

namespace {
// The caret at a point of one of the window's lines: at its left or right
// end, or at x on it.
CaretPosition CaretOnLine(const TextLayout& t, uint32_t line, float x) {
  const RectF& box = t.lines[line].box;
  return TextLayout_caretAtPoint(t, x, box.y + box.height / 2);
}
}  // namespace

TextPosition TextEditor::Impl::lineStart(TextPosition p) const {
  if (bandActive()) {
    uint32_t line = 0;
    ParagraphWindow w = windowAround(p, line);
    if (w.layout.lines.empty()) return {0, 0};
    return fromWindow(w, CaretOnLine(w.layout, line, w.layout.lines[line].box.x));
  }
  const TextLayout& t = layout.layout;
  if (t.lines.empty()) return {0, 0};
  uint32_t line = lineOfPosition(p);
  return fromCaret(CaretOnLine(t, line, t.lines[line].box.x));
}

TextPosition TextEditor::Impl::lineEnd(TextPosition p) const {
  if (bandActive()) {
    uint32_t line = 0;
    ParagraphWindow w = windowAround(p, line);
    if (w.layout.lines.empty()) return endPosition();
    const RectF& box = w.layout.lines[line].box;
    return fromWindow(w, CaretOnLine(w.layout, line, box.x + box.width));
  }
  const TextLayout& t = layout.layout;
  if (t.lines.empty()) return endPosition();
  uint32_t line = lineOfPosition(p);
  const RectF& box = t.lines[line].box;
  return fromCaret(CaretOnLine(t, line, box.x + box.width));
}

TextPosition TextEditor::Impl::verticalMove(TextPosition p, int direction, float preferredX) const {
  if (bandActive()) {
    if (text.empty()) return {0, 0};
    uint32_t line = 0;
    ParagraphWindow w = windowAround(p, line);
    uint64_t global = w.firstLine + line;
    if (direction < 0 && global == 0) return {0, 0};
    if (direction > 0 && global + 1 >= paragraphs.lineStart.back()) return endPosition();
    uint32_t target = direction < 0 ? line - 1 : line + 1;
    if (target >= w.layout.lines.size()) return endPosition();
    return fromWindow(w, CaretOnLine(w.layout, target, Finite(preferredX)));
  }
  const TextLayout& t = layout.layout;
  if (t.glyphs.empty() || t.lines.empty()) return {0, 0};
  uint32_t line = lineOfPosition(p);
  if (direction < 0 && line == 0) return {0, 0};
  if (direction > 0 && line + 1 >= t.lines.size()) return endPosition();
  return fromCaret(CaretOnLine(t, direction < 0 ? line - 1 : line + 1, Finite(preferredX)));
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
