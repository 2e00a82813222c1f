// Carrying out one drawing command on a canvas: state changes, rectangles,
// fills (triangle fans), strokes (mitred bands), gradients (a ramp for the
// shader programs, or rasterised in software), the shadow pass, text,
// images and hit regions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "widgets/canvas.h"

namespace {

float g_positions[2 * CANVAS_FAN_POINTS];
float g_texture[2 * CANVAS_FAN_POINTS];
uint8_t g_ramp[4 * CANVAS_RAMP_SIZE];

void Multiply(const float* a, const float* b, float* out) {
  float r[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  std::memcpy(out, r, sizeof r);
}

void Invert(const float* m, float* out) {
  double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  double det = a * A + b * B + c * C;
  if (det == 0.0 || !std::isfinite(det)) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(out, identity, sizeof identity);
    return;
  }
  double r[9] = {A, -(b * i - c * h), b * f - c * e, B, a * i - c * g, -(a * f - c * d), C, -(a * h - b * g),
                 a * e - b * d};
  for (int k = 0; k < 9; k++) out[k] = float(r[k] / det);
}

void SetTransform(const float* m) {
  RenderDriver* d = Render_Driver();
  float t[6] = {m[0], m[1], m[2], m[3], m[4], m[5]};
  d->setTransform(t);
}

bool ShadowActive(CANVAS* c) {
  CanvasState& s = c->state();
  return Canvas_Programs()->blur && s.shadowColour.a > 0.0f &&
         (s.shadowBlur > 0.0f || s.shadowOffset[0] != 0.0f || s.shadowOffset[1] != 0.0f);
}

uint32_t NextPowerOfTwo(int32_t v) {
  uint32_t p = 1;
  while (p < uint32_t(v) && p < (1u << 30)) p <<= 1;
  return p;
}

int32_t Logical(const Bitmap* b, bool width) {
  return int32_t(width ? b->width : b->height) >> (b->scaleShift & 7);
}

void FillFan(CANVAS* c, const float* points, int32_t count) {
  CanvasState& s = c->state();
  RenderDriver* d = Render_Driver();
  CanvasPrograms* p = Canvas_Programs();
  // Fans of at most CANVAS_FAN_POINTS points that share the first point:
  // together they cover the same triangles as one fan of the whole outline.
  for (int32_t start = 1; start < count - 1;) {
    int32_t n = count - start;
    if (n > CANVAS_FAN_POINTS - 1) n = CANVAS_FAN_POINTS - 1;
    g_positions[0] = points[0];
    g_positions[1] = points[1];
    std::memcpy(g_positions + 2, points + 2 * start, size_t(n) * 8);
    int32_t m = n + 1;
    if (s.fillKind == 0) {
      Render_FillPolygon(m, g_positions, Canvas_ColourWord(s.fillColour));
    } else if (p->linear && p->radial && c->gradientRamp) {
      const CanvasGradientValue& g = c->preparedGradient;
      RenderProgram* program = g.type == 1 ? p->radial : p->linear;
      d->useProgram(program);
      float p1[2] = {g.x1, g.y1}, p2[2] = {g.x2, g.y2};
      float r1 = g.r1, r2 = g.r2;
      if (g.type == 1 && r1 > r2) {
        std::swap(p1[0], p2[0]);
        std::swap(p1[1], p2[1]);
        std::swap(r1, r2);
      }
      d->setUniformFloats(program, "p1", p1, 2);
      d->setUniformFloats(program, "p2", p2, 2);
      d->bindBitmapUniform(program, "tex", 0, c->gradientRamp);
      if (g.type == 1) {
        float dx = p2[0] - p1[0], dy = p2[1] - p1[1], dr = r2 - r1;
        float A = dx * dx + dy * dy - dr * dr;
        d->setUniformFloats(program, "r1", &r1, 1);
        d->setUniformFloats(program, "r2", &r2, 1);
        d->setUniformFloats(program, "A", &A, 1);
      }
      int32_t location = d->attribLocation(program, "position");
      int32_t size = 2;
      d->drawCustomFan(g_positions, &location, &size, 1, m);
      d->useProgram(nullptr);
    } else if (c->gradientBitmap) {
      // Texture coordinates are where the points land on the target, where
      // the software gradient was rasterised.
      const float* t = s.transform;
      float unit = 1.0f / float(1 << (c->gradientBitmap->scaleShift & 7));
      float ox = float(c->preparedBox[0]) * unit, oy = float(c->preparedBox[1]) * unit;
      for (int32_t i = 0; i < m; i++) {
        float x = g_positions[2 * i], y = g_positions[2 * i + 1];
        g_texture[2 * i] = t[0] * x + t[1] * y + t[2] - ox;
        g_texture[2 * i + 1] = t[3] * x + t[4] * y + t[5] - oy;
      }
      Render_FillTexturedPolygon(m, g_positions, c->gradientBitmap, g_texture, 0);
    }
    start += n - 1;
    if (n < 2) break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Fills and strokes.

void Canvas_FillPath(CANVAS* c, CanvasPath* path) {
  if (!path) return;
  bool shadow = ShadowActive(c) && Canvas_BeginShadow(c);
  for (CanvasSubPath* s = path->subPaths.first; s; s = s->next) {
    if (s->count >= 3) FillFan(c, s->points, s->count);
  }
  if (shadow) Canvas_EndShadow(c);
}

namespace {

struct Band {
  float ax, ay, bx, by;  // near edge (on the path)
  float fax, fay, fbx, fby;  // far edge
};

Band MakeBand(float ax, float ay, float bx, float by, float width) {
  float dx = bx - ax, dy = by - ay;
  float len = std::sqrt(dx * dx + dy * dy);
  float nx, ny;
  if (len > 0.0f) {
    nx = -dy * (width / len);
    ny = dx * (width / len);
  } else {
    nx = 0.0f;
    ny = width;
  }
  return Band{ax, ay, bx, by, ax + nx, ay + ny, bx + nx, by + ny};
}

// Joins the far edges of two consecutive bands where they meet.
void Miter(Band* a, Band* b) {
  float d1x = a->fbx - a->fax, d1y = a->fby - a->fay;
  float d2x = b->fbx - b->fax, d2y = b->fby - b->fay;
  float cross = d1x * d2y - d1y * d2x;
  if (cross > -1e-4f && cross < 1e-4f) return;
  float t = ((b->fax - a->fax) * d2y - (b->fay - a->fay) * d2x) / cross;
  float x = a->fax + t * d1x, y = a->fay + t * d1y;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  a->fbx = x;
  a->fby = y;
  b->fax = x;
  b->fay = y;
}

void DrawBand(const Band& b, ColourWord colour) {
  float q[8] = {b.ax, b.ay, b.bx, b.by, b.fbx, b.fby, b.fax, b.fay};
  Render_FillPolygon(4, q, colour);
}

// A half-disc on the edge from (x0, y0) to (x1, y1), bulging to the side
// given by (ox, oy).
void DrawCap(float x0, float y0, float x1, float y1, float ox, float oy, ColourWord colour) {
  float pts[128];
  float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  float rx = x0 - cx, ry = y0 - cy;
  float r = std::sqrt(rx * rx + ry * ry);
  float ol = std::sqrt(ox * ox + oy * oy);
  if (!(ol > 0.0f)) return;
  float ux = ox / ol * r, uy = oy / ol * r;
  pts[0] = x0;
  pts[1] = y0;
  for (int32_t i = 1; i <= 62; i++) {
    float a = float(i) * 3.14159265f / 63.0f;
    pts[2 * i] = cx + rx * std::cos(a) + ux * std::sin(a);
    pts[2 * i + 1] = cy + ry * std::cos(a) + uy * std::sin(a);
  }
  pts[126] = x1;
  pts[127] = y1;
  Render_FillPolygon(64, pts, colour);
}

}  // namespace

void Canvas_StrokeSubPath(CANVAS* c, const CanvasSubPath* sub) {
  CanvasState& s = c->state();
  if (!sub || sub->count < 2) return;
  bool shadow = ShadowActive(c) && Canvas_BeginShadow(c);
  if (s.strokeKind == 0) {
    ColourWord colour = Canvas_ColourWord(s.strokeColour);
    const float* p = sub->points;
    int32_t n = sub->count;
    bool closed = sub->closed && n >= 3;
    int32_t segments = closed ? n + 1 : n - 1;
    float w = s.lineWidth;
    auto point = [&](int32_t i, float* x, float* y) {
      i %= n;
      *x = p[2 * i];
      *y = p[2 * i + 1];
    };
    Band previous{};
    Band first{};
    for (int32_t i = 0; i < segments; i++) {
      float ax, ay, bx, by;
      point(i, &ax, &ay);
      point(i + 1, &bx, &by);
      Band band = MakeBand(ax, ay, bx, by, w);
      if (i > 0) {
        Miter(&previous, &band);
        DrawBand(previous, colour);
      } else {
        first = band;
      }
      previous = band;
    }
    DrawBand(previous, colour);
    if (!closed && s.lineCap == 1) {
      // Start cap on the first band's start edge, bulging backwards.
      float dx = p[2] - p[0], dy = p[3] - p[1];
      DrawCap(first.ax, first.ay, first.fax, first.fay, -dx, -dy, colour);
      float ex = p[2 * (n - 1)] - p[2 * (n - 2)], ey = p[2 * (n - 1) + 1] - p[2 * (n - 2) + 1];
      DrawCap(previous.bx, previous.by, previous.fbx, previous.fby, ex, ey, colour);
    }
  }
  if (shadow) Canvas_EndShadow(c);
}

// ---------------------------------------------------------------------------
// Gradients.

bool Canvas_RadialParameter(float px, float py, float x1, float y1, float r1, float x2, float y2, float r2,
                            float* out) {
  if (r1 > r2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    std::swap(r1, r2);
  }
  const float eps = 0.0001f;
  float dx = x2 - x1, dy = y2 - y1, dr = r2 - r1;
  float A = dx * dx + dy * dy - dr * dr;
  float minT = r1 / (r1 - r2);
  float B = 2.0f * ((x1 - px) * dx + (y1 - py) * dy - r1 * dr);
  float C = px * px + py * py + x1 * x1 + y1 * y1 - 2.0f * (px * x1 + py * y1) - r1 * r1;
  float f = 0.0f;
  if (std::fabs(A) < eps) {
    if (std::fabs(B) < eps) {
      if (!(C < 0.0f)) return false;
      f = 0.0f;
    } else {
      float k = -C / B;
      if (!(k >= minT)) return false;
      f = B > 0.0f ? 0.0f : k;
    }
  } else {
    float delta = B * B - 4.0f * A * C;
    if (std::fabs(delta) < eps) {
      float k = A > 0.0f ? -B / (2.0f * A) : 0.0f;
      if (!(k >= minT)) return false;
      f = k;
    } else if (delta < 0.0f) {
      if (!(A < 0.0f)) return false;
      f = 0.0f;
    } else {
      float sq = std::sqrt(delta);
      float k1 = (-B - sq) / (2.0f * A), k2 = (-B + sq) / (2.0f * A);
      if (A < 0.0f) {
        std::swap(k1, k2);
        if (k1 >= minT) f = 0.0f;
        else if (k2 >= minT) f = k2;
        else return false;
      } else {
        if (k1 >= minT) f = k1;
        else if (k2 >= minT) f = 0.0f;
        else return false;
      }
    }
  }
  *out = f;
  return true;
}

namespace {

void PutColour(uint8_t* px, const CanvasColour& c) {
  auto byte = [](float v) { return uint8_t(v > 0.0f ? (v < 1.0f ? v * 255.0f : 255.0f) : 0.0f); };
  px[0] = byte(c.r);
  px[1] = byte(c.g);
  px[2] = byte(c.b);
  px[3] = byte(c.a);
}

// The pixels of the gradient bitmap that the path covers under the
// transform (the whole bitmap without a path), one pixel of margin.
void PathBox(const Bitmap* b, const CanvasPath* path, const float* t, int32_t* box) {
  int32_t w = int32_t(b->width), h = int32_t(b->height);
  box[0] = 0;
  box[1] = 0;
  box[2] = w;
  box[3] = h;
  if (!path) return;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (CanvasSubPath* s = path->subPaths.first; s; s = s->next) {
    for (int32_t i = 0; i < s->count; i++) {
      float x = s->points[2 * i], y = s->points[2 * i + 1];
      float X = t[0] * x + t[1] * y + t[2], Y = t[3] * x + t[4] * y + t[5];
      x0 = std::fmin(x0, X);
      y0 = std::fmin(y0, Y);
      x1 = std::fmax(x1, X);
      y1 = std::fmax(y1, Y);
    }
  }
  if (!(x0 <= x1) || !(y0 <= y1)) {
    box[2] = box[3] = 0;
    return;
  }
  float scale = float(1 << (b->scaleShift & 7));
  auto clampTo = [](float v, int32_t hi) { return v < 0.0f ? 0 : (v > float(hi) ? hi : int32_t(v)); };
  box[0] = clampTo(x0 * scale - 1.0f, w);
  box[1] = clampTo(y0 * scale - 1.0f, h);
  box[2] = clampTo(x1 * scale + 2.0f, w);
  box[3] = clampTo(y1 * scale + 2.0f, h);
}

// Rasterises the gradient over the box of target pixels into the top-left
// corner of the gradient bitmap (rows box width apart) and uploads that
// corner; fills read it with texture coordinates relative to the box.
void RasteriseGradient(CANVAS* c, const CanvasGradientValue& g, const float* t, const int32_t* box) {
  Bitmap* b = c->gradientBitmap;
  uint8_t* px = b ? Bitmap_GetPixels(b) : nullptr;
  if (!px) return;
  int32_t bw = box[2] - box[0], bh = box[3] - box[1];
  if (bw < 1 || bh < 1) return;
  float scale = 1.0f / float(1 << (b->scaleShift & 7));
  float x1 = t[0] * g.x1 + t[1] * g.y1 + t[2], y1 = t[3] * g.x1 + t[4] * g.y1 + t[5];
  float x2 = t[0] * g.x2 + t[1] * g.y2 + t[2], y2 = t[3] * g.x2 + t[4] * g.y2 + t[5];
  // Radii become lengths in the target's space: scaled by the square root
  // of the transform's area factor.
  float k = std::sqrt(std::fabs(t[0] * t[4] - t[1] * t[3]));
  float r1 = g.r1 * k, r2 = g.r2 * k;
  float dx = x2 - x1, dy = y2 - y1, dd = dx * dx + dy * dy;
  const CanvasColour clear{0, 0, 0, 0};
  for (int32_t row = 0; row < bh; row++) {
    for (int32_t col = 0; col < bw; col++) {
      float x = float(col + box[0]) * scale, y = float(row + box[1]) * scale;
      CanvasColour colour = clear;
      if (g.stopCount == 0) {
        colour = clear;
      } else if (g.type == 0) {
        if (g.stopCount == 1 || dd == 0.0f) colour = g.stops[0].colour;
        else colour = g.sample(((x - x1) * dx + (y - y1) * dy) / dd);
      } else if (!(x1 == x2 && y1 == y2 && r1 == r2)) {
        float f;
        if (Canvas_RadialParameter(x, y, x1, y1, r1, x2, y2, r2, &f)) colour = g.sample(f);
      }
      PutColour(px + 4 * (size_t(row) * size_t(bw) + size_t(col)), colour);
    }
  }
  Render_Driver()->updateBitmapPixels(b, px, bw, bh);
}

bool Covers(const int32_t* have, const int32_t* box) {
  return have[0] < have[2] && have[1] < have[3] && box[0] >= have[0] && box[1] >= have[1] && box[2] <= have[2] &&
         box[3] <= have[3];
}

// An earlier rasterisation of the gradient under the transform that covers
// the box, or null.
CanvasGradientCacheEntry* FindCached(CANVAS* c, const CanvasGradientValue& g, const float* transform,
                                     const int32_t* box) {
  for (CanvasGradientCacheEntry& e : c->gradientCache) {
    if (Covers(e.box, box) && g.equals(e.gradient) && std::memcmp(transform, e.transform, sizeof e.transform) == 0) {
      return &e;
    }
  }
  return nullptr;
}

// Keeps the pixels just rasterised into the box (at the start of the
// bitmap's pixels): in the entry of the same gradient and transform, else in
// a free or the oldest entry. Nothing is kept when memory is out.
void KeepRasterised(CANVAS* c, const CanvasGradientValue& g, const float* transform, const int32_t* box,
                    const uint8_t* px) {
  auto isFree = [](const CanvasGradientCacheEntry& e) { return e.box[0] >= e.box[2] || e.box[1] >= e.box[3]; };
  CanvasGradientCacheEntry* slot = nullptr;
  for (CanvasGradientCacheEntry& e : c->gradientCache) {
    if (!isFree(e) && g.equals(e.gradient) && std::memcmp(transform, e.transform, sizeof e.transform) == 0) {
      slot = &e;
      break;
    }
  }
  for (CanvasGradientCacheEntry& e : c->gradientCache) {
    if (!slot && isFree(e)) slot = &e;
  }
  if (!slot) {
    slot = &c->gradientCache[0];
    for (CanvasGradientCacheEntry& e : c->gradientCache) {
      if (e.used < slot->used) slot = &e;
    }
  }
  size_t bytes = size_t(box[2] - box[0]) * size_t(box[3] - box[1]) * 4;
  std::memset(slot->box, 0, sizeof slot->box);
  // Everything kept stays within twice the gradient bitmap's pixels: the
  // oldest other entries go first.
  const Bitmap* b = c->gradientBitmap;
  size_t budget = b ? 2 * size_t(b->width) * size_t(b->height) * 4 : 0;
  for (;;) {
    size_t held = bytes;
    CanvasGradientCacheEntry* oldest = nullptr;
    for (CanvasGradientCacheEntry& e : c->gradientCache) {
      if (&e == slot || isFree(e)) continue;
      held += e.pixels.size();
      if (!oldest || e.used < oldest->used) oldest = &e;
    }
    if (held <= budget) break;
    if (!oldest) return;
    std::memset(oldest->box, 0, sizeof oldest->box);
    std::vector<uint8_t>().swap(oldest->pixels);
  }
  try {
    slot->pixels.resize(bytes);
  } catch (const std::bad_alloc&) {
    return;
  }
  std::memcpy(slot->pixels.data(), px, bytes);
  slot->gradient = g;
  std::memcpy(slot->transform, transform, sizeof slot->transform);
  std::memcpy(slot->box, box, sizeof slot->box);
  slot->used = ++c->gradientStamp;
}

}  // namespace

void Canvas_SetGradientPaint(CANVAS* c, const CanvasGradientValue& g, const float* transform,
                             const CanvasPath* path) {
  bool same =
      g.equals(c->preparedGradient) && std::memcmp(transform, c->preparedTransform, sizeof c->preparedTransform) == 0;
  CanvasPrograms* p = Canvas_Programs();
  bool programs = p->linear && p->radial && c->gradientRamp;
  if (!programs && c->gradientBitmap) {
    // Software: only the pixels the fill covers are rasterised, and pixels
    // already made for the same gradient are kept.
    Bitmap* b = c->gradientBitmap;
    int32_t box[4];
    PathBox(b, path, transform, box);
    int32_t* have = c->preparedBox;
    bool empty = box[0] >= box[2] || box[1] >= box[3];
    bool covered = empty || (box[0] >= have[0] && box[1] >= have[1] && box[2] <= have[2] && box[3] <= have[3]);
    if (same && covered) return;
    if (!empty) {
      uint8_t* px = Bitmap_GetPixels(b);
      CanvasGradientCacheEntry* cached = px ? FindCached(c, g, transform, box) : nullptr;
      if (cached) {
        // Made before: its pixels go up again as they were.
        int32_t cw = cached->box[2] - cached->box[0], ch = cached->box[3] - cached->box[1];
        std::memcpy(px, cached->pixels.data(), cached->pixels.size());
        Render_Driver()->updateBitmapPixels(b, px, cw, ch);
        cached->used = ++c->gradientStamp;
        std::memcpy(have, cached->box, sizeof cached->box);
      } else {
        RasteriseGradient(c, g, transform, box);
        if (px) KeepRasterised(c, g, transform, box, px);
        std::memcpy(have, box, sizeof box);
      }
    }
    c->preparedGradient = g;
    std::memcpy(c->preparedTransform, transform, sizeof c->preparedTransform);
    return;
  }
  if (same) return;
  if (programs) {
    if (!g.sameStops(c->preparedGradient) || c->preparedGradient.stopCount == 0) {
      for (int32_t i = 0; i < CANVAS_RAMP_SIZE; i++) PutColour(g_ramp + 4 * i, g.sample(float(i) / 1023.0f));
      Render_Driver()->updateBitmapPixels(c->gradientRamp, g_ramp, CANVAS_RAMP_SIZE, 1);
    }
  }
  c->preparedGradient = g;
  std::memcpy(c->preparedTransform, transform, sizeof c->preparedTransform);
}

// ---------------------------------------------------------------------------
// Shadow pass.

bool Canvas_BeginShadow(CANVAS* c) {
  if (!c->shadowTarget || !c->blurA || !c->blurB || !c->target) return false;
  RenderDriver* d = Render_Driver();
  if (c->antialias) d->endMultisampleTarget(c->target, 0);
  else d->endRenderTarget(c->target);
  if (c->antialias) d->beginMultisampleTarget(c->shadowTarget);
  else d->beginRenderTarget(c->shadowTarget);
  d->clearRect(0, 0, c->storedWidth, c->storedHeight, 0x40000000u);
  SetTransform(c->state().transform);
  return true;
}

namespace {

void BlurPass(CANVAS* c, Bitmap* source, float level, const float* offset, const CanvasColour& colour, bool vertical) {
  RenderDriver* d = Render_Driver();
  RenderProgram* program = Canvas_Programs()->blur;
  if (!program || !source) return;
  int32_t w = Logical(source, true), h = Logical(source, false);
  float W = float(NextPowerOfTwo(w)), H = float(NextPowerOfTwo(h));
  d->useProgram(program);
  float off[2] = {offset[0] / W, offset[1] / H};
  float step[2] = {vertical ? 0.0f : 1.0f / W, vertical ? 1.0f / H : 0.0f};
  float col[4] = {colour.r, colour.g, colour.b, colour.a};
  if (!(level > 0.0f)) level = 0.0f;
  if (level > float(CANVAS_MAX_BLUR_SIDE)) level = float(CANVAS_MAX_BLUR_SIDE);
  int32_t side = int32_t(level);
  float sigma = level / 2.0f;
  float gx = sigma > 0.0f ? 1.0f / (2.5066283f * sigma) : 1.0f;
  float gy = sigma > 0.0f ? std::exp(-0.5f / (sigma * sigma)) : 0.0f;
  d->setUniformFloats(program, "offset", off, 2);
  d->setUniformFloats(program, "blur_step", step, 2);
  d->setUniformFloats(program, "col", col, 4);
  d->setUniformInts(program, "side", &side, 1);
  d->setUniformFloats(program, "sigma", &sigma, 1);
  d->setUniformFloats(program, "gaussianX", &gx, 1);
  d->setUniformFloats(program, "gaussianY", &gy, 1);
  d->bindBitmapUniform(program, "tex", 0, source);
  float u = float(w) / W, v = float(h) / H;
  float data[16] = {0, 0, 0, 0, float(w), 0, u, 0, float(w), float(h), u, v, 0, float(h), 0, v};
  int32_t locations[2] = {d->attribLocation(program, "position"), d->attribLocation(program, "texCoord")};
  int32_t sizes[2] = {2, 2};
  d->drawCustomFan(data, locations, sizes, 2, 4);
  d->useProgram(nullptr);
  (void)c;
}

}  // namespace

void Canvas_EndShadow(CANVAS* c) {
  RenderDriver* d = Render_Driver();
  if (c->antialias) d->endMultisampleTarget(c->shadowTarget, 1);
  else d->endRenderTarget(c->shadowTarget);
  d->setTransform(nullptr);
  CanvasState& s = c->state();
  static const float zero[2] = {0, 0};
  d->beginRenderTarget(c->blurA);
  d->clearRect(0, 0, c->storedWidth, c->storedHeight, 0x40000000u);
  BlurPass(c, c->shadowTarget, s.shadowBlur, zero, CanvasColour{1, 1, 1, 1}, false);
  d->endRenderTarget(c->blurA);
  d->beginRenderTarget(c->blurB);
  d->clearRect(0, 0, c->storedWidth, c->storedHeight, 0x40000000u);
  BlurPass(c, c->blurA, s.shadowBlur, s.shadowOffset, s.shadowColour, true);
  d->endRenderTarget(c->blurB);
  if (c->antialias) d->beginMultisampleTarget(c->target);
  else d->beginRenderTarget(c->target);
  d->drawBitmap(0, 0, c->blurB, 0, 0);
  d->drawBitmap(0, 0, c->shadowTarget, 0, 0);
  SetTransform(s.transform);
}

// ---------------------------------------------------------------------------
// Text.

void Canvas_DrawText(CANVAS* c, const char* text, float x, float y, int32_t maxWidth) {
  CanvasState& s = c->state();
  int32_t size = s.fontSize < 8 ? 8 : (s.fontSize > 24 ? 24 : s.fontSize);
  svPomelBridge::LabelView& label = c->textLabel;
  svPomelBridge::LabelView_SetFontSize(label, size);
  // The metrics measure the line height in the label's font.
  if (const svPomelBridge::LabelView::Impl* s = label.impl()) c->textMetrics.setFont(s->font);
  svPomelBridge::LabelView_SetText(label, text);
  svPomelBridge::LabelView_SetPackedColor(label, Canvas_ColourWord(s.fillColour));
  int32_t width;
  if (maxWidth >= 1) {
    width = maxWidth;
  } else {
    width = svPomelBridge::LabelView_MeasureInBox(label, 32767, 32767).width;
  }
  int32_t line = svPomelBridge::FontMetrics_LineHeight(c->textMetrics);
  int32_t ix = Math_FloatToInt(x), iy = Math_FloatToInt(y);
  int64_t top = s.textBaseline == 0 ? int64_t(iy) - line : (s.textBaseline == 1 ? int64_t(iy) - line / 2 : iy);
  int64_t left = s.textAlign == 0 ? ix : (s.textAlign == 1 ? int64_t(ix) - width / 2 : int64_t(ix) - width);
  static const uint8_t packed[3] = {0x50, 0x70, 0x60};
  svPomelBridge::LabelView_SetPackedAlignment(label, packed[uint32_t(s.textAlign) <= 2 ? s.textAlign : 0]);
  svPomelBridge::LabelView_SetBounds(label, 0, 0, width, 32767);
  auto clamp = [](int64_t v) { return int32_t(v < -1000000 ? -1000000 : (v > 1000000 ? 1000000 : v)); };
  svPomelBridge::LabelView_Draw(label, clamp(left), clamp(top));
}

// ---------------------------------------------------------------------------
// Commands.

bool CANVAS::execute(CANVAS* c, CanvasCommand* cmd) {
  if (!c || !cmd) return false;
  if (!c->drawing) {
    cmd->releasePath();
    return false;
  }
  RenderDriver* d = Render_Driver();
  CanvasState& s = c->state();
  switch (cmd->code) {
    case CANVAS_SAVE:
      if (c->saveDepth < CANVAS_STATE_COUNT - 1) {
        c->states[c->saveDepth + 1] = c->states[c->saveDepth];
        c->saveDepth++;
      }
      break;
    case CANVAS_RESTORE:
      if (c->saveDepth > 0) {
        c->saveDepth--;
        SetTransform(c->state().transform);
      }
      break;
    case CANVAS_TRANSFORM:
      Multiply(s.transform, cmd->matrix, s.transform);
      SetTransform(s.transform);
      break;
    case CANVAS_SET_TRANSFORM:
      std::memcpy(s.transform, cmd->matrix, sizeof s.transform);
      SetTransform(s.transform);
      break;
    case CANVAS_FILL_COLOUR:
      s.fillKind = 0;
      s.fillColour = cmd->colour;
      break;
    case CANVAS_FILL_GRADIENT:
      s.fillKind = 1;
      s.fillGradient = cmd->gradient;
      break;
    case CANVAS_STROKE_COLOUR:
      s.strokeKind = 0;
      s.strokeColour = cmd->colour;
      break;
    case CANVAS_STROKE_GRADIENT:
      s.strokeKind = 1;
      s.strokeGradient = cmd->gradient;
      break;
    case CANVAS_LINE_WIDTH:
      s.lineWidth = cmd->floatArg;
      break;
    case CANVAS_LINE_CAP:
      if (uint32_t(cmd->intArg) <= 2) s.lineCap = cmd->intArg;
      break;
    case CANVAS_FONT_SIZE:
      s.fontSize = cmd->intArg;
      break;
    case CANVAS_SHADOW_COLOUR:
      s.shadowColour = cmd->colour;
      break;
    case CANVAS_SHADOW_BLUR:
      s.shadowBlur = cmd->floatArg;
      break;
    case CANVAS_SHADOW_OFFSET:
      s.shadowOffset[0] = cmd->point[0];
      s.shadowOffset[1] = cmd->point[1];
      break;
    case CANVAS_TEXT_ALIGN:
      if (uint32_t(cmd->intArg) <= 2) s.textAlign = cmd->intArg;
      break;
    case CANVAS_TEXT_BASELINE:
      if (uint32_t(cmd->intArg) <= 2) s.textBaseline = cmd->intArg;
      break;
    case CANVAS_CLEAR:
      d->clearRect(0, 0, c->rect.width, c->rect.height, 0x40000000u);
      while (CanvasHitRegion* r = c->hitRegions.first) {
        if (r->path) r->path->clear();
        c->hitRegionPool.append(r);
      }
      c->drawn = 1;
      break;
    case CANVAS_CLEAR_RECT:
      d->clearRect(Math_FloatToInt(cmd->rect[0]), Math_FloatToInt(cmd->rect[1]), Math_FloatToInt(cmd->rect[2]),
                   Math_FloatToInt(cmd->rect[3]), 0x40000000u);
      c->drawn = 1;
      break;
    case CANVAS_FILL_RECT: {
      float x = cmd->rect[0], y = cmd->rect[1], w = cmd->rect[2], h = cmd->rect[3];
      CanvasPath* p = c->rectPath;
      p->clear();
      if (p->newSubPath(x, y)) {
        p->append(x + w, y);
        p->append(x + w, y + h);
        p->append(x, y + h);
        if (s.fillKind == 1) Canvas_SetGradientPaint(c, s.fillGradient, s.transform, p);
        Canvas_FillPath(c, p);
      }
      c->drawn = 1;
      break;
    }
    case CANVAS_STROKE_RECT: {
      float x = cmd->rect[0], y = cmd->rect[1], w = cmd->rect[2], h = cmd->rect[3];
      if (w != 0.0f || h != 0.0f) {
        CanvasPath* p = c->rectPath;
        p->clear();
        if (CanvasSubPath* sub = p->newSubPath(x, y)) {
          if (w != 0.0f) {
            p->append(x + w, y);
            if (h != 0.0f) {
              p->append(x + w, y + h);
              p->append(x, y + h);
              sub->close();
            }
          } else {
            p->append(x, y + h);
          }
          if (s.strokeKind == 1) Canvas_SetGradientPaint(c, s.strokeGradient, s.transform);
          Canvas_StrokeSubPath(c, sub);
        }
        p->clear();
      }
      c->drawn = 1;
      break;
    }
    case CANVAS_BEGIN_PATH:
      if (c->defaultPath) c->defaultPath->clear();
      break;
    case CANVAS_STROKE: {
      if (s.strokeKind == 1) Canvas_SetGradientPaint(c, s.strokeGradient, s.transform);
      CanvasPath* p = cmd->path ? cmd->path : c->defaultPath;
      if (p)
        for (CanvasSubPath* sub = p->subPaths.first; sub; sub = sub->next) Canvas_StrokeSubPath(c, sub);
      c->drawn = 1;
      break;
    }
    case CANVAS_FILL: {
      CanvasPath* p = cmd->path ? cmd->path : c->defaultPath;
      if (s.fillKind == 1) Canvas_SetGradientPaint(c, s.fillGradient, s.transform, p);
      Canvas_FillPath(c, p);
      c->drawn = 1;
      break;
    }
    case CANVAS_HIT_REGION: {
      int32_t id = cmd->intArg;
      if (id == 0) break;
      CanvasHitRegion* r = c->hitRegions.first;
      while (r && r->id != id) r = r->next;
      if (!r) {
        if (c->hitRegions.count >= CANVAS_MAX_HIT_REGIONS) break;
        r = c->hitRegionPool.first;
        if (!r) {
          r = new CanvasHitRegion();
          if (!r) break;
          r->path = new CanvasPath(&c->subPathPool);
          if (!r->path) {
            delete r;
            break;
          }
        }
        r->id = id;
        c->hitRegions.append(r);
      }
      r->path->copyFrom(cmd->path ? cmd->path : c->defaultPath);
      Invert(s.transform, r->inverse);
      r->updateBounds();
      break;
    }
    case CANVAS_FILL_TEXT:
      Canvas_DrawText(c, cmd->text.c_str(), cmd->point[0], cmd->point[1], cmd->intArg);
      c->drawn = 1;
      break;
    case CANVAS_IMAGE_COLOUR:
      s.imageColour = cmd->colour;
      break;
    case CANVAS_DRAW_IMAGE:
    case CANVAS_DRAW_IMAGE_SCALED: {
      Resource* image = Canvas_GetImage(c, cmd->text.c_str());
      Bitmap* b = image ? image->bitmap() : nullptr;
      if (b) {
        if (cmd->code == CANVAS_DRAW_IMAGE) {
          d->drawBitmap(Math_FloatToInt(cmd->point[0]), Math_FloatToInt(cmd->point[1]), b,
                        Canvas_ColourWord(s.imageColour), RENDER_LINEAR);
        } else {
          d->drawBitmapStretched(Math_FloatToInt(cmd->rect[0]), Math_FloatToInt(cmd->rect[1]), b,
                                 Math_FloatToInt(cmd->rect[2]), Math_FloatToInt(cmd->rect[3]),
                                 Canvas_ColourWord(s.imageColour), RENDER_LINEAR);
        }
      }
      c->drawn = 1;
      break;
    }
    default:
      break;
  }
  cmd->releasePath();
  return true;
}
