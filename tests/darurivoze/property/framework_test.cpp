// The page framework: how pages are reached, built and refreshed, the help
// texts, the shared helpers and the three change callbacks, and the faults
// of the framework (live stored values, escaped names, resource lists
// refilled, numbers that are no numbers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/orvexproperty/property_testing.h"
#include "darurivoze/property/property_helper.h"
#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "widgets/fader.h"
#include "widgets/help_texts.h"

using namespace proptest;

namespace {

class FrameworkTest : public PropertyTest {
 protected:
  static std::string Hint(WINDOW* w) { return w ? std::string(w->hint.c_str()) : std::string("<none>"); }
  static std::vector<std::string> Items(WINDOW* combo) {
    std::vector<std::string> out;
    for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
      dstring t(256);
      ComboItem_GetText(i, &t);
      out.push_back(edtest::Str(t));
    }
    return out;
  }
  static std::string Selected(WINDOW* combo) {
    COMBOITEM* i = Combo_GetSelectedItem(combo);
    if (!i) return "<none>";
    dstring t(256);
    ComboItem_GetText(i, &t);
    return edtest::Str(t);
  }
};

// The 79 texts as the pages list them (byte 6 and byte 2 colour the rest).
const char* const kHelp[PROPERTY_HELP_COUNT] = {
    "Display object name", "Divide object in equal steps", "Number of steps in the grid",
    "Number of steps in the X axis of the grid", "Number of steps in the Y axis of the grid",
    "Display button's outline", "New cursor spawns new ball", "New cursor takes control of oldest ball",
    "New cursor takes control of closest ball", "Display ball indices", "Display switches indices",
    "Display pad indices", "Numeric expression to be displayed above object",
    "Text to be appended to displayed value", "Displayed decimals in value", "Color of the object",
    "Color of the object in On state", "Color of the object in Off state",
    "On : Cursors control the object until raised", "Off : Cursors are lost after leaving the object",
    "Skip new cursors", "Average position of cursors", "Forget old cursors", "Ignore cursors outside of fader cap",
    "New cursor takes control of oldest ball", "New cursor takes control of closest ball",
    "Instant jump to new value", "Interpolate towards new value", "Oscillate around cursors",
    "Attraction force imposed by cursors \x06(0..1)", "X position of attractors \x06(0..1)",
    "Y position of attractors \x06(0..1)", "Physics only : Tension of string \x06(0..1)",
    "Physics only : Position of equilibrium state \x06(0..1)",
    "Physics only : Position of minimum equilibrium state \x06(0..1)",
    "Physics only : Position of maximum equilibrium state \x06(0..1)",
    "Mass-Spring only : Friction of the environment \x06(0..1)", "Mass-Spring only : Speed multiplier \x06(-5..5)",
    "Attack duration in seconds", "Decay duration in seconds", "Sustain level \x06(0..1)",
    "Release duration in seconds", "Hold envelope state if not null", "Hold X axis position if not null",
    "Hold Y axis position if not null", "Cursor drags min and max if not null",
    "Knob controlled by polar coordinates of cursors", "Knob controlled by vertical coordinates of cursors",
    "Display single value by highlighting portion of leds", "Value to be represented by leds",
    "Balls in the object \x06(1..10)", "Sliders in the object \x06(1..64)",
    "\x06On : \x02"
    "Balls follow the envelope settings\n\x06Off : \x02"
    "Balls live forever",
    "Brightness of the object \x06(-2..2)", "Number of rows in the object", "Number of columns in the object",
    "Allow contiguous switch activation from cursor move", "Restrict enable switches count to 1",
    "See-through object", "Midi input to listen for control surface messages", "Emulate control surface LCD screen",
    "Display timecode", "Display current control surface assignement mode", "Color of the top display line",
    "LCD display only : Color of the bottom display line", "Background color", "Foreground color",
    "Emulate string physics", "Horizontal left-to-right MultiSlider", "Horizontal left-to-right Range",
    "Hide contained objects in Project Browser", "Display X and Y expressions as points in 2D area",
    "Select button decoration in Off state", "Select button decoration in On state", "Set button text in On state",
    "Set button text in Off state", "Button behaves as a Switch", "Button behaves as a Pad", "Set text alignment",
};

