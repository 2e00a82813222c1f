// Class registration with an image missing, the classes' create and delete
// procedures on the runtime's budget, and the process step's allocations in
// steady state. Runs in its own process: the classes keep
// their images for the program's life.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/builtin_images.h"
#include "platform/memory.h"
#include "runtime/runtime.h"
#include "widgets/canvas.h"
#include "widgets/fader.h"
#include "widgets/gesture.h"
#include "widgets/image.h"
#include "widgets/knob.h"
#include "widgets/ringarea.h"
#include "widgets/stepsequencer.h"
#include "widgets/widget_testing.h"
#include "alloc_count.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

Bitmap* WithoutBall(void*, const char* name) {
  if (std::strncmp(name, "object/area_button", 18) == 0 && !std::strchr(name + 18, '_')) return nullptr;
  return BuiltinImage_Find(name);
}

class RegistrationTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetImageSeam seam;
    seam.find = WithoutBall;
    Widget_SetImageSeam(&seam);
    WidgetTest::SetUp();
  }
  void TearDown() override {
    WidgetTest::TearDown();
    Widget_SetImageSeam(nullptr);
  }
};

TEST_F(RegistrationTest, AMissingImageUnregistersOnlyItsClass) {
  EXPECT_FALSE(RingArea_IsRegistered());
  EXPECT_EQ(nullptr, Make("RingArea", "r", 0, 0, 128, 128));
  EXPECT_TRUE(Fader_IsRegistered());
  EXPECT_TRUE(Knob_IsRegistered());
  EXPECT_NE(nullptr, Make("Fader", "f", 0, 0, 48, 200));
  EXPECT_NE(nullptr, Make("Knob", "k", 100, 0, 64, 64));
}

// Each class's create procedure makes a record of its class charged to the
// runtime of the window it is made in, null once that budget is spent; the
// delete procedure gives the block back.
TEST_F(RegistrationTest, CreateAndDeleteProceduresUseTheRuntimeBudget) {
  struct Case {
    const char* className;
    WINDOW* (*create)(WINDOW*);
    void (*destroy)(WINDOW*);
  };
  const Case cases[] = {
      {"Fader", Fader_Create, Fader_Delete},
      {"Canvas", Canvas_Create, Canvas_Delete},
      {"Gesture", Gesture_Create, Gesture_Delete},
      {"Image", Image_Create, Image_Delete},
      {"StepSwitch", StepSwitch_Create, StepSequencer_Delete},
      {"StepNote", StepNote_Create, StepSequencer_Delete},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.className);
    const int64_t before = runtime_->budget.used;
    WINDOW* record = k.create(page_);
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ(k.className, record->text.c_str());
    EXPECT_GT(runtime_->budget.used, before) << "charged to the page's runtime";
    k.destroy(record);
    EXPECT_EQ(before, runtime_->budget.used) << "given back";
    const uint64_t limit = runtime_->budget.limit;
    runtime_->budget.limit = uint64_t(runtime_->budget.used);
    EXPECT_EQ(nullptr, k.create(page_)) << "a spent budget makes nothing";
    runtime_->budget.limit = limit;
  }
}

TEST_F(RegistrationTest, TheProcessStepAllocatesNothingOverSixHundredFrames) {
  for (int i = 0; i < 6; i++) {
    WINDOW* w = Make(i % 2 ? "Knob" : "Fader", i % 2 ? "k" : "f", 10 + i * 80, 10, i % 2 ? 64 : 48, i % 2 ? 64 : 200);
    ASSERT_NE(nullptr, w);
    SetInt(w, "physic", PHYSIC_MASS_SPRING);
    if (i < 2) SetInt(w, "label", 1);
  }
  WINDOW* first = page_->first;
  ASSERT_NE(nullptr, first);
  PointerRecord* held = Down(first->rect.x + 20, first->rect.y + 150);
  if (!wtest::AllocationCount::Available()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
  Frames(5);
  wtest::AllocationCount count;
  Frames(600);
  count.Stop();
  EXPECT_EQ(0, count.allocations());
  EXPECT_EQ(count.blocksBefore(), count.blocksAfter());
  Up(held);
}

TEST_F(RegistrationTest, ValueTextsThatChangeEveryFrameAllocateNothing) {
  // Faders and knobs with both texts on whose values move every frame, so
  // each value text is formatted again and handed to its label each time:
  // the faders are dragged by a finger, the knobs show the time.
  std::vector<WINDOW*> widgets;
  std::vector<PointerRecord*> fingers;
  for (int i = 0; i < 4; i++) {
    const bool knob = i % 2 == 1;
    WINDOW* w = Make(knob ? "Knob" : "Fader", knob ? "k" : "f", 10 + i * 80, 10, knob ? 64 : 48, knob ? 64 : 240);
    ASSERT_NE(nullptr, w);
    SetInt(w, "label", 1);
    SetInt(w, "value", 1);
    SetInt(w, "physic", i < 2 ? PHYSIC_NONE : PHYSIC_MASS_SPRING);
    if (knob) {
      ASSERT_EQ(1, RuntimeExpression::setExpression(Var(w, "value"), "time"));
    } else {
      fingers.push_back(Down(w->rect.x + 24, w->rect.y + 120));
    }
    widgets.push_back(w);
  }
  auto frame = [&](int i) {
    for (size_t k = 0; k < fingers.size(); k++) Move(fingers[k], widgets[k * 2]->rect.x + 24, 60 + (i % 140));
    Frames(1);
  };
  for (int i = 0; i < 5; i++) frame(i);
  auto faderText = [&]() { return svPomelBridge::LabelView_GetText(static_cast<FADER*>(widgets[0])->valueLabel); };
  auto knobText = [&]() { return svPomelBridge::LabelView_GetText(static_cast<KNOB*>(widgets[1])->valueLabel); };
  const std::string faderBefore = faderText(), knobBefore = knobText();
  if (!wtest::AllocationCount::Available()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
  wtest::AllocationCount count;
  for (int i = 5; i < 605; i++) frame(i);
  count.Stop();
  EXPECT_EQ(0, count.allocations());
  EXPECT_EQ(count.blocksBefore(), count.blocksAfter());
  // The texts did change.
  EXPECT_NE(faderBefore, faderText());
  EXPECT_NE(knobBefore, knobText());
  for (PointerRecord* f : fingers) Up(f);
}

}  // namespace
