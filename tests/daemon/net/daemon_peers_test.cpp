// The daemon program with a stored binding from before bindings kept their
// peer's address (the synthesiser, or a MIDI output): a look-alike of that
// host answers first, asks for the binding and sends input, and nothing is
// bound, played or stored; the real host answers later and still gets
// nothing until the user connects the binding in the setup window, which
// stores the chosen peer's address and port; from then on its input
// arrives. A second stored binding with its peer's address fences the peer
// service: once it is bound to the real host, the service has met the
// look-alike too.
#include "daemon/net/daemon_harness.h"

#include <cstdlib>
#include <cstring>

#include "bridge/input_recorder_testing.h"
#include "daemon/daemon_setup.h"
#include "platform/host/host_testing.h"
#include "daemon/net/daemon_net_helper.h"

namespace {

using namespace daemontest;

// The port item named `port` under the peer item whose text holds `where`.
TREEITEM* PortOfPeerAt(WINDOW* tree, const std::string& where, const char* port) {
  for (TREEITEM* peer = tree ? Tree_GetRootItem(tree) : nullptr; peer; peer = TreeItem_GetNext(peer)) {
    if (std::string(peer->text).find(where) == std::string::npos) continue;
    for (TREEITEM* item = TreeItem_GetFirstChild(peer); item; item = TreeItem_GetNext(item)) {
      if (std::strcmp(item->text, port) == 0) return item;
    }
  }
  return nullptr;
}

struct StoredCase {
  const char* what;
  bool synthesiser;  // else the MIDI output "Synth"
  bool connect;      // the user connects the binding to the real host
};

class DaemonStoredBindingTest : public DaemonRunTest, public ::testing::WithParamInterface<StoredCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, DaemonStoredBindingTest,
                         ::testing::Values(StoredCase{"synthesiser_connected", true, true},
                                           StoredCase{"synthesiser_left", true, false},
                                           StoredCase{"midi_connected", false, true},
                                           StoredCase{"midi_left", false, false}),
                         [](const ::testing::TestParamInfo<StoredCase>& info) { return info.param.what; });

