// The Direct3D back end: bitmap textures, render targets, read-back and
// pixel updates.
#include <cstring>
#include <new>

#include "graphics/d3d_internal.h"

namespace {

int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// The texture format of a bitmap format.
uint32_t TextureFormat(uint32_t bitmapFormat) {
  switch (bitmapFormat) {
    case BITMAP_FORMAT_3454: return SD_FMT_A4R4G4B4;
    case BITMAP_FORMAT_8888:
    case BITMAP_FORMAT_888: return SD_FMT_A8R8G8B8;  // 24-bit rows are widened, opaque
    default: return SD_FMT_R5G6B5;
  }
}

// Copies the bitmap's pixels into a locked level, converting.
void CopyPixels(const Bitmap* bitmap, const SoftLockedRect& locked) {
  const uint8_t* src = Bitmap_GetPixels(bitmap);
  int32_t w = bitmap->width, h = bitmap->height;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch);
    switch (bitmap->format) {
      case BITMAP_FORMAT_8888:
        std::memcpy(row, src + size_t(y) * size_t(w) * 4, size_t(w) * 4);
        break;
      case BITMAP_FORMAT_888: {
        const uint8_t* s = src + size_t(y) * size_t(w) * 3;
        uint32_t* d = reinterpret_cast<uint32_t*>(row);
        for (int32_t x = 0; x < w; ++x, s += 3)
          d[x] = 0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
        break;
      }
      case BITMAP_FORMAT_3454: {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src + size_t(y) * size_t(w) * 2);
        uint16_t* d = reinterpret_cast<uint16_t*>(row);
        for (int32_t x = 0; x < w; ++x) {
          uint32_t p = s[x];
          uint32_t a3 = (p >> 13) & 7u;
          uint32_t alpha = (a3 << 1) | (a3 >> 2);
          uint32_t red = (p >> 9) & 0xFu;
          uint32_t green = ((p >> 4) & 0x1Fu) >> 1;
          uint32_t blue = p & 0xFu;
          d[x] = uint16_t((alpha << 12) | (red << 8) | (green << 4) | blue);
        }
        break;
      }
      default:
        std::memcpy(row, src + size_t(y) * size_t(w) * 2, size_t(w) * 2);
        break;
    }
  }
}


// Attaches a finished record to its bitmap and the back end's list.
void Attach(D3DTextureRecord* record, Bitmap* bitmap) {
  record->bitmap = bitmap;
  D3D_AttachRecord(record, &bitmap->texture, &bitmap->release);
}

// What a texture made for a bitmap is charged with: its own storage and,
// for a render target with a stencil, the depth-stencil surface's.
struct ChargeFor {
  const Bitmap* bitmap;
  TextureCharge* charge;
  bool stencil;
};

// Charges the storage of a texture of w x h (and its depth-stencil) before
// it is made; false when refused (the error says why).
bool ChargeSized(const ChargeFor* owner, uint32_t format, int32_t w, int32_t h) {
  if (!owner) return true;
  int64_t bytes = SoftDevice_StorageBytes(format, w, h);
  if (owner->stencil) bytes += SoftDevice_StorageBytes(SD_FMT_D24S8, w, h);
  return Texture_Charge(owner->charge, owner->bitmap, uint64_t(bytes)) != 0;
}

// Creates a texture of the size or, when the device refuses the size, of
// both sizes rounded up to powers of two (unless that is the same or
// `maxPixels` is passed). Fills *w, *h with the size made. With an owner,
// each size is charged before it is asked for (SD_ERR_OUTOFMEMORY when the
// charge is refused), and the charge holds what was made.
SoftResult CreateSized(SOFTDEVICE* device, int32_t* w, int32_t* h, uint32_t usage, uint32_t format, uint32_t pool,
                       int64_t maxPixels, const ChargeFor* owner, SOFTTEXTURE** texture) {
  if (!ChargeSized(owner, format, *w, *h)) return SD_ERR_OUTOFMEMORY;
  SoftResult r = SoftDevice_CreateTexture(device, *w, *h, 1, usage, format, pool, texture);
  if (r == SD_OK) return r;
  if (owner) Texture_Refund(owner->charge);
  if (r != SD_ERR_INVALIDCALL && usage == 0) return r;
  int32_t pw = NextPowerOfTwo(*w), ph = NextPowerOfTwo(*h);
  if ((pw == *w && ph == *h) || int64_t(pw) * ph > maxPixels) return r;
  if (!ChargeSized(owner, format, pw, ph)) return SD_ERR_OUTOFMEMORY;
  r = SoftDevice_CreateTexture(device, pw, ph, 1, usage, format, pool, texture);
  if (r == SD_OK) {
    *w = pw;
    *h = ph;
  } else if (owner) {
    Texture_Refund(owner->charge);
  }
  return r;
}

