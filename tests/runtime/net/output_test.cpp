// Output mapping: MIDI messages of variables and custom MIDI outputs
// through a recording port driver, and OSC bundles to a real UDP peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "osc/osc.h"
#include "runtime/runtime_io.h"
#include "runtime_helper.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

std::vector<Bytes>& Sent() {
  static std::vector<Bytes> sent;
  return sent;
}

int32_t RecordMidi(void*, void*, const uint8_t* bytes, int32_t length, uint32_t, uint32_t) {
  Sent().push_back(Bytes(bytes, bytes + length));
  return 1;
}

int32_t RecordKb(void*, void*, const uint8_t* bytes, int32_t length) {
  Sent().push_back(Bytes(bytes, bytes + length));
  return 1;
}

class OutputTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Sent().clear();
    Begin(RUNTIME_MODE_EDITOR);
  }
  void Begin(int32_t mode) {
    Start(mode);
    runtime_->portTargets.driver.sendMidi = RecordMidi;
    runtime_->portTargets.driver.sendKbMouse = RecordKb;
    page_ = MakeInterface("Main");
    obj_ = Make("Fader", page_);
    ASSERT_NE(nullptr, obj_);
  }
  // Gives the variable fresh values (floats) and runs the output pass.
  std::vector<Bytes> Out(RuntimeExpression* v, std::vector<float> values) {
    const bool widget = v->isWidgetOutput();
    for (size_t k = 0; k < values.size(); k++) {
      if (v->holdsValues()) {
        (widget ? v->scriptValues() : v->outputValues())[k].setFloat(values[k]);
      } else {
        (widget ? v->scriptFloats() : v->outputFloats())[k] = values[k];
      }
    }
    if (widget) v->symbol.length = int32_t(values.size());
    else v->outputCount = int32_t(values.size());
    v->flags |= VARIABLE_CHANGED;
    Sent().clear();
    runtime_->processOutputs(obj_);
    return Sent();
  }
  void Map(RuntimeExpression* v, uint16_t first, uint16_t last, uint16_t n0, uint16_t n1, bool scale = true) {
    v->midi.message[0] = first;
    v->midi.message[1] = last;
    v->midi.message[2] = n0;
    v->midi.message[3] = n1;
    v->midi.effectiveTarget = 0;
    v->flags |= VARIABLE_SEND;
    if (scale) v->flags |= VARIABLE_MIDI_SCALE;
    else v->flags &= ~VARIABLE_MIDI_SCALE;
  }
  WINDOW* page_ = nullptr;
  TestObject* obj_ = nullptr;
};

TEST_F(OutputTest, FaderSendsOnChangeAndWhenForced) {
  RuntimeExpression* x = &obj_->x;
  Map(x, 0xB0, 0xB0, 7, 7);
  EXPECT_EQ((std::vector<Bytes>{{0xB0, 7, 64}}), Out(x, {0.5f}));
  EXPECT_TRUE(Out(x, {0.5f}).empty());
  x->symbol.flags |= EVAL_SOURCE_SENT;
  EXPECT_EQ((std::vector<Bytes>{{0xB0, 7, 64}}), Out(x, {0.5f}));
  EXPECT_EQ(0u, x->symbol.flags & EVAL_SOURCE_SENT);
  EXPECT_EQ(0u, x->flags & VARIABLE_CHANGED);
  // Without the object's or the variable's send switch nothing leaves.
  x->flags &= ~VARIABLE_SEND;
  EXPECT_TRUE(Out(x, {0.9f}).empty());
}

TEST_F(OutputTest, ElementsWalkNumbersThenChannels) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 3, 0x201, 1);
  Map(v, 0x90, 0x91, 60, 61, false);
  EXPECT_EQ((std::vector<Bytes>{{0x90, 60, 1}, {0x90, 61, 2}, {0x91, 60, 3}}), Out(v, {1, 2, 3}));
  // Numbers counting down.
  Map(v, 0x90, 0x90, 61, 60, false);
  v->symbol.flags |= EVAL_SOURCE_SENT;
  EXPECT_EQ((std::vector<Bytes>{{0x90, 61, 1}, {0x90, 60, 2}, {0x90, 61, 3}}), Out(v, {1, 2, 3}));
}

