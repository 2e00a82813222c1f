// The device link against a device played by another process (the
// runtime_device_peer program, with its own codec): discovery on UDP 8001,
// connecting on TCP 8002, golden records both ways, a hostile length, and a
// peer killed in the middle of an upload (the link is lost, which the
// upload reports as such, and a new device is reached afterwards).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>

#include "controls/control.h"
#include "runtime_helper.h"

extern char** environ;

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

int64_t g_now = 0;
// Called by the frame step (the upload's modal loop runs it too).
std::function<void()> g_onFrame;

int32_t TestStep() {
  g_now += 16667;
  SetClockMicros(g_now);
  if (g_onFrame) g_onFrame();
  return 1;
}

std::vector<int32_t> g_connection;
std::vector<std::string> g_applied;
void OnConnection(int32_t state, void*) { g_connection.push_back(state); }
int32_t Apply(ControllerRuntime*, const char* text, int32_t length) {
  g_applied.push_back(std::string(text, size_t(length)));
  return RUNTIME_TEXT_APPLIED;
}

std::string Hex(const Bytes& b) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The peer program under the test's control: commands on its standard
// input, its reports read line by line from its standard output.
class PeerProcess {
 public:
  ~PeerProcess() { Stop(); }

  bool Start(const char* name) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = ORVEX_DEVICE_PEER;
    std::string nameArg = name;
    char* argv[] = {program, nameArg.data(), nullptr};
    const int rc = posix_spawn(&pid_, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
    ::fcntl(fromPeer_, F_SETFL, O_NONBLOCK);
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    return Next([] {}) == "listening";
  }

  // Sends a command and waits for its acknowledgement; reports that came
  // before it stay queued.
  void Command(const std::string& line, const std::function<void()>& frame) {
    const std::string text = line + "\n";
    ASSERT_EQ(ssize_t(text.size()), ::write(toPeer_, text.data(), text.size()));
    const std::string ack = "ok " + line.substr(0, line.find(' '));
    for (size_t seen = 0;;) {
      while (seen < lines_.size()) {
        if (lines_[seen] == ack) {
          lines_.erase(lines_.begin() + long(seen));
          return;
        }
        seen++;
      }
      ASSERT_TRUE(Pump(frame)) << "no acknowledgement of " << line;
    }
  }

  // The next report; frame runs while waiting (at most 10 s; "" then).
  std::string Next(const std::function<void()>& frame) {
    while (lines_.empty()) {
      if (!Pump(frame)) return "";
    }
    std::string line = lines_.front();
    lines_.pop_front();
    return line;
  }

  // The next report other than a keep-alive (which may come whenever the
  // link idles for 10 s of the test's clock).
  std::string NextEvent(const std::function<void()>& frame) {
    std::string line;
    do line = Next(frame);
    while (line == "keepalive");
    return line;
  }

  // Ends the process at once, as a crash or a pulled cable would, and
  // waits until it is gone (its sockets are closed then).
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  void Stop() {
    if (pid_ > 0) {
      const char quit[] = "quit\n";
      if (::write(toPeer_, quit, sizeof quit - 1) < 0) ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (toPeer_ >= 0) ::close(toPeer_);
    if (fromPeer_ >= 0) ::close(fromPeer_);
    toPeer_ = fromPeer_ = -1;
  }

 private:
  // Reads what the peer wrote, running frame between short waits; false
  // after 10 s without a whole line.
  bool Pump(const std::function<void()>& frame) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      frame();
      pollfd p{fromPeer_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fromPeer_, buffer, sizeof buffer);
      if (n <= 0) return false;
      partial_.append(buffer, size_t(n));
      size_t at;
      bool got = false;
      while ((at = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, at));
        partial_.erase(0, at + 1);
        got = true;
      }
      if (got) return true;
    }
    return false;
  }

  pid_t pid_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
  std::string partial_;
  std::deque<std::string> lines_;
};

class PeerProcessTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_now = 1000000;
    g_onFrame = nullptr;
    g_connection.clear();
    g_applied.clear();
    Window_SetFrameStep(TestStep);
    ASSERT_EQ(1, Controls_RegisterAll());
    Start(RUNTIME_MODE_EDITOR);
    runtime_->hooks.onConnectionChanged = OnConnection;
    runtime_->applyProjectText = Apply;
    page_ = MakeInterface("Main");
    second_ = MakeInterface("Second");
    frame_ = [this] {
      TestStep();
      runtime_->tick();
    };
  }
  void TearDown() override {
    g_onFrame = nullptr;
    peer_.Stop();
    Window_SetFrameStep(nullptr);
    RuntimeTest::TearDown();
  }
  // Connects the runtime to the peer and waits until both sides know.
  void Connect(PeerProcess& peer) {
    const size_t before = g_connection.size();
    ASSERT_TRUE(runtime_->connect(0x7F000001, RUNTIME_STREAM_PORT, NETSOCKET_TCP, ""));
    EXPECT_EQ("connected", peer.Next(frame_));
    for (int k = 0; k < 300 && g_connection.size() == before; k++) frame_();
    ASSERT_EQ(before + 1, g_connection.size());
    EXPECT_EQ(1, g_connection.back());
  }

  PeerProcess peer_;
  std::function<void()> frame_;
  WINDOW* page_ = nullptr;
  WINDOW* second_ = nullptr;
};

