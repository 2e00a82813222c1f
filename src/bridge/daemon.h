// The network bridge engine (`DAEMON`): one datagram socket on UDP 8001,
// optional stream connections, the peers that answered discovery, and four
// lists of shared local ports (MIDI inputs, MIDI outputs, keyboard-mouse
// inputs, keyboard-mouse outputs) bound to ports of peers.
//
// Who may do what:
//   - data reaches only a local output bound to its sender: the binding is
//     found by its non-zero id and its peer, and the sender must be that
//     peer (same address and port, or same stream connection);
//   - a configured binding is bound only to a peer of its host and remote
//     port name at the address and port it was made with, whatever host
//     name another address or port announces; a peer may renew its id and
//     nothing else; one stored without an address binds nothing until the
//     user connects it again;
//   - a keyboard-mouse output (input synthesis on this desktop) is bound
//     only through such a binding;
//   - a configured binding is never redirected, dropped or pruned by a
//     remote: an unbind from its peer ends the live link only;
//   - a reply is the engine's own ("self") only when it comes from a local
//     address;
//   - answers to senders that are not peers are limited to 50 a second, and
//     peers make at most 32 ports per list.
//
// Lock order: `dispatchLock`; the port-list locks in list order; `peersLock`;
// `streamsLock`. Callers outside the engine hold none of them.
#pragma once

#include <atomic>
#include <cstdint>

#include "bridge/port_handler.h"
#include "osc/osc.h"
#include "platform/lists.h"
#include "platform/strings.h"

struct NETSOCKET;
struct OSHANDLE;
class DAEMON;

constexpr int32_t BRIDGE_UDP_PORT = 8001;
constexpr int32_t BRIDGE_TCP_PORT = 9000;
constexpr int32_t BRIDGE_DATAGRAM_SIZE = 1472;
constexpr int32_t BRIDGE_STREAM_PACKET_MAX = 524288;
constexpr int32_t BRIDGE_MAX_PEERS = 256;
constexpr int32_t BRIDGE_MAX_PORTS = 256;
constexpr int32_t BRIDGE_MAX_PEER_MADE_PORTS = 32;
constexpr int32_t BRIDGE_CONNECTIONS = 8;
constexpr int32_t BRIDGE_NON_PEER_ANSWERS_PER_SECOND = 50;
// Where a device attached over USB answers on its USB network link.
constexpr uint32_t BRIDGE_USB_LINK_ADDRESS = 0xC0A83701u;  // 192.168.55.1

// Start flags.
constexpr uint32_t DAEMON_SEND_HOSTNAME_QUERIES = 0x1;
constexpr uint32_t DAEMON_SEND_ORVEX_QUERIES = 0x2;
constexpr uint32_t DAEMON_ANSWER_HOSTNAME = 0x4;
constexpr uint32_t DAEMON_ANSWER_ORVEX = 0x8;
constexpr uint32_t DAEMON_MIDI_PORTS = 0x10;
constexpr uint32_t DAEMON_CREATE_MIDI_PORTS = 0x20;
constexpr uint32_t DAEMON_KBMOUSE_PORTS = 0x40;
constexpr uint32_t DAEMON_CREATE_KBMOUSE_PORTS = 0x80;
constexpr uint32_t DAEMON_BIND_UDP = 0x100;
constexpr uint32_t DAEMON_LISTEN_TCP = 0x400;
constexpr uint32_t DAEMON_BLOCKING_UDP = 0x800;
constexpr uint32_t DAEMON_USB_CHANNEL = 0x1000;
constexpr uint32_t DAEMON_BLOCKING_STREAMS = 0x2000;
// What each program starts the engine with.
constexpr uint32_t DAEMON_EDITOR_FLAGS = 0x2;
constexpr uint32_t DAEMON_DAEMON_FLAGS = 0xBF6;

constexpr int32_t BRIDGE_FAMILY_MIDI = 0;
constexpr int32_t BRIDGE_FAMILY_KBMOUSE = 1;

// Port-list indexes: family * 2 + direction.
constexpr int32_t BRIDGE_MIDI_INPUTS = 0;
constexpr int32_t BRIDGE_MIDI_OUTPUTS = 1;
constexpr int32_t BRIDGE_KBMOUSE_INPUTS = 2;
constexpr int32_t BRIDGE_KBMOUSE_OUTPUTS = 3;

// Port states.
constexpr int32_t PORT_STATE_UNKNOWN = 0;
constexpr int32_t PORT_STATE_CLOSED = 1;
constexpr int32_t PORT_STATE_OPEN = 2;

