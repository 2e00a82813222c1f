// The type setter: lays a byte string out in a box with one outline font.
// Bytes are read as CP1252, one glyph per byte; lines break at line feeds
// and, when asked, at the box's right edge (at words or at any character);
// tabs go to stops four spaces apart; layout stops at the box's edges when
// asked, optionally ending the text with an ellipsis; lines align
// horizontally and the block vertically.
//
// A type setter owns its state; copies are deep. The atlas comes from the
// font hook (TextEngine_Hooks().fontAtlasFor) and is fetched again only when
// the font no longer matches it; without a hook, or with an atlas without a
// face, everything lays out with zero sizes at the box's corner.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "graphics/font_atlas.h"
#include "graphics/text_layout.h"

namespace sv {

class TypeSetter {
 public:
  struct Impl;

  TypeSetter();
  TypeSetter(const TypeSetter& other);
  TypeSetter& operator=(const TypeSetter& other) = delete;
  ~TypeSetter();

  // Lays the text out; the setter keeps no results.
  TextLayout layout(const std::string& text);
  // The atlas's line metrics for the current font.
  FontLineMetrics fontMetrics();
  // Lets go of the atlas; the next layout asks the font hook again. Setters
  // that live long (labels) call it after laying out, so that the font
  // cache alone decides how long an atlas lives.
  void releaseFontAtlas();

  const FontDescriptor& font() const;
  void setFont(const FontDescriptor& font);
  const RectF& bounds() const;
  void setBounds(const RectF& box);
  int32_t horizontalAlignment() const;  // 0 left, 1 centre, 2 right
  void setHorizontalAlignment(int32_t value);
  int32_t verticalAlignment() const;  // 0 top, 1 middle, 2 bottom
  void setVerticalAlignment(int32_t value);
  int32_t truncationMode() const;  // 0 all, else stop at the box; 2 with an ellipsis
  void setTruncationMode(int32_t value);
  int32_t wrapMode() const;  // 0 none, 1 at words, 2 at any character
  void setWrapMode(int32_t value);

 private:
  std::shared_ptr<Impl> impl_;
};

struct TypeSetter::Impl {
  FontDescriptor font{"Tahoma", 0, 400, 0};
  RectF box{0.0f, 0.0f, __builtin_inff(), __builtin_inff()};
  int32_t horizontalAlignment = 0;
  int32_t verticalAlignment = 0;
  int32_t truncationMode = 1;
  int32_t wrapMode = 1;
  std::shared_ptr<svinternal::FontAtlas> atlas;
  std::vector<LayoutGlyph> glyphs;
  std::vector<LayoutGlyph> ellipsis;
  std::vector<LayoutLine> lines;
  RectF bounds;
  std::vector<LayoutGlyph> word;
  RectF wordBounds;
  std::vector<LayoutGlyph> line;
  RectF lineBounds;

  // Keeps the atlas while its description matches the font, else asks the
  // font hook for one.
  void ensureFontAtlas();
  // Lays the text out into out (moving the results).
  void layout(const std::string& text, TextLayout& out);

 private:
  float lineHeight_ = 0.0f;
  float ascender_ = 0.0f;
  void flushWord();
  void flushLine();
  float breakLine();
  void finishLines();
  void appendEllipsis();
  std::vector<LayoutGlyph> buildEllipsis(const LayoutLine& last);
  void align();
  bool pastBottom(float penY) const;
};

}  // namespace sv
