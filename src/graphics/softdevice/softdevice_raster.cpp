// SoftDevice rasterisation: vertex transformation, primitive assembly,
// triangle setup with exact fixed-point edge stepping, the axis-aligned quad
// fast path, lines and points, and the span pipeline (texture sampling,
// texture stage, alpha test, stencil, blending, colour write mask).
//
// Conventions (those of Direct3D 9): pixel centres at integer coordinates;
// vertex positions snapped to 1/256 pixel; a pixel is covered when its centre
// lies inside the triangle, centres on an edge counting only for top and left
// edges. With exact integer arithmetic per edge, two triangles that share an
// edge split the pixels on it between them: no pixel twice, none left out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define SOFT_AVX2 1
#endif

#include "graphics/softdevice/softdevice_internal.h"
#include "graphics/softdevice/softdevice_testing.h"

namespace {

// ---------------------------------------------------------------------------
// Small helpers.

inline int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
  int64_t q = n / d;
  if ((n % d) != 0 && n < 0) --q;
  return q;
}

inline int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }  // d > 0

// Saturating conversion to a 16.16 (or 24.8) fixed-point value; NaN gives 0.
inline int64_t ToFixed(double value, double scale) {
  double v = value * scale;
  if (!(v == v)) return 0;
  constexpr double kLimit = 70368744177664.0;  // 2^46
  if (v > kLimit) v = kLimit;
  if (v < -kLimit) v = -kLimit;
  return int64_t(v < 0 ? v - 0.5 : v + 0.5);  // rounds half away from zero, like llround
}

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

// Set by tests: every draw takes the plain per-pixel path (no fast paths,
// no vector loops), the reference the fast paths must match byte for byte.
bool g_reference = false;

#if defined(SOFT_AVX2)
bool HaveAvx2();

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
// Pipeline set-up, once per draw.

enum StageKind { STAGE_DIFFUSE, STAGE_TEXTURE, STAGE_MODULATE, STAGE_CONSTANT, STAGE_GENERIC };
// MERGE_STENCIL_WRITE: only the stencil is written (a clip mask: compare
// always, replace, colour writes off). MERGE_STENCIL_TEST: the stencil is only
// read (keep) and chooses the pixels the blend (blendKind) merges.
enum MergeKind {
  MERGE_REPLACE,
  MERGE_ALPHA,
  MERGE_ADD,
  MERGE_MUL,
  MERGE_INVDEST,
  MERGE_KEEP,
  MERGE_BLEND,
  MERGE_FULL,
  MERGE_STENCIL_WRITE,
  MERGE_STENCIL_TEST
};

struct Pipe {
  SOFTDEVICE* device;
  SoftRect clip;
  // target
  uint32_t* colour;
  int32_t stride;
  uint32_t format;
  bool quantise;
  bool targetAlpha;
  uint8_t* stencil;  // null while the stencil test is off
  int32_t stencilStride;
  bool stencilWrites;  // the draw may change stencil bytes
  // texture
  const uint32_t* texels;
  int32_t tw, th;
  size_t texelStride;  // texels from row to row
  uint32_t addressU, addressV;
  bool magLinear, minLinear;
  // stage
  StageKind stage;
  bool sampling;      // the stage reads the texture
  bool needsDiffuse;  // the stage reads the diffuse colour
  uint32_t constant;  // STAGE_CONSTANT
  uint32_t colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2, textureFactor;
  // output merger
  MergeKind merge;
  MergeKind blendKind;  // the blend alone (what merge would be without tests and masks)
  bool alphaTest;
  uint32_t alphaFunc, alphaRef;
  uint32_t stencilFunc, stencilRef, stencilMask, stencilWriteMask, stencilFail, stencilPass;
  bool blend;
  uint32_t srcBlend, destBlend, blendOp, srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  uint32_t writeMask;  // ARGB bit mask of written channels
};

// Per-primitive attributes: plane equations a(x, y) = a0 + ax (x - x0) + ay (y - y0)
// over pixel coordinates.
struct Plane {
  double a0, ax, ay;
  double At(double x, double y, double x0, double y0) const { return a0 + ax * (x - x0) + ay * (y - y0); }
};

struct Prim {
  double x0, y0;  // plane origin
  bool flat;
  uint32_t flatColour;
  Plane colour[4];  // a, r, g, b (0..255) unless flat
  Plane u, v;       // in texels
  bool linear;
  int64_t biasU, biasV;  // point sampling: 0, or -1 to resolve a tie towards the lower texel
};

// Point sampling of a coordinate that lies exactly on a texel edge takes the
// texel further along the row (along the column when the coordinate does not
// change along the row): as if sampled a hair right of and below the pixel
// centre. So a bitmap drawn mirrored at natural scale shows every texel once,
// like one drawn the right way round.
inline int64_t TieBias(const Plane& plane) {
  double direction = plane.ax != 0 ? plane.ax : plane.ay;
  return direction < 0 ? -1 : 0;
}

int ArgForm(uint32_t arg, bool textured) {
  switch (arg) {
    case SD_TA_DIFFUSE:
    case SD_TA_CURRENT: return 0;  // diffuse
    case SD_TA_TEXTURE: return textured ? 1 : 2;  // texture or white
    default: return 3;  // texture factor
  }
}

// The form of one stage result: 0 diffuse, 1 texture, 2 white, 3 factor,
// 4 texture times diffuse, -1 anything else.
int OpForm(uint32_t op, uint32_t arg1, uint32_t arg2, bool textured) {
  int a = ArgForm(arg1, textured), b = ArgForm(arg2, textured);
  switch (op) {
    case SD_TOP_DISABLE: return 0;
    case SD_TOP_SELECTARG1: return a;
    case SD_TOP_SELECTARG2: return b;
    case SD_TOP_MODULATE:
      if (a == 2) return b;
      if (b == 2) return a;
      if ((a == 0 && b == 1) || (a == 1 && b == 0)) return 4;
      return -1;
    default: return -1;
  }
}

SoftRect ClipRectOf(const SOFTDEVICE* device) {
  const SoftViewport& vp = device->viewport;
  const SOFTSURFACE* target = device->renderTarget;
  SoftRect r{std::max(vp.x, 0), std::max(vp.y, 0), std::min(vp.x + vp.width, target->width),
             std::min(vp.y + vp.height, target->height)};
  if (device->renderStates[SD_RS_SCISSORTESTENABLE]) {
    r.left = std::max(r.left, device->scissor.left);
    r.top = std::max(r.top, device->scissor.top);
    r.right = std::min(r.right, device->scissor.right);
    r.bottom = std::min(r.bottom, device->scissor.bottom);
  }
  return r;
}

