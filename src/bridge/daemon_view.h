// The bridge engine as the user sees it (`DaemonGUI`): a port list, a tree
// of local ports and two peer trees (MIDI, keyboard-mouse) kept in step
// with the engine.
//
// The engine's notifications arrive on any thread (the daemon's workers
// among them), so they only queue what changed; the user-interface thread
// applies the queue in order once a frame (`applyViewEvents`). Rows and
// items carry the serials of ports and peers, never engine pointers. When
// the queue overflows, the controls are rebuilt from the engine instead.
//
// The controls are reached through a table of functions, so that the
// daemon's windows give the list and tree controls and tests give recorders.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bridge/daemon.h"

// Text colour bytes of the bitmap-font text drawing.
constexpr char BRIDGE_COLOUR_OPEN = 2;
constexpr char BRIDGE_COLOUR_IDLE = 3;
constexpr char BRIDGE_COLOUR_CLOSED = 4;

// The top-level items of the local-port tree, in the order they are shown;
// the tree's item data is 0 for them and a port serial for a port.
extern const char* const BRIDGE_LOCAL_PORT_ROOTS[3];

constexpr int32_t BRIDGE_VIEW_QUEUE_SIZE = 1024;
constexpr int32_t BRIDGE_MAX_PEER_CHILDREN = 256;

struct BridgeViewControls {
  // Port list rows: data is a port serial, value 1 for an input port.
  void* (*addRow)(void* user, void* list, uint32_t serial, int32_t value) = nullptr;
  void (*setCell)(void* user, void* list, void* row, int32_t cell, const char* text) = nullptr;
  void (*deleteRow)(void* user, void* list, void* row) = nullptr;
  // Tree items: data is a port or peer serial; a null parent is the top.
  // A peer's port item carries its peer's serial and, as its value, the
  // number of its name (remotePortName gives the name back).
  void* (*insertItem)(void* user, void* tree, void* parent, const char* text, uint32_t serial,
                      int32_t value) = nullptr;
  void (*setItemText)(void* user, void* tree, void* item, const char* text) = nullptr;
  void (*deleteItem)(void* user, void* tree, void* item) = nullptr;
  void (*clearTree)(void* user, void* tree) = nullptr;
  void* user = nullptr;
};

class DaemonGUI : public DAEMON {
 public:
  DaemonGUI();
  ~DaemonGUI() override;

  void setControls(const BridgeViewControls* controls);

  // Attached controls (null: none). The peer trees and the port list are
  // attached by storing them here; the local-port tree by createTreeRoots.
  void* midiPeerTree = nullptr;
  void* kbmousePeerTree = nullptr;
  void* portList = nullptr;
  void* localPortTree = nullptr;
  void* localPortRoots[3] = {};

  // Applies what the engine reported, in order (user-interface thread).
  void applyViewEvents();
  friend int32_t DaemonGUI_PendingViewEvents(DaemonGUI* gui);

  void onPortAdded(SHAREDPORT* port) override;
  void onPortRemoved(SHAREDPORT* port) override;
  void onPeerAdded(DaemonPeer* peer) override;
  void onPeerUpdated(DaemonPeer* peer) override;
  void onPeerRemoved(DaemonPeer* peer) override;
  void onRemotePortListBegin(DaemonPeer* peer, int32_t family, int32_t direction) override;
  void onRemotePortName(DaemonPeer* peer, const char* name, int32_t family, int32_t direction) override;
  void onRemotePortListEnd(DaemonPeer* peer, int32_t family, int32_t direction) override;
  void createTreeRoots(void* tree) override;
  void refreshLocalPortTree() override;
  void detachLocalPortTree() override;
  void refreshPeers() override;
  void clearPeerTrees() override;
  void refreshPortList() override;
  void clearPortList() override;

  // The name a peer's port item stands for, as the peer sent it (its shown
  // text has control bytes replaced): the item's data (peer serial) and
  // value, in the peer tree of the family. false when no such item is
  // shown (user-interface thread).
  bool remotePortName(uint32_t peerSerial, int32_t family, intptr_t value, std::string* name) const;

  // The texts the view shows (also for tests).
  static std::string PeerText(const DaemonPeer* peer);
  static std::string PortCell(const SHAREDPORT* port, int32_t cell, bool made);

 private:
  struct Event {
    int32_t kind = 0;
    uint32_t serial = 0;
    int32_t list = 0;
    std::string cells[4];
  };
  void push(Event&& event);
  void apply(const Event& event);
  void addPortRow(uint32_t serial, int32_t list, const std::string* cells);
  void addPortItem(uint32_t serial, int32_t list, const std::string& name);
  void rebuild();

  BridgeViewControls controls_{};
  OSHANDLE* queueLock_ = nullptr;
  Event* queue_ = nullptr;
  int32_t queueHead_ = 0;
  int32_t queueCount_ = 0;
  bool overflowed_ = false;
  // What the controls show, by serial (user-interface thread only).
  std::map<uint32_t, void*> rows_;
  std::map<uint32_t, void*> portItems_;
  struct PeerItems {
    void* item[2] = {};
    // The names of the port items, as sent; an item's value is its name's
    // index + 1.
    std::vector<std::string> children[2];
  };
  std::map<uint32_t, PeerItems> peerItems_;
};

// A text from a peer made safe to show: bytes below 0x20 would select
// colours in the control's text drawing, so they become '?'.
std::string Bridge_VisibleText(const char* text);
