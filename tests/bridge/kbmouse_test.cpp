// The keyboard-mouse port handler over a recording sink: command decoding,
// plain and synthesiser ports, the synthesiser's worker with its bounded
// queue, and release of held keys and button when a binding ends.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/kbmouse_stream.h"
#include "bridge/input_recorder_testing.h"
#include "bridge/kbmouse.h"
#include "bridge/kbmouse_testing.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

using Words = std::vector<int32_t>;
using Events = std::vector<InputEvent>;

InputEvent Move(int32_t x, int32_t y) { return {INPUT_MOVE, x, y}; }
InputEvent Button(int32_t pressed) { return {INPUT_BUTTON, pressed, 0}; }
InputEvent Key(int32_t vk, int32_t pressed) { return {INPUT_KEY, vk, pressed}; }
InputEvent Pause(int32_t ms) { return {INPUT_PAUSE, ms, 0}; }

struct CommandCase {
  const char* what;
  Words words;
  int32_t trailing;  // extra bytes after the words
  Events events;
};

TEST(KbMouseCommands, DecodeIntoTheSink) {
  // The pointer starts at (100, 100) on a 1920 x 1080 screen.
  const CommandCase cases[] = {
      {"0 puts the pointer", {0, 640, 480}, 0, {Move(640, 480)}},
      {"1 sets x", {1, 7}, 0, {Move(7, 100)}},
      {"2 sets y", {2, 9}, 0, {Move(100, 9)}},
      {"3 moves 5 right and 2 up", {3, 5, -2}, 0, {Move(105, 98)}},
      {"4 presses and releases the left button", {4, 1, 4, 0}, 0, {Button(1), Button(0)}},
      {"5 presses and releases a key", {5, 65, 1, 5, 65, 0}, 0, {Key(65, 1), Key(65, 0)}},
      {"6 with Escape presses and releases it", {6, 259}, 0, {Key(27, 1), Key(27, 0)}},
      {"7 pauses 30 ms", {7}, 0, {Pause(30)}},
      {"a missing argument does nothing and the stream ends", {0, 100}, 0, {}},
      {"a cut command skips its opcode only", {3, 7}, 0, {Pause(30)}},
      {"an unknown opcode skips one word", {9, 4, 1}, 0, {Button(1)}},
      {"negative and huge opcodes", {-1, 1000, INT32_MIN, 7}, 0, {Pause(30)}},
      {"fewer than 4 trailing bytes are ignored", {2, 50}, 3, {Move(100, 50)}},
      {"positions are clamped to the screen", {0, -5, 5000}, 0, {Move(0, 1079)}},
      {"relative moves saturate", {0, 1900, 0, 3, INT32_MAX, INT32_MIN}, 0, {Move(1900, 0), Move(1919, 0)}},
      {"platform codes become virtual keys", {5, 2, 1, 5, 1, 1, 6, 264, 6, 273, 6, 45}, 0,
       {Key(17, 1), Key(16, 1), Key(37, 1), Key(37, 0), Key(112, 1), Key(112, 0), Key(45, 1), Key(45, 0)}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    InputRecorder* recorder = InputRecorder_Create(1920, 1080);
    InputRecorder_SetPointer(recorder, 100, 100);
    std::vector<uint8_t> bytes = Stream(c.words);
    bytes.insert(bytes.end(), size_t(c.trailing), uint8_t(0));
    KbMouseHeld held;
    KbMouse_Execute(InputRecorder_Sink(recorder), &held, bytes.data(), int32_t(bytes.size()), nullptr);
    EXPECT_EQ(InputRecorder_Take(recorder), c.events);
    InputRecorder_Destroy(recorder);
  }
}

class KbMouseTest : public testing::Test {
 protected:
  void SetUp() override {
    recorder = InputRecorder_Create(1920, 1080);
    handler = new KBMOUSE(InputRecorder_Sink(recorder));
  }
  void TearDown() override {
    delete handler;
    InputRecorder_Destroy(recorder);
  }
  bool send(void* port, const Words& words) {
    std::vector<uint8_t> bytes = Stream(words);
    return handler->send(port, bytes.data(), int32_t(bytes.size()), 0);
  }
  InputRecorder* recorder = nullptr;
  KBMOUSE* handler = nullptr;
};

TEST_F(KbMouseTest, ListsPlainPortsBeforeSynthesisersAndOpensTheRecordItself) {
  void* synth = handler->createVirtualPort(1, "Mouse and Keyboard", nullptr, nullptr, 1);
  void* plain = handler->createVirtualPort(1, "KbMouse 1", nullptr, nullptr, 0);
  void* input = handler->createVirtualPort(0, "KbMouse 2", nullptr, nullptr, 0);
  ASSERT_TRUE(synth && plain && input);
  int32_t count = 0;
  EXPECT_TRUE(handler->getPortCount(1, &count));
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(handler->getPortName(1, 0), "KbMouse 1");
  EXPECT_STREQ(handler->getPortName(1, 1), "Mouse and Keyboard");
  EXPECT_EQ(handler->getPortName(1, 2), nullptr);
  EXPECT_STREQ(handler->getPortName(0, 0), "KbMouse 2");
  EXPECT_FALSE(handler->getPortCount(2, &count));
  EXPECT_EQ(handler->getPortName(-1, 0), nullptr);
  EXPECT_EQ(handler->openPort(1, "Mouse and Keyboard"), synth);
  EXPECT_EQ(handler->openPort(1, "Mouse and Keyboard"), synth);
  EXPECT_EQ(handler->openPort(1, "KbMouse 1"), plain);
  EXPECT_EQ(handler->openPort(0, "Mouse and Keyboard"), nullptr);
  EXPECT_EQ(handler->openPort(1, ""), nullptr);
  EXPECT_EQ(handler->openPort(1, nullptr), nullptr);
  EXPECT_EQ(handler->createVirtualPort(2, "Bad", nullptr, nullptr, 0), nullptr);
  EXPECT_FALSE(handler->reserved(nullptr, nullptr));
  // Closing a plain port does nothing; freeing releases it.
  handler->closePort(plain);
  EXPECT_EQ(handler->openPort(1, "KbMouse 1"), plain);
  handler->freePort(plain);
  EXPECT_EQ(handler->openPort(1, "KbMouse 1"), nullptr);
  handler->freePort(plain);  // stale: ignored
  EXPECT_FALSE(handler->send(plain, reinterpret_cast<const uint8_t*>("x"), 1, 0));
}

TEST_F(KbMouseTest, PlainPortRingRefusesWhatWouldFillIt) {
  void* plain = handler->createVirtualPort(0, "KbMouse 1", nullptr, nullptr, 0);
  std::vector<uint8_t> bytes(16380, 0x5A);
  EXPECT_TRUE(handler->send(plain, bytes.data(), 16380, 0));
  EXPECT_FALSE(handler->send(plain, bytes.data(), 4, 0));
  EXPECT_EQ(KbMouse_Held(plain), 16380u);
  EXPECT_TRUE(handler->send(plain, bytes.data(), 3, 0));
  std::vector<uint8_t> out(20000);
  int64_t time = 1234;
  EXPECT_EQ(handler->receive(plain, out.data(), 100, &time), 100);
  EXPECT_EQ(time, 1234);  // not written
  EXPECT_EQ(handler->receive(plain, out.data(), int32_t(out.size()), nullptr), 16283);
  EXPECT_EQ(handler->receive(plain, out.data(), int32_t(out.size()), nullptr), 0);
  EXPECT_FALSE(handler->send(plain, bytes.data(), -1, 0));
}

TEST_F(KbMouseTest, SynthesiserExecutesOnItsWorker) {
  void* synth = handler->createVirtualPort(1, "Mouse and Keyboard", nullptr, nullptr, 1);
  EXPECT_TRUE(send(synth, {0, 10, 20, 3, 5, -2}));
  EXPECT_TRUE(send(synth, {6, 65}));
  ASSERT_EQ(KbMouse_WaitIdle(synth), 1);
  EXPECT_EQ(InputRecorder_Take(recorder), (Events{Move(10, 20), Move(15, 18), Key(65, 1), Key(65, 0)}));
  EXPECT_GT(InputRecorder_Flushes(recorder), 0);
  uint8_t buffer[16];
  EXPECT_EQ(handler->receive(synth, buffer, sizeof buffer, nullptr), 0);
  // Without a desktop nothing is queued and send says so.
  InputRecorder_SetReady(recorder, false);
  EXPECT_FALSE(send(synth, {4, 1}));
  InputRecorder_SetReady(recorder, true);
  // The callback queues like send.
  std::vector<uint8_t> bytes = Stream({1, 3});
  KbMouse_Synthesize(synth, nullptr, bytes.data(), int32_t(bytes.size()), 0);
  KbMouse_WaitIdle(synth);
  EXPECT_EQ(InputRecorder_Take(recorder), (Events{Move(3, 18)}));
}

// A sink whose pause blocks until the test opens a gate.
struct GatedSink {
  HOSTINPUTSINK sink{};
  const HOSTINPUTSINK* inner = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int paused = 0;

  static void PauseUntilOpen(void* user, uint32_t ms) {
    GatedSink* g = static_cast<GatedSink*>(user);
    g->inner->pause(g->inner->user, ms);
    std::unique_lock<std::mutex> hold(g->lock);
    g->paused++;
    g->changed.notify_all();
    g->changed.wait(hold, [g] { return g->open; });
  }
  void waitPaused() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return paused > 0; });
  }
  void openGate() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

