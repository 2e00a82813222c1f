// The Leds Properties page: every row's control and what it writes, the
// rows shown for each style and multicolor setting, and the bitmap combos
// with the project's images, "<name> (not found)" and "(empty)".
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/golden.h"
#include "controls/button.h"
#include "controls/combo.h"
#include "controls/messagebox.h"
#include "controls/rgbcolor.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/own_pages_helper.h"
#include "darurivoze/property/property_helper.h"
#include "platform/alloc_refusal.h"
#include "runtime/project_resources.h"
#include "widgets/leds.h"

using namespace proptest;

namespace {

class LedsTest : public PropertyTest {
 protected:
  WINDOW* MakeLeds(const std::string& attributes = "") {
    WINDOW* l = Make("Leds", "l", attributes, 10, 10, 80, 80);
    EXPECT_NE(nullptr, l);
    return l;
  }
  LEDS* L(WINDOW* w) { return static_cast<LEDS*>(w); }
  // A project image of that name (a 2 x 2 PNG).
  void AddImage(const char* name) {
    const uint32_t rgbw[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    const std::vector<uint8_t> png = Golden_EncodePng(rgbw, 2, 2, 1);
    ASSERT_NE(nullptr, ProjectResources_Source(runtime_.get())->add(name, 0, 0, png.data(), int64_t(png.size())));
  }
  std::vector<std::string> ComboTexts(WINDOW* combo) {
    std::vector<std::string> out;
    for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
      dstring t(64);
      ComboItem_GetText(i, &t);
      out.emplace_back(t.c_str());
    }
    return out;
  }
  std::string Selected(WINDOW* combo) {
    dstring t(64);
    if (COMBOITEM* i = Combo_GetSelectedItem(combo)) ComboItem_GetText(i, &t);
    return t.c_str();
  }
  bool Shown(WINDOW* l, const char* rowName) {
    WINDOW* row = Control(l, kProperties, Editor_hashName(rowName));
    EXPECT_NE(nullptr, row) << rowName;
    return row && Window_IsVisible(row);
  }
  bool ShownId(WINDOW* l, const char* id) {
    WINDOW* c = Control(l, kProperties, Id(id));
    EXPECT_NE(nullptr, c) << id;
    return c && Window_IsVisible(c);
  }
};

// Short of memory once while the UNDO text of a style change for many Leds
// grows: the change is refused on every Leds with its reason (none keeps a
// change without its way back); with memory it changes them all in one
// action that Undo takes back.
TEST_F(LedsTest, AStyleChangeShortOfMemoryIsRefusedWhole) {
  std::vector<WINDOW*> all;
  for (int32_t i = 0; i < 36; ++i) all.push_back(Make("Leds", ("l" + std::to_string(i)).c_str(), "", 10 + i, 10, 80, 80));
  Select(all);
  const int32_t before = Actions();
  edtest::BoxesSeen().clear();
  edtest::QueueBox(MB_OK);
  {
    // The UNDO text (its elements carry the size and state too) outgrows
    // its first block before the DO text does.
    alloctest::AllocRefusal refuse(8192, INT32_MAX, alloctest::ALLOC_ANY_TAG, 1);
    Choose(Control(all[0], kProperties, Id("styl")), 1);
    ASSERT_EQ(1, refuse.refused()) << "the UNDO text never had to grow";
  }
  EXPECT_EQ(before, Actions()) << "no action";
  for (WINDOW* l : all) EXPECT_EQ(0, L(l)->style) << l->text.c_str();
  EXPECT_EQ(0u, edtest::DrainBoxes()) << "the refusal is shown";
  ASSERT_EQ(1u, edtest::BoxesSeen().size());
  EXPECT_EQ("Error", edtest::BoxesSeen()[0].title);
  EXPECT_NE(std::string::npos, edtest::BoxesSeen()[0].text.find("Out of memory")) << edtest::BoxesSeen()[0].text;
  Choose(Control(all[0], kProperties, Id("styl")), 1);
  ASSERT_EQ(before + 1, Actions());
  for (WINDOW* l : all) EXPECT_EQ(1, L(l)->style) << l->text.c_str();
  Undo();
  for (WINDOW* l : all) EXPECT_EQ(0, L(l)->style) << l->text.c_str();
}

TEST_F(LedsTest, BehaviorPageIsEmpty) {
  WINDOW* l = MakeLeds();
  Select({l});
  ASSERT_NE(nullptr, Page(l, kBehavior));
  EXPECT_EQ(nullptr, Page(l, kBehavior)->first);
}

struct LedsRowCase {
  const char* id;
  PropertyTest::RowInput input;
  const char* value;    // typed text, chosen data or colour (decimal)
  const char* written;  // expected in the DO text
  const char* tooltip;  // "" for none
};

TEST_F(LedsTest, EveryRowWritesItsAttribute) {
  const LedsRowCase cases[] = {
      {"qlab", CHECK, "1", "label=\"1\"", "Display object name"},
      {"qsva", TYPE, "  3\t+ 1", "name=\"value=3+ 1\"", "Value to be represented by leds"},
      {"qcol", TYPE, "20", "column=\"16\"", "Number of columns in the object"},
      {"qcol", TYPE, "4", "column=\"4\"", "Number of columns in the object"},
      {"qrow", TYPE, "0", "row=\"1\"", "Number of rows in the object"},
      {"mulc", CHECK, "1", "multicolor=\"1\"", ""},
      {"styl", CHOOSE, "2", "style=\"2\"", ""},
      {"rgb0", COLOUR, "4660", "color=\"4660,1596013\"", "Color of the object in Off state"},
      {"rgb1", COLOUR, "4660", "color=\"865343,4660\"", "Color of the object in On state"},
      {"qbar", CHECK, "1", "bargraph=\"1\"", "Display single value by highlighting portion of leds"},
      {"qtra", CHECK, "1", "state=\"", "See-through object"},
      {"ligh", TYPE, "0.5", "0.5", "Brightness of the object \x06(-2..2)"},
  };
  std::set<uint32_t> edited{Id("biof"), Id("bion")};  // BitmapCombosListTheProjectImages
  for (const LedsRowCase& c : cases) edited.insert(Id(c.id));
  ownpages::ExpectEveryBoundControlEdited(Leds_PropertiesTable, edited);
  for (const LedsRowCase& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " <- " + c.value);
    WINDOW* l = MakeLeds();
    Select({l});
    WINDOW* control = Control(l, kProperties, Id(c.id));
    ASSERT_NE(nullptr, control);
    EXPECT_STREQ(c.tooltip, control->hint.c_str());
    const std::string before = Saved();
    const int32_t actions = Actions();
    EditRow(control, c.input, c.value);
    ASSERT_NO_FATAL_FAILURE(ExpectOneUndoableEdit(before, actions, c.written));
    ClearInterface();
  }
}