// Returns false when nothing the draw does can be seen.
bool BuildPipe(SOFTDEVICE* device, Pipe& p) {
  const uint32_t* rs = device->renderStates;
  p.device = device;
  p.clip = ClipRectOf(device);
  SOFTSURFACE* target = device->renderTarget;
  p.colour = target->colour;
  p.stride = target->stride;
  p.format = target->format;
  p.quantise = SoftFormatIs16(target->format);
  p.targetAlpha = SoftFormatHasAlpha(target->format);

  p.stencil = nullptr;
  if (rs[SD_RS_STENCILENABLE] && device->depthStencil) {
    SOFTSURFACE* depth = device->depthStencil;
    p.stencil = depth->stencil;
    p.stencilStride = depth->stride;
    p.clip.right = std::min(p.clip.right, depth->width);
    p.clip.bottom = std::min(p.clip.bottom, depth->height);
  }
  if (p.clip.left >= p.clip.right || p.clip.top >= p.clip.bottom) return false;

  SOFTTEXTURE* texture = device->texture;
  bool textured = texture != nullptr;
  if (textured) {
    p.texels = texture->surface->colour;
    p.tw = texture->surface->width;
    p.th = texture->surface->height;
    p.texelStride = size_t(texture->surface->stride);
  } else {
    p.texels = nullptr;
    p.tw = p.th = 1;
    p.texelStride = 1;
  }
  p.addressU = device->samplerStates[SD_SAMP_ADDRESSU];
  p.addressV = device->samplerStates[SD_SAMP_ADDRESSV];
  p.magLinear = device->samplerStates[SD_SAMP_MAGFILTER] == SD_FILTER_LINEAR;
  p.minLinear = device->samplerStates[SD_SAMP_MINFILTER] == SD_FILTER_LINEAR;

  const uint32_t* ts = device->stageStates;
  p.colourOp = ts[SD_TSS_COLOROP];
  p.colourArg1 = ts[SD_TSS_COLORARG1];
  p.colourArg2 = ts[SD_TSS_COLORARG2];
  p.alphaOp = ts[SD_TSS_ALPHAOP];
  p.alphaArg1 = ts[SD_TSS_ALPHAARG1];
  p.alphaArg2 = ts[SD_TSS_ALPHAARG2];
  p.textureFactor = rs[SD_RS_TEXTUREFACTOR];
  if (p.colourOp == SD_TOP_DISABLE) {
    // A disabled stage 0 passes the diffuse colour and alpha.
    p.colourOp = p.alphaOp = SD_TOP_SELECTARG1;
    p.colourArg1 = p.alphaArg1 = SD_TA_DIFFUSE;
  } else if (p.alphaOp == SD_TOP_DISABLE) {
    p.alphaOp = SD_TOP_SELECTARG1;
    p.alphaArg1 = SD_TA_DIFFUSE;
  }
  int colourForm = OpForm(p.colourOp, p.colourArg1, p.colourArg2, textured);
  int alphaForm = OpForm(p.alphaOp, p.alphaArg1, p.alphaArg2, textured);
  auto opUses = [](uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t arg) {
    bool first = op != SD_TOP_SELECTARG2, second = op != SD_TOP_SELECTARG1;
    return (first && arg1 == arg) || (second && arg2 == arg);
  };
  auto uses = [&](uint32_t arg) {
    return opUses(p.colourOp, p.colourArg1, p.colourArg2, arg) || opUses(p.alphaOp, p.alphaArg1, p.alphaArg2, arg);
  };
  p.sampling = textured && uses(SD_TA_TEXTURE);
  p.needsDiffuse = uses(SD_TA_DIFFUSE) || uses(SD_TA_CURRENT);
  if (colourForm >= 0 && colourForm == alphaForm) {
    switch (colourForm) {
      case 0: p.stage = STAGE_DIFFUSE; break;
      case 1: p.stage = STAGE_TEXTURE; break;
      case 2: p.stage = STAGE_CONSTANT; p.constant = 0xFFFFFFFFu; break;
      case 3: p.stage = STAGE_CONSTANT; p.constant = p.textureFactor; break;
      default: p.stage = STAGE_MODULATE; break;
    }
  } else {
    p.stage = STAGE_GENERIC;
  }

  p.alphaTest = rs[SD_RS_ALPHATESTENABLE] != 0;
  p.alphaFunc = rs[SD_RS_ALPHAFUNC];
  p.alphaRef = rs[SD_RS_ALPHAREF] & 255;
  p.stencilFunc = rs[SD_RS_STENCILFUNC];
  p.stencilRef = rs[SD_RS_STENCILREF] & 255;
  p.stencilMask = rs[SD_RS_STENCILMASK] & 255;
  p.stencilWriteMask = rs[SD_RS_STENCILWRITEMASK] & 255;
  p.stencilFail = rs[SD_RS_STENCILFAIL];
  p.stencilPass = rs[SD_RS_STENCILPASS];
  p.blend = rs[SD_RS_ALPHABLENDENABLE] != 0;
  p.srcBlend = rs[SD_RS_SRCBLEND];
  p.destBlend = rs[SD_RS_DESTBLEND];
  p.blendOp = rs[SD_RS_BLENDOP];
  if (rs[SD_RS_SEPARATEALPHABLENDENABLE]) {
    p.srcBlendAlpha = rs[SD_RS_SRCBLENDALPHA];
    p.destBlendAlpha = rs[SD_RS_DESTBLENDALPHA];
    p.blendOpAlpha = rs[SD_RS_BLENDOPALPHA];
  } else {
    p.srcBlendAlpha = p.srcBlend;
    p.destBlendAlpha = p.destBlend;
    p.blendOpAlpha = p.blendOp;
  }
  uint32_t mask = rs[SD_RS_COLORWRITEENABLE];
  p.writeMask = ((mask & SD_COLORWRITE_RED) ? 0x00FF0000u : 0) | ((mask & SD_COLORWRITE_GREEN) ? 0x0000FF00u : 0) |
                ((mask & SD_COLORWRITE_BLUE) ? 0x000000FFu : 0) | ((mask & SD_COLORWRITE_ALPHA) ? 0xFF000000u : 0);

  p.stencilWrites = p.stencil && p.stencilWriteMask != 0 &&
                    (p.stencilFail != SD_STENCILOP_KEEP || p.stencilPass != SD_STENCILOP_KEEP);
  if (p.writeMask == 0 && !p.stencilWrites) return false;

  // Blend kind: the common factor pairs get their own loops.
  MergeKind blendKind = MERGE_BLEND;
  bool sameAlpha = p.srcBlendAlpha == p.srcBlend && p.destBlendAlpha == p.destBlend && p.blendOpAlpha == p.blendOp;
  if (!p.blend) {
    blendKind = MERGE_REPLACE;
  } else if (sameAlpha && p.blendOp == SD_BLENDOP_ADD) {
    uint32_t s = p.srcBlend, d = p.destBlend;
    if (s == SD_BLEND_SRCALPHA && d == SD_BLEND_INVSRCALPHA) blendKind = MERGE_ALPHA;
    else if (s == SD_BLEND_SRCALPHA && d == SD_BLEND_ONE) blendKind = MERGE_ADD;
    else if (s == SD_BLEND_DESTCOLOR && d == SD_BLEND_ZERO) blendKind = MERGE_MUL;
    else if (s == SD_BLEND_INVDESTCOLOR && d == SD_BLEND_ZERO) blendKind = MERGE_INVDEST;
    else if (s == SD_BLEND_ONE && d == SD_BLEND_ZERO) blendKind = MERGE_REPLACE;
    else if (s == SD_BLEND_ZERO && d == SD_BLEND_ONE) blendKind = MERGE_KEEP;
  }
  bool simple = !p.alphaTest && !p.stencil && p.writeMask == 0xFFFFFFFFu;
  p.blendKind = blendKind;
  p.merge = simple ? blendKind : MERGE_FULL;
  if (p.merge == MERGE_KEEP) return false;
  if (p.merge == MERGE_FULL && p.stencil && !g_reference) {
    bool stencilKept =
        p.stencilWriteMask == 0 || (p.stencilPass == SD_STENCILOP_KEEP && p.stencilFail == SD_STENCILOP_KEEP);
    if (p.writeMask == 0 && p.stencilFunc == SD_CMP_ALWAYS && p.stencilPass == SD_STENCILOP_REPLACE) {
      p.merge = MERGE_STENCIL_WRITE;
    } else if (stencilKept && !p.alphaTest && p.writeMask == 0xFFFFFFFFu && blendKind != MERGE_KEEP) {
      p.merge = MERGE_STENCIL_TEST;
    }
  }
  return true;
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
bool HaveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}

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

// Saturating per-lane add of two 0x00FF00FF lane sets.
inline uint32_t AddSatLanes(uint32_t x, uint32_t y) {
  uint32_t t = x + y;                       // each lane up to 0x1FE
  uint32_t over = (t >> 8) & 0x00010001u;   // lanes that passed 255
  return (t | (over * 255)) & 0x00FF00FFu;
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

// ---------------------------------------------------------------------------
// Spans.

// Fixed-point attribute values at the first pixel of a row and their steps
// along it.
struct SpanStart {
  int64_t U, dU, V, dV;
  int64_t C[4], dC[4];
  bool gouraud;
};

void SpanSetup(const Pipe& p, const Prim& prim, int32_t y, int32_t x, SpanStart& s) {
  double px = double(x), py = double(y);
  s.U = s.dU = s.V = s.dV = 0;
  if (p.sampling) {
    s.U = ToFixed(prim.u.At(px, py, prim.x0, prim.y0), 65536.0);
    s.V = ToFixed(prim.v.At(px, py, prim.x0, prim.y0), 65536.0);
    s.dU = std::clamp<int64_t>(ToFixed(prim.u.ax, 65536.0), -(int64_t(1) << 40), int64_t(1) << 40);
    s.dV = std::clamp<int64_t>(ToFixed(prim.v.ax, 65536.0), -(int64_t(1) << 40), int64_t(1) << 40);
  }
  s.gouraud = p.needsDiffuse && !prim.flat;
  if (s.gouraud) {
    for (int k = 0; k < 4; ++k) {
      s.C[k] = ToFixed(prim.colour[k].At(px, py, prim.x0, prim.y0), 65536.0);
      s.dC[k] = ToFixed(prim.colour[k].ax, 65536.0);
    }
  }
}

// A magnified row of a point-sampled texture, unshaded (tinted or not):
// runs of pixels share one texel and are merged as one colour each.
bool RunPath(const Pipe& p, const Prim& prim, const SpanStart& s) {
  return !g_reference && p.sampling && !prim.linear && s.dV == 0 && s.dU > 0 && s.dU < 65536 && !s.gouraud &&
         (p.stage == STAGE_TEXTURE || p.stage == STAGE_MODULATE);
}

// The one colour a texture stage multiplies every texel by when the diffuse
// colour is not shaded (white: none).
inline uint32_t TintOf(const Pipe& p, const Prim& prim) {
  return p.stage == STAGE_MODULATE ? prim.flatColour : 0xFFFFFFFFu;
}

// Splits up to n pixels of a row (u: the biased first coordinate) into at
// most capacity runs of one colour, each texel tinted; returns the pixels
// covered.
int32_t BuildRuns(const Pipe& p, const uint32_t* row, int64_t u, int64_t dU, int32_t n, uint32_t tint,
                  uint32_t* colours, uint32_t* lengths, int32_t capacity, int32_t& runs) {
  const int64_t lastTexel = (u + dU * (n - 1)) >> 16;
  int32_t done = 0;
  runs = 0;
  while (done < n && runs < capacity) {
    int64_t texel = u >> 16;
    uint32_t c = row[Address(texel, p.tw, p.addressU)];
    // Neighbouring texels of the same colour join the run.
    int64_t end = texel + 1;
    while (end <= lastTexel && row[Address(end, p.tw, p.addressU)] == c) ++end;
    // Pixels until u reaches the end texel.
    int64_t run = (end * 65536 - u + dU - 1) / dU;
    int32_t k = int32_t(std::min<int64_t>(run, n - done));
    colours[runs] = tint == 0xFFFFFFFFu ? c : ModulateColour(c, tint);
    lengths[runs] = uint32_t(k);
    ++runs;
    done += k;
    u += dU * k;
  }
  return done;
}

void ReplayRuns(const Pipe& p, uint32_t* d, uint8_t* st, const uint32_t* colours, const uint32_t* lengths,
                int32_t runs, int32_t total) {
  uint32_t* first = d;
  for (int32_t r = 0; r < runs; ++r) {
    int32_t k = int32_t(lengths[r]);
    if (p.merge == MERGE_ALPHA) MergeAlpha<true>(d, nullptr, colours[r], k);
    else if (p.merge == MERGE_REPLACE) MergeReplace<true>(d, nullptr, colours[r], k);
    else Merge<true>(p, d, st, nullptr, colours[r], k);
    d += k;
    if (st) st += k;
  }
  if (p.quantise) SoftQuantiseRow(first, total, p.format);
}

void ShadeRow(const Pipe& p, const Prim& prim, int32_t y, int32_t x, int32_t n, const SpanStart& start) {
  SOFTDEVICE* device = p.device;
  uint32_t* d = p.colour + size_t(y) * size_t(p.stride) + x;
  uint8_t* st = p.stencil ? p.stencil + size_t(y) * size_t(p.stencilStride) + x : nullptr;
  int64_t U = start.U, dU = start.dU, V = start.V, dV = start.dV;
  bool gouraud = start.gouraud;
  int64_t C[4], dC[4];
  if (gouraud) {
    for (int k = 0; k < 4; ++k) {
      C[k] = start.C[k];
      dC[k] = start.dC[k];
    }
  }

  if (RunPath(p, prim, start)) {
    int64_t u = U + prim.biasU;
    const uint32_t* row = p.texels + size_t(Address((V + prim.biasV) >> 16, p.th, p.addressV)) * p.texelStride;
    while (n > 0) {
      int32_t runs = 0;
      int32_t done = BuildRuns(p, row, u, dU, n, TintOf(p, prim), device->texels, device->diffuse, SOFT_CHUNK, runs);
      ReplayRuns(p, d, st, device->texels, device->diffuse, runs, done);
      d += done;
      if (st) st += done;
      n -= done;
      u += dU * done;
    }
    return;
  }

  while (n > 0) {
    int32_t k = std::min(n, SOFT_CHUNK);
    const uint32_t* texels = nullptr;
    if (p.sampling) {
      texels = prim.linear ? SampleLinear(p, U, dU, V, dV, k, device->texels)
                           : SamplePoint(p, U + prim.biasU, dU, V + prim.biasV, dV, k, device->texels);
      U += dU * k;
      V += dV * k;
    }
    const uint32_t* diffuse = nullptr;
    if (gouraud) {
      uint32_t* out = device->diffuse;
      for (int32_t i = 0; i < k; ++i) {
        uint32_t c = 0;
        for (int ch = 0; ch < 4; ++ch) {
          int64_t v = C[ch] >> 16;
          v = v < 0 ? 0 : (v > 255 ? 255 : v);
          c |= uint32_t(v) << (24 - 8 * ch);
          C[ch] += dC[ch];
        }
        out[i] = c;
      }
      diffuse = out;
    }

    bool flat = false, tintedMerged = false;
    uint32_t flatColour = 0;
    const uint32_t* source = nullptr;
    switch (p.stage) {
      case STAGE_DIFFUSE:
        if (gouraud) source = diffuse;
        else flat = true, flatColour = prim.flatColour;
        break;
      case STAGE_CONSTANT:
        flat = true, flatColour = p.constant;
        break;
      case STAGE_TEXTURE:
        source = texels;
        break;
      case STAGE_MODULATE:
        if (!gouraud && prim.flatColour == 0xFFFFFFFFu) {
          source = texels;
        } else if (!gouraud && p.merge == MERGE_ALPHA) {
          // Tinted and blended in one pass: nothing left to merge.
          MergeAlphaTinted<false>(d, texels, prim.flatColour, k);
          tintedMerged = true;
        } else {
          uint32_t* out = device->source;
          if (gouraud) ModulateSpans(texels, diffuse, out, k);
          else ModulateSpan(texels, prim.flatColour, out, k);
          source = out;
        }
        break;
      default: {
        if (!texels && !gouraud) {
          flat = true;
          flatColour = StagePixel(p, 0xFFFFFFFFu, prim.flatColour);
        } else {
          uint32_t* out = device->source;
          for (int32_t i = 0; i < k; ++i) {
            out[i] = StagePixel(p, texels ? texels[i] : 0xFFFFFFFFu, gouraud ? diffuse[i] : prim.flatColour);
          }
          source = out;
        }
        break;
      }
    }
    if (flat) Merge<true>(p, d, st, nullptr, flatColour, k);
    else if (!tintedMerged) Merge<false>(p, d, st, source, 0, k);
    if (p.quantise) SoftQuantiseRow(d, k, p.format);
    d += k;
    if (st) st += k;
    n -= k;
  }
}

void RunSpan(const Pipe& p, const Prim& prim, int32_t y, int32_t x, int32_t n) {
  p.device->stats.pixels += n;
  SpanStart start;
  SpanSetup(p, prim, y, x, start);
  ShadeRow(p, prim, y, x, n, start);
}

// The source colour of a primitive when it is one colour everywhere
// (nothing sampled, no shading); false otherwise.
bool FlatSource(const Pipe& p, const Prim& prim, uint32_t& colour) {
  if (p.sampling || (p.needsDiffuse && !prim.flat)) return false;
  switch (p.stage) {
    case STAGE_CONSTANT: colour = p.constant; return true;
    case STAGE_DIFFUSE: colour = prim.flatColour; return true;
    case STAGE_GENERIC: colour = StagePixel(p, 0xFFFFFFFFu, prim.flatColour); return true;
    default: return false;
  }
}

// One source colour merged over many rows (the rows of a flat triangle or
// rectangle): how, worked out once for all of them.
struct FlatMerge {
  enum Kind { NOTHING, FILL, BLEND, OTHER } kind;
  uint32_t colour;
  // BLEND: the colour times its alpha plus 128, and 255 minus its alpha, in
  // each 16-bit lane of eight pixels; for short rows the same in two lanes
  // of a word (red and blue, alpha and green) and 255 minus the alpha.
  alignas(32) uint16_t add[16];
  alignas(32) uint16_t inverse[16];
  uint32_t addRB, addAG, inverseAlpha;
};

FlatMerge FlatMergeOf(const Pipe& p, uint32_t colour) {
  FlatMerge f{};
  f.colour = colour;
  f.kind = FlatMerge::OTHER;
  const uint32_t a = colour >> 24;
  if (g_reference) return f;
  if (p.merge == MERGE_REPLACE || (p.merge == MERGE_ALPHA && a == 255)) {
    f.kind = FlatMerge::FILL;
  } else if (p.merge == MERGE_ALPHA && a == 0) {
    f.kind = FlatMerge::NOTHING;
  } else if (p.merge == MERGE_ALPHA) {
    f.kind = FlatMerge::BLEND;
    for (int k = 0; k < 16; ++k) {
      const uint32_t channel = (colour >> (8 * (k % 4))) & 255;
      f.add[k] = uint16_t(channel * a + 128);
      f.inverse[k] = uint16_t(255 - a);
    }
    f.inverseAlpha = 255 - a;
    f.addRB = (colour & 0x00FF00FFu) * a + 0x00800080u;
    f.addAG = ((colour >> 8) & 0x00FF00FFu) * a + 0x00800080u;
  }
  return f;
}

// The colour (its constants in f) over n target pixels, one at a time: the
// scalar loop of MergeAlpha for rows too short for the vector loops.
inline void AlphaFlatShort(uint32_t* d, const FlatMerge& f, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t x = d[i];
    uint32_t rb = (x & 0x00FF00FFu) * f.inverseAlpha + f.addRB;
    uint32_t ag = ((x >> 8) & 0x00FF00FFu) * f.inverseAlpha + f.addAG;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    d[i] = rb | ag;
  }
}

