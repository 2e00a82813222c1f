// Widgets made from a project text send what a finger does through the
// runtime's real output path: OSC bundles to a UDP peer on loopback and MIDI
// messages at the runtime's port driver.
#include <string>

#include "widgets/fader.h"
#include "widgets_helper.h"

namespace {

using wtest::Bytes;
using wtest::UdpPeer;
using wtest::WidgetTest;

class WidgetOutputTest : public WidgetTest {
 protected:
  WidgetOutputTest() { mode_ = RUNTIME_MODE_DEVICE; }

  void SetUp() override {
    WidgetTest::SetUp();
    if (HasFatalFailure()) return;
    runtime_->oscTargets[0].address = 0x7F000001;
    runtime_->oscTargets[0].port = peer_.port();
  }

  // Every OSC message that reached the peer since the last call.
  std::vector<Bytes> Osc() {
    std::vector<Bytes> all;
    for (const Bytes& packet : peer_.Receive()) {
      std::vector<Bytes> messages = wtest::OscMessages(packet);
      EXPECT_FALSE(messages.empty()) << "a malformed packet";
      all.insert(all.end(), messages.begin(), messages.end());
    }
    return all;
  }

  std::vector<Bytes> Midi() {
    std::vector<Bytes> out;
    for (const MidiSend& m : SentMidi()) {
      EXPECT_EQ(1, m.target);
      out.push_back(m.bytes);
    }
    SentMidi().clear();
    return out;
  }

  UdpPeer peer_;
};

// A vertical fader without physics: x goes out on OSC target 0 and as
// control change 7 on MIDI target 1; z goes out as note 60.
const char kProject[] =
    "<RESET/><PROJECT version=\"5800\" width=\"640\" height=\"480\"/>\n"
    "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n"
    "<WINDOW class=\"Fader\" text=\"Vol\" x=\"100\" y=\"40\" width=\"48\" height=\"220\" physic=\"0\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,7,7\"/>\n"
    "<VARIABLE name=\"z\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0x90,0x90,60,60\"/>\n"
    "</WINDOW>\n"
    "</WINDOW>\n";

TEST_F(WidgetOutputTest, AFaderMovedByAFingerSendsOscAndMidi) {
  ASSERT_TRUE(LoadProject(kProject)) << Error_Get()->c_str();
  WINDOW* w = Find("Vol");
  ASSERT_NE(nullptr, w);
  FADER* f = static_cast<FADER*>(w);
  ASSERT_EQ(0, f->physic);
  Frames(2);
  Osc();
  Midi();

  Rect screen;
  Window_GetScreenRect(w, &screen);
  FaderLayout l;
  Fader_GetLayout(f, screen.width, screen.height, &l);
  ASSERT_TRUE(l.vertical);
  const int32_t bottom = screen.y + l.top + l.travel;  // x = 0 here

  // Down at the top of the travel: x = 1 and z = 1 leave in one bundle.
  PointerRecord* finger = Down(screen.x + 24, screen.y + l.top);
  Frames(1);
  EXPECT_FLOAT_EQ(1.0f, Value(w, "x"));
  EXPECT_EQ((std::vector<Bytes>{wtest::OscFloatMessage("/Vol/x", 1.0f), wtest::OscFloatMessage("/Vol/z", 1.0f)}),
            Osc());
  EXPECT_EQ((std::vector<Bytes>{{0xB0, 7, 127}, {0x90, 60, 127}}), Midi());

  // A quarter of the way up from the bottom.
  ASSERT_EQ(0, l.travel % 4) << l.travel;
  Move(finger, screen.x + 24, bottom - l.travel / 4);
  Frames(1);
  EXPECT_FLOAT_EQ(0.25f, Value(w, "x"));
  EXPECT_EQ((std::vector<Bytes>{wtest::OscFloatMessage("/Vol/x", 0.25f)}), Osc());
  EXPECT_EQ((std::vector<Bytes>{{0xB0, 7, 32}}), Midi()) << "0.25 of 127, rounded";

  // A frame without movement sends nothing.
  Frames(1);
  EXPECT_TRUE(SentMidi().empty());

  // Below the fader: x = 0; raised: z = 0.
  Move(finger, screen.x + 24, bottom + 40);
  Frames(1);
  EXPECT_EQ((std::vector<Bytes>{wtest::OscFloatMessage("/Vol/x", 0.0f)}), Osc());
  EXPECT_EQ((std::vector<Bytes>{{0xB0, 7, 0}}), Midi());
  Up(finger);
  Frames(1);
  EXPECT_EQ((std::vector<Bytes>{wtest::OscFloatMessage("/Vol/z", 0.0f)}), Osc());
  EXPECT_EQ((std::vector<Bytes>{{0x90, 60, 0}}), Midi());
}

TEST_F(WidgetOutputTest, TheWidgetsAttributesComeFromTheProjectText) {
  ASSERT_TRUE(LoadProject(kProject)) << Error_Get()->c_str();
  FADER* f = static_cast<FADER*>(Find("Vol"));
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(100, f->rect.x);
  EXPECT_EQ(220, f->rect.height);
  EXPECT_EQ(0, f->physic);
  // The mapping reached the widget's own output, not a new variable.
  RuntimeExpression* x = Var(f, "x");
  ASSERT_NE(nullptr, x);
  EXPECT_EQ(&f->x, x);
  EXPECT_EQ(0, x->oscEffectiveTarget);
  EXPECT_EQ(1, x->midi.effectiveTarget);
}

}  // namespace
