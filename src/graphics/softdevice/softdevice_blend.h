// Blending: the output merger's loops over spans of pixels (replace,
// alpha, additive, multiplicative, any factors; through the alpha and
// stencil tests and clip masks), scalar, SSE2 and AVX2. A part of the span
// loops' unit (see softdevice_pixel.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/softdevice/softdevice_pipe.h"
#include "graphics/softdevice/softdevice_pixel.h"

namespace raster_internal {
namespace {

inline bool Compare(uint32_t func, uint32_t a, uint32_t b) {
  switch (func) {
    case SD_CMP_NEVER: return false;
    case SD_CMP_LESS: return a < b;
    case SD_CMP_EQUAL: return a == b;
    case SD_CMP_LESSEQUAL: return a <= b;
    case SD_CMP_GREATER: return a > b;
    case SD_CMP_NOTEQUAL: return a != b;
    case SD_CMP_GREATEREQUAL: return a >= b;
    default: return true;
  }
}

inline uint32_t StencilOp(uint32_t op, uint32_t value, uint32_t reference) {
  switch (op) {
    case SD_STENCILOP_ZERO: return 0;
    case SD_STENCILOP_REPLACE: return reference & 255;
    case SD_STENCILOP_INCRSAT: return value < 255 ? value + 1 : 255;
    case SD_STENCILOP_DECRSAT: return value > 0 ? value - 1 : 0;
    case SD_STENCILOP_INVERT: return ~value & 255;
    case SD_STENCILOP_INCR: return (value + 1) & 255;
    case SD_STENCILOP_DECR: return (value - 1) & 255;
    default: return value;
  }
}

// ---------------------------------------------------------------------------
// Blending of one pixel with any factors (the general path).

inline uint32_t Factor(uint32_t factor, bool alphaChannel, uint32_t sc, uint32_t sa, uint32_t dc, uint32_t da) {
  switch (factor) {
    case SD_BLEND_ZERO: return 0;
    case SD_BLEND_ONE: return 255;
    case SD_BLEND_SRCCOLOR: return alphaChannel ? sa : sc;
    case SD_BLEND_INVSRCCOLOR: return 255 - (alphaChannel ? sa : sc);
    case SD_BLEND_SRCALPHA: return sa;
    case SD_BLEND_INVSRCALPHA: return 255 - sa;
    case SD_BLEND_DESTALPHA: return da;
    case SD_BLEND_INVDESTALPHA: return 255 - da;
    case SD_BLEND_DESTCOLOR: return alphaChannel ? da : dc;
    case SD_BLEND_INVDESTCOLOR: return 255 - (alphaChannel ? da : dc);
    case SD_BLEND_SRCALPHASAT: return alphaChannel ? 255 : std::min(sa, 255 - da);
    default: return 0;
  }
}

inline uint32_t Combine(uint32_t op, uint32_t s, uint32_t f, uint32_t d, uint32_t g) {
  switch (op) {
    case SD_BLENDOP_SUBTRACT: {
      int32_t t = int32_t(s * f) - int32_t(d * g);
      return t <= 0 ? 0 : uint32_t(t + 127) / 255;
    }
    case SD_BLENDOP_REVSUBTRACT: {
      int32_t t = int32_t(d * g) - int32_t(s * f);
      return t <= 0 ? 0 : uint32_t(t + 127) / 255;
    }
    case SD_BLENDOP_MIN: return std::min(s, d);
    case SD_BLENDOP_MAX: return std::max(s, d);
    default: return std::min<uint32_t>(255, (s * f + d * g + 127) / 255);
  }
}

uint32_t BlendPixel(const Pipe& p, uint32_t s, uint32_t d) {
  uint32_t sa = s >> 24, da = p.targetAlpha ? d >> 24 : 255;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
    uint32_t f = Factor(p.srcBlend, false, sc, sa, dc, da), g = Factor(p.destBlend, false, sc, sa, dc, da);
    out |= Combine(p.blendOp, sc, f, dc, g) << shift;
  }
  uint32_t f = Factor(p.srcBlendAlpha, true, sa, sa, da, da), g = Factor(p.destBlendAlpha, true, sa, sa, da, da);
  out |= Combine(p.blendOpAlpha, sa, f, d >> 24, g) << 24;
  return out;
}

// ---------------------------------------------------------------------------
// Output merger loops. FLAT: one source colour for the whole span.

// The vector loops below take whole blocks of pixels (eight with AVX2, four
// with SSE2). A span that is not a whole number of blocks ends with one block
// laid over the last pixels, overlapping the block before it; the target
// pixels of that last block are read before anything is written, so every
// pixel is merged once, from what the target held, and the overlapped pixels
// are written twice with the same value. Short rows (a dozen pixels) so take
// two blocks instead of one block and a tail pixel by pixel.

// One pixel of the alpha blend: c over x (the scalar form of every alpha
// loop below).
inline uint32_t AlphaOverPixel(uint32_t c, uint32_t x) {
  uint32_t a = c >> 24;
  if (a == 255) return c;
  if (a == 0) return x;
  return Lerp255Lanes(c & 0x00FF00FFu, x & 0x00FF00FFu, a) |
         (Lerp255Lanes((c >> 8) & 0x00FF00FFu, (x >> 8) & 0x00FF00FFu, a) << 8);
}

#if defined(__SSE2__)
inline __m128i LoadSse2(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreSse2(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four texels for the pixels i..i+3 of a span, forwards or mirrored.
template <bool REVERSE>
inline __m128i TexelsSse2(const uint32_t* s, int32_t i) {
  if (!REVERSE) return LoadSse2(s + i);
  return _mm_shuffle_epi32(LoadSse2(s - i - 3), _MM_SHUFFLE(0, 1, 2, 3));
}

inline __m128i Div255Sse2(__m128i t) { return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8); }

// Four source pixels (bytes widened: slo, shi) over four target pixels.
inline __m128i OverSse2(__m128i slo, __m128i shi, __m128i dst) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i c128 = _mm_set1_epi16(128);
  __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
  __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
  __m128i lo = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(slo, alo), _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(c255, alo))),
      c128);
  __m128i hi = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(shi, ahi), _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(c255, ahi))),
      c128);
  return _mm_packus_epi16(Div255Sse2(lo), Div255Sse2(hi));
}