// Peer and source kinds.
constexpr int32_t BRIDGE_DATAGRAM = 1;
constexpr int32_t BRIDGE_STREAM = 2;

// The four port addresses, by family and direction.
const char* Bridge_PortAddress(int32_t family, int32_t direction);

class DaemonConnectionList;
struct DaemonConnection : element<DaemonConnectionList, DaemonConnection> {
  NETSOCKET* socket = nullptr;
  uint32_t address = 0;
  int32_t port = 0;
  cstring<128> name;
  int32_t lengthRead = 0;
  uint8_t lengthWord[4] = {};
  int32_t payloadRead = 0;
  uint8_t* payload = nullptr;  // BRIDGE_STREAM_PACKET_MAX bytes
  int32_t payloadLength = 0;
};
class DaemonConnectionList : public list<DaemonConnectionList, DaemonConnection> {};

struct PacketSource {
  int32_t kind = BRIDGE_DATAGRAM;
  uint32_t address = 0;
  int32_t port = 0;
  DaemonConnection* connection = nullptr;
  cstring<128> name;
};

class DaemonPeerList;
struct DaemonPeer : element<DaemonPeerList, DaemonPeer> {
  DAEMON* engine = nullptr;  // the engine the peer belongs to
  cstring<256> hostName;
  cstring<128> connectionName;
  int32_t kind = BRIDGE_DATAGRAM;
  uint32_t address = 0;
  int32_t port = 0;
  DaemonConnection* connection = nullptr;
  uint32_t lastReceived = 0;
  uint32_t lastPing = 0;
  int32_t version = 0;
  int32_t value2 = 0;
  int32_t boundPorts = 0;
  uint32_t treeItems[2] = {};
  bool isSelf = false;
  int32_t syncState = 0;
  int32_t syncPort = 0;
  int32_t bundleCapacity = BRIDGE_DATAGRAM_SIZE;
  int32_t bundleLength = 16;
  uint8_t bundle[BRIDGE_DATAGRAM_SIZE] = {};
  cstring<256> replyName;
  uint32_t serial = 0;  // the view's name for this peer

  // Sends the pending bundle when it holds more than its header, then
  // starts a new one.
  void flush();
  // A datagram to address:port, or the length word and the bytes on the
  // stream connection (a failed stream write detaches the connection).
  void send(const uint8_t* bytes, int32_t length);
  void writeHostnameReply();
  void writeOrvexReply();
  void appendPortState(const char* address, int32_t id, int32_t state);
  void appendStateQuery(const char* address, int32_t id);
  void appendBind(const char* address, int32_t id, const char* senderPort, const char* receiverPort);
  void sendSync(const int64_t* times, int32_t n);

  // Appends one message to the pending bundle, flushing first when it would
  // not fit; a message that can never fit is dropped.
  void appendMessage(const uint8_t* message, int32_t length);
  void resetBundle();
};
class DaemonPeerList : public list<DaemonPeerList, DaemonPeer> {};

class SHAREDPORTLIST;
struct SHAREDPORT : bs_cstring<256, SHAREDPORTLIST, SHAREDPORT> {
  explicit SHAREDPORT(const char* portName) : bs_cstring(portName) {}
  const char* name() const { return key.c_str(); }

  int32_t family = BRIDGE_FAMILY_MIDI;
  DAEMON* engine = nullptr;  // the engine the port belongs to
  void* localPort = nullptr;
  uint32_t listRow = 0;
  uint32_t treeItem = 0;
  bool present = false;
  int32_t bindings = 0;  // 1 while a binding keeps the local port open
  int32_t direction = PORT_INPUT;
  cstring<256> host;
  uint32_t address = 0;
  int32_t port = 0;
  DaemonPeer* peer = nullptr;
  cstring<128> peerName;
  int32_t kind = BRIDGE_DATAGRAM;
  cstring<256> remoteName;
  int32_t id = 0;
  int32_t peerState = PORT_STATE_UNKNOWN;
  int32_t announcedState = PORT_STATE_OPEN;
  uint32_t lastQuery = 0;
  uint32_t lastBind = 0;
  bool configured = false;
  bool peerMade = false;  // made by a peer's bind request
  uint32_t serial = 0;    // the view's name for this port
};
class SHAREDPORTLIST : public bs_list<SHAREDPORTLIST, SHAREDPORT> {
 public:
  OSHANDLE* lock = nullptr;
};

// Where the engine's datagrams go instead of its socket (tests).
struct DaemonTransport {
  int32_t (*sendTo)(void* user, uint32_t address, int32_t port, const uint8_t* bytes, int32_t length) = nullptr;
  void* user = nullptr;
};

