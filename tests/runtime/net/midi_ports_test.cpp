// The runtime's MIDI through the real port layer: the MIDI port handler over
// its fake driver makes the runtime's virtual ports, and a second party (a
// sequencer, say) opens them by name, as another program would. Mapped
// variables, a custom MIDI output and a script's MIDI leave through
// "Orvex Out %d" with their time stamps; what is sent to "Orvex In %d"
// reaches the mappings, at once on the user-interface thread and through
// the tick from any other thread.
#include <thread>

#include "bridge/daemon_testing.h"
#include "bridge/midi_fake_testing.h"
#include "bridge/midi_ports.h"
#include "common/error_text.h"
#include "runtime/runtime_io.h"
#include "midi_port_helper.h"
#include "runtime_helper.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

int32_t SendMidi(void* user, void* port, const uint8_t* bytes, int32_t length, uint32_t low, uint32_t high) {
  const int64_t time = int64_t(uint64_t(high) << 32 | low);
  return static_cast<MIDI*>(user)->send(port, bytes, length, time) ? 1 : 0;
}

struct Message {
  Bytes bytes;
  int64_t time;
  bool operator==(const Message& o) const { return bytes == o.bytes && time == o.time; }
};
void PrintTo(const Message& m, std::ostream* os) {
  *os << "{";
  for (uint8_t b : m.bytes) *os << int(b) << " ";
  *os << "@" << m.time << "}";
}

class MidiPortsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    fake_ = FakeMidi_Create();
    FakeMidi_AddDevice(fake_, PORT_INPUT, "Keys");
    synth_ = FakeMidi_AddDevice(fake_, PORT_OUTPUT, "Synth");
    midi_ = std::make_unique<MIDI>(FakeMidi_Driver(fake_));
    runtime_->mode = RUNTIME_MODE_EDITOR;
    runtime_->portTargets.driver.user = midi_.get();
    runtime_->portTargets.driver.createMidiPort = CreateMidiPort;
    runtime_->portTargets.driver.closeMidiPort = CloseMidiPort;
    runtime_->portTargets.driver.sendMidi = SendMidi;
    runtime_->registerWidgetClasses = RegisterTestClasses;
    ASSERT_EQ(1, runtime_->init(host_, 320, 240, 64u << 20)) << LastErrorText();
    page_ = MakeInterface("Main");
    obj_ = Make("Fader", page_);
    ASSERT_NE(nullptr, obj_);
    runtime_->tick();  // the tick's thread is the user-interface thread
  }
  void TearDown() override {
    for (void* p : opened_) midi_->closePort(p);
    Stop();
    // The runtime closed every port it made.
    EXPECT_EQ(nullptr, Midi_VirtualPorts(midi_.get(), PORT_INPUT)->first);
    EXPECT_EQ(nullptr, Midi_VirtualPorts(midi_.get(), PORT_OUTPUT)->first);
    midi_.reset();
    FakeMidi_Destroy(fake_);
    RuntimeTest::TearDown();
  }
  void* Open(int32_t direction, const char* name) {
    void* p = midi_->openPort(direction, name);
    if (p) opened_.push_back(p);
    return p;
  }
  static std::vector<Message> Drain(MIDI* midi, void* port) {
    std::vector<Message> out;
    uint8_t buffer[512];
    int64_t time = 0;
    while (int32_t n = midi->receive(port, buffer, int32_t(sizeof buffer), &time)) {
      out.push_back({Bytes(buffer, buffer + n), time});
    }
    return out;
  }
  RuntimeExpression* Mapped(const char* name, int32_t capacity, uint16_t first, uint16_t last, uint16_t n0,
                            uint16_t n1, int32_t target = 0) {
    RuntimeExpression* v = OBJECT::newVariable(obj_, name, capacity, 0x201, 1);
    const uint16_t message[4] = {first, last, n0, n1};
    MidiMapping_SetTarget(runtime_.get(), obj_, &v->midi, target, 1);
    MidiMapping_SetMessage(runtime_.get(), &v->midi, message, 1);
    v->flags |= VARIABLE_SEND;
    return v;
  }
  void Change(RuntimeExpression* v, const std::vector<float>& values, uint32_t stampLow, uint32_t stampHigh) {
    for (size_t k = 0; k < values.size(); k++) v->outputValues()[k].setFloat(values[k]);
    v->outputCount = int32_t(values.size());
    v->flags |= VARIABLE_CHANGED;
    v->stampLow = stampLow;
    v->stampHigh = stampHigh;
  }

  FakeMidi* fake_ = nullptr;
  int32_t synth_ = 0;
  std::unique_ptr<MIDI> midi_;
  std::vector<void*> opened_;
  WINDOW* page_ = nullptr;
  TestObject* obj_ = nullptr;
};

