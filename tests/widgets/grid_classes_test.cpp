// The seven classes of the grid, slider and area widgets together: each
// registers and reads and writes its attributes in project texts, and
// their process steps allocate nothing in steady state. Runs in its own
// process: the allocation hook is process-wide.
#include <string>

#include "platform/memory.h"
#include "widgets/widget_testing.h"
#include "window/xml_window.h"
#include "widgets/breakpoint.h"
#include "widgets/leds.h"
#include "widgets/multiball.h"
#include "widgets/multislider.h"
#include "widgets/pads.h"
#include "widgets/range.h"
#include "widgets/switches.h"
#include "alloc_count.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

class GridClassesTest : public WidgetTest {
 protected:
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

TEST_F(GridClassesTest, EveryClassRegistersAndReadsAndWritesItsAttributes) {
  EXPECT_TRUE(Pads_IsRegistered());
  EXPECT_TRUE(Switches_IsRegistered());
  EXPECT_TRUE(Leds_IsRegistered());
  EXPECT_TRUE(MultiSlider_IsRegistered());
  EXPECT_TRUE(Range_IsRegistered());
  EXPECT_TRUE(Breakpoint_IsRegistered());
  EXPECT_TRUE(Multiball_IsRegistered());
  struct Case {
    const char* element;
    const char* written;  // attributes in name order, after the object's own
  } cases[] = {
      {"<WINDOW class=\"Pads\" text=\"P\" x=\"0\" y=\"0\" width=\"100\" height=\"50\" column=\"4\" row=\"2\""
       " color=\"1,2\" bitmap_on=\"on\" style=\"2\"/>",
       " bitmap_off=\"\" bitmap_on=\"on\" capture=\"1\" color=\"1,2\" column=\"4\" label=\"0\" multicolor=\"0\""
       " multilabel=\"0\" row=\"2\" style=\"2\""},
      {"<WINDOW class=\"Switches\" text=\"S\" x=\"0\" y=\"0\" width=\"100\" height=\"50\" radio=\"1\" paint=\"1\"/>",
       " bitmap_off=\"\" bitmap_on=\"\" capture=\"1\" color=\"865343,1596013\" column=\"1\" label=\"0\""
       " multicolor=\"0\" multilabel=\"0\" paint=\"1\" radio=\"1\" row=\"1\" style=\"0\""},
      {"<WINDOW class=\"Leds\" text=\"L\" x=\"0\" y=\"0\" width=\"100\" height=\"50\" bargraph=\"1\" column=\"8\"/>",
       " bargraph=\"1\" bitmap_off=\"\" bitmap_on=\"\" color=\"865343,1596013\" column=\"8\" label=\"0\""
       " multicolor=\"0\" row=\"1\" style=\"0\""},
      {"<WINDOW class=\"MultiSlider\" text=\"M\" x=\"0\" y=\"0\" width=\"100\" height=\"150\" nbr=\"16\""
       " bipolar=\"1\"/>",
       " bipolar=\"1\" capture=\"1\" color=\"1596013\" gradient=\"1\" grid=\"0\" grid_steps=\"1\" horizontal=\"0\""
       " label=\"0\" multicolor=\"0\" nbr=\"16\" physic=\"0\""},
      {"<WINDOW class=\"Range\" text=\"R\" x=\"0\" y=\"0\" width=\"40\" height=\"150\" physic=\"1\"/>",
       " capture=\"1\" color=\"1596013\" grid=\"0\" grid_steps=\"1\" horizontal=\"0\" label=\"0\" physic=\"1\""},
      {"<WINDOW class=\"Breakpoint\" text=\"B\" x=\"0\" y=\"0\" width=\"150\" height=\"150\" nbr=\"5\""
       " grid_steps=\"3,4\" zoom=\"2\"/>",
       " color=\"865343,1596013\" coordinates=\"0\" editable=\"0\" free=\"0\" grid=\"0\" grid_steps=\"3,4\""
       " label=\"0\" nbr=\"5\" physic=\"1\" zoom=\"2"},
      {"<WINDOW class=\"Multiball\" text=\"B\" x=\"0\" y=\"0\" width=\"150\" height=\"150\" nbr=\"4\""
       " cursor=\"3\" ephemere=\"1\"/>",
       " bitmap=\"\" capture=\"1\" color=\"1596013\" cursor=\"3\" ephemere=\"1\" grid=\"0\" grid_steps=\"1,1\""
       " label=\"0\" multicolor=\"0\" multilabel=\"0\" nbr=\"4\" physic=\"1\" polyphony=\"0\" style=\"0\""},
  };
  for (const Case& k : cases) {
    WINDOW* w = Load(k.element);
    ASSERT_NE(nullptr, w) << k.element;
    const std::string text = Write(w);
    EXPECT_NE(std::string::npos, text.find(k.written)) << text;
    EXPECT_EQ(std::string::npos, text.find("colors=")) << "accessors stay out of project texts";
  }
  // The attribute change reached the variables.
  WINDOW* pads = page_->first;
  ASSERT_NE(nullptr, pads);
  EXPECT_EQ(8, Var(pads, "x")->capacity());
}

TEST_F(GridClassesTest, TheProcessStepsAllocateNothingOverSixHundredFrames) {
  const char* classes[] = {"Pads", "Switches", "Leds", "MultiSlider", "Range", "Breakpoint", "Multiball"};
  int32_t x = 0;
  for (const char* cls : classes) {
    WINDOW* w = Make(cls, "w", x, 10, 80, 150);
    ASSERT_NE(nullptr, w) << cls;
    x += 88;
  }
  SetInt(page_->first, "row", 4);
  std::vector<PointerRecord*> fingers;
  for (WINDOW* w = page_->first; w; w = w->next) {
    Rect s;
    Window_GetScreenRect(w, &s);
    fingers.push_back(Down(s.x + s.width / 3, s.y + s.height / 3));
  }
  Frames(5);
  if (!wtest::AllocationCount::Available()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
  wtest::AllocationCount count;
  Frames(600);
  count.Stop();
  EXPECT_EQ(0, count.allocations());
  EXPECT_EQ(count.blocksBefore(), count.blocksAfter());
  for (PointerRecord* f : fingers) Up(f);
}

}  // namespace
