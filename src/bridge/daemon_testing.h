// The bridge engine's seams and inspection, for tests only (no program code
// includes this header but the files that define its calls).
#pragma once

#include <cstdint>

#include "bridge/daemon.h"
#include "bridge/daemon_view.h"
#include "bridge/midi_ports.h"

// Where the engine's datagrams go instead of its socket (null: the socket).
void Daemon_SetTransport(DAEMON* engine, const DaemonTransport* transport);
// The host name used in replies and to recognise the engine's own replies
// (default: the system's host name, read at start).
void Daemon_SetHostName(DAEMON* engine, const char* name);
// Local addresses (besides 127.0.0.0/8) from which a self reply is believed
// (default: the interfaces' addresses, read at start).
void Daemon_SetLocalAddresses(DAEMON* engine, const uint32_t* addresses, int32_t count);
// The local port of the engine's datagram socket, 0 without one.
int32_t Daemon_LocalPort(DAEMON* engine);

// The view events the engine has queued and the view has not applied yet.
int32_t DaemonGUI_PendingViewEvents(DaemonGUI* gui);

// The virtual ports of a direction in creation order.
const MidiPortList* Midi_VirtualPorts(const MIDI* midi, int32_t direction);
