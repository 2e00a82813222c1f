// What a device-mode tick sends, step by step, for a project with many
// mapped variables: the OSC datagrams a peer receives and the MIDI messages
// the ports get. The tick's output pass visits only the objects whose
// variables changed (and those with custom MIDI outputs); each scenario runs
// twice, once so and once with every object visited in every pass, and the
// two byte sequences must be equal. A change the work list missed leaves
// its message out of the first run only. Values change by script (before
// and inside the tick), by OSC input, by MIDI input and as a widget changes
// its output; objects are renamed, made and destroyed, and mappings edited.
//
// The object pass likewise visits only the objects whose frame step has
// work. With the test class's process step at rest, a second scenario runs
// both ways (only the woken objects against every object in every pass):
// expressions that read the time, other objects' variables and MIDI input,
// "onFrame", "onExpression" and "onClock" scripts, editor edits of
// expressions and triggers. Before every tick it also checks that each
// object whose step has work is on the list: a missing wake-up fails there
// even when no byte shows it yet.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/midi_in.h"
#include "runtime/runtime_io.h"
#include "runtime/runtime_testing.h"
#include "runtime_helper.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

// What left in one tick: datagrams at the peer, then the MIDI messages.
struct TickOutput {
  std::vector<Bytes> datagrams;
  std::vector<Bytes> midi;
  bool operator==(const TickOutput& o) const { return datagrams == o.datagrams && midi == o.midi; }
};

std::vector<Bytes>& MidiLog() {
  static std::vector<Bytes> log;
  return log;
}

int32_t RecordTickMidi(void*, void*, const uint8_t* bytes, int32_t length, uint32_t, uint32_t) {
  MidiLog().push_back(Bytes(bytes, bytes + length));
  return 1;
}

// The test's own OSC encoding: a padded text, big-endian words.
void PutText(Bytes* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  do out->push_back(0);
  while (out->size() % 4);
}
void PutWord(Bytes* out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(word >> shift));
}
Bytes FloatMessage(const std::string& address, float value) {
  Bytes m;
  PutText(&m, address);
  PutText(&m, ",f");
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutWord(&m, bits);
  return m;
}
Bytes TickBundle(const std::vector<Bytes>& messages) {
  Bytes b;
  PutText(&b, "#bundle");
  PutWord(&b, 0);
  PutWord(&b, 1);
  for (const Bytes& m : messages) {
    PutWord(&b, uint32_t(m.size()));
    b.insert(b.end(), m.begin(), m.end());
  }
  return b;
}

bool Contains(const std::vector<Bytes>& datagrams, const std::string& text) {
  for (const Bytes& d : datagrams) {
    if (std::search(d.begin(), d.end(), text.begin(), text.end()) != d.end()) return true;
  }
  return false;
}

class TickOutputTest : public RuntimeTest {
 protected:
  void TearDown() override {
    CloseSockets();
    RuntimeTest::TearDown();
    SetProcessLogging(true);
  }
  void CloseSockets() {
    if (sink_ >= 0) close(sink_);
    if (peer_ >= 0) close(peer_);
    sink_ = peer_ = -1;
  }

  // A device runtime whose OSC target 0 is a loopback socket of the test:
  // an interface with a container "Bank" of ten objects A0..A9, forty
  // objects F0..F39 and, on a second interface, G0..G4; every object has
  // its widget output x, v0 = x * 2 and a plain v1, all mapped to OSC target
  // 0 and to a MIDI controller of their own. F9.mi listens to controller 20
  // on channel 6; F3.e = F9.mi * 2 and F4.w = A2.x + 1; F20 has a script
  // "hit" that OSC starts.
  void Build(int32_t mode = RUNTIME_MODE_DEVICE) {
    Start(mode);
    runtime_->portTargets.driver.sendMidi = RecordTickMidi;
    sink_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(sink_, reinterpret_cast<sockaddr*>(&at), sizeof at));
    socklen_t length = sizeof at;
    getsockname(sink_, reinterpret_cast<sockaddr*>(&at), &length);
    runtime_->osc.targets[0].address = 0x7F000001;
    runtime_->osc.targets[0].port = ntohs(at.sin_port);
    peer_ = socket(AF_INET, SOCK_DGRAM, 0);

