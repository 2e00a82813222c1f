// The byte ring and the MIDI input queue of a port.
//
// ByteRing: a single-producer, single-consumer ring over a caller-supplied
// area whose size is a power of two. `written` and `read` only grow and wrap
// at 2^32; the bytes held are written - read and a counter's place in the
// area is the counter masked with capacity - 1. The counters are atomic
// (release on the side that moves them, acquire on the other), so one
// thread may write while another reads without a lock.
//
// MidiQueue: a locked ring of time-stamped messages, each stored as one
// record: the 8-byte signed microsecond time and the 4-byte length (both in
// the machine's little-endian order), then the bytes, back to back. A record
// that does not fit whole is dropped, never split; one read returns one
// message. Data that arrives from a device in pieces is reassembled into
// whole system-exclusive (SysEx) messages first. Nothing is allocated after
// MidiQueue_Init.
#pragma once

#include <atomic>
#include <cstdint>

struct OSHANDLE;

struct ByteRing {
  uint8_t* data = nullptr;
  uint32_t capacity = 0;  // a power of two
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> read{0};
};

// Points the ring at an area of capacity bytes (a power of two, at least 1)
// and empties it. 0 for a null ring or area or a capacity that is not a
// power of two.
int32_t ByteRing_Init(ByteRing* ring, uint8_t* area, uint32_t capacity);

// The bytes held now.
uint32_t ByteRing_Held(const ByteRing* ring);

// Stores min(n, capacity - held) bytes in at most two copies and returns the
// count. A null source stores nothing but still advances `written` by that
// count. n <= 0 stores nothing.
int32_t ByteRing_Write(ByteRing* ring, const void* bytes, int32_t n);

// Takes min(n, held) bytes in at most two copies and returns the count; a
// null buffer discards them. n <= 0 takes nothing.
int32_t ByteRing_Read(ByteRing* ring, void* buffer, int32_t n);

constexpr int32_t MIDIQUEUE_CAPACITY = 65536;
constexpr int32_t MIDIQUEUE_SYSEX_SIZE = 1024;
// Bytes of a record in front of the message: time and length.
constexpr int32_t MIDIQUEUE_RECORD_HEADER = 12;
// The longest message a queue can hold.
constexpr int32_t MIDIQUEUE_MAX_MESSAGE = MIDIQUEUE_CAPACITY - MIDIQUEUE_RECORD_HEADER;

struct MidiQueue {
  ByteRing ring;
  uint8_t area[MIDIQUEUE_CAPACITY];
  // SysEx assembly (producer only, outside the lock).
  uint8_t sysex[MIDIQUEUE_SYSEX_SIZE];
  int32_t sysexLength = 0;    // bytes in sysex; 0 when no SysEx is being assembled
  bool sysexDiscarding = false;  // the rest of an over-long SysEx is being skipped
  uint32_t sysexDropped = 0;  // unfinished SysEx messages lost (too long, or cut by a status)
  std::atomic<uint32_t> recordsDropped{0};  // messages that did not fit in the ring
  OSHANDLE* lock = nullptr;
};

// Empties the queue and makes its lock. 0 (last-error text set) when the
// lock cannot be made.
[[nodiscard]] int32_t MidiQueue_Init(MidiQueue* queue);

// Releases the lock; the queue holds nothing afterwards.
void MidiQueue_Release(MidiQueue* queue);

// Stores a message with its time. Returns the bytes stored (the sum when a
// piece completes several records), or 0 when nothing was stored. A null
// queue or bytes, a length <= 0 or one above MIDIQUEUE_MAX_MESSAGE stores
// nothing.
//
// With `assemble` false (data sent to a virtual port) the bytes are one
// record as they are. With `assemble` true (data from a device, which
// delivers whole short messages and SysEx messages in pieces):
//   - a piece F0 .. F7 of data bytes only is stored whole, as it is;
//   - a piece that starts a SysEx without ending it starts the assembly; the
//     first 1024 bytes are kept, the rest of that piece is cut off;
//   - while a SysEx is being assembled, data bytes are appended; 0xF7 ends
//     it and the whole message becomes one record with the time of the last
//     piece; when the bytes of a later piece would pass 1024 the message is
//     lost ("Incomplete SysEx too long, dropping") and its remaining data
//     bytes are skipped up to its 0xF7 or the next status;
//   - real-time bytes (0xF8 to 0xFF) that arrive inside a SysEx are stored
//     as their own one-byte records and the assembly goes on;
//   - any other status byte ends an unfinished SysEx, which is lost
//     (counted in sysexDropped), and is then handled as new input: inside a
//     piece, a status starts a record that runs to the next status byte;
//   - any other piece is stored as it is.
[[nodiscard]] int32_t MidiQueue_Write(MidiQueue* queue, const uint8_t* bytes, int32_t length, int64_t time,
                        bool assemble);

// Takes the next message: copies min(its length, capacity) bytes into the
// buffer, skips the rest of it, stores its time in *time (when given) and
// returns the bytes copied. 0 when the queue is empty, or for a null queue
// or buffer or a capacity <= 0 (then nothing is taken).
[[nodiscard]] int32_t MidiQueue_Read(MidiQueue* queue, uint8_t* buffer, int32_t capacity, int64_t* time);
