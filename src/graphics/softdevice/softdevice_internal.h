// Records of SoftDevice shared by its source files (not for callers).
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/softdevice/softdevice.h"
#include "platform/memory.h"

constexpr uint32_t SOFT_TAG_DEVICE = FourCC("SDEV");
constexpr uint32_t SOFT_TAG_TEXTURE = FourCC("SDTX");
constexpr uint32_t SOFT_TAG_SURFACE = FourCC("SDSF");

// Pixels handled by one pass of the span pipeline (the scratch buffers).
constexpr int32_t SOFT_CHUNK = 512;

enum SoftSurfaceKind : uint32_t {
  SOFT_SURFACE_COLOUR = 1,   // canonical 32-bit ARGB pixels
  SOFT_SURFACE_STENCIL = 2,  // one stencil byte per pixel
};

struct SOFTSURFACE {
  SOFTDEVICE* device;
  SOFTTEXTURE* texture;  // owning texture, or null (back buffer, depth-stencil)
  uint32_t kind;
  uint32_t format;
  uint32_t pool;
  uint32_t usage;
  int32_t width, height;
  int32_t stride;     // elements (pixels) from row to row
  uint32_t* colour;   // kind COLOUR: width * height words 0xAARRGGBB
  uint8_t* stencil;   // kind STENCIL
  // kind STENCIL: every byte outside stencilDirty holds stencilUniform, so a
  // clear to that value only touches what draws and clears may have changed.
  SoftRect stencilDirty;
  uint8_t stencilUniform;
  bool callerOwned;   // made by SoftDevice_CreateDepthStencilSurface
  bool lent;          // the back buffer draws into the caller's pixels (never freed here)
  SOFTSURFACE* prev;  // device list of caller-owned surfaces
  SOFTSURFACE* next;
};

struct SOFTTEXTURE {
  SOFTDEVICE* device;
  SOFTSURFACE* surface;
  bool locked;
  uint32_t lockFlags;
  SoftRect lockRect;
  void* lockBuffer;  // staging copy in the texture's format (16-bit formats)
  int32_t lockPitch;
  SOFTTEXTURE* prev;
  SOFTTEXTURE* next;
};

// A vertex after transformation: screen position and attributes.
struct SoftScreenVertex {
  float x, y;
  uint32_t colour;
  float u, v;
  bool valid;  // finite, w above 0
};

struct SOFTDEVICE {
  SoftDeviceDesc desc;
  SoftCaps caps;
  int32_t lost;  // 0 usable, 1 lost, 2 waits for reset
  int32_t sceneDepth;

  SOFTSURFACE* backBuffer;
  // The back buffer's own storage while it draws into lent pixels.
  uint32_t* ownColour;
  int32_t ownWidth, ownHeight, ownStride;
  SOFTSURFACE* autoDepthStencil;
  SOFTSURFACE* renderTarget;
  SOFTSURFACE* depthStencil;
  SOFTTEXTURE* texture;

  uint32_t renderStates[SD_RS_COUNT];
  uint32_t stageStates[7];
  uint32_t samplerStates[6];
  float world[16], view[16], projection[16];
  double combined[16];    // world * view * projection
  bool combinedValid;     // cleared whenever a transform changes
  SoftViewport viewport;
  SoftRect scissor;
  uint32_t fvf;

  SOFTTEXTURE* firstTexture;
  SOFTSURFACE* firstSurface;
  SoftDeviceStats stats;

  std::vector<SoftScreenVertex> vertices;  // transformed vertices of the current draw
  alignas(16) uint32_t texels[SOFT_CHUNK];
  alignas(16) uint32_t diffuse[SOFT_CHUNK];
  alignas(16) uint32_t source[SOFT_CHUNK];
};

// ---------------------------------------------------------------------------
// Format conversions (softdevice_format.cpp).

// x * y / 255 rounded to nearest, for x, y in 0..255.
inline uint32_t SoftMul255(uint32_t x, uint32_t y) {
  uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Converts one canonical ARGB pixel to the precision of a format and back
// (what a render target of that format keeps).
uint32_t SoftQuantise(uint32_t argb, uint32_t format);

// Converts a canonical ARGB pixel to a format's bits (16-bit formats: the low
// 16 bits) and back.
uint32_t SoftPack(uint32_t argb, uint32_t format);
uint32_t SoftUnpack(uint32_t bits, uint32_t format);

// Converts count canonical pixels into a row of the format, and back.
void SoftPackRow(const uint32_t* source, void* destination, int32_t count, uint32_t format);
void SoftUnpackRow(const void* source, uint32_t* destination, int32_t count, uint32_t format);

// Quantises count canonical pixels in place for a 16-bit format (nothing for
// 32-bit formats).
void SoftQuantiseRow(uint32_t* pixels, int32_t count, uint32_t format);

bool SoftFormatIs16(uint32_t format);
bool SoftFormatHasAlpha(uint32_t format);

// ---------------------------------------------------------------------------
// Vertex processing (softdevice_vertex.cpp).

// Transforms the count vertices of a draw (stride bytes apart, in the
// device's vertex format) into device->vertices; false when they could not
// be held.
bool SoftRaster_TransformVertices(SOFTDEVICE* device, const uint8_t* data, uint32_t stride, uint32_t count);

// ---------------------------------------------------------------------------
// Drawing (softdevice_raster.cpp).

// Draws the primitives with the device's current states; the caller checked
// the handle, scene and loss. False when the vertices could not be held.
bool SoftRaster_Draw(SOFTDEVICE* device, uint32_t type, uint32_t primitiveCount, const uint8_t* data,
                     uint32_t stride);

// The rectangle every draw and clear is clipped to (viewport, scissor,
// target; softdevice_pipe.cpp).
SoftRect SoftRaster_ClipRect(const SOFTDEVICE* device);

// Sets n pixels from d to one colour (the wide stores of the raster's fills).
void SoftRaster_FillRow(uint32_t* d, uint32_t colour, int32_t n);

// Copies n pixels from in to out made opaque, with stores that bypass the
// cache (a presented row); EndStreaming orders them before any later store
// (the caller then hands the pixels on).
void SoftRaster_StreamOpaqueRow(const uint32_t* in, uint32_t* out, int32_t n);
void SoftRaster_EndStreaming();

// True while tests ask for the plain per-pixel path (softdevice_testing.h).
bool SoftRaster_ReferencePath();

// Adds r to the rectangle of a stencil surface whose bytes may differ from
// its uniform value.
void SoftRaster_MarkStencil(SOFTSURFACE* depth, const SoftRect& r);
