// Both drawing paths draw the same picture of every widget kind: each kind
// is painted once through SoftDevice (the software device of the Direct3D
// back end) and once through OpenGL (Mesa on the test display), and the
// two pictures may differ only by antialiasing and glyph rasterisation: a
// few pixels each, not a region (a pad's middle, a label, a knob's arc).
// OpenGL draws into a render target and into a native window's frame, as
// the program does, and the kinds that mask their drawing are drawn at
// values other than their defaults. Each back end
// meets what the other left behind (the glyph atlases name the other's
// texture), as after a release of all its textures.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gl_fixture.h"
#include "graphics/scratch_target.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

constexpr uint32_t kBackground = 0x303030u;  // a plain colour word: opaque dark grey

class GlPathsTest : public WidgetTest {
 protected:
  void SetUp() override {
    // The display and the OpenGL service context first; the widgets' own
    // windows stay on the headless driver (the context needs no window of
    // theirs).
    const std::string& reason = GlOpenOnce();
    OsWindow_SetDriver(nullptr);
    if (!reason.empty()) GTEST_SKIP() << reason;
    WidgetTest::SetUp();
  }

  void TearDown() override {
    Uninstall();
    WidgetTest::TearDown();
  }

  static void Uninstall() {
    if (!Render_GetBackend()) return;
    Render_Driver()->useProgram(nullptr);
    Render_Driver()->setTransform(nullptr);
    Render_ReleaseAll();
    Render_Uninstall();
  }

  static void PaintWidget(WINDOW* widget) {
    WindowPaintProc paint = widget->paintProc;
    if (!paint && widget->windowClass) paint = widget->windowClass->paintProc;
    if (paint) paint(widget, widget->rect.width, widget->rect.height);
  }

  // The widget painted through SoftDevice, as the goldens are.
  std::vector<uint32_t> Software(WINDOW* widget) {
    Uninstall();
    std::vector<uint32_t> pixels = Paint(widget, widget->rect.width, widget->rect.height, kBackground);
    Uninstall();
    return pixels;
  }

  // The same through OpenGL into a framebuffer target with a stencil.
  std::vector<uint32_t> OpenGL(WINDOW* widget) {
    Uninstall();
    const int32_t w = widget->rect.width, h = widget->rect.height;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xDEADBEEFu);
    EXPECT_EQ(1, Render_Install(GL_GetBackend(), 1.0f));
    GL_SetDpiScale(1.0f);
    *Render_Context() = DrawContext();
    GLContextState* state = GL_MakeContextCurrent(HostGl_ServiceContext());
    EXPECT_NE(nullptr, state) << "the built-in programs did not compile or link";
    if (!state) return pixels;
    GL_SetViewport(state, w, h);
    Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, w, h, 0);
    EXPECT_NE(nullptr, target);
    if (!target) return pixels;
    target->flags |= BITMAP_FLAG_STENCIL;
    RenderDriver* d = Render_Driver();
    d->createRenderTarget(target);
    d->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->setOrigin(0, 0);
    dc->viewWidth = dc->targetWidth = w;
    dc->viewHeight = dc->targetHeight = h;
    dc->clipBounds = {0, 0, w, h};
    dc->clipToRect(0, 0, w, h);
    d->fillRect(0, 0, w, h, kBackground);
    PaintWidget(widget);
    EXPECT_EQ(target, d->endRenderTarget(target));
    EXPECT_EQ(1, GLInspect_ReadTarget(target, pixels.data()));
    Uninstall();
    Bitmap_Free(target);
    return pixels;
  }

  // The same through OpenGL into a native window's frame, as the program
  // draws its windows: the window's own framebuffer, read back before it is
  // shown.
  std::vector<uint32_t> OpenGLWindow(WINDOW* widget) {
    Uninstall();
    const int32_t w = widget->rect.width, h = widget->rect.height;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xDEADBEEFu);
    OsWindow_SetDriver(OsSdl_Open());
    OSWINDOW* native = OsWindow_Create("paths", 0, 0, w, h, nullptr, OS_WINDOW_NORMAL);
    EXPECT_NE(nullptr, native) << LastErrorText();
    if (native) {
      EXPECT_EQ(1, Render_Install(GL_GetBackend(), 1.0f));
      GL_SetDpiScale(1.0f);
      *Render_Context() = DrawContext();
      EXPECT_EQ(1, Render_BeginFrame(native, w, h));
      RenderDriver* d = Render_Driver();
      DrawContext* dc = Render_Context();
      dc->setOrigin(0, 0);
      dc->viewWidth = dc->targetWidth = w;
      dc->viewHeight = dc->targetHeight = h;
      dc->clipBounds = {0, 0, w, h};
      dc->clipToRect(0, 0, w, h);
      d->fillRect(0, 0, w, h, kBackground);
      PaintWidget(widget);
      EXPECT_EQ(1, GLInspect_ReadFramebuffer(0, 0, w, h, h, pixels.data()));
      Render_EndFrame();
      Uninstall();
      OsWindow_Destroy(native);
    }
    OsWindow_SetDriver(nullptr);
    return pixels;
  }
};

