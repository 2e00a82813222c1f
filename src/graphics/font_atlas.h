// Glyph atlases over FreeType: one outline face at one size for one display
// scale, its glyphs rendered into a single 8-bit coverage bitmap packed in
// shelves, with everything layout and drawing ask: glyph indices, boxes,
// advances and bearings, kerning, line metrics, screen quads snapped to
// subpixel variants and whole-pixel baselines, shader uniforms.
//
// Logical units are the units of layout; device pixels are logical units
// times the ratio deviceDpi / baseDpi. Glyphs are rendered in device pixels
// and reported in logical units.
//
// Every FreeType failure is written to the standard error stream with the
// prefix "FreeTypeFontAtlas: " and leaves an atlas that still answers every
// operation (without a face: glyph 0, zero records, zero kerning and
// metrics). Nothing throws. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/text_decode.h"
#include "graphics/text_hooks.h"

struct AtlasFontDescription {
  std::string family;
  float size = 12.0f;
  int32_t weight = 400;
  bool styleFlag0 = false;
  bool styleFlag1 = false;
};

struct FontAtlasConfig {
  AtlasFontDescription description;
  CodepointSet preload = FontAtlas_asciiCodepoints();
  float baseDpi = 72.0f;
  float deviceDpi = 144.0f;
};

struct FontAtlasOptions {
  float emboldenX = 0.0f;  // base-resolution pixels
  float emboldenY = 0.0f;
  int32_t hinting = 2;     // 0 FreeType default, 1 light auto-hint, 2 none
  uint8_t subpixelVariants = 4;
};

// Options derived from a configuration: ratio <= 1 (0.1, 0.05, 2, 4),
// above 1 (0.01, 0.01, 2, 4).
FontAtlasOptions FontAtlasOptions_Derive(const FontAtlasConfig& config);

struct AtlasGlyph {
  uint32_t glyphIndex = 0;
  int32_t atlasX = 0;
  int32_t atlasY = 0;
  uint32_t pixelWidth = 0;
  uint32_t pixelHeight = 0;
  float width = 0.0f;  // logical units from here on
  float height = 0.0f;
  float advance = 0.0f;
  float bearingX = 0.0f;
  float bearingY = 0.0f;  // bitmap top above the baseline
};

struct FontLineMetrics {
  float lineHeight = 0.0f;
  float ascender = 0.0f;
  float descender = 0.0f;  // negative below the baseline
  float underlineThickness = 0.0f;
  float underlinePosition = 0.0f;
  float maxAdvance = 0.0f;
};

struct GlyphQuad {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // logical units
  float texLeft = 0.0f, texTop = 0.0f, texRight = 0.0f, texBottom = 0.0f;  // 0..1 of the atlas
};

struct ShaderUniform {
  std::string name;
  int32_t count = 1;
  float value = 0.0f;
};

struct AtlasBitmapView {
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* pixels = nullptr;  // rows of width bytes
};

// Largest atlas: width and height in pixels. A glyph that would need more
// is not rendered (lookups fall back to glyph 0).
constexpr int32_t FONT_ATLAS_MAX_WIDTH = 4096;
constexpr int32_t FONT_ATLAS_MAX_HEIGHT = 8192;

namespace svinternal {

class FontAtlas {
 public:
  virtual ~FontAtlas() = default;
  virtual const AtlasFontDescription& descriptor() const = 0;
  virtual AtlasBitmapView textureSize() const = 0;
  virtual const FontLineMetrics& lineMetrics() const = 0;
  // (baseDpi, deviceDpi).
  virtual std::pair<float, float> scale() const = 0;
  virtual float kerning(uint32_t left, uint32_t right) = 0;
  // 0 when the font has no glyph for it; loads new code points on demand
  // when the back end can upload.
  virtual uint32_t glyphForCodepoint(uint32_t codepoint) = 0;
  virtual const AtlasGlyph& glyph(uint32_t glyphIndex) = 0;
  // The screen quad of a glyph whose line box starts at pen y, pen x at
  // its left; the baseline is pen y + ascender.
  virtual GlyphQuad glyphQuad(uint32_t glyphIndex, float penX, float penY) = 0;
  virtual std::vector<ShaderUniform> shaderUniforms(float red, float green, float blue) = 0;
  // Installs a texture handle, releasing the one held; the argument is
  // zeroed (unless it is the atlas's own).
  virtual void replaceTexture(TextureHandle& handle) = 0;
  virtual const TextureHandle& texture() const = 0;
};

class FreeTypeFontAtlas : public FontAtlas {
 public:
  FreeTypeFontAtlas(const char* path, const FontAtlasConfig& config);
  FreeTypeFontAtlas(const char* path, const FontAtlasConfig& config, const FontAtlasOptions& options);
  FreeTypeFontAtlas(std::shared_ptr<const uint8_t> bytes, size_t size, const FontAtlasConfig& config);
  FreeTypeFontAtlas(std::shared_ptr<const uint8_t> bytes, size_t size, const FontAtlasConfig& config,
                    const FontAtlasOptions& options);
  ~FreeTypeFontAtlas() override;

  const AtlasFontDescription& descriptor() const override;
  AtlasBitmapView textureSize() const override;
  const FontLineMetrics& lineMetrics() const override;
  std::pair<float, float> scale() const override;
  float kerning(uint32_t left, uint32_t right) override;
  uint32_t glyphForCodepoint(uint32_t codepoint) override;
  const AtlasGlyph& glyph(uint32_t glyphIndex) override;
  GlyphQuad glyphQuad(uint32_t glyphIndex, float penX, float penY) override;
  std::vector<ShaderUniform> shaderUniforms(float red, float green, float blue) override;
  void replaceTexture(TextureHandle& handle) override;
  const TextureHandle& texture() const override;

  struct Impl;

 private:
  // Inspection for tests (font_atlas_testing.h).
  friend bool FontAtlas_HasFace(const FreeTypeFontAtlas& atlas);
  friend const AtlasGlyph& FontAtlas_GlyphVariant(FreeTypeFontAtlas& atlas, uint32_t glyphIndex, uint32_t variant);
  friend int32_t FontAtlas_ShelfWidth(const FreeTypeFontAtlas& atlas);

  std::shared_ptr<Impl> impl_;
};

}  // namespace svinternal
