// The render driver: the one table of 39 drawing entry points through which
// everything draws, the drawing context that follows it, and the dispatch
// to the active back end.
//
// At start-up the platform installs exactly one back end (Render_Install);
// install fills the table and nothing refills it later. Callers never test
// which back end is active: they call the slots (Render_Driver()->fillRect
// and so on). Until a back end is installed, and whenever the back end has
// no current device, every slot does nothing and answers 0, -1 or null.
//
// Coordinates given to the slots are logical pixels relative to the window
// being drawn; every slot (8 and 37 excepted) adds the context's origin.
// Colours are colour words (graphics/colour.h). How they are read:
//   - plain colour (fills, lines, rectangles): each channel 0..127 (a set
//     bit 7 counts as 127); alpha on a 0..127 scale is 127 when bit 29 is
//     set, else the 6-bit alpha field times 4 (0..124);
//   - tint (bitmaps, textured polygons, sprite batches): a word whose low 30
//     bits are 0 draws untinted (white, full alpha); otherwise, for a bitmap
//     format with alpha (0x3454, 0x8888) in mode 0 with alpha field 0 the
//     alpha is full; then as the plain colour.
// Blend modes (bits 30-31):
//   mode  solid draws (2-4, 6, polygons)     bitmap and glyph draws
//   0     replace                            replace, but a bitmap with alpha
//                                            (0x3454, 0x8888) alpha-blends
//   1     src*a + dst*(1-a)                  the same
//   2     src*a + dst                        the same
//   3     as 1; multiply (src*dst) in the    multiply for drawBitmap and
//         Direct3D fillRect and setPixel     textured polygons; as 1 for
//                                            slots 10-13 and 38
//
// User-interface thread only; nothing here is synchronised.
#pragma once

#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/colour.h"

struct OSWINDOW;         // a native window (window system); graphics only passes it on
struct DecoratedLayout;  // a drawable text record of the text engine
struct BitmapFont;       // a fixed-size bitmap font
struct RenderProgram;    // a shader program of a back end that has them

// A rectangle in logical pixels.
struct RenderRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// drawBitmap, drawBitmapPart, drawBitmapStretched, drawQuadrantBitmap and
// drawSpriteBatch flags.
constexpr uint32_t RENDER_MIRROR_X = 0x1;     // mirror horizontally
constexpr uint32_t RENDER_MIRROR_Y = 0x2;     // mirror vertically
constexpr uint32_t RENDER_CLAMP_X = 0x4;      // clamp / stop half a texel before the edge
constexpr uint32_t RENDER_CLAMP_Y = 0x8;
constexpr uint32_t RENDER_LINEAR = 0x10;      // linear filtering
constexpr uint32_t RENDER_NO_BLEND = 0x20;    // stretched: no blending, nothing without a texture

// readPixels formats.
constexpr int32_t RENDER_READ_RGB = 0x888;    // R, G, B bytes
constexpr int32_t RENDER_READ_ARGB = 0x8888;  // A, R, G, B bytes

// Largest polygon the back ends draw, in points; larger ones are not drawn.
constexpr int32_t RENDER_MAX_POLYGON = 2048;

