#include "bridge/midi_queue.h"

#include <cstring>

#include "platform/host/system.h"
#include "platform/host/thread.h"
#include "platform/memory.h"

int32_t ByteRing_Init(ByteRing* ring, uint8_t* area, uint32_t capacity) {
  if (!ring || !area || capacity == 0 || (capacity & (capacity - 1)) != 0) return 0;
  ring->data = area;
  ring->capacity = capacity;
  ring->written.store(0, std::memory_order_relaxed);
  ring->read.store(0, std::memory_order_relaxed);
  return 1;
}

uint32_t ByteRing_Held(const ByteRing* ring) {
  if (!ring) return 0;
  return ring->written.load(std::memory_order_acquire) - ring->read.load(std::memory_order_acquire);
}

int32_t ByteRing_Write(ByteRing* ring, const void* bytes, int32_t n) {
  if (!ring || !ring->data || n <= 0) return 0;
  uint32_t w = ring->written.load(std::memory_order_relaxed);
  uint32_t r = ring->read.load(std::memory_order_acquire);
  uint32_t space = ring->capacity - (w - r);
  uint32_t count = uint32_t(n) < space ? uint32_t(n) : space;
  if (bytes && count) {
    uint32_t at = w & (ring->capacity - 1);
    uint32_t first = ring->capacity - at;
    if (first > count) first = count;
    std::memcpy(ring->data + at, bytes, first);
    std::memcpy(ring->data, static_cast<const uint8_t*>(bytes) + first, count - first);
  }
  ring->written.store(w + count, std::memory_order_release);
  return int32_t(count);
}

int32_t ByteRing_Read(ByteRing* ring, void* buffer, int32_t n) {
  if (!ring || !ring->data || n <= 0) return 0;
  uint32_t r = ring->read.load(std::memory_order_relaxed);
  uint32_t w = ring->written.load(std::memory_order_acquire);
  uint32_t held = w - r;
  uint32_t count = uint32_t(n) < held ? uint32_t(n) : held;
  if (buffer && count) {
    uint32_t at = r & (ring->capacity - 1);
    uint32_t first = ring->capacity - at;
    if (first > count) first = count;
    std::memcpy(buffer, ring->data + at, first);
    std::memcpy(static_cast<uint8_t*>(buffer) + first, ring->data, count - first);
  }
  ring->read.store(r + count, std::memory_order_release);
  return int32_t(count);
}

int32_t MidiQueue_Init(MidiQueue* queue) {
  if (!queue) return Error_Set("Invalid Argument");
  ByteRing_Init(&queue->ring, queue->area, MIDIQUEUE_CAPACITY);
  queue->sysexLength = 0;
  queue->sysexDiscarding = false;
  queue->sysexDropped = 0;
  queue->recordsDropped.store(0, std::memory_order_relaxed);
  queue->lock = Os_CreateMutex();
  if (!queue->lock) return Error_Set("Out of memory");
  return 1;
}

void MidiQueue_Release(MidiQueue* queue) {
  if (!queue) return;
  if (queue->lock) Os_CloseHandle(queue->lock);
  queue->lock = nullptr;
  ByteRing_Init(&queue->ring, queue->area, MIDIQUEUE_CAPACITY);
  queue->sysexLength = 0;
  queue->sysexDiscarding = false;
}

