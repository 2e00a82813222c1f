#include "bridge/daemon_testing.h"
#include "bridge/daemon_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "daemon_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Controls that remember their rows and items as text.
struct RecordingControls {
  struct Node {
    void* control;
    Node* parent;
    std::string text;
    uint32_t serial;
    int32_t value;
    std::string cells[4];
  };
  std::vector<std::unique_ptr<Node>> nodes;
  int32_t list = 0, midiTree = 0, kbTree = 0, localTree = 0;

  BridgeViewControls table() {
    BridgeViewControls t;
    t.user = this;
    t.addRow = [](void* u, void* list, uint32_t serial, int32_t value) -> void* {
      auto* self = static_cast<RecordingControls*>(u);
      self->nodes.push_back(std::make_unique<Node>(Node{list, nullptr, "", serial, value, {}}));
      return self->nodes.back().get();
    };
    t.setCell = [](void*, void*, void* row, int32_t cell, const char* text) {
      static_cast<Node*>(row)->cells[cell] = text;
    };
    t.deleteRow = [](void* u, void*, void* row) { static_cast<RecordingControls*>(u)->remove(static_cast<Node*>(row)); };
    t.insertItem = [](void* u, void* tree, void* parent, const char* text, uint32_t serial, int32_t value) -> void* {
      auto* self = static_cast<RecordingControls*>(u);
      self->nodes.push_back(std::make_unique<Node>(Node{tree, static_cast<Node*>(parent), text, serial, value, {}}));
      return self->nodes.back().get();
    };
    t.setItemText = [](void*, void*, void* item, const char* text) { static_cast<Node*>(item)->text = text; };
    t.deleteItem = [](void* u, void*, void* item) { static_cast<RecordingControls*>(u)->remove(static_cast<Node*>(item)); };
    t.clearTree = [](void* u, void* tree) {
      auto* self = static_cast<RecordingControls*>(u);
      for (size_t i = self->nodes.size(); i-- > 0;) {
        if (self->nodes[i]->control == tree) self->nodes.erase(self->nodes.begin() + long(i));
      }
    };
    return t;
  }
  void remove(Node* n) {
    for (size_t i = nodes.size(); i-- > 0;) {
      if (nodes[i]->parent == n) remove(nodes[i].get());
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].get() == n) {
        nodes.erase(nodes.begin() + long(i));
        return;
      }
    }
  }
  // "parent/text" of every node of a control, in insertion order.
  Strings in(void* control) const {
    Strings out;
    for (const auto& n : nodes) {
      if (n->control != control) continue;
      out.push_back((n->parent ? n->parent->text + "/" : "") + (n->text.empty() ? n->cells[3] : n->text));
    }
    return out;
  }
  const Node* row(void* control, const std::string& name) const {
    for (const auto& n : nodes) {
      if (n->control == control && n->cells[3] == name) return n.get();
    }
    return nullptr;
  }
};

struct ViewRig {
  std::unique_ptr<DaemonGUI> gui{new DaemonGUI};
  RecordingControls controls;
  Rig rig{gui.get()};
  ViewRig() {
    BridgeViewControls t = controls.table();
    gui->setControls(&t);
  }
  ~ViewRig() { gui->applyViewEvents(); }
  void* list() { return &controls.list; }
  void* midiTree() { return &controls.midiTree; }
  void* kbTree() { return &controls.kbTree; }
  void* localTree() { return &controls.localTree; }
};

TEST(DaemonViewTest, PeerTextsAndRemotePortNames) {
  ViewRig v;
  v.gui->midiPeerTree = v.midiTree();
  v.rig.from(kPeerA, Reply("alpha", 5800));
  v.gui->refreshPeers();
  std::string expected = std::string("alpha(Wifi) \x03v5.8 \x03(10.0.0.2:8001)\x02");
  EXPECT_EQ(Strings{expected}, v.controls.in(v.midiTree()));
  // A second list with the same names adds no duplicates; colour bytes in
  // names from the network are shown as '?'.
  for (int32_t twice = 0; twice < 2; ++twice) {
    v.rig.from(kPeerA, Msg("/midi/out").tags(",ss").str("Out 1").str("Bad\x02name").b);
  }
  v.gui->applyViewEvents();
  EXPECT_EQ((Strings{expected, expected + "/Out 1", expected + "/Bad?name"}), v.controls.in(v.midiTree()));
  // A peer that leaves takes its items with it.
  v.rig.from(kPeerA, Msg("/disconnect").b);
  v.gui->applyViewEvents();
  EXPECT_TRUE(v.controls.in(v.midiTree()).empty());
  // Stream peers show the end of their connection name.
  v.rig.engine->stop(false);
}

