// Texture sampling of spans and the texture stage: texel addressing,
// point and bilinear sampling, the tint of texels by a colour, and the
// stage's arguments and operations on one pixel. A part of the span loops'
// unit (see softdevice_pixel.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/softdevice/softdevice_pipe.h"
#include "graphics/softdevice/softdevice_pixel.h"

namespace raster_internal {
namespace {

// A texel index under an address mode.
inline int32_t Address(int64_t i, int32_t size, uint32_t mode) {
  if (uint64_t(i) < uint64_t(size)) return int32_t(i);
  if (mode == SD_ADDRESS_WRAP) {
    int64_t m = i % size;
    return int32_t(m < 0 ? m + size : m);
  }
  if (mode == SD_ADDRESS_MIRROR) {
    int64_t period = int64_t(size) * 2;
    int64_t m = i % period;
    if (m < 0) m += period;
    return int32_t(m < size ? m : period - 1 - m);
  }
  return i < 0 ? 0 : size - 1;
}

#if defined(SOFT_AVX2)
// The tint below eight pixels at a time where the processor has AVX2; the
// division by 255 as (t * 257) >> 16, equal to (t + (t >> 8)) >> 8 for every
// 16-bit t. Returns how many pixels it did (a multiple of 8).
__attribute__((target("avx2"))) int32_t ModulateAvx2(const uint32_t* texels, uint32_t colour, uint32_t* out,
                                                     int32_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tint = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(colour)), zero);
  const __m256i c128 = _mm256_set1_epi16(128);
  const __m256i c257 = _mm256_set1_epi16(257);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), tint), c128);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), tint), c128);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_packus_epi16(_mm256_mulhi_epu16(lo, c257), _mm256_mulhi_epu16(hi, c257)));
  }
  return i;
}
#endif

// out[i] = ModulateColour(texels[i], colour): the tint of a span of texels
// by one colour, four (or eight) pixels at a time where SSE2 (AVX2) is there.
void ModulateSpan(const uint32_t* texels, uint32_t colour, uint32_t* out, int32_t n) {
  int32_t i = 0;
#if defined(SOFT_AVX2)
  if (n >= 8 && !g_reference && HaveAvx2()) i = ModulateAvx2(texels, colour, out, n);
#endif
#if defined(__SSE2__)
  if (!g_reference) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tint = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour)), zero);
    const __m128i c128 = _mm_set1_epi16(128);
    for (; i + 4 <= n; i += 4) {
      // x * y + 128 fits 16 bits for bytes x, y.
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), MulAddDiv255(t, tint, c128));
    }
  }
#endif
  for (; i < n; ++i) out[i] = ModulateColour(texels[i], colour);
}

// out[i] = ModulateColour(a[i], b[i]) (texels by shaded colours).
void ModulateSpans(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  if (!g_reference) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    for (; i + 4 <= n; i += 4) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero)), c128);
      __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero)), c128);
      lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
      hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; i < n; ++i) out[i] = ModulateColour(a[i], b[i]);
}

// The bilinear step at a fraction of one half: the per-channel average
// rounded down (the same as LerpTexel(a, b, 128)).
inline uint32_t HalfTexel(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1); }

