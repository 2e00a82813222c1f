// The dispatch of received OSC messages into a project, both by direct call
// and over a real UDP socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/osc_pinger.h"
#include "osc/osc.h"

#include "runtime/held_input.h"
#include "runtime/runtime_io.h"
#include "runtime_helper.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

// A message written with the codec's writer: the address, then the type tags
// and the arguments as they are added.
class Msg {
 public:
  explicit Msg(std::string address) : address_(std::move(address)) {}
  Msg& i(int32_t v) { return Add('i', 4, [v](OscWriter* w) { OscWriter_Int(w, v); }); }
  Msg& f(float v) { return Add('f', 4, [v](OscWriter* w) { OscWriter_Float(w, v); }); }
  Msg& h(int64_t v) { return Add('h', 8, [v](OscWriter* w) { OscWriter_Int64(w, v); }); }
  Msg& s(const std::string& v) {
    return Add('s', v.size() + 4, [v](OscWriter* w) { OscWriter_String(w, v.c_str()); });
  }
  Msg& b(const Bytes& v) {
    return Add('b', v.size() + 8, [v](OscWriter* w) { OscWriter_Blob(w, v.data(), int32_t(v.size())); });
  }
  Msg& T() { return Add('T', 0, nullptr); }
  Msg& F() { return Add('F', 0, nullptr); }
  Bytes bytes() const {
    Bytes out(address_.size() + tags_.size() + size_ + 8);
    OscWriter w;
    OscWriter_Init(&w, out.data(), int32_t(out.size()));
    OscWriter_String(&w, address_.c_str());
    OscWriter_String(&w, tags_.c_str());
    for (const auto& write : args_) write(&w);
    EXPECT_FALSE(w.failed);
    out.resize(size_t(w.length));
    return out;
  }

 private:
  Msg& Add(char tag, size_t size, std::function<void(OscWriter*)> write) {
    tags_ += tag;
    size_ += size;
    if (write) args_.push_back(std::move(write));
    return *this;
  }
  std::string address_;
  std::string tags_ = ",";
  size_t size_ = 0;
  std::vector<std::function<void(OscWriter*)>> args_;
};

// A bundle to be run at once, of the messages in order.
Bytes Bundle(const std::vector<Bytes>& elements) {
  size_t size = OSC_BUNDLE_HEADER;
  for (const Bytes& e : elements) size += 4 + e.size();
  Bytes out(size);
  OscWriter w;
  OscWriter_Init(&w, out.data(), int32_t(out.size()));
  OscWriter_BundleHeader(&w);
  for (const Bytes& e : elements) OscWriter_Blob(&w, e.data(), int32_t(e.size()));
  EXPECT_FALSE(w.failed);
  out.resize(size_t(w.length));
  return out;
}

// ---------------------------------------------------------------------------
// Dispatch into a project.

class OscDispatchTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start();
    main_ = MakeInterface("Main");
    second_ = MakeInterface("Second");
    obj_ = Make("Fader", main_);
    ASSERT_NE(nullptr, obj_);
  }
  void Send(const Bytes& b) { runtime_->receiveOsc(b.data(), int32_t(b.size())); }
  static float At(RuntimeExpression* v, int32_t k) {
    return v->holdsValues() ? v->outputValues()[k].toFloat() : v->outputFloats()[k];
  }
  WINDOW* main_ = nullptr;
  WINDOW* second_ = nullptr;
  TestObject* obj_ = nullptr;
};

TEST_F(OscDispatchTest, InterfaceSwitchByNameIndexAndFloat) {
  struct Case {
    Bytes message;
    WINDOW* expected;
  } cases[] = {
      {Msg("/interface").s("Second").bytes(), second_},
      {Msg("/interface").i(-1).bytes(), main_},
      {Msg("/interface").f(1.9f).bytes(), second_},
      {Msg("/interface").i(0).bytes(), main_},
      {Msg("/interface").s("Nowhere").bytes(), main_},  // no match: unchanged
      {Msg("/interface").i(7).bytes(), main_},
  };
  for (const Case& c : cases) {
    Send(c.message);
    EXPECT_EQ(c.expected, runtime_->currentInterface);
  }
}

