#include "images.h"

#include <cmath>

#include "grid_images.h"
#include "images_frames.h"
#include "images_plugin.h"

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

// ---------------------------------------------------------------------------
// Control images.

constexpr Colour kTrack{0.30f, 0.30f, 0.32f, 1.0f};
constexpr Colour kThumb{0.62f, 0.63f, 0.66f, 1.0f};
constexpr Colour kFace{0.42f, 0.43f, 0.46f, 1.0f};

// The rounded top-left corner of a text field: grey 229 with the fixed
// alpha ramp, the transparent pixels white.
void EditCorner(Canvas& c) {
  static const uint8_t normal[4][4] = {
      {0x00, 0x90, 0xFF, 0xFF}, {0x90, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}};
  static const uint8_t twice[8][8] = {
      {0x00, 0x00, 0x00, 0x40, 0xB0, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x00, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0xB0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  const int n = c.width();
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      uint8_t a = n == 4 ? normal[y][x] : twice[y][x];
      uint8_t grey = a == 0 ? 255 : 229;
      c.setExact(x, y, grey, grey, grey, a);
    }
  }
}

// Cuts the outermost corner pixel of a slice so the rounded edge of the
// panel it stretches into stays open there.
void CutCorner(Canvas& c, bool bottom = false) { c.setExact(0, bottom ? c.height() - 1 : 0, 255, 255, 255, 0); }

// A raised button face: rounded, lighter on top.
void ButtonTop(Canvas& c) {
  CutCorner(c);
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(0, 0, w, h, 1.5f, kLight);
  c.fillRect(1, h / 2, w - 2, h / 2 - 1, {0.85f, 0.85f, 0.88f, 1.0f});
}

// The lower half of a pressed button: darker, with a shadow edge.
void ButtonBottom(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(0, 0, w, h, 3, kFace);
  c.strokeRoundRect(0, 0, w, h, 3, 1.0f, kInk);
}

// Scroll-bar track ends: a rounded cap of the track colour.
void ScrollVUpper(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 1, w - 2, h * 2, (w - 2) / 2, kTrack);
}
void ScrollVLower(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, -h, w - 2, h * 2 - 1, (w - 2) / 2, kTrack);
}
void ScrollHUpper(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 1, w * 2, h - 2, (h - 2) / 2, kTrack);
}
void ScrollHLower(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(-w, 1, w * 2 - 1, h - 2, (h - 2) / 2, kTrack);
}
// The track's middle: a band of the track colour.
void ScrollVCenter(Canvas& c) {
  c.fillRect(1, 0, c.logicalWidth() - 2, c.logicalHeight(), kTrack);
  // A groove along the middle of the vertical track.
  c.fillRect(c.logicalWidth() / 2 - 0.5f, 0, 1, c.logicalHeight(), {0.34f, 0.34f, 0.36f, 1.0f});
}
void ScrollHCenter(Canvas& c) {
  c.fillRect(0, 1, c.logicalWidth(), c.logicalHeight() - 2, kTrack);
  // A groove along the middle of the horizontal track.
  c.fillRect(0, c.logicalHeight() / 2 - 0.5f, c.logicalWidth(), 1, {0.26f, 0.26f, 0.28f, 1.0f});
}
// The thumb: a light pill, three slices along its axis.
void ScrollVThumb(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(3, 0, w - 6, h, kThumb);
}
void ScrollHThumb(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 3, w, h - 6, kThumb);
}

// Check-box ticks.
void CheckboxTick(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.polyline({{w * 0.2f, h * 0.5f}, {w * 0.42f, h * 0.74f}, {w * 0.8f, h * 0.22f}}, w * 0.14f, kInk);
}