TEST(PropertyHelp, SeventyNineTextsVerbatimThenNull) {
  for (int32_t i = 0; i < PROPERTY_HELP_COUNT; ++i) {
    EXPECT_STREQ(kHelp[i], PropertyHelp(i)) << i;
    EXPECT_STREQ(WidgetHelp_Text(i), PropertyHelp(i)) << "the widgets' table, entry " << i;
  }
  EXPECT_STREQ("", PropertyHelp(PROPERTY_HELP_COUNT));
  EXPECT_STREQ("", PropertyHelp(-1));
  EXPECT_STREQ("", PropertyHelp(79));
  EXPECT_STREQ("Set font size (8pt - 24pt)", PropertyPanel_FontSizeTooltip());
  EXPECT_EQ(PropertyPanel_FontSizeTooltip(), PropertyPanel_FontSizeTooltip()) << "formatted once";
}

TEST_F(FrameworkTest, EveryWidgetKindReachesItsPages) {
  for (int32_t i = 0; i < Editor_WidgetKindCount(); ++i) {
    OrvexObject* kind = Editor_WidgetKind(i);
    ASSERT_NE(nullptr, kind);
    SCOPED_TRACE(kind->className.c_str());
    ASSERT_NE(nullptr, kind->panels);
    const PropertyKind* pages = PropertyKinds_Find(kind->panels);
    ASSERT_NE(nullptr, pages);
    EXPECT_NE(nullptr, pages->behavior);
    EXPECT_NE(nullptr, pages->properties);
  }
  EXPECT_EQ(nullptr, PropertyKinds_Find("NoSuchKind"));
  EXPECT_EQ(0, PropertyKinds_FillPanel(nullptr, "NoSuchKind", 1, nullptr, nullptr, 1));
}

// Each bound attribute exists in its widget class with a compatible kind
// and range; each bound variable is declared. Classes that share a panel
// set (StepSwitch and StepNote) satisfy a binding when one of them has it.
std::string BindingProblem(WINDOW* w, const PropertyBind& b) {
  const char* name = b.name ? b.name : "";
  switch (b.kind) {
    case PBIND_FLAG:
    case PBIND_INTEGER:
    case PBIND_COLOUR: {
      if (std::string(name) == "send") return "";  // the object's own word
      ATTRIBUTE* a = Object_FindAttribute(w, name);
      if (!a) return "no attribute";
      if (a->kind != ATTRIBUTE_INTS) return "not integers";
      if (int32_t(a->valueCount) < b.count || b.index >= b.count) return "value count";
      if (b.kind == PBIND_INTEGER && (a->minimum.i > b.minimum || a->maximum.i < b.maximum)) return "range";
      return "";
    }
    case PBIND_FLOAT: {
      ATTRIBUTE* a = Object_FindAttribute(w, name);
      return a && a->kind == ATTRIBUTE_FLOATS ? "" : "no float attribute";
    }
    case PBIND_TEXT:
    case PBIND_RESOURCE: {
      ATTRIBUTE* a = Object_FindAttribute(w, name);
      return a && a->kind == ATTRIBUTE_TEXT ? "" : "no text attribute";
    }
    case PBIND_VARIABLE:
      return PropertyPanel_FindVariable(w, name) ? "" : "no variable";
    default:
      return "";
  }
}

