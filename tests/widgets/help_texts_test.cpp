// The help texts: the bounded lookup, the shared entries and entry 52's two
// lines with their colour codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "widgets/help_texts.h"
#include "widgets/widget_testing.h"

namespace {

struct HelpRun {
  int32_t line, colour;
  std::string text;
};

void Collect(const WidgetHelpRun* r, void* user) {
  static_cast<std::vector<HelpRun>*>(user)->push_back({r->line, r->colour, std::string(r->text, size_t(r->length))});
}

TEST(HelpTexts, LookupIsBoundedAndSharedEntriesAreTheSame) {
  EXPECT_STREQ("Display object name", WidgetHelp_Text(0));
  EXPECT_STREQ("Set text alignment", WidgetHelp_Text(78));
  EXPECT_EQ(nullptr, WidgetHelp_Text(79));
  EXPECT_EQ(nullptr, WidgetHelp_Text(-1));
  EXPECT_EQ(nullptr, WidgetHelp_Text(1 << 30));
  EXPECT_EQ(WidgetHelp_Text(7), WidgetHelp_Text(24));
  EXPECT_EQ(WidgetHelp_Text(8), WidgetHelp_Text(25));
  for (int32_t i = 0; i < WIDGET_HELP_COUNT; i++) EXPECT_GT(std::strlen(WidgetHelp_Text(i)), 0u) << i;
  EXPECT_STREQ("Mass-Spring only : Speed multiplier \x06(-5..5)", WidgetHelp_Text(37));
}

TEST(HelpTexts, Entry52IsTwoLinesWithTheModeWordInColourSix) {
  std::vector<HelpRun> runs;
  EXPECT_EQ(4, WidgetHelp_Runs(52, Collect, &runs));
  ASSERT_EQ(4u, runs.size());
  const HelpRun expected[] = {{0, 6, "On : "}, {0, 2, "Balls follow the envelope settings"}, {1, 6, "Off : "},
                          {1, 2, "Balls live forever"}};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(expected[i].line, runs[i].line) << i;
    EXPECT_EQ(expected[i].colour, runs[i].colour) << i;
    EXPECT_EQ(expected[i].text, runs[i].text) << i;
  }
  runs.clear();
  EXPECT_EQ(2, WidgetHelp_Runs(29, Collect, &runs));
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ(0, runs[0].colour);
  EXPECT_EQ("(0..1)", runs[1].text);
  EXPECT_EQ(6, runs[1].colour);
  EXPECT_EQ(0, WidgetHelp_Runs(79, Collect, &runs));
}

}  // namespace