// The 39 slots, in table order.
struct RenderDriver {
  // 0: draws a text layout with its pen origin at (x, y).
  void (*drawTextLayout)(const DecoratedLayout* layout, int32_t x, int32_t y);
  // 1: sets the rectangle to transparent black without blending. The
  // Direct3D back end clears the whole current clip whatever the arguments.
  void (*clearRect)(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour);
  // 2: fillRect (x, y, 1, 1, colour).
  void (*setPixel)(int32_t x, int32_t y, ColourWord colour);
  // 3: fills the rectangle with the plain colour in its blend mode.
  void (*fillRect)(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour);
  // 4: fills a rounded rectangle; the radius is clamped to half the smaller
  // side, below 1 it is 0.
  void (*fillRoundRect)(int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius, ColourWord colour);
  // 5: each covered target channel becomes its maximum minus itself.
  void (*invertRect)(int32_t x, int32_t y, int32_t w, int32_t h);
  // 6, 7: a one-pixel line; slot 7 is the same entry as slot 6.
  void (*drawLine)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColourWord colour);
  void (*drawLineAlt)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColourWord colour);
  // 8: installs the 2D transform {a, b, tx, c, d, ty} for later draws:
  // (x, y) becomes (a x + b y + tx, c x + d y + ty), applied after the
  // origin and before the projection. Null installs the identity.
  void (*setTransform)(const float* transform);
  // 9: the bitmap at its logical size at (x + offset x, y + offset y);
  // flags RENDER_MIRROR_X / _Y (and RENDER_LINEAR under OpenGL).
  void (*drawBitmap)(int32_t x, int32_t y, Bitmap* bitmap, ColourWord tint, uint32_t flags);
  // 10: fills w x h with the bitmap at natural scale from its top-left
  // corner, repeating it; flags mirror, RENDER_CLAMP_X / _Y clamp to the
  // edge column / row instead.
  void (*drawBitmapPart)(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h, ColourWord tint,
                         uint32_t flags);
  // 11: the whole bitmap stretched over w x h; 1 when drawn.
  int32_t (*drawBitmapStretched)(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h,
                                 ColourWord tint, uint32_t flags);
  // 12: a symmetric image built from the bitmap's top-left quadrant; 1 when
  // drawn.
  int32_t (*drawQuadrantBitmap)(int32_t x, int32_t y, Bitmap* bitmap, int32_t w, int32_t h,
                                ColourWord tint, uint32_t flags);
  // 13: one quad per rectangle with the whole bitmap and its own tint; all
  // of them when count x 6 is below 2047, else the first 340.
  void (*drawSpriteBatch)(const RenderRect* rectangles, int32_t count, Bitmap* bitmap,
                          const ColourWord* tints, uint32_t flags);
  // 14: copies the bitmap's texture into buffer as RENDER_READ_RGB or
  // RENDER_READ_ARGB bytes, rows top-down without gaps; 1 on success.
  int32_t (*readPixels)(Bitmap* bitmap, void* buffer, int32_t ignored, int32_t format);
  // 15-19: clip masks. Begin clears the stencil to 0 and records: later
  // draws write the mask value where their alpha is above 0 and touch no
  // colour. End stops recording. Apply restricts drawing to stencil 1;
  // disable turns the test off.
  void (*beginClipMask)();
  void (*setClipMaskValue)(int32_t value);
  void (*endClipMask)();
  void (*applyClipMask)();
  void (*disableClipMask)();
  // 20: makes the bitmap's texture now when it has none.
  void (*prepareBitmap)(Bitmap* bitmap);
  // 21: makes the bitmap drawable (texture, target surface, stencil when
  // BITMAP_FLAG_STENCIL is set).
  void (*createRenderTarget)(Bitmap* bitmap);
  // 22: redirects drawing into the bitmap: origin (0, 0), clip the bitmap.
  void (*beginRenderTarget)(Bitmap* bitmap);
  // 23: returns drawing to the window; the bitmap, or null when the target
  // failed (it then lost its texture).
  Bitmap* (*endRenderTarget)(Bitmap* bitmap);
  // 24: replaces the texture's pixels with width x height R, G, B, A bytes
  // (0x8888 bitmaps; R, G, B bytes for 0x888 under OpenGL only).
  void (*updateBitmapPixels)(Bitmap* bitmap, const uint8_t* pixels, int32_t width, int32_t height);
  // 25: sample count for slot 26 (Direct3D 0).
  int32_t (*multisampleCount)();
  // 26-28: multisampled targets; under Direct3D as slots 21-23.
  void (*createMultisampleTarget)(Bitmap* bitmap, int32_t samples);
  void (*beginMultisampleTarget)(Bitmap* bitmap);
  Bitmap* (*endMultisampleTarget)(Bitmap* bitmap, int32_t resolve);
  // 29-37: shader programs (OpenGL only; Direct3D answers null / -1).
  RenderProgram* (*createProgram)(const char* vertexSource, const char* fragmentSource);
  void (*useProgram)(RenderProgram* program);
  void (*deleteProgram)(RenderProgram* program);
  int32_t (*attribLocation)(RenderProgram* program, const char* name);
  int32_t (*uniformLocation)(RenderProgram* program, const char* name);
  void (*setUniformFloats)(RenderProgram* program, const char* name, const float* values, int32_t count);
  void (*setUniformInts)(RenderProgram* program, const char* name, const int32_t* values, int32_t count);
  void (*bindBitmapUniform)(RenderProgram* program, const char* name, int32_t unit, Bitmap* bitmap);
  void (*drawCustomFan)(const float* vertexData, const int32_t* locations, const int32_t* sizes,
                        int32_t attributeCount, int32_t vertexCount);
  // 38: one bitmap-font glyph at (x, y); the advance. No drawing path of
  // the system calls it (bitmap fonts are only measured).
  int32_t (*drawGlyphQuads)(int32_t x, int32_t y, const BitmapFont* font, int32_t code, ColourWord tint);
};

