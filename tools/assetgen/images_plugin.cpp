#include "images_plugin.h"

#include <cmath>
#include <string>

// The controller plug-in's images ("orvexplugin/...") and the product
// logos ("orvexlogo/..."): record icons of the project tree, trigger modes,
// toolbar buttons (a light glyph when off, the accent colour when on),
// palette icons of the widget kinds and the custom button pictograms.

namespace {

constexpr float kPi = 3.14159265f;
constexpr Colour kInk{0.82f, 0.82f, 0.84f, 1.0f};
constexpr Colour kOn{0.35f, 0.72f, 1.0f, 1.0f};
constexpr Colour kBad{0.90f, 0.30f, 0.28f, 1.0f};
constexpr Colour kSend{0.35f, 0.85f, 0.45f, 1.0f};
constexpr Colour kParam{0.95f, 0.75f, 0.30f, 1.0f};
constexpr Colour kFunction{0.75f, 0.55f, 0.95f, 1.0f};
constexpr Colour kMidi{0.95f, 0.55f, 0.25f, 1.0f};
constexpr Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Colour kFaint{1.0f, 1.0f, 1.0f, 0.35f};

float W(Canvas& c) { return c.logicalWidth(); }
float H(Canvas& c) { return c.logicalHeight(); }

void Arrow(Canvas& c, Point from, Point to, float thickness, Colour ink) {
  c.line(from, to, thickness, ink);
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return;
  const float ux = dx / len, uy = dy / len, s = thickness * 2.5f;
  c.fillPolygon({to, {to.x - ux * s - uy * s * 0.8f, to.y - uy * s + ux * s * 0.8f},
                 {to.x - ux * s + uy * s * 0.8f, to.y - uy * s - ux * s * 0.8f}},
                ink);
}

void Arc(Canvas& c, Point centre, float radius, float from, float to, float thickness, Colour ink) {
  std::vector<Point> points;
  const int steps = 24;
  for (int i = 0; i <= steps; ++i) {
    const float a = from + (to - from) * float(i) / steps;
    points.push_back({centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius});
  }
  c.polyline(points, thickness, ink);
}

// ---------------------------------------------------------------------------
// Record icons (16 x 16).

// A rounded badge with a letter-like mark in a colour per kind.
template <int Kind>
void Quib(Canvas& c) {
  const float w = W(c), h = H(c);
  switch (Kind) {
    case 0:  // alias_object: two linked frames
      c.strokeRoundRect(1, 1, w * 0.6f, h * 0.6f, 2, 1.2f, kInk);
      c.strokeRoundRect(w * 0.4f - 1, h * 0.4f - 1, w * 0.6f, h * 0.6f, 2, 1.2f, kOn);
      break;
    case 1:  // quib_param
      c.fillCircle({w / 2, h / 2}, w * 0.36f, kParam);
      break;
    case 2:  // quib_param_send
      c.fillCircle({w / 2, h / 2}, w * 0.36f, kParam);
      c.fillCircle({w * 0.8f, h * 0.2f}, w * 0.18f, kSend);
      break;
    case 3:  // quib_internal_variable
      c.ring({w / 2, h / 2}, w * 0.34f, 1.5f, kParam);
      break;
    case 4:  // quib_variable
      c.fillRoundRect(w * 0.15f, h * 0.15f, w * 0.7f, h * 0.7f, 3, kOn);
      break;
    case 5:  // quib_variable_bad
      c.fillRoundRect(w * 0.15f, h * 0.15f, w * 0.7f, h * 0.7f, 3, kBad);
      c.line({w * 0.35f, h * 0.35f}, {w * 0.65f, h * 0.65f}, 1.5f, kWhite);
      c.line({w * 0.65f, h * 0.35f}, {w * 0.35f, h * 0.65f}, 1.5f, kWhite);
      break;
    case 6:  // quib_variable_send
      c.fillRoundRect(w * 0.15f, h * 0.15f, w * 0.7f, h * 0.7f, 3, kOn);
      c.fillCircle({w * 0.8f, h * 0.2f}, w * 0.18f, kSend);
      break;
    case 7:  // quib_function
      c.fillPolygon({{w / 2, h * 0.1f}, {w * 0.9f, h / 2}, {w / 2, h * 0.9f}, {w * 0.1f, h / 2}}, kFunction);
      break;
    case 8:  // quib_function_bad
      c.fillPolygon({{w / 2, h * 0.1f}, {w * 0.9f, h / 2}, {w / 2, h * 0.9f}, {w * 0.1f, h / 2}}, kBad);
      c.fillRect(w * 0.45f, h * 0.3f, w * 0.1f, h * 0.25f, kWhite);
      c.fillRect(w * 0.45f, h * 0.62f, w * 0.1f, h * 0.08f, kWhite);
      break;
    case 9:  // quib_midi: a connector
      c.ring({w / 2, h / 2}, w * 0.38f, 1.4f, kMidi);
      for (int i = 0; i < 5; ++i) {
        const float a = kPi * (1.0f + float(i) / 4.0f);
        c.fillCircle({w / 2 + std::cos(a) * w * 0.2f, h / 2 + std::sin(a) * h * 0.2f + h * 0.05f}, 1.0f, kMidi);
      }
      break;
    case 10:  // quib_midi_bad
      c.ring({w / 2, h / 2}, w * 0.38f, 1.4f, kBad);
      c.line({w * 0.3f, h * 0.3f}, {w * 0.7f, h * 0.7f}, 1.5f, kBad);
      break;
    case 11:  // quib_global_close: a closed folder
      c.fillRoundRect(w * 0.1f, h * 0.3f, w * 0.8f, h * 0.55f, 2, kInk);
      c.fillRect(w * 0.1f, h * 0.2f, w * 0.35f, h * 0.15f, kInk);
      break;
    case 12:  // quib_global_open: an open folder
      c.strokeRoundRect(w * 0.1f, h * 0.3f, w * 0.8f, h * 0.55f, 2, 1.2f, kInk);
      c.fillPolygon({{w * 0.2f, h * 0.5f}, {w * 0.95f, h * 0.5f}, {w * 0.85f, h * 0.85f}, {w * 0.1f, h * 0.85f}}, kInk);
      break;
    case 13:  // quib_internal: a gear-like ring
      c.ring({w / 2, h / 2}, w * 0.28f, 2.0f, kFunction);
      for (int i = 0; i < 6; ++i) {
        const float a = kPi * float(i) / 3.0f;
        c.fillCircle({w / 2 + std::cos(a) * w * 0.38f, h / 2 + std::sin(a) * h * 0.38f}, 1.4f, kFunction);
      }
      break;
    case 14:  // quib_internal_close
      c.fillRoundRect(w * 0.1f, h * 0.3f, w * 0.8f, h * 0.55f, 2, kFunction);
      c.fillRect(w * 0.1f, h * 0.2f, w * 0.35f, h * 0.15f, kFunction);
      break;
    default:  // quib_internal_open
      c.strokeRoundRect(w * 0.1f, h * 0.3f, w * 0.8f, h * 0.55f, 2, 1.2f, kFunction);
      c.fillPolygon({{w * 0.2f, h * 0.5f}, {w * 0.95f, h * 0.5f}, {w * 0.85f, h * 0.85f}, {w * 0.1f, h * 0.85f}},
                    kFunction);
      break;
  }
}

// ---------------------------------------------------------------------------
// Trigger modes (16 x 16): a signal line showing where the trigger fires.

template <int Mode>
void Trigger(Canvas& c) {
  const float w = W(c), h = H(c);
  const float base = h * 0.75f, top = h * 0.25f;
  switch (Mode) {
    case 0:  // none
      c.ring({w / 2, h / 2}, w * 0.35f, 1.3f, kInk);
      c.line({w * 0.25f, h * 0.75f}, {w * 0.75f, h * 0.25f}, 1.3f, kInk);
      break;
    case 1:  // any change
      c.polyline({{1, base}, {w * 0.3f, top}, {w * 0.55f, base}, {w * 0.8f, top}, {w - 1, base}}, 1.3f, kInk);
      break;
    case 2:  // 0 to positive
      c.polyline({{1, base}, {w / 2, base}, {w / 2, top}, {w - 1, top}}, 1.3f, kInk);
      Arrow(c, {w / 2, base}, {w / 2, top + 1}, 1.3f, kOn);
      break;
    case 3:  // positive to 0
      c.polyline({{1, top}, {w / 2, top}, {w / 2, base}, {w - 1, base}}, 1.3f, kInk);
      Arrow(c, {w / 2, top}, {w / 2, base - 1}, 1.3f, kOn);
      break;
    case 4:  // both
      c.polyline({{1, base}, {w * 0.33f, base}, {w * 0.33f, top}, {w * 0.66f, top}, {w * 0.66f, base}, {w - 1, base}},
                 1.3f, kInk);
      break;
    case 5:  // increase
      Arrow(c, {2, h - 2}, {w - 2, 2}, 1.4f, kSend);
      break;
    default:  // decrease
      Arrow(c, {2, 2}, {w - 2, h - 2}, 1.4f, kBad);
      break;
  }
}

void MagicWand(Canvas& c) {
  const float w = W(c), h = H(c);
  c.line({w * 0.15f, h * 0.85f}, {w * 0.7f, h * 0.3f}, 2.0f, kInk);
  for (int i = 0; i < 4; ++i) {
    const float a = kPi * float(i) / 2.0f;
    c.line({w * 0.78f, h * 0.22f}, {w * 0.78f + std::cos(a) * w * 0.18f, h * 0.22f + std::sin(a) * h * 0.18f}, 1.0f,
           kParam);
  }
}

// ---------------------------------------------------------------------------
// Toolbar buttons (24 x 24).

enum ToolKind { kConnect, kDisconnect, kSync, kMidiMap, kNewInt, kNewExpr, kNewMidi, kNewReso, kNewScript };

template <int Kind, bool On>
void Tool(Canvas& c) {
  const Colour ink = On ? kOn : kInk;
  const float w = W(c), h = H(c);
  switch (Kind) {
    case kConnect:  // a plug meeting a socket
      c.fillRoundRect(w * 0.1f, h * 0.35f, w * 0.35f, h * 0.3f, 2, ink);
      c.fillRect(w * 0.45f, h * 0.4f, w * 0.12f, h * 0.06f, ink);
      c.fillRect(w * 0.45f, h * 0.54f, w * 0.12f, h * 0.06f, ink);
      c.strokeRoundRect(w * 0.6f, h * 0.32f, w * 0.3f, h * 0.36f, 2, 1.5f, ink);
      break;
    case kDisconnect:  // the plug pulled out, a gap with sparks
      c.fillRoundRect(w * 0.05f, h * 0.35f, w * 0.3f, h * 0.3f, 2, ink);
      c.strokeRoundRect(w * 0.65f, h * 0.32f, w * 0.3f, h * 0.36f, 2, 1.5f, ink);
      c.line({w * 0.45f, h * 0.25f}, {w * 0.55f, h * 0.75f}, 1.5f, kBad);
      break;
    case kSync:  // two circular arrows
      Arc(c, {w / 2, h / 2}, w * 0.3f, -kPi * 0.9f, -kPi * 0.1f, 1.8f, ink);
      Arc(c, {w / 2, h / 2}, w * 0.3f, kPi * 0.1f, kPi * 0.9f, 1.8f, ink);
      Arrow(c, {w * 0.76f, h * 0.42f}, {w * 0.8f, h * 0.5f}, 1.6f, ink);
      Arrow(c, {w * 0.24f, h * 0.58f}, {w * 0.2f, h * 0.5f}, 1.6f, ink);
      break;
    case kMidiMap:  // a grid with a connector
      for (int i = 0; i < 4; ++i) {
        c.fillRect(w * 0.15f, h * (0.2f + 0.18f * float(i)), w * 0.7f, 1.2f, ink);
        c.fillRect(w * (0.15f + 0.23f * float(i)), h * 0.2f, 1.2f, h * 0.55f, ink);
      }
      c.fillCircle({w * 0.62f, h * 0.38f}, 2.2f, ink);
      break;
    case kNewInt:  // a page (interface) with a plus
      c.strokeRoundRect(w * 0.15f, h * 0.2f, w * 0.6f, h * 0.6f, 2, 1.5f, ink);
      c.fillRect(w * 0.62f, h * 0.7f, w * 0.3f, 2.0f, ink);
      c.fillRect(w * 0.76f, h * 0.56f, 2.0f, w * 0.3f, ink);
      break;
    case kNewExpr:  // "=" with a plus
      c.fillRect(w * 0.15f, h * 0.38f, w * 0.45f, 2.0f, ink);
      c.fillRect(w * 0.15f, h * 0.55f, w * 0.45f, 2.0f, ink);
      c.fillRect(w * 0.62f, h * 0.7f, w * 0.3f, 2.0f, ink);
      c.fillRect(w * 0.76f, h * 0.56f, 2.0f, w * 0.3f, ink);
      break;
    case kNewMidi:  // a connector with a plus
      c.ring({w * 0.4f, h * 0.45f}, w * 0.26f, 1.5f, ink);
      for (int i = 0; i < 3; ++i) c.fillCircle({w * (0.3f + 0.1f * float(i)), h * 0.42f}, 1.2f, ink);
      c.fillRect(w * 0.62f, h * 0.78f, w * 0.3f, 2.0f, ink);
      c.fillRect(w * 0.76f, h * 0.64f, 2.0f, w * 0.3f, ink);
      break;
    case kNewReso:  // a picture with a plus
      c.strokeRoundRect(w * 0.1f, h * 0.2f, w * 0.6f, h * 0.5f, 2, 1.5f, ink);
      c.fillPolygon({{w * 0.15f, h * 0.65f}, {w * 0.35f, h * 0.4f}, {w * 0.5f, h * 0.6f}, {w * 0.65f, h * 0.65f}}, ink);
      c.fillRect(w * 0.62f, h * 0.78f, w * 0.3f, 2.0f, ink);
      c.fillRect(w * 0.76f, h * 0.64f, 2.0f, w * 0.3f, ink);
      break;
    default:  // kNewScript: braces with a plus
      c.polyline({{w * 0.3f, h * 0.2f}, {w * 0.2f, h * 0.3f}, {w * 0.2f, h * 0.42f}, {w * 0.12f, h * 0.5f},
                  {w * 0.2f, h * 0.58f}, {w * 0.2f, h * 0.7f}, {w * 0.3f, h * 0.8f}},
                 1.5f, ink);
      c.polyline({{w * 0.45f, h * 0.2f}, {w * 0.55f, h * 0.3f}, {w * 0.55f, h * 0.42f}, {w * 0.63f, h * 0.5f},
                  {w * 0.55f, h * 0.58f}, {w * 0.55f, h * 0.7f}, {w * 0.45f, h * 0.8f}},
                 1.5f, ink);
      c.fillRect(w * 0.62f, h * 0.78f, w * 0.3f, 2.0f, ink);
      c.fillRect(w * 0.76f, h * 0.64f, 2.0f, w * 0.3f, ink);
      break;
  }
}

// ---------------------------------------------------------------------------
// Palette icons (32 x 32): a small picture of each widget kind.

enum PaletteKind {
  kBreakpoint, kCanvas, kContainer, kCustomButton, kFader, kGesture, kImage, kKnob, kLeds, kMenu, kMonitor,
  kMultiball, kMultiSlider, kPads, kRange, kRingArea, kScope, kStepNote, kStepSlider, kStepSwitch, kSurfaceLcd,
  kSwitches, kText
};

template <int Kind>
void Palette(Canvas& c) {
  const float w = W(c), h = H(c);
  const Colour ink = kInk;
  switch (Kind) {
    case kBreakpoint:
      c.strokeRoundRect(2, 2, w - 4, h - 4, 3, 1.2f, kFaint);
      c.polyline({{4, h * 0.8f}, {w * 0.3f, h * 0.3f}, {w * 0.6f, h * 0.55f}, {w - 4, h * 0.2f}}, 1.6f, ink);
      for (Point p : std::vector<Point>{{w * 0.3f, h * 0.3f}, {w * 0.6f, h * 0.55f}}) c.fillCircle(p, 2.2f, kOn);
      break;
    case kCanvas:
      c.strokeRoundRect(2, 2, w - 4, h - 4, 3, 1.2f, ink);
      c.fillCircle({w * 0.35f, h * 0.6f}, w * 0.15f, kOn);
      c.fillRect(w * 0.5f, h * 0.25f, w * 0.3f, h * 0.25f, kParam);
      break;
    case kContainer:
      c.strokeRoundRect(2, 2, w - 4, h - 4, 4, 1.5f, ink);
      c.strokeRoundRect(w * 0.25f, h * 0.3f, w * 0.5f, h * 0.45f, 2, 1.0f, kFaint);
      break;
    case kCustomButton:
      c.fillRoundRect(4, h * 0.25f, w - 8, h * 0.5f, 6, kOn);
      c.fillPolygon({{w * 0.42f, h * 0.38f}, {w * 0.62f, h * 0.5f}, {w * 0.42f, h * 0.62f}}, kWhite);
      break;
    case kFader:
      c.fillRoundRect(w * 0.42f, 3, w * 0.16f, h - 6, 2, kFaint);
      c.fillRoundRect(w * 0.42f, h * 0.45f, w * 0.16f, h * 0.55f - 3, 2, kOn);
      c.fillRoundRect(w * 0.25f, h * 0.4f, w * 0.5f, h * 0.1f, 2, ink);
      break;
    case kGesture:
      Arc(c, {w / 2, h / 2}, w * 0.3f, 0, kPi * 1.5f, 1.6f, ink);
      Arrow(c, {w / 2, h * 0.2f}, {w * 0.62f, h * 0.2f}, 1.6f, ink);
      break;
    case kImage:
      c.strokeRoundRect(3, 5, w - 6, h - 10, 2, 1.2f, ink);
      c.fillPolygon({{5, h * 0.75f}, {w * 0.35f, h * 0.4f}, {w * 0.55f, h * 0.62f}, {w * 0.7f, h * 0.5f},
                     {w - 5, h * 0.75f}},
                    kOn);
      c.fillCircle({w * 0.72f, h * 0.32f}, 2.5f, kParam);
      break;
    case kKnob:
      Arc(c, {w / 2, h / 2}, w * 0.38f, kPi * 0.75f, kPi * 2.25f, 2.0f, kFaint);
      Arc(c, {w / 2, h / 2}, w * 0.38f, kPi * 0.75f, kPi * 1.6f, 2.0f, kOn);
      c.fillCircle({w / 2, h / 2}, w * 0.22f, ink);
      break;
    case kLeds:
      for (int i = 0; i < 3; ++i) c.fillCircle({w * (0.22f + 0.28f * float(i)), h / 2}, w * 0.1f, i == 1 ? kSend : kFaint);
      break;
    case kMenu:
      c.strokeRoundRect(3, 4, w - 6, h * 0.25f, 2, 1.2f, ink);
      c.fillPolygon({{w * 0.72f, h * 0.12f}, {w * 0.84f, h * 0.12f}, {w * 0.78f, h * 0.2f}}, ink);
      for (int i = 0; i < 3; ++i) c.fillRect(6, h * (0.45f + 0.15f * float(i)), w - 12, 1.5f, i == 0 ? kOn : kFaint);
      break;
    case kMonitor:
      c.strokeRoundRect(3, h * 0.25f, w - 6, h * 0.5f, 2, 1.2f, ink);
      c.fillRect(w * 0.2f, h * 0.45f, w * 0.12f, h * 0.12f, kSend);
      c.fillRect(w * 0.4f, h * 0.45f, w * 0.12f, h * 0.12f, kSend);
      c.fillRect(w * 0.6f, h * 0.45f, w * 0.12f, h * 0.12f, kSend);
      break;
    case kMultiball:
      c.strokeRoundRect(2, 2, w - 4, h - 4, 3, 1.2f, kFaint);
      c.fillCircle({w * 0.3f, h * 0.35f}, 3.0f, kOn);
      c.fillCircle({w * 0.65f, h * 0.6f}, 3.0f, kParam);
      c.fillCircle({w * 0.4f, h * 0.75f}, 3.0f, kSend);
      break;
    case kMultiSlider:
      for (int i = 0; i < 5; ++i) {
        const float bar = h * (0.25f + 0.12f * float((i * 3) % 5));
        c.fillRect(w * (0.1f + 0.17f * float(i)), h - 3 - bar, w * 0.12f, bar, kOn);
      }
      break;
    case kPads:
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
          c.fillRoundRect(w * (0.1f + 0.42f * float(x)), h * (0.1f + 0.42f * float(y)), w * 0.38f, h * 0.38f, 2,
                          x == y ? kOn : kFaint);
        }
      }
      break;
    case kRange:
      c.fillRoundRect(w * 0.42f, 3, w * 0.16f, h - 6, 2, kFaint);
      c.fillRoundRect(w * 0.42f, h * 0.3f, w * 0.16f, h * 0.4f, 2, kOn);
      c.fillRect(w * 0.28f, h * 0.28f, w * 0.44f, 2, ink);
      c.fillRect(w * 0.28f, h * 0.7f, w * 0.44f, 2, ink);
      break;
    case kRingArea:
      c.ring({w / 2, h / 2}, w * 0.4f, 1.4f, ink);
      c.ring({w / 2, h / 2}, w * 0.2f, 1.0f, kFaint);
      c.fillCircle({w * 0.62f, h * 0.38f}, 3.0f, kOn);
      break;
    case kScope: {
      c.strokeRoundRect(2, 4, w - 4, h - 8, 2, 1.2f, kFaint);
      std::vector<Point> wave;
      for (int i = 0; i <= 24; ++i) {
        const float x = 4 + (w - 8) * float(i) / 24;
        wave.push_back({x, h / 2 - std::sin(float(i) / 24 * 2 * kPi) * h * 0.25f});
      }
      c.polyline(wave, 1.4f, kSend);
      break;
    }
    case kStepNote:
    case kStepSlider:
    case kStepSwitch:
      for (int i = 0; i < 4; ++i) {
        const float x = w * (0.06f + 0.235f * float(i));
        if (Kind == kStepSlider) {
          const float bar = h * (0.2f + 0.15f * float(i % 3));
          c.fillRect(x, h * 0.85f - bar, w * 0.18f, bar, kOn);
        } else {
          c.fillRoundRect(x, h * 0.35f, w * 0.18f, h * 0.3f, 2, (i % 2 == 0) ? kOn : kFaint);
        }
      }
      if (Kind == kStepNote) c.fillCircle({w * 0.8f, h * 0.2f}, 3.0f, kParam);
      break;
    case kSurfaceLcd:
      c.fillRoundRect(2, h * 0.3f, w - 4, h * 0.4f, 2, {0.2f, 0.35f, 0.45f, 1.0f});
      for (int i = 0; i < 4; ++i) c.fillRect(w * (0.12f + 0.2f * float(i)), h * 0.45f, w * 0.12f, h * 0.1f, kOn);
      break;
    case kSwitches:
      for (int i = 0; i < 2; ++i) {
        c.strokeRoundRect(w * 0.12f, h * (0.12f + 0.42f * float(i)), w * 0.76f, h * 0.34f, h * 0.17f, 1.2f, ink);
        c.fillCircle({w * (i == 0 ? 0.68f : 0.3f), h * (0.29f + 0.42f * float(i))}, h * 0.12f, i == 0 ? kOn : kFaint);
      }
      break;
    default:  // kText: a "T"
      c.fillRect(w * 0.2f, h * 0.2f, w * 0.6f, h * 0.12f, ink);
      c.fillRect(w * 0.44f, h * 0.2f, w * 0.12f, h * 0.6f, ink);
      break;
  }
}

