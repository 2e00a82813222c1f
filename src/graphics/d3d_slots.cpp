// The Direct3D back end: the drawing slots of the render driver and the
// polygon fills.
//
// Every slot adds the context's origin to its corners, builds its vertices
// in the back end's fixed buffers (z = 1), makes sure the device is usable,
// sets what the draw needs (vertex format, blending by the colour's mode,
// texture and sampler) and restores what it changed afterwards (source
// blend after a multiply or invert, point filtering after linear, texture
// unbound).
#include <cmath>
#include <cstring>

#include "graphics/d3d_internal.h"

namespace {

D3DState& S() { return D3D_State(); }

float OriginX() { return float(Render_Context()->originX); }
float OriginY() { return float(Render_Context()->originY); }

// Physical pixels of one logical unit in the current target.
float PixelsPerUnit() {
  const DrawContext* dc = Render_Context();
  float zoom = dc->zoom > 0.0f ? dc->zoom : 1.0f;
  return zoom * (S().targetScale > 0.0f ? S().targetScale : S().displayScale);
}

uint32_t Mode(ColourWord c) { return c >> 30; }

void DrawColoured(uint32_t type, uint32_t primitives, const D3DVertex* vertices) {
  SOFTDEVICE* d = S().device;
  SoftDevice_SetFVF(d, D3D_FVF_COLOUR);
  SoftDevice_SetTexture(d, 0, nullptr);
  SoftDevice_DrawPrimitiveUP(d, type, primitives, vertices, sizeof(D3DVertex));
}

// A solid rectangle (slots 2, 3) in its blend mode.
void SolidQuad(float x0, float y0, float x1, float y1, uint32_t colour, uint32_t mode, bool multiply) {
  D3DVertex* v = S().vertices;
  v[0] = {x0, y0, 1.0f, colour};
  v[1] = {x1, y0, 1.0f, colour};
  v[2] = {x1, y1, 1.0f, colour};
  v[3] = {x0, y1, 1.0f, colour};
  D3D_SetBlend(mode, multiply, false);
  DrawColoured(SD_PT_TRIANGLEFAN, 2, v);
  if ((mode & 3) == 3 && multiply) D3D_RestoreBlend();
}

// Four textured vertices of a quad as a fan (or six as two triangles of a
// list). Texture coordinates are shifted by half a pixel so that each pixel
// centre samples the centre of its texel, mirrored or not.
void TexQuad(D3DTexVertex* v, bool list, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
             float v1, uint32_t colour) {
  float ppu = PixelsPerUnit();
  float wpx = (x1 - x0) * ppu, hpx = (y1 - y0) * ppu;
  if (wpx != 0.0f) {
    float du = 0.5f * (u1 - u0) / wpx;
    u0 += du;
    u1 += du;
  }
  if (hpx != 0.0f) {
    float dv = 0.5f * (v1 - v0) / hpx;
    v0 += dv;
    v1 += dv;
  }
  D3DTexVertex a = {x0, y0, 1.0f, colour, u0, v0};
  D3DTexVertex b = {x1, y0, 1.0f, colour, u1, v0};
  D3DTexVertex c = {x1, y1, 1.0f, colour, u1, v1};
  D3DTexVertex d = {x0, y1, 1.0f, colour, u0, v1};
  if (list) {
    v[0] = a, v[1] = b, v[2] = c, v[3] = a, v[4] = c, v[5] = d;
  } else {
    v[0] = a, v[1] = b, v[2] = c, v[3] = d;
  }
}

void TexQuad(D3DTexVertex* v, bool list, const RenderTexturedQuad& q, uint32_t colour) {
  TexQuad(v, list, q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, colour);
}

void BitmapQuad(RenderBitmapFit fit, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* bitmap,
                const D3DTextureRecord* record, uint32_t flags, RenderTexturedQuad* q) {
  Render_BitmapQuad(fit, x, y, w, h, bitmap, record->textureWidth, record->textureHeight, OriginX(), OriginY(), flags,
                    q);
}

struct TexturedDraw {
  bool multiply = false;
  bool linear = false;
};

// Binds the bitmap's texture with the sampler and blend states of a draw.
void BeginTextured(D3DTextureRecord* record, TexturedDraw* draw, uint32_t addressU, uint32_t addressV, bool linear,
                   bool mip) {
  SOFTDEVICE* d = S().device;
  SoftDevice_SetFVF(d, D3D_FVF_TEXTURED);
  SoftDevice_SetTexture(d, 0, record->texture);
  SoftDevice_SetSamplerState(d, 0, SD_SAMP_ADDRESSU, addressU);
  SoftDevice_SetSamplerState(d, 0, SD_SAMP_ADDRESSV, addressV);
  draw->linear = linear;
  if (linear) {
    SoftDevice_SetSamplerState(d, 0, SD_SAMP_MAGFILTER, SD_FILTER_LINEAR);
    SoftDevice_SetSamplerState(d, 0, SD_SAMP_MINFILTER, SD_FILTER_LINEAR);
    if (mip) SoftDevice_SetSamplerState(d, 0, SD_SAMP_MIPFILTER, SD_FILTER_LINEAR);
  }
}

void EndTextured(const TexturedDraw& draw) {
  SOFTDEVICE* d = S().device;
  if (draw.multiply) D3D_RestoreBlend();
  if (draw.linear) {
    SoftDevice_SetSamplerState(d, 0, SD_SAMP_MAGFILTER, SD_FILTER_POINT);
    SoftDevice_SetSamplerState(d, 0, SD_SAMP_MINFILTER, SD_FILTER_POINT);
    SoftDevice_SetSamplerState(d, 0, SD_SAMP_MIPFILTER, SD_FILTER_POINT);
  }
  SoftDevice_SetTexture(d, 0, nullptr);
}

// Blending of a bitmap draw; multiplyInMode3 for slot 9 and textured
// polygons, mode 3 blends as mode 1 elsewhere.
void BitmapBlend(TexturedDraw* draw, ColourWord tint, const Bitmap* bitmap, bool multiplyInMode3) {
  uint32_t mode = Mode(tint);
  draw->multiply = mode == 3 && multiplyInMode3;
  D3D_SetBlend(mode, multiplyInMode3, D3D_FormatHasAlpha(bitmap));
}

// ---------------------------------------------------------------------------
// Slots

void ClearRect(int32_t, int32_t, int32_t, int32_t, ColourWord) {
  // The whole effective clip (the viewport) becomes transparent black,
  // whatever rectangle was asked for.
  if (!S().current || S().clipEmpty || !D3D_EnsureDevice() || S().clipEmpty) return;
  SoftDevice_Clear(S().device, 0, nullptr, SD_CLEAR_TARGET, 0, 1.0f, 0);
}

void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour) {
  if (w <= 0 || h <= 0 || !D3D_ReadyToDraw()) return;
  float x0 = float(x) + OriginX(), y0 = float(y) + OriginY();
  SolidQuad(x0, y0, x0 + float(w), y0 + float(h), D3D_PlainColour(colour), Mode(colour), true);
}