inline bool AllAlphaSse2(__m128i v, uint32_t alpha) {
  const __m128i mask = _mm_set1_epi32(int32_t(0xFF000000u));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, mask), _mm_set1_epi32(int32_t(alpha)))) == 0xFFFF;
}

// One block of four pixels of the alpha loops below (texels over the
// target, tinted when TINTED; tint: the colour's bytes widened); the target
// is read only when the block needs it, or taken from preloaded.
template <bool REVERSE, bool TINTED>
inline void AlphaBlockSse2(uint32_t* d, const uint32_t* s, int32_t i, __m128i tint, const __m128i* preloaded) {
  const __m128i zero = _mm_setzero_si128();
  __m128i t = TexelsSse2<REVERSE>(s, i);
  if (AllAlphaSse2(t, 0)) return;
  __m128i slo = _mm_unpacklo_epi8(t, zero), shi = _mm_unpackhi_epi8(t, zero);
  if (TINTED) {
    const __m128i c128 = _mm_set1_epi16(128);
    slo = Div255Sse2(_mm_add_epi16(_mm_mullo_epi16(slo, tint), c128));
    shi = Div255Sse2(_mm_add_epi16(_mm_mullo_epi16(shi, tint), c128));
    t = _mm_packus_epi16(slo, shi);
    if (AllAlphaSse2(t, 0)) return;
  }
  if (AllAlphaSse2(t, 0xFF000000u)) {
    StoreSse2(d + i, t);
    return;
  }
  __m128i dst = preloaded ? *preloaded : LoadSse2(d + i);
  StoreSse2(d + i, OverSse2(slo, shi, dst));
}
#endif

#if defined(SOFT_AVX2)
// Eight pixels at a time where the processor has AVX2 (chosen at run time);
// the same arithmetic as the SSE2 and scalar loops.

// The loops' bodies are inlined where they are used (SOFT_AVX2_BODY): in
// the span functions below and in the row loops of whole rectangles, where
// their constants are set up once for every row.
#define SOFT_AVX2_BODY __attribute__((target("avx2"), always_inline)) inline

