// STACK layout and message passing, STATIC texts, borders and pixels, and
// PROGRESS bars with their percentage numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "controls/button.h"
#include "controls/controls_helper.h"
#include "controls/stack.h"
#include "controls/static_text.h"
#include "window/xml_window.h"

using namespace ctltest;

namespace {

class StackTest : public ControlTest {
 protected:
  WINDOW* Child(WINDOW* stack, uint32_t id) { return Make("STATIC", "", 0, 0, 10, 10, id, stack); }
};

TEST_F(StackTest, FixedAndStretchEntriesShareTheLength) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> entries;  // mode, amount
    std::vector<std::pair<int32_t, int32_t>> placed;   // y, height
  };
  const Case cases[] = {
      {"fixed 20, stretch 1 and 2", {{0, 20}, {1, 1}, {1, 2}}, {{0, 20}, {25, 23}, {53, 47}}},
      {"fixed larger than the stack", {{0, 80}, {1, 1}, {0, 40}}, {{0, 80}, {85, 0}, {90, 40}}},
      {"all weights 0", {{1, 0}, {1, 0}}, {{0, 0}, {5, 0}}},
      {"remainder to the last", {{1, 1}, {1, 1}, {1, 1}}, {{0, 30}, {35, 30}, {70, 30}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* stack = Make("STACK", "", 0, 0, 60, 100, 1);
    Stack_SetSpacing(stack, 5);
    std::vector<WINDOW*> children;
    for (auto [mode, amount] : k.entries) {
      WINDOW* c = Child(stack, uint32_t(children.size() + 10));
      children.push_back(c);
      if (mode == 0) {
        Stack_AddFixed(stack, c, amount);
      } else {
        Stack_AddFlex(stack, c, amount);
      }
    }
    for (size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(0, children[i]->rect.x);
      EXPECT_EQ(60, children[i]->rect.width);
      EXPECT_EQ(k.placed[i].first, children[i]->rect.y) << i;
      EXPECT_EQ(k.placed[i].second, children[i]->rect.height) << i;
    }
    Window_Destroy(stack);
  }
}

TEST_F(StackTest, HiddenChildrenAndEmptyNestedStacksTakeNoRoom) {
  WINDOW* stack = Make("STACK", "", 0, 0, 100, 60, 1);
  Stack_SetOrientation(stack, STACK_HORIZONTAL);
  Stack_SetSpacing(stack, 5);
  WINDOW* a = Child(stack, 10);
  WINDOW* nested = Make("STACK", "", 0, 0, 10, 10, 11, stack);
  WINDOW* inner = Child(nested, 12);
  Stack_AddFixed(nested, inner, 10);
  WINDOW* b = Child(stack, 13);
  Stack_AddFixed(stack, a, 20);
  Stack_AddFixed(stack, nested, 30);
  Stack_AddFlex(stack, b, 1);
  EXPECT_EQ(60, b->rect.x);
  EXPECT_EQ(40, b->rect.width);
  EXPECT_EQ(60, a->rect.height);
  EXPECT_EQ(20 + 30 + 2 * 5, Stack_GetMinimumLength(stack));
  Window_Show(inner, 0, 0);
  Window_SetRect(stack, 0, 0, 100, 60, 0);
  Window_SendMessage(stack, MSG_SIZE, 0, 0, 0);
  EXPECT_EQ(25, b->rect.x) << "the nested stack with nothing showing is skipped";
  EXPECT_EQ(75, b->rect.width);
  EXPECT_EQ(20 + 5, Stack_GetMinimumLength(stack));
  Window_Show(inner, 1, 0);
  Window_SendMessage(stack, MSG_SIZE, 0, 0, 0);
  EXPECT_EQ(60, b->rect.x) << "showing it again restores the arrangement";
  // A destroyed child's entry goes at the next pass; a removed child keeps
  // its window.
  Window_Destroy(a);
  Window_SendMessage(stack, MSG_SIZE, 0, 0, 0);
  EXPECT_EQ(35, b->rect.x);
  EXPECT_EQ(b, Stack_Remove(stack, b));
  EXPECT_TRUE(Window_IsValid(b));
  EXPECT_EQ(nullptr, Stack_Remove(stack, b));
  EXPECT_EQ(nullptr, Stack_Remove(stack, nullptr));
}

TEST_F(StackTest, NotificationsPassThroughNestedStacks) {
  WINDOW* outer = Make("STACK", "", 0, 0, 100, 100, 1);
  WINDOW* inner = Make("STACK", "", 0, 0, 100, 100, 2, outer);
  Stack_AddFlex(outer, inner, 1);
  WINDOW* button = Make("BUTTON", "OK", 0, 0, 50, 20, 42, inner);
  Stack_AddFixed(inner, button, 20);
  EXPECT_TRUE(Window_GetFlags(outer) & WF_TRANSPARENT);
  EXPECT_TRUE(Window_GetFlags(outer) & WF_NOFOCUS);
  ClearNotes();
  PointerRecord* mouse = Press(10, 10);
  Release(mouse);
  ASSERT_EQ(1u, NotesOf(MSG_BUTTON_PUSHED).size());
  EXPECT_EQ(42, NotesOf(MSG_BUTTON_PUSHED)[0].a);
  EXPECT_EQ(parent_, NotesOf(MSG_BUTTON_PUSHED)[0].parent);
  // The parent's answer comes back through the stacks.
  SetParentBehaviour([](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t { return m == MSG_USER ? 77 : 0; });
  EXPECT_EQ(77, Window_SendMessage(inner, MSG_USER, 1, 2, 3));
  EXPECT_EQ(0, Stack_SetSpacing(button, 3)) << "not a stack";
  EXPECT_EQ(0, Stack_GetSpacing(button));
  EXPECT_EQ(8, Stack_GetSpacing(outer)) << "the default spacing";
}

TEST_F(StackTest, StaticTextsBreakAndReportTheShownText) {
  WINDOW* label = Make("STATIC", "alpha beta gamma delta", 0, 0, 40, 60, 3);
  STATICWINDOW* s = static_cast<STATICWINDOW*>(label);
  EXPECT_STREQ("alpha beta gamma delta", s->setText.c_str());
  EXPECT_NE(std::string(s->shown.c_str()), std::string(s->setText.c_str())) << "broken into lines";
  EXPECT_NE(nullptr, std::strchr(s->shown.c_str(), '\n'));
  cstring<256> out;
  string* answer = Window_GetText(label, &out);
  EXPECT_STREQ(s->shown.c_str(), answer->c_str());
  EXPECT_STREQ(s->shown.c_str(), out.c_str());
  Window_SetText(label, "one");
  EXPECT_STREQ("one", s->shown.c_str());
  EXPECT_EQ(0xD0u, Window_GetFlags(label) & 0xF0);
  EXPECT_TRUE(Window_GetFlags(label) & WF_NOFOCUS);
  EXPECT_EQ(0x515151u, s->background);
  EXPECT_EQ(0x242C2Cu, s->border);
  Static_SetStyle(label, STATIC_STYLE_BORDER);
  Static_UpdateLabel(label);
  svPomelBridge::IntRect frame = s->label.bounds();
  EXPECT_EQ(4, frame.x);
  EXPECT_EQ(2, frame.y);
  EXPECT_EQ(32, frame.width);
  EXPECT_EQ(56, frame.height);
}

TEST_F(StackTest, StaticPaintsBackgroundAndBorder) {
  WINDOW* label = Make("STATIC", "", 0, 0, 8, 6, 3);
  Static_SetStyle(label, STATIC_STYLE_BORDER);
  Static_SetColors(label, 0x00007F, 0x7F0000);
  std::vector<uint32_t> p = Paint(label, 8, 6);
  auto at = [&](int x, int y) { return p[size_t(y) * 8 + size_t(x)] & 0xFFFFFFu; };
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(0xFE0000u, at(x, 0)) << x;
    EXPECT_EQ(0xFE0000u, at(x, 5)) << x;
  }
  for (int y = 1; y < 5; ++y) {
    EXPECT_EQ(0xFE0000u, at(0, y));
    EXPECT_EQ(0xFE0000u, at(7, y));
    for (int x = 1; x < 7; ++x) EXPECT_EQ(0x0000FEu, at(x, y));
  }
}

TEST_F(StackTest, ProgressFillsToTheClampedValueAndCountsFromTheRawOne) {
  struct Case {
    float value;
    int32_t filledColumns;  // of the 10 inner columns
  };
  const Case cases[] = {{0.5f, 5}, {1.5f, 10}, {-0.2f, 0}, {0.0f, 0}};
  WINDOW* bar = Make("PROGRESS", "", 0, 0, 12, 6, 3);
  Progress_SetStyle(bar, 0);  // no percentage text: pixels only
  Progress_SetColors(bar, 0x007F00, 0x00007F);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    Progress_SetValue(bar, k.value);
    EXPECT_EQ(k.value, Progress_GetValue(bar));
    std::vector<uint32_t> p = Paint(bar, 12, 6);
    auto at = [&](int x, int y) { return p[size_t(y) * 12 + size_t(x)] & 0xFFFFFFu; };
    EXPECT_EQ(0x808080u, at(0, 0)) << "outline";
    for (int x = 1; x <= 10; ++x) {
      EXPECT_EQ(x <= k.filledColumns ? 0x00FE00u : 0x0000FEu, at(x, 3)) << x;
    }
  }
  PROGRESSWINDOW* pr = static_cast<PROGRESSWINDOW*>(bar);
  EXPECT_STREQ("%d%%", pr->format.c_str());
  EXPECT_EQ(100, pr->formatScale);
  EXPECT_EQ(0xB0u, Window_GetFlags(bar) & 0xF0);
}

