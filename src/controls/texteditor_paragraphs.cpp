// The text editor's paragraph layout: the text kept as line-feed runs, each
// measured alone and again only when an edit touched it, windows of a few
// lines for hit tests, and the drawable layout of the visible band.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/texteditor_impl.h"

namespace sv {

namespace {

constexpr float kInfinity = __builtin_inff();

bool PositiveInfinity(float v) { return std::isinf(v) && v > 0.0f; }

// Counts an edge in (delta 1) or out (delta -1); a paragraph without a
// line box has infinite edges, which are not counted.
void CountEdge(std::map<float, uint32_t>& counts, float v, int delta) {
  if (!std::isfinite(v)) return;
  if (delta > 0) {
    ++counts[v];
  } else {
    auto it = counts.find(v);
    if (it != counts.end() && --it->second == 0) counts.erase(it);
  }
}

}  // namespace

bool TextEditor::Impl::bandActive() const {
  if (!bandSet) return false;
  const RectF& box = typeSetter.bounds();
  if (!std::isfinite(box.x) || !std::isfinite(box.y) || typeSetter.verticalAlignment() != 0) return false;
  // A layout cut at the box's edges depends on the rows above: whole text.
  if (typeSetter.truncationMode() != 0 &&
      !(PositiveInfinity(box.height) && (typeSetter.wrapMode() != 0 || PositiveInfinity(box.width))))
    return false;
  float h = typeSetter.fontMetrics().lineHeight;
  return std::isfinite(h) && h > 0.0f;
}

uint32_t TextEditor::Impl::paragraphEnd(size_t i) const {
  return i + 1 < paragraphs.starts.size() ? paragraphs.starts[i + 1] : uint32_t(text.size());
}

size_t TextEditor::Impl::paragraphOf(uint64_t offset) const {
  const std::vector<uint32_t>& s = paragraphs.starts;
  auto it = std::upper_bound(s.begin(), s.end(), offset, [](uint64_t o, uint32_t start) { return o < start; });
  return it == s.begin() ? 0 : size_t(it - s.begin()) - 1;
}

size_t TextEditor::Impl::paragraphAtY(float y) const {
  const Paragraphs& p = paragraphs;
  uint64_t total = p.rowStart.back();
  double row = std::floor((double(y) - double(p.box.y)) / double(p.lineHeight));
  uint64_t r = !(row > 0.0) ? 0 : (row >= double(total) ? (total ? total - 1 : 0) : uint64_t(row));
  auto begin = p.rowStart.begin(), end = p.rowStart.end() - 1;
  auto it = std::upper_bound(begin, end, r);
  return it == begin ? 0 : size_t(it - begin) - 1;
}

namespace {
// Kept paragraph layouts beyond this many are not kept.
constexpr size_t kCacheLimit = 2048;
}  // namespace

std::shared_ptr<const TextLayout> TextEditor::Impl::paragraphLayout(size_t i) const {
  Paragraphs& p = paragraphs;
  if (p.cache[i]) return p.cache[i];
  uint32_t start = p.starts[i];
  p.scratch.assign(text, start, paragraphEnd(i) - start);
  auto t = std::make_shared<const TextLayout>(typeSetter.layout(p.scratch));
  if (p.cached.size() < kCacheLimit) {
    p.cache[i] = t;
    p.cached.push_back(i);
  }
  return t;
}

void TextEditor::Impl::trimParagraphCache(size_t first, size_t end) const {
  Paragraphs& p = paragraphs;
  size_t out = 0;
  for (size_t i : p.cached) {
    if (i >= first && i < end) p.cached[out++] = i;
    else p.cache[i].reset();
  }
  p.cached.resize(out);
}

void TextEditor::Impl::measureParagraph(size_t i) const {
  Paragraphs& p = paragraphs;
  bool last = i + 1 == p.starts.size();
  std::shared_ptr<const TextLayout> kept = paragraphLayout(i);
  const TextLayout& t = *kept;
  // A paragraph that ends with a line feed leaves an empty line after it;
  // in the whole text the next paragraph's first line stands there.
  size_t keep = t.lines.size() - (!last && t.lines.size() > 1 ? 1 : 0);
  uint32_t rows = uint32_t(keep);
  if (!last && !t.glyphs.empty()) {
    double r = std::round((double(t.glyphs.back().box.y) - double(p.box.y)) / double(p.lineHeight));
    rows = uint32_t(std::clamp(r, 0.0, 4.0e9)) + 1;
  }
  if (p.rows[i] != rows || p.lines[i] != keep) p.prefixFrom = std::min(p.prefixFrom, i);
  p.rows[i] = rows;
  p.lines[i] = uint32_t(keep);
  float left = kInfinity, right = -kInfinity, top = kInfinity, bottom = -kInfinity;
  for (size_t k = 0; k < keep; ++k) {
    const RectF& b = t.lines[k].box;
    if (b.height <= 0.0f) continue;  // a line of control bytes only has no box
    left = std::min(left, b.x);
    right = std::max(right, b.x + b.width);
    top = std::min(top, b.y - p.box.y);
    bottom = std::max(bottom, b.y + b.height - p.box.y);
  }
  if (p.left[i] != left || p.right[i] != right || p.top[i] != top || p.bottom[i] != bottom) p.extentDirty = true;
  CountEdge(p.lefts, p.left[i], -1);
  CountEdge(p.rights, p.right[i], -1);
  CountEdge(p.lefts, left, 1);
  CountEdge(p.rights, right, 1);
  p.left[i] = left;
  p.right[i] = right;
  p.top[i] = top;
  p.bottom[i] = bottom;
  p.dirty[i] = 0;
}

void TextEditor::Impl::ensureParagraphs() const {
  Paragraphs& p = paragraphs;
  if (!p.valid) {
    p = Paragraphs();
    p.box = typeSetter.bounds();
    p.lineHeight = typeSetter.fontMetrics().lineHeight;
    p.starts.push_back(0);
    const char* data = text.data();
    size_t n = text.size();
    for (const char* at = data; n > 0 && (at = static_cast<const char*>(std::memchr(at, '\n', size_t(data + n - at))));) {
      ++at;
      p.starts.push_back(uint32_t(at - data));
      if (at == data + n) break;
    }
    size_t count = p.starts.size();
    p.rows.assign(count, 1);
    p.lines.assign(count, 1);
    p.left.assign(count, kInfinity);
    p.right.assign(count, -kInfinity);
    p.top.assign(count, 0.0f);
    p.bottom.assign(count, 0.0f);
    p.dirty.assign(count, 1);
    p.cache.assign(count, nullptr);
    p.anyDirty = true;
    p.prefixFrom = 0;
    p.valid = true;
  }
  size_t count = p.starts.size();
  if (p.anyDirty) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* d = static_cast<const uint8_t*>(std::memchr(p.dirty.data() + i, 1, count - i));
      if (!d) break;
      i = size_t(d - p.dirty.data());
      measureParagraph(i);
    }
    p.anyDirty = false;
  }
  if (p.prefixFrom <= count) {
    p.rowStart.resize(count + 1);
    p.lineStart.resize(count + 1);
    p.rowStart[0] = p.lineStart[0] = 0;
    for (size_t i = std::max<size_t>(p.prefixFrom, 1); i <= count; ++i) {
      p.rowStart[i] = p.rowStart[i - 1] + p.rows[i - 1];
      p.lineStart[i] = p.lineStart[i - 1] + p.lines[i - 1];
    }
    p.prefixFrom = size_t(-1);
    p.extentDirty = true;
  }
  if (p.extentDirty) {
    float left = p.lefts.empty() ? kInfinity : p.lefts.begin()->first;
    float right = p.rights.empty() ? -kInfinity : p.rights.rbegin()->first;
    float lh = p.lineHeight;
    float top = p.box.y + p.top[0];
    float bottom = p.box.y + float(p.rowStart[count - 1]) * lh + p.bottom[count - 1];
    p.bounds = left <= right && top <= bottom ? RectF{left, top, right - left, bottom - top} : RectF();
    p.extentDirty = false;
  }
}

