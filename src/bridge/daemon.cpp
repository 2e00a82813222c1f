// The bridge engine: start, stop, reception, dispatch and stream
// connections.
#include "bridge/daemon.h"

#include <cstring>
#include <vector>

#include "bridge/daemon_testing.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/host/net.h"
#include "platform/host/thread.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

const char* const kPortAddresses[2][2] = {{"/midi/in", "/midi/out"}, {"/kbms/in", "/kbms/out"}};

struct DispatchContext {
  DAEMON* daemon;
  const PacketSource* source;
  int64_t time;
};

void DispatchOne(void* user, const uint8_t* message, int32_t length) {
  auto* c = static_cast<DispatchContext*>(user);
  c->daemon->dispatchMessage(message, length, c->source, c->time);
}

// A discovery query: the address alone, or followed by a zero word.
bool IsQuery(const uint8_t* message, int32_t length, int32_t field) {
  if (length == field) return true;
  return length >= field + 4 && Osc_ReadU32(message + field) == 0;
}

bool TagsBeginWith(const uint8_t* message, int32_t length, int32_t field, const char* prefix) {
  OscReader r;
  OscReader_Init(&r, message + field, length - field);
  const char* tags;
  int32_t n;
  if (!OscReader_String(&r, &tags, &n)) return false;
  int32_t p = int32_t(std::strlen(prefix));
  return n >= p && std::memcmp(tags, prefix, size_t(p)) == 0;
}

}  // namespace

const char* Bridge_PortAddress(int32_t family, int32_t direction) {
  if (family < 0 || family > 1 || direction < 0 || direction > 1) return "";
  return kPortAddresses[family][direction];
}

DAEMON::DAEMON() {
  peersLock = Os_CreateMutex();
  dispatchLock = Os_CreateMutex();
  streamsLock = Os_CreateMutex();
  socketLock_ = Os_CreateMutex();
  for (SHAREDPORTLIST& l : ports) l.lock = Os_CreateMutex();
  portListTags[0] = ',';
  std::memset(portListTags + 1, 's', 254);
  portListTags[255] = 0;
  replyContext.engine = this;
  replyContext.resetBundle();
}

DAEMON::~DAEMON() {
  stop(false);
  // A receive thread still draining the retired socket owns it; the program
  // ends its threads before the engine goes.
  if (retiredSocket_ && receivers_ == 0) Network.close(retiredSocket_);
  while (DaemonConnection* c = freeConnections.first) {
    c->unlink();
    Mem_FreeUntagged(c->payload);
    delete c;
  }
  while (DaemonConnection* c = activeConnections.first) {
    closeConnection(c);
    c->unlink();
    Mem_FreeUntagged(c->payload);
    delete c;
  }
  for (SHAREDPORTLIST& l : ports) Os_CloseHandle(l.lock);
  Os_CloseHandle(peersLock);
  Os_CloseHandle(dispatchLock);
  Os_CloseHandle(streamsLock);
  Os_CloseHandle(socketLock_);
}

void DAEMON::setHandlers(PORT_HANDLER* midi, PORT_HANDLER* kbmouse) {
  midi_ = midi;
  kbmouse_ = kbmouse;
}

void Daemon_SetTransport(DAEMON* engine, const DaemonTransport* transport) {
  engine->transport_ = transport ? *transport : DaemonTransport{};
}

void Daemon_SetHostName(DAEMON* engine, const char* name) {
  engine->hostName_.set(name ? name : "");
  engine->hostNameSet_ = true;
}

void Daemon_SetLocalAddresses(DAEMON* engine, const uint32_t* addresses, int32_t count) {
  engine->localAddressCount_ = 0;
  for (int32_t i = 0; i < count && engine->localAddressCount_ < 16; ++i) {
    engine->localAddresses_[engine->localAddressCount_++] = addresses[i];
  }
  engine->localAddressesSet_ = true;
}

bool DAEMON::isLocalAddress(uint32_t address) const {
  if ((address >> 24) == 127) return true;
  for (int32_t i = 0; i < localAddressCount_; ++i) {
    if (localAddresses_[i] == address) return true;
  }
  return false;
}