#if defined(SOFT_AVX2)
__attribute__((target("avx2"))) void AlphaFlatPreparedAvx2(uint32_t* d, const FlatMerge& f, int32_t n) {
  AlphaFlatBodyAvx2(d, _mm256_load_si256(reinterpret_cast<const __m256i*>(f.add)),
                    _mm256_load_si256(reinterpret_cast<const __m256i*>(f.inverse)), n);
}
#endif

// n pixels from d (stencil st) merged with the colour.
inline void FlatMergeRow(const Pipe& p, const FlatMerge& f, uint32_t* d, uint8_t* st, int32_t n) {
  switch (f.kind) {
    case FlatMerge::NOTHING: break;
    case FlatMerge::FILL: FillSpan(d, f.colour, n); break;
    case FlatMerge::BLEND:
      if (n < 4) {
        AlphaFlatShort(d, f, n);
        break;
      }
#if defined(SOFT_AVX2)
      if (n >= 8 && HaveAvx2()) {
        AlphaFlatPreparedAvx2(d, f, n);
        break;
      }
#endif
      MergeAlpha<true>(d, nullptr, f.colour, n);
      break;
    default: Merge<true>(p, d, st, nullptr, f.colour, n); break;
  }
  if (p.quantise) SoftQuantiseRow(d, n, p.format);
}

// n pixels of row y from x of one source colour.
inline void FlatSpan(const Pipe& p, const FlatMerge& f, int32_t y, int32_t x, int32_t n) {
  p.device->stats.pixels += n;
  uint32_t* d = p.colour + size_t(y) * size_t(p.stride) + x;
  uint8_t* st = p.stencil ? p.stencil + size_t(y) * size_t(p.stencilStride) + x : nullptr;
  FlatMergeRow(p, f, d, st, n);
}

// A point-sampled rectangle at natural scale, forwards or mirrored (one
// texel per pixel along the row, the same texel columns on every row),
// unshaded (tinted or not): rows can be merged straight from the texture.
bool NaturalPath(const Pipe& p, const Prim& prim, const SpanStart& s) {
  return !g_reference && p.sampling && !prim.linear && (s.dU == 65536 || s.dU == -65536) && s.dV == 0 &&
         !s.gouraud && prim.u.ay == 0 && (p.stage == STAGE_TEXTURE || p.stage == STAGE_MODULATE);
}

// A stretch of the pixels of such a row: count pixels whose texels start at
// column x of the texel row and go on by step per pixel (1 along the
// texture, -1 mirrored, 0 one texel repeated: clamped beyond the texture).
struct Stretch {
  int32_t x, step, count;
};
constexpr int32_t kMaxStretches = 32;

// Splits n pixels whose first texel column is first (before addressing)
// and which step by dir (1 or -1) texels per pixel into stretches; 0 when
// they take more than capacity.
int32_t NaturalStretches(const Pipe& p, int64_t first, int32_t dir, int32_t n, Stretch* out, int32_t capacity) {
  auto column = [&](int32_t i) { return Address(first + int64_t(dir) * i, p.tw, p.addressU); };
  int32_t count = 0;
  for (int32_t i = 0; i < n;) {
    if (count == capacity) return 0;
    const int32_t x = column(i);
    int32_t k = 1, step = 0;
    if (i + 1 < n) {
      const int32_t next = column(i + 1) - x;
      if (next >= -1 && next <= 1) {
        step = next;
        k = 2;
        while (i + k < n && column(i + k) == x + step * k) ++k;
      }
    }
    out[count++] = Stretch{x, step, k};
    i += k;
  }
  return count;
}

// Rows of a rectangle lie in pages of their own (a 1920-pixel row is 7680
// bytes), where the processor's own prefetch does not follow: the target
// pixels of the row two ahead are asked for while this one is merged.
// Short rows only; a long row is one stream the processor follows.
constexpr int32_t kPrefetchRows = 2;
constexpr int32_t kPrefetchMaxPixels = 512;
constexpr int32_t kThinPrefetchRows = kPrefetchRows;

inline void PrefetchRow(const Pipe& p, int32_t y, int32_t left, int32_t n, int32_t bottom) {
  if (y >= bottom || n > kPrefetchMaxPixels) return;
  const uint32_t* d = p.colour + size_t(y) * size_t(p.stride) + left;
  // One touch per 64-byte line, the last pixel's line included.
  for (int32_t i = 0; i < n; i += 16) __builtin_prefetch(d + i, 1, 3);
  __builtin_prefetch(d + n - 1, 1, 3);
}

// The fixed-point step of the v plane from row to row of a rectangle at
// natural scale (one texel per row, none along it) when it is exactly one
// texel, forwards or mirrored: the plane's terms are then exact in double
// arithmetic (a0 a multiple of 2^-24, y0 of 2^-8, both well inside 2^28),
// so the value at row y is the first row's plus or minus (y - top) texels,
// and the rounding of values that are not negative moves with them. v0: the
// first row's fixed-point value; 0 when each row's value must be computed.
int64_t VRowStep(const Prim& prim, int64_t v0, int32_t rows) {
  if ((prim.v.ay != 1.0 && prim.v.ay != -1.0) || prim.v.ax != 0.0) return 0;
  constexpr double kLimit = 268435456.0;  // 2^28
  const double a = prim.v.a0 * 16777216.0, y = prim.y0 * 256.0;
  if (!(std::fabs(prim.v.a0) < kLimit && std::fabs(prim.y0) < kLimit && a == std::floor(a) && y == std::floor(y))) {
    return 0;
  }
  const int64_t step = prim.v.ay > 0 ? 65536 : -65536;
  // Both ends not negative: no value between them is.
  return v0 >= 0 && v0 + step * (rows - 1) >= 0 ? step : 0;
}