// ---------------------------------------------------------------------------
// Lock and text icons (16 x 16).

void Locked(Canvas& c) {
  const float w = W(c), h = H(c);
  Arc(c, {w / 2, h * 0.42f}, w * 0.22f, kPi, 2 * kPi, 1.5f, kInk);
  c.fillRoundRect(w * 0.2f, h * 0.45f, w * 0.6f, h * 0.45f, 2, kInk);
}

void Unlock(Canvas& c) {
  const float w = W(c), h = H(c);
  Arc(c, {w * 0.68f, h * 0.38f}, w * 0.2f, kPi, 2 * kPi, 1.5f, kInk);
  c.strokeRoundRect(w * 0.15f, h * 0.45f, w * 0.55f, h * 0.45f, 2, 1.2f, kInk);
}

void IconText(Canvas& c) {
  const float w = W(c), h = H(c);
  c.fillRect(w * 0.15f, h * 0.15f, w * 0.7f, h * 0.15f, kInk);
  c.fillRect(w * 0.42f, h * 0.15f, w * 0.16f, h * 0.7f, kInk);
}

// ---------------------------------------------------------------------------
// Custom button pictograms (32 x 32), white so the button tints them.

enum ButtonIcon {
  kSquare, kRound, kCircle, kPause, kRight, kUp, kDown, kForward, kEnd, kPower, kCross, kExpand, kExpandH,
  kShelf, kLopass, kBandpass, kPeak, kFoldRight, kFoldUp, kMaximize, kMinimize, kRefresh, kSine, kTri, kSaw,
  kSquareWave, kRandA, kRandB, kMixer, kChannel, kSends, kPlugins
};

