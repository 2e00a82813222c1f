// Inspection of the Direct3D back end, for tests only.
#include "graphics/d3d_inspect_testing.h"

#include "graphics/d3d_internal.h"

SOFTDEVICE* D3DInspect_GetDevice() { return D3D_State().device; }

void D3DInspect_GetBackBufferSize(int32_t* width, int32_t* height) {
  SoftSurfaceDesc desc = {};
  SOFTDEVICE* device = D3D_State().device;
  if (!device || SoftDevice_GetSurfaceDesc(SoftDevice_GetBackBuffer(device), &desc) != SD_OK) desc = {};
  if (width) *width = desc.width;
  if (height) *height = desc.height;
}

int32_t D3DInspect_GetTextureSize(const Bitmap* bitmap, int32_t* width, int32_t* height) {
  D3DTextureRecord* record = D3D_RecordOf(bitmap);
  if (width) *width = record ? record->textureWidth : 0;
  if (height) *height = record ? record->textureHeight : 0;
  return record ? 1 : 0;
}

int32_t D3DInspect_IsRenderTarget(const Bitmap* bitmap, int32_t* stencil) {
  D3DTextureRecord* record = D3D_RecordOf(bitmap);
  if (stencil) *stencil = record && record->depthStencil ? 1 : 0;
  return record && record->targetSurface ? 1 : 0;
}

void D3DInspect_SetFirstInstall(int32_t first) { D3D_State().firstInstall = first ? 1 : 0; }

int32_t D3DInspect_GetTextureCount() { return D3D_State().textures.count; }

int32_t D3DInspect_GetGlyphTextureCount() { return int32_t(D3D_State().glyphs.size()); }

int32_t D3DInspect_GetGlyphTexture(const uint32_t handle[2], int32_t* width, int32_t* height, uint32_t* format) {
  auto& glyphs = D3D_State().glyphs;
  auto found = glyphs.find((uint64_t(handle[0]) << 32) | handle[1]);
  if (found == glyphs.end() || found->second->stale || !found->second->texture) return 0;
  SoftSurfaceDesc desc = {};
  SoftDevice_GetTextureDesc(found->second->texture, &desc);
  if (width) *width = found->second->textureWidth;
  if (height) *height = found->second->textureHeight;
  if (format) *format = desc.format;
  return 1;
}