void FreeRenderTarget(Bitmap* bitmap) { Bitmap_ReleaseTexture(bitmap); }

}  // namespace

D3DTextureRecord* D3D_NewRecord() {
  void* block = Mem_Alloc(int32_t(sizeof(D3DTextureRecord)), D3D_TEXTURE_TAG);
  return block ? new (block) D3DTextureRecord() : nullptr;
}

void D3D_DeleteRecord(D3DTextureRecord* record) {
  Texture_Refund(&record->charge);
  record->~D3DTextureRecord();
  Mem_Free(record, D3D_TEXTURE_TAG);
}

void D3D_AttachRecord(D3DTextureRecord* record, void** textureSlot, BitmapReleaseProc* releaseSlot) {
  record->textureSlot = textureSlot;
  record->releaseSlot = releaseSlot;
  *textureSlot = record;
  *releaseSlot = D3D_FreeTextureRecord;
  D3D_State().textures.append(record);
}

D3DTextureRecord* D3D_RecordOf(const Bitmap* bitmap) {
  if (!bitmap || !bitmap->texture || bitmap->release != D3D_FreeTextureRecord) return nullptr;
  if (!Mem_IsValid(bitmap->texture, D3D_TEXTURE_TAG)) return nullptr;
  return static_cast<D3DTextureRecord*>(bitmap->texture);
}

void D3D_FreeTextureRecord(void* texture) {
  if (!Mem_IsValid(texture, D3D_TEXTURE_TAG)) return;
  D3DTextureRecord* record = static_cast<D3DTextureRecord*>(texture);
  D3DState& s = D3D_State();
  if (record->bitmap && record->bitmap == s.target) {
    // The bound target goes: drawing returns to the window.
    s.target = nullptr;
    s.targetScale = 0.0f;
    if (s.device) {
      SoftDevice_SetRenderTarget(s.device, s.backBuffer);
      SoftDevice_SetDepthStencilSurface(s.device, s.depthStencil);
    }
  }
  if (record->depthStencil) SoftDevice_ReleaseSurface(record->depthStencil);
  if (record->texture) SoftDevice_ReleaseTexture(record->texture);
  record->depthStencil = nullptr;
  record->targetSurface = nullptr;
  record->texture = nullptr;
  if (record->textureSlot && *record->textureSlot == record) {
    *record->textureSlot = nullptr;
    if (record->releaseSlot) *record->releaseSlot = nullptr;
  }
  record->textureSlot = nullptr;
  record->releaseSlot = nullptr;
  record->bitmap = nullptr;
  record->font = nullptr;
  record->unlink();
  D3D_DeleteRecord(record);
}

int32_t D3D_CreateTexture(Bitmap* bitmap) {
  D3DState& s = D3D_State();
  if (!bitmap || bitmap->width == 0 || bitmap->height == 0) return 0;
  if (Bitmap_BytesPerPixel(bitmap->format) == 0) return 0;
  if (!D3D_EnsureDevice()) return 0;
  if (D3D_RecordOf(bitmap)) return 1;
  Bitmap_ReleaseTexture(bitmap);  // a texture of someone else's
  int32_t w = bitmap->width, h = bitmap->height;
  SOFTTEXTURE* texture = nullptr;
  TextureCharge charge;
  const ChargeFor owner = {bitmap, &charge, false};
  if (CreateSized(s.device, &w, &h, 0, TextureFormat(bitmap->format), SD_POOL_MANAGED, INT64_MAX, &owner,
                  &texture) != SD_OK)
    return 0;
  SoftLockedRect locked = {};
  if (SoftDevice_LockTexture(texture, 0, &locked, nullptr, SD_LOCK_DISCARD) != SD_OK) {
    SoftDevice_ReleaseTexture(texture);
    Texture_Refund(&charge);
    return 0;
  }
  if (w != bitmap->width || h != bitmap->height) {
    // The margin of a rounded-up texture stays transparent black.
    for (int32_t y = 0; y < h; ++y)
      std::memset(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch), 0,
                  size_t(w) * size_t(SoftDevice_FormatBytes(TextureFormat(bitmap->format))));
  }
  CopyPixels(bitmap, locked);
  SoftDevice_UnlockTexture(texture, 0);
  D3DTextureRecord* record = D3D_NewRecord();
  if (!record) {
    SoftDevice_ReleaseTexture(texture);
    Texture_Refund(&charge);
    return 0;
  }
  record->texture = texture;
  record->textureWidth = w;
  record->textureHeight = h;
  record->charge = charge;
  Attach(record, bitmap);
  return 1;
}

