// Sockets over loopback in a private network namespace: UDP and TCP round
// trips, idle and closed receives, refused connects, dropped and counted
// oversized datagrams, SIGPIPE, wake-up on close, and directed broadcasts.
#include "platform/host/net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/clock.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

double SecondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

NETSOCKET* BoundUdp(int32_t port) {
  NETSOCKET* s = Network.createSocket(NETSOCKET_UDP, 16384, 16384);
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(Network.bind(s, port), 1);
  return s;
}

// A connected TCP pair through a listener on `port`.
struct TcpPair {
  NETSOCKET* listener = nullptr;
  NETSOCKET* client = nullptr;
  NETSOCKET* server = nullptr;
  uint32_t peerAddress = 0;
  int32_t peerPort = 0;
  explicit TcpPair(int32_t port) {
    listener = Network.createSocket(NETSOCKET_TCP, 16384, 16384);
    EXPECT_EQ(Network.bind(listener, port), 1);
    EXPECT_EQ(Network.listen(listener, 4), 1);
    client = Network.createSocket(NETSOCKET_TCP, 16384, 16384);
    EXPECT_EQ(Network.connect(client, kLoopback, port), 1);
    EXPECT_EQ(Network.wait(listener, 1, 0, 1000), 1);
    server = Network.accept(listener, &peerAddress, &peerPort);
    EXPECT_NE(server, nullptr);
  }
  ~TcpPair() {
    Network.close(server);
    Network.close(client);
    Network.close(listener);
  }
};

TEST(Udp, RoundTripWithTheSendersAddress) {
  NETSOCKET* a = BoundUdp(8000);
  NETSOCKET* b = BoundUdp(0);
  int32_t bPort = Network.getLocalPort(b);
  ASSERT_GT(bPort, 0);
  EXPECT_EQ(Network.getLocalPort(a), 8000);

  EXPECT_EQ(Network.sendTo(b, kLoopback, 8000, "hello", 5), 5);
  ASSERT_EQ(Network.wait(a, 1, 0, 1000), 1);
  char buffer[64];
  uint32_t from = 0;
  int32_t fromPort = 0;
  ASSERT_EQ(Network.recvFrom(a, &from, &fromPort, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(from, kLoopback);
  EXPECT_EQ(fromPort, bPort);

  EXPECT_EQ(Network.sendTo(a, from, fromPort, "back", 4), 4);
  ASSERT_EQ(Network.wait(b, 1, 0, 1000), 1);
  int64_t stamp = 99;
  EXPECT_EQ(Network.recvFromTimed(b, nullptr, nullptr, buffer, sizeof buffer, &stamp), 4);
  EXPECT_EQ(stamp, 0);

  // Nothing pending: 0 at once.
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Network.recvFrom(a, &from, &fromPort, buffer, sizeof buffer), 0);
  EXPECT_LT(SecondsSince(begin), 5.0);  // did not block

  // A UDP port is never shared.
  NETSOCKET* c = Network.createSocket(NETSOCKET_UDP, 16384, 16384);
  EXPECT_EQ(Network.bind(c, 8000), 0);
  EXPECT_EQ(Network.bind(c, 70000), 0);
  EXPECT_EQ(Network.sendTo(b, kLoopback, -1, "x", 1), -1);
  Network.close(c);
  Network.close(a);
  Network.close(b);
}

// Several datagrams in one call arrive whole and in their order, each at
// its own destination; a bad one is dropped and the rest still go. One
// look tells which of several sockets have something to read.
TEST(Udp, ManyDatagramsInOneCallAndOneLookAtSeveralSockets) {
  NETSOCKET* a = BoundUdp(0);
  NETSOCKET* b = BoundUdp(0);
  NETSOCKET* sender = BoundUdp(0);
  const int32_t aPort = Network.getLocalPort(a);
  const int32_t bPort = Network.getLocalPort(b);
  NETSOCKET* looked[3] = {a, b, nullptr};
  int32_t ready[3] = {7, 7, 7};
  EXPECT_EQ(Network.pollReadable(looked, 3, ready), 0);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), std::vector<int32_t>(ready, ready + 3));

  std::string big(1472, 'z');
  const NETDATAGRAM datagrams[] = {
      {kLoopback, aPort, "one", 3},
      {kLoopback, -1, "bad port", 8},
      {kLoopback, bPort, "two", 3},
      {kLoopback, aPort, big.data(), int32_t(big.size())},
      {kLoopback, aPort, "three", 5},
  };
  EXPECT_EQ(Network.sendToMany(sender, datagrams, 5), 4);
  EXPECT_EQ(Network.pollReadable(looked, 3, ready), 2);
  EXPECT_EQ((std::vector<int32_t>{1, 1, 0}), std::vector<int32_t>(ready, ready + 3));
  char buffer[2048];
  std::vector<std::string> atA;
  int32_t n;
  while ((n = Network.recvFrom(a, nullptr, nullptr, buffer, sizeof buffer)) > 0) atA.push_back(std::string(buffer, n));
  EXPECT_EQ((std::vector<std::string>{"one", big, "three"}), atA);
  ASSERT_EQ(Network.recvFrom(b, nullptr, nullptr, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "two");
  EXPECT_EQ(Network.pollReadable(looked, 3, ready), 0);
  // A null record sends nothing.
  EXPECT_EQ(Network.sendToMany(nullptr, datagrams, 5), 0);
  Network.close(a);
  Network.close(b);
  Network.close(sender);
}

