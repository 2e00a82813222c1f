// The bridge engine on real sockets in a private network namespace, with a
// peer process that speaks the protocol through the tests' own codec:
// discovery, binds both ways, MIDI both ways, "/sync", spoofed senders, and
// "/disconnect" at stop. Addresses added to loopback stand for other hosts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "bridge/daemon.h"
#include "bridge/daemon_fixture.h"
#include "bridge/midi_fake.h"
#include "bridge/midi_ports.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/host/thread.h"

namespace {

using Strings = std::vector<std::string>;

int UdpAt(const char* address, int port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, address, &sa.sin_addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
  timeval tv{0, 200000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void SendTo(int fd, const Bytes& b, const char* address = "127.0.0.1", int port = 8001) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, address, &sa.sin_addr);
  ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

// Waits up to 5 s for a message that begins with prefix; "" when none came.
std::string Expect(int fd, const std::string& prefix) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    uint8_t buffer[2048];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) continue;
    for (const std::string& m : DecodePacket(Bytes(buffer, buffer + n))) {
      if (m.rfind(prefix, 0) == 0) return m;
    }
  }
  return "";
}

// The peer: a device at 10.1.0.2:9001. Answers with the number of failed
// steps; tells the engine's side when to inject MIDI ('B') and to stop ('S').
int RunPeer(int toParent, int fromParent) {
  char go;
  if (::read(fromParent, &go, 1) != 1) return 100;
  int fd = UdpAt("10.1.0.2", 9001);
  int spoofHost = UdpAt("10.1.0.3", 9001);
  int spoofPort = UdpAt("10.1.0.2", 9002);
  if (fd < 0 || spoofHost < 0 || spoofPort < 0) return 101;
  int failures = 0;
  auto check = [&](bool ok, const char* step) {
    if (!ok) {
      std::fprintf(stderr, "peer: %s failed\n", step);
      ++failures;
    }
  };
  SendTo(fd, Msg("/hostname").b);
  check(Expect(fd, "/hostname ,siii 'bridgehost' 0 0 -1") != "", "discovery answer");
  SendTo(fd, Reply("peerhost", 2500, -1));
  // The user's stored binding of FakeKeys binds as soon as we are known.
  std::string bind = Expect(fd, "/midi/in ,iss ");
  check(bind.find("'FakeKeys' 'peer in'") != std::string::npos, "bind from the engine");
  int id = bind.empty() ? 0 : std::atoi(bind.c_str() + std::strlen("/midi/in ,iss "));
  SendTo(fd, Msg("/midi/in").tags(",ii").i(id).i(2).b);
  check(::write(toParent, "B", 1) == 1, "signal");
  std::string data = Expect(fd, "/midi/out ,ihb " + std::to_string(id));
  check(data.find("903c64") != std::string::npos, "timed MIDI from the engine");
  SendTo(fd, Msg("/midi/in").tags(",iss").i(77).str("peer out").str("FakeSynth").b);
  check(Expect(fd, "/midi/in ,ii 77 2") != "", "bind of FakeSynth");
  SendTo(fd, Msg("/midi/out").tags(",ib").i(77).blob({0x90, 0x3C, 0x64}).b);
  // Nobody else's data reaches the bound port or the synthesiser.
  SendTo(spoofHost, Msg("/midi/out").tags(",ib").i(77).blob({0x80, 0x3C, 0}).b);
  SendTo(spoofPort, Msg("/midi/out").tags(",ib").i(77).blob({0x80, 0x3C, 0}).b);
  SendTo(spoofHost, Msg("/kbms/out").tags(",ib").i(0).blob({0, 0, 0, 6, 0, 0, 0, 65}).b);
  SendTo(fd, Msg("/midi/out").tags(",ib").i(77).blob({0xB0, 0x07, 0x7F}).b);
  SendTo(fd, Msg("/sync").tags(",h").h(42).b);
  check(Expect(fd, "/sync ,hhh h42 ") != "", "sync answer");
  check(::write(toParent, "S", 1) == 1, "signal");
  check(Expect(fd, "/disconnect") != "", "disconnect at stop");
  return failures;
}