TEST_F(OutputTest, ValuesLastSentGrowPastTheRecordKeepingWhatWasSent) {
  // The rule that compares each element with the value last sent.
  runtime_->midiTriggerRule = 1;
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 8, 0x201, 1);
  Map(v, 0x90, 0x90, 60, 67, false);
  EXPECT_EQ((std::vector<Bytes>{{0x90, 60, 1}, {0x90, 61, 2}}), Out(v, {1, 2}));
  EXPECT_EQ(nullptr, v->midiLastSentBlock);  // two values: kept in the record
  // Six values: the first two were sent already.
  EXPECT_EQ((std::vector<Bytes>{{0x90, 62, 3}, {0x90, 63, 4}, {0x90, 64, 5}, {0x90, 65, 6}}),
            Out(v, {1, 2, 3, 4, 5, 6}));
  ASSERT_NE(nullptr, v->midiLastSentBlock);
  EXPECT_GE(v->midiLastSentCount, 6);
  EXPECT_EQ((std::vector<Bytes>{{0x90, 61, 9}, {0x90, 65, 7}}), Out(v, {1, 9, 3, 4, 5, 7}));
}

TEST_F(OutputTest, PitchBendAndProgramScaling) {
  RuntimeExpression* x = &obj_->x;
  struct Case {
    uint16_t status;
    int32_t minimum, maximum;
    float value;
    Bytes expected;
  } cases[] = {
      {0xE0, 0, 16383, 1.0f, {0xE0, 0x7F, 0x7F}},
      {0xE0, 16383, 0, 1.0f, {0xE0, 0, 0}},
      {0xE3, 0, 16383, 0.5f, {0xE3, 0, 0x40}},
      {0xC2, 0, 16383, 0.25f, {0xC2, 32}},
      {0xF2, 0, 16383, 1.0f, {0xF2, 0x7F, 0x7F}},
      {0xF8, 0, 16383, 1.0f, {0xF8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Map(x, c.status, c.status, 0, 0);
    x->midi.scaleMinimum = c.minimum;
    x->midi.scaleMaximum = c.maximum;
    x->symbol.flags |= EVAL_SOURCE_SENT;
    EXPECT_EQ((std::vector<Bytes>{c.expected}), Out(x, {c.value}));
  }
  // A NaN is 0.
  Map(x, 0xB0, 0xB0, 1, 1);
  x->symbol.flags |= EVAL_SOURCE_SENT;
  EXPECT_EQ((std::vector<Bytes>{{0xB0, 1, 0}}), Out(x, {NAN}));
}

TEST_F(OutputTest, TriggerModesOnAPad) {
  RuntimeExpression* x = &obj_->x;
  Map(x, 0x90, 0x90, 36, 36);
  const float sequence[] = {0.0f, 1.0f, 0.5f, 0.0f, 1.0f};
  struct Case {
    uint8_t mode;
    std::vector<int> sends;  // which steps after the first send
  } cases[] = {
      {2, {1, 4}},
      {3, {3}},
      {5, {1, 4}},
      {6, {2, 3}},
      {1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    x->midi.trigger = c.mode;
    x->symbol.flags |= EVAL_SOURCE_SENT;
    ASSERT_EQ(1u, Out(x, {sequence[0]}).size());
    std::vector<int> got;
    for (int k = 1; k < 5; k++) {
      if (!Out(x, {sequence[k]}).empty()) got.push_back(k);
    }
    EXPECT_EQ(c.sends, got);
  }
}

class CustomMidiTest : public OutputTest {
 protected:
  CUSTOMMIDI* Make(int32_t status, const char* d1, const char* d2, const char* channel, const char* trig = "") {
    CUSTOMMIDI* m = OBJECT::newMidiOutput(obj_, "m");
    EXPECT_NE(nullptr, m);
    m->message = status;
    const char* texts[4] = {d1, d2, channel, trig};
    for (int k = 0; k < 4; k++) EXPECT_EQ(1, CUSTOMMIDI::setExpression(m, k, texts[k]));
    m->target = 0;
    m->effectiveTarget = 0;
    m->flags = CUSTOMMIDI_ENABLED;
    return m;
  }
  std::vector<Bytes> Run(CUSTOMMIDI* m) {
    Sent().clear();
    CustomMidi_Process(m);
    return Sent();
  }
};

TEST_F(CustomMidiTest, NumberedMessagesPairOrCountUp) {
  CUSTOMMIDI* m = Make(0x90, "60", "{1, 2, 3}", "1");
  EXPECT_EQ((std::vector<Bytes>{{0x90, 60, 1}, {0x90, 61, 2}, {0x90, 62, 3}}), Run(m));
  EXPECT_TRUE(Run(m).empty());
  CUSTOMMIDI::setExpression(m, 1, "{1, 5, 3}");
  EXPECT_EQ((std::vector<Bytes>{{0x90, 61, 5}}), Run(m));
  CUSTOMMIDI::setExpression(m, 0, "127");
  m->messageBuffer[0] = 0;
  EXPECT_EQ((std::vector<Bytes>{{0x90, 127, 1}}), Run(m));
  // One data2 value for several numbers, then pairs.
  CUSTOMMIDI::setExpression(m, 0, "{10, 11}");
  CUSTOMMIDI::setExpression(m, 1, "9");
  m->messageBuffer[0] = 0;
  EXPECT_EQ((std::vector<Bytes>{{0x90, 10, 9}, {0x90, 11, 9}}), Run(m));
  CUSTOMMIDI::setExpression(m, 0, "{20, 21, 22}");
  CUSTOMMIDI::setExpression(m, 1, "{7, 8}");
  m->messageBuffer[0] = 0;
  EXPECT_EQ((std::vector<Bytes>{{0x90, 20, 7}, {0x90, 21, 8}}), Run(m));
  EXPECT_EQ(2, m->lastCounts[0]);
}

TEST_F(CustomMidiTest, ChannelsAreClampedAndCountFromOne) {
  struct Case {
    const char* channel;
    uint8_t status;
  } cases[] = {{"0", 0xC0}, {"17", 0xCF}, {"2.6", 0xC2}, {"1", 0xC0}};
  CUSTOMMIDI* m = Make(0xC0, "5", "", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    CUSTOMMIDI::setExpression(m, 2, c.channel);
    m->messageBuffer[0] = 0;
    m->triggers[2] = 1;
    EXPECT_EQ((std::vector<Bytes>{{c.status, 5}}), Run(m));
  }
}

TEST_F(CustomMidiTest, SysExAndSwitches) {
  CUSTOMMIDI* m = Make(0xF0, "", "{1, 2, 300}", "");
  EXPECT_EQ((std::vector<Bytes>{{0xF0, 1, 2, 127, 0xF7}}), Run(m));
  CUSTOMMIDI::setExpression(m, 1, "stretch(5, 256)");
  Bytes big(258, 5);
  big[0] = 0xF0;
  big[257] = 0xF7;
  EXPECT_EQ((std::vector<Bytes>{big}), Run(m));
  // Disabled, no target or the object's send switch off: nothing.
  CUSTOMMIDI::setExpression(m, 1, "{9}");
  m->flags = 0;
  EXPECT_TRUE(Run(m).empty());
  m->flags = CUSTOMMIDI_ENABLED;
  m->target = -1;
  CUSTOMMIDI::setExpression(m, 1, "{8}");
  EXPECT_TRUE(Run(m).empty());
}

// ---------------------------------------------------------------------------
// OSC bundles.

class OscOutTest : public OutputTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Sent().clear();
    Begin(RUNTIME_MODE_DEVICE);
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at));
    socklen_t len = sizeof at;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
  }
  void TearDown() override {
    close(fd_);
    OutputTest::TearDown();
  }
  std::vector<Bytes> Receive() {
    std::vector<Bytes> got;
    uint8_t buffer[2048];
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? 2000 : 50) > 0) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.push_back(Bytes(buffer, buffer + n));
    }
    return got;
  }
  int fd_ = -1;
  int32_t port_ = 0;
};

