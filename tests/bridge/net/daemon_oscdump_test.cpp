// The engine's messages as liblo's oscdump reads them: an OSC decoder that
// is not ours agrees on every layout the engine sends to a peer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bridge/daemon.h"
#include "bridge/daemon_fixture.h"
#include "bridge/daemon_testing.h"

namespace {

constexpr int32_t kDumpPort = 9555;

std::vector<std::string> DumpedLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // "seconds.fraction /address types args": the time stamp goes.
    size_t space = line.find(' ');
    lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
  }
  return lines;
}

TEST(DaemonOscdumpTest, LiblosDecoderReadsEveryLayout) {
  if (std::system("command -v oscdump >/dev/null") != 0) GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
  std::string path = "/tmp/orvex_oscdump_" + std::to_string(getpid()) + ".txt";
  pid_t dumper = fork();
  ASSERT_GE(dumper, 0);
  if (dumper == 0) {
    FILE* out = std::freopen(path.c_str(), "w", stdout);
    (void)out;
    execlp("oscdump", "oscdump", "-L", std::to_string(kDumpPort).c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  // oscdump is ready once it holds its port.
  for (int32_t i = 0; i < 200 && std::system("ss -lun 2>/dev/null | grep -q ':9555 '") != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int32_t id = 0;
  {
    RecordingHandler midi;
    midi.names[PORT_OUTPUT] = {"Synth"};
    midi.names[PORT_INPUT] = {"Keys"};
    DAEMON engine;
    engine.setHandlers(&midi, nullptr);
    Daemon_SetHostName(&engine, "bridgehost");
    ASSERT_EQ(1, engine.start(DAEMON_DAEMON_FLAGS & ~(DAEMON_BIND_UDP | DAEMON_BLOCKING_UDP)));
    engine.refreshMidiPorts();
    PacketSource dump = FromAddress(0x7F000001u, kDumpPort);
    auto packet = [&](const Bytes& b) { engine.receivePacket(b.data(), int32_t(b.size()), &dump, 1000); };
    packet(Msg("/hostname").b);                                               // discovery reply
    packet(Reply("dumper"));                                                  // now a peer
    packet(Msg("/midi/in").tags(",iss").i(7).str("D out").str("Synth").b);    // state
    packet(Msg("/midi/out").b);                                               // port list
    engine.setPortConnection("Keys", BRIDGE_FAMILY_MIDI, PORT_INPUT, "dumper", 0x7F000001u, kDumpPort, "D in",
                             BRIDGE_DATAGRAM, nullptr);                       // bind
    id = engine.ports[BRIDGE_MIDI_INPUTS].find("Keys")->id;
    packet(Msg("/midi/in").tags(",ii").i(id).i(2).b);
    midi.find("Keys")->input.push_back({{0x90, 0x40, 0x7F}, 0});
    engine.forwardPortInput(BRIDGE_FAMILY_MIDI);                              // data
    engine.stop(false);
  }
  std::vector<std::string> expected = {
      "/hostname siii \"bridgehost\" 0 0 -1",
      "/midi/in ii 7 2",
      "/midi/out s \"Synth\"",
      "/hostname siii \"bridgehost\" 0 0 -1",
      "/midi/in iss " + std::to_string(id) + " \"Keys\" \"D in\"",
      "/midi/out ib " + std::to_string(id) + " [3b 0x90 0x40 0x7f]",
  };
  std::vector<std::string> lines;
  for (int32_t i = 0; i < 200 && lines.size() < expected.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = DumpedLines(path);
  }
  kill(dumper, SIGTERM);
  waitpid(dumper, nullptr, 0);
  std::remove(path.c_str());
  ASSERT_GE(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], lines[i]) << i;
}

}  // namespace