// Frame title icons: a dark disc with a light symbol, brighter while hovered.
void FrameIcon(Canvas& c, int symbol, bool on) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  const Colour disc = on ? kAccent : kEdge;
  c.fillCircle({w / 2, h / 2}, w / 2 - 0.5f, disc);
  if (symbol == 0) {
    c.line({w * 0.32f, h * 0.32f}, {w * 0.68f, h * 0.68f}, 1.2f, kLight);
    c.line({w * 0.68f, h * 0.32f}, {w * 0.32f, h * 0.68f}, 1.2f, kLight);
  } else if (symbol == 1) {
    c.line({w * 0.3f, h * 0.5f}, {w * 0.7f, h * 0.5f}, 1.2f, kLight);
  } else {
    c.line({w * 0.3f, h * 0.5f}, {w * 0.7f, h * 0.5f}, 1.2f, kLight);
    c.line({w * 0.5f, h * 0.3f}, {w * 0.5f, h * 0.7f}, 1.2f, kLight);
  }
}
void FrameCloseOn(Canvas& c) { FrameIcon(c, 0, true); }
void FrameClose(Canvas& c) { FrameIcon(c, 0, false); }
void FrameReduceOn(Canvas& c) { FrameIcon(c, 1, true); }
void FrameReduce(Canvas& c) { FrameIcon(c, 1, false); }
void FrameEnlargeOn(Canvas& c) { FrameIcon(c, 2, true); }
void FrameEnlarge(Canvas& c) { FrameIcon(c, 2, false); }

// The resize grip: three diagonal strokes in the bottom-right corner.
void FrameResize(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  for (int i = 1; i <= 3; ++i) {
    const float d = w * 0.28f * float(i);
    c.line({w - d, h - 1}, {w - 1, h - d}, 1.0f, kEdge);
  }
}

// Title bar slices: a flat band, lighter when the frame is active. A 2 x 2
// slice has no middle texel of its own: the frame stretches its first
// texels over the middle and the top and left edges, and its last column
// and row over the right and bottom edges. Only the far corner texel is
// drawn nowhere but at the bar's own far corner pixel, so that is where
// the slice's one clear texel sits; any other would let the window under
// a dialog show through its title.
void ClearFarCorner(Canvas& c) { c.setExact(c.width() - 1, c.height() - 1, 255, 255, 255, 0); }
void TitleCorner(Canvas& c) {
  c.fillRect(0, 0, c.logicalWidth(), c.logicalHeight(), {0.24f, 0.26f, 0.30f, 1.0f});
  ClearFarCorner(c);
}
void TitleCornerOff(Canvas& c) {
  c.fillRect(0, 0, c.logicalWidth(), c.logicalHeight(), {0.18f, 0.18f, 0.19f, 1.0f});
  ClearFarCorner(c);
}
// Body slices: a panel with a lit top edge and a shaded bottom.
void FrameTopCorner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 0, w, h, {0.32f, 0.32f, 0.32f, 1.0f});
  c.fillRect(0, 0, w, 1, {0.45f, 0.45f, 0.46f, 1.0f});
  CutCorner(c);
}
void FrameTopBorder(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 0, w, h, {0.32f, 0.32f, 0.32f, 1.0f});
  c.fillRect(0, 0, w, 0.5f, {0.45f, 0.45f, 0.46f, 1.0f});
  CutCorner(c);
}
void FrameBottomCorner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 0, w, h, {0.32f, 0.32f, 0.32f, 1.0f});
  c.fillRect(0, h - 1, w, 1, {0.20f, 0.20f, 0.21f, 1.0f});
  CutCorner(c, true);
}

// The drop-down and sort arrow: a small solid triangle pointing down.
// The small arrows sit on light controls (combo boxes, list headers, the
// dialogs' trees) and on the editor's dark panel trees alike: a grey dark
// enough to stand out on the light ones and light enough for the dark.
constexpr Colour kSmallArrow{0.42f, 0.42f, 0.44f, 1.0f};
void SmallArrowDown(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillPolygon({{0, 0}, {w, 0}, {w / 2, h}}, kSmallArrow);
}
// Tree expanders: a small solid arrow pointing right (closed); open ones
// use the drop-down arrow.
void TreeArrowRight(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillPolygon({{0, 0}, {w, h / 2}, {0, h}}, kSmallArrow);
}
// Tree check boxes: a light rounded box with an edge, ticked or empty.
void TreeCheckBox(Canvas& c, bool on) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(0.5f, 0.5f, w - 1, h - 1, 2.5f, kLight);
  c.strokeRoundRect(0.5f, 0.5f, w - 1, h - 1, 2.5f, 1.0f, kEdge);
  if (on) c.polyline({{w * 0.22f, h * 0.52f}, {w * 0.42f, h * 0.72f}, {w * 0.78f, h * 0.26f}}, w * 0.14f, kAccent);
}
void TreeCheckOn(Canvas& c) { TreeCheckBox(c, true); }
void TreeCheckOff(Canvas& c) { TreeCheckBox(c, false); }

