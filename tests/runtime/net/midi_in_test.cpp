// MIDI input: splitting a received buffer, mapping onto variables and "On
// MIDI" scripts, clock messages, the control-surface display, and bytes
// that arrive on another thread.
#include <atomic>
#include <cstring>
#include <thread>

#include "runtime/midi_in.h"
#include "runtime/runtime_io.h"
#include "runtime_helper.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

class MidiInTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start();
    page_ = MakeInterface("Main");
    obj_ = Make("Pad", page_);
    ASSERT_NE(nullptr, obj_);
    runtime_->tick();  // the tick's thread is the user-interface thread
  }
  void Receive(const Bytes& b, int32_t target = 0) {
    Orvex_MidiReceive(nullptr, &runtime_->portTargets.midi[target], b.data(), int32_t(b.size()), 0);
  }
  RuntimeExpression* Mapped(const char* name, int32_t capacity, uint16_t first, uint16_t last, uint16_t n0,
                            uint16_t n1, int32_t target = 0) {
    RuntimeExpression* v = OBJECT::newVariable(obj_, name, capacity, 0x201, 1);
    const uint16_t message[4] = {first, last, n0, n1};
    MidiMapping_SetTarget(runtime_.get(), obj_, &v->midi, target, 1);
    MidiMapping_SetMessage(runtime_.get(), &v->midi, message, 1);
    return v;
  }
  static float At(RuntimeExpression* v, int32_t k) { return v->outputValues()[k].toFloat(); }
  WINDOW* page_ = nullptr;
  TestObject* obj_ = nullptr;
};

TEST_F(MidiInTest, NotesAndControllersMapToTheirElements) {
  RuntimeExpression* grid = Mapped("grid", 16, 0x90, 0x93, 60, 63);
  RuntimeExpression* cc = Mapped("cc", 1, 0xB0, 0xB0, 7, 7);
  RuntimeExpression* other = Mapped("other", 16, 0x90, 0x93, 60, 63, 1);
  Receive({0x92, 62, 100, 0xB0, 7, 33});
  EXPECT_EQ(100.0f, At(grid, 10));
  EXPECT_EQ(33.0f, At(cc, 0));
  EXPECT_EQ(0.0f, At(other, 10));  // another target
  // A message cut by the end of the buffer is dropped.
  Receive({0xB0, 7});
  EXPECT_EQ(33.0f, At(cc, 0));
  // Stray data bytes are skipped one at a time.
  Receive({5, 6, 0xB0, 7, 44});
  EXPECT_EQ(44.0f, At(cc, 0));
}

TEST_F(MidiInTest, PitchBendRawOrScaled) {
  RuntimeExpression* bend = Mapped("bend", 1, 0xE0, 0xE0, 0, 0);
  Receive({0xE0, 0x00, 0x40});
  EXPECT_EQ(8192, bend->outputValues()[0].intValue());
  bend->flags |= VARIABLE_MIDI_SCALE;
  bend->midi.scaleMinimum = 0;
  bend->midi.scaleMaximum = 16383;
  Receive({0xE0, 0x00, 0x40});
  EXPECT_NEAR(8192.0f / 16383.0f, At(bend, 0), 1e-6f);
}

TEST_F(MidiInTest, ClockTickActsAsAButtonByTrigger) {
  RuntimeExpression* v = Mapped("tick", 1, 0xF8, 0xF8, 0, 0);
  v->outputValues()[0].setInt(0);
  v->midi.trigger = 5;
  Receive({0xF8, 0xF8, 0xF8});
  EXPECT_EQ(3.0f, At(v, 0));
  v->midi.trigger = 1;
  Receive({0xF8});
  EXPECT_EQ(0.0f, At(v, 0));
  Receive({0xF8});
  EXPECT_EQ(1.0f, At(v, 0));
}

TEST_F(MidiInTest, OnMidiScriptsReceiveTheirArguments) {
  RuntimeExpression* log = OBJECT::newVariable(obj_, "log", 3, 0x201, 1);
  // The script's signature names one parameter; the arguments arrive as
  // separate items, so the scripts read what the machine gives them.
  SCRIPT* s = MakeScript(obj_, "onNote", SCRIPT_MANUAL, "log = 0;");
  ASSERT_NE(nullptr, s);
  SCRIPT::setTrigger(s, SCRIPT_ON_MIDI, nullptr);
  ASSERT_EQ(1, SCRIPT::setText(s, "log = MIDI_ARGS;"));
  const uint16_t message[4] = {0x90, 0x93, 60, 63};
  MidiMapping_SetTarget(runtime_.get(), obj_, &s->midi, 0, 1);
  MidiMapping_SetMessage(runtime_.get(), &s->midi, message, 1);
  Receive({0x92, 61, 99});
  EXPECT_EQ(61.0f, At(log, 0));
}

