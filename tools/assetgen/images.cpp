#include "images.h"

namespace {

constexpr Colour kInk{0.20f, 0.20f, 0.22f, 1.0f};
constexpr Colour kLight{0.93f, 0.93f, 0.95f, 1.0f};
constexpr Colour kEdge{0.55f, 0.56f, 0.60f, 1.0f};
constexpr Colour kAccent{0.16f, 0.50f, 0.86f, 1.0f};

// A solid triangle pointing in a direction, inset by one pixel.
void Arrow(Canvas& c, int direction) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  const float l = 2, t = 3, r = w - 2, b = h - 3;
  std::vector<Point> p;
  switch (direction) {
    case 0:  // up
      p = {{l, b}, {w / 2, t}, {r, b}};
      break;
    case 1:  // down
      p = {{l, t}, {r, t}, {w / 2, b}};
      break;
    case 2:  // left
      p = {{r - 1, 2}, {r - 1, h - 2}, {l + 1, h / 2}};
      break;
    default:  // right
      p = {{l + 1, 2}, {r - 1, h / 2}, {l + 1, h - 2}};
      break;
  }
  c.fillPolygon(p, kInk);
}

void ArrowUp(Canvas& c) { Arrow(c, 0); }
void ArrowDown(Canvas& c) { Arrow(c, 1); }
void ArrowLeft(Canvas& c) { Arrow(c, 2); }
void ArrowRight(Canvas& c) { Arrow(c, 3); }

// A check mark: a short and a long stroke.
void Tick(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.polyline({{w * 0.18f, h * 0.52f}, {w * 0.42f, h * 0.76f}, {w * 0.84f, h * 0.24f}}, w * 0.16f, kAccent);
}

// A cross of two strokes.
void Cross(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.line({w * 0.22f, h * 0.22f}, {w * 0.78f, h * 0.78f}, w * 0.14f, kInk);
  c.line({w * 0.78f, h * 0.22f}, {w * 0.22f, h * 0.78f}, w * 0.14f, kInk);
}

// The top-left corner of a rounded panel: light fill with an edge along the
// arc and the two sides.
void Corner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(0, 0, w * 2, h * 2, w, kLight);
  c.strokeRoundRect(0, 0, w * 2, h * 2, w, 1.0f, kEdge);
}

// A rounded frame with a transparent middle, to be stretched by its edges.
void Frame(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.strokeRoundRect(0.5f, 0.5f, w - 1, h - 1, 3, 1.0f, kEdge);
  c.strokeRoundRect(1.5f, 1.5f, w - 3, h - 3, 2, 1.0f, {1, 1, 1, 0.6f});
}

// A radio dot: a ring with a filled centre.
void RadioDot(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.ring({w / 2, h / 2}, w / 2 - 1, 1.0f, kEdge);
  c.fillCircle({w / 2, h / 2}, w / 4, kAccent);
}

// The notification-area icon: a rounded accent tile with a white fader
// slot and knob, the program's mark.
void TrayIcon(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 1, w - 2, h - 2, w * 0.2f, kAccent);
  c.line({w * 0.5f, h * 0.22f}, {w * 0.5f, h * 0.78f}, w * 0.08f, {1, 1, 1, 0.7f});
  c.fillCircle({w * 0.5f, h * 0.42f}, w * 0.16f, {1, 1, 1, 1});
}

const std::vector<NamedImage> kImages = {
    {"arrow_up", 12, 12, ArrowUp},
    {"arrow_down", 12, 12, ArrowDown},
    {"arrow_left", 12, 12, ArrowLeft},
    {"arrow_right", 12, 12, ArrowRight},
    {"tick", 12, 12, Tick},
    {"cross", 10, 10, Cross},
    {"corner", 8, 8, Corner},
    {"frame", 16, 16, Frame},
    {"radio_dot", 12, 12, RadioDot},
    {"tray_icon", 16, 16, TrayIcon},
};

}  // namespace

const std::vector<NamedImage>& NamedImages() { return kImages; }
