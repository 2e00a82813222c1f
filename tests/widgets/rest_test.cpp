// A widget whose last step changed nothing rests: the object pass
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

#include "common/error_text.h"
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "runtime/midi_in.h"
#include "runtime/runtime_testing.h"
#include "runtime/walk_order.h"
#include "widgets/breakpoint.h"
#include "widgets/canvas.h"
#include "widgets/custombutton.h"
#include "widgets/fader.h"
#include "widgets/gesture.h"
#include "widgets/knob.h"
#include "widgets/leds.h"
#include "widgets/monitor.h"
#include "widgets/multiball.h"
#include "widgets/multislider.h"
#include "widgets/orvexmenu.h"
#include "widgets/pads.h"
#include "widgets/range.h"
#include "widgets/ringarea.h"
#include "widgets/signalscope.h"
#include "widgets/stepsequencer.h"
#include "widgets/surfacelcd.h"
#include "widgets/switches.h"
#include "widgets/text.h"
#include "widgets_helper.h"

namespace {

using wtest::Bytes;
using wtest::WidgetTest;

// Faders without physics, with interpolation and with the mass-spring
// model, one showing its texts, one never touched; all mapped to OSC target
// 0 and MIDI target 1.
const char kRestProject[] =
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
    ASSERT_TRUE(LoadProject(kRestProject)) << LastErrorText();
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

// Every other class that rests, one or two widgets each, all mapped to OSC
// target 0 and MIDI target 1: switches (toggles and paint), pads with a
// release and pads tapped so briefly that their attack leaves the value at
// 0 (its release then runs its time at 0 without a visible change), a ring area with its attractor, leds, a text, a monitor whose
// value reads a switch, custom buttons (switch and pad behaviour), a range
// with its physics, multi-sliders (with and without physics), a multiball
// with a release, a menu and a breakpoint envelope.
const char kClassesProject[] =
    "<RESET/><PROJECT version=\"5800\" width=\"800\" height=\"600\"/>\n"
    "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n"
    "<WINDOW class=\"Switches\" text=\"Grid\" x=\"10\" y=\"10\" width=\"120\" height=\"120\" row=\"2\" column=\"2\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,10,10\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Switches\" text=\"Paint\" x=\"140\" y=\"10\" width=\"160\" height=\"40\" column=\"4\" "
    "paint=\"1\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,11,11\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Pads\" text=\"Drum\" x=\"310\" y=\"10\" width=\"120\" height=\"120\" row=\"2\" column=\"2\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0x90,0x90,36,36\"/>\n"
    "<VARIABLE name=\"release=0.1\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Pads\" text=\"Tap\" x=\"310\" y=\"140\" width=\"60\" height=\"50\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0x90,0x90,38,38\"/>\n"
    "<VARIABLE name=\"attack=1\"/>\n"
    "<VARIABLE name=\"release=0.5\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"RingArea\" text=\"Ring\" x=\"440\" y=\"10\" width=\"150\" height=\"150\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,12,12\"/>\n"
    "<VARIABLE name=\"y\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,13,13\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Leds\" text=\"Lamps\" x=\"10\" y=\"200\" width=\"120\" height=\"40\" column=\"3\">\n"
    "<VARIABLE name=\"value\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,14,14\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Text\" text=\"Caption\" x=\"140\" y=\"200\" width=\"120\" height=\"40\">\n"
    "<VARIABLE name=\"light\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,15,15\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Monitor\" text=\"Readout\" x=\"270\" y=\"200\" width=\"120\" height=\"60\">\n"
    "<VARIABLE name=\"value=Grid.x\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"CustomButton\" text=\"Toggle\" x=\"400\" y=\"200\" width=\"60\" height=\"60\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,16,16\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"CustomButton\" text=\"Push\" x=\"470\" y=\"200\" width=\"60\" height=\"60\" behavior=\"1\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,17,17\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Range\" text=\"Span\" x=\"10\" y=\"300\" width=\"50\" height=\"200\" physic=\"1\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,18,18\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"MultiSlider\" text=\"Bars\" x=\"70\" y=\"300\" width=\"160\" height=\"200\" nbr=\"4\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,19,19\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"MultiSlider\" text=\"String\" x=\"240\" y=\"300\" width=\"160\" height=\"200\" nbr=\"5\" "
    "physic=\"1\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,20,20\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Multiball\" text=\"Balls\" x=\"410\" y=\"300\" width=\"200\" height=\"200\" nbr=\"2\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,21,21\"/>\n"
    "<VARIABLE name=\"release=0.1\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"OrvexMenu\" text=\"Choice\" x=\"620\" y=\"300\" width=\"120\" height=\"30\" "
    "content=\"a,b,c,d\">\n"
    "<VARIABLE name=\"selection\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,22,22\"/>\n"
    "</WINDOW>\n"
    "<WINDOW class=\"Breakpoint\" text=\"Curve\" x=\"620\" y=\"350\" width=\"170\" height=\"150\" nbr=\"4\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,23,23\"/>\n"
    "</WINDOW>\n"
    "</WINDOW>\n";

void PushBits(std::vector<uint32_t>* out, const void* data, size_t size) {
  for (size_t k = 0; k < size; k += 4) {
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(data) + k, size - k < 4 ? size - k : 4);
    out->push_back(word);
  }
}

