// The drawing object (slots and context), the inert table used while no back
// end is installed, the drawing-context operations and back-end dispatch.
#include "graphics/render.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// Inert slots: nothing is drawn, every answer is 0, -1 or null.

void NoText(const DecoratedLayout*, int32_t, int32_t) {}
void NoRect(int32_t, int32_t, int32_t, int32_t, ColourWord) {}
void NoPixel(int32_t, int32_t, ColourWord) {}
void NoRoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, ColourWord) {}
void NoInvert(int32_t, int32_t, int32_t, int32_t) {}
void NoLine(int32_t, int32_t, int32_t, int32_t, ColourWord) {}
void NoTransform(const float*) {}
void NoBitmap(int32_t, int32_t, Bitmap*, ColourWord, uint32_t) {}
void NoBitmapPart(int32_t, int32_t, Bitmap*, int32_t, int32_t, ColourWord, uint32_t) {}
int32_t NoBitmapSized(int32_t, int32_t, Bitmap*, int32_t, int32_t, ColourWord, uint32_t) { return 0; }
void NoSprites(const RenderRect*, int32_t, Bitmap*, const ColourWord*, uint32_t) {}
int32_t NoRead(Bitmap*, void*, int32_t, int32_t) { return 0; }
void NoState() {}
void NoValue(int32_t) {}
void NoBitmapOp(Bitmap*) {}
Bitmap* NoEnd(Bitmap*) { return nullptr; }
void NoUpdate(Bitmap*, const uint8_t*, int32_t, int32_t) {}
int32_t NoCount() { return 0; }
void NoMultisample(Bitmap*, int32_t) {}
Bitmap* NoEndMultisample(Bitmap*, int32_t) { return nullptr; }
RenderProgram* NoProgram(const char*, const char*) { return nullptr; }
void NoProgramOp(RenderProgram*) {}
int32_t NoLocation(RenderProgram*, const char*) { return -1; }
void NoFloats(RenderProgram*, const char*, const float*, int32_t) {}
void NoInts(RenderProgram*, const char*, const int32_t*, int32_t) {}
void NoBitmapUniform(RenderProgram*, const char*, int32_t, Bitmap*) {}
void NoFan(const float*, const int32_t*, const int32_t*, int32_t, int32_t) {}
int32_t NoGlyph(int32_t, int32_t, const BitmapFont*, int32_t, ColourWord) { return 0; }

constexpr RenderDriver kInertDriver = {
    NoText,      NoRect,          NoPixel,        NoRect,          NoRoundRect,      NoInvert,
    NoLine,      NoLine,          NoTransform,    NoBitmap,        NoBitmapPart,     NoBitmapSized,
    NoBitmapSized, NoSprites,     NoRead,         NoState,         NoValue,          NoState,
    NoState,     NoState,         NoBitmapOp,     NoBitmapOp,      NoBitmapOp,       NoEnd,
    NoUpdate,    NoCount,         NoMultisample,  NoBitmapOp,      NoEndMultisample, NoProgram,
    NoProgramOp, NoProgramOp,     NoLocation,     NoLocation,      NoFloats,         NoInts,
    NoBitmapUniform, NoFan,       NoGlyph,
};

// The one drawing object: slots first, then the context; the back end that
// fills the slots and the native windows' driver it presents through.
struct RenderRecord {
  RenderDriver driver = kInertDriver;
  DrawContext context;
  const RenderBackend* backend = nullptr;
  RenderWindowDriver windowDriver;
};

RenderRecord g_render;

int32_t Max0(int32_t v) { return v < 0 ? 0 : v; }

// Intersection of two rectangles; empty results keep the start and have
// size 0. Computed in 64 bits so that no edge overflows.
RenderRect Intersect(const RenderRect& a, const RenderRect& b) {
  int64_t left = a.x > b.x ? a.x : b.x;
  int64_t top = a.y > b.y ? a.y : b.y;
  int64_t ar = int64_t(a.x) + Max0(a.width), br = int64_t(b.x) + Max0(b.width);
  int64_t ab = int64_t(a.y) + Max0(a.height), bb = int64_t(b.y) + Max0(b.height);
  int64_t right = ar < br ? ar : br;
  int64_t bottom = ab < bb ? ab : bb;
  RenderRect out;
  out.x = int32_t(left);
  out.y = int32_t(top);
  out.width = int32_t(right > left ? right - left : 0);
  out.height = int32_t(bottom > top ? bottom - top : 0);
  return out;
}

}  // namespace

RenderDriver* Render_Driver() { return &g_render.driver; }
DrawContext* Render_Context() { return &g_render.context; }

void Gfx_InitTables() { g_render.context.resetZoom(); }

// ---------------------------------------------------------------------------
// DrawContext

void DrawContext::setOrigin(int32_t x, int32_t y) {
  originX = x;
  originY = y;
}

void DrawContext::setZoom(float newZoom, float newScrollX, float newScrollY) {
  zoom = (newZoom > 0.0f && std::isfinite(newZoom)) ? newZoom : 1.0f;
  scrollX = std::isfinite(newScrollX) ? newScrollX : 0.0f;
  scrollY = std::isfinite(newScrollY) ? newScrollY : 0.0f;
}