TEST_F(StackTest, ProgressPercentTextAndStyleAttribute) {
  WINDOW* bar = Make("PROGRESS", "Upload", 0, 0, 100, 20, 3);
  PROGRESSWINDOW* pr = static_cast<PROGRESSWINDOW*>(bar);
  Progress_SetValue(bar, 1.5f);
  Paint(bar, 100, 20);
  EXPECT_EQ("150%", svPomelBridge::LabelView_GetText(pr->percent));
  Progress_SetValue(bar, -0.2f);
  Paint(bar, 100, 20);
  EXPECT_EQ("-19%", svPomelBridge::LabelView_GetText(pr->percent)) << "(100 * -0.2 + 0.5) truncated";
  Progress_SetFormat(bar, "%s %n", 10);
  Paint(bar, 100, 20);
  EXPECT_EQ("-1", svPomelBridge::LabelView_GetText(pr->percent)) << "a format that is not one integer is not used";
  cstring<256> xml;
  xml.set("<WINDOW class=\"PROGRESS\" text=\"Upload\" id=\"3\" style=\"16777215\"/>");
  ASSERT_EQ(1, Window_LoadXmlText(parent_, &xml, nullptr, nullptr, nullptr, 0, 0, 0));
  EXPECT_EQ(0xFFFFFFu, pr->style);
  dstring out;
  Window_SendMessage(bar, MSG_XML_WRITE, reinterpret_cast<intptr_t>(&out), 0, 0);
  EXPECT_STREQ(" style=\"16777215\"", out.c_str());
}

}  // namespace
