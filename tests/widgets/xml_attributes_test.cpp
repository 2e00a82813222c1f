// Widgets read their attributes from the elements of a project text and
// write them back: values, lists, texts with quotes and backslashes, the
// object's send word and own targets, ranges and what a second round keeps.
#include <cmath>
#include <string>

#include "window/xml_window.h"
#include "runtime/object.h"
#include "widgets/fader.h"
#include "widgets/gesture.h"
#include "widgets/knob.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

class XmlAttributesTest : public WidgetTest {
 protected:
  // Applies one element under the page and answers the window it made.
  WINDOW* Load(const std::string& element) {
    dstring text;
    text.set(element.c_str());
    WINDOW* before = page_->last;
    if (Window_LoadXmlText(page_, &text, nullptr, nullptr, nullptr, 0, 0, 0) != 1) return nullptr;
    return page_->last != before ? page_->last : nullptr;
  }
  static std::string Write(WINDOW* w) {
    dstring out;
    EXPECT_EQ(1, Window_WriteXml(w, &out, WXML_TREE, 0, 0));
    return out.c_str();
  }
};

TEST_F(XmlAttributesTest, FaderReadsItsAttributesAndWritesThemBackTheSame) {
  WINDOW* w = Load(
      "<WINDOW class=\"Fader\" text=\"F1\" x=\"10\" y=\"20\" width=\"60\" height=\"200\" send=\"129\""
      " osc_target=\"3\" midi_target=\"-3\" kbmouse_target=\"5\" color=\"16711680\" grid=\"1\" grid_steps=\"5\""
      " label=\"1\" value=\"1\" unit=\"d&quot;B\\\"x\\\\y\" precision=\"2\" capture=\"0\" cursor=\"2\""
      " physic=\"2\" zoom=\"2.5\"/>");
  ASSERT_NE(w, nullptr);
  FADER* f = static_cast<FADER*>(w);
  EXPECT_EQ(f->color, 0xFF0000);
  EXPECT_EQ(f->drawColor, 0xFF0000u) << "the attribute change reached the drawing colour";
  EXPECT_EQ(f->grid, 1);
  EXPECT_EQ(f->gridSteps, 5);
  EXPECT_EQ(f->label, 1);
  EXPECT_EQ(f->precision, 2);
  EXPECT_EQ(f->capture, 0);
  EXPECT_EQ(f->cursor, 2);
  EXPECT_EQ(f->physic, 2);
  EXPECT_FLOAT_EQ(f->viewZoom, 2.5f);
  EXPECT_STREQ(f->unit.c_str(), "d&quot;B\"x\\y");
  EXPECT_EQ(f->objectFlags & 0xFFu, 129u);
  EXPECT_EQ(f->oscTarget[0], 3);
  EXPECT_EQ(f->oscTarget[1], 3) << "the effective target follows the own one";
  EXPECT_EQ(f->midiTarget[0], -3);
  EXPECT_EQ(f->kbMouseTarget[0], 5);

  const std::string first = Write(w);
  EXPECT_NE(first.find(" unit=\"d&quot;B\\\"x\\\\y\""), std::string::npos) << first;
  EXPECT_NE(first.find(" send=\"129\" osc_target=\"3\" midi_target=\"-3\" kbmouse_target=\"5\""), std::string::npos)
      << first;
  // Class attributes in name order, script-only ones ("name", "rect") left out.
  const size_t capture = first.find(" capture=");
  const size_t zoom = first.find(" zoom=");
  ASSERT_NE(capture, std::string::npos);
  ASSERT_NE(zoom, std::string::npos);
  EXPECT_LT(capture, first.find(" color="));
  EXPECT_LT(first.find(" value="), zoom);
  EXPECT_EQ(first.find(" rect="), std::string::npos);

  // What was written reads back into the same element.
  Window_Destroy(w);
  WINDOW* again = Load(first);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Write(again), first);
}