// Dock tabs and strips. The dock writes the shown tab's title in light
// green and the other titles in dark grey: the tab of the shown window is a
// dark slice with a rounded top and a green-lit top edge, joining the dark
// panel below it; other tabs are light grey; the group strip behind the
// tabs is a flat band with a lit top edge.
void DockCorner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(0, 0, w * 2, h * 2, 3, {0.13f, 0.13f, 0.14f, 1.0f});
  c.fillRect(2, 0, w - 2, 1, {0.30f, 0.52f, 0.27f, 1.0f});
}
void DockCornerOff(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(0, 1, w * 2, h * 2, 3, {0.74f, 0.74f, 0.75f, 1.0f});
  c.fillRect(0, h - 1, w, 1, {0.50f, 0.50f, 0.51f, 1.0f});
}
void DockTopCorner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 0, w, h, {0.30f, 0.30f, 0.31f, 1.0f});
  c.fillRect(0, 0, w, 1, {0.45f, 0.45f, 0.46f, 1.0f});
  c.fillRect(0, h - 1, w, 1, {0.20f, 0.20f, 0.21f, 1.0f});
  CutCorner(c);
}
// The large style: a dark rounded panel corner, nine-sliced over a group.
void DockLargeTopCorner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(0, 0, w * 2, h * 2, 3, {0.16f, 0.16f, 0.17f, 1.0f});
  c.strokeRoundRect(0, 0, w * 2, h * 2, 3, 1.0f, {0.30f, 0.30f, 0.32f, 1.0f});
}
// Collapse: a bar; expand: a plus.
void DockLargeCollapse(Canvas& c) {
  c.fillRect(0, 0, c.logicalWidth(), c.logicalHeight(), kLight);
  CutCorner(c);
}
void DockLargeUncollapse(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, h / 2 - 1, w, 2, kLight);
  c.fillRect(w / 2 - 1, 0, 2, h, kLight);
}
// The drop-zone overlay: a two-by-two checker of accent and clear.
void Grid2x2(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 0, w / 2, h / 2, kAccent);
  c.fillRect(w / 2, h / 2, w / 2, h / 2, kAccent);
}

// Widget pieces: drawn in white and greys so the widget's colour tints them.
constexpr Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Colour kDim{0.55f, 0.55f, 0.55f, 1.0f};
constexpr Colour kShade{0.30f, 0.30f, 0.30f, 1.0f};

// The top-left quadrant of a rounded bar end (mirrored into the others).
void FaderBarEnd(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(4, 2, w * 2, h * 2, 6, kDim);
  c.strokeRoundRect(4, 2, w * 2, h * 2, 6, 1.0f, kWhite);
}
// The bottom end: the same rounded end with a foot mark.
void FaderBarBottom(Canvas& c) {
  FaderBarEnd(c);
  const float w = c.logicalWidth();
  c.fillRect(w - 4, 4, 4, 2, kShade);
}
// The track above the cap: a dark groove with a light edge.
void FaderBarUpper(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(4, 0, w - 4, h, kShade);
  c.fillRect(4, 0, 1, h, kWhite);
}
// The filled track below the cap: bright with stripes every 8 pixels.
void FaderBarLower(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(4, 0, w - 4, h, kWhite);
  c.fillRect(4, h - 2, w - 4, 1, kDim);
}
// The filled track without stripes (grid mode).
void FaderBarLowerFlat(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(4, 0, w - 4, h, kWhite);
}
// The cap's top-left quadrant: a light rounded block with a grip line.
void FaderCap(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 1, w * 2, h * 2, 3, kWhite);
  c.fillRect(3, h - 1, w - 3, 1, kShade);
}
// The cap seen from its side (kept for skins).
void FaderCapSide(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 1, w * 2, h - 2, 3, kWhite);
}
// Horizontal fader ends and tracks.
void HFaderEnd(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(2, 0, w - 2, h, kDim);
  c.fillRect(2, 0, 1, h, kWhite);
}
void HFaderEndRight(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 0, w - 2, h, kDim);
  c.fillRect(w - 3, 0, 1, h, kWhite);
}
void HFaderEndFull(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 0, w, h - 1, kWhite);
}
void HFaderCorner(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(2, 2, w * 2, h * 2, 6, kDim);
  c.strokeRoundRect(2, 2, w * 2, h * 2, 6, 1.0f, kWhite);
}
void HFaderCornerRight(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(-w, 2, w * 2 - 2, h * 2, 6, kDim);
  c.strokeRoundRect(-w, 2, w * 2 - 2, h * 2, 6, 1.0f, kWhite);
}
void HFaderUpper(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 2, w, h - 2, kShade);
  c.fillRect(0, 2, w, 1, kWhite);
}
void HFaderUpperFull(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 2, w, h - 2, kWhite);
  c.fillRect(w - 2, 2, 1, h - 2, kDim);
}
void HFaderUpperFlat(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRect(0, 2, w, h - 2, kWhite);
}