const Bytes kQbml = Cat({Str("/qbml"), Bytes(3, 0), Str(",b"), Bytes(2, 0)});

TEST_F(PeerProcessTest, DiscoveredPeerTradesGoldenRecords) {
  ASSERT_TRUE(peer_.Start("Stage Left"));
  // Discovery as the editor's connection dialog asks for it.
  const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(udp, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(8001);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const Bytes query = Cat({Str("/hostname"), Bytes(3, 0)});
  ASSERT_EQ(ssize_t(query.size()), ::sendto(udp, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  pollfd p{udp, POLLIN, 0};
  ASSERT_EQ(1, ::poll(&p, 1, 10000));
  uint8_t reply[1500];
  sockaddr_in from{};
  socklen_t fromSize = sizeof from;
  const ssize_t n = ::recvfrom(udp, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
  ::close(udp);
  EXPECT_EQ(Cat({Str("/hostname"), Bytes(3, 0), Str(",siii"), Bytes(3, 0), Str("Stage Left"), Bytes(2, 0), Word(5800),
                 Word(0), Word(0xFFFFFFFF)}),
            Bytes(reply, reply + (n > 0 ? n : 0)));
  EXPECT_EQ(8001, ntohs(from.sin_port));
  EXPECT_EQ(0, peer_.Next(frame_).rfind("discovery ", 0));

  // The address discovery found is the one connected to.
  ASSERT_EQ(0x7F000001u, ntohl(from.sin_addr.s_addr));
  Connect(peer_);
  EXPECT_EQ(UPLOAD_SENT, runtime_->uploadXml("0123456789", 10));
  EXPECT_EQ("record " + Hex(Cat({kQbml, Word(10), Str("0123456789"), Bytes(2, 0)})), peer_.NextEvent(frame_));
  runtime_->switchInterface(page_);
  EXPECT_TRUE(runtime_->sendCurrentInterface());
  EXPECT_EQ("record " + Hex(Cat({Str("/interface"), Bytes(2, 0), Str(",b"), Bytes(2, 0), Word(4), Str("Main")})),
            peer_.NextEvent(frame_));

  // The device's records: a page switch and a project text.
  peer_.Command("interface Second", frame_);
  peer_.Command("qbml <RESET/>", frame_);
  for (int k = 0; k < 600 && g_applied.empty(); k++) frame_();
  EXPECT_EQ(second_, runtime_->currentInterface);
  EXPECT_EQ(std::vector<std::string>{"<RESET/>"}, g_applied);

  // Idle for more than 10 s: a keep-alive reaches the device.
  for (int k = 0; k < 610; k++) frame_();
  EXPECT_EQ("keepalive", peer_.Next(frame_));

  // A record announced as 4 GiB drops the link on the editor's side.
  peer_.Command("hex ffffffff", frame_);
  EXPECT_EQ("closed", peer_.NextEvent(frame_));
  EXPECT_EQ((std::vector<int32_t>{1, 0}), g_connection);
  EXPECT_FALSE(runtime_->isConnected());
}

TEST_F(PeerProcessTest, PeerKilledDuringUploadIsLinkLostNotSent) {
  ASSERT_TRUE(peer_.Start("Stage Left"));
  Connect(peer_);
  // The device stops reading, so the upload cannot finish by itself; a few
  // frames into the upload's modal loop the device process dies.
  peer_.Command("hold", frame_);
  int frames = 0;
  g_onFrame = [&] {
    if (++frames == 5) peer_.Kill();
  };
  const std::string big(8 << 20, 'x');
  EXPECT_EQ(UPLOAD_LINK_LOST, runtime_->uploadXml(big.c_str(), int32_t(big.size())));
  g_onFrame = nullptr;
  EXPECT_GE(frames, 5);
  EXPECT_FALSE(runtime_->isConnected());
  EXPECT_EQ((std::vector<int32_t>{1, 0}), g_connection);
  // Nothing of the lost upload is left to send.
  EXPECT_EQ(0, runtime_->link.headerLength);
  EXPECT_EQ(nullptr, runtime_->link.sendRecord);
  EXPECT_EQ(0, runtime_->link.queuedCount);

  // A device that comes back is reached again and gets the next upload whole.
  PeerProcess again;
  ASSERT_TRUE(again.Start("Stage Left"));
  Connect(again);
  EXPECT_EQ(UPLOAD_SENT, runtime_->uploadXml("ab", 2));
  EXPECT_EQ("record " + Hex(Cat({kQbml, Word(2), Str("ab"), Bytes(2, 0)})), again.NextEvent(frame_));
}

}  // namespace