void DrawContext::resetZoom() {
  zoom = 1.0f;
  scrollX = 0.0f;
  scrollY = 0.0f;
}

// The context draws a whole window tree into one target: a window's point p
// lands on target pixel (p + origin) * zoom + scroll, where scroll is the
// window's translation less the target's position. The window's view is
// thus its own rectangle, (0, 0) to (viewWidth, viewHeight) in its own
// coordinates, wherever in the target it lies; the part of it the target
// shows is clipBounds' business. Zoom and scroll say where the view lands,
// not what of the window it shows, so they take no part here.
void DrawContext::setClip(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t left = 0, top = 0;
  const int64_t right = std::max<int64_t>(viewWidth, 0), bottom = std::max<int64_t>(viewHeight, 0);
  int64_t cx = x, cy = y, cw = w, ch = h;
  if (cx < left) {
    cw -= left - cx;
    cx = left;
  }
  if (cy < top) {
    ch -= top - cy;
    cy = top;
  }
  if (cx + cw > right) cw = right - cx;
  if (cy + ch > bottom) ch = bottom - cy;
  if (cw < 0) cw = 0;
  if (ch < 0) ch = 0;
  clipToRect(int32_t(cx), int32_t(cy), int32_t(cw), int32_t(ch));
}

void DrawContext::clipToRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  RenderRect r;
  int64_t rx = int64_t(x) + originX, ry = int64_t(y) + originY;
  r.x = int32_t(rx < INT32_MIN ? INT32_MIN : (rx > INT32_MAX ? INT32_MAX : rx));
  r.y = int32_t(ry < INT32_MIN ? INT32_MIN : (ry > INT32_MAX ? INT32_MAX : ry));
  r.width = Max0(w);
  r.height = Max0(h);
  clip = Intersect(r, clipBounds);
  Render_SetViewTransform(clip.x, clip.y, clip.width, clip.height);
}

void DrawContext::restoreClip() {
  clipToRect(int32_t(int64_t(clipBounds.x) - originX), int32_t(int64_t(clipBounds.y) - originY),
             clipBounds.width, clipBounds.height);
}

// ---------------------------------------------------------------------------
// Native windows

void Render_SetWindowDriver(const RenderWindowDriver* driver) {
  g_render.windowDriver = driver ? *driver : RenderWindowDriver{};
}

const RenderWindowDriver* Render_GetWindowDriver() { return &g_render.windowDriver; }

// ---------------------------------------------------------------------------
// Back-end dispatch

int32_t Render_Install(const RenderBackend* backend, float displayScale) {
  if (!backend || !backend->install) return 0;
  g_render.driver = kInertDriver;
  g_render.backend = backend;
  if (!backend->install(displayScale)) {
    g_render.driver = kInertDriver;
    g_render.backend = nullptr;
    return 0;
  }
  return 1;
}

const RenderBackend* Render_GetBackend() { return g_render.backend; }

void Render_Uninstall() {
  g_render.driver = kInertDriver;
  g_render.backend = nullptr;
}

int32_t Render_BeginFrame(OSWINDOW* window, int32_t width, int32_t height) {
  return (g_render.backend && g_render.backend->beginFrame) ? g_render.backend->beginFrame(window, width, height) : 0;
}

void Render_SetViewTransform(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (g_render.backend && g_render.backend->setViewTransform) g_render.backend->setViewTransform(x, y, w, h);
}

int32_t Render_FillPolygon(int32_t count, const float* points, ColourWord colour) {
  return (g_render.backend && g_render.backend->fillPolygon) ? g_render.backend->fillPolygon(count, points, colour) : 0;
}

int32_t Render_FillTexturedPolygon(int32_t count, const float* points, Bitmap* bitmap,
                                   const float* textureCoordinates, ColourWord tint) {
  return (g_render.backend && g_render.backend->fillTexturedPolygon)
             ? g_render.backend->fillTexturedPolygon(count, points, bitmap, textureCoordinates, tint)
             : 0;
}

void Render_EndFrame() {
  if (g_render.backend && g_render.backend->endFrame) g_render.backend->endFrame();
}

void Render_Present(OSWINDOW* window, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (g_render.backend && g_render.backend->present) g_render.backend->present(window, x, y, w, h);
}

void Render_SetDpiScale(float scale) {
  if (g_render.backend && g_render.backend->setDpiScale) g_render.backend->setDpiScale(scale);
}

void Render_ReleaseAll() {
  if (g_render.backend && g_render.backend->releaseAll) g_render.backend->releaseAll();
}

