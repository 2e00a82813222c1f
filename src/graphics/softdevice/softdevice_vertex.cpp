// SoftDevice's vertex processing: each vertex of a draw read from the
// caller's layout (position, diffuse colour, one texture coordinate pair),
// transformed by world, view and projection into the viewport, or taken as
// a screen position (RHW).
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/softdevice/softdevice_internal.h"

namespace {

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

}  // namespace

bool SoftRaster_TransformVertices(SOFTDEVICE* device, const uint8_t* data, uint32_t stride, uint32_t count) {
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
