// Peers of the bridge engine: their pending bundles, discovery, the peer
// service, "/sync" and "/disconnect".
#include <cstring>

#include "bridge/daemon.h"
#include "platform/host/clock.h"
#include "platform/host/net.h"
#include "platform/host/thread.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
const uint8_t kHostnameQuery[12] = {'/', 'h', 'o', 's', 't', 'n', 'a', 'm', 'e', 0, 0, 0};
const uint8_t kOrvexQuery[8] = {'/', 'o', 'r', 'v', 'e', 'x', 0, 0};

// Holds the four port-list locks and then the peers lock, in the engine's
// lock order.
class AllPortsAndPeers {
 public:
  explicit AllPortsAndPeers(DAEMON* d)
      : l0_(d->ports[0].lock), l1_(d->ports[1].lock), l2_(d->ports[2].lock), l3_(d->ports[3].lock),
        peers_(d->peersLock) {}

 private:
  OsMutexLock l0_, l1_, l2_, l3_, peers_;
};

// True when every argument that the type tags (tags[0] is ',') announce is
// there in full, read from a copy of the reader. A reply cut short is
// refused whole: its missing numbers are not made up, and a name read from
// it is not trusted to stand for that peer. Letters whose size is not known
// end the check.
bool ArgumentsCoverTags(OscReader r, const char* tags, int32_t tagCount) {
  for (int32_t t = 1; t < tagCount; ++t) {
    const char* text;
    int32_t n;
    int32_t word;
    int64_t wide;
    const uint8_t* bytes;
    switch (tags[t]) {
      case 's':
      case 'S':
        if (!OscReader_String(&r, &text, &n)) return false;
        break;
      case 'i':
      case 'f':
      case 'c':
      case 'r':
      case 'm':
        if (!OscReader_Int(&r, &word)) return false;
        break;
      case 'h':
      case 'd':
      case 't':
        if (!OscReader_Int64(&r, &wide)) return false;
        break;
      case 'b':
        if (!OscReader_Blob(&r, &bytes, &n)) return false;
        break;
      case 'T':
      case 'F':
      case 'N':
      case 'I':
        break;
      default:
        return true;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// DaemonPeer

void DaemonPeer::resetBundle() {
  static const uint8_t kHeader[16] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
  std::memcpy(bundle, kHeader, 16);
  bundleCapacity = BRIDGE_DATAGRAM_SIZE;
  bundleLength = 16;
}

void DaemonPeer::flush() {
  if (bundleLength > 16) send(bundle, bundleLength);
  resetBundle();
}

void DaemonPeer::send(const uint8_t* bytes, int32_t length) {
  if (!engine || !bytes || length <= 0) return;
  if (kind == BRIDGE_STREAM) {
    DaemonConnection* c = connection;
    if (!c || !c->socket) return;
    uint8_t word[4];
    Osc_WriteU32(word, uint32_t(length));
    if (Network.send(c->socket, word, 4) != 4 || Network.send(c->socket, bytes, length) != length) {
      Network.close(c->socket);
      c->socket = nullptr;
      c->name.clear();
      connection = nullptr;
    }
    return;
  }
  engine->sendDatagram(address, port, bytes, length);
}

void DaemonPeer::appendMessage(const uint8_t* message, int32_t length) {
  if (length <= 0 || length + 4 > bundleCapacity - 16) return;
  if (bundleLength + 4 + length > bundleCapacity) flush();
  Osc_WriteU32(bundle + bundleLength, uint32_t(length));
  std::memcpy(bundle + bundleLength + 4, message, size_t(length));
  bundleLength += 4 + length;
}

static void WriteReply(DaemonPeer* peer, const char* address) {
  peer->replyName.set(peer->engine->hostName());
  if (peer->kind == BRIDGE_STREAM) peer->replyName.append("(USB)");
  uint8_t buffer[BRIDGE_DATAGRAM_SIZE];
  OscWriter w;
  OscWriter_Init(&w, buffer, sizeof buffer);
  OscWriter_String(&w, address);
  OscWriter_String(&w, ",siii");
  OscWriter_String(&w, peer->replyName.c_str());
  OscWriter_Int(&w, peer->engine->replyValue1);
  OscWriter_Int(&w, peer->engine->replyValue2);
  OscWriter_Int(&w, -1);
  if (!w.failed) peer->appendMessage(buffer, w.length);
}

void DaemonPeer::writeHostnameReply() { WriteReply(this, "/hostname"); }

void DaemonPeer::writeOrvexReply() { WriteReply(this, "/orvex"); }

void DaemonPeer::appendPortState(const char* address, int32_t id, int32_t state) {
  uint8_t buffer[32];
  OscWriter w;
  OscWriter_Init(&w, buffer, sizeof buffer);
  OscWriter_String(&w, address);
  OscWriter_String(&w, ",ii");
  OscWriter_Int(&w, id);
  OscWriter_Int(&w, state);
  if (!w.failed) appendMessage(buffer, w.length);
}

void DaemonPeer::appendStateQuery(const char* address, int32_t id) {
  uint8_t buffer[32];
  OscWriter w;
  OscWriter_Init(&w, buffer, sizeof buffer);
  OscWriter_String(&w, address);
  OscWriter_String(&w, ",i");
  OscWriter_Int(&w, id);
  if (!w.failed) appendMessage(buffer, w.length);
}

void DaemonPeer::appendBind(const char* address, int32_t id, const char* senderPort, const char* receiverPort) {
  uint8_t buffer[600];
  OscWriter w;
  OscWriter_Init(&w, buffer, sizeof buffer);
  OscWriter_String(&w, address);
  OscWriter_String(&w, ",iss");
  OscWriter_Int(&w, id);
  OscWriter_String(&w, senderPort);
  OscWriter_String(&w, receiverPort);
  if (!w.failed) appendMessage(buffer, w.length);
}

void DaemonPeer::sendSync(const int64_t* times, int32_t n) {
  if (!syncPort || connection || n < 1 || n > 4) return;
  uint8_t buffer[64];
  char tags[8] = {','};
  for (int32_t i = 0; i < n; ++i) tags[1 + i] = 'h';
  OscWriter w;
  OscWriter_Init(&w, buffer, sizeof buffer);
  OscWriter_String(&w, "/sync");
  OscWriter_String(&w, tags);
  for (int32_t i = 0; i < n; ++i) OscWriter_Int64(&w, times[i]);
  if (!w.failed) engine->sendDatagram(address, syncPort, buffer, w.length);
}

// ---------------------------------------------------------------------------
// Discovery

void DAEMON::broadcastDiscovery() {
  auto both = [&](const uint8_t* bytes, int32_t length) {
    sendDatagram(NET_BROADCAST_ADDRESS, BRIDGE_UDP_PORT, bytes, length);
    sendDatagram(kLoopback, BRIDGE_UDP_PORT, bytes, length);
  };
  if (flags & DAEMON_SEND_HOSTNAME_QUERIES) both(kHostnameQuery, 12);
  if (flags & DAEMON_SEND_ORVEX_QUERIES) both(kOrvexQuery, 8);
  OsMutexLock lock(streamsLock);
  if (flags & DAEMON_SEND_HOSTNAME_QUERIES) sendToStreams(kHostnameQuery, 12);
  if (flags & DAEMON_SEND_ORVEX_QUERIES) sendToStreams(kOrvexQuery, 8);
}

DaemonPeer* DAEMON::findPeerBySource(const PacketSource* source) {
  if (!source) return nullptr;
  OsMutexLock lock(peersLock);
  for (DaemonPeer* p = peers.first; p; p = p->next) {
    if (source->name.length > 0) {
      if (p->connectionName.compare(source->name) == 0) return p;
    } else if (source->kind == BRIDGE_DATAGRAM && p->kind == BRIDGE_DATAGRAM && p->address == source->address &&
               p->port == source->port) {
      return p;
    }
  }
  return nullptr;
}

DaemonPeer* DAEMON::findPeerBySerial(uint32_t serial) {
  for (DaemonPeer* p = peers.first; p; p = p->next) {
    if (p->serial == serial) return p;
  }
  return nullptr;
}

bool DAEMON::isConfiguredHost(const char* name) {
  for (SHAREDPORTLIST& l : ports) {
    for (SHAREDPORT* p = l.first; p; p = p->next) {
      if (p->configured && p->host.compareText(name) == 0) return true;
    }
  }
  return false;
}

DaemonPeer* DAEMON::makePeer(const char* name, const PacketSource* source, bool self) {
  auto* peer = new (std::nothrow) DaemonPeer;
  if (!peer) return nullptr;
  peer->engine = this;
  peer->hostName.set(name);
  peer->connectionName.setString(&source->name);
  peer->isSelf = self;
  peer->serial = ++nextSerial_;
  peer->resetBundle();
  peers.prepend(peer);
  onPeerAdded(peer);
  return peer;
}

void DAEMON::handleDiscoveryReply(const uint8_t* payload, int32_t size, const PacketSource* source) {
  OscReader r;
  OscReader_Init(&r, payload, size);
  const char* tags;
  int32_t tagCount;
  if (!OscReader_String(&r, &tags, &tagCount) || tagCount < 2 || tags[0] != ',' || tags[1] != 's') return;
  if (!ArgumentsCoverTags(r, tags, tagCount)) return;
  const char* nameText;
  int32_t nameLength;
  if (!OscReader_String(&r, &nameText, &nameLength)) return;
  cstring<256> name;
  name.setN(nameText, nameLength < 255 ? nameLength : 255);
  int32_t values[3] = {0, 0, 0};
  int32_t count = 0;
  for (int32_t t = 2; t < tagCount && tags[t] == 'i' && count < 3; ++t) {
    if (!OscReader_Int(&r, &values[count])) break;
    ++count;
  }
  int32_t syncPort = count >= 3 ? values[2] : 0;
  if (syncPort == -1) syncPort = source->port;
  if (source->kind == BRIDGE_DATAGRAM && (source->address >> 16) == 0xA9FEu) return;  // link-local
  // The engine's own reply carries this host's name, and only a local
  // address may claim it.
  bool self = name.compare(hostName_) == 0 && isLocalAddress(source->address);

  AllPortsAndPeers locks(this);
  DaemonPeer* peer = nullptr;
  if (source->name.length > 0) {
    for (DaemonPeer* p = peers.first; p && !peer; p = p->next) {
      if (p->connectionName.compare(source->name) == 0) peer = p;
    }
  } else if (self) {
    for (DaemonPeer* p = peers.first; p && !peer; p = p->next) {
      if (p->isSelf) peer = p;
    }
  } else if (source->kind == BRIDGE_DATAGRAM) {
    for (DaemonPeer* p = peers.first; p && !peer; p = p->next) {
      if (!p->isSelf && p->kind == BRIDGE_DATAGRAM && p->address == source->address && p->port == source->port) {
        peer = p;
      }
    }
  } else {
    for (DaemonPeer* p = peers.first; p && !peer; p = p->next) {
      if (p->hostName.compare(name) == 0) peer = p;
    }
  }
  if (!peer) {
    if (peers.count >= BRIDGE_MAX_PEERS) {
      // A host the user configured always gets a place: the unbound peer
      // that has been silent longest makes room.
      if (!isConfiguredHost(name.c_str())) return;
      uint32_t now = Clock_Milliseconds();
      DaemonPeer* victim = nullptr;
      for (DaemonPeer* p = peers.first; p; p = p->next) {
        if (p->boundPorts == 0 && (!victim || now - p->lastReceived > now - victim->lastReceived)) victim = p;
      }
      if (!victim) return;
      destroyPeer(victim);
    }
    peer = makePeer(name.c_str(), source, self);
    if (!peer) return;
  }
  // The name follows the peer's latest reply.
  peer->hostName.set(name.c_str());
  peer->version = count >= 1 ? values[0] : 0;
  peer->value2 = count >= 2 ? values[1] : 0;
  if (peer->isSelf) {
    peer->address = kLoopback;
    peer->port = source->port;
    peer->kind = source->kind;
    peer->connection = nullptr;
  } else {
    peer->address = source->address;
    peer->port = source->port;
    peer->kind = source->kind;
    peer->connection = source->connection;
  }
  if (source->name.length > 0) peer->connectionName.setString(&source->name);
  peer->lastReceived = Clock_Milliseconds();
  if (syncPort == 0) {
    peer->syncState = 0;
    peer->syncPort = 0;
  } else if (peer->syncState == 0) {
    peer->syncState = 1;
    peer->syncPort = syncPort;
  }
  onPeerUpdated(peer);
}

void DAEMON::pingPeer(DaemonPeer* peer) {
  peer->lastPing = Clock_Milliseconds();
  if (flags & DAEMON_SEND_HOSTNAME_QUERIES) peer->send(kHostnameQuery, 12);
  if (flags & DAEMON_SEND_ORVEX_QUERIES) peer->send(kOrvexQuery, 8);
}

void DAEMON::destroyPeer(DaemonPeer* peer) {
  onPeerRemoved(peer);
  for (int32_t i = 0; i < 4; ++i) {
    for (SHAREDPORT* p = ports[i].first; p;) {
      SHAREDPORT* next = p->next;
      if (p->peer == peer) {
        setPortPeer(p, nullptr);
        p->peerState = PORT_STATE_UNKNOWN;
        if (!p->configured) {
          p->host.clear();
          p->address = 0;
          p->port = 0;
          p->remoteName.clear();
          p->peerName.clear();
          p->id = 0;
        }
        updateBinding(p);
        if (!p->present && !p->configured) destroyPort(p);
      }
      p = next;
    }
  }
  peer->unlink();
  delete peer;
}

void DAEMON::servicePeers() {
  {
    AllPortsAndPeers locks(this);
    uint32_t now = Clock_Milliseconds();
    for (DaemonPeer* peer = peers.first; peer;) {
      DaemonPeer* next = peer->next;
      uint32_t silence = now - peer->lastReceived;
      uint32_t sincePing = now - peer->lastPing;
      bool stream = peer->kind == BRIDGE_STREAM;
      bool drop = false;
      if (peer->boundPorts > 0) {
        if (silence <= 4000) {
          // heard recently
        } else if (silence > (stream ? 20000u : 7000u)) {
          drop = true;
        } else if (sincePing > 1000) {
          pingPeer(peer);
        }
      } else {
        if (stream && silence > 4000 && sincePing > 1000) pingPeer(peer);
        if (silence > (stream ? 6000u : 4000u) && !(stream && peer->connection && peer->connection->socket)) {
          drop = true;
        }
      }
      if (drop) destroyPeer(peer);
      peer = next;
    }
  }
  servicePorts(BRIDGE_FAMILY_MIDI);
  servicePorts(BRIDGE_FAMILY_KBMOUSE);
}

void DAEMON::handleDisconnect(const PacketSource* source) {
  AllPortsAndPeers locks(this);
  if (DaemonPeer* peer = findPeerBySource(source)) destroyPeer(peer);
}

void DAEMON::handleSync(const uint8_t* payload, int32_t size, const PacketSource* source, int64_t time) {
  OscReader r;
  OscReader_Init(&r, payload, size);
  const char* tags;
  int32_t tagCount;
  if (!OscReader_String(&r, &tags, &tagCount) || tagCount < 1 || tags[0] != ',') return;
  int32_t n = 0;
  while (n < 4 && 1 + n < tagCount && tags[1 + n] == 'h') ++n;
  int64_t times[4] = {};
  for (int32_t i = 0; i < n; ++i) {
    if (!OscReader_Int64(&r, &times[i])) return;  // fewer times than announced
  }
  OsMutexLock lock(peersLock);
  DaemonPeer* peer = nullptr;
  for (DaemonPeer* p = peers.first; p && !peer; p = p->next) {
    if (p->address == source->address && p->port == source->port) peer = p;
  }
  if (!peer) return;
  if (peer->isSelf) {
    peer->syncState = 4;
  } else if (n == 1) {
    int64_t answer[3] = {times[0], time, Clock_CounterMicroseconds()};
    peer->sendSync(answer, 3);
    peer->syncState = 3;
  } else if (n == 3) {
    peer->syncState = 1;
  } else if (n == 4) {
    peer->syncState = peer->syncState == 3 ? 4 : 1;
  }
}
