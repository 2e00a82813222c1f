#include "platform/host/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/memory.h"

NETWORK Network;

namespace {

constexpr uint32_t kSocketTag = FourCC("NSCK");

// Largest scratch buffer recv() uses to drop bytes.
constexpr int32_t kDropBufferSize = 65536;

bool ValidPort(int32_t port) { return port >= 0 && port <= 65535; }

NETSOCKET* AsSocket(NETSOCKET* record) { return Mem_IsValid(record, kSocketTag) ? record : nullptr; }

// Threads inside a call that may block on a socket (a receive or a wait),
// counted per record in a small table (no allocation on the receive path).
// close() shuts the socket down, which wakes them, and waits until they
// have left before the system socket is closed (its number could be reused
// at once) and the record freed; a call that begins once the record is
// closing finds it gone. The lock guards the table and orders a call's
// check that the record lives against close()'s free.
struct Busy {
  const NETSOCKET* record = nullptr;  // null: a free slot
  int count = 0;
  bool closing = false;
};
constexpr int kBusySlots = 64;
std::mutex g_busyLock;
std::condition_variable g_busyLeft;
Busy g_busy[kBusySlots];

// The record's slot, made when asked; null when there is none (the table
// is full: the call goes on uncounted, as it would have without the table).
Busy* BusySlot(const NETSOCKET* record, bool make) {
  Busy* empty = nullptr;
  for (Busy& b : g_busy) {
    if (b.record == record) return &b;
    if (!b.record && !empty) empty = &b;
  }
  if (!make || !empty) return nullptr;
  empty->record = record;
  return empty;
}

class BlockingCall {
 public:
  explicit BlockingCall(NETSOCKET* record) {
    std::lock_guard<std::mutex> lock(g_busyLock);
    if (!Mem_IsValid(record, kSocketTag)) return;
    record_ = record;
    Busy* b = BusySlot(record, true);
    if (b && b->closing) {
      record_ = nullptr;
      return;
    }
    if (b) {
      ++b->count;
      counted_ = true;
    }
  }
  ~BlockingCall() {
    if (!counted_) return;
    std::lock_guard<std::mutex> lock(g_busyLock);
    Busy* b = BusySlot(record_, false);
    if (!b || --b->count > 0) return;
    if (b->closing) {
      g_busyLeft.notify_all();
    } else {
      *b = Busy();
    }
  }
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;
  // The live record, or null.
  NETSOCKET* record() const { return record_; }