TEST_F(FrameworkTest, EveryBindingMatchesItsWidgetClass) {
  int32_t made = 0;
  for (int32_t k = 0; k < PropertyKinds_Count(); ++k) {
    const PropertyKind* kind = PropertyKinds_At(k);
    SCOPED_TRACE(kind->panels);
    std::vector<WINDOW*> widgets;
    for (int32_t i = 0; i < Editor_WidgetKindCount(); ++i) {
      OrvexObject* o = Editor_WidgetKind(i);
      if (!o->panels || std::string(o->panels) != kind->panels) continue;
      WINDOW* w = Make(o->className.c_str(), ("w" + std::to_string(made)).c_str(), "", 10 + made, 10);
      ++made;
      ASSERT_NE(nullptr, w) << o->className.c_str();
      widgets.push_back(w);
    }
    ASSERT_FALSE(widgets.empty());
    for (const PropertyPage* page : {kind->behaviorTable, kind->propertiesTable}) {
      ASSERT_NE(nullptr, page);
      for (int32_t r = 0; r < page->rowCount; ++r) {
        for (int32_t c = 0; c < page->rows[r].cellCount; ++c) {
          const PropertyBind& b = page->rows[r].cells[c].bind;
          std::string problems;
          bool met = false;
          for (WINDOW* w : widgets) {
            const std::string p = BindingProblem(w, b);
            if (p.empty()) met = true;
            else problems += std::string(w->windowClass->text.c_str()) + ": " + p + "; ";
          }
          EXPECT_TRUE(met) << (b.name ? b.name : "") << ": " << problems;
        }
      }
    }
  }
}

TEST_F(FrameworkTest, RowsAreAsHighAsTheLineAndTheLabelColumnAsTheWidestLabel) {
  WINDOW* f = Make("Fader", "f");
  Select({f});
  int32_t W = 0, H = 0;
  PropertyPanel_Metrics(&Fader_BehaviorTable, &W, &H);
  {
    svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(12);
    EXPECT_EQ(svPomelBridge::FontMetrics_MeasureLargest(
                  metrics, {"Grid XXXX", "Cursor Mode", "Physics", "Attraction", "Friction", "Speed"})
                  .width,
              W);
    EXPECT_EQ(svPomelBridge::FontMetrics_LineHeight(metrics) + 8, H);
  }
  WINDOW* page = Page(f, kBehavior);
  ASSERT_NE(nullptr, page);
  int32_t x, y, cw, ch;
  Window_GetScrollInfo(page, &x, &y, &cw, &ch);
  EXPECT_EQ(7 * H + 6 * 5 + 16, ch) << "seven rows, their gaps and the margins";
  EXPECT_EQ(ch, Window_GetHeight(page)) << "the page is as high as its content";
  WINDOW* speed = Window_FindById(page, PropertyId("qspe"));
  ASSERT_NE(nullptr, speed);
  Rect pr, sr;
  Window_GetScreenRect(page, &pr);
  Window_GetScreenRect(speed, &sr);
  EXPECT_EQ(H, sr.height) << "the last row is whole";
  EXPECT_EQ(pr.y + ch - 8, sr.y + sr.height) << "8 below the last row";
  // The grid row: "Grid" checkbox W wide, the field the rest; every row H high.
  WINDOW* grid = Window_FindById(page, PropertyId("qgro"));
  ASSERT_NE(nullptr, grid);
  EXPECT_EQ(W, Window_GetWidth(grid));
  EXPECT_EQ(H, Window_GetHeight(Window_GetParent(grid)));
  WINDOW* physics = Window_FindById(page, PropertyId("qphy"));
  ASSERT_NE(nullptr, physics);
  EXPECT_EQ(H, Window_GetHeight(physics));
  EXPECT_EQ(W + 8, physics->rect.x) << "after the label and the row's gap";
  // The colour swatch of the Properties page is square.
  WINDOW* swatch = Control(f, kProperties, PropertyId("rgb0"));
  ASSERT_NE(nullptr, swatch);
  EXPECT_EQ(H, Window_GetHeight(swatch));
  EXPECT_EQ(H, Window_GetWidth(swatch));
}

