// The Gesture pages: controls placed one by one (captions whole, every
// control inside the page, the boundary fields across it), the flag
// and float fields with what they write (the typed number replaces one
// value, clamped; a text with no number writes nothing), the boundary
// fields enabled only while the point is constrained (also right after the
// inspector enabled every control of a new page), transparency and the
// live colour.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/caption.h"
#include "controls/control.h"
#include "controls/edit.h"
#include "controls/rgbcolor.h"
#include "darurivoze/orvexproperty/pages_own.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"
#include "graphics/bitmapfont.h"
#include "graphics/label.h"
#include "graphics/resources.h"
#include "widgets/gesture.h"

using namespace proptest;

namespace {

int32_t LineHeight() {
  Resource* font = Window_GetDefaultFont();
  const BitmapFont* f = font && font->type == RESOURCE_FONT ? static_cast<const BitmapFont*>(font->data) : nullptr;
  return (f ? BitmapFont_LineHeight(f) : 0) + 5;
}

class GestureTest : public PropertyTest {
 protected:
  WINDOW* MakeGesture(const std::string& attributes = "constrained=\"1\"") {
    WINDOW* g = Make("Gesture", "g", attributes, 10, 10, 160, 60);
    EXPECT_NE(nullptr, g);
    return g;
  }
  GESTURE* G(WINDOW* w) { return static_cast<GESTURE*>(w); }
  // An EDIT commits its text as it does when it loses the focus.
  void Commit(WINDOW* edit, const std::string& text) {
    ASSERT_NE(nullptr, Edit_From(edit));
    Window_SetText(edit, text.c_str());
    Control_Notify(edit, MSG_TEXT_CHANGED, reinterpret_cast<intptr_t>(static_cast<string*>(&Edit_From(edit)->content)),
                   1);
    if (Window_IsValid(edit)) Control_Notify(edit, MSG_CHANGE_END, 0, 0);
  }
  std::string Text(WINDOW* w) {
    dstring t(64);
    Window_GetText(w, &t);
    return t.c_str();
  }
};

struct Placed {
  const char* className;
  const char* id;  // "" for identifier 0
  const char* caption;
  int32_t yLines, yExtra;  // y = yLines * L + yExtra
  int32_t x, width;        // -1: not fixed (checked below); width 0 means L
};

// The width a caption needs in the page's font: a checkbox's box and text,
// a label's text.
int32_t Needed(WINDOW* c) {
  if (std::string(c->windowClass->text.c_str()) == "CHECKBOX") {
    return Checkbox_MeasureWidth(c->text.c_str(), Caption_FontSize(c), c->rect.height);
  }
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(Caption_FontSize(c));
  return svPomelBridge::FontMetrics_MeasureText(metrics, c->text.c_str()).width;
}

TEST_F(GestureTest, ControlsArePlacedAsListed) {
  WINDOW* g = MakeGesture();
  Select({g});
  const int32_t L = LineHeight();
  // Behavior: the four boundary fields share a row of their own across the
  // page; labels and checkboxes are at least their usual width and as wide
  // as their captions need.
  const Placed behavior[] = {
      {"CHECKBOX", "cons", "Constrained", 0, 10, 6, -1},    {"EDIT", "minx", "", 1, 11, -1, -1},
      {"EDIT", "maxx", "", 1, 11, -1, -1},                  {"EDIT", "miny", "", 1, 11, -1, -1},
      {"EDIT", "maxy", "", 1, 11, -1, -1},                  {"STATIC", "", "Acceleration", 2, 12, 6, -1},
      {"EDIT", "acce", "", 2, 12, -1, 70},                  {"CHECKBOX", "axis", "Per-axis speed", 3, 13, 6, -1},
  };
  const Placed properties[] = {
      {"CHECKBOX", "qtra", "Transparent", 0, 0, 6, 100},
      {"STATIC", "colo", "Color", 1, 1, 6, 70},
      {"RGBCOLOR", "rgb0", "", 1, 1, 76, 0},
  };
  for (int32_t panel : {kBehavior, kProperties}) {
    WINDOW* page = Page(g, panel);
    ASSERT_NE(nullptr, page);
    const Placed* list = panel == kBehavior ? behavior : properties;
    const int32_t n = panel == kBehavior ? 8 : 3;
    std::vector<WINDOW*> controls;
    WINDOW* c = page->first;
    for (int32_t i = 0; i < n; ++i, c = c ? c->next : nullptr) {
      ASSERT_NE(nullptr, c) << "control " << i;
      SCOPED_TRACE(list[i].caption);
      controls.push_back(c);
      EXPECT_STREQ(list[i].className, c->windowClass->text.c_str());
      EXPECT_EQ(*list[i].id ? Id(list[i].id) : 0u, Window_GetId(c));
      if (!Edit_From(c)) {
        EXPECT_STREQ(list[i].caption, c->text.c_str());
        EXPECT_GE(c->rect.width, Needed(c)) << "the caption fits";
      }
      if (list[i].x >= 0) {
        EXPECT_EQ(list[i].x, c->rect.x);
      }
      EXPECT_EQ(list[i].yLines * L + list[i].yExtra, c->rect.y);
      if (list[i].width >= 0) {
        EXPECT_EQ(list[i].width ? list[i].width : L, c->rect.width);
      }
      EXPECT_EQ(L, c->rect.height);
      EXPECT_LE(c->rect.x + c->rect.width, page->rect.width) << "inside the page";
      EXPECT_LE(c->rect.y + c->rect.height, page->rect.height) << "inside the page";
    }
    EXPECT_EQ(nullptr, c) << "no other control";
    if (panel != kBehavior) continue;
    EXPECT_GE(controls[0]->rect.width, 100);
    EXPECT_GE(controls[5]->rect.width, 70);
    EXPECT_EQ(controls[5]->rect.x + controls[5]->rect.width, controls[6]->rect.x) << "the field after its label";
    EXPECT_GE(controls[7]->rect.width, 120);
    // The boundary fields: 6 from the page's edges, 4 apart, equally wide.
    EXPECT_EQ(6, controls[1]->rect.x);
    EXPECT_EQ(page->rect.width - 6, controls[4]->rect.x + controls[4]->rect.width);
    for (int32_t i = 2; i <= 4; ++i) {
      EXPECT_EQ(controls[i - 1]->rect.x + controls[i - 1]->rect.width + 4, controls[i]->rect.x) << i;
      EXPECT_NEAR(controls[1]->rect.width, controls[i]->rect.width, 1) << i;
    }
  }
  EXPECT_STREQ("See-through object", Control(g, kProperties, PropertyId("qtra"))->hint.c_str());
  EXPECT_STREQ("Color of the object", Control(g, kProperties, PropertyId("rgb0"))->hint.c_str());
}

struct FieldCase {
  const char* id;
  const char* typed;
  const char* attribute;  // "" when nothing is written
  const char* written;
};

TEST_F(GestureTest, NumberFieldsWriteOneValueClampedAndKeepTheOthers) {
  const FieldCase cases[] = {
      {"acce", "2.5", "acceleration", "1"},
      {"acce", "-0.5", "acceleration", "0"},
      {"acce", "0.25", "acceleration", "0.25"},
      {"acce", " +0.75xyz", "acceleration", "0.75"},
      {"acce", "9999999999999999999999999999999999999999", "acceleration", "1"},
      {"maxy", "0.25", "boundaries", "0,1,0,0.25"},
      {"minx", "-3", "boundaries", "-3,1,0,1"},
      {"maxx", "0xA", "boundaries", "0,0,0,1"},
      {"miny", "1e-60", "boundaries", "0,1,0,1"},
      {"maxx", "9999999999999999999999999999999999999999", "boundaries",
       "0,340282346638528859811704183484516925440,0,1"},
      {"minx", "-9e99", "boundaries",
       "-340282346638528859811704183484516925440,1,0,1"},
      {"acce", "", "", ""},
      {"acce", "abc", "", ""},
      {"minx", "-", "", ""},
      {"maxy", ".", "", ""},
      {"maxy", "e5", "", ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " <- \"" + c.typed + "\"");
    WINDOW* g = MakeGesture();
    Select({g});
    const std::string before = Saved();
    const int32_t actions = Actions();
    Commit(Control(g, kBehavior, Id(c.id)), c.typed);
    if (!*c.attribute) {
      EXPECT_EQ(actions, Actions());
      EXPECT_EQ(before, Saved());
    } else {
      ASSERT_EQ(actions + 1, Actions());
      EXPECT_NE(std::string::npos, LastDo().find(std::string(c.attribute) + "=\"" + c.written + "\"")) << LastDo();
      EXPECT_EQ(1, Count(LastDo(), "<WINDOW class=\"Gesture\""));
      const std::string after = Saved();
      Undo();
      EXPECT_EQ(before, Saved());
      Redo();
      EXPECT_EQ(after, Saved());
      // What was written loads back as it was saved, the largest floats
      // too.
      LoadProject(after);
      EXPECT_EQ(Windows(after), Windows(Saved()));
    }
    doc.clearSelection();
    Inspector_rebuild();
    Window_DestroyChildren(Interface());
    Editor_PruneItems();
  }
}

// A value far below a millionth is written as the text that reads back as
// the same float, not rounded to six decimals (which made it 0).
TEST_F(GestureTest, TinyValuesSurviveThePageWrite) {
  WINDOW* g = MakeGesture();
  Select({g});
  Commit(Control(g, kBehavior, PropertyId("acce")), "0.0000001");
  EXPECT_NE(std::string::npos, LastDo().find("acceleration=\"0.0000001\"")) << LastDo();
  EXPECT_EQ(1e-7f, G(g)->acceleration);
  Commit(Control(g, kBehavior, PropertyId("miny")), "-1.5e-7");
  EXPECT_EQ(-1.5e-7f, G(g)->boundaries[2]);
  LoadProject(Saved());
  WINDOW* loaded = Interface() ? Interface()->first : nullptr;
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(1e-7f, G(loaded)->acceleration);
  EXPECT_EQ(-1.5e-7f, G(loaded)->boundaries[2]);
}

TEST_F(GestureTest, FlagsWriteTheirWordAndShowAfterRefresh) {
  WINDOW* g = MakeGesture("constrained=\"0\" axis=\"0\"");
  Select({g});
  for (const char* id : {"cons", "axis"}) {
    const std::string name = std::string(id) == "cons" ? "constrained" : "axis";
    WINDOW* box = Control(g, kBehavior, Id(id));
    ASSERT_NE(nullptr, box);
    EXPECT_FALSE(Checkbox_IsChecked(box));
    const std::string before = Saved();
    Check(box, true);
    EXPECT_NE(std::string::npos, LastDo().find(name + "=\"1\"")) << LastDo();
    EXPECT_NE(std::string::npos, LastUndo().find(name + "=\"0\"")) << LastUndo();
    EXPECT_EQ("1", Attr(g, name.c_str()));
    EXPECT_TRUE(Checkbox_IsChecked(box));
    Undo();
    EXPECT_EQ(before, Saved());
    EXPECT_FALSE(Checkbox_IsChecked(box));
    Redo();
  }
}

TEST_F(GestureTest, RefreshFormatsTwoDecimalsWithoutWriting) {
  WINDOW* g = MakeGesture("constrained=\"1\" boundaries=\"0.999,-2,0.125,3.5\" acceleration=\"0.333\"");
  Select({g});
  EXPECT_EQ("1.00", Text(Control(g, kBehavior, PropertyId("minx"))));
  EXPECT_EQ("-2.00", Text(Control(g, kBehavior, PropertyId("maxx"))));
  EXPECT_EQ("0.12", Text(Control(g, kBehavior, PropertyId("miny"))));
  EXPECT_EQ("3.50", Text(Control(g, kBehavior, PropertyId("maxy"))));
  EXPECT_EQ("0.33", Text(Control(g, kBehavior, PropertyId("acce"))));
  EXPECT_FLOAT_EQ(0.999f, G(g)->boundaries[0]);
  // Another field's edit keeps the stored 0.999, not the shown 1.00.
  Commit(Control(g, kBehavior, PropertyId("maxy")), "4");
  EXPECT_NE(std::string::npos, LastDo().find("boundaries=\"0.999,-2,0.125,4\"")) << LastDo();
}

TEST_F(GestureTest, BoundariesAreEditableOnlyWhileConstrained) {
  WINDOW* g = MakeGesture("constrained=\"0\"");
  Select({g});
  const char* ids[4] = {"minx", "maxx", "miny", "maxy"};
  auto field = [&](int32_t i) { return Control(g, kBehavior, Id(ids[i])); };
  // The inspector enables every control of the page it built; a boundary
  // field still refuses input and shows itself disabled.
  for (int32_t i = 0; i < 4; ++i) {
    WINDOW* f = field(i);
    ASSERT_NE(nullptr, f);
    const int32_t actions = Actions();
    Click(f);
    TypeKeys(f, "5");
    EXPECT_FALSE(Window_IsEnabled(f)) << ids[i];
    EXPECT_EQ(actions, Actions());
  }
  EXPECT_TRUE(Window_IsEnabled(Control(g, kBehavior, PropertyId("acce"))));
  Check(Control(g, kBehavior, PropertyId("cons")), true);
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(Window_IsEnabled(field(i))) << ids[i];
  // Real keys: the field takes the number and writes it when Enter ends the edit.
  Click(field(1));
  TypeKeys(field(1), "7.5");
  EXPECT_NE(std::string::npos, LastDo().find("boundaries=\"0,7.5,0,1\"")) << LastDo();
  EXPECT_EQ("7.50", Text(field(1)));
  Check(Control(g, kBehavior, PropertyId("cons")), false);
  for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(Window_IsEnabled(field(i))) << ids[i];
  // Re-selected: built anew, enabled by the inspector, disabled by the rule.
  doc.clearSelection();
  Inspector_rebuild();
  Select({g});
  for (int32_t i = 0; i < 4; ++i) {
    Click(field(i));
    EXPECT_FALSE(Window_IsEnabled(field(i))) << ids[i];
  }
}

TEST_F(GestureTest, TransparentAndColour) {
  WINDOW* g = MakeGesture();
  Select({g});
  WINDOW* transparent = Control(g, kProperties, PropertyId("qtra"));
  ASSERT_NE(nullptr, transparent);
  EXPECT_FALSE(Checkbox_IsChecked(transparent));
  const uint32_t flags = Window_GetFlags(g);
  const std::string before = Saved();
  Check(transparent, true);
  EXPECT_NE(std::string::npos, LastDo().find("state=\"" + std::to_string((flags | 0x4) & 0xFF) + "\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("state=\"" + std::to_string(flags & 0xFF) + "\"")) << LastUndo();
  EXPECT_TRUE(Window_IsTransparent(g));
  EXPECT_TRUE(Checkbox_IsChecked(transparent));
  Undo();
  EXPECT_EQ(before, Saved());
  EXPECT_FALSE(Checkbox_IsChecked(transparent));

  WINDOW* swatch = Control(g, kProperties, PropertyId("rgb0"));
  ASSERT_NE(nullptr, swatch);
  EXPECT_EQ(uint32_t(G(g)->color), RGBColor_GetColour(swatch));
  const int32_t actions = Actions();
  DragColour(swatch, 0x112233);
  EXPECT_EQ(0x112233u, G(g)->drawColor);
  EXPECT_EQ(actions, Actions());
  CancelColour(swatch);
  EXPECT_EQ(uint32_t(G(g)->color), G(g)->drawColor);
  DragColour(swatch, 0x445566);
  EndColour(swatch);
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_NE(std::string::npos, LastDo().find("color=\"" + std::to_string(0x445566) + "\"")) << LastDo();
  EXPECT_EQ(0x445566, G(g)->color);
  EXPECT_EQ(0x445566u, RGBColor_GetColour(Control(g, kProperties, PropertyId("rgb0"))));
  // A swatch that goes while a colour is dragged puts the stored colour back.
  DragColour(Control(g, kProperties, PropertyId("rgb0")), 0x778899);
  EXPECT_EQ(0x778899u, G(g)->drawColor);
  doc.clearSelection();
  Inspector_rebuild();
  EXPECT_EQ(0x445566u, G(g)->drawColor);
}

TEST_F(GestureTest, TwoGesturesEditedAtOnce) {
  WINDOW* a = MakeGesture("constrained=\"1\" boundaries=\"0,1,0,1\"");
  WINDOW* b = Make("Gesture", "h", "constrained=\"1\" boundaries=\"-1,2,-3,4\"", 200, 10, 160, 60);
  ASSERT_NE(nullptr, b);
  Select({a, b}, 0);
  const std::string before = Saved();
  Commit(Control(a, kBehavior, PropertyId("maxy")), "0.5");
  EXPECT_EQ(2, Count(LastDo(), "<WINDOW class=\"Gesture\""));
  EXPECT_EQ("0.000000,1.000000,0.000000,0.500000", Attr(a, "boundaries"));
  EXPECT_EQ("-1.000000,2.000000,-3.000000,0.500000", Attr(b, "boundaries"));
  Undo();
  EXPECT_EQ(before, Saved());
}

TEST_F(GestureTest, ParseNumber) {
  struct Case {
    const char* text;
    int32_t ok;
    double value;
  };
  const Case cases[] = {{"1", 1, 1.0},     {"-1.5", 1, -1.5}, {"+2", 1, 2.0},      {".5", 1, 0.5},
                        {"3.", 1, 3.0},    {"3e2", 1, 300.0}, {"3e", 1, 3.0},      {"\t 7x", 1, 7.0},
                        {"1e999", 1, DBL_MAX}, {"-1e999", 1, -DBL_MAX}, {"1e-999", 1, 0.0}, {"", 0, 0.0},
                        {"-", 0, 0.0},     {"+", 0, 0.0},     {"abc", 0, 0.0},     {".", 0, 0.0},
                        {"-.e1", 0, 0.0},  {"nan", 0, 0.0},   {"inf", 0, 0.0}};
  for (const Case& c : cases) {
    double v = 12345.0;
    EXPECT_EQ(c.ok, GesturePanel_ParseNumber(c.text, &v)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.value, v) << c.text;
    }
  }
  double v = 0;
  EXPECT_EQ(0, GesturePanel_ParseNumber(nullptr, &v));
}

}  // namespace
