// The pictures of the typical editor frame, shared by the benchmarks that
// draw it (through SoftDevice directly and through the render driver), so
// both draw the same pixels.
#pragma once

#include <algorithm>
#include <cstdint>

// A widget frame cut into nine bitmaps: a translucent outline, a bevel,
// then an opaque face.
inline uint32_t FrameTexel(int32_t x, int32_t y, int32_t size) {
  int32_t edge = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
  if (edge == 0) return 0x40202020u;
  if (edge < 3) return 0xC0606870u;
  return 0xFFD0D4D8u;
}

// A picture: a soft disc on transparency.
inline uint32_t ImageTexel(int32_t x, int32_t y, int32_t size) {
  float cx = x - size * 0.5f, cy = y - size * 0.5f, r = size * 0.5f;
  float d = (cx * cx + cy * cy) / (r * r);
  if (d >= 1) return 0;
  uint32_t a = uint32_t(255 * (1 - d * d));
  return (a << 24) | (uint32_t(x * 255 / size) << 16) | (uint32_t(y * 255 / size) << 8) | 0x80u;
}