// Rows of a rectangle at natural scale taken together: their texel rows are
// found first, a batch at a time, then merged.
constexpr int32_t kRowBatch = 64;

struct NaturalRows {
  uint32_t* d;            // the first row's first pixel
  size_t stride;          // pixels from row to row
  const uint32_t* texels;
  const size_t* offsets;  // each row's texel row, from texels
  int32_t rows;
  int32_t below;          // rows from the first to the rectangle's bottom
  int32_t width;
  const Stretch* stretches;
  int32_t count;
  uint32_t tint;
};

#if defined(SOFT_AVX2)
// The rows alpha-blended over the target (tinted when TINTED), each row's
// stretches in turn with the loops' constants set up once for all rows.
template <bool TINTED>
__attribute__((target("avx2"))) void NaturalAlphaRowsAvx2(const NaturalRows& job) {
  const __m256i tint = TintAvx2(job.tint);
  const bool prefetch = job.width <= kPrefetchMaxPixels;
  for (int32_t r = 0; r < job.rows; ++r) {
    uint32_t* d = job.d + size_t(r) * job.stride;
    if (prefetch && r + kPrefetchRows < job.below) {
      const uint32_t* ahead = d + size_t(kPrefetchRows) * job.stride;
      for (int32_t i = 0; i < job.width; i += 16) __builtin_prefetch(ahead + i, 1, 3);
      __builtin_prefetch(ahead + job.width - 1, 1, 3);
    }
    const uint32_t* row = job.texels + job.offsets[r];
    for (int32_t k = 0; k < job.count; ++k) {
      const Stretch& s = job.stretches[k];
      const int32_t n = s.count;
      const uint32_t* from = row + s.x;
      if (s.step == 0) {
        const uint32_t c = TINTED ? ModulateColour(*from, job.tint) : *from;
        const uint32_t a = c >> 24;
        if (n < 8 || a == 0) {
          if (a != 0) MergeAlpha<true>(d, nullptr, c, n);
        } else if (a == 255) {
          FillBodyAvx2(d, _mm256_set1_epi32(int32_t(c)), n);
        } else {
          __m256i add, inverse;
          FlatConstantsAvx2(c, a, add, inverse);
          AlphaFlatBodyAvx2(d, add, inverse, n);
        }
      } else if (n >= 8) {
        if (TINTED) {
          if (s.step > 0) AlphaTintedBodyAvx2<false>(d, from, tint, n);
          else AlphaTintedBodyAvx2<true>(d, from, tint, n);
        } else {
          if (s.step > 0) AlphaPixelsBodyAvx2<false>(d, from, n);
          else AlphaPixelsBodyAvx2<true>(d, from, n);
        }
      } else if (n >= 4) {
        if (TINTED) {
          if (s.step > 0) AlphaTintedSse2<false>(d, from, job.tint, n);
          else AlphaTintedSse2<true>(d, from, job.tint, n);
        } else {
          if (s.step > 0) AlphaPixelsSse2<false>(d, from, n);
          else AlphaPixelsSse2<true>(d, from, n);
        }
      } else {
        for (int32_t i = 0; i < n; ++i) {
          const uint32_t t = from[s.step > 0 ? i : -i];
          d[i] = AlphaOverPixel(TINTED ? ModulateColour(t, job.tint) : t, d[i]);
        }
      }
      d += n;
    }
  }
}
#endif

// The direction (1 or -1) in which the texel row of a rectangle at natural
// scale moves by exactly one texel from row to row when the v plane's slope
// is one texel per row up to a small error (coordinates of single
// precision); 0 when each row's texel row must be worked out. v0: the first
// row's fixed-point value as the rows compute it.
//
// Each row's value is computed in double arithmetic from the same terms, so
// with magnitudes well inside 2^29 texels it lies within 0.6 of a
// fixed-point unit (1/65536 texel) of the exact plane, a line along the
// rows. From the first row on, the line's fractional part drifts by
// |slope - direction| texels per row; while it stays clear of the texel
// edges (a margin of 16 units beyond the drift) every row's texel row is
// the first row's plus the row's distance times the direction.
int32_t TexelRowWalk(const Prim& prim, int32_t left, int32_t top, int64_t v0, int32_t rows) {
  const double ay = prim.v.ay;
  const int32_t dir = ay > 0 ? 1 : -1;
  if (!(std::fabs(ay - dir) < 1.0 / 1024.0) || rows < 2) return 0;
  constexpr double kLimit = 536870912.0;  // 2^29 texels
  const double base = prim.v.a0 + prim.v.ax * (double(left) - prim.x0);
  const double last = prim.v.At(double(left), double(top + rows - 1), prim.x0, prim.y0);
  const double first = double(v0) / 65536.0;
  if (!(std::fabs(base) < kLimit && std::fabs(last) < kLimit && std::fabs(first) < kLimit)) return 0;
  const double drift = 65536.0 * std::fabs(ay - dir) * double(rows - 1);
  const double fraction = double((v0 + prim.biasV) & 0xFFFF);
  const double margin = drift + 16.0;
  return fraction >= margin && fraction <= 65536.0 - margin ? dir : 0;
}

// One stretch of a row at natural scale merged: texels from the texel row,
// tinted unless the tint is white. scratch, scratch2: SOFT_CHUNK pixels each.
void MergeStretch(const Pipe& p, uint32_t tint, const uint32_t* row, const Stretch& s, uint32_t* d, uint8_t* st,
                  uint32_t* scratch, uint32_t* scratch2) {
  const bool tinted = tint != 0xFFFFFFFFu;
  const int32_t n = s.count;
  if (s.step == 0) {
    // One texel: one colour for the whole stretch.
    const uint32_t c = tinted ? ModulateColour(row[s.x], tint) : row[s.x];
    if (p.merge == MERGE_ALPHA) MergeAlpha<true>(d, nullptr, c, n);
    else if (p.merge == MERGE_REPLACE) MergeReplace<true>(d, nullptr, c, n);
    else Merge<true>(p, d, st, nullptr, c, n);
    return;
  }
  const uint32_t* from = row + s.x;
  const bool mirrored = s.step < 0;
  auto alpha = [&](int32_t first, int32_t count) {
    const uint32_t* texels = mirrored ? from - first : from + first;
    if (tinted && mirrored) MergeAlphaTinted<true>(d + first, texels, tint, count);
    else if (tinted) MergeAlphaTinted<false>(d + first, texels, tint, count);
    else if (mirrored) MergeAlphaReversed(d + first, texels, count);
    else MergeAlpha<false>(d + first, texels, 0, count);
  };
  if (p.merge == MERGE_ALPHA) {
    alpha(0, n);
    return;
  }
  if (p.merge == MERGE_STENCIL_TEST && p.blendKind == MERGE_ALPHA) {
    // Through a clip mask: the stretches that pass, in one pass each.
    ForPassingStencil(p, st, n, alpha);
    return;
  }
  if (!tinted && !mirrored) {
    if (p.merge == MERGE_REPLACE) MergeReplace<false>(d, from, 0, n);
    else Merge<false>(p, d, st, from, 0, n);
    return;
  }
  // Other merges take the texels a chunk at a time, turned round and tinted
  // on the way.
  for (int32_t done = 0; done < n;) {
    const int32_t k = std::min(n - done, SOFT_CHUNK);
    const uint32_t* source = from + done;
    if (mirrored) {
      const uint32_t* back = from - done;
      int32_t i = 0;
#if defined(__SSE2__)
      for (; i + 4 <= k; i += 4) StoreSse2(scratch + i, TexelsSse2<true>(back, i));
#endif
      for (; i < k; ++i) scratch[i] = back[-i];
      source = scratch;
    }
    if (tinted) {
      ModulateSpan(source, tint, scratch2, k);
      source = scratch2;
    }
    if (p.merge == MERGE_REPLACE) MergeReplace<false>(d + done, source, 0, k);
    else Merge<false>(p, d + done, st ? st + done : nullptr, source, 0, k);
    done += k;
  }
}