TEST_F(OscDispatchTest, ArgumentsFillAProjectVariableUpToItsCapacity) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 8, 0x201, 1);
  ASSERT_NE(nullptr, v);
  Send(Msg("/Fader/v").f(0.5f).T().i(-3).F().bytes());
  ASSERT_EQ(4, v->count());
  EXPECT_EQ(PARSER_FLOAT, v->outputValues()[0].type);
  EXPECT_EQ(0.5f, v->outputValues()[0].floatValue());
  EXPECT_EQ(PARSER_INT, v->outputValues()[1].type);
  EXPECT_EQ(1, v->outputValues()[1].intValue());
  EXPECT_EQ(-3, v->outputValues()[2].intValue());
  EXPECT_EQ(0, v->outputValues()[3].intValue());
  EXPECT_NE(0u, v->symbol.flags & EVAL_ASSIGNED);

  Send(Msg("/Fader/v").h(5000000000LL).h(-5000000000LL).bytes());
  EXPECT_EQ(2, v->count());
  EXPECT_EQ(INT32_MAX, v->outputValues()[0].intValue());
  EXPECT_EQ(INT32_MIN, v->outputValues()[1].intValue());

  Msg many("/Fader/v");
  for (int k = 0; k < 260; k++) many.f(float(k));
  Send(many.bytes());
  EXPECT_EQ(8, v->count());
  EXPECT_EQ(8, v->outputCount);
  EXPECT_EQ(7.0f, At(v, 7));
  // A blob ends the arguments: the values before it are kept.
  Send(Msg("/Fader/v").i(9).b({0xAB}).bytes());
  EXPECT_EQ(1, v->count());
  EXPECT_EQ(9, v->outputValues()[0].intValue());
}

TEST_F(OscDispatchTest, WidgetVariableScalesClampsAndIgnoresWhileTouched) {
  RuntimeExpression* x = &obj_->x;
  struct Case {
    Bytes message;
    uint32_t flags;
    float expected;
  } cases[] = {
      {Msg("/Fader/x").f(63.5f).bytes(), VARIABLE_OSC_SCALE, 0.5f},
      {Msg("/Fader/x").i(3).bytes(), 0, 1.0f},
      {Msg("/Fader/x").f(-0.5f).bytes(), 0, 0.0f},
      {Msg("/Fader/x").f(2.5f).bytes(), VARIABLE_UNBOUNDED, 2.5f},
  };
  const uint32_t base = x->flags;
  x->oscMinimum = 0.0f;
  x->oscMaximum = 127.0f;
  x->oscReciprocal = 1.0f / 127.0f;
  for (const Case& c : cases) {
    x->flags = base | c.flags;
    Send(c.message);
    EXPECT_NEAR(c.expected, At(x, 0), 1e-6f);
  }
  EXPECT_NE(0u, obj_->objectFlags & OBJECT_ASSIGNED);
  x->flags = base;
  obj_->objectFlags |= OBJECT_TOUCHED;
  Send(Msg("/Fader/x").f(0.75f).bytes());
  EXPECT_NEAR(2.5f, At(x, 0), 1e-6f);
}

TEST_F(OscDispatchTest, AtAttributeNeedsAValueAndABoundedName) {
  Send(Msg("/Fader").s("@level").f(0.25f).bytes());
  EXPECT_EQ(0.25f, obj_->level);
  Send(Msg("/Fader").s("@level").bytes());
  EXPECT_EQ(0.25f, obj_->level);
  // A 1400-byte text for the short text attribute, and as a name.
  std::string longText(1400, 'z');
  Send(Msg("/Fader").s("@label").s(longText).bytes());
  EXPECT_EQ(std::string(15, 'z'), obj_->label.c_str());
  Send(Msg("/Fader").s("@" + longText).f(1.0f).bytes());
  EXPECT_EQ(0.25f, obj_->level);
}

TEST_F(OscDispatchTest, PathAndAddressRecordsAllReceiveOneMessage) {
  RuntimeExpression* a = OBJECT::newVariable(obj_, "a", 4, 0x201, 1);
  RuntimeExpression* b = OBJECT::newVariable(obj_, "b", 4, 0x201, 1);
  RuntimeExpression* c = OBJECT::newVariable(obj_, "c", 4, 0x201, 1);
  for (RuntimeExpression* v : {b, c}) {
    v->flags |= VARIABLE_CUSTOM_OSC;
    RuntimeExpression::setOscAddress(v, "/Fader/a");
  }
  RuntimeExpression* n = OBJECT::newVariable(obj_, "n", 1, 0x201, 1);
  SCRIPT* s = MakeScript(obj_, "hit", SCRIPT_ON_OSC, "n = n + OSC_ARGS;");
  ASSERT_NE(nullptr, s);
  s->flags |= SCRIPT_CUSTOM_OSC;
  SCRIPT::setOscAddress(s, "/Fader/a");
  Send(Msg("/Fader/a").i(5).bytes());
  for (RuntimeExpression* v : {a, b, c}) EXPECT_EQ(5, v->outputValues()[0].intValue()) << v->name.c_str();
  EXPECT_EQ(5.0f, n->outputValues()[0].toFloat());
  // By its own path too; disabled it does nothing.
  Send(Msg("/Fader/hit").i(2).bytes());
  EXPECT_EQ(7.0f, n->outputValues()[0].toFloat());
  s->flags &= ~SCRIPT_ENABLED;
  Send(Msg("/Fader/hit").i(2).bytes());
  Send(Msg("/Fader/a").i(2).bytes());
  EXPECT_EQ(7.0f, n->outputValues()[0].toFloat());
}