void Wave(Canvas& c, float (*shape)(float)) {
  const float w = W(c), h = H(c);
  std::vector<Point> points;
  for (int i = 0; i <= 48; ++i) {
    const float t = float(i) / 48;
    points.push_back({w * 0.1f + w * 0.8f * t, h / 2 - shape(t) * h * 0.3f});
  }
  c.polyline(points, 2.0f, kWhite);
}

template <int Kind>
void ButtonIconImage(Canvas& c) {
  const float w = W(c), h = H(c);
  switch (Kind) {
    case kSquare: c.fillRect(w * 0.25f, h * 0.25f, w * 0.5f, h * 0.5f, kWhite); break;
    case kRound: c.fillRoundRect(w * 0.22f, h * 0.22f, w * 0.56f, h * 0.56f, w * 0.14f, kWhite); break;
    case kCircle: c.fillCircle({w / 2, h / 2}, w * 0.28f, kWhite); break;
    case kPause:
      c.fillRect(w * 0.28f, h * 0.22f, w * 0.15f, h * 0.56f, kWhite);
      c.fillRect(w * 0.57f, h * 0.22f, w * 0.15f, h * 0.56f, kWhite);
      break;
    case kRight: c.fillPolygon({{w * 0.3f, h * 0.2f}, {w * 0.78f, h / 2}, {w * 0.3f, h * 0.8f}}, kWhite); break;
    case kUp: c.fillPolygon({{w * 0.2f, h * 0.7f}, {w / 2, h * 0.22f}, {w * 0.8f, h * 0.7f}}, kWhite); break;
    case kDown: c.fillPolygon({{w * 0.2f, h * 0.3f}, {w / 2, h * 0.78f}, {w * 0.8f, h * 0.3f}}, kWhite); break;
    case kForward:
      c.fillPolygon({{w * 0.15f, h * 0.25f}, {w * 0.5f, h / 2}, {w * 0.15f, h * 0.75f}}, kWhite);
      c.fillPolygon({{w * 0.5f, h * 0.25f}, {w * 0.85f, h / 2}, {w * 0.5f, h * 0.75f}}, kWhite);
      break;
    case kEnd:
      c.fillPolygon({{w * 0.2f, h * 0.22f}, {w * 0.65f, h / 2}, {w * 0.2f, h * 0.78f}}, kWhite);
      c.fillRect(w * 0.68f, h * 0.22f, w * 0.12f, h * 0.56f, kWhite);
      break;
    case kPower:
      Arc(c, {w / 2, h * 0.55f}, w * 0.26f, -kPi * 0.3f, kPi * 1.3f, 2.5f, kWhite);
      c.line({w / 2, h * 0.18f}, {w / 2, h * 0.5f}, 2.5f, kWhite);
      break;
    case kCross:
      c.line({w * 0.25f, h * 0.25f}, {w * 0.75f, h * 0.75f}, 3.0f, kWhite);
      c.line({w * 0.75f, h * 0.25f}, {w * 0.25f, h * 0.75f}, 3.0f, kWhite);
      break;
    case kExpand:
      Arrow(c, {w / 2, h / 2}, {w * 0.2f, h * 0.2f}, 2.0f, kWhite);
      Arrow(c, {w / 2, h / 2}, {w * 0.8f, h * 0.8f}, 2.0f, kWhite);
      break;
    case kExpandH:
      Arrow(c, {w / 2, h / 2}, {w * 0.12f, h / 2}, 2.0f, kWhite);
      Arrow(c, {w / 2, h / 2}, {w * 0.88f, h / 2}, 2.0f, kWhite);
      break;
    case kShelf:
      c.polyline({{w * 0.1f, h * 0.65f}, {w * 0.4f, h * 0.65f}, {w * 0.6f, h * 0.35f}, {w * 0.9f, h * 0.35f}}, 2.0f,
                 kWhite);
      break;
    case kLopass:
      c.polyline({{w * 0.1f, h * 0.4f}, {w * 0.55f, h * 0.4f}, {w * 0.85f, h * 0.8f}}, 2.0f, kWhite);
      break;
    case kBandpass:
      c.polyline({{w * 0.1f, h * 0.8f}, {w * 0.35f, h * 0.35f}, {w * 0.65f, h * 0.35f}, {w * 0.9f, h * 0.8f}}, 2.0f,
                 kWhite);
      break;
    case kPeak:
      c.polyline({{w * 0.1f, h * 0.6f}, {w * 0.4f, h * 0.6f}, {w / 2, h * 0.25f}, {w * 0.6f, h * 0.6f},
                  {w * 0.9f, h * 0.6f}},
                 2.0f, kWhite);
      break;
    case kFoldRight:
      c.polyline({{w * 0.35f, h * 0.2f}, {w * 0.65f, h / 2}, {w * 0.35f, h * 0.8f}}, 2.5f, kWhite);
      break;
    case kFoldUp:
      c.polyline({{w * 0.2f, h * 0.65f}, {w / 2, h * 0.35f}, {w * 0.8f, h * 0.65f}}, 2.5f, kWhite);
      break;
    case kMaximize: c.strokeRoundRect(w * 0.2f, h * 0.2f, w * 0.6f, h * 0.6f, 2, 2.0f, kWhite); break;
    case kMinimize: c.fillRect(w * 0.2f, h * 0.65f, w * 0.6f, h * 0.1f, kWhite); break;
    case kRefresh:
      Arc(c, {w / 2, h / 2}, w * 0.28f, -kPi * 0.3f, kPi * 1.4f, 2.2f, kWhite);
      Arrow(c, {w * 0.74f, h * 0.2f}, {w * 0.75f, h * 0.38f}, 2.0f, kWhite);
      break;
    case kSine: Wave(c, [](float t) { return std::sin(t * 2 * 3.14159265f); }); break;
    case kTri: Wave(c, [](float t) { return t < 0.25f ? t * 4 : t < 0.75f ? 2 - t * 4 : t * 4 - 4; }); break;
    case kSaw: Wave(c, [](float t) { return t < 0.5f ? t * 2 : t * 2 - 2; }); break;
    case kSquareWave:
      c.polyline({{w * 0.1f, h * 0.65f}, {w * 0.1f, h * 0.35f}, {w / 2, h * 0.35f}, {w / 2, h * 0.65f},
                  {w * 0.9f, h * 0.65f}, {w * 0.9f, h * 0.35f}},
                 2.0f, kWhite);
      break;
    case kRandA:
      c.polyline({{w * 0.1f, h * 0.5f}, {w * 0.25f, h * 0.3f}, {w * 0.4f, h * 0.7f}, {w * 0.55f, h * 0.4f},
                  {w * 0.7f, h * 0.6f}, {w * 0.9f, h * 0.25f}},
                 2.0f, kWhite);
      break;
    case kRandB:
      c.polyline({{w * 0.1f, h * 0.6f}, {w * 0.3f, h * 0.6f}, {w * 0.3f, h * 0.3f}, {w * 0.5f, h * 0.3f},
                  {w * 0.5f, h * 0.7f}, {w * 0.7f, h * 0.7f}, {w * 0.7f, h * 0.45f}, {w * 0.9f, h * 0.45f}},
                 2.0f, kWhite);
      break;
    case kMixer:
      for (int i = 0; i < 3; ++i) {
        const float x = w * (0.25f + 0.25f * float(i));
        c.fillRect(x - 1, h * 0.15f, 2, h * 0.7f, kFaint);
        c.fillRoundRect(x - w * 0.08f, h * (0.3f + 0.15f * float(i % 2)), w * 0.16f, h * 0.1f, 1, kWhite);
      }
      break;
    case kChannel:
      c.fillRect(w * 0.45f, h * 0.15f, w * 0.1f, h * 0.7f, kFaint);
      c.fillRoundRect(w * 0.32f, h * 0.45f, w * 0.36f, h * 0.12f, 2, kWhite);
      break;
    case kSends:
      c.ring({w * 0.35f, h / 2}, w * 0.15f, 2.0f, kWhite);
      Arrow(c, {w * 0.52f, h / 2}, {w * 0.88f, h / 2}, 2.0f, kWhite);
      break;
    default:  // kPlugins: a plug-in block
      c.strokeRoundRect(w * 0.2f, h * 0.3f, w * 0.6f, h * 0.5f, 3, 2.0f, kWhite);
      c.fillRect(w * 0.35f, h * 0.15f, w * 0.08f, h * 0.15f, kWhite);
      c.fillRect(w * 0.57f, h * 0.15f, w * 0.08f, h * 0.15f, kWhite);
      break;
  }
}