TEST(Udp, OversizedDatagramIsDroppedNotTruncated) {
  NETSOCKET* a = BoundUdp(8001);
  NETSOCKET* b = BoundUdp(0);
  std::string big(100, 'B');
  ASSERT_EQ(Network.sendTo(b, kLoopback, 8001, big.data(), int32_t(big.size())), 100);
  ASSERT_EQ(Network.sendTo(b, kLoopback, 8001, "small", 5), 5);
  ASSERT_EQ(Network.wait(a, 1, 0, 1000), 1);
  char buffer[10];
  EXPECT_EQ(Network.takeTooLong(a), 0);
  EXPECT_EQ(Network.recvFrom(a, nullptr, nullptr, buffer, sizeof buffer), 0);  // the big one, dropped
  EXPECT_EQ(Network.takeTooLong(a), 1) << "counted";
  EXPECT_EQ(Network.takeTooLong(a), 0) << "told once";
  ASSERT_EQ(Network.wait(a, 1, 0, 1000), 1);
  EXPECT_EQ(Network.recvFrom(a, nullptr, nullptr, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "small");
  EXPECT_EQ(Network.recvFrom(a, nullptr, nullptr, buffer, sizeof buffer), 0);  // nothing pending
  EXPECT_EQ(Network.takeTooLong(a), 0) << "an empty socket drops nothing";
  EXPECT_EQ(Network.takeTooLong(nullptr), 0);
  Network.close(a);
  Network.close(b);
}

// A burst larger than a small receive buffer: the datagrams the system
// dropped for the full queue are told once by takeDropped, whether the
// queue was read in between or not; a TCP or null record tells none.
TEST(Udp, SystemDropsOfAFullQueueAreCounted) {
  NETSOCKET* a = BoundUdp(8001);
  NETSOCKET* b = BoundUdp(0);
  ASSERT_EQ(Network.setOption(a, NETWORK_OPTION_RECEIVE_BUFFER, 4096), 1);
  EXPECT_EQ(Network.takeDropped(a), 0);
  int64_t sent = 0;
  int64_t received = 0;
  int64_t told = 0;
  char buffer[64];
  auto drain = [&] {
    while (Network.recvFrom(a, nullptr, nullptr, buffer, sizeof buffer) == 5) received++;
  };
  for (int32_t burst = 0; burst < 2; burst++) {
    for (int32_t k = 0; k < 200; k++) sent += Network.sendTo(b, kLoopback, 8001, "ping!", 5) == 5 ? 1 : 0;
    told += Network.takeDropped(a);  // before the queue is read, then after
    drain();
    told += Network.takeDropped(a);
  }
  EXPECT_EQ(sent, 400);
  EXPECT_GT(received, 0);
  EXPECT_EQ(sent - received, told);
  EXPECT_EQ(Network.takeDropped(a), 0) << "told once";
  NETSOCKET* tcp = Network.createSocket(NETSOCKET_TCP, 16384, 16384);
  EXPECT_EQ(Network.takeDropped(tcp), 0);
  EXPECT_EQ(Network.takeDropped(nullptr), 0);
  Network.close(tcp);
  Network.close(a);
  Network.close(b);
}

TEST(Tcp, RoundTripIdleAndClosedPeer) {
  TcpPair pair(8002);
  ASSERT_NE(pair.server, nullptr);
  EXPECT_EQ(pair.peerAddress, kLoopback);
  EXPECT_EQ(pair.peerPort, Network.getLocalPort(pair.client));

  char buffer[64];
  EXPECT_EQ(Network.recv(pair.server, buffer, sizeof buffer), 0);  // nothing pending
  EXPECT_EQ(Network.send(pair.client, "ping-pong", 9), 9);
  ASSERT_EQ(Network.wait(pair.server, 1, 0, 1000), 1);
  EXPECT_EQ(Network.recv(pair.server, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  EXPECT_EQ(Network.recv(pair.server, nullptr, 1), 1);  // dropped: "-"
  EXPECT_EQ(Network.recv(pair.server, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "pong");

  Network.close(pair.client);
  pair.client = nullptr;
  ASSERT_EQ(Network.wait(pair.server, 1, 0, 1000), 1);
  EXPECT_EQ(Network.recv(pair.server, buffer, sizeof buffer), -1);
  EXPECT_EQ(Network.recv(pair.server, buffer, sizeof buffer), -1);  // and stays so
}

TEST(Tcp, SendToAClosedPeerNeverRaisesSigpipe) {
  signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end this test program
  TcpPair pair(8002);
  ASSERT_NE(pair.server, nullptr);
  Network.close(pair.server);
  pair.server = nullptr;
  // The first sends may still be taken; once the peer's reset is back a
  // send fails with -1 (polled until a generous deadline).
  int32_t result = 0;
  auto begin = std::chrono::steady_clock::now();
  while (result >= 0 && SecondsSince(begin) < 30.0) {
    result = Network.send(pair.client, "data", 4);
    if (result >= 0) Os_Sleep(2);
  }
  EXPECT_EQ(result, -1);
}

TEST(Tcp, RefusedConnectReturnsAtOnce) {
  NETSOCKET* s = Network.createSocket(NETSOCKET_TCP, 16384, 16384);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Network.connect(s, kLoopback, 8003), 0);
  EXPECT_LT(SecondsSince(begin), NET_CONNECT_TIMEOUT_MS / 1000.0);  // no time-out was waited for
  EXPECT_EQ(s->socket, -1);  // the system socket went with the refusal
  EXPECT_EQ(Network.send(s, "x", 1), -1);
  EXPECT_EQ(Network.recv(s, nullptr, 4), -1);
  EXPECT_EQ(Network.close(s), 0);
  EXPECT_EQ(Network.connect(nullptr, kLoopback, 8003), 0);
}

TEST(Tcp, ConnectGivesUpAfterItsTimeOut) {
  // A listener that never accepts and whose queue is full drops new
  // connection attempts, so the connect cannot complete.
  NETSOCKET* listener = Network.createSocket(NETSOCKET_TCP, 16384, 16384);
  ASSERT_EQ(Network.bind(listener, 8003), 1);
  ASSERT_EQ(Network.listen(listener, 0), 1);
  std::vector<NETSOCKET*> fillers;
  for (int i = 0; i < 1; ++i) {  // a backlog of 0 holds one
    NETSOCKET* f = Network.createSocket(NETSOCKET_TCP, 16384, 16384);
    Network.connect(f, kLoopback, 8003);
    fillers.push_back(f);
  }
  NETSOCKET* s = Network.createSocket(NETSOCKET_TCP, 16384, 16384);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Network.connect(s, kLoopback, 8003), 0);
  double seconds = SecondsSince(begin);
  EXPECT_GE(seconds, 0.9 * NET_CONNECT_TIMEOUT_MS / 1000.0);
  EXPECT_LT(seconds, NET_CONNECT_TIMEOUT_MS / 1000.0 + 30.0);
  EXPECT_GE(s->socket, 0);  // still open after a time-out
  Network.close(s);
  for (NETSOCKET* f : fillers) Network.close(f);
  Network.close(listener);
}

// Waits until the thread is blocked in a receive system call (as the kernel
// reports it in /proc); false when it is not within a generous deadline.
bool WaitUntilBlockedInReceive(const std::atomic<pid_t>& tid) {
  auto begin = std::chrono::steady_clock::now();
  while (SecondsSince(begin) < 30.0) {
    if (tid != 0) {
      std::ifstream file("/proc/self/task/" + std::to_string(tid.load()) + "/syscall");
      long number = -1;
      if (file >> number && (number == SYS_recvfrom || number == SYS_recvmsg)) return true;
    }
    Os_Sleep(1);
  }
  return false;
}

TEST(Close, WakesAThreadBlockedInAReceive) {
  // UDP: a blocking receive loop, as the daemon's receive thread runs it.
  NETSOCKET* udp = BoundUdp(8000);
  ASSERT_EQ(Network.setOption(udp, NETWORK_OPTION_BLOCKING, 1), 1);
  EXPECT_EQ(udp->flags & NETSOCKET_FLAG_BLOCKING, NETSOCKET_FLAG_BLOCKING);
  std::atomic<int> udpResult{-2};
  std::atomic<pid_t> udpTid{0};
  std::thread receiver([&] {
    udpTid = pid_t(syscall(SYS_gettid));
    char buffer[64];
    udpResult = Network.recvFrom(udp, nullptr, nullptr, buffer, sizeof buffer);
  });
  ASSERT_TRUE(WaitUntilBlockedInReceive(udpTid));
  EXPECT_EQ(udpResult.load(), -2);  // still blocked
  auto begin = std::chrono::steady_clock::now();
  Network.close(udp);
  receiver.join();
  EXPECT_LT(SecondsSince(begin), 10.0);
  EXPECT_EQ(udpResult.load(), 0);

  // TCP: a blocking receive on a connection.
  TcpPair pair(8002);
  ASSERT_NE(pair.server, nullptr);
  NETSOCKET* server = pair.server;
  ASSERT_EQ(Network.setOption(server, NETWORK_OPTION_BLOCKING, 1), 1);
  std::atomic<int> tcpResult{-2};
  std::atomic<pid_t> tcpTid{0};
  std::thread tcpReceiver([&] {
    tcpTid = pid_t(syscall(SYS_gettid));
    char buffer[64];
    tcpResult = Network.recv(server, buffer, sizeof buffer);
  });
  ASSERT_TRUE(WaitUntilBlockedInReceive(tcpTid));
  EXPECT_EQ(tcpResult.load(), -2);
  begin = std::chrono::steady_clock::now();
  Network.close(server);
  pair.server = nullptr;
  tcpReceiver.join();
  EXPECT_LT(SecondsSince(begin), 10.0);
  EXPECT_EQ(tcpResult.load(), -1);
}

TEST(Sockets, OptionsPlaceholdersAndNames) {
  NETSOCKET* s = Network.createSocket(NETSOCKET_UDP, 16384, 16384);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, 0u);
  EXPECT_EQ(Network.setOption(s, 99, 1), 0);  // no such option
  EXPECT_EQ(Network.setOption(s, NETWORK_OPTION_RECEIVE_BUFFER, 0), 0);
  EXPECT_EQ(s->flags, 0u);
  EXPECT_EQ(Network.setOption(s, NETWORK_OPTION_BLOCKING, 1), 1);
  EXPECT_EQ(s->flags, NETSOCKET_FLAG_BLOCKING);
  EXPECT_EQ(Network.setOption(s, NETWORK_OPTION_BLOCKING, 0), 1);
  EXPECT_EQ(s->flags, 0u);
  EXPECT_STREQ(Network.getServiceName(s), "");
  Network.close(s);
  EXPECT_STREQ(Network.getServiceName(nullptr), "");
  EXPECT_STREQ(Network.getServiceName(s), "");  // a closed record is refused

  NETSOCKET* placeholder = Network.createSocket(NETSOCKET_SERVICE, 16384, 16384);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->socket, -1);
  EXPECT_EQ(Network.connect(placeholder, kLoopback, 8000), 0);
  EXPECT_EQ(Network.send(placeholder, "x", 1), 0);
  EXPECT_EQ(Network.recv(placeholder, nullptr, 4), 0);
  EXPECT_EQ(Network.wait(placeholder, 1, 1, 10), 0);
  EXPECT_EQ(Network.publishService(placeholder, 8000, "name"), 0);
  EXPECT_EQ(Network.browseServices(nullptr, 0), 0);
  EXPECT_EQ(Network.resolveService("name", nullptr, nullptr), nullptr);
  Network.cancelResolve(nullptr);
  EXPECT_EQ(Network.close(placeholder), 0);
  EXPECT_EQ(Network.createSocket(7, 0, 0), nullptr);

  cstring<256> host;
  EXPECT_EQ(Network.getHostName(&host), 1);
  EXPECT_GT(host.length, 0);

  // Only loopback is up here: no adapter addresses.
  std::vector<uint32_t> addresses{1, 2};
  Net_ListAdapterAddresses(addresses);
  EXPECT_TRUE(addresses.empty());
  EXPECT_EQ(Net_GetInterfaceCount(), 0);
  NetSettings settings;
  EXPECT_EQ(Net_GetInterfaceSettings(-1, &settings), 0);
  EXPECT_EQ(Net_GetInterfaceSettings(0, &settings), 0);
}

