// Routing records of the controller runtime: the OSC address under which a
// variable or a script receives OSC messages, the MIDI mapping of a variable
// or a script, and the runtime's MIDI input index through which received
// MIDI reaches the mappings that listen for it.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"

class ControllerRuntime;
class OSC_ADDRESS_LIST;

// Owner kinds of an OSC address and of a MIDI input record.
constexpr int32_t ROUTE_VARIABLE = 0;
constexpr int32_t ROUTE_SCRIPT = 1;

constexpr int32_t OSC_ADDRESS_SIZE = 256;  // at most 255 characters
// Bytes of an address kept inside its record; a longer one takes a block
// sized to it.
constexpr int32_t OSC_ADDRESS_INLINE = 32;

// An address under which OSC reaches a variable or a script. The key is the
// address text; the runtime's list admits equal keys (every record with the
// incoming address receives the message). The key is written only through
// OscAddress_SetText, which sizes its storage to the text.
class OSC_ADDRESS : public bs_string<OSC_ADDRESS_LIST, OSC_ADDRESS> {
 public:
  int32_t kind = ROUTE_VARIABLE;  // ROUTE_VARIABLE or ROUTE_SCRIPT
  void* ownerRecord = nullptr;    // the RuntimeExpression or SCRIPT
  // The message this record still waits to be served by (the list's
  // `dispatch` number then), else 0 (see ControllerRuntime::dispatchOsc).
  uint32_t waitsFor = 0;

  OSC_ADDRESS() { key.attachBuffer(inline_, OSC_ADDRESS_INLINE, 0); }
  ~OSC_ADDRESS() override;
  OSC_ADDRESS(const OSC_ADDRESS&) = delete;
  OSC_ADDRESS& operator=(const OSC_ADDRESS&) = delete;

  const char* address() const { return key.c_str(); }
  bool isListed() const { return owner != nullptr; }
  // True when the address lies in a block of its own.
  bool holdsBlock() const { return key.data && key.data != inline_; }

 private:
  friend void OscAddress_SetText(OSC_ADDRESS* record, ControllerRuntime* runtime, const char* text);
  alignas(4) char inline_[OSC_ADDRESS_INLINE];
};

// The records of a project come and go together (a load, a reset, a
// deleted object): the list takes part in batches.
class OSC_ADDRESS_LIST : public bs_stringlist<OSC_ADDRESS_LIST, OSC_ADDRESS> {
 public:
  OSC_ADDRESS_LIST() { batchable = true; }
  // Counts every record put in or taken out (OscAddress_Insert,
  // OscAddress_Remove, a record's destructor), so that a walk over the
  // list can tell whether the scripts it ran changed it.
  uint32_t changes = 0;
  // The number of the message being served, counted from 1 (0 is skipped).
  uint32_t dispatch = 0;
};

// Builds an OSC address from a text: leading bytes outside 0x21..0x7F are
// skipped, a "/" is put first unless the first kept byte is one, every byte
// in 0x21..0x7F is kept and every other byte dropped; an empty text gives
// "/". The result is cut to the capacity of out.
void OscAddress_Normalize(const char* text, string* out);

// Gives a record outside the list the address text (cut at
// OSC_ADDRESS_SIZE - 1 characters): inside the record when it fits, else in
// a block charged to the runtime's budget (null runtime: a plain block).
// When the budget refuses the block the text is cut to the record's own
// bytes.
void OscAddress_SetText(OSC_ADDRESS* record, ControllerRuntime* runtime, const char* text);

// Puts the record into the runtime's address list (equal keys admitted), or
// takes it out. Null runtime or record: nothing.
void OscAddress_Insert(ControllerRuntime* runtime, OSC_ADDRESS* record);
void OscAddress_Remove(OSC_ADDRESS* record);

// ---------------------------------------------------------------------------
// MIDI input index.

class MidiInputList;

// One entry of the index: the listener that a received message with the
// list's status (and number) reaches.
class MidiInputRecord : public element<MidiInputList, MidiInputRecord> {
 public:
  int32_t kind = ROUTE_VARIABLE;  // ROUTE_VARIABLE or ROUTE_SCRIPT
  void* listener = nullptr;       // the RuntimeExpression or SCRIPT
};

class MidiInputList : public list<MidiInputList, MidiInputRecord> {};