TEST_F(XmlAttributesTest, ValuesAreClampedListsPartlyReadAndBadTextsIgnored) {
  struct Case {
    const char* attributes;
    int32_t color0, color1, type, mode, precision;
  };
  // Knob defaults: colours 0x0D343F and 0x185A6D, type 0, mode 1, precision 3.
  const Case cases[] = {
      {"color=\"1,2\" precision=\"99\"", 1, 2, 0, 1, 9},
      {"color=\"7\"", 7, 0x185A6D, 0, 1, 3},                   // a short list keeps the rest
      {"color=\"1,2,3,4\" precision=\"-5\"", 1, 2, 0, 1, 0},   // a long one is cut
      {"precision=\"4294967306\"", 0x0D343F, 0x185A6D, 0, 1, 9},  // saturates, never wraps
      {"precision=\"abc\" type=\"\"", 0x0D343F, 0x185A6D, 0, 1, 3},
      {"mode=\"3\"", 0x0D343F, 0x185A6D, 2, 1, 3},             // bit 1 becomes the endless type
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    std::string element = "<WINDOW class=\"Knob\" text=\"K" + std::to_string(n++) +
                          "\" x=\"0\" y=\"0\" width=\"80\" height=\"80\" " + c.attributes + "/>";
    WINDOW* w = Load(element);
    ASSERT_NE(w, nullptr);
    KNOB* k = static_cast<KNOB*>(w);
    EXPECT_EQ(k->color[0], c.color0);
    EXPECT_EQ(k->color[1], c.color1);
    EXPECT_EQ(k->type, c.type);
    EXPECT_EQ(k->mode, c.mode);
    EXPECT_EQ(k->precision, c.precision);
    Window_Destroy(w);
  }
}

TEST_F(XmlAttributesTest, FloatsKeepTheirValueAndNaNNeverReachesAField) {
  WINDOW* w = Load("<WINDOW class=\"Fader\" text=\"F\" width=\"60\" height=\"200\" zoom=\"nan\"/>");
  ASSERT_NE(w, nullptr);
  FADER* f = static_cast<FADER*>(w);
  EXPECT_FALSE(std::isnan(f->viewZoom));
  // A value that 6 digits do not hold survives a round trip exactly.
  f->viewZoom = 1.23456789f;
  const std::string text = Write(w);
  Window_Destroy(w);
  WINDOW* again = Load(text);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<FADER*>(again)->viewZoom, 1.23456789f) << text;
}

// Project readers take no exponent, so floats that "%g" would write with one
// (very large or very small) are written in plain decimals and read back.
TEST_F(XmlAttributesTest, FloatsWithoutExponentReadBackNearTheirValue) {
  const float cases[][4] = {{1e-5f, -2.5e-7f, 1e10f, -3.4028235e38f},
                            {123456789.0f, 0.0001f, 1e-30f, 3.4028235e38f}};
  for (const auto& b : cases) {
    WINDOW* w = Load("<WINDOW class=\"Gesture\" text=\"G\" width=\"60\" height=\"60\"/>");
    ASSERT_NE(w, nullptr);
    GESTURE* g = static_cast<GESTURE*>(w);
    for (int i = 0; i < 4; i++) g->boundaries[i] = b[i];
    const std::string text = Write(w);
    Window_Destroy(w);
    const size_t at = text.find("boundaries=\"");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string value = text.substr(at + 12, text.find('"', at + 12) - at - 12);
    EXPECT_EQ(value.find_first_of("eE"), std::string::npos) << value;
    WINDOW* again = Load(text);
    ASSERT_NE(again, nullptr);
    for (int i = 0; i < 4; i++) {
      const float got = static_cast<GESTURE*>(again)->boundaries[i];
      EXPECT_NEAR(got, b[i], std::fabs(b[i]) * 1e-5f) << value;
    }
    Window_Destroy(again);
  }
}

TEST(XmlAttributesCalls, NonObjectsAndMissingArgumentsAnswerZero) {
  WINDOW plain;
  dstring out;
  EXPECT_EQ(0, OBJECT::readXmlAttributes(&plain, nullptr, 1));
  EXPECT_EQ(0, OBJECT::writeXmlAttributes(&plain, &out));
  EXPECT_EQ(0, OBJECT::writeXmlAttributes(nullptr, &out));
  EXPECT_STREQ(out.c_str(), "");
}

}  // namespace
