// The gesture recognizer driven like a widget drives it: a window embeds a
// recognizer, hands it every message, and real touch pointer records go
// down, move and come up over the window while a frame loop with an
// injected clock delivers the window's timer messages. Finger paths are
// scripted; every gesture message is checked with its record's values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_testing.h"
#include "window/gesture.h"
#include "platform/host/clock.h"
#include "platform/mathtables.h"
#include "window/window.h"
#include "window/window_helper.h"

using namespace wintest;

namespace {

// Gesture messages as the window received them, with the record's values
// at that moment.
std::vector<std::string> g_got;

std::string Describe(uint32_t message, intptr_t a) {
  char text[160];
  switch (message) {
    case MSG_GESTURE_PAN_BEGIN:
    case MSG_GESTURE_PAN_MOVE: {
      const GesturePan* p = reinterpret_cast<const GesturePan*>(a);
      std::snprintf(text, sizeof text, "%s anchor=%d,%d frame=%d,%d total=%d,%d count=%d",
                    message == MSG_GESTURE_PAN_BEGIN ? "PAN_BEGIN" : "PAN_MOVE", p->anchorX,
                    p->anchorY, p->frameDX, p->frameDY, p->totalDX, p->totalDY, p->count);
      return text;
    }
    case MSG_GESTURE_PINCH_BEGIN:
    case MSG_GESTURE_PINCH_CHANGE: {
      const GesturePinch* p = reinterpret_cast<const GesturePinch*>(a);
      std::snprintf(text, sizeof text, "%s centre=%d,%d distance=%d scale=%.4f",
                    message == MSG_GESTURE_PINCH_BEGIN ? "PINCH_BEGIN" : "PINCH_CHANGE",
                    p->centreX, p->centreY, p->distance, double(p->scale));
      return text;
    }
    case MSG_GESTURE_ROTATE_BEGIN:
    case MSG_GESTURE_ROTATE_CHANGE:
    case MSG_GESTURE_ROTATE_END: {
      const GestureRotation* r = reinterpret_cast<const GestureRotation*>(a);
      const char* name = message == MSG_GESTURE_ROTATE_BEGIN    ? "ROTATE_BEGIN"
                         : message == MSG_GESTURE_ROTATE_CHANGE ? "ROTATE_CHANGE"
                                                                : "ROTATE_END";
      std::snprintf(text, sizeof text, "%s pivot=%d,%d total=%.4f delta=%.4f", name, r->pivotX,
                    r->pivotY, double(r->total), double(r->delta));
      return text;
    }
    case MSG_GESTURE_TOUCH_DOWN:
    case MSG_GESTURE_TOUCH_UP: {
      const GestureTouch* t = reinterpret_cast<const GestureTouch*>(a);
      std::snprintf(text, sizeof text, "%s %d,%d",
                    message == MSG_GESTURE_TOUCH_DOWN ? "DOWN" : "UP", t->x, t->y);
      return text;
    }
    case MSG_GESTURE_PAN_END:
      return a ? "PAN_END with a record" : "PAN_END";
    case MSG_GESTURE_PINCH_END:
      return a ? "PINCH_END with a record" : "PINCH_END";
    default:
      return "unexpected " + std::to_string(message);
  }
}

bool IsGestureMessage(uint32_t message) {
  return (message >= MSG_GESTURE_PAN_BEGIN && message <= MSG_GESTURE_ROTATE_END) ||
         message == MSG_GESTURE_TOUCH_DOWN || message == MSG_GESTURE_TOUCH_UP;
}

// A window that embeds a recognizer the way the gesture widget does.
class GestureWindow : public CUSTOMWINDOW {
 public:
  GestureRecognizer gesture;
  // Runs after a gesture message was logged; it may destroy the window.
  std::function<void(GestureWindow*, uint32_t)> onGesture;

