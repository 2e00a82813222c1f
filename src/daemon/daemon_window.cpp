// The setup window, its 'midi' pane and the two dialogs.
#include "daemon/daemon_window.h"

#include <cstring>
#include <string>

#include "bridge/daemon_view.h"
#include "controls/button.h"
#include "controls/control.h"
#include "controls/frame.h"
#include "controls/list.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "controls/tree.h"
#include "daemon/daemon_setup.h"
#include "daemon/daemon_testing.h"
#include "app/app_frame.h"
#include "platform/error.h"
#include "platform/host/autostart.h"
#include "platform/host/session.h"
#include "platform/host/thread.h"
#include "platform/strings.h"
#include "window/window_native.h"

namespace {

constexpr const char* kTitle = "Orvex Daemon 5.8.0";
constexpr int32_t kDefaultWidth = 600;
constexpr int32_t kDefaultHeight = 360;
constexpr uint32_t kSetupFrameStyle = 237;
constexpr uint32_t kPaneStyle = 0x80;
constexpr int32_t kMargin = 8;
constexpr int32_t kPaneWidthLess = 15;
constexpr int32_t kPaneHeightLess = 80;

struct WindowState {
  DaemonGUI* engine = nullptr;
  WINDOW* setup = nullptr;
  uint64_t setupSerial = 0;
  bool quitOnClose = false;
};

WindowState& State() {
  static WindowState state;
  return state;
}

// The port the dialogs work on: copied out of the engine under its list
// lock, so no dialog keeps a pointer that a worker may free.
struct Selection {
  cstring<256> name;
  int32_t family = BRIDGE_FAMILY_MIDI;
  int32_t value = 0;  // 1 for an input port, 0 for an output port
  bool valid = false;
};

Selection& Selected() {
  static Selection selection;
  return selection;
}

int32_t SelectedDirection() { return Selected().value == 1 ? PORT_INPUT : PORT_OUTPUT; }

// Selects the port with this view serial (any list). false when it is gone.
bool SelectPortBySerial(uint32_t serial) {
  Selection& s = Selected();
  s.valid = false;
  DaemonGUI* engine = State().engine;
  if (!engine || serial == 0) return false;
  for (int32_t list = 0; list < 4; ++list) {
    OsMutexLock lock(engine->ports[list].lock);
    if (SHAREDPORT* p = engine->findPortBySerial(list, serial)) {
      s.name.set(p->name());
      s.family = p->family;
      s.value = p->direction == PORT_INPUT ? 1 : 0;
      s.valid = true;
      return true;
    }
  }
  return false;
}

void ShowError(WINDOW* parent) {
  dstring text;
  text.set(Error_Get()->c_str());
  MessageBox_ShowText("Error", &text, MB_OK, parent);
}

// Every change made in the window is stored at once, so a killed daemon
// loses nothing; a write that failed is shown.
void StoreSetup(WINDOW* parent) {
  if (!DaemonSetup_Write(State().engine)) ShowError(parent);
}

// ---------------------------------------------------------------------------
// The controls of the view: rows and items carry serials, never pointers.

WINDOW* AsWindow(void* control) {
  WINDOW* window = static_cast<WINDOW*>(control);
  return Window_IsValid(window) ? window : nullptr;
}

void* AddRow(void*, void* list, uint32_t serial, int32_t value) {
  WINDOW* w = AsWindow(list);
  return w ? List_AddRowText(w, "", nullptr, intptr_t(serial), value, nullptr) : nullptr;
}

void SetCell(void*, void* list, void* row, int32_t cell, const char* text) {
  if (!AsWindow(list)) return;
  auto* r = static_cast<LISTROW*>(row);
  LISTCELL* c = ListRow_GetCell(r, cell);
  while (!c) {
    if (!ListRow_AddCellText(r, "", nullptr, 0, 0, nullptr)) return;
    c = ListRow_GetCell(r, cell);
  }
  ListCell_SetText(c, text);
}

void DeleteRow(void*, void* list, void* row) {
  if (AsWindow(list)) ListRow_Delete(static_cast<LISTROW*>(row));
}

void* InsertItem(void*, void* tree, void* parent, const char* text, uint32_t serial, int32_t value) {
  WINDOW* w = AsWindow(tree);
  if (!w) return nullptr;
  return Tree_InsertItemText(w, text, nullptr, nullptr, static_cast<TREEITEM*>(parent), intptr_t(serial), value,
                             nullptr, nullptr);
}

void SetItemText(void*, void* tree, void* item, const char* text) {
  if (!AsWindow(tree)) return;
  dstring s;
  s.set(text);
  TreeItem_SetText(static_cast<TREEITEM*>(item), &s);
}

void DeleteItem(void*, void* tree, void* item) {
  if (AsWindow(tree)) Tree_DeleteItem(static_cast<TREEITEM*>(item));
}

void ClearTree(void*, void* tree) {
  if (WINDOW* w = AsWindow(tree)) Tree_RemoveAll(w);
}

const BridgeViewControls kControls = {AddRow, SetCell, DeleteRow, InsertItem, SetItemText, DeleteItem, ClearTree,
                                      nullptr};

// ---------------------------------------------------------------------------
// Dialogs

// Runs a dialog as a "FRAME" child filling parent, with its procedure, in a
// modal loop; destroys it when the loop ends.
void RunDialog(WINDOW* parent, WindowMessageProc proc, const char* kind) {
  WINDOW* dialog = Window_Create("FRAME", "", WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH), parent, 0, {});
  if (!dialog) return;
  const uint64_t serial = Window_GetSerial(dialog);
  Window_SetProc(dialog, proc, 1);
  if (!Window_IsAlive(dialog, serial)) return;
  Window_SetFocus(dialog, 0);
  Window_RunModal(dialog, 0, Dialog_ModalFrame, const_cast<char*>(kind));
  if (Window_IsAlive(dialog, serial)) Window_Destroy(dialog);
}