void SetPixel(int32_t x, int32_t y, ColourWord colour) { FillRect(x, y, 1, 1, colour); }

void FillRoundRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius, ColourWord colour) {
  if (w <= 0 || h <= 0 || !D3D_ReadyToDraw()) return;
  int32_t half = (w < h ? w : h) / 2;
  int32_t r = radius < half ? radius : half;
  if (r < 1) r = 0;
  float x0 = float(x) + OriginX(), y0 = float(y) + OriginY();
  uint32_t c = D3D_PlainColour(colour);
  if (r == 0) {
    SolidQuad(x0, y0, x0 + float(w), y0 + float(h), c, Mode(colour), false);
    return;
  }
  float points[2 * RENDER_ROUND_RECT_POINTS];
  Render_RoundRectOutline(double(x0), double(y0), w, h, r, points);
  D3DVertex* v = S().vertices;
  for (int i = 0; i < RENDER_ROUND_RECT_POINTS; ++i) v[i] = {points[2 * i], points[2 * i + 1], 1.0f, c};
  D3D_SetBlend(Mode(colour), false, false);
  DrawColoured(SD_PT_TRIANGLEFAN, uint32_t(RENDER_ROUND_RECT_POINTS - 2), v);
}

void InvertRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || !D3D_ReadyToDraw()) return;
  float x0 = float(x) + OriginX(), y0 = float(y) + OriginY();
  D3DVertex* v = S().vertices;
  const uint32_t white = 0xFFFFFFFFu;
  v[0] = {x0, y0, 1.0f, white};
  v[1] = {x0 + float(w), y0, 1.0f, white};
  v[2] = {x0 + float(w), y0 + float(h), 1.0f, white};
  v[3] = {x0, y0 + float(h), 1.0f, white};
  SOFTDEVICE* d = S().device;
  SoftDevice_SetRenderState(d, SD_RS_ALPHABLENDENABLE, 1);
  SoftDevice_SetRenderState(d, SD_RS_SRCBLEND, SD_BLEND_INVDESTCOLOR);
  SoftDevice_SetRenderState(d, SD_RS_DESTBLEND, SD_BLEND_ZERO);
  DrawColoured(SD_PT_TRIANGLEFAN, 2, v);
  D3D_RestoreBlend();
  SoftDevice_SetRenderState(d, SD_RS_DESTBLEND, SD_BLEND_INVSRCALPHA);
}

