// Widgets made from a project text send what a finger does through the
// runtime's real output path: OSC bundles to a UDP peer on loopback and MIDI
// messages at the runtime's port driver.
#include <cmath>
#include <string>

#include "common/error_text.h"
#include "widgets/breakpoint.h"
#include "widgets/fader.h"
#include "widgets/multiball.h"
#include "widgets/widget_testing.h"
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
    runtime_->osc.targets[0].address = 0x7F000001;
    runtime_->osc.targets[0].port = peer_.port();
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
const char kOutputsProject[] =
    "<RESET/><PROJECT version=\"5800\" width=\"640\" height=\"480\"/>\n"
    "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n"
    "<WINDOW class=\"Fader\" text=\"Vol\" x=\"100\" y=\"40\" width=\"48\" height=\"220\" physic=\"0\">\n"
    "<VARIABLE name=\"x\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0xB0,0xB0,7,7\"/>\n"
    "<VARIABLE name=\"z\" send=\"1\" osc_target=\"0\" midi_target=\"1\" midi_message=\"0x90,0x90,60,60\"/>\n"
    "</WINDOW>\n"
    "</WINDOW>\n";

TEST_F(WidgetOutputTest, AFaderMovedByAFingerSendsOscAndMidi) {
  ASSERT_TRUE(LoadProject(kOutputsProject)) << LastErrorText();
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
  ASSERT_TRUE(LoadProject(kOutputsProject)) << LastErrorText();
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

// The finger points of the table below, on the widget's screen rectangle.
using FingerPoint = void (*)(const Rect& s, int32_t* x, int32_t* y);

void Centre(const Rect& s, int32_t* x, int32_t* y) {
  *x = s.x + s.width / 2;
  *y = s.y + s.height / 2;
}
// Near the top of the first column (the first step or bar, set high).
void TopLeft(const Rect& s, int32_t* x, int32_t* y) {
  *x = s.x + 3;
  *y = s.y + 6;
}
// Low in the widget, near the low end of a range.
void NearBottom(const Rect& s, int32_t* x, int32_t* y) {
  *x = s.x + s.width / 2;
  *y = s.y + s.height - 40;
}
// On the middle point of a new breakpoint widget (0.5, 1).
void MiddlePoint(const Rect& s, int32_t* x, int32_t* y) {
  int32_t pw, ph;
  Breakpoint_PointSize(&pw, &ph);
  *x = s.x + pw / 2 + 5 + (s.width - pw - 10) / 2;
  *y = s.y + ph / 2 + 5;
}
// At (0.2, 0.2) of a multiball's area.
void BallArea(const Rect& s, int32_t* x, int32_t* y) {
  int32_t bw, bh;
  Multiball_ButtonSize(&bw, &bh);
  const int32_t uw = s.width - bw - 4, uh = s.height - bh - 4;
  *x = s.x + bw / 2 + 2 + int32_t(std::lround(0.2f * float(uw)));
  *y = s.y + uh + bh / 2 + 2 - int32_t(std::lround(0.2f * float(uh)));
}

std::string Address(const Bytes& message) {
  std::string a;
  for (uint8_t c : message) {
    if (!c) break;
    a.push_back(char(c));
  }
  return a;
}

// Every widget class whose outputs a finger drives sends what the finger
// does on OSC: before the fix they wrote the same value into the list sent
// last, so the output pass saw no change and sent nothing.
TEST_F(WidgetOutputTest, EveryFingerDrivenClassSendsItsOutputOnOsc) {
  struct Row {
    const char* name;
    const char* element;  // class and attributes
    const char* output;
    FingerPoint point;
    int32_t dx = 4, dy = 3;  // each of the eight moves of a stroke
  } rows[] = {
      {"Pad", "class=\"Pads\" column=\"1\" row=\"1\"", "x", Centre},
      {"Sw", "class=\"Switches\" column=\"1\" row=\"1\"", "x", Centre},
      {"Bars", "class=\"MultiSlider\"", "x", TopLeft},
      {"Rng", "class=\"Range\"", "x", NearBottom},
      {"Env", "class=\"Breakpoint\" physic=\"0\"", "y", MiddlePoint},
      {"Balls", "class=\"Multiball\" physic=\"0\"", "x", BallArea},
      {"Btn", "class=\"CustomButton\"", "x", Centre},
      {"Steps", "class=\"StepSwitch\"", "x", TopLeft},
      {"Levels", "class=\"StepSlider\"", "x", TopLeft},
      {"Pan", "class=\"Gesture\"", "x", Centre, 8, 0},
  };
  // One project with every widget in its own 160 x 160 cell.
  std::string project =
      "<RESET/><PROJECT version=\"5800\" width=\"640\" height=\"480\"/>\n"
      "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n";
  int32_t cell = 0;
  for (const Row& r : rows) {
    const int32_t x = 5 + 160 * (cell % 4), y = 5 + 160 * (cell / 4);
    cell++;
    project += std::string("<WINDOW ") + r.element + " text=\"" + r.name + "\" x=\"" + std::to_string(x) +
               "\" y=\"" + std::to_string(y) + "\" width=\"150\" height=\"150\">\n<VARIABLE name=\"" + r.output +
               "\" send=\"1\" osc_target=\"0\"/>\n</WINDOW>\n";
  }
  project += "</WINDOW>\n";
  ASSERT_TRUE(LoadProject(project)) << LastErrorText();
  Frames(2);
  Osc();  // whatever loading sent

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WINDOW* w = Find(r.name);
    ASSERT_NE(nullptr, w);
    Rect screen;
    Window_GetScreenRect(w, &screen);
    int32_t x, y;
    r.point(screen, &x, &y);
    // Two strokes: a short drag downwards to the right (a pan for the
    // gesture widget) and the way back. The second matters: the first
    // change of a list whose count differs from the one sent goes out
    // anyway.
    const std::string wanted = std::string("/") + r.name + "/" + r.output;
    for (int32_t stroke = 0; stroke < 2; stroke++) {
      SCOPED_TRACE(stroke);
      const int32_t sign = stroke ? -1 : 1, fx = x + (stroke ? 8 * r.dx : 0), fy = y + (stroke ? 8 * r.dy : 0);
      Frames(70);  // more than a second after any earlier touch
      PointerRecord* finger = Down(fx, fy);
      Frames(1);
      for (int32_t i = 1; i <= 8; i++) {
        Move(finger, fx + sign * r.dx * i, fy + sign * r.dy * i);
        Window_RunTimers();
        Frames(1);
      }
      Up(finger);
      Frames(2);
      int32_t found = 0;
      for (const Bytes& m : Osc()) {
        EXPECT_EQ(0u, Address(m).rfind(std::string("/") + r.name + "/", 0)) << "only the touched widget sends";
        if (Address(m) == wanted) found++;
      }
      EXPECT_GT(found, 0) << wanted;
    }
  }
}

}  // namespace
