// Shared ports of the bridge engine: the four lists, refresh from the local
// port handlers, bindings made by the user and by peers, their states, and
// the data in both directions.
#include <cstring>

#include "bridge/daemon.h"
#include "platform/host/clock.h"
#include "platform/host/thread.h"

namespace {

bool IsSynthesiserList(int32_t list) { return list == BRIDGE_KBMOUSE_OUTPUTS; }

const char* OwnAddress(const SHAREDPORT* p) { return Bridge_PortAddress(p->family, p->direction); }

const char* OppositeAddress(const SHAREDPORT* p) { return Bridge_PortAddress(p->family, 1 - p->direction); }

// A binding the user made (or the stored setup restored) and that still
// names its far end: no remote may redirect, drop or prune it.
bool HasConfiguredBinding(const SHAREDPORT* p) { return p->configured && p->remoteName.length > 0; }

// A binding follows the address and port it was made with: a host name
// alone is anybody's to claim, and another process on the same machine is
// another peer, however either calls itself. A binding stored before
// addresses were kept has none and binds nothing until the user connects it
// again in the setup window, which records the chosen peer's address and
// port; one stored with an address but before ports were kept takes the
// port of its first peer at that address and keeps it from then on.
bool PeerAtBindingAddress(const SHAREDPORT* p, const DaemonPeer* peer) {
  if (p->address == 0 || peer->address != p->address) return false;
  return p->port == 0 || peer->port == p->port;
}

// A configured binding that can find its peer: it names the peer's port and
// the address it was made with.
bool CanBind(const SHAREDPORT* p) { return p->configured && p->remoteName.length > 0 && p->address != 0; }

// Record time on this machine's clock: record - sent + received, or 0 when
// either is missing or the result does not fit.
int64_t LocalTime(int64_t record, int64_t sent, int64_t received) {
  if (!record || !received) return 0;
  int64_t delta, result;
  if (__builtin_sub_overflow(record, sent, &delta) || __builtin_add_overflow(delta, received, &result)) return 0;
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

SHAREDPORT* DAEMON::makePort(int32_t list, const char* name, bool present) {
  if (ports[list].count >= BRIDGE_MAX_PORTS) return nullptr;
  auto* p = new SHAREDPORT(name);
  if (!p) return nullptr;
  p->family = list / 2;
  p->direction = list % 2;
  p->engine = this;
  p->present = present;
  p->serial = ++nextSerial_;
  if (!p->insert(&ports[list], false)) {
    delete p;
    return nullptr;
  }
  onPortAdded(p);
  return p;
}

void DAEMON::destroyPort(SHAREDPORT* p) {
  setPortPeer(p, nullptr);
  closeLocalPort(p);
  onPortRemoved(p);
  delete p;
}

SHAREDPORT* DAEMON::findBoundPort(int32_t list, int32_t id, const DaemonPeer* peer) {
  if (!id || !peer) return nullptr;
  for (SHAREDPORT* p = ports[list].first; p; p = p->next) {
    if (p->id == id && p->peer == peer) return p;
  }
  return nullptr;
}

SHAREDPORT* DAEMON::findPortBySerial(int32_t list, uint32_t serial) {
  for (SHAREDPORT* p = ports[list].first; p; p = p->next) {
    if (p->serial == serial) return p;
  }
  return nullptr;
}

int32_t DAEMON::peerMadePorts(int32_t list) {
  int32_t n = 0;
  for (SHAREDPORT* p = ports[list].first; p; p = p->next) {
    if (p->peerMade && !p->present && !HasConfiguredBinding(p)) ++n;
  }
  return n;
}

// Every change of a port's peer goes through here, so a peer's count of
// bound ports is exactly the number of ports that point at it.
void DAEMON::setPortPeer(SHAREDPORT* p, DaemonPeer* peer) {
  OsMutexLock lock(peersLock);
  if (p->peer == peer) return;
  if (p->peer && p->peer->boundPorts > 0) p->peer->boundPorts--;
  p->peer = peer;
  if (peer) peer->boundPorts++;
}

// A port's binding count follows from its state: a live link, or a
// configured binding waiting for its peer, keeps the local port wanted (one
// without an address waits for the user, not for a peer, and wants
// nothing). A synthesiser runs only while its live link lasts, so the keys
// it holds are released whenever that link ends.
void DAEMON::updateBinding(SHAREDPORT* p) {
  bool wanted = p->peer || (CanBind(p) && !IsSynthesiserList(p->family * 2 + p->direction));
  p->bindings = wanted ? 1 : 0;
  if (!wanted) closeLocalPort(p);
}

bool DAEMON::openLocalPort(SHAREDPORT* p) {
  if (p->localPort) return true;
  PORT_HANDLER* h = handler(p->family);
  if (!h) return false;
  p->localPort = h->openPort(p->direction, p->name());
  return p->localPort != nullptr;
}

void DAEMON::closeLocalPort(SHAREDPORT* p) {
  if (!p->localPort) return;
  if (PORT_HANDLER* h = handler(p->family)) h->closePort(p->localPort);
  p->localPort = nullptr;
}

// Ids come from one counter, so two bindings this engine makes never share
// one; only the list the caller holds is searched for a peer's id that took
// the value already (the other lists may be changing on other threads, and
// ids are looked up per list and peer).
int32_t DAEMON::newPortId(int32_t list) {
  for (;;) {
    int32_t id = ++nextPortId_;
    if (id <= 0) {
      nextPortId_ = 0;
      continue;
    }
    bool used = false;
    for (SHAREDPORT* p = ports[list].first; p && !used; p = p->next) used = p->id == id;
    if (!used) return id;
  }
}

void DAEMON::sendPortState(DaemonPeer* peer, const char* address, int32_t id, int32_t state) {
  OsMutexLock lock(peersLock);
  peer->flush();
  peer->appendPortState(address, id, state);
  peer->flush();
}

// ---------------------------------------------------------------------------
// Refresh from the local handlers

void DAEMON::scanLocalPorts(int32_t family, int32_t direction) {
  PORT_HANDLER* h = handler(family);
  if (!h) return;
  int32_t list = family * 2 + direction;
  int32_t count = 0;
  if (!h->getPortCount(direction, &count)) return;
  for (int32_t i = 0; i < count; ++i) {
    const char* portName = h->getPortName(direction, i);
    if (!portName) continue;
    cstring<256> name;
    name.set(portName);
    OsMutexLock lock(ports[list].lock);
    SHAREDPORT* p = ports[list].find(name.c_str());
    if (p) {
      p->present = true;
      if (p->peer && !p->localPort && p->bindings > 0) {
        OsMutexLock peersGuard(peersLock);
        if (openLocalPort(p)) {
          sendPortState(p->peer, OppositeAddress(p), p->id, PORT_STATE_OPEN);
          p->announcedState = PORT_STATE_OPEN;
        }
      }
    } else {
      makePort(list, name.c_str(), true);
    }
  }
  h->endEnumeration(direction);
}

void DAEMON::prunePorts(int32_t list) {
  OsMutexLock lock(ports[list].lock);
  for (SHAREDPORT* p = ports[list].first; p;) {
    SHAREDPORT* next = p->next;
    if (!p->present) {
      if (!p->peer && !HasConfiguredBinding(p)) {
        destroyPort(p);
      } else {
        // The device went away: its handle is of no use any more.
        closeLocalPort(p);
        if (p->peer && p->announcedState > PORT_STATE_CLOSED) {
          sendPortState(p->peer, OppositeAddress(p), p->id, PORT_STATE_CLOSED);
        }
        p->announcedState = PORT_STATE_CLOSED;
      }
    }
    p = next;
  }
}

static void RefreshFamily(DAEMON* d, int32_t family) {
  for (int32_t direction = 0; direction < 2; ++direction) {
    SHAREDPORTLIST& l = d->ports[family * 2 + direction];
    OsMutexLock lock(l.lock);
    // Ports a peer made are not local: only a scan finds local ports.
    for (SHAREDPORT* p = l.first; p; p = p->next) p->present = false;
  }
}

void DAEMON::refreshMidiPorts() {
  RefreshFamily(this, BRIDGE_FAMILY_MIDI);
  scanLocalPorts(BRIDGE_FAMILY_MIDI, PORT_INPUT);
  scanLocalPorts(BRIDGE_FAMILY_MIDI, PORT_OUTPUT);
  prunePorts(BRIDGE_MIDI_INPUTS);
  prunePorts(BRIDGE_MIDI_OUTPUTS);
}

void DAEMON::refreshKbMousePorts() {
  RefreshFamily(this, BRIDGE_FAMILY_KBMOUSE);
  scanLocalPorts(BRIDGE_FAMILY_KBMOUSE, PORT_INPUT);
  scanLocalPorts(BRIDGE_FAMILY_KBMOUSE, PORT_OUTPUT);
  prunePorts(BRIDGE_KBMOUSE_INPUTS);
  prunePorts(BRIDGE_KBMOUSE_OUTPUTS);
}

// ---------------------------------------------------------------------------
// Bindings

DaemonPeer* DAEMON::findBindablePeer(SHAREDPORT* port) {
  OsMutexLock lock(peersLock);
  bool byConnection = port->kind == BRIDGE_STREAM && port->peerName.length > 0;
  for (DaemonPeer* peer = peers.first; peer; peer = peer->next) {
    bool match = byConnection ? peer->connectionName.compare(port->peerName) == 0
                              : peer->hostName.compare(port->host) == 0;
    if (!match || !PeerAtBindingAddress(port, peer)) continue;
    return peer;
  }
  return nullptr;
}

void DAEMON::bindToPeer(SHAREDPORT* p, DaemonPeer* peer) {
  OsMutexLock lock(peersLock);
  p->address = peer->address;
  p->port = peer->port;
  setPortPeer(p, peer);
  peer->flush();
  if (flags & DAEMON_ANSWER_HOSTNAME) peer->writeHostnameReply();
  if (flags & DAEMON_ANSWER_ORVEX) peer->writeOrvexReply();
  peer->appendBind(OwnAddress(p), p->id, p->name(), p->remoteName.c_str());
  peer->flush();
  p->lastBind = Clock_Milliseconds();
  updateBinding(p);
}

void DAEMON::servicePorts(int32_t family) {
  if (family < 0 || family > 1) return;
  for (int32_t direction = 0; direction < 2; ++direction) {
    int32_t list = family * 2 + direction;
    OsMutexLock lock(ports[list].lock);
    for (SHAREDPORT* p = ports[list].first; p; p = p->next) {
      OsMutexLock peersGuard(peersLock);
      uint32_t now = Clock_Milliseconds();
      if (DaemonPeer* peer = p->peer) {
        uint32_t limit = p->peerState == PORT_STATE_CLOSED ? 10000u : p->peerState == PORT_STATE_OPEN ? 20000u : 0u;
        bool query = p->peerState == PORT_STATE_CLOSED || (p->peerState == PORT_STATE_OPEN && p->configured);
        if (query && now - p->lastQuery > limit) {
          peer->flush();
          peer->appendStateQuery(OwnAddress(p), p->id);
          peer->flush();
          peer->lastPing = now;
          p->lastQuery = now;
        } else if (p->peerState == PORT_STATE_UNKNOWN && p->configured && p->lastBind != 0 &&
                   now - p->lastBind > 5000) {
          peer->flush();
          peer->appendBind(OwnAddress(p), p->id, p->name(), p->remoteName.c_str());
          peer->flush();
          peer->lastPing = now;
          p->lastBind = now;
        }
      } else if (CanBind(p) && p->host.length > 0) {
        if (DaemonPeer* found = findBindablePeer(p)) {
          bindToPeer(p, found);
          if (!p->localPort && p->present) openLocalPort(p);
        } else if (lastDiscoveryTime == 0 || now - lastDiscoveryTime > 1000) {
          lastDiscoveryTime = now ? now : 1;
          broadcastDiscovery();
        }
      }
    }
  }
}

int32_t DAEMON::setPortConnection(const char* name, int32_t family, int32_t direction, const char* host,
                                  uint32_t address, int32_t port, const char* remoteName, int32_t kind,
                                  const char* peerName) {
  if (family < 0 || family > 1 || direction < 0 || direction > 1 || !name) return 0;
  int32_t list = family * 2 + direction;
  OsMutexLock lock(ports[list].lock);
  SHAREDPORT* p = ports[list].find(name);
  if (!p) return 0;
  {
    OsMutexLock peersGuard(peersLock);
    if (p->peer && p->remoteName.length > 0) {
      p->peer->flush();
      p->peer->appendBind(OwnAddress(p), p->id, "", p->remoteName.c_str());
      p->peer->flush();
    }
    setPortPeer(p, nullptr);
  }
  p->host.set(host ? host : "");
  p->address = address;
  p->port = port;
  p->remoteName.set(remoteName ? remoteName : "");
  p->kind = kind == BRIDGE_STREAM ? BRIDGE_STREAM : BRIDGE_DATAGRAM;
  p->peerName.set(peerName ? peerName : "");
  p->id = newPortId(list);
  p->peerState = PORT_STATE_UNKNOWN;
  if (remoteName) {
    p->configured = true;
    p->peerMade = false;
    if (DaemonPeer* peer = findBindablePeer(p)) bindToPeer(p, peer);
    updateBinding(p);
    if (p->bindings > 0 && !p->localPort && p->present) openLocalPort(p);
  } else {
    updateBinding(p);
  }
  return 1;
}

SHAREDPORT* DAEMON::restoreConfiguredPort(int32_t list, const char* name, const char* host, uint32_t address,
                                          int32_t port, const char* remoteName, int32_t id) {
  if (list < 0 || list > 3 || !name || !name[0]) return nullptr;
  OsMutexLock lock(ports[list].lock);
  SHAREDPORT* p = ports[list].find(name);
  if (!p) {
    if (!remoteName || !remoteName[0]) return nullptr;
    p = makePort(list, name, true);
    if (!p) return nullptr;
  }
  setPortPeer(p, nullptr);
  p->host.set(host ? host : "");
  p->address = address;
  p->port = address != 0 && port > 0 && port <= 65535 ? port : 0;
  p->remoteName.set(remoteName ? remoteName : "");
  p->kind = BRIDGE_DATAGRAM;
  p->peerName.set("");
  p->id = id;
  p->peerState = PORT_STATE_UNKNOWN;
  p->configured = true;
  p->peerMade = false;
  updateBinding(p);
  if (p->bindings > 0 && !p->localPort && p->present) openLocalPort(p);
  return p;
}

void DAEMON::bindSharedPort(int32_t list, int32_t id, const char* senderPort, const char* localName,
                            const PacketSource* source) {
  // Id 0 names no binding: data is found by a non-zero id.
  if (id == 0 && senderPort[0]) return;
  OsMutexLock lock(ports[list].lock);
  OsMutexLock peersGuard(peersLock);
  DaemonPeer* sender = findPeerBySource(source);
  if (!sender) return;
  bool synthesiser = IsSynthesiserList(list);
  SHAREDPORT* p = ports[list].find(localName);
  if (!p) {
    uint32_t createFlag = list / 2 == BRIDGE_FAMILY_MIDI ? DAEMON_CREATE_MIDI_PORTS : DAEMON_CREATE_KBMOUSE_PORTS;
    if (!senderPort[0] || synthesiser || !(flags & createFlag) ||
        peerMadePorts(list) >= BRIDGE_MAX_PEER_MADE_PORTS) {
      if (synthesiser && senderPort[0]) {
        sender->appendPortState(Bridge_PortAddress(list / 2, 1 - list % 2), id, PORT_STATE_UNKNOWN);
        sender->flush();
      }
      return;
    }
    p = makePort(list, localName, false);
    if (!p) return;
    p->peerMade = true;
  }
  if (senderPort[0]) {
    if (synthesiser || HasConfiguredBinding(p)) {
      // Only the user's binding: same host, same remote port and the address
      // it was made with. The peer may renew the id.
      bool allowed = p->configured && p->host.compare(sender->hostName) == 0 &&
                     p->remoteName.compareText(senderPort) == 0 && PeerAtBindingAddress(p, sender);
      if (!allowed) {
        sender->flush();
        sender->appendPortState(OppositeAddress(p), id, PORT_STATE_UNKNOWN);
        sender->flush();
        return;
      }
      // A binding stored without its port keeps the one it is first bound
      // at.
      p->port = sender->port;
      setPortPeer(p, sender);
      p->id = id;
    } else if (p->peer != sender || p->id != id || p->remoteName.compareText(senderPort) != 0) {
      if (p->peer && p->remoteName.length > 0) {
        DaemonPeer* old = p->peer;
        old->appendBind(OwnAddress(p), p->id, "", p->remoteName.c_str());
        old->flush();
      }
      p->host.setString(&sender->hostName);
      p->address = sender->address;
      p->port = sender->port;
      p->kind = sender->kind;
      p->peerName.setString(&sender->connectionName);
      p->remoteName.set(senderPort);
      p->id = id;
      setPortPeer(p, sender);
    }
    p->lastBind = Clock_Milliseconds();
    p->peerState = PORT_STATE_OPEN;
    updateBinding(p);
    if (p->localPort || (p->present && openLocalPort(p))) {
      sendPortState(sender, OppositeAddress(p), id, PORT_STATE_OPEN);
      p->announcedState = PORT_STATE_OPEN;
    }
    return;
  }
  // An unbind: only from the bound peer, for its id.
  if (id != p->id || sender != p->peer) return;
  if (!HasConfiguredBinding(p)) {
    p->host.clear();
    p->address = 0;
    p->port = 0;
    p->remoteName.clear();
    p->peerName.clear();
    p->kind = BRIDGE_DATAGRAM;
    p->configured = false;
    p->id = 0;
  }
  // A configured binding loses its live link only.
  setPortPeer(p, nullptr);
  p->peerState = PORT_STATE_UNKNOWN;
  p->announcedState = PORT_STATE_UNKNOWN;
  updateBinding(p);
}

void DAEMON::setPeerPortState(int32_t list, int32_t id, int32_t state, const PacketSource* source) {
  if (state < PORT_STATE_UNKNOWN || state > PORT_STATE_OPEN) return;
  OsMutexLock lock(ports[list].lock);
  OsMutexLock peersGuard(peersLock);
  if (SHAREDPORT* p = findBoundPort(list, id, findPeerBySource(source))) p->peerState = state;
}

void DAEMON::answerStateQuery(int32_t list, const char* address, int32_t id, const PacketSource* source) {
  OsMutexLock lock(ports[list].lock);
  OsMutexLock peersGuard(peersLock);
  DaemonPeer* sender = findPeerBySource(source);
  if (!sender) return;
  SHAREDPORT* p = findBoundPort(list, id, sender);
  int32_t state = !p ? PORT_STATE_UNKNOWN : p->localPort ? PORT_STATE_OPEN : PORT_STATE_CLOSED;
  sendPortState(sender, address, id, state);
}

void DAEMON::answerPortListRequest(int32_t list, const char* address) {
  {
    PacketSource s;
    s.kind = replyContext.kind;
    s.address = replyContext.address;
    s.port = replyContext.port;
    s.connection = replyContext.connection;
    if (!findPeerBySource(&s) && !allowNonPeerAnswer()) return;
  }
  uint8_t message[BRIDGE_DATAGRAM_SIZE];
  // One element of a bundle: the bundle header and the element's size word
  // come first.
  const int32_t limit = BRIDGE_DATAGRAM_SIZE - 16 - 4;
  OsMutexLock lock(ports[list].lock);
  const SHAREDPORT* names[254];
  int32_t count = 0;
  int32_t namesSize = 0;
  for (SHAREDPORT* p = ports[list].first; p && count < 254; p = p->next) {
    if (!p->present) continue;
    int32_t size = Osc_PaddedSize(p->key.length);
    // Whole names only: stop at the first that would not fit.
    if (12 + Osc_PaddedSize(count + 2) + namesSize + size > limit) break;
    names[count++] = p;
    namesSize += size;
  }
  OscWriter w;
  OscWriter_Init(&w, message, limit);
  OscWriter_String(&w, address);
  OscWriter_StringN(&w, portListTags, count + 1);
  for (int32_t i = 0; i < count; ++i) OscWriter_String(&w, names[i]->name());
  if (!w.failed) replyContext.appendMessage(message, w.length);
}

void DAEMON::dispatchPortList(int32_t family, int32_t direction, const char* t, int32_t n, OscReader* args,
                              const PacketSource* source) {
  OsMutexLock peersGuard(peersLock);
  DaemonPeer* peer = findPeerBySource(source);
  if (!peer) return;
  if (n < 1 || t[0] != ',') return;
  onRemotePortListBegin(peer, family, direction);
  for (int32_t i = 1; i < n && t[i] == 's'; ++i) {
    const char* name;
    int32_t length;
    if (!OscReader_String(args, &name, &length)) break;
    cstring<256> text;
    text.setN(name, length < 255 ? length : 255);
    onRemotePortName(peer, text.c_str(), family, direction);
  }
  onRemotePortListEnd(peer, family, direction);
}

// ---------------------------------------------------------------------------
// Data

void DAEMON::answerUnknownData(int32_t family, int32_t id, const PacketSource* source) {
  if (!findPeerBySource(source) && !allowNonPeerAnswer()) return;
  replyContext.flush();
  replyContext.appendPortState(Bridge_PortAddress(family, PORT_INPUT), id, PORT_STATE_UNKNOWN);
  replyContext.flush();
}

void DAEMON::forward(int32_t family, const uint8_t* message, int32_t length, bool timed, const PacketSource* source,
                     int64_t time) {
  OscReader r;
  OscReader_Init(&r, message + 12, length - 12);
  const char* tags;
  int32_t n;
  int32_t id;
  int64_t sent = 0;
  const uint8_t* blob;
  int32_t size;
  if (!OscReader_String(&r, &tags, &n) || !OscReader_Int(&r, &id)) return;
  if (timed && !OscReader_Int64(&r, &sent)) return;
  if (!OscReader_Blob(&r, &blob, &size)) return;
  int32_t list = family * 2 + PORT_OUTPUT;
  {
    OsMutexLock lock(ports[list].lock);
    OsMutexLock peersGuard(peersLock);
    DaemonPeer* sender = findPeerBySource(source);
    SHAREDPORT* p = findBoundPort(list, id, sender);
    if (p) {
      PORT_HANDLER* h = handler(family);
      if (!h || (!p->localPort && !openLocalPort(p))) return;
      if (!timed) {
        h->send(p->localPort, blob, size, 0);
        return;
      }
      int32_t at = 0;
      while (size - at > 12) {
        uint64_t high = Osc_ReadU32(blob + at);
        int64_t recordTime = int64_t((high << 32) | Osc_ReadU32(blob + at + 4));
        uint32_t recordLength = Osc_ReadU32(blob + at + 8);
        at += 12;
        if (recordLength > uint32_t(size - at)) break;
        int64_t t = sender->isSelf ? recordTime : LocalTime(recordTime, sent, time);
        h->send(p->localPort, blob + at, int32_t(recordLength), t);
        at += int32_t(recordLength);
      }
      return;
    }
  }
  answerUnknownData(family, id, source);
}

void DAEMON::dropPortInput(SHAREDPORT* p) {
  PORT_HANDLER* h = handler(p->family);
  uint8_t* scratch = forwardBuffers[p->family] + BRIDGE_DATAGRAM_SIZE;
  int64_t t;
  for (int32_t guard = 0; guard < 65536 && h->receive(p->localPort, scratch, 1024, &t) > 0; ++guard) {
  }
}

void DAEMON::forwardPortInput(int32_t family) {
  if (family < 0 || family > 1) return;
  PORT_HANDLER* h = handler(family);
  if (!h) return;
  int32_t list = family * 2 + PORT_INPUT;
  uint8_t* out = forwardBuffers[family];
  uint8_t* piece = out + BRIDGE_DATAGRAM_SIZE;
  // One byte more than a piece may hold: a MIDI message that fills it was
  // longer than the buffer, and is dropped rather than sent cut.
  const int32_t readCapacity = family == BRIDGE_FAMILY_MIDI ? 1024 + 1 : 1024;
  OsMutexLock lock(ports[list].lock);
  for (SHAREDPORT* p = ports[list].first; p; p = p->next) {
    if (!p->localPort) continue;
    OsMutexLock peersGuard(peersLock);
    DaemonPeer* peer = p->peer;
    if (!peer || p->peerState != PORT_STATE_OPEN) {
      // Nothing may wait to be replayed as stale input once the binding
      // comes up.
      dropPortInput(p);
      continue;
    }
    bool timedForm = peer->isSelf || peer->syncState > 0;
    const int32_t header = timedForm ? 12 + 8 + 4 + 8 + 4 : 12 + 4 + 4 + 4;
    const int32_t room = BRIDGE_DATAGRAM_SIZE - header;
    int32_t gathered = 0;
    for (;;) {
      int64_t t = 0;
      int32_t got = h->receive(p->localPort, piece, readCapacity, &t);
      if (got > 1024) continue;  // longer than the buffer: dropped whole
      int32_t need = got + (timedForm ? 12 : 0);
      if (got <= 0 && gathered == 0) break;
      if (gathered > 0 && (got <= 0 || gathered + need > room)) {
        OscWriter w;
        OscWriter_Init(&w, out, BRIDGE_DATAGRAM_SIZE);
        OscWriter_String(&w, Bridge_PortAddress(family, PORT_OUTPUT));
        OscWriter_String(&w, timedForm ? ",ihb" : ",ib");
        OscWriter_Int(&w, p->id);
        if (timedForm) OscWriter_Int64(&w, Clock_CounterMicroseconds());
        OscWriter_Int(&w, gathered);
        int32_t padded = (gathered + 3) & ~3;
        std::memset(out + header + gathered, 0, size_t(padded - gathered));
        peer->send(out, header + padded);
        gathered = 0;
        if (got <= 0) break;
      }
      if (timedForm) {
        Osc_WriteU32(out + header + gathered, uint32_t(uint64_t(t) >> 32));
        Osc_WriteU32(out + header + gathered + 4, uint32_t(uint64_t(t)));
        Osc_WriteU32(out + header + gathered + 8, uint32_t(got));
        gathered += 12;
      }
      std::memcpy(out + header + gathered, piece, size_t(got));
      gathered += got;
    }
  }
}

void DAEMON::requestRemotePorts(int32_t family, int32_t direction) {
  const char* address = Bridge_PortAddress(family, direction);
  if (!address[0]) return;
  uint8_t message[12] = {};
  std::memcpy(message, address, std::strlen(address));
  sendDatagram(0xFFFFFFFFu, BRIDGE_UDP_PORT, message, 12);
  sendDatagram(0x7F000001u, BRIDGE_UDP_PORT, message, 12);
  OsMutexLock lock(streamsLock);
  sendToStreams(message, 12);
}