 private:
  NETSOCKET* record_ = nullptr;
  bool counted_ = false;
};

NETSOCKET* NewRecord(int32_t kind, int fd) {
  void* block = Mem_Alloc(int32_t(sizeof(NETSOCKET)), kSocketTag);
  if (!block) return nullptr;
  NETSOCKET* r = static_cast<NETSOCKET*>(block);
  std::memset(r, 0, sizeof *r);
  r->kind = kind;
  r->socket = fd;
  return r;
}

bool SetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

struct sockaddr_in MakeAddress(uint32_t address, int32_t port) {
  struct sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(uint16_t(port));
  return sa;
}

void CloseSystemSocket(NETSOCKET* r) {
  if (r->socket < 0) return;
  ::close(r->socket);
  r->socket = -1;
}

int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// poll() that goes on after signals until the time is used up (timeout < 0:
// no limit). Returns poll's result.
int PollFor(struct pollfd* pfd, int timeoutMs) {
  int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  for (;;) {
    int wait = -1;
    if (deadline >= 0) wait = int(std::max<int64_t>(0, deadline - MonotonicMs()));
    int rc = poll(pfd, 1, wait);
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

// Keeps the larger of the seen drop count and v (counts wrap at 2^32: a
// count "after" the seen one is ahead by less than 2^31).
void NoteSystemDrops(NETSOCKET* r, uint32_t v) {
  std::atomic_ref<uint32_t> seen(r->systemDrops);
  uint32_t old = seen.load(std::memory_order_relaxed);
  while (int32_t(v - old) > 0 && !seen.compare_exchange_weak(old, v, std::memory_order_relaxed)) {
  }
}

int32_t ReceiveDatagram(NETSOCKET* r, uint32_t* address, int32_t* port, void* buffer, int32_t size) {
  if (!r || r->socket < 0 || !buffer || size <= 0) return 0;
  struct sockaddr_in from;
  std::memset(&from, 0, sizeof from);
  struct iovec io = {buffer, size_t(size)};
  // Room for the drop count the system puts beside each datagram
  // (SO_RXQ_OVFL): the count of the socket's drops when it was queued.
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
  struct msghdr m;
  std::memset(&m, 0, sizeof m);
  m.msg_name = &from;
  m.msg_namelen = sizeof from;
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  ssize_t n;
  do {
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    n = recvmsg(r->socket, &m, MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  if (!(m.msg_flags & MSG_CTRUNC)) {
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL && c->cmsg_len >= CMSG_LEN(sizeof(uint32_t))) {
        uint32_t drops = 0;
        std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
        NoteSystemDrops(r, drops);
      }
    }
  }
  // MSG_TRUNC reports the datagram's real length: one that did not fit is
  // dropped whole rather than handed on cut short, and counted.
  if (n > size) {
    std::atomic_ref<uint32_t>(r->tooLong).fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  if (from.sin_family == AF_INET) {
    if (address) *address = ntohl(from.sin_addr.s_addr);
    if (port) *port = ntohs(from.sin_port);
  }
  return int32_t(n);
}

}  // namespace

// ---------------------------------------------------------------------------

NETSOCKET* NETWORK::createSocket(int32_t kind, int32_t receiveBufferSize, int32_t sendBufferSize) {
  if (kind != NETSOCKET_UDP && kind != NETSOCKET_TCP && kind != NETSOCKET_SERVICE) return nullptr;
  int fd = -1;
  if (kind == NETSOCKET_UDP) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd >= 0) {
      int on = 1;
      if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        Error_Set("Unable to use Broadcast socket");
      // Each received datagram carries the count of datagrams the system
      // dropped for a full receive queue (takeDropped tells them). Without
      // it the drops are still read from the socket's own count.
      (void)setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
      // No SO_REUSEADDR: on Linux it would let a second socket share the
      // port and steal its datagrams.
    }
  } else if (kind == NETSOCKET_TCP) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd >= 0) {
      int on = 1;
      if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        Error_Set("Unable to set reaadr on socket");
      struct linger linger = {1, 10};
      if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &linger, sizeof linger) != 0)
        Error_Set("Unable to set linger on socket");
      struct timeval timeout = {0, 10000};  // 10 ms
      if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
        Error_Set("Unable to set timeout on socket");
    }
  }
  if (kind != NETSOCKET_SERVICE && fd < 0) return nullptr;
  NETSOCKET* r = NewRecord(kind, fd);
  if (!r) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  if (fd >= 0) SetBlocking(fd, false);
  return r;
}

int32_t NETWORK::abort(NETSOCKET* record) {
  NETSOCKET* r = AsSocket(record);
  if (!r) return 0;
  if (r->socket >= 0) {
    struct linger now = {1, 0};
    setsockopt(r->socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  return close(r);
}

int32_t NETWORK::close(NETSOCKET* record) {
  NETSOCKET* r = AsSocket(record);
  if (!r) return 0;
  Busy* busy = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_busyLock);
    busy = BusySlot(r, true);
    if (busy) busy->closing = true;
  }
  // shutdown() wakes a thread that is blocked in a receive on this socket;
  // close() alone would leave it waiting.
  if (r->socket >= 0) ::shutdown(r->socket, SHUT_RDWR);
  if (busy) {
    std::unique_lock<std::mutex> lock(g_busyLock);
    g_busyLeft.wait(lock, [busy] { return busy->count == 0; });
    *busy = Busy();
  }
  if (r->socket >= 0) {
    SetBlocking(r->socket, true);
    CloseSystemSocket(r);
  }
  r->kind = -1;
  std::lock_guard<std::mutex> lock(g_busyLock);
  Mem_Free(r, kSocketTag);
  return 0;
}

