// The daemon as it runs: one instance, a taken bridge port, the workers and
// the shutdown order seen from outside (a packet socket on loopback records
// what the daemon sends), the setup window without a notification area,
// and a later start's activation.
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
#include "bridge/midi_fake.h"
#include "bridge/midi_ports.h"
#include "daemon/daemon_main.h"
#include "controls/button.h"
#include "controls/list.h"
#include "controls/messagebox.h"
#include "controls/tree.h"
#include "bridge/daemon_view.h"
#include "daemon/daemon_window.h"
#include "platform/host/autostart.h"
#include "platform/host/prefs.h"
#include "platform/error.h"
#include "platform/window_native.h"
#include "platform/host/thread.h"
#include "platform/host/tray.h"

namespace {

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

bool Sent(const std::vector<Datagram>& seen, const std::string& to, const std::string& message) {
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
void CollectTexts(WINDOW* window, std::vector<std::string>* out) {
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
std::function<void(WINDOW*, const char*)>& OnDialog() {
  static std::function<void(WINDOW*, const char*)> on;
  return on;
}
void DialogFrame(void*, WINDOW* dialog, const char* kind) {
  if (OnDialog()) OnDialog()(dialog, kind);
}

// Runs the daemon in this process on the headless native layer; `step` is
// called from every frame's wait and answers false to quit.
struct DaemonRun {
  std::function<bool()> step;
  int32_t waits = 0;

  std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + std::chrono::seconds(30);

  static int32_t Wait(void* user, uint32_t timeoutMs) {
    auto* run = static_cast<DaemonRun*>(user);
    ++run->waits;
    // A bounded run: a stuck script ends the program instead of the test.
    if (std::chrono::steady_clock::now() > run->end || !run->step()) Os_PostQuit(0);
    // The frame's own pace: no event arrives here, so the wait lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 2 ? timeoutMs : 2));
    return 0;
  }

  int32_t go() {
    AppNativeSeam native;
    // The headless windows with the window system's monitors, so the
    // setup window's placement is made and stored as on a desktop.
    native.start = [](void* user) {
      programrun::StartNative(user);
      OsMonitor monitor{};
      monitor.rect = {0, 0, 1280, 800};
      monitor.workRect = {0, 0, 1280, 800};
      monitor.scale = 1.0f;
      monitor.primary = 1;
      OsHeadless_SetMonitors(&monitor, 1);
      WindowNative_Install();
      return int32_t(1);
    };
    native.stop = [](void* user) {
      WindowNative_Uninstall();
      programrun::StopNative(user);
    };
    native.showError = programrun::ShowError;
    App_SetNativeSeam(&native);
    FrameWaitSeam wait;
    wait.wait = Wait;
    wait.user = this;
    Platform_SetFrameWait(&wait);
    DialogAnswerSeam seam;
    seam.onFrame = DialogFrame;
    Dialog_SetAnswerSeam(&seam);
    std::string path = "/usr/bin/orvex-daemon";
    char* argv[] = {path.data()};
    int32_t code = App_Main(1, argv, Daemon_Main);
    App_SetNativeSeam(nullptr);
    Platform_SetFrameWait(nullptr);
    Dialog_SetAnswerSeam(nullptr);
    OnDialog() = nullptr;
    Os_ResetSession();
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

TEST_F(DaemonRunTest, WithoutTrayTheWindowOpensAndQuittingStopsInOrder) {
  // A default route on loopback lets the broadcast out where it is seen.
  ASSERT_EQ(0, std::system("ip route add default dev lo 2>/dev/null || ip route replace default dev lo"));
  LoopbackRecorder recorder;
  if (!recorder.open()) GTEST_SKIP() << "no packet socket here (needs a private network namespace)";
  tray_.present = false;
  bool sawWindow = false;
  int32_t workers = 0;
  DaemonRun run;
  run.step = [&] {
    sawWindow = DaemonWindow_Get() != nullptr;
    workers = Daemon_RunningWorkers();
    return false;  // quit at the first frame
  };
  EXPECT_EQ(0, run.go());
  EXPECT_EQ(0, Daemon_GetExitCode());
  EXPECT_TRUE(sawWindow) << "with no notification area the setup window opens at start";
  EXPECT_EQ(4, workers);
  EXPECT_EQ(0, Daemon_RunningWorkers()) << "no worker outlives the daemon";
  std::vector<Datagram> seen = recorder.take();
  EXPECT_TRUE(Sent(seen, "127.0.0.1:8001", "/disconnect"));
  EXPECT_TRUE(Sent(seen, "255.255.255.255:8001", "/disconnect"));
  // The placement of the open window was stored.
  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  uint8_t placement[528];
  EXPECT_EQ(1, Prefs_ReadBinary("WindowV2", placement, sizeof placement));
}

TEST_F(DaemonRunTest, TakenBridgePortShowsErrorAndFails) {
  int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(8001);
  ASSERT_EQ(0, ::bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
  std::vector<DialogSeen> seen;
  OnDialog() = [&](WINDOW* dialog, const char* kind) {
    DialogSeen d;
    d.kind = kind;
    CollectTexts(dialog, &d.texts);
    seen.push_back(d);
    Window_SendMessage(dialog, MSG_BUTTON_PUSHED, MB_OK, 0, 0);
  };
  tray_.present = true;
  DaemonRun run;
  // Frames run inside the box's modal loop until it is answered.
  run.step = [&] { return seen.empty(); };
  run.go();
  ::close(blocker);
  EXPECT_EQ(1, Daemon_GetExitCode());
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("messagebox", seen[0].kind);
  EXPECT_EQ("Error", seen[0].texts[0]);
  // The box shows the last-error text.
  EXPECT_STREQ("Couldn't bind to port 8001. Please check if port is used by another application or service.",
               Error_Get()->c_str());
  EXPECT_EQ(0, tray_.shown) << "no icon for a daemon that did not start";
  EXPECT_EQ(0, Daemon_RunningWorkers());
}

// Starts the daemon program; its exit status.
int RunProgram() {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string program = std::string(ORVEX_BINARY_DIR) + "/src/daemon/orvex-daemon";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(DaemonRunTest, SecondStartEndsAndOpensTheFirstOnesWindow) {
  tray_.present = true;
  int status = -1;
  bool windowBefore = true;
  bool openedByActivation = false;
  DaemonRun run;
  run.step = [&] {
    if (status == -1) {
      windowBefore = DaemonWindow_Get() != nullptr;
      status = RunProgram();
      return true;
    }
    // The activation arrives within a few frames.
    openedByActivation = DaemonWindow_Get() != nullptr;
    return !openedByActivation;
  };
  run.go();
  EXPECT_FALSE(windowBefore) << "with a notification area the window waits for 'open'";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the second start hands over and ends";
  EXPECT_TRUE(openedByActivation) << "the first daemon opened its window";
  EXPECT_EQ(1, tray_.shown) << "one daemon, one icon";
  EXPECT_EQ(1, tray_.hidden);
}

}  // namespace

namespace {

// A bridge peer at 10.1.0.2:9001 named "studio" with one MIDI input
// "Synth"; it announces itself and its ports whenever it is pumped.
struct StudioPeer {
  int fd = -1;
  std::vector<std::string> received;
  bool open() {
    if (std::system("ip addr add 10.1.0.2/32 dev lo 2>/dev/null; true") != 0) return false;
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(9001);
    inet_pton(AF_INET, "10.1.0.2", &sa.sin_addr);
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
    send(Reply("studio"));
    send(Msg("/midi/in").tags(",s").str("Synth").b);
  }
  bool got(const std::string& prefix) const {
    for (const std::string& m : received) {
      if (m.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

// The first item whose text begins with text, at the top or below it.
TREEITEM* FindItem(WINDOW* tree, const char* text, bool child) {
  for (TREEITEM* i = tree ? Tree_GetRootItem(tree) : nullptr; i; i = TreeItem_GetNextInOrder(i, 0)) {
    if (std::string(i->text).rfind(text, 0) == 0 && (TreeItem_GetParentOrNull(i) != nullptr) == child) return i;
  }
  return nullptr;
}

std::string StoredSetup() {
  dstring text;
  if (!Prefs_ReadString("Setup", &text)) return "<none>";
  return text.c_str();
}

TEST_F(DaemonRunTest, AddConnectsALocalPortToAPeersPortAndRemoveDropsIt) {
  StudioPeer peer;
  ASSERT_TRUE(peer.open()) << "the peer's address on loopback";
  FakeMidi_AddDevice(fake_, PORT_OUTPUT, "Out A");
  tray_.present = false;
  std::vector<std::string> dialogs;
  OnDialog() = [&](WINDOW* dialog, const char* kind) {
    peer.pump();
    WINDOW* tree = Window_FindById(dialog, DAEMON_ID_TREE);
    if (std::string(kind) == DAEMON_DIALOG_LOCAL_PORT) {
      // The local outputs are listed; opening one asks for the peer's port.
      if (TREEITEM* item = FindItem(tree, "Out A", true)) {
        dialogs.push_back(kind);
        Window_SendMessage(dialog, MSG_ITEM_OPENED, DAEMON_ID_TREE, reinterpret_cast<intptr_t>(item), 0);
      }
    } else if (std::string(kind) == DAEMON_DIALOG_CONNECT) {
      TREEITEM* peerItem = FindItem(tree, "studio(Wifi)", false);
      TREEITEM* port = FindItem(tree, "Synth", true);
      if (peerItem && port) {
        dialogs.push_back(kind);
        // The peer itself is no port: Connect does nothing with it.
        Tree_SelectItem(peerItem, 1);
        Window_SendMessage(dialog, MSG_BUTTON_PUSHED, DAEMON_ID_CONNECT, 0, 0);
        Tree_SelectItem(port, 1);
        Window_SendMessage(dialog, MSG_BUTTON_PUSHED, DAEMON_ID_CONNECT, 0, 0);
      }
    }
  };
  enum { kWaitForPort, kConnected, kRemoved, kDone } stage = kWaitForPort;
  bool inside = false;
  std::string afterConnect, afterRemove;
  int32_t rowsAfterConnect = -1, rowsAfterRemove = -1;
  std::string rowText;
  DaemonRun run;
  run.step = [&] {
    peer.pump();
    if (inside) return true;  // a frame of a modal loop started below
    WINDOW* setup = DaemonWindow_Get();
    WINDOW* pane = setup ? Window_FindById(setup, DAEMON_ID_PANE) : nullptr;
    WINDOW* list = pane ? Window_FindById(pane, DAEMON_ID_LIST) : nullptr;
    if (!list) return true;
    inside = true;
    if (stage == kWaitForPort) {
      DaemonGUI* engine = DaemonWindow_GetEngine();
      bool ready;
      {
        OsMutexLock lock(engine->ports[BRIDGE_MIDI_OUTPUTS].lock);
        ready = engine->ports[BRIDGE_MIDI_OUTPUTS].find("Out A") != nullptr;
      }
      if (ready) {
        Window_SendMessage(pane, MSG_BUTTON_PUSHED, DAEMON_ID_ADD, 0, 0);
        stage = kConnected;
      }
    } else if (stage == kConnected) {
      DaemonWindow_GetEngine()->refreshPortList();
      if (List_GetRowCount(list) == 1 && peer.got("/midi/out ,iss")) {
        rowsAfterConnect = List_GetRowCount(list);
        LISTROW* row = List_GetRowAt(list, 0);
        rowText = ListCell_GetText(ListRow_GetCell(row, 0), nullptr);
        afterConnect = StoredSetup();
        ListRow_Select(row);
        Window_SendMessage(pane, MSG_BUTTON_PUSHED, DAEMON_ID_REMOVE, 0, 0);
        afterRemove = StoredSetup();
        stage = kRemoved;
      }
    } else if (stage == kRemoved) {
      DaemonWindow_GetEngine()->refreshPortList();
      rowsAfterRemove = List_GetRowCount(list);
      stage = kDone;
    }
    inside = false;
    return stage != kDone;
  };
  run.go();
  EXPECT_EQ((std::vector<std::string>{DAEMON_DIALOG_LOCAL_PORT, DAEMON_DIALOG_CONNECT}), dialogs);
  EXPECT_EQ(1, rowsAfterConnect);
  EXPECT_NE(std::string::npos, rowText.find("Out A")) << rowText;
  EXPECT_EQ("<MIDITARGET type=\"1\" local=\"Out A\" host=\"studio\" remote=\"Synth\" address=\"10.1.0.2\"/>\n",
            afterConnect);
  EXPECT_EQ("", afterRemove) << "the binding is gone from the stored setup at once";
  EXPECT_EQ(0, rowsAfterRemove);
  EXPECT_EQ(kDone, stage);
}

}  // namespace

namespace {

TEST_F(DaemonRunTest, LaunchAtStartupShowsTheRealStateOfTheAutostartEntry) {
  tray_.present = false;
  std::vector<std::string> boxes;
  OnDialog() = [&](WINDOW* dialog, const char* kind) {
    std::vector<std::string> texts;
    CollectTexts(dialog, &texts);
    boxes.push_back(std::string(kind) + ":" + texts[0]);
    Window_SendMessage(dialog, MSG_BUTTON_PUSHED, MB_OK, 0, 0);
  };
  struct Step {
    int32_t tick;
    bool blockFolder;
    int32_t checked;  // what the box shows afterwards
  };
  const Step steps[] = {{1, false, 1}, {0, false, 0}, {1, true, 0}};
  std::vector<int32_t> shown, entry;
  int32_t initial = -1;
  DaemonRun run;
  run.step = [&] {
    WINDOW* setup = DaemonWindow_Get();
    WINDOW* box = setup ? Window_FindById(setup, DAEMON_ID_LAUNCH) : nullptr;
    if (!box) return true;
    initial = Checkbox_IsChecked(box);
    for (const Step& s : steps) {
      if (s.blockFolder) {
        // A file where the autostart folder belongs: the write fails.
        std::system(("rm -rf '" + base_ + "/config/autostart' && touch '" + base_ + "/config/autostart'").c_str());
      }
      Window_SendMessage(setup, MSG_ITEM_CHECKED, DAEMON_ID_LAUNCH, 0, s.tick);
      shown.push_back(Checkbox_IsChecked(box));
      entry.push_back(Prefs_IsAutoStart());
    }
    return false;
  };
  run.go();
  EXPECT_EQ(0, initial);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 0}), shown);
  EXPECT_EQ(shown, entry) << "the box shows what is really set";
  EXPECT_EQ((std::vector<std::string>{"messagebox:Error"}), boxes) << "the failed write is shown";

  // The next start shows the entry's state.
  std::system(("rm -f '" + base_ + "/config/autostart'").c_str());
  ASSERT_EQ(1, Prefs_SetAutoStart(1));
  int32_t next = -1;
  DaemonRun again;
  again.step = [&] {
    WINDOW* setup = DaemonWindow_Get();
    WINDOW* box = setup ? Window_FindById(setup, DAEMON_ID_LAUNCH) : nullptr;
    if (!box) return true;
    next = Checkbox_IsChecked(box);
    return false;
  };
  again.go();
  EXPECT_EQ(1, next);
  Prefs_SetAutoStart(0);
}

}  // namespace
