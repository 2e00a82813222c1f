// A widget window that is not transparent covers its whole rectangle: the
// window system leaves the parent's background out under it, so any pixel
// it does not paint shows whatever the back buffer held before (another
// window's pixels). Each kind is drawn over two backgrounds; an opaque one
// must come out the same over both.
#include <string>
#include <vector>

#include "widgets_helper.h"
#include "window/window.h"

namespace {

using wtest::WidgetTest;

class CoverTest : public WidgetTest {};

TEST_F(CoverTest, OpaqueWidgetsPaintEveryPixelOfTheirRectangle) {
  struct Shape {
    int32_t w, h;
  };
  const char* kinds[] = {"Breakpoint", "Container", "CustomButton", "Fader",      "Gesture",   "Image",
                         "Knob",       "Leds",      "Monitor",      "Multiball",  "MultiSlider", "OrvexMenu",
                         "Pads",       "Range",     "RingArea",     "SignalScope", "SurfaceLCD", "Switches",
                         "Text",       "StepSwitch", "StepSlider",  "StepNote"};
  for (const char* kind : kinds) {
    for (Shape shape : {Shape{60, 200}, Shape{200, 60}, Shape{40, 64}}) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(shape.w) + "x" + std::to_string(shape.h));
      WINDOW* widget = Make(kind, "w", 0, 0, shape.w, shape.h);
      if (!widget) continue;  // Make has reported it
      if (Window_IsTransparent(widget)) continue;
      const std::vector<uint32_t> overBlack = Paint(widget, shape.w, shape.h, 0xFF000000u);
      const std::vector<uint32_t> overWhite = Paint(widget, shape.w, shape.h, 0xFFFFFFFFu);
      int32_t uncovered = 0, firstX = -1, firstY = -1;
      for (size_t i = 0; i < overBlack.size(); ++i) {
        if ((overBlack[i] & 0xFFFFFF) == (overWhite[i] & 0xFFFFFF)) continue;
        if (!uncovered++) firstX = int32_t(i % size_t(shape.w)), firstY = int32_t(i / size_t(shape.w));
      }
      EXPECT_EQ(0, uncovered) << "pixels left unpainted by an opaque window, the first at " << firstX << ","
                              << firstY;
      Window_Destroy(widget);
    }
  }
}

}  // namespace