bool DAEMON::allowNonPeerAnswer() {
  uint32_t now = Clock_Milliseconds();
  if (now - answerWindow_ >= 1000) {
    answerWindow_ = now;
    answersInWindow_ = 0;
  }
  if (answersInWindow_ >= BRIDGE_NON_PEER_ANSWERS_PER_SECOND) return false;
  ++answersInWindow_;
  return true;
}

int32_t Daemon_LocalPort(DAEMON* engine) {
  OsMutexLock lock(engine->socketLock_);
  return engine->socket ? Network.getLocalPort(engine->socket) : 0;
}

void DAEMON::sendDatagram(uint32_t address, int32_t port, const uint8_t* bytes, int32_t length) {
  if (transport_.sendTo) {
    transport_.sendTo(transport_.user, address, port, bytes, length);
    return;
  }
  OsMutexLock lock(socketLock_);
  if (socket) Network.sendTo(socket, address, port, bytes, length);
}

void DAEMON::sendToStreams(const uint8_t* bytes, int32_t length) {
  uint8_t word[4];
  Osc_WriteU32(word, uint32_t(length));
  auto write = [&](DaemonConnection* c) {
    if (!c->socket) return;
    Network.send(c->socket, word, 4);
    Network.send(c->socket, bytes, length);
  };
  write(&mainConnection);
  for (DaemonConnection* c = activeConnections.first; c; c = c->next) write(c);
}

int32_t DAEMON::start(uint32_t startFlags) {
  flags = startFlags;
  if (!hostNameSet_) Network.getHostName(&hostName_);
  if (!localAddressesSet_) {
    std::vector<uint32_t> addresses;
    Net_ListAdapterAddresses(addresses);
    localAddressCount_ = 0;
    for (uint32_t a : addresses) {
      if (localAddressCount_ < 16) localAddresses_[localAddressCount_++] = a;
    }
  }
  bool haveSocket;
  {
    OsMutexLock lock(socketLock_);
    haveSocket = socket != nullptr;
  }
  if (!haveSocket) {
    NETSOCKET* s = Network.createSocket(NETSOCKET_UDP, 0, 0);
    if (!s) {
      string* text = Error_Get();
      cstring<256> saved;
      saved.setString(text);
      stop(false);
      return Error_Set("%s", saved.c_str());
    }
    if ((flags & DAEMON_BIND_UDP) && !Network.bind(s, BRIDGE_UDP_PORT)) {
      Network.close(s);
      stop(false);
      return Error_Set("Couldn't bind to port %d. Please check if port is used by another application or service.",
                       BRIDGE_UDP_PORT);
    }
    if (!(flags & DAEMON_BIND_UDP) && !Network.bind(s, 0)) {
      Network.close(s);
      stop(false);
      return Error_Set("Couldn't bind a network socket to a free port.");
    }
    if ((flags & DAEMON_BLOCKING_UDP) && !Network.setOption(s, NETWORK_OPTION_BLOCKING, 1)) {
      Network.close(s);
      stop(false);
      return Error_Set("Couldn't configure network socket.");
    }
    OsMutexLock lock(socketLock_);
    socket = s;
  }
  if ((flags & DAEMON_LISTEN_TCP) && !listener) {
    NETSOCKET* l = Network.createSocket(NETSOCKET_TCP, 0, 0);
    if (!l) {
      cstring<256> saved;
      saved.setString(Error_Get());
      stop(false);
      return Error_Set("%s", saved.c_str());
    }
    if (!Network.bind(l, BRIDGE_TCP_PORT) || !Network.listen(l, 8)) {
      Network.close(l);
      stop(false);
      return Error_Set(
          "Couldn't listen on TCP port %d. Please check if port is used by another application or service.",
          BRIDGE_TCP_PORT);
    }
    listener = l;
  }
  while (freeConnections.count + activeConnections.count < BRIDGE_CONNECTIONS) {
    auto* c = new (std::nothrow) DaemonConnection;
    if (!c) break;
    freeConnections.append(c);
  }
  OsMutexLock dispatch(dispatchLock);
  replyContext.kind = BRIDGE_DATAGRAM;
  replyContext.address = NET_BROADCAST_ADDRESS;
  replyContext.port = BRIDGE_UDP_PORT;
  replyContext.connection = nullptr;
  replyContext.resetBundle();
  if (flags & DAEMON_ANSWER_HOSTNAME) replyContext.writeHostnameReply();
  if (flags & DAEMON_ANSWER_ORVEX) replyContext.writeOrvexReply();
  replyContext.flush();
  started_ = true;
  return 1;
}