int32_t NETWORK::shutdown(NETSOCKET* record) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->socket < 0) return 0;
  ::shutdown(r->socket, SHUT_RDWR);
  return 1;
}

int32_t NETWORK::bind(NETSOCKET* record, int32_t port) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->socket < 0 || !ValidPort(port)) return 0;
  struct sockaddr_in sa = MakeAddress(INADDR_ANY, port);
  return ::bind(r->socket, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) == 0 ? 1 : 0;
}

int32_t NETWORK::listen(NETSOCKET* record, int32_t backlog) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->socket < 0) return 0;
  return ::listen(r->socket, backlog) == 0 ? 1 : 0;
}

NETSOCKET* NETWORK::accept(NETSOCKET* record, uint32_t* address, int32_t* port) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->socket < 0) return nullptr;
  struct sockaddr_in from;
  socklen_t fromLength = sizeof from;
  int fd;
  do fd = accept4(r->socket, reinterpret_cast<struct sockaddr*>(&from), &fromLength,
                  SOCK_NONBLOCK | SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  NETSOCKET* client = NewRecord(NETSOCKET_TCP, fd);
  if (!client) {
    ::close(fd);
    return nullptr;
  }
  if (from.sin_family == AF_INET) {
    if (address) *address = ntohl(from.sin_addr.s_addr);
    if (port) *port = ntohs(from.sin_port);
  }
  return client;
}

int32_t NETWORK::connect(NETSOCKET* record, uint32_t address, int32_t port) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->kind == NETSOCKET_SERVICE || address == 0 || r->socket < 0 || !ValidPort(port)) return 0;
  struct sockaddr_in sa = MakeAddress(address, port);
  int rc = ::connect(r->socket, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa);
  if (rc == 0) return 1;
  if (errno != EINPROGRESS && errno != EINTR && errno != EAGAIN && errno != EALREADY) {
    // Refused at once (loopback answers a refusal inside connect()): the
    // error is already consumed, so SO_ERROR would no longer show it.
    CloseSystemSocket(r);
    return 0;
  }
  struct pollfd pfd = {r->socket, POLLIN | POLLOUT, 0};
  if (PollFor(&pfd, NET_CONNECT_TIMEOUT_MS) <= 0 || pfd.revents == 0) return 0;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(r->socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return 0;
  struct sockaddr_in peer;
  socklen_t peerLength = sizeof peer;
  if (error > 0 || getpeername(r->socket, reinterpret_cast<struct sockaddr*>(&peer), &peerLength) != 0) {
    CloseSystemSocket(r);
    return 0;
  }
  return 1;
}

int32_t NETWORK::connectStart(NETSOCKET* record, uint32_t address, int32_t port) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->kind == NETSOCKET_SERVICE || address == 0 || r->socket < 0 || !ValidPort(port)) return 0;
  struct sockaddr_in sa = MakeAddress(address, port);
  int rc = ::connect(r->socket, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa);
  if (rc == 0) return 1;
  if (errno == EINPROGRESS || errno == EINTR || errno == EAGAIN || errno == EALREADY) return 1;
  CloseSystemSocket(r);
  return 0;
}

int32_t NETWORK::connectPoll(NETSOCKET* record) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->kind == NETSOCKET_SERVICE || r->socket < 0) return -1;
  struct pollfd pfd = {r->socket, POLLOUT, 0};
  if (PollFor(&pfd, 0) <= 0 || pfd.revents == 0) return 0;
  int error = 0;
  socklen_t length = sizeof error;
  struct sockaddr_in peer;
  socklen_t peerLength = sizeof peer;
  if (getsockopt(r->socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error > 0 ||
      getpeername(r->socket, reinterpret_cast<struct sockaddr*>(&peer), &peerLength) != 0) {
    CloseSystemSocket(r);
    return -1;
  }
  return 1;
}

int32_t NETWORK::send(NETSOCKET* record, const void* data, int32_t length) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->kind == NETSOCKET_SERVICE) return 0;
  if (r->socket < 0) return -1;
  if (!data || length <= 0) return 0;
  ssize_t n;
  do n = ::send(r->socket, data, size_t(length), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : int32_t(n);
}