void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColourWord colour) {
  if (!D3D_ReadyToDraw()) return;
  uint32_t c = D3D_PlainColour(colour);
  D3DVertex* v = S().vertices;
  v[0] = {float(x0) + OriginX(), float(y0) + OriginY(), 1.0f, c};
  v[1] = {float(x1) + OriginX(), float(y1) + OriginY(), 1.0f, c};
  D3D_SetBlend(Mode(colour), false, false);
  DrawColoured(SD_PT_LINESTRIP, 1, v);
}

void SetTransform(const float* t) {
  float* m = S().view;
  D3D_Identity(m);
  if (!t) return;
  // (x, y) -> (a x + b y + tx, c x + d y + ty) with row vectors.
  m[0] = t[0];  // a
  m[1] = t[3];  // c
  m[4] = t[1];  // b
  m[5] = t[4];  // d
  m[12] = t[2];  // tx
  m[13] = t[5];  // ty
}

void DrawBitmap(int32_t x, int32_t y, Bitmap* bitmap, ColourWord tint, uint32_t flags) {
  if (!bitmap || !D3D_ReadyToDraw()) return;
  D3DTextureRecord* record = D3D_TextureOf(bitmap);
  if (!record) return;
  RenderTexturedQuad q;
  BitmapQuad(RENDER_FIT_WHOLE, x, y, 0, 0, bitmap, record, flags, &q);
  TexQuad(S().texVertices, false, q, D3D_TintColour(tint, bitmap));
  TexturedDraw draw;
  BitmapBlend(&draw, tint, bitmap, true);
  BeginTextured(record, &draw, SD_ADDRESS_CLAMP, SD_ADDRESS_CLAMP, bitmap->scaleShift != 0, false);
  SoftDevice_DrawPrimitiveUP(S().device, SD_PT_TRIANGLEFAN, 2, S().texVertices, sizeof(D3DTexVertex));
  EndTextured(draw);
}

void DrawBitmapPart(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h, ColourWord tint, uint32_t flags) {
  if (!bitmap || w <= 0 || h <= 0 || !D3D_ReadyToDraw()) return;
  int32_t lw = Bitmap_GetLogicalWidth(bitmap), lh = Bitmap_GetLogicalHeight(bitmap);
  if (lw <= 0 || lh <= 0) return;
  D3DTextureRecord* record = D3D_TextureOf(bitmap);
  if (!record) return;
  RenderTexturedQuad q;
  BitmapQuad(RENDER_FIT_PART, x, y, w, h, bitmap, record, flags, &q);
  TexQuad(S().texVertices, false, q, D3D_TintColour(tint, bitmap));
  TexturedDraw draw;
  BitmapBlend(&draw, tint, bitmap, false);
  BeginTextured(record, &draw, (flags & RENDER_CLAMP_X) ? SD_ADDRESS_CLAMP : SD_ADDRESS_WRAP,
                (flags & RENDER_CLAMP_Y) ? SD_ADDRESS_CLAMP : SD_ADDRESS_WRAP, bitmap->scaleShift != 0, false);
  SoftDevice_DrawPrimitiveUP(S().device, SD_PT_TRIANGLEFAN, 2, S().texVertices, sizeof(D3DTexVertex));
  EndTextured(draw);
}