// The ring area's ball: a light disc with a dark rim.
void AreaButton(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillCircle({w / 2, h / 2}, w / 2 - 1, kWhite);
  c.ring({w / 2, h / 2}, w / 2 - 1.5f, 1.0f, kDim);
}
// An attractor mark: a small ring with a centre dot.
void AreaButtonSmall(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.ring({w / 2, h / 2}, w / 2 - 1.5f, 1.5f, kWhite);
  c.fillCircle({w / 2, h / 2}, 1.5f, kWhite);
}

// ---------------------------------------------------------------------------
// Editor images.

// The selection frame's texture: a checker of light squares, two pixels a
// side, over nothing, tinted by the canvas.
void SelectionGrid(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  for (int y = 0; y < int(h); y += 2) {
    for (int x = (y / 2) % 2 * 2; x < int(w); x += 4) c.fillRect(float(x), float(y), 2, 2, kLight);
  }
}

// An object: a rounded box with a knob in it (drag image and tree icon).
void EditorObjectImage(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 1, w - 2, h - 2, 3, kLight);
  c.strokeRoundRect(1, 1, w - 2, h - 2, 3, 1.0f, kEdge);
  c.fillCircle({w / 2, h / 2}, w / 5, kAccent);
}

// A folder, closed or open.
void ContainerImage(Canvas& c, bool open) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  c.fillRoundRect(1, 2, w * 0.45f, 3, 1, kEdge);
  c.fillRoundRect(1, 4, w - 2, h - 6, 1.5f, kEdge);
  if (open) {
    c.fillPolygon({{3, h - 2}, {w - 1, h - 2}, {w - 3, 7}, {1, 7}}, kLight);
  } else {
    c.fillRoundRect(2, 6, w - 4, h - 9, 1, kLight);
  }
}
void ContainerClose(Canvas& c) { ContainerImage(c, false); }
void ContainerOpen(Canvas& c) { ContainerImage(c, true); }

// Alignment buttons: two bars of different lengths against a guide line on
// the side they align to (or both bars stretched to the same length).
void AlignImage(Canvas& c, int side) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  const bool vertical = side == 2 || side == 3 || side == 5;  // top, bottom, height
  auto bar = [&](float along, float across, float length, float thickness) {
    if (vertical) c.fillRect(across, along, thickness, length, kInk);
    else c.fillRect(along, across, length, thickness, kInk);
  };
  const float size = vertical ? h : w, other = vertical ? w : h;
  switch (side) {
    case 0:  // left
    case 2:  // top
      bar(2, 1, 1, other - 2);
      bar(4, other * 0.25f, size * 0.65f, 3);
      bar(4, other * 0.6f, size * 0.4f, 3);
      break;
    case 1:  // right
    case 3:  // bottom
      bar(size - 3, 1, 1, other - 2);
      bar(size - 4 - size * 0.65f, other * 0.25f, size * 0.65f, 3);
      bar(size - 4 - size * 0.4f, other * 0.6f, size * 0.4f, 3);
      break;
    default:  // width, height: equal bars between two guides
      bar(2, 1, 1, other - 2);
      bar(size - 3, 1, 1, other - 2);
      bar(4, other * 0.25f, size - 8, 3);
      bar(4, other * 0.6f, size - 8, 3);
      break;
  }
}
void AlignLeft(Canvas& c) { AlignImage(c, 0); }
void AlignRight(Canvas& c) { AlignImage(c, 1); }
void AlignTop(Canvas& c) { AlignImage(c, 2); }
void AlignBottom(Canvas& c) { AlignImage(c, 3); }
void AlignWidth(Canvas& c) { AlignImage(c, 4); }
void AlignHeight(Canvas& c) { AlignImage(c, 5); }