// One colour over a span of at least eight pixels, 32 per step while it lasts.
SOFT_AVX2_BODY void FillBodyAvx2(uint32_t* d, __m256i colour, int32_t n) {
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), colour);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 8), colour);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 16), colour);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 24), colour);
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), colour);
  if (i < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 8), colour);
}

__attribute__((target("avx2"))) void FillAvx2(uint32_t* d, uint32_t c, int32_t n) {
  FillBodyAvx2(d, _mm256_set1_epi32(int32_t(c)), n);
}
#endif

// Spans of one colour.
inline void FillSpan(uint32_t* d, uint32_t c, int32_t n) {
#if defined(SOFT_AVX2)
  if (n >= 8 && !g_reference && HaveAvx2()) {
    FillAvx2(d, c, n);
    return;
  }
#endif
  std::fill_n(d, n, c);
}

template <bool FLAT>
void MergeReplace(uint32_t* d, const uint32_t* s, uint32_t c, int32_t n) {
  if (FLAT) FillSpan(d, c, n);
  else std::memcpy(d, s, size_t(n) * 4);
}

#if defined(SOFT_AVX2)
// (x + 128) / 255 rounded as (t + (t >> 8)) >> 8 with t = x + 128, in one
// multiply: for every 16-bit t that equals (t * 257) >> 16.
__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i t) {
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

__attribute__((target("avx2"))) inline __m256i LoadAvx2(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void StoreAvx2(uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Eight texels for the pixels i..i+7 of a span: s[i..i+7], or mirrored
// (REVERSE) s[-i], s[-i-1], ... s[-i-7].
template <bool REVERSE>
__attribute__((target("avx2"))) inline __m256i TexelsAvx2(const uint32_t* s, int32_t i) {
  if (!REVERSE) return LoadAvx2(s + i);
  return _mm256_permutevar8x32_epi32(LoadAvx2(s - i - 7), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// Eight source pixels (their bytes widened: slo, shi) blended over eight
// target pixels by the source's alpha.
__attribute__((target("avx2"))) inline __m256i OverAvx2(__m256i slo, __m256i shi, __m256i dst) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i c128 = _mm256_set1_epi16(128);
  __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF);
  __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF);
  __m256i lo = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(slo, alo),
                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), _mm256_sub_epi16(c255, alo))),
      c128);
  __m256i hi = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(shi, ahi),
                       _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), _mm256_sub_epi16(c255, ahi))),
      c128);
  return _mm256_packus_epi16(Div255Avx2(lo), Div255Avx2(hi));
}

// True when every pixel of v has the alpha given (0 or 0xFF000000).
__attribute__((target("avx2"))) inline bool AllAlphaAvx2(__m256i v, uint32_t alpha) {
  const __m256i mask = _mm256_set1_epi32(int32_t(0xFF000000u));
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(v, mask), _mm256_set1_epi32(int32_t(alpha)))) == -1;
}

// The constants of one colour c of alpha a blended over the target: c * a +
// 128 and 255 - a in each 16-bit lane.
SOFT_AVX2_BODY void FlatConstantsAvx2(uint32_t c, uint32_t a, __m256i& add, __m256i& inverse) {
  const __m256i source = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(c)), _mm256_setzero_si256());
  add = _mm256_add_epi16(_mm256_mullo_epi16(source, _mm256_set1_epi16(int16_t(a))), _mm256_set1_epi16(128));
  inverse = _mm256_set1_epi16(int16_t(255 - a));
}

// One colour (its constants as above; alpha not 0, not 255) over a span of
// at least eight pixels.
SOFT_AVX2_BODY void AlphaFlatBodyAvx2(uint32_t* d, __m256i add, __m256i inverse, int32_t n) {
  const __m256i zero = _mm256_setzero_si256();
  auto blend = [&](__m256i dst) __attribute__((target("avx2"))) {
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), inverse), add);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), inverse), add);
    return _mm256_packus_epi16(Div255Avx2(lo), Div255Avx2(hi));
  };
  const int32_t last = n - 8;
  const __m256i tail = LoadAvx2(d + last);
  for (int32_t i = 0; i < last; i += 8) StoreAvx2(d + i, blend(LoadAvx2(d + i)));
  StoreAvx2(d + last, blend(tail));
}

