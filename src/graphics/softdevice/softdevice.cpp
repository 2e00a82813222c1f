// SoftDevice: devices, surfaces, textures, states, clears, read-back,
// presentation and simulated device loss. Rasterisation lives in
// softdevice_raster.cpp.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/softdevice/softdevice_internal.h"
#include "graphics/softdevice/softdevice_testing.h"

namespace {

constexpr int32_t kMaxBackBuffer = 16384;
// Presented rows at least this wide are written with streaming stores.
constexpr int32_t kStreamPresentWidth = 256;

SoftCaps g_adapterCaps;
bool g_adapterCapsSet = false;
SoftResult g_createResult = SD_OK;

const SoftCaps& AdapterCaps() {
  if (!g_adapterCapsSet) {
    SoftDevice_DefaultCaps(&g_adapterCaps);
    g_adapterCapsSet = true;
  }
  return g_adapterCaps;
}

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Handle checks go to the allocator's registry of live blocks. A thread
// remembers the last device and texture it found live; any release anywhere
// moves the generation on, which forgets them (so a new block at a released
// address is checked again).
std::atomic<uint64_t> g_generation{1};

struct LiveCache {
  uint64_t generation;
  const SOFTDEVICE* device;
  const SOFTTEXTURE* texture;
};
thread_local LiveCache t_live{0, nullptr, nullptr};

void ForgetLiveHandles() { g_generation.fetch_add(1, std::memory_order_relaxed); }

LiveCache& CurrentCache() {
  uint64_t generation = g_generation.load(std::memory_order_relaxed);
  if (t_live.generation != generation) t_live = LiveCache{generation, nullptr, nullptr};
  return t_live;
}

bool LiveDevice(const SOFTDEVICE* device) {
  if (!device) return false;
  LiveCache& cache = CurrentCache();
  if (cache.device == device) return true;
  if (!Mem_IsValid(device, SOFT_TAG_DEVICE)) return false;
  cache.device = device;
  return true;
}

bool LiveTexture(const SOFTTEXTURE* texture) {
  if (!texture) return false;
  LiveCache& cache = CurrentCache();
  if (cache.texture == texture) return true;
  if (!Mem_IsValid(texture, SOFT_TAG_TEXTURE) || !LiveDevice(texture->device)) return false;
  cache.texture = texture;
  return true;
}

bool LiveSurface(const SOFTSURFACE* surface) {
  return surface && Mem_IsValid(surface, SOFT_TAG_SURFACE) && LiveDevice(surface->device);
}

// Pixels from row to row of a colour surface of the width. A row of a
// multiple of 2048 bytes puts each pixel at the same place within a 4 KB
// page as the pixels a row or two below it, and the processor then holds a
// read of a row back behind the writes still pending to the rows above (it
// compares only those low address bits): a blend down a thin stroke stalls
// on every row. Such rows get one cache line more.
int32_t ColourStride(int32_t width) { return width >= 512 && width % 512 == 0 ? width + 16 : width; }

// Bytes of the storage of a surface: height rows of pixels (words or
// stencil bytes).
int64_t StorageBytes(bool colour, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  return int64_t(colour ? ColourStride(width) : width) * height * (colour ? 4 : 1);
}

bool AllocStorage(SOFTSURFACE* surface, int32_t width, int32_t height) {
  const bool colour = surface->kind == SOFT_SURFACE_COLOUR;
  const int32_t stride = colour ? ColourStride(width) : width;
  int64_t bytes = StorageBytes(colour, width, height);
  if (width < 1 || height < 1 || bytes > INT32_MAX) return false;
  void* pixels = Mem_AllocUntagged(int32_t(bytes));
  if (!pixels) return false;
  std::memset(pixels, 0, size_t(bytes));
  if (surface->kind == SOFT_SURFACE_COLOUR) {
    Mem_FreeUntagged(surface->colour);
    surface->colour = static_cast<uint32_t*>(pixels);
  } else {
    Mem_FreeUntagged(surface->stencil);
    surface->stencil = static_cast<uint8_t*>(pixels);
  }
  surface->width = width;
  surface->height = height;
  surface->stride = stride;
  surface->stencilDirty = SoftRect{0, 0, 0, 0};
  surface->stencilUniform = 0;
  return true;
}

SOFTSURFACE* NewSurface(SOFTDEVICE* device, uint32_t kind, uint32_t format, int32_t width, int32_t height,
                        uint32_t pool, uint32_t usage) {
  SOFTSURFACE* surface = static_cast<SOFTSURFACE*>(Mem_Alloc(sizeof(SOFTSURFACE), SOFT_TAG_SURFACE));
  if (!surface) return nullptr;
  std::memset(static_cast<void*>(surface), 0, sizeof(SOFTSURFACE));
  surface->device = device;
  surface->kind = kind;
  surface->format = format;
  surface->pool = pool;
  surface->usage = usage;
  if (!AllocStorage(surface, width, height)) {
    Mem_Free(surface, SOFT_TAG_SURFACE);
    return nullptr;
  }
  return surface;
}

void FreeSurface(SOFTSURFACE* surface) {
  if (!surface) return;
  ForgetLiveHandles();
  Mem_FreeUntagged(surface->colour);
  Mem_FreeUntagged(surface->stencil);
  surface->colour = nullptr;
  surface->stencil = nullptr;
  surface->device = nullptr;
  Mem_Free(surface, SOFT_TAG_SURFACE);
}

void ClearStorage(SOFTSURFACE* surface) {
  if (!surface) return;
  size_t count = size_t(surface->stride) * size_t(surface->height);
  if (surface->colour) std::memset(surface->colour, 0, count * 4);
  if (surface->stencil) std::memset(surface->stencil, 0, count);
  surface->stencilDirty = SoftRect{0, 0, 0, 0};
  surface->stencilUniform = 0;
}

// Sets the stencil bytes of r (inside the surface) to value. Bytes outside
// the dirty rectangle already hold the uniform value: a clear to it only
// rewrites the dirty part, and one that covers that part leaves the whole
// surface uniform again.
void ClearStencil(SOFTSURFACE* depth, SoftRect r, uint8_t value) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  SoftRect& dirty = depth->stencilDirty;
  bool clean = dirty.left >= dirty.right || dirty.top >= dirty.bottom;
  bool coversDirty = clean || (r.left <= dirty.left && r.top <= dirty.top && r.right >= dirty.right &&
                               r.bottom >= dirty.bottom);
  SoftRect fill = r;
  if (value == depth->stencilUniform) {
    if (!SoftRaster_ReferencePath()) {
      fill.left = std::max(r.left, dirty.left);
      fill.top = std::max(r.top, dirty.top);
      fill.right = std::min(r.right, dirty.right);
      fill.bottom = std::min(r.bottom, dirty.bottom);
    }
    if (coversDirty) dirty = SoftRect{0, 0, 0, 0};
  } else if (r.left == 0 && r.top == 0 && r.right >= depth->width && r.bottom >= depth->height) {
    depth->stencilUniform = value;
    dirty = SoftRect{0, 0, 0, 0};
  } else {
    SoftRaster_MarkStencil(depth, r);
  }
  for (int32_t y = fill.top; y < fill.bottom && fill.left < fill.right; ++y) {
    std::memset(depth->stencil + size_t(y) * depth->stride + fill.left, value, size_t(fill.right - fill.left));
  }
}