// Distribution: three evenly spaced boxes with arrows between them.
void DistributeImage(Canvas& c, bool vertical) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  const float size = vertical ? h : w, other = vertical ? w : h;
  for (int i = 0; i < 3; ++i) {
    const float at = 1 + i * (size - 4) / 2.0f;
    if (vertical) c.fillRect(other * 0.2f, at, other * 0.6f, 2, i == 1 ? kAccent : kInk);
    else c.fillRect(at, other * 0.2f, 2, other * 0.6f, i == 1 ? kAccent : kInk);
  }
}
void DistributeHorizontal(Canvas& c) { DistributeImage(c, false); }
void DistributeVertical(Canvas& c) { DistributeImage(c, true); }

// Editor toolbar and panel buttons: a light glyph when off, the accent
// colour when on (pressed or hovered).
constexpr Colour kToolOff{0.78f, 0.78f, 0.80f, 1.0f};

enum ToolKind {
  kToolNew, kToolOpen, kToolSave, kToolImport, kToolExport, kToolCopy, kToolCut, kToolPaste, kToolUndo,
  kToolRedo, kToolSettings, kToolRefresh, kToolNewObject, kToolGroup, kToolUngroup
};

void Page(Canvas& c, float x, float y, float w, float h, Colour ink) {
  c.strokeRoundRect(x, y, w, h, 1.5f, 1.5f, ink);
}

void Arrow(Canvas& c, Point from, Point to, Colour ink) {
  c.line(from, to, 1.8f, ink);
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return;
  const float ux = dx / len, uy = dy / len;
  c.fillPolygon({to, {to.x - ux * 5 - uy * 4, to.y - uy * 5 + ux * 4}, {to.x - ux * 5 + uy * 4, to.y - uy * 5 - ux * 4}},
                ink);
}