  void onCreate() override { gesture.init(this, 0, 0); }
  void onDestroy() override { gesture.detach(); }
  intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override {
    if (gesture.onMessage(message, reinterpret_cast<PointerRecord*>(a), int32_t(b), int32_t(c))) {
      return 1;
    }
    if (IsGestureMessage(message)) {
      g_got.push_back(Describe(message, a));
      if (onGesture) {
        // A copy: the window and this member may be gone when it returns.
        std::function<void(GestureWindow*, uint32_t)> handler = onGesture;
        handler(this, message);
      }
      return 1;
    }
    // Pointer messages the recognizer left alone bubble to the parent.
    return 0;
  }
};

class GestureTest : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    g_now = 1'000'000'000;
    Clock_SetTimeSource(FakeNow);
    g_got.clear();
    top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 800, 600));
    view = new GestureWindow();
    ASSERT_NE(nullptr, Window_Attach(view, "gesture", WindowLayout_Of(0, 0, 800, 600), top, 1,
                                     WindowCreatedCallback()));
    ClearEvents();
  }

  void TearDown() override {
    for (PointerRecord* p : fingers) Pointer_Destroy(p);
    WindowTest::TearDown();
  }

  PointerRecord* Down(int32_t x, int32_t y) {
    PointerRecord* p = Pointer_Create(x, y, PF_LEFT, 1);
    EXPECT_NE(nullptr, p);
    fingers.push_back(p);
    return p;
  }
  void Up(PointerRecord* p) { Pointer_SetButtons(p, 0); }

  // One frame without sleeping: the clock moves on by a 60 Hz period and the
  // timer of the gesture window fires when its interval has passed, as the
  // redraw pass fires window timers.
  void Frame() {
    g_now += 16667;
    if (!Window_IsValid(view) || !view->timer) return;
    TimerRecord* timer = view->timer;
    const uint32_t now = Clock_Milliseconds();
    if (uint32_t(now - timer->lastFired) > timer->interval) {
      timer->lastFired = now;
      Window_SendMessage(view, MSG_TIMER, 0, 0, 0);
    }
  }
  // Runs n frames; the gesture messages they produced.
  std::vector<std::string> Frames(int n) {
    g_got.clear();
    for (int i = 0; i < n; ++i) Frame();
    return Take();
  }
  // The gesture messages since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(g_got);
    return out;
  }

  WINDOW* top = nullptr;
  GestureWindow* view = nullptr;
  std::vector<PointerRecord*> fingers;
};

using Msgs = std::vector<std::string>;

// ---------------------------------------------------------------------------

TEST(GestureAngle, Directions) {
  const float pi = Math_Pi;
  struct Case {
    float x1, y1, x2, y2, angle;
  } cases[] = {
      {0, 0, 1, 0, 0.0f},               // right
      {0, 0, 0, -1, pi / 2},            // up (y grows downward)
      {5, 5, 5, 5, pi / 2},             // the same point counts as up
      {0, 0, 0, 1, -pi / 2},            // down
      {0, 0, -1, 0, pi},                // left
      {0, 0, 1, -1, pi / 4},            // up and right
      {0, 0, -1, -1, 3 * pi / 4},       // up and left
      {0, 0, -1, 1, -3 * pi / 4},       // down and left: brought below pi
      {0, 0, 1, 1, -pi / 4},            // down and right
      {10, 20, 13, 16, std::atan(4.0f / 3.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x2) + "," + std::to_string(c.y2));
    EXPECT_NEAR(c.angle, Gesture_Angle(c.x1, c.y1, c.x2, c.y2), 1e-6);
  }
}

TEST_F(GestureTest, InitScalesAndUnboundRecognizer) {
  GestureRecognizer& g = view->gesture;
  EXPECT_EQ(view, g.window);
  EXPECT_FLOAT_EQ(0.312f, g.scaleX);
  EXPECT_FLOAT_EQ(0.312f, g.scaleY);
  EXPECT_EQ(3.4028235e38f, g.startAngle);
  EXPECT_EQ(3.4028235e38f, g.pinchRatio);
  EXPECT_EQ(2000, g.tuning.fourPanSpreadSq);
  EXPECT_FLOAT_EQ(2.41661f, g.tuning.rejectAngle);
  // Width and height over the window's 800 x 600.
  EXPECT_EQ(1, g.init(view, 400, 1200));
  EXPECT_FLOAT_EQ(0.5f, g.scaleX);
  EXPECT_FLOAT_EQ(2.0f, g.scaleY);
  g.setScale(0, 300);  // one of them 0: the defaults
  EXPECT_FLOAT_EQ(0.312f, g.scaleX);
  g.setScale(1600, 300);
  EXPECT_FLOAT_EQ(2.0f, g.scaleX);
  EXPECT_FLOAT_EQ(0.5f, g.scaleY);
  // A window without size gives no ratio.
  Window_Resize(view, 0, 0, 1);
  g.setScale(100, 100);
  EXPECT_FLOAT_EQ(0.312f, g.scaleX);
  EXPECT_FLOAT_EQ(0.312f, g.scaleY);
  Window_Resize(view, 800, 600, 1);

  // An unbound recognizer answers 0 to everything and captures nothing.
  GestureRecognizer loose;
  EXPECT_EQ(nullptr, loose.window);
  EXPECT_EQ(0, loose.contacts.count);
  EXPECT_EQ(0, loose.onMessage(MSG_TIMER, nullptr, 0, 0));
  EXPECT_EQ(0, loose.onMessage(MSG_MOUSEMOVE, nullptr, 0, 0));
  g.detach();
  PointerRecord* p = Down(100, 100);
  EXPECT_EQ(0, Pointer_IsCaptured(p));
  EXPECT_EQ(Msgs{}, Take());
  EXPECT_EQ(1u, EventList(MSG_LBUTTONDOWN).size());  // bubbled to the parent
}