int32_t NETWORK::recv(NETSOCKET* record, void* buffer, int32_t size) {
  BlockingCall call(record);
  NETSOCKET* r = call.record();
  if (!r || r->kind == NETSOCKET_SERVICE || size <= 0) return 0;
  if (r->socket < 0) return -1;
  void* scratch = nullptr;
  if (!buffer) {
    size = std::min(size, kDropBufferSize);
    scratch = std::malloc(size_t(size));
    if (!scratch) return 0;
    buffer = scratch;
  }
  ssize_t n;
  do n = ::recv(r->socket, buffer, size_t(size), 0);
  while (n < 0 && errno == EINTR);
  int saved = errno;
  std::free(scratch);
  if (n > 0) return int32_t(n);
  if (n == 0) return -1;  // the peer closed the connection (or it was shut down)
  return saved == EAGAIN || saved == EWOULDBLOCK ? 0 : -1;
}

int32_t NETWORK::sendTo(NETSOCKET* record, uint32_t address, int32_t port, const void* data,
                        int32_t length) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->socket < 0) return 0;
  if (length < 0 || (!data && length > 0) || !ValidPort(port)) return -1;
  if (address == NET_BROADCAST_ADDRESS) {
    std::vector<uint32_t> targets;
    Net_ListBroadcastAddresses(targets);
    for (uint32_t target : targets) {
      struct sockaddr_in sa = MakeAddress(target, port);
      sendto(r->socket, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<struct sockaddr*>(&sa),
             sizeof sa);
    }
  }
  struct sockaddr_in sa = MakeAddress(address, port);
  ssize_t n;
  do n = sendto(r->socket, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<struct sockaddr*>(&sa),
                sizeof sa);
  while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : int32_t(n);
}

int32_t NETWORK::sendToMany(NETSOCKET* record, const NETDATAGRAM* datagrams, int32_t count) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->socket < 0 || !datagrams || count < 1) return 0;
  constexpr int32_t kBatch = 64;
  struct sockaddr_in names[kBatch];
  struct iovec pieces[kBatch];
  struct mmsghdr headers[kBatch];
  int32_t sent = 0;
  int32_t at = 0;
  while (at < count) {
    const NETDATAGRAM& first = datagrams[at];
    if (first.address == NET_BROADCAST_ADDRESS || first.length < 0 || (!first.data && first.length > 0) ||
        !ValidPort(first.port)) {
      // The broadcast copies (and the refusal of a bad datagram) are sendTo's.
      if (sendTo(r, first.address, first.port, first.data, first.length) >= 0) sent++;
      at++;
      continue;
    }
    // The run of ordinary datagrams from here, up to a batch.
    int32_t n = 0;
    while (n < kBatch && at + n < count) {
      const NETDATAGRAM& d = datagrams[at + n];
      if (d.address == NET_BROADCAST_ADDRESS || d.length < 0 || (!d.data && d.length > 0) || !ValidPort(d.port)) {
        break;
      }
      names[n] = MakeAddress(d.address, d.port);
      pieces[n].iov_base = const_cast<void*>(d.data);
      pieces[n].iov_len = size_t(d.length);
      std::memset(&headers[n], 0, sizeof headers[n]);
      headers[n].msg_hdr.msg_name = &names[n];
      headers[n].msg_hdr.msg_namelen = sizeof names[n];
      headers[n].msg_hdr.msg_iov = &pieces[n];
      headers[n].msg_hdr.msg_iovlen = 1;
      n++;
    }
    int32_t done = 0;
    while (done < n) {
      int rc;
      do rc = sendmmsg(r->socket, headers + done, unsigned(n - done), MSG_NOSIGNAL);
      while (rc < 0 && errno == EINTR);
      if (rc > 0) {
        sent += rc;
        done += rc;
      } else {
        done++;  // the first datagram left was refused: dropped, as sendTo would
      }
    }
    at += n;
  }
  return sent;
}

