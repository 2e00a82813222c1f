// The step sequencers on the injected clock with a fake MIDI port: exact
// bytes and time stamps of notes, legato and swing, stopping, negative and
// zero tempo, a drained event pool (every note-on keeps its note-off),
// deleting a sequencer with notes sounding, the steps cut during a paint
// stroke, the slider's swipe and grid, and golden pictures.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <map>
#include <vector>

#include "common/golden.h"
#include "platform/host/clock.h"
#include "widgets/stepsequencer.h"
#include "element_probe.h"
#include "widgets/widget_testing.h"

namespace {

using wtest::WidgetTest;

struct Sent {
  std::vector<uint8_t> bytes;
  int64_t stamp;
};
std::vector<Sent> g_sent;

int32_t RecordMidi(void*, void* port, const uint8_t* bytes, int32_t length, uint32_t low, uint32_t high) {
  (void)port;
  g_sent.push_back({std::vector<uint8_t>(bytes, bytes + length), int64_t((uint64_t(high) << 32) | low)});
  return 1;
}

class SequencerTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    g_sent.clear();
    runtime_->portTargets.driver.sendMidi = RecordMidi;
    static int port;
    for (auto& t : runtime_->portTargets.midi) t.outputPort = &port;
  }
  void TearDown() override {
    for (auto& t : runtime_->portTargets.midi) t.outputPort = nullptr;
    WidgetTest::TearDown();
  }
  STEPSEQUENCER* MakeSeq(const char* cls, int32_t x = 10, int32_t y = 10, int32_t w = 384, int32_t h = 48) {
    STEPSEQUENCER* s = static_cast<STEPSEQUENCER*>(Make(cls, "seq", x, y, w, h));
    EXPECT_NE(nullptr, s);
    return s;
  }
  // Steps on and off as a script would leave them (both value arrays).
  void SetSteps(STEPSEQUENCER* s, std::initializer_list<int32_t> on) {
    for (int32_t i = 0; i < s->stepsInUse; i++) SetStep(s, i, 0.0f);
    for (int32_t i : on) SetStep(s, i, 1.0f);
  }
  void SetStep(STEPSEQUENCER* s, int32_t i, float v) {
    Var(s, "x")->outputFloats()[i] = v;
    Var(s, "x")->scriptFloats()[i] = v;
  }
  // Starts clock 0 now; its start time.
  int64_t Start() {
    runtime_->clocks[0].start();
    return Clock_CounterMicroseconds();
  }
};

TEST_F(SequencerTest, RegistersTheThreeClassesAndStepsAtTheDivision) {
  for (int32_t t = 0; t < 3; t++) EXPECT_TRUE(StepSequencer_IsRegistered(t)) << t;
  EXPECT_EQ(StepSequencer_FreeEvents(), STEPSEQUENCER_POOL);
  STEPSEQUENCER* s = MakeSeq("StepSwitch");
  EXPECT_EQ(16, s->stepsInUse);
  EXPECT_EQ(16, Var(s, "x")->count());
  Start();
  std::vector<int32_t> seen;
  for (int32_t f = 0; f < 120; f++) {  // two seconds: 16 steps of 125 ms
    Frames(1);
    int32_t v = int32_t(Value(s, "step"));
    if (seen.empty() || seen.back() != v) seen.push_back(v);
  }
  ASSERT_GE(seen.size(), 16u);
  EXPECT_LE(seen.size(), 18u);
  for (size_t i = 1; i < seen.size(); i++) EXPECT_EQ((seen[i - 1] + 1) % 16, seen[i]) << i;
}

