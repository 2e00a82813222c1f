// The byte ring and the MIDI input queue: wrapping, full and empty rings,
// whole records, SysEx assembly of device input, and one producer with one
// consumer on real threads.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bridge/midi_queue.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Queue {
  Queue() : q(new MidiQueue()) { EXPECT_EQ(MidiQueue_Init(q.get()), 1); }
  ~Queue() { MidiQueue_Release(q.get()); }
  MidiQueue* operator->() { return q.get(); }
  MidiQueue* get() { return q.get(); }
  std::unique_ptr<MidiQueue> q;
};

struct Record {
  Bytes bytes;
  int64_t time;
  bool operator==(const Record& o) const { return bytes == o.bytes && time == o.time; }
};

std::vector<Record> Drain(MidiQueue* q) {
  std::vector<Record> out;
  std::vector<uint8_t> buffer(MIDIQUEUE_CAPACITY);
  int64_t time = 0;
  while (int32_t n = MidiQueue_Read(q, buffer.data(), int32_t(buffer.size()), &time)) {
    out.push_back(Record{Bytes(buffer.begin(), buffer.begin() + n), time});
  }
  return out;
}

void StartCountersAt(ByteRing* ring, uint32_t start) {
  ring->written.store(start);
  ring->read.store(start);
}

TEST(ByteRing, WrapsFillsAndEmpties) {
  uint8_t area[8];
  ByteRing ring;
  ASSERT_EQ(ByteRing_Init(&ring, area, 8), 1);
  EXPECT_EQ(ByteRing_Init(&ring, area, 6), 0);  // not a power of two
  ByteRing_Init(&ring, area, 8);
  const uint8_t in[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t out[10] = {};
  EXPECT_EQ(ByteRing_Read(&ring, out, 4), 0);  // empty
  EXPECT_EQ(ByteRing_Write(&ring, in, 6), 6);
  EXPECT_EQ(ByteRing_Read(&ring, out, 5), 5);
  // Now 1 held at position 5: a write of 10 stores 7, across the end.
  EXPECT_EQ(ByteRing_Write(&ring, in, 10), 7);
  EXPECT_EQ(ByteRing_Held(&ring), 8u);
  EXPECT_EQ(ByteRing_Write(&ring, in, 1), 0);  // full
  EXPECT_EQ(ByteRing_Read(&ring, out, 10), 8);
  const uint8_t expected[] = {6, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(out, expected, 8), 0);
  // A null source advances `written`; a null buffer discards.
  EXPECT_EQ(ByteRing_Write(&ring, nullptr, 3), 3);
  EXPECT_EQ(ByteRing_Held(&ring), 3u);
  EXPECT_EQ(ByteRing_Read(&ring, nullptr, 2), 2);
  EXPECT_EQ(ByteRing_Held(&ring), 1u);
  EXPECT_EQ(ByteRing_Write(&ring, in, -1), 0);
  EXPECT_EQ(ByteRing_Read(&ring, out, 0), 0);
}

// Against a deque, with random sizes near the capacity and counters that
// wrap at 2^32 during the run.
TEST(ByteRing, MatchesAModelAcrossCounterWrap) {
  uint8_t area[64];
  ByteRing ring;
  ByteRing_Init(&ring, area, 64);
  StartCountersAt(&ring, 0xFFFFFF00u);
  std::deque<uint8_t> model;
  std::mt19937 random(7);
  uint8_t next = 0;
  for (int step = 0; step < 20000; ++step) {
    int32_t n = int32_t(random() % 70);
    if (random() & 1) {
      uint8_t in[70];
      for (int32_t i = 0; i < n; ++i) in[i] = next++;
      int32_t stored = ByteRing_Write(&ring, in, n);
      ASSERT_EQ(stored, std::min<int32_t>(n, 64 - int32_t(model.size())));
      model.insert(model.end(), in, in + stored);
      next = uint8_t(next - (n - stored));
    } else {
      uint8_t out[70];
      int32_t taken = ByteRing_Read(&ring, out, n);
      ASSERT_EQ(taken, std::min<int32_t>(n, int32_t(model.size())));
      for (int32_t i = 0; i < taken; ++i) {
        ASSERT_EQ(out[i], model.front());
        model.pop_front();
      }
    }
    ASSERT_EQ(ByteRing_Held(&ring), model.size());
  }
  EXPECT_LT(ring.written.load(), 0xFFFFFF00u);  // the counter did wrap
}

TEST(MidiQueue, RecordFitsExactlyOrIsDroppedWhole) {
  Queue q;
  Bytes first(1000, 0x11);
  ASSERT_EQ(MidiQueue_Write(q.get(), first.data(), 1000, 5, false), 1000);
  int32_t room = MIDIQUEUE_CAPACITY - (1000 + 12) - 12;
  Bytes big(size_t(room) + 1, 0x22);
  EXPECT_EQ(MidiQueue_Write(q.get(), big.data(), room + 1, 6, false), 0);
  EXPECT_EQ(q->recordsDropped.load(), 1u);
  EXPECT_EQ(MidiQueue_Write(q.get(), big.data(), room, 7, false), room);
  EXPECT_EQ(ByteRing_Held(&q->ring), uint32_t(MIDIQUEUE_CAPACITY));
  std::vector<Record> records = Drain(q.get());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (Record{first, 5}));
  EXPECT_EQ(records[1], (Record{Bytes(size_t(room), 0x22), 7}));
}

