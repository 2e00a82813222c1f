// Input that arrives while a project text is applied in parts: the runtime
// holds the project (as the editor's applier does), reads OSC datagrams over
// real UDP and MIDI from its ports (the MIDI port handler over its fake
// driver) meanwhile, and delivers them in the order they came once the
// project is whole; past the bound the oldest go and their count is told.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bridge/midi_fake_testing.h"
#include "bridge/midi_ports.h"
#include "common/error_text.h"
#include "osc/osc.h"
#include "runtime/held_input.h"
#include "runtime/runtime_io.h"
#include "midi_port_helper.h"
#include "runtime_helper.h"

using namespace rttest;
using Bytes = std::vector<uint8_t>;

namespace {

// "/ping" with its number k; a size above 16 bytes adds a text that makes
// the datagram that long (rounded down to whole words).
Bytes Ping(int32_t k, int32_t size) {
  const int32_t text = size > 20 ? (size - 16) / 4 * 4 - 1 : 0;
  Bytes out(size_t(size) + 16);
  OscWriter w;
  OscWriter_Init(&w, out.data(), int32_t(out.size()));
  OscWriter_String(&w, "/ping");
  OscWriter_String(&w, text ? ",is" : ",i");
  OscWriter_Int(&w, k);
  if (text) OscWriter_String(&w, std::string(size_t(text), 'p').c_str());
  EXPECT_FALSE(w.failed);
  out.resize(size_t(w.length));
  return out;
}

// A SysEx of 40 bytes (or size) whose first data byte is the number k
// modulo 128 (an "On MIDI" script receives that byte as its argument).
Bytes SysEx(int32_t k, size_t size = 40) {
  Bytes b(size, 0x11);
  b[0] = 0xF0;
  b[1] = uint8_t(k % 128);
  b[size - 1] = 0xF7;
  return b;
}

// A script body that counts its runs in cnt, takes the number K of the
// first run in first, and counts in order the runs whose number follows
// (modulo m) the one before.
std::string Counting(const char* number, int32_t m) {
  return std::string("decl K = ") + number + "; if (cnt == 0) first = K; if (K == (first + cnt) % " +
         std::to_string(m) + ") order = order + 1; cnt = cnt + 1;";
}

class HeldInputTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    fake_ = FakeMidi_Create();
    midi_ = std::make_unique<MIDI>(FakeMidi_Driver(fake_));
    runtime_->mode = RUNTIME_MODE_EDITOR;
    runtime_->portTargets.driver.user = midi_.get();
    runtime_->portTargets.driver.createMidiPort = CreateMidiPort;
    runtime_->portTargets.driver.closeMidiPort = CloseMidiPort;
    runtime_->registerWidgetClasses = RegisterTestClasses;
    ASSERT_EQ(1, runtime_->init(host_, 320, 240, 64u << 20)) << LastErrorText();
    obj_ = Make("Pad", MakeInterface("Main"));
    ASSERT_NE(nullptr, obj_);
    count_ = OBJECT::newVariable(obj_, "cnt", 1, 0x201, 1);
    order_ = OBJECT::newVariable(obj_, "order", 1, 0x201, 1);
    first_ = OBJECT::newVariable(obj_, "first", 1, 0x201, 1);
    ASSERT_TRUE(count_ && order_ && first_);
    runtime_->tick();  // the tick's thread is the user-interface thread
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd_, 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(RUNTIME_EDITOR_OSC_PORT);
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    if (port_) midi_->closePort(port_);
    Stop();
    midi_.reset();
    FakeMidi_Destroy(fake_);
    RuntimeTest::TearDown();
  }
  int32_t Value(RuntimeExpression* v) { return int32_t(v->outputValues()[0].toFloat()); }
  // The "On MIDI" script that counts the SysEx it receives on target 2,
  // and the port that sends to it.
  void ListenToSysEx() {
    SCRIPT* s = MakeScript(obj_, "onSysEx", SCRIPT_MANUAL, "cnt = cnt;");
    ASSERT_NE(nullptr, s);
    SCRIPT::setTrigger(s, SCRIPT_ON_MIDI, nullptr);
    ASSERT_EQ(1, SCRIPT::setText(s, Counting("MIDI_ARGS", 128).c_str()));
    const uint16_t message[4] = {0xF0, 0xF0, 0, 0};
    MidiMapping_SetTarget(runtime_.get(), obj_, &s->midi, 2, 1);
    MidiMapping_SetMessage(runtime_.get(), &s->midi, message, 1);
    port_ = midi_->openPort(PORT_OUTPUT, "Orvex In 2");
    ASSERT_NE(nullptr, port_);
  }
  // The "OSC" script that counts the pings it receives.
  void ListenToPings() {
    SCRIPT* s = MakeScript(obj_, "hit", SCRIPT_ON_OSC, "cnt = cnt;");
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(1, SCRIPT::setText(s, Counting("OSC_ARGS", 1 << 20).c_str()));
    s->flags |= SCRIPT_CUSTOM_OSC;
    SCRIPT::setOscAddress(s, "/ping");
  }
  void ClearCounts() {
    Parser_Value zero;
    zero.init();
    zero.setInt(0);
    for (RuntimeExpression* v : {count_, order_, first_}) ASSERT_EQ(1, Variable_StoreValues(v, -1, &zero, 1, 1));
  }
  void SendPing(int32_t k, int32_t size) {
    const Bytes b = Ping(k, size);
    ASSERT_EQ(ssize_t(b.size()), sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_));
  }
  // Ticks until the state is reached (a bounded number of frames, not a
  // time).
  template <typename F>
  bool TicksUntil(F reached) {
    for (int32_t frame = 0; frame < 1000; frame++) {
      runtime_->tick();
      if (reached()) return true;
    }
    return false;
  }

  FakeMidi* fake_ = nullptr;
  std::unique_ptr<MIDI> midi_;
  void* port_ = nullptr;
  TestObject* obj_ = nullptr;
  RuntimeExpression* count_ = nullptr;
  RuntimeExpression* order_ = nullptr;
  RuntimeExpression* first_ = nullptr;
  int fd_ = -1;
  sockaddr_in to_{};
};

