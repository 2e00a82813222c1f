// The Direct3D back end: glyph atlas textures (8-bit coverage), kept in a
// table keyed by the 64-bit handle the back end hands out to each atlas.
#include <cstring>

#include "graphics/d3d_internal.h"

namespace {

uint64_t Key(const uint32_t handle[2]) { return (uint64_t(handle[0]) << 32) | handle[1]; }

int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// Makes a managed one-level texture of the size and fills it with the
// atlas's coverage (0 outside the atlas).
SOFTTEXTURE* Fill(SOFTDEVICE* device, uint32_t format, int32_t tw, int32_t th, int32_t w, int32_t h,
                  const uint8_t* coverage) {
  SOFTTEXTURE* texture = nullptr;
  if (SoftDevice_CreateTexture(device, tw, th, 1, 0, format, SD_POOL_MANAGED, &texture) != SD_OK) return nullptr;
  SoftLockedRect locked = {};
  if (SoftDevice_LockTexture(texture, 0, &locked, nullptr, SD_LOCK_DISCARD) != SD_OK) {
    SoftDevice_ReleaseTexture(texture);
    return nullptr;
  }
  for (int32_t y = 0; y < th; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch);
    for (int32_t x = 0; x < tw; ++x) {
      uint32_t c = (x < w && y < h) ? coverage[size_t(y) * size_t(w) + size_t(x)] : 0;
      if (format == SD_FMT_A8L8) {
        uint16_t texel = uint16_t((c << 8) | 0xFF);
        std::memcpy(row + size_t(x) * 2, &texel, 2);
      } else {
        uint32_t texel = (c << 24) + 0xFFFFFFu;
        std::memcpy(row + size_t(x) * 4, &texel, 4);
      }
    }
  }
  SoftDevice_UnlockTexture(texture, 0);
  return texture;
}

// The update step: A8L8 then A8R8G8B8, each at the exact size and then at
// powers of two. 1 on success.
int32_t Update(GlyphTextureRecord* record, int32_t w, int32_t h, const uint8_t* coverage) {
  D3DState& s = D3D_State();
  record->stale = 1;
  if (!s.device || w < 1 || h < 1 || !coverage) return 0;
  const uint32_t formats[2] = {SD_FMT_A8L8, SD_FMT_A8R8G8B8};
  for (uint32_t format : formats) {
    int32_t sizes[2][2] = {{w, h}, {NextPowerOfTwo(w), NextPowerOfTwo(h)}};
    for (int i = 0; i < 2; ++i) {
      if (i == 1 && sizes[1][0] == w && sizes[1][1] == h) break;
      SOFTTEXTURE* texture = Fill(s.device, format, sizes[i][0], sizes[i][1], w, h, coverage);
      if (!texture) continue;
      if (record->texture) SoftDevice_ReleaseTexture(record->texture);
      record->texture = texture;
      record->atlasWidth = w;
      record->atlasHeight = h;
      record->textureWidth = sizes[i][0];
      record->textureHeight = sizes[i][1];
      record->stale = 0;
      return 1;
    }
  }
  return 0;
}

}  // namespace

int32_t D3D_UploadGlyphTexture(uint32_t handle[2], int32_t width, int32_t height, const uint8_t* coverage) {
  D3DState& s = D3D_State();
  if (!handle) return 0;
  uint64_t key = Key(handle);
  if (key != 0) {
    auto found = s.glyphs.find(key);
    if (found != s.glyphs.end()) return Update(found->second, width, height, coverage);
  }
  GlyphTextureRecord* record = new (std::nothrow) GlyphTextureRecord();
  if (!record) return 0;
  if (!Update(record, width, height, coverage)) {
    if (record->texture) SoftDevice_ReleaseTexture(record->texture);
    delete record;
    return 0;
  }
  if (key == 0) {
    // The next free handle: never 0, never one in use.
    uint64_t candidate = s.nextGlyphHandle;
    while (candidate == 0 || s.glyphs.count(candidate)) ++candidate;
    s.nextGlyphHandle = candidate + 1;
    key = candidate;
    handle[0] = uint32_t(key >> 32);
    handle[1] = uint32_t(key);
  }
  s.glyphs[key] = record;
  return 1;
}

void D3D_ReleaseGlyphTexture(const uint32_t handle[2]) {
  D3DState& s = D3D_State();
  if (!handle) return;
  auto found = s.glyphs.find(Key(handle));
  if (found == s.glyphs.end()) return;
  if (found->second->texture) SoftDevice_ReleaseTexture(found->second->texture);
  delete found->second;
  s.glyphs.erase(found);
}

void D3D_ReleaseGlyphTextures() {
  D3DState& s = D3D_State();
  for (auto& entry : s.glyphs) {
    if (entry.second->texture) SoftDevice_ReleaseTexture(entry.second->texture);
    delete entry.second;
  }
  s.glyphs.clear();
}
