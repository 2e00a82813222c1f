// Laid-out text: the records the type setter produces (glyphs, lines,
// bounds), the hit tests that editing and drawing ask of them, the
// text-editor selection with its ordered merge, and `DecoratedLayout`, the
// drawable text record that the render driver's drawTextLayout draws (a
// label keeps one, the text editor another).
//
// Coordinates are logical units; y grows downward.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/text_hooks.h"

struct RectF {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  // All four zero.
  bool empty() const { return x == 0.0f && y == 0.0f && width == 0.0f && height == 0.0f; }
  bool operator==(const RectF& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// The smallest rectangle holding both; an empty side gives the other.
RectF RectF_unite(const RectF& a, const RectF& b);

struct LayoutGlyph {
  uint32_t codepoint = 0;
  uint32_t index = 0;  // byte position in the text (= position in the glyphs)
  uint32_t line = 0;
  RectF box;           // x pen start, y line top, width advance, height line height
  float originX = 0.0f;  // pen on the baseline
  float originY = 0.0f;
  uint8_t visible = 0;   // 1 when it draws a glyph
};

struct LayoutLine {
  uint32_t first = 0;  // index of the line's first glyph
  uint32_t end = 0;    // one past its last glyph
  RectF box;
};

struct TextLayout {
  std::vector<LayoutGlyph> glyphs;
  std::vector<LayoutGlyph> ellipsis;  // appended after a cut, indices 0..2
  std::vector<LayoutLine> lines;      // at least one after a layout
  RectF bounds;
};

struct CaretPosition {
  uint32_t index = 0;
  uint32_t trailing = 0;  // 1: after the glyph
  bool operator==(const CaretPosition& o) const = default;
};

// A boundary between bytes of the editor's text: before byte index
// (leading) or after it (trailing); places compare by offset.
struct TextPosition {
  int32_t index = 0;
  int32_t trailing = 0;
  int64_t offset() const { return int64_t(index) + (trailing ? 1 : 0); }
};

struct TextSelection {
  TextPosition anchor;  // where the selection began
  TextPosition caret;   // the moving end
  float preferredX = 0.0f;

  // The lower end (the anchor on a tie) and the higher (the caret on a tie).
  const TextPosition& start() const { return caret.offset() < anchor.offset() ? caret : anchor; }
  const TextPosition& end() const { return caret.offset() < anchor.offset() ? anchor : caret; }
};

// Adds the selection to the list (sorted by start, no two overlapping or
// touching) at its place, merging it with every selection it overlaps or
// touches; a merge is forward and keeps the preferred x of whichever starts
// first (the new one on ties).
void Selections_AddMerged(std::vector<TextSelection>& list, const TextSelection& selection);

// One line of a layout: its glyph range, index and box.
struct TextLineView {
  uint32_t first = 0;
  uint32_t end = 0;
  uint32_t line = 0;
  RectF box;
};
// The caller passes a valid line index.
TextLineView TextLayout_lineView(const TextLayout& layout, uint32_t line);

// The first line whose bottom is not above y; the line count when none.
uint32_t TextLayout_lineAtY(const TextLayout& layout, float y);
CaretPosition TextLayout_caretAtX(const TextLayout& layout, float x, uint32_t line);
CaretPosition TextLayout_caretAtPoint(const TextLayout& layout, float x, float y);
// The caret rectangle of width w centred on the caret's x, one line high.
RectF TextLayout_caretRect(const TextLayout& layout, float width, CaretPosition caret);
// The glyph's box; line feeds get a 4-wide box where a selection shows them.
RectF TextLayout_glyphRect(const TextLayout& layout, const LayoutGlyph& glyph);
// One selection per line crossing the area.
std::vector<TextSelection> TextLayout_selectionsInBox(const TextLayout& layout, const RectF& area);

// The colour of a character and a word the renderer keeps with it.
struct TextStyle {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 1.0f;
  uint32_t extra = 0;
};

// A per-character style record: a style of its own when set.
struct StyleSpan {
  TextStyle style;
  bool set = false;
};

struct DecoratedLayout {
  FontDescriptor font;  // family empty, size 0, weight 400, style 0
  TextLayout layout;
  // One sequence of spans, record n for glyph n, kept as a gap buffer: the
  // front in order, the back in reverse order.
  std::vector<StyleSpan> spansFront;
  std::vector<StyleSpan> spansBack;
  // The default style: the text colour of every glyph without a span of
  // its own (opaque black) and its flag word.
  TextStyle defaultStyle;
  std::vector<RectF> rectsAfter;   // drawn over the glyphs (carets)
  std::vector<RectF> rectsBefore;  // drawn under the glyphs (selections)
  float beforeColour[4] = {0.5f, 0.5f, 0.6f, 0.7f};
  float afterColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  uint32_t reserved = 0;

  // The style glyph n draws with: its span when set, else the default.
  const TextStyle& styleOf(size_t n) const;
};