void TextEditor::Impl::noteChange(uint32_t pos, size_t removed, size_t inserted) {
  Paragraphs& p = paragraphs;
  if (!p.valid) return;
  size_t size = text.size();
  uint64_t oldSize = uint64_t(size) + removed - inserted;
  size_t first = paragraphOf(pos);
  size_t last = paragraphOf(uint64_t(pos) + removed);
  bool tail = last + 1 == p.starts.size();
  uint32_t from = p.starts[first];
  uint64_t oldEnd = tail ? oldSize : p.starts[last + 1];
  uint64_t newEnd = oldEnd - removed + inserted;
  // The changed range's paragraphs, split again at its line feeds.
  std::vector<uint32_t> made{from};
  const char* data = text.data();
  for (const char* at = data + from; at < data + newEnd;) {
    const char* lf = static_cast<const char*>(std::memchr(at, '\n', size_t(data + newEnd - at)));
    if (!lf) break;
    at = lf + 1;
    if (uint64_t(at - data) < newEnd || tail) made.push_back(uint32_t(at - data));
  }
  size_t old = last - first + 1;
  // Kept layouts: those of the changed paragraphs go, later ones move.
  size_t out = 0;
  for (size_t i : p.cached) {
    if (i < first) p.cached[out++] = i;
    else if (i > last) p.cached[out++] = i + made.size() - old;
    else p.cache[i].reset();
  }
  p.cached.resize(out);
  if (made.size() == old) {
    // The same paragraphs: their measurements stay until they are measured
    // again, so that an unchanged line count leaves the sums alone.
    std::copy(made.begin(), made.end(), p.starts.begin() + ptrdiff_t(first));
    for (size_t i = first; i <= last; ++i) p.dirty[i] = 1;
    int64_t delta = int64_t(inserted) - int64_t(removed);
    for (size_t i = last + 1; i < p.starts.size(); ++i) p.starts[i] = uint32_t(int64_t(p.starts[i]) + delta);
    p.anyDirty = true;
    return;
  }
  for (size_t i = first; i <= last; ++i) {
    CountEdge(p.lefts, p.left[i], -1);
    CountEdge(p.rights, p.right[i], -1);
  }
  auto resize = [&](auto& v, auto fill) {
    using T = typename std::decay_t<decltype(v)>::value_type;
    if (made.size() > old) v.insert(v.begin() + ptrdiff_t(first + old), made.size() - old, T(fill));
    else if (made.size() < old) v.erase(v.begin() + ptrdiff_t(first + made.size()), v.begin() + ptrdiff_t(first + old));
    std::fill(v.begin() + ptrdiff_t(first), v.begin() + ptrdiff_t(first + made.size()), T(fill));
  };
  resize(p.rows, 1);
  resize(p.lines, 1);
  resize(p.left, kInfinity);
  resize(p.right, -kInfinity);
  resize(p.top, 0.0f);
  resize(p.bottom, 0.0f);
  resize(p.dirty, 1);
  resize(p.cache, nullptr);
  resize(p.starts, 0);
  std::copy(made.begin(), made.end(), p.starts.begin() + ptrdiff_t(first));
  int64_t delta = int64_t(inserted) - int64_t(removed);
  for (size_t i = first + made.size(); i < p.starts.size(); ++i) p.starts[i] = uint32_t(int64_t(p.starts[i]) + delta);
  p.anyDirty = true;
  p.prefixFrom = std::min(p.prefixFrom, first);
  p.extentDirty = true;
}