TEST_F(MidiPortsTest, OutputsLeaveThroughTheNamedPortWithTheirStamps) {
  // Eight outputs and eight inputs, by the names other programs see.
  int32_t count = 0;
  ASSERT_TRUE(midi_->getPortCount(PORT_INPUT, &count));
  EXPECT_EQ(1 + 8, count);  // the fake's "Keys" and "Orvex Out 0..7"
  EXPECT_STREQ("Orvex Out 0", midi_->getPortName(PORT_INPUT, 1));
  EXPECT_STREQ("Orvex In 7", midi_->getPortName(PORT_OUTPUT, 1 + 7));
  void* out0 = Open(PORT_INPUT, "Orvex Out 0");
  void* out2 = Open(PORT_INPUT, "Orvex Out 2");
  ASSERT_NE(nullptr, out0);
  ASSERT_NE(nullptr, out2);

  struct Case {
    const char* name;
    int32_t capacity;
    uint16_t first, last, n0, n1;
    int32_t target;
    std::vector<float> values;
    std::vector<Bytes> expected;
  } cases[] = {
      {"cc", 1, 0xB0, 0xB0, 7, 7, 0, {0.5f}, {{0xB0, 7, 64}}},
      {"grid", 3, 0x90, 0x91, 60, 61, 0, {1, 0, 1}, {{0x90, 60, 127}, {0x90, 61, 0}, {0x91, 60, 127}}},
      {"bend", 1, 0xE0, 0xE0, 0, 0, 2, {1.0f}, {{0xE0, 0x7F, 0x7F}}},
      {"program", 1, 0xC5, 0xC5, 0, 0, 2, {0.25f}, {{0xC5, 32}}},
  };
  uint32_t stamp = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeExpression* v = Mapped(c.name, c.capacity, c.first, c.last, c.n0, c.n1, c.target);
    v->flags |= VARIABLE_MIDI_SCALE;
    v->midi.scaleMinimum = 0;
    v->midi.scaleMaximum = 16383;
    Change(v, c.values, stamp, 7);
    runtime_->processOutputs(obj_);
    std::vector<Message> expected;
    for (const Bytes& b : c.expected) expected.push_back({b, int64_t(7) << 32 | stamp});
    EXPECT_EQ(expected, Drain(midi_.get(), c.target == 0 ? out0 : out2));
    EXPECT_TRUE(Drain(midi_.get(), c.target == 0 ? out2 : out0).empty());
    stamp += 1000;
  }

  // A script's MIDI goes the same way, stamped with the script's time.
  runtime_->scriptTimeStamp = 4242;
  SCRIPT* s = MakeScript(obj_, "send", SCRIPT_MANUAL, "midiout(0, {0x90, 64, 100});");
  ASSERT_NE(nullptr, s);
  SCRIPT::run(s, nullptr, nullptr, 0);
  EXPECT_EQ((std::vector<Message>{{{0x90, 64, 100}, 4242}}), Drain(midi_.get(), out0));

  // Nothing of it reached the system's devices.
  EXPECT_TRUE(FakeMidi_TakeSent(fake_).empty());
  (void)synth_;
}

TEST_F(MidiPortsTest, InputsReachTheMappingsOnTheirThreadOrThroughTheTick) {
  RuntimeExpression* cc = Mapped("cc", 1, 0xB0, 0xB0, 7, 7, 3);
  RuntimeExpression* grid = Mapped("grid", 16, 0x90, 0x93, 60, 63, 3);
  void* in3 = Open(PORT_OUTPUT, "Orvex In 3");
  ASSERT_NE(nullptr, in3);
  // A second opener of the same port is refused: a virtual port pairs once.
  EXPECT_EQ(nullptr, midi_->openPort(PORT_OUTPUT, "Orvex In 3"));

  const Bytes notes = {0x92, 62, 100, 0xB0, 7, 33};
  ASSERT_TRUE(midi_->send(in3, notes.data(), int32_t(notes.size()), 0));
  EXPECT_EQ(100.0f, grid->outputValues()[10].toFloat());
  EXPECT_EQ(33.0f, cc->outputValues()[0].toFloat());

  // From another thread (a driver's, say) the bytes wait for the tick.
  std::thread other([&] {
    const Bytes b = {0xB0, 7, 44};
    EXPECT_TRUE(midi_->send(in3, b.data(), 3, 0));
  });
  other.join();
  EXPECT_EQ(33.0f, cc->outputValues()[0].toFloat());
  runtime_->tick();
  EXPECT_EQ(44.0f, cc->outputValues()[0].toFloat());

  // Another target's port does not feed target 3.
  void* in0 = Open(PORT_OUTPUT, "Orvex In 0");
  const Bytes b = {0xB0, 7, 99};
  ASSERT_TRUE(midi_->send(in0, b.data(), 3, 0));
  EXPECT_EQ(44.0f, cc->outputValues()[0].toFloat());
}

}  // namespace