// Shades the pixels left..right-1 of rows top..bottom-1 (already clipped).
void RunRect(const Pipe& p, const Prim& prim, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left >= right || top >= bottom) return;
  int32_t n = right - left;
  p.device->stats.pixels += int64_t(n) * (bottom - top);
  uint32_t colour;
  if (FlatSource(p, prim, colour)) {
    const FlatMerge flat = FlatMergeOf(p, colour);
    if (flat.kind == FlatMerge::NOTHING) return;
    for (int32_t y = top; y < bottom; ++y) {
      PrefetchRow(p, y + kPrefetchRows, left, n, bottom);
      uint32_t* d = p.colour + size_t(y) * size_t(p.stride) + left;
      uint8_t* st = p.stencil ? p.stencil + size_t(y) * size_t(p.stencilStride) + left : nullptr;
      FlatMergeRow(p, flat, d, st, n);
    }
    return;
  }
  SpanStart start;
  SpanSetup(p, prim, top, left, start);
  if (RunPath(p, prim, start) && prim.u.ay == 0) {
    // Rows that sample the same texel row are split into runs once.
    // Where the runs are short (a few pixels each) they are spread into a
    // row of pixels once, which every row merges as a whole.
    SOFTDEVICE* device = p.device;
    int64_t u = start.U + prim.biasU;
    int32_t cachedRow = -1, runs = 0;
    bool spread = false;
    for (int32_t y = top; y < bottom; ++y) {
      int64_t V = y == top ? start.V : ToFixed(prim.v.At(double(left), double(y), prim.x0, prim.y0), 65536.0);
      int32_t texelRow = Address((V + prim.biasV) >> 16, p.th, p.addressV);
      PrefetchRow(p, y + kPrefetchRows, left, n, bottom);
      uint32_t* d = p.colour + size_t(y) * size_t(p.stride) + left;
      uint8_t* st = p.stencil ? p.stencil + size_t(y) * size_t(p.stencilStride) + left : nullptr;
      if (texelRow != cachedRow) {
        const uint32_t* row = p.texels + size_t(texelRow) * p.texelStride;
        if (BuildRuns(p, row, u, start.dU, n, TintOf(p, prim), device->texels, device->diffuse, SOFT_CHUNK, runs) != n) {
          cachedRow = -1;
          start.V = V;
          ShadeRow(p, prim, y, left, n, start);
          continue;
        }
        cachedRow = texelRow;
        spread = n <= SOFT_CHUNK && runs * 8 > n;
        for (int32_t r = 0, done = 0; spread && r < runs; done += int32_t(device->diffuse[r]), ++r) {
          std::fill_n(device->source + done, device->diffuse[r], device->texels[r]);
        }
      }
      if (!spread) {
        ReplayRuns(p, d, st, device->texels, device->diffuse, runs, n);
        continue;
      }
      if (p.merge == MERGE_ALPHA) MergeAlpha<false>(d, device->source, 0, n);
      else if (p.merge == MERGE_REPLACE) MergeReplace<false>(d, device->source, 0, n);
      else Merge<false>(p, d, st, device->source, 0, n);
      if (p.quantise) SoftQuantiseRow(d, n, p.format);
    }
    return;
  }
  Stretch stretches[kMaxStretches];
  int32_t stretchCount = 0;
  if (NaturalPath(p, prim, start)) {
    stretchCount = NaturalStretches(p, (start.U + prim.biasU) >> 16, start.dU > 0 ? 1 : -1, n, stretches,
                                    kMaxStretches);
  }
  if (stretchCount > 0) {
    // Natural scale: each row merges its stretches straight from one texel
    // row, the same texels the span loop would sample; the texel row moves
    // by one texel per row where the plane allows.
    SOFTDEVICE* device = p.device;
    const uint32_t tint = TintOf(p, prim);
    const int64_t rowStep = VRowStep(prim, start.V, bottom - top);
    const int32_t walk = rowStep ? 0 : TexelRowWalk(prim, left, top, start.V, bottom - top);
    const int64_t firstTexelRow = (start.V + prim.biasV) >> 16;
    bool rowLoop = false;
#if defined(SOFT_AVX2)
    rowLoop = p.merge == MERGE_ALPHA && !p.quantise && HaveAvx2();
#endif
    int64_t V = start.V;
    size_t offsets[kRowBatch];
    for (int32_t first = top; first < bottom; first += kRowBatch) {
      const int32_t rows = std::min(kRowBatch, bottom - first);
      for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = first + r;
        if (walk) {
          offsets[r] = size_t(Address(firstTexelRow + int64_t(walk) * (y - top), p.th, p.addressV)) * p.texelStride;
          continue;
        }
        if (y != top) V = rowStep ? V + rowStep : ToFixed(prim.v.At(double(left), double(y), prim.x0, prim.y0), 65536.0);
        offsets[r] = size_t(Address((V + prim.biasV) >> 16, p.th, p.addressV)) * p.texelStride;
      }
      if (rowLoop) {
#if defined(SOFT_AVX2)
        const NaturalRows job{p.colour + size_t(first) * size_t(p.stride) + left, size_t(p.stride), p.texels, offsets,
                              rows, bottom - first, n, stretches, stretchCount, tint};
        if (tint == 0xFFFFFFFFu) NaturalAlphaRowsAvx2<false>(job);
        else NaturalAlphaRowsAvx2<true>(job);
#endif
        continue;
      }
      for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = first + r;
        const uint32_t* row = p.texels + offsets[r];
        PrefetchRow(p, y + kPrefetchRows, left, n, bottom);
        uint32_t* d = p.colour + size_t(y) * size_t(p.stride) + left;
        uint8_t* st = p.stencil ? p.stencil + size_t(y) * size_t(p.stencilStride) + left : nullptr;
        for (int32_t k = 0, done = 0; k < stretchCount; done += stretches[k].count, ++k) {
          MergeStretch(p, tint, row, stretches[k], d + done, st ? st + done : nullptr, device->texels, device->source);
        }
        if (p.quantise) SoftQuantiseRow(d, n, p.format);
      }
    }
    return;
  }
  bool rowsDiffer = prim.u.ay != 0 || (start.gouraud && (prim.colour[0].ay != 0 || prim.colour[1].ay != 0 ||
                                                         prim.colour[2].ay != 0 || prim.colour[3].ay != 0));
  for (int32_t y = top; y < bottom; ++y) {
    PrefetchRow(p, y + kPrefetchRows, left, n, bottom);
    if (y != top) {
      if (rowsDiffer) SpanSetup(p, prim, y, left, start);
      else if (p.sampling) start.V = ToFixed(prim.v.At(double(left), double(y), prim.x0, prim.y0), 65536.0);
    }
    ShadeRow(p, prim, y, left, n, start);
  }
}

// ---------------------------------------------------------------------------
// Primitive set-up.

constexpr double kGuard = 2097152.0;   // 2^21 pixels: beyond this, triangles are clipped first
constexpr double kGuardClip = 1048576.0;

inline int64_t Snap(float v) {
  double t = double(v) * 256.0;
  return int64_t(t < 0 ? t - 0.5 : t + 0.5);
}

uint32_t ChannelOf(uint32_t colour, int k) { return (colour >> (24 - 8 * k)) & 255; }

// Chooses point or linear filtering by the larger texel step per pixel.
bool ChooseLinear(const Pipe& p, const Prim& prim) {
  double rho = std::max({std::fabs(prim.u.ax), std::fabs(prim.u.ay), std::fabs(prim.v.ax), std::fabs(prim.v.ay)});
  return rho > 1.0 ? p.minLinear : p.magLinear;
}

// Attribute planes through three vertices at snapped positions.
void SetupPlanes(const Pipe& p, Prim& prim, const SoftScreenVertex* v[3], const double x[3], const double y[3]) {
  double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  prim.x0 = x[0];
  prim.y0 = y[0];
  auto plane = [&](double a0, double a1, double a2) {
    Plane pl;
    pl.a0 = a0;
    pl.ax = ((a1 - a0) * (y[2] - y[0]) - (a2 - a0) * (y[1] - y[0])) / det;
    pl.ay = ((a2 - a0) * (x[1] - x[0]) - (a1 - a0) * (x[2] - x[0])) / det;
    return pl;
  };
  prim.flat = v[0]->colour == v[1]->colour && v[0]->colour == v[2]->colour;
  prim.flatColour = v[0]->colour;
  if (!prim.flat) {
    for (int k = 0; k < 4; ++k) {
      prim.colour[k] = plane(ChannelOf(v[0]->colour, k), ChannelOf(v[1]->colour, k), ChannelOf(v[2]->colour, k));
    }
  }
  if (p.sampling) {
    prim.u = plane(double(v[0]->u) * p.tw, double(v[1]->u) * p.tw, double(v[2]->u) * p.tw);
    prim.v = plane(double(v[0]->v) * p.th, double(v[1]->v) * p.th, double(v[2]->v) * p.th);
    prim.linear = ChooseLinear(p, prim);
  } else {
    prim.u = prim.v = Plane{0, 0, 0};
    prim.linear = false;
  }
  prim.biasU = TieBias(prim.u);
  prim.biasV = TieBias(prim.v);
}

// Exact edge stepping: the first pixel column at or right of the edge on
// each row centre, as a quotient and remainder of integer division.
struct Edge {
  int64_t q, r, dq, dr, D;
  void Init(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t row) {
    int64_t dy = yb - ya;
    D = 256 * dy;
    int64_t n = xa * dy + (row * 256 - ya) * (xb - xa);
    q = FloorDiv(n, D);
    r = n - q * D;
    int64_t s = 256 * (xb - xa);
    dq = FloorDiv(s, D);
    dr = s - dq * D;
  }
  int64_t Ceil() const { return q + (r != 0 ? 1 : 0); }
  void Step() {
    q += dq;
    r += dr;
    if (r >= D) {
      r -= D;
      ++q;
    }
  }
};

bool CullTriangle(uint32_t cull, int64_t area2) {
  // area2 > 0: corners run clockwise on screen (y down).
  if (cull == SD_CULL_CW) return area2 > 0;
  if (cull == SD_CULL_CCW) return area2 < 0;
  return false;
}

void RasterTriangle(const Pipe& p, const SoftScreenVertex* a, const SoftScreenVertex* b, const SoftScreenVertex* c) {
  int64_t X[3] = {Snap(a->x), Snap(b->x), Snap(c->x)};
  int64_t Y[3] = {Snap(a->y), Snap(b->y), Snap(c->y)};
  int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area2 == 0) return;
  if (CullTriangle(p.device->renderStates[SD_RS_CULLMODE], area2)) return;

  const SoftScreenVertex* v[3] = {a, b, c};
  double fx[3], fy[3];
  for (int i = 0; i < 3; ++i) {
    fx[i] = double(X[i]) / 256.0;
    fy[i] = double(Y[i]) / 256.0;
  }
  Prim prim;
  SetupPlanes(p, prim, v, fx, fy);

  // Sort corners by y.
  int o[3] = {0, 1, 2};
  if (Y[o[1]] < Y[o[0]]) std::swap(o[0], o[1]);
  if (Y[o[2]] < Y[o[1]]) std::swap(o[1], o[2]);
  if (Y[o[1]] < Y[o[0]]) std::swap(o[0], o[1]);
  int64_t x0 = X[o[0]], y0 = Y[o[0]], x1 = X[o[1]], y1 = Y[o[1]], x2 = X[o[2]], y2 = Y[o[2]];
  // One colour everywhere (the fills and strokes of paths): each row is
  // merged at once, without the span set-up (rows of such thin triangles
  // are often two or three pixels).
  uint32_t flatColour = 0;
  bool flatRows = !g_reference && FlatSource(p, prim, flatColour);
  FlatMerge flat{};
  if (flatRows) flat = FlatMergeOf(p, flatColour);

  int64_t rowTop = std::max<int64_t>(CeilDiv(y0, 256), p.clip.top);
  int64_t rowMid = CeilDiv(y1, 256);
  int64_t rowEnd = std::min<int64_t>(CeilDiv(y2, 256), p.clip.bottom);
  if (rowTop >= rowEnd) return;

  Edge longEdge;
  longEdge.Init(x0, y0, x2, y2, rowTop);
  Edge shortEdge;
  bool upper = rowTop < rowMid;
  if (upper) shortEdge.Init(x0, y0, x1, y1, rowTop);
  else shortEdge.Init(x1, y1, x2, y2, rowTop);

  for (int64_t row = rowTop; row < rowEnd; ++row) {
    if (upper && row == rowMid) {
      upper = false;
      shortEdge.Init(x1, y1, x2, y2, row);
    }
    int64_t xa = longEdge.Ceil(), xb = shortEdge.Ceil();
    int64_t left = std::max<int64_t>(std::min(xa, xb), p.clip.left);
    int64_t right = std::min<int64_t>(std::max(xa, xb), p.clip.right);
    if (left < right) {
      // The rows of a thin triangle (a stroke) lie in pages of their own:
      // the target around this row's pixels, two rows on, is asked for now.
      if (row + kPrefetchRows < rowEnd && right - left <= kPrefetchMaxPixels) {
        PrefetchRow(p, int32_t(row + kPrefetchRows), int32_t(left), int32_t(right - left), int32_t(rowEnd));
      }
      if (flatRows) FlatSpan(p, flat, int32_t(row), int32_t(left), int32_t(right - left));
      else RunSpan(p, prim, int32_t(row), int32_t(left), int32_t(right - left));
    }
    longEdge.Step();
    shortEdge.Step();
  }
}