template <int Kind, bool On>
void ToolImage(Canvas& c) {
  const Colour ink = On ? kAccent : kToolOff;
  const float w = c.logicalWidth(), h = c.logicalHeight();
  switch (Kind) {
    case kToolNew:
      Page(c, w * 0.25f, h * 0.15f, w * 0.5f, h * 0.7f, ink);
      c.fillRect(w * 0.35f, h * 0.35f, w * 0.3f, 1.5f, ink);
      c.fillRect(w * 0.35f, h * 0.5f, w * 0.3f, 1.5f, ink);
      break;
    case kToolOpen:
      c.fillPolygon({{w * 0.15f, h * 0.3f}, {w * 0.4f, h * 0.3f}, {w * 0.45f, h * 0.38f}, {w * 0.85f, h * 0.38f},
                     {w * 0.85f, h * 0.8f}, {w * 0.15f, h * 0.8f}},
                    ink);
      break;
    case kToolSave:
      Page(c, w * 0.2f, h * 0.2f, w * 0.6f, h * 0.6f, ink);
      c.fillRect(w * 0.32f, h * 0.2f, w * 0.36f, h * 0.2f, ink);
      c.fillRect(w * 0.3f, h * 0.55f, w * 0.4f, h * 0.2f, ink);
      break;
    case kToolImport:
      Page(c, w * 0.15f, h * 0.5f, w * 0.7f, h * 0.35f, ink);
      Arrow(c, {w * 0.5f, h * 0.1f}, {w * 0.5f, h * 0.65f}, ink);
      break;
    case kToolExport:
      Page(c, w * 0.15f, h * 0.5f, w * 0.7f, h * 0.35f, ink);
      Arrow(c, {w * 0.5f, h * 0.7f}, {w * 0.5f, h * 0.12f}, ink);
      break;
    case kToolCopy:
      Page(c, w * 0.2f, h * 0.15f, w * 0.42f, h * 0.52f, ink);
      Page(c, w * 0.38f, h * 0.33f, w * 0.42f, h * 0.52f, ink);
      break;
    case kToolCut:
      c.line({w * 0.3f, h * 0.15f}, {w * 0.62f, h * 0.65f}, 1.8f, ink);
      c.line({w * 0.7f, h * 0.15f}, {w * 0.38f, h * 0.65f}, 1.8f, ink);
      c.ring({w * 0.33f, h * 0.75f}, w * 0.1f, 1.5f, ink);
      c.ring({w * 0.67f, h * 0.75f}, w * 0.1f, 1.5f, ink);
      break;
    case kToolPaste:
      Page(c, w * 0.22f, h * 0.2f, w * 0.56f, h * 0.65f, ink);
      c.fillRect(w * 0.38f, h * 0.12f, w * 0.24f, h * 0.14f, ink);
      break;
    case kToolUndo:
      c.polyline({{w * 0.8f, h * 0.75f}, {w * 0.8f, h * 0.45f}, {w * 0.3f, h * 0.45f}}, 1.8f, ink);
      Arrow(c, {w * 0.4f, h * 0.45f}, {w * 0.18f, h * 0.45f}, ink);
      break;
    case kToolRedo:
      c.polyline({{w * 0.2f, h * 0.75f}, {w * 0.2f, h * 0.45f}, {w * 0.7f, h * 0.45f}}, 1.8f, ink);
      Arrow(c, {w * 0.6f, h * 0.45f}, {w * 0.82f, h * 0.45f}, ink);
      break;
    case kToolSettings:
      c.ring({w * 0.5f, h * 0.5f}, w * 0.22f, w * 0.1f, ink);
      for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 0.785398f;
        c.line({w * 0.5f + std::cos(a) * w * 0.25f, h * 0.5f + std::sin(a) * h * 0.25f},
               {w * 0.5f + std::cos(a) * w * 0.38f, h * 0.5f + std::sin(a) * h * 0.38f}, 2.5f, ink);
      }
      break;
    case kToolRefresh:
      c.ring({w * 0.5f, h * 0.5f}, w * 0.3f, 1.8f, ink);
      Arrow(c, {w * 0.8f, h * 0.3f}, {w * 0.8f, h * 0.55f}, ink);
      break;
    case kToolNewObject:
      c.fillRect(w * 0.45f, h * 0.2f, w * 0.1f, h * 0.6f, ink);
      c.fillRect(w * 0.2f, h * 0.45f, w * 0.6f, h * 0.1f, ink);
      break;
    case kToolGroup:
    case kToolUngroup:
      c.fillRect(w * 0.2f, h * 0.25f, w * 0.25f, h * 0.25f, ink);
      c.fillRect(w * 0.55f, h * 0.5f, w * 0.25f, h * 0.25f, ink);
      if (Kind == kToolGroup) c.strokeRoundRect(w * 0.08f, h * 0.12f, w * 0.84f, h * 0.76f, 1.0f, 1.0f, kAccent);
      break;
    default:
      break;
  }
}