void CloseConnectDialog(WINDOW* dialog) {
  if (DaemonGUI* engine = State().engine) {
    engine->clearPeerTrees();
    engine->midiPeerTree = nullptr;
    engine->kbmousePeerTree = nullptr;
  }
  Window_EndModal(dialog, 0);
}

// Binds the selected port to the chosen port of a peer; false when the
// chosen item is not a port of a live peer.
bool ConnectSelected(WINDOW* dialog) {
  DaemonGUI* engine = State().engine;
  Selection& s = Selected();
  if (!engine || !s.valid) return false;
  WINDOW* tree = Window_FindById(dialog, DAEMON_ID_TREE);
  TREEITEM* item = tree ? Tree_GetSelectedItem(tree, 0) : nullptr;
  // At the top level an item is a peer itself, not one of its ports.
  TREEITEM* parent = item ? TreeItem_GetParentOrNull(item) : nullptr;
  if (!parent) return false;
  const uint32_t peerSerial = uint32_t(TreeItem_GetData(parent));
  // The port's name as the peer sent it: the shown text has its control
  // bytes replaced and would name no port of the peer.
  std::string remote;
  if (!engine->remotePortName(peerSerial, s.family, TreeItem_GetValue(item), &remote)) return false;
  cstring<256> host;
  cstring<128> connection;
  uint32_t address = 0;
  int32_t port = 0;
  int32_t kind = BRIDGE_DATAGRAM;
  {
    OsMutexLock lock(engine->peersLock);
    DaemonPeer* peer = engine->findPeerBySerial(peerSerial);
    if (!peer) return false;
    host.set(peer->hostName.c_str());
    connection.set(peer->connectionName.c_str());
    address = peer->address;
    port = peer->port;
    kind = peer->kind;
  }
  engine->setPortConnection(s.name.c_str(), s.family, SelectedDirection(), host.c_str(), address, port,
                            remote.c_str(), kind, connection.c_str());
  return true;
}

