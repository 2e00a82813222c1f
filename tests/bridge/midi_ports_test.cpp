// The MIDI port handler over the fake driver: enumeration, opening by name
// and pairing with virtual ports, splitting of what is sent to a device,
// device input into the port's queue, and closing while other threads still
// deliver.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bridge/midi_fake_testing.h"
#include "bridge/midi_ports.h"
#include "common/error_text.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MidiPortsTest : public testing::Test {
 protected:
  void SetUp() override {
    fake = FakeMidi_Create();
    midi = new MIDI(FakeMidi_Driver(fake));
  }
  void TearDown() override {
    delete midi;
    EXPECT_EQ(FakeMidi_OpenCount(fake), 0) << "a device was left open";
    FakeMidi_Destroy(fake);
    Clock_SetTimeSource(nullptr);
  }
  std::vector<std::string> names(int32_t direction) {
    std::vector<std::string> out;
    int32_t count = -1;
    EXPECT_TRUE(midi->getPortCount(direction, &count));
    for (int32_t i = 0; i < count; ++i) {
      const char* name = midi->getPortName(direction, i);
      out.push_back(name ? name : "(null)");
    }
    EXPECT_EQ(midi->getPortName(direction, count), nullptr);
    return out;
  }
  Bytes receive(void* port, int64_t* time = nullptr) {
    uint8_t buffer[2048];
    int32_t n = midi->receive(port, buffer, sizeof buffer, time);
    return Bytes(buffer, buffer + n);
  }
  FakeMidi* fake = nullptr;
  MIDI* midi = nullptr;
};

TEST_F(MidiPortsTest, ListsDevicesThenVirtualPortsAndFollowsDevicesThatComeAndGo) {
  int32_t keys = FakeMidi_AddDevice(fake, 0, "Keys");
  FakeMidi_AddDevice(fake, 1, "Synth");
  void* out1 = midi->createVirtualPort(0, "Orvex Out 1", nullptr, nullptr, 0);
  void* in1 = midi->createVirtualPort(1, "Orvex In 1", nullptr, nullptr, 0);
  ASSERT_TRUE(out1 && in1);
  EXPECT_EQ(names(0), (std::vector<std::string>{"Keys", "Orvex Out 1"}));
  EXPECT_EQ(names(1), (std::vector<std::string>{"Synth", "Orvex In 1"}));
  FakeMidi_AddDevice(fake, 0, "Pads");
  FakeMidi_RemoveDevice(fake, keys);
  EXPECT_EQ(names(0), (std::vector<std::string>{"Pads", "Orvex Out 1"}));
  int32_t count = 0;
  EXPECT_FALSE(midi->getPortCount(2, &count));
  EXPECT_FALSE(midi->getPortCount(-1, &count));
  EXPECT_EQ(midi->getPortName(2, 0), nullptr);
  EXPECT_EQ(midi->getPortName(0, -1), nullptr);
  EXPECT_FALSE(midi->reserved(nullptr, nullptr));
  midi->closePort(out1);
  midi->closePort(in1);
  EXPECT_EQ(names(0), (std::vector<std::string>{"Pads"}));
}

TEST_F(MidiPortsTest, GetPortNameKeepsOneBufferPerThread) {
  FakeMidi_AddDevice(fake, 0, "Main thread device");
  midi->createVirtualPort(0, "Other", nullptr, nullptr, 0);
  const char* mine = midi->getPortName(0, 0);
  std::thread other([&] { EXPECT_STREQ(midi->getPortName(0, 1), "Other"); });
  other.join();
  EXPECT_STREQ(mine, "Main thread device");
}

