// Bitmap headers, allocation and texture release.
#include "graphics/bitmap.h"

#include <cstring>

#include "platform/memory.h"

int32_t Bitmap_BytesPerPixel(uint32_t format) {
  switch (format) {
    case BITMAP_FORMAT_8888: return 4;
    case BITMAP_FORMAT_888: return 3;
    case BITMAP_FORMAT_3454:
    case BITMAP_FORMAT_565: return 2;
    default: return 0;
  }
}

void Bitmap_Init(Bitmap* bitmap, uint32_t format, int32_t width, int32_t height, int32_t scaleShift,
                 void* pixels) {
  if (!bitmap) return;
  std::memset(bitmap, 0, sizeof(Bitmap));
  bitmap->format = uint16_t(format);
  bitmap->width = uint16_t(width < 0 ? 0 : (width > 0xFFFF ? 0xFFFF : width));
  bitmap->height = uint16_t(height < 0 ? 0 : (height > 0xFFFF ? 0xFFFF : height));
  bitmap->scaleShift = uint16_t(scaleShift < 0 ? 0 : scaleShift);
  bitmap->pixels = pixels;
}

int64_t Bitmap_BlockSize(uint32_t format, int32_t width, int32_t height) {
  const int32_t bytes = Bitmap_BytesPerPixel(format);
  if (bytes == 0 || width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return 0;
  const int64_t total = int64_t(sizeof(Bitmap)) + int64_t(width) * height * bytes;
  return total > INT32_MAX - 64 ? 0 : total;
}

Bitmap* Bitmap_Place(void* block, uint32_t format, int32_t width, int32_t height, int32_t scaleShift) {
  const int64_t total = Bitmap_BlockSize(format, width, height);
  if (!block || total == 0 || scaleShift < 0 || scaleShift > 1) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  std::memset(block, 0, size_t(total));
  Bitmap* bitmap = static_cast<Bitmap*>(block);
  Bitmap_Init(bitmap, format, width, height, scaleShift, nullptr);
  return bitmap;
}

Bitmap* Bitmap_Create(uint32_t format, int32_t width, int32_t height, int32_t scaleShift) {
  const int64_t total = Bitmap_BlockSize(format, width, height);
  if (total == 0 || scaleShift < 0 || scaleShift > 1) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  void* block = Mem_Alloc(int32_t(total), MEM_TAG_NONE);
  if (!block) return nullptr;
  return Bitmap_Place(block, format, width, height, scaleShift);
}

void Bitmap_ReleaseTexture(Bitmap* bitmap) {
  if (!bitmap || !bitmap->texture) return;
  void* texture = bitmap->texture;
  BitmapReleaseProc release = bitmap->release;
  bitmap->texture = nullptr;
  bitmap->release = nullptr;
  if (release) release(texture);
}

void Bitmap_Free(Bitmap* bitmap) {
  if (!bitmap) return;
  Bitmap_ReleaseTexture(bitmap);
  Mem_Free(bitmap, MEM_TAG_NONE);
}

uint8_t* Bitmap_GetPixels(Bitmap* bitmap) {
  if (!bitmap) return nullptr;
  return bitmap->pixels ? static_cast<uint8_t*>(bitmap->pixels) : reinterpret_cast<uint8_t*>(bitmap + 1);
}

const uint8_t* Bitmap_GetPixels(const Bitmap* bitmap) {
  if (!bitmap) return nullptr;
  return bitmap->pixels ? static_cast<const uint8_t*>(bitmap->pixels)
                        : reinterpret_cast<const uint8_t*>(bitmap + 1);
}

int32_t Bitmap_GetPitch(const Bitmap* bitmap) {
  return bitmap ? int32_t(bitmap->width) * Bitmap_BytesPerPixel(bitmap->format) : 0;
}

int32_t Bitmap_GetLogicalWidth(const Bitmap* bitmap) {
  if (!bitmap) return 0;
  return bitmap->scaleShift >= 16 ? 0 : bitmap->width >> bitmap->scaleShift;
}

int32_t Bitmap_GetLogicalHeight(const Bitmap* bitmap) {
  if (!bitmap) return 0;
  return bitmap->scaleShift >= 16 ? 0 : bitmap->height >> bitmap->scaleShift;
}
