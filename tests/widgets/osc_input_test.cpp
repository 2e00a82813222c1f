// OSC datagrams from the network reach the widgets of a running runtime
// (device mode, UDP port 8000 on loopback): a float that a widget's value
// cannot take is clamped to 0..1 on the way in, NaN and -0 give 0, so no
// other object of the frame ever reads a NaN from a widget.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "widgets/widget.h"
#include "widgets_helper.h"

namespace {

using wtest::Bytes;
using wtest::WidgetTest;

// A vertical fader without physics, so a value received stays as it came.
const char kProject[] =
    "<RESET/><PROJECT version=\"5800\" width=\"640\" height=\"480\"/>\n"
    "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n"
    "<WINDOW class=\"Fader\" text=\"Vol\" x=\"100\" y=\"40\" width=\"48\" height=\"220\" physic=\"0\"/>\n"
    "</WINDOW>\n";

class WidgetOscInputTest : public WidgetTest {
 protected:
  WidgetOscInputTest() { mode_ = RUNTIME_MODE_DEVICE; }

  void SetUp() override {
    WidgetTest::SetUp();
    if (HasFatalFailure()) return;
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    WidgetTest::TearDown();
  }

  // One datagram to the runtime's OSC port, taken by the runtime's receive
  // pass (the first part of a frame).
  void Receive(const Bytes& datagram) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(RUNTIME_DEVICE_OSC_PORT);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(ssize_t(datagram.size()),
              sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
    runtime_->receiveOsc();
  }

  // The fader's position as stored (not filtered on reading).
  static float Stored(WINDOW* widget) {
    RuntimeExpression* x = Var(widget, "x");
    EXPECT_NE(nullptr, x);
    return x ? Widget_FreshFloats(x)[0] : -1000.0f;
  }

  int fd_ = -1;
};

TEST_F(WidgetOscInputTest, FloatsAreClampedToTheWidgetsRangeAndNaNGivesZero) {
  ASSERT_TRUE(LoadProject(kProject));
  WINDOW* fader = Find("Vol");
  ASSERT_NE(nullptr, fader);
  struct Case {
    const char* what;
    float sent;
    float stored;
  };
  const Case cases[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {"negative NaN", -std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {"+inf", std::numeric_limits<float>::infinity(), 1.0f},
      {"-inf", -std::numeric_limits<float>::infinity(), 0.0f},
      {"-0", -0.0f, 0.0f},
      {"above 1", 1.5f, 1.0f},
      {"largest float", FLT_MAX, 1.0f},
      {"below 0", -0.25f, 0.0f},
      {"inside", 0.25f, 0.25f},
      {"smallest positive", std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A known value first, so a dropped message cannot pass for a stored 0.
    Receive(wtest::OscFloatMessage("/Vol/x", 0.75f));
    ASSERT_EQ(0.75f, Stored(fader));
    // As the input stores it (what the rest of the frame sees), then after
    // a whole frame.
    Receive(wtest::OscFloatMessage("/Vol/x", c.sent));
    for (const char* when : {"received", "after a frame"}) {
      SCOPED_TRACE(when);
      const float got = Stored(fader);
      EXPECT_EQ(c.stored, got);
      EXPECT_FALSE(std::signbit(got)) << "a widget's value is never negative zero";
      EXPECT_FALSE(std::isnan(got));
      Frames(1);
    }
  }
}

}  // namespace
