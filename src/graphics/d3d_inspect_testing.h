// Inspection of the Direct3D back end, for tests only.
#pragma once

#include <cstdint>

#include "graphics/bitmap.h"

struct SOFTDEVICE;

// The device, or null.
SOFTDEVICE* D3DInspect_GetDevice();
// The back buffer's size in pixels; 0 without a device.
void D3DInspect_GetBackBufferSize(int32_t* width, int32_t* height);
// Size of the bitmap's texture; 1 when it has one made by this back end.
int32_t D3DInspect_GetTextureSize(const Bitmap* bitmap, int32_t* width, int32_t* height);
// 1 when the bitmap's texture is a render target, with a stencil surface
// in *stencil.
int32_t D3DInspect_IsRenderTarget(const Bitmap* bitmap, int32_t* stencil);
// Makes the next install count as the first (its failures are shown).
void D3DInspect_SetFirstInstall(int32_t first);
// Number of texture records and glyph textures.
int32_t D3DInspect_GetTextureCount();
int32_t D3DInspect_GetGlyphTextureCount();
// Texture size and format (SoftFormat) of a glyph handle; 1 when known and
// not stale.
int32_t D3DInspect_GetGlyphTexture(const uint32_t handle[2], int32_t* width, int32_t* height, uint32_t* format);
