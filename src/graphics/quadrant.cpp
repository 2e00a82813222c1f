// Generated quadrant images of round shapes (discs, rings, glows).
//
// Each image holds the top-left quarter of the shape; its centre lies just
// beyond the bottom-right corner, at (n, n) in pixel indices, so the
// distance of pixel (x, y) from it is sqrt((x - n)^2 + (y - n)^2) / 2^s in
// logical pixels.
#include <cmath>

#include "graphics/bitmap.h"
#include "platform/memory.h"

namespace {

// A float level 0..255 truncated to a byte; NaN and negatives give 0.
uint32_t Level(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return uint32_t(value);
}

// Allocates the n x n image of a shape of the given size; null on a bad
// size or shift or when memory runs out.
Bitmap* NewQuadrant(int32_t size, int32_t s, int32_t* n) {
  if (s < 0 || s > 1) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  int32_t half = size < 0 ? 0 : size / 2;  // sizes below 0 are empty as 0 and 1 are
  *n = half << s;
  return Bitmap_Create(BITMAP_FORMAT_8888, *n, *n, s);
}

// Distance of pixel (x, y) from the centre in logical pixels: the squares in
// single precision, the root in double.
float Distance(int32_t x, int32_t y, int32_t n, int32_t s) {
  float dx = float(x - n);
  float dy = float(y - n);
  float sum = dx * dx + dy * dy;
  return float(std::sqrt(double(sum))) / float(1 << s);
}

template <class Shade>
Bitmap* Generate(int32_t size, int32_t s, Shade shade) {
  int32_t n = 0;
  Bitmap* bitmap = NewQuadrant(size, s, &n);
  if (!bitmap) return nullptr;
  uint32_t* pixels = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(bitmap));
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      float g = 0.0f, a = 0.0f;
      shade(Distance(x, y, n, s), &g, &a);
      uint32_t grey = Level(g);
      pixels[size_t(y) * size_t(n) + size_t(x)] = (Level(a) << 24) | (grey << 16) | (grey << 8) | grey;
    }
  }
  return bitmap;
}

}  // namespace

Bitmap* Gfx_CreateDiscBitmap(int32_t size, float r, int32_t grey, bool fade, bool softEdge, int32_t s) {
  float level = float(grey < 0 ? 0 : (grey > 255 ? 255 : grey));
  return Generate(size, s, [=](float d, float* g, float* a) {
    if (d <= r) {
      *a = 255.0f;
      *g = fade ? level * (1.0f - std::fmin(1.0f, (r - d) / (0.7f * r))) : level;
      return;
    }
    float t = 1.0f - (d - r);
    if (softEdge && t >= 0.0f) {
      *g = *a = float(Level(level * t));
    } else {
      *g = *a = 0.0f;
    }
  });
}

Bitmap* Gfx_CreateGlowRingBitmap(int32_t size, float r, bool opaqueInside, bool opaqueOutside,
                                 int32_t s) {
  return Generate(size, s, [=](float d, float* g, float* a) {
    float e = d - r;
    *g = float(Level(std::exp(-0.5f * e * e) * 255.0f));
    if (d > r)
      *a = opaqueOutside ? 255.0f : *g;
    else if (d < r)
      *a = opaqueInside ? 255.0f : *g;
    else
      *a = 255.0f;
  });
}

namespace {

// The ring's shading. The plain ring (filled false) fills its inside with
// opaque black when fillInside is set; the filled ring (filled true) fills
// it at grey level insideLevel (0..1).
void RingShade(float d, float r, float w, bool fillInside, float insideLevel, bool filled,
               bool fillOutside, bool soft, float* g, float* a) {
  float inner = r - w / 2.0f;
  float outer = r + w / 2.0f;
  if (d < inner - 1.0f) {
    if (filled) {
      *g = 255.0f * insideLevel;
      *a = 255.0f;
    } else {
      *g = 0.0f;
      *a = fillInside ? 255.0f : 0.0f;
    }
  } else if (d > outer + 1.0f) {
    *g = 0.0f;
    *a = fillOutside ? 255.0f : 0.0f;
  } else if (d < inner) {
    if (!soft) {
      *g = *a = 0.0f;
      return;
    }
    float t = std::fmax(0.0f, 1.0f - (inner - d));
    if (filled) {
      *g = 255.0f * ((1.0f - t) * insideLevel + t);
      *a = 255.0f;
    } else if (fillInside) {
      *g = 255.0f * t;
      *a = 255.0f;
    } else {
      *g = 255.0f;
      *a = 255.0f * t;
    }
  } else if (d < outer) {
    *g = *a = 255.0f;
  } else {
    if (!soft) {
      *g = *a = 0.0f;
      return;
    }
    float t = std::fmax(0.0f, 1.0f - (d - outer));
    if (fillOutside) {
      *g = 255.0f * t;
      *a = 255.0f;
    } else {
      *g = 255.0f;
      *a = 255.0f * t;
    }
  }
}

}  // namespace

Bitmap* Gfx_CreateRingBitmap(int32_t size, float r, float w, bool fillInside, bool fillOutside,
                             bool softEdges, int32_t s) {
  return Generate(size, s, [=](float d, float* g, float* a) {
    RingShade(d, r, w, fillInside, 0.0f, false, fillOutside, softEdges, g, a);
  });
}

Bitmap* Gfx_CreateFilledRingBitmap(int32_t size, float r, float w, float f, bool fillOutside,
                                   bool softEdges, int32_t s) {
  return Generate(size, s, [=](float d, float* g, float* a) {
    RingShade(d, r, w, false, f, true, fillOutside, softEdges, g, a);
  });
}