TEST_F(MidiInTest, SurfaceDisplayMemory) {
  const SurfaceDisplay* d = Runtime_SurfaceDisplay(runtime_.get(), 0);
  ASSERT_NE(nullptr, d);
  Receive({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'H', 'e', 'l', 'l', 'o', 0xF7});
  EXPECT_EQ("Hello ", std::string(d->lcd, 6));
  Receive({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 110, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0xF7});
  EXPECT_EQ("ab", std::string(d->lcd + 110, 2));
  EXPECT_EQ(0, d->lcd[112]);
  Receive({0xB0, 73, 0x35});
  EXPECT_EQ(0x35, d->timeCode[0]);
  Receive({0xB1, 73, 0x36, 0xB0, 63, 0x37});
  EXPECT_EQ(0x35, d->timeCode[0]);
  Receive({0xF0, 0x00, 0x00, 0x66, 0x14, 0x10, '1', '2', 0xF7});
  EXPECT_EQ('1', d->timeCode[9]);
  EXPECT_EQ('2', d->timeCode[8]);
  Receive({0xF0, 0x00, 0x00, 0x66, 0x14, 0x11, 'A', 'B', 0xF7});
  EXPECT_EQ("BA", std::string(d->assignment, 2));
  // An unfinished SysEx drops the rest of the buffer.
  RuntimeExpression* cc = Mapped("cc", 1, 0xB0, 0xB0, 7, 7);
  Receive({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'X', 0xB0, 7, 9});
  EXPECT_EQ('H', d->lcd[0]);
  EXPECT_EQ(0.0f, At(cc, 0));
}

TEST_F(MidiInTest, ClockMessagesReachTheTargetsClock) {
  runtime_->setClockMode(CLOCK_MODE_EXTERNAL);
  Receive({0xF2, 0x10, 0x00}, 3);
  EXPECT_EQ(96, runtime_->clocks[3].tickCount);
  Receive({0xFA, 0xF8, 0xF8}, 3);
  EXPECT_EQ(2, runtime_->clocks[3].tickCount);
  EXPECT_TRUE(runtime_->clocks[3].isRunning());
  runtime_->setClockMode(CLOCK_MODE_INTERNAL);
}

TEST_F(MidiInTest, BytesFromAnotherThreadWaitForTheTick) {
  RuntimeExpression* cc = Mapped("cc", 1, 0xB0, 0xB0, 7, 7);
  std::thread other([&] { Receive({0xB0, 7, 77}); });
  other.join();
  EXPECT_EQ(0.0f, At(cc, 0));
  runtime_->tick();
  EXPECT_EQ(77.0f, At(cc, 0));
}

// A port's thread keeps receiving while the user-interface thread keeps
// ticking (each tick takes its thread as the user-interface thread again
// and drains the inbox): every message arrives once, in the order sent.
// Under ThreadSanitizer this also proves the hand-over is synchronised.
TEST_F(MidiInTest, PortThreadReceivesWhileTheTicksRun) {
  RuntimeExpression* count = Mapped("count", 1, 0xF8, 0xF8, 0, 0);
  count->outputValues()[0].setInt(0);
  count->midi.trigger = 5;  // each clock message adds 1
  RuntimeExpression* cc = Mapped("cc", 1, 0xB0, 0xB0, 7, 7);
  constexpr int kMessages = 2000;  // fits the inbox even if no tick ran meanwhile
  std::atomic<bool> done{false};
  std::thread port([&] {
    for (int i = 0; i < kMessages; ++i) {
      Receive({0xF8, 0xB0, 7, uint8_t(i & 0x7F)});
      if (i % 50 == 0) std::this_thread::yield();
    }
    done.store(true);
  });
  int ticks = 0;
  while (!done.load()) {
    runtime_->tick();
    ++ticks;
  }
  port.join();
  runtime_->tick();
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(float(kMessages), At(count, 0)) << "a message was lost or delivered twice";
  EXPECT_EQ(float((kMessages - 1) & 0x7F), At(cc, 0)) << "the last message sent is the last delivered";
}

}  // namespace