__attribute__((target("avx2"))) void AlphaFlatAvx2(uint32_t* d, uint32_t c, uint32_t a, int32_t n) {
  __m256i add, inverse;
  FlatConstantsAvx2(c, a, add, inverse);
  AlphaFlatBodyAvx2(d, add, inverse, n);
}

// Texels (mirrored: REVERSE) blended over a span of at least eight pixels
// by their own alpha; blocks wholly opaque are copied, blocks wholly
// transparent left alone, without reading the target.
template <bool REVERSE>
SOFT_AVX2_BODY void AlphaPixelsBodyAvx2(uint32_t* d, const uint32_t* s, int32_t n) {
  const __m256i zero = _mm256_setzero_si256();
  auto block = [&](int32_t i, const __m256i* preloaded) __attribute__((target("avx2"))) {
    __m256i src = TexelsAvx2<REVERSE>(s, i);
    if (AllAlphaAvx2(src, 0xFF000000u)) {
      StoreAvx2(d + i, src);
      return;
    }
    if (AllAlphaAvx2(src, 0)) return;
    __m256i dst = preloaded ? *preloaded : LoadAvx2(d + i);
    StoreAvx2(d + i, OverAvx2(_mm256_unpacklo_epi8(src, zero), _mm256_unpackhi_epi8(src, zero), dst));
  };
  if ((n & 7) != 0 && (n & 7) <= 4) {
    // One to four pixels left over: a block of four ends the span.
    const __m128i tail = LoadSse2(d + n - 4);
    for (int32_t i = 0; i + 8 <= n; i += 8) block(i, nullptr);
    AlphaBlockSse2<REVERSE, false>(d, s, n - 4, tail, &tail);
    return;
  }
  const int32_t last = n - 8;
  const __m256i tail = LoadAvx2(d + last);
  for (int32_t i = 0; i < last; i += 8) block(i, nullptr);
  block(last, &tail);
}

template <bool REVERSE>
__attribute__((target("avx2"))) void AlphaPixelsAvx2(uint32_t* d, const uint32_t* s, int32_t n) {
  AlphaPixelsBodyAvx2<REVERSE>(d, s, n);
}

// Additive blending (source times its alpha added to the target, each
// channel saturated), eight pixels at a time. Returns how many pixels it
// did (a multiple of 8).
__attribute__((target("avx2"))) int32_t AddPixelsAvx2(uint32_t* d, const uint32_t* s, int32_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c128 = _mm256_set1_epi16(128);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i slo = _mm256_unpacklo_epi8(src, zero), shi = _mm256_unpackhi_epi8(src, zero);
    __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF);
    __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF);
    __m256i lo = Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(slo, alo), c128));
    __m256i hi = Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(shi, ahi), c128));
    __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(dst, _mm256_packus_epi16(lo, hi)));
  }
  return i;
}

// A tint's bytes widened to 16-bit lanes, eight pixels' worth.
SOFT_AVX2_BODY __m256i TintAvx2(uint32_t colour) {
  return _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(colour)), _mm256_setzero_si256());
}

// One block of eight pixels of the tinted blend; the target is read only
// when the block needs it, or taken from preloaded.
template <bool REVERSE>
SOFT_AVX2_BODY void AlphaTintedBlockAvx2(uint32_t* d, const uint32_t* s, int32_t i, __m256i tint,
                                         const __m256i* preloaded) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c128 = _mm256_set1_epi16(128);
  __m256i t = TexelsAvx2<REVERSE>(s, i);
  // Transparent texels stay transparent under any tint.
  if (AllAlphaAvx2(t, 0)) return;
  __m256i slo = Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), tint), c128));
  __m256i shi = Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), tint), c128));
  __m256i src = _mm256_packus_epi16(slo, shi);
  if (AllAlphaAvx2(src, 0xFF000000u)) {
    StoreAvx2(d + i, src);
    return;
  }
  if (AllAlphaAvx2(src, 0)) return;
  __m256i dst = preloaded ? *preloaded : LoadAvx2(d + i);
  StoreAvx2(d + i, OverAvx2(slo, shi, dst));
}

