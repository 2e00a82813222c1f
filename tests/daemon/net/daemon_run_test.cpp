// The daemon as it runs: one instance, a taken bridge port, the workers and
// the shutdown order seen from outside (a packet socket on loopback records
// what the daemon sends), the setup window without a notification area,
// and a later start's activation.
#include "daemon/net/daemon_harness.h"

#include <fcntl.h>

#include <csignal>
#include <cstring>

#include "app/app_testing.h"
#include "common/error_text.h"
#include "daemon/net/daemon_net_helper.h"
#include "platform/host/host_testing.h"

namespace {

using namespace daemontest;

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
  EXPECT_TRUE(SentTo(seen, "127.0.0.1:8001", "/disconnect"));
  EXPECT_TRUE(SentTo(seen, "255.255.255.255:8001", "/disconnect"));
  // The placement of the open window was stored.
  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  uint8_t placement[528];
  EXPECT_EQ(1, Prefs_ReadBinary("WindowV2", placement, sizeof placement));
}

// The start's error box ends by its button, and also by a close request of
// the program (SIGTERM, or the window manager closing the box): it is the
// only window then, and a box that ignored the request kept the daemon
// running until it was killed.
TEST_F(DaemonRunTest, TakenBridgePortShowsErrorAndFails) {
  struct Case {
    const char* name;
    int signal;  // 0: the box's OK button
  };
  for (const Case& c : {Case{"OK", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}}) {
    SCOPED_TRACE(c.name);
    int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(8001);
    ASSERT_EQ(0, ::bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    std::vector<DialogSeen> seen;
    int32_t framesAfter = 0;
    OnDialog() = [&](WINDOW* dialog, const char* kind) {
      if (!seen.empty()) {
        // Still open after the answer: bounded, so the fault fails the test
        // instead of hanging it.
        if (++framesAfter > 120) {
          ADD_FAILURE() << "the box did not end";
          Window_EndModal(dialog, 0);
        }
        return;
      }
      DialogSeen d;
      d.kind = kind;
      CollectTexts(dialog, &d.texts);
      seen.push_back(d);
      if (c.signal) {
        raise(c.signal);
      } else {
        Window_SendMessage(dialog, MSG_BUTTON_PUSHED, MB_OK, 0, 0);
      }
    };
    tray_.present = true;
    DaemonRun run;
    // Frames run inside the box's modal loop until the box itself ends: the
    // run never asks to quit.
    run.step = [] { return true; };
    run.go();
    ::close(blocker);
    EXPECT_EQ(1, Daemon_GetExitCode());
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("messagebox", seen[0].kind);
    EXPECT_EQ("Error", seen[0].texts[0]);
    // The box shows the last-error text.
    EXPECT_STREQ("Couldn't bind to port 8001. Please check if port is used by another application or service.",
                 LastErrorText());
    EXPECT_EQ(0, tray_.shown) << "no icon for a daemon that did not start";
    EXPECT_EQ(0, Daemon_RunningWorkers());
  }
}

// Starts the daemon program, its output into the log at path; its exit
// status.
int RunProgram(const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // What the desktop libraries keep until exit is not the program's leak.
    setenv("LSAN_OPTIONS", "suppressions=" ORVEX_SOURCE_DIR "/tests/app/data/lsan.supp", 1);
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
      status = RunProgram(base_ + "/second.log");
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
  ExpectNoXErrorLines(base_ + "/second.log");
  EXPECT_EQ(1, tray_.shown) << "one daemon, one icon";
  EXPECT_EQ(1, tray_.hidden);
}

}  // namespace

