// The bridge engine of the editor (discovery only) and the controls its
// view writes into. Kept apart from the runtime's files: the two carry
// OSC codecs of their own under the same names.
#include "darurivoze/orvexplugin/plugin_bridge.h"

#include <cstring>

#include "bridge/daemon_testing.h"
#include "bridge/daemon_view.h"
#include "controls/tree.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "platform/error.h"
#include "platform/host/thread.h"
#include "platform/permanent.h"

namespace {

// The plug-in's bridge engine with the peer tree attached to it (followed
// by its serial) and whether the engine runs.
struct BridgeLink {
  DaemonGUI bridge;
  WINDOW* tree = nullptr;
  uint64_t treeSerial = 0;
  bool started = false;
};

BridgeLink& Link() {
  static PERMANENT<BridgeLink> link;
  return *link;
}

// The control only while it is the attached tree and still alive.
WINDOW* LiveTree(void* control) {
  WINDOW* w = static_cast<WINDOW*>(control);
  if (!w || w != Link().tree || !Window_IsAlive(w, Link().treeSerial)) return nullptr;
  return w;
}

void* InsertItem(void*, void* tree, void* parent, const char* text, uint32_t serial, int32_t value) {
  WINDOW* w = LiveTree(tree);
  if (!w) return nullptr;
  return Tree_InsertItemText(w, text, nullptr, nullptr, static_cast<TREEITEM*>(parent), intptr_t(serial), value,
                             nullptr, nullptr);
}

void SetItemText(void*, void* tree, void* item, const char* text) {
  if (!LiveTree(tree)) return;
  dstring s;
  s.set(text);
  TreeItem_SetText(static_cast<TREEITEM*>(item), &s);
}

void DeleteItem(void*, void* tree, void* item) {
  if (LiveTree(tree)) Tree_DeleteItem(static_cast<TREEITEM*>(item));
}

void ClearTree(void*, void* tree) {
  if (WINDOW* w = LiveTree(tree)) Tree_RemoveAll(w);
}

const BridgeViewControls kControls = {nullptr, nullptr, nullptr, InsertItem, SetItemText, DeleteItem, ClearTree,
                                      nullptr};

}  // namespace

DaemonGUI& OrvexPlugin_Bridge() { return Link().bridge; }

int32_t OrvexBridge_Start() {
  DaemonGUI& bridge = OrvexPlugin_Bridge();
  bridge.setControls(&kControls);
  // A text left from before is no reason of this start's.
  Error_Clear();
  if (!bridge.start(DAEMON_EDITOR_FLAGS)) {
    cstring<256> reason;
    if (string* text = Error_Get()) reason.setString(text);
    if (reason.length == 0) return Error_Set("Unable to start the network bridge.");
    return Error_Set("Unable to start the network bridge: %s", reason.c_str());
  }
  Link().started = true;
  return 1;
}

void OrvexBridge_Stop() {
  if (!Link().started) return;
  OrvexBridge_DetachPeerTree();
  // Until the engine says it stopped, the frame keeps polling it and a
  // later stop tries again.
  if (OrvexPlugin_Bridge().stop(false)) Link().started = false;
}

void OrvexBridge_Poll() {
  if (Link().started) OrvexPlugin_Bridge().poll(1);
}

void OrvexBridge_AttachPeerTree(WINDOW* tree) {
  DaemonGUI& bridge = OrvexPlugin_Bridge();
  Link().tree = tree;
  Link().treeSerial = tree ? Window_GetSerial(tree) : 0;
  bridge.midiPeerTree = tree;
}

void OrvexBridge_ClearPeerTrees() { OrvexPlugin_Bridge().clearPeerTrees(); }

void OrvexBridge_DetachPeerTree() {
  DaemonGUI& bridge = OrvexPlugin_Bridge();
  // Items of a tree already destroyed are only forgotten.
  bridge.clearPeerTrees();
  bridge.midiPeerTree = nullptr;
  Link().tree = nullptr;
  Link().treeSerial = 0;
}

void OrvexBridge_Refresh() {
  if (!Link().started) return;
  DaemonGUI& bridge = OrvexPlugin_Bridge();
  bridge.broadcastDiscovery();
  bridge.servicePeers();
  bridge.refreshPeers();
}

int32_t OrvexBridge_FindDevice(TREEITEM* item, uint32_t* address, int32_t* port, int32_t* kind, char* name,
                               int32_t nameSize) {
  if (!item || !Link().tree || !Window_IsAlive(Link().tree, Link().treeSerial)) return 0;
  // The view's items carry the peer's serial; the top-level item is the
  // peer itself.
  const uint32_t serial = uint32_t(TreeItem_GetData(item));
  if (serial == 0) return 0;
  DaemonGUI& bridge = OrvexPlugin_Bridge();
  if (!bridge.peersLock) return 0;
  OsMutexLock lock(bridge.peersLock);
  DaemonPeer* peer = bridge.findPeerBySerial(serial);
  if (!peer || peer->treeItems[0] != serial) return 0;
  if (address) *address = peer->address;
  if (port) *port = peer->port;
  if (kind) *kind = peer->kind == BRIDGE_DATAGRAM ? 1 : 2;
  if (name && nameSize > 0) {
    const int32_t n = int32_t(strnlen(peer->connectionName.c_str(), size_t(nameSize - 1)));
    std::memcpy(name, peer->connectionName.c_str(), size_t(n));
    name[n] = 0;
  }
  return 1;
}

WINDOW* OrvexBridge_AttachedTree() { return static_cast<WINDOW*>(OrvexPlugin_Bridge().midiPeerTree); }

int32_t OrvexBridge_LocalPort() { return Link().started ? Daemon_LocalPort(&OrvexPlugin_Bridge()) : 0; }
