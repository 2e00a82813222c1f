#include "graphics/builtin_images.h"

#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/resources.h"
#include "graphics/resources_testing.h"
#include "platform/strings.h"

// The generated records file (layout in tools/assetgen/assetgen.cpp):
// "OVBI", u32 count, count entries {u32 name offset, u32 bitmap offset,
// u32 bitmap bytes, u32 0}, the names, then the bitmaps.
extern "C" uint8_t orvex_builtin_image_blob[];
extern "C" uint8_t orvex_builtin_image_blob_end[];

namespace {

uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t Total() { return size_t(orvex_builtin_image_blob_end - orvex_builtin_image_blob); }

// The n-th entry after checking that its name and bitmap lie inside the
// file; false for anything out of range.
bool Entry(int32_t n, const char** name, Bitmap** bitmap) {
  const uint8_t* base = orvex_builtin_image_blob;
  const size_t total = Total();
  if (n < 0 || total < 8 || std::memcmp(base, "OVBI", 4) != 0) return false;
  if (uint32_t(n) >= Read32(base + 4)) return false;
  const size_t at = 8 + size_t(n) * 16;
  if (at + 16 > total) return false;
  const uint32_t nameOffset = Read32(base + at), offset = Read32(base + at + 4), bytes = Read32(base + at + 8);
  if (nameOffset >= total || !std::memchr(base + nameOffset, 0, total - nameOffset)) return false;
  if (offset % 16 != 0 || offset > total || bytes > total - offset || bytes < sizeof(Bitmap)) return false;
  Bitmap* b = reinterpret_cast<Bitmap*>(orvex_builtin_image_blob + offset);
  if (uint64_t(b->width) * b->height * 4 + sizeof(Bitmap) != bytes) return false;
  *name = reinterpret_cast<const char*>(base + nameOffset);
  *bitmap = b;
  return true;
}

}  // namespace

int32_t BuiltinImage_Count() {
  if (Total() < 8 || std::memcmp(orvex_builtin_image_blob, "OVBI", 4) != 0) return 0;
  return int32_t(Read32(orvex_builtin_image_blob + 4) & 0x7FFFFFFF);
}

const char* BuiltinImage_Name(int32_t n) {
  const char* name = nullptr;
  Bitmap* bitmap = nullptr;
  return Entry(n, &name, &bitmap) ? name : nullptr;
}

Bitmap* BuiltinImage_At(int32_t n) {
  const char* name = nullptr;
  Bitmap* bitmap = nullptr;
  return Entry(n, &name, &bitmap) ? bitmap : nullptr;
}

Bitmap* BuiltinImage_Find(const char* wanted) {
  if (!wanted) return nullptr;
  const char* name = nullptr;
  Bitmap* bitmap = nullptr;
  for (int32_t n = 0, count = BuiltinImage_Count(); n < count; ++n) {
    if (Entry(n, &name, &bitmap) && String_Compare(name, wanted) == 0) return bitmap;
  }
  return nullptr;
}

int32_t BuiltinImage_RegisterAll() {
  int32_t done = 0;
  const char* name = nullptr;
  Bitmap* bitmap = nullptr;
  for (int32_t n = 0, count = BuiltinImage_Count(); n < count; ++n) {
    if (!Entry(n, &name, &bitmap)) break;
    Resources_AddBuiltinBitmap(name, bitmap);
    ++done;
  }
  return done;
}