TEST(Broadcast, DirectedAddressTable) {
  struct Case {
    const char* address;
    const char* netmask;
    const char* expected;  // null: none
  } cases[] = {
      {"192.168.1.20", "255.255.255.0", "192.168.1.255"},   // /24
      {"10.0.0.5", "255.0.0.0", "10.255.255.255"},           // /8
      {"172.16.5.4", "255.255.240.0", "172.16.15.255"},      // /20
      {"192.168.1.20", "255.255.255.255", nullptr},          // /32
      {"192.168.1.20", "255.255.255.254", nullptr},          // /31
      {"192.168.1.20", "0.0.0.0", nullptr},                  // no mask
      {"192.168.1.20", "255.0.255.0", nullptr},              // not contiguous
      {"192.168.1.20", "255.255.255.1", nullptr},            // not contiguous
      {"127.0.0.1", "255.0.0.0", nullptr},                   // loopback
      {"0.0.0.0", "255.255.255.0", nullptr},                 // no address
  };
  for (const Case& c : cases) {
    uint32_t expected = c.expected ? ntohl(inet_addr(c.expected)) : 0;
    EXPECT_EQ(Net_DirectedBroadcast(ntohl(inet_addr(c.address)), ntohl(inet_addr(c.netmask))), expected)
        << c.address << "/" << c.netmask;
  }
}