TEST_F(MidiPortsTest, OpensByNameAndPairsWithVirtualPorts) {
  int32_t device = FakeMidi_AddDevice(fake, 1, "X");
  void* virtualX = midi->createVirtualPort(1, "X", nullptr, nullptr, 0);
  void* virtualY = midi->createVirtualPort(1, "Y", nullptr, nullptr, 0);

  // A system device wins over a virtual port of the same name.
  void* x = midi->openPort(1, "X");
  ASSERT_NE(x, nullptr);
  EXPECT_NE(static_cast<MidiPort*>(x)->outputHandle, nullptr);
  EXPECT_EQ(static_cast<MidiPort*>(virtualX)->opener, nullptr);
  const uint8_t note[] = {0x90, 0x40, 0x7F};
  EXPECT_TRUE(midi->send(x, note, 3, 0));
  std::vector<FakeMidiMessage> sent = FakeMidi_TakeSent(fake);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].device, device);
  midi->closePort(x);

  // A virtual port is opened once at a time.
  void* first = midi->openPort(1, "Y");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<MidiPort*>(first)->pairedOutput, virtualY);
  EXPECT_EQ(midi->openPort(1, "Y"), nullptr);
  midi->closePort(first);
  void* again = midi->openPort(1, "Y");
  EXPECT_NE(again, nullptr);

  // Case matters; unknown names and bad directions open nothing.
  EXPECT_EQ(midi->openPort(1, "y"), nullptr);
  EXPECT_EQ(midi->openPort(1, "Z"), nullptr);
  EXPECT_EQ(midi->openPort(0, "Y"), nullptr);
  EXPECT_EQ(midi->openPort(2, "Y"), nullptr);
  EXPECT_EQ(midi->openPort(1, nullptr), nullptr);
  midi->closePort(again);
  midi->closePort(virtualX);
  midi->closePort(virtualY);
}

TEST_F(MidiPortsTest, FailedOpeningsLeaveNothingBehind) {
  FakeMidi_AddDevice(fake, 0, "In");
  FakeMidi_AddDevice(fake, 1, "Out");
  MemStats before;
  Mem_GetStats(&before);
  FakeMidi_FailNext(fake, FAKE_MIDI_FAIL_OPEN);
  EXPECT_EQ(midi->openPort(0, "In"), nullptr);
  FakeMidi_FailNext(fake, FAKE_MIDI_FAIL_START);
  EXPECT_EQ(midi->openPort(0, "In"), nullptr);
  FakeMidi_FailNext(fake, FAKE_MIDI_FAIL_OPEN);
  EXPECT_EQ(midi->openPort(1, "Out"), nullptr);
  EXPECT_EQ(midi->openPort(0, "Nothing"), nullptr);
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(FakeMidi_OpenCount(fake), 0);
}

TEST_F(MidiPortsTest, BadDirectionForAVirtualPortIsRefused) {
  Error_Clear();
  EXPECT_EQ(midi->createVirtualPort(2, "Bad", nullptr, nullptr, 0), nullptr);
  ASSERT_NE(Error_Get(), nullptr);
  EXPECT_STREQ(LastErrorText(), "Invalid Argument");
  EXPECT_EQ(midi->createVirtualPort(-1, "Bad", nullptr, nullptr, 0), nullptr);
}

struct SplitCase {
  const char* what;
  Bytes bytes;
  std::vector<std::pair<bool, Bytes>> sent;  // (long message, bytes)
};

TEST_F(MidiPortsTest, SendSplitsBytesIntoMessagesForADevice) {
  FakeMidi_AddDevice(fake, 1, "Synth");
  const SplitCase cases[] = {
      {"a SysEx and a note", {0xF0, 0x01, 0x02, 0xF7, 0x90, 0x40, 0x7F},
       {{true, {0xF0, 0x01, 0x02, 0xF7}}, {false, {0x90, 0x40, 0x7F}}}},
      {"a 3-byte and a 2-byte message", {0x90, 0x40, 0x7F, 0xC0, 0x05},
       {{false, {0x90, 0x40, 0x7F}}, {false, {0xC0, 0x05}}}},
      {"a message cut by the end is dropped", {0x90, 0x40, 0x7F, 0x90, 0x40}, {{false, {0x90, 0x40, 0x7F}}}},
      {"only a cut message", {0x90, 0x40}, {}},
      {"data bytes continue the running status", {0x90, 0x40, 0x7F, 0x41, 0x7F},
       {{false, {0x90, 0x40, 0x7F}}, {false, {0x90, 0x41, 0x7F}}}},
      {"a SysEx without F7 runs to the end", {0xF0, 0x01, 0x02}, {{true, {0xF0, 0x01, 0x02}}}},
      {"a real-time byte keeps the running status", {0x90, 0x40, 0x7F, 0xF8, 0x41, 0x00},
       {{false, {0x90, 0x40, 0x7F}}, {false, {0xF8}}, {false, {0x90, 0x41, 0x00}}}},
      {"a status inside a message cuts it", {0x90, 0x40, 0x80, 0x40, 0x00}, {{false, {0x80, 0x40, 0x00}}}},
      {"system messages by their table length", {0xF2, 0x01, 0x02, 0xF6, 0xF3, 0x04},
       {{false, {0xF2, 0x01, 0x02}}, {false, {0xF6}}, {false, {0xF3, 0x04}}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    void* port = midi->openPort(1, "Synth");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(midi->send(port, c.bytes.data(), int32_t(c.bytes.size()), 0));
    std::vector<FakeMidiMessage> sent = FakeMidi_TakeSent(fake);
    ASSERT_EQ(sent.size(), c.sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].sysex, c.sent[i].first) << i;
      EXPECT_EQ(sent[i].bytes, c.sent[i].second) << i;
    }
    midi->closePort(port);
  }
}

