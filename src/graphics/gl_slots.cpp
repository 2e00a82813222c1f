// The OpenGL back end: the drawing slots of the render driver, the polygon
// fills and the clip masks. Every slot adds the context's origin, writes its
// positions (and texture coordinates) into the back end's fixed arrays and
// draws them with the program in use: the custom program when one is set,
// else the default solid or textured program (the discard variants while a
// clip mask is recorded).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "graphics/bitmapfont.h"
#include "graphics/gl_internal.h"

namespace {

GLBackendState& S() { return GL_State(); }

float OriginX() { return float(Render_Context()->originX); }
float OriginY() { return float(Render_Context()->originY); }
uint32_t Mode(ColourWord c) { return c >> 30; }

struct Rgba {
  float r, g, b, a;
};

float Channel(uint32_t v) {
  v &= 0xFFu;
  return float(v & 0x80u ? 127u : v) / 127.0f;
}

// The plain colour: channels 0..127, alpha 127 with bit 29, else field x 4.
Rgba Plain(ColourWord c) {
  float alpha = (c & (1u << 29)) ? 1.0f : float(((c >> 24) & 0x1Fu) * 4u) / 127.0f;
  return {Channel(c >> 16), Channel(c >> 8), Channel(c), alpha};
}

bool FormatHasAlpha(const Bitmap* bitmap) {
  return bitmap && (bitmap->format == BITMAP_FORMAT_8888 || bitmap->format == BITMAP_FORMAT_3454);
}

Rgba Tint(ColourWord tint, bool sourceHasAlpha) {
  if ((tint & 0x3FFFFFFFu) == 0) return {1.0f, 1.0f, 1.0f, 1.0f};
  if (sourceHasAlpha && Mode(tint) == 0 && ((tint >> 24) & 0x3Fu) == 0) tint |= 1u << 29;
  return Plain(tint);
}

// Blending of solid draws: on unless mode 0; additive adds, mode 3 blends
// as mode 1.
void SolidBlend(ColourWord colour) {
  uint32_t mode = Mode(colour);
  GL_SetBlend(mode != 0, glc::SRC_ALPHA, mode == 2 ? glc::ONE : glc::ONE_MINUS_SRC_ALPHA);
}

// Draws count points of the position array with the solid program.
void DrawSolid(uint32_t primitive, int32_t count, const Rgba& colour) {
  GLContextState* state = S().current;
  GLProgram* program = GL_DrawProgram(false);
  if (!program) return;
  GL_UseProgram(state, program);
  if (program->color >= 0) Gl().Uniform4f(program->color, colour.r, colour.g, colour.b, colour.a);
  if (program->position >= 0)
    Gl().VertexAttribPointer(uint32_t(program->position), 2, glc::FLOAT, 0, 0, S().positions);
  Gl().DrawArrays(primitive, 0, count);
}

void Quad(float* p, float x0, float y0, float x1, float y1) {
  // Triangle-strip order.
  p[0] = x0, p[1] = y0, p[2] = x1, p[3] = y0, p[4] = x0, p[5] = y1, p[6] = x1, p[7] = y1;
}

// Writes quad q into the position and texture-coordinate arrays at slot i.
void Quad(int i, const RenderTexturedQuad& q) {
  Quad(S().positions + i * 8, q.x0, q.y0, q.x1, q.y1);
  Quad(S().texcoords + i * 8, q.u0, q.v0, q.u1, q.v1);
}

// The quad of a bitmap slot into the arrays at slot i.
void BitmapQuad(RenderBitmapFit fit, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* bitmap,
                const GLTextureRecord* record, uint32_t flags, int i) {
  RenderTexturedQuad q;
  Render_BitmapQuad(fit, x, y, w, h, bitmap, record->textureWidth, record->textureHeight, OriginX(), OriginY(), flags,
                    &q);
  Quad(i, q);
}

struct TexturedDraw {
  uint32_t primitive = glc::TRIANGLE_STRIP;
  int32_t count = 4;
  const uint16_t* indices = nullptr;  // an indexed strip when set
  int32_t wrapS = int32_t(glc::REPEAT), wrapT = int32_t(glc::REPEAT);
  int32_t minFilter = 0, magFilter = 0;  // 0: as the texture has them
  bool blend = true;
  uint32_t source = glc::SRC_ALPHA, destination = glc::ONE_MINUS_SRC_ALPHA;
};

// The blending of a bitmap draw.
void BitmapBlend(TexturedDraw* draw, ColourWord tint, const Bitmap* bitmap, const GLTextureRecord* record,
                 bool multiplyInMode3) {
  uint32_t mode = Mode(tint);
  draw->blend = mode != 0 || FormatHasAlpha(bitmap);
  if (mode == 3 && multiplyInMode3) {
    draw->source = glc::DST_COLOR;
    draw->destination = glc::ZERO;
    return;
  }
  draw->source = record->premultiplied ? glc::ONE : glc::SRC_ALPHA;
  draw->destination = mode == 2 ? glc::ONE : glc::ONE_MINUS_SRC_ALPHA;
}

// Draws the position and texture-coordinate arrays with the textured
// program and the record's texture.
void DrawTextured(GLTextureRecord* record, const TexturedDraw& draw, const Rgba& tint) {
  GLContextState* state = S().current;
  GLProgram* program = GL_DrawProgram(true);
  if (!program) return;
  GL_UseProgram(state, program);
  GL_SetBlend(draw.blend, draw.source, draw.destination);
  GL_BindTexture(record->texture);
  GL_SetTextureParameters(record, draw.wrapS, draw.wrapT, draw.minFilter ? draw.minFilter : record->minFilter,
                          draw.magFilter ? draw.magFilter : record->magFilter);
  if (program->color >= 0) Gl().Uniform4f(program->color, tint.r, tint.g, tint.b, tint.a);
  if (program->position >= 0)
    Gl().VertexAttribPointer(uint32_t(program->position), 2, glc::FLOAT, 0, 0, S().positions);
  if (program->texcoord >= 0)
    Gl().VertexAttribPointer(uint32_t(program->texcoord), 2, glc::FLOAT, 0, 0, S().texcoords);
  if (draw.indices) {
    Gl().DrawElements(draw.primitive, draw.count, glc::UNSIGNED_SHORT, draw.indices);
  } else {
    Gl().DrawArrays(draw.primitive, 0, draw.count);
  }
}

// ---------------------------------------------------------------------------
// Slots

void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour) {
  GLContextState* state = S().current;
  if (!GL_Ready() || w <= 0 || h <= 0) return;
  const DrawContext* dc = Render_Context();
  double s = state->pixelScale, zoom = dc->zoom > 0.0f ? dc->zoom : 1.0;
  double left = std::floor((dc->scrollX + zoom * (double(x) + dc->originX)) * s);
  double top = std::floor((dc->scrollY + zoom * (double(y) + dc->originY)) * s);
  double right = std::ceil((dc->scrollX + zoom * (double(x) + dc->originX + w)) * s);
  double bottom = std::ceil((dc->scrollY + zoom * (double(y) + dc->originY + h)) * s);
  // Window framebuffers count rows from the bottom.
  if (!state->targetFlag) {
    double height = state->windowHeight;
    std::swap(top, bottom);
    top = height - top;
    bottom = height - bottom;
  }
  // Only inside the current clip.
  const int32_t* v = state->viewport;
  left = std::max(left, double(v[0]));
  top = std::max(top, double(v[1]));
  right = std::min(right, double(v[0]) + v[2]);
  bottom = std::min(bottom, double(v[1]) + v[3]);
  if (!(left < right) || !(top < bottom)) return;
  Rgba c = Plain(colour);
  if (Mode(colour) == 0 && ((colour >> 24) & 0x3Fu) == 0) c.a = 1.0f;
  Gl().Enable(glc::SCISSOR_TEST);
  Gl().Scissor(int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
  Gl().ClearColor(c.r, c.g, c.b, c.a);
  Gl().Clear(glc::COLOR_BUFFER_BIT);
  Gl().Disable(glc::SCISSOR_TEST);
}

void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour) {
  if (w <= 0 || h <= 0 || !GL_Ready()) return;
  float x0 = float(x) + OriginX(), y0 = float(y) + OriginY();
  Quad(S().positions, x0, y0, x0 + float(w), y0 + float(h));
  SolidBlend(colour);
  DrawSolid(glc::TRIANGLE_STRIP, 4, Plain(colour));
}