// One finger held still at a distance from where it went down: the smoothed
// position closes 58 % of the gap per frame, stops one pixel short, and a
// pan needs 10 scaled units (33 pixels at the default scale).
TEST_F(GestureTest, OneFingerPanThreshold) {
  struct Case {
    int32_t target;
    std::vector<int32_t> smoothed;  // after each frame
    Msgs messages;
  } cases[] = {
      {33, {19, 27, 30, 31, 32, 32}, {}},
      {34, {19, 27, 31, 32, 33, 33}, {"PAN_BEGIN anchor=31,100 frame=2,0 total=2,0 count=1"}},
      {100,
       {58, 82, 92, 96, 98, 99, 99},
       {"PAN_BEGIN anchor=30,100 frame=28,0 total=28,0 count=1",
        "PAN_MOVE anchor=30,100 frame=24,0 total=52,0 count=1",
        "PAN_MOVE anchor=30,100 frame=10,0 total=62,0 count=1",
        "PAN_MOVE anchor=30,100 frame=4,0 total=66,0 count=1",
        "PAN_MOVE anchor=30,100 frame=2,0 total=68,0 count=1",
        "PAN_MOVE anchor=30,100 frame=1,0 total=69,0 count=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    PointerRecord* p = Down(0, 100);
    EXPECT_EQ(Msgs{"DOWN 0,100"}, Take());
    EXPECT_EQ(1, Pointer_IsCaptured(p));
    EXPECT_EQ(GESTURE_OWNER_TAG, Pointer_GetOwnerTag(p));
    ASSERT_NE(nullptr, view->timer);
    EXPECT_EQ(1u, view->timer->interval);
    Pointer_MoveTo(p, c.target, 100);
    Msgs got;
    for (int32_t expected : c.smoothed) {
      Frame();
      ASSERT_EQ(1, view->gesture.contacts.count);
      EXPECT_EQ(expected, view->gesture.contacts.first->smoothX);
      EXPECT_EQ(c.target, view->gesture.contacts.first->targetX);
    }
    EXPECT_EQ(c.messages, Take());
    Up(p);
    Msgs end = Take();
    if (c.messages.empty()) {
      EXPECT_EQ((Msgs{"UP " + std::to_string(c.target) + ",100"}), end);
    } else {
      EXPECT_EQ((Msgs{"PAN_END", "UP " + std::to_string(c.target) + ",100"}), end);
    }
    EXPECT_EQ(0, Pointer_IsCaptured(p));
    EXPECT_EQ(0u, Pointer_GetOwnerTag(p));
    EXPECT_EQ(GESTURE_UNDECIDED, view->gesture.state);
    // The first frame without fingers removes the timer.
    ASSERT_NE(nullptr, view->timer);
    EXPECT_EQ(Msgs{}, Frames(1));
    EXPECT_EQ(nullptr, view->timer);
    Pointer_Destroy(p);
    fingers.clear();
  }
}

// One to four fingers close together moving the same way pan together; the
// pan record carries the finger count.
TEST_F(GestureTest, PanWithOneToFourFingers) {
  const int32_t offsets[4][2] = {{0, 0}, {50, 0}, {0, 40}, {50, 40}};
  for (int32_t count = 1; count <= 4; ++count) {
    SCOPED_TRACE(count);
    std::vector<PointerRecord*> ps;
    for (int32_t i = 0; i < count; ++i) ps.push_back(Down(100 + offsets[i][0], 100 + offsets[i][1]));
    Take();
    for (int step = 1; step <= 12; ++step) {
      for (int32_t i = 0; i < count; ++i) {
        Pointer_MoveTo(ps[i], 100 + offsets[i][0] + 10 * step, 100 + offsets[i][1]);
      }
      Frame();
    }
    Msgs got = Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(0u, got[0].find("PAN_BEGIN"));
    EXPECT_NE(std::string::npos, got[0].find("count=" + std::to_string(count)));
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(0u, got[i].find("PAN_MOVE")) << got[i];
    EXPECT_EQ(GESTURE_PAN, view->gesture.state);
    for (PointerRecord* p : ps) Up(p);
    Msgs end = Take();
    ASSERT_FALSE(end.empty());
    EXPECT_EQ("PAN_END", end[0]);  // the first lift ends the pan
    EXPECT_EQ(size_t(count) + 1, end.size());
    EXPECT_EQ(GESTURE_UNDECIDED, view->gesture.state);
    Frames(1);
  }
}

// Three or four fingers pan only while each lies close to their centroid
// (2000 squared scaled units, about 143 pixels at the default scale).
TEST_F(GestureTest, SpreadFingersDoNotPan) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> at;
    int32_t state;
  } cases[] = {
      {{{100, 100}, {140, 100}, {120, 130}}, GESTURE_PAN},
      {{{100, 100}, {140, 100}, {120, 400}}, GESTURE_UNDECIDED},  // the third 200 px off
      {{{100, 100}, {140, 100}, {100, 140}, {140, 140}}, GESTURE_PAN},
      {{{100, 100}, {140, 100}, {100, 140}, {400, 140}}, GESTURE_UNDECIDED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.size());
    std::vector<PointerRecord*> ps;
    for (const auto& p : c.at) ps.push_back(Down(p.first, p.second));
    for (size_t i = 0; i < ps.size(); ++i) {
      Pointer_MoveTo(ps[i], c.at[i].first + 80, c.at[i].second + 20);
    }
    Frames(10);
    EXPECT_EQ(c.state, view->gesture.state);
    for (PointerRecord* p : ps) Up(p);
    Frames(1);
    Take();
  }
}

