// The process steps of the button, container, menu, scope, display and
// sequencer widgets allocate nothing in steady state, the StepNotes sending
// to a fake MIDI port included; and every class of the set registers. Runs
// in its own process: the allocation hook is process-wide.
#include <cstring>

#include "platform/memory.h"
#include "widgets/container.h"
#include "widgets/custombutton.h"
#include "widgets/image.h"
#include "widgets/monitor.h"
#include "widgets/orvexmenu.h"
#include "widgets/signalscope.h"
#include "widgets/stepsequencer.h"
#include "widgets/surfacelcd.h"
#include "widgets/text.h"
#include "widgets/widget_testing.h"
#include "alloc_count.h"
#include "widgets_helper.h"

namespace {

int64_t g_midi = 0;
int32_t CountMidi(void*, void*, const uint8_t*, int32_t, uint32_t, uint32_t) {
  g_midi++;
  return 1;
}

using wtest::WidgetTest;

class SteadyAllocTest : public WidgetTest {};

TEST_F(SteadyAllocTest, EveryClassRegistersAndNoProcessStepAllocates) {
  EXPECT_TRUE(Container_IsRegistered());
  EXPECT_TRUE(CustomButton_IsRegistered());
  EXPECT_TRUE(OrvexMenu_IsRegistered());
  EXPECT_TRUE(SignalScope_IsRegistered());
  EXPECT_TRUE(Image_IsRegistered());
  EXPECT_TRUE(Text_IsRegistered());
  EXPECT_TRUE(Monitor_IsRegistered());
  EXPECT_TRUE(SurfaceLCD_IsRegistered());
  for (int32_t t = 0; t < 3; t++) EXPECT_TRUE(StepSequencer_IsRegistered(t));

  static int port;
  runtime_->portTargets.driver.sendMidi = CountMidi;
  for (auto& t : runtime_->portTargets.midi) t.outputPort = &port;
  const char* classes[] = {"CustomButton", "OrvexMenu", "SignalScope", "Container", "Monitor",   "Text",
                           "Image",        "StepSwitch", "StepSlider", "StepNote", "SurfaceLCD"};
  int32_t i = 0;
  for (const char* cls : classes) {
    WINDOW* w = Make(cls, "w", 10 + (i % 4) * 150, 10 + (i / 4) * 120, 140, 100);
    ASSERT_NE(nullptr, w) << cls;
    i++;
  }
  for (int32_t k = 0; k < 16; k++) {
    WINDOW* w = Make("StepNote", "n", 10, 400, 384, 48);
    ASSERT_NE(nullptr, w);
    RuntimeExpression* x = Var(w, "x");
    for (int32_t j = 0; j < x->count(); j++) x->outputFloats()[j] = x->scriptFloats()[j] = 1.0f;
  }
  runtime_->clocks[0].setBpm(300.0f);
  runtime_->clocks[0].start();
  Frames(10);
  if (!wtest::AllocationCount::Available()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
  wtest::AllocationCount count;
  int64_t sent = g_midi;
  Frames(300);
  count.Stop();
  EXPECT_EQ(0, count.allocations());
  EXPECT_EQ(count.blocksBefore(), count.blocksAfter());
  EXPECT_GT(g_midi, sent) << "the sequencers played";
  for (auto& t : runtime_->portTargets.midi) t.outputPort = nullptr;
}

}  // namespace
