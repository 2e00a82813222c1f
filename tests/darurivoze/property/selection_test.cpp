// Several selected widgets: one action for all of them, fields only some
// pages have disabled, and a colour dragged on two widgets (live, cancel,
// end, one undo); a swatch destroyed with its pop-up open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/controls_testing.h"
#include "controls/messagebox.h"
#include "controls/rgbcolor.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "common/golden.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_tree.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"
#include "platform/alloc_refusal.h"
#include "platform/keys.h"
#include "runtime/project_resources.h"
#include "widgets/custombutton.h"
#include "widgets/fader.h"

using namespace proptest;

namespace {

class SelectionTest : public PropertyTest {};

TEST_F(SelectionTest, TwoFadersOneActionBothPanelsTicked) {
  WINDOW* a = Make("Fader", "a", "capture=\"0\"");
  WINDOW* b = Make("Fader", "b", "capture=\"0\"", 100, 10);
  Select({a, b});
  const std::string before = Saved();
  const int32_t actions = Actions();
  Check(Control(a, kBehavior, PropertyId("qcap")), true);
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_EQ(2, Count(LastDo(), "capture=\"1\""));
  EXPECT_EQ(2, Count(LastUndo(), "capture=\"0\""));
  EXPECT_TRUE(Checkbox_IsChecked(Control(a, kBehavior, PropertyId("qcap"))));
  EXPECT_TRUE(Checkbox_IsChecked(Control(b, kBehavior, PropertyId("qcap"))));
  // A text typed in one page is what every selected fader gets.
  Type(Control(a, kProperties, PropertyId("quni")), "ms");
  EXPECT_EQ("ms", Attr(a, "unit"));
  EXPECT_EQ("ms", Attr(b, "unit"));
  Type(Control(b, kBehavior, PropertyId("qatr")), "0.75");
  EXPECT_EQ("0.75", Expression(a, "attraction"));
  EXPECT_EQ("0.75", Expression(b, "attraction"));
  Undo();
  Undo();
  Undo();
  EXPECT_EQ(before, Saved());
}

TEST_F(SelectionTest, AFaderAndAMonitorShareOnlyTheirCommonFields) {
  ASSERT_GT(Monitor_PropertiesTable.rowCount, 0) << "the Monitor's pages are built in";
  WINDOW* f = Make("Fader", "f");
  WINDOW* m = Make("Monitor", "m", "", 100, 10);
  Select({f, m}, 0);
  EXPECT_TRUE(Window_IsEnabled(Control(f, kProperties, PropertyId("qlab"))));
  EXPECT_TRUE(Window_IsEnabled(Control(f, kProperties, PropertyId("quni"))));
  EXPECT_TRUE(Window_IsEnabled(Control(f, kProperties, PropertyId("qprc"))));
  EXPECT_FALSE(Window_IsEnabled(Control(f, kProperties, PropertyId("qsva")))) << "only the fader shows the value flag";
  Type(Control(f, kProperties, PropertyId("qprc")), "2");
  EXPECT_EQ(2, Count(LastDo(), "precision=\"2\""));
  EXPECT_EQ("2", Attr(m, "precision"));
}

TEST_F(SelectionTest, ColourDraggedOnTwoWidgetsIsLiveThenOneAction) {
  WINDOW* a = Make("Fader", "a", "color=\"100\"");
  WINDOW* b = Make("Fader", "b", "color=\"200\"", 100, 10);
  Select({a, b});
  FADER* fa = static_cast<FADER*>(a);
  FADER* fb = static_cast<FADER*>(b);
  const std::string before = Saved();
  const int32_t actions = Actions();
  WINDOW* swatch = Control(a, kProperties, PropertyId("rgb0"));
  DragColour(swatch, 0x7F0000);
  EXPECT_EQ(0x7F0000u, fa->drawColor);
  EXPECT_EQ(0x7F0000u, fb->drawColor);
  EXPECT_EQ(actions, Actions()) << "dragging records nothing";
  CancelColour(swatch);
  EXPECT_EQ(100u, fa->drawColor);
  EXPECT_EQ(200u, fb->drawColor);
  EXPECT_EQ(actions, Actions());
  DragColour(swatch, 0x00007F);
  EndColour(swatch);
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_EQ(2, Count(LastDo(), "color=\"127\""));
  EXPECT_NE(std::string::npos, LastUndo().find("color=\"100\""));
  EXPECT_NE(std::string::npos, LastUndo().find("color=\"200\""));
  EXPECT_EQ("127", Attr(a, "color"));
  EXPECT_EQ("127", Attr(b, "color"));
  Undo();
  EXPECT_EQ(before, Saved());
  EXPECT_EQ("100", Attr(a, "color"));
  EXPECT_EQ("200", Attr(b, "color"));
}

TEST_F(SelectionTest, SecondColourChangeOfATwoColourWidgetKeepsTheOtherColourAsItIsNow) {
  WINDOW* b = Make("CustomButton", "b", "color=\"1,2\"");
  Select({b});
  DragColour(Control(b, kProperties, PropertyId("rgb1")), 50);
  EndColour(Control(b, kProperties, PropertyId("rgb1")));
  EXPECT_EQ("1,50", Attr(b, "color"));
  DragColour(Control(b, kProperties, PropertyId("rgb0")), 60);
  EndColour(Control(b, kProperties, PropertyId("rgb0")));
  EXPECT_EQ("60,50", Attr(b, "color")) << "the On colour set before is kept";
  EXPECT_NE(std::string::npos, LastUndo().find("color=\"1,50\"")) << LastUndo();
}

TEST_F(SelectionTest, SwatchDestroyedWithItsPopupOpenPutsTheStoredColourBack) {
  WINDOW* a = Make("Fader", "a", "color=\"100\"");
  WINDOW* other = Make("Fader", "other", "", 100, 10);
  Select({a});
  FADER* fa = static_cast<FADER*>(a);
  WINDOW* swatch = Control(a, kProperties, PropertyId("rgb0"));
  ASSERT_NE(nullptr, swatch);
  Click(swatch);
  EXPECT_NE(nullptr, RGBColor_GetPopup(swatch)) << "the tap opened the pop-up";
  DragColour(swatch, 0x123456);
  EXPECT_EQ(0x123456u, fa->drawColor);
  const int32_t actions = Actions();
  // Another selection rebuilds the pages while the pop-up shows.
  Select({other});
  EXPECT_EQ(100u, fa->drawColor) << "the widget shows its stored colour again";
  EXPECT_EQ("100", Attr(a, "color"));
  EXPECT_EQ(actions, Actions());
}

// Short of memory once while the change of many selected widgets is
// written (the texts outgrow their first block): the change is refused on
// every widget with its reason, whatever the binding (a flag, the font
// size, the text alignment); with memory it changes them all in one action.
TEST_F(SelectionTest, AChangeOneWidgetCannotWriteIsRefusedOnAll) {
  struct Case {
    const char* name;
    std::function<void(WINDOW*)> edit;  // on the first widget's page
    const char* attribute;              // what the edit changes
  };
  const Case cases[] = {
      {"a flag", [this](WINDOW* w) { Check(Control(w, kProperties, PropertyId("scal")), true); }, "scale"},
      {"the font size", [this](WINDOW* w) { Type(Control(w, kProperties, PROPERTY_FONT_SIZE_ID), "17"); }, "font"},
      {"the text alignment", [this](WINDOW* w) { Choose(Control(w, kProperties, PROPERTY_ALIGNMENT_ID), 0xA0); },
       "state"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<WINDOW*> menus;
    for (int32_t i = 0; i < 50; ++i) {
      menus.push_back(Make("OrvexMenu", ("menu_with_a_longer_name_" + std::to_string(i)).c_str(), "content=\"A\"",
                           10 + i, 10));
    }
    Select(menus, 0);
    doc.history.clear(0);  // far from the history's limit
    const int32_t actions = Actions();
    const std::string before = Saved();
    edtest::BoxesSeen().clear();
    edtest::QueueBox(MB_OK);
    {
      alloctest::AllocRefusal refuse(8192, INT32_MAX, alloctest::ALLOC_ANY_TAG, 1);
      k.edit(menus[0]);
      ASSERT_EQ(1, refuse.refused()) << "nothing was refused";
    }
    EXPECT_EQ(actions, Actions()) << "no action";
    EXPECT_EQ(before, Saved()) << "no widget changed";
    EXPECT_EQ(0u, edtest::DrainBoxes()) << "the refusal is shown";
    for (const edtest::BoxSeen& box : edtest::BoxesSeen()) {
      EXPECT_EQ("Error", box.title);
      EXPECT_NE(std::string::npos, box.text.find("Out of memory")) << box.text;
    }
    k.edit(menus[0]);
    EXPECT_EQ(actions + 1, Actions());
    EXPECT_EQ(50, Count(LastDo(), std::string(k.attribute) + "=\"")) << LastDo();
    ClearInterface();
  }
}

// The same for every other change written for each selected object (or,
// from the PROJECT tree with Alt, for each object of a list): the window
// flag "Transparent", a project image chosen for a Leds or for an Image,
// the Leds style, an expression typed, and the send flag. Short of memory
// once while it is written, the change is refused on every object with its
// reason; with memory it changes them all in one action.
TEST_F(SelectionTest, EveryKindOfChangeOneObjectCannotWriteIsRefusedOnAll) {
  // A project image to choose (a 2 x 2 PNG).
  const uint32_t pixels[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  const std::vector<uint8_t> png = Golden_EncodePng(pixels, 2, 2, 1);
  ASSERT_NE(nullptr, ProjectResources_Source(runtime_.get())->add("blue", 0, 0, png.data(), int64_t(png.size())));
  // The PROJECT tree, made before the first widget: each widget gets its
  // item in it.
  WINDOW* project = Window_Create("FRAME", "PROJECT", WindowLayout_Of(0, 0, 260, 600), nullptr, 0, {});
  ASSERT_NE(nullptr, project);
  Window_SetProc(project, Editor_objectTreeProc, 1);
  // Gone with the items it holds, however the test ends.
  struct ProjectPanel {
    WINDOW* frame;
    ~ProjectPanel() {
      Editor_DestroyItemsBelow(Editor_Document().root, false);
      if (Window_IsValid(frame)) Window_Destroy(frame);
    }
  } panel{project};
  // The send flag's box cleared with Alt: every object of the list.
  auto sendOff = [project](WINDOW* w) {
    EditorItem* item = Editor_ItemOf(w);
    ASSERT_NE(nullptr, item);
    ASSERT_NE(nullptr, item->treeItem);
    Key_SetDown(KEY_ALT, 1);
    Window_SendMessage(project, MSG_ITEM_CHECKED, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(item->treeItem), 0);
    Key_SetDown(KEY_ALT, 0);
  };
  struct Case {
    const char* name;
    const char* className;
    const char* attributes;
    int32_t objects;
    bool inspector;                     // edited on the selected objects' pages (else from the tree)
    std::function<void(WINDOW*)> edit;  // on the first object's page (or its tree item)
    std::string written;                // in the DO text once per object
    int32_t block;                      // the texts' first block, which they outgrow
    int32_t refused;                    // the first allocation at least this large is refused
  };
  const Case cases[] = {
      // The inspector's texts outgrow their first 4096 bytes.
      {"Transparent", "OrvexMenu", "content=\"A\"", 50, true,
       [this](WINDOW* w) { Check(Control(w, kProperties, PropertyId("qtra")), true); }, "state=\"", 4096, 8192},
      {"an image for a Leds", "Leds", "style=\"1\"", 50, true,
       [this](WINDOW* w) { ChooseText(Control(w, kProperties, PropertyId("biof")), "blue"); },
       "bitmap_off=\"blue\"", 4096, 8192},
      {"the Leds style", "Leds", "", 50, true,
       [this](WINDOW* w) { Choose(Control(w, kProperties, PropertyId("styl")), 2); }, "style=\"2\"", 4096, 8192},
      {"an image for an Image", "Image", "bitmap=\"\"", 50, true,
       [this](WINDOW* w) { ChooseText(Control(w, kProperties, PropertyId("bitm")), "blue"); }, "bitmap=\"blue\"",
       4096, 8192},
      {"an expression", "Leds", "", 50, true,
       [this](WINDOW* w) { Type(Control(w, kProperties, PropertyId("qsva")), "17*3"); }, "17*3", 4096, 8192},
      // The document's texts outgrow theirs: 900 elements of some 160 bytes.
      {"the send flag from the tree", "OrvexMenu", "", 900, false, sendOff, "send=\"0\"", 128 << 10,
       (128 << 10) + 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<WINDOW*> objects;
    for (int32_t i = 0; i < k.objects; ++i) {
      // Long names (an object's name stays under 67 characters).
      std::string name = "object_with_a_longer_name_" + std::to_string(i);
      name.resize(60, '_');
      objects.push_back(Make(k.className, name.c_str(), k.attributes, 10 + i % 500, 10));
      ASSERT_NE(nullptr, objects.back());
    }
    if (k.inspector) Select(objects, 0);
    doc.history.clear(0);  // far from the history's limit
    const int32_t actions = Actions();
    const std::string before = Saved();
    edtest::BoxesSeen().clear();
    edtest::QueueBox(MB_OK);
    {
      alloctest::AllocRefusal refuse(k.refused, INT32_MAX, alloctest::ALLOC_ANY_TAG, 1);
      k.edit(objects[0]);
      ASSERT_EQ(1, refuse.refused()) << "nothing was refused";
    }
    EXPECT_EQ(actions, Actions()) << "no action";
    EXPECT_EQ(before, Saved()) << "no object changed";
    EXPECT_EQ(0u, edtest::DrainBoxes()) << "the refusal is shown";
    EXPECT_EQ(1u, edtest::BoxesSeen().size()) << "once";
    for (const edtest::BoxSeen& box : edtest::BoxesSeen()) {
      EXPECT_EQ("Error", box.title);
      EXPECT_NE(std::string::npos, box.text.find("Out of memory")) << box.text;
    }
    k.edit(objects[0]);
    EXPECT_EQ(actions + 1, Actions());
    EXPECT_EQ(k.objects, Count(LastDo(), k.written)) << LastDo().substr(0, 2000);
    EXPECT_GT(std::max(LastDo().size(), LastUndo().size()), size_t(k.block)) << "the refusal met a text growing";
    EXPECT_NE(before, Saved());
    ClearInterface();
  }
}

}  // namespace