constexpr int32_t RENDER_SLOT_COUNT = 39;
static_assert(sizeof(RenderDriver) == RENDER_SLOT_COUNT * sizeof(void*), "39 slots");

// The drawing state of the window being painted. The window draw walk sets
// origin, view and target sizes and both clip rectangles for every window
// and cached bitmap it draws; the render-target slots set the origin to
// (0, 0) and the clip to the bitmap.
struct DrawContext {
  int32_t originX = 0;  // the current window's (0, 0) in the current target
  int32_t originY = 0;
  float zoom = 1.0f;    // read by the back ends' view transform only
  float scrollX = 0.0f;
  float scrollY = 0.0f;
  int32_t reserved = 0;
  int32_t viewWidth = 0;  // visible size of the window being drawn
  int32_t viewHeight = 0;
  int32_t targetWidth = 0;  // size of the target in logical pixels
  int32_t targetHeight = 0;
  RenderRect clipBounds;  // the saved clip rectangle, target coordinates
  RenderRect clip;        // the effective clip, target coordinates

  // Stores the origin.
  void setOrigin(int32_t x, int32_t y);
  // Stores zoom and scroll; a zoom not above 0 (or NaN) becomes 1.0.
  void setZoom(float newZoom, float newScrollX, float newScrollY);
  // Zoom 1.0, scroll (0, 0).
  void resetZoom();
  // (x, y, w, h) in window coordinates intersected with the window's view,
  // (0, 0) to (viewWidth, viewHeight) in its own coordinates (zoom and
  // scroll place the view in the target; they do not move it inside the
  // window), then clipToRect.
  void setClip(int32_t x, int32_t y, int32_t w, int32_t h);
  // Adds the origin, intersects with clipBounds, stores the result as clip
  // and hands it to the back end's view transform.
  void clipToRect(int32_t x, int32_t y, int32_t w, int32_t h);
  // Makes clipBounds the effective clip again (through clipToRect).
  void restoreClip();
};

// The one drawing object: the slots, then the context.
RenderDriver* Render_Driver();
DrawContext* Render_Context();

// Resets the drawing context: zoom 1.0, scroll (0, 0). Called first by the
// application frame, before any drawing.
void Gfx_InitTables();

// ---------------------------------------------------------------------------
// Native windows. A back end that presents into a native window reaches it
// through this driver, which the host's native-window layer fills (tests
// fill it with in-memory surfaces). Graphics never sees more of a native
// window than the opaque OSWINDOW pointer.