TEST_F(SequencerTest, NotesLeaveWithExactBytesAndStamps) {
  struct Case {
    const char* what;
    std::vector<int32_t> on;
    const char* legato;
    const char* swing;
    int32_t div;
    int32_t channel, pitch;
    std::vector<Sent> expected;  // stamps relative to the clock's start
  } cases[] = {
      {"length 0.5 at div 16: off half a division later", {0}, "0", "0", 16, 1, 60,
       {{{0x90, 60, 127}, 0}, {{0x90, 60, 0}, 62500}}},
      {"legato to the next step: 1.1 divisions", {0, 1}, "1", "0", 16, 1, 60,
       {{{0x90, 60, 127}, 0}, {{0x90, 60, 127}, 125000}, {{0x90, 60, 0}, 137500}, {{0x90, 60, 0}, 187500}}},
      // The note-off of an odd step is not delayed: a swung note is shorter.
      {"swing 0.5 delays the odd step by half a division", {1}, "0", "0.5", 16, 1, 60,
       {{{0x90, 60, 127}, 187500}, {{0x90, 60, 0}, 187500}}},
      {"no swing at div 12", {1}, "0", "0.5", 12, 1, 60, {{{0x90, 60, 127}, 166666}, {{0x90, 60, 0}, 249999}}},
      {"channel and pitch are clamped", {0}, "0", "0", 16, 17, 200,
       {{{0x9F, 127, 127}, 0}, {{0x9F, 127, 0}, 62500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    runtime_->clocks[0].stopAndReset();
    STEPSEQUENCER* s = MakeSeq("StepNote");
    SetInt(s, "div", c.div);
    SetSteps(s, {});
    RuntimeExpression::setExpression(Var(s, "legato"), c.legato);
    RuntimeExpression::setExpression(Var(s, "swing"), c.swing);
    RuntimeExpression::setExpression(Var(s, "channel"), std::to_string(c.channel).c_str());
    RuntimeExpression::setExpression(Var(s, "pitch"), std::to_string(c.pitch).c_str());
    Frames(1);  // the parameters take their values
    for (int32_t i : c.on) SetStep(s, i, 1.0f);
    g_sent.clear();
    int64_t t0 = Start();
    Frames(30);  // half a second: the notes of the first steps only
    std::vector<Sent> early;
    for (const Sent& m : g_sent)
      if (m.stamp - t0 < 250000 + 62500 + 1) early.push_back(m);
    ASSERT_EQ(c.expected.size(), early.size());
    for (size_t i = 0; i < early.size(); i++) {
      EXPECT_EQ(c.expected[i].bytes, early[i].bytes) << i;
      EXPECT_NEAR(double(c.expected[i].stamp), double(early[i].stamp - t0), 2.0) << i;
    }
    Window_Destroy(s);
  }
  EXPECT_EQ(STEPSEQUENCER_POOL, StepSequencer_FreeEvents());
}

TEST_F(SequencerTest, StoppingOrDeletingSendsThePendingNoteOffs) {
  STEPSEQUENCER* s = MakeSeq("StepNote");
  SetInt(s, "div", 1);  // four-beat notes
  SetSteps(s, {0});
  RuntimeExpression::setExpression(Var(s, "length"), "1");
  Start();
  Frames(2);
  ASSERT_EQ(1u, g_sent.size());
  EXPECT_EQ(127, StepSequencer_FreeEvents()) << "the note-on went back, the note-off waits";
  runtime_->clocks[0].stop();
  Frames(1);
  ASSERT_EQ(2u, g_sent.size());
  EXPECT_EQ((std::vector<uint8_t>{0x90, 60, 0}), g_sent[1].bytes);
  EXPECT_EQ(STEPSEQUENCER_POOL, StepSequencer_FreeEvents());
  // Deleting a sequencer with a note sounding ends the note.
  runtime_->clocks[0].start();
  Frames(1);
  size_t before = g_sent.size();
  ASSERT_LT(StepSequencer_FreeEvents(), STEPSEQUENCER_POOL);
  Window_Destroy(s);
  ASSERT_EQ(before + 1, g_sent.size());
  EXPECT_EQ(0, g_sent.back().bytes[2]);
  EXPECT_EQ(STEPSEQUENCER_POOL, StepSequencer_FreeEvents());
  EXPECT_EQ(nullptr, runtime_->clocks[0].watchers.first) << "the watcher left its clock";
}

TEST_F(SequencerTest, ZeroAndNegativeTempoStayInRange) {
  STEPSEQUENCER* s = MakeSeq("StepNote");
  SetSteps(s, {0, 3, 7});
  Start();
  runtime_->clocks[0].tempo = 0.0f;
  Frames(1);
  ASSERT_FALSE(g_sent.empty());
  for (const Sent& m : g_sent) EXPECT_EQ(s->horizon, m.stamp) << "a tempo of 0 stamps at the horizon";
  runtime_->clocks[0].tempo = -480.0f;  // runs backwards past beat 0
  for (int32_t f = 0; f < 60; f++) {
    Frames(1);
    float step = Value(s, "step");
    ASSERT_GE(step, 0.0f);
    ASSERT_LT(step, 16.0f);
  }
  runtime_->clocks[0].tempo = 120.0f;
  s->phaseOffset = 1000.0f;  // a phase offset past the clock's position
  Frames(5);
  EXPECT_GE(Value(s, "step"), 0.0f);
  EXPECT_LT(Value(s, "step"), 16.0f);
}

TEST_F(SequencerTest, ADrainedPoolNeverLeavesANoteWithoutItsNoteOff) {
  std::vector<STEPSEQUENCER*> all;
  for (int32_t i = 0; i < 6; i++) {
    STEPSEQUENCER* s = MakeSeq("StepNote", 10, 10 + 60 * i, 384, 48);
    SetInt(s, "div", 256);
    SetInt(s, "steps", 64);
    SetSteps(s, {});
    for (int32_t j = 0; j < 64; j++) SetStep(s, j, 1.0f);
    RuntimeExpression::setExpression(Var(s, "pitch"), std::to_string(40 + i).c_str());
    RuntimeExpression::setExpression(Var(s, "length"), "1");
    all.push_back(s);
  }
  Frames(1);
  Start();
  runtime_->clocks[0].tempo = 4000.0f;
  // Every frame each sequencer walks a whole round of 64 steps: 64 pairs of
  // records, while the others hold note-offs; the pool runs dry.
  for (int32_t f = 0; f < 20; f++) Frames(1);
  int32_t ons = 0;
  for (const Sent& m : g_sent) ons += m.bytes[2] != 0;
  EXPECT_GT(ons, 0);
  EXPECT_LT(ons, 6 * 64 * 20) << "some notes were skipped for want of records";
  runtime_->clocks[0].stop();
  Frames(1);
  std::map<int32_t, int32_t> sounding;
  for (const Sent& m : g_sent) {
    ASSERT_EQ(3u, m.bytes.size());
    sounding[m.bytes[1]] += m.bytes[2] ? 1 : -1;
  }
  for (auto& [pitch, n] : sounding) EXPECT_EQ(0, n) << "pitch " << pitch;
  EXPECT_EQ(STEPSEQUENCER_POOL, StepSequencer_FreeEvents());
}

TEST_F(SequencerTest, PaintStrokesAndStepsCutDuringOne) {
  STEPSEQUENCER* s = MakeSeq("StepSwitch", 10, 10, 384, 24);
  SetInt(s, "paint", 1);
  SetSteps(s, {});
  Rect r;
  Window_GetScreenRect(s, &r);
  PointerRecord* f = Down(r.x + 2, r.y + 10);  // step 0 turns on
  EXPECT_FLOAT_EQ(1.0f, Widget_FreshFloats(Var(s, "x"))[0]);
  Move(f, r.x + 24 * 5 + 2, r.y + 10);  // painting on through step 5
  for (int32_t i = 0; i <= 5; i++) EXPECT_FLOAT_EQ(1.0f, Widget_FreshFloats(Var(s, "x"))[i]) << i;
  EXPECT_FLOAT_EQ(0.0f, Widget_FreshFloats(Var(s, "x"))[6]);
  Move(f, r.x + 24 * 15 + 2, r.y + 10);
  SetInt(s, "steps", 4);  // the stroke now names step 15
  EXPECT_EQ(4, Var(s, "x")->count());
  Move(f, r.x + 24 * 1 + 2, r.y + 10);
  Frames(1);
  EXPECT_EQ(4, Var(s, "x")->count());
  Up(f);
}

TEST_F(SequencerTest, SliderSwipeAndGrid) {
  STEPSEQUENCER* s = MakeSeq("StepSlider", 10, 10, 384, 101);
  Rect r;
  Window_GetScreenRect(s, &r);
  PointerRecord* f = Down(r.x + 2, r.y + 100);  // bottom: 0
  Frames(1);
  Move(f, r.x + 24 * 10 + 2, r.y);  // top: 1, ten steps on
  Frames(1);
  float* x = Var(s, "x")->outputFloats();
  for (int32_t i = 1; i <= 10; i++) {
    float expected = 1.0f - float(100 - (100 * (24 * i - 2)) / 240) / 100.0f;
    EXPECT_NEAR(float(i * 24 - 2) / 240.0f, x[i], 0.02f) << i;
    (void)expected;
  }
  Up(f);
  SetInt(s, "grid", 1);
  SetInt(s, "grid_steps", 5);
  struct {
    int32_t y;
    float v;
  } rows[] = {{70, 0.5f}, {80, 0.25f}};  // 0.3 and 0.2
  for (auto& row : rows) {
    f = Down(r.x + 2, r.y + row.y);
    Frames(1);
    EXPECT_FLOAT_EQ(row.v, Var(s, "x")->outputFloats()[0]) << row.y;
    Up(f);
  }
}

TEST_F(SequencerTest, Golden) {
  STEPSEQUENCER* sw = MakeSeq("StepSwitch", 10, 10, 192, 24);
  SetInt(sw, "steps", 8);
  Window_Resize(sw, 192, 24, 0);
  SetSteps(sw, {0, 2, 3, 6});
  sw->currentStep = 3;
  Golden_Expect("stepswitch", Paint(sw, 192, 24), 192, 24);
  STEPSEQUENCER* sl = MakeSeq("StepSlider", 10, 50, 192, 48);
  SetInt(sl, "steps", 8);
  Window_Resize(sl, 192, 48, 0);
  for (int32_t i = 0; i < 8; i++) SetStep(sl, i, float(i) / 7.0f);
  Frames(1);
  sl->currentStep = 2;
  Golden_Expect("stepslider", Paint(sl, 192, 48), 192, 48);
  STEPSEQUENCER* no = MakeSeq("StepNote", 10, 120, 96, 48);
  SetInt(no, "steps", 8);
  SetInt(no, "row", 2);
  Window_Resize(no, 96, 48, 0);
  EXPECT_EQ(96, no->rect.width);
  SetSteps(no, {1, 4, 7});
  no->currentStep = 4;
  Golden_Expect("stepnote_rows", Paint(no, 96, 48), 96, 48);
}

}  // namespace