int32_t DrawBitmapStretched(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h, ColourWord tint,
                            uint32_t flags) {
  if (!bitmap || !D3D_ReadyToDraw()) return 0;
  D3DTextureRecord* record = (flags & RENDER_NO_BLEND) ? D3D_RecordOf(bitmap) : D3D_TextureOf(bitmap);
  if (!record) return 0;
  RenderTexturedQuad q;
  BitmapQuad(RENDER_FIT_STRETCH, x, y, w, h, bitmap, record, flags, &q);
  TexQuad(S().texVertices, false, q, D3D_TintColour(tint, bitmap));
  TexturedDraw draw;
  if (flags & RENDER_NO_BLEND) {
    SoftDevice_SetRenderState(S().device, SD_RS_ALPHABLENDENABLE, 0);
  } else {
    BitmapBlend(&draw, tint, bitmap, false);
  }
  bool linear = (flags & RENDER_LINEAR) || bitmap->scaleShift != 0;
  BeginTextured(record, &draw, SD_ADDRESS_CLAMP, SD_ADDRESS_CLAMP, linear, (flags & RENDER_LINEAR) != 0);
  SoftDevice_DrawPrimitiveUP(S().device, SD_PT_TRIANGLEFAN, 2, S().texVertices, sizeof(D3DTexVertex));
  EndTextured(draw);
  return 1;
}

int32_t DrawQuadrantBitmap(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h, ColourWord tint,
                           uint32_t flags) {
  if (!bitmap || !D3D_ReadyToDraw()) return 0;
  int32_t lw = Bitmap_GetLogicalWidth(bitmap), lh = Bitmap_GetLogicalHeight(bitmap);
  if (lw <= 0 || lh <= 0) return 0;
  D3DTextureRecord* record = D3D_TextureOf(bitmap);
  if (!record) return 0;
  RenderTexturedQuad quads[4];
  int n = Render_BitmapQuadrants(x, y, w, h, bitmap, record->textureWidth, record->textureHeight, OriginX(),
                                 OriginY(), flags, quads);
  uint32_t colour = D3D_TintColour(tint, bitmap);
  D3DTexVertex* v = S().texVertices;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const RenderTexturedQuad& q = quads[i];
    if (q.x1 <= q.x0 || q.y1 <= q.y0) continue;
    TexQuad(v + count * 6, true, q, colour);
    ++count;
  }
  if (count == 0) return 0;
  TexturedDraw draw;
  BitmapBlend(&draw, tint, bitmap, false);
  bool clampV = (flags & (RENDER_MIRROR_Y | RENDER_CLAMP_Y)) != 0;
  BeginTextured(record, &draw, SD_ADDRESS_CLAMP, clampV ? SD_ADDRESS_CLAMP : SD_ADDRESS_WRAP,
                bitmap->scaleShift != 0, false);
  SoftDevice_DrawPrimitiveUP(S().device, SD_PT_TRIANGLELIST, uint32_t(count * 2), v, sizeof(D3DTexVertex));
  EndTextured(draw);
  return 1;
}

void DrawSpriteBatch(const RenderRect* rectangles, int32_t count, Bitmap* bitmap, const ColourWord* tints,
                     uint32_t flags) {
  if (!rectangles || count <= 0 || !bitmap || !D3D_ReadyToDraw()) return;
  D3DTextureRecord* record = D3D_TextureOf(bitmap);
  if (!record) return;
  int32_t n = int64_t(count) * 6 < 2047 ? count : 340;
  if (n > count) n = count;
  float U = float(bitmap->width) / float(record->textureWidth);
  float V = float(bitmap->height) / float(record->textureHeight);
  D3DTexVertex* v = S().texVertices;
  for (int32_t i = 0; i < n; ++i) {
    const RenderRect& r = rectangles[i];
    float x0 = float(r.x) + OriginX(), y0 = float(r.y) + OriginY();
    TexQuad(v + i * 6, true, x0, y0, x0 + float(r.width), y0 + float(r.height), 0.0f, 0.0f, U, V,
            D3D_TintColour(tints ? tints[i] : 0, bitmap));
  }
  TexturedDraw draw;
  BitmapBlend(&draw, tints ? tints[0] : 0, bitmap, false);
  bool linear = bitmap->scaleShift != 0 || (flags & RENDER_LINEAR);
  BeginTextured(record, &draw, SD_ADDRESS_CLAMP, SD_ADDRESS_CLAMP, linear, linear);
  SoftDevice_DrawPrimitiveUP(S().device, SD_PT_TRIANGLELIST, uint32_t(n * 2), v, sizeof(D3DTexVertex));
  EndTextured(draw);
}