// Pixels of a native window that a back end writes into: 32-bit words
// 0xAARRGGBB (alpha ignored), rows pitch bytes apart, width x height
// physical pixels.
struct RenderSurface {
  void* pixels = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct RenderWindowDriver {
  // The window's drawable size in logical units; 1, or 0 when it has none.
  int32_t (*getSize)(void* user, OSWINDOW* window, int32_t* width, int32_t* height) = nullptr;
  // Lends the window's pixel surface; 1, or 0 when there is none now.
  int32_t (*lockSurface)(void* user, OSWINDOW* window, RenderSurface* surface) = nullptr;
  // Gives the surface back; (x, y, w, h) physical pixels were written and
  // are to be shown.
  void (*unlockSurface)(void* user, OSWINDOW* window, int32_t x, int32_t y, int32_t w, int32_t h) = nullptr;
  void* user = nullptr;
};

// Installs the driver (copied); null removes it.
void Render_SetWindowDriver(const RenderWindowDriver* driver);
const RenderWindowDriver* Render_GetWindowDriver();

// ---------------------------------------------------------------------------
// Back-end dispatch: the operations the platform calls directly. One back
// end is installed at start-up with the display scale.

struct RenderBackend {
  const char* name;
  // Fills the slots and the hooks; 1, or 0 when the back end cannot start.
  int32_t (*install)(float displayScale);
  // Begins drawing a native window of width x height logical units.
  int32_t (*beginFrame)(OSWINDOW* window, int32_t width, int32_t height);
  // Applies the effective clip (target coordinates).
  void (*setViewTransform)(int32_t x, int32_t y, int32_t w, int32_t h);
  // Polygons of float (x, y) pairs; texture coordinates in the bitmap's
  // logical pixels. 1 when drawn.
  int32_t (*fillPolygon)(int32_t count, const float* points, ColourWord colour);
  int32_t (*fillTexturedPolygon)(int32_t count, const float* points, Bitmap* bitmap,
                                 const float* textureCoordinates, ColourWord tint);
  // Ends drawing (the scene).
  void (*endFrame)();
  // Presents a dirty rectangle (physical pixels) into the native window.
  void (*present)(OSWINDOW* window, int32_t x, int32_t y, int32_t w, int32_t h);
  // A new display scale.
  void (*setDpiScale)(float scale);
  // Releases every object of the back end (called at shutdown whichever
  // back end is active).
  void (*releaseAll)();
};

// Installs the back end: runs its install with the scale. 1 on success; 0
// (and the table stays inert) when it fails or backend is null.
[[nodiscard]] int32_t Render_Install(const RenderBackend* backend, float displayScale);
// The installed back end, or null.
const RenderBackend* Render_GetBackend();
// Puts the inert table back and forgets the back end (after releaseAll;
// tests and shutdown).
void Render_Uninstall();

// Dispatch to the installed back end; without one they do nothing (0).
int32_t Render_BeginFrame(OSWINDOW* window, int32_t width, int32_t height);
void Render_SetViewTransform(int32_t x, int32_t y, int32_t w, int32_t h);
int32_t Render_FillPolygon(int32_t count, const float* points, ColourWord colour);
int32_t Render_FillTexturedPolygon(int32_t count, const float* points, Bitmap* bitmap,
                                   const float* textureCoordinates, ColourWord tint);
void Render_EndFrame();
void Render_Present(OSWINDOW* window, int32_t x, int32_t y, int32_t w, int32_t h);
void Render_SetDpiScale(float scale);
void Render_ReleaseAll();

// One textured rectangle: corners and texture coordinates.
struct RenderTexturedQuad {
  float x0, y0, x1, y1, u0, v0, u1, v1;
};

// The pieces of a quadrant bitmap drawn over (X, Y, w, h): the quarter at
// the top left as stored, mirrored into the other corners by RENDER_MIRROR_X
// and RENDER_MIRROR_Y. lw, lh: the bitmap's logical size; U, V: its extent
// in texture coordinates. Answers how many pieces (1, 2 or 4) went to out.
int32_t Render_QuadrantQuads(float X, float Y, int32_t w, int32_t h, int32_t lw, int32_t lh, float U, float V,
                             uint32_t flags, RenderTexturedQuad out[4]);

// The pieces of a quadrant bitmap slot at (x, y) (origin added) over w x h
// for a bitmap held in a texture of textureWidth x textureHeight texels;
// 0 when the bitmap has no logical size.
int32_t Render_BitmapQuadrants(int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* bitmap, int32_t textureWidth,
                               int32_t textureHeight, float originX, float originY, uint32_t flags,
                               RenderTexturedQuad out[4]);

// How a bitmap slot lays a bitmap over its rectangle.
enum RenderBitmapFit {
  RENDER_FIT_WHOLE,    // the whole bitmap at its offset and logical size (w, h unused)
  RENDER_FIT_PART,     // w x h units of the bitmap at its natural scale, repeating past its edge
  RENDER_FIT_STRETCH,  // the whole bitmap stretched over w x h; RENDER_CLAMP_X/Y keep the last texel
                       // from sampling the texture's padding
};

// The corners (origin added) and texture coordinates (mirrored by
// RENDER_MIRROR_X/Y) of one bitmap slot, for a bitmap held in a texture of
// textureWidth x textureHeight texels. Both back ends draw from these, each
// adjusting for its own sampling. Answers 0 when a part has no logical size.
int32_t Render_BitmapQuad(RenderBitmapFit fit, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* bitmap,
                          int32_t textureWidth, int32_t textureHeight, float originX, float originY, uint32_t flags,
                          RenderTexturedQuad* out);

// The outline of a rounded rectangle as a fan of 36 points (72 floats): nine
// per corner arc, clockwise from the top of the right edge. x and y are the
// top-left corner; r is at least 1 and at most half the shorter side.
enum { RENDER_ROUND_RECT_POINTS = 36 };
void Render_RoundRectOutline(double x, double y, int32_t w, int32_t h, int32_t r,
                             float points[2 * RENDER_ROUND_RECT_POINTS]);