TEST(MidiQueue, RefusesBadLengthsBeforeArithmetic) {
  Queue q;
  const uint8_t note[] = {0x90, 0x40, 0x7F};
  for (bool assemble : {false, true}) {
    EXPECT_EQ(MidiQueue_Write(q.get(), note, 0, 1, assemble), 0);
    EXPECT_EQ(MidiQueue_Write(q.get(), note, -1, 1, assemble), 0);
    EXPECT_EQ(MidiQueue_Write(q.get(), note, INT32_MIN, 1, assemble), 0);
    EXPECT_EQ(MidiQueue_Write(q.get(), note, INT32_MAX, 1, assemble), 0);
    EXPECT_EQ(MidiQueue_Write(q.get(), note, MIDIQUEUE_MAX_MESSAGE + 1, 1, assemble), 0);
    EXPECT_EQ(MidiQueue_Write(q.get(), nullptr, 3, 1, assemble), 0);
  }
  EXPECT_EQ(MidiQueue_Write(nullptr, note, 3, 1, false), 0);
  EXPECT_EQ(ByteRing_Held(&q->ring), 0u);
  uint8_t buffer[4];
  EXPECT_EQ(MidiQueue_Read(q.get(), nullptr, 4, nullptr), 0);
  EXPECT_EQ(MidiQueue_Read(q.get(), buffer, 0, nullptr), 0);
}

TEST(MidiQueue, SmallBufferTakesOneMessageAndSkipsItsRest) {
  Queue q;
  const uint8_t note[] = {0x90, 0x40, 0x7F};
  const uint8_t program[] = {0xC0, 0x05};
  ASSERT_EQ(3, MidiQueue_Write(q.get(), note, 3, 10, false));
  ASSERT_EQ(2, MidiQueue_Write(q.get(), program, 2, 20, false));
  uint8_t buffer[2];
  int64_t time = 0;
  ASSERT_EQ(MidiQueue_Read(q.get(), buffer, 2, &time), 2);
  EXPECT_EQ(buffer[0], 0x90);
  EXPECT_EQ(buffer[1], 0x40);
  EXPECT_EQ(time, 10);
  ASSERT_EQ(MidiQueue_Read(q.get(), buffer, 2, &time), 2);
  EXPECT_EQ(buffer[0], 0xC0);
  EXPECT_EQ(time, 20);
  EXPECT_EQ(MidiQueue_Read(q.get(), buffer, 2, &time), 0);
}