D3DTextureRecord* D3D_TextureOf(Bitmap* bitmap) {
  D3DTextureRecord* record = D3D_RecordOf(bitmap);
  if (record) return record;
  if (!D3D_CreateTexture(bitmap)) return nullptr;
  return D3D_RecordOf(bitmap);
}

// ---------------------------------------------------------------------------
// Slots 20 to 28

void D3D_PrepareBitmap(Bitmap* bitmap) {
  // The slot has no answer: a bitmap left without a texture draws nothing
  // and is prepared again at its next use.
  if (!D3D_RecordOf(bitmap)) (void)D3D_CreateTexture(bitmap);
}

void D3D_CreateRenderTarget(Bitmap* bitmap) {
  D3DState& s = D3D_State();
  if (!bitmap || bitmap->texture) return;
  if (!D3D_EnsureDevice()) return;
  int32_t w = bitmap->width, h = bitmap->height;
  if (w < 1 || h < 1 || int64_t(w) * h > D3D_MAX_TARGET_PIXELS) return;
  SOFTTEXTURE* texture = nullptr;
  TextureCharge charge;
  const ChargeFor owner = {bitmap, &charge, (bitmap->flags & BITMAP_FLAG_STENCIL) != 0};
  if (CreateSized(s.device, &w, &h, SD_USAGE_RENDERTARGET, TextureFormat(bitmap->format), SD_POOL_DEFAULT,
                  D3D_MAX_TARGET_PIXELS, &owner, &texture) != SD_OK)
    return;
  D3DTextureRecord* record = D3D_NewRecord();
  if (!record) {
    SoftDevice_ReleaseTexture(texture);
    Texture_Refund(&charge);
    return;
  }
  record->texture = texture;
  record->textureWidth = w;
  record->textureHeight = h;
  record->charge = charge;
  record->targetSurface = SoftDevice_GetTextureSurface(texture, 0);
  if (record->targetSurface && (bitmap->flags & BITMAP_FLAG_STENCIL) &&
      SoftDevice_CreateDepthStencilSurface(s.device, w, h, &record->depthStencil) != SD_OK)
    record->depthStencil = nullptr, record->targetSurface = nullptr;
  if (!record->targetSurface) {
    SoftDevice_ReleaseTexture(texture);
    D3D_DeleteRecord(record);
    return;
  }
  Attach(record, bitmap);
}

void D3D_BeginRenderTarget(Bitmap* bitmap) {
  D3DState& s = D3D_State();
  if (!bitmap || !D3D_EnsureDevice()) return;
  if (!bitmap->texture) D3D_CreateRenderTarget(bitmap);
  D3DTextureRecord* record = D3D_RecordOf(bitmap);
  if (!record) return;
  if (!s.target) {  // keep the window's view to come back to
    std::memcpy(s.savedProjection, s.projection, sizeof s.projection);
    SoftDevice_GetViewport(s.device, &s.savedViewport);
    s.savedClipEmpty = s.clipEmpty;
  }
  if (!record->targetSurface || SoftDevice_SetRenderTarget(s.device, record->targetSurface) != SD_OK ||
      SoftDevice_SetDepthStencilSurface(s.device, record->depthStencil) != SD_OK ||
      SoftDevice_BeginScene(s.device) != SD_OK) {
    SoftDevice_SetRenderTarget(s.device, s.backBuffer);
    SoftDevice_SetDepthStencilSurface(s.device, s.depthStencil);
    FreeRenderTarget(bitmap);
    return;
  }
  s.target = bitmap;
  DrawContext* dc = Render_Context();
  dc->originX = 0;
  dc->originY = 0;
  dc->clip = {0, 0, bitmap->width, bitmap->height};
  int32_t shift = bitmap->scaleShift > 1 ? 1 : bitmap->scaleShift;
  s.targetScale = float(1 << shift);
  D3D_Ortho(s.projection, 0.0f, float(bitmap->width >> shift), float(bitmap->height >> shift), 0.0f, -1.0f, 1.0f);
  SoftViewport vp = {0, 0, bitmap->width, bitmap->height, 0.0f, 1.0f};
  SoftDevice_SetViewport(s.device, &vp);
  s.clipEmpty = false;
}