// The tint of texels (mirrored: REVERSE) by one colour and the alpha blend
// of the result over the target in one pass (the same arithmetic as
// ModulateSpan then MergeAlpha), over a span of at least eight pixels.
template <bool REVERSE>
SOFT_AVX2_BODY void AlphaTintedBodyAvx2(uint32_t* d, const uint32_t* s, __m256i tint, int32_t n) {
  if ((n & 7) != 0 && (n & 7) <= 4) {
    // One to four pixels left over: a block of four ends the span.
    const __m128i tail = LoadSse2(d + n - 4);
    const __m128i tint4 = _mm256_castsi256_si128(tint);
    for (int32_t i = 0; i + 8 <= n; i += 8) AlphaTintedBlockAvx2<REVERSE>(d, s, i, tint, nullptr);
    AlphaBlockSse2<REVERSE, true>(d, s, n - 4, tint4, &tail);
    return;
  }
  const int32_t last = n - 8;
  const __m256i tail = LoadAvx2(d + last);
  for (int32_t i = 0; i < last; i += 8) AlphaTintedBlockAvx2<REVERSE>(d, s, i, tint, nullptr);
  AlphaTintedBlockAvx2<REVERSE>(d, s, last, tint, &tail);
}

template <bool REVERSE>
__attribute__((target("avx2"))) void AlphaTintedAvx2(uint32_t* d, const uint32_t* s, uint32_t colour, int32_t n) {
  AlphaTintedBodyAvx2<REVERSE>(d, s, TintAvx2(colour), n);
}
#endif

#if defined(__SSE2__)
// The SSE2 forms of the loops above, over spans of at least four pixels.
template <bool REVERSE>
void AlphaPixelsSse2(uint32_t* d, const uint32_t* s, int32_t n) {
  const int32_t last = n - 4;
  const __m128i tail = LoadSse2(d + last);
  for (int32_t i = 0; i < last; i += 4) AlphaBlockSse2<REVERSE, false>(d, s, i, tail, nullptr);
  AlphaBlockSse2<REVERSE, false>(d, s, last, tail, &tail);
}

template <bool REVERSE>
void AlphaTintedSse2(uint32_t* d, const uint32_t* s, uint32_t colour, int32_t n) {
  const __m128i tint = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour)), _mm_setzero_si128());
  const int32_t last = n - 4;
  const __m128i tail = LoadSse2(d + last);
  for (int32_t i = 0; i < last; i += 4) AlphaBlockSse2<REVERSE, true>(d, s, i, tint, nullptr);
  AlphaBlockSse2<REVERSE, true>(d, s, last, tint, &tail);
}

// (s * a + d * (255 - a) + 128) / 255 of one colour over four pixels at a
// time: add holds s * a + 128, inverse 255 - a, per 16-bit lane.
void AlphaFlatSse2(uint32_t* d, __m128i add, __m128i inverse, int32_t n) {
  const int32_t last = n - 4;
  const __m128i tail = LoadSse2(d + last);
  for (int32_t i = 0; i < last; i += 4) StoreSse2(d + i, MulAddDiv255(LoadSse2(d + i), inverse, add));
  StoreSse2(d + last, MulAddDiv255(tail, inverse, add));
}
#endif

template <bool FLAT>
void MergeAlpha(uint32_t* d, const uint32_t* s, uint32_t c, int32_t n) {
  if (FLAT) {
    uint32_t a = c >> 24;
    if (a == 0) return;
    if (a == 255) {
      FillSpan(d, c, n);
      return;
    }
    if (!g_reference) {
#if defined(SOFT_AVX2)
      if (n >= 8 && HaveAvx2()) {
        AlphaFlatAvx2(d, c, a, n);
        return;
      }
#endif
#if defined(__SSE2__)
      if (n >= 4) {
        // Four pixels at a time in 16-bit lanes: (s * a + d * (255 - a) + 128),
        // then the same rounding division by 255 as the scalar loop.
        const __m128i zero = _mm_setzero_si128();
        const __m128i source = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c)), zero);
        const __m128i add = _mm_add_epi16(
            _mm_mullo_epi16(_mm_unpacklo_epi64(source, source), _mm_set1_epi16(int16_t(a))), _mm_set1_epi16(128));
        AlphaFlatSse2(d, add, _mm_set1_epi16(int16_t(255 - a)), n);
        return;
      }
