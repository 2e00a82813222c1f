// Two runtimes in one process: each loads its own project on its own host
// window and is ticked in turn with the other; variables, objects, MIDI
// input, the control-surface display, clock mode, outputs and memory budget
// stay each runtime's own, and one runtime going away leaves the other
// working.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "runtime/midi_in.h"
#include "runtime/project.h"
#include "runtime/runtime_io.h"
#include "runtime_helper.h"

namespace rttest {
namespace {

// A port driver per runtime: its MIDI input ports' receive callbacks (so a
// test delivers bytes the way a port thread does) and what its output
// ports sent.
struct Ports {
  struct Input {
    RuntimePortReceive receive = nullptr;
    void* user = nullptr;
  };
  std::vector<Input> inputs;
  std::vector<std::vector<uint8_t>> sent;
  int32_t live = 0;
};

void* CreateMidi(void* user, int32_t direction, const char*, RuntimePortReceive receive, void* receiveUser) {
  Ports* p = static_cast<Ports*>(user);
  if (direction == 0) p->inputs.push_back({receive, receiveUser});
  p->live++;
  return p;
}
void* CreateKb(void* user, int32_t, const char*) {
  static_cast<Ports*>(user)->live++;
  return user;
}
void Close(void* user, void*) { static_cast<Ports*>(user)->live--; }
int32_t SendMidi(void* user, void*, const uint8_t* bytes, int32_t length, uint32_t, uint32_t) {
  static_cast<Ports*>(user)->sent.emplace_back(bytes, bytes + length);
  return 1;
}

RuntimePortDriver DriverOf(Ports* ports) {
  RuntimePortDriver d;
  d.user = ports;
  d.createMidiPort = CreateMidi;
  d.closeMidiPort = Close;
  d.createKbMousePort = CreateKb;
  d.closeKbMousePort = Close;
  d.sendMidi = SendMidi;
  return d;
}

// The first project counts frames in "level", maps CC 7 of MIDI target 0
// onto "knob" and sends CC 20 with value "out" on target 0 every frame.
const char* const kFirst =
    "<PROJECT version=\"5800\" title=\"First\"/>"
    "<VARIABLE name=\"level=1\"/>"
    "<VARIABLE name=\"out=1\"/>"
    "<VARIABLE name=\"knob=0\" midi_target=\"0\" midi_message=\"0xB0,0xB0,7,7\"/>"
    "<SCRIPT name=\"count\" script=\"level = level + 1; midiout(0, {0xB0, 20, out});\" trigger_name=\"onFrame\"/>";
// The second has variables of the same names and one of its own, and sends
// the same message with its own "out".
const char* const kSecond =
    "<PROJECT version=\"5800\" title=\"Second\"/>"
    "<VARIABLE name=\"level=100\"/>"
    "<VARIABLE name=\"out=2\"/>"
    "<VARIABLE name=\"knob=0\" midi_target=\"0\" midi_message=\"0xB0,0xB0,7,7\"/>"
    "<VARIABLE name=\"only_second=5\"/>"
    "<SCRIPT name=\"send\" script=\"midiout(0, {0xB0, 20, out});\" trigger_name=\"onFrame\"/>";

class TwoRuntimesTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    hostB_ = Window_Create(nullptr, "host B", WindowLayout_Of(0, 0, 320, 240), nullptr, 0, WindowCreatedCallback());
    ASSERT_NE(nullptr, hostB_);
    b_ = std::make_unique<ControllerRuntime>();
    // A device (UDP 8000 and the stream port) beside an editor (UDP 8003):
    // the fixed ports are the one thing the two cannot share.
    a_ = runtime_.get();
    Begin(a_, host_, &portsA_, RUNTIME_MODE_DEVICE);
    Begin(b_.get(), hostB_, &portsB_, RUNTIME_MODE_EDITOR);
    ASSERT_TRUE(Load(a_, kFirst));
    ASSERT_TRUE(Load(b_.get(), kSecond));
  }
  void TearDown() override {
    b_.reset();
    if (Window_IsValid(hostB_)) Window_Destroy(hostB_);
    RuntimeTest::TearDown();
    EXPECT_EQ(0, portsA_.live);
    EXPECT_EQ(0, portsB_.live);
  }
  static void Begin(ControllerRuntime* r, WINDOW* host, Ports* ports, int32_t mode) {
    r->mode = mode;
    r->portTargets.driver = DriverOf(ports);
    r->registerWidgetClasses = RegisterTestClasses;
    ASSERT_EQ(1, r->init(host, 320, 240, 64u << 20)) << LastErrorText();
  }
  static bool Load(ControllerRuntime* r, const char* text) {
    dstring t(4096);
    t.set(text);
    if (Project_LoadText(r, &t, nullptr, nullptr, nullptr, 0) != 1) return false;
    r->notifyHostAll();
    r->recompileAll();
    return true;
  }
  static RuntimeExpression* Var(ControllerRuntime* r, const char* name) {
    SYMBOL* s = r->rootObject->scope.findSymbol(name);
    return s && s->ownerTag == SYMBOL_OWNER_EXPRESSION ? static_cast<RuntimeExpression*>(s->ownerRecord) : nullptr;
  }
  static float Value(ControllerRuntime* r, const char* name) {
    RuntimeExpression* v = Var(r, name);
    EXPECT_NE(nullptr, v) << name;
    return v ? v->scriptValues()[0].toFloat() : -1.0f;
  }
  // What a MIDI mapping stored.
  static float Received(ControllerRuntime* r, const char* name) {
    RuntimeExpression* v = Var(r, name);
    EXPECT_NE(nullptr, v) << name;
    return v ? v->outputValues()[0].toFloat() : -1.0f;
  }
  // The CC 20 values a runtime's target 0 sent.
  static std::vector<int> Sent(const Ports& ports) {
    std::vector<int> values;
    for (const std::vector<uint8_t>& m : ports.sent) {
      EXPECT_EQ(3u, m.size());
      if (m.size() == 3 && m[0] == 0xB0 && m[1] == 20) values.push_back(m[2]);
    }
    return values;
  }
  static void Set(ControllerRuntime* r, const char* name, float value) {
    Parser_Value x = Parser_MakeFloat(value);
    ASSERT_EQ(1, Variable_StoreValues(Var(r, name), 0, &x, 1, 1));
  }
  // Bytes as MIDI target 0's input port of the runtime receives them.
  static void Receive(Ports* ports, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(size_t(RUNTIME_TARGETS), ports->inputs.size());
    ports->inputs[0].receive(nullptr, ports->inputs[0].user, bytes.data(), int32_t(bytes.size()), 0);
  }
  void TickBoth(int32_t frames) {
    for (int32_t k = 0; k < frames; k++) {
      SetClockMicros(2000000 + 16667 * int64_t(k));
      a_->tick();
      b_->tick();
    }
  }