class KbMouseGatedTest : public testing::Test {
 protected:
  void SetUp() override {
    recorder = InputRecorder_Create(1920, 1080);
    gate.inner = InputRecorder_Sink(recorder);
    gate.sink = HOSTINPUTSINK{
        [](void* u) { return static_cast<GatedSink*>(u)->inner->ready(static_cast<GatedSink*>(u)->inner->user); },
        [](void* u, int32_t* w, int32_t* h) { auto in = static_cast<GatedSink*>(u)->inner; return in->screenSize(in->user, w, h); },
        [](void* u, int32_t* x, int32_t* y) { auto in = static_cast<GatedSink*>(u)->inner; return in->pointer(in->user, x, y); },
        [](void* u, int32_t x, int32_t y) { auto in = static_cast<GatedSink*>(u)->inner; in->moveTo(in->user, x, y); },
        [](void* u, int32_t p) { auto in = static_cast<GatedSink*>(u)->inner; in->button(in->user, p); },
        [](void* u, int32_t k, int32_t p) { auto in = static_cast<GatedSink*>(u)->inner; in->key(in->user, k, p); },
        GatedSink::PauseUntilOpen,
        [](void* u) { auto in = static_cast<GatedSink*>(u)->inner; in->flush(in->user); },
        &gate};
    handler = new KBMOUSE(&gate.sink);
    synth = handler->createVirtualPort(1, "Mouse and Keyboard", nullptr, nullptr, 1);
  }
  void TearDown() override {
    gate.openGate();
    delete handler;
    InputRecorder_Destroy(recorder);
  }
  bool send(const Words& words) {
    std::vector<uint8_t> bytes = Stream(words);
    return handler->send(synth, bytes.data(), int32_t(bytes.size()), 0);
  }
  InputRecorder* recorder = nullptr;
  GatedSink gate;
  KBMOUSE* handler = nullptr;
  void* synth = nullptr;
};

