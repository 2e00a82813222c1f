// The bridge engine on loopback beside bare sockets, in one run:
//   - MIDI input (fake device) to the datagram arriving at the peer, with
//     the daemon's 10 ms forwarding loop, p50 and p99 in microseconds,
//     beside a bare UDP round trip on loopback;
//   - data datagrams a second taken without loss by the engine's receive
//     thread into a MIDI output, beside a bare receive loop.
// The engine uses a system-chosen port, so no fixed port is needed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bridge/daemon.h"
#include "bridge/daemon_fixture.h"
#include "bridge/daemon_testing.h"
#include "bridge/midi_fake_testing.h"
#include "bridge/midi_ports.h"
#include "platform/host/clock.h"
#include "platform/host/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

int LoopbackSocket(int* port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t length = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  *port = ntohs(sa.sin_port);
  timeval tv{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void SendTo(int fd, int port, const Bytes& b) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

std::string ReceiveMessage(int fd, const std::string& prefix) {
  for (int32_t tries = 0; tries < 50; ++tries) {
    uint8_t buffer[2048];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) continue;
    for (const std::string& m : DecodePacket(Bytes(buffer, buffer + n))) {
      if (m.rfind(prefix, 0) == 0) return m;
    }
  }
  return "";
}

void Percentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// An engine on loopback with one peer socket that knows it.
struct EngineRig {
  FakeMidi* fake = FakeMidi_Create();
  int32_t keys = FakeMidi_AddDevice(fake, PORT_INPUT, "Keys");
  int32_t synth = FakeMidi_AddDevice(fake, PORT_OUTPUT, "Synth");
  MIDI midi{FakeMidi_Driver(fake)};
  DAEMON engine;
  int peer = -1;
  int peerPort = 0;
  int enginePort = 0;
  std::thread receiver;
  int32_t keysId = 0;

  EngineRig() {
    engine.setHandlers(&midi, nullptr);
    Daemon_SetHostName(&engine, "benchhost");
    engine.start((DAEMON_DAEMON_FLAGS & ~DAEMON_BIND_UDP) | DAEMON_BLOCKING_UDP);
    enginePort = Daemon_LocalPort(&engine);
    receiver = std::thread([this] { engine.receiveLoop(); });
    peer = LoopbackSocket(&peerPort);
    engine.refreshMidiPorts();
    SendTo(peer, enginePort, Reply("benchpeer"));
    while (engine.peers.count == 0) Os_Sleep(1);
    engine.setPortConnection("Keys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "benchpeer", 0x7F000001u, peerPort, "peer in",
                             BRIDGE_DATAGRAM, nullptr);
    std::string bind = ReceiveMessage(peer, "/midi/in ,iss ");
    keysId = std::atoi(bind.c_str() + std::strlen("/midi/in ,iss "));
    SendTo(peer, enginePort, Msg("/midi/in").tags(",ii").i(keysId).i(2).b);
    SendTo(peer, enginePort, Msg("/midi/in").tags(",iss").i(7).str("peer out").str("Synth").b);
    ReceiveMessage(peer, "/midi/in ,ii 7 2");
  }
  ~EngineRig() {
    engine.stop(false);
    receiver.join();
    ::close(peer);
    FakeMidi_Destroy(fake);
  }
};

void BM_MidiInToPeer(benchmark::State& state) {
  EngineRig rig;
  std::atomic<bool> stop{false};
  std::thread forwarder([&] {
    while (!stop) {
      rig.engine.forwardPortInput(BRIDGE_FAMILY_MIDI);
      Os_Sleep(10);  // the daemon's forwarding loop
    }
  });
  std::vector<double> samples;
  const uint8_t note[] = {0x90, 0x3C, 0x64};
  for (auto _ : state) {
    auto begin = Clock::now();
    (void)FakeMidi_Inject(rig.fake, rig.keys, note, 3, 0);
    uint8_t buffer[2048];
    ssize_t n = ::recv(rig.peer, buffer, sizeof buffer, 0);
    if (n <= 0) {
      state.SkipWithError("no datagram reached the peer");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  stop = true;
  forwarder.join();
  Percentiles(state, samples);
}
BENCHMARK(BM_MidiInToPeer)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareLoopbackRoundTrip(benchmark::State& state) {
  int aPort, bPort;
  int a = LoopbackSocket(&aPort);
  int b = LoopbackSocket(&bPort);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    uint8_t buffer[64];
    while (!stop) {
      ssize_t n = ::recv(b, buffer, sizeof buffer, 0);
      if (n > 0) SendTo(b, aPort, Bytes(buffer, buffer + n));
    }
  });
  std::vector<double> samples;
  for (auto _ : state) {
    auto begin = Clock::now();
    SendTo(a, bPort, {1, 2, 3, 4});
    uint8_t buffer[64];
    if (::recv(a, buffer, sizeof buffer, 0) <= 0) {
      state.SkipWithError("no echo");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  stop = true;
  echo.join();
  ::close(a);
  ::close(b);
  Percentiles(state, samples);
}
BENCHMARK(BM_BareLoopbackRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Bursts small enough for the socket buffer; the next burst waits until the
// receiver has taken the last, so nothing is lost and the rate is what the
// receiver keeps up with.
constexpr int32_t kBurst = 32;

void BM_EngineDataIntake(benchmark::State& state) {
  EngineRig rig;
  Bytes data = Msg("/midi/out").tags(",ib").i(7).blob({0x90, 0x3C, 0x64}).b;
  int64_t sent = 0, taken = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < kBurst; ++i) SendTo(rig.peer, rig.enginePort, data);
    sent += kBurst;
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (taken < sent && Clock::now() < deadline) {
      taken += int64_t(FakeMidi_TakeSent(rig.fake).size());
      if (taken < sent) std::this_thread::yield();
    }
    if (taken < sent) {
      state.SkipWithError("datagrams were lost");
      break;
    }
  }
  state.SetItemsProcessed(taken);
}
BENCHMARK(BM_EngineDataIntake)->UseRealTime();

void BM_BareReceiveLoop(benchmark::State& state) {
  int aPort, bPort;
  int a = LoopbackSocket(&aPort);
  int b = LoopbackSocket(&bPort);
  std::atomic<int64_t> received{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    uint8_t buffer[1472];
    while (!stop) {
      if (::recv(b, buffer, sizeof buffer, 0) > 0) received++;
    }
  });
  Bytes data = Msg("/midi/out").tags(",ib").i(7).blob({0x90, 0x3C, 0x64}).b;
  int64_t sent = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < kBurst; ++i) SendTo(a, bPort, data);
    sent += kBurst;
    while (received < sent) std::this_thread::yield();
  }
  stop = true;
  SendTo(a, bPort, data);
  reader.join();
  ::close(a);
  ::close(b);
  state.SetItemsProcessed(sent);
}
BENCHMARK(BM_BareReceiveLoop)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
