// Glyph atlases over FreeType.
#include "graphics/font_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "graphics/font_atlas_testing.h"
#include "platform/saturate.h"

namespace {

constexpr int kFtErrInvalidArgument = 6;     // FT_Err_Invalid_Argument
constexpr int kFtErrInvalidFaceHandle = 35;  // FT_Err_Invalid_Face_Handle
constexpr FT_Int32 kLoadLightAutohint = 0x10020;  // light target + forced auto-hinting

FT_Library FreeType_sharedLibrary() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    FT_Error error = FT_Init_FreeType(&lib);
    if (error) {
      std::fprintf(stderr, "FreeTypeFontAtlas: FT_Init_FreeType failed with error %d\n", int(error));
      return FT_Library(nullptr);
    }
    return lib;
  }();
  return library;
}

const AtlasGlyph kMissingGlyph = {};

template <typename M>
void Prepare(M& map) {
  map.rehash(8);
  map.max_load_factor(1.0f);
}

}  // namespace

FontAtlasOptions FontAtlasOptions_Derive(const FontAtlasConfig& config) {
  float ratio = config.deviceDpi / config.baseDpi;
  if (ratio <= 1.0f) return {0.1f, 0.05f, 2, 4};
  return {0.01f, 0.01f, 2, 4};
}

namespace svinternal {

struct FreeTypeFontAtlas::Impl {
  std::shared_ptr<const uint8_t> fontData;
  FT_Face face = nullptr;
  int32_t textureWidth = 1;
  int32_t textureHeight = 1;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(1, 0);
  FontLineMetrics lineMetrics;
  float baseDpi = 72.0f;
  float deviceDpi = 144.0f;
  AtlasFontDescription description;
  FontAtlasOptions options;
  int32_t shelfWidth = 0;
  int32_t glyphGap = 2;
  int32_t cursorX = 2;
  int32_t shelfY = 0;
  int32_t shelfHeight = 0;
  TextureHandle texture;
  std::unordered_map<uint64_t, float> kerningCache;
  std::unordered_map<uint32_t, uint32_t> glyphIndexCache;
  std::unordered_map<uint64_t, AtlasGlyph> glyphs;

  Impl(const FontAtlasConfig& config, const FontAtlasOptions& opts)
      : baseDpi(config.baseDpi), deviceDpi(config.deviceDpi), description(config.description), options(opts) {
    Prepare(kerningCache);
    Prepare(glyphIndexCache);
    Prepare(glyphs);
  }

  ~Impl() {
    if (face) FT_Done_Face(face);
    face = nullptr;
    releaseTexture();
  }

  void releaseTexture() {
    if (texture.empty()) return;
    if (TextEngine_Hooks().releaseTexture) TextEngine_Hooks().releaseTexture(&texture);
    texture = TextureHandle();
  }

  // Device pixels per logical unit; a broken configuration counts as 1.
  float ratio() const {
    float r = deviceDpi / baseDpi;
    return (std::isfinite(r) && r > 0.0f) ? r : 1.0f;
  }

  // The integer part of the nominal size and the units per em.
  float unitsScale() const {
    float s = float(Math_FloatToInt(description.size));
    float u = face && face->units_per_EM ? float(face->units_per_EM) : 1.0f;
    return s / u;
  }

  uint32_t lookUpIndex(uint32_t codepoint) {
    FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (FT_Long(index) >= face->num_glyphs) index = 0;
    glyphIndexCache[codepoint] = index;
    return index;
  }

  void applySize(const CodepointSet& preload) {
    FT_Error error = face ? FT_Select_Charmap(face, FT_ENCODING_UNICODE) : kFtErrInvalidFaceHandle;
    if (error) {
      std::fprintf(stderr, "FreeTypeFontAtlas: FT_Select_Charmap failed with error %d\n", int(error));
      if (face) FT_Done_Face(face);
      face = nullptr;
      return;
    }
    float r = ratio();
    int64_t p = Math_DoubleToInt64(double(description.size) * r);
    if (p < 1) p = 1;
    if (p > 0xFFFF) p = 0xFFFF;
    FT_Set_Pixel_Sizes(face, FT_UInt(p), FT_UInt(p));

    float k = unitsScale();
    lineMetrics.lineHeight = float(face->height) * k;
    lineMetrics.ascender = float(face->ascender) * k;
    lineMetrics.descender = float(face->descender) * k;
    lineMetrics.underlineThickness = float(face->underline_thickness) * k;
    lineMetrics.underlinePosition = float(face->underline_position) * k;
    lineMetrics.maxAdvance = float(face->max_advance_width) * k;

    int64_t m = face->size ? int64_t(face->size->metrics.max_advance / 64) * 32 : 0;
    int32_t width = 2;
    while (width < m && width < FONT_ATLAS_MAX_WIDTH) width <<= 1;
    if (width < 1024) width = 1024;
    textureWidth = width;
    shelfWidth = width;
    textureHeight = 0;
    pixels.reserve(size_t(width) * size_t(width < 2048 ? width : 2048));

    for (uint32_t codepoint : preload) ensureVariants(lookUpIndex(codepoint));
    ensureVariants(0);
  }

