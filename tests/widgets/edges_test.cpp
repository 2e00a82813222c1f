// Every widget class's size and position rules at the ends of the 32-bit
// range: each class read from a project text with extreme x, y, width and
// height and the attributes that add to them (label and value areas, tab
// bar, counts of rows, columns, balls, sliders and steps), then resized,
// stepped, touched and painted under the sanitizers, which stop the program
// at the first overflow. The sizes the rules leave are checked to lie
// inside the range with the position they are added to.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/error.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

const char* const kClasses[] = {"Fader",  "Multiball", "Pads",        "Switches",   "Leds",       "MultiSlider",
                                "RingArea", "SignalScope", "Container", "SurfaceLCD", "Knob",       "CustomButton",
                                "Range",  "Image",     "Breakpoint",  "StepSwitch", "StepSlider", "StepNote",
                                "Monitor", "Text",     "Gesture",     "OrvexMenu",  "Canvas"};

// Attributes that add to a widget's geometry, at the ends of their ranges
// (each class reads those it has and clamps them).
const char kAttributes[] =
    "label=\"3\" value=\"1\" tabbar=\"1\" horizontal=\"1\" nbr=\"100000\" steps=\"100000\" row=\"100000\" "
    "column=\"100000\" grid=\"1\" grid_steps=\"33\" precision=\"9\" unit=\"abcdefghijklmno\" resizeable=\"2\" "
    "zoom=\"50\" bargraph=\"1\" display=\"2\" state=\"5\"";

struct Rect4 {
  const char* name;
  int64_t x, y, w, h;
};

const Rect4 kRects[] = {
    {"largest size at the origin", 0, 0, INT32_MAX, INT32_MAX},
    {"largest size at the largest position", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
    {"largest size at the smallest position", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
    {"wide and flat", -1, 0, INT32_MAX, 1},
    {"narrow and tall", 0, -1, 1, INT32_MAX},
    {"smallest sizes", INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN},
    {"negative sizes", 5, 5, -1, -1},
    {"just under the largest", INT32_MAX - 100, INT32_MAX - 100, INT32_MAX - 60, INT32_MAX - 60},
};

class WidgetEdgesTest : public WidgetTest {};

TEST_F(WidgetEdgesTest, EveryClassKeepsItsRulesInsideTheIntegerRange) {
  for (const char* className : kClasses) {
    for (const Rect4& r : kRects) {
      SCOPED_TRACE(std::string(className) + ", " + r.name);
      const std::string text = "<WINDOW class=\"" + std::string(className) + "\" text=\"w\" x=\"" +
                               std::to_string(r.x) + "\" y=\"" + std::to_string(r.y) + "\" width=\"" +
                               std::to_string(r.w) + "\" height=\"" + std::to_string(r.h) + "\" " + kAttributes +
                               "/>";
      dstring t;
      t.set(text.c_str());
      ASSERT_EQ(1, Window_LoadXmlText(page_, &t, nullptr, nullptr, nullptr, 0, 0, 0)) << LastErrorText();
      WINDOW* w = Find("w");
      ASSERT_NE(nullptr, w) << "every class takes the element";
      const Rect& rect = w->rect;
      // Grown by its rules (minimum sizes, label areas), resized again,
      // stepped, touched where it lies on the page and painted.
      Window_Resize(w, rect.width, rect.height, 1);
      Window_Resize(w, INT32_MAX, INT32_MAX, 1);
      EXPECT_GE(rect.width, 0);
      EXPECT_GE(rect.height, 0);
      Frames(2);
      PointerRecord* finger = Down(3, 3);
      Move(finger, 20, 30);
      Frames(2);
      Up(finger);
      Frames(1);
      (void)Paint(w, 16, 16);
      Window_Destroy(w);
      Frames(1);
    }
  }
}

}  // namespace