// Text alignment: three lines set to one of nine places.
template <int Place>
void TextAlignImage(Canvas& c) {
  const float w = c.logicalWidth(), h = c.logicalHeight();
  const int column = Place % 3, row = Place / 3;
  const float lineW = w * 0.45f;
  const float x = column == 0 ? 1.5f : column == 1 ? (w - lineW) / 2 : w - 1.5f - lineW;
  const float y = row == 0 ? 2.0f : row == 1 ? h / 2 - 3.5f : h - 9.0f;
  c.strokeRoundRect(0.5f, 0.5f, w - 1, h - 1, 1.0f, 1.0f, kToolOff);
  for (int i = 0; i < 3; ++i) c.fillRect(x, y + float(i) * 3.0f, i == 1 ? lineW * 0.7f : lineW, 1.5f, kInk);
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
    {"api/edit_corner", 4, 4, EditCorner},
    {"api/button_top", 4, 4, ButtonTop},
    {"api/button_bottom", 8, 8, ButtonBottom},
    {"api/checkbox_small_tick", 12, 12, CheckboxTick},
    {"api/checkbox_tick", 15, 15, CheckboxTick},
    {"api/scroll_v_upper", 13, 13, ScrollVUpper},
    {"api/scroll_v_lower", 13, 13, ScrollVLower},
    {"api/scroll_v_up", 13, 3, ScrollVThumb},
    {"api/scroll_v_center", 13, 1, ScrollVCenter},
    {"api/scroll_h_upper", 13, 13, ScrollHUpper},
    {"api/scroll_h_lower", 13, 13, ScrollHLower},
    {"api/scroll_h_up", 3, 13, ScrollHThumb},
    {"api/scroll_h_center", 1, 13, ScrollHCenter},
    {"api/frame_icon_close_on", 10, 10, FrameCloseOn},
    {"api/frame_icon_close", 10, 10, FrameClose},
    {"api/frame_icon_reduce_on", 10, 10, FrameReduceOn},
    {"api/frame_icon_reduce", 10, 10, FrameReduce},
    {"api/frame_icon_enlarge_on", 10, 10, FrameEnlargeOn},
    {"api/frame_icon_enlarge", 10, 10, FrameEnlarge},
    {"api/frame_resize", 12, 12, FrameResize},
    {"api/frame_titlecorner", 2, 2, TitleCorner},
    {"api/frame_titlecorner_off", 2, 2, TitleCornerOff},
    {"api/frame_topcorner", 4, 4, FrameTopCorner},
    {"api/frame_topborder", 2, 2, FrameTopBorder},
    {"api/frame_bottomcorner", 4, 4, FrameBottomCorner},
    {"api/arrow_down", 6, 4, SmallArrowDown},
    {"api/arrow_right", 4, 6, TreeArrowRight},
    {"api/treecheck_on", 14, 14, TreeCheckOn},
    {"api/treecheck_off", 14, 14, TreeCheckOff},
    {"api/dock_corner", 4, 16, DockCorner},
    {"api/dock_large_collapse", 8, 2, DockLargeCollapse},
    {"api/dock_large_uncollapse", 8, 8, DockLargeUncollapse},
    {"api/grid2x2", 2, 2, Grid2x2},
    {"api/dock_large_topcorner", 4, 18, DockLargeTopCorner},
    {"api/dock_topcorner", 4, 16, DockTopCorner},
    {"api/dock_corner_off", 4, 16, DockCornerOff},
    {"object/fader_bar_bottom", 24, 12, FaderBarBottom},
    {"object/fader_bar_lower", 24, 8, FaderBarLower},
    {"object/fader_bar_lower_flat", 24, 8, FaderBarLowerFlat},
    {"object/fader_bar_top", 24, 12, FaderBarEnd},
    {"object/fader_bar_upper", 24, 8, FaderBarUpper},
    {"object/fader_button_corner", 24, 8, FaderCap},
    {"object/fader_button_left", 8, 24, FaderCapSide},
    {"object/hfader_left", 12, 8, HFaderEnd},
    {"object/hfader_left_full", 8, 8, HFaderEndFull},
    {"object/hfader_right", 12, 8, HFaderEndRight},
    {"object/hfader_right_full", 8, 8, HFaderUpper},
    {"object/hfader_upper", 8, 12, HFaderUpper},
    {"object/hfader_upper_flat", 8, 12, HFaderUpperFlat},
    {"object/hfader_upper_full", 8, 12, HFaderUpperFull},
    {"object/hfader_upper_left", 12, 12, HFaderCorner},
    {"object/hfader_upper_right", 12, 12, HFaderCornerRight},
    {"object/area_button", 32, 32, AreaButton},
    {"object/area_button_small", 16, 16, AreaButtonSmall},
    // Pads, switches, leds, multiball and multi-slider.
    {"object/pads_corner", 12, 12, PadsCorner},
    {"object/switch_upperleft", 8, 8, SwitchUpperLeft},
    {"object/switch_left", 8, 8, SwitchLeft},
    {"object/switch_lowerleft_1", 8, 8, SwitchLowerLeftOdd},
    {"object/switch_lowerleft_0", 8, 8, SwitchLowerLeftEven},
    {"object/led", 8, 8, Led},
    {"object/area_corner", 16, 16, AreaCorner},
    {"object/area_arrow_upleft", 12, 12, AreaArrowUpLeft},
    {"object/area_arrow_up", 12, 12, AreaArrowUp},
    {"object/area_arrow_upright", 12, 12, AreaArrowUpRight},
    {"object/area_arrow_left", 12, 12, AreaArrowLeft},
    {"object/area_arrow_right", 12, 12, AreaArrowRight},
    {"object/area_arrow_downleft", 12, 12, AreaArrowDownLeft},
    {"object/area_arrow_down", 12, 12, AreaArrowDown},
    {"object/area_arrow_downright", 12, 12, AreaArrowDownRight},
    {"object/multislider_top", 8, 4, MultiSliderTop},
    {"object/multislider_left", 4, 8, MultiSliderLeft},
    {"editor/selection_grid", 8, 8, SelectionGrid},
    {"editor/editor_object", 16, 16, EditorObjectImage},
    {"editor/container_close", 16, 16, ContainerClose},
    {"editor/container_open", 16, 16, ContainerOpen},
    {"editor/align_left", 16, 16, AlignLeft},
    {"editor/align_right", 16, 16, AlignRight},
    {"editor/align_top", 16, 16, AlignTop},
    {"editor/align_bottom", 16, 16, AlignBottom},
    {"editor/align_width", 16, 16, AlignWidth},
    {"editor/align_height", 16, 16, AlignHeight},
    {"editor/distribute_horizontal", 16, 16, DistributeHorizontal},
    {"editor/distribute_vertical", 16, 16, DistributeVertical},
    {"editor/new_off", 24, 24, ToolImage<kToolNew, false>},
    {"editor/new_on", 24, 24, ToolImage<kToolNew, true>},
    {"editor/open_off", 24, 24, ToolImage<kToolOpen, false>},
    {"editor/open_on", 24, 24, ToolImage<kToolOpen, true>},
    {"editor/save_off", 24, 24, ToolImage<kToolSave, false>},
    {"editor/save_on", 24, 24, ToolImage<kToolSave, true>},
    {"editor/import_off", 24, 24, ToolImage<kToolImport, false>},
    {"editor/import_on", 24, 24, ToolImage<kToolImport, true>},
    {"editor/export_off", 24, 24, ToolImage<kToolExport, false>},
    {"editor/export_on", 24, 24, ToolImage<kToolExport, true>},
    {"editor/copy_off", 24, 24, ToolImage<kToolCopy, false>},
    {"editor/copy_on", 24, 24, ToolImage<kToolCopy, true>},
    {"editor/cut_off", 24, 24, ToolImage<kToolCut, false>},
    {"editor/cut_on", 24, 24, ToolImage<kToolCut, true>},
    {"editor/paste_off", 24, 24, ToolImage<kToolPaste, false>},
    {"editor/paste_on", 24, 24, ToolImage<kToolPaste, true>},
    {"editor/undo_off", 24, 24, ToolImage<kToolUndo, false>},
    {"editor/undo_on", 24, 24, ToolImage<kToolUndo, true>},
    {"editor/redo_off", 24, 24, ToolImage<kToolRedo, false>},
    {"editor/redo_on", 24, 24, ToolImage<kToolRedo, true>},
    {"editor/settings_off", 24, 24, ToolImage<kToolSettings, false>},
    {"editor/settings_on", 24, 24, ToolImage<kToolSettings, true>},
    {"editor/refresh_off", 24, 24, ToolImage<kToolRefresh, false>},
    {"editor/refresh_on", 24, 24, ToolImage<kToolRefresh, true>},
    {"editor/new_object_off", 24, 24, ToolImage<kToolNewObject, false>},
    {"editor/new_object_on", 24, 24, ToolImage<kToolNewObject, true>},
    {"editor/textalign_topleft", 16, 16, TextAlignImage<0>},
    {"editor/textalign_topcenter", 16, 16, TextAlignImage<1>},
    {"editor/textalign_topright", 16, 16, TextAlignImage<2>},
    {"editor/textalign_centerleft", 16, 16, TextAlignImage<3>},
    {"editor/textalign_centercenter", 16, 16, TextAlignImage<4>},
    {"editor/textalign_centerright", 16, 16, TextAlignImage<5>},
    {"editor/textalign_bottomleft", 16, 16, TextAlignImage<6>},
    {"editor/textalign_bottomcenter", 16, 16, TextAlignImage<7>},
    {"editor/textalign_bottomright", 16, 16, TextAlignImage<8>},
    {"editor/group", 16, 16, ToolImage<kToolGroup, false>},
    {"editor/ungroup", 16, 16, ToolImage<kToolUngroup, false>},
};

}  // namespace

const std::vector<NamedImage>& NamedImages() {
  // The table above, then the blocks kept in files of their own.
  static const std::vector<NamedImage> all = [] {
    std::vector<NamedImage> rows = kImages;
    const std::vector<NamedImage>& frames = FrameAndButtonImages();
    rows.insert(rows.end(), frames.begin(), frames.end());
    const std::vector<NamedImage>& plugin = PluginImages();
    rows.insert(rows.end(), plugin.begin(), plugin.end());
    return rows;
  }();
  return all;
}
