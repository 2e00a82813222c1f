// Tempo clocks on the injectable clock: internal running, tempo changes,
// watchers, external MIDI clock with tempo measuring and time-outs, and
// "onClock" scripts following a clock frame by frame.
#include <cmath>

#include "platform/host/clock.h"
#include "runtime/tempo_clock.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

struct CountingWatcher : ClockWatcher {
  int resets = 0;
  void onReset(TempoClock*) override { resets++; }
};

std::vector<int64_t>& Stamps() {
  static std::vector<int64_t> stamps;
  return stamps;
}

int32_t RecordStamp(void*, void*, const uint8_t*, int32_t, uint32_t low, uint32_t high) {
  Stamps().push_back(int64_t(uint64_t(high) << 32 | low));
  return 1;
}

class ClockTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    SetClockMicros(1000000);
  }
  static void At(int64_t micros) { SetClockMicros(micros); }
  TempoClock clock_;
};

TEST_F(ClockTest, InternalStartStopTempoAndReset) {
  EXPECT_EQ(120.0f, clock_.bpm());
  EXPECT_FALSE(clock_.isRunning());
  EXPECT_EQ(0.0f, clock_.beatsNow());
  clock_.start();
  At(2000000);
  EXPECT_FLOAT_EQ(2.0f, clock_.beatsNow());
  EXPECT_EQ(12, clock_.songPosition());
  EXPECT_TRUE(clock_.setBpm(60.0f));
  At(3000000);
  EXPECT_FLOAT_EQ(3.0f, clock_.beatsNow());
  for (float bad : {NAN, INFINITY, 0.0f, -5.0f}) EXPECT_FALSE(clock_.setBpm(bad));
  EXPECT_EQ(60.0f, clock_.bpm());
  clock_.stop();
  At(9000000);
  EXPECT_FLOAT_EQ(3.0f, clock_.beatsNow());
  clock_.start();
  At(10000000);
  EXPECT_FLOAT_EQ(4.0f, clock_.beatsNow());

  CountingWatcher a;
  {
    CountingWatcher gone;
    clock_.addWatcher(&a);
    clock_.addWatcher(&gone);
  }  // a watcher that goes leaves the list
  CountingWatcher b;
  clock_.addWatcher(&b);
  clock_.removeWatcher(&b);
  clock_.stopAndReset();
  EXPECT_FALSE(clock_.isRunning());
  EXPECT_EQ(0.0f, clock_.beatsNow());
  EXPECT_EQ(1, a.resets);
  EXPECT_EQ(0, b.resets);

  for (int64_t in : {int64_t(250000), int64_t(-250000), int64_t(500)}) {
    clock_.setOffset(in);
    EXPECT_EQ(std::max<int64_t>(-100000, std::min<int64_t>(100000, in)), clock_.offset());
  }
}

TEST_F(ClockTest, ExternalTicksMeasureTempoAndTimeOut) {
  clock_.mode = CLOCK_MODE_EXTERNAL;
  const uint8_t tick = 0xF8;
  int64_t t = 1000000;
  for (int k = 0; k < 25; k++, t += 20833) clock_.receiveMidi(&tick, 1, t);
  EXPECT_EQ(1, clock_.estimateCount);
  EXPECT_NEAR(120.0f, clock_.bpm(), 0.01f);
  EXPECT_TRUE(clock_.isRunning());
  EXPECT_EQ(25, clock_.songPosition());
  for (int k = 0; k < 23; k++, t += 20833) clock_.receiveMidi(&tick, 1, t);
  EXPECT_EQ(48, clock_.songPosition());
  // Song position pointer: 16 sixteenths are 4 beats.
  const uint8_t spp[3] = {0xF2, 0x10, 0x00};
  EXPECT_TRUE(clock_.receiveMidi(spp, 3, 0));
  EXPECT_EQ(4.0f, clock_.position);
  EXPECT_EQ(96, clock_.tickCount);
  const uint8_t note[3] = {0x90, 1, 2};
  EXPECT_FALSE(clock_.receiveMidi(note, 3, 0));

  // Gaps: 0.6 s stops any clock; at 240 BPM 0.3 s (over a beat) does.
  struct Case {
    float tempo;
    int64_t gap;
    bool stops;
  } cases[] = {{120.0f, 600000, true}, {240.0f, 300000, true}, {120.0f, 300000, false}, {0.0f, 400000, false}};
  for (const Case& c : cases) {
    clock_.running = 1;
    clock_.tempo = c.tempo;
    clock_.lastTickTime = 5000000;
    clock_.checkTimeout(5000000 + c.gap);
    EXPECT_EQ(!c.stops, clock_.isRunning()) << c.tempo << " " << c.gap;
  }
  // Internal mode ignores clock messages.
  clock_.mode = CLOCK_MODE_INTERNAL;
  EXPECT_FALSE(clock_.receiveMidi(&tick, 1, 0));
}