// Bilinear step between two texels, fraction f of 0..255 (of 256).
inline uint32_t LerpTexel(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// ---------------------------------------------------------------------------
// Texture sampling of a span. U, V: texel coordinates in 16.16 at the first
// pixel; dU, dV: steps per pixel. Returns the texels (possibly straight from
// the texture).

const uint32_t* SamplePoint(const Pipe& p, int64_t U, int64_t dU, int64_t V, int64_t dV, int32_t n, uint32_t* out) {
  const uint32_t* tex = p.texels;
  const int32_t tw = p.tw, th = p.th;
  int64_t lastU = U + dU * (n - 1);
  bool uInside = (U >> 16) >= 0 && (U >> 16) < tw && (lastU >> 16) >= 0 && (lastU >> 16) < tw;
  if (dV == 0) {
    const uint32_t* row = tex + size_t(Address(V >> 16, th, p.addressV)) * p.texelStride;
    if (uInside) {
      if (dU == 65536) return row + (U >> 16);
      int32_t i = 0;
      if (dU == -65536 && !g_reference) {
        // Mirrored at natural scale: the texels backwards.
        const uint32_t* from = row + (U >> 16);
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) {
          __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from - i - 3));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi32(t, _MM_SHUFFLE(0, 1, 2, 3)));
        }
#endif
        for (; i < n; ++i) out[i] = from[-i];
        return out;
      }
      for (; i < n; ++i, U += dU) out[i] = row[U >> 16];
    } else if (dU == 65536) {
      // Natural scale beyond the edge (repeats, clamps): whole stretches of
      // the row at a time.
      for (int32_t i = 0; i < n;) {
        int64_t texel = U >> 16;
        int32_t x = Address(texel, tw, p.addressU);
        bool inside = texel >= 0 && texel < tw;
        int32_t k = 1;
        if (inside || p.addressU == SD_ADDRESS_WRAP) k = std::min(n - i, tw - x);
        if (inside || p.addressU == SD_ADDRESS_WRAP) {
          std::memcpy(out + i, row + x, size_t(k) * 4);
        } else if (p.addressU != SD_ADDRESS_MIRROR && !g_reference) {
          // Clamped: the pixels left of the texture all take its first
          // texel, those right of it its last.
          k = texel < 0 ? int32_t(std::min<int64_t>(n - i, -texel)) : n - i;
          std::fill_n(out + i, k, row[x]);
        } else {
          // Mirrored texels outside the texture one at a time.
          out[i] = row[x];
        }
        i += k;
        U += int64_t(k) * 65536;
      }
    } else {
      for (int32_t i = 0; i < n; ++i, U += dU) out[i] = row[Address(U >> 16, tw, p.addressU)];
    }
    return out;
  }
  for (int32_t i = 0; i < n; ++i, U += dU, V += dV) {
    out[i] = tex[size_t(Address(V >> 16, th, p.addressV)) * p.texelStride + Address(U >> 16, tw, p.addressU)];
  }
  return out;
}

const uint32_t* SampleLinear(const Pipe& p, int64_t U, int64_t dU, int64_t V, int64_t dV, int32_t n, uint32_t* out) {
  const uint32_t* tex = p.texels;
  const int32_t tw = p.tw, th = p.th;
  U -= 32768;  // texel centres lie at half-texel positions
  V -= 32768;
  if (dV == 0) {
    // One pair of texel rows for the whole span; columns need an address
    // mode only near the texture's edges.
    int64_t iv = V >> 16;
    const uint32_t* r0 = tex + size_t(Address(iv, th, p.addressV)) * p.texelStride;
    const uint32_t* r1 = tex + size_t(Address(iv + 1, th, p.addressV)) * p.texelStride;
    uint32_t fv = uint32_t(V >> 8) & 255;
    const uint64_t inner = uint64_t(tw - 1);
    auto sample = [&](int64_t u) {
      int64_t iu = u >> 16;
      uint32_t fu = uint32_t(u >> 8) & 255;
      int32_t x0, x1;
      if (uint64_t(iu) < inner) {
        x0 = int32_t(iu);
        x1 = x0 + 1;
      } else {
        x0 = Address(iu, tw, p.addressU);
        x1 = Address(iu + 1, tw, p.addressU);
      }
      uint32_t top = LerpTexel(r0[x0], r0[x1], fu);
      uint32_t bottom = LerpTexel(r1[x0], r1[x1], fu);
      return LerpTexel(top, bottom, fv);
    };
    if (dU == 65536 && ((U >> 8) & 255) == 0 && fv == 0 && !g_reference) {
      // At natural scale with every pixel centre on a texel centre (the
      // glyphs of texts): each weight is 0, each sample its texel.
      const int64_t iu = U >> 16;
      if (iu >= 0 && iu + n <= tw) return r0 + iu;
    }
    int32_t i = 0;
    if (dU == 2 * 65536 && (U & 0xFFFF) == 0x8000 && fv == 128) {
      // Pixels left of the texture's first texel pair go the general way.
      for (; i < n && (U >> 16) < 0; ++i, U += dU) out[i] = sample(U);
      // Halving at texel-aligned positions (a double-density bitmap at its
      // logical size): every weight is one half, so each pixel is the
      // average of four texels, rounded down at each step as above.
#if defined(__SSE2__)
      const __m128i low = _mm_set1_epi32(int32_t(0xFEFEFEFEu));
      auto average = [&](__m128i x, __m128i y) {
        return _mm_add_epi32(_mm_and_si128(x, y), _mm_srli_epi32(_mm_and_si128(_mm_xor_si128(x, y), low), 1));
      };
      for (; i + 4 <= n; i += 4, U += 4 * dU) {
        int64_t iu = U >> 16;
        if (iu < 0 || iu + 8 > tw) break;
        __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + iu));
        __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + iu + 4));
        __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + iu));
        __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + iu + 4));
        auto even = [](__m128i x, __m128i y) {
          return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
        };
        auto odd = [](__m128i x, __m128i y) {
          return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
        };
        __m128i top = average(even(a0, a1), odd(a0, a1));
        __m128i bottom = average(even(b0, b1), odd(b0, b1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), average(top, bottom));
      }