int32_t NETWORK::pollReadable(NETSOCKET* const* records, int32_t count, int32_t* ready) {
  if (!records || !ready || count < 1) return 0;
  if (count > 8) count = 8;
  struct pollfd pfd[8];
  int32_t slot[8];
  nfds_t used = 0;
  for (int32_t i = 0; i < count; i++) {
    ready[i] = 0;
    NETSOCKET* r = AsSocket(records[i]);
    if (!r || r->socket < 0 || r->kind == NETSOCKET_SERVICE) continue;
    pfd[used] = {r->socket, POLLIN, 0};
    slot[used] = i;
    used++;
  }
  if (used == 0) return 0;
  int rc;
  do rc = poll(pfd, used, 0);
  while (rc < 0 && errno == EINTR);
  if (rc <= 0) return 0;
  int32_t found = 0;
  for (nfds_t k = 0; k < used; k++) {
    if (pfd[k].revents != 0) {
      ready[slot[k]] = 1;
      found++;
    }
  }
  return found;
}

int32_t NETWORK::recvFrom(NETSOCKET* record, uint32_t* address, int32_t* port, void* buffer,
                          int32_t size) {
  BlockingCall call(record);
  return ReceiveDatagram(call.record(), address, port, buffer, size);
}

int32_t NETWORK::recvFromTimed(NETSOCKET* record, uint32_t* address, int32_t* port, void* buffer,
                               int32_t size, int64_t* timestamp) {
  if (timestamp) *timestamp = 0;
  BlockingCall call(record);
  return ReceiveDatagram(call.record(), address, port, buffer, size);
}

int32_t NETWORK::wait(NETSOCKET* record, int32_t readable, int32_t writable, int32_t milliseconds) {
  BlockingCall call(record);
  NETSOCKET* r = call.record();
  if (!r || r->socket < 0) return 0;
  short events = 0;
  if (readable) events |= POLLIN;
  if (writable) events |= POLLOUT;
  struct pollfd pfd = {r->socket, events, 0};
  int rc = PollFor(&pfd, milliseconds == 0 ? -1 : std::max(milliseconds, 0));
  return rc > 0 && pfd.revents != 0 ? 1 : 0;
}

int32_t NETWORK::setOption(NETSOCKET* record, int32_t option, int32_t value) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->socket < 0) return 0;
  if (option == NETWORK_OPTION_RECEIVE_BUFFER) {
    const int size = value;
    return size > 0 && setsockopt(r->socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 ? 1 : 0;
  }
  if (option != NETWORK_OPTION_BLOCKING) return 0;
  if (!SetBlocking(r->socket, value != 0)) return 0;
  if (value)
    r->flags |= NETSOCKET_FLAG_BLOCKING;
  else
    r->flags &= ~NETSOCKET_FLAG_BLOCKING;
  return 1;
}

int64_t NETWORK::takeDropped(NETSOCKET* record) {
  BlockingCall call(record);
  NETSOCKET* r = call.record();
  if (!r || r->socket < 0 || r->kind != NETSOCKET_UDP) return 0;
  // The count a datagram carries is the one of its queueing: drops after
  // the last datagram queued show only in the socket's own count.
  uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof info;
  if (getsockopt(r->socket, SOL_SOCKET, SO_MEMINFO, info, &length) == 0 &&
      length > socklen_t(SK_MEMINFO_DROPS * sizeof(uint32_t))) {
    NoteSystemDrops(r, info[SK_MEMINFO_DROPS]);
  }
  const uint32_t seen = std::atomic_ref<uint32_t>(r->systemDrops).load(std::memory_order_relaxed);
  const uint32_t told = std::atomic_ref<uint32_t>(r->toldDrops).exchange(seen, std::memory_order_relaxed);
  const uint32_t fresh = seen - told;
  return int32_t(fresh) > 0 ? int64_t(fresh) : 0;
}

int64_t NETWORK::takeTooLong(NETSOCKET* record) {
  BlockingCall call(record);
  NETSOCKET* r = call.record();
  if (!r) return 0;
  return int64_t(std::atomic_ref<uint32_t>(r->tooLong).exchange(0, std::memory_order_relaxed));
}