// Drops the selected port's binding.
void DisconnectSelected() {
  DaemonGUI* engine = State().engine;
  Selection& s = Selected();
  if (!engine || !s.valid) return;
  engine->setPortConnection(s.name.c_str(), s.family, SelectedDirection(), nullptr, 0, 0, nullptr, BRIDGE_DATAGRAM,
                            nullptr);
}

void InitConnectDialog(WINDOW* dialog) {
  DaemonGUI* engine = State().engine;
  Selection& s = Selected();
  Frame_SetStyle(dialog, kPaneStyle);
  dstring title;
  title.appendChar(BRIDGE_COLOUR_OPEN);
  std::string name = Bridge_VisibleText(s.name.c_str());
  title.appendf(s.value == 0 ? "Select Source for port : \"%s\"" : "Select Destination for port : \"%s\"",
                name.c_str());
  WINDOW* label = Window_Create("STATIC", title.c_str(), WindowLayout_Of(0, 0, 0, 20, LAYOUT_HSTRETCH), dialog, 0, {});
  if (Resource* font = Window_AcquireFont(15, 0)) {
    if (label) Window_SetFont(label, font);
    Window_ReleaseFont(font);
  }
  const uint32_t buttonFlags = LAYOUT_RIGHT | LAYOUT_BOTTOM;
  Window_Create("BUTTON", "Connect", WindowLayout_Of(220, 20, 80, 35, buttonFlags), dialog, DAEMON_ID_CONNECT, {});
  Window_Create("BUTTON", "Disconnect", WindowLayout_Of(120, 20, 80, 35, buttonFlags), dialog,
                DAEMON_ID_DISCONNECT, {});
  Window_Create("BUTTON", "Cancel", WindowLayout_Of(20, 20, 80, 35, buttonFlags), dialog, DAEMON_ID_CANCEL, {});
  WINDOW* tree = Window_Create("TREE", "", WindowLayout_Of(10, 30, 10, 65, LAYOUT_STRETCH), dialog, DAEMON_ID_TREE, {});
  if (tree) {
    Tree_SetStyle(tree, 0xE);
    if (Resource* font = Window_AcquireFont(14, 0)) {
      Window_SetFont(tree, font);
      Window_ReleaseFont(font);
    }
    if (engine) {
      if (s.family == BRIDGE_FAMILY_MIDI) {
        engine->midiPeerTree = tree;
      } else {
        engine->kbmousePeerTree = tree;
      }
    }
  }
  Window_SetTimer(dialog, 1000, 1);
}

// The order of the local-port tree: its three top-level groups as the view
// makes them (MIDI In, MIDI Out, KbMouse Out), the keyboard-mouse inputs
// below them, and the ports of a group by name.
int32_t LocalPortRank(const char* text, intptr_t data) {
  if (data == 0) {
    for (int32_t i = 0; i < 3; ++i) {
      if (std::strcmp(text ? text : "", BRIDGE_LOCAL_PORT_ROOTS[i]) == 0) return i;
    }
  }
  return 3;
}

int32_t LocalPortOrder(const char* textA, const char* textB, intptr_t dataA, intptr_t dataB, Bitmap*, Bitmap*) {
  const int32_t rankA = LocalPortRank(textA, dataA), rankB = LocalPortRank(textB, dataB);
  if (rankA != rankB) return rankA < rankB ? -1 : 1;
  return String_NaturalCompare(textA ? textA : "", textB ? textB : "");
}