TEST_F(OscOutTest, VariablesLeaveInOneGoldenBundle) {
  RuntimeOscTarget& t = runtime_->osc.targets[0];
  t.address = 0x7F000001;
  t.port = port_;
  RuntimeExpression* x = &obj_->x;
  x->oscEffectiveTarget = 0;
  x->flags |= VARIABLE_SEND;
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 2, 0x201, 1);
  v->oscEffectiveTarget = 0;
  v->outputValues()[0].setInt(3);
  v->outputValues()[1].setText("pointer?");
  v->outputCount = 2;
  v->flags |= VARIABLE_CHANGED;
  Out(x, {0.5f});
  runtime_->flushOsc();
  const Bytes golden = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1,
                        0, 0, 0, 20, '/', 'F', 'a', 'd', 'e', 'r', '/', 'x', 0, 0, 0, 0, ',', 'f', 0, 0, 0x3F, 0, 0, 0,
                        0, 0, 0, 24, '/', 'F', 'a', 'd', 'e', 'r', '/', 'v', 0, 0, 0, 0, ',', 'i', 'i', 0,
                        0, 0, 0, 3, 0, 0, 0, 0};
  EXPECT_EQ((std::vector<Bytes>{golden}), Receive());
  EXPECT_EQ(0, t.fill);
}