size_t TextEditor::Impl::paragraphOfLine(uint64_t line) const {
  const std::vector<uint64_t>& s = paragraphs.lineStart;
  auto it = std::upper_bound(s.begin(), s.end() - 1, line);
  return it == s.begin() ? 0 : size_t(it - s.begin()) - 1;
}

TextEditor::Impl::ParagraphWindow TextEditor::Impl::lineWindow(uint64_t firstLine, uint64_t endLine) const {
  Paragraphs& p = paragraphs;
  uint64_t total = p.lineStart.back();
  endLine = std::min(endLine, total);
  firstLine = std::min(firstLine, endLine);
  ParagraphWindow w;
  w.firstLine = firstLine;
  w.firstByte = uint32_t(text.size());
  TextLayout& out = w.layout;
  bool first = true;
  for (size_t i = paragraphOfLine(firstLine); i < p.starts.size() && p.lineStart[i] < endLine; ++i) {
    std::shared_ptr<const TextLayout> kept = paragraphLayout(i);
    const TextLayout& t = *kept;
    uint64_t base = p.lineStart[i];
    uint32_t k0 = uint32_t(firstLine > base ? firstLine - base : 0);
    uint32_t k1 = uint32_t(std::min<uint64_t>({endLine - base, p.lines[i], t.lines.size()}));
    if (k0 >= k1) continue;
    uint32_t g0 = t.lines[k0].first, g1 = t.lines[k1 - 1].end;
    if (first) {
      w.firstByte = p.starts[i] + g0;
      first = false;
    }
    float dy = float(p.rowStart[i]) * p.lineHeight;
    uint32_t glyphBase = uint32_t(out.glyphs.size()), lineBase = uint32_t(out.lines.size());
    for (uint32_t k = g0; k < g1; ++k) {
      LayoutGlyph g = t.glyphs[k];
      // Boxes of control bytes are not placed: they keep their zero top.
      if (g.box.height > 0.0f) g.box.y += dy;
      g.originY += dy;
      g.index = glyphBase + (k - g0);
      g.line = lineBase + (g.line - k0);
      out.glyphs.push_back(g);
    }
    for (uint32_t k = k0; k < k1; ++k) {
      LayoutLine l = t.lines[k];
      if (l.box.height > 0.0f) l.box.y += dy;
      l.first = glyphBase + (l.first - g0);
      l.end = glyphBase + (l.end - g0);
      out.lines.push_back(l);
      out.bounds = RectF_unite(out.bounds, l.box);
    }
  }
  return w;
}

