#include "bridge/daemon_view.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bridge/daemon_testing.h"
#include "platform/host/thread.h"

namespace {

enum : int32_t { kPortAdded = 1, kPortRemoved, kPeerRemoved, kRemotePortName };

char PortByte(const SHAREDPORT* p) {
  if (p->bindings <= 0) return BRIDGE_COLOUR_IDLE;
  return p->localPort ? BRIDGE_COLOUR_OPEN : BRIDGE_COLOUR_CLOSED;
}

char PeerStateByte(const SHAREDPORT* p) {
  if (!p->peer) return BRIDGE_COLOUR_IDLE;
  return p->peerState == PORT_STATE_OPEN ? BRIDGE_COLOUR_OPEN : BRIDGE_COLOUR_CLOSED;
}

std::string DottedAddress(uint32_t a) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  return text;
}

// Where a binding's peer is: " (a.b.c.d:port)", or, for a stored binding
// without an address (it waits for the user to connect it), " (no
// address)"; nothing for a port that names no peer.
std::string BindingAddress(const SHAREDPORT* p) {
  if (p->host.length == 0 && p->remoteName.length == 0) return "";
  if (p->address == 0) return " (no address)";
  std::string text = " (" + DottedAddress(p->address);
  if (p->port != 0) text += ":" + std::to_string(p->port);
  return text + ")";
}

}  // namespace

const char* const BRIDGE_LOCAL_PORT_ROOTS[3] = {"Daemon MIDI In", "Daemon MIDI Out", "Daemon KbMouse Out"};

std::string Bridge_VisibleText(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) {
    if (uint8_t(c) < 0x20) c = '?';
  }
  return out;
}

std::string DaemonGUI::PeerText(const DaemonPeer* peer) {
  std::string text = Bridge_VisibleText(peer->hostName.c_str());
  bool datagram = peer->kind == BRIDGE_DATAGRAM;
  if (datagram) text += "(Wifi)";
  if (peer->version != 0) {
    char version[32];
    std::snprintf(version, sizeof version, "v%g", double(peer->version) / 1000.0);
    text += ' ';
    text += BRIDGE_COLOUR_IDLE;
    text += version;
  }
  if (datagram) {
    text += ' ';
    text += BRIDGE_COLOUR_IDLE;
    text += "(" + DottedAddress(peer->address) + ":" + std::to_string(peer->port) + ")";
    text += BRIDGE_COLOUR_OPEN;
  } else if (peer->connectionName.length > 0) {
    std::string name = Bridge_VisibleText(peer->connectionName.c_str());
    if (name.size() > 8) name = name.substr(name.size() - 8);
    text += ' ';
    text += BRIDGE_COLOUR_IDLE;
    text += "(" + name + ")";
    text += BRIDGE_COLOUR_OPEN;
  }
  return text;
}

std::string DaemonGUI::PortCell(const SHAREDPORT* p, int32_t cell, bool made) {
  std::string name = Bridge_VisibleText(p->name());
  std::string host = Bridge_VisibleText(p->host.c_str());
  std::string remote = Bridge_VisibleText(p->remoteName.c_str());
  switch (cell) {
    case 0:
      return std::string(1, PortByte(p)) + name;
    case 1:
      return std::string(1, PortByte(p)) + (p->direction == PORT_INPUT ? "Sends to" : "Receives from");
    case 2: {
      // The machine that holds the binding is shown with its host name.
      const std::string where = BindingAddress(p);
      if (made) return host + where + " : " + remote;
      if (p->peer && p->peer->kind == BRIDGE_DATAGRAM) {
        return std::string(1, PeerStateByte(p)) + host + "(Wifi)" + where + " : " + remote;
      }
      return std::string(1, PeerStateByte(p)) + host + where + " : " + remote;
    }
    default:
      return name;
  }
}

DaemonGUI::DaemonGUI() {
  queueLock_ = Os_CreateMutex();
  queue_ = new Event[BRIDGE_VIEW_QUEUE_SIZE];
}

