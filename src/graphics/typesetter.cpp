// The type setter.
#include "graphics/typesetter.h"

#include <cmath>

#include "graphics/text_decode.h"

namespace sv {

namespace {

constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kTab = 9;
constexpr uint32_t kEllipsis = 0x2026;

}  // namespace

TypeSetter::TypeSetter() : impl_(std::make_shared<Impl>()) {}
TypeSetter::TypeSetter(const TypeSetter& other) : impl_(std::make_shared<Impl>(*other.impl_)) {}
TypeSetter::~TypeSetter() = default;

TextLayout TypeSetter::layout(const std::string& text) {
  TextLayout out;
  impl_->layout(text, out);
  return out;
}

FontLineMetrics TypeSetter::fontMetrics() {
  impl_->ensureFontAtlas();
  return impl_->atlas ? impl_->atlas->lineMetrics() : FontLineMetrics();
}

void TypeSetter::releaseFontAtlas() { impl_->atlas.reset(); }

const FontDescriptor& TypeSetter::font() const { return impl_->font; }
void TypeSetter::setFont(const FontDescriptor& font) { impl_->font = font; }
const RectF& TypeSetter::bounds() const { return impl_->box; }
void TypeSetter::setBounds(const RectF& box) { impl_->box = box; }
int32_t TypeSetter::horizontalAlignment() const { return impl_->horizontalAlignment; }
void TypeSetter::setHorizontalAlignment(int32_t value) { impl_->horizontalAlignment = value; }
int32_t TypeSetter::verticalAlignment() const { return impl_->verticalAlignment; }
void TypeSetter::setVerticalAlignment(int32_t value) { impl_->verticalAlignment = value; }
int32_t TypeSetter::truncationMode() const { return impl_->truncationMode; }
void TypeSetter::setTruncationMode(int32_t value) { impl_->truncationMode = value; }
int32_t TypeSetter::wrapMode() const { return impl_->wrapMode; }
void TypeSetter::setWrapMode(int32_t value) { impl_->wrapMode = value; }

void TypeSetter::Impl::ensureFontAtlas() {
  if (atlas) {
    const AtlasFontDescription& d = atlas->descriptor();
    if (d.family == font.family && d.size == float(font.size) && d.weight == font.weight &&
        d.styleFlag0 == ((font.style & 1) != 0) && d.styleFlag1 == ((font.style & 2) != 0))
      return;
  }
  const TextEngineHooks& hooks = TextEngine_Hooks();
  atlas = hooks.fontAtlasFor ? hooks.fontAtlasFor(font) : nullptr;
}

void TypeSetter::Impl::flushWord() {
  if (word.empty()) return;
  line.insert(line.end(), word.begin(), word.end());
  lineBounds = RectF_unite(lineBounds, wordBounds);
  word.clear();
  wordBounds = RectF();
}

void TypeSetter::Impl::flushLine() {
  if (line.empty()) return;
  uint32_t first = uint32_t(glyphs.size());
  glyphs.insert(glyphs.end(), line.begin(), line.end());
  lines.push_back({first, uint32_t(glyphs.size()), lineBounds});
  bounds = RectF_unite(bounds, lineBounds);
  line.clear();
  lineBounds = RectF();
}

float TypeSetter::Impl::breakLine() {
  if (word.empty() && line.empty()) return box.x;
  if (wrapMode != 2 && !line.empty()) {
    // Word wrap: the word being built moves to the start of the next line.
    flushLine();
    if (word.empty()) return box.x;
    float d = wordBounds.x - box.x;
    for (LayoutGlyph& g : word) {
      g.box.x -= d;
      g.originX -= d;
      g.box.y += lineHeight_;
      g.originY += lineHeight_;
      g.line = uint32_t(lines.size());
    }
    wordBounds.x -= d;
    wordBounds.y += lineHeight_;
    return box.x + wordBounds.width;
  }
  flushWord();
  flushLine();
  return box.x;
}

void TypeSetter::Impl::finishLines() {
  if (lines.empty()) {
    LayoutLine l{0, 0, {box.x, box.y, 0.0f, lineHeight_}};
    lines.push_back(l);
    bounds = RectF_unite(bounds, l.box);
  } else if (!glyphs.empty() && glyphs.back().codepoint == kLineFeed) {
    const RectF& last = lines.back().box;
    uint32_t n = uint32_t(glyphs.size());
    LayoutLine l{n, n, {box.x, last.y + last.height, 0.0f, lineHeight_}};
    lines.push_back(l);
    bounds = RectF_unite(bounds, l.box);
  }
}

std::vector<LayoutGlyph> TypeSetter::Impl::buildEllipsis(const LayoutLine& last) {
  std::u32string text = atlas && atlas->glyphForCodepoint(kEllipsis) ? std::u32string(1, kEllipsis) : U"...";
  std::vector<LayoutGlyph> result;
  float pen = last.box.x + last.box.width;
  float baseline = last.box.y + ascender_;
  for (size_t i = 0; i < text.size(); ++i) {
    float width = 0.0f;
    if (atlas) {
      uint32_t g = atlas->glyphForCodepoint(text[i]);
      width = atlas->glyph(g).advance;
      if (i + 1 < text.size()) width += atlas->kerning(g, atlas->glyphForCodepoint(text[i + 1]));
    }
    LayoutGlyph glyph;
    glyph.codepoint = text[i];
    glyph.index = uint32_t(i);
    glyph.line = uint32_t(lines.size() - 1);
    glyph.box = {pen, baseline - ascender_, width, lineHeight_};
    glyph.originX = pen;
    glyph.originY = baseline;
    glyph.visible = 1;
    result.push_back(glyph);
    pen += width;
  }
  return result;
}

void TypeSetter::Impl::appendEllipsis() {
  if (glyphs.empty() || lines.empty()) return;
  // A cut right after a line feed leaves the empty line that follows it
  // last, below the box: the ellipsis belongs to the line the cut ended.
  if (lines.size() > 1 && lines.back().first == lines.back().end) {
    lines.pop_back();
    bounds = RectF();
    for (const LayoutLine& l : lines) bounds = RectF_unite(bounds, l.box);
  }
  LayoutLine& last = lines.back();
  std::vector<LayoutGlyph> dots = buildEllipsis(last);
  RectF united;
  for (const LayoutGlyph& g : dots) united = RectF_unite(united, g.box);
  float w = united.width;
  if (w > box.width) return;
  // Give back glyphs of the last line until the ellipsis fits in the box.
  while (last.end > last.first) {
    float removed = glyphs.back().box.width;
    glyphs.pop_back();
    --last.end;
    for (LayoutGlyph& g : dots) {
      g.box.x -= removed;
      g.originX -= removed;
    }
    last.box.width -= removed;
    const RectF& tail = dots.back().box;
    if (tail.x + tail.width <= box.x + box.width) break;
  }
  last.box.width += w;
  ellipsis = std::move(dots);
}

void TypeSetter::Impl::align() {
  if (horizontalAlignment == 0 && verticalAlignment == 0) return;
  float dy = 0.0f;
  if (verticalAlignment == 1) dy = (box.height - bounds.height) * 0.5f;
  else if (verticalAlignment == 2) dy = box.height - bounds.height;
  bounds = RectF();
  for (uint32_t i = 0; i < lines.size(); ++i) {
    LayoutLine& l = lines[i];
    float dx = 0.0f;
    if (horizontalAlignment == 1) dx = (box.width - l.box.width) * 0.5f;
    else if (horizontalAlignment == 2) dx = box.width - l.box.width;
    l.box.x += dx;
    l.box.y += dy;
    auto move = [dx, dy](LayoutGlyph& g) {
      g.box.x += dx;
      g.box.y += dy;
      g.originX += dx;
      g.originY += dy;
    };
    for (uint32_t k = l.first; k < l.end && k < glyphs.size(); ++k) move(glyphs[k]);
    for (LayoutGlyph& g : ellipsis)
      if (g.line == i) move(g);
    bounds = RectF_unite(bounds, l.box);
  }
}

bool TypeSetter::Impl::pastBottom(float penY) const { return penY > box.y + box.height; }

void TypeSetter::Impl::layout(const std::string& text, TextLayout& out) {
  ensureFontAtlas();
  glyphs.clear();
  ellipsis.clear();
  lines.clear();
  bounds = RectF();
  word.clear();
  wordBounds = RectF();
  line.clear();
  lineBounds = RectF();
  glyphs.reserve(text.size());

  lineHeight_ = 0.0f;
  ascender_ = 0.0f;
  float tabWidth = 0.0f;
  if (atlas) {
    lineHeight_ = atlas->lineMetrics().lineHeight;
    ascender_ = atlas->lineMetrics().ascender;
    tabWidth = 4.0f * atlas->glyph(atlas->glyphForCodepoint(32)).advance;
  }
  // A font without a space advance has no tab stops: a tab then takes no room.
  bool haveTabStops = std::isfinite(tabWidth) && tabWidth > 0.0f;

  const float right = box.x + box.width;
  float penX = box.x;
  float penY = box.y + ascender_;
  float originX = penX, originY = penY;
  const bool spacesLead = horizontalAlignment == 2;
  const size_t n = text.size();
  bool stopped = false;

  auto tabStop = [&](float x) {
    return haveTabStops ? std::floor((x - box.x) / tabWidth + 1.0f) * tabWidth + box.x : x;
  };

  for (size_t p = 0; p < n && !stopped; ++p) {
    uint32_t c = StringDecoder::cp1252(uint8_t(text[p]));
    uint32_t lineIndex = uint32_t(lines.size());
    if (c == kLineFeed) {
      LayoutGlyph g{c, uint32_t(p), lineIndex, {penX, penY - ascender_, 0.0f, lineHeight_}, originX, originY, 0};
      word.push_back(g);
      wordBounds = RectF_unite(wordBounds, g.box);
      flushWord();
      flushLine();
      penX = box.x;
      penY += lineHeight_;
      originX = penX;
      originY = penY;
      if (truncationMode != 0 && ((wrapMode == 0 && penX >= right) || pastBottom(penY))) stopped = true;
    } else if (c == kTab) {
      flushWord();
      float stop = tabStop(penX);
      if (wrapMode != 0 && stop > right) {
        if (!(word.empty() && line.empty())) flushLine();
        penX = box.x;
        penY += lineHeight_;
        originX = penX;
        originY = penY;
        stop = tabStop(penX);
      }
      if (truncationMode != 0 && ((wrapMode == 0 && stop >= right) || pastBottom(penY))) {
        stopped = true;
        break;
      }
      LayoutGlyph g{c, uint32_t(p), uint32_t(lines.size()), {penX, penY - ascender_, stop - penX, lineHeight_},
                    originX, originY, 0};
      word.push_back(g);
      wordBounds = RectF_unite(wordBounds, g.box);
      penX = stop;
      originX = stop;
    } else if (c < 32 || c == 127) {
      word.push_back(LayoutGlyph{c, uint32_t(p), lineIndex, RectF(), originX, originY, 0});
    } else {
      if (c == ' ' && spacesLead) flushWord();
      uint32_t g = 0;
      float advance = 0.0f, kern = 0.0f;
      if (atlas) {
        g = atlas->glyphForCodepoint(c);
        advance = atlas->glyph(g).advance;
        if (p + 1 < n)
          kern = atlas->kerning(g, atlas->glyphForCodepoint(StringDecoder::cp1252(uint8_t(text[p + 1]))));
      }
      float x0 = penX;
      penX = x0 + advance + kern;
      if (wrapMode != 0 && penX > right) {
        x0 = breakLine();
        penY += lineHeight_;
        originX = x0;
        originY = penY;
        penX = x0 + advance + kern;
      }
      if (truncationMode != 0 && ((wrapMode == 0 && penX >= right) || pastBottom(penY))) {
        stopped = true;
        break;
      }
      LayoutGlyph glyph{c, uint32_t(p), uint32_t(lines.size()), {x0, penY - ascender_, penX - x0, lineHeight_},
                        originX, originY, 1};
      word.push_back(glyph);
      wordBounds = RectF_unite(wordBounds, glyph.box);
      if (c == ' ' && !spacesLead) flushWord();
      originX = penX;
      originY = penY;
    }
  }

  flushWord();
  flushLine();
  finishLines();
  if (stopped && truncationMode == 2) appendEllipsis();
  if (!ellipsis.empty()) {
    RectF united;
    for (const LayoutGlyph& g : ellipsis) united = RectF_unite(united, g.box);
    bounds = RectF_unite(bounds, united);
  }
  align();
  out.glyphs = std::move(glyphs);
  out.ellipsis = std::move(ellipsis);
  out.lines = std::move(lines);
  out.bounds = bounds;
  glyphs.clear();
  ellipsis.clear();
  lines.clear();
  bounds = RectF();
}

}  // namespace sv
