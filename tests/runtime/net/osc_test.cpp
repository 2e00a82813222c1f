// The dispatch of received OSC messages into a project, both by direct call
// and over a real UDP socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "runtime/runtime_io.h"
#include "runtime_helper.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

// The test's own small OSC encoder (independent of the codec under test).
struct Msg {
  Bytes b;
  std::string tags = ",";
  Bytes args;
  explicit Msg(const std::string& address) { Text(b, address); }
  static void Text(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    size_t n = 4 - s.size() % 4;
    out.insert(out.end(), n, 0);
  }
  static void Word(Bytes& out, uint32_t w) {
    for (int k = 3; k >= 0; k--) out.push_back(uint8_t(w >> (8 * k)));
  }
  Msg& i(int32_t v) { tags += 'i'; Word(args, uint32_t(v)); return *this; }
  Msg& f(float v) { tags += 'f'; uint32_t w; std::memcpy(&w, &v, 4); Word(args, w); return *this; }
  Msg& h(int64_t v) { tags += 'h'; Word(args, uint32_t(uint64_t(v) >> 32)); Word(args, uint32_t(v)); return *this; }
  Msg& s(const std::string& v) { tags += 's'; Text(args, v); return *this; }
  Msg& T() { tags += 'T'; return *this; }
  Msg& F() { tags += 'F'; return *this; }
  Bytes bytes() const {
    Bytes out = b;
    Text(out, tags);
    out.insert(out.end(), args.begin(), args.end());
    return out;
  }
};

Bytes Bundle(const std::vector<Bytes>& elements) {
  Bytes out = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const Bytes& e : elements) {
    Msg::Word(out, uint32_t(e.size()));
    out.insert(out.end(), e.begin(), e.end());
  }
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
  Bytes tagged = Msg("/Fader/v").bytes();
  tagged.resize(tagged.size() - 4);
  Msg::Text(tagged, ",ib");
  Msg::Word(tagged, 9);
  Msg::Word(tagged, 1);
  tagged.push_back(0xAB);
  tagged.insert(tagged.end(), 3, 0);
  Send(tagged);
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