void SetPixel(int32_t x, int32_t y, ColourWord colour) { FillRect(x, y, 1, 1, colour); }

void FillRoundRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius, ColourWord colour) {
  if (w <= 0 || h <= 0 || !GL_Ready()) return;
  int32_t half = (w < h ? w : h) / 2;
  int32_t r = radius < half ? radius : half;
  if (r < 1) return FillRect(x, y, w, h, colour);
  // The polygon fill adds the origin.
  float points[2 * RENDER_ROUND_RECT_POINTS];
  Render_RoundRectOutline(double(x), double(y), w, h, r, points);
  GL_FillPolygon(RENDER_ROUND_RECT_POINTS, points, colour);
}

void InvertRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || !GL_Ready()) return;
  float x0 = float(x) + OriginX(), y0 = float(y) + OriginY();
  Quad(S().positions, x0, y0, x0 + float(w), y0 + float(h));
  GL_SetBlend(true, glc::ONE_MINUS_DST_COLOR, glc::ZERO);
  DrawSolid(glc::TRIANGLE_STRIP, 4, Rgba{1.0f, 1.0f, 1.0f, 1.0f});
}

void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColourWord colour) {
  GLContextState* state = S().current;
  if (!GL_Ready()) return;
  // Through pixel centres: half a physical pixel right and down.
  const DrawContext* dc = Render_Context();
  float zoom = dc->zoom > 0.0f ? dc->zoom : 1.0f;
  float half = 0.5f / (state->pixelScale * zoom);
  float* p = S().positions;
  p[0] = float(x0) + OriginX() + half, p[1] = float(y0) + OriginY() + half;
  p[2] = float(x1) + OriginX() + half, p[3] = float(y1) + OriginY() + half;
  Gl().LineWidth(1.0f);
  SolidBlend(colour);
  DrawSolid(glc::LINE_STRIP, 2, Plain(colour));
}

