// The daemon program with a stored synthesiser binding from before bindings
// kept their peer's address: the peer of that host name announces itself,
// asks for the binding and sends input, and nothing is synthesised until
// the user connects the binding in the setup window, which stores the
// peer's address; from then on the peer's input arrives.
#include "daemon/net/daemon_harness.h"

#include <cstdlib>
#include <cstring>

#include "bridge/input_recorder.h"
#include "daemon/daemon_setup.h"
#include "platform/host/host_testing.h"

namespace {

using namespace daemontest;

Bytes Stream(const std::vector<int32_t>& words) {
  Bytes bytes;
  for (int32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(uint32_t(w) >> shift));
  }
  return bytes;
}

Bytes Data(int32_t id, const std::vector<int32_t>& words) {
  return Msg("/kbms/out").tags(",ib").i(id).blob(Stream(words)).b;
}

TEST_F(DaemonRunTest, StoredSynthesiserBindingWithoutAddressWaitsForTheSetupWindow) {
  InputRecorder* recorder = InputRecorder_Create(1920, 1080);
  delete kbmouse_;
  kbmouse_ = new KBMOUSE(InputRecorder_Sink(recorder));
  Daemon_SetHandlers(midi_, kbmouse_);
  tray_.present = false;  // the setup window opens at start

  StudioPeer pad;
  pad.name = "pad";
  pad.ports = Msg("/kbms/in").tags(",s").str("Keys").b;
  ASSERT_TRUE(pad.open()) << "the peer's address on loopback";

  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  ASSERT_EQ(1, Prefs_WriteText("Setup",
                               "<KBMOUSETARGET type=\"1\" local=\"Mouse and Keyboard\" host=\"pad\" remote=\"Keys\"/>\n"));
  Prefs_ForgetApplicationCodeForTests();

  std::vector<std::string> dialogs;
  OnDialog() = [&](WINDOW* dialog, const char* kind) {
    pad.pump();
    WINDOW* tree = Window_FindById(dialog, DAEMON_ID_TREE);
    if (std::string(kind) == DAEMON_DIALOG_LOCAL_PORT) {
      if (TREEITEM* item = FindItem(tree, "Mouse and Keyboard", true)) {
        dialogs.push_back(kind);
        Window_SendMessage(dialog, MSG_ITEM_OPENED, DAEMON_ID_TREE, reinterpret_cast<intptr_t>(item), 0);
      }
    } else if (std::string(kind) == DAEMON_DIALOG_CONNECT) {
      TREEITEM* port = FindItem(tree, "Keys", true);
      if (FindItem(tree, "pad(Wifi)", false) && port) {
        dialogs.push_back(kind);
        Tree_SelectItem(port, 1);
        Window_SendMessage(dialog, MSG_BUTTON_PUSHED, DAEMON_ID_CONNECT, 0, 0);
      }
    }
  };

  enum { kUnconnected, kConnecting, kWaitForMove, kDone } stage = kUnconnected;
  const auto start = std::chrono::steady_clock::now();
  bool refused = false, boundBefore = false, inside = false;
  std::vector<InputEvent> before, events;
  std::string storedBefore, storedAfter;
  int32_t id = 0;
  DaemonRun run;
  run.step = [&] {
    pad.pump();
    if (inside) return true;  // a frame of a modal loop started below
    inside = true;
    if (stage == kUnconnected) {
      // The peer asks for the binding itself and sends input under the
      // stored binding's id and its own.
      pad.send(Msg("/kbms/in").tags(",iss").i(5).str("Keys").str("Mouse and Keyboard").b);
      pad.send(Data(DAEMON_SETUP_FIRST_ID, {0, 5, 5}));
      pad.send(Data(5, {0, 6, 6}));
      refused |= pad.got("/kbms/in ,ii 5 0");
      // Long enough for several rounds of the peer service (every 500 ms).
      if (refused && std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) {
        boundBefore = pad.got("/kbms/out ,iss");
        before = InputRecorder_Take(recorder);
        storedBefore = StoredSetup();
        WINDOW* setup = DaemonWindow_Get();
        WINDOW* pane = setup ? Window_FindById(setup, DAEMON_ID_PANE) : nullptr;
        if (pane) {
          stage = kConnecting;
          Window_SendMessage(pane, MSG_BUTTON_PUSHED, DAEMON_ID_ADD, 0, 0);
        }
      }
    } else if (stage == kConnecting) {
      for (const std::string& m : pad.received) {
        if (m.rfind("/kbms/out ,iss ", 0) == 0) id = std::atoi(m.c_str() + std::strlen("/kbms/out ,iss "));
      }
      if (id != 0) {
        storedAfter = StoredSetup();
        pad.send(Data(id, {0, 100, 200}));
        stage = kWaitForMove;
      }
    } else if (stage == kWaitForMove) {
      for (const InputEvent& e : InputRecorder_Take(recorder)) events.push_back(e);
      if (!events.empty()) stage = kDone;
    }
    inside = false;
    return stage != kDone;
  };
  run.go();
  EXPECT_TRUE(refused) << "the peer's own bind request was answered as refused";
  EXPECT_FALSE(boundBefore) << "no bind was sent before the user connected";
  EXPECT_EQ(std::vector<InputEvent>{}, before) << "nothing was synthesised before the user connected";
  EXPECT_EQ("<KBMOUSETARGET type=\"1\" local=\"Mouse and Keyboard\" host=\"pad\" remote=\"Keys\"/>\n", storedBefore);
  EXPECT_EQ((std::vector<std::string>{DAEMON_DIALOG_LOCAL_PORT, DAEMON_DIALOG_CONNECT}), dialogs);
  EXPECT_EQ(
      "<KBMOUSETARGET type=\"1\" local=\"Mouse and Keyboard\" host=\"pad\" remote=\"Keys\" address=\"10.1.0.2\"/>\n",
      storedAfter);
  EXPECT_EQ((std::vector<InputEvent>{{INPUT_MOVE, 100, 200}}), events) << "the connected peer's input arrives";
  EXPECT_EQ(kDone, stage);
  // The handler goes before the recorder it writes to.
  Daemon_SetHandlers(midi_, nullptr);
  delete kbmouse_;
  kbmouse_ = nullptr;
  InputRecorder_Destroy(recorder);
}

}  // namespace
