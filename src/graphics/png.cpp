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

Bitmap* Image_DecodePng(const void* data, int64_t size) {
  if (!data || size < 0) return nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  if (!Start(&png, &info, &end)) return nullptr;
  MemoryReader reader{static_cast<const uint8_t*>(data), size_t(size), 0, true};
  png_set_read_fn(png, &reader, ReadFromMemory);

  uint8_t* volatile rows = nullptr;
  png_bytep* volatile rowPointers = nullptr;
  Bitmap* volatile bitmap = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    std::free(rowPointers);
    Bitmap_Free(bitmap);
    png_destroy_read_struct(&png, &info, &end);
    return nullptr;
  }

  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  // Grey and grey with alpha become RGB, so every row holds three or four
  // bytes a pixel.
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colourType = png_get_color_type(png, info);
  const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
  if (!SizeFits(width, height) || png_get_bit_depth(png, info) != 8 ||
      (colourType != PNG_COLOR_TYPE_RGB_ALPHA && colourType != PNG_COLOR_TYPE_RGB) ||
      png_get_rowbytes(png, info) != size_t(width) * channels) {
    if (SizeFits(width, height)) {
      Error_Set("PNG Error : unsupported pixel layout");
    } else {
      Error_Set("Image Too Large");
    }
    png_destroy_read_struct(&png, &info, &end);
    return nullptr;
  }

  const size_t pitch = size_t(width) * channels;
  rows = static_cast<uint8_t*>(std::malloc(pitch * height));
  rowPointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  bitmap = Bitmap_Create(BITMAP_FORMAT_8888, int32_t(width), int32_t(height), 0);
  if (!rows || !rowPointers || !bitmap) {
    Error_Set("Out of Memory");
    std::free(rows);
    std::free(rowPointers);
    Bitmap_Free(bitmap);
    png_destroy_read_struct(&png, &info, &end);
    return nullptr;
  }
  for (png_uint_32 y = 0; y < height; ++y) rowPointers[y] = rows + pitch * y;
  png_read_image(png, rowPointers);
  png_read_end(png, end);

  Bitmap* out = bitmap;
  uint32_t* pixel = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(out));
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* p = rows + pitch * y;
    for (png_uint_32 x = 0; x < width; ++x, p += channels) {
      uint32_t alpha = channels == 4 ? p[3] : 255;
      *pixel++ = alpha << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  }
  std::free(rows);
  std::free(rowPointers);
  png_destroy_read_struct(&png, &info, &end);
  return out;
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
