// The runtime's OSC input and output: the UDP socket, the eight OSC
// destinations with the bundle each collects during a frame, the reply
// target of a connected editor's synchronisation, and the project's OSC
// address records that received messages are routed to.
#pragma once

#include <cstdint>

#include "osc/osc.h"
#include "platform/host/net.h"
#include "platform/strings.h"
#include "runtime/routing.h"
#include "runtime/targets.h"
#include "script/value.h"

class ControllerRuntime;

// One OSC destination: a host name to resolve, or an IPv4 address and UDP
// port (host order; 0 = not set), and the bundle of the current frame.
struct RuntimeOscTarget {
  ControllerRuntime* runtime = nullptr;
  cstring<256> hostName;
  void* pendingResolution = nullptr;
  uint32_t resolvedMs = 0;
  uint32_t address = 0;
  int32_t port = 0;
  int32_t fill = 0;
  uint8_t bundle[1472] = {};
};

constexpr int32_t RUNTIME_OSC_ARGUMENTS = 256;

struct RuntimeOsc {
  NETSOCKET* socket = nullptr;
  RuntimeOscTarget targets[RUNTIME_TARGETS];
  RuntimeOscTarget replyTarget;
  // Mode of the connected editor's synchronisation: bit 0 asks for the full
  // state once; any non-zero word keeps the changes flowing.
  int32_t synchronisation = 0;
  // Set when a target's host name, address or port changed.
  int32_t targetsChanged = 0;
  OSC_ADDRESS_LIST addresses;
  uint8_t receiveBuffer[OSC_DATAGRAM_SIZE] = {};
  // The arguments of the message being dispatched.
  Parser_Value arguments[RUNTIME_OSC_ARGUMENTS];
  // Bundles that filled up inside the tick wait here (their bytes copied)
  // and leave with the tick's other bundles at its flush, in one system
  // call and in the order they were made.
  static constexpr int32_t QUEUE_SIZE = 16;
  NETDATAGRAM queue[QUEUE_SIZE] = {};
  int32_t queueCount = 0;
  uint8_t queueBytes[QUEUE_SIZE][OSC_DATAGRAM_SIZE] = {};

  RuntimeOsc();
  ~RuntimeOsc();
  RuntimeOsc(const RuntimeOsc&) = delete;
  RuntimeOsc& operator=(const RuntimeOsc&) = delete;
};

// Ties the targets to their runtime.
void RuntimeOsc_Bind(RuntimeOsc* osc, ControllerRuntime* runtime);
// OSC targets named by a host name are looked up again every 10 s until
// they have an address.
void RuntimeOsc_ResolveTargetNames(RuntimeOsc* osc);
// The host name of target i changed: a pending lookup is cancelled, the
// old address forgotten and a new lookup started.
void RuntimeOsc_ResolveTargetName(RuntimeOsc* osc, int32_t target);
// The host name, address or port of target i changed.
void RuntimeOsc_TargetChanged(RuntimeOsc* osc, int32_t target);
// A SYNCHRO element from the connected editor: the reply target takes the
// peer's address and port, and mode becomes the synchronisation word.
void RuntimeOsc_TakeSynchro(RuntimeOsc* osc, uint32_t peerAddress, int32_t peerPort, int32_t mode);
// Closes the socket.
void RuntimeOsc_CloseSocket(RuntimeOsc* osc);