void SetTransform(const float* t) {
  GLContextState* state = S().current;
  if (!state) return;
  float* m = state->modelView;
  GL_Identity(m);
  if (t) {
    // Columns (a, c, 0, 0), (b, d, 0, 0), (0, 0, 1, 0), (tx, ty, 0, 1).
    m[0] = t[0], m[1] = t[3];
    m[4] = t[1], m[5] = t[4];
    m[12] = t[2], m[13] = t[5];
  }
  GL_UploadModelView(state);
}

void DrawBitmap(int32_t x, int32_t y, Bitmap* bitmap, ColourWord tint, uint32_t flags) {
  if (!bitmap || !GL_Ready()) return;
  GLTextureRecord* record = GL_TextureOf(bitmap);
  if (!record) return;
  BitmapQuad(RENDER_FIT_WHOLE, x, y, 0, 0, bitmap, record, flags, 0);
  TexturedDraw draw;
  BitmapBlend(&draw, tint, bitmap, record, true);
  if (flags & RENDER_LINEAR) draw.minFilter = draw.magFilter = int32_t(glc::LINEAR);
  DrawTextured(record, draw, Tint(tint, FormatHasAlpha(bitmap)));
}

void DrawBitmapPart(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h, ColourWord tint, uint32_t flags) {
  if (!bitmap || w <= 0 || h <= 0 || !GL_Ready()) return;
  int32_t lw = Bitmap_GetLogicalWidth(bitmap), lh = Bitmap_GetLogicalHeight(bitmap);
  if (lw <= 0 || lh <= 0) return;
  GLTextureRecord* record = GL_TextureOf(bitmap);
  if (!record) return;
  BitmapQuad(RENDER_FIT_PART, x, y, w, h, bitmap, record, flags, 0);
  TexturedDraw draw;
  BitmapBlend(&draw, tint, bitmap, record, false);
  draw.wrapS = int32_t((flags & RENDER_CLAMP_X) ? glc::CLAMP_TO_EDGE : glc::REPEAT);
  draw.wrapT = int32_t((flags & RENDER_CLAMP_Y) ? glc::CLAMP_TO_EDGE : glc::REPEAT);
  DrawTextured(record, draw, Tint(tint, FormatHasAlpha(bitmap)));
}

int32_t DrawBitmapStretched(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h, ColourWord tint,
                            uint32_t flags) {
  if (!bitmap || !GL_Ready()) return 0;
  GLTextureRecord* record = (flags & RENDER_NO_BLEND) ? GL_RecordOf(bitmap) : GL_TextureOf(bitmap);
  if (!record) return 0;
  BitmapQuad(RENDER_FIT_STRETCH, x, y, w, h, bitmap, record, flags, 0);
  TexturedDraw draw;
  BitmapBlend(&draw, tint, bitmap, record, false);
  if (flags & RENDER_NO_BLEND) draw.blend = false;
  draw.wrapS = int32_t((flags & RENDER_CLAMP_X) ? glc::CLAMP_TO_EDGE : glc::REPEAT);
  draw.wrapT = int32_t((flags & RENDER_CLAMP_Y) ? glc::CLAMP_TO_EDGE : glc::REPEAT);
  if (flags & RENDER_LINEAR) {
    draw.magFilter = int32_t(glc::LINEAR);
    draw.minFilter = int32_t((bitmap->flags & BITMAP_FLAG_MIPMAP) ? glc::LINEAR_MIPMAP_LINEAR : glc::LINEAR);
  }
  DrawTextured(record, draw, Tint(tint, FormatHasAlpha(bitmap)));
  return 1;
}