TEST_F(FrameworkTest, EmptyAndPlacedPages) {
  WINDOW* c = Make("Canvas", "c");
  WINDOW* k = Make("Container", "k", "", 80, 10, 100, 100);
  Select({c});
  int32_t x, y, cw, ch;
  Window_GetScrollInfo(Page(c, kProperties), &x, &y, &cw, &ch);
  EXPECT_EQ(16, ch) << "the Canvas's Properties page: an empty builder";
  Select({k});
  WINDOW* behavior = Page(k, kBehavior);
  ASSERT_NE(nullptr, behavior);
  EXPECT_EQ(nullptr, behavior->first) << "the Container's Behavior page creates nothing";
  // A page function called with create 0 on a host without rows creates
  // nothing and answers 1.
  WINDOW* host = Window_Create("FRAME", "", WindowLayout_Of(0, 0, 200, 200), nullptr, 0, WindowCreatedCallback());
  EXPECT_EQ(1, Fader_UpdateBehaviorPanel(host, Editor_ItemOf(c), 0));
  EXPECT_EQ(1, Container_UpdatePropertiesPanel(host, Editor_ItemOf(k), 0));
  EXPECT_EQ(nullptr, host->first);
  Window_Destroy(host);
}

TEST_F(FrameworkTest, TabBarCheckboxShowsOnlyForTabbedContainers) {
  WINDOW* k = Make("Container", "k", "tabbar=\"1\"", 80, 10, 100, 100);
  Select({k});
  WINDOW* tabb = Control(k, kProperties, PropertyId("tabb"));
  ASSERT_NE(nullptr, tabb);
  EXPECT_FALSE(Window_IsVisible(tabb));
  k->flags |= 0x1000;  // the container now holds tabs
  Refresh();
  EXPECT_TRUE(Window_IsVisible(tabb));
  EXPECT_TRUE(Checkbox_IsChecked(tabb));
  k->flags &= ~0x1000u;
}

TEST_F(FrameworkTest, LockKeepsTheOtherSendBits) {
  WINDOW* k = Make("Container", "k", "", 80, 10, 100, 100);
  Object_From(k)->objectFlags |= 0x1;
  Select({k});
  WINDOW* lock = Control(k, kProperties, PropertyId("lock"));
  ASSERT_NE(nullptr, lock);
  EXPECT_FALSE(Checkbox_IsChecked(lock));
  EXPECT_STREQ(PropertyHelp(70), lock->hint.c_str());
  const uint32_t before = Object_From(k)->objectFlags & 0xFF;
  Check(lock, true);
  EXPECT_NE(std::string::npos, LastDo().find("send=\"" + std::to_string(before | 0x80) + "\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("send=\"" + std::to_string(before) + "\"")) << LastUndo();
  EXPECT_EQ(before | 0x80, Object_From(k)->objectFlags & 0xFF);
  EXPECT_TRUE(Checkbox_IsChecked(Control(k, kProperties, PropertyId("lock"))));
}

TEST_F(FrameworkTest, TransparentOnTwoContainersIsOneActionOfTwoStates) {
  WINDOW* a = Make("Container", "a", "", 10, 10, 100, 100);
  WINDOW* b = Make("Container", "b", "", 200, 10, 100, 100);
  b->flags |= 0x10;  // b has an alignment bit of its own
  Select({a, b});
  const uint32_t fa = a->flags & 0xFF, fb = b->flags & 0xFF;
  const int32_t actions = Actions();
  Check(Control(a, kProperties, PropertyId("qtra")), true);
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_EQ(2, Count(LastDo(), "state="));
  EXPECT_NE(std::string::npos, LastDo().find("text=\"a\" state=\"" + std::to_string(fa | 4) + "\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastDo().find("text=\"b\" state=\"" + std::to_string(fb | 4) + "\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("text=\"b\" state=\"" + std::to_string(fb) + "\"")) << LastUndo();
  EXPECT_TRUE(a->flags & 0x4);
  EXPECT_TRUE(b->flags & 0x10);
  EXPECT_TRUE(Checkbox_IsChecked(Control(b, kProperties, PropertyId("qtra"))));
}