  WINDOW* hostB_ = nullptr;
  ControllerRuntime* a_ = nullptr;
  std::unique_ptr<ControllerRuntime> b_;
  Ports portsA_;
  Ports portsB_;
};

TEST_F(TwoRuntimesTest, ProjectsAndVariablesStayApartWhileTickedInTurn) {
  EXPECT_STREQ("First", Project_State(a_)->title.c_str());
  EXPECT_STREQ("Second", Project_State(b_.get())->title.c_str());
  EXPECT_EQ(nullptr, Var(a_, "only_second"));
  EXPECT_NE(nullptr, Var(b_.get(), "only_second"));
  // Each project's records are charged to its own runtime.
  EXPECT_GT(a_->budget.used, a_->budget.baseline);
  EXPECT_GT(b_->budget.used, b_->budget.baseline);

  TickBoth(1);
  const float start = Value(a_, "level");
  TickBoth(5);
  EXPECT_EQ(start + 5.0f, Value(a_, "level"));  // its "On Frame" script ran once a frame
  EXPECT_EQ(100.0f, Value(b_.get(), "level"));

  // A value set in one never shows in the other, nor does an OSC message
  // dispatched to one.
  Set(b_.get(), "level", 42.0f);
  uint8_t message[64];
  const int32_t size = Osc_BuildMessage(message, sizeof message, "/only_second", "f", 9.0f);
  ASSERT_GT(size, 0);
  EXPECT_FALSE(a_->dispatchOsc(message, size));
  EXPECT_TRUE(b_->dispatchOsc(message, size));
  TickBoth(1);
  EXPECT_EQ(start + 6.0f, Value(a_, "level"));
  EXPECT_EQ(42.0f, Value(b_.get(), "level"));
  EXPECT_EQ(9.0f, Value(b_.get(), "only_second"));

  // A page switch in one leaves the other's pages alone.
  WINDOW* pageA = Window_Create("QUIBINTERFACE", "Main", WindowLayout_Of(0, 0, 0, 0), host_, 0, {});
  WINDOW* pageB = Window_Create("QUIBINTERFACE", "Main", WindowLayout_Of(0, 0, 0, 0), hostB_, 0, {});
  ASSERT_NE(nullptr, pageA);
  ASSERT_NE(nullptr, pageB);
  EXPECT_EQ(a_, Runtime_FromWindow(pageA));
  EXPECT_EQ(b_.get(), Runtime_FromWindow(pageB));
  a_->switchInterface(pageA);
  EXPECT_EQ(pageA, a_->currentInterface);
  EXPECT_NE(pageA, b_->currentInterface);
}