  bool ensureVariants(uint32_t g) {
    if (!face) return false;
    for (uint32_t v = 0; v < options.subpixelVariants; ++v)
      if (!renderGlyph(g, v)) return false;
    return true;
  }

  bool renderGlyph(uint32_t g, uint32_t v) {
    if (!face) return false;
    uint64_t key = uint64_t(g) * 256 + v;
    if (glyphs.count(key)) return true;
    FT_Int32 flags = options.hinting == 1 ? kLoadLightAutohint : options.hinting == 2 ? FT_LOAD_NO_HINTING
                                                                                       : FT_LOAD_DEFAULT;
    FT_Error error = FT_Load_Glyph(face, g, flags);
    if (error) {
      std::fprintf(stderr, "FreeTypeFontAtlas: FT_Load_Glyph failed for glyph %u with error %d\n", g, int(error));
      return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (!slot) {
      std::fprintf(stderr, "FreeTypeFontAtlas: FT_Render_Glyph failed for glyph %u with error %d\n", g,
                   kFtErrInvalidArgument);
      return false;
    }
    float r = ratio();
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_EmboldenXY(&slot->outline, FT_Pos(Math_FloatToInt(r * options.emboldenX * 64.0f)),
                            FT_Pos(Math_FloatToInt(r * options.emboldenY * 64.0f)));
      int32_t n = options.subpixelVariants ? options.subpixelVariants : 1;
      FT_Outline_Translate(&slot->outline, FT_Pos(int32_t(v) * 64 / n), 0);
    }
    error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    if (error) {
      std::fprintf(stderr, "FreeTypeFontAtlas: FT_Render_Glyph failed for glyph %u with error %d\n", g, int(error));
      return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    int32_t w = int32_t(bitmap.width);
    int32_t h = int32_t(bitmap.rows);
    // 8-bit coverage, or 1-bit (bitmap strikes of faces opened from a path)
    // widened to it; anything else is not a coverage bitmap.
    bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && w > 0 && h > 0) return false;
    int32_t rowBytes = mono ? (w + 7) / 8 : w;
    if (h > 0 && (!bitmap.buffer || (bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch) < rowBytes)) return false;

    // Shelf packing; the atlas grows downward, bounded in both directions.
    if (w + 2 * glyphGap > shelfWidth) return false;
    int32_t cx = cursorX, sy = shelfY, sh = shelfHeight;
    if (cx + w + glyphGap >= shelfWidth) {
      cx = glyphGap;
      sy = sy + glyphGap + sh;
      sh = 0;
    }
    if (h > sh) sh = h;
    int64_t needed = int64_t(sy) + h + glyphGap;
    if (needed > FONT_ATLAS_MAX_HEIGHT) return false;
    if (needed > textureHeight) {
      pixels.resize(size_t(shelfWidth) * size_t(needed), 0);
      textureHeight = int32_t(needed);
    }
    cursorX = cx;
    shelfY = sy;
    shelfHeight = sh;
    int32_t pitch = bitmap.pitch;
    for (int32_t row = 0; row < h; ++row) {
      const uint8_t* source = pitch >= 0 ? bitmap.buffer + size_t(pitch) * size_t(row)
                                         : bitmap.buffer + size_t(-pitch) * size_t(h - 1 - row);
      uint8_t* target = &pixels[size_t(shelfY + row) * size_t(shelfWidth) + size_t(cursorX)];
      if (mono) {
        for (int32_t column = 0; column < w; ++column)
          target[column] = (source[column >> 3] & (0x80 >> (column & 7))) ? 0xFF : 0;
      } else {
        std::memcpy(target, source, size_t(w));
      }
    }

    AtlasGlyph glyph;
    glyph.glyphIndex = g;
    glyph.atlasX = cursorX;
    glyph.atlasY = shelfY;
    glyph.pixelWidth = uint32_t(w);
    glyph.pixelHeight = uint32_t(h);
    glyph.width = float(w) / r;
    glyph.height = float(h) / r;
    glyph.bearingX = float(slot->bitmap_left) / r;
    glyph.bearingY = float(slot->bitmap_top) / r;
    float advance;
    if (options.hinting == 0) advance = float(slot->advance.x) / 64.0f;
    else if (options.hinting == 1) advance = float(slot->advance.x + slot->lsb_delta - slot->rsb_delta) / 64.0f;
    else advance = float(slot->linearHoriAdvance) / 65536.0f;
    glyph.advance = advance / r;
    glyphs[key] = glyph;
    cursorX = cursorX + w + glyphGap;
    return true;
  }