class DAEMON {
 public:
  DAEMON();
  virtual ~DAEMON();
  DAEMON(const DAEMON&) = delete;
  DAEMON& operator=(const DAEMON&) = delete;

  // The local port handlers (MIDI family, keyboard-mouse family); null
  // leaves that family without local ports. Set before start.
  void setHandlers(PORT_HANDLER* midi, PORT_HANDLER* kbmouse);
  // Tests replace the transport, the host name and the local addresses
  // (bridge/daemon_testing.h).
  friend void Daemon_SetTransport(DAEMON* engine, const DaemonTransport* transport);
  friend void Daemon_SetHostName(DAEMON* engine, const char* name);
  friend void Daemon_SetLocalAddresses(DAEMON* engine, const uint32_t* addresses, int32_t count);
  friend int32_t Daemon_LocalPort(DAEMON* engine);

  // 1 when the engine runs, 0 with the last-error text (the engine is then
  // stopped again).
  int32_t start(uint32_t startFlags);
  // Destroys the shared ports (with keepConfigured, only those the user did
  // not configure; the others lose their live link), says "/disconnect" to
  // the peers and destroys them, and closes every socket. May be called
  // again. 1 when the engine is stopped: nothing of it is left to receive
  // or send.
  int32_t stop(bool keepConfigured);
  void poll(int32_t what);
  void receiveLoop();
  void receivePacket(const uint8_t* bytes, int32_t length, const PacketSource* source, int64_t time);
  void dispatchMessage(const uint8_t* bytes, int32_t length, const PacketSource* source, int64_t time);
  // Whether the main connection has a socket.
  bool hasMainConnection();

  // Peers and discovery.
  void broadcastDiscovery();
  void servicePeers();
  DaemonPeer* findPeerBySource(const PacketSource* source);
  void handleDiscoveryReply(const uint8_t* payload, int32_t size, const PacketSource* source);

  // Shared ports.
  void refreshMidiPorts();
  void refreshKbMousePorts();
  void servicePorts(int32_t family);
  // The user's connect (remote name given) or disconnect (null) of a port:
  // a connect binds the peer of that host at that address and port only,
  // now or when it answers; 1 when the shared port exists, else 0.
  int32_t setPortConnection(const char* name, int32_t family, int32_t direction, const char* host,
                            uint32_t address, int32_t port, const char* remoteName, int32_t kind,
                            const char* peerName);
  void requestRemotePorts(int32_t family, int32_t direction);
  void forwardPortInput(int32_t family);
  // Restores a binding the user configured (stored settings): the port
  // named `name` in the list (made as present when missing, the remote name
  // is not empty and the list has room) gets the host, the address and
  // port the binding was made with (address 0: none is known, and the
  // binding waits until the user connects it again; port 0: the port of its
  // first peer at that address is kept), the remote port name and the id,
  // becomes configured, and its local port is opened when the binding wants
  // it. Null when there is no such port and none is made.
  SHAREDPORT* restoreConfiguredPort(int32_t list, const char* name, const char* host, uint32_t address,
                                    int32_t port, const char* remoteName, int32_t id);

  // Notification hooks; they do nothing here.
  virtual void onPortAdded(SHAREDPORT* port);
  virtual void onPortRemoved(SHAREDPORT* port);
  virtual void onPeerAdded(DaemonPeer* peer);
  virtual void onPeerUpdated(DaemonPeer* peer);
  virtual void onPeerRemoved(DaemonPeer* peer);
  virtual void onRemotePortListBegin(DaemonPeer* peer, int32_t family, int32_t direction);
  virtual void onRemotePortName(DaemonPeer* peer, const char* name, int32_t family, int32_t direction);
  virtual void onRemotePortListEnd(DaemonPeer* peer, int32_t family, int32_t direction);
  virtual void createTreeRoots(void* tree);
  virtual void refreshLocalPortTree();
  virtual void detachLocalPortTree();
  virtual void refreshPeers();
  virtual void clearPeerTrees();
  virtual void refreshPortList();
  virtual void clearPortList();

  uint32_t flags = 0;
  int32_t replyValue1 = 0;
  int32_t replyValue2 = 0;
  NETSOCKET* socket = nullptr;
  NETSOCKET* listener = nullptr;
  DaemonConnectionList freeConnections;
  DaemonConnectionList activeConnections;
  DaemonConnection mainConnection;
  uint32_t usbCheckTime = 0;
  DaemonPeer replyContext;
  uint8_t receiveBuffer[BRIDGE_DATAGRAM_SIZE] = {};
  uint8_t forwardBuffers[2][BRIDGE_DATAGRAM_SIZE + 1024] = {};
  uint32_t lastDiscoveryTime = 0;
  char portListTags[256] = {};
  DaemonPeerList peers;
  OSHANDLE* peersLock = nullptr;
  SHAREDPORTLIST ports[4];
  OSHANDLE* dispatchLock = nullptr;
  OSHANDLE* streamsLock = nullptr;

