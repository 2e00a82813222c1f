#include "images_frames.h"

#include <cmath>
#include <string>

namespace {

constexpr Colour kW{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Colour kHalf{1.0f, 1.0f, 1.0f, 0.45f};
constexpr Colour kFaint{1.0f, 1.0f, 1.0f, 0.18f};
constexpr float kPi = 3.14159265f;

// The top-left quadrant of a rounded panel, stretched by the widgets into
// a frame: a light rim and a faint fill.
void PanelQuadrant(Canvas& c, float radius, Colour fill, Colour rim) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(0, 0, w * 2, h * 2, radius, fill);
  c.strokeRoundRect(0, 0, w * 2, h * 2, radius, 1.5f, rim);
}

void ButtonCorner(Canvas& c) { PanelQuadrant(c, 6, kFaint, kW); }
void ContainerCorner(Canvas& c) { PanelQuadrant(c, 8, {1, 1, 1, 0.08f}, kW); }

// Tab-bar pieces: "on" pieces are filled, "off" pieces show an outline;
// "_flip" pieces are the right-hand ends, mirrored.
void TabCorner(Canvas& c, bool on, bool flip) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  const float x = flip ? -w : 0;
  c.fillRoundRect(x, 0, w * 2, h * 2, 8, on ? kHalf : kFaint);
  c.strokeRoundRect(x, 0, w * 2, h * 2, 8, 1.5f, kW);
}
void TabCornerOff(Canvas& c) { TabCorner(c, false, false); }
void TabCornerOn(Canvas& c) { TabCorner(c, true, false); }
void TabCornerOffFlip(Canvas& c) { TabCorner(c, false, true); }
void TabCornerOnFlip(Canvas& c) { TabCorner(c, true, true); }
// Bottom strips under the end tabs: rounded at the outer end; the selected
// tab opens into the page below.
void TabStrip(Canvas& c, bool on, bool flip) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  const float x = flip ? -w : 0;
  c.fillRoundRect(x, 2, w * 2, h - 2, (h - 2) / 2, on ? kHalf : kFaint);  // level with the middle strips
  // The line under a tab that is not selected meets the frame's side.
  if (!on) c.fillRect(0, h - 1.5f, w, 1.5f, kW);
}
void TabStripOff(Canvas& c) { TabStrip(c, false, false); }
void TabStripOn(Canvas& c) { TabStrip(c, true, false); }
void TabStripOffFlip(Canvas& c) { TabStrip(c, false, true); }
void TabStripOnFlip(Canvas& c) { TabStrip(c, true, true); }
// Separators between two tabs: left half for the tab before, right half
// for the tab after, with the dividing line in the middle, as high as the
// bar. The container stretches a separator's right column over the whole
// tab after it, so the separator carries the frame's top edge (the rim of
// the corner pieces) across the bar. Its one clear texel sits in its
// bottom row on the side of a tab that is not selected, where the strip
// drawn after it lays the bar's bottom line over it.
void TabSeparator(Canvas& c, bool leftOn, bool rightOn) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 0, w / 2, h, leftOn ? kHalf : kFaint);
  c.fillRect(w / 2, 0, w / 2, h, rightOn ? kHalf : kFaint);
  c.fillRect(0, 0, w, 1.5f, kW);
  c.fillRect(w / 2 - 0.75f, 0, 1.5f, h, kW);
  c.setExact(leftOn ? c.width() - 1 : 0, c.height() - 1, 255, 255, 255, 0);
}
void SepOffOff(Canvas& c) { TabSeparator(c, false, false); }
void SepOffOn(Canvas& c) { TabSeparator(c, false, true); }
void SepOnOff(Canvas& c) { TabSeparator(c, true, false); }
// Bottom strips between two tabs: the lower part filled per side.
void StripSep(Canvas& c, bool leftOn, bool rightOn) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 2, w / 2, h - 2, leftOn ? kHalf : kFaint);
  c.fillRect(w / 2, 2, w / 2, h - 2, rightOn ? kHalf : kFaint);
  if (!leftOn) c.fillRect(0, h - 1.5f, w / 2, 1.5f, kW);
  if (!rightOn) c.fillRect(w / 2, h - 1.5f, w / 2, 1.5f, kW);
}
void StripOffOff(Canvas& c) { StripSep(c, false, false); }
void StripOffOn(Canvas& c) { StripSep(c, false, true); }
void StripOnOff(Canvas& c) { StripSep(c, true, false); }