  const AtlasGlyph& glyph(uint32_t g, uint32_t v) {
    uint32_t n = options.subpixelVariants;
    uint32_t v2 = n ? v % n : 0;
    auto found = glyphs.find(uint64_t(g) * 256 + v2);
    if (found != glyphs.end()) return found->second;
    found = glyphs.find(v2);
    if (found != glyphs.end()) return found->second;
    found = glyphs.find(0);
    if (found != glyphs.end()) return found->second;
    return kMissingGlyph;
  }

  float kerning(uint32_t a, uint32_t b) {
    if (!face) return 0.0f;
    uint64_t key = (uint64_t(b) << 32) | a;
    auto found = kerningCache.find(key);
    if (found != kerningCache.end()) return found->second;
    if (!FT_HAS_KERNING(face) || a == 0 || b == 0) return 0.0f;
    FT_Vector delta = {0, 0};
    float value;
    if (options.hinting == 2) {
      if (FT_Get_Kerning(face, a, b, FT_KERNING_UNSCALED, &delta)) return 0.0f;
      value = float(delta.x) * unitsScale();
    } else {
      FT_UInt mode = options.hinting == 1 ? FT_KERNING_UNFITTED : FT_KERNING_DEFAULT;
      if (FT_Get_Kerning(face, a, b, mode, &delta)) return 0.0f;
      value = float(delta.x) / 64.0f / ratio();
    }
    kerningCache[key] = value;
    return value;
  }
};

namespace {

std::shared_ptr<FreeTypeFontAtlas::Impl> Open(const char* path, const uint8_t* bytes, size_t size, bool fromMemory,
                                              std::shared_ptr<const uint8_t> data, const FontAtlasConfig& config,
                                              const FontAtlasOptions& options) {
  auto impl = std::make_shared<FreeTypeFontAtlas::Impl>(config, options);
  if (fromMemory) {
    if (!bytes || size == 0) {
      std::fprintf(stderr, "FreeTypeFontAtlas: font data is empty\n");
      return impl;
    }
    impl->fontData = std::move(data);
  }
  FT_Library library = FreeType_sharedLibrary();
  if (!library) return impl;
  FT_Error error;
  if (fromMemory) {
    if (size > size_t(INT32_MAX)) error = kFtErrInvalidArgument;
    else error = FT_New_Memory_Face(library, bytes, FT_Long(size), 0, &impl->face);
    if (error) {
      impl->face = nullptr;
      std::fprintf(stderr, "FreeTypeFontAtlas: FT_New_Memory_Face failed with error %d\n", int(error));
      return impl;
    }
  } else {
    error = path ? FT_New_Face(library, path, 0, &impl->face) : kFtErrInvalidArgument;
    if (error) {
      impl->face = nullptr;
      std::fprintf(stderr, "FreeTypeFontAtlas: FT_New_Face failed for '%s' with error %d\n", path ? path : "(null)",
                   int(error));
      return impl;
    }
  }
  impl->applySize(config.preload);
  return impl;
}

}  // namespace

FreeTypeFontAtlas::FreeTypeFontAtlas(const char* path, const FontAtlasConfig& config)
    : FreeTypeFontAtlas(path, config, FontAtlasOptions_Derive(config)) {}

FreeTypeFontAtlas::FreeTypeFontAtlas(const char* path, const FontAtlasConfig& config, const FontAtlasOptions& options)
    : impl_(Open(path, nullptr, 0, false, nullptr, config, options)) {}

FreeTypeFontAtlas::FreeTypeFontAtlas(std::shared_ptr<const uint8_t> bytes, size_t size, const FontAtlasConfig& config)
    : FreeTypeFontAtlas(std::move(bytes), size, config, FontAtlasOptions_Derive(config)) {}

FreeTypeFontAtlas::FreeTypeFontAtlas(std::shared_ptr<const uint8_t> bytes, size_t size, const FontAtlasConfig& config,
                                     const FontAtlasOptions& options) {
  const uint8_t* raw = bytes.get();
  impl_ = Open(nullptr, raw, size, true, std::move(bytes), config, options);
}

FreeTypeFontAtlas::~FreeTypeFontAtlas() = default;

const AtlasFontDescription& FreeTypeFontAtlas::descriptor() const { return impl_->description; }

AtlasBitmapView FreeTypeFontAtlas::textureSize() const {
  return {impl_->textureWidth, impl_->textureHeight, impl_->pixels.data()};
}

const FontLineMetrics& FreeTypeFontAtlas::lineMetrics() const { return impl_->lineMetrics; }

std::pair<float, float> FreeTypeFontAtlas::scale() const { return {impl_->baseDpi, impl_->deviceDpi}; }

float FreeTypeFontAtlas::kerning(uint32_t left, uint32_t right) { return impl_->kerning(left, right); }

uint32_t FreeTypeFontAtlas::glyphForCodepoint(uint32_t codepoint) {
  Impl& s = *impl_;
  auto found = s.glyphIndexCache.find(codepoint);
  if (found != s.glyphIndexCache.end()) return found->second;
  const TextEngineHooks& hooks = TextEngine_Hooks();
  if (!hooks.uploadTexture || !s.face) return 0;
  uint32_t index = s.lookUpIndex(codepoint);
  if (index == 0 || !s.ensureVariants(index)) return 0;
  std::printf("Loaded new codepoint U+%04X\n", codepoint);
  hooks.uploadTexture(&s.texture, s.textureWidth, s.textureHeight, s.pixels.data());
  return index;
}

const AtlasGlyph& FreeTypeFontAtlas::glyph(uint32_t glyphIndex) { return impl_->glyph(glyphIndex, 0); }

GlyphQuad FreeTypeFontAtlas::glyphQuad(uint32_t glyphIndex, float penX, float penY) {
  Impl& s = *impl_;
  GlyphQuad quad;
  // A pen that is not a finite number has no place on screen.
  if (!std::isfinite(penX) || !std::isfinite(penY)) return quad;
  double r = s.ratio();
  int64_t n = s.options.subpixelVariants ? s.options.subpixelVariants : 1;
  int64_t q = Math_DoubleToInt64(std::round(r * double(penX) * double(n)));
  double whole = std::floor(double(q) / double(n));
  int64_t k = Math_DoubleToInt64(std::round((double(q) / double(n) - whole) * double(n)));
  uint32_t variant = uint32_t(k);
  if (k >= n) {
    variant = 0;
    whole += 1.0;
  }
  const AtlasGlyph& g = s.glyph(glyphIndex, variant);
  double baseline = std::round(r * (double(penY) + double(s.lineMetrics.ascender)));
  quad.x = float(whole / r + g.bearingX);
  quad.y = float(baseline / r - g.bearingY);
  quad.width = g.width;
  quad.height = g.height;
  float tw = float(s.textureWidth), th = float(s.textureHeight);
  if (tw > 0.0f && th > 0.0f) {
    quad.texLeft = float(g.atlasX) / tw;
    quad.texTop = float(g.atlasY) / th;
    quad.texRight = float(g.atlasX + int32_t(g.pixelWidth)) / tw;
    quad.texBottom = float(g.atlasY + int32_t(g.pixelHeight)) / th;
  }
  return quad;
}

std::vector<ShaderUniform> FreeTypeFontAtlas::shaderUniforms(float red, float green, float blue) {
  float luminance = 0.2126f * red + 0.7152f * green + 0.0722f * blue;
  bool light = luminance >= 0.5f;
  float smoothing = impl_->ratio() <= 1.0f ? (light ? 0.6f : 0.1f) : (light ? 1.45f : 0.88235295f);
  return {{"uGamma", 1, 1.0f}, {"uFontSmoothing", 1, smoothing}};
}

void FreeTypeFontAtlas::replaceTexture(TextureHandle& handle) {
  Impl& s = *impl_;
  bool own = &handle == &s.texture;
  s.releaseTexture();
  if (own) return;
  s.texture = handle;
  handle = TextureHandle();
}

const TextureHandle& FreeTypeFontAtlas::texture() const { return impl_->texture; }

bool FontAtlas_HasFace(const FreeTypeFontAtlas& atlas) { return atlas.impl_->face != nullptr; }
const AtlasGlyph& FontAtlas_GlyphVariant(FreeTypeFontAtlas& atlas, uint32_t glyphIndex, uint32_t variant) {
  return atlas.impl_->glyph(glyphIndex, variant);
}
int32_t FontAtlas_ShelfWidth(const FreeTypeFontAtlas& atlas) { return atlas.impl_->shelfWidth; }

}  // namespace svinternal
