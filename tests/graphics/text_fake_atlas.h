// A glyph atlas with fixed metrics for exact layout expectations: line
// height 20, ascender 15, every glyph 10 wide except the space (5) and 'i'
// (4); the pair "AV" kerns by -2; glyph index = code point; the ellipsis
// character exists unless told otherwise. Installed as the font hook.
#pragma once

#include <memory>

#include "graphics/font_atlas.h"
#include "graphics/text_hooks.h"

class FakeAtlas : public svinternal::FontAtlas {
 public:
  explicit FakeAtlas(const FontDescriptor& font) {
    description_.family = font.family;
    description_.size = float(font.size);
    description_.weight = font.weight;
    description_.styleFlag0 = (font.style & 1) != 0;
    description_.styleFlag1 = (font.style & 2) != 0;
    metrics_.lineHeight = 20;
    metrics_.ascender = 15;
    metrics_.descender = -5;
    metrics_.maxAdvance = 10;
  }
  const AtlasFontDescription& descriptor() const override { return description_; }
  AtlasBitmapView textureSize() const override { return {1, 1, &pixel_}; }
  const FontLineMetrics& lineMetrics() const override { return metrics_; }
  std::pair<float, float> scale() const override { return {96, 96}; }
  float kerning(uint32_t l, uint32_t r) override { return (l == 'A' && r == 'V') ? -2.0f : 0.0f; }
  uint32_t glyphForCodepoint(uint32_t c) override { return (c == 0x2026 && !hasEllipsis) ? 0 : c; }
  const AtlasGlyph& glyph(uint32_t g) override {
    glyph_ = AtlasGlyph();
    glyph_.glyphIndex = g;
    glyph_.advance = g == ' ' ? 5.0f : g == 'i' ? 4.0f : g == 0 ? 0.0f : 10.0f;
    return glyph_;
  }
  GlyphQuad glyphQuad(uint32_t, float x, float y) override { return {x, y, 10, 20, 0, 0, 1, 1}; }
  std::vector<ShaderUniform> shaderUniforms(float, float, float) override { return {}; }
  void replaceTexture(TextureHandle& h) override {
    texture_ = h;
    h = TextureHandle();
  }
  const TextureHandle& texture() const override { return texture_; }

  static inline bool hasEllipsis = true;
  static inline int created = 0;

 private:
  AtlasFontDescription description_;
  FontLineMetrics metrics_;
  AtlasGlyph glyph_;
  TextureHandle texture_;
  uint8_t pixel_ = 0;
};

// Installs the fake as the font hook for the life of the object.
class FakeFontHook {
 public:
  FakeFontHook() {
    saved_ = TextEngine_Hooks().fontAtlasFor;
    FakeAtlas::hasEllipsis = true;
    FakeAtlas::created = 0;
    TextEngine_Hooks().fontAtlasFor = [](const FontDescriptor& font) -> std::shared_ptr<svinternal::FontAtlas> {
      ++FakeAtlas::created;
      return std::make_shared<FakeAtlas>(font);
    };
  }
  ~FakeFontHook() { TextEngine_Hooks().fontAtlasFor = saved_; }

 private:
  std::shared_ptr<svinternal::FontAtlas> (*saved_)(const FontDescriptor&);
};