TEST_F(OscOutTest, ScaledAndLongVariablesFillBundlesInPlace) {
  RuntimeOscTarget& t = runtime_->osc.targets[2];
  t.address = 0x7F000001;
  t.port = port_;
  // Scaled script values all leave as floats: minimum + value x span.
  RuntimeExpression* s = OBJECT::newVariable(obj_, "s", 2, 0x201, 1);
  s->oscEffectiveTarget = 2;
  s->flags |= VARIABLE_SEND | VARIABLE_OSC_SCALE;
  s->oscMinimum = 10.0f;
  s->oscMaximum = 20.0f;
  s->outputValues()[0].setFloat(0.5f);
  s->outputValues()[1].setInt(0);
  s->outputCount = 2;
  s->flags |= VARIABLE_CHANGED;
  Out(&obj_->x, {});
  const Bytes scaled = {'/', 'F', 'a', 'd', 'e', 'r', '/', 's', 0, 0, 0, 0, ',', 'f', 'f', 0,
                        0x41, 0x70, 0, 0, 0x41, 0x20, 0, 0};
  ASSERT_EQ(16 + 4 + int32_t(scaled.size()), t.fill);
  EXPECT_EQ(scaled, Bytes(t.bundle + 20, t.bundle + t.fill));
  EXPECT_EQ(Bytes({0, 0, 0, uint8_t(scaled.size())}), Bytes(t.bundle + 16, t.bundle + 20));
  // Two 256-element variables do not fit one bundle: the first goes early.
  for (const char* name : {"l1", "l2"}) {
    RuntimeExpression* l = OBJECT::newVariable(obj_, name, 256, 0x201, 1);
    l->oscEffectiveTarget = 2;
    l->flags |= VARIABLE_SEND | VARIABLE_CHANGED;
    for (int k = 0; k < 256; k++) l->outputValues()[k].setInt(k);
    l->outputCount = 256;
  }
  Out(&obj_->x, {});
  runtime_->flushOsc();
  std::vector<Bytes> got = Receive();
  ASSERT_EQ(2u, got.size());
  const size_t longMessage = 12 + 260 + 1024;  // "/Fader/l1", ",iii...", 256 words
  EXPECT_EQ(16 + 4 + scaled.size() + 4 + longMessage, got[0].size());
  EXPECT_EQ(16 + 4 + longMessage, got[1].size());
  const Bytes& last = got[1];
  EXPECT_EQ(Bytes({'/', 'F', 'a', 'd', 'e', 'r', '/', 'l', '2', 0, 0, 0, ',', 'i', 'i'}), Bytes(last.begin() + 20, last.begin() + 35));
  EXPECT_EQ(Bytes({0, 0, 0, 255}), Bytes(last.end() - 4, last.end()));
}