// What each class keeps from frame to frame besides its variables' values.
void SwitchesState(WINDOW* w, std::vector<uint32_t>* out) {
  SWITCHES* s = static_cast<SWITCHES*>(w);
  PushBits(out, s->drawnOn, sizeof s->drawnOn);
  PushBits(out, s->lightByte, sizeof s->lightByte);
}
void PadsState(WINDOW* w, std::vector<uint32_t>* out) {
  PADS* p = static_cast<PADS*>(w);
  PushBits(out, p->envelopes, sizeof p->envelopes);
  PushBits(out, p->pressedBefore, sizeof p->pressedBefore);
  PushBits(out, p->level, sizeof p->level);
  PushBits(out, p->lightByte, sizeof p->lightByte);
}
void RingState(WINDOW* w, std::vector<uint32_t>* out) {
  RINGAREA* r = static_cast<RINGAREA*>(w);
  PushBits(out, &r->velocity, sizeof r->velocity);
  PushBits(out, r->ball, sizeof r->ball);
  PushBits(out, r->marks, sizeof r->marks);
  out->push_back(uint32_t(r->markCount));
}
void LedsState(WINDOW* w, std::vector<uint32_t>* out) {
  LEDS* l = static_cast<LEDS*>(w);
  PushBits(out, l->level, sizeof l->level);
  PushBits(out, l->lightByte, sizeof l->lightByte);
}
void TextState(WINDOW* w, std::vector<uint32_t>* out) { out->push_back(uint32_t(static_cast<TEXT*>(w)->level)); }
void MonitorState(WINDOW* w, std::vector<uint32_t>* out) {
  const MONITOR* m = static_cast<MONITOR*>(w);
  PushBits(out, m->displayed.c_str(), size_t(m->displayed.length));
}
void ButtonState(WINDOW* w, std::vector<uint32_t>* out) {
  CUSTOMBUTTON* b = static_cast<CUSTOMBUTTON*>(w);
  out->push_back(uint32_t(b->lightByte));
  out->push_back(uint32_t(b->redrawNeeded));
}
void RangeState(WINDOW* w, std::vector<uint32_t>* out) {
  RANGE* r = static_cast<RANGE*>(w);
  PushBits(out, &r->lowVelocity, sizeof r->lowVelocity);
  PushBits(out, &r->highVelocity, sizeof r->highVelocity);
  for (int32_t v : {r->lowW, r->lowH, r->highW, r->highH, int32_t(r->lightByte)}) out->push_back(uint32_t(v));
}
void SliderState(WINDOW* w, std::vector<uint32_t>* out) {
  MULTISLIDER* m = static_cast<MULTISLIDER*>(w);
  PushBits(out, m->string, sizeof m->string);
  PushBits(out, m->posW, sizeof m->posW);
  PushBits(out, m->posH, sizeof m->posH);
}
void BallsState(WINDOW* w, std::vector<uint32_t>* out) {
  MULTIBALL* m = static_cast<MULTIBALL*>(w);
  for (const MultiballBall& b : m->balls) {
    PushBits(out, &b.rest, sizeof b.rest);
    PushBits(out, &b.velocity, sizeof b.velocity);
    PushBits(out, &b.envelope, sizeof b.envelope);
    for (int32_t v : {b.px, b.py, b.alpha, b.dx, b.dy, b.touches}) out->push_back(uint32_t(v));
  }
  PushBits(out, m->view, sizeof m->view);
}
void MenuState(WINDOW* w, std::vector<uint32_t>* out) { out->push_back(uint32_t(static_cast<ORVEXMENU*>(w)->displayed)); }
void CurveState(WINDOW* w, std::vector<uint32_t>* out) {
  BREAKPOINT* b = static_cast<BREAKPOINT*>(w);
  PushBits(out, b->pixel, sizeof b->pixel);
  PushBits(out, b->target, sizeof b->target);
  PushBits(out, b->velocity, sizeof b->velocity);
  PushBits(out, b->view, sizeof b->view);
  PushBits(out, b->correction, sizeof b->correction);
}