// ---------------------------------------------------------------------------
// Pictograms: white shapes on transparent ground, in unit coordinates.

struct U {
  Canvas& c;
  float w, h;
  explicit U(Canvas& canvas) : c(canvas), w(canvas.logicalWidth()), h(canvas.logicalHeight()) {}
  Point p(float x, float y) const { return {x * w, y * h}; }
  float s(float v) const { return v * w; }
  void line(float x0, float y0, float x1, float y1, float t = 0.08f) { c.line(p(x0, y0), p(x1, y1), s(t), kW); }
  void poly(std::vector<Point> pts, float t = 0.08f) {
    for (Point& q : pts) q = p(q.x, q.y);
    c.polyline(pts, s(t), kW);
  }
  void fill(std::vector<Point> pts) {
    for (Point& q : pts) q = p(q.x, q.y);
    c.fillPolygon(pts, kW);
  }
  void rect(float x, float y, float rw, float rh) { c.fillRect(x * w, y * h, rw * w, rh * h, kW); }
  void ring(float x, float y, float r, float t = 0.08f) { c.ring(p(x, y), s(r), s(t), kW); }
  void disc(float x, float y, float r) { c.fillCircle(p(x, y), s(r), kW); }
};

void Square(Canvas& c) { U(c).rect(0.22f, 0.22f, 0.56f, 0.56f); }
void Round(Canvas& c) { U(c).disc(0.5f, 0.5f, 0.3f); }
void Circle(Canvas& c) { U(c).ring(0.5f, 0.5f, 0.3f); }
void Pause(Canvas& c) {
  U u(c);
  u.rect(0.25f, 0.2f, 0.17f, 0.6f);
  u.rect(0.58f, 0.2f, 0.17f, 0.6f);
}
void Right(Canvas& c) { U(c).fill({{0.28f, 0.18f}, {0.78f, 0.5f}, {0.28f, 0.82f}}); }
void Up(Canvas& c) { U(c).fill({{0.18f, 0.72f}, {0.5f, 0.22f}, {0.82f, 0.72f}}); }
void Forward(Canvas& c) {
  U u(c);
  u.fill({{0.14f, 0.22f}, {0.5f, 0.5f}, {0.14f, 0.78f}});
  u.fill({{0.5f, 0.22f}, {0.86f, 0.5f}, {0.5f, 0.78f}});
}
void End(Canvas& c) {
  U u(c);
  u.fill({{0.2f, 0.2f}, {0.66f, 0.5f}, {0.2f, 0.8f}});
  u.rect(0.68f, 0.2f, 0.12f, 0.6f);
}
void Power(Canvas& c) {
  U u(c);
  std::vector<Point> arc;
  for (int i = 0; i <= 24; i++) {
    float a = -kPi / 2 + 0.7f + (2 * kPi - 1.4f) * float(i) / 24.0f;
    arc.push_back({0.5f + 0.28f * std::cos(a), 0.54f + 0.28f * std::sin(a)});
  }
  u.poly(arc);
  u.line(0.5f, 0.16f, 0.5f, 0.5f);
}
void CrossMark(Canvas& c) {
  U u(c);
  u.line(0.25f, 0.25f, 0.75f, 0.75f, 0.1f);
  u.line(0.75f, 0.25f, 0.25f, 0.75f, 0.1f);
}
void Expand(Canvas& c) {
  U u(c);
  u.poly({{0.2f, 0.4f}, {0.2f, 0.2f}, {0.4f, 0.2f}});
  u.poly({{0.6f, 0.8f}, {0.8f, 0.8f}, {0.8f, 0.6f}});
  u.line(0.2f, 0.2f, 0.8f, 0.8f);
}
void ExpandHorizontal(Canvas& c) {
  U u(c);
  u.line(0.15f, 0.5f, 0.85f, 0.5f);
  u.poly({{0.3f, 0.35f}, {0.15f, 0.5f}, {0.3f, 0.65f}});
  u.poly({{0.7f, 0.35f}, {0.85f, 0.5f}, {0.7f, 0.65f}});
}
void FilterShelf(Canvas& c) { U(c).poly({{0.12f, 0.7f}, {0.4f, 0.7f}, {0.6f, 0.35f}, {0.88f, 0.35f}}); }
void FilterLoPass(Canvas& c) { U(c).poly({{0.12f, 0.4f}, {0.5f, 0.4f}, {0.62f, 0.36f}, {0.82f, 0.82f}}); }
void FilterBandPass(Canvas& c) {
  U(c).poly({{0.12f, 0.8f}, {0.32f, 0.62f}, {0.5f, 0.28f}, {0.68f, 0.62f}, {0.88f, 0.8f}});
}
void FilterPeak(Canvas& c) {
  U(c).poly({{0.12f, 0.62f}, {0.38f, 0.62f}, {0.5f, 0.24f}, {0.62f, 0.62f}, {0.88f, 0.62f}});
}
void FoldRight(Canvas& c) {
  U u(c);
  u.rect(0.2f, 0.2f, 0.1f, 0.6f);
  u.fill({{0.4f, 0.3f}, {0.75f, 0.5f}, {0.4f, 0.7f}});
}
void FoldUp(Canvas& c) {
  U u(c);
  u.rect(0.2f, 0.2f, 0.6f, 0.1f);
  u.fill({{0.3f, 0.75f}, {0.5f, 0.4f}, {0.7f, 0.75f}});
}
void Maximize(Canvas& c) {
  U u(c);
  u.poly({{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}, {0.2f, 0.2f}});
  u.rect(0.2f, 0.2f, 0.6f, 0.12f);
}
void Minimize(Canvas& c) { U(c).rect(0.2f, 0.66f, 0.6f, 0.12f); }
void Refresh(Canvas& c) {
  U u(c);
  std::vector<Point> arc;
  for (int i = 0; i <= 24; i++) {
    float a = 0.3f + 1.6f * kPi * float(i) / 24.0f;
    arc.push_back({0.5f + 0.28f * std::cos(a), 0.5f + 0.28f * std::sin(a)});
  }
  u.poly(arc);
  u.fill({{0.68f, 0.42f}, {0.9f, 0.5f}, {0.82f, 0.28f}});
}
void WaveSine(Canvas& c) {
  std::vector<Point> pts;
  for (int i = 0; i <= 32; i++) {
    float t = float(i) / 32.0f;
    pts.push_back({0.12f + 0.76f * t, 0.5f - 0.28f * std::sin(2 * kPi * t)});
  }
  U(c).poly(pts);
}
void WaveTri(Canvas& c) { U(c).poly({{0.12f, 0.5f}, {0.31f, 0.22f}, {0.69f, 0.78f}, {0.88f, 0.5f}}); }
void WaveSaw(Canvas& c) { U(c).poly({{0.12f, 0.75f}, {0.5f, 0.25f}, {0.5f, 0.75f}, {0.88f, 0.25f}}); }
void WaveSquare(Canvas& c) {
  U(c).poly({{0.12f, 0.72f}, {0.12f, 0.28f}, {0.5f, 0.28f}, {0.5f, 0.72f}, {0.88f, 0.72f}, {0.88f, 0.28f}});
}
void WaveRandA(Canvas& c) {
  U(c).poly({{0.12f, 0.6f}, {0.25f, 0.3f}, {0.38f, 0.7f}, {0.5f, 0.4f}, {0.62f, 0.75f}, {0.75f, 0.25f},
             {0.88f, 0.55f}});
}
void WaveRandB(Canvas& c) {
  U(c).poly({{0.12f, 0.6f}, {0.3f, 0.6f}, {0.3f, 0.3f}, {0.48f, 0.3f}, {0.48f, 0.72f}, {0.66f, 0.72f},
             {0.66f, 0.42f}, {0.88f, 0.42f}});
}
void Mixer(Canvas& c) {
  U u(c);
  for (int i = 0; i < 3; i++) {
    float x = 0.28f + 0.22f * float(i);
    u.line(x, 0.18f, x, 0.82f, 0.05f);
    u.rect(x - 0.08f, 0.3f + 0.18f * float(i), 0.16f, 0.1f);
  }
}
void Channel(Canvas& c) {
  U u(c);
  u.line(0.5f, 0.15f, 0.5f, 0.85f, 0.06f);
  u.rect(0.36f, 0.52f, 0.28f, 0.12f);
  u.ring(0.5f, 0.28f, 0.08f, 0.05f);
}
void Sends(Canvas& c) {
  U u(c);
  u.ring(0.32f, 0.5f, 0.14f);
  u.line(0.46f, 0.5f, 0.84f, 0.5f);
  u.poly({{0.7f, 0.38f}, {0.84f, 0.5f}, {0.7f, 0.62f}});
}
void Plugins(Canvas& c) {
  U u(c);
  u.rect(0.2f, 0.2f, 0.26f, 0.26f);
  u.rect(0.54f, 0.2f, 0.26f, 0.26f);
  u.rect(0.2f, 0.54f, 0.26f, 0.26f);
  u.rect(0.54f, 0.54f, 0.26f, 0.26f);
}