uint64_t TextEditor::Impl::lineAtY(float y) const {
  const Paragraphs& p = paragraphs;
  // A first guess from the paragraph's own layout, made exact on the lines
  // around it.
  size_t j = paragraphAtY(y);
  std::shared_ptr<const TextLayout> t = paragraphLayout(j);
  float dy = float(p.rowStart[j]) * p.lineHeight;
  uint64_t guess = p.lineStart[j] + std::min<uint32_t>(TextLayout_lineAtY(*t, y - dy), p.lines[j]);
  ParagraphWindow w = lineWindow(guess > 2 ? guess - 2 : 0, guess + 3);
  uint32_t k = TextLayout_lineAtY(w.layout, y);
  if (k >= w.layout.lines.size()) return p.lineStart.back() <= w.firstLine + k ? p.lineStart.back() : w.firstLine + k;
  return w.firstLine + k;
}

TextEditor::Impl::ParagraphWindow TextEditor::Impl::windowAround(TextPosition p, uint32_t& line) const {
  ensureParagraphs();
  const Paragraphs& ps = paragraphs;
  CaretPosition c = toCaret(p);
  uint64_t total = ps.lineStart.back();
  // A place past the last glyph (the leading side of the end) is on the
  // last line.
  uint64_t global = total - 1;
  if (c.index < text.size()) {
    size_t i = paragraphOf(c.index);
    std::shared_ptr<const TextLayout> t = paragraphLayout(i);
    const LayoutGlyph& g = t->glyphs[c.index - ps.starts[i]];
    // The caret after a line feed stands at the start of the next line.
    global = std::min(ps.lineStart[i] + g.line + ((g.codepoint == 10 && c.trailing) ? 1u : 0u), total - 1);
  }
  // The line above and the one below, for moves up and down.
  ParagraphWindow w = lineWindow(global ? global - 1 : 0, global + 2);
  line = uint32_t(global - w.firstLine);
  return w;
}

RectF TextEditor::Impl::textBounds() const {
  if (!bandActive()) return layout.layout.bounds;
  ensureParagraphs();
  return paragraphs.bounds;
}

CaretPosition TextEditor::Impl::caretAtPoint(float x, float y) const {
  if (!bandActive()) return TextLayout_caretAtPoint(layout.layout, x, y);
  ensureParagraphs();
  const RectF& b = paragraphs.bounds;
  if (text.empty() || y < b.y) return {0, 0};
  CaretPosition last{uint32_t(text.size() - 1), 1};
  if (y > b.y + b.height) return last;
  uint64_t line = lineAtY(y);
  if (line >= paragraphs.lineStart.back()) return last;
  ParagraphWindow w = lineWindow(line ? line - 1 : 0, line + 1);
  CaretPosition c = TextLayout_caretAtX(w.layout, x, uint32_t(line - w.firstLine));
  return {c.index + w.firstByte, c.trailing};
}