TEST_F(KbMouseGatedTest, SendNeverWaitsForPausesAndRefusesWhenTheQueueIsFull) {
  ASSERT_TRUE(send({7}));
  gate.waitPaused();  // the worker now sits in the pause
  // A 1448-byte datagram of pauses is queued at once.
  Words waits(362, 7);
  int accepted = 0;
  while (send(waits)) ++accepted;
  EXPECT_EQ(accepted, 16384 / (1448 + 8));
  // What does not fit whole is refused; a short stream still fits.
  EXPECT_TRUE(send({4, 1}));
  gate.openGate();
  ASSERT_EQ(KbMouse_WaitIdle(synth), 1);
  Events events = InputRecorder_Take(recorder);
  ASSERT_EQ(events.size(), size_t(1 + accepted * 362 + 1));
  EXPECT_EQ(events.back(), Button(1));
}

TEST_F(KbMouseGatedTest, ClosePortEmptiesTheQueueAndReleasesWhatIsHeld) {
  ASSERT_TRUE(send({5, 2, 1, 0, 50, 60, 4, 1, 7}));  // Control and the button held, then a pause
  gate.waitPaused();
  ASSERT_TRUE(send({6, 65, 5, 1, 1}));  // waits behind the pause; must never run
  std::thread binding([&] { handler->closePort(synth); });
  while (KbMouse_ResetsRequested(synth) == 0) std::this_thread::yield();
  gate.openGate();
  binding.join();
  Events events = InputRecorder_Take(recorder);
  Events expected{Key(17, 1), Move(50, 60), Button(1), Pause(30), Key(17, 0), Button(0)};
  EXPECT_EQ(events, expected);
  // The port stays usable after the binding ended.
  EXPECT_TRUE(send({6, 66}));
  KbMouse_WaitIdle(synth);
  EXPECT_EQ(InputRecorder_Take(recorder), (Events{Key(66, 1), Key(66, 0)}));
}

