// The drawing context's clip arithmetic, the inert table and back-end
// dispatch.
#include <gtest/gtest.h>

#include "graphics/render.h"

namespace {

RenderRect g_view;
int32_t g_viewCalls = 0;
int32_t g_installAnswer = 1;

void RecordView(int32_t x, int32_t y, int32_t w, int32_t h) {
  g_view = {x, y, w, h};
  ++g_viewCalls;
}

int32_t FakeInstall(float) { return g_installAnswer; }

const RenderBackend kFake = {"fake", FakeInstall, nullptr, RecordView, nullptr, nullptr,
                             nullptr, nullptr,     nullptr, nullptr};

class RenderContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_installAnswer = 1;
    ASSERT_EQ(Render_Install(&kFake, 1.0f), 1);
    *Render_Context() = DrawContext();
    g_viewCalls = 0;
  }
  void TearDown() override { Render_Uninstall(); }
};

void ExpectRect(const RenderRect& r, int32_t x, int32_t y, int32_t w, int32_t h) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
}

TEST_F(RenderContextTest, ClipToRectAddsOriginIntersectsBoundsAndReachesTheBackEnd) {
  DrawContext* dc = Render_Context();
  dc->clipBounds = {10, 10, 100, 50};
  dc->setOrigin(20, 5);
  dc->clipToRect(0, 0, 200, 200);
  ExpectRect(dc->clip, 20, 10, 90, 50);
  ExpectRect(g_view, 20, 10, 90, 50);
  EXPECT_EQ(g_viewCalls, 1);
  dc->clipToRect(500, 0, 10, 10);  // outside: empty
  EXPECT_EQ(dc->clip.width, 0);
  dc->clipToRect(0, 0, -5, 10);  // negative size
  EXPECT_EQ(dc->clip.width, 0);
  dc->restoreClip();
  ExpectRect(dc->clip, 10, 10, 100, 50);
}

TEST_F(RenderContextTest, SetClipCutsToTheVisibleAreaUnderZoomAndScroll) {
  DrawContext* dc = Render_Context();
  dc->clipBounds = {0, 0, 1000, 1000};
  dc->viewWidth = 100;
  dc->viewHeight = 80;
  struct Case {
    float zoom, sx, sy;
    RenderRect in, out;
  } cases[] = {
      {1.0f, 0, 0, {-5, -10, 50, 50}, {0, 0, 45, 40}},
      {1.0f, 0, 0, {60, 70, 100, 100}, {60, 70, 40, 10}},
      // zoom 2, scrolled by (-20, -10): visible left 10, top 5, right 60, bottom 45.
      {2.0f, -20, -10, {0, 0, 100, 100}, {10, 5, 50, 40}},
      // zoom 3: right ceil(100 / 3) = 34, bottom ceil(80 / 3) = 27.
      {3.0f, 0, 0, {0, 0, 100, 100}, {0, 0, 34, 27}},
      {1.0f, 0, 0, {200, 0, 10, 10}, {200, 0, 0, 10}},
  };
  for (const Case& c : cases) {
    dc->setZoom(c.zoom, c.sx, c.sy);
    dc->setClip(c.in.x, c.in.y, c.in.width, c.in.height);
    ExpectRect(dc->clip, c.out.x, c.out.y, c.out.width, c.out.height);
  }
}

TEST_F(RenderContextTest, ZoomNotAboveZeroBecomesOneAndInitResetsZoom) {
  DrawContext* dc = Render_Context();
  dc->setZoom(0.0f, 3, 4);
  EXPECT_EQ(dc->zoom, 1.0f);
  dc->setZoom(-2.0f, 3, 4);
  EXPECT_EQ(dc->zoom, 1.0f);
  dc->setZoom(2.5f, 3, 4);
  EXPECT_EQ(dc->zoom, 2.5f);
  Gfx_InitTables();
  EXPECT_EQ(dc->zoom, 1.0f);
  EXPECT_EQ(dc->scrollX, 0.0f);
  EXPECT_EQ(dc->scrollY, 0.0f);
}

TEST(RenderDriverTest, InertTableAnswersNothingAndAFailedInstallLeavesItInert) {
  g_installAnswer = 0;
  EXPECT_EQ(Render_Install(&kFake, 1.0f), 0);
  EXPECT_EQ(Render_GetBackend(), nullptr);
  EXPECT_EQ(Render_Install(nullptr, 1.0f), 0);
  RenderDriver* d = Render_Driver();
  const void* const* slots = reinterpret_cast<const void* const*>(d);
  for (int i = 0; i < RENDER_SLOT_COUNT; ++i) EXPECT_NE(slots[i], nullptr) << i;
  Bitmap b;
  Bitmap_Init(&b, BITMAP_FORMAT_8888, 1, 1, 0, nullptr);
  d->fillRect(0, 0, 10, 10, 0);
  EXPECT_EQ(d->drawBitmapStretched(0, 0, &b, 1, 1, 0, 0), 0);
  EXPECT_EQ(d->readPixels(&b, nullptr, 0, RENDER_READ_ARGB), 0);
  EXPECT_EQ(d->endRenderTarget(&b), nullptr);
  EXPECT_EQ(d->createProgram("", ""), nullptr);
  EXPECT_EQ(d->attribLocation(nullptr, "a"), -1);
  EXPECT_EQ(d->uniformLocation(nullptr, "u"), -1);
  EXPECT_EQ(b.texture, nullptr);
  EXPECT_EQ(Render_BeginFrame(nullptr, 10, 10), 0);
  Render_Present(nullptr, 0, 0, 1, 1);
  Render_ReleaseAll();
}

}  // namespace