// Against a deque of records: sizes near the free room, small read buffers,
// counters started just below 2^32.
TEST(MidiQueue, MatchesAModelNearCapacityAcrossCounterWrap) {
  Queue q;
  StartCountersAt(&q->ring, 0xFFFF0000u);
  std::deque<Record> model;
  uint32_t held = 0;
  std::mt19937 random(11);
  std::vector<uint8_t> buffer(MIDIQUEUE_CAPACITY);
  for (int step = 0; step < 3000; ++step) {
    if (random() % 3 != 0) {
      int32_t room = MIDIQUEUE_CAPACITY - int32_t(held) - 12;
      int32_t n;
      switch (random() % 4) {
        case 0: n = room; break;
        case 1: n = room + 1; break;
        case 2: n = 1 + int32_t(random() % 4000); break;
        default: n = 1 + int32_t(random() % 16); break;
      }
      if (n <= 0 || n > MIDIQUEUE_MAX_MESSAGE) n = 1;
      Bytes bytes(static_cast<size_t>(n), 0);
      for (auto& b : bytes) b = uint8_t(random());
      int64_t time = int64_t(random()) << 20;
      int32_t stored = MidiQueue_Write(q.get(), bytes.data(), n, time, false);
      if (n <= room) {
        ASSERT_EQ(stored, n);
        model.push_back(Record{bytes, time});
        held += uint32_t(n + 12);
      } else {
        ASSERT_EQ(stored, 0);
      }
    } else {
      int32_t capacity = (random() & 1) ? 2 : MIDIQUEUE_CAPACITY;
      int64_t time = -1;
      int32_t n = MidiQueue_Read(q.get(), buffer.data(), capacity, &time);
      if (model.empty()) {
        ASSERT_EQ(n, 0);
        continue;
      }
      const Record& expected = model.front();
      ASSERT_EQ(n, std::min<int32_t>(capacity, int32_t(expected.bytes.size())));
      ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, expected.bytes.begin()));
      ASSERT_EQ(time, expected.time);
      held -= uint32_t(expected.bytes.size() + 12);
      model.pop_front();
    }
    ASSERT_EQ(ByteRing_Held(&q->ring), held);
  }
}

TEST(MidiQueue, OneProducerOneConsumerKeepOrder) {
  Queue q;
  constexpr uint32_t kCount = 1000000;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kCount; ++i) {
      uint8_t bytes[7];
      int32_t n = 1 + int32_t(i % 7);
      for (int32_t k = 0; k < n; ++k) bytes[k] = uint8_t(i + uint32_t(k));
      while (MidiQueue_Write(q.get(), bytes, n, int64_t(i), false) == 0) std::this_thread::yield();
    }
  });
  uint32_t next = 0;
  bool ordered = true;
  uint8_t buffer[16];
  while (next < kCount && ordered) {
    int64_t time = -1;
    int32_t n = MidiQueue_Read(q.get(), buffer, sizeof buffer, &time);
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    ordered = time == int64_t(next) && n == 1 + int32_t(next % 7);
    for (int32_t k = 0; k < n && ordered; ++k) ordered = buffer[k] == uint8_t(next + uint32_t(k));
    ++next;
  }
  producer.join();
  EXPECT_TRUE(ordered) << "record " << next - 1 << " out of order or torn";
  EXPECT_EQ(next, kCount);
}

struct Piece {
  Bytes bytes;
  int64_t time;
};

struct AssemblyCase {
  const char* what;
  std::vector<Piece> pieces;
  std::vector<Record> records;
  uint32_t sysexDropped;
};

Bytes Sysex(size_t dataBytes, bool end) {
  Bytes b{0xF0};
  for (size_t i = 0; i < dataBytes; ++i) b.push_back(uint8_t(i & 0x7F));
  if (end) b.push_back(0xF7);
  return b;
}