// Heads of the index: (status - 0x80) * 128 + number for 0x80..0xBF, then
// one per status 0xC0..0xEF and one per status 0xF0..0xFF.
constexpr int32_t MIDI_INDEX_NUMBERED = 64 * 128;
constexpr int32_t MIDI_INDEX_CHANNEL = MIDI_INDEX_NUMBERED;       // + status - 0xC0
constexpr int32_t MIDI_INDEX_SYSTEM = MIDI_INDEX_NUMBERED + 48;   // + status - 0xF0
constexpr int32_t MIDI_INDEX_HEADS = MIDI_INDEX_NUMBERED + 48 + 16;

// The list head of a status (and number for 0x80..0xBF), or -1 for a status
// outside 0x80..0xFF or a number outside 0..127.
int32_t MidiIndex_Head(int32_t status, int32_t number);

// The input records of one mapping: one block charged to the budget.
struct MidiInputBlock {
  int32_t count;
  MidiInputRecord records[1];  // count records
};

constexpr int32_t MIDI_MESSAGE_EXTRA = 254;

// The words of a mapping's message: [0] first status, [1] last status, [2]
// first number, [3] last number, then up to MIDI_MESSAGE_EXTRA further
// values. The first four live in the record; the further ones (which few
// mappings have) in a block taken at the first write past the fourth, so a
// record without them stays small. Words never written read 0.
class MidiMessageWords {
 public:
  MidiMessageWords() = default;
  ~MidiMessageWords();
  MidiMessageWords(const MidiMessageWords&) = delete;
  MidiMessageWords& operator=(const MidiMessageWords&) = delete;

  uint16_t operator[](int32_t i) const {
    return i < 4 ? head[i] : extra && i - 4 < MIDI_MESSAGE_EXTRA ? extra[i - 4] : 0;
  }
  // A word to write (past the fourth the block is taken first; when memory
  // is short the write goes nowhere).
  uint16_t& operator[](int32_t i);
  // Every word the same as another's.
  void copyFrom(const MidiMessageWords& other);

 private:
  friend bool Routing_MessageHoldsExtra(const MidiMessageWords& words);

  uint16_t head[4] = {0x90, 0x90, 0, 0};
  uint16_t* extra = nullptr;  // MIDI_MESSAGE_EXTRA words
};

// A MIDI mapping: the MIDI target and message of a variable, and the filter
// of an "onMIDI" script.
struct RuntimeMidiMapping {
  int32_t target = -1;             // own MIDI target -3..7
  int32_t effectiveTarget = -1;    // -1..7
  int32_t scaleMinimum = 0;        // 14-bit units
  int32_t scaleMaximum = 16383;
  // (What a send reads stands first: the words above, the trigger and the
  // first four message words.)
  int32_t extraCount = 0;
  uint8_t lastTrigger = 0;
  uint8_t trigger = 1;
  // [0] first status (status with the first channel), [1] last status (its
  // low 4 bits give the last channel), [2] first number, [3] last number,
  // then up to 254 further values.
  MidiMessageWords message;
  int32_t listenerKind = ROUTE_VARIABLE;
  void* listener = nullptr;        // the RuntimeExpression or SCRIPT, null: deaf
  MidiInputBlock* inputs = nullptr;

  RuntimeMidiMapping() = default;
  RuntimeMidiMapping(const RuntimeMidiMapping&) = delete;
  RuntimeMidiMapping& operator=(const RuntimeMidiMapping&) = delete;
};

// Removes the mapping's input records (the block goes back to the budget)
// and, when asked and the mapping has a listener, makes them again from its
// message fields. 1 when the mapping ends up registered, 0 otherwise (also
// when the budget refuses: the mapping stays deaf).
[[nodiscard]] int32_t Runtime_RegisterMidiInput(ControllerRuntime* runtime, RuntimeMidiMapping* mapping, int32_t registerIt);

// The registration rules of a mapping whose owner reads a new MIDI target:
// the effective target is worked out (-2 the object's effective MIDI target,
// -3 the root object's own, anything below -1 or above 7 gives -1); an
// active mapping (a variable's, or a script's while its trigger is "onMIDI")
// is registered exactly while its effective target is not -1. Then own and
// effective target are stored.
class OBJECT;
void MidiMapping_SetTarget(ControllerRuntime* runtime, OBJECT* object, RuntimeMidiMapping* mapping, int32_t target,
                           int32_t active);
// A new message (first status, last status, first and last number):
// re-registers an active mapping whose own target is not -1.
void MidiMapping_SetMessage(ControllerRuntime* runtime, RuntimeMidiMapping* mapping, const uint16_t message[4],
                            int32_t active);