// Fields set as the project reader sets them, before the attributes
// message.
void GridColumns(WINDOW* w) { static_cast<GRIDWIDGET*>(w)->column = 2; }
void GridTitle(WINDOW* w) { static_cast<GRIDWIDGET*>(w)->label = 1; }
void GridRows(WINDOW* w) { static_cast<GRIDWIDGET*>(w)->row = 2; }
void LedsRows(WINDOW* w) { static_cast<LEDS*>(w)->row = 2; }
void ButtonColour(WINDOW* w) { static_cast<CUSTOMBUTTON*>(w)->color[1] = 0x406080; }
void RangeLevel(WINDOW* w) { static_cast<RANGE*>(w)->horizontal = 1; }
void SliderCount(WINDOW* w) { static_cast<MULTISLIDER*>(w)->nbr = 3; }
void BallsCount(WINDOW* w) { static_cast<MULTIBALL*>(w)->nbr = 3; }
void MenuScale(WINDOW* w) { static_cast<ORVEXMENU*>(w)->scaleSelection = 1; }
void CurveCount(WINDOW* w) { static_cast<BREAKPOINT*>(w)->nbr = 5; }

// One widget of the classes project and how the scenario wakes it: a finger
// (from one point to another, fractions of the widget), the variable OSC
// and edit texts write, an attribute a script sets, a field set as the
// project reader sets it before the attributes message.
struct RestCase {
  const char* name;
  const char* cls;
  void (*state)(WINDOW*, std::vector<uint32_t>*);
  bool touch;
  float from[2], to[2];  // with from == to a tap: down for one frame
  const char* output;
  const char* attribute;
  int32_t attributeValue;
  void (*readField)(WINDOW*);  // or null
};

