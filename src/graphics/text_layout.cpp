// Hit tests on laid-out text, selections, and the drawable text record.
#include "graphics/text_layout.h"

#include <algorithm>

RectF RectF_unite(const RectF& a, const RectF& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  float left = std::min(a.x, b.x);
  float top = std::min(a.y, b.y);
  float right = std::max(a.x + a.width, b.x + b.width);
  float bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

void Selections_AddMerged(std::vector<TextSelection>& list, const TextSelection& selection) {
  std::vector<TextSelection> merged;
  merged.reserve(list.size() + 1);
  TextSelection s = selection;
  bool placed = false;
  for (const TextSelection& p : list) {
    if (!placed && s.end().offset() < p.start().offset()) {
      merged.push_back(s);
      placed = true;
    }
    if (!placed && s.end().offset() >= p.start().offset() && p.end().offset() >= s.start().offset()) {
      // Forward union; the new selection wins every tie.
      TextSelection m;
      bool sFirst = s.start().offset() <= p.start().offset();
      bool sLast = s.end().offset() >= p.end().offset();
      m.anchor = sFirst ? s.start() : p.start();
      m.preferredX = sFirst ? s.preferredX : p.preferredX;
      m.caret = sLast ? s.end() : p.end();
      s = m;
    } else {
      merged.push_back(p);
    }
  }
  if (!placed) merged.push_back(s);
  list.swap(merged);
}

TextLineView TextLayout_lineView(const TextLayout& layout, uint32_t line) {
  const LayoutLine& l = layout.lines[line];
  return {l.first, l.end, line, l.box};
}

uint32_t TextLayout_lineAtY(const TextLayout& layout, float y) {
  auto it = std::partition_point(layout.lines.begin(), layout.lines.end(),
                                 [y](const LayoutLine& l) { return !(y <= l.box.y + l.box.height); });
  return uint32_t(it - layout.lines.begin());
}

CaretPosition TextLayout_caretAtX(const TextLayout& layout, float x, uint32_t line) {
  if (line >= layout.lines.size()) return {0, 0};
  const LayoutLine& l = layout.lines[line];
  if (l.first >= l.end || l.end > layout.glyphs.size()) return l.first == 0 ? CaretPosition{0, 0}
                                                                              : CaretPosition{l.first - 1, 1};
  if (x <= l.box.x) return {l.first, 0};
  if (x >= l.box.x + l.box.width) {
    const LayoutGlyph& last = layout.glyphs[l.end - 1];
    return {l.end - 1, last.codepoint == 10 ? 0u : 1u};
  }
  auto begin = layout.glyphs.begin() + l.first, end = layout.glyphs.begin() + l.end;
  auto it = std::partition_point(begin, end, [x](const LayoutGlyph& g) { return !(g.box.x + g.box.width * 0.5f > x); });
  uint32_t index = uint32_t(it - layout.glyphs.begin());
  if (index == l.first) return {index, 0};
  return {index - 1, 1};
}

CaretPosition TextLayout_caretAtPoint(const TextLayout& layout, float x, float y) {
  if (layout.glyphs.empty() || y < layout.bounds.y) return {0, 0};
  CaretPosition last{uint32_t(layout.glyphs.size() - 1), 1};
  if (y > layout.bounds.y + layout.bounds.height) return last;
  uint32_t line = TextLayout_lineAtY(layout, y);
  if (line >= layout.lines.size()) return last;
  return TextLayout_caretAtX(layout, x, line);
}

RectF TextLayout_caretRect(const TextLayout& layout, float width, CaretPosition caret) {
  float half = width * 0.5f;
  if (layout.lines.empty()) return {};
  const LayoutLine& lastLine = layout.lines.back();
  if (layout.glyphs.empty()) return {lastLine.box.x - half, lastLine.box.y, width, lastLine.box.height};
  if (caret.index >= layout.glyphs.size())
    return {lastLine.box.x + lastLine.box.width - half, lastLine.box.y, width, lastLine.box.height};
  const LayoutGlyph& g = layout.glyphs[caret.index];
  if (g.codepoint == 10 && caret.trailing) {
    const LayoutLine& next = g.line + 1 < layout.lines.size() ? layout.lines[g.line + 1] : lastLine;
    return {next.box.x - half, next.box.y, width, next.box.height};
  }
  const LayoutLine& l = g.line < layout.lines.size() ? layout.lines[g.line] : lastLine;
  float x = caret.trailing ? g.box.x + g.box.width : g.box.x;
  return {x - half, l.box.y, width, l.box.height};
}

RectF TextLayout_glyphRect(const TextLayout& layout, const LayoutGlyph& glyph) {
  if (glyph.codepoint != 10) return glyph.box;
  if (glyph.line >= layout.lines.size()) return {};
  TextLineView line = TextLayout_lineView(layout, glyph.line);
  if (line.end - line.first == 1) return {line.box.x, line.box.y, 4.0f, line.box.height};
  if (!layout.glyphs.empty() && glyph.index + 1 == layout.glyphs.size()) {
    if (glyph.line + 1 < layout.lines.size()) {
      TextLineView next = TextLayout_lineView(layout, glyph.line + 1);
      return {next.box.x, next.box.y, 4.0f, next.box.height};
    }
    return {line.box.x, line.box.y + line.box.height, 4.0f, line.box.height};
  }
  return {};
}

std::vector<TextSelection> TextLayout_selectionsInBox(const TextLayout& layout, const RectF& area) {
  std::vector<TextSelection> result;
  const RectF& b = layout.bounds;
  if (layout.lines.empty() || area.y + area.height < b.y || area.y > b.y + b.height) return result;
  float limit = std::min(b.y + b.height, area.y + area.height);
  for (uint32_t i = TextLayout_lineAtY(layout, std::max(area.y, b.y)); i < layout.lines.size(); ++i) {
    if (layout.lines[i].box.y > limit) break;
    CaretPosition a = TextLayout_caretAtX(layout, area.x, i);
    CaretPosition c = TextLayout_caretAtX(layout, area.x + area.width, i);
    TextSelection s;
    s.anchor = {int32_t(a.index), int32_t(a.trailing)};
    s.caret = {int32_t(c.index), int32_t(c.trailing)};
    s.preferredX = area.x + area.width;
    Selections_AddMerged(result, s);
  }
  return result;
}

const TextStyle& DecoratedLayout::styleOf(size_t n) const {
  size_t total = spansFront.size() + spansBack.size();
  const StyleSpan* span = nullptr;
  if (n < spansFront.size()) span = &spansFront[n];
  else if (n < total) span = &spansBack[total - n - 1];
  return span && span->set ? span->style : defaultStyle;
}