// Where a pair turning around a resting first finger lands: a turn within
// pi/20 that widens the pair pinches, a turn between pi/20 and pi/7 stays
// undecided, a turn past pi/7 rotates.
TEST_F(GestureTest, TwoFingerClassificationByTurn) {
  struct Case {
    int32_t degrees, distance, state;
  } cases[] = {
      {0, 160, GESTURE_PINCH},
      {5, 160, GESTURE_PINCH},
      {20, 130, GESTURE_UNDECIDED},
      {-20, 130, GESTURE_UNDECIDED},
      {35, 100, GESTURE_ROTATION},
      {-35, 100, GESTURE_ROTATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    PointerRecord* a = Down(200, 300);
    PointerRecord* b = Down(300, 300);
    const double r = c.degrees * 3.14159265358979 / 180.0;
    Pointer_MoveTo(b, 200 + int32_t(std::lround(c.distance * std::cos(r))),
                   300 - int32_t(std::lround(c.distance * std::sin(r))));
    Frames(10);
    EXPECT_EQ(c.state, view->gesture.state);
    Up(b);
    Up(a);
    Frames(1);
    Take();
  }
}

// Two fingers moving right together: the exact pan sequence.
TEST_F(GestureTest, TwoFingerPanValues) {
  PointerRecord* a = Down(100, 100);
  PointerRecord* b = Down(150, 100);
  EXPECT_EQ((Msgs{"DOWN 100,100", "DOWN 150,100"}), Take());
  Pointer_MoveTo(a, 140, 100);
  Pointer_MoveTo(b, 190, 100);
  EXPECT_EQ((Msgs{"PAN_BEGIN anchor=156,100 frame=5,0 total=5,0 count=2",
                  "PAN_MOVE anchor=156,100 frame=2,0 total=7,0 count=2",
                  "PAN_MOVE anchor=156,100 frame=1,0 total=8,0 count=2"}),
            Frames(8));
  // Lifting one of the two ends the pan; the other then reports nothing.
  Up(b);
  EXPECT_EQ((Msgs{"PAN_END", "UP 190,100"}), Take());
  EXPECT_EQ(GESTURE_FINISHED, view->gesture.state);
  Pointer_MoveTo(a, 300, 300);
  EXPECT_EQ(Msgs{}, Frames(6));
  // A new finger starts afresh (no second PAN_END: the state was finished).
  PointerRecord* c = Down(320, 300);
  EXPECT_EQ(Msgs{"DOWN 320,300"}, Take());
  EXPECT_EQ(GESTURE_UNDECIDED, view->gesture.state);
  EXPECT_EQ(2, view->gesture.contacts.count);
  (void)c;
}

// A finger that comes down during a pan ends it; the fingers are then
// classified afresh from where they are.
TEST_F(GestureTest, FingerAddedDuringAPanEndsIt) {
  PointerRecord* a = Down(100, 100);
  Pointer_MoveTo(a, 200, 100);
  Frames(3);
  ASSERT_EQ(GESTURE_PAN, view->gesture.state);
  Take();
  Down(260, 100);
  EXPECT_EQ((Msgs{"PAN_END", "DOWN 260,100"}), Take());
  EXPECT_EQ(GESTURE_UNDECIDED, view->gesture.state);
  // The anchor is the new centroid of the smoothed positions (192 and 260).
  EXPECT_EQ(226, view->gesture.anchor.x);
  EXPECT_EQ(226, view->gesture.current.x);
}

// Two fingers moving apart along a line pinch; reversing costs one frame;
// lifting one of them ends the pinch and leaves the state finished.
TEST_F(GestureTest, PinchApartThenTogether) {
  PointerRecord* a = Down(100, 100);
  PointerRecord* b = Down(200, 100);
  Take();
  EXPECT_EQ(961, view->gesture.startDistanceSq);  // (62 - 31) squared, scaled
  EXPECT_EQ(0.0f, view->gesture.startAngle);
  Pointer_MoveTo(a, 80, 100);
  Pointer_MoveTo(b, 220, 100);
  EXPECT_EQ((Msgs{"PINCH_BEGIN centre=150,100 distance=122 scale=1.0000",
                  "PINCH_CHANGE centre=150,100 distance=132 scale=1.0820",
                  "PINCH_CHANGE centre=150,100 distance=136 scale=1.0303",
                  "PINCH_CHANGE centre=150,100 distance=138 scale=1.0147"}),
            Frames(6));
  EXPECT_EQ(GESTURE_PINCH, view->gesture.state);
  // Together: the first frame of the new direction sends nothing.
  Pointer_MoveTo(a, 120, 100);
  Pointer_MoveTo(b, 180, 100);
  Frame();
  EXPECT_EQ(Msgs{}, Take());
  EXPECT_EQ(2, view->gesture.previousPinchDirection);
  Frame();
  EXPECT_EQ((Msgs{"PINCH_CHANGE centre=150,100 distance=76 scale=0.5507"}), Take());
  // Fingers that met at one point leave no distance to divide by: the next
  // frame counts as unchanged instead of reporting an infinite scale.
  view->gesture.previousDistanceSq = 0;
  view->gesture.previousPinchDirection = 0;
  Frame();
  EXPECT_EQ((Msgs{"PINCH_CHANGE centre=150,100 distance=68 scale=1.0000"}), Take());
  Up(b);
  EXPECT_EQ((Msgs{"PINCH_END", "UP 180,100"}), Take());
  EXPECT_EQ(GESTURE_FINISHED, view->gesture.state);
  EXPECT_EQ(0.0f, view->gesture.pinchRatio);
  Pointer_MoveTo(a, 90, 100);
  EXPECT_EQ(Msgs{}, Frames(5));
  EXPECT_EQ(GESTURE_FINISHED, view->gesture.state);
  Down(300, 100);
  EXPECT_EQ(GESTURE_UNDECIDED, view->gesture.state);
}

// A pinch of three fingers goes on with two when one is lifted.
TEST_F(GestureTest, PinchKeepsGoingWhenAThirdFingerLeaves) {
  PointerRecord* a = Down(100, 100);
  PointerRecord* b = Down(200, 100);
  Pointer_MoveTo(a, 80, 100);
  Pointer_MoveTo(b, 220, 100);
  Frames(2);
  ASSERT_EQ(GESTURE_PINCH, view->gesture.state);
  PointerRecord* c = Down(150, 300);
  EXPECT_EQ(GESTURE_PINCH, view->gesture.state);
  EXPECT_EQ(3, view->gesture.contacts.count);
  Take();
  Up(c);
  EXPECT_EQ((Msgs{"UP 150,300"}), Take());
  EXPECT_EQ(GESTURE_PINCH, view->gesture.state);
  Pointer_MoveTo(b, 300, 100);
  Msgs got = Frames(2);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(0u, got[0].find("PINCH_CHANGE"));
}

// One finger rests while the other circles it counter-clockwise: the
// rotation starts past pi/7 and its deltas add up to the total turn.
TEST_F(GestureTest, RotationAroundARestingFinger) {
  PointerRecord* pivot = Down(300, 300);
  PointerRecord* moving = Down(400, 300);
  Take();
  std::vector<float> deltas;
  float total = 0.0f;
  bool started = false;
  for (int degrees = 5; degrees <= 90; degrees += 5) {
    const double r = degrees * 3.14159265358979 / 180.0;
    Pointer_MoveTo(moving, 300 + int32_t(std::lround(100 * std::cos(r))),
                   300 - int32_t(std::lround(100 * std::sin(r))));
    Frame();
    for (const std::string& m : Take()) {
      float pt = 0, pd = 0;
      int px = 0, py = 0;
      if (m.rfind("ROTATE_BEGIN", 0) == 0) {
        ASSERT_FALSE(started);
        ASSERT_EQ(4, std::sscanf(m.c_str(), "ROTATE_BEGIN pivot=%d,%d total=%f delta=%f", &px,
                                 &py, &pt, &pd));
        started = true;
        EXPECT_GT(pt, Math_Pi / 7);
        EXPECT_FLOAT_EQ(pt, pd);
      } else {
        ASSERT_TRUE(started) << m;
        ASSERT_EQ(4, std::sscanf(m.c_str(), "ROTATE_CHANGE pivot=%d,%d total=%f delta=%f", &px,
                                 &py, &pt, &pd));
        EXPECT_GT(pd, 0.0f);
        EXPECT_NEAR(total + pd, pt, 1e-3);
      }
      EXPECT_EQ(300, px);
      EXPECT_EQ(300, py);
      deltas.push_back(pd);
      total = pt;
    }
  }
  Frames(10);  // the smoothed position settles
  ASSERT_TRUE(started);
  EXPECT_GT(deltas.size(), 5u);
  EXPECT_EQ(GESTURE_ROTATION, view->gesture.state);
  // The final total is the angle the moving finger turned: a quarter turn,
  // within what smoothing and truncation leave.
  EXPECT_NEAR(Math_Pi / 2, view->gesture.rotation.total, 0.03);
  // A third finger during a rotation is not tracked: DOWN still arrives,
  // its release is not the recognizer's.
  PointerRecord* extra = Down(100, 500);
  EXPECT_EQ((Msgs{"DOWN 100,500"}), Take());
  EXPECT_EQ(0, Pointer_IsCaptured(extra));
  EXPECT_EQ(2, view->gesture.contacts.count);
  ClearEvents();
  Up(extra);
  EXPECT_EQ(Msgs{}, Take());
  EXPECT_EQ((std::vector<std::string>{"top:MSG_LBUTTONUP"}), EventList(MSG_LBUTTONUP));
  // Lifting the circling finger ends the rotation at the pivot, delta 0.
  const float finalTotal = view->gesture.rotation.total;
  Up(moving);
  char expected[96];
  std::snprintf(expected, sizeof expected, "ROTATE_END pivot=300,300 total=%.4f delta=0.0000",
                double(finalTotal));
  EXPECT_EQ((Msgs{expected, "UP 300,200"}), Take());
  EXPECT_EQ(GESTURE_FINISHED, view->gesture.state);
  (void)pivot;
}

// When the first of two fingers is lifted, the finger that stays starts
// afresh where it is, so it can be the resting finger of a rotation with
// the next finger even though it travelled during the pinch before.
TEST_F(GestureTest, RemainingFingerServesAsTheNextPivot) {
  PointerRecord* a = Down(100, 300);
  PointerRecord* b = Down(200, 300);
  Pointer_MoveTo(a, 80, 300);
  Pointer_MoveTo(b, 260, 300);
  Frames(8);
  ASSERT_EQ(GESTURE_PINCH, view->gesture.state);
  Take();
  Up(a);
  EXPECT_EQ((Msgs{"PINCH_END", "UP 80,300"}), Take());
  const GestureContact* stays = view->gesture.contacts.first;
  ASSERT_NE(nullptr, stays);
  EXPECT_EQ(260, stays->startX);
  EXPECT_EQ(259, stays->smoothX);
  EXPECT_EQ(81, stays->scaledStartX);
  PointerRecord* c = Down(360, 300);
  Take();
  for (int degrees = 5; degrees <= 60; degrees += 5) {
    const double r = degrees * 3.14159265358979 / 180.0;
    Pointer_MoveTo(c, 260 + int32_t(std::lround(100 * std::cos(r))),
                   300 - int32_t(std::lround(100 * std::sin(r))));
    Frame();
  }
  Msgs got = Take();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(0u, got[0].find("ROTATE_BEGIN pivot=259,300 ")) << got[0];
  EXPECT_EQ(GESTURE_ROTATION, view->gesture.state);
  (void)b;
}

// A pair whose angle flips while the first finger moves is rejected: it
// reports nothing, and fingers added meanwhile are not tracked.
TEST_F(GestureTest, SwappedFingersAreRejected) {
  PointerRecord* a = Down(100, 100);
  PointerRecord* b = Down(200, 100);
  Take();
  Pointer_MoveTo(a, 210, 100);
  Pointer_MoveTo(b, 90, 100);
  EXPECT_EQ(Msgs{}, Frames(8));
  EXPECT_EQ(GESTURE_REJECTED, view->gesture.state);
  PointerRecord* c = Down(400, 400);
  EXPECT_EQ((Msgs{"DOWN 400,400"}), Take());
  EXPECT_EQ(0, Pointer_IsCaptured(c));
  Up(a);
  EXPECT_EQ((Msgs{"UP 210,100"}), Take());
  EXPECT_EQ(GESTURE_FINISHED, view->gesture.state);
}

// The mouse as a finger: a double click without a release between is the
// same finger, never a second contact on one pointer.
TEST_F(GestureTest, DoubleClickIsOneFinger) {
  PointerRecord* mouse = Pointer_GetMouse();
  Window_DispatchInput(MSG_LBUTTONDOWN, 100, 120);
  Window_DispatchInput(MSG_LBUTTONDBLCLK, 100, 120);
  EXPECT_EQ((Msgs{"DOWN 100,120", "DOWN 100,120"}), Take());
  EXPECT_EQ(1, view->gesture.contacts.count);
  EXPECT_EQ(1, Pointer_IsCaptured(mouse));
  EXPECT_EQ(view->nativeWindow ? view->nativeWindow : top->nativeWindow, OsHeadless_GetCapture());
  Window_DispatchInput(MSG_MOUSEMOVE, 200, 120);
  Msgs got = Frames(2);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(0u, got[0].find("PAN_BEGIN")) << got[0];
  Window_DispatchInput(MSG_LBUTTONUP, 200, 120);
  EXPECT_EQ((Msgs{"PAN_END", "UP 200,120"}), Take());
  EXPECT_EQ(0, view->gesture.contacts.count);
  EXPECT_EQ(0, Pointer_IsCaptured(mouse));
  EXPECT_EQ(nullptr, OsHeadless_GetCapture());

  // A finger whose capture was taken away and whose release therefore went
  // elsewhere: the pointer's next press lets the old finger go first.
  Window_DispatchInput(MSG_LBUTTONDOWN, 300, 200);
  Window_ReleaseCaptures(view);
  ClearEvents();
  Window_DispatchInput(MSG_LBUTTONUP, 300, 200);
  EXPECT_EQ((std::vector<std::string>{"top:MSG_LBUTTONUP"}), EventList(MSG_LBUTTONUP));
  Window_DispatchInput(MSG_LBUTTONDOWN, 350, 220);
  EXPECT_EQ((Msgs{"DOWN 300,200", "UP 300,200", "DOWN 350,220"}), Take());
  ASSERT_EQ(1, view->gesture.contacts.count);
  EXPECT_EQ(350, view->gesture.contacts.first->startX);
  EXPECT_EQ(1, Pointer_IsCaptured(mouse));
}

// A fifth finger is not tracked: DOWN arrives for it, it is not captured,
// and its release goes on to the parent without UP.
TEST_F(GestureTest, FifthFingerIsIgnored) {
  std::vector<PointerRecord*> ps;
  for (int i = 0; i < 5; ++i) ps.push_back(Down(100 + 30 * i, 200));
  EXPECT_EQ((Msgs{"DOWN 100,200", "DOWN 130,200", "DOWN 160,200", "DOWN 190,200",
                  "DOWN 220,200"}),
            Take());
  EXPECT_EQ(4, view->gesture.contacts.count);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(1, Pointer_IsCaptured(ps[i]));
    EXPECT_NE(nullptr, view->gesture.findContact(ps[i]));
  }
  EXPECT_EQ(0, Pointer_IsCaptured(ps[4]));
  EXPECT_EQ(0u, Pointer_GetOwnerTag(ps[4]));
  EXPECT_EQ(nullptr, view->gesture.findContact(ps[4]));
  // The fifth finger's moves change nothing.
  Pointer_MoveTo(ps[4], 600, 500);
  EXPECT_EQ(Msgs{}, Frames(5));
  ClearEvents();
  Up(ps[4]);
  EXPECT_EQ(Msgs{}, Take());
  EXPECT_EQ((std::vector<std::string>{"top:MSG_LBUTTONUP"}), EventList(MSG_LBUTTONUP));
  // A tracked finger's release is answered and does not bubble.
  ClearEvents();
  Up(ps[0]);
  EXPECT_EQ((Msgs{"UP 100,200"}), Take());
  EXPECT_TRUE(EventList(MSG_LBUTTONUP).empty());
  EXPECT_EQ(3, view->gesture.contacts.count);
}

