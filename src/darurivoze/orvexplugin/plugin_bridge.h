// The editor's bridge engine (discovery only) seen from the plug-in: start
// and stop, the per-frame poll, the connection dialog's peer tree and the
// device behind one of its items. Only plugin_bridge.cpp includes the
// bridge's headers.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "window/window.h"

struct TREEITEM;
class DaemonGUI;

// The engine the plug-in drives.
DaemonGUI& OrvexPlugin_Bridge();

// Starts the engine with the editor's flags (2: discovery queries only).
// 1, or 0 with the last-error text.
[[nodiscard]] int32_t OrvexBridge_Start();
void OrvexBridge_Stop();
// Receives discovery replies (once a frame).
void OrvexBridge_Poll();
// Makes the tree the engine's MIDI peer tree (null: none). The tree is
// followed by its serial: a destroyed tree is never written to.
void OrvexBridge_AttachPeerTree(WINDOW* tree);
// Removes every peer item from the attached tree (when it still lives) and
// detaches it.
void OrvexBridge_DetachPeerTree();
// Removes every peer item from the attached tree; keeps it attached.
void OrvexBridge_ClearPeerTrees();
// The dialog's timer: a discovery broadcast, the peers' service and the
// refresh of the attached tree.
void OrvexBridge_Refresh();
// The peer that owns the item of the attached tree: 1 with its address,
// port, kind (1 datagram, 2 otherwise) and name; 0 when none (or the
// peer lock cannot be taken).
int32_t OrvexBridge_FindDevice(TREEITEM* item, uint32_t* address, int32_t* port, int32_t* kind, char* name,
                               int32_t nameSize);