// Many more pings than the system keeps for an unread socket (a few
// hundred), in the frames of the hold: below the bound every ping runs
// after it, in order; past the bound (of records, or of bytes) the oldest
// are dropped and said once.
TEST_F(HeldInputTest, OscSentWhileTheProjectIsHeldRunsAfterItInOrder) {
  ListenToPings();
  const int32_t kSmall = 16;
  const int32_t kLarge = 1400;
  const int32_t kept = int32_t(RUNTIME_HELD_INPUT_BYTES / int64_t(Ping(0, kLarge).size()));
  struct Case {
    int32_t pings, size, chunk, run;
  } cases[] = {
      {2000, kSmall, 25, 2000},
      {RUNTIME_HELD_INPUT_RECORDS + 500, kSmall, 25, RUNTIME_HELD_INPUT_RECORDS},
      {kept + 100, kLarge, 10, kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pings << " pings of " << c.size << " bytes");
    ClearCounts();
    runtime_->projectHeld++;
    for (int32_t sent = 0; sent < c.pings;) {
      for (int32_t k = 0; k < c.chunk && sent < c.pings; k++) SendPing(sent++, c.size);
      // Every ping sent so far was read: held, or dropped as the oldest.
      ASSERT_TRUE(TicksUntil([&] {
        return runtime_->heldInput.records.size() == size_t(std::min(sent, c.run)) &&
               runtime_->heldInput.droppedOsc == std::max(0, sent - c.run);
      })) << "after " << sent;
      ASSERT_EQ(0, Value(count_)) << "nothing reaches the held project";
    }
    runtime_->projectHeld--;
    // Held input leads the first frame after the hold, before anything
    // newer.
    SendPing(c.pings, kSmall);
    ASSERT_TRUE(TicksUntil([&] { return Value(count_) > c.run; })) << Value(count_) << " ran";
    EXPECT_TRUE(runtime_->heldInput.records.empty());
    EXPECT_EQ(c.run + 1, Value(count_));
    EXPECT_EQ(c.run + 1, Value(order_));
    EXPECT_EQ(c.pings - c.run, Value(first_)) << "the oldest went";
    std::string report;
    if (c.run == c.pings) {
      EXPECT_FALSE(HeldInput_TakeDropReport(&runtime_->heldInput, &report)) << report;
    } else {
      ASSERT_TRUE(HeldInput_TakeDropReport(&runtime_->heldInput, &report));
      EXPECT_EQ(std::to_string(c.pings - c.run) + " OSC messages received while a project was applied were dropped.",
                report);
      EXPECT_FALSE(HeldInput_TakeDropReport(&runtime_->heldInput, &report)) << "told once";
    }
  }
}