// A finger whose capture is taken away never sends its release to the
// recognizer; the next frame lets it go as if lifted instead of reading a
// stale pointer.
TEST_F(GestureTest, FingerWhoseCaptureWasTakenIsLetGo) {
  PointerRecord* a = Down(100, 100);
  PointerRecord* b = Down(200, 100);
  Take();
  Window_ReleaseCaptures(view);
  Pointer_MoveTo(b, 900, 900);  // off the window, now over no window
  EXPECT_EQ(Msgs{}, Take());
  Up(b);
  Pointer_Destroy(b);
  EXPECT_EQ(Msgs{}, Take());
  EXPECT_EQ((Msgs{"UP 100,100", "UP 200,100"}), Frames(1));
  EXPECT_EQ(0, view->gesture.contacts.count);
  EXPECT_EQ(Msgs{}, Frames(1));
  EXPECT_EQ(nullptr, view->timer);
  (void)a;
}

// Fingers at the ends of the coordinate range (a window zoomed far out
// maps the desktop onto huge window-space positions): distances saturate
// instead of overflowing, and the gesture is still classified.
TEST_F(GestureTest, ExtremePositionsDoNotOverflow) {
  view->gesture.init(view, 800, 600);  // scale 1: scaled positions are as large
  PointerRecord* a = Down(100, 100);
  PointerRecord* b = Down(200, 100);
  Pointer_MoveTo(a, INT32_MIN, 100);
  Pointer_MoveTo(b, INT32_MAX, 100);
  Msgs got = Frames(3);
  EXPECT_EQ(INT32_MIN, view->gesture.contacts.first->targetX);
  EXPECT_EQ(INT32_MAX, view->gesture.contacts.last->targetX);
  EXPECT_EQ(GESTURE_PINCH, view->gesture.state);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(0u, got[0].find("PINCH_BEGIN")) << got[0];
  Up(a);
  Up(b);
  EXPECT_EQ(0, view->gesture.contacts.count);
  // One finger panning from one end of the range to the other: the deltas
  // saturate.
  Frames(1);
  Take();
  PointerRecord* c = Down(100, 100);
  Pointer_MoveTo(c, INT32_MAX, 100);
  Frames(4);
  Pointer_MoveTo(c, INT32_MIN, 100);
  Msgs got2 = Frames(4);
  ASSERT_EQ(GESTURE_PAN, view->gesture.state);
  ASSERT_FALSE(got2.empty());
  EXPECT_NE(std::string::npos, got2[0].find("frame=-2147483648,0")) << got2[0];
}