    WINDOW* main = MakeInterface("Main");
    WINDOW* two = MakeInterface("Two");
    bank_ = Make("Bank", main, true);
    ASSERT_NE(nullptr, bank_);
    for (int k = 0; k < 10; k++) Add("Bank.", "A" + std::to_string(k), bank_);
    for (int k = 0; k < 40; k++) Add("", "F" + std::to_string(k), main);
    for (int k = 0; k < 5; k++) Add("", "G" + std::to_string(k), two);
    if (HasFatalFailure()) return;
    OBJECT* f9 = Find("F9");
    RuntimeExpression* mi = OBJECT::newVariable(f9, "mi", 1, 0x201, 1);
    ASSERT_NE(nullptr, mi);
    const uint16_t message[4] = {0xB5, 0xB5, 20, 20};
    MidiMapping_SetTarget(runtime_.get(), f9, &mi->midi, 0, 1);
    MidiMapping_SetMessage(runtime_.get(), &mi->midi, message, 1);
    Expression("F3", "e", "F9.mi * 2");
    Expression("F4", "w", "Bank.A2.x + 1");
    hit_ = MakeScript(Find("F20"), "hit", SCRIPT_ON_OSC, "F5.x = 0.75; Bank.A7.x = 0.125; F33.x = 0.5;");
    ASSERT_NE(nullptr, hit_);
    Drain();
    MidiLog().clear();
  }

  // An object with its output x, v0 = x * 2 and a plain v1, all mapped.
  void Add(const std::string& path, const std::string& name, WINDOW* parent) {
    TestObject* o = Make(name.c_str(), parent);
    ASSERT_NE(nullptr, o);
    Map(&o->x);
    Expression(name.c_str(), "v0", (path + name + ".x * 2").c_str());
    RuntimeExpression* v = OBJECT::newVariable(o, "v1", 1, 0x201, 1);
    ASSERT_NE(nullptr, v);
    Map(v);
  }
  void Expression(const char* object, const char* name, const char* text) {
    RuntimeExpression* v = OBJECT::newVariable(Find(object), name, 1, 0x201, 1);
    ASSERT_NE(nullptr, v);
    Map(v);
    ASSERT_EQ(1, RuntimeExpression::setExpression(v, text)) << Parser_GetError(&runtime_->machine);
  }
  // OSC target 0 and a controller of its own (channel and number by the
  // order of mapping).
  void Map(RuntimeExpression* v) {
    const uint16_t status = uint16_t(0xB0 + (mapped_ / 128) % 16);
    v->midi.message[0] = v->midi.message[1] = status;
    v->midi.message[2] = v->midi.message[3] = uint16_t(mapped_ % 128);
    v->midi.target = 0;
    v->midi.effectiveTarget = 0;
    v->oscTarget = 0;
    v->oscEffectiveTarget = 0;
    v->flags |= VARIABLE_SEND | VARIABLE_MIDI_SCALE;
    mapped_++;
  }

  OBJECT* Find(const char* name) {
    SYMBOL* s = Parser_FindSymbol(&runtime_->rootObject->scope, name);
    if (!s) {
      // Objects in the container.
      s = Parser_FindSymbol(&runtime_->rootObject->scope, ("Bank/" + std::string(name)).c_str());
    }
    EXPECT_NE(nullptr, s) << name;
    return s && s->ownerTag == SYMBOL_OWNER_OBJECT ? static_cast<OBJECT*>(s->ownerRecord) : nullptr;
  }
  RuntimeExpression* Variable(const char* object, const char* name) {
    OBJECT* o = Find(object);
    for (RuntimeExpression* v = o ? o->variables.first : nullptr; v; v = v->next) {
      if (std::strcmp(v->symbol.name(), name) == 0) return v;
    }
    ADD_FAILURE() << object << "." << name;
    return nullptr;
  }

  void Run(const char* text) {
    SCRIPT* s = OBJECT::newScript(runtime_->rootObject, ("run" + std::to_string(scripts_++)).c_str());
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(1, SCRIPT::setText(s, text)) << Parser_GetError(&runtime_->machine);
    SCRIPT::run(s, nullptr, nullptr, 0);
  }
  // As a widget does when its output moves.
  void Widget(const char* object, float value) {
    TestObject* o = static_cast<TestObject*>(Find(object));
    o->x.scriptFloats()[0] = value;
    RuntimeExpression::markChanged(&o->x, 1, 0, 0);
  }
  void SendOsc(const Bytes& message) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(RUNTIME_DEVICE_OSC_PORT);
    ASSERT_EQ(ssize_t(message.size()),
              sendto(peer_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  }

  std::vector<Bytes> Drain() {
    std::vector<Bytes> got;
    uint8_t buffer[2048];
    ssize_t n;
    while ((n = recv(sink_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.push_back(Bytes(buffer, buffer + n));
    return got;
  }

  // One tick; everyObject makes its output pass visit every object (the
  // straightforward walk).
  TickOutput Tick(bool everyObject) {
    MidiLog().clear();
    if (everyObject) {
      runtime_->walkOrder.fullOutputDue = true;
      runtime_->walkOrder.fullFrameDue = true;
    } else {
      ExpectWokenListed();
    }
    runtime_->tick();
    TickOutput out;
    out.datagrams = Drain();
    out.midi = MidiLog();
    return out;
  }

  // The scenario; what each tick sent.
  std::vector<TickOutput> Scenario(bool everyObject) {
    std::vector<TickOutput> ticks;
    Build();
    if (HasFatalFailure()) return ticks;
    for (int k = 0; k < 2; k++) ticks.push_back(Tick(everyObject));
    // 1. A script run before the tick.
    Run("F1.x = 0.5; F12.x = 0.25; Bank.A3.x = 0.5; G2.x = 1; F1.v1 = 3;");
    ticks.push_back(Tick(everyObject));
    // 2. OSC input: the script "hit" runs inside the tick; A2.x moves and
    // F4.w follows it in the same tick.
    SendOsc(FloatMessage("/F20/hit", 1.0f));
    SendOsc(FloatMessage("/Bank/A2/x", 0.5f));
    ticks.push_back(Tick(everyObject));
    // 3. MIDI input: F9.mi takes the controller; F3.e reads it, its inputs
    // changed, and it follows in the next tick.
    const Bytes cc = {0xB5, 20, 64};
    Orvex_MidiReceive(nullptr, &runtime_->portTargets.midi[0], cc.data(), int32_t(cc.size()), 0);
    ticks.push_back(Tick(everyObject));
    ticks.push_back(Tick(everyObject));
    // 4. Widgets move their outputs.
    Widget("A5", 0.25f);
    Widget("F0", 0.75f);
    Widget("G4", 1.0f);
    ticks.push_back(Tick(everyObject));
    // 5. Every output at once (and every v0 with it): several bundles in
    // one tick.
    std::string all;
    for (int k = 0; k < 40; k++) all += "F" + std::to_string(k) + ".x = " + std::to_string(0.003 * k + 0.001) + "; ";
    for (int k = 0; k < 10; k++) all += "Bank.A" + std::to_string(k) + ".x = " + std::to_string(0.003 * k + 0.2) + "; ";
    for (int k = 0; k < 5; k++) all += "G" + std::to_string(k) + ".x = " + std::to_string(0.003 * k + 0.3) + "; ";
    Run(all.c_str());
    ticks.push_back(Tick(everyObject));
    // 6. Renamed objects: the addresses follow the new names (and the
    // object's place in the walk).
    EXPECT_TRUE(OBJECT::rename(Find("F7"), "Zed"));
    EXPECT_TRUE(OBJECT::rename(Find("A8"), "B8"));
    Run("Zed.x = 0.5; Bank.B8.x = 0.5; F8.x = 0.5;");
    ticks.push_back(Tick(everyObject));
    // 7. Mapping edits: a custom OSC address and another MIDI number.
    RuntimeExpression* edited = Variable("F2", "v0");
    edited->flags |= VARIABLE_CUSTOM_OSC;
    RuntimeExpression::setOscAddress(edited, "/custom/level");
    const uint16_t message[4] = {0xB9, 0xB9, 99, 99};
    MidiMapping_SetMessage(runtime_.get(), &edited->midi, message, 1);
    Run("F2.x = 0.4375;");
    ticks.push_back(Tick(everyObject));
    // 8. A new object with a changed variable; a changed object destroyed
    // before the tick.
    Add("", "F99", Window_GetParent(Find("F1")));
    Run("F99.x = 0.5; F11.x = 0.5; F1.x = 0.125;");
    Window_Destroy(Find("F11"));
    ticks.push_back(Tick(everyObject));
    Run("F99.x = 0.25; F1.x = 0.75;");
    ticks.push_back(Tick(everyObject));
    Stop();
    CloseSockets();
    return ticks;
  }

  // Every object of the tree whose frame step has work waits in the object
  // pass's list (or the next pass visits every object).
  void ExpectWokenListed() {
    if (runtime_->walkOrder.fullFrameDue) return;
    std::vector<OBJECT*> objects;
    Runtime_WalkObjects(runtime_->rootObject, [](OBJECT* o, void* user) {
      static_cast<std::vector<OBJECT*>*>(user)->push_back(o);
      return 0;
    }, &objects);
    for (OBJECT* o : objects) {
      if (Object_NeedsFrame(o)) {
        EXPECT_TRUE(o->framePending) << o->name() << " has work but sleeps";
      }
    }
  }

  // The objects the next object pass visits (when it visits only those).
  size_t Woken() const { return runtime_->walkOrder.fullFrameDue ? SIZE_MAX : runtime_->walkOrder.frameWork.size(); }

  // The clock a frame on.
  TickOutput Frame(bool everyObject) {
    micros_ += 16667;
    SetClockMicros(micros_);
    return Tick(everyObject);
  }

  // The object pass's scenario (the test class at rest); what each tick
  // sent. woken collects the list's length before each quiet tick.
  void FrameScenario(bool everyObject, std::vector<TickOutput>* out, std::vector<size_t>* woken) {
    std::vector<TickOutput>& ticks = *out;
    SetProcessLogging(false);
    micros_ = 1000000;
    SetClockMicros(micros_);
    Build();
    if (HasFatalFailure()) return;
    // Time: an expression of the time; an "onFrame" script; a tempo clock's
    // "onClock" script.
    Expression("F30", "t", "time * 0.5");
    SCRIPT* spin = MakeScript(Find("F31"), "spin", SCRIPT_ON_FRAME, "F31.x = F31.x + 0.01;");
    SCRIPT* beat = MakeScript(Find("F35"), "beat", SCRIPT_MANUAL, "F35.x = F35.x + 0.125;");
    ASSERT_NE(nullptr, spin);
    ASSERT_NE(nullptr, beat);
    beat->clock = 0;
    beat->clockDivision = 4;
    SCRIPT::setTrigger(beat, SCRIPT_ON_CLOCK, nullptr);
    // Dependencies between objects: on an object further on in the walk
    // and on one before it; an "onExpression" script on another object's
    // output.
    Expression("A0", "r", "G4.v0 * 2");
    Expression("G0", "c", "F39.v0 + 1");
    SCRIPT* follow = MakeScript(Find("F32"), "follow", SCRIPT_ON_EXPRESSION, "F32.x = F1.x * 0.5;");
    ASSERT_NE(nullptr, follow);
    ASSERT_EQ(1, Script_SetTriggerExpression(follow, "F1.x"));
    SCRIPT* late = MakeScript(Find("F34"), "late", SCRIPT_MANUAL, "F34.x = F34.x + 0.0625;");
    ASSERT_NE(nullptr, late);
    Drain();
    MidiLog().clear();
    // Quiet frames: only the objects with per-frame work stay woken.
    for (int k = 0; k < 3; k++) ticks.push_back(Frame(everyObject));
    woken->push_back(Woken());
    // 1. A script run before the tick (F1.x drives "follow").
    Run("F1.x = 0.5; F12.x = 0.25; G4.x = 0.5; F39.x = 0.25; F1.v1 = 3; F13.v1 = 5;");
    ticks.push_back(Frame(everyObject));
    ticks.push_back(Frame(everyObject));
    // 2. OSC input.
    SendOsc(FloatMessage("/F20/hit", 1.0f));
    SendOsc(FloatMessage("/Bank/A2/x", 0.5f));
    SendOsc(FloatMessage("/F8/x", 0.75f));
    ticks.push_back(Frame(everyObject));
    // 3. MIDI input, then its reader in the next tick.
    const Bytes cc = {0xB5, 20, 100};
    Orvex_MidiReceive(nullptr, &runtime_->portTargets.midi[0], cc.data(), int32_t(cc.size()), 0);
    ticks.push_back(Frame(everyObject));
    ticks.push_back(Frame(everyObject));
    // 4. Widgets move; the clock starts.
    Widget("G4", 0.125f);
    Widget("A5", 0.25f);
    runtime_->services.clockStart(0);
    for (int k = 0; k < 40; k++) ticks.push_back(Frame(everyObject));
    // 5. Editor edits: a sleeping object's expression, a manual script made
    // "onFrame", the "onFrame" script turned manual, an attribute.
    ASSERT_EQ(1, RuntimeExpression::setExpression(Variable("F5", "v1"), "F6.x + 0.5"));
    SCRIPT::setTrigger(late, SCRIPT_ON_FRAME, nullptr);
    SCRIPT::setTrigger(spin, SCRIPT_MANUAL, nullptr);
    Parser_Value level;
    level.init();
    level.setFloat(0.5f);
    int32_t one = 1;
    EXPECT_EQ(1, OBJECT::setAttributeValues(Find("F7"), "level", &level, &one));
    ticks.push_back(Frame(everyObject));
    Widget("F6", 0.5f);
    ticks.push_back(Frame(everyObject));
    ticks.push_back(Frame(everyObject));
    // 6. A renamed object, a new object with an "onFrame" script, a
    // destroyed one that others read.
    EXPECT_TRUE(OBJECT::rename(Find("F30"), "Tim"));
    Add("", "F98", Window_GetParent(Find("F1")));
    ASSERT_NE(nullptr, MakeScript(Find("F98"), "tock", SCRIPT_ON_FRAME, "F98.x = F98.x + 0.0625;"));
    Window_Destroy(Find("F39"));
    ticks.push_back(Frame(everyObject));
    ticks.push_back(Frame(everyObject));
    // 7. The clock stops; quiet again.
    runtime_->services.clockStop(0);
    for (int k = 0; k < 3; k++) ticks.push_back(Frame(everyObject));
    woken->push_back(Woken());
    Stop();
    CloseSockets();
  }

  TestObject* bank_ = nullptr;
  SCRIPT* hit_ = nullptr;
  int64_t micros_ = 0;
  int32_t mapped_ = 0;
  int32_t scripts_ = 0;
  int sink_ = -1;
  int peer_ = -1;
};

TEST_F(TickOutputTest, WorkListWalkSendsWhatTheFullWalkSends) {
  const std::vector<TickOutput> listed = Scenario(false);
  ASSERT_FALSE(HasFailure());
  // A fresh runtime for the second run (the same names, ports and order).
  runtime_ = std::make_unique<ControllerRuntime>();
  mapped_ = scripts_ = 0;
  const std::vector<TickOutput> full = Scenario(true);
  ASSERT_EQ(full.size(), listed.size());
  for (size_t k = 0; k < full.size(); k++) {
    SCOPED_TRACE("tick " + std::to_string(k));
    EXPECT_EQ(full[k].datagrams, listed[k].datagrams);
    EXPECT_EQ(full[k].midi, listed[k].midi);
  }
  // The steps did send what they were built for.
  ASSERT_EQ(12u, listed.size());
  EXPECT_EQ(9u, listed[2].midi.size());
  EXPECT_TRUE(Contains(listed[3].datagrams, "/F5/v0") && Contains(listed[3].datagrams, "/F4/w") &&
              Contains(listed[3].datagrams, "/Bank/A7/x") && Contains(listed[3].datagrams, "/F33/x"));
  EXPECT_FALSE(Contains(listed[4].datagrams, "/F3/e"));
  EXPECT_TRUE(Contains(listed[5].datagrams, "/F3/e"));
  EXPECT_TRUE(Contains(listed[6].datagrams, "/Bank/A5/x") && Contains(listed[6].datagrams, "/G4/x"));
  EXPECT_LE(2u, listed[7].datagrams.size());
  EXPECT_EQ(111u, listed[7].midi.size());
  EXPECT_TRUE(Contains(listed[8].datagrams, "/Zed/v0") && Contains(listed[8].datagrams, "/Bank/B8/x"));
  EXPECT_FALSE(Contains(listed[8].datagrams, "/F7/"));
  EXPECT_TRUE(Contains(listed[9].datagrams, "/custom/level"));
  ASSERT_EQ(2u, listed[9].midi.size());
  EXPECT_EQ((Bytes{0xB9, 99, 111}), listed[9].midi[1]);
  EXPECT_TRUE(Contains(listed[10].datagrams, "/F99/v0") && !Contains(listed[10].datagrams, "/F11/"));
  EXPECT_TRUE(Contains(listed[11].datagrams, "/F99/x") && Contains(listed[11].datagrams, "/F1/v0"));
}

TEST_F(TickOutputTest, WokenObjectsPassSendsWhatTheFullPassSends) {
  std::vector<size_t> woken;
  std::vector<TickOutput> listed;
  FrameScenario(false, &listed, &woken);
  // (A sleeping object with work fails above and, mostly, below too.)
  ASSERT_FALSE(HasFatalFailure());
  runtime_ = std::make_unique<ControllerRuntime>();
  mapped_ = scripts_ = 0;
  std::vector<size_t> unused;
  std::vector<TickOutput> full;
  FrameScenario(true, &full, &unused);
  ASSERT_EQ(full.size(), listed.size());
  for (size_t k = 0; k < full.size(); k++) {
    SCOPED_TRACE("tick " + std::to_string(k));
    EXPECT_EQ(full[k].datagrams, listed[k].datagrams);
    EXPECT_EQ(full[k].midi, listed[k].midi);
  }
  // The quiet frames left most of the 58 objects out: F30 (the time), F31
  // ("onFrame"), F35 ("onClock"), and at the end F34 and F98 ("onFrame").
  ASSERT_EQ(2u, woken.size());
  EXPECT_EQ(3u, woken[0]);
  EXPECT_EQ(4u, woken[1]);
  // The steps did send what they were built for.
  ASSERT_EQ(56u, listed.size());
  EXPECT_TRUE(Contains(listed[1].datagrams, "/F30/t") && Contains(listed[2].datagrams, "/F30/t"));
  EXPECT_TRUE(Contains(listed[1].datagrams, "/F31/x") && Contains(listed[2].datagrams, "/F31/x"));
  // "follow" runs in the tick of F1.x's change; G0.c and A0.r follow the
  // expressions they read one tick later.
  EXPECT_TRUE(Contains(listed[3].datagrams, "/F32/x"));
  EXPECT_FALSE(Contains(listed[4].datagrams, "/F32/x"));
  EXPECT_TRUE(Contains(listed[4].datagrams, "/G0/c") && Contains(listed[4].datagrams, "/Bank/A0/r"));
  EXPECT_TRUE(Contains(listed[5].datagrams, "/F8/v0") && Contains(listed[5].datagrams, "/F4/w"));
  EXPECT_TRUE(Contains(listed[7].datagrams, "/F3/e"));
  int beats = 0;
  for (size_t k = 8; k < 48; k++) beats += Contains(listed[k].datagrams, "/F35/x") ? 1 : 0;
  EXPECT_LE(1, beats);
  EXPECT_TRUE(Contains(listed[48].datagrams, "/F34/x") && Contains(listed[48].datagrams, "/F5/v1"));
  EXPECT_FALSE(Contains(listed[48].datagrams, "/F31/x"));
  EXPECT_TRUE(Contains(listed[49].datagrams, "/F5/v1"));
  EXPECT_TRUE(Contains(listed[51].datagrams, "/Tim/t") && Contains(listed[51].datagrams, "/F98/x"));
  EXPECT_FALSE(Contains(listed[51].datagrams, "/F39/"));
}

// A script's changes leave in walk order (the container's objects first,
// names byte by byte: F1 before F12 before G2), one bundle built here from
// the variables' paths and values.
TEST_F(TickOutputTest, ChangedVariablesLeaveInWalkOrder) {
  Build();
  ASSERT_FALSE(HasFatalFailure());
  Tick(false);
  Tick(false);
  Run("G2.x = 1; F12.x = 0.25; F1.x = 0.5; Bank.A3.x = 0.375;");
  const TickOutput out = Tick(false);
  const Bytes expected = TickBundle({FloatMessage("/Bank/A3/x", 0.375f), FloatMessage("/Bank/A3/v0", 0.75f),
                                 FloatMessage("/F1/x", 0.5f), FloatMessage("/F1/v0", 1.0f),
                                 FloatMessage("/F12/x", 0.25f), FloatMessage("/F12/v0", 0.5f),
                                 FloatMessage("/G2/x", 1.0f), FloatMessage("/G2/v0", 2.0f)});
  EXPECT_EQ((std::vector<Bytes>{expected}), out.datagrams);
  ASSERT_EQ(8u, out.midi.size());
  // Nothing changed: nothing leaves.
  const TickOutput quiet = Tick(false);
  EXPECT_TRUE(quiet.datagrams.empty());
  EXPECT_TRUE(quiet.midi.empty());
}

// The flat walk order is the scope walk's, also after renames, moves and
// deletions.
TEST_F(TickOutputTest, FlatOrderFollowsTheScopeTree) {
  Build();
  ASSERT_FALSE(HasFatalFailure());
  auto scopeOrder = [this] {
    std::vector<OBJECT*> order;
    Runtime_WalkObjects(runtime_->rootObject, [](OBJECT* o, void* user) {
      static_cast<std::vector<OBJECT*>*>(user)->push_back(o);
      return 0;
    }, &order);
    return order;
  };
  auto flatOrder = [this] {
    std::vector<OBJECT*> order;
    Runtime_WalkInOrder(runtime_.get(), [](OBJECT* o, void* user) {
      static_cast<std::vector<OBJECT*>*>(user)->push_back(o);
      return 0;
    }, &order);
    return order;
  };
  EXPECT_EQ(scopeOrder(), flatOrder());
  EXPECT_EQ(57u, flatOrder().size());
  EXPECT_TRUE(OBJECT::rename(Find("F3"), "Aa"));
  EXPECT_EQ(scopeOrder(), flatOrder());
  Window_Destroy(Find("G1"));
  EXPECT_EQ(scopeOrder(), flatOrder());
  EXPECT_EQ(56u, flatOrder().size());
}

// In the editor's runtime only MIDI leaves; an edited MIDI mapping is used
// from the next change on.
TEST_F(TickOutputTest, EditorRuntimeSendsMidiOfEditedMappings) {
  Build(RUNTIME_MODE_EDITOR);
  ASSERT_FALSE(HasFatalFailure());
  Tick(false);
  Tick(false);
  RuntimeExpression* v = Variable("F6", "v0");
  Run("F6.x = 1;");
  const TickOutput before = Tick(false);
  const uint16_t message[4] = {0xB3, 0xB3, 5, 5};
  MidiMapping_SetMessage(runtime_.get(), &v->midi, message, 1);
  Run("F6.x = 0.25;");
  const TickOutput after = Tick(false);
  EXPECT_TRUE(before.datagrams.empty());
  EXPECT_EQ(2u, before.midi.size());
  ASSERT_EQ(2u, after.midi.size());
  EXPECT_EQ((Bytes{0xB3, 5, 64}), after.midi[1]);
}

}  // namespace