TEST_P(DaemonStoredBindingTest, WithoutAddressItWaitsForTheSetupWindow) {
  const StoredCase c = GetParam();
  InputRecorder* recorder = InputRecorder_Create(1920, 1080);
  delete kbmouse_;
  kbmouse_ = new KBMOUSE(InputRecorder_Sink(recorder));
  Daemon_SetHandlers(midi_, kbmouse_);
  const int32_t synth = FakeMidi_AddDevice(fake_, PORT_OUTPUT, "Synth");
  tray_.present = false;  // the setup window opens at start

  const std::string local = c.synthesiser ? "Mouse and Keyboard" : "Synth";
  const std::string element = c.synthesiser ? "KBMOUSETARGET" : "MIDITARGET";
  const char* in = c.synthesiser ? "/kbms/in" : "/midi/in";
  const char* out = c.synthesiser ? "/kbms/out" : "/midi/out";
  auto data = [&](int32_t id, bool real) {
    if (c.synthesiser) return Msg(out).tags(",ib").i(id).blob(Stream(real ? std::vector<int32_t>{0, 100, 200}
                                                                        : std::vector<int32_t>{0, 5, 5})).b;
    return Msg(out).tags(",ib").i(id).blob(real ? Bytes{0x90, 0x3C, 0x64} : Bytes{0x80, 0x3D, 0}).b;
  };

  StudioPeer pad, lookAlike;
  pad.name = lookAlike.name = "pad";
  pad.ports = lookAlike.ports = Msg(in).tags(",s").str("Keys").b;
  lookAlike.address = "10.1.0.3";
  pad.announce = false;  // the look-alike answers first
  ASSERT_TRUE(pad.open()) << "the peer's address on loopback";
  ASSERT_TRUE(lookAlike.open()) << "the look-alike's address on loopback";

  const std::string stored = "<" + element + " type=\"1\" local=\"" + local + "\" host=\"pad\" remote=\"Keys\"/>\n";
  const std::string fence =
      "<MIDITARGET type=\"1\" local=\"Fence\" host=\"pad\" remote=\"Fence in\" address=\"10.1.0.2\" port=\"9001\"/>\n";
  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  ASSERT_EQ(1, Prefs_WriteText("Setup", (stored + fence).c_str()));
  Prefs_ForgetApplicationCodeForTests();

  std::vector<std::string> dialogs;
  OnDialog() = [&](WINDOW* dialog, const char* kind) {
    pad.pump();
    lookAlike.pump();
    WINDOW* tree = Window_FindById(dialog, DAEMON_ID_TREE);
    if (std::string(kind) == DAEMON_DIALOG_LOCAL_PORT) {
      if (TREEITEM* item = FindItem(tree, local.c_str(), true)) {
        dialogs.push_back(kind);
        Window_SendMessage(dialog, MSG_ITEM_OPENED, DAEMON_ID_TREE, reinterpret_cast<intptr_t>(item), 0);
      }
    } else if (std::string(kind) == DAEMON_DIALOG_CONNECT) {
      // The user picks the port of the peer at the real host's address.
      if (TREEITEM* port = PortOfPeerAt(tree, "10.1.0.2:9001", "Keys")) {
        dialogs.push_back(kind);
        Tree_SelectItem(port, 1);
        Window_SendMessage(dialog, MSG_BUTTON_PUSHED, DAEMON_ID_CONNECT, 0, 0);
      }
    }
  };

  enum { kLookAlike, kFence, kConnecting, kWaitForData, kDone } stage = kLookAlike;
  bool refused = false, boundBefore = false;
  std::vector<InputEvent> before, events;
  std::vector<Bytes> notesBefore, notes;
  std::string storedAfterConnect;
  int32_t id = 0;
  auto takeNotes = [&](std::vector<Bytes>* into) {
    for (const FakeMidiMessage& m : FakeMidi_TakeSent(fake_)) {
      if (m.device == synth) into->push_back(m.bytes);
    }
  };
  DaemonRun run;
  run.step = [&] {
    pad.pump();
    lookAlike.pump();
    if (stage == kLookAlike) {
      // The look-alike asks for the binding itself and sends input under
      // the stored binding's id and its own.
      lookAlike.send(Msg(in).tags(",iss").i(5).str("Keys").str(local).b);
      lookAlike.send(data(DAEMON_SETUP_FIRST_ID, false));
      lookAlike.send(data(5, false));
      refused = lookAlike.got(std::string(in) + " ,ii 5 0");
      if (refused) {
        pad.announce = true;
        stage = kFence;
      }
    } else if (stage == kFence) {
      if (pad.got("/midi/out ,iss 1001 'Fence' 'Fence in'")) {
        boundBefore = lookAlike.got(std::string(out) + " ,iss") || pad.got(std::string(out) + " ,iss 1000");
        before = InputRecorder_Take(recorder);
        takeNotes(&notesBefore);
        if (!c.connect) {
          stage = kDone;
        } else if (WINDOW* pane = Window_FindById(DaemonWindow_Get(), DAEMON_ID_PANE)) {
          stage = kConnecting;
          Window_SendMessage(pane, MSG_BUTTON_PUSHED, DAEMON_ID_ADD, 0, 0);
        }
      }
    } else if (stage == kConnecting) {
      const std::string bind = std::string(out) + " ,iss ";
      for (const std::string& m : pad.received) {
        if (m.rfind(bind, 0) == 0 && m.find("'" + local + "' 'Keys'") != std::string::npos) {
          id = std::atoi(m.c_str() + bind.size());
        }
      }
      if (id != 0) {
        storedAfterConnect = StoredSetup();
        lookAlike.send(data(id, false));
        pad.send(data(id, true));
        stage = kWaitForData;
      }
    } else if (stage == kWaitForData) {
      for (const InputEvent& e : InputRecorder_Take(recorder)) events.push_back(e);
      takeNotes(&notes);
      if (!events.empty() || !notes.empty()) stage = kDone;
    }
    return stage != kDone;
  };
  run.go();
  EXPECT_TRUE(refused) << "the look-alike's own bind request was answered as refused";
  EXPECT_FALSE(boundBefore) << "no bind was sent for the stored binding before the user connected";
  EXPECT_EQ(std::vector<InputEvent>{}, before) << "nothing was synthesised before the user connected";
  EXPECT_EQ(std::vector<Bytes>{}, notesBefore) << "nothing was played before the user connected";
  EXPECT_FALSE(lookAlike.got(std::string(out) + " ,iss")) << "the look-alike was never bound";
  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  const std::string storedAtExit = StoredSetup();
  Prefs_ForgetApplicationCodeForTests();
  if (!c.connect) {
    ASSERT_EQ(kDone, stage);
    // Written at shutdown in list order (MIDI outputs first): nothing of
    // either peer was added.
    EXPECT_EQ(fence + stored, storedAtExit);
  } else {
    ASSERT_EQ(kDone, stage);
    EXPECT_EQ((std::vector<std::string>{DAEMON_DIALOG_LOCAL_PORT, DAEMON_DIALOG_CONNECT}), dialogs);
    const std::string connected = "<" + element + " type=\"1\" local=\"" + local +
                                  "\" host=\"pad\" remote=\"Keys\" address=\"10.1.0.2\" port=\"9001\"/>\n";
    const std::string expected = fence + connected;
    EXPECT_EQ(expected, storedAfterConnect) << "the setup window stores the chosen peer's address and port";
    EXPECT_EQ(expected, storedAtExit);
    if (c.synthesiser) {
      EXPECT_EQ((std::vector<InputEvent>{{INPUT_MOVE, 100, 200}}), events) << "the connected peer's input arrives";
    } else {
      EXPECT_EQ((std::vector<Bytes>{{0x90, 0x3C, 0x64}}), notes) << "the connected peer's note arrives";
    }
  }
  // The handler goes before the recorder it writes to.
  Daemon_SetHandlers(midi_, nullptr);
  delete kbmouse_;
  kbmouse_ = nullptr;
  InputRecorder_Destroy(recorder);
}

}  // namespace