int32_t DAEMON::stop(bool keepConfigured) {
  // Holding the dispatch lock keeps every receiver out while the engine's
  // state goes away.
  OsMutexLock dispatch(dispatchLock);
  for (int32_t i = 0; i < 4; ++i) {
    OsMutexLock lock(ports[i].lock);
    SHAREDPORT* p = ports[i].first;
    while (p) {
      SHAREDPORT* next = p->next;
      if (!keepConfigured || !p->configured) {
        destroyPort(p);
      } else {
        // The live link ends with the peers below; the binding stays.
        setPortPeer(p, nullptr);
        p->peerState = PORT_STATE_UNKNOWN;
        updateBinding(p);
      }
      p = next;
    }
  }
  static const uint8_t kDisconnect[12] = {'/', 'd', 'i', 's', 'c', 'o', 'n', 'n', 'e', 'c', 't', 0};
  if (started_) {
    sendDatagram(NET_BROADCAST_ADDRESS, BRIDGE_UDP_PORT, kDisconnect, 12);
    sendDatagram(kLoopback, BRIDGE_UDP_PORT, kDisconnect, 12);
  }
  {
    OsMutexLock l0(ports[0].lock), l1(ports[1].lock), l2(ports[2].lock), l3(ports[3].lock);
    OsMutexLock peersGuard(peersLock);
    while (DaemonPeer* peer = peers.first) {
      if (started_) peer->send(kDisconnect, 12);
      destroyPeer(peer);
    }
  }
  started_ = false;
  {
    OsMutexLock lock(socketLock_);
    if (socket) {
      NETSOCKET* s = socket;
      socket = nullptr;
      if (receivers_ > 0) {
        // A receive thread is blocked on it: wake it; it closes the socket
        // when it leaves, so the record is never freed under it.
        Network.shutdown(s);
        if (retiredSocket_) Network.close(retiredSocket_);
        retiredSocket_ = s;
      } else {
        Network.close(s);
      }
    }
  }
  if (mainConnection.socket) closeConnection(&mainConnection);
  while (DaemonConnection* c = activeConnections.first) {
    closeConnection(c);
    freeConnections.append(c);
  }
  if (listener) {
    Network.close(listener);
    listener = nullptr;
  }
  return 1;
}

bool DAEMON::hasMainConnection() { return mainConnection.socket != nullptr; }

void DAEMON::receiveLoop() {
  NETSOCKET* s;
  {
    OsMutexLock lock(socketLock_);
    s = socket;
    if (!s) return;
    ++receivers_;
  }
  uint32_t backoff = 1;
  PacketSource source;
  for (;;) {
    uint32_t address = 0;
    int32_t port = 0;
    int64_t stamp = 0;
    int32_t n = Network.recvFromTimed(s, &address, &port, receiveBuffer, BRIDGE_DATAGRAM_SIZE, &stamp);
    if (n < 1) {
      OsMutexLock lock(socketLock_);
      if (socket != s) {
        // The engine stopped: the last receiver closes the retired socket.
        if (--receivers_ == 0 && retiredSocket_ == s) {
          Network.close(s);
          retiredSocket_ = nullptr;
        }
        return;
      }
    }
    if (n < 1) {
      // A dropped oversized datagram or a passing error: back off a little
      // instead of spinning or giving up the thread.
      Os_Sleep(backoff);
      backoff = backoff < 64 ? backoff * 2 : 64;
      continue;
    }
    backoff = 1;
    if (!stamp) stamp = Clock_CounterMicroseconds();
    source.kind = BRIDGE_DATAGRAM;
    source.address = address;
    source.port = port;
    source.connection = nullptr;
    source.name.clear();
    receivePacket(receiveBuffer, n, &source, stamp);
  }
}