Bitmap* D3D_EndRenderTarget(Bitmap* bitmap) {
  D3DState& s = D3D_State();
  s.targetScale = 0.0f;
  if (!bitmap || !s.device) return nullptr;
  bool bound = s.target == bitmap;
  bool ok = bound && SoftDevice_EndScene(s.device) == SD_OK;
  ok = SoftDevice_SetRenderTarget(s.device, s.backBuffer) == SD_OK && ok;
  ok = SoftDevice_SetDepthStencilSurface(s.device, s.depthStencil) == SD_OK && ok;
  if (bound) {
    s.target = nullptr;
    std::memcpy(s.projection, s.savedProjection, sizeof s.projection);
    s.clipEmpty = s.savedClipEmpty;
    if (!s.clipEmpty) SoftDevice_SetViewport(s.device, &s.savedViewport);
  }
  if (!ok || !D3D_RecordOf(bitmap)) {
    FreeRenderTarget(bitmap);
    return nullptr;
  }
  return bitmap;
}

void D3D_CreateMultisampleTarget(Bitmap* bitmap, int32_t samples) {
  (void)samples;
  D3D_CreateRenderTarget(bitmap);
}

Bitmap* D3D_EndMultisampleTarget(Bitmap* bitmap, int32_t resolve) {
  (void)resolve;
  return D3D_EndRenderTarget(bitmap);
}

void D3D_UpdateBitmapPixels(Bitmap* bitmap, const uint8_t* pixels, int32_t width, int32_t height) {
  D3DState& s = D3D_State();
  if (!bitmap || !pixels || !s.current) return;
  D3DTextureRecord* record = D3D_TextureOf(bitmap);
  if (!record || bitmap->format != BITMAP_FORMAT_8888) return;
  // Never read past the caller's rows: width x height pixels were given.
  int32_t w = width < bitmap->width ? width : bitmap->width;
  int32_t h = height < bitmap->height ? height : bitmap->height;
  if (w < 1 || h < 1) return;
  SoftLockedRect locked = {};
  SoftRect rect = {0, 0, w, h};
  if (SoftDevice_LockTexture(record->texture, 0, &locked, &rect, 0) != SD_OK) return;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = pixels + size_t(y) * size_t(width) * 4;
    uint8_t* dst = static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch);
    for (int32_t x = 0; x < w; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
  }
  SoftDevice_UnlockTexture(record->texture, 0);
}

int32_t D3D_ReadPixels(Bitmap* bitmap, void* buffer, int32_t ignored, int32_t format) {
  (void)ignored;
  D3DState& s = D3D_State();
  if (!bitmap || !buffer || !s.current) return 0;
  if (format != RENDER_READ_RGB && format != RENDER_READ_ARGB) return 0;
  if (!D3D_EnsureDevice()) return 0;
  D3DTextureRecord* record = D3D_RecordOf(bitmap);
  if (!record) return 0;
  SoftSurfaceDesc desc = {};
  if (SoftDevice_GetTextureDesc(record->texture, &desc) != SD_OK) return 0;
  if (desc.format != SD_FMT_A8R8G8B8 && desc.format != SD_FMT_R5G6B5) return 0;
  int32_t w = desc.width, h = desc.height;
  SOFTTEXTURE* copy = nullptr;
  // A copy for this read alone, gone before the call returns: not charged.
  if (CreateSized(s.device, &w, &h, 0, desc.format, SD_POOL_SYSTEMMEM, INT64_MAX, nullptr, &copy) != SD_OK) return 0;
  int32_t ok = 0;
  SoftLockedRect locked = {};
  if (SoftDevice_GetRenderTargetData(s.device, SoftDevice_GetTextureSurface(record->texture, 0), copy) == SD_OK &&
      SoftDevice_LockTexture(copy, 0, &locked, nullptr, SD_LOCK_READONLY) == SD_OK) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t bw = bitmap->width < desc.width ? bitmap->width : desc.width;
    int32_t bh = bitmap->height < desc.height ? bitmap->height : desc.height;
    for (int32_t y = 0; y < bh; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch);
      for (int32_t x = 0; x < bw; ++x) {
        uint32_t a, r, g, b;
        if (desc.format == SD_FMT_A8R8G8B8) {
          uint32_t p;
          std::memcpy(&p, row + size_t(x) * 4, 4);
          a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        } else {
          uint16_t p;
          std::memcpy(&p, row + size_t(x) * 2, 2);
          a = 0xFF, r = uint32_t(p >> 11) << 3, g = ((uint32_t(p) >> 5) & 0x3F) << 2, b = (uint32_t(p) & 0x1F) << 3;
        }
        if (format == RENDER_READ_ARGB) *out++ = uint8_t(a);
        *out++ = uint8_t(r);
        *out++ = uint8_t(g);
        *out++ = uint8_t(b);
      }
    }
    SoftDevice_UnlockTexture(copy, 0);
    ok = 1;
  }
  SoftDevice_ReleaseTexture(copy);
  return ok;
}
