// The SignalScope's pages: the three expressions without tooltips; label,
// X-Y mode, transparency (the window's state) and colour.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class ScopePagesTest : public WidgetPagesTest {};

TEST_F(ScopePagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base = "label=\"0\" mode=\"0\"";
  RunEdits({
      {"SignalScope", base, kBehavior, "qx  ", kType, "sin(t)", 0, "name=\"x=sin(t)\"", "name=\"x", "$x", "sin(t)"},
      {"SignalScope", base, kBehavior, "qy  ", kType, "0.5", 0, "name=\"y=0.5\"", "name=\"y", "$y", "0.5"},
      {"SignalScope", base, kBehavior, "qtim", kType, "2", 0, "name=\"timebase=2\"", "name=\"timebase", "$timebase",
       "2"},
      {"SignalScope", base, kProperties, "qlab", kCheck, "", 0, "label=\"1\"", "label=\"0\"", "label", "1"},
      {"SignalScope", base, kProperties, "qmxy", kCheck, "", 0, "mode=\"1\"", "mode=\"0\"", "mode", "1"},
  });
}

TEST_F(ScopePagesTest, BindingsMatchTheClass) { CheckBindings(Make("SignalScope", "s")); }

TEST_F(ScopePagesTest, TransparentWritesTheWindowStateAndBehaviorFieldsHaveNoTooltips) {
  WINDOW* s = Make("SignalScope", "s");
  Select({s});
  for (const char* id : {"qx  ", "qy  ", "qtim"}) EXPECT_EQ("", Hint(Ctl(s, kBehavior, id))) << id;
  const uint32_t flags = s->flags & 0xFF;
  const bool transparent = (flags & 0x4) != 0;
  Check(Ctl(s, kProperties, "qtra"), !transparent);
  const uint32_t next = transparent ? (flags & ~0x4u) : (flags | 0x4u);
  EXPECT_NE(std::string::npos, LastDo().find("state=\"" + std::to_string(next) + "\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("state=\"" + std::to_string(flags) + "\"")) << LastUndo();
  EXPECT_EQ(!transparent, Checkbox_IsChecked(Ctl(s, kProperties, "qtra")) != 0);
  Undo();
  EXPECT_EQ(flags, s->flags & 0xFF);
  EXPECT_EQ(transparent, Checkbox_IsChecked(Ctl(s, kProperties, "qtra")) != 0);
}

}  // namespace