TEST_F(FrameworkTest, AlignmentComboShowsAndWritesTheNineAnchors) {
  WINDOW* b = Make("CustomButton", "b");
  b->flags = (b->flags & ~0xF0u) | 0x50 | 0x4;
  Select({b});
  WINDOW* combo = Control(b, kProperties, PROPERTY_ALIGNMENT_ID);
  ASSERT_NE(nullptr, combo);
  EXPECT_EQ((std::vector<std::string>{"Top Left", "Top", "Top Right", "Left", "Center", "Right", "Bottom Left",
                                      "Bottom", "Bottom Right"}),
            Items(combo));
  EXPECT_EQ("Top Left", Selected(combo));
  EXPECT_STREQ("Set text alignment", combo->hint.c_str());
  const uint32_t low = b->flags & 0x0F;
  Choose(combo, 0xF0);
  EXPECT_NE(std::string::npos, LastDo().find("state=\"" + std::to_string(0xF0 | low) + "\"")) << LastDo();
  EXPECT_EQ(0xF0u | low, b->flags & 0xFF);
  EXPECT_EQ("Center", Selected(Control(b, kProperties, PROPERTY_ALIGNMENT_ID)));
}

TEST_F(FrameworkTest, ChoiceTooltipsFollowTheState) {
  WINDOW* f = Make("Fader", "f", "capture=\"1\" cursor=\"1\" physic=\"0\"");
  Select({f});
  WINDOW* cap = Control(f, kBehavior, PropertyId("qcap"));
  EXPECT_EQ("On : Cursors control the object until raised", Hint(cap));
  EXPECT_EQ("Average position of cursors", Hint(Control(f, kBehavior, PropertyId("qcur"))));
  EXPECT_EQ("Instant jump to new value", Hint(Control(f, kBehavior, PropertyId("qphy"))));
  Check(cap, false);
  EXPECT_EQ("Off : Cursors are lost after leaving the object", Hint(Control(f, kBehavior, PropertyId("qcap"))));
  // "Relative" has no text: the tooltip stays.
  Choose(Control(f, kBehavior, PropertyId("qcur")), 4);
  EXPECT_NE(std::string::npos, LastDo().find("cursor=\"4\""));
  EXPECT_EQ("Average position of cursors", Hint(Control(f, kBehavior, PropertyId("qcur"))));
  WINDOW* b = Make("Breakpoint", "b", "physic=\"2\"", 100, 10);
  Select({b});
  EXPECT_EQ("Oscillate around cursors", Hint(Control(b, kBehavior, PropertyId("qphy"))));
  Choose(Control(b, kBehavior, PropertyId("qphy")), 3);
  EXPECT_EQ("Oscillate around cursors", Hint(Control(b, kBehavior, PropertyId("qphy"))));
  WINDOW* cb = Make("CustomButton", "cb", "behavior=\"1\"", 200, 10);
  Select({cb});
  EXPECT_EQ("Button behaves as a Pad", Hint(Control(cb, kBehavior, PropertyId("beha"))));
}