TEST_F(KbMouseTest, FreeingASynthesiserReleasesWhatItHolds) {
  void* synth = handler->createVirtualPort(1, "Mouse and Keyboard", nullptr, nullptr, 1);
  EXPECT_TRUE(send(synth, {5, 4, 1, 5, 65, 1, 5, 65, 0, 4, 1}));
  KbMouse_WaitIdle(synth);
  InputRecorder_Take(recorder);
  handler->freePort(synth);
  EXPECT_EQ(InputRecorder_Take(recorder), (Events{Key(18, 0), Button(0)}));
}

// Streams keep arriving from another thread while the port goes: the
// sender gets false afterwards and nothing touches the freed port.
TEST_F(KbMouseTest, FreeingASynthesiserWhileStreamsArrive) {
  for (int round = 0; round < 10; ++round) {
    void* synth = handler->createVirtualPort(1, "Mouse and Keyboard", nullptr, nullptr, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread peer([&] {
      std::vector<uint8_t> bytes = Stream({5, 2, 1, 3, 1, 1});
      while (!stop.load()) {
        if (handler->send(synth, bytes.data(), int32_t(bytes.size()), 0)) sent++;
        else std::this_thread::yield();
      }
    });
    while (sent.load() < 5) std::this_thread::yield();
    handler->freePort(synth);
    stop = true;
    peer.join();
    // Streams still queued are dropped; whatever ran, Control ends up up.
    bool controlDown = false;
    for (const InputEvent& e : InputRecorder_Take(recorder)) {
      if (e.kind == INPUT_KEY && e.a == 17) controlDown = e.b != 0;
    }
    EXPECT_FALSE(controlDown) << "Control left held";
    EXPECT_FALSE(handler->send(synth, reinterpret_cast<const uint8_t*>("\0\0\0\7"), 4, 0));
  }
}

TEST_F(KbMouseTest, HandlerEndFreesEveryPort) {
  MemStats before;
  Mem_GetStats(&before);
  KBMOUSE* other = new KBMOUSE(InputRecorder_Sink(recorder));
  other->createVirtualPort(0, "a", nullptr, nullptr, 0);
  other->createVirtualPort(1, "b", nullptr, nullptr, 1);
  delete other;
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
}

}  // namespace
