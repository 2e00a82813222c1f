// Sockets and network interfaces.
//
// Every byte either program sends or receives goes through the one NETWORK
// object (`Network`) and its socket records (NETSOCKET). Addresses cross this
// interface as IPv4 numbers in host byte order (first number in the most
// significant byte), ports as plain integers.
//
// Socket rules of this platform:
//   - sockets are non-blocking unless a caller switches them (option 1);
//   - sends never raise SIGPIPE (MSG_NOSIGNAL);
//   - a datagram larger than the receive buffer is dropped, never delivered
//     cut short (detected with MSG_TRUNC), and counted (see takeTooLong);
//   - a UDP socket counts the datagrams the system dropped because its
//     receive queue was full (SO_RXQ_OVFL, see takeDropped);
//   - closing a socket shuts it down first, so a thread blocked in a receive
//     on it wakes up (recvFrom answers 0, recv -1);
//   - UDP sockets may broadcast and never share their port (no
//     SO_REUSEADDR), so a second bind of the same port fails;
//   - a TCP socket lingers 10 s on close and has a send time-out of 10 ms.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/strings.h"

// Socket kinds.
constexpr int32_t NETSOCKET_UDP = 0;
constexpr int32_t NETSOCKET_TCP = 1;
constexpr int32_t NETSOCKET_SERVICE = 2;  // service-discovery placeholder, no system socket

// NETSOCKET::flags
constexpr uint32_t NETSOCKET_FLAG_BLOCKING = 1;

// NETWORK::setOption options.
constexpr int32_t NETWORK_OPTION_BLOCKING = 1;
constexpr int32_t NETWORK_OPTION_RECEIVE_BUFFER = 2;

// The limited broadcast address.
constexpr uint32_t NET_BROADCAST_ADDRESS = 0xFFFFFFFFu;

// Time NETWORK::connect waits for a connection to complete.
constexpr int32_t NET_CONNECT_TIMEOUT_MS = 2500;

// A socket record (a tagged block; stale records are refused).
struct NETSOCKET {
  int32_t kind;             // NETSOCKET_UDP, NETSOCKET_TCP or NETSOCKET_SERVICE
  int32_t socket;           // the system socket, -1 when none
  uint32_t flags;           // NETSOCKET_FLAG_BLOCKING
  uint32_t reserved;        // 0
  char serviceName[128];    // name of a discovered or published service; empty here
  // UDP: the system's count of datagrams it dropped for this socket (a
  // full receive queue), as last seen, and the part of it already told by
  // takeDropped. The count wraps at 2^32; differences are taken modulo.
  uint32_t systemDrops;
  uint32_t toldDrops;
  // UDP: datagrams a receive dropped because they did not fit its buffer,
  // not yet told by takeTooLong.
  uint32_t tooLong;
};

// A discovered service (service browsing finds none on this platform).
struct NETSERVICE {
  char name[128];
  uint32_t address;
  int32_t port;
};

// One datagram of NETWORK::sendToMany: destination (host order) and bytes.
struct NETDATAGRAM {
  uint32_t address;
  int32_t port;
  const void* data;
  int32_t length;
};

// Completion of a service resolution: the resolved address and port.
typedef void (*NET_RESOLVE_CALLBACK)(void* user, uint32_t address, int32_t port);

// The socket operations. A null record makes every operation answer 0 (or
// null) and do nothing.
class NETWORK {
 public:
  // A new socket: kind 0 UDP (broadcast allowed), kind 1 TCP (address reuse,
  // linger 10 s, send time-out 10 ms), kind 2 a placeholder without system
  // socket. Non-blocking. The buffer sizes are not applied. An option that
  // cannot be set leaves its text as the last error ("Unable to use
  // Broadcast socket", "Unable to set reaadr on socket", "Unable to set
  // linger on socket", "Unable to set timeout on socket") and the socket is
  // still returned. Null when no system socket can be made or memory is
  // short.
  NETSOCKET* createSocket(int32_t kind, int32_t receiveBufferSize, int32_t sendBufferSize);