// MIDI through the port handler: bytes from a driver's thread (which wait
// in the runtime's inbox for the tick) and from the user-interface thread,
// more than the inbox keeps for the frames of a hold; below the bound all
// run after it in order, past it the oldest go and are said once.
TEST_F(HeldInputTest, MidiReceivedWhileTheProjectIsHeldRunsAfterItInOrder) {
  ListenToSysEx();
  struct Case {
    bool otherThread;
    int32_t messages, run;
  } cases[] = {
      {true, 3000, 3000},
      {false, 3000, 3000},
      {true, RUNTIME_HELD_INPUT_RECORDS + 100, RUNTIME_HELD_INPUT_RECORDS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.messages << (c.otherThread ? " from another thread" : " on the UI thread"));
    ClearCounts();
    runtime_->projectHeld++;
    constexpr int32_t kChunk = 50;
    for (int32_t sent = 0; sent < c.messages;) {
      const int32_t from = sent;
      sent = std::min(c.messages, sent + kChunk);
      auto send = [&] {
        for (int32_t k = from; k < sent; k++) {
          const Bytes b = SysEx(k);
          EXPECT_TRUE(midi_->send(port_, b.data(), int32_t(b.size()), 0));
        }
      };
      if (c.otherThread) {
        std::thread(send).join();
      } else {
        send();
      }
      runtime_->tick();
      ASSERT_EQ(size_t(std::min(sent, c.run)), runtime_->heldInput.records.size()) << "after " << sent;
      ASSERT_EQ(0, Value(count_)) << "nothing reaches the held project";
    }
    runtime_->projectHeld--;
    const Bytes last = SysEx(c.messages);
    ASSERT_TRUE(midi_->send(port_, last.data(), int32_t(last.size()), 0));
    runtime_->tick();
    EXPECT_TRUE(runtime_->heldInput.records.empty());
    EXPECT_EQ(c.run + 1, Value(count_));
    EXPECT_EQ(c.run + 1, Value(order_));
    EXPECT_EQ((c.messages - c.run) % 128, Value(first_)) << "the oldest went";
    std::string report;
    if (c.run == c.messages) {
      EXPECT_FALSE(HeldInput_TakeDropReport(&runtime_->heldInput, &report)) << report;
    } else {
      ASSERT_TRUE(HeldInput_TakeDropReport(&runtime_->heldInput, &report));
      EXPECT_EQ(std::to_string(c.messages - c.run) +
                    " MIDI messages received while a project was applied were dropped.",
                report);
      EXPECT_FALSE(HeldInput_TakeDropReport(&runtime_->heldInput, &report)) << "told once";
    }
  }
}

