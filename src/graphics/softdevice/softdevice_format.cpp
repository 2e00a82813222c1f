// Pixel format conversions of SoftDevice: canonical 32-bit ARGB to and from
// the texture, back-buffer and presentation formats.
#include <cstring>

#include "graphics/softdevice/softdevice_internal.h"

namespace {

// Narrowing rounds to nearest; widening replicates the top bits.
inline uint32_t Narrow(uint32_t c, uint32_t max) { return (c * max + 127) / 255; }
inline uint32_t Widen4(uint32_t n) { return n * 17; }
inline uint32_t Widen5(uint32_t n) { return (n << 3) | (n >> 2); }
inline uint32_t Widen6(uint32_t n) { return (n << 2) | (n >> 4); }

// Rows in caller memory need not be aligned: loads and stores go through
// memcpy (one instruction each on x86-64).
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

bool SoftFormatIs16(uint32_t format) {
  return format == SD_FMT_R5G6B5 || format == SD_FMT_A4R4G4B4 || format == SD_FMT_A8L8;
}

bool SoftFormatHasAlpha(uint32_t format) {
  return format == SD_FMT_A8R8G8B8 || format == SD_FMT_A4R4G4B4 || format == SD_FMT_A8L8 ||
         format == SD_FMT_A8B8G8R8;
}

int32_t SoftDevice_FormatBytes(uint32_t format) {
  switch (format) {
    case SD_FMT_A8R8G8B8:
    case SD_FMT_X8R8G8B8:
    case SD_FMT_A8B8G8R8:
    case SD_FMT_X8B8G8R8:
    case SD_FMT_D24S8:
      return 4;
    case SD_FMT_R5G6B5:
    case SD_FMT_A4R4G4B4:
    case SD_FMT_A8L8:
      return 2;
    default:
      return 0;
  }
}

uint32_t SoftPack(uint32_t argb, uint32_t format) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  switch (format) {
    case SD_FMT_A8R8G8B8:
      return argb;
    case SD_FMT_X8R8G8B8:
      return argb | 0xFF000000u;
    case SD_FMT_A8B8G8R8:
      return (a << 24) | (b << 16) | (g << 8) | r;
    case SD_FMT_X8B8G8R8:
      return 0xFF000000u | (b << 16) | (g << 8) | r;
    case SD_FMT_R5G6B5:
      return (Narrow(r, 31) << 11) | (Narrow(g, 63) << 5) | Narrow(b, 31);
    case SD_FMT_A4R4G4B4:
      return (Narrow(a, 15) << 12) | (Narrow(r, 15) << 8) | (Narrow(g, 15) << 4) | Narrow(b, 15);
    case SD_FMT_A8L8:
      // Luminance from the red channel: A8L8 pixels are held with equal red,
      // green and blue.
      return (a << 8) | r;
    default:
      return argb;
  }
}

uint32_t SoftUnpack(uint32_t bits, uint32_t format) {
  switch (format) {
    case SD_FMT_A8R8G8B8:
      return bits;
    case SD_FMT_X8R8G8B8:
      return bits | 0xFF000000u;
    case SD_FMT_A8B8G8R8:
      return (bits & 0xFF00FF00u) | ((bits >> 16) & 255) | ((bits & 255) << 16);
    case SD_FMT_X8B8G8R8:
      return 0xFF000000u | ((bits >> 16) & 255) | (bits & 0xFF00u) | ((bits & 255) << 16);
    case SD_FMT_R5G6B5:
      return 0xFF000000u | (Widen5((bits >> 11) & 31) << 16) | (Widen6((bits >> 5) & 63) << 8) |
             Widen5(bits & 31);
    case SD_FMT_A4R4G4B4:
      return (Widen4((bits >> 12) & 15) << 24) | (Widen4((bits >> 8) & 15) << 16) |
             (Widen4((bits >> 4) & 15) << 8) | Widen4(bits & 15);
    case SD_FMT_A8L8: {
      uint32_t l = bits & 255;
      return ((bits & 0xFF00u) << 16) | (l << 16) | (l << 8) | l;
    }
    default:
      return bits;
  }
}

uint32_t SoftQuantise(uint32_t argb, uint32_t format) {
  if (!SoftFormatIs16(format)) return argb;
  return SoftUnpack(SoftPack(argb, format), format);
}

void SoftPackRow(const uint32_t* source, void* destination, int32_t count, uint32_t format) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (SoftDevice_FormatBytes(format) == 4) {
    if (format == SD_FMT_A8R8G8B8) {
      std::memcpy(out, source, size_t(count) * 4);
      return;
    }
    for (int32_t i = 0; i < count; ++i) Store32(out + 4 * i, SoftPack(source[i], format));
    return;
  }
  for (int32_t i = 0; i < count; ++i) Store16(out + 2 * i, uint16_t(SoftPack(source[i], format)));
}

void SoftUnpackRow(const void* source, uint32_t* destination, int32_t count, uint32_t format) {
  const uint8_t* in = static_cast<const uint8_t*>(source);
  if (SoftDevice_FormatBytes(format) == 4) {
    if (format == SD_FMT_A8R8G8B8) {
      std::memcpy(destination, in, size_t(count) * 4);
      return;
    }
    for (int32_t i = 0; i < count; ++i) destination[i] = SoftUnpack(Load32(in + 4 * i), format);
    return;
  }
  for (int32_t i = 0; i < count; ++i) destination[i] = SoftUnpack(Load16(in + 2 * i), format);
}

void SoftQuantiseRow(uint32_t* pixels, int32_t count, uint32_t format) {
  if (!SoftFormatIs16(format)) return;
  for (int32_t i = 0; i < count; ++i) pixels[i] = SoftUnpack(SoftPack(pixels[i], format), format);
}