namespace {

using namespace daemontest;

// The peer's port name; one with a control byte is shown with '?' and
// still bound by the name the peer sent.
class DaemonConnectTest : public DaemonRunTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(PortNames, DaemonConnectTest, ::testing::Values("Synth", "Syn\x01th"));

TEST_P(DaemonConnectTest, AddConnectsALocalPortToAPeersPortAndRemoveDropsIt) {
  const std::string remote = GetParam();
  const std::string shown = Bridge_VisibleText(remote.c_str());
  StudioPeer peer;
  peer.ports = Msg("/midi/in").tags(",s").str(remote).b;
  ASSERT_TRUE(peer.open()) << "the peer's address on loopback";
  FakeMidi_AddDevice(fake_, PORT_OUTPUT, "Out A");
  tray_.present = false;
  std::vector<std::string> dialogs, groups;
  OnDialog() = [&](WINDOW* dialog, const char* kind) {
    peer.pump();
    WINDOW* tree = Window_FindById(dialog, DAEMON_ID_TREE);
    if (std::string(kind) == DAEMON_DIALOG_LOCAL_PORT) {
      if (groups.empty()) {
        for (TREEITEM* i = Tree_GetRootItem(tree); i; i = TreeItem_GetNext(i)) groups.push_back(i->text);
      }
      // The local outputs are listed; opening one asks for the peer's port.
      if (TREEITEM* item = FindItem(tree, "Out A", true)) {
        dialogs.push_back(kind);
        Window_SendMessage(dialog, MSG_ITEM_OPENED, DAEMON_ID_TREE, reinterpret_cast<intptr_t>(item), 0);
      }
    } else if (std::string(kind) == DAEMON_DIALOG_CONNECT) {
      TREEITEM* peerItem = FindItem(tree, "studio(Wifi)", false);
      TREEITEM* port = FindItem(tree, shown.c_str(), true);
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
  std::string afterConnect, afterRemove;
  int32_t rowsAfterConnect = -1, rowsAfterRemove = -1;
  std::string rowText, bind;
  DaemonRun run;
  run.step = [&] {
    peer.pump();
    WINDOW* setup = DaemonWindow_Get();
    WINDOW* pane = setup ? Window_FindById(setup, DAEMON_ID_PANE) : nullptr;
    WINDOW* list = pane ? Window_FindById(pane, DAEMON_ID_LIST) : nullptr;
    if (!list) return true;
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
        for (const std::string& m : peer.received) {
          if (m.rfind("/midi/out ,iss", 0) == 0) bind = m;
        }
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
    return stage != kDone;
  };
  run.go();
  EXPECT_EQ((std::vector<std::string>{DAEMON_DIALOG_LOCAL_PORT, DAEMON_DIALOG_CONNECT}), dialogs);
  EXPECT_EQ((std::vector<std::string>{"Daemon MIDI In", "Daemon MIDI Out", "Daemon KbMouse Out"}), groups)
      << "the local ports' groups in their order";
  EXPECT_EQ(1, rowsAfterConnect);
  EXPECT_NE(std::string::npos, rowText.find("Out A")) << rowText;
  EXPECT_NE(std::string::npos, bind.find("'Out A' '" + remote + "'")) << "bound by the name as sent: " << bind;
  EXPECT_EQ("<MIDITARGET type=\"1\" local=\"Out A\" host=\"studio\" remote=\"" + remote +
                "\" address=\"10.1.0.2\" port=\"9001\"/>\n",
            afterConnect);
  EXPECT_EQ("", afterRemove) << "the binding is gone from the stored setup at once";
  EXPECT_EQ(0, rowsAfterRemove);
  EXPECT_EQ(kDone, stage);
}

}  // namespace

namespace {

using namespace daemontest;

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

namespace {

using namespace daemontest;

TEST_F(DaemonRunTest, WithoutTrayClosingTheWindowQuitsAndKeepsItsPlacement) {
  tray_.present = false;
  bool closed = false;
  int32_t stepsAfterClose = 0;
  DaemonRun run;
  run.step = [&] {
    if (closed) {
      ++stepsAfterClose;
      return true;
    }
    WINDOW* setup = DaemonWindow_Get();
    if (!setup) return true;
    Window_SendMessage(setup, MSG_BUTTON_PUSHED, DAEMON_ID_CLOSE, 0, 0);
    closed = true;
    return true;
  };
  run.go();
  EXPECT_TRUE(closed);
  EXPECT_EQ(0, stepsAfterClose) << "closing the only window quit the daemon";
  EXPECT_EQ(0, Daemon_RunningWorkers());
  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  uint8_t placement[528];
  EXPECT_EQ(1, Prefs_ReadBinary("WindowV2", placement, sizeof placement));
}

}  // namespace

namespace {

using namespace daemontest;

// The 'midi' pane is sized by hand from the setup window's size (width less
// 15, height less 80) at every size the window takes, and keeps that size
// through the frames that lay the window's stack out again.
TEST_F(DaemonRunTest, ThePaneFollowsTheWindowsSizeByHand) {
  tray_.present = false;
  struct Size {
    int32_t width, height;
  };
  const Size sizes[] = {{0, 0} /* as opened */, {800, 500}, {1000, 700}, {640, 380}};
  struct Seen {
    int32_t window[2], pane[4], paneClient[2], list[2], close[2];
  };
  std::vector<Seen> seen;
  size_t next = 0;
  int32_t settle = 0;
  DaemonRun run;
  run.step = [&] {
    WINDOW* setup = DaemonWindow_Get();
    if (!setup) return true;
    // Two frames at each size: painting lays the stacks out again.
    if (settle++ < 2) return true;
    settle = 0;
    WINDOW* pane = Window_FindById(setup, DAEMON_ID_PANE);
    WINDOW* list = pane ? Window_FindById(pane, DAEMON_ID_LIST) : nullptr;
    WINDOW* close = Window_FindById(setup, DAEMON_ID_CLOSE);
    if (!pane || !list || !close) return false;
    Seen s{{Window_GetWidth(setup), Window_GetHeight(setup)},
           {Window_GetX(pane), Window_GetY(pane), Window_GetWidth(pane), Window_GetHeight(pane)},
           {Window_GetClientWidth(pane), Window_GetClientHeight(pane)},
           {Window_GetWidth(list), Window_GetHeight(list)},
           {Window_GetWidth(close), Window_GetHeight(close)}};
    seen.push_back(s);
    if (++next >= std::size(sizes)) return false;
    Window_Resize(setup, sizes[next].width, sizes[next].height, 0);
    return true;
  };
  run.go();
  ASSERT_EQ(std::size(sizes), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const Seen& s = seen[i];
    if (i == 0) {
      EXPECT_EQ(600, s.window[0]) << "the default size";
      EXPECT_EQ(360, s.window[1]);
    } else {
      EXPECT_EQ(sizes[i].width, s.window[0]);
      EXPECT_EQ(sizes[i].height, s.window[1]);
    }
    EXPECT_EQ(8, s.pane[0]);
    EXPECT_EQ(8, s.pane[1]);
    EXPECT_EQ(s.window[0] - 15, s.pane[2]);
    EXPECT_EQ(s.window[1] - 80, s.pane[3]);
    // The list fills the pane's client area inside its margin, above the
    // pane's buttons.
    EXPECT_EQ(s.paneClient[0] - 16, s.list[0]);
    EXPECT_EQ(s.paneClient[1] - 16 - 25 - 5, s.list[1]);
    EXPECT_EQ(80, s.close[0]);
  }
}

}  // namespace

namespace {

using namespace daemontest;

// With a notification area the daemon lives on without its window: the
// window's own close only closes it, while a close signal ends the daemon
// in order, also from inside a dialog's modal loop.
TEST_F(DaemonRunTest, WithTrayASignalQuitsButClosingTheWindowDoesNot) {
  struct Case {
    const char* name;
    int signal;         // 0: the window's Close button
    bool insideDialog;  // sent while the local-port dialog runs
    bool quits;
  };
  const Case cases[] = {{"Close button", 0, false, false},
                        {"SIGINT", SIGINT, false, true},
                        {"SIGTERM", SIGTERM, false, true},
                        {"SIGTERM in a dialog", SIGTERM, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tray_.present = true;
    bool sent = false, dialogSeen = false;
    int32_t stepsAfter = 0;
    bool windowAfter = false;
    DaemonRun run;
    int32_t waitsAtClose = 0;
    auto close = [&](WINDOW* setup) {
      sent = true;
      waitsAtClose = run.waits;
      if (c.signal) {
        raise(c.signal);
      } else {
        Window_SendMessage(setup, MSG_BUTTON_PUSHED, DAEMON_ID_CLOSE, 0, 0);
      }
    };
    OnDialog() = [&](WINDOW*, const char*) {
      dialogSeen = true;
      if (!sent) close(DaemonWindow_Get());
    };
    run.step = [&] {
      if (sent) {
        windowAfter = DaemonWindow_Get() != nullptr;
        // A daemon that goes on runs frames until the test ends it.
        return ++stepsAfter < 20;
      }
      WINDOW* setup = DaemonWindow_Get();
      if (!setup) {
        DaemonWindow_Open();
        return true;
      }
      if (c.insideDialog) {
        WINDOW* pane = Window_FindById(setup, DAEMON_ID_PANE);
        if (pane) Window_SendMessage(pane, MSG_BUTTON_PUSHED, DAEMON_ID_ADD, 0, 0);
        // The dialog's loop has ended: the window went with it.
        windowAfter = DaemonWindow_Get() != nullptr;
      } else {
        close(setup);
      }
      return true;
    };
    EXPECT_EQ(0, run.go());
    ASSERT_TRUE(sent);
    EXPECT_EQ(c.insideDialog, dialogSeen);
    EXPECT_EQ(0, Daemon_GetExitCode());
    if (c.quits) {
      // Frame waits after the close, the dialog's own frames included.
      EXPECT_LE(run.waits - waitsAtClose, 2) << "the first signal ends the daemon";
    } else {
      EXPECT_EQ(20, stepsAfter) << "the daemon runs on in the notification area";
    }
    EXPECT_FALSE(windowAfter);
    EXPECT_EQ(0, Daemon_RunningWorkers());
    Prefs_RecordApplicationCode(FourCC("ZWRQ"));
    uint8_t placement[528];
    EXPECT_EQ(1, Prefs_ReadBinary("WindowV2", placement, sizeof placement)) << "the window's placement is kept";
    (void)Prefs_DeleteValue("WindowV2");  // clean-up
  }
}

// Quitting asks the workers to stop and joins them: no frame step runs
// between the frame that saw the quit and the end of the daemon's main,
// and no worker is left when it returns.
TEST_F(DaemonRunTest, ShutdownJoinsTheWorkersWithoutRunningFrames) {
  tray_.present = true;
  struct Seen {
    uint64_t framesAtQuit = 0;
    uint64_t framesAtReturn = 0;
    int32_t workersAtReturn = -1;
  } seen;
  AppStepObserver observer;
  observer.user = &seen;
  observer.step = [](void* user, const char* name) {
    if (std::strcmp(name, "ffs-unregister") != 0) return;  // the step right after the main returned
    auto* s = static_cast<Seen*>(user);
    s->framesAtReturn = Platform_GetFrameCount();
    s->workersAtReturn = Daemon_RunningWorkers();
  };
  App_SetStepObserver(&observer);
  // The workers make some passes first (each sleeps between them).
  const auto quitAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int32_t workersRunning = 0;
  DaemonRun run;
  run.step = [&] {
    workersRunning = Daemon_RunningWorkers();
    if (std::chrono::steady_clock::now() < quitAt) return true;
    seen.framesAtQuit = Platform_GetFrameCount();
    return false;
  };
  EXPECT_EQ(0, run.go());
  App_SetStepObserver(nullptr);
  EXPECT_EQ(4, workersRunning);
  EXPECT_EQ(0, seen.workersAtReturn) << "a worker outlived the daemon's main";
  ASSERT_GT(seen.framesAtQuit, 0u);
  EXPECT_EQ(seen.framesAtQuit, seen.framesAtReturn) << "frames ran while the workers were joined";
}

}  // namespace
