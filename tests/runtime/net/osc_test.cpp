// The dispatch of received OSC messages into a project, both by direct call
// and over a real UDP socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "osc/osc.h"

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