#endif
    }
    uint32_t ia = 255 - a;
    uint32_t srb = (c & 0x00FF00FFu) * a + 0x00800080u;
    uint32_t sag = ((c >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    for (int32_t i = 0; i < n; ++i) {
      uint32_t x = d[i];
      uint32_t rb = (x & 0x00FF00FFu) * ia + srb;
      uint32_t ag = ((x >> 8) & 0x00FF00FFu) * ia + sag;
      rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
      ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
      d[i] = rb | ag;
    }
    return;
  }
  if (!g_reference) {
#if defined(SOFT_AVX2)
    if (n >= 8 && HaveAvx2()) {
      AlphaPixelsAvx2<false>(d, s, n);
      return;
    }
#endif
#if defined(__SSE2__)
    if (n >= 4) {
      AlphaPixelsSse2<false>(d, s, n);
      return;
    }
#endif
  }
  for (int32_t i = 0; i < n; ++i) d[i] = AlphaOverPixel(s[i], d[i]);
}

// Texels alpha-blended over the target read backwards: pixel i takes s[-i]
// (a bitmap mirrored at natural scale).
void MergeAlphaReversed(uint32_t* d, const uint32_t* s, int32_t n) {
#if defined(SOFT_AVX2)
  if (n >= 8 && HaveAvx2()) {
    AlphaPixelsAvx2<true>(d, s, n);
    return;
  }
#endif
#if defined(__SSE2__)
  if (n >= 4) {
    AlphaPixelsSse2<true>(d, s, n);
    return;
  }
#endif
  for (int32_t i = 0; i < n; ++i) d[i] = AlphaOverPixel(s[-i], d[i]);
}

// Texels tinted by one colour, then alpha-blended over the target, in one
// pass; REVERSE: pixel i takes s[-i] (mirrored), else s[i].
template <bool REVERSE>
void MergeAlphaTinted(uint32_t* d, const uint32_t* s, uint32_t tint, int32_t n) {
  if (!g_reference) {
#if defined(SOFT_AVX2)
    if (n >= 8 && HaveAvx2()) {
      AlphaTintedAvx2<REVERSE>(d, s, tint, n);
      return;
    }
#endif
#if defined(__SSE2__)
    if (n >= 4) {
      AlphaTintedSse2<REVERSE>(d, s, tint, n);
      return;
    }
#endif
  }
  for (int32_t i = 0; i < n; ++i) d[i] = AlphaOverPixel(ModulateColour(s[REVERSE ? -i : i], tint), d[i]);
}

template <bool FLAT>
void MergeAdd(uint32_t* d, const uint32_t* s, uint32_t c, int32_t n) {
  int32_t i = 0;
  if (FLAT && !g_reference) {
    // The same addend for every pixel: each channel of the source times
    // its alpha, added with saturation (an alpha of 0 adds nothing).
    uint32_t a = c >> 24;
    if (a == 0) return;
    const uint32_t add = Mul255Lanes(c & 0x00FF00FFu, a) | (Mul255Lanes((c >> 8) & 0x00FF00FFu, a) << 8);
#if defined(__SSE2__)
    if (!g_reference) {
      const __m128i addend = _mm_set1_epi32(int32_t(add));
      for (; i + 4 <= n; i += 4) {
        __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(dst, addend));
      }
    }
#endif
    for (; i < n; ++i) {
      uint32_t x = d[i];
      d[i] = AddSatLanes(add & 0x00FF00FFu, x & 0x00FF00FFu) |
             (AddSatLanes((add >> 8) & 0x00FF00FFu, (x >> 8) & 0x00FF00FFu) << 8);
    }
    return;
  }
#if defined(SOFT_AVX2)
  if (!FLAT && n >= 8 && !g_reference && HaveAvx2()) i = AddPixelsAvx2(d, s, n);
#endif
#if defined(__SSE2__)
  if (!FLAT && !g_reference) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    for (; i + 4 <= n; i += 4) {
      __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      __m128i slo = _mm_unpacklo_epi8(src, zero), shi = _mm_unpackhi_epi8(src, zero);
      __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
      __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
      __m128i lo = _mm_add_epi16(_mm_mullo_epi16(slo, alo), c128);
      __m128i hi = _mm_add_epi16(_mm_mullo_epi16(shi, ahi), c128);
      lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
      hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
      __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(dst, _mm_packus_epi16(lo, hi)));
    }
  }