#endif
      for (; i < n; ++i, U += dU) {
        int64_t iu = U >> 16;
        if (uint64_t(iu) >= inner) break;
        out[i] = HalfTexel(HalfTexel(r0[iu], r0[iu + 1]), HalfTexel(r1[iu], r1[iu + 1]));
      }
    }
    for (; i < n; ++i, U += dU) out[i] = sample(U);
    return out;
  }
  for (int32_t i = 0; i < n; ++i, U += dU, V += dV) {
    int64_t iu = U >> 16, iv = V >> 16;
    uint32_t fu = uint32_t(U >> 8) & 255, fv = uint32_t(V >> 8) & 255;
    int32_t x0 = Address(iu, tw, p.addressU), x1 = Address(iu + 1, tw, p.addressU);
    const uint32_t* r0 = tex + size_t(Address(iv, th, p.addressV)) * p.texelStride;
    const uint32_t* r1 = tex + size_t(Address(iv + 1, th, p.addressV)) * p.texelStride;
    uint32_t top = LerpTexel(r0[x0], r0[x1], fu);
    uint32_t bottom = LerpTexel(r1[x0], r1[x1], fu);
    out[i] = LerpTexel(top, bottom, fv);
  }
  return out;
}

// One texture-stage argument / operation on one pixel (the general path).
inline uint32_t StageArg(const Pipe& p, uint32_t arg, uint32_t texel, uint32_t diffuse) {
  switch (arg) {
    case SD_TA_TEXTURE: return texel;
    case SD_TA_TFACTOR: return p.textureFactor;
    default: return diffuse;
  }
}

inline uint32_t StageOp(uint32_t op, uint32_t a, uint32_t b) {
  switch (op) {
    case SD_TOP_SELECTARG1: return a;
    case SD_TOP_SELECTARG2: return b;
    case SD_TOP_MODULATE: return ModulateColour(a, b);
    case SD_TOP_MODULATE2X: {
      uint32_t m = ModulateColour(a, b);
      uint32_t lanes0 = AddSatLanes(m & 0x00FF00FFu, m & 0x00FF00FFu);
      uint32_t lanes1 = AddSatLanes((m >> 8) & 0x00FF00FFu, (m >> 8) & 0x00FF00FFu);
      return lanes0 | (lanes1 << 8);
    }
    case SD_TOP_ADD: {
      uint32_t lanes0 = AddSatLanes(a & 0x00FF00FFu, b & 0x00FF00FFu);
      uint32_t lanes1 = AddSatLanes((a >> 8) & 0x00FF00FFu, (b >> 8) & 0x00FF00FFu);
      return lanes0 | (lanes1 << 8);
    }
    default: return a;
  }
}

inline uint32_t StagePixel(const Pipe& p, uint32_t texel, uint32_t diffuse) {
  uint32_t colour = StageOp(p.colourOp, StageArg(p, p.colourArg1, texel, diffuse), StageArg(p, p.colourArg2, texel, diffuse));
  uint32_t alpha = StageOp(p.alphaOp, StageArg(p, p.alphaArg1, texel, diffuse), StageArg(p, p.alphaArg2, texel, diffuse));
  return (colour & 0x00FFFFFFu) | (alpha & 0xFF000000u);
}

}  // namespace
}  // namespace raster_internal
