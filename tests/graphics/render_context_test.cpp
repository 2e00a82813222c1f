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

// The context draws a whole window tree into one target: origin and scroll
// place a window anywhere in it, zoomed or not. setClip cuts to the window's
// own view, (0, 0) to (viewWidth, viewHeight) in its coordinates, wherever
// that view lies; then the origin is added and clipBounds applies.
TEST_F(RenderContextTest, SetClipCutsToTheWindowsOwnViewWhereverItLies) {
  DrawContext* dc = Render_Context();
  dc->viewWidth = 100;
  dc->viewHeight = 80;
  struct Case {
    const char* what;
    float zoom, sx, sy;
    int32_t ox, oy;
    RenderRect bounds, in, out;
  } cases[] = {
      {"starts before the view", 1.0f, 0, 0, 0, 0, {0, 0, 1000, 1000}, {-5, -10, 50, 50}, {0, 0, 45, 40}},
      {"passes its end", 1.0f, 0, 0, 0, 0, {0, 0, 1000, 1000}, {60, 70, 100, 100}, {60, 70, 40, 10}},
      {"wholly past it", 1.0f, 0, 0, 0, 0, {0, 0, 1000, 1000}, {200, 0, 10, 10}, {200, 0, 0, 10}},
      // A control deep in a page of a window that is not at the desktop's
      // corner: its origin (900, 193), the target 821 x 131 pixels off.
      {"offset window", 1.0f, -821, -131, 900, 193, {900, 193, 100, 80}, {0, 0, 85, 20}, {900, 193, 85, 20}},
      {"offset and cut", 1.0f, -821, -131, 900, 193, {900, 193, 100, 80}, {-10, 70, 200, 30},
       {900, 263, 100, 10}},
      // Zoomed: the view is still the window's own rectangle.
      {"zoom 2 scrolled", 2.0f, -20, -10, 0, 0, {0, 0, 1000, 1000}, {0, 0, 120, 100}, {0, 0, 100, 80}},
      {"zoom 3 offset", 3.0f, 7, -4, 40, 30, {0, 0, 1000, 1000}, {5, 5, 200, 200}, {45, 35, 95, 75}},
      {"the draw walk's bounds still cut", 2.0f, -20, -10, 40, 30, {50, 40, 20, 20}, {0, 0, 100, 80},
       {50, 40, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dc->clipBounds = c.bounds;
    dc->setOrigin(c.ox, c.oy);
    dc->setZoom(c.zoom, c.sx, c.sy);
    dc->setClip(c.in.x, c.in.y, c.in.width, c.in.height);
    ExpectRect(dc->clip, c.out.x, c.out.y, c.out.width, c.out.height);
    ExpectRect(g_view, c.out.x, c.out.y, c.out.width, c.out.height);
  }
  // A negative view size shows nothing.
  dc->viewWidth = -5;
  dc->clipBounds = {0, 0, 1000, 1000};
  dc->setOrigin(0, 0);
  dc->setClip(0, 0, 10, 10);
  EXPECT_EQ(dc->clip.width, 0);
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
