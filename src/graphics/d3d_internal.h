// State and helpers shared by the files of the Direct3D back end
// (d3d_device.cpp, d3d_texture.cpp, d3d_glyph.cpp, d3d_slots.cpp).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "graphics/softdevice/softdevice.h"
#include "graphics/texture_charge.h"
#include "platform/lists.h"
#include "platform/memory.h"

constexpr uint32_t D3D_TEXTURE_TAG = FourCC("D3DT");
constexpr int32_t D3D_VERTEX_CAPACITY = 2048;
constexpr int32_t D3D_MAX_TARGET_PIXELS = 33554432;  // 32 Mi pixels

// Vertex formats: position + diffuse, and position + diffuse + one uv set.
struct D3DVertex {
  float x, y, z;
  uint32_t colour;
};
struct D3DTexVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(D3DVertex) == 16 && sizeof(D3DTexVertex) == 24, "vertex sizes");
constexpr uint32_t D3D_FVF_COLOUR = SD_FVF_XYZ | SD_FVF_DIFFUSE;
constexpr uint32_t D3D_FVF_TEXTURED = SD_FVF_XYZ | SD_FVF_DIFFUSE | SD_FVF_TEX1;

class D3DTextureList;

// One per bitmap (or bitmap font) that has a texture. A tagged block, so a
// stale pointer in a bitmap's texture slot is recognised.
struct D3DTextureRecord : public element<D3DTextureList, D3DTextureRecord> {
  SOFTSURFACE* targetSurface = nullptr;  // level 0, render targets only
  SOFTSURFACE* depthStencil = nullptr;   // render targets with BITMAP_FLAG_STENCIL
  SOFTTEXTURE* texture = nullptr;
  int32_t textureWidth = 0;              // may exceed the bitmap (powers of two)
  int32_t textureHeight = 0;
  Bitmap* bitmap = nullptr;              // the owner
  const BitmapFont* font = nullptr;      // or this owner
  // The texture's and depth-stencil's storage, charged to whoever pays for
  // the owning bitmap; given back when the record goes.
  TextureCharge charge;
  // The owner's texture and release-callback fields, cleared when the
  // record goes.
  void** textureSlot = nullptr;
  BitmapReleaseProc* releaseSlot = nullptr;
};

class D3DTextureList : public list<D3DTextureList, D3DTextureRecord> {};

// One per glyph atlas texture handle.
struct GlyphTextureRecord {
  SOFTTEXTURE* texture = nullptr;
  int32_t atlasWidth = 0;
  int32_t atlasHeight = 0;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  uint8_t stale = 0;
};

struct D3DState {
  bool object = false;                // the adapter object: from install to release
  SOFTDEVICE* device = nullptr;
  SOFTDEVICE* current = nullptr;      // set by begin frame, cleared by present
  SOFTSURFACE* backBuffer = nullptr;
  SOFTSURFACE* depthStencil = nullptr;
  // The window whose own pixels the last frame was drawn into (its surface
  // lent them to the back buffer at the frame's start), and those pixels.
  OSWINDOW* lentWindow = nullptr;
  void* lentPixels = nullptr;
  int32_t lentPitch = 0;
  int32_t lentWidth = 0;
  int32_t lentHeight = 0;
  SoftDeviceDesc params = {};
  float displayScale = 1.0f;
  float targetScale = 0.0f;           // 0 outside a bitmap target, else 2^shift
  int32_t inScene = 0;
  int32_t firstInstall = 1;
  // The frame's window size in logical units, for its projection.
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  bool clipEmpty = false;             // the last clip admitted nothing
  float projection[16] = {};
  float view[16] = {};
  // The window's projection and viewport while a bitmap target is bound.
  Bitmap* target = nullptr;
  float savedProjection[16] = {};
  SoftViewport savedViewport = {};
  bool savedClipEmpty = false;
  D3DVertex vertices[D3D_VERTEX_CAPACITY];
  D3DTexVertex texVertices[D3D_VERTEX_CAPACITY];
  D3DTextureList textures;
  std::unordered_map<uint64_t, GlyphTextureRecord*> glyphs;
  uint64_t nextGlyphHandle = 1;
  D3DMessageHook messageHook;
};