int32_t NETWORK::getLocalPort(NETSOCKET* record) {
  NETSOCKET* r = AsSocket(record);
  if (!r || r->socket < 0) return 0;
  struct sockaddr_in sa;
  socklen_t length = sizeof sa;
  if (getsockname(r->socket, reinterpret_cast<struct sockaddr*>(&sa), &length) != 0) return 0;
  return ntohs(sa.sin_port);
}

int32_t NETWORK::getHostName(string* name) {
  if (!name) return 0;
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  if (gethostname(buffer, sizeof buffer - 1) != 0) {
    name->clear();
    return 0;
  }
  name->set(buffer);
  return 1;
}

const char* NETWORK::getServiceName(NETSOCKET* record) {
  NETSOCKET* r = AsSocket(record);
  if (!r) return "";
  r->serviceName[sizeof r->serviceName - 1] = 0;
  return r->serviceName;
}

int32_t NETWORK::publishService(NETSOCKET* record, int32_t port, const char* name) { return 0; }

int32_t NETWORK::browseServices(NETSERVICE* list, int32_t capacity) { return 0; }

void* NETWORK::resolveService(const char* name, NET_RESOLVE_CALLBACK callback, void* user) { return nullptr; }

void NETWORK::cancelResolve(void* handle) {}

// ---------------------------------------------------------------------------
// Interfaces

uint32_t Net_DirectedBroadcast(uint32_t address, uint32_t netmask) {
  if (address == 0 || (address >> 24) == 127) return 0;
  if (netmask == 0 || netmask == 0xFFFFFFFFu || netmask == 0xFFFFFFFEu) return 0;
  uint32_t host = ~netmask;
  if ((host & (host + 1)) != 0) return 0;  // not contiguous
  return (address & netmask) | host;
}

void Net_ListBroadcastAddresses(std::vector<uint32_t>& out) {
  out.clear();
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (struct ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    uint32_t address = ntohl(reinterpret_cast<struct sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    uint32_t netmask = ntohl(reinterpret_cast<struct sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    uint32_t target = Net_DirectedBroadcast(address, netmask);
    if (target && std::find(out.begin(), out.end(), target) == out.end()) out.push_back(target);
  }
  freeifaddrs(list);
}

void Net_ListAdapterAddresses(std::vector<uint32_t>& out) {
  out.clear();
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (struct ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    unsigned up = IFF_UP | IFF_RUNNING;
    if ((i->ifa_flags & up) != up || (i->ifa_flags & IFF_LOOPBACK)) continue;
    out.push_back(ntohl(reinterpret_cast<struct sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
  }
  freeifaddrs(list);
}

int32_t Net_GetInterfaceCount() {
  std::vector<uint32_t> addresses;
  Net_ListAdapterAddresses(addresses);
  return int32_t(addresses.size());
}

namespace {

NetSettings MakeStartSettings() {
  NetSettings s;
  std::memset(s.header, 0, sizeof s.header);
  s.hasAddress = 1;
  std::memset(s.reserved1, 0, sizeof s.reserved1);
  s.reserved2 = 0;
  s.reserved3 = -1;
  s.address = 0;
  s.netmask = 0xFFFFFF00u;
  s.gateway = 0;
  s.signature = 0;
  s.port = 0;
  std::memset(s.reserved4, 0, sizeof s.reserved4);
  return s;
}

NetSettings g_settings = MakeStartSettings();

}  // namespace

int32_t Net_GetInterfaceSettings(int32_t index, NetSettings* out) {
  if (index < 0 || !out) return 0;
  std::vector<uint32_t> addresses;
  Net_ListAdapterAddresses(addresses);
  if (size_t(index) >= addresses.size()) return 0;
  g_settings.header[0] = 1;
  g_settings.header[1] = 100;
  g_settings.header[2] = 1;
  std::memset(g_settings.reserved1, 0, sizeof g_settings.reserved1);
  g_settings.reserved2 = 0;
  if (g_settings.hasAddress) {
    g_settings.address = addresses[size_t(index)];
    g_settings.netmask = 0xFFFFFF00u;
    g_settings.gateway = (g_settings.address & 0xFFFFFF00u) + 1;
  }
  g_settings.signature = 2039841;
  g_settings.port = 4660;
  *out = g_settings;
  return 1;
}
