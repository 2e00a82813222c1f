// Connecting to a device by its address as a user does: the "Connection"
// dialog (Alt+C), "Enable Manual IP Assignment", the address typed into the
// IP field, "Connect"; the device (the device peer program, in the test's own
// network) receives the project. The project holds a widget dropped before,
// so the upload carries it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class DeviceScenario : public ScenarioTest {
 protected:
  void TearDown() override {
    if (peer_ > 0) {
      if (toPeer_ >= 0) close(toPeer_);
      kill(peer_, SIGTERM);
      waitpid(peer_, nullptr, 0);
    }
    ScenarioTest::TearDown();
  }
  // Starts the device: its reports go to a file, its commands come from a
  // pipe kept open for the test's length.
  bool StartPeer() {
    int in[2];
    if (pipe(in) != 0) return false;
    peerLog_ = dir_ + "/peer.log";
    peer_ = fork();
    if (peer_ == 0) {
      dup2(in[0], 0);
      const int out = open(peerLog_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) dup2(out, 1);
      close(in[1]);
      execl(ORVEX_DEVICE_PEER, ORVEX_DEVICE_PEER, "StandIn", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    toPeer_ = in[1];
    return peer_ > 0 && WaitForFile(peerLog_, [](const std::string& t) { return t.find("listening") != std::string::npos; });
  }
  std::string PeerLog() const { return ReadFile(peerLog_); }

  pid_t peer_ = -1;
  int toPeer_ = -1;
  std::string peerLog_;
};

TEST_F(DeviceScenario, ConnectingByAddressUploadsTheProject) {
  ASSERT_TRUE(StartPeer()) << PeerLog();
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Knob", Point{40, 40}));

  MoveTo(layout_->interface.centre());
  Key("alt+c");
  const Box dialog = WaitForDialog();
  ASSERT_FALSE(dialog.empty()) << "\"Connection\" never showed";
  const Image body = Grab(dialog);
  // The IP field (grey while manual assignment is off) and the two buttons
  // along the bottom, "Connect" on the left.
  const std::vector<Box> ip = FlatBoxes(body, 0xB4B4B4, 100, 10);
  const std::vector<Box> buttons = FlatBoxes(body, 0xEDEDF2, 60, 10);
  ASSERT_EQ(1u, ip.size()) << "no IP field";
  ASSERT_EQ(2u, buttons.size()) << "no Connect and Download buttons";
  // The check box sits between them at the dialog's left.
  const Point manual{dialog.x + 17, (ip[0].y + ip[0].h + buttons[0].y) / 2 - 3};
  const Image before = Grab(ip[0]);
  Click(manual);
  ASSERT_TRUE(WaitChanged(before)) << "the IP field was not enabled";
  TypeInto(ip[0], "127.0.0.1");
  Click(buttons[0].x < buttons[1].x ? buttons[0].centre() : buttons[1].centre());

  ASSERT_TRUE(WaitForFile(peerLog_, [](const std::string& t) { return t.find("connected") != std::string::npos; }, 60))
      << PeerLog();
  // The project arrives as a "/qbml" record holding the knob.
  const std::string qbml = "2f71626d6c";
  ASSERT_TRUE(WaitForFile(peerLog_, [&](const std::string& t) { return t.find("record " + qbml) != std::string::npos; }, 60))
      << PeerLog();
  EXPECT_NE(std::string::npos, PeerLog().find("4b6e6f62")) << "the upload does not name the Knob (\"4b6e6f62\")";
}

}  // namespace