int32_t DrawQuadrantBitmap(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h, ColourWord tint,
                           uint32_t flags) {
  if (!bitmap || !GL_Ready()) return 0;
  int32_t lw = Bitmap_GetLogicalWidth(bitmap), lh = Bitmap_GetLogicalHeight(bitmap);
  if (lw <= 0 || lh <= 0) return 0;
  GLTextureRecord* record = GL_TextureOf(bitmap);
  if (!record) return 0;
  RenderTexturedQuad parts[4];
  int n = Render_BitmapQuadrants(x, y, w, h, bitmap, record->textureWidth, record->textureHeight, OriginX(),
                                 OriginY(), flags, parts);
  // Two or four quads joined into one strip by degenerate triangles.
  static const uint16_t kIndices[22] = {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 11, 12, 12, 13, 14, 15};
  for (int i = 0; i < n; ++i) Quad(i, parts[i]);
  TexturedDraw draw;
  BitmapBlend(&draw, tint, bitmap, record, false);
  draw.wrapS = int32_t(glc::CLAMP_TO_EDGE);
  draw.wrapT = int32_t((flags & (RENDER_MIRROR_Y | RENDER_CLAMP_Y)) ? glc::CLAMP_TO_EDGE : glc::REPEAT);
  if (n > 1) {
    draw.indices = kIndices;
    draw.count = n == 2 ? 10 : 22;
  }
  DrawTextured(record, draw, Tint(tint, FormatHasAlpha(bitmap)));
  return 1;
}

// ---------------------------------------------------------------------------
// Clip masks

void BeginClipMask() {
  GLContextState* state = S().current;
  if (!state) return;
  Gl().ColorMask(0, 0, 0, 0);
  Gl().ClearStencil(0);
  Gl().StencilMask(0xFFu);
  Gl().Clear(glc::STENCIL_BUFFER_BIT);
  Gl().Enable(glc::STENCIL_TEST);
  Gl().StencilFunc(glc::ALWAYS, 1, 1);
  Gl().StencilOp(glc::KEEP, glc::KEEP, glc::REPLACE);
  state->defaultSolid = S().programs[GL_PROGRAM_SOLID_DISCARD];
  state->defaultTextured = S().programs[GL_PROGRAM_TEXTURED_DISCARD];
}

void SetClipMaskValue(int32_t value) {
  if (S().current) Gl().StencilFunc(glc::ALWAYS, value, 1);
}

void EndClipMask() {
  GLContextState* state = S().current;
  if (!state) return;
  Gl().ColorMask(1, 1, 1, 1);
  Gl().Disable(glc::STENCIL_TEST);
  state->defaultSolid = S().programs[GL_PROGRAM_SOLID];
  state->defaultTextured = S().programs[GL_PROGRAM_TEXTURED];
}

void ApplyClipMask() {
  if (!S().current) return;
  Gl().Enable(glc::STENCIL_TEST);
  Gl().StencilFunc(glc::EQUAL, 1, 1);
  Gl().StencilOp(glc::KEEP, glc::KEEP, glc::KEEP);
}

void DisableClipMask() {
  if (S().current) Gl().Disable(glc::STENCIL_TEST);
}

int32_t MultisampleCount() { return 2; }

// ---------------------------------------------------------------------------
// Slot 38: one bitmap-font glyph, drawn from a bitmap made of its image.


