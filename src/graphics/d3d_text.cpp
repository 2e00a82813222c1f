// The Direct3D back end: slot 0 (drawTextLayout) and the text engine's
// texture and display-scale hooks. Text is drawn from the glyph atlas of
// the layout's font: its 8-bit coverage becomes the alpha of a texture the
// back end keeps under the atlas's handle, refreshed whenever the atlas
// grew; each visible glyph is two triangles at the atlas's snapped quad,
// alpha-blended in its span's colour or the one its text's colour-selection
// bytes chose (graphics/text_colours.h).
#include <cmath>

#include "graphics/d3d_internal.h"
#include "graphics/font_atlas.h"
#include "graphics/text_colours.h"
#include "graphics/text_layout.h"

namespace {

D3DState& S() { return D3D_State(); }

uint64_t Key(const TextureHandle& h) { return (uint64_t(h.words[0]) << 32) | h.words[1]; }

void ReleaseHook(TextureHandle* handle) {
  if (handle) D3D_ReleaseGlyphTexture(handle->words);
}

void UploadHook(TextureHandle* handle, int32_t width, int32_t height, const uint8_t* pixels) {
  // The hook has no answer: an atlas whose texture could not be made draws
  // no glyphs until its next refresh uploads again.
  if (handle) (void)D3D_UploadGlyphTexture(handle->words, width, height, pixels);
}

float ScaleHook() { return D3D_GetDpiScale(); }

// The texture of the atlas: reused while it is fresh and of the atlas's
// size, refreshed when stale or the atlas grew, made when missing (the
// atlas then learns its new handle). Null when none can be made.
GlyphTextureRecord* AtlasTexture(svinternal::FontAtlas& atlas) {
  TextureHandle handle = atlas.texture();
  AtlasBitmapView view = atlas.textureSize();
  if (!handle.empty()) {
    auto found = S().glyphs.find(Key(handle));
    if (found != S().glyphs.end() && !found->second->stale && found->second->atlasWidth == view.width &&
        found->second->atlasHeight == view.height)
      return found->second;
  }
  if (view.width < 1 || view.height < 1 || !view.pixels) return nullptr;
  if (!D3D_UploadGlyphTexture(handle.words, view.width, view.height, view.pixels)) return nullptr;
  uint64_t key = Key(handle);
  if (!(handle == atlas.texture())) atlas.replaceTexture(handle);
  auto found = S().glyphs.find(key);
  return found == S().glyphs.end() ? nullptr : found->second;
}

bool Finite(float a, float b, float c, float d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

uint32_t Colour(const float* c) { return D3D_FloatColour(c[0], c[1], c[2], c[3]); }
uint32_t Colour(const TextStyle& s) { return D3D_FloatColour(s.red, s.green, s.blue, s.alpha); }

// Untextured rectangles in one colour, six vertices each, in batches.
void DrawRects(const std::vector<RectF>& rects, uint32_t colour, float ox, float oy) {
  if (rects.empty()) return;
  SOFTDEVICE* d = S().device;
  SoftDevice_SetFVF(d, D3D_FVF_COLOUR);
  SoftDevice_SetTexture(d, 0, nullptr);
  D3DVertex* v = S().vertices;
  int32_t n = 0;
  auto flush = [&] {
    if (n) SoftDevice_DrawPrimitiveUP(d, SD_PT_TRIANGLELIST, uint32_t(n / 3), v, sizeof(D3DVertex));
    n = 0;
  };
  for (const RectF& r : rects) {
    float x0 = r.x + ox, y0 = r.y + oy, x1 = x0 + r.width, y1 = y0 + r.height;
    if (!Finite(x0, y0, x1, y1) || r.width <= 0.0f || r.height <= 0.0f) continue;
    if (n + 6 > D3D_VERTEX_CAPACITY) flush();
    D3DVertex a{x0, y0, 1.0f, colour}, b{x1, y0, 1.0f, colour}, c{x1, y1, 1.0f, colour}, e{x0, y1, 1.0f, colour};
    v[n++] = a, v[n++] = b, v[n++] = c, v[n++] = a, v[n++] = c, v[n++] = e;
  }
  flush();
}

// Resolves every visible glyph once, so code points new to the atlas are
// rendered into it before its texture is compared.
void Resolve(svinternal::FontAtlas& atlas, const std::vector<LayoutGlyph>& glyphs) {
  for (const LayoutGlyph& g : glyphs)
    if (g.visible) atlas.glyphForCodepoint(g.codepoint);
}

// One glyph run, each glyph in the colour the run gives it (its span, the
// table entry its text selected, or the default); spans: whether the
// layout's spans apply (the ellipsis has none).
void DrawGlyphs(svinternal::FontAtlas& atlas, const GlyphTextureRecord& record, TextColourRun& colours,
                const std::vector<LayoutGlyph>& glyphs, bool spans, float ox, float oy) {
  if (glyphs.empty()) return;
  SOFTDEVICE* d = S().device;
  SoftDevice_SetFVF(d, D3D_FVF_TEXTURED);
  SoftDevice_SetTexture(d, 0, record.texture);
  float su = float(record.atlasWidth) / float(record.textureWidth);
  float sv = float(record.atlasHeight) / float(record.textureHeight);
  D3DTexVertex* v = S().texVertices;
  int32_t n = 0;
  auto flush = [&] {
    if (n) SoftDevice_DrawPrimitiveUP(d, SD_PT_TRIANGLELIST, uint32_t(n / 3), v, sizeof(D3DTexVertex));
    n = 0;
  };
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const LayoutGlyph& g = glyphs[i];
    const TextStyle& style = colours.next(i, g.codepoint, spans);
    if (!g.visible) continue;
    GlyphQuad q = atlas.glyphQuad(atlas.glyphForCodepoint(g.codepoint), g.box.x + ox, g.box.y + oy);
    float x0 = q.x, y0 = q.y, x1 = q.x + q.width, y1 = q.y + q.height;
    if (!Finite(x0, y0, x1, y1) || q.width <= 0.0f || q.height <= 0.0f) continue;
    uint32_t colour = Colour(style);
    float u0 = q.texLeft * su, v0 = q.texTop * sv, u1 = q.texRight * su, v1 = q.texBottom * sv;
    if (n + 6 > D3D_VERTEX_CAPACITY) flush();
    D3DTexVertex a{x0, y0, 1.0f, colour, u0, v0}, b{x1, y0, 1.0f, colour, u1, v0};
    D3DTexVertex c{x1, y1, 1.0f, colour, u1, v1}, e{x0, y1, 1.0f, colour, u0, v1};
    v[n++] = a, v[n++] = b, v[n++] = c, v[n++] = a, v[n++] = c, v[n++] = e;
  }
  flush();
}

}  // namespace

