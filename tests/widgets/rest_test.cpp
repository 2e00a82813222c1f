// A fader or knob whose last step changed nothing rests: the object pass
// leaves it out until a touch, a written value, an attribute or a resize
// wakes it.
// The scenario runs twice, once so and once with every object visited in
// every pass, and each tick must send the same OSC and MIDI bytes and leave
// every widget in the same state (value, cap or drawn value, physics, value
// text): a wake-up that is missing shows as a tick that differs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/walk_order.h"
#include "widgets/fader.h"
#include "widgets/knob.h"
#include "widgets_helper.h"

namespace {

using wtest::Bytes;
using wtest::WidgetTest;

// Faders without physics, with interpolation and with the mass-spring
// model, one showing its texts, one never touched; all mapped to OSC target
// 0 and MIDI target 1.
const char kProject[] =
    "<RESET/><PROJECT version=\"5800\" width=\"640\" height=\"480\"/>\n"
    "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n"
    "<WINDOW class=\"Fader\" text=\"Flat\" x=\"10\" y=\"40\" width=\"48\" height=\"220\" physic=\"0\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,1,1\"/>\n"
    "<VARIABLE name=\"z\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0x90,0x90,60,60\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Fader\" text=\"Glide\" x=\"80\" y=\"40\" width=\"48\" height=\"220\" physic=\"1\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,2,2\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Fader\" text=\"Spring\" x=\"150\" y=\"40\" width=\"48\" height=\"220\" physic=\"2\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,3,3\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Fader\" text=\"Texts\" x=\"220\" y=\"40\" width=\"48\" height=\"220\" physic=\"0\" "
    "label=\"1\" value=\"1\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,4,4\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Fader\" text=\"Idle\" x=\"290\" y=\"40\" width=\"48\" height=\"220\" physic=\"1\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,5,5\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Knob\" text=\"Dial\" x=\"360\" y=\"40\" width=\"80\" height=\"80\" physic=\"1\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,6,6\"/>\n"
    "</WINDOW>\n"
    "</WINDOW>\n";

const char* const kFaders[] = {"Flat", "Glide", "Spring", "Texts", "Idle"};
const char* const kKnobs[] = {"Dial"};

// What one tick left: datagrams at the peer, MIDI messages, and each
// fader's state after it (value bits, cap, target and velocity bits).
struct TickOutput {
  std::vector<Bytes> datagrams;
  std::vector<Bytes> midi;
  std::vector<uint32_t> state;
  std::vector<std::string> texts;  // each fader's value text
};

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

class FaderRestTest : public WidgetTest {
 protected:
  FaderRestTest() { mode_ = RUNTIME_MODE_DEVICE; }