// A test's "moverecords()", which every record below calls: at its call
// number moveAt within a message it gives records other addresses.
struct RecordMoves {
  int calls = 0;
  int moveAt = -1;
  std::vector<std::pair<SCRIPT*, const char*>> moves;
};
RecordMoves g_recordMoves;

void MoveRecords(Parser_Machine* m, const Parser_Word*, int32_t) {
  if (g_recordMoves.calls++ == g_recordMoves.moveAt) {
    for (const auto& [script, address] : g_recordMoves.moves) SCRIPT::setOscAddress(script, address);
  }
  Parser_PushInt(m, 0);
}

// Every OSC address record of a message's address is served once, in list
// order, however many there are: 100 and 200 "onOSC" scripts on "/ping",
// pinged over the editor's port, each writing the turn at which it ran.
// One whose script moves records while the message is served: itself and
// a record still waiting go to another address (the second is not served);
// one served already comes back into the list and is not served again.
TEST_F(OscDispatchTest, EveryRecordOfTheAddressIsServedInListOrder) {
  ASSERT_NE(nullptr, Parser_DefineFunction(&runtime_->machine, "moverecords", 0, MoveRecords, SYMBOL_VOLATILE,
                                           "moverecords()", "Test"));
  OscPinger pinger(RUNTIME_EDITOR_OSC_PORT);
  ASSERT_TRUE(pinger.open());
  struct Case {
    int records;
    int pings;
    int mover, away, back;  // places in the list; -1: nothing moves
  };
  const Case cases[] = {{100, 3, -1, -1, -1}, {200, 3, -1, -1, -1}, {200, 1, 100, 150, 20}};
  int box = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records" << (c.mover >= 0 ? ", three moved" : ""));
    TestObject* o = Make(("Box" + std::to_string(box++)).c_str(), main_);
    ASSERT_NE(nullptr, o);
    RuntimeExpression* turn = OBJECT::newVariable(o, "turn", 256, 0x201, 1);
    RuntimeExpression* runs = OBJECT::newVariable(o, "runs", 256, 0x201, 1);
    RuntimeExpression* step = OBJECT::newVariable(o, "step", 1, 0x201, 1);
    ASSERT_TRUE(turn && runs && step);
    std::map<const void*, int> numberOf;
    for (int i = 0; i < c.records; i++) {
      const std::string k = std::to_string(i);
      const std::string body =
          "turn[" + k + "] = step; runs[" + k + "] = runs[" + k + "] + 1; step = step + 1; moverecords();";
      SCRIPT* s = MakeScript(o, ("r" + k).c_str(), SCRIPT_ON_OSC, body.c_str());
      ASSERT_NE(nullptr, s);
      s->flags |= SCRIPT_CUSTOM_OSC;
      SCRIPT::setOscAddress(s, "/ping");
      numberOf[s] = i;
    }
    // The records of "/ping" as the list holds them.
    std::vector<int> listed;
    std::vector<SCRIPT*> placed;
    for (OSC_ADDRESS* r = runtime_->osc.addresses.first; r; r = r->next) {
      if (std::strcmp(r->address(), "/ping") != 0) continue;
      listed.push_back(numberOf.at(r->ownerRecord));
      placed.push_back(static_cast<SCRIPT*>(r->ownerRecord));
    }
    ASSERT_EQ(size_t(c.records), listed.size());
    const int away = c.away >= 0 ? listed[size_t(c.away)] : -1;
    if (c.mover >= 0) {
      g_recordMoves.moves = {{placed[size_t(c.mover)], "/elsewhere"},
                             {placed[size_t(c.away)], "/elsewhere"},
                             {placed[size_t(c.back)], "/ping"}};
    }
    auto at = [](RuntimeExpression* v, int i) { return v->scriptValues()[i].toInt(); };
    for (int ping = 0; ping < c.pings; ping++) {
      const int before = at(step, 0);
      g_recordMoves.calls = 0;
      g_recordMoves.moveAt = c.mover;
      pinger.Send(ping);
      // Read in this frame, as a rule; a datagram the system hands on late
      // is read in a later one.
      for (int frame = 0; frame < 100 && at(step, 0) == before; frame++) runtime_->tick();
      int served = 0;
      for (int i : listed) {
        if (i == away) {
          EXPECT_EQ(0, at(runs, i)) << "record " << i << " moved away before its turn";
          continue;
        }
        EXPECT_EQ(ping + 1, at(runs, i)) << "record " << i;
        EXPECT_EQ(before + served++, at(turn, i)) << "record " << i;
      }
      EXPECT_EQ(before + served, at(step, 0));
    }
    g_recordMoves = RecordMoves();
    Window_Destroy(o);
  }
}