TEST_F(OscOutTest, FullBundleGoesEarlyAndUnaddressedBundlesAreDropped) {
  RuntimeOscTarget& t = runtime_->osc.targets[1];
  uint8_t message[1000];
  static const uint8_t payload[900] = {7};
  const int32_t size = Osc_BuildMessage(message, sizeof message, "/m", "b", static_cast<const void*>(payload), 900);
  ASSERT_GT(size, 900);
  // No address: appended, then thrown away at the flush.
  EXPECT_TRUE(OscTarget_AppendMessage(&t, message, size));
  runtime_->flushOsc();
  EXPECT_EQ(0, t.fill);
  t.address = 0x7F000001;
  t.port = port_;
  EXPECT_TRUE(OscTarget_AppendMessage(&t, message, size));
  EXPECT_TRUE(OscTarget_AppendMessage(&t, message, size));  // sends the first bundle
  EXPECT_EQ(16 + 4 + size, t.fill);
  uint8_t huge[1500] = {'/', 'h', 0, 0};
  EXPECT_FALSE(OscTarget_AppendMessage(&t, huge, 1453));
  EXPECT_EQ(16 + 4 + size, t.fill);
  runtime_->flushOsc();
  std::vector<Bytes> got = Receive();
  ASSERT_EQ(2u, got.size());
  for (const Bytes& b : got) EXPECT_EQ(size_t(16 + 4 + size), b.size());
}

TEST_F(OscOutTest, KeyboardMouseCommandStreams) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "k", 2, 0x201, 1);
  v->kbMouseEffectiveTarget = 0;
  void*& port = runtime_->portTargets.kbMouse[0].port;
  port = port ? port : v;
  auto words = [](std::vector<int32_t> w) {
    Bytes b;
    for (int32_t x : w) {
      for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(uint32_t(x) >> s));
    }
    return b;
  };
  struct Case {
    uint16_t kind, key, modifiers;
    std::vector<float> values;
    std::vector<int32_t> expected;
  } cases[] = {
      {0, 65, 0, {1.0f}, {5, 65, 1}},
      {1, 66, 0x3, {1.0f}, {5, 2, 1, 7, 5, 1, 1, 7, 5, 66, 1, 5, 66, 0, 7, 5, 1, 0, 7, 5, 2, 0}},
      {2, 0, 0, {0.5f, 0.25f}, {0, 50, 200}},
      {3, 0, 0, {1.0f}, {1, 100}},
      {4, 0, 0, {0.5f}, {2, 400}},
      // Mouse buttons have no settled layout in the port's command set.
      {5, 0, 0, {1.0f}, {}},
      {6, 0, 0, {1.0f}, {}},
  };
  v->flags |= VARIABLE_KBMOUSE_SCALE;
  v->kbMouseScale[0] = 0;
  v->kbMouseScale[1] = 100;
  v->kbMouseScale[2] = 0;
  v->kbMouseScale[3] = 800;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    v->kbMouseMessage[0] = c.kind;
    v->kbMouseMessage[1] = c.key;
    v->kbMouseMessage[2] = c.modifiers;
    v->symbol.flags |= EVAL_SOURCE_SENT;
    const std::vector<Bytes> expected =
        c.expected.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{words(c.expected)};
    EXPECT_EQ(expected, Out(v, c.values));
  }
}

}  // namespace