TEST_F(TwoRuntimesTest, MidiInputDisplayAndClockModeBelongToOneRuntime) {
  // CC 7 on A's input port reaches A's mapping only.
  TickBoth(1);
  Receive(&portsA_, {0xB0, 7, 99});
  EXPECT_EQ(99.0f, Received(a_, "knob"));
  EXPECT_EQ(0.0f, Received(b_.get(), "knob"));
  TickBoth(1);
  Receive(&portsB_, {0xB0, 7, 12});
  EXPECT_EQ(99.0f, Received(a_, "knob"));
  EXPECT_EQ(12.0f, Received(b_.get(), "knob"));

  // The control-surface display A's DAW writes is A's.
  Receive(&portsA_, {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'H', 'i', 0xF7});
  const SurfaceDisplay* da = Runtime_SurfaceDisplay(a_, 0);
  const SurfaceDisplay* db = Runtime_SurfaceDisplay(b_.get(), 0);
  ASSERT_NE(nullptr, da);
  ASSERT_NE(nullptr, db);
  EXPECT_EQ('H', da->lcd[0]);
  EXPECT_EQ('i', da->lcd[1]);
  EXPECT_EQ(' ', db->lcd[0]);

  // A follows an external MIDI clock; B keeps its own tempo.
  a_->setClockMode(CLOCK_MODE_EXTERNAL);
  EXPECT_EQ(CLOCK_MODE_EXTERNAL, Clock_GetMode(&a_->clocks));
  EXPECT_EQ(CLOCK_MODE_INTERNAL, Clock_GetMode(&b_->clocks));
  Receive(&portsA_, {0xFA, 0xF8, 0xF8, 0xF8});
  EXPECT_EQ(3, a_->clocks[0].tickCount);
  EXPECT_TRUE(a_->clocks[0].isRunning());
  a_->clocks[0].start();  // refused: an external clock runs on ticks
  b_->clocks[0].start();
  EXPECT_TRUE(b_->clocks[0].isRunning());
  EXPECT_EQ(0, b_->clocks[0].tickCount);
  // B's clock refuses MIDI clock messages that A's takes.
  const uint8_t tick = 0xF8;
  EXPECT_FALSE(b_->clocks[0].receiveMidi(&tick, 1, 0));
  EXPECT_TRUE(a_->clocks[0].receiveMidi(&tick, 1, 0));
}

TEST_F(TwoRuntimesTest, OutputsGoToTheirOwnPorts) {
  TickBoth(1);  // the first frame gives the variables their values
  portsA_.sent.clear();
  portsB_.sent.clear();
  TickBoth(3);
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Sent(portsA_));
  EXPECT_EQ((std::vector<int>{2, 2, 2}), Sent(portsB_));
  portsA_.sent.clear();
  portsB_.sent.clear();
  Set(a_, "out", 64.0f);
  TickBoth(1);
  EXPECT_EQ((std::vector<int>{64}), Sent(portsA_));
  EXPECT_EQ((std::vector<int>{2}), Sent(portsB_));
}

TEST_F(TwoRuntimesTest, DestroyingOneLeavesTheOtherWorking) {
  TickBoth(2);
  const int64_t usedB = b_->budget.used;
  // The first runtime goes (its records freed through its own budget).
  runtime_->shutdown();
  runtime_.reset();
  a_ = nullptr;
  EXPECT_EQ(usedB, b_->budget.used);
  EXPECT_TRUE(b_->budget.open);

  // The second still ticks, takes MIDI, sends and loads.
  for (int32_t k = 0; k < 3; k++) b_->tick();
  EXPECT_EQ(100.0f, Value(b_.get(), "level"));
  Receive(&portsB_, {0xB0, 7, 77});
  b_->tick();
  EXPECT_EQ(77.0f, Received(b_.get(), "knob"));
  portsB_.sent.clear();
  Set(b_.get(), "out", 3.0f);
  b_->tick();
  EXPECT_EQ((std::vector<int>{3}), Sent(portsB_));
  ASSERT_TRUE(Load(b_.get(), "<VARIABLE name=\"later=\" value=\"2\"/>"));
  EXPECT_NE(nullptr, Var(b_.get(), "later"));
  EXPECT_GT(b_->budget.used, usedB);
  // Its own records go back to its own budget.
  b_->reset();
  EXPECT_EQ(b_->budget.baseline, b_->budget.used);
}

}  // namespace
}  // namespace rttest