// A datagram longer than the 1472 bytes a receive takes is dropped, never
// run cut short, and counted: the input drops tell of it once. The
// datagrams around it run, in order; one of exactly 1472 bytes runs.
TEST_F(OscDispatchTest, DatagramsLongerThanTheBufferAreDroppedAndTold) {
  RuntimeExpression* got = OBJECT::newVariable(obj_, "got", 16, 0x201, 1);
  RuntimeExpression* k = OBJECT::newVariable(obj_, "k", 1, 0x201, 1);
  ASSERT_TRUE(got && k);
  SCRIPT* s = MakeScript(obj_, "hit", SCRIPT_ON_OSC, "got[k] = OSC_ARGS; k = k + 1;");
  ASSERT_NE(nullptr, s);
  s->flags |= SCRIPT_CUSTOM_OSC;
  SCRIPT::setOscAddress(s, "/ping");
  OscPinger pinger(RUNTIME_EDITOR_OSC_PORT);
  ASSERT_TRUE(pinger.open());
  std::string report;
  EXPECT_FALSE(HeldInput_TakeDropReport(&runtime_->heldInput, &report)) << report;
  pinger.Send(0);
  pinger.SendPadded(1, OSC_DATAGRAM_SIZE);
  pinger.SendPadded(2, OSC_DATAGRAM_SIZE + 4);
  pinger.Send(3);
  pinger.SendPadded(4, 9000);
  pinger.SendPadded(5, 60000);
  pinger.Send(6);
  auto ran = [&] { return k->scriptValues()[0].toInt(); };
  // Read in this frame, as a rule; a datagram the system hands on late is
  // read in a later one.
  for (int frame = 0; frame < 100 && ran() < 4; frame++) runtime_->tick();
  runtime_->tick();
  ASSERT_EQ(4, ran());
  const int32_t order[] = {0, 1, 3, 6};
  for (int i = 0; i < 4; i++) EXPECT_EQ(order[i], got->scriptValues()[i].toInt()) << i;
  ASSERT_TRUE(HeldInput_TakeDropReport(&runtime_->heldInput, &report));
  EXPECT_EQ("3 OSC datagrams longer than 1472 bytes were dropped.", report);
  EXPECT_FALSE(HeldInput_TakeDropReport(&runtime_->heldInput, &report)) << "told once: " << report;
  pinger.SendPadded(7, 2000);
  pinger.Send(8);
  for (int frame = 0; frame < 100 && ran() < 5; frame++) runtime_->tick();
  ASSERT_EQ(5, ran());
  EXPECT_EQ(8, got->scriptValues()[4].toInt());
  ASSERT_TRUE(HeldInput_TakeDropReport(&runtime_->heldInput, &report));
  EXPECT_EQ("1 OSC datagram longer than 1472 bytes was dropped.", report);
}

// Over the editor's OSC port (8003) on loopback.
TEST_F(OscDispatchTest, DatagramsAndBundlesArriveOverUdp) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 4, 0x201, 1);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(RUNTIME_EDITOR_OSC_PORT);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto sendDatagram = [&](const Bytes& b) {
    ASSERT_EQ(ssize_t(b.size()), sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  };
  Bytes twelve = Bundle({});
  twelve.resize(12);
  sendDatagram(twelve);
  sendDatagram(Bundle({Msg("/Fader/v").i(1).bytes(), Msg("/interface").s("Second").bytes(),
                       Msg("/Fader/v").i(2).i(3).bytes()}));
  runtime_->tick();
  EXPECT_EQ(second_, runtime_->currentInterface);
  EXPECT_EQ(2, v->count());
  EXPECT_EQ(3, v->outputValues()[1].intValue());
  close(fd);
}

}  // namespace
