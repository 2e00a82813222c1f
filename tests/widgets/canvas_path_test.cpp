// The canvas path engine: path commands, curve and arc flattening, point
// in path, colour words and the bounds on growth.
#include <gtest/gtest.h>

#include <cmath>

#include "widgets/canvas_draw.h"

namespace {

struct PathFixture {
  CanvasPath path;
  CanvasPathCommand cmd;
  void Do(int32_t code) {
    cmd.code = code;
    ASSERT_TRUE(Canvas_ExecutePathCommand(&path, &cmd));
  }
  void MoveTo(float x, float y) {
    cmd.point[0] = x;
    cmd.point[1] = y;
    Do(CANVAS_PATH_MOVE_TO);
  }
  void LineTo(float x, float y) {
    cmd.point[0] = x;
    cmd.point[1] = y;
    Do(CANVAS_PATH_LINE_TO);
  }
  void Arc(float cx, float cy, float r, float a0, float a1, bool ccw) {
    float a[5] = {cx, cy, r, a0, a1};
    std::copy(a, a + 5, cmd.arc);
    cmd.ccw = ccw;
    Do(CANVAS_PATH_ARC);
  }
  int32_t Count(int32_t index = -1) {
    CanvasSubPath* s = index < 0 ? path.current() : path.subPaths.first;
    for (int32_t i = 0; s && i < index; i++) s = s->next;
    return s ? s->count : -1;
  }
};

TEST(CanvasPath, CommandsBuildTheExpectedSubPaths) {
  {
    PathFixture f;  // closePath after a line back to the start drops the duplicate
    f.MoveTo(0, 0);
    f.LineTo(10, 0);
    f.LineTo(10, 10);
    f.LineTo(0, 10);
    f.LineTo(0, 0.00005f);
    f.Do(CANVAS_PATH_CLOSE);
    EXPECT_EQ(2, f.path.subPaths.count);
    EXPECT_EQ(4, f.Count(0));
    EXPECT_TRUE(f.path.subPaths.first->closed);
    EXPECT_EQ(1, f.Count());  // the new sub-path at the first point
    EXPECT_EQ(0.0f, f.path.current()->points[0]);
  }
  {
    PathFixture f;  // rect: a closed sub-path of 4 and a new one at (x, y)
    float r[4] = {2, 3, 4, 5};
    std::copy(r, r + 4, f.cmd.rect);
    f.Do(CANVAS_PATH_RECT);
    EXPECT_EQ(2, f.path.subPaths.count);
    EXPECT_EQ(4, f.Count(0));
    EXPECT_EQ(6.0f, f.path.subPaths.first->points[4]);
    EXPECT_EQ(8.0f, f.path.subPaths.first->points[5]);
  }
  {
    PathFixture f;  // lineTo without a sub-path moves
    f.LineTo(5, 5);
    EXPECT_EQ(1, f.path.subPaths.count);
    EXPECT_EQ(1, f.Count());
  }
  {
    PathFixture f;  // a curve adds 128 points and ends at its end point
    f.MoveTo(0, 0);
    float c[6] = {10, 0, 20, 10, 30, 40};
    std::copy(c, c + 6, f.cmd.curve);
    f.Do(CANVAS_PATH_BEZIER);
    EXPECT_EQ(129, f.Count());
    EXPECT_FLOAT_EQ(30.0f, f.path.current()->points[2 * 128]);
    EXPECT_FLOAT_EQ(40.0f, f.path.current()->points[2 * 128 + 1]);
  }
}

TEST(CanvasPath, ArcsHaveFixedPointCounts) {
  struct Case {
    float a0, a1;
    bool ccw;
    float sweep;  // expected end minus start
  } cases[] = {
      {0, 0, false, 0.0f},                              // a single point repeated
      {0, float(3 * M_PI), false, float(2 * M_PI)},     // clamped to one turn
      {0, float(M_PI / 2), false, float(M_PI / 2)},
      {0, float(M_PI / 2), true, float(M_PI / 2 - 2 * M_PI)},  // ccw the long way round
      {1, -1, false, float(2 * M_PI - 2)},
  };
  for (const Case& c : cases) {
    PathFixture f;
    f.Arc(0, 0, 10, c.a0, c.a1, c.ccw);
    ASSERT_EQ(64, f.Count()) << c.a0 << " " << c.a1;
    const float* p = f.path.current()->points;
    float end = c.a0 + c.sweep;
    EXPECT_NEAR(10 * std::cos(end), p[126], 1e-3) << c.a0 << " " << c.a1;
    EXPECT_NEAR(10 * std::sin(end), p[127], 1e-3) << c.a0 << " " << c.a1;
  }
  // With a current sub-path the arc joins it with a line.
  PathFixture f;
  f.MoveTo(-5, -5);
  f.Arc(0, 0, 1, 0, 1, false);
  EXPECT_EQ(65, f.Count());
}

TEST(CanvasPath, ArcNormalisationEndsForHugeAndInfiniteEnds) {
  // Stepping by 2 pi would never finish for these.
  const double ends[] = {1e9, 1e17, 1e30, INFINITY, -1e30, -INFINITY, NAN};
  for (double e : ends) {
    for (bool ccw : {false, true}) {
      double a1 = Canvas_NormaliseArcEnd(0.0, e, ccw);
      ASSERT_TRUE(std::isfinite(a1)) << e;
      if (ccw) {
        EXPECT_LE(a1, 0.0) << e;
        EXPECT_GE(a1, -2 * M_PI - 1e-9) << e;
      } else {
        EXPECT_GE(a1, 0.0) << e;
        EXPECT_LE(a1, 2 * M_PI + 1e-9) << e;
      }
    }
  }
  EXPECT_NEAR(2 * M_PI, Canvas_NormaliseArcEnd(0.0, 1.0 + 4 * 2 * M_PI, false), 1e-9);  // clamped to one turn
  EXPECT_NEAR(1.0 - 2 * M_PI, Canvas_NormaliseArcEnd(0.0, 1.0 + 2 * M_PI, true), 1e-9);
  EXPECT_NEAR(2 * M_PI - 1.0, Canvas_NormaliseArcEnd(0.0, -1.0 - 2 * M_PI, false), 1e-9);
}

TEST(CanvasPath, ArcToEndsAtTheSecondPoint) {
  PathFixture f;
  f.MoveTo(0, 0);
  float a[5] = {10, 0, 10, 10, 3};
  std::copy(a, a + 5, f.cmd.arcTo);
  f.Do(CANVAS_PATH_ARC_TO);
  ASSERT_EQ(66, f.Count());  // start, T1, 63 arc points, P2
  const float* p = f.path.current()->points;
  EXPECT_NEAR(7.0f, p[2], 1e-3);   // T1 on the first line
  EXPECT_NEAR(0.0f, p[3], 1e-3);
  EXPECT_NEAR(10.0f, p[2 * 64], 1e-3);  // T2 on the second line
  EXPECT_NEAR(3.0f, p[2 * 64 + 1], 1e-3);
  EXPECT_EQ(10.0f, p[2 * 65]);
  EXPECT_EQ(10.0f, p[2 * 65 + 1]);
  // Collinear points and radius 0 append P1.
  PathFixture g;
  g.MoveTo(0, 0);
  float b[5] = {5, 0, 10, 0, 3};
  std::copy(b, b + 5, g.cmd.arcTo);
  g.Do(CANVAS_PATH_ARC_TO);
  EXPECT_EQ(2, g.Count());
}

TEST(CanvasPath, PointInPathIsEvenOddPerSubPath) {
  PathFixture f;
  float r1[4] = {0, 0, 10, 10}, r2[4] = {5, 5, 10, 10};
  std::copy(r1, r1 + 4, f.cmd.rect);
  f.Do(CANVAS_PATH_RECT);
  std::copy(r2, r2 + 4, f.cmd.rect);
  f.Do(CANVAS_PATH_RECT);
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{7, 7, true},  {2, 2, true},   {12, 12, true}, {12, 2, false},
               {-1, 3, false}, {16, 16, false}, {0.5f, 3, true}, {10.5f, 3, false}};
  for (const Case& c : cases) {
    f.cmd.point[0] = c.x;
    f.cmd.point[1] = c.y;
    f.Do(CANVAS_PATH_CONTAINS);
    EXPECT_EQ(c.inside, f.cmd.result != 0) << c.x << "," << c.y;
  }
}