std::vector<NamedImage> Build() {
  std::vector<NamedImage> rows = {
      {"object/button_corner", 12, 12, ButtonCorner},
      {"object/container_corner", 12, 12, ContainerCorner},
      {"object/container_tabs_corneroff", 16, 20, TabCornerOff},
      {"object/container_tabs_corneron", 16, 20, TabCornerOn},
      {"object/container_tabs_corneroff_flip", 16, 20, TabCornerOffFlip},
      {"object/container_tabs_corneron_flip", 16, 20, TabCornerOnFlip},
      // The end strips are as high as the middle strips: the container
      // draws every strip that high, and a shorter one would repeat.
      {"object/container_tabs_middlecorneroff", 16, 8, TabStripOff},
      {"object/container_tabs_middlecorneron", 16, 8, TabStripOn},
      {"object/container_tabs_middlecorneroff_flip", 16, 8, TabStripOffFlip},
      {"object/container_tabs_middlecorneron_flip", 16, 8, TabStripOnFlip},
      {"object/container_tabs_middleoff_middleoff", 8, 8, StripOffOff},
      {"object/container_tabs_middleoff_middleon", 8, 8, StripOffOn},
      {"object/container_tabs_middleon_middleoff", 8, 8, StripOnOff},
      {"object/container_tabs_corneroff_corneroff", 8, 40, SepOffOff},
      {"object/container_tabs_corneroff_corneron", 8, 40, SepOffOn},
      {"object/container_tabs_corneron_corneroff", 8, 40, SepOnOff},
      // "object/area_corner", "object/pads_corner" and the multi-slider bars
      // are drawn with the pads, multiball and multi-slider images.
  };
  struct Pictogram {
    const char* word;
    void (*draw)(Canvas&);
  };
  static const Pictogram kPictograms[] = {
      {"square", Square},         {"round", Round},
      {"circle", Circle},         {"pause", Pause},
      {"right", Right},           {"up", Up},
      {"forward", Forward},       {"end", End},
      {"power", Power},           {"cross", CrossMark},
      {"expand", Expand},         {"expandhorizontal", ExpandHorizontal},
      {"filtershelf", FilterShelf}, {"filterlopass", FilterLoPass},
      {"filterbandpass", FilterBandPass}, {"filterpeak", FilterPeak},
      {"foldright", FoldRight},   {"foldup", FoldUp},
      {"maximize", Maximize},     {"minimize", Minimize},
      {"refresh", Refresh},       {"wavesine", WaveSine},
      {"wavetri", WaveTri},       {"wavesaw", WaveSaw},
      {"wavesquare", WaveSquare}, {"waveranda", WaveRandA},
      {"waverandb", WaveRandB},   {"mixer", Mixer},
      {"channel", Channel},       {"sends", Sends},
      {"plugins", Plugins},
  };
  // The names must outlive the table: kept in a static list of texts.
  static std::vector<std::string> names;
  names.reserve(64);
  for (const Pictogram& p : kPictograms) {
    for (int size : {64, 32}) {
      names.push_back(std::string("object/button_") + p.word + std::to_string(size));
      rows.push_back({names.back().c_str(), size, size, p.draw});
    }
  }
  return rows;
}

}  // namespace

const std::vector<NamedImage>& FrameAndButtonImages() {
  static const std::vector<NamedImage> rows = Build();
  return rows;
}