TEST_F(FrameworkTest, ExpressionFieldsRecolourWhileTypingAndWriteTrimmedTextAtTheEnd) {
  WINDOW* f = Make("Fader", "f");
  Select({f});
  WINDOW* field = Control(f, kBehavior, PropertyId("qatr"));
  ASSERT_NE(nullptr, field);
  EXPECT_EQ("attraction", std::string(static_cast<RuntimeExpression*>(Inspector_getBindingData(field))->name.c_str()));
  EXPECT_EQ(intptr_t(FourCC("exp ")), Inspector_getBindingTag(field));
  const int32_t actions = Actions();
  Keystroke(field, "1+");
  EXPECT_EQ(0x7F2C2Cu, field->colour) << "the error colour while typing";
  Keystroke(field, "0.5");
  EXPECT_EQ(0x18187Eu, field->colour) << "a constant";
  EXPECT_EQ(actions, Actions()) << "typing writes nothing";
  Type(field, " \t 0.5 *\tx");
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_NE(std::string::npos, LastDo().find("name=\"attraction=0.5 *x\"")) << LastDo();
  EXPECT_EQ("0.5 *x", Expression(f, "attraction"));
  // A text that does not compile is still written when the edit ends.
  Type(Control(f, kBehavior, PropertyId("qatr")), "1+");
  EXPECT_EQ(actions + 2, Actions());
  EXPECT_NE(std::string::npos, LastDo().find("name=\"attraction=1+\"")) << LastDo();
  EXPECT_EQ(0x7F2C2Cu, Control(f, kBehavior, PropertyId("qatr"))->colour);
  TEXTFIELDWINDOW* t = Control_As<TEXTFIELDWINDOW>(Control(f, kBehavior, PropertyId("qatr")), TEXTFIELD_TAG);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(0x807070u, t->background);
}

// A field bound with the name-field binding alone and filled apart edits
// the variable as the pages' own expression fields do.
TEST_F(FrameworkTest, ANameFieldBoundAloneEditsItsVariable) {
  WINDOW* f = Make("Fader", "f");
  Select({f});
  WINDOW* page = Page(f, kBehavior);
  ASSERT_NE(nullptr, page);
  struct Case {
    const char* variable;
    const char* typed;
    const char* written;
  };
  const Case cases[] = {{"attraction", "0.25", "name=\"attraction=0.25\""},
                        {"value", "x*2", "name=\"value=x*2\""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.variable);
    RuntimeExpression* variable = PropertyPanel_FindVariable(f, k.variable);
    ASSERT_NE(nullptr, variable);
    WINDOW* field =
        Window_Create("TEXTFIELD", "", WindowLayout_Of(0, 0, 100, 20), page, 0x7E57, WindowCreatedCallback());
    ASSERT_NE(nullptr, field);
    const uint64_t serial = Window_GetSerial(field);
    PropertyPanel_BindNameField(field, variable);
    EXPECT_EQ(intptr_t(FourCC("exp ")), Inspector_getBindingTag(field));
    EXPECT_EQ(variable, Inspector_getBindingData(field));
    EXPECT_STREQ("", TextField_GetText(field)) << "binding alone fills nothing";
    PropertyPanel_FillExpressionField(field, variable);
    EXPECT_EQ(std::string(variable->expression.c_str()), TextField_GetText(field));
    const int32_t actions = Actions();
    Type(field, k.typed);
    ASSERT_EQ(actions + 1, Actions());
    EXPECT_NE(std::string::npos, LastDo().find(k.written)) << LastDo();
    EXPECT_EQ(k.typed, Expression(f, k.variable));
    if (Window_IsAlive(field, serial)) Window_Destroy(field);
  }
  PropertyPanel_BindNameField(nullptr, PropertyPanel_FindVariable(f, "value"));  // no field: nothing happens
}

TEST_F(FrameworkTest, TextFieldsThatHoldNoNumberKeepTheOldValue) {
  WINDOW* f = Make("Fader", "f", "precision=\"5\" grid_steps=\"7\"");
  WINDOW* b = Make("Breakpoint", "b", "nbr=\"12\" grid_steps=\"3,4\"", 100, 10);
  struct Case {
    WINDOW* w;
    int32_t panel;
    const char* id;
    const char* typed;
    const char* attribute;
    const char* value;
  };
  const Case cases[] = {
      {f, kProperties, "qprc", "", "precision", "5"},
      {f, kProperties, "qprc", "abc", "precision", "5"},
      {f, kProperties, "qprc", "-", "precision", "5"},
      {f, kProperties, "qprc", "0xA", "precision", "9"},
      {f, kProperties, "qprc", "9999999999999999999999999999999999999999", "precision", "9"},
      {f, kProperties, "qprc", "-9999999999999999999999999999999999999999", "precision", "0"},
      {f, kBehavior, "qgrv", "-", "grid_steps", "7"},
      {b, kProperties, "qnbr", "-", "nbr", "12"},
      {b, kProperties, "qnbr", " 20 ", "nbr", "20"},
      {b, kBehavior, "qgrw", "x", "grid_steps", "3,4"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.id) + " <" + k.typed + ">");
    Select({k.w});
    Type(Control(k.w, k.panel,
                 (uint32_t(uint8_t(k.id[0])) << 24) | (uint32_t(uint8_t(k.id[1])) << 16) |
                     (uint32_t(uint8_t(k.id[2])) << 8) | uint32_t(uint8_t(k.id[3]))),
         k.typed);
    EXPECT_EQ(k.value, Attr(k.w, k.attribute));
  }
}

