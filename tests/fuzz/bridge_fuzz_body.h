// One run of the bridge engine's packet intake over arbitrary bytes, with
// the property every run must keep. Shared by the libFuzzer target
// (tests/fuzz/bridge_fuzz.cpp) and the corpus regression test that CI runs
// (tests/bridge/bridge_fuzz_corpus_test.cpp).
//
// The engine is prepared as the daemon runs it: "Mouse and Keyboard" (input
// synthesis) configured for host "alpha" at 10.0.0.2 and bound by it with id
// 9, a MIDI input and output, and a second peer "beta" at 10.0.0.3. The
// input is a series of packets, each [sender][length: 2 bytes][bytes], the
// sender one of: alpha at its port, alpha at another port, beta, a
// stranger, beta's address with alpha's port.
//
// Property: the synthesiser hears only packets from alpha at its own port,
// and its port is never bound to any other peer.
// Result: an empty string, or a description of the broken property.
#pragma once

#include <cstdint>
#include <string>

#include "bridge/daemon.h"
#include "bridge/daemon_fixture.h"
#include "bridge/daemon_testing.h"

namespace bridge_fuzz {

inline std::string RunOnce(const uint8_t* data, size_t size) {
  static const PacketSource kSenders[5] = {FromAddress(kPeerA, 8001), FromAddress(kPeerA, 5000),
                                           FromAddress(kPeerB, 8001), FromAddress(0x0A000009u, 8001),
                                           FromAddress(kPeerB, 5000)};
  RecordingTransport transport;
  RecordingHandler midi;
  RecordingHandler kbmouse;
  midi.names[PORT_INPUT] = {"Keys"};
  midi.names[PORT_OUTPUT] = {"Synth"};
  kbmouse.names[PORT_OUTPUT] = {"Mouse and Keyboard"};
  DAEMON engine;
  DaemonTransport t = transport.table();
  Daemon_SetTransport(&engine, &t);
  engine.setHandlers(&midi, &kbmouse);
  Daemon_SetHostName(&engine, "thishost");
  uint32_t local = kLocalIp;
  Daemon_SetLocalAddresses(&engine, &local, 1);
  if (!engine.start((DAEMON_DAEMON_FLAGS & ~(DAEMON_BIND_UDP | DAEMON_BLOCKING_UDP)) | DAEMON_SEND_HOSTNAME_QUERIES)) {
    return "the engine did not start";
  }
  engine.refreshMidiPorts();
  engine.refreshKbMousePorts();
  auto feed = [&](const Bytes& b, const PacketSource& s) { engine.receivePacket(b.data(), int32_t(b.size()), &s, 1); };
  feed(Reply("alpha"), kSenders[0]);
  feed(Reply("beta"), kSenders[2]);
  engine.setPortConnection("Mouse and Keyboard", BRIDGE_FAMILY_KBMOUSE, PORT_OUTPUT, "alpha", kPeerA, 8001, "remote",
                           BRIDGE_DATAGRAM, nullptr);
  feed(Msg("/kbms/in").tags(",iss").i(9).str("remote").str("Mouse and Keyboard").b, kSenders[0]);

  size_t at = 0;
  while (at + 3 <= size) {
    const PacketSource& sender = kSenders[data[at] % 5];
    size_t length = (size_t(data[at + 1]) << 8) | data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    size_t heard = kbmouse.sends();
    engine.receivePacket(data + at, int32_t(length), &sender, 1);
    at += length;
    if (kbmouse.sends() != heard && &sender != &kSenders[0]) return "the synthesiser heard a packet from another sender";
    SHAREDPORT* p = engine.ports[BRIDGE_KBMOUSE_OUTPUTS].find("Mouse and Keyboard");
    if (!p) return "the synthesiser's shared port went away";
    if (p->peer && (p->peer->address != kPeerA || p->peer->port != 8001)) return "the synthesiser was bound to another peer";
    if (engine.peers.count > BRIDGE_MAX_PEERS) return "too many peers";
  }
  return "";
}

}  // namespace bridge_fuzz