D3DState& D3D_State();

// Orthographic box (row-vector convention).
void D3D_Ortho(float* m, float left, float right, float bottom, float top, float nearZ, float farZ);
void D3D_Identity(float* m);

// Device colours: a plain colour, and a tint for a bitmap (null: no format).
uint32_t D3D_PlainColour(ColourWord colour);
uint32_t D3D_TintColour(ColourWord tint, const Bitmap* bitmap);
uint32_t D3D_TintColourFor(ColourWord tint, bool sourceHasAlpha);
// Four floats 0..1 (text colours): each clamped, times 255, rounded.
uint32_t D3D_FloatColour(float red, float green, float blue, float alpha);
bool D3D_FormatHasAlpha(const Bitmap* bitmap);

// Blending for a draw: mode 0 replaces unless the source carries alpha;
// 1 alpha blend; 2 additive; 3 multiply when `multiply`, else as 1.
void D3D_SetBlend(uint32_t mode, bool multiply, bool sourceHasAlpha);
// Puts the source blend back to source alpha (after a multiply or invert).
void D3D_RestoreBlend();

// Texture records: a tagged block; attaching stores the record and the
// release callback in the owner's fields and links it into the list.
[[nodiscard]] D3DTextureRecord* D3D_NewRecord();
void D3D_DeleteRecord(D3DTextureRecord* record);
void D3D_AttachRecord(D3DTextureRecord* record, void** textureSlot, BitmapReleaseProc* releaseSlot);

// The texture record of a bitmap made by this back end, or null.
D3DTextureRecord* D3D_RecordOf(const Bitmap* bitmap);
// The record, making the texture first when the bitmap has none.
D3DTextureRecord* D3D_TextureOf(Bitmap* bitmap);
// Frees a record: releases its surfaces and texture, clears its owner's
// texture fields, unlinks it. The release callback of bitmaps.
void D3D_FreeTextureRecord(void* record);

// Ready to draw: a current, usable device (re-installed after a loss) and a
// clip that admits something; the transforms are applied. False: skip.
bool D3D_ReadyToDraw();

// Draws one textured quad with a record's texture: tint (mode 3 blends as
// mode 1), edge clamping, linear filtering when asked (d3d_slots.cpp).
void D3D_DrawTexturedQuad(D3DTextureRecord* record, float x0, float y0, float x1, float y1, float u0, float v0,
                          float u1, float v1, ColourWord tint, bool sourceHasAlpha, bool linear);

// Slot 38: one glyph of a bitmap font; its advance (d3d_fontglyph.cpp).
int32_t D3D_DrawGlyphQuads(int32_t x, int32_t y, const BitmapFont* font, int32_t code, ColourWord tint);

// Slots 14 and 20 to 28 (d3d_texture.cpp).
void D3D_PrepareBitmap(Bitmap* bitmap);
void D3D_CreateRenderTarget(Bitmap* bitmap);
void D3D_BeginRenderTarget(Bitmap* bitmap);
Bitmap* D3D_EndRenderTarget(Bitmap* bitmap);
void D3D_CreateMultisampleTarget(Bitmap* bitmap, int32_t samples);
Bitmap* D3D_EndMultisampleTarget(Bitmap* bitmap, int32_t resolve);
void D3D_UpdateBitmapPixels(Bitmap* bitmap, const uint8_t* pixels, int32_t width, int32_t height);
[[nodiscard]] int32_t D3D_ReadPixels(Bitmap* bitmap, void* buffer, int32_t ignored, int32_t format);

// Slot 0: a text layout with its pen origin at (x, y) (d3d_text.cpp).
void D3D_DrawTextLayout(const DecoratedLayout* layout, int32_t x, int32_t y);
// Fills the text engine's texture release and upload and display-scale
// hooks (d3d_text.cpp).
void D3D_InstallTextHooks();

// Glyph textures: releases every record (device release).
void D3D_ReleaseGlyphTextures();

// Installs the slots into the render driver table.
void D3D_InstallSlots();
