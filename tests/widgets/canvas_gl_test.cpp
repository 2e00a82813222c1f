// The canvas's shader programs under Mesa: the three programs compile and
// link, and the gradient programs paint what the software gradients paint
// (linear, radial, and radial with exchanged circles) within a tolerance.
#include <cmath>
#include <cstring>

#include "common/golden.h"
#include "graphics/gl_fixture.h"
#include "widgets/canvas.h"
#include "widgets/canvas_draw.h"

namespace {

class CanvasGLTest : public GLFixture {
 protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    *Canvas_Programs() = CanvasPrograms();
    Canvas_CreatePrograms();
  }
  void TearDown() override {
    CanvasPrograms* p = Canvas_Programs();
    if (installed_) {
      Render_Driver()->deleteProgram(p->linear);
      Render_Driver()->deleteProgram(p->radial);
      Render_Driver()->deleteProgram(p->blur);
    }
    *p = CanvasPrograms();
    GLFixture::TearDown();
  }

  // Fills w x h with the gradient through its program and compares every
  // pixel with the software gradient's colour at the pixel centre.
  void ExpectMatchesSoftware(const CanvasGradientValue& g, int32_t w, int32_t h) {
    uint8_t ramp[4 * CANVAS_RAMP_SIZE];
    for (int32_t i = 0; i < CANVAS_RAMP_SIZE; i++) {
      CanvasColour c = g.sample(float(i) / 1023.0f);
      ramp[4 * i] = uint8_t(c.r * 255.0f);
      ramp[4 * i + 1] = uint8_t(c.g * 255.0f);
      ramp[4 * i + 2] = uint8_t(c.b * 255.0f);
      ramp[4 * i + 3] = uint8_t(c.a * 255.0f);
    }
    Bitmap* rampBitmap = Bitmap_Create(BITMAP_FORMAT_8888, CANVAS_RAMP_SIZE, 1, 0);
    ASSERT_NE(nullptr, rampBitmap);
    owned_.push_back(rampBitmap);
    Bitmap* target = BeginTarget(w, h);
    ASSERT_NE(nullptr, target);
    RenderDriver* d = Render_Driver();
    d->clearRect(0, 0, w, h, 0);
    d->updateBitmapPixels(rampBitmap, ramp, CANVAS_RAMP_SIZE, 1);
    CanvasPrograms* p = Canvas_Programs();
    RenderProgram* program = g.type == 1 ? p->radial : p->linear;
    d->useProgram(program);
    float p1[2] = {g.x1, g.y1}, p2[2] = {g.x2, g.y2}, r1 = g.r1, r2 = g.r2;
    if (g.type == 1 && r1 > r2) {
      std::swap(p1, p2);
      std::swap(r1, r2);
    }
    d->setUniformFloats(program, "p1", p1, 2);
    d->setUniformFloats(program, "p2", p2, 2);
    d->bindBitmapUniform(program, "tex", 0, rampBitmap);
    if (g.type == 1) {
      float A = (p2[0] - p1[0]) * (p2[0] - p1[0]) + (p2[1] - p1[1]) * (p2[1] - p1[1]) - (r2 - r1) * (r2 - r1);
      d->setUniformFloats(program, "r1", &r1, 1);
      d->setUniformFloats(program, "r2", &r2, 1);
      d->setUniformFloats(program, "A", &A, 1);
    }
    float quad[8] = {0, 0, float(w), 0, float(w), float(h), 0, float(h)};
    int32_t location = d->attribLocation(program, "position");
    int32_t size = 2;
    d->drawCustomFan(quad, &location, &size, 1, 4);
    d->useProgram(nullptr);
    std::vector<uint32_t> got = EndAndRead(target);
    int32_t mismatches = 0;
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        float px = float(x) + 0.5f, py = float(y) + 0.5f;
        CanvasColour c{0, 0, 0, 0};
        if (g.type == 0) {
          float dx = g.x2 - g.x1, dy = g.y2 - g.y1;
          c = g.sample(((px - g.x1) * dx + (py - g.y1) * dy) / (dx * dx + dy * dy));
        } else {
          float f;
          if (Canvas_RadialParameter(px, py, g.x1, g.y1, g.r1, g.x2, g.y2, g.r2, &f)) c = g.sample(f);
        }
        if (c.a <= 0.0f) continue;  // blending of transparent pixels differs; colours only
        uint32_t v = got[size_t(y) * w + x];
        int32_t want[3] = {int32_t(c.r * 255), int32_t(c.g * 255), int32_t(c.b * 255)};
        int32_t have[3] = {int32_t((v >> 16) & 0xFF), int32_t((v >> 8) & 0xFF), int32_t(v & 0xFF)};
        for (int k = 0; k < 3; k++) {
          if (std::abs(want[k] - have[k]) > 12) {
            if (++mismatches <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << v;
            break;
          }
        }
      }
    }
    EXPECT_EQ(0, mismatches);
  }
};

