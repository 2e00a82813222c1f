// What the back buffer held before never shows through a page. The window
// system leaves a window's background out under its opaque children, yet a
// widget's frame may leave soft corners and margins of its rectangle
// unpainted; the page therefore fills under its widgets. Each kind is drawn
// through the real redraw pass after a widget that lay over it went away,
// once with that widget red and once green: both frames must be the same.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/d3d_backend.h"
#include "graphics/headless_surfaces.h"
#include "graphics/render.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "widgets_helper.h"
#include "window/window.h"

namespace {

using wtest::WidgetTest;

constexpr int32_t kWidth = 640, kHeight = 480;


class CoverTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    DISPLAYINFO monitor{};
    std::snprintf(monitor.name, sizeof(monitor.name), "Test");
    monitor.rect = DisplayRect{0, 0, kWidth, kHeight};
    monitor.workRect = monitor.rect;
    monitor.scale = 1.0f;
    monitor.primary = 1;
    Display_SetTestMonitors(&monitor, 1);
    Display_Refresh();
    Window_UpdateDesktopBounds();
    RenderWindowDriver driver = HeadlessSurfaces_Driver();
    Render_SetWindowDriver(&driver);
    ASSERT_EQ(1, Render_Install(D3D_GetBackend(), 1.0f));
    Gfx_InitTables();
    Window_SetColor(page_, 0x203040);
  }

  void TearDown() override {
    WidgetTest::TearDown();
    Render_SetWindowDriver(nullptr);
    Display_SetTestMonitors(nullptr, 0);
    HeadlessSurfaces().clear();
  }

  // The kind's rectangle in the frame drawn after a Text widget of the
  // given colour, lying over it, went away; empty when the kind could not be
  // made. parent: the page or a container.
  std::vector<uint32_t> AfterCoverWent(WINDOW* parent, const char* kind, int32_t w, int32_t h, uint32_t cover,
                                       Rect* shown) {
    WINDOW* widget = Window_Create(kind, "w", WindowLayout_Of(20, 20, w, h), parent, 0, WindowCreatedCallback());
    if (!widget) return {};
    Window_GetScreenRect(widget, shown);
    const WindowLayout around = WindowLayout_Of(10, 10, widget->rect.width + 20, widget->rect.height + 20);
    WINDOW* over = Window_Create("Text", "over", around, parent, 0, WindowCreatedCallback());
    EXPECT_NE(nullptr, over);
    if (!over) return {};
    SetInt(over, "color", int32_t(cover));
    Window_RedrawAll(1);
    Window_Destroy(over);
    Window_RedrawAll(0);
    const std::vector<uint32_t>& surface = HeadlessSurfaces()[host_->nativeWindow];
    EXPECT_EQ(size_t(kWidth) * kHeight, surface.size()) << "the host window was not drawn";
    if (surface.size() < size_t(kWidth) * kHeight) return {};
    std::vector<uint32_t> pixels;
    for (int32_t y = shown->y; y < shown->y + shown->height && y < kHeight; ++y) {
      for (int32_t x = shown->x; x < shown->x + shown->width && x < kWidth; ++x) {
        pixels.push_back(surface[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu);
      }
    }
    Window_Destroy(widget);
    Window_RedrawAll(1);
    return pixels;
  }
};

TEST_F(CoverTest, NoPixelOfAWidgetThatWentStaysUnderAnother) {
  struct Shape {
    int32_t w, h;
  };
  const char* kinds[] = {"Breakpoint", "Container", "CustomButton", "Fader",      "Gesture",   "Image",
                         "Knob",       "Leds",      "Monitor",      "Multiball",  "MultiSlider", "OrvexMenu",
                         "Pads",       "Range",     "RingArea",     "SignalScope", "SurfaceLCD", "Switches",
                         "Text",       "StepSwitch", "StepSlider",  "StepNote"};
  // On the page, and inside a container on it (its frame leaves the inside
  // open, so the page shows there).
  WINDOW* container = Make("Container", "box", 0, 0, kWidth, kHeight);
  ASSERT_NE(nullptr, container);
  int32_t checked = 0;
  for (WINDOW* parent : {page_, container}) {
    Window_Show(container, parent == container, 0);
    for (const char* kind : kinds) {
      for (Shape shape : {Shape{60, 200}, Shape{200, 60}, Shape{40, 64}}) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(shape.w) + "x" + std::to_string(shape.h) +
                     (parent == container ? " in a container" : " on the page"));
        Rect shown{};
        const std::vector<uint32_t> afterRed = AfterCoverWent(parent, kind, shape.w, shape.h, 0x7F0000, &shown);
        const std::vector<uint32_t> afterGreen = AfterCoverWent(parent, kind, shape.w, shape.h, 0x007F00, &shown);
        ASSERT_FALSE(afterRed.empty());
        ASSERT_EQ(afterRed.size(), afterGreen.size());
        int32_t stale = 0, firstX = -1, firstY = -1;
        for (size_t i = 0; i < afterRed.size(); ++i) {
          if (afterRed[i] == afterGreen[i]) continue;
          if (!stale++) firstX = int32_t(i % size_t(shown.width)), firstY = int32_t(i / size_t(shown.width));
        }
        EXPECT_EQ(0, stale) << "pixels of the widget that went still show, the first at " << firstX << ","
                            << firstY;
        ++checked;
      }
    }
  }
  EXPECT_EQ(int32_t(std::size(kinds)) * 6, checked);
}

}  // namespace