// A burst of SysEx from a port's thread in one frame, held project or not:
// what fits the inbox's bound (thousands of messages) runs, and what does
// not is counted and told; nothing goes without a word.
TEST_F(HeldInputTest, MidiBurstInOneFrameRunsOrIsTold) {
  ListenToSysEx();
  const size_t kLarge = 4000;
  const int32_t past = int32_t(RuntimeMidiInbox::kCapacity / kLarge) + 50;
  struct Case {
    bool held;
    int32_t messages;
    size_t size;
    bool allRun;
  } cases[] = {
      {false, 3000, 40, true},
      {true, 3000, 40, true},
      {false, past, kLarge, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.messages << " SysEx of " << c.size << (c.held ? " bytes, held" : " bytes"));
    ClearCounts();
    if (c.held) runtime_->projectHeld++;
    std::thread([&] {
      for (int32_t k = 0; k < c.messages; k++) {
        const Bytes b = SysEx(k, c.size);
        EXPECT_TRUE(midi_->send(port_, b.data(), int32_t(b.size()), 0));
      }
    }).join();
    runtime_->tick();
    if (c.held) {
      runtime_->projectHeld--;
      runtime_->tick();
    }
    const int32_t ran = Value(count_);
    std::string report;
    if (c.allRun) {
      EXPECT_EQ(c.messages, ran);
      EXPECT_FALSE(HeldInput_TakeDropReport(&runtime_->heldInput, &report)) << report;
      continue;
    }
    ASSERT_GT(ran, 0);
    ASSERT_LT(ran, c.messages);
    EXPECT_EQ(ran, Value(order_)) << "the first ones ran, in order";
    ASSERT_TRUE(HeldInput_TakeDropReport(&runtime_->heldInput, &report));
    EXPECT_EQ(std::to_string(c.messages - ran) + " MIDI messages were dropped: the MIDI input queue was full.", report);
    EXPECT_FALSE(HeldInput_TakeDropReport(&runtime_->heldInput, &report)) << "told once";
  }
}

// A burst of pings over real UDP while the runtime does not read (a long
// frame): what the system's queue cannot keep it drops, and the runtime
// counts those drops from the socket and tells them; every ping sent
// either ran or is told. The first row is a burst of 10 000 on the
// system's own buffer; then a small receive buffer makes the system drop
// most of a small burst, held project or not.
TEST_F(HeldInputTest, OscTheSystemDroppedIsTold) {
  ListenToPings();
  struct Case {
    int32_t receiveBuffer;  // 0: the system's own
    int32_t pings;
    bool held;
  } cases[] = {
      {0, 10000, false},
      {4096, 500, false},
      {4096, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pings << " pings, buffer " << c.receiveBuffer << (c.held ? ", held" : ""));
    ClearCounts();
    if (c.receiveBuffer > 0) {
      ASSERT_EQ(1, Network.setOption(runtime_->osc.socket, NETWORK_OPTION_RECEIVE_BUFFER, c.receiveBuffer));
    }
    if (c.held) runtime_->projectHeld++;
    for (int32_t k = 0; k < c.pings; k++) SendPing(k, 16);
    if (c.held) {
      ASSERT_TRUE(TicksUntil([&] {
        return int64_t(runtime_->heldInput.records.size()) + runtime_->heldInput.lostOsc >= c.pings;
      }));
      EXPECT_EQ(0, Value(count_)) << "nothing reaches the held project";
      runtime_->projectHeld--;
    }
    // The reports as the editor takes them, each a count in its own words.
    int64_t told = 0;
    auto allSeen = [&] {
      std::string report;
      if (HeldInput_TakeDropReport(&runtime_->heldInput, &report)) {
        const int64_t n = std::stoll(report);
        EXPECT_EQ(std::to_string(n) + (n == 1 ? " OSC datagram was dropped by the system before it could be read."
                                              : " OSC datagrams were dropped by the system before they could be read."),
                  report);
        told += n;
      }
      return Value(count_) + told >= c.pings;
    };
    ASSERT_TRUE(TicksUntil(allSeen)) << Value(count_) << " ran, " << told << " told dropped";
    const int32_t ran = Value(count_);
    EXPECT_EQ(c.pings, ran + told);
    EXPECT_GT(told, 0) << "the burst overflowed the socket's queue";
    EXPECT_GT(ran, 0);
    std::printf("burst of %d pings, receive buffer %d%s: %d ran, %lld told dropped\n", c.pings, c.receiveBuffer,
                c.held ? ", held" : "", ran, static_cast<long long>(told));
  }
}

}  // namespace