TEST_F(FrameworkTest, FontSizeIsWrittenWhenItsEditEndsNotPerKeystroke) {
  WINDOW* b = Make("CustomButton", "b", "font=\"tahoma,12,0\"");
  Select({b});
  WINDOW* field = Control(b, kProperties, PROPERTY_FONT_SIZE_ID);
  ASSERT_NE(nullptr, field);
  EXPECT_STREQ("Set font size (8pt - 24pt)", field->hint.c_str());
  const int32_t actions = Actions();
  Keystroke(field, "1");
  Keystroke(field, "16");
  EXPECT_EQ(actions, Actions());
  Type(field, "16");
  EXPECT_EQ(actions + 1, Actions());
  EXPECT_NE(std::string::npos, LastDo().find(",16,")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find(",12,")) << LastUndo();
}

// The stored state a change writes as UNDO is the one the last action left,
// for every kind of binding (texts, numbers, words, colours, expressions).
TEST_F(FrameworkTest, SecondEditsRecordTheStateTheFirstLeft) {
  WINDOW* f = Make("Fader", "f", "unit=\"Hz\" precision=\"1\" color=\"5\"");
  Select({f});
  Type(Control(f, kProperties, PropertyId("quni")), "dB");
  Type(Control(f, kProperties, PropertyId("quni")), "ms");
  EXPECT_NE(std::string::npos, LastUndo().find("unit=\"dB\"")) << LastUndo();
  Type(Control(f, kProperties, PropertyId("qprc")), "2");
  Type(Control(f, kProperties, PropertyId("qprc")), "x");
  EXPECT_NE(std::string::npos, LastDo().find("precision=\"2\"")) << "no number keeps the value now stored";
  DragColour(Control(f, kProperties, PropertyId("rgb0")), 6);
  EndColour(Control(f, kProperties, PropertyId("rgb0")));
  DragColour(Control(f, kProperties, PropertyId("rgb0")), 7);
  EndColour(Control(f, kProperties, PropertyId("rgb0")));
  EXPECT_NE(std::string::npos, LastUndo().find("color=\"6\"")) << LastUndo();
  Type(Control(f, kBehavior, PropertyId("qatr")), "0.1");
  Type(Control(f, kBehavior, PropertyId("qatr")), "0.2");
  EXPECT_NE(std::string::npos, LastUndo().find("name=\"attraction=0.1\"")) << LastUndo();
  Undo();
  EXPECT_EQ("0.1", Expression(f, "attraction"));
}

// The label column is measured from the captions standing in it (a check
// box in the column too); captions of rows across the page do not count,
// and a page's minimum only widens it.
constexpr PropertyRow kColumnRows[] = {
    Row_Checkbox(PropertyId("qwid"), "A caption across the whole page", Bind_Flag("capture", 1)),
    Row_Labelled("Style", Cell_Field(PropertyId("qsty"), Bind_Integer("style", 0, 2))),
    Row_CheckLabelled(Cell_Checkbox(PropertyId("qgro"), "Grid steps", Bind_Flag("grid", 1)),
                      Cell_Field(PropertyId("qgrv"), Bind_Integer("grid_steps", 1, 33))),
};