TEST_F(MidiPortsTest, StrayDataWithoutRunningStatusIsDroppedAndRunningStatusSpansSends) {
  FakeMidi_AddDevice(fake, 1, "Synth");
  void* port = midi->openPort(1, "Synth");
  const uint8_t stray[] = {0x41, 0x7F};
  EXPECT_TRUE(midi->send(port, stray, 2, 0));
  EXPECT_TRUE(FakeMidi_TakeSent(fake).empty());
  const uint8_t note[] = {0xB0, 0x07, 0x64};
  const uint8_t more[] = {0x0A, 0x40};
  EXPECT_TRUE(midi->send(port, note, 3, 0));
  EXPECT_TRUE(midi->send(port, more, 2, 0));
  std::vector<FakeMidiMessage> sent = FakeMidi_TakeSent(fake);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].bytes, (Bytes{0xB0, 0x0A, 0x40}));
  // A SysEx ends the running status.
  const uint8_t sysex[] = {0xF0, 0x7E, 0xF7, 0x10, 0x20};
  EXPECT_TRUE(midi->send(port, sysex, 5, 0));
  sent = FakeMidi_TakeSent(fake);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].sysex);
  midi->closePort(port);
}

TEST_F(MidiPortsTest, AFailedSystemSendAnswersFalse) {
  FakeMidi_AddDevice(fake, 1, "Synth");
  void* port = midi->openPort(1, "Synth");
  const uint8_t note[] = {0x90, 0x40, 0x7F, 0xF0, 0x01, 0xF7};
  FakeMidi_FailNext(fake, FAKE_MIDI_FAIL_SEND);
  EXPECT_FALSE(midi->send(port, note, 3, 0));
  FakeMidi_FailNext(fake, FAKE_MIDI_FAIL_SEND);
  EXPECT_FALSE(midi->send(port, note + 3, 3, 0));
  EXPECT_TRUE(midi->send(port, note, 6, 0));
  EXPECT_FALSE(midi->send(nullptr, note, 3, 0));
  EXPECT_FALSE(midi->send(port, note, -1, 0));
  EXPECT_FALSE(midi->send(port, nullptr, 3, 0));
  midi->closePort(port);
  // A closed (stale) handle is refused, not used.
  EXPECT_FALSE(midi->send(port, note, 3, 0));
  EXPECT_EQ(receive(port), Bytes{});
  midi->closePort(port);
}