void SetIdentity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void FullViewport(SOFTDEVICE* device) {
  SOFTSURFACE* target = device->renderTarget;
  device->viewport = SoftViewport{0, 0, target->width, target->height, 0.0f, 1.0f};
  device->scissor = SoftRect{0, 0, target->width, target->height};
}

void SetDefaultStates(SOFTDEVICE* device) {
  uint32_t* rs = device->renderStates;
  std::memset(rs, 0, sizeof(device->renderStates));
  rs[SD_RS_ZENABLE] = 0;
  rs[SD_RS_ZWRITEENABLE] = 1;
  rs[SD_RS_CULLMODE] = SD_CULL_CCW;
  rs[SD_RS_LIGHTING] = 1;
  rs[SD_RS_ALPHABLENDENABLE] = 0;
  rs[SD_RS_SRCBLEND] = SD_BLEND_ONE;
  rs[SD_RS_DESTBLEND] = SD_BLEND_ZERO;
  rs[SD_RS_BLENDOP] = SD_BLENDOP_ADD;
  rs[SD_RS_SEPARATEALPHABLENDENABLE] = 0;
  rs[SD_RS_SRCBLENDALPHA] = SD_BLEND_ONE;
  rs[SD_RS_DESTBLENDALPHA] = SD_BLEND_ZERO;
  rs[SD_RS_BLENDOPALPHA] = SD_BLENDOP_ADD;
  rs[SD_RS_ALPHATESTENABLE] = 0;
  rs[SD_RS_ALPHAREF] = 0;
  rs[SD_RS_ALPHAFUNC] = SD_CMP_ALWAYS;
  rs[SD_RS_STENCILENABLE] = 0;
  rs[SD_RS_STENCILFUNC] = SD_CMP_ALWAYS;
  rs[SD_RS_STENCILREF] = 0;
  rs[SD_RS_STENCILMASK] = 0xFFFFFFFFu;
  rs[SD_RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[SD_RS_STENCILFAIL] = SD_STENCILOP_KEEP;
  rs[SD_RS_STENCILZFAIL] = SD_STENCILOP_KEEP;
  rs[SD_RS_STENCILPASS] = SD_STENCILOP_KEEP;
  rs[SD_RS_COLORWRITEENABLE] = SD_COLORWRITE_ALL;
  rs[SD_RS_SCISSORTESTENABLE] = 0;
  rs[SD_RS_TEXTUREFACTOR] = 0xFFFFFFFFu;

  uint32_t* ts = device->stageStates;
  ts[SD_TSS_COLOROP] = SD_TOP_MODULATE;
  ts[SD_TSS_COLORARG1] = SD_TA_TEXTURE;
  ts[SD_TSS_COLORARG2] = SD_TA_CURRENT;
  ts[SD_TSS_ALPHAOP] = SD_TOP_SELECTARG1;
  ts[SD_TSS_ALPHAARG1] = SD_TA_TEXTURE;
  ts[SD_TSS_ALPHAARG2] = SD_TA_CURRENT;

  uint32_t* ss = device->samplerStates;
  ss[SD_SAMP_ADDRESSU] = SD_ADDRESS_WRAP;
  ss[SD_SAMP_ADDRESSV] = SD_ADDRESS_WRAP;
  ss[SD_SAMP_MAGFILTER] = SD_FILTER_POINT;
  ss[SD_SAMP_MINFILTER] = SD_FILTER_POINT;
  ss[SD_SAMP_MIPFILTER] = SD_FILTER_NONE;

  SetIdentity(device->world);
  SetIdentity(device->view);
  SetIdentity(device->projection);
  device->combinedValid = false;
  device->fvf = SD_FVF_XYZ | SD_FVF_DIFFUSE;
  device->texture = nullptr;
}

bool ValidDesc(const SoftDeviceDesc* desc) {
  return desc && desc->backBufferWidth >= 1 && desc->backBufferWidth <= kMaxBackBuffer &&
         desc->backBufferHeight >= 1 && desc->backBufferHeight <= kMaxBackBuffer &&
         (desc->backBufferFormat == SD_FMT_X8R8G8B8 || desc->backBufferFormat == SD_FMT_A8R8G8B8);
}

bool ValidRectIn(const SoftRect& r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width &&
         r.bottom <= height;
}

void UnlinkTexture(SOFTDEVICE* device, SOFTTEXTURE* texture) {
  if (texture->prev) texture->prev->next = texture->next;
  else device->firstTexture = texture->next;
  if (texture->next) texture->next->prev = texture->prev;
  texture->prev = texture->next = nullptr;
}

void UnlinkSurface(SOFTDEVICE* device, SOFTSURFACE* surface) {
  if (surface->prev) surface->prev->next = surface->next;
  else device->firstSurface = surface->next;
  if (surface->next) surface->next->prev = surface->prev;
  surface->prev = surface->next = nullptr;
}

void FreeTexture(SOFTDEVICE* device, SOFTTEXTURE* texture) {
  ForgetLiveHandles();
  if (device->texture == texture) device->texture = nullptr;
  if (device->renderTarget == texture->surface) {
    device->renderTarget = device->backBuffer;
    FullViewport(device);
  }
  UnlinkTexture(device, texture);
  device->stats.textures--;
  device->stats.textureBytes -= int64_t(texture->surface->width) * texture->surface->height * 4;
  Mem_FreeUntagged(texture->lockBuffer);
  texture->lockBuffer = nullptr;
  FreeSurface(texture->surface);
  texture->surface = nullptr;
  texture->device = nullptr;
  Mem_Free(texture, SOFT_TAG_TEXTURE);
}

bool ValidBlend(uint32_t v) { return v >= SD_BLEND_ZERO && v <= SD_BLEND_SRCALPHASAT; }
bool ValidBlendOp(uint32_t v) { return v >= SD_BLENDOP_ADD && v <= SD_BLENDOP_MAX; }
bool ValidCmp(uint32_t v) { return v >= SD_CMP_NEVER && v <= SD_CMP_ALWAYS; }
bool ValidStencilOp(uint32_t v) { return v >= SD_STENCILOP_KEEP && v <= SD_STENCILOP_DECR; }

// Reads rows of a colour surface as canonical ARGB, with alpha 255 for
// formats without alpha.
void ReadCanonicalRow(const SOFTSURFACE* surface, int32_t x, int32_t y, int32_t count, uint32_t* out) {
  const uint32_t* row = surface->colour + size_t(y) * surface->stride + x;
  if (SoftFormatHasAlpha(surface->format)) {
    std::memcpy(out, row, size_t(count) * 4);
  } else {
    for (int32_t i = 0; i < count; ++i) out[i] = row[i] | 0xFF000000u;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Capabilities and adapter settings.

void SoftDevice_DefaultCaps(SoftCaps* caps) {
  if (!caps) return;
  caps->maxTextureWidth = 8192;
  caps->maxTextureHeight = 8192;
  caps->flags = 0;
  caps->textureFormats =
      (1u << SD_FMT_A8R8G8B8) | (1u << SD_FMT_A4R4G4B4) | (1u << SD_FMT_R5G6B5) | (1u << SD_FMT_A8L8);
  caps->targetFormats = (1u << SD_FMT_A8R8G8B8) | (1u << SD_FMT_A4R4G4B4) | (1u << SD_FMT_R5G6B5);
}

void SoftDevice_SetAdapterCaps(const SoftCaps* caps) {
  if (caps) g_adapterCaps = *caps;
  else SoftDevice_DefaultCaps(&g_adapterCaps);
  g_adapterCapsSet = true;
}

void SoftDevice_GetAdapterCaps(SoftCaps* caps) {
  if (caps) *caps = AdapterCaps();
}

void SoftDevice_SetCreateResult(SoftResult createResult) { g_createResult = createResult; }

// ---------------------------------------------------------------------------
// Device lifetime.

SoftResult SoftDevice_Create(const SoftDeviceDesc* desc, SOFTDEVICE** device) {
  if (!device) return SD_ERR_INVALIDCALL;
  *device = nullptr;
  if (!ValidDesc(desc)) return SD_ERR_INVALIDCALL;
  if (g_createResult != SD_OK) return g_createResult;
  void* block = Mem_Alloc(sizeof(SOFTDEVICE), SOFT_TAG_DEVICE);
  if (!block) return SD_ERR_OUTOFMEMORY;
  SOFTDEVICE* made = new (block) SOFTDEVICE();
  made->desc = *desc;
  made->caps = AdapterCaps();
  made->backBuffer = NewSurface(made, SOFT_SURFACE_COLOUR, desc->backBufferFormat, desc->backBufferWidth,
                                desc->backBufferHeight, SD_POOL_DEFAULT, SD_USAGE_RENDERTARGET);
  if (made->backBuffer && desc->autoDepthStencil) {
    made->autoDepthStencil = NewSurface(made, SOFT_SURFACE_STENCIL, SD_FMT_D24S8, desc->backBufferWidth,
                                        desc->backBufferHeight, SD_POOL_DEFAULT, 0);
  }
  if (!made->backBuffer || (desc->autoDepthStencil && !made->autoDepthStencil)) {
    FreeSurface(made->backBuffer);
    FreeSurface(made->autoDepthStencil);
    made->~SOFTDEVICE();
    Mem_Free(block, SOFT_TAG_DEVICE);
    return SD_ERR_OUTOFMEMORY;
  }
  made->renderTarget = made->backBuffer;
  made->depthStencil = made->autoDepthStencil;
  SetDefaultStates(made);
  FullViewport(made);
  *device = made;
  return SD_OK;
}

namespace {

// Gives a back buffer drawing into lent pixels its own storage back.
void ReturnLentPixels(SOFTDEVICE* device) {
  SOFTSURFACE* back = device->backBuffer;
  if (!back || !back->lent) return;
  back->colour = device->ownColour;
  back->width = device->ownWidth;
  back->height = device->ownHeight;
  back->stride = device->ownStride;
  back->lent = false;
  device->ownColour = nullptr;
  if (device->renderTarget == back) FullViewport(device);
}

}  // namespace

SoftResult SoftDevice_LendBackBuffer(SOFTDEVICE* device, void* pixels, int32_t pitch, int32_t width, int32_t height) {
  if (!LiveDevice(device) || device->sceneDepth > 0) return SD_ERR_INVALIDCALL;
  if (!pixels) {
    ReturnLentPixels(device);
    return SD_OK;
  }
  if (width < 1 || height < 1 || width > kMaxBackBuffer || height > kMaxBackBuffer || pitch % 4 != 0 ||
      pitch / 4 < width || (reinterpret_cast<uintptr_t>(pixels) & 3) != 0) {
    return SD_ERR_INVALIDCALL;
  }
  SOFTSURFACE* stencil = device->autoDepthStencil;
  if (stencil && (stencil->width < width || stencil->height < height) &&
      !AllocStorage(stencil, std::max(stencil->width, width), std::max(stencil->height, height))) {
    return SD_ERR_OUTOFMEMORY;
  }
  SOFTSURFACE* back = device->backBuffer;
  if (!back->lent) {
    device->ownColour = back->colour;
    device->ownWidth = back->width;
    device->ownHeight = back->height;
    device->ownStride = back->stride;
  }
  back->colour = static_cast<uint32_t*>(pixels);
  back->stride = pitch / 4;
  back->width = width;
  back->height = height;
  back->lent = true;
  if (device->renderTarget == back) FullViewport(device);
  return SD_OK;
}

void SoftDevice_Destroy(SOFTDEVICE* device) {
  if (!LiveDevice(device)) return;
  ReturnLentPixels(device);
  while (device->firstTexture) FreeTexture(device, device->firstTexture);
  while (device->firstSurface) {
    SOFTSURFACE* surface = device->firstSurface;
    UnlinkSurface(device, surface);
    FreeSurface(surface);
  }
  FreeSurface(device->backBuffer);
  FreeSurface(device->autoDepthStencil);
  device->backBuffer = device->autoDepthStencil = device->renderTarget = device->depthStencil = nullptr;
  ForgetLiveHandles();
  device->~SOFTDEVICE();
  Mem_Free(device, SOFT_TAG_DEVICE);
}

bool SoftDevice_IsValid(const SOFTDEVICE* device) { return LiveDevice(device); }

void SoftDevice_GetCaps(SOFTDEVICE* device, SoftCaps* caps) {
  if (!caps) return;
  if (LiveDevice(device)) *caps = device->caps;
  else SoftDevice_DefaultCaps(caps);
}

void SoftDevice_SetCaps(SOFTDEVICE* device, const SoftCaps* caps) {
  if (!LiveDevice(device) || !caps) return;
  device->caps = *caps;
}

// ---------------------------------------------------------------------------
// Device loss.

void SoftDevice_SetLost(SOFTDEVICE* device, int32_t lost) {
  if (!LiveDevice(device)) return;
  if (lost) device->lost = 1;
  else if (device->lost == 1) device->lost = 2;
}

SoftResult SoftDevice_TestCooperativeLevel(SOFTDEVICE* device) {
  if (!LiveDevice(device)) return SD_ERR_INVALIDCALL;
  if (device->lost == 1) return SD_ERR_DEVICELOST;
  if (device->lost == 2) return SD_ERR_DEVICENOTRESET;
  return SD_OK;
}

SoftResult SoftDevice_Reset(SOFTDEVICE* device, const SoftDeviceDesc* desc) {
  if (!LiveDevice(device)) return SD_ERR_INVALIDCALL;
  if (device->lost == 1) return SD_ERR_DEVICELOST;
  if (device->sceneDepth > 0) return SD_ERR_INVALIDCALL;
  SoftDeviceDesc wanted = desc ? *desc : device->desc;
  if (!ValidDesc(&wanted)) return SD_ERR_INVALIDCALL;
  ReturnLentPixels(device);

  // New buffers first, so a failure leaves the device as it was.
  SOFTSURFACE* back = device->backBuffer;
  if (wanted.backBufferWidth != back->width || wanted.backBufferHeight != back->height) {
    SoftResult result = SoftDevice_ResizeBackBuffer(device, wanted.backBufferWidth, wanted.backBufferHeight);
    if (result != SD_OK) return result;
  }
  if (wanted.autoDepthStencil && !device->autoDepthStencil) {
    device->autoDepthStencil = NewSurface(device, SOFT_SURFACE_STENCIL, SD_FMT_D24S8, back->width, back->height,
                                          SD_POOL_DEFAULT, 0);
    if (!device->autoDepthStencil) return SD_ERR_OUTOFMEMORY;
  } else if (!wanted.autoDepthStencil && device->autoDepthStencil) {
    FreeSurface(device->autoDepthStencil);
    device->autoDepthStencil = nullptr;
  }
  back->format = wanted.backBufferFormat;
  device->desc = wanted;

  // Default-pool contents are gone after a loss: they come back empty.
  ClearStorage(back);
  ClearStorage(device->autoDepthStencil);
  for (SOFTTEXTURE* t = device->firstTexture; t; t = t->next) {
    if (t->surface->pool == SD_POOL_DEFAULT) ClearStorage(t->surface);
  }
  for (SOFTSURFACE* s = device->firstSurface; s; s = s->next) ClearStorage(s);

  SetDefaultStates(device);
  device->renderTarget = back;
  device->depthStencil = device->autoDepthStencil;
  FullViewport(device);
  device->lost = 0;
  device->stats.resets++;
  return SD_OK;
}

SoftResult SoftDevice_ResizeBackBuffer(SOFTDEVICE* device, int32_t width, int32_t height) {
  if (!LiveDevice(device)) return SD_ERR_INVALIDCALL;
  if (device->sceneDepth > 0 || width < 1 || height < 1 || width > kMaxBackBuffer || height > kMaxBackBuffer) {
    return SD_ERR_INVALIDCALL;
  }
  ReturnLentPixels(device);
  SOFTSURFACE* back = device->backBuffer;
  SOFTSURFACE* stencil = device->autoDepthStencil;
  // Make both new buffers before dropping the old ones.
  SOFTSURFACE fresh = *back;
  fresh.colour = nullptr;
  if (!AllocStorage(&fresh, width, height)) return SD_ERR_OUTOFMEMORY;
  SOFTSURFACE freshStencil{};
  if (stencil) {
    freshStencil = *stencil;
    freshStencil.stencil = nullptr;
    if (!AllocStorage(&freshStencil, width, height)) {
      Mem_FreeUntagged(fresh.colour);
      return SD_ERR_OUTOFMEMORY;
    }
  }
  Mem_FreeUntagged(back->colour);
  back->colour = fresh.colour;
  back->width = width;
  back->stride = fresh.stride;
  back->height = height;
  if (stencil) {
    Mem_FreeUntagged(stencil->stencil);
    stencil->stencil = freshStencil.stencil;
    stencil->width = width;
    stencil->stride = freshStencil.stride;
    stencil->height = height;
    stencil->stencilDirty = SoftRect{0, 0, 0, 0};
    stencil->stencilUniform = 0;
  }
  device->desc.backBufferWidth = width;
  device->desc.backBufferHeight = height;
  if (device->renderTarget == back) FullViewport(device);
  return SD_OK;
}

// ---------------------------------------------------------------------------
// Scenes.

SoftResult SoftDevice_BeginScene(SOFTDEVICE* device) {
  if (!LiveDevice(device)) return SD_ERR_INVALIDCALL;
  device->sceneDepth++;
  return SD_OK;
}

SoftResult SoftDevice_EndScene(SOFTDEVICE* device) {
  if (!LiveDevice(device) || device->sceneDepth <= 0) return SD_ERR_INVALIDCALL;
  device->sceneDepth--;
  return SD_OK;
}

int32_t SoftDevice_SceneDepth(SOFTDEVICE* device) { return LiveDevice(device) ? device->sceneDepth : 0; }

// ---------------------------------------------------------------------------
// Surfaces.

SOFTSURFACE* SoftDevice_GetBackBuffer(SOFTDEVICE* device) { return LiveDevice(device) ? device->backBuffer : nullptr; }

SOFTSURFACE* SoftDevice_GetAutoDepthStencil(SOFTDEVICE* device) {
  return LiveDevice(device) ? device->autoDepthStencil : nullptr;
}

int64_t SoftDevice_StorageBytes(uint32_t format, int32_t width, int32_t height) {
  return StorageBytes(format != SD_FMT_D24S8, width, height);
}

SoftResult SoftDevice_CreateDepthStencilSurface(SOFTDEVICE* device, int32_t width, int32_t height,
                                                SOFTSURFACE** surface) {
  if (!surface) return SD_ERR_INVALIDCALL;
  *surface = nullptr;
  if (!LiveDevice(device) || width < 1 || height < 1 || width > kMaxBackBuffer || height > kMaxBackBuffer) {
    return SD_ERR_INVALIDCALL;
  }
  SOFTSURFACE* made = NewSurface(device, SOFT_SURFACE_STENCIL, SD_FMT_D24S8, width, height, SD_POOL_DEFAULT, 0);
  if (!made) return SD_ERR_OUTOFMEMORY;
  made->callerOwned = true;
  made->next = device->firstSurface;
  if (device->firstSurface) device->firstSurface->prev = made;
  device->firstSurface = made;
  device->stats.surfaces++;
  *surface = made;
  return SD_OK;
}

void SoftDevice_ReleaseSurface(SOFTSURFACE* surface) {
  if (!LiveSurface(surface) || !surface->callerOwned) return;
  SOFTDEVICE* device = surface->device;
  if (device->depthStencil == surface) device->depthStencil = nullptr;
  UnlinkSurface(device, surface);
  device->stats.surfaces--;
  FreeSurface(surface);
}

SoftResult SoftDevice_GetSurfaceDesc(SOFTSURFACE* surface, SoftSurfaceDesc* desc) {
  if (!LiveSurface(surface) || !desc) return SD_ERR_INVALIDCALL;
  desc->format = surface->format;
  desc->width = surface->width;
  desc->height = surface->height;
  desc->pool = surface->pool;
  desc->usage = surface->usage;
  return SD_OK;
}

SoftResult SoftDevice_SetRenderTarget(SOFTDEVICE* device, SOFTSURFACE* surface) {
  if (!LiveDevice(device) || !LiveSurface(surface) || surface->device != device ||
      surface->kind != SOFT_SURFACE_COLOUR || !(surface->usage & SD_USAGE_RENDERTARGET)) {
    return SD_ERR_INVALIDCALL;
  }
  device->renderTarget = surface;
  FullViewport(device);
  return SD_OK;
}

SOFTSURFACE* SoftDevice_GetRenderTarget(SOFTDEVICE* device) {
  return LiveDevice(device) ? device->renderTarget : nullptr;
}

SoftResult SoftDevice_SetDepthStencilSurface(SOFTDEVICE* device, SOFTSURFACE* surface) {
  if (!LiveDevice(device)) return SD_ERR_INVALIDCALL;
  if (surface && (!LiveSurface(surface) || surface->device != device || surface->kind != SOFT_SURFACE_STENCIL)) {
    return SD_ERR_INVALIDCALL;
  }
  device->depthStencil = surface;
  return SD_OK;
}

SOFTSURFACE* SoftDevice_GetDepthStencilSurface(SOFTDEVICE* device) {
  return LiveDevice(device) ? device->depthStencil : nullptr;
}

SoftResult SoftDevice_GetRenderTargetData(SOFTDEVICE* device, SOFTSURFACE* source, SOFTTEXTURE* destination) {
  if (!LiveDevice(device) || !LiveSurface(source) || !LiveTexture(destination) || source->device != device ||
      destination->device != device || source->kind != SOFT_SURFACE_COLOUR) {
    return SD_ERR_INVALIDCALL;
  }
  SOFTSURFACE* target = destination->surface;
  if (target->pool != SD_POOL_SYSTEMMEM || target->format != source->format || target->width < source->width ||
      target->height < source->height || destination->locked) {
    return SD_ERR_INVALIDCALL;
  }
  for (int32_t y = 0; y < source->height; ++y) {
    std::memcpy(target->colour + size_t(y) * target->stride, source->colour + size_t(y) * source->stride,
                size_t(source->width) * 4);
  }
  return SD_OK;
}

SoftResult SoftDevice_ReadSurface(SOFTSURFACE* surface, const SoftRect* rect, void* destination,
                                  int32_t destinationPitch, uint32_t destinationFormat) {
  if (!LiveSurface(surface) || !destination) return SD_ERR_INVALIDCALL;
  SoftRect r = rect ? *rect : SoftRect{0, 0, surface->width, surface->height};
  if (!ValidRectIn(r, surface->width, surface->height)) return SD_ERR_INVALIDCALL;
  int32_t width = r.right - r.left;
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (surface->kind == SOFT_SURFACE_STENCIL) {
    if (destinationFormat != SD_FMT_D24S8 || destinationPitch < width) return SD_ERR_INVALIDCALL;
    for (int32_t y = r.top; y < r.bottom; ++y, out += destinationPitch) {
      std::memcpy(out, surface->stencil + size_t(y) * surface->stride + r.left, size_t(width));
    }
    return SD_OK;
  }
  int32_t bytes = SoftDevice_FormatBytes(destinationFormat);
  if (bytes == 0 || destinationFormat == SD_FMT_D24S8 || int64_t(destinationPitch) < int64_t(width) * bytes) {
    return SD_ERR_INVALIDCALL;
  }
  uint32_t row[SOFT_CHUNK];
  for (int32_t y = r.top; y < r.bottom; ++y, out += destinationPitch) {
    for (int32_t x = r.left; x < r.right; x += SOFT_CHUNK) {
      int32_t n = std::min(SOFT_CHUNK, r.right - x);
      ReadCanonicalRow(surface, x, y, n, row);
      SoftPackRow(row, out + size_t(x - r.left) * bytes, n, destinationFormat);
    }
  }
  return SD_OK;
}

// ---------------------------------------------------------------------------
// Textures.

SoftResult SoftDevice_CreateTexture(SOFTDEVICE* device, int32_t width, int32_t height, int32_t levels, uint32_t usage,
                                    uint32_t format, uint32_t pool, SOFTTEXTURE** texture) {
  if (!texture) return SD_ERR_INVALIDCALL;
  *texture = nullptr;
  if (!LiveDevice(device)) return SD_ERR_INVALIDCALL;
  const SoftCaps& caps = device->caps;
  if (width < 1 || height < 1 || width > caps.maxTextureWidth || height > caps.maxTextureHeight) {
    return SD_ERR_INVALIDCALL;
  }
  if ((caps.flags & SD_CAPS_POW2_ONLY) && (!IsPow2(width) || !IsPow2(height))) return SD_ERR_INVALIDCALL;
  if (levels < 0 || levels > 1) return SD_ERR_INVALIDCALL;
  if (usage & ~SD_USAGE_RENDERTARGET) return SD_ERR_INVALIDCALL;
  if (pool > SD_POOL_SYSTEMMEM) return SD_ERR_INVALIDCALL;
  if ((usage & SD_USAGE_RENDERTARGET) && pool != SD_POOL_DEFAULT) return SD_ERR_INVALIDCALL;
  bool colourFormat = format == SD_FMT_A8R8G8B8 || format == SD_FMT_A4R4G4B4 || format == SD_FMT_R5G6B5 ||
                      format == SD_FMT_A8L8 || format == SD_FMT_X8R8G8B8;
  if (!colourFormat) return SD_ERR_INVALIDCALL;
  if (pool != SD_POOL_SYSTEMMEM) {
    uint32_t allowed = (usage & SD_USAGE_RENDERTARGET) ? caps.targetFormats : caps.textureFormats;
    if (!(allowed & (1u << format))) return SD_ERR_NOTAVAILABLE;
  }
  SOFTTEXTURE* made = static_cast<SOFTTEXTURE*>(Mem_Alloc(sizeof(SOFTTEXTURE), SOFT_TAG_TEXTURE));
  if (!made) return SD_ERR_OUTOFMEMORY;
  std::memset(static_cast<void*>(made), 0, sizeof(SOFTTEXTURE));
  made->device = device;
  made->surface = NewSurface(device, SOFT_SURFACE_COLOUR, format, width, height, pool, usage);
  if (!made->surface) {
    Mem_Free(made, SOFT_TAG_TEXTURE);
    return SD_ERR_OUTOFMEMORY;
  }
  made->surface->texture = made;
  made->next = device->firstTexture;
  if (device->firstTexture) device->firstTexture->prev = made;
  device->firstTexture = made;
  device->stats.textures++;
  device->stats.textureBytes += int64_t(width) * height * 4;
  *texture = made;
  return SD_OK;
}

void SoftDevice_ReleaseTexture(SOFTTEXTURE* texture) {
  if (!LiveTexture(texture)) return;
  FreeTexture(texture->device, texture);
}

SoftResult SoftDevice_GetTextureDesc(SOFTTEXTURE* texture, SoftSurfaceDesc* desc) {
  if (!LiveTexture(texture)) return SD_ERR_INVALIDCALL;
  return SoftDevice_GetSurfaceDesc(texture->surface, desc);
}

SOFTSURFACE* SoftDevice_GetTextureSurface(SOFTTEXTURE* texture, int32_t level) {
  if (level != 0 || !LiveTexture(texture)) return nullptr;
  return texture->surface;
}

SoftResult SoftDevice_LockTexture(SOFTTEXTURE* texture, int32_t level, SoftLockedRect* locked, const SoftRect* rect,
                                  uint32_t flags) {
  if (!LiveTexture(texture) || level != 0 || !locked || texture->locked) return SD_ERR_INVALIDCALL;
  SOFTSURFACE* surface = texture->surface;
  SoftRect r = rect ? *rect : SoftRect{0, 0, surface->width, surface->height};
  if (!ValidRectIn(r, surface->width, surface->height)) return SD_ERR_INVALIDCALL;
  int32_t width = r.right - r.left, height = r.bottom - r.top;
  if (SoftFormatIs16(surface->format)) {
    int64_t bytes = int64_t(width) * height * 2;
    void* buffer = Mem_AllocUntagged(int32_t(std::max<int64_t>(bytes, 2)));
    if (!buffer) return SD_ERR_OUTOFMEMORY;
    if (!(flags & SD_LOCK_DISCARD)) {
      for (int32_t y = 0; y < height; ++y) {
        SoftPackRow(surface->colour + size_t(r.top + y) * surface->stride + r.left,
                    static_cast<uint8_t*>(buffer) + size_t(y) * width * 2, width, surface->format);
      }
    }
    texture->lockBuffer = buffer;
    texture->lockPitch = width * 2;
    locked->bits = buffer;
    locked->pitch = width * 2;
  } else {
    locked->bits = surface->colour + size_t(r.top) * surface->stride + r.left;
    locked->pitch = surface->stride * 4;
  }
  texture->locked = true;
  texture->lockFlags = flags;
  texture->lockRect = r;
  return SD_OK;
}

SoftResult SoftDevice_UnlockTexture(SOFTTEXTURE* texture, int32_t level) {
  if (!LiveTexture(texture) || level != 0 || !texture->locked) return SD_ERR_INVALIDCALL;
  SOFTSURFACE* surface = texture->surface;
  if (texture->lockBuffer) {
    if (!(texture->lockFlags & SD_LOCK_READONLY)) {
      const SoftRect& r = texture->lockRect;
      int32_t width = r.right - r.left;
      for (int32_t y = r.top; y < r.bottom; ++y) {
        SoftUnpackRow(static_cast<uint8_t*>(texture->lockBuffer) + size_t(y - r.top) * texture->lockPitch,
                      surface->colour + size_t(y) * surface->stride + r.left, width, surface->format);
      }
    }
    Mem_FreeUntagged(texture->lockBuffer);
    texture->lockBuffer = nullptr;
  }
  texture->locked = false;
  return SD_OK;
}

SoftResult SoftDevice_SetTexture(SOFTDEVICE* device, int32_t stage, SOFTTEXTURE* texture) {
  if (!LiveDevice(device) || stage != 0) return SD_ERR_INVALIDCALL;
  if (texture && (!LiveTexture(texture) || texture->device != device || texture->surface->pool == SD_POOL_SYSTEMMEM)) {
    return SD_ERR_INVALIDCALL;
  }
  device->texture = texture;
  return SD_OK;
}

SOFTTEXTURE* SoftDevice_GetTexture(SOFTDEVICE* device, int32_t stage) {
  return LiveDevice(device) && stage == 0 ? device->texture : nullptr;
}

// ---------------------------------------------------------------------------
// States.

SoftResult SoftDevice_SetRenderState(SOFTDEVICE* device, uint32_t state, uint32_t value) {
  if (!LiveDevice(device) || state == 0 || state >= SD_RS_COUNT) return SD_ERR_INVALIDCALL;
  bool ok = true;
  switch (state) {
    case SD_RS_CULLMODE:
      ok = value >= SD_CULL_NONE && value <= SD_CULL_CCW;
      break;
    case SD_RS_SRCBLEND:
    case SD_RS_DESTBLEND:
    case SD_RS_SRCBLENDALPHA:
    case SD_RS_DESTBLENDALPHA:
      ok = ValidBlend(value);
      break;
    case SD_RS_BLENDOP:
    case SD_RS_BLENDOPALPHA:
      ok = ValidBlendOp(value);
      break;
    case SD_RS_ALPHAFUNC:
    case SD_RS_STENCILFUNC:
      ok = ValidCmp(value);
      break;
    case SD_RS_STENCILFAIL:
    case SD_RS_STENCILZFAIL:
    case SD_RS_STENCILPASS:
      ok = ValidStencilOp(value);
      break;
    case SD_RS_ALPHAREF:
      ok = value <= 255;
      break;
    case SD_RS_COLORWRITEENABLE:
      ok = value <= SD_COLORWRITE_ALL;
      break;
    default:
      break;
  }
  if (!ok) return SD_ERR_INVALIDCALL;
  device->renderStates[state] = value;
  return SD_OK;
}

uint32_t SoftDevice_GetRenderState(SOFTDEVICE* device, uint32_t state) {
  if (!LiveDevice(device) || state == 0 || state >= SD_RS_COUNT) return 0;
  return device->renderStates[state];
}

SoftResult SoftDevice_SetTextureStageState(SOFTDEVICE* device, int32_t stage, uint32_t state, uint32_t value) {
  if (!LiveDevice(device) || stage != 0 || state < SD_TSS_COLOROP || state > SD_TSS_ALPHAARG2) {
    return SD_ERR_INVALIDCALL;
  }
  bool isOp = state == SD_TSS_COLOROP || state == SD_TSS_ALPHAOP;
  bool ok = isOp ? (value >= SD_TOP_DISABLE && value <= SD_TOP_ADD) : (value >= SD_TA_DIFFUSE && value <= SD_TA_TFACTOR);
  if (!ok) return SD_ERR_INVALIDCALL;
  device->stageStates[state] = value;
  return SD_OK;
}

uint32_t SoftDevice_GetTextureStageState(SOFTDEVICE* device, int32_t stage, uint32_t state) {
  if (!LiveDevice(device) || stage != 0 || state < SD_TSS_COLOROP || state > SD_TSS_ALPHAARG2) return 0;
  return device->stageStates[state];
}

SoftResult SoftDevice_SetSamplerState(SOFTDEVICE* device, int32_t sampler, uint32_t state, uint32_t value) {
  if (!LiveDevice(device) || sampler != 0 || state < SD_SAMP_ADDRESSU || state > SD_SAMP_MIPFILTER) {
    return SD_ERR_INVALIDCALL;
  }
  bool ok;
  if (state == SD_SAMP_ADDRESSU || state == SD_SAMP_ADDRESSV) ok = value >= SD_ADDRESS_WRAP && value <= SD_ADDRESS_CLAMP;
  else if (state == SD_SAMP_MIPFILTER) ok = value <= SD_FILTER_LINEAR;
  else ok = value == SD_FILTER_POINT || value == SD_FILTER_LINEAR;
  if (!ok) return SD_ERR_INVALIDCALL;
  device->samplerStates[state] = value;
  return SD_OK;
}

uint32_t SoftDevice_GetSamplerState(SOFTDEVICE* device, int32_t sampler, uint32_t state) {
  if (!LiveDevice(device) || sampler != 0 || state < SD_SAMP_ADDRESSU || state > SD_SAMP_MIPFILTER) return 0;
  return device->samplerStates[state];
}

SoftResult SoftDevice_SetTransform(SOFTDEVICE* device, uint32_t which, const float matrix[16]) {
  if (!LiveDevice(device) || !matrix) return SD_ERR_INVALIDCALL;
  float* target = which == SD_TS_WORLD ? device->world
                  : which == SD_TS_VIEW ? device->view
                  : which == SD_TS_PROJECTION ? device->projection
                                              : nullptr;
  if (!target) return SD_ERR_INVALIDCALL;
  if (std::memcmp(target, matrix, sizeof(float) * 16) == 0) return SD_OK;
  std::memcpy(target, matrix, sizeof(float) * 16);
  device->combinedValid = false;
  return SD_OK;
}

SoftResult SoftDevice_GetTransform(SOFTDEVICE* device, uint32_t which, float matrix[16]) {
  if (!LiveDevice(device) || !matrix) return SD_ERR_INVALIDCALL;
  const float* source = which == SD_TS_WORLD ? device->world
                        : which == SD_TS_VIEW ? device->view
                        : which == SD_TS_PROJECTION ? device->projection
                                                    : nullptr;
  if (!source) return SD_ERR_INVALIDCALL;
  std::memcpy(matrix, source, sizeof(float) * 16);
  return SD_OK;
}

SoftResult SoftDevice_SetViewport(SOFTDEVICE* device, const SoftViewport* viewport) {
  if (!LiveDevice(device) || !viewport) return SD_ERR_INVALIDCALL;
  const SOFTSURFACE* target = device->renderTarget;
  if (viewport->x < 0 || viewport->y < 0 || viewport->width < 0 || viewport->height < 0 ||
      int64_t(viewport->x) + viewport->width > target->width ||
      int64_t(viewport->y) + viewport->height > target->height || !std::isfinite(viewport->minZ) ||
      !std::isfinite(viewport->maxZ)) {
    return SD_ERR_INVALIDCALL;
  }
  device->viewport = *viewport;
  return SD_OK;
}

SoftResult SoftDevice_GetViewport(SOFTDEVICE* device, SoftViewport* viewport) {
  if (!LiveDevice(device) || !viewport) return SD_ERR_INVALIDCALL;
  *viewport = device->viewport;
  return SD_OK;
}

SoftResult SoftDevice_SetScissorRect(SOFTDEVICE* device, const SoftRect* rect) {
  if (!LiveDevice(device) || !rect) return SD_ERR_INVALIDCALL;
  device->scissor = *rect;
  return SD_OK;
}

SoftResult SoftDevice_GetScissorRect(SOFTDEVICE* device, SoftRect* rect) {
  if (!LiveDevice(device) || !rect) return SD_ERR_INVALIDCALL;
  *rect = device->scissor;
  return SD_OK;
}

int32_t SoftDevice_FVFSize(uint32_t fvf) {
  uint32_t position = fvf & (SD_FVF_XYZ | SD_FVF_XYZRHW);
  if (fvf & ~(SD_FVF_XYZ | SD_FVF_XYZRHW | SD_FVF_DIFFUSE | SD_FVF_TEX1)) return 0;
  if (position != SD_FVF_XYZ && position != SD_FVF_XYZRHW) return 0;
  int32_t size = position == SD_FVF_XYZ ? 12 : 16;
  if (fvf & SD_FVF_DIFFUSE) size += 4;
  if (fvf & SD_FVF_TEX1) size += 8;
  return size;
}

SoftResult SoftDevice_SetFVF(SOFTDEVICE* device, uint32_t fvf) {
  if (!LiveDevice(device) || SoftDevice_FVFSize(fvf) == 0) return SD_ERR_INVALIDCALL;
  device->fvf = fvf;
  return SD_OK;
}

uint32_t SoftDevice_GetFVF(SOFTDEVICE* device) { return LiveDevice(device) ? device->fvf : 0; }

// ---------------------------------------------------------------------------
// Drawing, clears, presentation.

SoftResult SoftDevice_DrawPrimitiveUP(SOFTDEVICE* device, uint32_t type, uint32_t primitiveCount, const void* data,
                                      uint32_t stride) {
  if (!LiveDevice(device) || !data || type < SD_PT_POINTLIST || type > SD_PT_TRIANGLEFAN ||
      primitiveCount > (1u << 24) || stride < uint32_t(SoftDevice_FVFSize(device->fvf)) || stride > 4096) {
    return SD_ERR_INVALIDCALL;
  }
  if (device->sceneDepth <= 0) return SD_ERR_INVALIDCALL;
  if (device->lost || primitiveCount == 0) return SD_OK;
  if (!SoftRaster_Draw(device, type, primitiveCount, static_cast<const uint8_t*>(data), stride)) {
    return SD_ERR_OUTOFMEMORY;
  }
  return SD_OK;
}

SoftResult SoftDevice_Clear(SOFTDEVICE* device, uint32_t count, const SoftRect* rects, uint32_t flags,
                            uint32_t colour, float z, uint32_t stencil) {
  (void)z;
  if (!LiveDevice(device) || (flags & ~(SD_CLEAR_TARGET | SD_CLEAR_ZBUFFER | SD_CLEAR_STENCIL))) {
    return SD_ERR_INVALIDCALL;
  }
  if ((flags & SD_CLEAR_STENCIL) && !device->depthStencil) return SD_ERR_INVALIDCALL;
  if (device->lost) return SD_OK;
  SoftRect clip = SoftRaster_ClipRect(device);
  SOFTSURFACE* target = device->renderTarget;
  SOFTSURFACE* depth = device->depthStencil;
  uint32_t value = SoftQuantise(colour, target->format);
  uint32_t total = (rects && count) ? count : 1;
  for (uint32_t k = 0; k < total; ++k) {
    SoftRect r = clip;
    if (rects && count) {
      r.left = std::max(r.left, rects[k].left);
      r.top = std::max(r.top, rects[k].top);
      r.right = std::min(r.right, rects[k].right);
      r.bottom = std::min(r.bottom, rects[k].bottom);
    }
    if (r.left >= r.right || r.top >= r.bottom) continue;
    if (flags & SD_CLEAR_TARGET) {
      for (int32_t y = r.top; y < r.bottom; ++y) {
        SoftRaster_FillRow(target->colour + size_t(y) * target->stride + r.left, value, r.right - r.left);
      }
    }
    if (flags & SD_CLEAR_STENCIL) {
      int32_t right = std::min(r.right, depth->width), bottom = std::min(r.bottom, depth->height);
      ClearStencil(depth, SoftRect{r.left, r.top, right, bottom}, uint8_t(stencil & 255));
    }
  }
  return SD_OK;
}

SoftResult SoftDevice_Present(SOFTDEVICE* device, const SoftRect* sourceRect, const SoftRect* destRect,
                              const SoftPresentTarget* target) {
  if (!LiveDevice(device) || !target || !target->pixels || target->width < 0 || target->height < 0) {
    return SD_ERR_INVALIDCALL;
  }
  uint32_t format = target->format;
  if (format != SD_FMT_X8R8G8B8 && format != SD_FMT_A8R8G8B8 && format != SD_FMT_X8B8G8R8 &&
      format != SD_FMT_A8B8G8R8 && format != SD_FMT_R5G6B5) {
    return SD_ERR_INVALIDCALL;
  }
  int32_t bytes = SoftDevice_FormatBytes(format);
  if (int64_t(target->pitch) < int64_t(target->width) * bytes) return SD_ERR_INVALIDCALL;
  if (device->lost) return SD_ERR_DEVICELOST;
  SOFTSURFACE* back = device->backBuffer;
  SoftRect src = sourceRect ? *sourceRect : SoftRect{0, 0, back->width, back->height};
  SoftRect dst = destRect ? *destRect : src;
  if (src.right < src.left || src.bottom < src.top ||
      int64_t(src.right) - src.left != int64_t(dst.right) - dst.left ||
      int64_t(src.bottom) - src.top != int64_t(dst.bottom) - dst.top) {
    return SD_ERR_INVALIDCALL;
  }
  // Clip both rectangles together: what leaves the back buffer or the target
  // is dropped on both sides.
  int64_t dx = int64_t(dst.left) - src.left, dy = int64_t(dst.top) - src.top;
  int64_t left = std::max<int64_t>({src.left, 0, -dx});
  int64_t top = std::max<int64_t>({src.top, 0, -dy});
  int64_t right = std::min<int64_t>({src.right, back->width, int64_t(target->width) - dx});
  int64_t bottom = std::min<int64_t>({src.bottom, back->height, int64_t(target->height) - dy});
  if (left < right && top < bottom) {
    // Presented pixels are opaque.
    uint32_t outFormat = format == SD_FMT_A8R8G8B8 ? SD_FMT_X8R8G8B8
                         : format == SD_FMT_A8B8G8R8 ? SD_FMT_X8B8G8R8
                                                      : format;
    int32_t width = int32_t(right - left);
    bool streamed = false;
    for (int64_t y = top; y < bottom; ++y) {
      const uint32_t* in = back->colour + size_t(y) * back->stride + left;
      uint8_t* out = static_cast<uint8_t*>(target->pixels) + size_t(y + dy) * size_t(target->pitch) +
                     size_t(left + dx) * size_t(bytes);
      if (outFormat == SD_FMT_X8R8G8B8 && (reinterpret_cast<uintptr_t>(out) & 3) == 0) {
        uint32_t* o = reinterpret_cast<uint32_t*>(out);
        if (width >= kStreamPresentWidth && !SoftRaster_ReferencePath()) {
          // Wide rows go out with stores that bypass the cache: the window's
          // pixels are read next by the display, not by the raster, and the
          // frame's own pixels stay cached.
          SoftRaster_StreamOpaqueRow(in, o, width);
          streamed = true;
        } else {
          for (int32_t i = 0; i < width; ++i) o[i] = in[i] | 0xFF000000u;
        }
      } else {
        SoftPackRow(in, out, width, outFormat);
      }
    }
    if (streamed) SoftRaster_EndStreaming();
  }
  device->stats.presents++;
  return SD_OK;
}

void SoftDevice_GetStats(SOFTDEVICE* device, SoftDeviceStats* stats) {
  if (!stats) return;
  if (LiveDevice(device)) *stats = device->stats;
  else *stats = SoftDeviceStats{};
}