// Rows of one colour found before they are merged: row first + r covers
// counts[r] pixels from lefts[r] (none when 0).
constexpr int32_t kSpanBatch = 128;

struct FlatRows {
  int64_t first = 0;
  int32_t rows = 0;
  int32_t lefts[kSpanBatch];
  int32_t counts[kSpanBatch];
};

// Merges the rows found (the span loop apart from the finding: its few
// values stay in registers). The rows of a thin band lie in pages of their
// own; the one kThinPrefetchRows below is asked for while this one is
// merged, from where it is known to lie.
__attribute__((noinline)) int64_t MergeFlatRows(const Pipe& p, const FlatMerge& flat, const FlatRows& rows) {
  uint32_t* const colour0 = p.colour;
  const size_t stride = size_t(p.stride);
  const bool shortBlend = flat.kind == FlatMerge::BLEND && !p.quantise;
  const uint32_t inverse = flat.inverseAlpha, addRB = flat.addRB, addAG = flat.addAG;
  int64_t pixels = 0;
  for (int32_t r = 0; r < rows.rows; ++r) {
    const int32_t n = rows.counts[r];
    if (r + kThinPrefetchRows < rows.rows) {
      const int32_t m = rows.counts[r + kThinPrefetchRows];
      if (m > 0 && m <= kPrefetchMaxPixels) {
        const uint32_t* ahead = colour0 + size_t(rows.first + r + kThinPrefetchRows) * stride +
                                size_t(rows.lefts[r + kThinPrefetchRows]);
        for (int32_t i = 0; i < m; i += 16) __builtin_prefetch(ahead + i, 1, 3);
        __builtin_prefetch(ahead + m - 1, 1, 3);
      }
    }
    if (n <= 0) continue;
    pixels += n;
    uint32_t* d = colour0 + size_t(rows.first + r) * stride + size_t(rows.lefts[r]);
    if (shortBlend && n < 4) {
      // The scalar alpha blend of AlphaFlatShort.
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t x = d[i];
        uint32_t rb = (x & 0x00FF00FFu) * inverse + addRB;
        uint32_t ag = ((x >> 8) & 0x00FF00FFu) * inverse + addAG;
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
        d[i] = rb | ag;
      }
      continue;
    }
    uint8_t* st = p.stencil ? p.stencil + size_t(rows.first + r) * size_t(p.stencilStride) + size_t(rows.lefts[r])
                            : nullptr;
    FlatMergeRow(p, flat, d, st, n);
  }
  return pixels;
}

// A fan of one colour whose corners (snapped) make a strictly convex
// polygon, drawn row by row as one polygon: each row's pixels are those
// between its two sides, one span. The fan's triangles cover exactly these
// pixels (they share their inner edges, whose pixels go to one side only),
// so the picture is the same, with half the spans of a band's two
// triangles (the strokes of paths). False leaves the fan to its triangles.
constexpr uint32_t kConvexFanCorners = 64;

bool DrawConvexFan(const Pipe& p, const SoftScreenVertex* v, uint32_t count) {
  if (g_reference || count < 4 || count > kConvexFanCorners) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!v[i].valid || std::fabs(v[i].x) > kGuard || std::fabs(v[i].y) > kGuard || v[i].colour != v[0].colour) {
      return false;
    }
  }
  Prim prim;
  prim.flat = true;
  prim.flatColour = v[0].colour;
  uint32_t colour = 0;
  if (!FlatSource(p, prim, colour)) return false;
  int64_t X[kConvexFanCorners], Y[kConvexFanCorners];
  uint32_t top = 0, bottom = 0;
  for (uint32_t i = 0; i < count; ++i) {
    X[i] = Snap(v[i].x);
    Y[i] = Snap(v[i].y);
    if (Y[i] < Y[top]) top = i;
    if (Y[i] > Y[bottom]) bottom = i;
  }
  // Strictly convex: every corner turns the same way, and the outline goes
  // down and up once (a star turns one way too, but twice round).
  int64_t turn = 0;
  int changes = 0, firstDirection = 0, lastDirection = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t j = (i + 1) % count, k = (i + 2) % count;
    const int64_t cross = (X[j] - X[i]) * (Y[k] - Y[j]) - (Y[j] - Y[i]) * (X[k] - X[j]);
    if (cross == 0 || (turn != 0 && (cross > 0) != (turn > 0))) return false;
    turn = cross;
    const int direction = Y[j] > Y[i] ? 1 : Y[j] < Y[i] ? -1 : 0;
    if (direction != 0) {
      if (lastDirection != 0 && direction != lastDirection) ++changes;
      if (firstDirection == 0) firstDirection = direction;
      lastDirection = direction;
    }
  }
  // From the last stretch round to the first.
  if (firstDirection != lastDirection) ++changes;
  if (changes != 2) return false;
  // Every triangle of the fan faces the way the corners turn.
  p.device->stats.primitives += count - 2;
  if (CullTriangle(p.device->renderStates[SD_RS_CULLMODE], turn)) return true;
  const FlatMerge flat = FlatMergeOf(p, colour);
  if (flat.kind == FlatMerge::NOTHING) return true;

  const int64_t rowTop = std::max<int64_t>(CeilDiv(Y[top], 256), p.clip.top);
  const int64_t rowEnd = std::min<int64_t>(CeilDiv(Y[bottom], 256), p.clip.bottom);
  if (rowTop >= rowEnd) return true;
  // The two sides from the top corner down to the bottom one: forwards and
  // backwards round the outline; each side's edge is the one whose rows
  // hold the current row.
  struct Side {
    uint32_t from, to;
    int step;
    int64_t endRow;
    Edge edge;
  } sides[2] = {{top, top, 1, 0, {}}, {top, top, -1, 0, {}}};
  auto advance = [&](Side& s, int64_t row) {
    while (s.endRow <= row && s.to != bottom) {
      s.from = s.to;
      s.to = uint32_t((int64_t(s.to) + s.step + count) % count);
      s.endRow = CeilDiv(Y[s.to], 256);
      if (s.endRow > row) s.edge.Init(X[s.from], Y[s.from], X[s.to], Y[s.to], row);
    }
  };
  for (Side& s : sides) s.endRow = CeilDiv(Y[top], 256);
  const int64_t clipLeft = p.clip.left, clipRight = p.clip.right;
  FlatRows rows;
  rows.first = rowTop;
  int64_t pixels = 0;
  for (int64_t row = rowTop; row < rowEnd;) {
    for (Side& s : sides) {
      if (s.endRow <= row) advance(s, row);
    }
    // Rows down to the next corner of either side: two fixed edges.
    const int64_t stretchEnd = std::min({sides[0].endRow, sides[1].endRow, rowEnd});
    Edge a = sides[0].edge, b = sides[1].edge;
    for (; row < stretchEnd; ++row) {
      const int64_t xa = a.Ceil(), xb = b.Ceil();
      const int64_t left = std::max(std::min(xa, xb), clipLeft), right = std::min(std::max(xa, xb), clipRight);
      a.Step();
      b.Step();
      rows.lefts[rows.rows] = int32_t(left);
      rows.counts[rows.rows] = left < right ? int32_t(right - left) : 0;
      if (++rows.rows == kSpanBatch) {
        pixels += MergeFlatRows(p, flat, rows);
        rows.first += rows.rows;
        rows.rows = 0;
      }
    }
    sides[0].edge = a;
    sides[1].edge = b;
  }
  if (rows.rows > 0) pixels += MergeFlatRows(p, flat, rows);
  p.device->stats.pixels += pixels;
  return true;
}

// Clips a polygon against one half-plane (Sutherland-Hodgman).
int ClipPolygon(const SoftScreenVertex* in, int count, SoftScreenVertex* out, int axis, double limit, bool keepBelow) {
  int made = 0;
  auto inside = [&](const SoftScreenVertex& s) {
    double v = axis == 0 ? s.x : s.y;
    return keepBelow ? v <= limit : v >= limit;
  };
  auto lerpColour = [](uint32_t ca, uint32_t cb, double t) {
    uint32_t c = 0;
    for (int k = 0; k < 4; ++k) {
      double va = ChannelOf(ca, k), vb = ChannelOf(cb, k);
      c |= uint32_t(std::clamp(std::lround(va + (vb - va) * t), 0L, 255L)) << (24 - 8 * k);
    }
    return c;
  };
  for (int i = 0; i < count; ++i) {
    const SoftScreenVertex& s = in[i];
    const SoftScreenVertex& e = in[(i + 1) % count];
    bool si = inside(s), ei = inside(e);
    if (si) out[made++] = s;
    if (si != ei) {
      double vs = axis == 0 ? s.x : s.y, ve = axis == 0 ? e.x : e.y;
      double t = (limit - vs) / (ve - vs);
      SoftScreenVertex m;
      m.x = float(s.x + (e.x - s.x) * t);
      m.y = float(s.y + (e.y - s.y) * t);
      if (axis == 0) m.x = float(limit);
      else m.y = float(limit);
      m.u = float(s.u + (e.u - s.u) * t);
      m.v = float(s.v + (e.v - s.v) * t);
      m.colour = lerpColour(s.colour, e.colour, t);
      m.valid = true;
      out[made++] = m;
    }
  }
  return made;
}

void DrawTriangle(const Pipe& p, const SoftScreenVertex* a, const SoftScreenVertex* b, const SoftScreenVertex* c) {
  if (!a->valid || !b->valid || !c->valid) return;
  p.device->stats.primitives++;
  bool far = false;
  for (const SoftScreenVertex* s : {a, b, c}) {
    if (std::fabs(s->x) > kGuard || std::fabs(s->y) > kGuard) far = true;
  }
  if (!far) {
    RasterTriangle(p, a, b, c);
    return;
  }
  // Clip to a box well outside any target, so fixed-point set-up cannot
  // overflow; the cut edges lie far from every visible pixel.
  SoftScreenVertex poly[2][12];
  poly[0][0] = *a;
  poly[0][1] = *b;
  poly[0][2] = *c;
  int count = 3, cur = 0;
  const struct {
    int axis;
    double limit;
    bool below;
  } planes[4] = {{0, -kGuardClip, false}, {0, kGuardClip, true}, {1, -kGuardClip, false}, {1, kGuardClip, true}};
  for (const auto& plane : planes) {
    count = ClipPolygon(poly[cur], count, poly[cur ^ 1], plane.axis, plane.limit, plane.below);
    cur ^= 1;
    if (count < 3) return;
  }
  for (int i = 1; i + 1 < count; ++i) RasterTriangle(p, &poly[cur][0], &poly[cur][i], &poly[cur][i + 1]);
}

// The axis-aligned quad fast path: two triangles whose union is a rectangle
// with affine attributes are drawn as one rectangle (same coverage rule).
bool SameVertex(const SoftScreenVertex* a, const SoftScreenVertex* b) {
  return a->x == b->x && a->y == b->y;
}