// The runtime's output target is a virtual input: what it sends, whoever
// opened the port reads.
TEST_F(MidiPortsTest, VirtualInputDeliversToItsOpener) {
  void* out = midi->createVirtualPort(0, "Orvex Out 1", nullptr, nullptr, 0);
  const uint8_t note[] = {0x90, 0x3C, 0x64};
  // Nobody opened it: false, nothing queued.
  EXPECT_FALSE(midi->send(out, note, 3, 7));
  EXPECT_EQ(ByteRing_Held(&static_cast<MidiPort*>(out)->queue.ring), 0u);
  void* reader = midi->openPort(0, "Orvex Out 1");
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(midi->send(out, note, 3, 7));
  int64_t time = 0;
  EXPECT_EQ(receive(reader, &time), Bytes(note, note + 3));
  EXPECT_EQ(time, 7);
  EXPECT_EQ(receive(reader), Bytes{});
  // The opener may also write into the source it opened.
  EXPECT_TRUE(midi->send(reader, note, 2, 8));
  EXPECT_EQ(receive(reader), Bytes(note, note + 2));
  // Closing the virtual port ends the pairing: the opener gets nothing more.
  midi->closePort(out);
  EXPECT_FALSE(midi->send(reader, note, 3, 0));
  EXPECT_EQ(receive(reader), Bytes{});
  midi->closePort(reader);
}

struct CallbackLog {
  std::vector<Bytes> bytes;
  void* port = nullptr;
  void* user = nullptr;
  int64_t time = 0;
};

void LogCallback(void* port, void* user, const uint8_t* bytes, int32_t length, int64_t time) {
  CallbackLog* log = static_cast<CallbackLog*>(user);
  log->bytes.push_back(Bytes(bytes, bytes + length));
  log->port = port;
  log->time = time;
}

// The runtime's input target is a virtual output with a callback: what the
// opener sends reaches the callback.
TEST_F(MidiPortsTest, VirtualOutputDeliversToItsCallbackOrQueue) {
  CallbackLog log;
  void* in = midi->createVirtualPort(1, "Orvex In 1", LogCallback, &log, 0);
  void* writer = midi->openPort(1, "Orvex In 1");
  ASSERT_NE(writer, nullptr);
  const uint8_t bytes[] = {0xB0, 0x01, 0x02, 0xC0, 0x03};
  EXPECT_TRUE(midi->send(writer, bytes, 5, 99));
  ASSERT_EQ(log.bytes.size(), 1u);
  EXPECT_EQ(log.bytes[0], Bytes(bytes, bytes + 5));
  EXPECT_EQ(log.port, writer);
  EXPECT_EQ(log.time, 99);
  // Sending on the virtual output itself also reaches the callback.
  EXPECT_TRUE(midi->send(in, bytes, 2, 0));
  EXPECT_EQ(log.port, in);
  // Closing the opener frees the virtual port for another.
  midi->closePort(writer);
  EXPECT_EQ(static_cast<MidiPort*>(in)->opener, nullptr);

  // Without a callback the bytes wait in the virtual port's queue.
  void* queued = midi->createVirtualPort(1, "Queued", nullptr, nullptr, 0);
  void* writer2 = midi->openPort(1, "Queued");
  EXPECT_TRUE(midi->send(writer2, bytes, 3, 5));
  int64_t time = 0;
  EXPECT_EQ(receive(queued, &time), Bytes(bytes, bytes + 3));
  EXPECT_EQ(time, 5);
  midi->closePort(writer2);
  EXPECT_FALSE(midi->send(queued, bytes, 3, 5));  // no callback, no opener
  midi->closePort(queued);
  midi->closePort(in);
}

TEST_F(MidiPortsTest, DeviceInputArrivesInTheQueueStampedFromTheStart) {
  static std::atomic<int64_t> now{1000000};
  Clock_SetTimeSource([] { return now.load(); });
  int32_t keys = FakeMidi_AddDevice(fake, 0, "Keys");
  void* port = midi->openPort(0, "Keys");
  ASSERT_NE(port, nullptr);
  int64_t start = Clock_CounterMicroseconds();
  const uint8_t piece1[] = {0xF0, 0x43, 0x10};
  const uint8_t piece2[] = {0x4C, 0x00, 0xF7};
  const uint8_t note[] = {0x90, 0x40, 0x7F};
  EXPECT_TRUE(FakeMidi_Inject(fake, keys, note, 3, 250));
  EXPECT_TRUE(FakeMidi_Inject(fake, keys, piece1, 3, 500));
  EXPECT_TRUE(FakeMidi_Inject(fake, keys, piece2, 3, 750));
  int64_t time = 0;
  EXPECT_EQ(receive(port, &time), Bytes(note, note + 3));
  EXPECT_EQ(time, start + 250);
  EXPECT_EQ(receive(port, &time), (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}));
  EXPECT_EQ(time, start + 750);
  // A device unplugged while open still closes cleanly.
  FakeMidi_RemoveDevice(fake, keys);
  midi->closePort(port);
  EXPECT_FALSE(FakeMidi_Inject(fake, keys, note, 3, 0));
}