  // Shuts the socket down (waking any thread blocked in a receive or a
  // wait on it), waits until such threads have left the call, makes it
  // blocking, closes it and frees the record. A receive or wait that begins
  // once the close has begun answers as for a null record. Always 0.
  int32_t close(NETSOCKET* record);

  // Closes at once, dropping what was not sent yet (no linger): for a
  // connection given up in the middle of a transfer. Always 0.
  int32_t abort(NETSOCKET* record);

  // Shuts the socket down without closing it: a thread blocked in a
  // receive on it wakes up, and the record stays valid until close(). 1, or
  // 0 for a record without socket.
  int32_t shutdown(NETSOCKET* record);

  // Binds to any local address and the port (0: a free port). 1 or 0.
  int32_t bind(NETSOCKET* record, int32_t port);

  // 1 or 0.
  int32_t listen(NETSOCKET* record, int32_t backlog);

  // Accepts one pending connection as a new non-blocking TCP record; the
  // peer's address and port go to the outputs when given. Null when nothing
  // is pending or memory is short (the accepted socket is then closed).
  NETSOCKET* accept(NETSOCKET* record, uint32_t* address, int32_t* port);

  // Connects and waits up to 2.5 s for the connection. 1 when connected.
  // 0 for a placeholder, address 0, a time-out (the socket stays open), or a
  // refusal (the system socket is closed and `socket` becomes -1; the
  // record still needs close()).
  int32_t connect(NETSOCKET* record, uint32_t address, int32_t port);

  // Starts a connection without waiting: 1 when it is made or under way
  // (then connectPoll tells), 0 as connect fails.
  int32_t connectStart(NETSOCKET* record, uint32_t address, int32_t port);
  // A connection started by connectStart: 1 connected, 0 still under way,
  // -1 refused or failed (the system socket is closed).
  int32_t connectPoll(NETSOCKET* record);

  // One send: the bytes sent, or -1 on an error (also "would block"). 0 for
  // a placeholder. Never raises SIGPIPE.
  int32_t send(NETSOCKET* record, const void* data, int32_t length);

  // One receive of at most size bytes: the byte count; 0 when nothing is
  // pending; -1 when the peer closed the connection, the socket was shut
  // down, or another error occurred. A null buffer reads the bytes into a
  // scratch buffer and drops them. 0 for a placeholder.
  int32_t recv(NETSOCKET* record, void* buffer, int32_t size);

  // Sends one datagram and returns that send's result. For the limited
  // broadcast address a copy first goes to the directed broadcast address
  // of every IPv4 network of an interface that is up and not loopback (see
  // Net_DirectedBroadcast); their results are not looked at.
  int32_t sendTo(NETSOCKET* record, uint32_t address, int32_t port, const void* data, int32_t length);

  // Sends the datagrams in their order, as sendTo sends each, with one
  // system call for every run of datagrams that are not to the limited
  // broadcast address (those go through sendTo). A datagram the system
  // refuses is dropped and the ones after it still go. Answers how many
  // were sent; 0 for a null record or a count below 1.
  int32_t sendToMany(NETSOCKET* record, const NETDATAGRAM* datagrams, int32_t count);

  // One datagram: its length; 0 when nothing is pending, on an error, after
  // a shutdown, or when the datagram did not fit the buffer (it is dropped
  // and counted: takeTooLong tells whether that was the cause).
  // The sender's address and port go to the outputs when given.
  int32_t recvFrom(NETSOCKET* record, uint32_t* address, int32_t* port, void* buffer, int32_t size);

  // As recvFrom; *timestamp (when given) is always 0: callers take their
  // own time.
  int32_t recvFromTimed(NETSOCKET* record, uint32_t* address, int32_t* port, void* buffer,
                        int32_t size, int64_t* timestamp);

