// A small anti-aliased canvas for the asset generator. Coordinates are
// logical pixels; the canvas maps them to physical pixels by its density
// (1 normal, 2 for "@2x"), so one drawing function makes both images.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct Colour {
  float r, g, b, a;  // 0..1, straight alpha
};

struct Point {
  float x, y;
};

class Canvas {
 public:
  Canvas(int logicalWidth, int logicalHeight, int density);

  int width() const { return width_; }    // physical
  int height() const { return height_; }  // physical
  int density() const { return density_; }
  float logicalWidth() const { return float(width_) / density_; }
  float logicalHeight() const { return float(height_) / density_; }

  // Every shape is covered by a predicate over logical points, sampled 4 x 4
  // times in each physical pixel, and composited over what is there.
  void fill(const std::function<bool(float, float)>& inside, Colour colour);

  void fillRect(float x, float y, float w, float h, Colour colour);
  void fillRoundRect(float x, float y, float w, float h, float radius, Colour colour);
  // An outline of the given thickness inside the rounded rectangle.
  void strokeRoundRect(float x, float y, float w, float h, float radius, float thickness, Colour colour);
  void fillPolygon(const std::vector<Point>& points, Colour colour);
  // A line with round caps.
  void line(Point a, Point b, float thickness, Colour colour);
  void polyline(const std::vector<Point>& points, float thickness, Colour colour);
  void fillCircle(Point centre, float radius, Colour colour);
  void ring(Point centre, float radius, float thickness, Colour colour);

  // Sets one physical pixel to exact straight-alpha bytes; rgba() gives
  // them back unchanged.
  void setExact(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

  // Rows top to bottom, bytes R, G, B, A (straight alpha).
  std::vector<uint8_t> rgba() const;

 private:
  int width_, height_, density_;
  std::vector<float> pixels_;  // premultiplied RGBA
  std::vector<int64_t> exact_;  // per pixel: -1, or the exact R, G, B, A bytes
};