TEST(MidiQueue, AssemblesDeviceInput) {
  const AssemblyCase cases[] = {
      {"short messages are stored as they are",
       {{{0x90, 0x40, 0x7F}, 1}, {{0xC0, 0x05}, 2}},
       {{{0x90, 0x40, 0x7F}, 1}, {{0xC0, 0x05}, 2}},
       0},
      {"a SysEx in three pieces is one record with the last piece's time",
       {{{0xF0, 0x01, 0x02}, 1}, {{0x03, 0x04}, 2}, {{0x05, 0xF7}, 3}},
       {{{0xF0, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7}, 3}},
       0},
      {"a complete SysEx in one piece is stored directly, also beyond 1024 bytes",
       {{Sysex(2000, true), 4}},
       {{Sysex(2000, true), 4}},
       0},
      {"a later piece passing 1024 drops the SysEx and its rest up to F7",
       {{Sysex(1000, false), 1}, {Bytes(100, 0x01), 2}, {{0x01, 0x02, 0xF7}, 3}, {{0x90, 0x40, 0x7F}, 4}},
       {{{0x90, 0x40, 0x7F}, 4}},
       1},
      {"a first piece over 1024 bytes keeps 1024; any later piece drops it",
       {{Sysex(1500, false), 1}, {{0xF7}, 2}, {{0xB0, 0x07, 0x64}, 3}},
       {{{0xB0, 0x07, 0x64}, 3}},
       1},
      {"a clock between pieces is its own record and the SysEx goes on",
       {{{0xF0, 0x01}, 1}, {{0xF8}, 2}, {{0x02, 0xF7}, 3}},
       {{{0xF8}, 2}, {{0xF0, 0x01, 0x02, 0xF7}, 3}},
       0},
      {"a clock inside a piece is taken out as its own record",
       {{{0xF0, 0x01, 0xF8, 0x02, 0xF7}, 5}},
       {{{0xF8}, 5}, {{0xF0, 0x01, 0x02, 0xF7}, 5}},
       0},
      {"a note after an abandoned SysEx ends it and is stored",
       {{{0xF0, 0x01, 0x02}, 1}, {{0x90, 0x40, 0x7F}, 2}, {{0x80, 0x40, 0x00}, 3}},
       {{{0x90, 0x40, 0x7F}, 2}, {{0x80, 0x40, 0x00}, 3}},
       1},
      {"a status inside a SysEx piece ends it; the rest runs to the next status",
       {{{0xF0, 0x01, 0x90, 0x40, 0x7F, 0x41, 0x7F, 0xC0, 0x02}, 6}},
       {{{0x90, 0x40, 0x7F, 0x41, 0x7F}, 6}, {{0xC0, 0x02}, 6}},
       1},
      {"a new F0 ends an unfinished SysEx and starts another",
       {{{0xF0, 0x01}, 1}, {{0xF0, 0x02, 0xF7}, 2}},
       {{{0xF0, 0x02, 0xF7}, 2}},
       1},
  };
  for (const AssemblyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Queue q;
    // The records drained below tell what each piece became.
    for (const Piece& p : c.pieces) (void)MidiQueue_Write(q.get(), p.bytes.data(), int32_t(p.bytes.size()), p.time, true);
    std::vector<Record> records = Drain(q.get());
    ASSERT_EQ(records.size(), c.records.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i], c.records[i]) << "record " << i;
    EXPECT_EQ(q->sysexDropped, c.sysexDropped);
    EXPECT_EQ(q->sysexLength, 0);
  }
}

TEST(MidiQueue, FirstOverlongPieceKeepsItsFirst1024Bytes) {
  Queue q;
  Bytes piece = Sysex(1500, false);
  EXPECT_EQ(MidiQueue_Write(q.get(), piece.data(), int32_t(piece.size()), 1, true), 0);
  ASSERT_EQ(q->sysexLength, MIDIQUEUE_SYSEX_SIZE);
  EXPECT_EQ(std::memcmp(q->sysex, piece.data(), MIDIQUEUE_SYSEX_SIZE), 0);
  // A sent (not assembled) SysEx fragment is stored as it is meanwhile.
  const uint8_t fragment[] = {0xF0, 0x01};
  EXPECT_EQ(MidiQueue_Write(q.get(), fragment, 2, 2, false), 2);
}

}  // namespace