DaemonGUI::~DaemonGUI() {
  // The engine's own stop reports removals; nobody applies them any more.
  stop(false);
  delete[] queue_;
  Os_CloseHandle(queueLock_);
}

void DaemonGUI::setControls(const BridgeViewControls* controls) {
  controls_ = controls ? *controls : BridgeViewControls{};
}

void DaemonGUI::push(Event&& event) {
  OsMutexLock lock(queueLock_);
  if (queueCount_ >= BRIDGE_VIEW_QUEUE_SIZE) {
    overflowed_ = true;
    return;
  }
  queue_[(queueHead_ + queueCount_) % BRIDGE_VIEW_QUEUE_SIZE] = std::move(event);
  ++queueCount_;
}

int32_t DaemonGUI_PendingViewEvents(DaemonGUI* gui) {
  OsMutexLock lock(gui->queueLock_);
  return gui->queueCount_;
}

void DaemonGUI::applyViewEvents() {
  for (;;) {
    Event event;
    bool rebuildNow = false;
    {
      OsMutexLock lock(queueLock_);
      if (queueCount_ == 0) {
        rebuildNow = overflowed_;
        overflowed_ = false;
        if (!rebuildNow) return;
      } else {
        event = std::move(queue_[queueHead_]);
        queueHead_ = (queueHead_ + 1) % BRIDGE_VIEW_QUEUE_SIZE;
        --queueCount_;
      }
    }
    if (rebuildNow) {
      rebuild();
      return;
    }
    apply(event);
  }
}

void DaemonGUI::addPortRow(uint32_t serial, int32_t list, const std::string* cells) {
  if (!portList || !controls_.addRow || rows_.count(serial)) return;
  void* row = controls_.addRow(controls_.user, portList, serial, list % 2 == PORT_INPUT ? 1 : 0);
  if (!row) return;
  rows_[serial] = row;
  for (int32_t c = 0; c < 4; ++c) {
    if (controls_.setCell) controls_.setCell(controls_.user, portList, row, c, cells[c].c_str());
  }
}

void DaemonGUI::addPortItem(uint32_t serial, int32_t list, const std::string& name) {
  if (!localPortTree || !controls_.insertItem || portItems_.count(serial)) return;
  void* parent = list == BRIDGE_MIDI_INPUTS      ? localPortRoots[0]
                 : list == BRIDGE_MIDI_OUTPUTS   ? localPortRoots[1]
                 : list == BRIDGE_KBMOUSE_OUTPUTS ? localPortRoots[2]
                                                  : nullptr;
  void* item = controls_.insertItem(controls_.user, localPortTree, parent, name.c_str(), serial,
                                    list % 2 == PORT_INPUT ? 1 : 0);
  if (item) portItems_[serial] = item;
}