// A pixel differs when one of its colour channels differs by more than
// this; antialiased edges and glyphs differ by more at a few pixels, a
// missing part by more at many.
constexpr int32_t kChannelTolerance = 48;
// The share of a picture's pixels that may differ so (per thousand).
constexpr int32_t kDifferingPerThousand = 20;

struct Kind {
  const char* className;
  int32_t w, h;
  std::function<void(WidgetTest*, WINDOW*)> setup;
};

TEST_F(GlPathsTest, EveryKindLooksTheSameThroughOpenGLAsThroughSoftware) {
  auto half = [](WidgetTest* t, WINDOW* w) { t->Assign(w, "x", 0.5f); };
  auto none = [](WidgetTest*, WINDOW*) {};
  const Kind kinds[] = {
      {"Breakpoint", 120, 80, none},
      {"Container", 120, 90, none},
      {"CustomButton", 65, 52, none},
      {"Fader", 48, 160, half},
      {"Fader", 160, 48, half},
      {"Gesture", 120, 90, none},
      {"Image", 80, 80, none},
      {"Knob", 64, 64, half},
      {"Knob", 64, 64, [](WidgetTest* t, WINDOW* w) { t->Assign(w, "x", 0.2f); }},
      {"Knob", 64, 64, [](WidgetTest* t, WINDOW* w) { t->Assign(w, "x", 0.8f); }},
      {"Leds", 96, 32,
       [](WidgetTest* t, WINDOW* w) {
         t->SetInt(w, "column", 3);
         t->Assign(w, "value", 1.0f);
       }},
      {"Monitor", 160, 60, none},
      {"Multiball", 160, 120, none},
      {"MultiSlider", 120, 90, half},
      {"OrvexMenu", 160, 60, none},
      // Cells larger than twice the corner image: the middle of each pad is
      // the corner's edge stretched.
      {"Pads", 160, 120,
       [](WidgetTest* t, WINDOW* w) {
         t->SetInt(w, "column", 2);
         t->SetInt(w, "row", 2);
       }},
      {"Pads", 48, 48, none},
      {"Range", 60, 160, none},
      {"RingArea", 128, 128, half},
      {"RingArea", 128, 128, [](WidgetTest* t, WINDOW* w) { t->Assign(w, "x", 0.2f); }},
      {"SignalScope", 160, 80, none},
      {"SurfaceLCD", 160, 90, none},
      {"Switches", 120, 60,
       [](WidgetTest* t, WINDOW* w) {
         t->SetInt(w, "column", 2);
         t->Assign(w, "x", 1.0f);
       }},
      {"Text", 120, 40, none},
      {"StepSwitch", 160, 80, none},
      {"StepSlider", 160, 80, none},
      {"StepNote", 160, 80, none},
  };
  int32_t compared = 0;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::string(k.className) + " " + std::to_string(k.w) + "x" + std::to_string(k.h));
    WINDOW* widget = Make(k.className, "w", 10, 10, k.w, k.h);
    ASSERT_NE(nullptr, widget);
    k.setup(this, widget);
    Frames(10);
    const std::vector<uint32_t> software = Software(widget);
    // Into a render target with a stencil, and into a window's frame.
    for (const bool window : {false, true}) {
      SCOPED_TRACE(window ? "a window's frame" : "a render target");
      const std::vector<uint32_t> gl = window ? OpenGLWindow(widget) : OpenGL(widget);
      ASSERT_EQ(software.size(), gl.size());
      const int32_t w = widget->rect.width;
      int32_t differing = 0, firstX = -1, firstY = -1;
      for (size_t i = 0; i < software.size(); ++i) {
        const uint32_t a = software[i], b = gl[i];
        bool differs = false;
        for (int shift = 0; shift <= 16; shift += 8) {
          const int32_t ca = int32_t((a >> shift) & 0xFF), cb = int32_t((b >> shift) & 0xFF);
          if (std::abs(ca - cb) > kChannelTolerance) differs = true;
        }
        if (!differs) continue;
        if (differing++ == 0) firstX = int32_t(i % size_t(w)), firstY = int32_t(i / size_t(w));
      }
      const int32_t allowed = int32_t(software.size()) * kDifferingPerThousand / 1000;
      EXPECT_LE(differing, allowed) << differing << " of " << software.size()
                                    << " pixels differ, the first at " << firstX << "," << firstY << " (software "
                                    << std::hex << software[size_t(firstY > 0 ? firstY : 0) * size_t(w) +
                                                           size_t(firstX > 0 ? firstX : 0)]
                                    << ", OpenGL "
                                    << gl[size_t(firstY > 0 ? firstY : 0) * size_t(w) + size_t(firstX > 0 ? firstX : 0)]
                                    << ")";
    }
    Window_Destroy(widget);
    ++compared;
  }
  EXPECT_EQ(int32_t(std::size(kinds)), compared);
}

}  // namespace
