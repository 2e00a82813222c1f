// The gesture widget: pan steps with dead zone, acceleration and
// boundaries, pinch and rotation values, the per-frame reset of step
// values, and whole gestures made by the fixture's fingers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "common/golden.h"
#include "window/gesture.h"
#include "widgets/gesture.h"
#include "widgets_helper.h"

namespace {

class GestureTest : public wtest::WidgetTest {
 public:
  GESTURE* MakeGesture(int32_t w = 200, int32_t h = 100) {
    WINDOW* window = Make("Gesture", "Gesture1", 0, 0, w, h);
    EXPECT_NE(nullptr, window);
    return static_cast<GESTURE*>(window);
  }
  void Pan(GESTURE* g, int32_t dx, int32_t dy) {
    GesturePan pan;
    pan.frameDX = dx;
    pan.frameDY = dy;
    EXPECT_EQ(1, Window_SendMessage(g, MSG_GESTURE_PAN_MOVE, reinterpret_cast<intptr_t>(&pan), 0, 0));
  }
  static float At(WINDOW* w, const char* name, int32_t i) {
    RuntimeExpression* v = Var(w, name);
    return v && i < v->count() ? Widget_FreshFloats(v)[i] : -999.0f;
  }
};

TEST(GesturePanStep, DeadZoneAccelerationAndBounds) {
  struct Case {
    int32_t delta;
    double range;
    float acceleration;
    int32_t constrained;
    int32_t length;
    double expected;
  } cases[] = {
      {2, 1.0, 0.5f, 0, 200, (0.0 + 1.0 / 500.0) / 200.0},  // inside the dead zone: the minimum step
      {-2, 1.0, 0.5f, 0, 200, -(1.0 / 500.0) / 200.0},
      {7, 1.0, 0.5f, 1, 200, 8.0 / 3000.0 + 1.0 / 500.0},   // K = 4, 4^1.5 = 8
      {13, 3000.0, 0.0f, 1, 200, 10.0 + 1.0},               // G is at most 1
      {0, 1.0, 0.5f, 0, 200, 0.0},
      {5, INFINITY, 0.5f, 1, 200, 0.0},                     // non-finite steps are refused
      {2147483647, 6.8e38, 1.0f, 1, 200, 0.0},
  };
  for (const Case& c : cases) {
    double s = Gesture_PanStep(c.delta, c.range, c.acceleration, c.constrained, c.length);
    EXPECT_NEAR(c.expected, s, 1e-12 + std::fabs(c.expected) * 1e-9) << c.delta << " " << c.range;
    EXPECT_TRUE(std::isfinite(s));
  }
}

TEST_F(GestureTest, CreatesWithDefaultsAndMinimumSize) {
  GESTURE* g = MakeGesture(10, 20);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(32, g->rect.width);
  EXPECT_EQ(32, g->rect.height);
  EXPECT_EQ(0x185A6D, g->color);
  EXPECT_EQ(0.5f, g->acceleration);
  EXPECT_EQ(1.0f, g->boundaries[1]);
  EXPECT_EQ(0.0f, At(g, "x", 0));
  EXPECT_EQ(0.0f, Value(g, "pinch"));  // before any pinch
  Window_Resize(g, 5, 5, 0);
  EXPECT_EQ(32, g->rect.width);
}

TEST_F(GestureTest, PanMovesXAndYAndStepsDropInQuietFrames) {
  GESTURE* g = MakeGesture(200, 100);
  Pan(g, 2, 0);
  EXPECT_FLOAT_EQ(float((0.0 + 1.0 / 500.0) / 200.0), At(g, "x", 0));
  EXPECT_EQ(2.0f, At(g, "pan", 0));
  EXPECT_EQ(1, g->gestureState);
  Pan(g, 0, 10);  // moving down lowers y
  EXPECT_LT(At(g, "y", 0), 0.0f);
  float x = At(g, "x", 0), y = At(g, "y", 0);
  Frames(1);  // the frame that saw the messages
  Frames(1);
  EXPECT_EQ(0.0f, At(g, "pan", 0));
  EXPECT_EQ(0.0f, At(g, "pan", 1));
  EXPECT_EQ(x, At(g, "x", 0));
  EXPECT_EQ(y, At(g, "y", 0));
  // The state falls back to 0 a second after the last pan step.
  Frames(70);
  EXPECT_EQ(0, g->gestureState);
}

TEST_F(GestureTest, ConstrainedStaysInsideTheBoundaries) {
  GESTURE* g = MakeGesture(200, 100);
  SetInt(g, "constrained", 1);
  for (int i = 0; i < 50; i++) Pan(g, 40, -40);
  EXPECT_EQ(1.0f, At(g, "x", 0));
  EXPECT_EQ(1.0f, At(g, "y", 0));
  for (int i = 0; i < 50; i++) Pan(g, -40, 40);
  EXPECT_EQ(0.0f, At(g, "x", 0));
  EXPECT_EQ(0.0f, At(g, "y", 0));
}

TEST_F(GestureTest, HugeBoundariesNeverMakeNaN) {
  GESTURE* g = MakeGesture(200, 100);
  Parser_Value b[4];
  float values[4] = {-3.4e38f, 3.4e38f, -3.4e38f, 3.4e38f};
  for (int i = 0; i < 4; i++) {
    b[i].init();
    b[i].setFloat(values[i]);
  }
  int32_t count = 4;
  ASSERT_EQ(1, OBJECT::setAttributeValues(g, "boundaries", b, &count));
  for (int32_t constrained : {0, 1}) {
    SetInt(g, "constrained", constrained);
    Pan(g, 1, 1);  // dead zone: 0 x infinity would be NaN
    Pan(g, 1000000, -1000000);
    EXPECT_TRUE(std::isfinite(At(g, "x", 0)));
    EXPECT_TRUE(std::isfinite(At(g, "y", 0)));
  }
}

TEST_F(GestureTest, PinchAndRotationValues) {
  GESTURE* g = MakeGesture(200, 100);
  GesturePinch pinch;
  pinch.scale = 1.5f;
  Window_SendMessage(g, MSG_GESTURE_PINCH_CHANGE, reinterpret_cast<intptr_t>(&pinch), 0, 0);
  EXPECT_EQ(1.5f, Value(g, "pinch"));
  EXPECT_EQ(2, g->gestureState);
  Frames(2);
  EXPECT_EQ(1.0f, Value(g, "pinch"));  // quiet frames bring it back to 1
  Window_SendMessage(g, MSG_GESTURE_PINCH_CHANGE, reinterpret_cast<intptr_t>(&pinch), 0, 0);
  Window_SendMessage(g, MSG_GESTURE_PINCH_END, 0, 0, 0);
  EXPECT_EQ(1.0f, Value(g, "pinch"));
  EXPECT_EQ(0, g->gestureState);

  GestureRotation r;
  r.pivotX = 50;
  r.pivotY = 25;
  r.delta = 0.25f;
  Window_SendMessage(g, MSG_GESTURE_ROTATE_CHANGE, reinterpret_cast<intptr_t>(&r), 0, 0);
  EXPECT_EQ(0.25f, At(g, "angle", 0));
  EXPECT_FLOAT_EQ(0.25f, At(g, "angle", 1));
  EXPECT_FLOAT_EQ(0.25f, At(g, "angle", 2));
  Frames(2);
  EXPECT_EQ(0.0f, At(g, "angle", 0));
  Window_SendMessage(g, MSG_GESTURE_ROTATE_END, reinterpret_cast<intptr_t>(&r), 0, 0);
  EXPECT_EQ(0.0f, At(g, "angle", 1));

  Window_SendMessage(g, 1549, 0, 0, 0);
  EXPECT_EQ(5, g->gestureState);
  Frames(70);
  EXPECT_EQ(0, g->gestureState);
}

TEST_F(GestureTest, FingersPanThroughTheRecognizer) {
  GESTURE* g = MakeGesture(200, 200);
  PointerRecord* f = Down(50, 50);
  for (int i = 1; i <= 12; i++) {
    Move(f, 50 + 8 * i, 50);
    Window_RunTimers();
    Frames(1);
  }
  Up(f);
  EXPECT_GT(At(g, "x", 0), 0.0f);
  EXPECT_EQ(0.0f, At(g, "y", 0));
}

TEST_F(GestureTest, TwoFingersPinchThroughTheRecognizer) {
  GESTURE* g = MakeGesture(400, 400);
  PointerRecord* a = Down(150, 200);
  PointerRecord* b = Down(250, 200);
  float largest = 0.0f;
  for (int i = 1; i <= 12; i++) {
    Move(a, 150 - 6 * i, 200);
    Move(b, 250 + 6 * i, 200);
    Window_RunTimers();
    largest = std::fmax(largest, Value(g, "pinch"));
    Frames(1);
  }
  Up(a);
  Up(b);
  EXPECT_GT(largest, 1.0f);
}

TEST_F(GestureTest, DrawsItsFrameUnlessTransparent) {
  GESTURE* g = MakeGesture(64, 48);
  std::vector<uint32_t> p = Paint(g, 64, 48);
  Golden_Expect("gesture_frame", p, 64, 48);
  Window_SetTransparent(g, 1);
  std::vector<uint32_t> q = Paint(g, 64, 48);
  int32_t drawn = 0;
  for (uint32_t px : q) drawn += (px & 0xFFFFFFu) != 0;
  EXPECT_EQ(0, drawn) << std::hex << q[0];
}

}  // namespace