void DAEMON::poll(int32_t what) {
  if (what & 1) {
    PacketSource source;
    for (;;) {
      uint32_t address = 0;
      int32_t port = 0;
      int64_t stamp = 0;
      int32_t n;
      {
        OsMutexLock lock(socketLock_);
        if (!socket || (socket->flags & NETSOCKET_FLAG_BLOCKING)) break;
        n = Network.recvFromTimed(socket, &address, &port, receiveBuffer, BRIDGE_DATAGRAM_SIZE, &stamp);
      }
      if (n < 1) break;
      if (!stamp) stamp = Clock_CounterMicroseconds();
      source.address = address;
      source.port = port;
      receivePacket(receiveBuffer, n, &source, stamp);
    }
  }
  if (what & 2) serviceStreams();
}

void DAEMON::receivePacket(const uint8_t* bytes, int32_t length, const PacketSource* source, int64_t time) {
  if (!bytes || !source) return;
  OsMutexLock dispatch(dispatchLock);
  // A packet a receiver took before the engine stopped waits for this lock
  // with it: once stopped, nothing it says may make peers or ports again.
  if (!started_) return;
  if (length > 0) {
    replyContext.kind = source->kind;
    replyContext.address = source->address;
    replyContext.port = source->port;
    replyContext.connection = source->connection;
    replyContext.resetBundle();
  }
  DispatchContext context{this, source, time};
  Osc_ForEachMessage(bytes, length, DispatchOne, &context);
  replyContext.flush();
}

void DAEMON::answerQuery(const char* address) {
  bool peer;
  {
    OsMutexLock lock(peersLock);
    PacketSource s;
    s.kind = replyContext.kind;
    s.address = replyContext.address;
    s.port = replyContext.port;
    s.connection = replyContext.connection;
    peer = findPeerBySource(&s) != nullptr;
  }
  if (!peer && !allowNonPeerAnswer()) return;
  if (address[1] == 'h') {
    replyContext.writeHostnameReply();
  } else {
    replyContext.writeOrvexReply();
  }
}

void DAEMON::dispatchMessage(const uint8_t* bytes, int32_t length, const PacketSource* source, int64_t time) {
  if (!bytes || length <= 0 || !source) return;
  if (Osc_MatchAddress(bytes, length, "/hostname")) {
    if (IsQuery(bytes, length, 12)) {
      if (flags & DAEMON_ANSWER_HOSTNAME) answerQuery("/hostname");
    } else if ((flags & DAEMON_SEND_HOSTNAME_QUERIES) && TagsBeginWith(bytes, length, 12, ",s")) {
      handleDiscoveryReply(bytes + 12, length - 12, source);
    }
    return;
  }
  if (Osc_MatchAddress(bytes, length, "/orvex")) {
    if (IsQuery(bytes, length, 8)) {
      if (flags & DAEMON_ANSWER_ORVEX) answerQuery("/orvex");
    } else if ((flags & DAEMON_SEND_ORVEX_QUERIES) && TagsBeginWith(bytes, length, 8, ",s")) {
      handleDiscoveryReply(bytes + 8, length - 8, source);
    }
    return;
  }
  if (Osc_MatchAddress(bytes, length, "/disconnect")) {
    handleDisconnect(source);
    return;
  }
  if (Osc_MatchAddress(bytes, length, "/sync")) {
    handleSync(bytes + 8, length - 8, source, time);
    return;
  }
  for (int32_t family = 0; family < 2; ++family) {
    for (int32_t direction = 0; direction < 2; ++direction) {
      if (!Osc_MatchAddress(bytes, length, kPortAddresses[family][direction])) continue;
      uint32_t gate = family == BRIDGE_FAMILY_MIDI ? DAEMON_MIDI_PORTS : DAEMON_KBMOUSE_PORTS;
      if (flags & gate) dispatchPortMessage(family, direction, bytes, length, source, time);
      return;
    }
  }
}

