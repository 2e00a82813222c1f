// The Text widget's pages: the Behavior page is empty; the text area, font
// size, alignment, transparency, colour and brightness write as the page
// says; `content` keeps its exact bytes (quotes, backslashes, line breaks,
// tabs, bytes 0x80 to 0xFF) through the text area, the DO text, the widget
// and the saved project, at most 255 of them.
#include <gtest/gtest.h>

#include "controls/combo.h"
#include "controls/control.h"
#include "controls/textfield.h"
#include "darurivoze/property/widget_pages_helper.h"
#include "widgets/text.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class TextPagesTest : public WidgetPagesTest {
 protected:
  // Types into the text area and ends the edit as the area reports it.
  void TypeArea(WINDOW* area, const std::string& text) {
    ASSERT_NE(nullptr, area);
    TextArea_SetText(area, text.c_str());
    const std::string shown = TextArea_GetText(area);
    Control_Notify(area, MSG_CHANGE_END, reinterpret_cast<intptr_t>(shown.c_str()), 0);
  }
};

TEST_F(TextPagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base = "content=\"hello\"";
  RunEdits({
      {"Text", base, kProperties, "cntt", kType, "bye", 0, "content=\"bye\"", "content=\"hello\"", "content", "bye"},
      {"Text", base, kProperties, "32768", kChooseText, "Bottom Right", 0, "state=", "state=", nullptr, ""},
      {"Text", base, kProperties, "qtra", kCheck, "", 0, "state=", "state=", nullptr, ""},
      {"Text", base, kProperties, "ligh", kType, "0.5", 0, "name=\"light=0.5\"", "name=\"light", "$light", "0.5"},
      {"Text", base, kProperties, "16384", kType, "9", 0, ",9,", "<WINDOW", nullptr, ""},
  });
}

TEST_F(TextPagesTest, BindingsMatchTheClass) { CheckBindings(Make("Text", "t")); }

TEST_F(TextPagesTest, BehaviorPageIsEmpty) {
  WINDOW* t = Make("Text", "t");
  Select({t});
  WINDOW* page = Page(t, kBehavior);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(nullptr, page->first) << "no rows";
  EXPECT_EQ(0, page->contentHeight);
}

TEST_F(TextPagesTest, TextAreaIsFourRowsHighWithItsOwnFontSizeAndLimit) {
  WINDOW* t = Make("Text", "t");
  Select({t});
  WINDOW* area = Ctl(t, kProperties, "cntt");
  ASSERT_NE(nullptr, area);
  int32_t w = 0, h = 0;
  PropertyPanel_Metrics(&Text_PropertiesTable, &w, &h);
  EXPECT_EQ(4 * h, Window_GetHeight(area));
  EXPECT_EQ(h, Window_GetHeight(Ctl(t, kProperties, "ligh")));
  const std::string long256(256, 'a');
  TextArea_SetText(area, long256.c_str());
  EXPECT_EQ(255u, std::string(TextArea_GetText(area)).size()) << "at most 255 bytes";
  // Rows: 4H, five of H, six gaps, the margins.
  EXPECT_EQ(4 * h + 5 * h + 5 * 5 + 16, Page(t, kProperties)->contentHeight);
}

TEST_F(TextPagesTest, ContentKeepsItsBytesEverywhere) {
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high += char(c);
  const std::string texts[] = {
      "say \"hi\"",
      "back\\slash \\\" both",
      "two\nlines\r\nand\ttab",
      "<b>&amp; 'x'</b>",
      high,
      std::string(254, 'x') + "\"",
      std::string(255, 'y'),
  };
  int32_t n = 0;
  std::vector<std::string> saved;
  for (const std::string& text : texts) {
    SCOPED_TRACE(n);
    WINDOW* t = Make("Text", ("t" + std::to_string(++n)).c_str(), "content=\"old\"");
    ASSERT_NE(nullptr, t);
    Select({t});
    const std::string before = Saved();
    TypeArea(Ctl(t, kProperties, "cntt"), text);
    EXPECT_EQ(text, Attr(t, "content")) << "the widget holds the typed bytes";
    EXPECT_EQ(text, std::string(static_cast<TEXT*>(t)->content.c_str()));
    const std::string after = Saved();
    // The saved project reads back to the same bytes.
    Undo();
    EXPECT_EQ(before, Saved());
    EXPECT_EQ("old", Attr(t, "content"));
    Redo();
    EXPECT_EQ(text, Attr(t, "content"));
    EXPECT_EQ(after, Saved());
    Refresh();
    EXPECT_EQ(text, std::string(TextArea_GetText(Ctl(t, kProperties, "cntt")))) << "the area shows it again";
    saved.push_back(after);
  }
  // Each saved project, loaded again, gives the widget the same bytes.
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(i);
    LoadProject(saved[i]);
    WINDOW* page = Interface();
    WINDOW* loaded = nullptr;
    for (WINDOW* c = page ? page->first : nullptr; c; c = c->next) {
      if (std::string(c->text.c_str()) == "t" + std::to_string(i + 1)) loaded = c;
    }
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(texts[i], Attr(loaded, "content"));
  }
}

TEST_F(TextPagesTest, ContentOf256BytesKeeps255) {
  // 256 bytes: the area keeps 255, and so do the DO text and the widget.
  WINDOW* t = Make("Text", "long", "content=\"old\"");
  Select({t});
  TypeArea(Ctl(t, kProperties, "cntt"), std::string(256, 'z'));
  EXPECT_EQ(std::string(255, 'z'), Attr(t, "content"));
  EXPECT_NE(std::string::npos, LastDo().find("content=\"" + std::string(255, 'z') + "\""));
  EXPECT_EQ(std::string::npos, LastDo().find(std::string(256, 'z')));
}

TEST_F(TextPagesTest, AlignmentAndTransparencyWriteTheWindowState) {
  WINDOW* t = Make("Text", "t");
  Select({t});
  const uint32_t flags = t->flags & 0xFF;
  ChooseText(Ctl(t, kProperties, "32768"), "Bottom Right");
  const uint32_t expected = (flags & ~0xF0u) | 0xA0u;
  EXPECT_NE(std::string::npos, LastDo().find("state=\"" + std::to_string(expected) + "\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("state=\"" + std::to_string(flags) + "\"")) << LastUndo();
  EXPECT_EQ(0xA0u, t->flags & 0xF0);
  EXPECT_EQ("Bottom Right", Current(Ctl(t, kProperties, "32768")));
  const bool transparent = (t->flags & 0x4) != 0;
  Check(Ctl(t, kProperties, "qtra"), !transparent);
  EXPECT_EQ(!transparent, (t->flags & 0x4) != 0);
  EXPECT_EQ(0xA0u, t->flags & 0xF0) << "the alignment stays";
  Undo();
  EXPECT_EQ(transparent, (t->flags & 0x4) != 0);
  // Alignment bits 0: no item has the code; the selection stays.
  t->flags &= ~0xF0u;
  Refresh();
  EXPECT_EQ("Bottom Right", Current(Ctl(t, kProperties, "32768")));
}

}  // namespace
