// The Monitor Properties page: every row's control and what it writes
// (hostile texts in "unit", numbers in "precision" and the font size), the
// alignment and "Transparent" both writing the state and keeping each
// other's bits, and a monitor edited together with a fader.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/rgbcolor.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/own_pages_helper.h"
#include "darurivoze/property/property_helper.h"
#include "widgets/monitor.h"

using namespace proptest;

namespace {

class MonitorTest : public PropertyTest {
 protected:
  WINDOW* MakeMonitor(const std::string& attributes = "", const char* name = "mon", int32_t x = 10) {
    WINDOW* w = Make("Monitor", name, attributes, x, 10, 120, 40);
    EXPECT_NE(nullptr, w);
    return w;
  }
  MONITOR* M(WINDOW* w) { return static_cast<MONITOR*>(w); }
};

struct MonitorRowCase {
  const char* id;  // four characters, "font" or "alig"
  PropertyTest::RowInput input;
  const char* value;
  const char* written;  // in the DO text ("" : no action)
  const char* tooltip;
};

TEST_F(MonitorTest, EveryRowWritesItsAttribute) {
  const MonitorRowCase cases[] = {
      {"qlab", UNCHECK, "0", "label=\"0\"", "Display object name"},
      {"qval", TYPE, "1 + 2", "1 + 2", ""},
      {"quni", TYPE, "dB", "unit=\"dB\"", "Text to be appended to displayed value"},
      {"quni", TYPE, "a\"b\\c", "unit=\"a\\\"b\\\\c\"", "Text to be appended to displayed value"},
      {"quni", TYPE, "\x80\xFF", "unit=\"\x80\xFF\"", "Text to be appended to displayed value"},
      {"quni", TYPE, "", "unit=\"\"", "Text to be appended to displayed value"},
      {"qprc", TYPE, "0xA", "precision=\"9\"", "Displayed decimals in value"},
      {"qprc", TYPE, "-", "", "Displayed decimals in value"},
      {"qprc", TYPE, "abc", "", "Displayed decimals in value"},
      {"qprc", TYPE, "9999999999999999999999999999999999999999", "precision=\"9\"", "Displayed decimals in value"},
      {"qprc", TYPE, "-4", "precision=\"0\"", "Displayed decimals in value"},
      {"font", TYPE, "3", ",8,", "Set font size (8pt - 24pt)"},
      {"font", TYPE, "12", ",12,", "Set font size (8pt - 24pt)"},
      {"alig", CHOOSE, "160", "state=\"161\"", "Set text alignment"},
      {"qtra", CHECK, "1", "state=\"245\"", "See-through object"},
      {"rgb0", COLOUR, "4660", "color=\"4660\"", "Color of the object"},
  };
  std::set<uint32_t> edited;
  for (const MonitorRowCase& c : cases) {
    const std::string id = c.id;
    edited.insert(id == "font" ? PROPERTY_FONT_SIZE_ID : id == "alig" ? PROPERTY_ALIGNMENT_ID : Id(c.id));
  }
  ownpages::ExpectEveryBoundControlEdited(Monitor_PropertiesTable, edited);
  for (const MonitorRowCase& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " <- \"" + c.value + "\"");
    WINDOW* w = MakeMonitor();
    Select({w});
    const std::string id = c.id;
    WINDOW* control = Control(w, kProperties,
                              id == "font" ? PROPERTY_FONT_SIZE_ID : id == "alig" ? PROPERTY_ALIGNMENT_ID : Id(c.id));
    ASSERT_NE(nullptr, control);
    EXPECT_STREQ(c.tooltip, control->hint.c_str());
    const std::string before = Saved();
    const int32_t actions = Actions();
    EditRow(control, c.input, c.value);
    if (!*c.written) {
      EXPECT_EQ(before, Saved());
    } else {
      std::string after;
      ASSERT_NO_FATAL_FAILURE(ExpectOneUndoableEdit(before, actions, c.written, &after));
      LoadProject(after);
      EXPECT_EQ(Windows(after), Windows(Saved()));
    }
    ClearInterface();
  }
}