bool SameAttributes(const SoftScreenVertex* a, const SoftScreenVertex* b) {
  return a->colour == b->colour && a->u == b->u && a->v == b->v;
}

inline bool NearlyEqual(double a, double b) {
  double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  return std::fabs(a - b) <= scale * 1e-6;
}

bool DrawQuadRect(const Pipe& p, const SoftScreenVertex* const corner[4], int64_t xmin, int64_t xmax, int64_t ymin,
                  int64_t ymax, int64_t a0);

// A fan of two triangles (v0 v1 v2, v0 v2 v3) that covers a rectangle: the
// common case of every quad the back end draws.
bool TryQuadFan(const Pipe& p, const SoftScreenVertex* v) {
  for (int i = 0; i < 4; ++i) {
    if (!v[i].valid || std::fabs(v[i].x) > kGuard || std::fabs(v[i].y) > kGuard) return false;
  }
  int64_t X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    X[i] = Snap(v[i].x);
    Y[i] = Snap(v[i].y);
  }
  if (X[0] == X[2] || Y[0] == Y[2]) return false;
  bool a = X[1] == X[0] && Y[1] == Y[2] && X[3] == X[2] && Y[3] == Y[0];
  bool b = X[1] == X[2] && Y[1] == Y[0] && X[3] == X[0] && Y[3] == Y[2];
  if (!a && !b) return false;
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  int64_t xmin = std::min(X[0], X[2]), xmax = std::max(X[0], X[2]);
  int64_t ymin = std::min(Y[0], Y[2]), ymax = std::max(Y[0], Y[2]);
  const SoftScreenVertex* corner[4];
  for (int i = 0; i < 4; ++i) corner[(X[i] == xmax ? 1 : 0) + (Y[i] == ymax ? 2 : 0)] = &v[i];
  return DrawQuadRect(p, corner, xmin, xmax, ymin, ymax, area);
}

bool TryQuad(const Pipe& p, const SoftScreenVertex* t[6]) {
  for (int i = 0; i < 6; ++i) {
    if (!t[i]->valid || std::fabs(t[i]->x) > kGuard || std::fabs(t[i]->y) > kGuard) return false;
  }
  const SoftScreenVertex* unique[4];
  int uniqueCount = 0;
  int shared = 0;
  for (int i = 0; i < 6; ++i) {
    int found = -1;
    for (int k = 0; k < uniqueCount; ++k) {
      if (SameVertex(unique[k], t[i])) found = k;
    }
    if (found >= 0) {
      if (!SameAttributes(unique[found], t[i])) return false;
      if (i >= 3) ++shared;
      continue;
    }
    if (uniqueCount == 4) return false;
    unique[uniqueCount++] = t[i];
  }
  if (uniqueCount != 4 || shared != 2) return false;

  // Snap, then find the rectangle.
  int64_t X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    X[i] = Snap(unique[i]->x);
    Y[i] = Snap(unique[i]->y);
  }
  int64_t xmin = std::min({X[0], X[1], X[2], X[3]}), xmax = std::max({X[0], X[1], X[2], X[3]});
  int64_t ymin = std::min({Y[0], Y[1], Y[2], Y[3]}), ymax = std::max({Y[0], Y[1], Y[2], Y[3]});
  if (xmin == xmax || ymin == ymax) return false;
  const SoftScreenVertex* corner[4] = {nullptr, nullptr, nullptr, nullptr};  // TL, TR, BL, BR
  for (int i = 0; i < 4; ++i) {
    bool l = X[i] == xmin, r = X[i] == xmax, tp = Y[i] == ymin, bt = Y[i] == ymax;
    if (!(l || r) || !(tp || bt)) return false;
    int slot = (r ? 1 : 0) + (bt ? 2 : 0);
    if (corner[slot]) return false;
    corner[slot] = unique[i];
  }
  // The shared edge must be a diagonal: otherwise the triangles overlap.
  int sharedIndex[2], s = 0;
  for (int i = 3; i < 6 && s < 2; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (SameVertex(t[i], t[k]) && s < 2) {
        sharedIndex[s++] = i;
        break;
      }
    }
  }
  if (s != 2) return false;
  if (Snap(t[sharedIndex[0]]->x) == Snap(t[sharedIndex[1]]->x) ||
      Snap(t[sharedIndex[0]]->y) == Snap(t[sharedIndex[1]]->y)) {
    return false;
  }
  // Both triangles face the same way (so culling treats them alike).
  auto area = [&](int base) {
    int64_t ax = Snap(t[base]->x), ay = Snap(t[base]->y);
    int64_t bx = Snap(t[base + 1]->x), by = Snap(t[base + 1]->y);
    int64_t cx = Snap(t[base + 2]->x), cy = Snap(t[base + 2]->y);
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
  };
  int64_t a0 = area(0), a1 = area(3);
  if (a0 == 0 || a1 == 0 || (a0 > 0) != (a1 > 0)) return false;

  return DrawQuadRect(p, corner, xmin, xmax, ymin, ymax, a0);
}

// Draws the rectangle with corners TL, TR, BL, BR (snapped bounds given)
// when its attributes are affine; false leaves it to the triangle path.
bool DrawQuadRect(const Pipe& p, const SoftScreenVertex* const corner[4], int64_t xmin, int64_t xmax, int64_t ymin,
                  int64_t ymax, int64_t a0) {
  // Attributes must be affine over the rectangle.
  const SoftScreenVertex *tl = corner[0], *tr = corner[1], *bl = corner[2], *br = corner[3];
  bool flat = tl->colour == tr->colour && tl->colour == bl->colour && tl->colour == br->colour;
  if (!flat) {
    for (int k = 0; k < 4; ++k) {
      int32_t e = int32_t(ChannelOf(tr->colour, k)) + int32_t(ChannelOf(bl->colour, k)) -
                  int32_t(ChannelOf(tl->colour, k)) - int32_t(ChannelOf(br->colour, k));
      if (e != 0) return false;
    }
  }
  if (p.sampling) {
    if (!NearlyEqual(double(tr->u) + bl->u - tl->u, br->u) || !NearlyEqual(double(tr->v) + bl->v - tl->v, br->v)) {
      return false;
    }
  }
  p.device->stats.primitives += 2;
  if (CullTriangle(p.device->renderStates[SD_RS_CULLMODE], a0)) return true;

  const SoftScreenVertex* v[3] = {tl, tr, bl};
  double fx[3] = {double(xmin) / 256.0, double(xmax) / 256.0, double(xmin) / 256.0};
  double fy[3] = {double(ymin) / 256.0, double(ymin) / 256.0, double(ymax) / 256.0};
  Prim prim;
  SetupPlanes(p, prim, v, fx, fy);
  prim.flat = flat;

  int64_t left = std::max<int64_t>(CeilDiv(xmin, 256), p.clip.left);
  int64_t right = std::min<int64_t>(CeilDiv(xmax, 256), p.clip.right);
  int64_t top = std::max<int64_t>(CeilDiv(ymin, 256), p.clip.top);
  int64_t bottom = std::min<int64_t>(CeilDiv(ymax, 256), p.clip.bottom);
  RunRect(p, prim, int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
  return true;
}

// Lines: one pixel per step of the major axis, start included, end excluded.
void DrawLine(const Pipe& p, const SoftScreenVertex* a, const SoftScreenVertex* b) {
  if (!a->valid || !b->valid) return;
  p.device->stats.primitives++;
  double dx = double(b->x) - a->x, dy = double(b->y) - a->y;
  if (dx == 0 && dy == 0) return;
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  double start = xMajor ? a->x : a->y, end = xMajor ? b->x : b->y, delta = xMajor ? dx : dy;
  double cross0 = xMajor ? a->y : a->x, crossDelta = xMajor ? dy : dx;
  int64_t lo = xMajor ? p.clip.left : p.clip.top, hi = xMajor ? p.clip.right : p.clip.bottom;
  int64_t first, last;  // inclusive, in the direction of travel
  int step;
  // Pixel indices are taken from coordinates held within +-2^40 (far beyond
  // any target), so the conversions stay defined for any finite vertex.
  auto index = [](double v) { return int64_t(std::clamp(v, -1099511627776.0, 1099511627776.0)); };
  if (delta > 0) {
    first = index(std::ceil(start));
    last = index(std::ceil(end)) - 1;
    first = std::max(first, lo);
    last = std::min(last, hi - 1);
    step = 1;
    if (first > last) return;
  } else {
    first = index(std::floor(start));
    last = index(std::floor(end)) + 1;
    first = std::min(first, hi - 1);
    last = std::max(last, lo);
    step = -1;
    if (first < last) return;
  }
  Prim prim;
  prim.x0 = prim.y0 = 0;
  prim.flat = true;
  prim.u = prim.v = Plane{0, 0, 0};
  prim.linear = p.magLinear;
  prim.biasU = prim.biasV = 0;
  // A line of one colour (and one texel) is drawn as segments: the pixels
  // that share a row (or column) at once.
  bool uniform = a->colour == b->colour && (!p.sampling || (a->u == b->u && a->v == b->v));
  if (uniform) {
    prim.flatColour = a->colour;
    prim.u.a0 = double(a->u) * p.tw;
    prim.v.a0 = double(a->v) * p.th;
  }
  bool pending = false;
  int64_t segmentOther = 0, segmentFrom = 0, segmentTo = 0;
  auto flush = [&] {
    if (!pending) return;
    int64_t lo = std::min(segmentFrom, segmentTo), hi = std::max(segmentFrom, segmentTo) + 1;
    if (xMajor) RunRect(p, prim, int32_t(lo), int32_t(segmentOther), int32_t(hi), int32_t(segmentOther + 1));
    else RunRect(p, prim, int32_t(segmentOther), int32_t(lo), int32_t(segmentOther + 1), int32_t(hi));
    pending = false;
  };
  int64_t crossLo = xMajor ? p.clip.top : p.clip.left, crossHi = xMajor ? p.clip.bottom : p.clip.right;
  if (uniform && crossDelta == 0) {
    int64_t other = index(std::ceil(cross0 - 0.5));
    if (other >= crossLo && other < crossHi) {
      pending = true;
      segmentOther = other;
      segmentFrom = first;
      segmentTo = last;
      flush();
    }
    return;
  }
  for (int64_t i = first;; i += step) {
    double t = (double(i) - start) / delta;
    double cross = cross0 + t * crossDelta;
    int64_t other = index(std::ceil(cross - 0.5));
    if (other < crossLo || other >= crossHi) {
      flush();
    } else if (uniform) {
      if (pending && other == segmentOther) {
        segmentTo = i;
      } else {
        flush();
        pending = true;
        segmentOther = other;
        segmentFrom = segmentTo = i;
      }
    } else {
      uint32_t colour = 0;
      for (int k = 0; k < 4; ++k) {
        double ca = ChannelOf(a->colour, k), cb = ChannelOf(b->colour, k);
        colour |= uint32_t(std::clamp(std::lround(ca + (cb - ca) * t), 0L, 255L)) << (24 - 8 * k);
      }
      prim.flatColour = colour;
      prim.u.a0 = (double(a->u) + (double(b->u) - a->u) * t) * p.tw;
      prim.v.a0 = (double(a->v) + (double(b->v) - a->v) * t) * p.th;
      int64_t px = xMajor ? i : other, py = xMajor ? other : i;
      RunSpan(p, prim, int32_t(py), int32_t(px), 1);
    }
    if (i == last) break;
  }
  flush();
}

void DrawPoint(const Pipe& p, const SoftScreenVertex* a) {
  if (!a->valid) return;
  p.device->stats.primitives++;
  double px = std::ceil(double(a->x) - 0.5), py = std::ceil(double(a->y) - 0.5);
  if (px < p.clip.left || px >= p.clip.right || py < p.clip.top || py >= p.clip.bottom) return;
  Prim prim;
  prim.x0 = prim.y0 = 0;
  prim.flat = true;
  prim.flatColour = a->colour;
  prim.u = Plane{double(a->u) * p.tw, 0, 0};
  prim.v = Plane{double(a->v) * p.th, 0, 0};
  prim.linear = p.magLinear;
  prim.biasU = prim.biasV = 0;
  RunSpan(p, prim, int32_t(py), int32_t(px), 1);
}

// The stencil a draw may write lies in the box of its vertices (a pixel
// or more of margin) inside the clip; a broken vertex counts the whole clip.
void MarkStencilOfDraw(const Pipe& p, const SoftScreenVertex* v, uint32_t count) {
  SoftRect r = p.clip;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  bool bounded = count > 0;
  for (uint32_t i = 0; i < count && bounded; ++i) {
    if (!v[i].valid) bounded = false;
    x0 = std::min(x0, double(v[i].x));
    y0 = std::min(y0, double(v[i].y));
    x1 = std::max(x1, double(v[i].x));
    y1 = std::max(y1, double(v[i].y));
  }
  if (bounded) {
    r.left = int32_t(std::clamp(std::floor(x0) - 2.0, double(p.clip.left), double(p.clip.right)));
    r.top = int32_t(std::clamp(std::floor(y0) - 2.0, double(p.clip.top), double(p.clip.bottom)));
    r.right = int32_t(std::clamp(std::ceil(x1) + 2.0, double(p.clip.left), double(p.clip.right)));
    r.bottom = int32_t(std::clamp(std::ceil(y1) + 2.0, double(p.clip.top), double(p.clip.bottom)));
  }
  SoftRaster_MarkStencil(p.device->depthStencil, r);
}

// ---------------------------------------------------------------------------
// Vertex processing.

inline float LoadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Multiply(const double* a, const double* b, double* out) {
  double r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  }
  std::memcpy(out, r, sizeof(r));
}

