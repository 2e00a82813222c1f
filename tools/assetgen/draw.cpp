#include "draw.h"

#include <algorithm>
#include <cmath>

namespace {

float SegmentDistance(Point p, Point a, Point b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float length2 = dx * dx + dy * dy;
  float t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// Signed distance to a rounded rectangle (negative inside).
float RoundRectDistance(float px, float py, float x, float y, float w, float h, float radius) {
  float cx = x + w / 2, cy = y + h / 2;
  float qx = std::fabs(px - cx) - (w / 2 - radius);
  float qy = std::fabs(py - cy) - (h / 2 - radius);
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

}  // namespace

Canvas::Canvas(int logicalWidth, int logicalHeight, int density)
    : width_(logicalWidth * density),
      height_(logicalHeight * density),
      density_(density),
      pixels_(size_t(width_) * height_ * 4, 0.0f),
      exact_(size_t(width_) * height_, -1) {}

void Canvas::setExact(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  exact_[size_t(y) * width_ + x] = int64_t(uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a);
}

void Canvas::fill(const std::function<bool(float, float)>& inside, Colour c) {
  constexpr int kSamples = 4;
  const float step = 1.0f / (kSamples * density_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          float lx = float(x) / density_ + (sx + 0.5f) * step;
          float ly = float(y) / density_ + (sy + 0.5f) * step;
          if (inside(lx, ly)) ++hits;
        }
      }
      if (!hits) continue;
      float a = c.a * float(hits) / (kSamples * kSamples);
      float* p = &pixels_[(size_t(y) * width_ + x) * 4];
      p[0] = c.r * a + p[0] * (1 - a);
      p[1] = c.g * a + p[1] * (1 - a);
      p[2] = c.b * a + p[2] * (1 - a);
      p[3] = a + p[3] * (1 - a);
    }
  }
}

void Canvas::fillRect(float x, float y, float w, float h, Colour c) {
  fill([=](float px, float py) { return px >= x && px < x + w && py >= y && py < y + h; }, c);
}

void Canvas::fillRoundRect(float x, float y, float w, float h, float radius, Colour c) {
  fill([=](float px, float py) { return RoundRectDistance(px, py, x, y, w, h, radius) <= 0; }, c);
}

void Canvas::strokeRoundRect(float x, float y, float w, float h, float radius, float thickness, Colour c) {
  fill(
      [=](float px, float py) {
        float d = RoundRectDistance(px, py, x, y, w, h, radius);
        return d <= 0 && d > -thickness;
      },
      c);
}

void Canvas::fillPolygon(const std::vector<Point>& points, Colour c) {
  fill(
      [&points](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
          const Point& a = points[i];
          const Point& b = points[j];
          if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
      },
      c);
}

void Canvas::line(Point a, Point b, float thickness, Colour c) {
  fill([=](float px, float py) { return SegmentDistance({px, py}, a, b) <= thickness / 2; }, c);
}

void Canvas::polyline(const std::vector<Point>& points, float thickness, Colour c) {
  // One pass over the union, so joints are not covered twice.
  fill(
      [&points, thickness](float px, float py) {
        for (size_t i = 1; i < points.size(); ++i) {
          if (SegmentDistance({px, py}, points[i - 1], points[i]) <= thickness / 2) return true;
        }
        return false;
      },
      c);
}

void Canvas::fillCircle(Point centre, float radius, Colour c) {
  fill([=](float px, float py) { return std::hypot(px - centre.x, py - centre.y) <= radius; }, c);
}

void Canvas::ring(Point centre, float radius, float thickness, Colour c) {
  fill(
      [=](float px, float py) {
        return std::fabs(std::hypot(px - centre.x, py - centre.y) - radius) <= thickness / 2;
      },
      c);
}

std::vector<uint8_t> Canvas::rgba() const {
  std::vector<uint8_t> out(size_t(width_) * height_ * 4);
  for (size_t i = 0; i < size_t(width_) * height_; ++i) {
    const float* p = &pixels_[i * 4];
    float a = p[3];
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    out[i * 4 + 0] = a > 0 ? byte(p[0] / a) : 0;
    out[i * 4 + 1] = a > 0 ? byte(p[1] / a) : 0;
    out[i * 4 + 2] = a > 0 ? byte(p[2] / a) : 0;
    out[i * 4 + 3] = byte(a);
    if (exact_[i] != -1) {
      const uint32_t e = uint32_t(exact_[i]);
      for (int k = 0; k < 4; ++k) out[i * 4 + k] = uint8_t(e >> (24 - 8 * k));
    }
  }
  return out;
}