void D3D_InstallTextHooks() {
  TextEngineHooks& hooks = TextEngine_Hooks();
  hooks.releaseTexture = ReleaseHook;
  hooks.uploadTexture = UploadHook;
  hooks.displayScale = ScaleHook;
}

void D3D_DrawTextLayout(const DecoratedLayout* layout, int32_t x, int32_t y) {
  if (!layout || !D3D_ReadyToDraw()) return;
  const TextEngineHooks& hooks = TextEngine_Hooks();
  if (!hooks.fontAtlasFor) return;
  std::shared_ptr<svinternal::FontAtlas> atlas = hooks.fontAtlasFor(layout->font);
  if (!atlas || !AtlasTexture(*atlas)) return;
  SOFTDEVICE* d = S().device;

  // Half a pixel left and up, so that texels land on pixel centres.
  SoftViewport viewport = {};
  SoftDevice_GetViewport(d, &viewport);
  if (viewport.width != 0 && viewport.height != 0) {
    float projection[16];
    for (int i = 0; i < 16; ++i) projection[i] = S().projection[i];
    projection[12] -= 1.0f / float(viewport.width);
    projection[13] += 1.0f / float(viewport.height);
    SoftDevice_SetTransform(d, SD_TS_PROJECTION, projection);
  }

  float ox = float(x) + float(Render_Context()->originX);
  float oy = float(y) + float(Render_Context()->originY);
  D3D_SetBlend(1, false, true);
  SoftDevice_SetRenderState(d, SD_RS_CULLMODE, SD_CULL_NONE);
  DrawRects(layout->rectsBefore, Colour(layout->beforeColour), ox, oy);

  SoftDevice_SetSamplerState(d, 0, SD_SAMP_ADDRESSU, SD_ADDRESS_CLAMP);
  SoftDevice_SetSamplerState(d, 0, SD_SAMP_ADDRESSV, SD_ADDRESS_CLAMP);
  SoftDevice_SetSamplerState(d, 0, SD_SAMP_MAGFILTER, SD_FILTER_LINEAR);
  SoftDevice_SetSamplerState(d, 0, SD_SAMP_MINFILTER, SD_FILTER_LINEAR);
  SoftDevice_SetSamplerState(d, 0, SD_SAMP_MIPFILTER, SD_FILTER_NONE);
  // The ellipsis follows the text it ends, in the colour in effect there.
  const std::vector<LayoutGlyph>* runs[2] = {&layout->layout.glyphs, &layout->layout.ellipsis};
  TextColourRun colours(*layout);
  for (int run = 0; run < 2; ++run) {
    Resolve(*atlas, *runs[run]);
    GlyphTextureRecord* record = AtlasTexture(*atlas);
    if (!record) break;
    DrawGlyphs(*atlas, *record, colours, *runs[run], run == 0, ox, oy);
  }

  DrawRects(layout->rectsAfter, Colour(layout->afterColour), ox, oy);

  SoftDevice_SetSamplerState(d, 0, SD_SAMP_MAGFILTER, SD_FILTER_POINT);
  SoftDevice_SetSamplerState(d, 0, SD_SAMP_MINFILTER, SD_FILTER_POINT);
  SoftDevice_SetSamplerState(d, 0, SD_SAMP_MIPFILTER, SD_FILTER_POINT);
  SoftDevice_SetTexture(d, 0, nullptr);
  D3D_ApplyTransforms();
}