// ---------------------------------------------------------------------------
// Clip masks

// The stencil states of a clip mask on bit 0 with reference 1: writing the
// mask compares always and replaces, drawing through it compares equal and
// keeps.
void SetMaskStencil(SOFTDEVICE* d, uint32_t func, uint32_t pass) {
  SoftDevice_SetRenderState(d, SD_RS_STENCILENABLE, 1);
  SoftDevice_SetRenderState(d, SD_RS_STENCILFUNC, func);
  SoftDevice_SetRenderState(d, SD_RS_STENCILREF, 1);
  SoftDevice_SetRenderState(d, SD_RS_STENCILMASK, 1);
  SoftDevice_SetRenderState(d, SD_RS_STENCILWRITEMASK, 1);
  SoftDevice_SetRenderState(d, SD_RS_STENCILPASS, pass);
  SoftDevice_SetRenderState(d, SD_RS_STENCILFAIL, SD_STENCILOP_KEEP);
  SoftDevice_SetRenderState(d, SD_RS_STENCILZFAIL, SD_STENCILOP_KEEP);
}

void BeginClipMask() {
  if (!S().current || !D3D_EnsureDevice()) return;
  SOFTDEVICE* d = S().device;
  SetMaskStencil(d, SD_CMP_ALWAYS, SD_STENCILOP_REPLACE);
  SoftDevice_SetRenderState(d, SD_RS_ALPHATESTENABLE, 1);
  SoftDevice_SetRenderState(d, SD_RS_ALPHAREF, 0);
  SoftDevice_SetRenderState(d, SD_RS_ALPHAFUNC, SD_CMP_NOTEQUAL);
  SoftDevice_SetRenderState(d, SD_RS_COLORWRITEENABLE, 0);
  SoftDevice_Clear(d, 0, nullptr, SD_CLEAR_STENCIL, 0, 1.0f, 0);
}

void SetClipMaskValue(int32_t value) {
  if (!S().current || !D3D_EnsureDevice()) return;
  SoftDevice_SetRenderState(S().device, SD_RS_STENCILREF, uint32_t(value));
}

void EndClipMask() {
  if (!S().current || !D3D_EnsureDevice()) return;
  SOFTDEVICE* d = S().device;
  SoftDevice_SetRenderState(d, SD_RS_ALPHATESTENABLE, 0);
  SoftDevice_SetRenderState(d, SD_RS_STENCILENABLE, 0);
  SoftDevice_SetRenderState(d, SD_RS_COLORWRITEENABLE, SD_COLORWRITE_ALL);
}

void ApplyClipMask() {
  if (!S().current || !D3D_EnsureDevice()) return;
  SetMaskStencil(S().device, SD_CMP_EQUAL, SD_STENCILOP_KEEP);
}

void DisableClipMask() {
  if (!S().current || !D3D_EnsureDevice()) return;
  SoftDevice_SetRenderState(S().device, SD_RS_STENCILENABLE, 0);
}

// ---------------------------------------------------------------------------
// Slots the Direct3D back end only answers

int32_t MultisampleCount() { return 0; }
void BeginMultisampleTarget(Bitmap* bitmap) { D3D_BeginRenderTarget(bitmap); }
RenderProgram* CreateProgram(const char*, const char*) { return nullptr; }
void UseProgram(RenderProgram*) {}
void DeleteProgram(RenderProgram*) {}
int32_t NoLocation(RenderProgram*, const char*) { return -1; }
void SetUniformFloats(RenderProgram*, const char*, const float*, int32_t) {}
void SetUniformInts(RenderProgram*, const char*, const int32_t*, int32_t) {}
void BindBitmapUniform(RenderProgram*, const char*, int32_t, Bitmap*) {}
// Without shader programs there is no custom fan to draw; callers reach it
// only after createProgram gave a program, which never happens here.
void DrawCustomFan(const float*, const int32_t*, const int32_t*, int32_t, int32_t) {}

}  // namespace

