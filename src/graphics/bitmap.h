// Bitmaps: the pixel images every drawing call passes around, and the
// generated quadrant images of round shapes.
//
// A bitmap is a 40-byte header followed, when its pixel pointer is null, by
// its pixels. Built-in images are stored in this layout (header fields other
// than format, width and height zero, then the pixels); generated and
// decoded bitmaps are one untagged memory block (Mem_Alloc tag 0) holding
// the header and the pixels after it.
//
// Pixel formats (rows top to bottom, no gap between rows):
//   0x8888  32 bits: one little-endian word, alpha 24-31, red 16-23,
//           green 8-15, blue 0-7 (bytes in memory: blue, green, red, alpha)
//   0x888   24 bits: red, green, blue bytes
//   0x3454  16 bits: alpha 13-15, red 9-12, green 4-8, blue 0-3
//   0x565   16 bits: red 11-15, green 5-10, blue 0-4; opaque
//
// Textures: the first drawing call that needs a bitmap's texture makes it
// and stores the back end's texture record and release callback in the
// header. Whoever frees a bitmap, or replaces its pixels, first calls
// Bitmap_ReleaseTexture (the release callback with the texture), so the
// back end drops its record; the next draw makes the texture again.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t BITMAP_FORMAT_8888 = 0x8888;
constexpr uint16_t BITMAP_FORMAT_888 = 0x888;
constexpr uint16_t BITMAP_FORMAT_3454 = 0x3454;
constexpr uint16_t BITMAP_FORMAT_565 = 0x565;

// Header flags.
constexpr uint32_t BITMAP_FLAG_STENCIL = 0x1;  // a render target made from it needs a stencil buffer
constexpr uint32_t BITMAP_FLAG_MIPMAP = 0x2;   // its texture keeps mipmaps

// Frees a back end's texture record; called with the texture.
typedef void (*BitmapReleaseProc)(void* texture);

struct Bitmap {
  uint16_t format;           // BITMAP_FORMAT_*
  uint16_t width;            // physical pixels
  uint16_t height;           // physical pixels
  uint16_t reserved0;        // 0
  int8_t offsetX;            // added to the position by RenderDriver::drawBitmap only
  int8_t offsetY;
  uint16_t scaleShift;       // 0 normal, 1 double density: logical size = physical >> shift
  uint32_t flags;            // BITMAP_FLAG_*
  void* pixels;              // null: the pixels follow the header
  BitmapReleaseProc release; // set by the back end that made the texture
  void* texture;             // the back end's texture record, null until made
};

static_assert(sizeof(Bitmap) == 40, "the bitmap header is 40 bytes");
static_assert(offsetof(Bitmap, pixels) == 16 && offsetof(Bitmap, release) == 24 &&
                  offsetof(Bitmap, texture) == 32,
              "bitmap header layout");

// Bytes of one pixel of a format: 4, 3, 2 or 2; 0 for an unknown format.
int32_t Bitmap_BytesPerPixel(uint32_t format);

// Fills a header for pixels the caller keeps (pixels null: they follow the
// header). Every other field becomes 0. Null header does nothing.
void Bitmap_Init(Bitmap* bitmap, uint32_t format, int32_t width, int32_t height, int32_t scaleShift,
                 void* pixels);

// A new bitmap of width x height pixels of the format, one untagged block
// with the pixels after the header, pixels cleared to 0. Null with
// "Invalid Parameter" for an unknown format, a negative size, a side above
// 65535, a scale shift other than 0 or 1, or a block too large for a 32-bit
// size; null when memory runs out.
[[nodiscard]] Bitmap* Bitmap_Create(uint32_t format, int32_t width, int32_t height, int32_t scaleShift);

// Bytes of the one block a bitmap of that size takes, header and pixels;
// 0 for an unknown format, a negative size, a side above 65535 or a block
// too large for a 32-bit size. What a caller that keeps its own books of
// memory counts before it allocates.
int64_t Bitmap_BlockSize(uint32_t format, int32_t width, int32_t height);

// Lays a bitmap out in a block the caller allocated (at least
// Bitmap_BlockSize bytes): the header filled as Bitmap_Create fills it,
// the pixels after it cleared. The caller frees the block its own way
// (after Bitmap_ReleaseTexture). Null with "Invalid Parameter" for a null
// block or what Bitmap_Create refuses.
Bitmap* Bitmap_Place(void* block, uint32_t format, int32_t width, int32_t height, int32_t scaleShift);

// Releases the texture (Bitmap_ReleaseTexture) and frees a block made by
// Bitmap_Create or a generator; bitmaps that are not live untagged blocks
// (built-in images) only lose their texture. Null is ignored.
void Bitmap_Free(Bitmap* bitmap);

// Calls the release callback with the texture when the texture field is set
// and clears both fields. Null is ignored.
void Bitmap_ReleaseTexture(Bitmap* bitmap);

// The first pixel: the pixel pointer, or the bytes after the header.
uint8_t* Bitmap_GetPixels(Bitmap* bitmap);
const uint8_t* Bitmap_GetPixels(const Bitmap* bitmap);

// Bytes of one row (width x bytes per pixel).
int32_t Bitmap_GetPitch(const Bitmap* bitmap);

// Logical size: physical size shifted right by the scale shift.
int32_t Bitmap_GetLogicalWidth(const Bitmap* bitmap);
int32_t Bitmap_GetLogicalHeight(const Bitmap* bitmap);

// ---------------------------------------------------------------------------
// Quadrant images. Each generator returns a new 0x8888 bitmap holding only
// the top-left quarter of a round shape (RenderDriver::drawQuadrantBitmap
// mirrors it into the whole shape): n x n physical pixels with
// n = floor(size / 2) x 2^s, scale shift s; the shape's centre lies just
// beyond the bottom-right corner. Grey level g goes to red, green and blue,
// coverage A to alpha. size is the whole shape's diameter and r the radius
// in logical pixels; s is 0 or 1 (the resource manager's current scale).
// Sizes of 0 or 1 give an empty 0 x 0 bitmap; null when the block cannot be
// allocated (or the size or shift is out of range: "Invalid Parameter").

// A disc of grey level `grey` (0..255): opaque inside r; with fade dark in
// the middle and `grey` at the rim; with a soft edge a one-pixel ramp
// outside r.
[[nodiscard]] Bitmap* Gfx_CreateDiscBitmap(int32_t size, float r, int32_t grey, bool fade, bool softEdge,
                             int32_t s);

// A white glow of exp(-0.5 (d - r)^2), opaque inside / outside when asked.
[[nodiscard]] Bitmap* Gfx_CreateGlowRingBitmap(int32_t size, float r, bool opaqueInside, bool opaqueOutside,
                                 int32_t s);

// A white ring of width w centred on r, inside and outside optionally
// filled with opaque black, soft edges optionally.
[[nodiscard]] Bitmap* Gfx_CreateRingBitmap(int32_t size, float r, float w, bool fillInside, bool fillOutside,
                             bool softEdges, int32_t s);

// As the ring, with the inside filled at grey level f (0..1).
[[nodiscard]] Bitmap* Gfx_CreateFilledRingBitmap(int32_t size, float r, float w, float f, bool fillOutside,
                                   bool softEdges, int32_t s);