  // The port of a list by its id and bound peer (the id must be non-zero).
  SHAREDPORT* findBoundPort(int32_t list, int32_t id, const DaemonPeer* peer);
  // The port of any list by its view serial, with its list lock held by the
  // caller.
  SHAREDPORT* findPortBySerial(int32_t list, uint32_t serial);
  DaemonPeer* findPeerBySerial(uint32_t serial);
  PORT_HANDLER* handler(int32_t family) const { return family == BRIDGE_FAMILY_MIDI ? midi_ : kbmouse_; }
  // Ports made by peers in a list (not present, no configured binding).
  int32_t peerMadePorts(int32_t list);
  const char* hostName() const { return hostName_.c_str(); }

 private:
  friend struct DaemonPeer;
  void sendDatagram(uint32_t address, int32_t port, const uint8_t* bytes, int32_t length);
  void sendToStreams(const uint8_t* bytes, int32_t length);
  bool isLocalAddress(uint32_t address) const;
  bool allowNonPeerAnswer();
  void destroyPeer(DaemonPeer* peer);
  void pingPeer(DaemonPeer* peer);
  DaemonPeer* makePeer(const char* name, const PacketSource* source, bool isSelf);
  bool isConfiguredHost(const char* name);
  void handleSync(const uint8_t* payload, int32_t size, const PacketSource* source, int64_t time);
  void handleDisconnect(const PacketSource* source);
  void dispatchPortMessage(int32_t family, int32_t direction, const uint8_t* message, int32_t length,
                           const PacketSource* source, int64_t time);
  void answerQuery(const char* address);

  // Shared-port internals (daemon_ports.cpp).
  SHAREDPORT* makePort(int32_t list, const char* name, bool present);
  void destroyPort(SHAREDPORT* port);
  void setPortPeer(SHAREDPORT* port, DaemonPeer* peer);
  void updateBinding(SHAREDPORT* port);
  bool openLocalPort(SHAREDPORT* port);
  void closeLocalPort(SHAREDPORT* port);
  void bindToPeer(SHAREDPORT* port, DaemonPeer* peer);
  DaemonPeer* findBindablePeer(SHAREDPORT* port);
  void scanLocalPorts(int32_t family, int32_t direction);
  void prunePorts(int32_t list);
  void sendPortState(DaemonPeer* peer, const char* address, int32_t id, int32_t state);
  void bindSharedPort(int32_t list, int32_t id, const char* senderPort, const char* localName,
                      const PacketSource* source);
  void setPeerPortState(int32_t list, int32_t id, int32_t state, const PacketSource* source);
  void answerStateQuery(int32_t list, const char* address, int32_t id, const PacketSource* source);
  void answerPortListRequest(int32_t list, const char* address);
  void dispatchPortList(int32_t family, int32_t direction, const char* tags, int32_t tagCount, OscReader* args,
                        const PacketSource* source);
  void forward(int32_t family, const uint8_t* message, int32_t length, bool timed,
               const PacketSource* source, int64_t time);
  void answerUnknownData(int32_t family, int32_t id, const PacketSource* source);
  int32_t newPortId(int32_t list);
  void dropPortInput(SHAREDPORT* port);

  // Streams.
  void serviceStreams();
  void serviceUsb();
  void readConnection(DaemonConnection* connection);
  void closeConnection(DaemonConnection* connection);

  PORT_HANDLER* midi_ = nullptr;
  PORT_HANDLER* kbmouse_ = nullptr;
  DaemonTransport transport_{};
  cstring<256> hostName_;
  bool hostNameSet_ = false;
  uint32_t localAddresses_[16] = {};
  int32_t localAddressCount_ = 0;
  bool localAddressesSet_ = false;
  OSHANDLE* socketLock_ = nullptr;   // guards `socket` against the receive thread
  NETSOCKET* retiredSocket_ = nullptr;
  int32_t receivers_ = 0;
  uint32_t answerWindow_ = 0;
  int32_t answersInWindow_ = 0;
  std::atomic<uint32_t> nextSerial_{0};
  std::atomic<int32_t> nextPortId_{0};
  bool started_ = false;
};
