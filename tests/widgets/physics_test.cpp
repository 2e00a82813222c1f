// The physical models, the response tables and the envelope, with the
// edge cases the widgets lean on and non-finite inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "widgets/physics.h"

namespace {

constexpr float kPhysicsNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class PhysicsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Physics_InitTables(); }
};

TEST_F(PhysicsTest, TablesHitTheirEndsAndClampTheirIndex) {
  EXPECT_FLOAT_EQ(0.001f, Physics_Force(0.0f));
  EXPECT_NEAR(0.01f, Physics_Force(0.5f), 1e-7);  // 10^(2x - 3)
  EXPECT_FLOAT_EQ(0.1f, Physics_Force(1.0f));
  EXPECT_FLOAT_EQ(1.0f, Physics_Friction(0.0f));
  EXPECT_FLOAT_EQ(0.65f, Physics_Friction(1.0f));
  EXPECT_FLOAT_EQ(0.99999f, Physics_Tension(0.0f));
  EXPECT_FLOAT_EQ(0.0f, Physics_Tension(1.0f));
  struct {
    float p;
    int32_t index;
  } cases[] = {{-5.0f, 0}, {kPhysicsNaN, 0}, {-kInf, 0}, {kInf, 4096}, {2.0f, 4096},
               {0.5f, 2048}, {1.0f / 4096.0f * 1.5f, 1}, {0.99999f, 4095}};
  for (const auto& c : cases) EXPECT_EQ(c.index, Physics_TableIndex(c.p)) << c.p;
}

TEST_F(PhysicsTest, InterpolationNearIsProportionalFarArrivesInOneFrame) {
  PhysicsVec p{0.0f, 0.5f};
  Physics_Interpolate(&p, 0.2f, 0.5f, 1.0f, 1.0f, 1.0f);
  EXPECT_NEAR(0.06f, p.x, 1e-6);
  EXPECT_FLOAT_EQ(0.5f, p.y);  // no distance: snaps to the target exactly
  PhysicsVec q{0.0f, 0.0f};
  Physics_Interpolate(&q, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(1.0f, q.x);
  PhysicsVec r{0.3f, 0.3f};
  Physics_Interpolate(&r, 0.3000001f, kPhysicsNaN, 1.0f, kInf, kPhysicsNaN);
  EXPECT_FLOAT_EQ(0.3000001f, r.x);  // tiny step: exact arrival
  EXPECT_FLOAT_EQ(0.3f, r.y);        // non-finite target: no move
}

TEST_F(PhysicsTest, MassSpringBouncesLimitsAndClampsSpeed) {
  // Friction 0: f = 1, limit 0.05 per frame; friction 1: f = 0.65, limit 0.225.
  PhysicsVec p{0.5f, 0.5f}, v{1.0f, 0.0f};
  Physics_MassSpringStep(&p, &v, 0.0f, true, 1.0f, nullptr, nullptr);
  EXPECT_NEAR(0.05f, v.x, 1e-6);
  EXPECT_NEAR(0.55f, p.x, 1e-6);
  p = {0.5f, 0.5f};
  v = {1.0f, 0.0f};
  Physics_MassSpringStep(&p, &v, 1.0f, true, 1.0f, nullptr, nullptr);
  EXPECT_NEAR(0.225f, v.x, 1e-6);

  // Past 1 comes back as 2 - p with the velocity reversed; past 0 as -p.
  p = {0.98f, 0.02f};
  v = {0.03f, -0.03f};
  Physics_MassSpringStep(&p, &v, 0.0f, true, 1.0f, nullptr, nullptr);
  EXPECT_NEAR(0.99f, p.x, 1e-6);
  EXPECT_NEAR(-0.03f, v.x, 1e-6);
  EXPECT_NEAR(0.01f, p.y, 1e-6);
  EXPECT_NEAR(0.03f, v.y, 1e-6);

  // Own bounds, and no bounce: the value may leave them.
  PhysicsBounds bx{0.2f, 0.4f};
  p = {0.39f, 0.5f};
  v = {0.02f, 0.0f};
  Physics_MassSpringStep(&p, &v, 0.0f, true, 1.0f, &bx, nullptr);
  EXPECT_NEAR(0.39f, p.x, 1e-6);
  p = {0.99f, 0.5f};
  v = {0.04f, 0.0f};
  Physics_MassSpringStep(&p, &v, 0.0f, false, 1.0f, nullptr, nullptr);
  EXPECT_NEAR(1.03f, p.x, 1e-6);

  // Speed 10 behaves as 3; -1 moves against the velocity.
  struct {
    float speed, moved;
  } speeds[] = {{10.0f, 0.03f}, {3.0f, 0.03f}, {-1.0f, -0.01f}, {kPhysicsNaN, 0.0f}};
  for (const auto& c : speeds) {
    PhysicsVec a{0.5f, 0.5f}, va{0.01f, 0.0f};
    Physics_MassSpringStep(&a, &va, 0.0f, true, c.speed, nullptr, nullptr);
    EXPECT_NEAR(0.5f + c.moved, a.x, 1e-6) << c.speed;
  }
}

TEST_F(PhysicsTest, NonFiniteInputsNeverStayInTheState) {
  const float bad[] = {kPhysicsNaN, kInf, -kInf};
  for (float b : bad) {
    PhysicsVec p{b, 0.5f}, v{b, b};
    Physics_ApplyForce(&v, b, 0.1f, b);
    Physics_MassSpringStep(&p, &v, b, true, b, nullptr, nullptr);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(v.x) &&
                std::isfinite(v.y)) << b;
    float x = b, y = 1.0f;
    Physics_ClampVector(&x, &y, b);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << b;
    float state = b;
    float out = Physics_TensionStep(&state, b, b, b, b);
    EXPECT_TRUE(std::isfinite(state)) << b;
    EXPECT_TRUE(out >= 0.0f && out <= 1.0f) << b;
    PhysicsVec q{0.5f, 0.5f};
    Physics_Interpolate(&q, b, b, b, b, b);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << b;
  }
}

