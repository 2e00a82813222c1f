// The pages of Breakpoint, Canvas, Container, CustomButton and Fader, each
// as a table of edits written from the pages' descriptions: the control,
// the input, what the DO text carries and what the widget then holds. Every
// edit is one action; Undo restores the saved project byte for byte and
// Redo the edit. Every bound control of a page is in its table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"
#include "runtime/object.h"

using namespace proptest;

namespace {

struct Edit {
  int32_t panel;
  const char* id;  // four characters, or "font" / "algn" for 16384 / 32768
  PropertyTest::RowInput how;
  const char* text;  // typed text
  intptr_t data;     // chosen item data or colour word
  const char* doPart;
  const char* attribute;  // "name", "$variable", "@state" (low 8 flag bits) or "@font" (font size)
  const char* value;
};

uint32_t IdOf(const char* code) {
  const std::string c(code);
  if (c == "font") return PROPERTY_FONT_SIZE_ID;
  if (c == "algn") return PROPERTY_ALIGNMENT_ID;
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

class PagesTest : public PropertyTest {
 protected:
  std::string Read(WINDOW* w, const std::string& attribute) {
    if (attribute[0] == '$') return Expression(w, attribute.c_str() + 1);
    if (attribute == "@state") return std::to_string(w->flags & 0xFF);
    if (attribute == "@transparent") return (w->flags & 0x4) ? "1" : "0";
    if (attribute == "@send") return std::to_string(Object_From(w)->objectFlags & 0xFF);
    if (attribute == "@font") {
      Resource* font = Window_GetFont(w);
      return std::to_string(font ? Window_FontSize(font) : 0);
    }
    return Attr(w, attribute.c_str());
  }

  void Apply(WINDOW* w, const Edit& e) {
    WINDOW* control = Control(w, e.panel, IdOf(e.id));
    ASSERT_NE(nullptr, control) << e.id;
    EditRow(control, e.how, e.how == TYPE ? std::string(e.text) : std::to_string(e.data));
  }

  void Run(WINDOW* w, const std::vector<Edit>& edits) {
    Select({w});
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(e.id) + " " + e.doPart);
      const std::string before = Saved();
      const int32_t actions = Actions();
      Apply(w, e);
      ASSERT_EQ(actions + 1, Actions()) << "one action per edit";
      EXPECT_EQ("Edit Property", edtest::Str(doc.history.undoTop()->label));
      EXPECT_NE(std::string::npos, LastDo().find(e.doPart)) << LastDo();
      EXPECT_EQ(e.value, Read(w, e.attribute));
      const std::string after = Saved();
      Undo();
      EXPECT_EQ(before, Saved()) << "undo restores the project";
      Redo();
      EXPECT_EQ(e.value, Read(w, e.attribute));
      EXPECT_EQ(after, Saved()) << "redo repeats the edit";
    }
  }

  // Every control of the page's table that is bound is edited by a case.
  static void Covers(const PropertyPage& page, int32_t panel, const std::vector<Edit>& edits) {
    std::set<uint32_t> edited;
    for (const Edit& e : edits) {
      if (e.panel == panel) edited.insert(IdOf(e.id));
    }
    for (int32_t r = 0; r < page.rowCount; ++r) {
      for (int32_t c = 0; c < page.rows[r].cellCount; ++c) {
        const PropertyCell& cell = page.rows[r].cells[c];
        if (cell.bind.kind == PBIND_NONE) continue;
        EXPECT_TRUE(edited.count(cell.id)) << "control " << std::hex << cell.id << " of panel " << panel;
      }
    }
  }
};

