// Runs the daemon inside a test process: the headless windows with one
// monitor, a fake notification area, modal dialogs met inside their loops
// through the dialog answer seam, private configuration and runtime
// folders, and a bridge peer on loopback.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "bridge/daemon_fixture.h"
#include "bridge/kbmouse.h"
#include "bridge/midi_fake_testing.h"
#include "bridge/midi_ports.h"
#include "controls/controls_testing.h"
#include "daemon/daemon_main.h"
#include "daemon/daemon_testing.h"
#include "controls/button.h"
#include "controls/list.h"
#include "controls/messagebox.h"
#include "controls/tree.h"
#include "bridge/daemon_view.h"
#include "daemon/daemon_window.h"
#include "platform/host/autostart.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "platform/error.h"
#include "platform/host/tray_testing.h"
#include "window/window_native.h"
#include "platform/host/thread.h"
#include "platform/host/tray.h"
#include "platform/host/x11_lost_testing.h"


namespace daemontest {


// One UDP datagram seen on loopback.
struct Datagram {
  std::string to;  // "a.b.c.d:port"
  Bytes payload;
};

// Records the UDP datagrams that pass the loopback interface.
class LoopbackRecorder {
 public:
  bool open() {
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (fd_ < 0) return false;
    sockaddr_ll sa{};
    sa.sll_family = AF_PACKET;
    sa.sll_protocol = htons(ETH_P_IP);
    sa.sll_ifindex = int(if_nametoindex("lo"));
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~LoopbackRecorder() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::vector<Datagram> take() {
    std::vector<Datagram> out;
    uint8_t buffer[65536];
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      if (size_t(n) < sizeof(iphdr)) continue;
      auto* ip = reinterpret_cast<const iphdr*>(buffer);
      size_t header = size_t(ip->ihl) * 4;
      if (ip->protocol != IPPROTO_UDP || size_t(n) < header + sizeof(udphdr)) continue;
      auto* udp = reinterpret_cast<const udphdr*>(buffer + header);
      char address[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &ip->daddr, address, sizeof address);
      Datagram d;
      d.to = std::string(address) + ":" + std::to_string(ntohs(udp->dest));
      d.payload.assign(buffer + header + sizeof(udphdr), buffer + n);
      out.push_back(d);
    }
    return out;
  }

 private:
  int fd_ = -1;
};

inline bool SentTo(const std::vector<Datagram>& seen, const std::string& to, const std::string& message) {
  for (const Datagram& d : seen) {
    if (d.to != to) continue;
    for (const std::string& m : DecodePacket(d.payload)) {
      if (m.rfind(message, 0) == 0) return true;
    }
  }
  return false;
}

// A notification area that is there (or not), counting icons shown.
struct FakeTray {
  bool present = false;
  int shown = 0;
  int hidden = 0;
  TrayBackend table() {
    TrayBackend b{};
    b.name = "fake";
    b.user = this;
    b.show = [](void* user, const TrayIcon*, const TrayItem*, int32_t, TrayChoice, void*) -> int32_t {
      auto* t = static_cast<FakeTray*>(user);
      if (!t->present) return 0;
      ++t->shown;
      return 1;
    };
    b.hide = [](void* user) { ++static_cast<FakeTray*>(user)->hidden; };
    b.pump = [](void*) {};
    return b;
  }
};

// The texts of a window and everything inside it.
inline void CollectTexts(WINDOW* window, std::vector<std::string>* out) {
  dstring text;
  Window_GetText(window, &text);
  out->push_back(text.c_str());
  for (WINDOW* c = window->first; c; c = c->next) CollectTexts(c, out);
}

// Modal dialogs met inside their loops.
struct DialogSeen {
  std::string kind;
  std::vector<std::string> texts;
};
inline std::function<void(WINDOW*, const char*)>& OnDialog() {
  static std::function<void(WINDOW*, const char*)> on;
  return on;
}
inline void DialogFrame(void*, WINDOW* dialog, const char* kind) {
  if (OnDialog()) OnDialog()(dialog, kind);
}

// Runs the daemon in this process on the headless native layer; `step` is
// called from the frames' waits and answers false to quit. A step that
// opens a modal loop (a dialog, an error box) runs that loop's frames; they
// do not call the step again, so a step never runs inside itself and its
// actions happen once, whatever the machine's speed.
struct DaemonRun {
  std::function<bool()> step;
  int32_t waits = 0;
  bool inStep = false;
  // The desktop's own native layer (SDL on the X display) instead of the
  // headless windows: the windows are real and their events are pumped.
  bool realDisplay = false;

  std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + std::chrono::seconds(30);