TEST(DaemonNetTest, PeerProcessBindsAndTradesMidi) {
  if (std::system("ip addr add 10.1.0.2/32 dev lo 2>/dev/null && ip addr add 10.1.0.3/32 dev lo 2>/dev/null") != 0) {
    GTEST_SKIP() << "cannot add addresses to loopback (needs a private network namespace as root)";
  }
  int toParent[2], fromParent[2];
  ASSERT_EQ(0, ::pipe(toParent));
  ASSERT_EQ(0, ::pipe(fromParent));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(toParent[0]);
    ::close(fromParent[1]);
    std::_Exit(RunPeer(toParent[1], fromParent[0]));
  }
  ::close(toParent[1]);
  ::close(fromParent[0]);
  ::fcntl(toParent[0], F_SETFL, O_NONBLOCK);

  FakeMidi* fake = FakeMidi_Create();
  int32_t keys = FakeMidi_AddDevice(fake, PORT_INPUT, "FakeKeys");
  int32_t synth = FakeMidi_AddDevice(fake, PORT_OUTPUT, "FakeSynth");
  {
    MIDI midi(FakeMidi_Driver(fake));
    RecordingHandler kbmouse;
    kbmouse.names[PORT_OUTPUT] = {"Mouse and Keyboard"};
    DAEMON engine;
    engine.setHandlers(&midi, &kbmouse);
    engine.setHostName("bridgehost");
    ASSERT_EQ(1, engine.start(DAEMON_DAEMON_FLAGS | DAEMON_SEND_HOSTNAME_QUERIES));
    {
      // A second engine finds 8001 taken and leaves nothing behind.
      DAEMON second;
      EXPECT_EQ(0, second.start(DAEMON_DAEMON_FLAGS));
      EXPECT_STREQ(
          "Couldn't bind to port 8001. Please check if port is used by another application or service.",
          Error_Get()->c_str());
      EXPECT_EQ(nullptr, second.socket);
    }
    std::thread receiver([&] { engine.receiveLoop(); });
    engine.refreshMidiPorts();
    engine.refreshKbMousePorts();
    ASSERT_EQ(1, engine.setPortConnection("FakeKeys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "peerhost", 0, 0, "peer in",
                                          BRIDGE_DATAGRAM, nullptr));
    ASSERT_EQ(1, ::write(fromParent[1], "G", 1));
    bool sawSelf = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool stopped = false;
    for (int32_t tick = 0; !stopped && std::chrono::steady_clock::now() < end; ++tick) {
      engine.forwardPortInput(BRIDGE_FAMILY_MIDI);
      if (tick % 10 == 0) engine.servicePeers();
      {
        OsMutexLock lock(engine.peersLock);
        for (DaemonPeer* p = engine.peers.first; p; p = p->next) sawSelf |= p->isSelf;
      }
      char signal;
      while (::read(toParent[0], &signal, 1) == 1) {
        if (signal == 'B') {
          const uint8_t note[] = {0x90, 0x3C, 0x64};
          FakeMidi_Inject(fake, keys, note, 3, 1000);
        } else if (signal == 'S') {
          EXPECT_EQ(1, engine.stop(false));
          stopped = true;
        }
      }
      Os_Sleep(10);
    }
    EXPECT_TRUE(stopped);
    if (!stopped) engine.stop(false);
    receiver.join();  // the closed socket ends the receive loop
    EXPECT_EQ(0, engine.localPort()) << "the stopped engine holds no socket";
    EXPECT_TRUE(sawSelf);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "steps of the peer failed";
    std::vector<FakeMidiMessage> sent = FakeMidi_TakeSent(fake);
    std::vector<Bytes> toSynth;
    for (const FakeMidiMessage& m : sent) {
      if (m.device == synth) toSynth.push_back(m.bytes);
    }
    EXPECT_EQ((std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0xB0, 0x07, 0x7F}}), toSynth);
    EXPECT_TRUE(kbmouse.open.empty());
  }
  FakeMidi_Destroy(fake);
}

}  // namespace