TEST_F(PagesTest, Fader) {
  WINDOW* f = Make("Fader", "f", "grid=\"0\" grid_steps=\"4\" capture=\"1\" cursor=\"0\" physic=\"1\" label=\"0\" "
                                 "value=\"0\" unit=\"Hz\" precision=\"3\" color=\"100\"");
  ASSERT_NE(nullptr, f);
  const std::vector<Edit> edits = {
      {kBehavior, "qgro", CHECK, "", 0, "grid=\"1\"", "grid", "1"},
      {kBehavior, "qgrv", TYPE, "12", 0, "grid_steps=\"12\"", "grid_steps", "12"},
      {kBehavior, "qgrv", TYPE, "0", 0, "grid_steps=\"1\"", "grid_steps", "1"},
      {kBehavior, "qgrv", TYPE, "40", 0, "grid_steps=\"33\"", "grid_steps", "33"},
      {kBehavior, "qcap", UNCHECK, "", 0, "capture=\"0\"", "capture", "0"},
      {kBehavior, "qcur", CHOOSE, "", 4, "cursor=\"4\"", "cursor", "4"},
      {kBehavior, "qcur", CHOOSE, "", 3, "cursor=\"3\"", "cursor", "3"},
      {kBehavior, "qphy", CHOOSE, "", 2, "physic=\"2\"", "physic", "2"},
      {kBehavior, "qatr", TYPE, "0.25", 0, "name=\"attraction=0.25\"", "$attraction", "0.25"},
      {kBehavior, "qfri", TYPE, "0.5", 0, "name=\"friction=0.5\"", "$friction", "0.5"},
      {kBehavior, "qspe", TYPE, "2", 0, "name=\"speed=2\"", "$speed", "2"},
      {kProperties, "qlab", CHECK, "", 0, "label=\"1\"", "label", "1"},
      {kProperties, "qsva", CHECK, "", 0, "value=\"1\"", "value", "1"},
      {kProperties, "qval", TYPE, "x*100", 0, "name=\"value=x*100\"", "$value", "x*100"},
      {kProperties, "quni", TYPE, "dB", 0, "unit=\"dB\"", "unit", "dB"},
      {kProperties, "qprc", TYPE, "12", 0, "precision=\"9\"", "precision", "9"},
      {kProperties, "rgb0", COLOUR, "", 0x102030, "color=\"1056816\"", "color", "1056816"},
  };
  Run(f, edits);
  Covers(Fader_BehaviorTable, kBehavior, edits);
  Covers(Fader_PropertiesTable, kProperties, edits);
}

TEST_F(PagesTest, Breakpoint) {
  WINDOW* b = Make("Breakpoint", "b", "grid=\"0\" grid_steps=\"4,6\" free=\"0\" physic=\"0\" label=\"0\" "
                                      "editable=\"0\" nbr=\"8\" coordinates=\"0\" color=\"1,2\"");
  ASSERT_NE(nullptr, b);
  const std::vector<Edit> edits = {
      {kBehavior, "qgro", CHECK, "", 0, "grid=\"1\"", "grid", "1"},
      {kBehavior, "qgrv", TYPE, "5", 0, "grid_steps=\"5,6\"", "grid_steps", "5,6"},
      {kBehavior, "qgrw", TYPE, "40", 0, "grid_steps=\"5,33\"", "grid_steps", "5,33"},
      {kBehavior, "free", CHECK, "", 0, "free=\"1\"", "free", "1"},
      {kBehavior, "qphy", CHOOSE, "", 3, "physic=\"3\"", "physic", "3"},
      {kBehavior, "edit", TYPE, "1", 0, "name=\"edit=1\"", "$edit", "1"},
      {kBehavior, "qatr", TYPE, "0.1", 0, "name=\"attraction=0.1\"", "$attraction", "0.1"},
      {kBehavior, "qfri", TYPE, "0.2", 0, "name=\"friction=0.2\"", "$friction", "0.2"},
      {kBehavior, "qspe", TYPE, "-3", 0, "name=\"speed=-3\"", "$speed", "-3"},
      {kBehavior, "rest", TYPE, "0.5", 0, "name=\"rest=0.5\"", "$rest", "0.5"},
      {kBehavior, "holX", TYPE, "1", 0, "name=\"holdX=1\"", "$holdX", "1"},
      {kBehavior, "holY", TYPE, "0", 0, "name=\"holdY=0\"", "$holdY", "0"},
      {kProperties, "qlab", CHECK, "", 0, "label=\"1\"", "label", "1"},
      {kProperties, "edit", CHECK, "", 0, "editable=\"1\"", "editable", "1"},
      {kProperties, "qnbr", TYPE, "0", 0, "nbr=\"1\"", "nbr", "1"},
      {kProperties, "qnbr", TYPE, "100", 0, "nbr=\"64\"", "nbr", "64"},
      {kProperties, "coor", CHECK, "", 0, "coordinates=\"1\"", "coordinates", "1"},
      {kProperties, "rgb0", COLOUR, "", 77, "color=\"77,2\"", "color", "77,2"},
      {kProperties, "rgb1", COLOUR, "", 99, "color=\"77,99\"", "color", "77,99"},
      {kProperties, "ligh", TYPE, "1.5", 0, "name=\"light=1.5\"", "$light", "1.5"},
  };
  Run(b, edits);
  Covers(Breakpoint_BehaviorTable, kBehavior, edits);
  Covers(Breakpoint_PropertiesTable, kProperties, edits);
}