// A port item gives back the name the peer sent, not its shown text: names
// that differ only in control bytes look alike and stay apart.
TEST(DaemonViewTest, PortItemsGiveBackTheNamesAsSent) {
  ViewRig v;
  v.gui->midiPeerTree = v.midiTree();
  v.rig.from(kPeerA, Reply("alpha", 5800));
  v.gui->refreshPeers();
  const std::string sent[] = {"Out 1", "Bad\x02name", "Bad\x03name", "\x01"};
  v.rig.from(kPeerA, Msg("/midi/out").tags(",ssss").str(sent[0]).str(sent[1]).str(sent[2]).str(sent[3]).b);
  v.gui->applyViewEvents();
  std::vector<const RecordingControls::Node*> items;
  for (const auto& n : v.controls.nodes) {
    if (n->control == v.midiTree() && n->parent) items.push_back(n.get());
  }
  ASSERT_EQ(4u, items.size());
  const std::string shown[] = {"Out 1", "Bad?name", "Bad?name", "?"};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[i], items[i]->text);
    std::string name;
    ASSERT_TRUE(v.gui->remotePortName(items[i]->serial, BRIDGE_FAMILY_MIDI, items[i]->value, &name));
    EXPECT_EQ(sent[i], name);
    // Not in the other family's tree, and not for another peer.
    EXPECT_FALSE(v.gui->remotePortName(items[i]->serial, BRIDGE_FAMILY_KBMOUSE, items[i]->value, &name));
    EXPECT_FALSE(v.gui->remotePortName(items[i]->serial + 1, BRIDGE_FAMILY_MIDI, items[i]->value, &name));
  }
  std::string name;
  // A peer item (value 0) and a value past the names stand for no port.
  EXPECT_FALSE(v.gui->remotePortName(items[0]->serial, BRIDGE_FAMILY_MIDI, 0, &name));
  EXPECT_FALSE(v.gui->remotePortName(items[0]->serial, BRIDGE_FAMILY_MIDI, 5, &name));
  EXPECT_FALSE(v.gui->remotePortName(items[0]->serial, 7, 1, &name));
  // Once the peer leaves, its names are gone with its items.
  const uint32_t serial = items[0]->serial;
  v.rig.from(kPeerA, Msg("/disconnect").b);
  v.gui->applyViewEvents();
  EXPECT_FALSE(v.gui->remotePortName(serial, BRIDGE_FAMILY_MIDI, 1, &name));
  v.rig.engine->stop(false);
}

TEST(DaemonViewTest, LocalPortTreeFilesKeyboardMouseOutputs) {
  for (bool treeFirst : {true, false}) {
    ViewRig v;
    if (treeFirst) v.gui->createTreeRoots(v.localTree());
    v.rig.kbmouse.names[PORT_OUTPUT] = {"Mouse and Keyboard"};
    v.rig.kbmouse.names[PORT_INPUT] = {"Pointer"};
    v.rig.midi.names[PORT_INPUT] = {"Keys"};
    v.rig.engine->refreshKbMousePorts();
    v.rig.engine->refreshMidiPorts();
    v.gui->applyViewEvents();
    if (!treeFirst) {
      v.gui->createTreeRoots(v.localTree());
      v.gui->refreshLocalPortTree();
    }
    Strings items = v.controls.in(v.localTree());
    std::sort(items.begin() + 3, items.end());
    EXPECT_EQ((Strings{"Daemon MIDI In", "Daemon MIDI Out", "Daemon KbMouse Out", "Daemon KbMouse Out/Mouse and Keyboard",
                       "Daemon MIDI In/Keys", "Pointer"}),
              items)
        << (treeFirst ? "tree first" : "tree later");
    v.gui->detachLocalPortTree();
    EXPECT_TRUE(v.controls.in(v.localTree()).empty());
  }
}