void DaemonGUI::apply(const Event& e) {
  switch (e.kind) {
    case kPortAdded:
      addPortRow(e.serial, e.list, e.cells);
      addPortItem(e.serial, e.list, e.cells[3]);
      break;
    case kPortRemoved: {
      auto row = rows_.find(e.serial);
      if (row != rows_.end()) {
        if (portList && controls_.deleteRow) controls_.deleteRow(controls_.user, portList, row->second);
        rows_.erase(row);
      }
      auto item = portItems_.find(e.serial);
      if (item != portItems_.end()) {
        if (localPortTree && controls_.deleteItem) controls_.deleteItem(controls_.user, localPortTree, item->second);
        portItems_.erase(item);
      }
      break;
    }
    case kPeerRemoved: {
      auto peer = peerItems_.find(e.serial);
      if (peer == peerItems_.end()) break;
      void* trees[2] = {midiPeerTree, kbmousePeerTree};
      for (int32_t f = 0; f < 2; ++f) {
        if (peer->second.item[f] && trees[f] && controls_.deleteItem) {
          controls_.deleteItem(controls_.user, trees[f], peer->second.item[f]);
        }
      }
      peerItems_.erase(peer);
      break;
    }
    case kRemotePortName: {
      int32_t family = e.list;
      void* tree = family == BRIDGE_FAMILY_MIDI ? midiPeerTree : kbmousePeerTree;
      auto peer = peerItems_.find(e.serial);
      if (!tree || peer == peerItems_.end() || !peer->second.item[family] || !controls_.insertItem) break;
      // Names are told apart as sent: two that only differ in control
      // bytes show alike but stay two ports.
      std::vector<std::string>& children = peer->second.children[family];
      if (std::find(children.begin(), children.end(), e.cells[0]) != children.end() ||
          int32_t(children.size()) >= BRIDGE_MAX_PEER_CHILDREN) {
        break;
      }
      const std::string shown = Bridge_VisibleText(e.cells[0].c_str());
      const int32_t value = int32_t(children.size()) + 1;
      if (controls_.insertItem(controls_.user, tree, peer->second.item[family], shown.c_str(), e.serial, value)) {
        children.push_back(e.cells[0]);
      }
      break;
    }
    default:
      break;
  }
}

void DaemonGUI::onPortAdded(SHAREDPORT* port) {
  Event e;
  e.kind = kPortAdded;
  e.serial = port->serial;
  e.list = port->family * 2 + port->direction;
  for (int32_t c = 0; c < 4; ++c) e.cells[c] = PortCell(port, c, true);
  push(std::move(e));
}

void DaemonGUI::onPortRemoved(SHAREDPORT* port) {
  Event e;
  e.kind = kPortRemoved;
  e.serial = port->serial;
  push(std::move(e));
}

void DaemonGUI::onPeerAdded(DaemonPeer*) {}

void DaemonGUI::onPeerUpdated(DaemonPeer*) {}

void DaemonGUI::onPeerRemoved(DaemonPeer* peer) {
  Event e;
  e.kind = kPeerRemoved;
  e.serial = peer->serial;
  push(std::move(e));
}

void DaemonGUI::onRemotePortListBegin(DaemonPeer*, int32_t, int32_t) {}

void DaemonGUI::onRemotePortName(DaemonPeer* peer, const char* name, int32_t family, int32_t) {
  Event e;
  e.kind = kRemotePortName;
  e.serial = peer->serial;
  e.list = family;
  e.cells[0] = name ? name : "";
  push(std::move(e));
}

bool DaemonGUI::remotePortName(uint32_t peerSerial, int32_t family, intptr_t value, std::string* name) const {
  if (family < 0 || family > 1) return false;
  auto peer = peerItems_.find(peerSerial);
  if (peer == peerItems_.end() || !peer->second.item[family]) return false;
  const std::vector<std::string>& children = peer->second.children[family];
  if (value < 1 || value > intptr_t(children.size())) return false;
  *name = children[size_t(value - 1)];
  return true;
}

void DaemonGUI::onRemotePortListEnd(DaemonPeer*, int32_t, int32_t) {}

void DaemonGUI::createTreeRoots(void* tree) {
  if (!tree || !controls_.insertItem) return;
  for (int32_t i = 0; i < 3; ++i) {
    localPortRoots[i] = controls_.insertItem(controls_.user, tree, nullptr, BRIDGE_LOCAL_PORT_ROOTS[i], 0, 0);
  }
  localPortTree = tree;
}

void DaemonGUI::refreshLocalPortTree() {
  applyViewEvents();
  if (!localPortTree) return;
  for (int32_t list = 0; list < 4; ++list) {
    OsMutexLock lock(ports[list].lock);
    for (SHAREDPORT* p = ports[list].first; p; p = p->next) {
      if (!portItems_.count(p->serial)) addPortItem(p->serial, list, Bridge_VisibleText(p->name()));
      p->treeItem = portItems_.count(p->serial) ? p->serial : 0;
    }
  }
}