int32_t DrawGlyphQuads(int32_t x, int32_t y, const BitmapFont* font, int32_t code, ColourWord tint) {
  const BitmapFontGlyph* g = BitmapFont_Glyph(font, code);
  if (!g) return 0;
  int32_t shift = font->scaleShift == 1 ? 1 : 0;
  int32_t advance = g->advance >> shift;
  if (g->width == 0 || g->height == 0 || !GL_Ready()) return advance;
  Bitmap* image = Bitmap_Create(BITMAP_FORMAT_8888, g->width, g->height, shift);
  if (!image) return advance;
  uint32_t* out = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(image));
  std::memset(out, 0, size_t(g->width) * g->height * 4);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(font) + BitmapFont_ImageByteOffset(font, g);
  const int32_t unit = BitmapFont_UnitSize(font);
  for (int32_t row = 0; row < g->height; ++row) {
    // The row unit: low byte pixels to skip, next byte pixels that follow.
    uint32_t head = p[0] | uint32_t(p[1]) << 8;
    p += unit;
    int32_t px = int32_t(head & 0xFF), count = int32_t(head >> 8);
    for (int32_t k = 0; k < count; ++k, ++px, p += unit)
      if (px < g->width) out[size_t(row) * g->width + px] = BitmapFont_Texel(font->pixelFormat, p);
  }
  int32_t unitScale = 1 << shift;
  DrawBitmap(x + g->xOffset / unitScale, y + g->yOffset / unitScale, image, tint, shift ? RENDER_LINEAR : 0);
  Bitmap_Free(image);
  return advance;
}

}  // namespace

// ---------------------------------------------------------------------------
// Polygons

int32_t GL_FillPolygon(int32_t count, const float* points, ColourWord colour) {
  if (!points || count < 3 || count > RENDER_MAX_POLYGON || !GL_Ready()) return 0;
  float* p = S().positions;
  for (int32_t i = 0; i < count; ++i) {
    p[2 * i] = points[2 * i] + OriginX();
    p[2 * i + 1] = points[2 * i + 1] + OriginY();
  }
  SolidBlend(colour);
  DrawSolid(glc::TRIANGLE_FAN, count, Plain(colour));
  return 1;
}

int32_t GL_FillTexturedPolygon(int32_t count, const float* points, Bitmap* bitmap, const float* textureCoordinates,
                               ColourWord tint) {
  if (!points || !textureCoordinates || !bitmap || count < 3 || count > RENDER_MAX_POLYGON || !GL_Ready()) return 0;
  GLTextureRecord* record = GL_TextureOf(bitmap);
  if (!record) return 0;
  float scale = float(1 << (bitmap->scaleShift > 1 ? 1 : bitmap->scaleShift));
  float* p = S().positions;
  float* t = S().texcoords;
  for (int32_t i = 0; i < count; ++i) {
    p[2 * i] = points[2 * i] + OriginX();
    p[2 * i + 1] = points[2 * i + 1] + OriginY();
    t[2 * i] = scale * textureCoordinates[2 * i] / float(record->textureWidth);
    t[2 * i + 1] = scale * textureCoordinates[2 * i + 1] / float(record->textureHeight);
  }
  TexturedDraw draw;
  draw.primitive = glc::TRIANGLE_FAN;
  draw.count = count;
  BitmapBlend(&draw, tint, bitmap, record, true);
  draw.minFilter = draw.magFilter = int32_t(glc::LINEAR);
  DrawTextured(record, draw, Tint(tint, FormatHasAlpha(bitmap)));
  return int32_t(record->texture);
}

void GL_InstallSlots() {
  RenderDriver* d = Render_Driver();
  d->drawTextLayout = GL_DrawTextLayout;
  d->clearRect = ClearRect;
  d->setPixel = SetPixel;
  d->fillRect = FillRect;
  d->fillRoundRect = FillRoundRect;
  d->invertRect = InvertRect;
  d->drawLine = DrawLine;
  d->drawLineAlt = DrawLine;
  d->setTransform = SetTransform;
  d->drawBitmap = DrawBitmap;
  d->drawBitmapPart = DrawBitmapPart;
  d->drawBitmapStretched = DrawBitmapStretched;
  d->drawQuadrantBitmap = DrawQuadrantBitmap;
  // Slots 13 and 14 stay as the inert table has them.
  d->beginClipMask = BeginClipMask;
  d->setClipMaskValue = SetClipMaskValue;
  d->endClipMask = EndClipMask;
  d->applyClipMask = ApplyClipMask;
  d->disableClipMask = DisableClipMask;
  d->prepareBitmap = GL_PrepareBitmap;
  d->createRenderTarget = GL_CreateRenderTarget;
  d->beginRenderTarget = GL_BeginRenderTarget;
  d->endRenderTarget = GL_EndRenderTarget;
  d->updateBitmapPixels = GL_UpdateBitmapPixels;
  d->multisampleCount = MultisampleCount;
  d->createMultisampleTarget = GL_CreateMultisampleTarget;
  d->beginMultisampleTarget = GL_BeginMultisampleTarget;
  d->endMultisampleTarget = GL_EndMultisampleTarget;
  d->drawGlyphQuads = DrawGlyphQuads;
}