const RestCase kCases[] = {
    {"Grid", "Switches", SwitchesState, true, {0.25f, 0.25f}, {0.75f, 0.75f}, "x", "radio", 1, GridColumns},
    {"Paint", "Switches", SwitchesState, true, {0.1f, 0.5f}, {0.9f, 0.5f}, "x", "row", 2, GridTitle},
    {"Drum", "Pads", PadsState, true, {0.25f, 0.75f}, {0.75f, 0.25f}, "x", "column", 3, GridRows},
    {"Tap", "Pads", PadsState, true, {0.5f, 0.5f}, {0.5f, 0.5f}, "x", "capture", 0, nullptr},
    {"Ring", "RingArea", RingState, true, {0.2f, 0.8f}, {0.9f, 0.1f}, "x", "capture", 0, nullptr},
    {"Lamps", "Leds", LedsState, false, {}, {}, "value", "bargraph", 1, LedsRows},
    {"Caption", "Text", TextState, false, {}, {}, "light", "color", 0x204060, nullptr},
    {"Readout", "Monitor", MonitorState, false, {}, {}, "value", "precision", 1, nullptr},
    {"Toggle", "CustomButton", ButtonState, true, {0.5f, 0.5f}, {0.6f, 0.6f}, "x", "behavior", 1, ButtonColour},
    {"Push", "CustomButton", ButtonState, true, {0.5f, 0.5f}, {0.4f, 0.4f}, "x", "outline", 0, nullptr},
    {"Span", "Range", RangeState, true, {0.5f, 0.3f}, {0.5f, 0.1f}, "x", "physic", 0, RangeLevel},
    {"Bars", "MultiSlider", SliderState, true, {0.1f, 0.5f}, {0.9f, 0.2f}, "x", "physic", 1, SliderCount},
    {"String", "MultiSlider", SliderState, true, {0.5f, 0.5f}, {0.5f, 0.1f}, "x", "physic", 0, nullptr},
    {"Balls", "Multiball", BallsState, true, {0.3f, 0.3f}, {0.7f, 0.8f}, "x", "physic", 2, BallsCount},
    {"Choice", "OrvexMenu", MenuState, true, {0.5f, 0.5f}, {0.5f, 0.7f}, "selection", "scale", 1, MenuScale},
    {"Curve", "Breakpoint", CurveState, true, {0.05f, 0.9f}, {0.5f, 0.2f}, "x", "physic", 2, CurveCount},
};

class ClassRestTest : public FaderRestTest {
 protected:
  // Every variable's values of each widget and its class's own state.
  TickOutput Tick(bool everyObject) {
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
    for (const RestCase& c : kCases) {
      OBJECT* o = Object_From(Find(c.name));
      for (const RuntimeExpression* v = o->variables.first; v; v = v->next) {
        if (!Widget_HasStorage(v)) continue;
        PushBits(&out.state, Widget_FreshFloats(v), size_t(v->count()) * sizeof(float));
      }
      c.state(o, &out.state);
    }
    return out;
  }

  PointerRecord* At(WINDOW* w, const float at[2], PointerRecord* finger) {
    Rect s;
    Window_GetScreenRect(w, &s);
    const int32_t x = s.x + int32_t(at[0] * float(s.width)), y = s.y + int32_t(at[1] * float(s.height));
    if (!finger) return Down(x, y);
    Move(finger, x, y);
    return finger;
  }