TEST_F(CanvasGLTest, ProgramsCompileAndLink) {
  CanvasPrograms* p = Canvas_Programs();
  EXPECT_NE(nullptr, p->linear);
  EXPECT_NE(nullptr, p->radial);
  EXPECT_NE(nullptr, p->blur);
  for (const char* name : {"offset", "blur_step", "col", "side", "sigma", "gaussianX", "gaussianY", "tex"})
    EXPECT_GE(Render_Driver()->uniformLocation(p->blur, name), 0) << name;
  EXPECT_GE(Render_Driver()->uniformLocation(p->radial, "A"), 0);
}

TEST_F(CanvasGLTest, GradientsMatchTheSoftwareGradients) {
  CanvasGradientValue linear;
  linear.x1 = 4;
  linear.x2 = 60;
  linear.addColorStop(0, CanvasColour{1, 1, 0, 0});
  linear.addColorStop(0.5f, CanvasColour{1, 0, 1, 0});
  linear.addColorStop(1, CanvasColour{1, 0, 0, 1});
  ExpectMatchesSoftware(linear, 64, 16);

  CanvasGradientValue radial;
  radial.type = 1;
  radial.x1 = radial.x2 = 16;
  radial.y1 = radial.y2 = 16;
  radial.r2 = 14;
  radial.addColorStop(0, CanvasColour{1, 1, 1, 1});
  radial.addColorStop(1, CanvasColour{1, 0, 0, 1});
  ExpectMatchesSoftware(radial, 32, 32);

  CanvasGradientValue exchanged = radial;  // first radius larger: circles exchanged
  exchanged.r1 = 14;
  exchanged.r2 = 0;
  ExpectMatchesSoftware(exchanged, 32, 32);
}

}  // namespace

namespace {

// A canvas record outside any runtime, drawn into directly: the shadow
// pass needs the blur program, so it is seen under OpenGL only.
TEST_F(CanvasGLTest, ShadowLiesUnderTheShapeAtItsOffset) {
  ControllerRuntime* noRuntime = nullptr;  // a plain block
  CANVAS* c = new (noRuntime) CANVAS();
  ASSERT_NE(nullptr, c);
  c->rectPath = new CanvasPath(&c->subPathPool);
  c->defaultPath = new CanvasPath(&c->subPathPool);
  c->rect.width = 64;
  c->rect.height = 48;
  Canvas_Resize(c, 64, 48);
  ASSERT_NE(nullptr, c->target);
  ASSERT_NE(nullptr, c->shadowTarget);
  RenderDriver* d = Render_Driver();
  d->beginRenderTarget(c->target);
  d->clearRect(0, 0, 64, 48, 0x40000000u);
  c->drawing = 1;
  c->states[0].reset();
  CanvasCommand* cmd = Canvas_CommandRecord();
  auto run = [&](int32_t code) {
    cmd->code = code;
    EXPECT_TRUE(CANVAS::execute(c, cmd));
  };
  cmd->colour = CanvasColour{1, 0, 0, 0};
  run(CANVAS_SHADOW_COLOUR);
  cmd->point[0] = 10;
  cmd->point[1] = 8;
  run(CANVAS_SHADOW_OFFSET);
  cmd->floatArg = 4;
  run(CANVAS_SHADOW_BLUR);
  cmd->colour = CanvasColour{1, 1, 1, 1};
  run(CANVAS_FILL_COLOUR);
  float r[4] = {8, 8, 24, 16};
  std::memcpy(cmd->rect, r, sizeof r);
  run(CANVAS_FILL_RECT);
  c->drawing = 0;
  d->endRenderTarget(c->target);
  std::vector<uint32_t> p = Read(c->target);
  auto at = [&](int x, int y) { return p[size_t(y) * 64 + x]; };
  EXPECT_EQ(0xFFu, (at(16, 16) >> 24) & 0xFF);  // the shape, white and opaque
  EXPECT_GT((at(16, 16) >> 16) & 0xFF, 0xF0u);
  uint32_t shadow = at(38, 30);  // beyond the shape, inside the offset copy
  EXPECT_GT(shadow >> 24, 0x40u);
  EXPECT_LT((shadow >> 16) & 0xFF, 0x20u);
  EXPECT_EQ(0u, at(60, 2) >> 24);  // far away: nothing
  // The canvas's own target: real transparency. The blur runs on the GPU,
  // a little looser than SoftDevice.
  Golden_Expect("canvas_shadow_gl", p, 64, 48, {.tolerance = 12, .alpha = GOLDEN_ALPHA_OVER_CHECKER});
  delete c;
}

}  // namespace