int32_t Render_QuadrantQuads(float X, float Y, int32_t w, int32_t h, int32_t lw, int32_t lh, float U, float V,
                             uint32_t flags, RenderTexturedQuad out[4]) {
  float R = X + float(w), B = Y + float(h);
  float x1 = R - float(lw), y1 = B - float(lh);
  float du = U / float(lw), dv = V / float(lh);  // per logical pixel at natural scale
  int32_t n = 0;
  switch (flags & (RENDER_MIRROR_X | RENDER_MIRROR_Y)) {
    case RENDER_MIRROR_X | RENDER_MIRROR_Y:
      out[n++] = {X, Y, x1, y1, 0.0f, 0.0f, (x1 - X) * du, (y1 - Y) * dv};
      out[n++] = {x1, Y, R, y1, U, 0.0f, 0.0f, (y1 - Y) * dv};
      out[n++] = {X, y1, x1, B, 0.0f, V, (x1 - X) * du, 0.0f};
      out[n++] = {x1, y1, R, B, U, V, 0.0f, 0.0f};
      break;
    case RENDER_MIRROR_X:
      out[n++] = {X, Y, x1, B, 0.0f, 0.0f, (x1 - X) * du, float(h) * dv};
      out[n++] = {x1, Y, R, B, U, 0.0f, 0.0f, float(h) * dv};
      break;
    case RENDER_MIRROR_Y:
      out[n++] = {X, Y, R, y1, 0.0f, 0.0f, float(w) * du, (y1 - Y) * dv};
      out[n++] = {X, y1, R, B, 0.0f, V, float(w) * du, 0.0f};
      break;
    default:
      out[n++] = {X, Y, R, B, 0.0f, 0.0f, float(w) * du, float(h) * dv};
      break;
  }
  return n;
}

int32_t Render_BitmapQuadrants(int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* bitmap, int32_t textureWidth,
                               int32_t textureHeight, float originX, float originY, uint32_t flags,
                               RenderTexturedQuad out[4]) {
  int32_t lw = Bitmap_GetLogicalWidth(bitmap), lh = Bitmap_GetLogicalHeight(bitmap);
  if (lw <= 0 || lh <= 0) return 0;
  float X = float(x) + originX, Y = float(y) + originY;
  float U = float(bitmap->width) / float(textureWidth);
  float V = float(bitmap->height) / float(textureHeight);
  return Render_QuadrantQuads(X, Y, w, h, lw, lh, U, V, flags, out);
}

int32_t Render_BitmapQuad(RenderBitmapFit fit, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* bitmap,
                          int32_t textureWidth, int32_t textureHeight, float originX, float originY, uint32_t flags,
                          RenderTexturedQuad* out) {
  float tw = float(textureWidth), th = float(textureHeight);
  RenderTexturedQuad q = {};
  switch (fit) {
    case RENDER_FIT_WHOLE:
      q.x0 = float(x) + float(bitmap->offsetX) + originX;
      q.y0 = float(y) + float(bitmap->offsetY) + originY;
      q.x1 = q.x0 + float(Bitmap_GetLogicalWidth(bitmap));
      q.y1 = q.y0 + float(Bitmap_GetLogicalHeight(bitmap));
      q.u1 = float(bitmap->width) / tw;
      q.v1 = float(bitmap->height) / th;
      break;
    case RENDER_FIT_PART: {
      int32_t lw = Bitmap_GetLogicalWidth(bitmap), lh = Bitmap_GetLogicalHeight(bitmap);
      if (lw <= 0 || lh <= 0) return 0;
      q.x0 = float(x) + originX, q.y0 = float(y) + originY;
      q.x1 = q.x0 + float(w), q.y1 = q.y0 + float(h);
      q.u1 = float(w) / float(lw) * float(bitmap->width) / tw;
      q.v1 = float(h) / float(lh) * float(bitmap->height) / th;
      break;
    }
    case RENDER_FIT_STRETCH:
      q.x0 = float(x) + originX, q.y0 = float(y) + originY;
      q.x1 = q.x0 + float(w), q.y1 = q.y0 + float(h);
      q.u1 = float(bitmap->width) / tw, q.v1 = float(bitmap->height) / th;
      if ((flags & RENDER_CLAMP_X) && textureWidth > bitmap->width) q.u1 = (float(bitmap->width) - 0.5f) / tw;
      if ((flags & RENDER_CLAMP_Y) && textureHeight > bitmap->height) q.v1 = (float(bitmap->height) - 0.5f) / th;
      break;
  }
  if (flags & RENDER_MIRROR_X) std::swap(q.u0, q.u1);
  if (flags & RENDER_MIRROR_Y) std::swap(q.v0, q.v1);
  *out = q;
  return 1;
}

void Render_RoundRectOutline(double x, double y, int32_t w, int32_t h, int32_t r,
                             float points[2 * RENDER_ROUND_RECT_POINTS]) {
  const double pi = 3.14159265358979323846;
  struct Arc {
    double cx, cy, start, end;
  } arcs[4] = {
      {x + w - r, y + r, -pi / 2, 0.0},
      {x + w - r, y + h - r, 0.0, pi / 2},
      {x + r, y + h - r, pi / 2, pi},
      {x + r, y + r, pi, 3 * pi / 2},
  };
  int n = 0;
  for (const Arc& arc : arcs) {
    for (int k = 0; k <= 8; ++k) {
      double angle = arc.start + k * (arc.end - arc.start) / 8.0;
      points[n++] = float(arc.cx + std::cos(angle) * r);
      points[n++] = float(arc.cy + std::sin(angle) * r);
    }
  }
}