TEST_F(PhysicsTest, ClampVectorAndTensionString) {
  float x = 3.0f, y = 4.0f;
  EXPECT_EQ(1, Physics_ClampVector(&x, &y, 1.0f));
  EXPECT_NEAR(0.6f, x, 1e-6);
  EXPECT_NEAR(0.8f, y, 1e-6);
  x = 0.3f;
  y = 0.4f;
  EXPECT_EQ(0, Physics_ClampVector(&x, &y, 1.0f));
  EXPECT_FLOAT_EQ(0.3f, x);
  x = 1e30f;
  y = 1e30f;  // squares overflow a float
  EXPECT_EQ(1, Physics_ClampVector(&x, &y, -2.0f));
  EXPECT_FLOAT_EQ(0.0f, x);

  // Tension 1 forgets the previous state; tension 0 keeps nearly all of it.
  float s = 0.4f;
  EXPECT_NEAR(0.8f, Physics_TensionStep(&s, 0.8f, 0.5f, 1.0f, 1.0f), 1e-6);
  s = 0.4f;
  EXPECT_NEAR(1.0f, Physics_TensionStep(&s, 0.8f, 0.5f, 0.0f, 1.0f), 1e-6);  // clamped
  EXPECT_NEAR(0.4f * 0.99999f + 0.3f, s, 1e-5);
}

TEST_F(PhysicsTest, EnvelopeAttackDecaySustainReleaseHoldAndWrap) {
  EnvelopeState e;
  EnvelopeParams p;
  p.attack = 1.0f;
  p.decay = 1.0f;
  p.sustain = 0.5f;
  p.release = 2.0f;
  p.now = 100.0f;
  Envelope_Start(&e, &p);
  struct {
    float now, level;
  } adsr[] = {{100.5f, 0.5f}, {101.0f, 1.0f}, {101.5f, 0.75f}, {103.0f, 0.5f}};
  for (const auto& c : adsr) {
    p.now = c.now;
    EXPECT_NEAR(c.level, Envelope_Value(&e, &p), 1e-4) << c.now;
  }
  // Retrigger from 0.5 continues the attack from there.
  p.now = 200.0f;
  p.level = 0.5f;
  Envelope_Start(&e, &p);
  p.now = 200.25f;
  EXPECT_NEAR(0.75f, Envelope_Value(&e, &p), 1e-4);

  // Release from 0.8 over 2 s; held for 10 s in the middle.
  p.now = 300.0f;
  p.level = 0.8f;
  Envelope_Release(&e, &p);
  p.now = 301.0f;
  EXPECT_NEAR(0.4f, Envelope_Value(&e, &p), 1e-4);
  p.hold = 1.0f;
  p.level = 0.4f;
  EXPECT_FLOAT_EQ(0.4f, Envelope_Value(&e, &p));
  p.now = 311.0f;
  EXPECT_FLOAT_EQ(0.4f, Envelope_Value(&e, &p));  // frozen
  p.hold = 0.0f;
  p.now = 311.5f;  // the pause lasts until this first unheld frame
  EXPECT_NEAR(0.4f, Envelope_Value(&e, &p), 1e-4);
  p.now = 312.0f;
  EXPECT_NEAR(0.2f, Envelope_Value(&e, &p), 1e-4);  // shifted by the held time
  p.now = 312.5f;
  EXPECT_FLOAT_EQ(0.0f, Envelope_Value(&e, &p));
  EXPECT_EQ(ENVELOPE_IDLE, e.state);

  // The clock restarted: a start later than now counts from a day earlier.
  EnvelopeState w;
  w.state = ENVELOPE_ATTACK;
  w.start = 86399.5f;
  p.now = 0.0f;
  p.attack = 1.0f;
  EXPECT_NEAR(0.5f, Envelope_Value(&w, &p), 1e-2);

  // Attack 0 with decay 0 gives the sustain at once; NaN parameters stay finite.
  EnvelopeState z;
  EnvelopeParams q;
  q.sustain = 0.7f;
  q.now = 5.0f;
  Envelope_Start(&z, &q);
  EXPECT_FLOAT_EQ(0.7f, Envelope_Value(&z, &q));
  q.attack = kPhysicsNaN;
  q.sustain = kInf;
  q.level = kPhysicsNaN;
  Envelope_Start(&z, &q);
  float v = Envelope_Value(&z, &q);
  EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
}

}  // namespace