  void SetUp() override {
    WidgetTest::SetUp();
    if (HasFatalFailure()) return;
    // The peer: a loopback socket the tick's datagrams reach before the
    // tick returns.
    if (sink_ < 0) {
      sink_ = socket(AF_INET, SOCK_DGRAM, 0);
      ASSERT_GE(sink_, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(0, bind(sink_, reinterpret_cast<sockaddr*>(&at), sizeof at));
      socklen_t length = sizeof at;
      ASSERT_EQ(0, getsockname(sink_, reinterpret_cast<sockaddr*>(&at), &length));
      sinkPort_ = ntohs(at.sin_port);
    }
    runtime_->osc.targets[0].address = 0x7F000001;
    runtime_->osc.targets[0].port = sinkPort_;
    if (fd_ < 0) fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    WidgetTest::TearDown();
    for (int* fd : {&fd_, &sink_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  std::vector<Bytes> Drain() {
    std::vector<Bytes> got;
    uint8_t buffer[2048];
    ssize_t n;
    while ((n = recv(sink_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.push_back(Bytes(buffer, buffer + n));
    return got;
  }

  FADER* F(const char* name) { return static_cast<FADER*>(Find(name)); }

  // One OSC message to the runtime's port, read by the next tick.
  void SendOsc(const char* address, float value) {
    const Bytes datagram = wtest::OscFloatMessage(address, value);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(RUNTIME_DEVICE_OSC_PORT);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(ssize_t(datagram.size()),
              sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  }

  // A value stored into a fader's output as a script's assignment does.
  void ScriptSet(const char* name, float value) {
    RuntimeExpression* x = Var(Find(name), "x");
    ASSERT_NE(nullptr, x);
    x->scriptFloats()[0] = value;
    x->symbol.onChange(&x->symbol, 0, 1);
  }

  // A finger at a fraction of the fader's travel (0 bottom, 1 top).
  PointerRecord* Touch(const char* name, float at) {
    FADER* f = F(name);
    Rect s;
    Window_GetScreenRect(f, &s);
    FaderLayout l;
    Fader_GetLayout(f, s.width, s.height, &l);
    return Down(s.x + s.width / 2, s.y + l.top + int32_t(float(l.travel) * (1.0f - at)));
  }
  void Slide(PointerRecord* finger, const char* name, float at) {
    FADER* f = F(name);
    Rect s;
    Window_GetScreenRect(f, &s);
    FaderLayout l;
    Fader_GetLayout(f, s.width, s.height, &l);
    Move(finger, s.x + s.width / 2, s.y + l.top + int32_t(float(l.travel) * (1.0f - at)));
  }

  TickOutput Frame(bool everyObject) {
    SentMidi().clear();
    if (everyObject) {
      runtime_->walkOrder.fullOutputDue = true;
      runtime_->walkOrder.fullFrameDue = true;
    }
    Frames(1);
    TickOutput out;
    out.datagrams = Drain();
    for (const MidiSend& m : SentMidi()) out.midi.push_back(m.bytes);
    SentMidi().clear();
    for (const char* name : kFaders) {
      FADER* f = F(name);
      out.state.push_back(Bits(Value(f, "x")));
      out.state.push_back(uint32_t(f->capPosition));
      out.state.push_back(Bits(f->target.x));
      out.state.push_back(Bits(f->velocity.x));
      out.texts.push_back(std::string(svPomelBridge::LabelView_GetText(f->valueLabel)));
    }
    for (const char* name : kKnobs) {
      KNOB* k = static_cast<KNOB*>(Find(name));
      out.state.push_back(Bits(Value(k, "x")));
      out.state.push_back(Bits(k->drawnValue));
      out.state.push_back(Bits(k->target.x));
      out.state.push_back(Bits(k->velocity.x));
    }
    return out;
  }

  // The objects the next object pass visits ("every object" after the
  // tree changed).
  std::string Woken() const {
    if (runtime_->walkOrder.fullFrameDue) return "every object";
    std::string names;
    for (OBJECT* o : runtime_->walkOrder.frameWork) names += std::string(o->name()) + " ";
    return names;
  }

  void Scenario(bool everyObject, std::vector<TickOutput>* ticks, std::vector<std::string>* woken) {
    ASSERT_TRUE(LoadProject(kProject)) << Error_Get()->c_str();
    for (const char* name : kFaders) ASSERT_NE(nullptr, F(name)) << name;
    for (const char* name : kKnobs) ASSERT_NE(nullptr, Find(name)) << name;
    auto frames = [&](int n) {
      for (int k = 0; k < n; k++) ticks->push_back(Frame(everyObject));
    };
    // Settling after the load, then quiet.
    frames(4);
    woken->push_back(Woken());
    frames(2);
    // The value text of one fader shows another fader's value: it changes
    // after the step of its fader ran.
    ASSERT_EQ(1, RuntimeExpression::setExpression(&F("Texts")->valueVar, "Flat.x * 2"));
    frames(2);
    // 1. A finger on the fader without physics: down, slid, held, raised.
    PointerRecord* finger = Touch("Flat", 0.75f);
    frames(2);
    Slide(finger, "Flat", 0.25f);
    frames(2);
    Up(finger);
    frames(3);
    // 2. A finger on the interpolating fader, raised at once: the value
    // glides to where it was left over the next frames.
    finger = Touch("Glide", 0.9f);
    frames(1);
    Up(finger);
    frames(30);
    // 3. The mass-spring fader pulled and let go: it swings and settles.
    finger = Touch("Spring", 0.2f);
    frames(1);
    Slide(finger, "Spring", 0.8f);
    frames(2);
    Up(finger);
    frames(60);
    woken->push_back(Woken());
    frames(1);
    // 4. Values from outside: OSC input, a script's assignment.
    SendOsc("/Texts/x", 0.75f);
    SendOsc("/Glide/x", 0.125f);
    frames(2);
    ScriptSet("Flat", 0.375f);
    ScriptSet("Idle", 0.5f);
    frames(2);
    // 5. Attributes: the grid quantises the value the fader holds, set as
    // a script sets it and as the project reader does (the fields, then
    // the attributes message).
    SetInt(F("Flat"), "grid_steps", 3);
    SetInt(F("Flat"), "grid", 1);
    frames(3);
    F("Idle")->grid = 1;
    F("Idle")->gridSteps = 4;
    Window_SendMessage(F("Idle"), MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
    frames(3);
    // 6. A resize of a resting fader: the cap is placed again.
    Window_SetRect(F("Glide"), 80, 40, 48, 300, F("Glide")->layout.flags);
    frames(2);
    // 7. The knob: turned by a finger, raised (it glides on), a value by
    // OSC, resized, its attributes read.
    {
      WINDOW* dial = Find("Dial");
      Rect s;
      Window_GetScreenRect(dial, &s);
      finger = Down(s.x + 10, s.y + s.height / 2);
      frames(1);
      Move(finger, s.x + s.width / 2, s.y + 8);
      frames(1);
      Move(finger, s.x + s.width - 10, s.y + s.height / 2);
      frames(1);
      Up(finger);
      frames(30);
      SendOsc("/Dial/x", 0.625f);
      frames(3);
      Window_SetRect(dial, 360, 40, 100, 100, dial->layout.flags);
      frames(3);
      static_cast<KNOB*>(dial)->grid = 1;
      static_cast<KNOB*>(dial)->gridSteps = 3;
      Window_SendMessage(dial, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
      frames(3);
    }
    // 8. A value from an edit text (as the editor sends it), for the fader
    // whose value text reads another fader (nothing of its own reads x).
    const Rect before = F("Texts")->rect;
    ASSERT_TRUE(LoadProject("<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n"
                            "<WINDOW class=\"Fader\" text=\"Texts\">\n"
                            "<VARIABLE name=\"x\" value=\"0.125\"/>\n"
                            "</WINDOW>\n</WINDOW>\n"));
    EXPECT_FLOAT_EQ(0.125f, Value(F("Texts"), "x"));
    EXPECT_EQ(before.height, F("Texts")->rect.height);
    frames(4);
    woken->push_back(Woken());
    frames(2);
  }

  int fd_ = -1;  // sends to the runtime
  int sink_ = -1;
  int32_t sinkPort_ = 0;
};

TEST_F(FaderRestTest, RestingFadersSendWhatTheFullPassSends) {
  std::vector<TickOutput> listed, full;
  std::vector<std::string> woken, unused;
  Scenario(false, &listed, &woken);
  ASSERT_FALSE(HasFatalFailure());
  // The same scenario on a fresh runtime, every object in every pass.
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  Scenario(true, &full, &unused);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(full.size(), listed.size());
  for (size_t k = 0; k < full.size(); k++) {
    SCOPED_TRACE("tick " + std::to_string(k));
    EXPECT_EQ(full[k].datagrams, listed[k].datagrams);
    EXPECT_EQ(full[k].midi, listed[k].midi);
    EXPECT_EQ(full[k].state, listed[k].state);
    EXPECT_EQ(full[k].texts, listed[k].texts);
  }
  // Quiet faders were left out of the object pass (the mass-spring fader
  // still swings, ever less, after its release).
  ASSERT_EQ(3u, woken.size());
  EXPECT_EQ("", woken[0]);
  for (const std::string& names : woken) {
    for (const char* quiet : {"Flat", "Glide", "Texts", "Idle", "Dial"}) {
      EXPECT_EQ(std::string::npos, names.find(quiet)) << names;
    }
  }
  // The steps did what they were built for: the touches, the glide, the
  // swing, the values from outside and the grid left as messages.
  size_t flat = 0, glide = 0, spring = 0, dial = 0, midi = 0;
  auto has = [](const std::vector<Bytes>& datagrams, const char* text) {
    for (const Bytes& d : datagrams) {
      if (std::search(d.begin(), d.end(), text, text + std::strlen(text)) != d.end()) return true;
    }
    return false;
  };
  for (const TickOutput& t : listed) {
    flat += has(t.datagrams, "/Flat/x") ? 1 : 0;
    glide += has(t.datagrams, "/Glide/x") ? 1 : 0;
    spring += has(t.datagrams, "/Spring/x") ? 1 : 0;
    dial += has(t.datagrams, "/Dial/x") ? 1 : 0;
    midi += t.midi.size();
  }
  EXPECT_LE(4u, flat);
  EXPECT_LE(5u, glide);
  EXPECT_LE(5u, spring);
  EXPECT_LE(5u, dial);
  EXPECT_LE(20u, midi);
  // The value text followed the other fader.
  EXPECT_NE(listed[5].texts[3], listed.back().texts[3]);
}

}  // namespace