bool TransformVertices(SOFTDEVICE* device, const uint8_t* data, uint32_t stride, uint32_t count) {
  try {
    if (device->vertices.size() < count) device->vertices.resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  SoftScreenVertex* out = device->vertices.data();
  uint32_t fvf = device->fvf;
  bool rhw = (fvf & SD_FVF_XYZRHW) != 0;
  size_t offset = rhw ? 16 : 12;
  size_t colourOffset = offset;
  if (fvf & SD_FVF_DIFFUSE) offset += 4;
  size_t uvOffset = offset;
  bool hasColour = (fvf & SD_FVF_DIFFUSE) != 0, hasUv = (fvf & SD_FVF_TEX1) != 0;

  if (!rhw && !device->combinedValid) {
    double world[16], view[16], projection[16], wv[16];
    for (int i = 0; i < 16; ++i) {
      world[i] = device->world[i];
      view[i] = device->view[i];
      projection[i] = device->projection[i];
    }
    Multiply(world, view, wv);
    Multiply(wv, projection, device->combined);
    device->combinedValid = true;
  }
  const double* m = device->combined;
  const SoftViewport& vp = device->viewport;
  double halfW = vp.width * 0.5, halfH = vp.height * 0.5;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* src = data + size_t(i) * stride;
    double x = LoadFloat(src), y = LoadFloat(src + 4), z = LoadFloat(src + 8);
    SoftScreenVertex& v = out[i];
    double sx, sy;
    bool valid;
    if (rhw) {
      sx = x;
      sy = y;
      valid = std::isfinite(sx) && std::isfinite(sy);
    } else {
      double cx = x * m[0] + y * m[4] + z * m[8] + m[12];
      double cy = x * m[1] + y * m[5] + z * m[9] + m[13];
      double cw = x * m[3] + y * m[7] + z * m[11] + m[15];
      valid = cw > 0 && std::isfinite(cx) && std::isfinite(cy) && std::isfinite(cw);
      sx = valid ? vp.x + (cx / cw + 1.0) * halfW : 0;
      sy = valid ? vp.y + (1.0 - cy / cw) * halfH : 0;
    }
    valid = valid && std::fabs(sx) < 1e30 && std::fabs(sy) < 1e30;
    v.x = float(sx);
    v.y = float(sy);
    v.valid = valid && std::isfinite(v.x) && std::isfinite(v.y);
    v.colour = hasColour ? LoadU32(src + colourOffset) : 0xFFFFFFFFu;
    v.u = hasUv ? LoadFloat(src + uvOffset) : 0.0f;
    v.v = hasUv ? LoadFloat(src + uvOffset + 4) : 0.0f;
    if (!std::isfinite(v.u) || !std::isfinite(v.v)) v.u = v.v = 0.0f;
  }
  return true;
}

}  // namespace

void SoftDevice_UseReferencePath(bool on) { g_reference = on; }

bool SoftRaster_ReferencePath() { return g_reference; }

void SoftRaster_MarkStencil(SOFTSURFACE* depth, const SoftRect& r) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  SoftRect& dirty = depth->stencilDirty;
  if (dirty.left >= dirty.right || dirty.top >= dirty.bottom) {
    dirty = r;
    return;
  }
  dirty.left = std::min(dirty.left, r.left);
  dirty.top = std::min(dirty.top, r.top);
  dirty.right = std::max(dirty.right, r.right);
  dirty.bottom = std::max(dirty.bottom, r.bottom);
}

SoftRect SoftRaster_ClipRect(const SOFTDEVICE* device) { return ClipRectOf(device); }

void SoftRaster_FillRow(uint32_t* d, uint32_t colour, int32_t n) { FillSpan(d, colour, n); }

#if defined(SOFT_AVX2)
namespace {
// 32-byte streamed stores: a 64-byte line is written by two stores instead
// of four, which the processor's write-combining takes much faster.
__attribute__((target("avx2"))) int32_t StreamOpaqueAvx2(const uint32_t* in, uint32_t* out, int32_t n) {
  int32_t i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 31) != 0; ++i) out[i] = in[i] | 0xFF000000u;
  const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
  for (; i + 8 <= n; i += 8) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(LoadAvx2(in + i), opaque));
  }
  return i;
}
}  // namespace
#endif

void SoftRaster_StreamOpaqueRow(const uint32_t* in, uint32_t* out, int32_t n) {
  int32_t i = 0;
  bool wide = false;
#if defined(SOFT_AVX2)
  wide = HaveAvx2();
  if (wide) i = StreamOpaqueAvx2(in, out, n);
#endif
#if defined(__SSE2__)
  if (!wide) {
    for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i) out[i] = in[i] | 0xFF000000u;
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    for (; i + 4 <= n; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(LoadSse2(in + i), opaque));
  }
#endif
  for (; i < n; ++i) out[i] = in[i] | 0xFF000000u;
}

void SoftRaster_EndStreaming() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

bool SoftRaster_Draw(SOFTDEVICE* device, uint32_t type, uint32_t primitiveCount, const uint8_t* data,
                     uint32_t stride) {
  Pipe p;
  if (!BuildPipe(device, p)) return true;
  uint32_t vertexCount = 0;
  switch (type) {
    case SD_PT_POINTLIST: vertexCount = primitiveCount; break;
    case SD_PT_LINELIST: vertexCount = primitiveCount * 2; break;
    case SD_PT_LINESTRIP: vertexCount = primitiveCount + 1; break;
    case SD_PT_TRIANGLELIST: vertexCount = primitiveCount * 3; break;
    default: vertexCount = primitiveCount + 2; break;
  }
  if (!TransformVertices(device, data, stride, vertexCount)) return false;
  device->stats.drawCalls++;
  const SoftScreenVertex* v = device->vertices.data();
  if (p.stencilWrites) MarkStencilOfDraw(p, v, vertexCount);
  switch (type) {
    case SD_PT_POINTLIST:
      for (uint32_t i = 0; i < primitiveCount; ++i) DrawPoint(p, &v[i]);
      break;
    case SD_PT_LINELIST:
      for (uint32_t i = 0; i < primitiveCount; ++i) DrawLine(p, &v[2 * i], &v[2 * i + 1]);
      break;
    case SD_PT_LINESTRIP:
      for (uint32_t i = 0; i < primitiveCount; ++i) DrawLine(p, &v[i], &v[i + 1]);
      break;
    case SD_PT_TRIANGLELIST:
      for (uint32_t i = 0; i < primitiveCount; ++i) {
        if (i + 1 < primitiveCount) {
          const SoftScreenVertex* t[6] = {&v[3 * i], &v[3 * i + 1], &v[3 * i + 2],
                                          &v[3 * i + 3], &v[3 * i + 4], &v[3 * i + 5]};
          if (TryQuad(p, t)) {
            ++i;
            continue;
          }
        }
        DrawTriangle(p, &v[3 * i], &v[3 * i + 1], &v[3 * i + 2]);
      }
      break;
    case SD_PT_TRIANGLESTRIP:
      if (primitiveCount == 2) {
        const SoftScreenVertex* t[6] = {&v[0], &v[1], &v[2], &v[1], &v[3], &v[2]};
        if (TryQuad(p, t)) break;
      }
      for (uint32_t i = 0; i < primitiveCount; ++i) {
        if (i & 1) DrawTriangle(p, &v[i + 1], &v[i], &v[i + 2]);
        else DrawTriangle(p, &v[i], &v[i + 1], &v[i + 2]);
      }
      break;
    default:  // fan
      if (primitiveCount == 2) {
        if (TryQuadFan(p, v)) break;
      }
      if (DrawConvexFan(p, v, vertexCount)) break;
      for (uint32_t i = 0; i < primitiveCount; ++i) DrawTriangle(p, &v[0], &v[i + 1], &v[i + 2]);
      break;
  }
  return true;
}
