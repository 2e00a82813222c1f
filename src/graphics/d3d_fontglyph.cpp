// The Direct3D back end: slot 38, one glyph of a bitmap font.
//
// A font's texture holds every glyph image in a grid of 16 x 14 cells of
// the font's cell width by its tallest image; the first draw makes it from
// the run-length images.
#include <cstring>

#include "graphics/bitmapfont.h"
#include "graphics/d3d_internal.h"

namespace {

constexpr int32_t kColumns = 16;
constexpr int32_t kRows = 14;  // 16 x 14 = 224 glyphs

int32_t CellHeight(const BitmapFont* font) {
  int32_t h = 1;
  for (int32_t i = 0; i < BITMAPFONT_GLYPHS; ++i)
    if (font->glyphs[i].height > h) h = font->glyphs[i].height;
  return h;
}

int32_t CellWidth(const BitmapFont* font) {
  int32_t w = font->cellWidth > 0 ? font->cellWidth : 1;
  for (int32_t i = 0; i < BITMAPFONT_GLYPHS; ++i)
    if (font->glyphs[i].width > w) w = font->glyphs[i].width;
  return w;
}


// Makes the font's texture. Null when it cannot be made.
D3DTextureRecord* FontTexture(const BitmapFont* font) {
  D3DState& s = D3D_State();
  if (font->texture && font->release == D3D_FreeTextureRecord && Mem_IsValid(font->texture, D3D_TEXTURE_TAG))
    return static_cast<D3DTextureRecord*>(font->texture);
  if (font->texture || !s.device) return nullptr;  // someone else's texture
  int32_t cw = CellWidth(font), ch = CellHeight(font);
  int32_t w = cw * kColumns, h = ch * kRows;
  SOFTTEXTURE* texture = nullptr;
  if (SoftDevice_CreateTexture(s.device, w, h, 1, 0, SD_FMT_A8R8G8B8, SD_POOL_MANAGED, &texture) != SD_OK) {
    int32_t pw = 1, ph = 1;
    while (pw < w) pw <<= 1;
    while (ph < h) ph <<= 1;
    if (SoftDevice_CreateTexture(s.device, pw, ph, 1, 0, SD_FMT_A8R8G8B8, SD_POOL_MANAGED, &texture) != SD_OK)
      return nullptr;
    w = pw, h = ph;
  }
  SoftLockedRect locked = {};
  if (SoftDevice_LockTexture(texture, 0, &locked, nullptr, SD_LOCK_DISCARD) != SD_OK) {
    SoftDevice_ReleaseTexture(texture);
    return nullptr;
  }
  for (int32_t y = 0; y < h; ++y) std::memset(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch, 0, size_t(w) * 4);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(font);
  const int32_t unit = BitmapFont_UnitSize(font);
  for (int32_t i = 0; i < BITMAPFONT_GLYPHS; ++i) {
    const BitmapFontGlyph& g = font->glyphs[i];
    if (g.width == 0 || g.height == 0) continue;
    const uint8_t* p = base + BitmapFont_ImageByteOffset(font, &g);
    int32_t cx = (i % kColumns) * cw, cy = (i / kColumns) * ch;
    for (int32_t row = 0; row < g.height; ++row) {
      // The row unit: low byte pixels to skip, next byte pixels that follow.
      uint32_t head = p[0] | uint32_t(p[1]) << 8;
      p += unit;
      int32_t x = int32_t(head & 0xFF), count = int32_t(head >> 8);
      uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + size_t(cy + row) * locked.pitch);
      for (int32_t k = 0; k < count; ++k, ++x, p += unit)
        if (x < g.width) out[cx + x] = BitmapFont_Texel(font->pixelFormat, p);
    }
  }
  SoftDevice_UnlockTexture(texture, 0);
  D3DTextureRecord* record = D3D_NewRecord();
  if (!record) {
    SoftDevice_ReleaseTexture(texture);
    return nullptr;
  }
  record->texture = texture;
  record->textureWidth = w;
  record->textureHeight = h;
  record->font = font;
  BitmapFont* owner = const_cast<BitmapFont*>(font);
  D3D_AttachRecord(record, &owner->texture, &owner->release);
  return record;
}

}  // namespace

int32_t D3D_DrawGlyphQuads(int32_t x, int32_t y, const BitmapFont* font, int32_t code, ColourWord tint) {
  const BitmapFontGlyph* g = BitmapFont_Glyph(font, code);
  if (!g) return 0;
  int32_t shift = font->scaleShift == 1 ? 1 : 0;
  int32_t advance = g->advance >> shift;
  if (g->width == 0 || g->height == 0 || !D3D_ReadyToDraw()) return advance;
  D3DTextureRecord* record = FontTexture(font);
  if (!record) return advance;
  const DrawContext* dc = Render_Context();
  int32_t i = code - BITMAPFONT_FIRST_CODE;
  float cw = float(CellWidth(font)), ch = float(CellHeight(font));
  float unit = float(1 << shift);
  float x0 = float(x) + float(dc->originX) + float(g->xOffset) / unit;
  float y0 = float(y) + float(dc->originY) + float(g->yOffset) / unit;
  float x1 = x0 + float(g->width) / unit, y1 = y0 + float(g->height) / unit;
  float u0 = float(i % kColumns) * cw / float(record->textureWidth);
  float v0 = float(i / kColumns) * ch / float(record->textureHeight);
  float u1 = u0 + float(g->width) / float(record->textureWidth);
  float v1 = v0 + float(g->height) / float(record->textureHeight);
  bool alpha = font->pixelFormat != BITMAPFONT_FORMAT_565;
  D3D_DrawTexturedQuad(record, x0, y0, x1, y1, u0, v0, u1, v1, tint, alpha, shift != 0);
  return advance;
}
