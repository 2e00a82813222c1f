// Pixel arithmetic shared by the raster's sampling, blending and span
// loops: channel products and blends two channels at a time, and the
// processor's vector units.
//
// softdevice_pixel.h, softdevice_sample.h and softdevice_blend.h are parts
// of the span loops' unit: softdevice_raster.cpp alone includes them, so
// that what the loops call per pixel and per span inlines there. Their
// names have internal linkage.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define SOFT_AVX2 1
#endif

#include "graphics/softdevice/softdevice_internal.h"

namespace raster_internal {
namespace {

// Two channels at once: (x * a + y * (255 - a)) / 255 rounded, x and y the
// 0x00FF00FF lanes.
inline uint32_t Lerp255Lanes(uint32_t x, uint32_t y, uint32_t a) {
  uint32_t t = x * a + y * (255 - a) + 0x00800080u;
  return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

inline uint32_t Mul255Lanes(uint32_t x, uint32_t a) {
  uint32_t t = x * a + 0x00800080u;
  return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Per-channel product of two ARGB colours, each channel x * y / 255 rounded.
inline uint32_t ModulateColour(uint32_t a, uint32_t b) {
  return (SoftMul255(a >> 24, b >> 24) << 24) | (SoftMul255((a >> 16) & 255, (b >> 16) & 255) << 16) |
         (SoftMul255((a >> 8) & 255, (b >> 8) & 255) << 8) | SoftMul255(a & 255, b & 255);
}

// Saturating per-lane add of two 0x00FF00FF lane sets.
inline uint32_t AddSatLanes(uint32_t x, uint32_t y) {
  uint32_t t = x + y;                       // each lane up to 0x1FE
  uint32_t over = (t >> 8) & 0x00010001u;   // lanes that passed 255
  return (t | (over * 255)) & 0x00FF00FFu;
}

// Set by tests: every draw takes the plain per-pixel path (no fast paths,
// no vector loops), the reference the fast paths must match byte for byte.
bool g_reference = false;

#if defined(SOFT_AVX2)
// Whether the processor has AVX2 (asked once, at run time).
bool HaveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}
#endif

#if defined(__SSE2__)
// Four pixels' bytes x -> (x * factor + add) / 255, rounded as SoftMul255
// rounds: factor and add per 16-bit lane (one pixel's four channels twice),
// x * factor + add within 16 bits.
inline __m128i MulAddDiv255(__m128i pixels, __m128i factor, __m128i add) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), factor), add);
  __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), factor), add);
  lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
  hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
  return _mm_packus_epi16(lo, hi);
}
#endif

}  // namespace
}  // namespace raster_internal