#endif
  for (; i < n; ++i) {
    uint32_t c2 = FLAT ? c : s[i];
    uint32_t a = c2 >> 24;
    if (a == 0) continue;
    uint32_t x = d[i];
    uint32_t rb = AddSatLanes(Mul255Lanes(c2 & 0x00FF00FFu, a), x & 0x00FF00FFu);
    uint32_t ag = AddSatLanes(Mul255Lanes((c2 >> 8) & 0x00FF00FFu, a), (x >> 8) & 0x00FF00FFu);
    d[i] = rb | (ag << 8);
  }
}

template <bool FLAT, bool INVERT>
void MergeMul(uint32_t* d, const uint32_t* s, uint32_t c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t x = INVERT ? ~d[i] : d[i];
    d[i] = ModulateColour(FLAT ? c : s[i], x);
  }
}

template <bool FLAT>
void MergeBlend(const Pipe& p, uint32_t* d, const uint32_t* s, uint32_t c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = BlendPixel(p, FLAT ? c : s[i], d[i]);
}

// One pixel of the blend, by the loop kinds above where one applies.
inline uint32_t BlendOne(const Pipe& p, uint32_t s, uint32_t d) {
  switch (p.blendKind) {
    case MERGE_REPLACE: return s;
    case MERGE_KEEP: return d;
    case MERGE_ALPHA: {
      uint32_t a = s >> 24;
      return Lerp255Lanes(s & 0x00FF00FFu, d & 0x00FF00FFu, a) |
             (Lerp255Lanes((s >> 8) & 0x00FF00FFu, (d >> 8) & 0x00FF00FFu, a) << 8);
    }
    case MERGE_ADD: {
      uint32_t a = s >> 24;
      return AddSatLanes(Mul255Lanes(s & 0x00FF00FFu, a), d & 0x00FF00FFu) |
             (AddSatLanes(Mul255Lanes((s >> 8) & 0x00FF00FFu, a), (d >> 8) & 0x00FF00FFu) << 8);
    }
    case MERGE_MUL: return ModulateColour(s, d);
    case MERGE_INVDEST: return ModulateColour(s, ~d);
    default: return BlendPixel(p, s, d);
  }
}

template <bool FLAT>
void MergeFull(const Pipe& p, uint32_t* d, uint8_t* st, const uint32_t* s, uint32_t c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t src = FLAT ? c : s[i];
    if (p.alphaTest && !Compare(p.alphaFunc, src >> 24, p.alphaRef)) continue;
    if (st) {
      uint32_t value = st[i];
      bool pass = Compare(p.stencilFunc, p.stencilRef & p.stencilMask, value & p.stencilMask);
      uint32_t op = pass ? p.stencilPass : p.stencilFail;
      if (op != SD_STENCILOP_KEEP) {
        uint32_t next = StencilOp(op, value, p.stencilRef);
        st[i] = uint8_t((value & ~p.stencilWriteMask) | (next & p.stencilWriteMask));
      }
      if (!pass) continue;
    }
    if (p.writeMask == 0) continue;
    uint32_t dst = d[i];
    uint32_t out = BlendOne(p, src, dst);
    d[i] = (out & p.writeMask) | (dst & ~p.writeMask);
  }
}