std::vector<TextSelection> TextEditor::Impl::blockSelection(float left, float right, float top, float bottom) const {
  std::vector<TextSelection> block;
  RectF b = textBounds();
  if (!(bottom >= b.y && top <= b.y + b.height)) return block;
  float limit = std::min(bottom, b.y + b.height);
  float from = std::max(top, b.y);
  ParagraphWindow whole;
  const TextLayout* t = &layout.layout;
  if (bandActive()) {
    // A line may start right at the limit: one more after the one holding it.
    uint64_t first = lineAtY(from);
    whole = lineWindow(first, lineAtY(limit) + 2);
    t = &whole.layout;
  }
  if (t->lines.empty()) return block;
  for (uint32_t line = TextLayout_lineAtY(*t, from); line < t->lines.size(); ++line) {
    if (t->lines[line].box.y > limit) break;
    TextSelection s{fromWindow(whole, TextLayout_caretAtX(*t, left, line)), fromWindow(whole, TextLayout_caretAtX(*t, right, line)),
                    right};
    Selections_AddMerged(block, s);
  }
  return block;
}

void TextEditor::Impl::composeBand() {
  ensureParagraphs();
  // From the first line reaching the band's top to the one holding its
  // bottom.
  uint64_t total = paragraphs.lineStart.back();
  uint64_t first = std::min(lineAtY(bandTop), total - 1);
  uint64_t last = std::max(first, std::min(lineAtY(bandBottom), total - 1));
  size_t from = paragraphOfLine(first), to = paragraphOfLine(last);
  // Keep what the band and the carets near it will ask for again.
  trimParagraphCache(from > 4 ? from - 4 : 0, to + 5);
  ParagraphWindow w = lineWindow(first, last + 1);
  layout.layout = std::move(w.layout);
  layout.layout.bounds = paragraphs.bounds;
  bandInfo.active = true;
  bandInfo.firstByte = w.firstByte;
  bandInfo.endByte = w.firstByte + uint32_t(layout.layout.glyphs.size());
  bandInfo.firstLine = w.firstLine;
  bandInfo.lineCount = total;
}

void TextEditor::Impl::refreshBandSelectionGeometry() {
  const TextLayout& t = layout.layout;
  int64_t first = bandInfo.firstByte, end = bandInfo.endByte;
  auto glyphRect = [&](int64_t offset) -> RectF {
    const LayoutGlyph& g = t.glyphs[size_t(offset - first)];
    if (g.codepoint != 10) return g.box;
    const LayoutLine& l = t.lines[g.line];
    if (l.end - l.first == 1) return {l.box.x, l.box.y, 4.0f, l.box.height};
    if (uint64_t(offset) + 1 != text.size()) return {};
    // The text's last byte: the mark goes to the empty line after it.
    RectF next = caretRect(endPosition());
    return {next.x + 1.0f, next.y, 4.0f, next.height};
  };
  for (const TextSelection& sel : selections) {
    int64_t s = std::max(sel.start().offset(), first), e = std::min(sel.end().offset(), end);
    for (int64_t o = s; o < e; ++o) layout.rectsBefore.push_back(glyphRect(o));
    int64_t c = sel.caret.offset();
    if (c >= first && c <= end) layout.rectsAfter.push_back(caretRect(sel.caret));
  }
}

void TextEditor::Impl::refreshBandSpans() {
  if (!styles.anySet()) return;
  uint64_t first = bandInfo.firstByte;
  uint64_t end = std::min<uint64_t>(styles.length(), bandInfo.endByte);
  if (end <= first) return;
  layout.spansFront.reserve(size_t(end - first));
  uint64_t at = 0;
  for (const StyleRun& r : styles.runs()) {
    uint64_t a = std::max(at, first), b = std::min(at + r.length, end);
    for (uint64_t k = a; k < b; ++k) layout.spansFront.push_back(StyleSpan{r.style, r.set});
    at += r.length;
    if (at >= end) break;
  }
}

}  // namespace sv