TEST_F(PagesTest, CanvasAndContainer) {
  WINDOW* c = Make("Canvas", "c", "capture=\"1\" touchSupport=\"0\" redrawMode=\"0\"");
  ASSERT_NE(nullptr, c);
  const std::vector<Edit> canvas = {
      {kBehavior, "qcap", UNCHECK, "", 0, "capture=\"0\"", "capture", "0"},
      {kBehavior, "touc", CHOOSE, "", 2, "touchSupport=\"2\"", "touchSupport", "2"},
      {kBehavior, "redr", CHOOSE, "", 1, "redrawMode=\"1\"", "redrawMode", "1"},
  };
  Run(c, canvas);
  Covers(Canvas_BehaviorTable, kBehavior, canvas);
  EXPECT_STREQ("", Control(c, kBehavior, IdOf("qcap"))->hint.c_str()) << "the Canvas's Capture has no tooltip";

  WINDOW* k = Make("Container", "k", "color=\"5\"", 100, 10, 200, 200);
  ASSERT_NE(nullptr, k);
  const std::vector<Edit> container = {
      {kProperties, "lock", CHECK, "", 0, "send=\"129\"", "@send", "129"},
      {kProperties, "tabb", CHECK, "", 0, "tabbar=\"1\"", "tabbar", "1"},
      {kProperties, "qtra", CHECK, "", 0, "state=\"", "@transparent", "1"},
      {kProperties, "rgb0", COLOUR, "", 0x7F0000, "color=\"8323072\"", "color", "8323072"},
  };
  Run(k, container);
  Covers(Container_PropertiesTable, kProperties, container);
}

TEST_F(PagesTest, CustomButton) {
  WINDOW* b = Make("CustomButton", "b", "font=\"tahoma,12,0\" capture=\"1\" behavior=\"0\" outline=\"0\" "
                                        "bitmap=\"0,3\" label_off=\"Off\" label_on=\"On\" color=\"1,2\"");
  ASSERT_NE(nullptr, b);
  const uint32_t state = b->flags & 0x0F;
  const std::string centred = std::to_string(state | 0xF0);
  const std::vector<Edit> edits = {
      {kBehavior, "qcap", UNCHECK, "", 0, "capture=\"0\"", "capture", "0"},
      {kBehavior, "beha", CHOOSE, "", 1, "behavior=\"1\"", "behavior", "1"},
      {kProperties, "outl", CHECK, "", 0, "outline=\"1\"", "outline", "1"},
      {kProperties, "laof", TYPE, "Go", 0, "label_off=\"Go\"", "label_off", "Go"},
      {kProperties, "laon", TYPE, "Stop", 0, "label_on=\"Stop\"", "label_on", "Stop"},
      {kProperties, "stof", CHOOSE, "", 10, "bitmap=\"10,3\"", "bitmap", "10,3"},
      {kProperties, "ston", CHOOSE, "", 5, "bitmap=\"10,5\"", "bitmap", "10,5"},
      {kProperties, "font", TYPE, "30", 0, ",24,", "@font", "24"},
      {kProperties, "font", TYPE, "abc", 0, ",8,", "@font", "8"},
      {kProperties, "rgb0", COLOUR, "", 11, "color=\"11,2\"", "color", "11,2"},
      {kProperties, "rgb1", COLOUR, "", 22, "color=\"11,22\"", "color", "11,22"},
      {kProperties, "ligh", TYPE, "-1", 0, "name=\"light=-1\"", "$light", "-1"},
      {kProperties, "algn", CHOOSE, "", 0xF0, "state=\"", "@state", centred.c_str()},
  };
  Run(b, edits);
  Covers(CustomButton_BehaviorTable, kBehavior, edits);
  Covers(CustomButton_PropertiesTable, kProperties, edits);
}

}  // namespace