// The stencil of a clip mask: the reference where the alpha test passes
// (everywhere without one), under the stencil write mask.
template <bool FLAT>
void MergeStencilWrite(const Pipe& p, uint8_t* st, const uint32_t* s, uint32_t c, int32_t n) {
  const uint32_t keep = ~p.stencilWriteMask & 255, put = p.stencilRef & p.stencilWriteMask;
  if (FLAT || !p.alphaTest) {
    if (FLAT && p.alphaTest && !Compare(p.alphaFunc, c >> 24, p.alphaRef)) return;
    if (keep == 0) {
      std::memset(st, int(put), size_t(n));
    } else {
      for (int32_t i = 0; i < n; ++i) st[i] = uint8_t((st[i] & keep) | put);
    }
    return;
  }
  if (p.alphaFunc == SD_CMP_NOTEQUAL && p.alphaRef == 0) {
    // The usual mask: every pixel that is not fully transparent.
    for (int32_t i = 0; i < n; ++i) {
      if (s[i] >> 24) st[i] = uint8_t((st[i] & keep) | put);
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (Compare(p.alphaFunc, s[i] >> 24, p.alphaRef)) st[i] = uint8_t((st[i] & keep) | put);
  }
}

template <bool FLAT>
void MergeAs(const Pipe& p, MergeKind kind, uint32_t* d, uint8_t* st, const uint32_t* s, uint32_t c, int32_t n);

// Calls merge(first, count) for each stretch of the n pixels whose stencil
// (from st) passes the test of a clip mask (the stencil only read).
template <typename MERGE>
void ForPassingStencil(const Pipe& p, const uint8_t* st, int32_t n, MERGE&& merge) {
  const uint32_t mask = p.stencilMask, ref = p.stencilRef & mask, func = p.stencilFunc;
  auto pass = [&](uint8_t value) {
    uint32_t v = value & mask;
    if (func == SD_CMP_EQUAL) return v == ref;
    if (func == SD_CMP_NOTEQUAL) return v != ref;
    return Compare(func, ref, v);
  };
  // The end of the stretch from i whose stencil passes (want) or fails
  // (!want): sixteen bytes at a time for the equality tests.
  auto stretch = [&](int32_t i, bool want) {
#if defined(__SSE2__)
    if (func == SD_CMP_EQUAL || func == SD_CMP_NOTEQUAL) {
      const __m128i m = _mm_set1_epi8(char(mask)), r = _mm_set1_epi8(char(ref));
      // Bits of the bytes whose stencil equals the reference; a stretch of
      // passing bytes ends at the first byte that differs from want.
      const bool equalWanted = (func == SD_CMP_EQUAL) == want;
      for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st + i));
        uint32_t equal = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, m), r)));
        uint32_t ends = equalWanted ? ~equal & 0xFFFFu : equal;
        if (ends) return i + __builtin_ctz(ends);
      }
    }
#endif
    while (i < n && pass(st[i]) == want) ++i;
    return i;
  };
  int32_t i = 0;
  while (i < n) {
    i = stretch(i, false);
    int32_t first = i;
    i = stretch(i, true);
    if (i > first) merge(first, i - first);
  }
}

// Drawing through a clip mask: the stretches of pixels whose stencil passes
// are merged by the blend's own loop.
template <bool FLAT>
void MergeStencilTest(const Pipe& p, uint32_t* d, const uint8_t* st, const uint32_t* s, uint32_t c, int32_t n) {
  ForPassingStencil(p, st, n, [&](int32_t first, int32_t count) {
    MergeAs<FLAT>(p, p.blendKind, d + first, nullptr, FLAT ? nullptr : s + first, c, count);
  });
}

template <bool FLAT>
void MergeAs(const Pipe& p, MergeKind kind, uint32_t* d, uint8_t* st, const uint32_t* s, uint32_t c, int32_t n) {
  switch (kind) {
    case MERGE_REPLACE: MergeReplace<FLAT>(d, s, c, n); break;
    case MERGE_ALPHA: MergeAlpha<FLAT>(d, s, c, n); break;
    case MERGE_ADD: MergeAdd<FLAT>(d, s, c, n); break;
    case MERGE_MUL: MergeMul<FLAT, false>(d, s, c, n); break;
    case MERGE_INVDEST: MergeMul<FLAT, true>(d, s, c, n); break;
    case MERGE_BLEND: MergeBlend<FLAT>(p, d, s, c, n); break;
    case MERGE_FULL: MergeFull<FLAT>(p, d, st, s, c, n); break;
    case MERGE_STENCIL_WRITE: MergeStencilWrite<FLAT>(p, st, s, c, n); break;
    case MERGE_STENCIL_TEST: MergeStencilTest<FLAT>(p, d, st, s, c, n); break;
    default: break;
  }
}

template <bool FLAT>
void Merge(const Pipe& p, uint32_t* d, uint8_t* st, const uint32_t* s, uint32_t c, int32_t n) {
  MergeAs<FLAT>(p, p.merge, d, st, s, c, n);
}

}  // namespace
}  // namespace raster_internal