void D3D_DrawTexturedQuad(D3DTextureRecord* record, float x0, float y0, float x1, float y1, float u0, float v0,
                          float u1, float v1, ColourWord tint, bool sourceHasAlpha, bool linear) {
  TexQuad(S().texVertices, false, x0, y0, x1, y1, u0, v0, u1, v1, D3D_TintColourFor(tint, sourceHasAlpha));
  TexturedDraw draw;
  D3D_SetBlend(Mode(tint), false, sourceHasAlpha);
  BeginTextured(record, &draw, SD_ADDRESS_CLAMP, SD_ADDRESS_CLAMP, linear, false);
  SoftDevice_DrawPrimitiveUP(S().device, SD_PT_TRIANGLEFAN, 2, S().texVertices, sizeof(D3DTexVertex));
  EndTextured(draw);
}

// ---------------------------------------------------------------------------
// Polygons

int32_t D3D_FillPolygon(int32_t count, const float* points, ColourWord colour) {
  if (!points || count < 3 || count > RENDER_MAX_POLYGON || !D3D_ReadyToDraw()) return 0;
  uint32_t c = D3D_PlainColour(colour);
  D3DVertex* v = S().vertices;
  for (int32_t i = 0; i < count; ++i) v[i] = {points[2 * i] + OriginX(), points[2 * i + 1] + OriginY(), 1.0f, c};
  D3D_SetBlend(Mode(colour), false, false);
  DrawColoured(SD_PT_TRIANGLEFAN, uint32_t(count - 2), v);
  return 1;
}

int32_t D3D_FillTexturedPolygon(int32_t count, const float* points, Bitmap* bitmap, const float* textureCoordinates,
                                ColourWord tint) {
  if (!points || !textureCoordinates || !bitmap || count < 3 || count > RENDER_MAX_POLYGON || !D3D_ReadyToDraw())
    return 0;
  D3DTextureRecord* record = D3D_TextureOf(bitmap);
  if (!record) return 0;
  uint32_t c = D3D_TintColour(tint, bitmap);
  float scale = float(1 << (bitmap->scaleShift > 1 ? 1 : bitmap->scaleShift));
  D3DTexVertex* v = S().texVertices;
  for (int32_t i = 0; i < count; ++i) {
    v[i] = {points[2 * i] + OriginX(), points[2 * i + 1] + OriginY(), 1.0f, c,
            scale * textureCoordinates[2 * i] / float(record->textureWidth),
            scale * textureCoordinates[2 * i + 1] / float(record->textureHeight)};
  }
  TexturedDraw draw;
  BitmapBlend(&draw, tint, bitmap, true);
  BeginTextured(record, &draw, SD_ADDRESS_WRAP, SD_ADDRESS_WRAP, bitmap->scaleShift != 0, false);
  SoftDevice_DrawPrimitiveUP(S().device, SD_PT_TRIANGLEFAN, uint32_t(count - 2), v, sizeof(D3DTexVertex));
  EndTextured(draw);
  return 1;
}

void D3D_InstallSlots() {
  RenderDriver* d = Render_Driver();
  d->drawTextLayout = D3D_DrawTextLayout;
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
  d->drawSpriteBatch = DrawSpriteBatch;
  d->readPixels = D3D_ReadPixels;
  d->beginClipMask = BeginClipMask;
  d->setClipMaskValue = SetClipMaskValue;
  d->endClipMask = EndClipMask;
  d->applyClipMask = ApplyClipMask;
  d->disableClipMask = DisableClipMask;
  d->prepareBitmap = D3D_PrepareBitmap;
  d->createRenderTarget = D3D_CreateRenderTarget;
  d->beginRenderTarget = D3D_BeginRenderTarget;
  d->endRenderTarget = D3D_EndRenderTarget;
  d->updateBitmapPixels = D3D_UpdateBitmapPixels;
  d->multisampleCount = MultisampleCount;
  d->createMultisampleTarget = D3D_CreateMultisampleTarget;
  d->beginMultisampleTarget = BeginMultisampleTarget;
  d->endMultisampleTarget = D3D_EndMultisampleTarget;
  d->createProgram = CreateProgram;
  d->useProgram = UseProgram;
  d->deleteProgram = DeleteProgram;
  d->attribLocation = NoLocation;
  d->uniformLocation = NoLocation;
  d->setUniformFloats = SetUniformFloats;
  d->setUniformInts = SetUniformInts;
  d->bindBitmapUniform = BindBitmapUniform;
  d->drawCustomFan = DrawCustomFan;
  d->drawGlyphQuads = D3D_DrawGlyphQuads;
}
