// Golden pictures of the setup window's port list on a real X display: the
// daemon runs on the desktop's own native layer, its window is drawn
// through SoftDevice into the window's surface and read back pixel by
// pixel. Three rows, one in each row state of the list (even, odd and the
// selected row, which is the first row the list was given) and each in a
// binding state of its own: bound and open (a peer bound it), idle (the
// synthesiser's stored binding, which waits for the user to connect it as it
// was stored without its peer's address) and closed (a stored binding of a
// device that is not there). The remote column names the machine of each.
//
// The picture is tests/daemon/golden/port_list_states.png (common/golden.h).
#include "bridge/daemon_testing.h"
#include "daemon/net/daemon_harness.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/golden.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_sdl_testing.h"

namespace {

using namespace daemontest;

// The pixels the window's surface shows under a control, as 0xFFRRGGBB.
bool ReadControl(WINDOW* top, WINDOW* control, std::vector<uint32_t>* out, int32_t* w, int32_t* h) {
  const int32_t left = Window_GetOriginX(control) - Window_GetOriginX(top);
  const int32_t topY = Window_GetOriginY(control) - Window_GetOriginY(top);
  *w = Window_GetWidth(control);
  *h = Window_GetHeight(control);
  out->assign(size_t(*w) * size_t(*h), 0);
  for (int32_t y = 0; y < *h; ++y) {
    for (int32_t x = 0; x < *w; ++x) {
      uint32_t pixel = 0;
      if (!OsSdl_ReadPixel(top->nativeWindow, left + x, topY + y, &pixel)) return false;
      (*out)[size_t(y) * size_t(*w) + size_t(x)] = 0xFF000000u | pixel;
    }
  }
  return true;
}

// The first cells of the list's rows, colour bytes and all.
std::vector<std::string> RowTexts(WINDOW* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < List_GetRowCount(list); ++i) {
    LISTROW* row = List_GetRowAt(list, i);
    std::string text;
    for (int32_t c = 0; c < 3; ++c) {
      text += ListCell_GetText(ListRow_GetCell(row, c), nullptr);
      text += '|';
    }
    out.push_back(text);
  }
  return out;
}

TEST_F(DaemonRunTest, PortListGoldenInItsThreeRowStates) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (DISPLAY is not set): the list is not drawn";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  // No session bus: the windowing library would start one through the
  // display and keep its allocations for the process's lifetime.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  // The window's surface as plain X images: the windowing library would
  // otherwise present it through a software OpenGL renderer, slow to start
  // under load. What is read back is the surface itself either way.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);

  StudioPeer peer;
  peer.ports.clear();
  ASSERT_TRUE(peer.open()) << "the peer's address on loopback";
  // The peer keeps itself known from a thread of its own: a slow first
  // frame of the window must not make the daemon drop it.
  std::atomic<bool> stopPeer{false};
  std::thread peerThread([&] {
    while (!stopPeer.load()) {
      peer.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Join() {
      stop.store(true);
      thread.join();
    }
  } join{stopPeer, peerThread};
  FakeMidi_AddDevice(fake_, PORT_OUTPUT, "Out A");
  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  ASSERT_EQ(1, Prefs_WriteText("Setup",
                               "<MIDITARGET type=\"1\" local=\"Gone\" host=\"stage\" remote=\"Lights\" "
                               "address=\"10.1.0.9\" port=\"8001\"/>\n"
                               "<KBMOUSETARGET type=\"1\" local=\"Mouse and Keyboard\" host=\"tablet\" "
                               "remote=\"Pad\"/>\n"));
  Prefs_ForgetApplicationCodeForTests();
  tray_.present = true;

  const std::string open(1, BRIDGE_COLOUR_OPEN), idle(1, BRIDGE_COLOUR_IDLE), closed(1, BRIDGE_COLOUR_CLOSED);
  // The list keeps its rows in the order of their first cells.
  const std::vector<std::string> expectedRows = {
      open + "Out A|" + open + "Receives from|" + open + "studio(Wifi) (10.1.0.2:9001) : Peer Out|",
      idle + "Mouse and Keyboard|" + idle + "Receives from|" + idle + "tablet (no address) : Pad|",
      closed + "Gone|" + closed + "Receives from|" + idle + "stage (10.1.0.9:8001) : Lights|"};
  enum { kWaitForBind, kWaitForRows, kDone } stage = kWaitForBind;
  int32_t drawn = 0;
  std::vector<std::string> rows;
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  bool read = false;
  int32_t selected = -1;
  DaemonRun run;
  run.realDisplay = true;
  run.step = [&] {
    DaemonGUI* engine = DaemonWindow_GetEngine();
    if (stage == kWaitForBind) {
      bool known = false;
      {
        OsMutexLock lock(engine->peersLock);
        for (DaemonPeer* p = engine->peers.first; p; p = p->next) {
          known = known || (!p->isSelf && std::string(p->hostName.c_str()) == "studio");
        }
      }
      bool present = false, bound = false;
      {
        OsMutexLock lock(engine->ports[BRIDGE_MIDI_OUTPUTS].lock);
        if (SHAREDPORT* p = engine->ports[BRIDGE_MIDI_OUTPUTS].find("Out A")) {
          present = true;
          bound = p->peer != nullptr;
        }
      }
      // The peer binds the local output once the daemon knows both (again
      // until it took); the window then shows the rows. It opens once the
      // view has applied what the workers reported, so the rows come from
      // its first refresh, in the order of the engine's lists.
      if (known && present && !bound) peer.send(Msg("/midi/in").tags(",iss").i(7).str("Peer Out").str("Out A").b);
      if (bound && DaemonGUI_PendingViewEvents(engine) == 0) {
        DaemonWindow_Open();
        stage = kWaitForRows;
      }
      return true;
    }
    WINDOW* setup = DaemonWindow_Get();
    WINDOW* pane = setup ? Window_FindById(setup, DAEMON_ID_PANE) : nullptr;
    WINDOW* list = pane ? Window_FindById(pane, DAEMON_ID_LIST) : nullptr;
    if (!list) return false;
    rows = RowTexts(list);
    if (rows != expectedRows) return true;
    selected = ListRow_GetIndex(List_GetSelectedRow(list));
    // A few frames with the final rows: painted and presented.
    if (++drawn < 3) return true;
    read = ReadControl(setup, list, &pixels, &width, &height);
    // A surface the windowing library made anew (a late configure from the
    // server under load) is blank until the next frame paints it: read
    // again then. A list never drawn stays flat and fails below.
    const bool flat = read && !pixels.empty() &&
                      std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == pixels[0]; });
    if (flat && drawn < 200) return true;
    stage = kDone;
    return false;
  };
  run.go();
  std::string seen;
  for (const std::string& r : rows) seen += Bridge_VisibleText(r.c_str()) + "\n";
  ASSERT_EQ(kDone, stage) << "rows:\n" << seen;
  EXPECT_EQ(expectedRows, rows);
  EXPECT_EQ(2, selected) << "the first row given to the list (\"Gone\", restored at start) is selected";
  ASSERT_TRUE(read);
  EXPECT_EQ(600 - 15 - 2 - 16, width) << "the list fills the pane inside its border and margin";
  Golden_Expect("port_list_states", pixels, width, height);
}

}  // namespace
