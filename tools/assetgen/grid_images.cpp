#include "grid_images.h"

#include <cmath>

namespace {
constexpr Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Colour kSoft{0.80f, 0.80f, 0.80f, 1.0f};
constexpr Colour kMid{0.55f, 0.55f, 0.55f, 1.0f};

// An arrow pointing along (dx, dy) (each -1, 0 or 1) in the middle of the image.
void AreaArrow(Canvas& c, float dx, float dy) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  const float cx = w / 2, cy = h / 2;
  const float len = std::sqrt(dx * dx + dy * dy);
  const float ux = dx / len, uy = dy / len;  // forward
  const float px = -uy, py = ux;            // across
  const float r = w * 0.40f;
  Point tip{cx + ux * r, cy + uy * r};
  Point back{cx - ux * r * 0.6f, cy - uy * r * 0.6f};
  c.fillPolygon({tip, {back.x + px * r * 0.8f, back.y + py * r * 0.8f}, {back.x - px * r * 0.8f, back.y - py * r * 0.8f}},
                kWhite);
}
}  // namespace

// The top-left quadrant of a pad: a rounded light face with a brighter rim.
void PadsCorner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 1, w * 2, h * 2, 5, kSoft);
  c.strokeRoundRect(1, 1, w * 2, h * 2, 5, 1.0f, kWhite);
}

// A switch's top band (left half, mirrored): a rounded top edge.
void SwitchUpperLeft(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 1, w * 2, h * 2, 4, kSoft);
  c.strokeRoundRect(1, 1, w * 2, h * 2, 4, 1.0f, kWhite);
}

// A switch's middle band: the face with a light left edge.
void SwitchLeft(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(1, 0, w - 1, h, kSoft);
  c.fillRect(1, 0, 1, h, kWhite);
}

// A switch's bottom band, for cells of odd height: a rounded bottom edge
// with a shade line one pixel above it.
void SwitchLowerLeftOdd(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, -h, w * 2, h * 2 - 1, 4, kSoft);
  c.strokeRoundRect(1, -h, w * 2, h * 2 - 1, 4, 1.0f, kWhite);
  c.fillRect(3, h - 4, w - 3, 1, kMid);
}

// The bottom band for cells of even height: the same edge without the shade line.
void SwitchLowerLeftEven(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, -h, w * 2, h * 2 - 1, 4, kSoft);
  c.strokeRoundRect(1, -h, w * 2, h * 2 - 1, 4, 1.0f, kWhite);
}

// A lamp: a round light with a bright centre.
void Led(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillCircle({w / 2, h / 2}, w / 2 - 0.5f, kSoft);
  c.fillCircle({w / 2 - 1, h / 2 - 1}, w / 5, kWhite);
}

// The top-left quadrant of the multiball's frame: a rounded border two pixels wide.
void AreaCorner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.strokeRoundRect(0, 0, w * 2, h * 2, 8, 2.0f, kWhite);
}

void AreaArrowUpLeft(Canvas& c) { AreaArrow(c, -1, -1); }
void AreaArrowUp(Canvas& c) { AreaArrow(c, 0, -1); }
void AreaArrowUpRight(Canvas& c) { AreaArrow(c, 1, -1); }
void AreaArrowLeft(Canvas& c) { AreaArrow(c, -1, 0); }
void AreaArrowRight(Canvas& c) { AreaArrow(c, 1, 0); }
void AreaArrowDownLeft(Canvas& c) { AreaArrow(c, -1, 1); }
void AreaArrowDown(Canvas& c) { AreaArrow(c, 0, 1); }
void AreaArrowDownRight(Canvas& c) { AreaArrow(c, 1, 1); }

// A horizontal multi-slider bar, repeated along it and extended downwards
// by its last row: a gap row, a bright edge, then the face with a faint
// stripe every 8 pixels along the bar.
void MultiSliderTop(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 1, w, 1, kWhite);
  c.fillRect(0, 2, w, h - 2, kSoft);
  c.fillRect(w - 1, 2, 1, h - 2, kMid);
}

// A vertical multi-slider bar, repeated along it and extended to the right
// by its last column.
void MultiSliderLeft(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(1, 0, 1, h, kWhite);
  c.fillRect(2, 0, w - 2, h, kSoft);
  c.fillRect(2, h - 1, w - 2, 1, kMid);
}