// Adds two up interfaces (a veth pair) with 192.168.1.20/24 and 10.0.0.5/8;
// false when this namespace does not allow it.
bool AddTestInterfaces() {
  return system("ip link add obv0 type veth peer name obv1 2>/dev/null && "
                "ip addr add 192.168.1.20/24 dev obv0 && ip addr add 10.0.0.5/8 dev obv1 && "
                "ip link set obv0 up && ip link set obv1 up") == 0;
}

TEST(Broadcast, LimitedBroadcastAlsoGoesToEveryLocalNetwork) {
  if (!AddTestInterfaces()) GTEST_SKIP() << "cannot add interfaces here";
  std::vector<uint32_t> addresses;
  for (int i = 0; i < 100 && addresses.size() < 2; ++i) {  // the links come up
    Net_ListAdapterAddresses(addresses);
    Os_Sleep(10);
  }
  std::sort(addresses.begin(), addresses.end());
  ASSERT_EQ(addresses, (std::vector<uint32_t>{0x0A000005u, 0xC0A80114u}));
  NetSettings settings;
  ASSERT_EQ(Net_GetInterfaceSettings(1, &settings), 1);
  EXPECT_TRUE(settings.address == 0x0A000005u || settings.address == 0xC0A80114u);
  EXPECT_EQ(settings.netmask, 0xFFFFFF00u);
  EXPECT_EQ(settings.gateway, (settings.address & 0xFFFFFF00u) + 1);
  EXPECT_EQ(settings.signature, 2039841u);
  EXPECT_EQ(settings.port, 4660);
  EXPECT_EQ(settings.header[1], 100u);
  EXPECT_EQ(settings.reserved3, -1);
  EXPECT_EQ(Net_GetInterfaceSettings(2, &settings), 0);

  std::vector<uint32_t> targets;
  Net_ListBroadcastAddresses(targets);
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<uint32_t>{0x0AFFFFFFu, 0xC0A801FFu}));

  // A receiver that records the destination of each datagram.
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  int on = 1;
  setsockopt(rx, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  struct sockaddr_in any {};
  any.sin_family = AF_INET;
  any.sin_port = htons(8001);
  ASSERT_EQ(bind(rx, reinterpret_cast<struct sockaddr*>(&any), sizeof any), 0);
  struct timeval timeout = {0, 300000};
  setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  NETSOCKET* tx = BoundUdp(0);
  Network.sendTo(tx, NET_BROADCAST_ADDRESS, 8001, "disc", 4);
  std::set<uint32_t> destinations;
  for (;;) {
    char data[16];
    char control[256];
    struct iovec iov = {data, sizeof data};
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (recvmsg(rx, &msg, 0) < 0) break;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
        destinations.insert(ntohl(reinterpret_cast<struct in_pktinfo*>(CMSG_DATA(c))->ipi_addr.s_addr));
  }
  close(rx);
  Network.close(tx);
  EXPECT_TRUE(destinations.count(0xC0A801FFu)) << "192.168.1.255";
  EXPECT_TRUE(destinations.count(0x0AFFFFFFu)) << "10.255.255.255";
  EXPECT_FALSE(destinations.count(0x7FFFFFFFu)) << "nothing to 127.255.255.255";
}

}  // namespace