TEST_F(LedsTest, RowsFollowStyleAndMulticolor) {
  struct Case {
    int32_t style, multicolor;
    bool bitmaps, colours, bargraph, transparent;
  };
  const Case cases[] = {
      {0, 0, false, true, true, true},  {1, 0, true, false, true, false}, {2, 0, true, true, true, false},
      {0, 1, false, false, false, true}, {1, 1, true, false, false, false}, {2, 1, true, false, false, false},
  };
  WINDOW* l = MakeLeds();
  Select({l});
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style) + " multicolor " + std::to_string(c.multicolor));
    if (L(l)->style != c.style) Choose(Control(l, kProperties, Id("styl")), c.style);
    if (L(l)->multicolor != c.multicolor) Check(Control(l, kProperties, Id("mulc")), c.multicolor != 0);
    ASSERT_EQ(c.style, L(l)->style);
    ASSERT_EQ(c.multicolor, L(l)->multicolor);
    EXPECT_EQ(c.bitmaps, Shown(l, "BitmapOffRow"));
    EXPECT_EQ(c.bitmaps, Shown(l, "BitmapOnRow"));
    EXPECT_EQ(c.colours, Shown(l, "ColorOffRow"));
    EXPECT_EQ(c.colours, Shown(l, "ColorOnRow"));
    EXPECT_EQ(c.bargraph, ShownId(l, "qbar"));
    EXPECT_EQ(c.transparent, ShownId(l, "qtra"));
  }
}