TEST_F(ClockTest, OnClockScriptRunsOncePerBeatAt60Frames) {
  SetClockMicros(1000000);
  Start();
  WINDOW* page = MakeInterface("Main");
  TestObject* obj = Make("Seq", page);
  RuntimeExpression* n = OBJECT::newVariable(obj, "n", 1, 0x201, 1);
  // The script's MIDI carries the script's time stamp.
  SCRIPT* s = MakeScript(obj, "beat", SCRIPT_MANUAL, "n = n + 1; midiout(0, {0xF8});");
  ASSERT_NE(nullptr, s);
  s->clock = 0;
  s->clockDivision = 4;
  SCRIPT::setTrigger(s, SCRIPT_ON_CLOCK, nullptr);
  runtime_->portTargets.driver.sendMidi = RecordStamp;
  Stamps().clear();
  runtime_->tick();
  const int64_t started = Clock_CounterMicroseconds();
  runtime_->services.clockStart(0);
  std::vector<int> frames;
  std::vector<int64_t> nows;
  float last = 0.0f;
  for (int f = 1; f <= 240; f++) {  // four seconds: eight beats
    SetClockMicros(1000000 + int64_t(f) * 1000000 / 60);
    runtime_->tick();
    const float now = n->outputValues()[0].toFloat();
    if (now != last) {
      frames.push_back(f);
      nows.push_back(Clock_CounterMicroseconds());
    }
    last = now;
    EXPECT_EQ(0, runtime_->scriptTimeStamp);  // set back after each run
  }
  // Beats 0 to 8, each run in the frame that reaches it or the one before
  // (a script runs up to one frame ahead of its beat).
  ASSERT_EQ(9u, frames.size());
  for (size_t k = 0; k < frames.size(); k++) {
    EXPECT_GE(frames[k], int(k) * 30 - 1);
    EXPECT_LE(frames[k], std::max(1, int(k) * 30));
  }
  EXPECT_EQ(48, runtime_->midiClockValues[0].intValue());
  // Beat 0 is already under way when it runs: sent now (stamp 0). A later
  // beat run ahead of its time is stamped with its own time, 500 ms apart
  // from the start and at most one frame after the frame that ran it; one
  // whose frame falls exactly on it is sent now. Either way its MIDI leaves
  // at the beat's time.
  ASSERT_EQ(9u, Stamps().size());
  EXPECT_EQ(0, Stamps()[0]);
  int ahead = 0;
  for (size_t k = 1; k < Stamps().size(); k++) {
    SCOPED_TRACE(k);
    const int64_t beat = started + int64_t(k) * 500000;
    const int64_t leaves = Stamps()[k] != 0 ? Stamps()[k] : nows[k];
    EXPECT_NEAR(double(beat), double(leaves), 50.0);
    if (Stamps()[k] == 0) continue;
    ahead++;
    EXPECT_GT(Stamps()[k], nows[k]);
    EXPECT_LE(Stamps()[k], nows[k] + 16667);
  }
  EXPECT_GE(ahead, 4);
}

}  // namespace