  static int32_t Wait(void* user, uint32_t timeoutMs) {
    auto* run = static_cast<DaemonRun*>(user);
    ++run->waits;
    // A bounded run: a stuck script ends the program instead of the test.
    if (std::chrono::steady_clock::now() > run->end) {
      Os_PostQuit(0);
    } else if (!run->inStep) {
      run->inStep = true;
      const bool goOn = run->step();
      run->inStep = false;
      if (!goOn) Os_PostQuit(0);
    }
    if (run->realDisplay) return OsWindow_WaitEvents(timeoutMs < 2 ? timeoutMs : 2);
    // The frame's own pace: no event arrives here, so the wait lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 2 ? timeoutMs : 2));
    return 0;
  }

  int32_t go() {
    // The headless windows with the window system's monitors, so the
    // setup window's placement is made and stored as on a desktop.
    programrun::Harness harness;
    harness.wait = Wait;
    harness.waitUser = this;
    harness.answerDialog = DialogFrame;
    harness.monitorWidth = 1280;
    harness.monitorHeight = 800;
    harness.headless = !realDisplay;
    // An X protocol error the daemon met and only told (on the error
    // stream) fails the run, as in every whole-program run.
    const uint64_t told = OsX11_ToldErrors();
    const int32_t code = programrun::RunUnder(harness, Daemon_Main, {"/usr/bin/orvex-daemon"});
    EXPECT_EQ(told, OsX11_ToldErrors()) << "the daemon met X protocol errors nothing caught (told above)";
    OnDialog() = nullptr;
    return code;
  }
};

class DaemonRunTest : public ::testing::Test {
 protected:
  // Fresh configuration and runtime folders: the daemon's preferences, its
  // instance lock and its autostart entry never touch the user's.
  void SetUp() override {
    char base[] = "/tmp/orvex-daemon-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(base));
    base_ = base;
    std::string config = base_ + "/config", runtime = base_ + "/runtime";
    ASSERT_EQ(0, mkdir(config.c_str(), 0700));
    ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    fake_ = FakeMidi_Create();
    midi_ = new MIDI(FakeMidi_Driver(fake_));
    kbmouse_ = new KBMOUSE(nullptr);
    Daemon_SetHandlers(midi_, kbmouse_);
    TrayBackend b = tray_.table();
    Tray_SetBackend(&b);
  }
  void TearDown() override {
    Tray_SetBackend(nullptr);
    Daemon_SetHandlers(nullptr, nullptr);
    delete kbmouse_;
    delete midi_;
    FakeMidi_Destroy(fake_);
    Prefs_ForgetApplicationCodeForTests();
    if (!base_.empty()) std::system(("rm -rf '" + base_ + "'").c_str());
  }
  std::string base_;
  FakeMidi* fake_ = nullptr;
  MIDI* midi_ = nullptr;
  KBMOUSE* kbmouse_ = nullptr;
  FakeTray tray_;
};


// A bridge peer (by default at 10.1.0.2:9001, named "studio", with one MIDI
// input "Synth"); it announces itself and its ports whenever it is pumped.
struct StudioPeer {
  int fd = -1;
  std::string address = "10.1.0.2";
  int port = 9001;
  std::string name = "studio";
  Bytes ports = Msg("/midi/in").tags(",s").str("Synth").b;
  bool announce = true;
  std::vector<std::string> received;
  bool open() {
    if (std::system(("ip addr add " + address + "/32 dev lo 2>/dev/null; true").c_str()) != 0) return false;
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~StudioPeer() {
    if (fd >= 0) ::close(fd);
  }
  void send(const Bytes& b) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(8001);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  void pump() {
    uint8_t buffer[2048];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      for (std::string& m : DecodePacket(Bytes(buffer, buffer + n))) received.push_back(m);
    }
    if (!announce) return;
    send(Reply(name.c_str()));
    if (!ports.empty()) send(ports);
  }
  bool got(const std::string& prefix) const {
    for (const std::string& m : received) {
      if (m.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

// The first item whose text begins with text, at the top or below it.
inline TREEITEM* FindItem(WINDOW* tree, const char* text, bool child) {
  for (TREEITEM* i = tree ? Tree_GetRootItem(tree) : nullptr; i; i = TreeItem_GetNextInOrder(i, 0)) {
    if (std::string(i->text).rfind(text, 0) == 0 && (TreeItem_GetParentOrNull(i) != nullptr) == child) return i;
  }
  return nullptr;
}

inline std::string StoredSetup() {
  dstring text;
  if (!Prefs_ReadString("Setup", &text)) return "<none>";
  return text.c_str();
}


}  // namespace daemontest
