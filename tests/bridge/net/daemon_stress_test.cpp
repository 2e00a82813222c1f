// Every thread that enters the bridge engine at once: the receive loop under
// a datagram flood, forwarding, the peer and port services, MIDI input, and
// the user interface connecting ports and applying the view. Built also
// with ThreadSanitizer by the test script.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "bridge/daemon_fixture.h"
#include "bridge/daemon_testing.h"
#include "bridge/daemon_view.h"
#include "bridge/midi_fake_testing.h"
#include "bridge/midi_ports.h"
#include "platform/host/clock.h"
#include "platform/host/thread.h"

namespace {

int UdpFlooder() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(9101);
  sa.sin_addr.s_addr = htonl(0x7F000001u);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return fd;
}

TEST(DaemonStressTest, WorkersUserInterfaceAndFloodAtOnce) {
  FakeMidi* fake = FakeMidi_Create();
  int32_t in = FakeMidi_AddDevice(fake, PORT_INPUT, "Stress In");
  FakeMidi_AddDevice(fake, PORT_OUTPUT, "Stress Out");
  {
    MIDI midi(FakeMidi_Driver(fake));
    DaemonGUI engine;
    engine.setHandlers(&midi, nullptr);
    Daemon_SetHostName(&engine, "stresshost");
    int lists[3] = {};
    BridgeViewControls controls;
    controls.user = nullptr;
    // Rows and items are tokens: the test checks the engine, not controls.
    static int token;
    controls.addRow = [](void*, void*, uint32_t, int32_t) -> void* { return &token; };
    controls.setCell = [](void*, void*, void*, int32_t, const char*) {};
    controls.deleteRow = [](void*, void*, void*) {};
    controls.insertItem = [](void*, void*, void*, const char*, uint32_t, int32_t) -> void* { return &token; };
    controls.setItemText = [](void*, void*, void*, const char*) {};
    controls.deleteItem = [](void*, void*, void*) {};
    engine.setControls(&controls);
    engine.portList = &lists[0];
    engine.midiPeerTree = &lists[1];
    ASSERT_EQ(1, engine.start(DAEMON_DAEMON_FLAGS | DAEMON_SEND_HOSTNAME_QUERIES));
    engine.refreshMidiPorts();

    std::atomic<bool> stop{false};
    std::thread receiver([&] { engine.receiveLoop(); });
    std::thread forwarder([&] {
      while (!stop) {
        engine.forwardPortInput(BRIDGE_FAMILY_MIDI);
        Os_Sleep(1);
      }
    });
    std::thread peers([&] {
      while (!stop) {
        engine.servicePeers();
        Os_Sleep(5);
      }
    });
    std::thread ports([&] {
      for (int32_t round = 0; !stop; ++round) {
        engine.refreshMidiPorts();
        Os_Sleep(3);
      }
    });
    std::thread input([&] {
      const uint8_t note[] = {0x90, 0x3C, 0x64};
      while (!stop) {
        (void)FakeMidi_Inject(fake, in, note, 3, 0);  // a full queue refuses; the stress goes on
        std::this_thread::yield();
      }
    });
    std::thread flood([&] {
      int fd = UdpFlooder();
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(8001);
      to.sin_addr.s_addr = htonl(0x7F000001u);
      std::mt19937 random(7);
      std::vector<Bytes> messages = {
          Reply("flooder"),
          Msg("/midi/in").tags(",iss").i(5).str("f out").str("Stress Out").b,
          Msg("/midi/in").tags(",iss").i(5).str("").str("Stress Out").b,
          Msg("/midi/out").tags(",ib").i(5).blob({0x80, 1, 0}).b,
          Msg("/midi/in").tags(",ii").i(1).i(2).b,
          Msg("/midi/out").tags(",i").i(1).b,
          Msg("/midi/out").b,
          Msg("/midi/in").tags(",ss").str("a").str("b").b,
          Msg("/disconnect").b,
          Msg("/sync").tags(",h").h(1).b,
          Bytes(1500, 0xAB),
          Bundle({Msg("/midi/out").b, Msg("/hostname").b}),
      };
      while (!stop) {
        const Bytes& m = messages[random() % messages.size()];
        ::sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      ::close(fd);
    });

    // The user-interface thread.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int32_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
      // The flooder at 127.0.0.1:9101, or the engine itself (its own replies
      // come from 127.0.0.1:8001).
      engine.setPortConnection("Stress In", BRIDGE_FAMILY_MIDI, PORT_INPUT, i % 2 ? "flooder" : "stresshost",
                               0x7F000001u, i % 2 ? 9101 : 8001, i % 3 ? "remote" : nullptr, BRIDGE_DATAGRAM,
                               nullptr);
      engine.broadcastDiscovery();
      engine.requestRemotePorts(BRIDGE_FAMILY_MIDI, PORT_OUTPUT);
      engine.refreshPeers();
      engine.refreshPortList();
      engine.applyViewEvents();
      Os_Sleep(2);
    }
    stop = true;
    flood.join();
    input.join();
    ports.join();
    peers.join();
    forwarder.join();
    engine.stop(false);
    receiver.join();
    engine.applyViewEvents();
    engine.clearPortList();
    engine.clearPeerTrees();
    // After stop nothing is bound and no local port is left open.
    for (SHAREDPORTLIST& l : engine.ports) EXPECT_EQ(0, l.count);
    EXPECT_EQ(0, engine.peers.count);
    EXPECT_EQ(0, FakeMidi_OpenCount(fake));
  }
  FakeMidi_Destroy(fake);
}

}  // namespace
