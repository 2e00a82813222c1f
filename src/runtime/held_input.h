// Input held while a project text is applied in parts: the OSC datagrams
// and MIDI buffers that arrive meanwhile are read from their sockets and
// queues (so the system's small buffers do not overflow and lose them) and
// kept here, in the order they came, until the project is whole; then the
// tick hands them to the same dispatch as live input, before anything
// newer. The queue is bounded by records and by bytes; past the bound the
// oldest records go, and how many messages went is told once.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The most records (datagrams, MIDI buffers) and bytes held.
constexpr int32_t RUNTIME_HELD_INPUT_RECORDS = 4096;
constexpr int64_t RUNTIME_HELD_INPUT_BYTES = int64_t(4) << 20;
// The most held records one tick delivers (the bound holds no more, so
// the queue is delivered in the first frame after the hold).
constexpr int32_t RUNTIME_HELD_INPUT_PER_FRAME = RUNTIME_HELD_INPUT_RECORDS;

constexpr uint8_t HELD_INPUT_OSC = 0;   // one datagram (a message or a bundle)
constexpr uint8_t HELD_INPUT_MIDI = 1;  // one buffer received on a MIDI input port

struct RuntimeHeldRecord {
  uint8_t kind = HELD_INPUT_OSC;
  uint8_t target = 0;     // MIDI: the target whose port received it
  int32_t messages = 0;   // the messages it carries (counted when dropped)
  int64_t time = 0;       // MIDI: the port's time stamp
  std::vector<uint8_t> bytes;
};

struct RuntimeHeldInput {
  std::deque<RuntimeHeldRecord> records;
  int64_t bytes = 0;
  // Messages dropped past the bound since the host last told of them.
  int64_t droppedOsc = 0;
  int64_t droppedMidi = 0;
  // Input lost before it reached the runtime, held or not, since the host
  // last told of it: OSC datagrams the system dropped for a full socket
  // queue, and MIDI messages the full inbox of the port threads dropped.
  int64_t lostOsc = 0;
  int64_t lostMidi = 0;
  // OSC datagrams dropped because they were longer than the receive buffer
  // (OSC_DATAGRAM_SIZE bytes), since the host last told of them.
  int64_t tooLongOsc = 0;
};

// Keeps a copy of one received record at the end of the queue; the oldest
// records go (and are counted) while the queue is past its bound. A record
// larger than the whole bound is dropped itself.
void HeldInput_Add(RuntimeHeldInput* held, uint8_t kind, uint8_t target, int64_t time, const uint8_t* bytes,
                   int32_t length, int32_t messages);
// Takes the oldest record out (false when there is none).
bool HeldInput_Take(RuntimeHeldInput* held, RuntimeHeldRecord* out);
// Forgets every record and the counts.
void HeldInput_Clear(RuntimeHeldInput* held);
inline bool HeldInput_IsEmpty(const RuntimeHeldInput* held) { return held->records.empty(); }
// Counts input lost before it could be read or queued (kind
// HELD_INPUT_OSC: datagrams, HELD_INPUT_MIDI: messages).
void HeldInput_NoteLost(RuntimeHeldInput* held, uint8_t kind, int64_t count);
// Counts OSC datagrams dropped for being longer than the receive buffer.
void HeldInput_NoteTooLong(RuntimeHeldInput* held, int64_t count);
// The text that tells of the messages dropped since the last call
// ("N OSC messages received while a project was applied were dropped", the
// same for MIDI, then "N OSC datagrams were dropped by the system before
// they could be read.", "N OSC datagrams longer than 1472 bytes were
// dropped." and "N MIDI messages were dropped: the MIDI input queue was
// full."); false when none was dropped. The counts start again.
bool HeldInput_TakeDropReport(RuntimeHeldInput* held, std::string* text);