void InitLocalPortDialog(WINDOW* dialog) {
  Frame_SetStyle(dialog, kPaneStyle);
  StackBuilder builder = StackBuilder::vertical(dialog, WindowLayout_Of(8, 8, 8, 8, LAYOUT_STRETCH), 0);
  builder.addStatic(0, "Select local port to connect").fixed(25);
  builder
      .addClass("TREE", DAEMON_ID_TREE,
                [](WINDOW* tree) {
                  Tree_SetStyle(tree, 0xE);
                  Tree_SetCompare(tree, LocalPortOrder);
                  if (DaemonGUI* engine = State().engine) engine->createTreeRoots(tree);
                })
      .flex(1);
  builder
      .addDefaultStack(0,
                       [](StackBuilder& row) {
                         row.addButton(DAEMON_ID_CANCEL, "Cancel").fixed(70);
                         row.addBlank(0).flex(1);
                       })
      .fixed(25);
  Window_SetTimer(dialog, 1000, 1);
}

void InitPane(WINDOW* pane) {
  Frame_SetStyle(pane, kPaneStyle);
  StackBuilder builder = StackBuilder::vertical(pane, WindowLayout_Of(8, 8, 8, 8, LAYOUT_STRETCH), 0);
  builder
      .addClass("LIST", DAEMON_ID_LIST,
                [](WINDOW* list) {
                  ListColumn_SetWidth(List_AddColumnText(list, "Local Port", nullptr, 0, 0, nullptr), 180);
                  ListColumn_SetWidth(List_AddColumnText(list, "Connection", nullptr, 0, 0, nullptr), 110);
                  // Wide enough for the peer's address beside its host and
                  // port names: the list's whole width at the window's
                  // default size.
                  ListColumn_SetWidth(List_AddColumnText(list, "Remote Port", nullptr, 0, 0, nullptr), 270);
                  if (DaemonGUI* engine = State().engine) engine->portList = list;
                })
      .flex(1);
  builder
      .addDefaultStack(0,
                       [](StackBuilder& row) {
                         row.addButton(DAEMON_ID_ADD, "Add").fixed(80);
                         row.addButton(DAEMON_ID_REMOVE, "Remove").fixed(80);
                         row.addBlank(0).flex(1);
                       })
      .fixed(25);
  Window_SetTimer(pane, 1000, 1);
}

// The 'midi' pane is sized by hand from the window's size: its width less
// 15 and its height less 80, at the stack's margin.
int32_t PaneWidth(WINDOW* window) {
  int32_t width = Window_GetWidth(window) - kPaneWidthLess;
  return width > 0 ? width : 0;
}

int32_t PaneHeight(WINDOW* window) {
  int32_t height = Window_GetHeight(window) - kPaneHeightLess;
  return height > 0 ? height : 0;
}

void InitSetupWindow(WINDOW* window) {
  Frame_SetStyle(window, kSetupFrameStyle);
  // The stack keeps the pane's place free and puts the row at the bottom;
  // the pane itself is a child of the window that MSG_SIZE resizes.
  StackBuilder builder =
      StackBuilder::vertical(window, WindowLayout_Of(kMargin, kMargin, kMargin, kMargin, LAYOUT_STRETCH), 0);
  builder.addBlank(0).flex(1);
  builder
      .addDefaultStack(0,
                       [](StackBuilder& row) {
                         row.addButton(DAEMON_ID_CLOSE, "Close").fixed(80);
                         row.addCheckbox(DAEMON_ID_LAUNCH, "Launch Daemon at startup",
                                         [](WINDOW* box) { Checkbox_SetChecked(box, Prefs_IsAutoStart()); })
                             .flex(1);
                       })
      .fixed(32);
  builder.commitPending();
  // Made after the stack, so it lies above it.
  const uint64_t serial = Window_GetSerial(window);
  WINDOW* pane = Window_Create("FRAME", "", WindowLayout_Of(kMargin, kMargin, PaneWidth(window), PaneHeight(window), 0),
                               window, DAEMON_ID_PANE, {});
  if (pane && Window_IsAlive(window, serial)) Window_SetProc(pane, DaemonSetup_PortListProc, 1);
}

void SizePane(WINDOW* window) {
  if (WINDOW* pane = Window_FindById(window, DAEMON_ID_PANE)) {
    Window_Resize(pane, PaneWidth(window), PaneHeight(window), 1);
  }
}