TEST(DaemonViewTest, PortListRowsFollowBindings) {
  ViewRig v;
  v.gui->portList = v.list();
  v.rig.midi.names[PORT_OUTPUT] = {"Synth"};
  v.rig.midi.names[PORT_INPUT] = {"Keys"};
  v.rig.engine->refreshMidiPorts();
  v.gui->applyViewEvents();
  const RecordingControls::Node* row = v.controls.row(v.list(), "Synth");
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(0, row->value);
  EXPECT_EQ("\x03Synth", row->cells[0]);
  EXPECT_EQ("\x03Receives from", row->cells[1]);
  // Without a remote name the refresh removes the row.
  v.gui->refreshPortList();
  EXPECT_EQ(nullptr, v.controls.row(v.list(), "Synth"));
  v.rig.peer(kPeerA, "alpha");
  v.rig.from(kPeerA, Msg("/midi/in").tags(",iss").i(7).str("A out").str("Synth").b);
  v.gui->refreshPortList();
  row = v.controls.row(v.list(), "Synth");
  ASSERT_NE(nullptr, row);
  EXPECT_EQ("\x02Synth", row->cells[0]);
  // The machine that holds the binding is shown with its host name.
  EXPECT_EQ("\x02" "alpha(Wifi) (10.0.0.2:8001) : A out", row->cells[2]);
  v.rig.engine->setPortConnection("Keys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "beta", kPeerB, 8001, "B in",
                                  BRIDGE_DATAGRAM, nullptr);
  v.gui->refreshPortList();
  row = v.controls.row(v.list(), "Keys");
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(1, row->value);
  EXPECT_EQ("\x02Keys", row->cells[0]);  // wanted and open while its peer is awaited
  EXPECT_EQ("\x03" "beta (10.0.0.3:8001) : B in", row->cells[2]);
  // A binding stored without its peer's address waits for the user.
  ASSERT_NE(nullptr, v.rig.engine->restoreConfiguredPort(BRIDGE_MIDI_OUTPUTS, "Old", "gamma", 0, 0, "G in", 1000));
  v.gui->refreshPortList();
  row = v.controls.row(v.list(), "Old");
  ASSERT_NE(nullptr, row);
  EXPECT_EQ("\x03Old", row->cells[0]);
  EXPECT_EQ("\x03" "gamma (no address) : G in", row->cells[2]);
}

TEST(DaemonViewTest, WorkerNotificationsQueueAndOverflowRebuilds) {
  ViewRig v;
  v.gui->portList = v.list();
  v.gui->midiPeerTree = v.midiTree();
  v.rig.peer(kPeerA, "alpha");
  v.gui->refreshPeers();
  // Another thread adds and removes ports while nothing is applied.
  std::thread worker([&] {
    for (int32_t round = 0; round < 3; ++round) {
      v.rig.midi.names[PORT_OUTPUT].clear();
      for (int32_t i = 0; i < 200; ++i) v.rig.midi.names[PORT_OUTPUT].push_back("Port " + std::to_string(i));
      v.rig.engine->refreshMidiPorts();
      v.rig.midi.names[PORT_OUTPUT].clear();
      v.rig.engine->refreshMidiPorts();
    }
    v.rig.midi.names[PORT_OUTPUT] = {"Last"};
    v.rig.engine->refreshMidiPorts();
  });
  worker.join();
  EXPECT_EQ(BRIDGE_VIEW_QUEUE_SIZE, DaemonGUI_PendingViewEvents(v.gui.get()));
  v.gui->applyViewEvents();
  EXPECT_EQ(0, DaemonGUI_PendingViewEvents(v.gui.get()));
  // After the rebuild the controls show what the engine holds.
  EXPECT_EQ(1u, v.controls.in(v.midiTree()).size());
  EXPECT_TRUE(v.controls.in(v.list()).empty());  // no port has a remote name
  v.rig.engine->setPortConnection("Last", BRIDGE_FAMILY_MIDI, PORT_OUTPUT, "alpha", kPeerA, 8001, "x",
                                  BRIDGE_DATAGRAM, nullptr);
  v.gui->refreshPortList();
  EXPECT_EQ(Strings{"Last"}, v.controls.in(v.list()));
}

}  // namespace
