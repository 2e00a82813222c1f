// The ALSA sequencer driver. Without /dev/snd/seq it must offer no devices
// and fail nothing; where the sequencer exists, a round trip goes through a
// port that the test makes with a client of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bridge/midi_ports.h"
#include "platform/host/host_testing.h"
#include "platform/host/midi.h"

#include <alsa/asoundlib.h>

namespace {

bool HaveSequencer() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

TEST(AlsaMidi, WithoutASequencerThereAreNoDevicesAndNoFailure) {
  if (HaveSequencer()) GTEST_SKIP() << "/dev/snd/seq exists: the no-sequencer path is not exercised";
  const HOSTMIDIDRIVER* driver = Host_AlsaMidiDriver();
  EXPECT_EQ(driver->count(driver->user, 0), 0);
  EXPECT_EQ(driver->count(driver->user, 1), 0);
  char name[64] = "untouched";
  EXPECT_EQ(driver->name(driver->user, 0, 0, name, sizeof name), 0);
  EXPECT_EQ(driver->openOutput(driver->user, 0), nullptr);
  EXPECT_EQ(Host_AlsaMidiIsOpen(), 0);

  // The handler over it still serves virtual ports.
  MIDI midi(driver);
  int32_t count = -1;
  EXPECT_TRUE(midi.getPortCount(0, &count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(midi.getPortCount(1, &count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(midi.openPort(1, "Any Synth"), nullptr);
  void* out = midi.createVirtualPort(0, "Orvex Out 1", nullptr, nullptr, 0);
  EXPECT_TRUE(midi.getPortCount(0, &count));
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(midi.getPortName(0, 0), "Orvex Out 1");
  void* reader = midi.openPort(0, "Orvex Out 1");
  EXPECT_NE(reader, nullptr);
  midi.closePort(reader);
  midi.closePort(out);
  Host_AlsaMidiShutdown();
}

// A client of the test's own with one duplex port that echoes every event
// it gets back to its subscribers.
class EchoClient {
 public:
  bool open() {
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
    snd_seq_set_client_name(seq_, "orvex-echo");
    port_ = snd_seq_create_simple_port(seq_, "orvex-echo loop",
                                       SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                           SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    return port_ >= 0;
  }
  ~EchoClient() {
    if (seq_) snd_seq_close(seq_);
  }
  // Echoes what arrived; the number of events echoed.
  int pump() {
    int echoed = 0;
    snd_seq_event_t* event = nullptr;
    while (snd_seq_event_input(seq_, &event) >= 0 && event) {
      snd_seq_ev_set_source(event, port_);
      snd_seq_ev_set_subs(event);
      snd_seq_ev_set_direct(event);
      snd_seq_event_output_direct(seq_, event);
      ++echoed;
    }
    return echoed;
  }

 private:
  snd_seq_t* seq_ = nullptr;
  int port_ = -1;
};

TEST(AlsaMidi, RoundTripThroughASequencerPort) {
  if (!HaveSequencer()) GTEST_SKIP() << "no /dev/snd/seq on this machine: ALSA round trip not exercised";
  EchoClient echo;
  ASSERT_TRUE(echo.open());
  MIDI midi(Host_AlsaMidiDriver());
  const std::string name = "orvex-echo loop";  // the port name begins with the client name
  void* out = midi.openPort(1, name.c_str());
  void* in = midi.openPort(0, name.c_str());
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  const uint8_t bytes[] = {0x90, 0x40, 0x7F, 0xF0, 0x7E, 0x01, 0x02, 0xF7};
  ASSERT_TRUE(midi.send(out, bytes, sizeof bytes, 0));
  std::vector<std::vector<uint8_t>> got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    echo.pump();
    uint8_t buffer[64];
    int32_t n = midi.receive(in, buffer, sizeof buffer, nullptr);
    if (n > 0) got.emplace_back(buffer, buffer + n);
    else std::this_thread::yield();
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::vector<uint8_t>{0x90, 0x40, 0x7F}));
  EXPECT_EQ(got[1], (std::vector<uint8_t>{0xF0, 0x7E, 0x01, 0x02, 0xF7}));
  midi.closePort(in);
  midi.closePort(out);
  Host_AlsaMidiShutdown();
  EXPECT_EQ(Host_AlsaMidiIsOpen(), 0);
}

}  // namespace