TEST(CanvasPath, GrowthStopsAtThePointLimit) {
  CanvasPath path;
  path.newSubPath(0, 0);
  int32_t added = 0;
  while (path.append(float(added), 1.0f)) added++;
  EXPECT_EQ(CANVAS_MAX_PATH_POINTS, path.totalPoints);
  EXPECT_FALSE(path.newSubPath(0, 0));
  CanvasPathCommand cmd;
  cmd.code = CANVAS_PATH_BEZIER;
  EXPECT_TRUE(Canvas_ExecutePathCommand(&path, &cmd));  // refused growth drops the points
  EXPECT_EQ(CANVAS_MAX_PATH_POINTS, path.totalPoints);
  path.clear();
  EXPECT_EQ(0, path.totalPoints);
  EXPECT_TRUE(path.newSubPath(0, 0));
}

TEST(CanvasColour, PartsAreClampedBeforePacking) {
  struct Case {
    CanvasColour c;
    uint32_t word;
  } cases[] = {
      {{1, 1, 1, 1}, 0x607F7F7Fu},
      {{0, 0, 0, 0}, 0x40000000u},
      {{0.5f, 1, 0, 0}, 0x507F0000u},
      {{1, 3, 0, 0}, 0x607F0000u},    // red 3 does not spill into alpha
      {{7, 0, 0, 0}, 0x60000000u},    // alpha 7 does not reach the blend bits
      {{-1, -2, 0.5f, NAN}, 0x40003F00u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.word, Canvas_ColourWord(c.c)) << std::hex << c.word;
}

TEST(CanvasGradient, StopsAndSampling) {
  CanvasGradientValue g;
  EXPECT_EQ(0.0f, g.sample(0.5f).a);  // no stops: transparent
  g.addColorStop(1.0f, CanvasColour{1, 0, 0, 1});
  g.addColorStop(0.0f, CanvasColour{1, 1, 0, 0});
  g.addColorStop(0.5f, CanvasColour{1, 0, 1, 0});
  g.addColorStop(0.5f, CanvasColour{1, 0, 0, 0.5f});  // after the equal offset
  ASSERT_EQ(4, g.stopCount);
  EXPECT_EQ(0.0f, g.stops[0].offset);
  EXPECT_EQ(1.0f, g.stops[2].colour.b * 2);
  EXPECT_FLOAT_EQ(0.5f, g.sample(0.25f).r);
  EXPECT_FLOAT_EQ(1.0f, g.sample(-3.0f).r);
  EXPECT_FLOAT_EQ(1.0f, g.sample(7.0f).b);
  for (int32_t i = 0; i < 20; i++) g.addColorStop(0.1f, CanvasColour{});
  EXPECT_EQ(CANVAS_MAX_STOPS, g.stopCount);
}

TEST(CanvasGradient, RadialParameterExchangesCircles) {
  float f1 = -1, f2 = -1;
  ASSERT_TRUE(Canvas_RadialParameter(15, 10, 10, 10, 0, 10, 10, 10, &f1));
  ASSERT_TRUE(Canvas_RadialParameter(15, 10, 10, 10, 10, 10, 10, 0, &f2));
  EXPECT_NEAR(0.5f, f1, 1e-4);
  EXPECT_NEAR(f1, f2, 1e-4);  // the ramp is not reversed
  // Two equal circles: inside paints the first stop, outside nothing.
  float f3 = -1;
  EXPECT_TRUE(Canvas_RadialParameter(12, 10, 10, 10, 10, 10, 10, 10, &f3));
  EXPECT_EQ(0.0f, f3);
  EXPECT_FALSE(Canvas_RadialParameter(40, 10, 10, 10, 10, 10, 10, 10, &f3));
}

}  // namespace