struct InputCase {
  const char* what;
  std::vector<Bytes> pieces;
  std::vector<Bytes> records;
};

// Pieces as a device delivers them, read back as whole messages.
TEST_F(MidiPortsTest, DeviceInputPiecesBecomeRecords) {
  Bytes longData(1100, 0x11);
  Bytes longStart = {0xF0};
  longStart.insert(longStart.end(), longData.begin(), longData.begin() + 1000);
  const InputCase cases[] = {
      {"a SysEx in three pieces", {{0xF0, 0x01}, {0x02, 0x03}, {0x04, 0xF7}}, {{0xF0, 0x01, 0x02, 0x03, 0x04, 0xF7}}},
      {"a SysEx over 1024 bytes is lost, the next message is not",
       {longStart, Bytes(100, 0x22), {0x33, 0xF7}, {0xB0, 0x01, 0x02}}, {{0xB0, 0x01, 0x02}}},
      {"a clock inside a SysEx", {{0xF0, 0x01}, {0xF8}, {0x02, 0xF7}}, {{0xF8}, {0xF0, 0x01, 0x02, 0xF7}}},
      {"a note after an abandoned SysEx", {{0xF0, 0x01, 0x02}, {0x90, 0x40, 0x7F}}, {{0x90, 0x40, 0x7F}}},
  };
  int32_t keys = FakeMidi_AddDevice(fake, 0, "Keys");
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    void* port = midi->openPort(0, "Keys");
    ASSERT_NE(port, nullptr);
    for (const Bytes& piece : c.pieces) {
      ASSERT_TRUE(FakeMidi_Inject(fake, keys, piece.data(), int32_t(piece.size()), 0));
    }
    std::vector<Bytes> records;
    for (Bytes got = receive(port); !got.empty(); got = receive(port)) records.push_back(got);
    EXPECT_EQ(records, c.records);
    midi->closePort(port);
  }
}

// Input keeps arriving on another thread while the port is closed: nothing
// may reach the freed port (the sanitizer would see it).
TEST_F(MidiPortsTest, ClosingWhileDeviceInputArrives) {
  int32_t keys = FakeMidi_AddDevice(fake, 0, "Keys");
  for (int round = 0; round < 20; ++round) {
    void* port = midi->openPort(0, "Keys");
    ASSERT_NE(port, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread device([&] {
      const uint8_t note[] = {0x90, 0x40, 0x7F};
      while (!stop.load()) {
        if (FakeMidi_Inject(fake, keys, note, 3, 0)) delivered++;
        else std::this_thread::yield();
      }
    });
    while (delivered.load() < 10) std::this_thread::yield();
    midi->closePort(port);
    stop = true;
    device.join();
  }
}

// A sender keeps writing to a paired virtual port while its creator closes
// it.
TEST_F(MidiPortsTest, ClosingAVirtualPortWhileItsOpenerSends) {
  for (int round = 0; round < 20; ++round) {
    void* out = midi->createVirtualPort(1, "Busy", nullptr, nullptr, 0);
    void* writer = midi->openPort(1, "Busy");
    ASSERT_NE(writer, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
      const uint8_t note[] = {0x90, 0x40, 0x7F};
      while (!stop.load()) {
        if (midi->send(writer, note, 3, 0)) sent++;
        uint8_t drop[8];
        midi->receive(out, drop, sizeof drop, nullptr);
      }
    });
    while (sent.load() < 10) std::this_thread::yield();
    midi->closePort(out);
    stop = true;
    sender.join();
    EXPECT_FALSE(midi->send(writer, reinterpret_cast<const uint8_t*>("\x90\x40\x7F"), 3, 0));
    midi->closePort(writer);
  }
}

}  // namespace