// Closes the setup window; quit also ends the program.
void CloseSetupWindow(WINDOW* window, bool quit) {
  WindowState& state = State();
  if (state.engine) {
    state.engine->portList = nullptr;
    state.engine->clearPortList();
  }
  OsWindow_SavePlacement(window->nativeWindow);
  Window_Destroy(window);
  if (state.setup == window) {
    state.setup = nullptr;
    state.setupSerial = 0;
  }
  if (quit) Os_PostQuit(0);
}

}  // namespace

void DaemonWindow_SetEngine(DaemonGUI* engine) {
  State().engine = engine;
  if (engine) engine->setControls(&kControls);
}

DaemonGUI* DaemonWindow_GetEngine() { return State().engine; }

void DaemonWindow_SetQuitOnClose(int32_t on) { State().quitOnClose = on != 0; }

WINDOW* DaemonWindow_Get() {
  WindowState& state = State();
  if (state.setup && !Window_IsAlive(state.setup, state.setupSerial)) {
    state.setup = nullptr;
    state.setupSerial = 0;
  }
  return state.setup;
}

void DaemonWindow_Open() { Daemon_TrayProc(nullptr, MSG_COMMAND, DAEMON_COMMAND_OPEN, 0, 0); }

intptr_t Daemon_TrayProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  WindowState& state = State();
  switch (message) {
    case MSG_COMMAND:
      if (uint32_t(a) == DAEMON_COMMAND_OPEN) {
        if (!DaemonWindow_Get()) {
          WindowLayout layout;
          if (!OsWindow_RestorePlacement(&layout, kDefaultWidth, kDefaultHeight, kDefaultWidth, kDefaultHeight)) {
            return 1;
          }
          WINDOW* setup = Window_Create("FRAME", kTitle, layout, nullptr, 0, {});
          if (!setup) return 1;
          state.setup = setup;
          state.setupSerial = Window_GetSerial(setup);
          Window_SetProc(setup, Daemon_TrayProc, 1);
          if (!DaemonWindow_Get()) return 1;
          Window_Show(setup, 1, 0);
        }
        if (WINDOW* setup = DaemonWindow_Get()) {
          Window_BringToFront(setup);
          Window_SetFocus(setup, 0);
        }
        return 1;
      }
      if (uint32_t(a) == DAEMON_COMMAND_EXIT) {
        Os_PostQuit(1);
        return 1;
      }
      break;
    case MSG_INIT:
      InitSetupWindow(window);
      return 1;
    case MSG_SIZE: {
      const uint64_t serial = Window_GetSerial(window);
      intptr_t result = Window_CallClassProc(window, message, a, b, c);
      if (Window_IsAlive(window, serial)) SizePane(window);
      return result;
    }
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == DAEMON_ID_CLOSE) {
        Window_SendMessage(window, MSG_CLOSE, 0, 0, 0);
        return 1;
      }
      break;
    case MSG_CLOSE:
      // Without a notification area closing the window ends the daemon; a
      // close request of the program (SIGINT, SIGTERM) ends it anyway.
      CloseSetupWindow(window, state.quitOnClose || Platform_IsProgramCloseRequest() != 0);
      return 1;
    case MSG_ITEM_CHECKED:
      if (uint32_t(a) == DAEMON_ID_LAUNCH) {
        const uint64_t serial = Window_GetSerial(window);
        if (!Prefs_SetAutoStart(c ? 1 : 0)) ShowError(window);
        // The box shows what is really set, whatever the write did.
        if (Window_IsAlive(window, serial)) {
          if (WINDOW* box = Window_FindById(window, DAEMON_ID_LAUNCH)) Checkbox_SetChecked(box, Prefs_IsAutoStart());
        }
        return 1;
      }
      break;
    default:
      break;
  }
  if (!window) return 0;
  return Window_CallClassProc(window, message, a, b, c);
}