  // After each idle tick: the number of objects it stepped and the names
  // of those listed for the next one.
  void Scenario(bool everyObject, std::vector<TickOutput>* ticks, std::vector<std::string>* idleSteps,
                std::vector<int32_t>* settle) {
    ASSERT_TRUE(LoadProject(kClassesProject)) << LastErrorText();
    for (const RestCase& c : kCases) ASSERT_NE(nullptr, Find(c.name)) << c.name;
    auto frames = [&](int n) {
      for (int k = 0; k < n; k++) ticks->push_back(Tick(everyObject));
    };
    // The objects an idle tick steps, once the widgets settled: ticks until
    // none is listed for the next one (a ring area's ball may swing for
    // hundreds of frames, ever less), as many again in the full run.
    size_t settled = 0;
    auto idle = [&]() {
      if (!everyObject) {
        int32_t n = 0;
        do {
          ticks->push_back(Tick(false));
          n++;
        } while (n < 5000 && !(runtime_->walkOrder.frameWork.empty() && !runtime_->walkOrder.fullFrameDue));
        settle->push_back(n);
      } else {
        ASSERT_LT(settled, settle->size());
        frames((*settle)[settled++]);
      }
      ticks->push_back(Tick(false));
      idleSteps->push_back(std::to_string(runtime_->walkOrder.framesStepped) + ": " + Woken());
    };
    idle();
    for (const RestCase& c : kCases) {
      SCOPED_TRACE(c.name);
      WINDOW* w = Find(c.name);
      // A finger: down, moved, held, raised; the widget settles.
      if (c.touch) {
        PointerRecord* finger = At(w, c.from, nullptr);
        if (c.from[0] == c.to[0] && c.from[1] == c.to[1]) {
          frames(1);
        } else {
          frames(2);
          At(w, c.to, finger);
          frames(2);
        }
        Up(finger);
        frames(3);
      }
      idle();
      ASSERT_FALSE(HasFatalFailure());
      // A value by OSC, then one by a script's assignment.
      std::string address = std::string("/") + c.name + "/" + c.output;
      SendOsc(address.c_str(), 1.0f);
      frames(2);
      RuntimeExpression* v = Var(w, c.output);
      ASSERT_NE(nullptr, v);
      if (Widget_HasStorage(v)) {
        // The script's list, copied to the current one by the assignment.
        v->scriptFloats()[0] = 0.0f;
        v->symbol.onChange(&v->symbol, 0, 1);
        frames(2);
      }
      // An attribute as a script sets it, a field as the project reader
      // sets it, a resize.
      SetInt(w, c.attribute, c.attributeValue);
      frames(3);
      if (c.readField) {
        c.readField(w);
        Window_SendMessage(w, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
        frames(3);
      }
      Window_SetRect(w, w->rect.x, w->rect.y, w->rect.width + 20, w->rect.height + 10, w->layout.flags);
      frames(2);
      // A value from an edit text.
      const std::string edit = std::string("<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n<WINDOW class=\"") +
                               c.cls + "\" text=\"" + c.name + "\">\n<VARIABLE name=\"" + c.output +
                               "\" value=\"0.5\"/>\n</WINDOW>\n</WINDOW>\n";
      ASSERT_TRUE(LoadProject(edit)) << LastErrorText();
      frames(3);
      idle();
      ASSERT_FALSE(HasFatalFailure());
    }
  }
};

TEST_F(ClassRestTest, EveryRestingClassSendsWhatTheFullPassSends) {
  std::vector<TickOutput> listed, full;
  std::vector<std::string> idleSteps, unused;
  std::vector<int32_t> settle;
  Scenario(false, &listed, &idleSteps, &settle);
  ASSERT_FALSE(HasFatalFailure());
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  Scenario(true, &full, &unused, &settle);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(full.size(), listed.size());
  for (size_t k = 0; k < full.size(); k++) {
    SCOPED_TRACE("tick " + std::to_string(k));
    EXPECT_EQ(full[k].datagrams, listed[k].datagrams);
    EXPECT_EQ(full[k].midi, listed[k].midi);
    EXPECT_EQ(full[k].state, listed[k].state);
  }
  // Once settled, an idle tick steps no object at all.
  ASSERT_EQ(1u + 2 * std::size(kCases), idleSteps.size());
  for (size_t k = 0; k < idleSteps.size(); k++) EXPECT_EQ("0: ", idleSteps[k]) << "idle tick " << k;
  // Each widget came to rest, most at once.
  std::string counts;
  for (int32_t n : settle) counts += std::to_string(n) + " ";
  for (int32_t n : settle) EXPECT_GT(5000, n) << counts;
  EXPECT_EQ(1, *std::min_element(settle.begin(), settle.end())) << counts;
  std::printf("ticks to settle: %s\n", counts.c_str());
  // The touches, values and attributes left as messages.
  size_t datagrams = 0, midi = 0;
  for (const TickOutput& t : listed) {
    datagrams += t.datagrams.size();
    midi += t.midi.size();
  }
  EXPECT_LE(20u, datagrams);
  EXPECT_LE(20u, midi);
}

// The classes whose step may move by itself (a scope recording, a gesture's
// step values, a sequencer on a running clock, a canvas that redraws, a
// control-surface display fed by MIDI): each rests once nothing it shows can
// change, is stepped again by exactly what changes it, and shows the change.
class MovingRestTest : public FaderRestTest {
 protected:
  // A project of one page with the widgets and plain objects around them
  // (so that a pass over the few woken widgets visits those alone).
  bool LoadPage(const std::string& widgets) {
    std::string text = "<RESET/><PROJECT version=\"5800\" width=\"640\" height=\"480\"/>\n"
                       "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n" +
                       widgets;
    for (int k = 0; k < 12; k++) {
      text += "<WINDOW class=\"ORVEX\" text=\"Plain" + std::to_string(k) + "\" x=\"" + std::to_string(10 + 40 * k) +
              "\" y=\"400\" width=\"30\" height=\"30\"/>\n";
    }
    text += "</WINDOW>\n";
    return LoadProject(text);
  }
  // Ticks until no object is listed for the next tick (at most 2000), then
  // one more: the objects that idle tick stepped.
  uint32_t IdleSteps() {
    for (int32_t n = 0; n < 2000 && !(runtime_->walkOrder.frameWork.empty() && !runtime_->walkOrder.fullFrameDue);
         n++)
      Frames(1);
    Frames(1);
    return runtime_->walkOrder.framesStepped;
  }
  uint32_t Tick() {
    Frames(1);
    return runtime_->walkOrder.framesStepped;
  }
  // The first value of an object's own variable (values or floats).
  float Count(WINDOW* w, const char* name) {
    RuntimeExpression* v = Var(w, name);
    if (!v || !v->outputArray || v->count() < 1) return -1.0f;
    return v->holdsValues() ? v->outputValues()[0].toFloat() : v->outputFloats()[0];
  }
};

TEST_F(MovingRestTest, SignalScopeRestsOnASteadySignalAndRecordsAChange) {
  ASSERT_TRUE(LoadPage("<WINDOW class=\"Fader\" text=\"Src\" x=\"10\" y=\"10\" width=\"48\" height=\"200\" "
                       "physic=\"0\">\n<VARIABLE name=\"x\"/>\n</WINDOW>\n"
                       "<WINDOW class=\"SignalScope\" text=\"Scope\" x=\"80\" y=\"10\" width=\"200\" "
                       "height=\"100\" mode=\"1\">\n<VARIABLE name=\"x=Src.x\"/>\n<VARIABLE name=\"y=0.5\"/>\n"
                       "</WINDOW>\n"))
      << LastErrorText();
  SIGNALSCOPE* scope = static_cast<SIGNALSCOPE*>(Find("Scope"));
  ASSERT_NE(nullptr, scope);
  // A steady signal: once the ring holds it only, the scope rests.
  EXPECT_EQ(0u, IdleSteps());
  const uint32_t recorded = scope->counter;
  EXPECT_EQ(0u, Tick());
  EXPECT_EQ(recorded, scope->counter);
  // A new value of the fader its x reads: recorded from the next frames on.
  SendOsc("/Src/x", 0.75f);
  uint32_t stepped = 0;
  for (int k = 0; k < 3; k++) stepped += Tick();
  EXPECT_LE(2u, stepped);
  EXPECT_EQ(SignalScope_Sample(0.75f), scope->xRing[(scope->counter - 1) & (SIGNALSCOPE_SAMPLES - 1)]);
  EXPECT_EQ(0u, IdleSteps());
  // At rest the trace shows the new value only.
  for (int32_t k = 0; k < SIGNALSCOPE_SAMPLES; k++) {
    EXPECT_EQ(SignalScope_Sample(0.75f), scope->xRing[k]) << k;
    EXPECT_EQ(SignalScope_Sample(0.5f), scope->yRing[k]) << k;
  }
}

TEST_F(MovingRestTest, SignalScopeFedByTimeKeepsRecording) {
  // The default x follows time: every frame records a new sample.
  ASSERT_TRUE(LoadPage("<WINDOW class=\"SignalScope\" text=\"Scope\" x=\"80\" y=\"10\" width=\"200\" "
                       "height=\"100\" mode=\"1\"/>\n"))
      << LastErrorText();
  SIGNALSCOPE* scope = static_cast<SIGNALSCOPE*>(Find("Scope"));
  ASSERT_NE(nullptr, scope);
  Frames(2);
  const uint32_t before = scope->counter;
  for (int k = 0; k < 300; k++) ASSERT_EQ(1u, Tick()) << k;
  EXPECT_EQ(before + 300, scope->counter);
}

TEST_F(MovingRestTest, GestureRestsBetweenGesturesAndResetsItsStepValues) {
  ASSERT_TRUE(LoadPage("<WINDOW class=\"Gesture\" text=\"Touchpad\" x=\"10\" y=\"10\" width=\"200\" "
                       "height=\"200\"/>\n"))
      << LastErrorText();
  WINDOW* g = Find("Touchpad");
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(0u, IdleSteps());
  // A pinch message from the recognizer: the scale shows in its frame, and
  // the next frame without one sets it back to 1.
  GesturePinch pinch{};
  pinch.scale = 2.0f;
  ASSERT_EQ(1, Window_SendMessage(g, MSG_GESTURE_PINCH_CHANGE, reinterpret_cast<intptr_t>(&pinch), 0, 0));
  EXPECT_EQ(1u, Tick());
  EXPECT_FLOAT_EQ(2.0f, Value(g, "pinch"));
  EXPECT_EQ(1u, Tick());
  EXPECT_FLOAT_EQ(1.0f, Value(g, "pinch"));
  EXPECT_EQ(0u, IdleSteps());
  EXPECT_FLOAT_EQ(1.0f, Value(g, "pinch"));
}

TEST_F(MovingRestTest, SequencerRestsWhileItsClockStandsAndRunsWithIt) {
  ASSERT_TRUE(LoadPage("<WINDOW class=\"StepSwitch\" text=\"Seq\" x=\"10\" y=\"10\" width=\"400\" "
                       "height=\"48\" steps=\"8\" div=\"16\" clock=\"0\"/>\n"))
      << LastErrorText();
  STEPSEQUENCER* seq = static_cast<STEPSEQUENCER*>(Find("Seq"));
  ASSERT_NE(nullptr, seq);
  EXPECT_EQ(0u, IdleSteps());
  // Another clock starting changes nothing here.
  runtime_->clocks[1].start();
  EXPECT_EQ(0u, Tick());
  runtime_->clocks[1].stop();
  // Its clock starts: the sequencer steps every frame and walks its steps
  // (120 beats a minute, a sixteenth every 7.5 frames).
  runtime_->clocks[0].start();
  std::vector<int32_t> steps;
  for (int k = 0; k < 40; k++) {
    ASSERT_EQ(1u, Tick()) << k;
    EXPECT_EQ(1, seq->running);
    if (steps.empty() || steps.back() != int32_t(Value(seq, "step"))) steps.push_back(int32_t(Value(seq, "step")));
  }
  EXPECT_LE(5u, steps.size());
  // Stopped: it rests on the step it reached.
  runtime_->clocks[0].stop();
  EXPECT_EQ(0u, IdleSteps());
  EXPECT_EQ(0, seq->running);
  // Moved back to beat 0 while stopped: it shows step 0.
  runtime_->clocks[0].reset();
  EXPECT_EQ(1u, Tick());
  EXPECT_EQ(0, seq->currentStep);
  EXPECT_EQ(0u, IdleSteps());
}

TEST_F(MovingRestTest, CanvasRestsUntilARedrawIsDue) {
  ASSERT_EQ(1, ScratchTarget_Install());
  // A canvas that redraws on request, its script counting the redraws, and
  // one that nothing draws.
  ASSERT_TRUE(LoadPage(
      "<WINDOW class=\"Canvas\" text=\"Paint\" x=\"10\" y=\"10\" width=\"60\" height=\"40\" "
      "redrawMode=\"1\">\n<VARIABLE name=\"count=0\"/>\n"
      "<SCRIPT name=\"paint\" script=\"count = count + 1;\" trigger_type=\"255\" trigger_name=\"onRedraw\" "
      "trigger=\"1\" clock=\"0\" clock_div=\"4\"/>\n"
      "<SCRIPT name=\"again\" script=\"canvas_refresh(Paint);\" trigger_type=\"2\" osc_message=\"/again\" "
      "trigger=\"1\" clock=\"0\" clock_div=\"4\" flag=\"9\"/>\n"
      "</WINDOW>\n"
      "<WINDOW class=\"Canvas\" text=\"Blank\" x=\"100\" y=\"10\" width=\"60\" height=\"40\"/>\n"))
      << LastErrorText();
  CANVAS* paint = static_cast<CANVAS*>(Find("Paint"));
  ASSERT_NE(nullptr, paint);
  ASSERT_NE(nullptr, Find("Blank"));
  EXPECT_EQ(0u, IdleSteps());
  const float drawn = Count(paint, "count");
  // A new size: new targets, drawn again.
  Window_SetRect(paint, 10, 10, 80, 50, paint->layout.flags);
  EXPECT_LE(1u, Tick());
  EXPECT_FLOAT_EQ(drawn + 1, Count(paint, "count"));
  EXPECT_EQ(0u, IdleSteps());
  // A request by a script.
  SendOsc("/again", 1.0f);
  EXPECT_LE(1u, Tick());
  EXPECT_FLOAT_EQ(drawn + 2, Count(paint, "count"));
  EXPECT_EQ(0u, IdleSteps());
  EXPECT_FLOAT_EQ(drawn + 2, Count(paint, "count"));
  // Redrawn every frame: the script draws each one.
  SetInt(paint, "redrawMode", 0);
  for (int k = 0; k < 10; k++) ASSERT_LE(1u, Tick()) << k;
  EXPECT_FLOAT_EQ(drawn + 12, Count(paint, "count"));
}

TEST_F(MovingRestTest, SurfaceDisplayRestsUntilItsTargetsDisplayChanges) {
  ASSERT_TRUE(LoadPage("<WINDOW class=\"SurfaceLCD\" text=\"Lcd\" x=\"10\" y=\"10\" width=\"400\" "
                       "height=\"60\" target=\"0\"/>\n"))
      << LastErrorText();
  MACKIEDISPLAY* lcd = static_cast<MACKIEDISPLAY*>(Find("Lcd"));
  ASSERT_NE(nullptr, lcd);
  EXPECT_EQ(0u, IdleSteps());
  auto feed = [&](int32_t target, const char* text) {
    std::vector<uint8_t> b = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0};
    for (const char* p = text; *p; p++) b.push_back(uint8_t(*p));
    b.push_back(0xF7);
    Runtime_ReceiveMidiBuffer(runtime_.get(), target, b.data(), int32_t(b.size()), 0);
  };
  // Another target's display changes nothing here.
  feed(1, "Other");
  EXPECT_EQ(0u, Tick());
  // Its own target's display: shown in the next frame.
  feed(0, "Hello");
  EXPECT_EQ(1u, Tick());
  EXPECT_EQ(0, std::strncmp(lcd->shown.c_str(), "Hello", 5)) << lcd->shown.c_str();
  EXPECT_EQ(0u, IdleSteps());
  // The same text again changes nothing.
  feed(0, "Hello");
  EXPECT_EQ(0u, Tick());
  // Another target chosen: its display shows.
  SetInt(lcd, "target", 1);
  EXPECT_LE(1u, Tick());
  EXPECT_EQ(0, std::strncmp(lcd->shown.c_str(), "Other", 5)) << lcd->shown.c_str();
  EXPECT_EQ(0u, IdleSteps());
}

}  // namespace