void DAEMON::dispatchPortMessage(int32_t family, int32_t direction, const uint8_t* message, int32_t length,
                                 const PacketSource* source, int64_t time) {
  const char* address = kPortAddresses[family][direction];
  bool fromPeer;
  {
    OsMutexLock lock(peersLock);
    DaemonPeer* peer = findPeerBySource(source);
    if (peer) peer->lastReceived = Clock_Milliseconds();
    fromPeer = peer != nullptr;
  }
  OscReader r;
  OscReader_Init(&r, message + 12, length - 12);
  if (OscReader_Remaining(&r) == 0) {
    answerPortListRequest(family * 2 + direction, address);
    return;
  }
  const char* tags;
  int32_t n;
  if (!OscReader_String(&r, &tags, &n) || n < 1 || tags[0] != ',') return;
  auto is = [&](const char* t) { return n == int32_t(std::strlen(t)) && std::memcmp(tags, t, size_t(n)) == 0; };
  if (direction == PORT_OUTPUT && is(",ib")) {
    forward(family, message, length, false, source, time);
    return;
  }
  if (direction == PORT_OUTPUT && is(",ihb")) {
    forward(family, message, length, true, source, time);
    return;
  }
  if (!fromPeer) return;
  if (is(",iss")) {
    int32_t id;
    const char* s1;
    const char* s2;
    int32_t n1, n2;
    if (!OscReader_Int(&r, &id) || !OscReader_String(&r, &s1, &n1) || !OscReader_String(&r, &s2, &n2)) return;
    if (n1 >= 256 || n2 >= 256) return;
    bindSharedPort(family * 2 + (1 - direction), id, s1, s2, source);
  } else if (is(",ii")) {
    int32_t id, state;
    if (!OscReader_Int(&r, &id) || !OscReader_Int(&r, &state)) return;
    setPeerPortState(family * 2 + direction, id, state, source);
  } else if (is(",i")) {
    int32_t id;
    if (!OscReader_Int(&r, &id)) return;
    answerStateQuery(family * 2 + (1 - direction), address, id, source);
  } else {
    dispatchPortList(family, direction, tags, n, &r, source);
  }
}

// ---------------------------------------------------------------------------
// Stream connections.

void DAEMON::closeConnection(DaemonConnection* c) {
  if (c->socket) Network.close(c->socket);
  c->socket = nullptr;
  c->name.clear();
  c->lengthRead = 0;
  c->payloadRead = 0;
  c->payloadLength = 0;
  // Peers forget the connection (they then time out like any stream peer).
  OsMutexLock lock(peersLock);
  for (DaemonPeer* p = peers.first; p; p = p->next) {
    if (p->connection == c) p->connection = nullptr;
  }
}

void DAEMON::readConnection(DaemonConnection* c) {
  if (!c->payload) {
    c->payload = static_cast<uint8_t*>(Mem_AllocUntagged(BRIDGE_STREAM_PACKET_MAX));
    if (!c->payload) {
      closeConnection(c);
      return;
    }
  }
  bool failed = false;
  for (int32_t packets = 0; packets < 16 && c->socket;) {
    if (!Network.wait(c->socket, 1, 0, 1)) return;
    int32_t got;
    if (c->lengthRead < 4) {
      got = Network.recv(c->socket, c->lengthWord + c->lengthRead, 4 - c->lengthRead);
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0) return;
      c->lengthRead += got;
      if (c->lengthRead < 4) continue;
      uint32_t announced = Osc_ReadU32(c->lengthWord);
      // More than a peer may send: the stream cannot be followed any more.
      if (announced > uint32_t(BRIDGE_STREAM_PACKET_MAX)) {
        failed = true;
        break;
      }
      c->payloadLength = int32_t(announced);
      c->payloadRead = 0;
      if (c->payloadLength == 0) {  // keep-alive
        c->lengthRead = 0;
        continue;
      }
    }
    got = Network.recv(c->socket, c->payload + c->payloadRead, c->payloadLength - c->payloadRead);
    if (got < 0) {
      failed = true;
      break;
    }
    if (got == 0) return;
    c->payloadRead += got;
    if (c->payloadRead < c->payloadLength) continue;
    PacketSource source;
    source.kind = BRIDGE_STREAM;
    source.address = c->address;
    source.port = c->port;
    source.connection = c;
    source.name.setString(&c->name);
    int32_t length = c->payloadLength;
    c->lengthRead = 0;
    c->payloadLength = 0;
    c->payloadRead = 0;
    receivePacket(c->payload, length, &source, Clock_CounterMicroseconds());
    ++packets;
  }
  if (failed) closeConnection(c);
}