TEST_F(LedsTest, BitmapCombosListTheProjectImages) {
  AddImage("red");
  AddImage("blue");
  WINDOW* l = MakeLeds("style=\"1\" bitmap_off=\"gone\"");
  Select({l});
  WINDOW* off = Control(l, kProperties, Id("biof"));
  WINDOW* on = Control(l, kProperties, Id("bion"));
  ASSERT_NE(nullptr, off);
  ASSERT_NE(nullptr, on);
  EXPECT_EQ((std::vector<std::string>{"red", "blue", "gone (not found)"}), ComboTexts(off));
  EXPECT_EQ("gone (not found)", Selected(off));
  EXPECT_EQ((std::vector<std::string>{"red", "blue", "(empty)"}), ComboTexts(on));
  EXPECT_EQ("(empty)", Selected(on));
  // The extra items write nothing.
  const int32_t actions = Actions();
  ChooseText(off, "gone (not found)");
  ChooseText(on, "(empty)");
  EXPECT_EQ(actions, Actions());
  // An image chosen: written, selected at each refresh, the extra item gone.
  const std::string before = Saved();
  ChooseText(off, "blue");
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_NE(std::string::npos, LastDo().find("bitmap_off=\"blue\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap_off=\"gone\"")) << LastUndo();
  EXPECT_EQ("blue", Selected(off));
  EXPECT_EQ((std::vector<std::string>{"red", "blue"}), ComboTexts(off));
  Refresh();
  EXPECT_EQ("blue", Selected(off));
  Undo();
  EXPECT_EQ(before, Saved());
  EXPECT_EQ("gone (not found)", Selected(off));
  // A second choice records the UNDO of the state before it, not before the first.
  ChooseText(on, "red");
  ChooseText(on, "blue");
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap_on=\"red\"")) << LastUndo();
}

TEST_F(LedsTest, ImageNamesWithQuotesAndBackslashesAreWrittenEscaped) {
  for (const char* name : {"a\"b", "c\\d", "e,f", "\x80\xFF"}) AddImage(name);
  WINDOW* l = MakeLeds("style=\"1\"");
  Select({l});
  for (const char* name : {"a\"b", "c\\d", "e,f", "\x80\xFF"}) {
    SCOPED_TRACE(name);
    const std::string before = Saved();
    ChooseText(Control(l, kProperties, Id("biof")), name);
    EXPECT_EQ(name, std::string(L(l)->bitmapOff.c_str()));
    const std::string after = Saved();
    Undo();
    EXPECT_EQ(before, Saved());
    Redo();
    EXPECT_EQ(after, Saved());
    EXPECT_EQ(name, Selected(Control(l, kProperties, Id("biof"))));
  }
}

TEST_F(LedsTest, LiveColoursFollowADrag) {
  WINDOW* l = MakeLeds("color=\"1,2\"");
  Select({l});
  WINDOW* on = Control(l, kProperties, Id("rgb1"));
  const int32_t actions = Actions();
  DragColour(on, 0x00FF00);
  EXPECT_EQ(0x00FF00u, L(l)->drawOn);
  EXPECT_EQ(1u, L(l)->drawOff);
  CancelColour(on);
  EXPECT_EQ(2u, L(l)->drawOn);
  EXPECT_EQ(actions, Actions());
  // A swatch destroyed with a drag under way puts the stored colour back.
  DragColour(Control(l, kProperties, Id("rgb0")), 0x0000FF);
  EXPECT_EQ(0x0000FFu, L(l)->drawOff);
  doc.clearSelection();
  Inspector_rebuild();
  EXPECT_EQ(1u, L(l)->drawOff);
  EXPECT_EQ(actions, Actions());
}

}  // namespace
