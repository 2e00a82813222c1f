// Image decoding: PNG bytes held in memory become 0x8888 bitmaps, and their
// size can be read without keeping the pixels. Only PNG is decodable; the
// other image types are named (for file extensions) but refused.
#pragma once

#include <cstdint>

struct Bitmap;

// Image types.
constexpr int32_t IMAGE_PNG = 0;
constexpr int32_t IMAGE_JPG = 1;
constexpr int32_t IMAGE_TGA = 2;

// "png", "jpg", "tga" for types 0..2; null for any other type.
const char* Image_TypeName(int32_t type);

// A new bitmap (format 0x8888, scale shift 0, one block freed with
// Bitmap_Free) decoded from the bytes, or null. Null data, a negative size
// or a type other than PNG gives null without looking at the data.
[[nodiscard]] Bitmap* Image_Decode(const void* data, int64_t size, int32_t type);

// Writes the image's width and height and returns true when the bytes hold
// a whole, valid image of a size that decodes. Null data or a type other
// than PNG gives false.
[[nodiscard]] bool Image_Probe(const void* data, int64_t size, int32_t type, int32_t* width, int32_t* height);

// The image's width and height read from its header alone: no pixel is
// inflated, so what a decode will take (Bitmap_BlockSize) can be counted
// before it starts. False for data that do not begin as a PNG, a type other
// than PNG, or a size that does not decode ("Image Too Large"); the stream
// after the header is not checked.
[[nodiscard]] bool Image_ReadSize(const void* data, int64_t size, int32_t type, int32_t* width, int32_t* height);

// Decodes into a 0x8888 bitmap the caller made at the image's size (with
// Bitmap_Create or Bitmap_Place): the rows are decoded straight into its
// pixels, so the image is held once. False, with the last error set and
// the pixels undefined, for a stream the decoder refuses or a bitmap of
// another size or format.
[[nodiscard]] bool Image_DecodeInto(const void* data, int64_t size, int32_t type, Bitmap* target);

// PNG: palette, grey and low bit depths are expanded to RGB, transparency
// to an alpha channel and 16-bit samples cut to their high bytes. An image
// whose width or height does not fit 16 bits, or whose pixels would not fit
// one block, is refused; so is a damaged or truncated stream. A refusal
// leaves the last error set ("PNG Error : <libpng's reason>" or "Image Too
// Large") and nothing allocated. The decoder reads the size first and then
// the rows straight into the bitmap it returns.
[[nodiscard]] Bitmap* Image_DecodePng(const void* data, int64_t size);
[[nodiscard]] bool Image_ProbePng(const void* data, int64_t size, int32_t* width, int32_t* height);
