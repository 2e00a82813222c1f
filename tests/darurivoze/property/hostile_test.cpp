// Hostile input into the pages' fields: texts with quotes, backslashes,
// commas, CR LF, tabs, bytes 0x80-0xFF, empty and over-long texts, and
// numbers that are no numbers. Each edit's DO text applies (redo), the
// values stay in range, Undo is exact and save-load-save is stable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"
#include "runtime/object.h"

using namespace proptest;

namespace {

class HostileTest : public PropertyTest {
 protected:
  // Applies one typed text; checks one action, the stored text (cut to the
  // attribute's capacity), exact undo and redo.
  void TypeText(WINDOW* w, int32_t panel, uint32_t id, const char* attribute, const std::string& text) {
    SCOPED_TRACE(attribute + std::string(" <") + text + ">");
    ATTRIBUTE* a = Object_FindAttribute(w, attribute);
    ASSERT_NE(nullptr, a);
    const size_t keep = size_t(a->capacity - 1);
    const std::string expected = text.substr(0, std::min(keep, text.size()));
    const std::string before = Saved();
    const int32_t actions = Actions();
    Type(Control(w, panel, id), text);
    ASSERT_EQ(actions + 1, Actions());
    EXPECT_EQ(expected, Attr(w, attribute));
    const std::string after = Saved();
    Undo();
    EXPECT_EQ(before, Saved());
    Redo();
    EXPECT_EQ(expected, Attr(w, attribute));
    EXPECT_EQ(after, Saved());
  }
};

std::vector<std::string> HostileTexts() {
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high += char(c);
  return {
      "",
      "quote\"inside",
      "\"",
      "back\\slash\\",
      "\\\"",
      "a,b,c",
      "line\r\nbreak",
      "tab\there",
      high.substr(0, 40),
      high.substr(40),
      std::string(300, 'x'),
      "end\\",
  };
}

TEST_F(HostileTest, TextsIntoTextAttributes) {
  WINDOW* f = Make("Fader", "f");
  WINDOW* b = Make("CustomButton", "b", "bitmap=\"0,0\"", 100, 10);
  for (const std::string& t : HostileTexts()) {
    Select({f});
    TypeText(f, kProperties, PropertyId("quni"), "unit", t);
    Select({b});
    TypeText(b, kProperties, PropertyId("laof"), "label_off", t);
    TypeText(b, kProperties, PropertyId("laon"), "label_on", t);
  }
  LoadProject(Saved());
  const std::string loaded = Saved();
  LoadProject(loaded);
  EXPECT_EQ(loaded, Saved()) << "save, load, save is stable";
}

TEST_F(HostileTest, TextsIntoExpressionFields) {
  WINDOW* f = Make("Fader", "f");
  Select({f});
  for (const std::string& t : HostileTexts()) {
    SCOPED_TRACE("<" + t + ">");
    const std::string before = Saved();
    const int32_t actions = Actions();
    Type(Control(f, kBehavior, PropertyId("qatr")), t);
    EXPECT_LE(Actions(), actions + 1);
    if (Actions() == actions + 1) {
      const std::string after = Saved();
      Undo();
      EXPECT_EQ(before, Saved());
      Redo();
      EXPECT_EQ(after, Saved());
    }
  }
  LoadProject(Saved());
  const std::string loaded = Saved();
  LoadProject(loaded);
  EXPECT_EQ(loaded, Saved());
}

TEST_F(HostileTest, NumbersStayInTheirRanges) {
  WINDOW* f = Make("Fader", "f", "precision=\"4\" grid_steps=\"5\"");
  WINDOW* b = Make("Breakpoint", "b", "nbr=\"10\" grid_steps=\"3,4\"", 100, 10);
  const std::vector<std::string> inputs = {"", "abc", "-", "0xA", std::string(40, '9'), "-" + std::string(40, '9'),
                                           "1e9", " 7", "0x", "--3", "+2", "3abc"};
  struct Field {
    WINDOW* w;
    int32_t panel;
    uint32_t id;
    const char* attribute;
    int32_t index, minimum, maximum;
  };
  const Field fields[] = {
      {f, kProperties, PropertyId("qprc"), "precision", 0, 0, 9},
      {f, kBehavior, PropertyId("qgrv"), "grid_steps", 0, 1, 33},
      {b, kProperties, PropertyId("qnbr"), "nbr", 0, 1, 64},
      {b, kBehavior, PropertyId("qgrv"), "grid_steps", 0, 1, 33},
      {b, kBehavior, PropertyId("qgrw"), "grid_steps", 1, 1, 33},
  };
  for (const Field& field : fields) {
    Select({field.w});
    for (const std::string& in : inputs) {
      SCOPED_TRACE(std::string(field.attribute) + " <" + in + ">");
      const std::string before = Saved();
      Type(Control(field.w, field.panel, field.id), in);
      const int32_t v = PropertyPanel_GetInt(field.w, field.attribute, field.index);
      EXPECT_GE(v, field.minimum);
      EXPECT_LE(v, field.maximum);
      Undo();
      EXPECT_EQ(before, Saved());
      Redo();
    }
  }
  // A lone "-" keeps the old value (it is no number).
  Select({b});
  const std::string steps = Attr(b, "grid_steps");
  Type(Control(b, kBehavior, PropertyId("qgrw")), "-");
  EXPECT_EQ(steps, Attr(b, "grid_steps"));
}

}  // namespace
