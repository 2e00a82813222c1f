// The bridge engine on real sockets in a private network namespace, with a
// peer process that speaks the protocol through the tests' own codec:
// discovery, binds both ways, MIDI both ways, "/sync", spoofed senders, a
// look-alike of a configured host, and "/disconnect" at stop. Addresses
// added to loopback stand for other hosts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "bridge/daemon.h"
#include "bridge/daemon_fixture.h"
#include "bridge/daemon_testing.h"
#include "bridge/input_recorder_testing.h"
#include "bridge/kbmouse.h"
#include "bridge/midi_fake_testing.h"
#include "bridge/midi_ports.h"
#include "common/error_text.h"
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

// The bounds of the waits for an event: far above what any machine needs
// (an answer comes within milliseconds, on two busy cores under
// ThreadSanitizer within a second or two); they only end a wait that failed,
// and a failed run still ends inside the test's time limit.
constexpr int kWaitSeconds = 20;  // one answer
constexpr int kRunSeconds = 90;   // a whole exchange

// Waits up to `seconds` for a message that begins with prefix; "" when none
// came.
std::string Expect(int fd, const std::string& prefix, int seconds = kWaitSeconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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

// Adds each address to loopback (in the private network namespace, where
// they stand for other hosts); false when one cannot be added.
bool AddLoopback(std::initializer_list<const char*> addresses) {
  for (const char* address : addresses) {
    if (std::system(("ip addr add " + std::string(address) + "/32 dev lo 2>/dev/null").c_str()) != 0) return false;
  }
  return true;
}

constexpr const char* kNoNamespace = "cannot add addresses to loopback (needs a private network namespace as root)";

// A forked peer process running run(toParent, fromParent), with a pipe each
// way for one-letter signals: tell() sends one to the peer, hear() takes one
// from it without waiting, finish() waits for its end and answers its exit
// code (-1 when it did not exit normally).
class PeerProcess {
 public:
  ~PeerProcess() {
    if (toPeer_ >= 0) ::close(toPeer_);
    if (fromPeer_ >= 0) ::close(fromPeer_);
  }
  bool start(int (*run)(int toParent, int fromParent)) {
    int toParent[2], fromParent[2];
    if (::pipe(toParent) != 0) return false;
    if (::pipe(fromParent) != 0) return false;
    child_ = ::fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      ::close(toParent[0]);
      ::close(fromParent[1]);
      std::_Exit(run(toParent[1], fromParent[0]));
    }
    ::close(toParent[1]);
    ::close(fromParent[0]);
    ::fcntl(toParent[0], F_SETFL, O_NONBLOCK);
    fromPeer_ = toParent[0];
    toPeer_ = fromParent[1];
    return true;
  }
  bool tell(char signal) { return ::write(toPeer_, &signal, 1) == 1; }
  bool hear(char* signal) { return ::read(fromPeer_, signal, 1) == 1; }
  int finish() {
    int status = 0;
    if (::waitpid(child_, &status, 0) != child_) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t child_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
};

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
  ASSERT_TRUE(AddLoopback({"10.1.0.2", "10.1.0.3"})) << kNoNamespace;
  PeerProcess peer;
  ASSERT_TRUE(peer.start(RunPeer));

  FakeMidi* fake = FakeMidi_Create();
  int32_t keys = FakeMidi_AddDevice(fake, PORT_INPUT, "FakeKeys");
  int32_t synth = FakeMidi_AddDevice(fake, PORT_OUTPUT, "FakeSynth");
  {
    MIDI midi(FakeMidi_Driver(fake));
    RecordingHandler kbmouse;
    kbmouse.names[PORT_OUTPUT] = {"Mouse and Keyboard"};
    DAEMON engine;
    engine.setHandlers(&midi, &kbmouse);
    Daemon_SetHostName(&engine, "bridgehost");
    ASSERT_EQ(1, engine.start(DAEMON_DAEMON_FLAGS | DAEMON_SEND_HOSTNAME_QUERIES));
    {
      // A second engine finds 8001 taken and leaves nothing behind.
      DAEMON second;
      EXPECT_EQ(0, second.start(DAEMON_DAEMON_FLAGS));
      EXPECT_STREQ(
          "Couldn't bind to port 8001. Please check if port is used by another application or service.",
          LastErrorText());
      EXPECT_EQ(nullptr, second.socket);
    }
    std::thread receiver([&] { engine.receiveLoop(); });
    engine.refreshMidiPorts();
    engine.refreshKbMousePorts();
    // The user's binding of FakeKeys to the peer's port, made at the peer's
    // address before the peer is heard from.
    ASSERT_EQ(1, engine.setPortConnection("FakeKeys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "peerhost", 0x0A010002u, 9001,
                                          "peer in", BRIDGE_DATAGRAM, nullptr));
    // The engine hears its own discovery query, answers it and knows itself
    // as a peer: asked for once a second, as the connect dialog does, until
    // it happened. Only then does the peer start.
    bool sawSelf = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    for (int32_t tick = 0; !sawSelf && std::chrono::steady_clock::now() < end; ++tick) {
      if (tick % 100 == 0) engine.broadcastDiscovery();
      {
        OsMutexLock lock(engine.peersLock);
        for (DaemonPeer* p = engine.peers.first; p; p = p->next) sawSelf |= p->isSelf;
      }
      Os_Sleep(10);
    }
    EXPECT_TRUE(sawSelf) << "the engine never heard its own query";
    ASSERT_TRUE(peer.tell('G'));
    end = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
    bool stopped = false;
    for (int32_t tick = 0; !stopped && std::chrono::steady_clock::now() < end; ++tick) {
      engine.forwardPortInput(BRIDGE_FAMILY_MIDI);
      if (tick % 10 == 0) engine.servicePeers();
      char signal;
      while (peer.hear(&signal)) {
        if (signal == 'B') {
          const uint8_t note[] = {0x90, 0x3C, 0x64};
          (void)FakeMidi_Inject(fake, keys, note, 3, 1000);  // the peer's side tells what arrived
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
    EXPECT_EQ(0, Daemon_LocalPort(&engine)) << "the stopped engine holds no socket";
    EXPECT_EQ(0, peer.finish()) << "steps of the peer failed";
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

// Messages of one socket, kept until a wait takes them (a datagram may
// carry several, and they may come in any order).
struct Inbox {
  int fd = -1;
  std::vector<std::string> messages;
  void pump() {
    uint8_t buffer[2048];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    for (; n > 0; n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) {
      for (const std::string& m : DecodePacket(Bytes(buffer, buffer + n))) messages.push_back(m);
    }
  }
  // Waits for a message that begins with prefix and takes it; "" when none
  // came.
  std::string take(const std::string& prefix) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    for (;;) {
      pump();
      for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (it->rfind(prefix, 0) != 0) continue;
        std::string m = *it;
        messages.erase(it);
        return m;
      }
      if (std::chrono::steady_clock::now() > end) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  bool any(const std::string& part) {
    pump();
    for (const std::string& m : messages) {
      if (m.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

Bytes Words(const std::vector<int32_t>& words) {
  Bytes bytes;
  for (int32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(uint32_t(w) >> shift));
  }
  return bytes;
}

// Three peers named "studio": the real one at 10.1.0.12:9001, to which the
// user connected FakeSynth and the synthesiser, a look-alike at
// 10.1.0.13:9001 and another process at the real one's address on port
// 9002, both announced after it. Each of the two asks for both bindings and
// sends data under its own ids and the real ones; the real peer's data
// follows, and a state query fences it. Answers the number of failed steps.
int RunStudioAndLookAlike(int toParent, int fromParent) {
  char go;
  if (::read(fromParent, &go, 1) != 1) return 100;
  Inbox real, twin, sibling;
  real.fd = UdpAt("10.1.0.12", 9001);
  twin.fd = UdpAt("10.1.0.13", 9001);
  sibling.fd = UdpAt("10.1.0.12", 9002);
  if (real.fd < 0 || twin.fd < 0 || sibling.fd < 0) return 101;
  int failures = 0;
  auto check = [&](bool ok, const char* step) {
    if (!ok) {
      std::fprintf(stderr, "peers: %s failed\n", step);
      ++failures;
    }
  };
  SendTo(real.fd, Reply("studio"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SendTo(twin.fd, Reply("studio"));
  SendTo(sibling.fd, Reply("studio"));
  // The parent connects once it knows all three.
  if (::read(fromParent, &go, 1) != 1) return 102;
  std::string midiBind = real.take("/midi/out ,iss ");
  std::string keysBind = real.take("/kbms/out ,iss ");
  check(midiBind.find("'FakeSynth' 'synth in'") != std::string::npos, "MIDI bind to the real peer");
  check(keysBind.find("'Mouse and Keyboard' 'Keys'") != std::string::npos, "synthesiser bind to the real peer");
  const int midiId = midiBind.empty() ? 0 : std::atoi(midiBind.c_str() + std::strlen("/midi/out ,iss "));
  const int keysId = keysBind.empty() ? 0 : std::atoi(keysBind.c_str() + std::strlen("/kbms/out ,iss "));

  SendTo(twin.fd, Reply("studio"));
  SendTo(twin.fd, Msg("/midi/in").tags(",iss").i(77).str("synth in").str("FakeSynth").b);
  check(twin.take("/midi/in ,ii 77 ") == "/midi/in ,ii 77 0", "the look-alike's MIDI bind refused");
  SendTo(twin.fd, Msg("/kbms/in").tags(",iss").i(78).str("Keys").str("Mouse and Keyboard").b);
  check(twin.take("/kbms/in ,ii 78 ") == "/kbms/in ,ii 78 0", "the look-alike's synthesiser bind refused");
  SendTo(twin.fd, Msg("/midi/out").tags(",ib").i(77).blob({0x80, 0x3C, 0}).b);
  SendTo(twin.fd, Msg("/midi/out").tags(",ib").i(midiId).blob({0x80, 0x3C, 0}).b);
  SendTo(twin.fd, Msg("/kbms/out").tags(",ib").i(78).blob(Words({6, 65})).b);
  SendTo(twin.fd, Msg("/kbms/out").tags(",ib").i(keysId).blob(Words({0, 5, 5})).b);
  check(twin.take("/kbms/in ,ii " + std::to_string(keysId) + " 0") != "", "the look-alike's data answered as unknown");
  check(!twin.any(",iss"), "no bind sent to the look-alike");

  // The same from the real peer's address, another port.
  SendTo(sibling.fd, Reply("studio"));
  SendTo(sibling.fd, Msg("/midi/in").tags(",iss").i(79).str("synth in").str("FakeSynth").b);
  check(sibling.take("/midi/in ,ii 79 ") == "/midi/in ,ii 79 0", "the other port's MIDI bind refused");
  SendTo(sibling.fd, Msg("/kbms/in").tags(",iss").i(80).str("Keys").str("Mouse and Keyboard").b);
  check(sibling.take("/kbms/in ,ii 80 ") == "/kbms/in ,ii 80 0", "the other port's synthesiser bind refused");
  SendTo(sibling.fd, Msg("/midi/out").tags(",ib").i(79).blob({0x80, 0x3D, 0}).b);
  SendTo(sibling.fd, Msg("/midi/out").tags(",ib").i(midiId).blob({0x80, 0x3D, 0}).b);
  SendTo(sibling.fd, Msg("/kbms/out").tags(",ib").i(80).blob(Words({6, 66})).b);
  SendTo(sibling.fd, Msg("/kbms/out").tags(",ib").i(keysId).blob(Words({0, 9, 9})).b);
  check(sibling.take("/kbms/in ,ii " + std::to_string(keysId) + " 0") != "",
        "the other port's data answered as unknown");
  check(!sibling.any(",iss"), "no bind sent to the other port");

  SendTo(real.fd, Msg("/midi/out").tags(",ib").i(midiId).blob({0x90, 0x3C, 0x64}).b);
  SendTo(real.fd, Msg("/kbms/out").tags(",ib").i(keysId).blob(Words({0, 100, 200})).b);
  SendTo(real.fd, Msg("/midi/in").tags(",i").i(midiId).b);
  check(real.take("/midi/in ,ii " + std::to_string(midiId) + " ") == "/midi/in ,ii " + std::to_string(midiId) + " 2",
        "the real peer's binding is open");
  check(::write(toParent, "S", 1) == 1, "signal");
  return failures;
}

TEST(DaemonNetTest, ALookAlikeOfTheConfiguredHostIsNeverHeard) {
  ASSERT_TRUE(AddLoopback({"10.1.0.12", "10.1.0.13"})) << kNoNamespace;
  PeerProcess peer;
  ASSERT_TRUE(peer.start(RunStudioAndLookAlike));

  FakeMidi* fake = FakeMidi_Create();
  int32_t synth = FakeMidi_AddDevice(fake, PORT_OUTPUT, "FakeSynth");
  InputRecorder* recorder = InputRecorder_Create(1920, 1080);
  std::vector<InputEvent> events;
  {
    MIDI midi(FakeMidi_Driver(fake));
    KBMOUSE kbmouse(InputRecorder_Sink(recorder));
    void* synthesiser = kbmouse.createVirtualPort(PORT_OUTPUT, "Mouse and Keyboard", nullptr, nullptr, 1);
    ASSERT_NE(nullptr, synthesiser);
    DAEMON engine;
    engine.setHandlers(&midi, &kbmouse);
    Daemon_SetHostName(&engine, "bridgehost");
    ASSERT_EQ(1, engine.start(DAEMON_DAEMON_FLAGS));
    std::thread receiver([&] { engine.receiveLoop(); });
    engine.refreshMidiPorts();
    engine.refreshKbMousePorts();
    ASSERT_TRUE(peer.tell('G'));
    const uint32_t studio = 0x0A01000Cu;  // 10.1.0.12
    bool connected = false, stopped = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
    for (int32_t tick = 0; !stopped && std::chrono::steady_clock::now() < end; ++tick) {
      if (tick % 10 == 0) engine.servicePeers();
      for (const InputEvent& e : InputRecorder_Take(recorder)) events.push_back(e);
      if (!connected) {
        int32_t studios = 0;
        {
          OsMutexLock lock(engine.peersLock);
          for (DaemonPeer* p = engine.peers.first; p; p = p->next) studios += std::strcmp(p->hostName.c_str(), "studio") == 0;
        }
        if (studios == 3) {
          // As the setup window connects: the chosen peer's host and address.
          ASSERT_EQ(1, engine.setPortConnection("FakeSynth", BRIDGE_FAMILY_MIDI, PORT_OUTPUT, "studio", studio, 9001,
                                                "synth in", BRIDGE_DATAGRAM, nullptr));
          ASSERT_EQ(1, engine.setPortConnection("Mouse and Keyboard", BRIDGE_FAMILY_KBMOUSE, PORT_OUTPUT, "studio",
                                                studio, 9001, "Keys", BRIDGE_DATAGRAM, nullptr));
          EXPECT_TRUE(peer.tell('C'));
          connected = true;
        }
      }
      char signal;
      while (peer.hear(&signal)) stopped |= signal == 'S';
      Os_Sleep(10);
    }
    EXPECT_TRUE(connected);
    EXPECT_TRUE(stopped);
    // The synthesiser works on a thread of its own: the real peer's move
    // is waited for before the binding ends.
    for (auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
         events.empty() && std::chrono::steady_clock::now() < wait;) {
      Os_Sleep(10);
      for (const InputEvent& e : InputRecorder_Take(recorder)) events.push_back(e);
    }
    engine.stop(false);
    receiver.join();
    for (const InputEvent& e : InputRecorder_Take(recorder)) events.push_back(e);
    kbmouse.freePort(synthesiser);
  }
  EXPECT_EQ(0, peer.finish()) << "steps of the peers failed";
  std::vector<Bytes> toSynth;
  for (const FakeMidiMessage& m : FakeMidi_TakeSent(fake)) {
    if (m.device == synth) toSynth.push_back(m.bytes);
  }
  EXPECT_EQ((std::vector<Bytes>{{0x90, 0x3C, 0x64}}), toSynth) << "only the real peer's note";
  EXPECT_EQ((std::vector<InputEvent>{{INPUT_MOVE, 100, 200}}), events) << "only the real peer's move";
  InputRecorder_Destroy(recorder);
  FakeMidi_Destroy(fake);
}

// The names of the engine's peers at a source address and port.
std::vector<std::string> PeerNamesAt(DAEMON* engine, uint32_t address, int32_t port) {
  std::vector<std::string> out;
  OsMutexLock lock(engine->peersLock);
  for (DaemonPeer* p = engine->peers.first; p; p = p->next) {
    if (p->address == address && p->port == port) out.push_back(p->hostName.c_str());
  }
  return out;
}

// Waits for the peers at address:port to be `names`.
bool PeersBecome(DAEMON* engine, uint32_t address, int32_t port, const std::vector<std::string>& names) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  while (PeerNamesAt(engine, address, port) != names) {
    if (std::chrono::steady_clock::now() > end) return false;
    Os_Sleep(5);
  }
  return true;
}

// Replies whose type tags announce integers that are not there make no peer
// and name none; the next whole reply from that address makes the peer, and
// a later one renames it.
TEST(DaemonNetTest, DiscoveryRepliesCutShortAreRefused) {
  ASSERT_TRUE(AddLoopback({"10.1.0.22", "10.1.0.23"})) << kNoNamespace;
  const uint32_t device = 0x0A010016u, fence = 0x0A010017u;  // 10.1.0.22, 10.1.0.23
  int deviceFd = UdpAt("10.1.0.22", 9001);
  int fenceFd = UdpAt("10.1.0.23", 9001);
  ASSERT_GE(deviceFd, 0);
  ASSERT_GE(fenceFd, 0);
  DAEMON engine;
  Daemon_SetHostName(&engine, "bridgehost");
  ASSERT_EQ(1, engine.start(DAEMON_DAEMON_FLAGS | DAEMON_SEND_HOSTNAME_QUERIES));
  std::thread receiver([&] { engine.receiveLoop(); });
  SendTo(deviceFd, Msg("/orvex").tags(",siii").str("evil").b);
  SendTo(deviceFd, Msg("/hostname").tags(",siii").str("evil").i(0).b);
  SendTo(deviceFd, Msg("/orvex").tags(",sii").str("evil").i(0).b);
  // Sent after them: once it is a peer, they were all handled.
  SendTo(fenceFd, Reply("fence"));
  EXPECT_TRUE(PeersBecome(&engine, fence, 9001, {"fence"}));
  EXPECT_EQ(std::vector<std::string>{}, PeerNamesAt(&engine, device, 9001));
  SendTo(deviceFd, Reply("studio", 2500, -1));
  EXPECT_TRUE(PeersBecome(&engine, device, 9001, {"studio"})) << ::testing::PrintToString(PeerNamesAt(&engine, device, 9001));
  SendTo(deviceFd, Reply("renamed", 2500, -1, "/hostname"));
  EXPECT_TRUE(PeersBecome(&engine, device, 9001, {"renamed"})) << ::testing::PrintToString(PeerNamesAt(&engine, device, 9001));
  {
    OsMutexLock lock(engine.peersLock);
    EXPECT_EQ(2, engine.peers.count);
  }
  engine.stop(false);
  receiver.join();
  ::close(deviceFd);
  ::close(fenceFd);
}

// A look-alike of "studio" at 10.1.0.32:9001, the first to answer with that
// name, against the user's bindings of FakeSynth and FakeKeys stored without
// their peer's address: it asks for both and sends notes under its own ids
// and the stored ones. Once the parent has run the peer service with it
// known and forwarded local input ('C'), a discovery query fences what the
// engine sent. Answers the number of failed steps.
int RunFirstLookAlike(int toParent, int fromParent) {
  char go;
  if (::read(fromParent, &go, 1) != 1) return 100;
  Inbox lookAlike;
  lookAlike.fd = UdpAt("10.1.0.32", 9001);
  if (lookAlike.fd < 0) return 101;
  int failures = 0;
  auto check = [&](bool ok, const char* step) {
    if (!ok) {
      std::fprintf(stderr, "look-alike: %s failed\n", step);
      ++failures;
    }
  };
  SendTo(lookAlike.fd, Reply("studio"));
  SendTo(lookAlike.fd, Msg("/midi/in").tags(",iss").i(70).str("synth in").str("FakeSynth").b);
  check(lookAlike.take("/midi/in ,ii 70 ") == "/midi/in ,ii 70 0", "its bind of the output refused");
  SendTo(lookAlike.fd, Msg("/midi/out").tags(",iss").i(71).str("keys out").str("FakeKeys").b);
  check(lookAlike.take("/midi/out ,ii 71 ") == "/midi/out ,ii 71 0", "its bind of the input refused");
  SendTo(lookAlike.fd, Msg("/midi/out").tags(",ib").i(70).blob({0x90, 0x3C, 0x64}).b);
  SendTo(lookAlike.fd, Msg("/midi/out").tags(",ib").i(1000).blob({0x90, 0x3C, 0x64}).b);
  check(lookAlike.take("/midi/in ,ii 1000 0") != "", "its data answered as unknown");
  check(::write(toParent, "K", 1) == 1, "signal");
  if (::read(fromParent, &go, 1) != 1) return 102;
  SendTo(lookAlike.fd, Msg("/hostname").b);
  check(lookAlike.take("/hostname ,siii ") != "", "fence");
  check(!lookAlike.any(",iss"), "no bind sent to the look-alike");
  check(!lookAlike.any("/midi/out ,ib"), "no local input forwarded to the look-alike");
  check(::write(toParent, "S", 1) == 1, "signal");
  return failures;
}

TEST(DaemonNetTest, ALookAlikeAnsweringFirstBindsNoBindingStoredWithoutAddress) {
  ASSERT_TRUE(AddLoopback({"10.1.0.32"})) << kNoNamespace;
  PeerProcess peer;
  ASSERT_TRUE(peer.start(RunFirstLookAlike));

  FakeMidi* fake = FakeMidi_Create();
  int32_t keys = FakeMidi_AddDevice(fake, PORT_INPUT, "FakeKeys");
  int32_t synth = FakeMidi_AddDevice(fake, PORT_OUTPUT, "FakeSynth");
  bool stopped = false;
  {
    MIDI midi(FakeMidi_Driver(fake));
    DAEMON engine;
    engine.setHandlers(&midi, nullptr);
    Daemon_SetHostName(&engine, "bridgehost");
    ASSERT_EQ(1, engine.start(DAEMON_DAEMON_FLAGS));
    std::thread receiver([&] { engine.receiveLoop(); });
    engine.refreshMidiPorts();
    // As the stored setup of an older version restores them: no address.
    ASSERT_NE(nullptr, engine.restoreConfiguredPort(BRIDGE_MIDI_OUTPUTS, "FakeSynth", "studio", 0, 0, "synth in", 1000));
    ASSERT_NE(nullptr, engine.restoreConfiguredPort(BRIDGE_MIDI_INPUTS, "FakeKeys", "studio", 0, 0, "keys out", 1001));
    ASSERT_TRUE(peer.tell('G'));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
    for (int32_t tick = 0; !stopped && std::chrono::steady_clock::now() < end; ++tick) {
      if (tick % 10 == 0) engine.servicePeers();
      char signal;
      while (peer.hear(&signal)) {
        if (signal == 'K') {
          // The look-alike is a peer now: the service and the forwarder
          // meet it with the bindings waiting.
          engine.servicePeers();
          const uint8_t note[] = {0x90, 0x40, 0x7F};
          (void)FakeMidi_Inject(fake, keys, note, 3, 1000);
          engine.forwardPortInput(BRIDGE_FAMILY_MIDI);
          EXPECT_TRUE(peer.tell('C'));
        } else if (signal == 'S') {
          stopped = true;
        }
      }
      Os_Sleep(10);
    }
    for (int32_t list : {BRIDGE_MIDI_OUTPUTS, BRIDGE_MIDI_INPUTS}) {
      OsMutexLock lock(engine.ports[list].lock);
      for (SHAREDPORT* p = engine.ports[list].first; p; p = p->next) {
        EXPECT_EQ(nullptr, p->peer) << p->name();
        EXPECT_EQ(0u, p->address) << p->name() << ": nothing of the look-alike is kept";
        EXPECT_EQ(nullptr, p->localPort) << p->name() << ": the device stays closed";
      }
    }
    engine.stop(false);
    receiver.join();
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(0, peer.finish()) << "steps of the look-alike failed";
  for (const FakeMidiMessage& m : FakeMidi_TakeSent(fake)) EXPECT_NE(synth, m.device) << "a note reached FakeSynth";
  FakeMidi_Destroy(fake);
}

// The stream listener's port taken: the start fails with a text that says
// so, and leaves nothing of the engine behind (its datagram port is free).
// Whether this process has a network namespace of its own: loopback is its
// only interface.
bool InPrivateNetwork() {
  struct if_nameindex* names = ::if_nameindex();
  if (!names) return false;
  const bool onlyLoopback = names[0].if_name && std::strcmp(names[0].if_name, "lo") == 0 && !names[1].if_name;
  ::if_freenameindex(names);
  return onlyLoopback;
}

// Without the fixed UDP port the engine's socket takes a free port; when
// none is free the start fails with its text and keeps no socket. The
// namespace's range of free ports is narrowed to one port, which another
// socket holds.
TEST(DaemonNetTest, AStartWithNoFreePortFailsWithItsText) {
  ASSERT_TRUE(InPrivateNetwork()) << "needs a private network namespace";
  const char* rangeFile = "/proc/sys/net/ipv4/ip_local_port_range";
  std::string range;
  std::getline(std::ifstream(rangeFile), range);
  ASSERT_FALSE(range.empty()) << "the namespace's port range cannot be read";
  ASSERT_TRUE(static_cast<bool>(std::ofstream(rangeFile) << "40000 40000" << std::endl)) << "the namespace's port range cannot be set";
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(40000);
  ASSERT_EQ(0, ::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address));
  {
    DAEMON engine;
    EXPECT_EQ(0, engine.start(DAEMON_DAEMON_FLAGS & ~(DAEMON_BIND_UDP | DAEMON_BLOCKING_UDP)));
    EXPECT_STREQ("Couldn't bind a network socket to a free port.", LastErrorText());
    EXPECT_EQ(nullptr, engine.socket);
  }
  ::close(holder);
  std::ofstream(rangeFile) << range << std::endl;
}

TEST(DaemonNetTest, ATakenStreamPortFailsTheStartWithItsText) {
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(BRIDGE_TCP_PORT));
  ASSERT_EQ(0, ::bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
  ASSERT_EQ(0, ::listen(blocker, 1));
  (void)Error_Set("an older failure");
  DAEMON engine;
  EXPECT_EQ(0, engine.start(DAEMON_DAEMON_FLAGS | DAEMON_LISTEN_TCP));
  EXPECT_STREQ("Couldn't listen on TCP port 9000. Please check if port is used by another application or service.",
               LastErrorText());
  EXPECT_EQ(nullptr, engine.socket);
  EXPECT_EQ(nullptr, engine.listener);
  DAEMON next;
  EXPECT_EQ(1, next.start(DAEMON_DAEMON_FLAGS)) << "the datagram port was let go";
  next.stop(false);
  ::close(blocker);
}

// The USB link (a TCP stream to 192.168.55.1:9000) is the main connection:
// the engine has one once a stream step reached a listener there, and none
// after the stop, which closes it (the listener's end reads its end).
TEST(DaemonNetTest, TheUsbLinkIsTheMainConnectionUntilTheStop) {
  ASSERT_TRUE(AddLoopback({"192.168.55.1"})) << kNoNamespace;
  int device = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(BRIDGE_TCP_PORT));
  inet_pton(AF_INET, "192.168.55.1", &sa.sin_addr);
  ASSERT_EQ(0, ::bind(device, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
  ASSERT_EQ(0, ::listen(device, 1));
  DAEMON engine;
  ASSERT_EQ(1, engine.start(DAEMON_EDITOR_FLAGS | DAEMON_USB_CHANNEL));
  EXPECT_FALSE(engine.hasMainConnection()) << "no stream step ran yet";
  engine.poll(2);
  EXPECT_TRUE(engine.hasMainConnection());
  timeval tv{kWaitSeconds, 0};
  setsockopt(device, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int link = ::accept(device, nullptr, nullptr);
  ASSERT_GE(link, 0) << "the engine connected to the device";
  setsockopt(link, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  EXPECT_EQ(1, engine.stop(false));
  EXPECT_FALSE(engine.hasMainConnection());
  char byte = 0;
  EXPECT_EQ(0, ::recv(link, &byte, 1, 0)) << "the stop closed the stream";
  ::close(link);
  ::close(device);
}

}  // namespace
