// The signal scope: samples clamped and saturated into the rings, the
// window of time, touches passing through, and golden pictures in both
// modes.
#include <cmath>

#include "common/golden.h"
#include "widgets/signalscope.h"
#include "element_probe.h"

namespace {

using wtest::WidgetTest;

class ScopeTest : public WidgetTest {};

TEST_F(ScopeTest, SamplesAreClampedAndSaturated) {
  struct {
    float v;
    uint16_t sample;
  } rows[] = {{0.0f, 0}, {0.5f, 32767}, {1.0f, 65535}, {2.0f, 65535}, {-1.0f, 0}, {NAN, 0}, {INFINITY, 65535}};
  for (auto& r : rows) EXPECT_EQ(r.sample, SignalScope_Sample(r.v)) << r.v;
  SIGNALSCOPE* s = static_cast<SIGNALSCOPE*>(Make("SignalScope", "s", 0, 0, 10, 10));
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(32, s->rect.width);
  EXPECT_EQ(-1, Window_SendMessage(s, MSG_MOUSE_HIT, 0, 0, 0)) << "touches pass through";
  RuntimeExpression::setExpression(Var(s, "y"), "2");
  Frames(3);
  EXPECT_EQ(3u, s->counter);
  EXPECT_EQ(65535, s->yRing[2]) << "y 2 is held at the top";
}

TEST_F(ScopeTest, GoldenInBothModes) {
  SIGNALSCOPE* s = static_cast<SIGNALSCOPE*>(Make("SignalScope", "scope", 0, 0, 64, 48));
  ASSERT_NE(nullptr, s);
  SetInt(s, "label", 0);
  // Fill the rings directly: a rising ramp over the last 30 frames.
  RuntimeExpression::setExpression(Var(s, "timebase"), "0.5");
  Frames(1);
  for (int32_t k = 0; k < 30; k++) {
    s->xRing[k] = uint16_t(k * 2000);
    s->yRing[k] = uint16_t(k * 2000);
  }
  s->counter = 30;
  Golden_Expect("scope_time", Paint(s, 64, 48), 64, 48);
  SetInt(s, "mode", 1);
  Golden_Expect("scope_xy", Paint(s, 64, 48), 64, 48);
  // timebase 10 shows at most the ring's 255 samples; nothing breaks.
  RuntimeExpression::setExpression(Var(s, "timebase"), "10");
  Frames(1);
  s->counter = 30;
  EXPECT_GT(probe::Inked(Paint(s, 64, 48)), 0);
}

}  // namespace