// A handler that destroys the window on a gesture message: the recognizer
// (inside the window record) touches nothing of itself afterwards, the
// pointers are usable, and nothing leaks.
TEST_F(GestureTest, WindowDestroyedByItsGestureHandler) {
  struct Case {
    uint32_t message;
    std::function<void(GestureTest*)> script;
  } cases[] = {
      {MSG_GESTURE_TOUCH_DOWN, [](GestureTest* t) { t->Down(100, 100); }},
      {MSG_GESTURE_PAN_BEGIN,
       [](GestureTest* t) {
         PointerRecord* p = t->Down(100, 100);
         Pointer_MoveTo(p, 200, 100);
         t->Frames(3);
       }},
      {MSG_GESTURE_PAN_MOVE,
       [](GestureTest* t) {
         PointerRecord* p = t->Down(100, 100);
         Pointer_MoveTo(p, 200, 100);
         t->Frames(4);
       }},
      {MSG_GESTURE_PAN_END,
       [](GestureTest* t) {
         PointerRecord* p = t->Down(100, 100);
         Pointer_MoveTo(p, 200, 100);
         t->Frames(2);
         t->Down(300, 300);  // the pan ends inside the new finger's press
       }},
      {MSG_GESTURE_PINCH_END,
       [](GestureTest* t) {
         PointerRecord* a = t->Down(100, 100);
         PointerRecord* b = t->Down(200, 100);
         Pointer_MoveTo(a, 80, 100);
         Pointer_MoveTo(b, 220, 100);
         t->Frames(2);
         t->Up(b);
       }},
      {MSG_GESTURE_TOUCH_UP,
       [](GestureTest* t) {
         PointerRecord* a = t->Down(100, 100);
         t->Down(200, 100);
         t->Up(a);
       }},
  };
  Window_Destroy(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MemStats stats;
    const int32_t blocksBefore = Mem_GetStats(&stats)->blocks;
    view = new GestureWindow();
    ASSERT_NE(nullptr, Window_Attach(view, "gesture", WindowLayout_Of(0, 0, 800, 600), top, 1,
                                     WindowCreatedCallback()));
    int32_t destroyed = 0;
    const uint32_t target = c.message;
    view->onGesture = [target, &destroyed](GestureWindow* w, uint32_t message) {
      if (message == target && !destroyed) {
        ++destroyed;
        Window_Destroy(w);
      }
    };
    c.script(this);
    EXPECT_EQ(1, destroyed);
    EXPECT_FALSE(Window_IsValid(view));
    // Later frames and finger moves reach no gesture window.
    for (PointerRecord* p : fingers) {
      Pointer_MoveTo(p, 250, 250);
      EXPECT_EQ(0u, Pointer_GetOwnerTag(p));
      EXPECT_EQ(0, Pointer_IsCaptured(p));
    }
    Frames(3);
    for (PointerRecord* p : fingers) Pointer_Destroy(p);
    fingers.clear();
    // The window record, its timer and every contact are gone.
    EXPECT_EQ(blocksBefore, Mem_GetStats(&stats)->blocks);
  }
}

}  // namespace
