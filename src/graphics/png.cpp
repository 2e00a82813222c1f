#include "graphics/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap.h"
#include "platform/memory.h"

// libpng reports errors by longjmp back to the setjmp of the calling
// function. The functions below therefore hold no C++ object with a
// destructor across that point: everything they allocate is a plain pointer
// kept in a volatile local and freed on both paths.

namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
  bool ok;
};

// Copies the next n bytes; a request past the end copies nothing, clears the
// ok flag and stops the decoding (libpng never sees unfilled buffers).
void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
  MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (!reader || n > reader->size - reader->position) {
    if (reader) reader->ok = false;
    png_error(png, "Unexpected end of data");
  }
  std::memcpy(out, reader->data + reader->position, n);
  reader->position += n;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  Error_Set("PNG Error : %s", message ? message : "unknown");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Width and height fit the bitmap's 16-bit fields and the pixels fit one
// block together with the header.
bool SizeFits(png_uint_32 width, png_uint_32 height) {
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
  uint64_t bytes = uint64_t(width) * height * 4 + sizeof(Bitmap);
  return bytes <= uint64_t(INT32_MAX);
}

bool Start(png_structp* png, png_infop* info, png_infop* end) {
  *png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!*png) return Error_Set("PNG Error : cannot create the reader");
  *info = png_create_info_struct(*png);
  *end = png_create_info_struct(*png);
  if (!*info || !*end) {
    png_destroy_read_struct(png, info, end);
    return Error_Set("PNG Error : cannot create the reader");
  }
  // The 16-bit bound of bitmaps, checked by libpng before any row is read.
  png_set_user_limits(*png, 0xFFFF, 0xFFFF);
  return true;
}

}  // namespace

const char* Image_TypeName(int32_t type) {
  switch (type) {
    case IMAGE_PNG:
      return "png";
    case IMAGE_JPG:
      return "jpg";
    case IMAGE_TGA:
      return "tga";
    default:
      return nullptr;
  }
}

Bitmap* Image_Decode(const void* data, int64_t size, int32_t type) {
  if (!data || size < 0 || type != IMAGE_PNG) return nullptr;
  return Image_DecodePng(data, size);
}

bool Image_Probe(const void* data, int64_t size, int32_t type, int32_t* width, int32_t* height) {
  if (!data || size < 0 || type != IMAGE_PNG) return false;
  return Image_ProbePng(data, size, width, height);
}

bool Image_ReadSize(const void* data, int64_t size, int32_t type, int32_t* width, int32_t* height) {
  if (!data || size < 0 || type != IMAGE_PNG) return false;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  if (!Start(&png, &info, &end)) return false;
  MemoryReader reader{static_cast<const uint8_t*>(data), size_t(size), 0, true};
  png_set_read_fn(png, &reader, ReadFromMemory);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  // The chunks before the first image data: no row is inflated.
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  png_destroy_read_struct(&png, &info, &end);
  if (!SizeFits(w, h)) return Error_Set("Image Too Large");
  if (width) *width = int32_t(w);
  if (height) *height = int32_t(h);
  return true;
}

bool Image_DecodeInto(const void* data, int64_t size, int32_t type, Bitmap* target) {
  if (!data || size < 0 || type != IMAGE_PNG || !target || target->format != BITMAP_FORMAT_8888) return false;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  if (!Start(&png, &info, &end)) return false;
  MemoryReader reader{static_cast<const uint8_t*>(data), size_t(size), 0, true};
  png_set_read_fn(png, &reader, ReadFromMemory);

  png_bytep* volatile rowPointers = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rowPointers);
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }

  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  // Grey and grey with alpha become RGB; red and blue change places and an
  // image without alpha takes an opaque fourth byte, so that every row
  // holds the bitmap's words as they lie in memory (blue, green, red,
  // alpha) and goes straight into the bitmap: the image is held once.
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!SizeFits(width, height) || width != target->width || height != target->height) {
    Error_Set(SizeFits(width, height) ? "PNG Error : the image is not the size of its bitmap" : "Image Too Large");
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
      png_get_rowbytes(png, info) != size_t(width) * 4) {
    Error_Set("PNG Error : unsupported pixel layout");
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }

  const size_t pitch = size_t(width) * 4;
  uint8_t* pixels = Bitmap_GetPixels(target);
  rowPointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!rowPointers) {
    Error_Set("Out of Memory");
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  for (png_uint_32 y = 0; y < height; ++y) rowPointers[y] = pixels + pitch * y;
  png_read_image(png, rowPointers);
  png_read_end(png, end);
  std::free(rowPointers);
  png_destroy_read_struct(&png, &info, &end);
  return true;
}

Bitmap* Image_DecodePng(const void* data, int64_t size) {
  int32_t width = 0;
  int32_t height = 0;
  if (!Image_ReadSize(data, size, IMAGE_PNG, &width, &height)) return nullptr;
  Bitmap* bitmap = Bitmap_Create(BITMAP_FORMAT_8888, width, height, 0);
  if (!bitmap) {
    Error_Set("Out of Memory");
    return nullptr;
  }
  if (!Image_DecodeInto(data, size, IMAGE_PNG, bitmap)) {
    Bitmap_Free(bitmap);
    return nullptr;
  }
  return bitmap;
}

bool Image_ProbePng(const void* data, int64_t size, int32_t* width, int32_t* height) {
  if (!data || size < 0) return false;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  if (!Start(&png, &info, &end)) return false;
  MemoryReader reader{static_cast<const uint8_t*>(data), size_t(size), 0, true};
  png_set_read_fn(png, &reader, ReadFromMemory);

  uint8_t* volatile row = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(row);
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (!SizeFits(w, h)) {
    Error_Set("Image Too Large");
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  // The whole stream is read, one row at a time, so a damaged image is
  // refused here as the decoder would refuse it.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row = static_cast<uint8_t*>(std::malloc(png_get_rowbytes(png, info)));
  if (!row) {
    Error_Set("Out of Memory");
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, row, nullptr);
  }
  png_read_end(png, end);
  std::free(row);
  png_destroy_read_struct(&png, &info, &end);
  if (width) *width = int32_t(w);
  if (height) *height = int32_t(h);
  return true;
}