void DaemonGUI::detachLocalPortTree() {
  for (int32_t list = 0; list < 4; ++list) {
    OsMutexLock lock(ports[list].lock);
    for (SHAREDPORT* p = ports[list].first; p; p = p->next) p->treeItem = 0;
  }
  if (localPortTree && controls_.clearTree) controls_.clearTree(controls_.user, localPortTree);
  portItems_.clear();
  for (void*& root : localPortRoots) root = nullptr;
  localPortTree = nullptr;
}

void DaemonGUI::refreshPeers() {
  applyViewEvents();
  void* trees[2] = {midiPeerTree, kbmousePeerTree};
  OsMutexLock lock(peersLock);
  for (DaemonPeer* peer = peers.first; peer; peer = peer->next) {
    std::string text = PeerText(peer);
    PeerItems& items = peerItems_[peer->serial];
    for (int32_t f = 0; f < 2; ++f) {
      if (!trees[f]) continue;
      if (items.item[f]) {
        if (controls_.setItemText) controls_.setItemText(controls_.user, trees[f], items.item[f], text.c_str());
      } else if (controls_.insertItem) {
        items.item[f] = controls_.insertItem(controls_.user, trees[f], nullptr, text.c_str(), peer->serial, 0);
      }
      peer->treeItems[f] = items.item[f] ? peer->serial : 0;
    }
  }
}

void DaemonGUI::clearPeerTrees() {
  void* trees[2] = {midiPeerTree, kbmousePeerTree};
  OsMutexLock lock(peersLock);
  for (auto& entry : peerItems_) {
    for (int32_t f = 0; f < 2; ++f) {
      if (entry.second.item[f] && trees[f] && controls_.deleteItem) {
        controls_.deleteItem(controls_.user, trees[f], entry.second.item[f]);
      }
    }
  }
  peerItems_.clear();
  for (DaemonPeer* peer = peers.first; peer; peer = peer->next) peer->treeItems[0] = peer->treeItems[1] = 0;
}

void DaemonGUI::refreshPortList() {
  applyViewEvents();
  if (!portList) return;
  for (int32_t list = 0; list < 4; ++list) {
    OsMutexLock lock(ports[list].lock);
    for (SHAREDPORT* p = ports[list].first; p; p = p->next) {
      OsMutexLock peersGuard(peersLock);
      auto row = rows_.find(p->serial);
      if (p->remoteName.length > 0) {
        if (row == rows_.end()) {
          std::string cells[4] = {"", "", "", Bridge_VisibleText(p->name())};
          addPortRow(p->serial, list, cells);
          row = rows_.find(p->serial);
          if (row == rows_.end()) continue;
        }
        for (int32_t c = 0; c < 3; ++c) {
          if (controls_.setCell) {
            controls_.setCell(controls_.user, portList, row->second, c, PortCell(p, c, false).c_str());
          }
        }
        p->listRow = p->serial;
      } else if (row != rows_.end()) {
        if (controls_.deleteRow) controls_.deleteRow(controls_.user, portList, row->second);
        rows_.erase(row);
        p->listRow = 0;
      }
    }
  }
}

void DaemonGUI::clearPortList() {
  for (int32_t list = 0; list < 4; ++list) {
    OsMutexLock lock(ports[list].lock);
    for (SHAREDPORT* p = ports[list].first; p; p = p->next) p->listRow = 0;
  }
  for (auto& row : rows_) {
    if (portList && controls_.deleteRow) controls_.deleteRow(controls_.user, portList, row.second);
  }
  rows_.clear();
}

void DaemonGUI::rebuild() {
  if (portList) {
    clearPortList();
    refreshPortList();
  }
  if (localPortTree) {
    void* tree = localPortTree;
    detachLocalPortTree();
    createTreeRoots(tree);
    refreshLocalPortTree();
  }
  if (midiPeerTree || kbmousePeerTree) {
    clearPeerTrees();
    refreshPeers();
  }
}
