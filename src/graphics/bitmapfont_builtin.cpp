#include <cstring>

#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "platform/strings.h"

// The generated font file, linked into the program's writable data (the back
// ends store their texture in each font's header). Its layout: "OVBF", u32
// count, count entries of 16 bytes {u32 offset, u16 point size, u8 style,
// u8 density, u32 length, u32 0}, then the fonts.
extern "C" uint8_t orvex_bitmapfont_blob[];
extern "C" uint8_t orvex_bitmapfont_blob_end[];

namespace {

uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct BuiltinEntry {
  BitmapFont* font;
  int64_t bytes;
  int32_t size;
  int32_t style;
  int32_t density;
  uint32_t family;
};

// Walks the entries of the file; stops at the first one that does not lie
// inside it.
template <class F>
int32_t ForEachBuiltin(F f) {
  const uint8_t* base = orvex_bitmapfont_blob;
  const size_t total = size_t(orvex_bitmapfont_blob_end - orvex_bitmapfont_blob);
  if (total < 8 || std::memcmp(base, "OVBF", 4) != 0) return 0;
  const uint32_t count = Read32(base + 4);
  int32_t done = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = base + 8 + size_t(i) * 16;
    if (size_t(e + 16 - base) > total) break;
    uint32_t offset = Read32(e), length = Read32(e + 8);
    if (offset % 16 != 0 || offset > total || length > total - offset) break;
    BuiltinEntry entry{reinterpret_cast<BitmapFont*>(orvex_bitmapfont_blob + offset), int64_t(length),
                       int32_t(e[4] | e[5] << 8), e[6], e[7], Read32(e + 12)};
    if (f(entry)) return done + 1;
    ++done;
  }
  return done;
}

}  // namespace

int32_t BitmapFont_RegisterBuiltins() {
  int32_t registered = 0;
  ForEachBuiltin([&](const BuiltinEntry& e) {
    if (e.family != 0) return false;
    Resources_RegisterFont(e.density == 2 ? "tahoma@2x" : "tahoma", e.size, e.style, e.font);
    ++registered;
    return false;
  });
  return registered;
}

BitmapFont* BitmapFont_FindBuiltin(const char* family, int32_t size, int32_t style, int64_t* bytes) {
  if (bytes) *bytes = 0;
  if (!family) return nullptr;
  uint32_t set = 0;
  int32_t density = String_Compare(family, "tahoma") == 0 ? 1 : String_Compare(family, "tahoma@2x") == 0 ? 2 : 0;
  if (!density) {
    set = 1;
    density = String_Compare(family, "monospace") == 0 ? 1 : String_Compare(family, "monospace@2x") == 0 ? 2 : 0;
  }
  if (!density) return nullptr;
  BitmapFont* found = nullptr;
  ForEachBuiltin([&](const BuiltinEntry& e) {
    if (e.family != set || e.size != size || e.style != style || e.density != density) return false;
    found = e.font;
    if (bytes) *bytes = e.bytes;
    return true;
  });
  return found;
}