void DAEMON::serviceUsb() {
  uint32_t now = Clock_Milliseconds();
  if (usbCheckTime && now - usbCheckTime < 5000) return;
  usbCheckTime = now ? now : 1;
  for (DaemonConnection* c = activeConnections.first; c;) {
    DaemonConnection* next = c->next;
    if (!c->socket) freeConnections.append(c);
    c = next;
  }
  // No attached devices can be enumerated here: only the USB link address
  // is tried.
  if (!mainConnection.socket) {
    NETSOCKET* s = Network.createSocket(NETSOCKET_TCP, 0, 0);
    if (s && Network.connect(s, BRIDGE_USB_LINK_ADDRESS, BRIDGE_TCP_PORT) == 1) {
      if (flags & DAEMON_BLOCKING_STREAMS) Network.setOption(s, NETWORK_OPTION_BLOCKING, 1);
      mainConnection.socket = s;
      mainConnection.address = BRIDGE_USB_LINK_ADDRESS;
      mainConnection.port = BRIDGE_TCP_PORT;
      mainConnection.name.set("USB");
      mainConnection.lengthRead = 0;
    } else if (s) {
      Network.close(s);
    }
  }
}

void DAEMON::serviceStreams() {
  if (flags & DAEMON_USB_CHANNEL) serviceUsb();
  if ((flags & DAEMON_LISTEN_TCP) && listener) {
    while (DaemonConnection* c = freeConnections.first) {
      uint32_t address = 0;
      int32_t port = 0;
      NETSOCKET* s = Network.accept(listener, &address, &port);
      if (!s) break;
      if (flags & DAEMON_BLOCKING_STREAMS) Network.setOption(s, NETWORK_OPTION_BLOCKING, 1);
      c->socket = s;
      c->address = address;
      c->port = port;
      c->name.clear();
      c->name.appendIPv4(address);
      c->name.appendf(":%d", port);
      c->lengthRead = 0;
      activeConnections.append(c);
    }
  }
  auto service = [&](DaemonConnection* c) {
    if (c->socket) readConnection(c);
  };
  service(&mainConnection);
  for (DaemonConnection* c = activeConnections.first; c;) {
    DaemonConnection* next = c->next;
    service(c);
    if (!c->socket) {
      freeConnections.append(c);
      usbCheckTime = 0;
    }
    c = next;
  }
}

// ---------------------------------------------------------------------------
// The engine itself shows nothing: its view overrides these.

void DAEMON::onPortAdded(SHAREDPORT*) {}
void DAEMON::onPortRemoved(SHAREDPORT*) {}
void DAEMON::onPeerAdded(DaemonPeer*) {}
void DAEMON::onPeerUpdated(DaemonPeer*) {}
void DAEMON::onPeerRemoved(DaemonPeer*) {}
void DAEMON::onRemotePortListBegin(DaemonPeer*, int32_t, int32_t) {}
void DAEMON::onRemotePortName(DaemonPeer*, const char*, int32_t, int32_t) {}
void DAEMON::onRemotePortListEnd(DaemonPeer*, int32_t, int32_t) {}
void DAEMON::createTreeRoots(void*) {}
void DAEMON::refreshLocalPortTree() {}
void DAEMON::detachLocalPortTree() {}
void DAEMON::refreshPeers() {}
void DAEMON::clearPeerTrees() {}
void DAEMON::refreshPortList() {}
void DAEMON::clearPortList() {}