// ---------------------------------------------------------------------------
// Logos: a ring with a dot and a bar, the larger with a word-like stripe.

void LogoMark(Canvas& c, float x, float y, float size) {
  c.ring({x + size / 2, y + size / 2}, size * 0.42f, size * 0.12f, kWhite);
  c.fillCircle({x + size / 2, y + size / 2}, size * 0.14f, kOn);
}

void Logo(Canvas& c) {
  const float w = W(c), h = H(c);
  LogoMark(c, 0, 0, h);
  for (int i = 0; i < 5; ++i) c.fillRoundRect(h * 1.2f + float(i) * (w - h * 1.2f) / 5, h * 0.3f, (w - h * 1.2f) / 6, h * 0.4f, h * 0.1f, kWhite);
}

void LogoSmall(Canvas& c) { LogoMark(c, (W(c) - H(c)) / 2, 0, H(c)); }

void SubLogo(Canvas& c) {
  const float w = W(c), h = H(c);
  for (int i = 0; i < 4; ++i) c.fillRoundRect(float(i) * w / 4 + 1, h * 0.3f, w / 4 - 2, h * 0.4f, h * 0.1f, kFaint);
}

}  // namespace

const std::vector<NamedImage>& PluginImages() {
  static const std::vector<NamedImage> images = {
      {"orvexplugin/alias_object", 16, 16, Quib<0>},
      {"orvexplugin/quib_param", 16, 16, Quib<1>},
      {"orvexplugin/quib_param_send", 16, 16, Quib<2>},
      {"orvexplugin/quib_internal_variable", 16, 16, Quib<3>},
      {"orvexplugin/quib_variable", 16, 16, Quib<4>},
      {"orvexplugin/quib_variable_bad", 16, 16, Quib<5>},
      {"orvexplugin/quib_variable_send", 16, 16, Quib<6>},
      {"orvexplugin/quib_function", 16, 16, Quib<7>},
      {"orvexplugin/quib_function_bad", 16, 16, Quib<8>},
      {"orvexplugin/quib_midi", 16, 16, Quib<9>},
      {"orvexplugin/quib_midi_bad", 16, 16, Quib<10>},
      {"orvexplugin/quib_global_close", 16, 16, Quib<11>},
      {"orvexplugin/quib_global_open", 16, 16, Quib<12>},
      {"orvexplugin/quib_internal", 16, 16, Quib<13>},
      {"orvexplugin/quib_internal_close", 16, 16, Quib<14>},
      {"orvexplugin/quib_internal_open", 16, 16, Quib<15>},
      {"orvexplugin/trigger_none", 16, 16, Trigger<0>},
      {"orvexplugin/trigger_any", 16, 16, Trigger<1>},
      {"orvexplugin/trigger_up", 16, 16, Trigger<2>},
      {"orvexplugin/trigger_down", 16, 16, Trigger<3>},
      {"orvexplugin/trigger_both", 16, 16, Trigger<4>},
      {"orvexplugin/trigger_inc", 16, 16, Trigger<5>},
      {"orvexplugin/trigger_dec", 16, 16, Trigger<6>},
      {"orvexplugin/magic_wand", 16, 16, MagicWand},
      {"orvexplugin/connect_off", 24, 24, Tool<kConnect, false>},
      {"orvexplugin/connect_on", 24, 24, Tool<kConnect, true>},
      {"orvexplugin/disconnect_off", 24, 24, Tool<kDisconnect, false>},
      {"orvexplugin/disconnect_on", 24, 24, Tool<kDisconnect, true>},
      {"orvexplugin/sync_off", 24, 24, Tool<kSync, false>},
      {"orvexplugin/sync_on", 24, 24, Tool<kSync, true>},
      {"orvexplugin/midi_map_off", 24, 24, Tool<kMidiMap, false>},
      {"orvexplugin/midi_map_on", 24, 24, Tool<kMidiMap, true>},
      {"orvexplugin/new_int_off", 24, 24, Tool<kNewInt, false>},
      {"orvexplugin/new_int_on", 24, 24, Tool<kNewInt, true>},
      {"orvexplugin/new_expr_off", 24, 24, Tool<kNewExpr, false>},
      {"orvexplugin/new_expr_on", 24, 24, Tool<kNewExpr, true>},
      {"orvexplugin/new_midi_off", 24, 24, Tool<kNewMidi, false>},
      {"orvexplugin/new_midi_on", 24, 24, Tool<kNewMidi, true>},
      {"orvexplugin/new_reso_off", 24, 24, Tool<kNewReso, false>},
      {"orvexplugin/new_reso_on", 24, 24, Tool<kNewReso, true>},
      {"orvexplugin/new_script_off", 24, 24, Tool<kNewScript, false>},
      {"orvexplugin/new_script_on", 24, 24, Tool<kNewScript, true>},
      {"orvexplugin/palette_breakpoint", 32, 32, Palette<kBreakpoint>},
      {"orvexplugin/palette_canvas", 32, 32, Palette<kCanvas>},
      {"orvexplugin/palette_container", 32, 32, Palette<kContainer>},
      {"orvexplugin/palette_custombutton", 32, 32, Palette<kCustomButton>},
      {"orvexplugin/palette_fader", 32, 32, Palette<kFader>},
      {"orvexplugin/palette_gesture", 32, 32, Palette<kGesture>},
      {"orvexplugin/palette_image", 32, 32, Palette<kImage>},
      {"orvexplugin/palette_knob", 32, 32, Palette<kKnob>},
      {"orvexplugin/palette_leds", 32, 32, Palette<kLeds>},
      {"orvexplugin/palette_orvexmenu", 32, 32, Palette<kMenu>},
      {"orvexplugin/palette_monitor", 32, 32, Palette<kMonitor>},
      {"orvexplugin/palette_multiball", 32, 32, Palette<kMultiball>},
      {"orvexplugin/palette_multislider", 32, 32, Palette<kMultiSlider>},
      {"orvexplugin/palette_pads", 32, 32, Palette<kPads>},
      {"orvexplugin/palette_range", 32, 32, Palette<kRange>},
      {"orvexplugin/palette_ringarea", 32, 32, Palette<kRingArea>},
      {"orvexplugin/palette_signalscope", 32, 32, Palette<kScope>},
      {"orvexplugin/palette_stepnote", 32, 32, Palette<kStepNote>},
      {"orvexplugin/palette_stepslider", 32, 32, Palette<kStepSlider>},
      {"orvexplugin/palette_stepswitch", 32, 32, Palette<kStepSwitch>},
      {"orvexplugin/palette_surfacelcd", 32, 32, Palette<kSurfaceLcd>},
      {"orvexplugin/palette_switches", 32, 32, Palette<kSwitches>},
      {"orvexplugin/palette_text", 32, 32, Palette<kText>},
      {"orvexplugin/locked", 16, 16, Locked},
      {"orvexplugin/unlock", 16, 16, Unlock},
      {"orvexplugin/icon_text", 16, 16, IconText},
      {"orvexplugin/icon_button_square", 32, 32, ButtonIconImage<kSquare>},
      {"orvexplugin/icon_button_round", 32, 32, ButtonIconImage<kRound>},
      {"orvexplugin/icon_button_circle", 32, 32, ButtonIconImage<kCircle>},
      {"orvexplugin/icon_button_pause", 32, 32, ButtonIconImage<kPause>},
      {"orvexplugin/icon_button_right", 32, 32, ButtonIconImage<kRight>},
      {"orvexplugin/icon_button_up", 32, 32, ButtonIconImage<kUp>},
      {"orvexplugin/icon_button_down", 32, 32, ButtonIconImage<kDown>},
      {"orvexplugin/icon_button_forward", 32, 32, ButtonIconImage<kForward>},
      {"orvexplugin/icon_button_end", 32, 32, ButtonIconImage<kEnd>},
      {"orvexplugin/icon_button_power", 32, 32, ButtonIconImage<kPower>},
      {"orvexplugin/icon_button_cross", 32, 32, ButtonIconImage<kCross>},
      {"orvexplugin/icon_button_expand", 32, 32, ButtonIconImage<kExpand>},
      {"orvexplugin/icon_button_expandhorizontal", 32, 32, ButtonIconImage<kExpandH>},
      {"orvexplugin/icon_button_filtershelf", 32, 32, ButtonIconImage<kShelf>},
      {"orvexplugin/icon_button_filterlopass", 32, 32, ButtonIconImage<kLopass>},
      {"orvexplugin/icon_button_filterbandpass", 32, 32, ButtonIconImage<kBandpass>},
      {"orvexplugin/icon_button_filterpeak", 32, 32, ButtonIconImage<kPeak>},
      {"orvexplugin/icon_button_foldright", 32, 32, ButtonIconImage<kFoldRight>},
      {"orvexplugin/icon_button_foldup", 32, 32, ButtonIconImage<kFoldUp>},
      {"orvexplugin/icon_button_maximize", 32, 32, ButtonIconImage<kMaximize>},
      {"orvexplugin/icon_button_minimize", 32, 32, ButtonIconImage<kMinimize>},
      {"orvexplugin/icon_button_refresh", 32, 32, ButtonIconImage<kRefresh>},
      {"orvexplugin/icon_button_wavesine", 32, 32, ButtonIconImage<kSine>},
      {"orvexplugin/icon_button_wavetri", 32, 32, ButtonIconImage<kTri>},
      {"orvexplugin/icon_button_wavesaw", 32, 32, ButtonIconImage<kSaw>},
      {"orvexplugin/icon_button_wavesquare", 32, 32, ButtonIconImage<kSquareWave>},
      {"orvexplugin/icon_button_waveranda", 32, 32, ButtonIconImage<kRandA>},
      {"orvexplugin/icon_button_waverandb", 32, 32, ButtonIconImage<kRandB>},
      {"orvexplugin/icon_button_mixer", 32, 32, ButtonIconImage<kMixer>},
      {"orvexplugin/icon_button_channel", 32, 32, ButtonIconImage<kChannel>},
      {"orvexplugin/icon_button_sends", 32, 32, ButtonIconImage<kSends>},
      {"orvexplugin/icon_button_plugins", 32, 32, ButtonIconImage<kPlugins>},
      {"orvexlogo/logo", 240, 60, Logo},
      {"orvexlogo/logo_small", 120, 30, LogoSmall},
      {"orvexlogo/sublogo", 160, 20, SubLogo},
      {"orvexlogo/sublogo_small", 80, 10, SubLogo},
  };
  return images;
}