  // Waits until the socket is ready for reading and/or writing (an error or
  // hang-up counts as ready). 0 ms waits without limit; a negative time only
  // looks and returns at once. 1 when ready, else 0;
  // 0 for a record without socket.
  int32_t wait(NETSOCKET* record, int32_t readable, int32_t writable, int32_t milliseconds);

  // Looks, without waiting, at up to 8 sockets with one system call:
  // ready[i] becomes 1 when records[i] has something to read (an error or
  // hang-up counts), else 0 (also for a null record, a placeholder or a
  // record without socket). Answers how many are ready.
  int32_t pollReadable(NETSOCKET* const* records, int32_t count, int32_t* ready);

  // Option 1: value non-zero makes the socket blocking, 0 non-blocking, and
  // sets or clears NETSOCKET_FLAG_BLOCKING. Option 2: asks the system for a
  // receive buffer of value bytes (it may round or cap it). 1 when set;
  // every other option answers 0.
  int32_t setOption(NETSOCKET* record, int32_t option, int32_t value);

  // The datagrams the system dropped for a UDP socket (its receive queue
  // was full) since the last call: the count each received datagram
  // carries, and the socket's own count for the drops after the last one
  // queued. 0 for a null record, a record without socket, or when the
  // system keeps no count.
  int64_t takeDropped(NETSOCKET* record);

  // The datagrams a receive on this socket dropped because they were
  // larger than its buffer, since the last call. 0 for a null record.
  int64_t takeTooLong(NETSOCKET* record);

  // The local port, or 0.
  int32_t getLocalPort(NETSOCKET* record);

  // The local host name into *name: 1, or 0 with the string emptied.
  int32_t getHostName(string* name);

  // The record's service name; "" for null.
  const char* getServiceName(NETSOCKET* record);

  // Service publishing, browsing and resolution do not exist on this
  // platform: they answer 0 (no handle) and never call back.
  int32_t publishService(NETSOCKET* record, int32_t port, const char* name);
  int32_t browseServices(NETSERVICE* list, int32_t capacity);
  void* resolveService(const char* name, NET_RESOLVE_CALLBACK callback, void* user);
  void cancelResolve(void* handle);
};

// The one network object.
extern NETWORK Network;

// The directed broadcast address of a network, or 0 when it gets none: an
// address of 0 or in 127.0.0.0/8, or a netmask of 0, 255.255.255.255,
// 255.255.255.254 or one that is not contiguous. Otherwise
// (address AND netmask) OR NOT netmask.
uint32_t Net_DirectedBroadcast(uint32_t address, uint32_t netmask);

// The directed broadcast addresses of the IPv4 networks of every interface
// that is up and not loopback, in the system's order, each once.
void Net_ListBroadcastAddresses(std::vector<uint32_t>& out);

// The IPv4 addresses of the interfaces that are up and running and not
// loopback, in the system's order. Replaces the contents of out.
void Net_ListAdapterAddresses(std::vector<uint32_t>& out);

// The number of those addresses.
int32_t Net_GetInterfaceCount();

// Local network settings of one interface address.
struct NetSettings {
  cstring<16> name;             // left empty
  uint32_t header[3];           // 1, 100, 1
  uint32_t hasAddress;          // 1
  uint32_t reserved1[4];        // 0
  uint32_t reserved2;           // 0
  int32_t reserved3;            // -1
  uint32_t address;             // IPv4
  uint32_t netmask;             // 255.255.255.0
  uint32_t gateway;             // (address AND 255.255.255.0) + 1
  uint32_t signature;           // 2039841
  uint16_t port;                // 4660
  uint32_t reserved4[11];       // 0
};

// Fills the one global settings record for the index-th address and copies
// it into *out: 1, or 0 for a negative index, a null record or an index at
// or beyond the count.
int32_t Net_GetInterfaceSettings(int32_t index, NetSettings* out);