intptr_t DaemonSetup_PortListProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  DaemonGUI* engine = State().engine;
  switch (message) {
    case MSG_INIT:
      InitPane(window);
      return 1;
    case MSG_TIMER:
      if (engine) engine->refreshPortList();
      return 1;
    case MSG_ITEM_OPENED:
      if (uint32_t(a) == DAEMON_ID_LIST) {
        auto* row = reinterpret_cast<LISTROW*>(b);
        if (SelectPortBySerial(uint32_t(ListRow_GetData(row)))) {
          RunDialog(window, DaemonSetup_ConnectProc, DAEMON_DIALOG_CONNECT);
        }
        return 1;
      }
      break;
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == DAEMON_ID_REMOVE) {
        WINDOW* list = Window_FindById(window, DAEMON_ID_LIST);
        LISTROW* row = list ? List_GetSelectedRow(list) : nullptr;
        if (row && SelectPortBySerial(uint32_t(ListRow_GetData(row)))) {
          DisconnectSelected();
          StoreSetup(window);
        }
        return 1;
      }
      if (uint32_t(a) == DAEMON_ID_ADD) {
        RunDialog(window, DaemonSetup_LocalPortProc, DAEMON_DIALOG_LOCAL_PORT);
        return 1;
      }
      break;
    default:
      break;
  }
  return Window_CallClassProc(window, message, a, b, c);
}

intptr_t DaemonSetup_LocalPortProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  DaemonGUI* engine = State().engine;
  switch (message) {
    case MSG_INIT:
      InitLocalPortDialog(window);
      return 1;
    case MSG_TIMER:
      if (engine) engine->refreshLocalPortTree();
      return 1;
    case MSG_ITEM_OPENED:
      if (uint32_t(a) == DAEMON_ID_TREE) {
        auto* item = reinterpret_cast<TREEITEM*>(b);
        const uint64_t serial = Window_GetSerial(window);
        if (SelectPortBySerial(uint32_t(TreeItem_GetData(item)))) {
          RunDialog(window, DaemonSetup_ConnectProc, DAEMON_DIALOG_CONNECT);
          if (Window_IsAlive(window, serial)) {
            Window_SendMessage(window, MSG_BUTTON_PUSHED, DAEMON_ID_CANCEL, 0, 0);
          }
        }
        return 1;
      }
      break;
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == DAEMON_ID_CANCEL) {
        if (engine) engine->detachLocalPortTree();
        Window_EndModal(window, 0);
        return 1;
      }
      break;
    default:
      break;
  }
  return Window_CallClassProc(window, message, a, b, c);
}

intptr_t DaemonSetup_ConnectProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  DaemonGUI* engine = State().engine;
  switch (message) {
    case MSG_INIT:
      InitConnectDialog(window);
      return 1;
    case MSG_TIMER:
      if (engine) {
        engine->broadcastDiscovery();
        engine->requestRemotePorts(Selected().family, Selected().value);
        engine->refreshPeers();
      }
      return 1;
    case MSG_ITEM_OPENED:
      if (uint32_t(a) == DAEMON_ID_TREE) {
        if (ConnectSelected(window)) {
          StoreSetup(window);
          CloseConnectDialog(window);
        }
        return 1;
      }
      break;
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == DAEMON_ID_CONNECT) {
        if (ConnectSelected(window)) {
          StoreSetup(window);
          CloseConnectDialog(window);
        }
        return 1;
      }
      if (uint32_t(a) == DAEMON_ID_DISCONNECT) {
        DisconnectSelected();
        StoreSetup(window);
        CloseConnectDialog(window);
        return 1;
      }
      if (uint32_t(a) == DAEMON_ID_CANCEL) {
        CloseConnectDialog(window);
        return 1;
      }
      break;
    case MSG_CLOSE:
      CloseConnectDialog(window);
      return 1;
    default:
      break;
  }
  return Window_CallClassProc(window, message, a, b, c);
}
