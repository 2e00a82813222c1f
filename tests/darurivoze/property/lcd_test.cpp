// The surface LCD Properties page ("SurfaceLCD"): every row's control, its
// tooltip and what it writes; the "Top" colour writes one value and
// "Bottom" both; the display combo's tooltip follows the mode.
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
#include "widgets/surfacelcd.h"

using namespace proptest;

namespace {

class LcdTest : public PropertyTest {
 protected:
  WINDOW* MakeLcd(const std::string& attributes = "") {
    WINDOW* w = Make("SurfaceLCD", "lcd", attributes, 10, 10, 200, 60);
    EXPECT_NE(nullptr, w);
    return w;
  }
  MACKIEDISPLAY* D(WINDOW* w) { return static_cast<MACKIEDISPLAY*>(w); }
  std::vector<std::string> ComboTexts(WINDOW* combo) {
    std::vector<std::string> out;
    for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
      dstring t(64);
      ComboItem_GetText(i, &t);
      out.push_back(std::string(t.c_str()) + "=" + std::to_string(reinterpret_cast<intptr_t>(ComboItem_GetData(i))));
    }
    return out;
  }
};

TEST_F(LcdTest, ControlsChoicesAndTooltips) {
  WINDOW* w = MakeLcd();
  Select({w});
  EXPECT_EQ(nullptr, Page(w, kBehavior)->first) << "the Behavior page is empty";
  struct Tip {
    uint32_t id;
    const char* text;
  };
  const Tip tips[] = {
      {Id("qtra"), "See-through object"},
      {Id("lcdt"), "Midi input to listen for control surface messages"},
      {Id("cdis"), "Emulate control surface LCD screen"},
      {PROPERTY_FONT_SIZE_ID, "Set font size (8pt - 24pt)"},
      {Id("rgb0"), "Color of the top display line"},
      {Id("rgb1"), "LCD display only : Color of the bottom display line"},
  };
  for (const Tip& t : tips) {
    WINDOW* c = Control(w, kProperties, t.id);
    ASSERT_NE(nullptr, c) << std::hex << t.id;
    EXPECT_STREQ(t.text, c->hint.c_str());
  }
  EXPECT_EQ((std::vector<std::string>{"MIDI 0=0", "MIDI 1=1", "MIDI 2=2", "MIDI 3=3", "MIDI 4=4", "MIDI 5=5",
                                      "MIDI 6=6", "MIDI 7=7"}),
            ComboTexts(Control(w, kProperties, Id("lcdt"))));
  EXPECT_EQ((std::vector<std::string>{"Main LCD=0", "Timecode=1", "Assignment=2"}),
            ComboTexts(Control(w, kProperties, Id("cdis"))));
}

struct LcdRowCase {
  const char* id;  // four characters, or "font"
  PropertyTest::RowInput input;
  const char* value;
  const char* written;
};

TEST_F(LcdTest, EveryRowWritesItsAttribute) {
  const LcdRowCase cases[] = {
      {"qtra", CHECK, "1", "state=\"85\""},  // 0x51 with the transparent bit
      {"lcdt", CHOOSE, "3", "target=\"3\""},
      {"cdis", CHOOSE, "1", "display=\"1\""},
      {"font", TYPE, "3", ",8,"},
      {"font", TYPE, "12", ",12,"},
      {"font", TYPE, "99", ",24,"},
      {"rgb0", COLOUR, "4660", "color=\"4660\""},
      {"rgb1", COLOUR, "4660", "color=\"865343,4660\""},
  };
  std::set<uint32_t> edited;
  for (const LcdRowCase& c : cases) edited.insert(std::string(c.id) == "font" ? PROPERTY_FONT_SIZE_ID : Id(c.id));
  ownpages::ExpectEveryBoundControlEdited(MackieDisplay_PropertiesTable, edited);
  for (const LcdRowCase& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " <- " + c.value);
    WINDOW* w = MakeLcd();
    Select({w});
    WINDOW* control = Control(w, kProperties, std::string(c.id) == "font" ? PROPERTY_FONT_SIZE_ID : Id(c.id));
    ASSERT_NE(nullptr, control);
    const std::string before = Saved();
    const int32_t actions = Actions();
    EditRow(control, c.input, c.value);
    ASSERT_NO_FATAL_FAILURE(ExpectOneUndoableEdit(before, actions, c.written));
    ClearInterface();
  }
}

TEST_F(LcdTest, RefreshShowsTheStateAndTheModeTooltip) {
  WINDOW* w = MakeLcd("target=\"5\" display=\"2\" color=\"1,2\"");
  Select({w});
  WINDOW* cdis = Control(w, kProperties, Id("cdis"));
  EXPECT_EQ(reinterpret_cast<void*>(5), ComboItem_GetData(Combo_GetSelectedItem(Control(w, kProperties, Id("lcdt")))));
  EXPECT_EQ(reinterpret_cast<void*>(2), ComboItem_GetData(Combo_GetSelectedItem(cdis)));
  EXPECT_STREQ("Display current control surface assignement mode", cdis->hint.c_str());
  EXPECT_EQ(1u, RGBColor_GetColour(Control(w, kProperties, Id("rgb0"))));
  EXPECT_EQ(2u, RGBColor_GetColour(Control(w, kProperties, Id("rgb1"))));
  Choose(cdis, 1);
  EXPECT_EQ(1, D(w)->display);
  EXPECT_STREQ("Display timecode", Control(w, kProperties, Id("cdis"))->hint.c_str());
  Resource* font = Window_GetFont(w);
  EXPECT_EQ(std::to_string(font ? Window_FontSize(font) : 0),
            TextField_GetText(Control(w, kProperties, PROPERTY_FONT_SIZE_ID)));
  // The live colours follow a drag of the bottom colour; cancel restores.
  DragColour(Control(w, kProperties, Id("rgb1")), 0x00FF00);
  EXPECT_EQ(0x00FF00u, D(w)->drawColors[1]);
  CancelColour(Control(w, kProperties, Id("rgb1")));
  EXPECT_EQ(2u, D(w)->drawColors[1]);
}

}  // namespace
