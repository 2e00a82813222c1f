// Tab in a page that holds one text field, as a user presses it: the OSC
// mapping page of a widget's variable with "Custom Address" ticked (its
// "Scale" off, so its range fields take no input), and a script's "On OSC"
// page (its address, "Custom Address" ticked) and "On Expression" page (its
// trigger expression). Text is typed, then Tab, Delete and Escape: Tab
// applies the text and leaves the caret in the field, its text selected, as
// in a dialog with one field, so Delete clears the field's text (and Escape
// brings the applied text back) instead of deleting the selected widget on
// the canvas.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// A text field's face while it takes no input; the face of a check box.
constexpr uint32_t kDisabledField = 0xB4B4B4;
constexpr uint32_t kEnabledField = 0xD2D2D2;
constexpr uint32_t kCheckFace = 0xE4E4E4;

// The first band of rows in the area that hold the face of a check box:
// the box's bounds (empty when none shows there).
Box CheckBoxIn(const Image& image, Box area) {
  int top = -1, bottom = -1, x0 = INT32_MAX, x1 = -1;
  for (int y = area.y; y < area.y + area.h; ++y) {
    int count = 0, left = INT32_MAX, right = -1;
    for (int x = area.x; x < area.x + area.w; ++x) {
      if (!Near(image.at(x, y), kCheckFace, 2)) continue;
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (count >= 6) {
      if (top < 0) top = y;
      bottom = y;
      x0 = std::min(x0, left);
      x1 = std::max(x1, right);
    } else if (top >= 0) {
      break;
    }
  }
  if (top < 0) return Box();
  return Box{x0, top, x1 - x0 + 1, bottom - top + 1};
}

// The widest field of the colour in the area at least 150 wide (empty when
// none shows).
Box WideField(const Image& image, uint32_t colour) {
  const std::vector<Box> boxes = FlatBoxes(image, colour, 150, 10);
  return boxes.empty() ? Box() : boxes[0];
}

class TabFieldScenario : public ScenarioTest {
 public:
  // The dock under the palette that holds the inspector's pages.
  Box InspectorDock() {
    const Box whole = WindowBox();
    return Box{layout_->paletteLeft - 20, layout_->paletteBottom, layout_->paletteRight - layout_->paletteLeft + 40,
               whole.h - layout_->paletteBottom};
  }

  // The fader's "z" on the MAPPING dock's OSC page: the dock's tabs are
  // "OBJECT" (current) and "MAPPING"; MAPPING's own are "MIDI" (current)
  // and "OSC". The page shows the variable's address (greyed), "Custom
  // Address" under it and "Scale" (off) under that. Ticks "Custom
  // Address"; the address field.
  Box OpenMappingPage() {
    const Box dock = InspectorDock();
    Point mapping{-1, -1};
    if (!WaitUntil([&] { return (mapping = LightTab(Grab(dock), dock)).x >= 0; })) {
      ADD_FAILURE() << "no MAPPING tab";
      return Box();
    }
    const Image objectPage = Grab(dock);
    Click(mapping);
    // The MAPPING page: MAPPING's own tabs under the dock's, OSC the light
    // one.
    if (!WaitChanged(objectPage) || !WaitSettled(dock)) {
      ADD_FAILURE() << "the MAPPING page never showed";
      return Box();
    }
    const Box row{dock.x, mapping.y + 14, dock.w, 20};
    Point osc{-1, -1};
    if (!WaitUntil([&] { return (osc = LightTab(Grab(row), row)).x >= 0; })) {
      ADD_FAILURE() << "no OSC tab on the MAPPING page";
      return Box();
    }
    Click(osc);
    Box address;
    if (!WaitUntil([&] { return !(address = WideField(Grab(dock), kDisabledField)).empty(); })) {
      ADD_FAILURE() << "no greyed address on the OSC page";
      return Box();
    }
    // "Custom Address" under the field, at its left end.
    const Box under{address.x - 10, address.y + address.h, 50, 40};
    const Box custom = CheckBoxIn(Grab(under), under);
    if (custom.empty()) {
      ADD_FAILURE() << "no \"Custom Address\" under the address";
      return Box();
    }
    Click(custom.centre());
    return WaitEnabled(address) ? address : Box();
  }

  // A script of the fader ("Create Script" while the fader is selected),
  // its trigger chosen in the SCRIPT dock: "On OSC" shows the script's
  // address (greyed) with "Custom Address" right of it, which is ticked;
  // "On Expression" its trigger expression beside the box of the rule. The
  // page's field.
  Box OpenOnOscPage() { return OpenScriptPage(kOnOsc); }
  Box OpenOnExpressionPage() { return OpenScriptPage(kOnExpression); }

 private:
  // The rows of the trigger box's list: seven triggers, "On Expression"
  // first, "On OSC" fourth.
  static constexpr int kOnExpression = 0, kOnOsc = 3, kTriggers = 7;

  Box OpenScriptPage(int trigger) {
    if (!CreateByDialog("ctrl+shift+x", "blink")) return Box();
    Box code;
    if (!WaitUntil([&] { return !(code = CodeEditor()).empty(); })) {
      ADD_FAILURE() << "no code editor in the SCRIPT dock";
      return Box();
    }
    // The trigger box above the code editor ("Manual").
    const Box above{code.x, code.y - 80, code.w, 80};
    std::vector<Box> combos;
    if (!WaitUntil([&] { return !(combos = FlatBoxes(Grab(above), 0xE5E5E5, 100, 5)).empty(); })) {
      ADD_FAILURE() << "no trigger box in the SCRIPT dock";
      return Box();
    }
    const Box combo = combos[0];
    const Box below{combo.x - 50, combo.y + combo.h, combo.w + 200, 400};
    const Image closed = Grab(below);
    Click(combo.centre());
    Box list;
    if (!WaitChanged(closed, &list) || !WaitSettled(below)) {
      ADD_FAILURE() << "the trigger list never opened";
      return Box();
    }
    list = Changed(closed, Grab(below));
    Click(Point{list.centre().x, list.y + list.h * (2 * trigger + 1) / (2 * kTriggers)});
    const uint32_t face = trigger == kOnOsc ? kDisabledField : kEnabledField;
    Box field;
    if (!WaitUntil([&] { return !(field = WideField(Grab(above), face)).empty(); })) {
      ADD_FAILURE() << "no field on the trigger's page";
      return Box();
    }
    if (trigger != kOnOsc) return field;
    const Box beside{field.x + field.w, field.y - 4, 40, field.h + 8};
    const Box custom = CheckBoxIn(Grab(beside), beside);
    if (custom.empty()) {
      ADD_FAILURE() << "no \"Custom Address\" beside the address";
      return Box();
    }
    Click(custom.centre());
    return WaitEnabled(field) ? field : Box();
  }

  // Waits until the field takes input (its right end, where its text does
  // not reach, turns the enabled face).
  bool WaitEnabled(Box field) {
    const Point end{field.x + field.w - 4, field.y + field.h / 2};
    if (WaitUntil([&] { return Near(PixelAt(end), kEnabledField, 3); })) return true;
    ADD_FAILURE() << "the address never took input after \"Custom Address\" was ticked";
    return false;
  }
};

// One page with one field: how it is opened, what is typed there, and the
// saved element and attribute that hold what the field applies.
struct OnePage {
  const char* name;
  Box (TabFieldScenario::*open)();
  const char* typed;
  const char* element;
  const char* attribute;
};

void PrintTo(const OnePage& page, std::ostream* out) { *out << page.name; }

class TabInTheOnlyField : public TabFieldScenario, public ::testing::WithParamInterface<OnePage> {};

TEST_P(TabInTheOnlyField, KeepsTheCaretThereAndDeleteEditsTheField) {
  const OnePage& page = GetParam();
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  // The dropped fader is selected: its Properties page shows.
  ASSERT_TRUE(WaitUntil([&] { return !InspectorFields().empty(); })) << "the fader is not selected";
  const Box field = (this->*page.open)();
  ASSERT_FALSE(field.empty());
  // Typed and Tab: applied, and the field keeps the caret with its text
  // selected. Delete clears that text; Escape brings back what the field
  // held when Tab began its new period, the applied text.
  Click(field.centre());
  Key("ctrl+a");
  Type(page.typed);
  Key("Tab");
  Key("Delete");
  Key("Escape");
  const std::string path = PathIn("tab.qbml");
  ASSERT_TRUE(SaveAs(path));
  const std::string project = ReadFile(path);
  EXPECT_EQ(1, CountOf(project, "<WINDOW class=\"Fader\"")) << "Delete deleted the fader:\n" << project;
  EXPECT_EQ(page.typed, AttributeOf(project, page.element, page.attribute)) << project;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TabInTheOnlyField,
    ::testing::Values(
        OnePage{"OscMapping", &TabFieldScenario::OpenMappingPage, "/level", "<PARAM name=\"z=", "osc_message"},
        OnePage{"OnOscScript", &TabFieldScenario::OpenOnOscPage, "/level", "<SCRIPT name=\"blink\"", "osc_message"},
        OnePage{"OnExpressionScript", &TabFieldScenario::OpenOnExpressionPage, "x*2", "<SCRIPT name=\"blink\"",
                "trigger_script"}),
    [](const ::testing::TestParamInfo<OnePage>& info) { return std::string(info.param.name); });

}  // namespace