TEST_F(MonitorTest, UnitIsLimitedToItsCapacity) {
  WINDOW* w = MakeMonitor();
  Select({w});
  WINDOW* unit = Control(w, kProperties, Id("quni"));
  Click(unit);
  TypeKeys(unit, "0123456789abcdefghij");
  EXPECT_STREQ("0123456789abcde", M(w)->unit.c_str());
  EXPECT_NE(std::string::npos, LastDo().find("unit=\"0123456789abcde\"")) << LastDo();
  // A second edit's UNDO holds the first edit's text.
  Click(unit);
  TypeKeys(unit, "xy");
  EXPECT_NE(std::string::npos, LastUndo().find("unit=\"0123456789abcde\"")) << LastUndo();
}

TEST_F(MonitorTest, AlignmentAndTransparentKeepEachOthersBits) {
  WINDOW* w = MakeMonitor();
  Select({w});
  const int32_t actions = Actions();
  Choose(Control(w, kProperties, PROPERTY_ALIGNMENT_ID), 0xA0);
  Check(Control(w, kProperties, Id("qtra")), true);
  ASSERT_EQ(actions + 2, Actions());
  EXPECT_NE(std::string::npos, LastDo().find("state=\"" + std::to_string((Window_GetFlags(w)) & 0xFF) + "\""));
  EXPECT_EQ(0xA0u, Window_GetFlags(w) & 0xF0);
  EXPECT_EQ(0x4u, Window_GetFlags(w) & 0x4);
  Refresh();
  EXPECT_STREQ("Bottom Right", [&] {
    static dstring t(32);
    ComboItem_GetText(Combo_GetSelectedItem(Control(w, kProperties, PROPERTY_ALIGNMENT_ID)), &t);
    return t.c_str();
  }());
  EXPECT_TRUE(Checkbox_IsChecked(Control(w, kProperties, Id("qtra"))));
}

TEST_F(MonitorTest, RefreshShowsTheObject) {
  WINDOW* w = MakeMonitor("label=\"0\" unit=\"ms\" precision=\"4\" color=\"66051\"");
  Select({w});
  EXPECT_FALSE(Checkbox_IsChecked(Control(w, kProperties, Id("qlab"))));
  EXPECT_STREQ("ms", TextField_GetText(Control(w, kProperties, Id("quni"))));
  EXPECT_STREQ("4", TextField_GetText(Control(w, kProperties, Id("qprc"))));
  EXPECT_EQ(66051u, RGBColor_GetColour(Control(w, kProperties, Id("rgb0"))));
  WINDOW* value = Control(w, kProperties, Id("qval"));
  ASSERT_NE(nullptr, value);
  dstring shown(64);
  Window_GetText(value, &shown);
  EXPECT_EQ(Expression(w, "value"), shown.c_str());
  // An expression that does not compile shows in the error colour.
  Keystroke(value, "1 +");
  EXPECT_EQ(0x7F2C2Cu, Window_GetColor(value));
}

TEST_F(MonitorTest, AMonitorAndAFaderAtOnce) {
  WINDOW* m = MakeMonitor();
  WINDOW* f = Make("Fader", "fad", "", 200, 10, 40, 120);
  ASSERT_NE(nullptr, f);
  Select({m, f}, 0);
  // Only the fields both have stay enabled on the monitor's page.
  EXPECT_TRUE(Window_IsEnabled(Control(m, kProperties, Id("qlab"))));
  EXPECT_TRUE(Window_IsEnabled(Control(m, kProperties, Id("rgb0"))));
  EXPECT_FALSE(Window_IsEnabled(Control(m, kProperties, PROPERTY_ALIGNMENT_ID)));
  const std::string before = Saved();
  Check(Control(m, kProperties, Id("qlab")), false);
  EXPECT_EQ(1, Count(LastDo(), "<WINDOW class=\"Monitor\""));
  EXPECT_EQ(1, Count(LastDo(), "<WINDOW class=\"Fader\""));
  EXPECT_EQ("0", Attr(m, "label"));
  EXPECT_EQ("0", Attr(f, "label"));
  Undo();
  EXPECT_EQ(before, Saved());
}

}  // namespace
