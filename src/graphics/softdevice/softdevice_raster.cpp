// SoftDevice rasterisation: primitive assembly, triangle setup with exact
// fixed-point edge stepping, the axis-aligned quad fast path, lines and
// points, and the span loops. The span loops take the texture sampling and
// stage (softdevice_sample.h) and the blending with the alpha test, stencil
// and colour write mask (softdevice_blend.h) inline; the pipeline set-up
// (softdevice_pipe.cpp) and vertex processing (softdevice_vertex.cpp) run
// once per draw in units of their own.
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

#include "graphics/softdevice/softdevice_blend.h"
#include "graphics/softdevice/softdevice_internal.h"
#include "graphics/softdevice/softdevice_pipe.h"
#include "graphics/softdevice/softdevice_pixel.h"
#include "graphics/softdevice/softdevice_sample.h"
#include "graphics/softdevice/softdevice_testing.h"

using namespace raster_internal;

namespace {

// ---------------------------------------------------------------------------
// Fixed-point helpers.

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

// Point sampling of a coordinate that lies exactly on a texel edge takes the
// texel further along the row (along the column when the coordinate does not
// change along the row): as if sampled a hair right of and below the pixel
// centre. So a bitmap drawn mirrored at natural scale shows every texel once,
// like one drawn the right way round.
inline int64_t TieBias(const Plane& plane) {
  double direction = plane.ax != 0 ? plane.ax : plane.ay;
  return direction < 0 ? -1 : 0;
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
  if (!SoftRaster_TransformVertices(device, data, stride, vertexCount)) return false;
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