namespace {

// Writes one record under the lock; the length or 0 when it does not fit
// whole.
int32_t StoreRecord(MidiQueue* queue, const uint8_t* bytes, int32_t length, int64_t time) {
  if (!queue->lock || length <= 0 || length > MIDIQUEUE_MAX_MESSAGE) return 0;
  Os_LockMutex(queue->lock);
  uint32_t held = ByteRing_Held(&queue->ring);
  int32_t result = 0;
  // Both terms are bounded by the capacity, so the sum cannot wrap.
  if (uint32_t(length) + held + MIDIQUEUE_RECORD_HEADER <= queue->ring.capacity) {
    uint32_t size = uint32_t(length);
    ByteRing_Write(&queue->ring, &time, 8);
    ByteRing_Write(&queue->ring, &size, 4);
    ByteRing_Write(&queue->ring, bytes, length);
    result = length;
  } else {
    queue->recordsDropped.fetch_add(1, std::memory_order_relaxed);
  }
  Os_UnlockMutex(queue->lock);
  return result;
}

// Device input, byte by byte where a SysEx is involved.
int32_t Assemble(MidiQueue* queue, const uint8_t* bytes, int32_t length, int64_t time) {
  int32_t stored = 0;
  bool startedHere = false;  // the SysEx being assembled began in this piece
  int32_t i = 0;
  while (i < length) {
    uint8_t b = bytes[i];
    if (queue->sysexLength > 0) {
      if (b >= 0xF8) {
        stored += StoreRecord(queue, &bytes[i], 1, time);
        ++i;
        continue;
      }
      if (b >= 0x80 && b != 0xF7) {
        Debug_Printf("Incomplete SysEx interrupted, dropping\n");
        queue->sysexDropped++;
        queue->sysexLength = 0;
        continue;  // the status is handled below as new input
      }
      // A run of data bytes, with the final F7 when it is there.
      int32_t j = i;
      while (j < length && bytes[j] < 0x80) ++j;
      bool ends = j < length && bytes[j] == 0xF7;
      int32_t end = ends ? j + 1 : j;
      int32_t n = end - i;
      if (n > MIDIQUEUE_SYSEX_SIZE - queue->sysexLength) {
        if (startedHere && !ends) {
          // The first piece keeps what fits; a later piece will overflow.
          int32_t keep = MIDIQUEUE_SYSEX_SIZE - queue->sysexLength;
          std::memcpy(queue->sysex + queue->sysexLength, bytes + i, size_t(keep));
          queue->sysexLength = MIDIQUEUE_SYSEX_SIZE;
          i = end;
          continue;
        }
        Debug_Printf("Incomplete SysEx too long, dropping\n");
        queue->sysexDropped++;
        queue->sysexLength = 0;
        queue->sysexDiscarding = !ends;
        i = end;
        continue;
      }
      std::memcpy(queue->sysex + queue->sysexLength, bytes + i, size_t(n));
      queue->sysexLength += n;
      i = end;
      if (ends) {
        stored += StoreRecord(queue, queue->sysex, queue->sysexLength, time);
        queue->sysexLength = 0;
      }
      continue;
    }
    if (queue->sysexDiscarding) {
      if (b < 0x80) {
        ++i;
        continue;
      }
      if (b == 0xF7) {
        queue->sysexDiscarding = false;
        ++i;
        continue;
      }
      if (b >= 0xF8) {
        stored += StoreRecord(queue, &bytes[i], 1, time);
        ++i;
        continue;
      }
      queue->sysexDiscarding = false;  // another status: handled as new input
    }
    if (b == 0xF0) {
      int32_t j = i + 1;
      while (j < length && bytes[j] < 0x80) ++j;
      if (j < length && bytes[j] == 0xF7) {
        // Complete in this piece with nothing else inside: stored directly.
        stored += StoreRecord(queue, bytes + i, j + 1 - i, time);
        i = j + 1;
        continue;
      }
      queue->sysex[0] = 0xF0;
      queue->sysexLength = 1;
      startedHere = true;
      ++i;
      continue;
    }
    if (i == 0) return StoreRecord(queue, bytes, length, time);  // a plain piece, as it is
    // Inside a piece, after a SysEx: a record runs to the next status byte.
    int32_t j = i + 1;
    while (j < length && bytes[j] < 0x80) ++j;
    stored += StoreRecord(queue, bytes + i, j - i, time);
    i = j;
  }
  return stored;
}

}  // namespace

int32_t MidiQueue_Write(MidiQueue* queue, const uint8_t* bytes, int32_t length, int64_t time,
                        bool assemble) {
  if (!queue || !bytes || length <= 0 || length > MIDIQUEUE_MAX_MESSAGE) return 0;
  if (!assemble) return StoreRecord(queue, bytes, length, time);
  return Assemble(queue, bytes, length, time);
}

int32_t MidiQueue_Read(MidiQueue* queue, uint8_t* buffer, int32_t capacity, int64_t* time) {
  if (!queue || !queue->lock || !buffer || capacity <= 0) return 0;
  Os_LockMutex(queue->lock);
  int32_t copied = 0;
  if (ByteRing_Held(&queue->ring) >= uint32_t(MIDIQUEUE_RECORD_HEADER)) {
    int64_t stamp = 0;
    uint32_t size = 0;
    ByteRing_Read(&queue->ring, &stamp, 8);
    ByteRing_Read(&queue->ring, &size, 4);
    uint32_t held = ByteRing_Held(&queue->ring);
    if (size > held) size = held;  // never past what the ring holds
    uint32_t take = size < uint32_t(capacity) ? size : uint32_t(capacity);
    copied = ByteRing_Read(&queue->ring, buffer, int32_t(take));
    ByteRing_Read(&queue->ring, nullptr, int32_t(size - take));
    if (time) *time = stamp;
  }
  Os_UnlockMutex(queue->lock);
  return copied;
}