TEST_F(FrameworkTest, LabelColumnIsTheWidestCaptionInItAndAtLeastThePageMinimum) {
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(12);
  const int32_t grid = svPomelBridge::FontMetrics_MeasureLargest(metrics, {"Grid steps"}).width;
  ASSERT_GT(grid, svPomelBridge::FontMetrics_MeasureLargest(metrics, {"Style"}).width);
  struct Case {
    int32_t minimum, expected;
  };
  for (const Case& c : {Case{0, grid}, Case{grid - 10, grid}, Case{grid + 40, grid + 40}}) {
    const PropertyPage page = Page_Of(kColumnRows).withLabelWidthAtLeast(c.minimum);
    int32_t w = -1;
    PropertyPanel_Metrics(&page, &w, nullptr);
    EXPECT_EQ(c.expected, w) << "minimum " << c.minimum;
  }
  constexpr PropertyRow kNoColumn[] = {Row_Checkbox(PropertyId("qwid"), "Across", Bind_Flag("capture", 1))};
  int32_t w = -1;
  const PropertyPage none = Page_Of(kNoColumn);
  PropertyPanel_Metrics(&none, &w, nullptr);
  EXPECT_EQ(0, w) << "no cell stands in the column";
}

int32_t StyleIsZero(WINDOW* w) { return PropertyPanel_GetInt(w, "style") == 0; }
int32_t StyleAboveZero(WINDOW* w) { return PropertyPanel_GetInt(w, "style") > 0; }
constexpr PropertyChoice kStyles[] = {{"Standard", 0}, {"Bitmap", 1}, {"Colored Bitmap", 2}};
constexpr PropertyRow kShownRows[] = {
    Row_Checkbox(PropertyId("qlab"), "Label", Bind_Flag("label", 1)).visibleWhen(StyleIsZero),
    Row_Resource("Bitmap Off", PropertyId("biof"), "bitmap_off").named("BitmapOffRow").visibleWhen(StyleAboveZero),
    Row_Labelled("Style", Cell_Combo(PropertyId("styl"), Bind_Integer("style", 0, 2), kStyles)),
};
const PropertyPage kShownPage = Page_Of(kShownRows);
int32_t ShownPanel(void*, const char*, int32_t behavior, WINDOW* host, EditorItem* item, int32_t create) {
  return behavior ? 1 : PropertyPanel_Run(&kShownPage, host, item, create);
}

TEST_F(FrameworkTest, RowsShownOrHiddenAsAWholeFollowTheWidget) {
  Editor_ObjectServices().fillPanel = ShownPanel;
  WINDOW* l = Make("Leds", "l", "style=\"0\"");
  Select({l});
  WINDOW* label = Control(l, kProperties, PropertyId("qlab"));
  WINDOW* row = Window_FindById(Page(l, kProperties), Editor_hashName("BitmapOffRow"));
  ASSERT_NE(nullptr, label);
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(Window_GetParent(Control(l, kProperties, PropertyId("biof"))), row);
  EXPECT_TRUE(Window_IsVisible(label));
  EXPECT_FALSE(Window_IsVisible(row));
  WINDOW* style = Control(l, kProperties, PropertyId("styl"));
  Rect before;
  Window_GetScreenRect(Window_GetParent(style), &before);
  Choose(style, 1);
  EXPECT_FALSE(Window_IsVisible(label));
  EXPECT_TRUE(Window_IsVisible(row));
  Rect after;
  Window_GetScreenRect(Window_GetParent(style), &after);
  EXPECT_EQ(before.y, after.y) << "one row hidden, one shown: the style row stays";
  Choose(Control(l, kProperties, PropertyId("styl")), 0);
  EXPECT_TRUE(Window_IsVisible(label));
  EXPECT_FALSE(Window_IsVisible(row));
}

}  // namespace
