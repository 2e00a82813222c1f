// OSC addresses and the MIDI input index.
#include "runtime/routing.h"

#include <cstring>
#include <new>

#include "platform/memory.h"

#include "runtime/object.h"
#include "runtime/runtime.h"

void OscAddress_Normalize(const char* text, string* out) {
  if (!out) return;
  out->clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  auto printable = [](unsigned char c) { return c >= 0x21 && c <= 0x7F; };
  while (*p && !printable(*p)) p++;
  if (*p != '/') out->appendChar('/');
  for (; *p; p++) {
    if (printable(*p)) out->appendChar(char(*p));
  }
  // Blanks are never kept, so nothing trails; the rule stays for texts the
  // buffer cut.
  while (out->length > 1 && out->data[out->length - 1] == ' ') out->setN(out->c_str(), out->length - 1);
}

OSC_ADDRESS::~OSC_ADDRESS() {
  // Out of the list first (the base would do it after the text is gone).
  if (owner) owner->changes++;
  removeFromTree();
  unlink();
  if (holdsBlock()) Runtime_FreeRecord(key.data);
  key.attachBuffer(inline_, OSC_ADDRESS_INLINE, 0);
}

void OscAddress_SetText(OSC_ADDRESS* record, ControllerRuntime* runtime, const char* text) {
  if (!record) return;
  // The text may lie in the record's own storage: it is read first.
  cstring<OSC_ADDRESS_SIZE> copy(text ? text : "");
  const int32_t need = (copy.length + 4) & ~3;
  char* old = record->holdsBlock() ? record->key.data : nullptr;
  if (need <= OSC_ADDRESS_INLINE) {
    record->key.attachBuffer(record->inline_, OSC_ADDRESS_INLINE, 0);
  } else if (!old || record->key.capacity != need) {
    char* block = static_cast<char*>(Runtime_AllocRecord(runtime, std::size_t(need)));
    if (block) {
      record->key.attachBuffer(block, need, 0);
    } else {
      // Refused: cut to the room of the record's own bytes.
      record->key.attachBuffer(record->inline_, OSC_ADDRESS_INLINE, 0);
    }
  } else {
    old = nullptr;  // the block has exactly the room: kept
  }
  if (old && old != record->key.data) Runtime_FreeRecord(old);
  record->key.setString(&copy);
}

void OscAddress_Insert(ControllerRuntime* runtime, OSC_ADDRESS* record) {
  if (!runtime || !record) return;
  if (record->owner && record->owner != &runtime->osc.addresses) record->owner->changes++;
  record->insert(&runtime->osc.addresses, true);
  runtime->osc.addresses.changes++;
}

void OscAddress_Remove(OSC_ADDRESS* record) {
  if (!record || !record->owner) return;
  record->owner->changes++;
  record->removeFromTree();
  record->unlink();
}

int32_t MidiIndex_Head(int32_t status, int32_t number) {
  if (status >= 0x80 && status <= 0xBF) {
    if (number < 0 || number > 127) return -1;
    return (status - 0x80) * 128 + number;
  }
  if (status >= 0xC0 && status <= 0xEF) return MIDI_INDEX_CHANNEL + status - 0xC0;
  if (status >= 0xF0 && status <= 0xFF) return MIDI_INDEX_SYSTEM + status - 0xF0;
  return -1;
}

namespace {

void FreeInputs(RuntimeMidiMapping* mapping) {
  MidiInputBlock* block = mapping->inputs;
  if (!block) return;
  mapping->inputs = nullptr;
  for (int32_t i = 0; i < block->count; i++) {
    block->records[i].unlink();
    block->records[i].~MidiInputRecord();
  }
  Runtime_FreeRecord(block);
}

// Walks from a to b inclusive, upwards or downwards.
inline int32_t Span(int32_t a, int32_t b) { return (a <= b ? b - a : a - b) + 1; }
inline int32_t StepOf(int32_t a, int32_t b) { return a <= b ? 1 : -1; }

// Puts the record first in the list of a message head; a head the index
// has no list for (MidiIndex_Head's -1) takes nothing.
void PrependAt(ControllerRuntime* runtime, int32_t head, MidiInputRecord* record) {
  if (head < 0 || head >= MIDI_INDEX_HEADS) return;
  runtime->midiInputs[head].prepend(record);
}

}  // namespace

int32_t Runtime_RegisterMidiInput(ControllerRuntime* runtime, RuntimeMidiMapping* mapping, int32_t registerIt) {
  if (!mapping) return 0;
  FreeInputs(mapping);
  if (!registerIt || !mapping->listener || !runtime) return 0;

  const int32_t s = mapping->message[0];
  if (s <= 0x7F || s > 0xFF) return 0;
  const int32_t firstChannel = s & 0x0F;
  const int32_t lastChannel = mapping->message[1] & 0x0F;
  const int32_t channels = Span(firstChannel, lastChannel);
  int32_t firstNumber = mapping->message[2] & 0x7F;
  int32_t lastNumber = mapping->message[3] & 0x7F;
  int32_t numbers = 1;
  int32_t count = 1;
  if (s <= 0xBF) {
    numbers = Span(firstNumber, lastNumber);
    count = channels * numbers;
  } else if (s <= 0xEF) {
    count = channels;
  }

  const std::size_t size = sizeof(MidiInputBlock) + sizeof(MidiInputRecord) * std::size_t(count - 1);
  auto* block = static_cast<MidiInputBlock*>(Runtime_AllocRecord(runtime, size));
  if (!block) return 0;  // the mapping stays deaf
  block->count = count;
  for (int32_t i = 0; i < count; i++) {
    MidiInputRecord* r = new (&block->records[i]) MidiInputRecord();
    r->kind = mapping->listenerKind;
    r->listener = mapping->listener;
  }

  int32_t i = 0;
  if (s <= 0xBF) {
    const int32_t base = s & 0xF0;
    for (int32_t c = 0, channel = firstChannel; c < channels; c++, channel += StepOf(firstChannel, lastChannel)) {
      for (int32_t k = 0, number = firstNumber; k < numbers; k++, number += StepOf(firstNumber, lastNumber)) {
        PrependAt(runtime, MidiIndex_Head(base | channel, number), &block->records[i++]);
      }
    }
  } else if (s <= 0xEF) {
    const int32_t base = s & 0xF0;
    for (int32_t c = 0, channel = firstChannel; c < channels; c++, channel += StepOf(firstChannel, lastChannel)) {
      PrependAt(runtime, MidiIndex_Head(base | channel, 0), &block->records[i++]);
    }
  } else {
    PrependAt(runtime, MidiIndex_Head(s, 0), &block->records[0]);
  }
  mapping->inputs = block;
  return 1;
}

void MidiMapping_SetTarget(ControllerRuntime* runtime, OBJECT* object, RuntimeMidiMapping* mapping, int32_t target,
                           int32_t active) {
  if (!mapping) return;
  int32_t effective = target;
  if (target == -2) {
    effective = object ? object->midiTarget[1] : -1;
  } else if (target == -3) {
    effective = runtime && runtime->rootObject ? runtime->rootObject->midiTarget[0] : -1;
  }
  if (effective < -1 || effective > 7) effective = -1;
  // Registered exactly while the effective target names one (the old own
  // value alone would leave a mapping that came from -3 or -2 deaf).
  if (active) {
    // A mapping the budget refuses stays deaf (the budget reports it).
    if (effective == -1) {
      (void)Runtime_RegisterMidiInput(runtime, mapping, 0);
    } else if (!mapping->inputs) {
      (void)Runtime_RegisterMidiInput(runtime, mapping, 1);
    }
  }
  mapping->target = target;
  mapping->effectiveTarget = effective;
}

void MidiMapping_SetMessage(ControllerRuntime* runtime, RuntimeMidiMapping* mapping, const uint16_t message[4],
                            int32_t active) {
  if (!mapping || !message) return;
  for (int32_t i = 0; i < 4; i++) mapping->message[i] = message[i];
  // A mapping the budget refuses stays deaf (the budget reports it).
  if (active && mapping->target != -1) (void)Runtime_RegisterMidiInput(runtime, mapping, 1);
}

// ---------------------------------------------------------------------------
// Message words.

MidiMessageWords::~MidiMessageWords() {
  if (extra) Mem_FreeUntagged(extra);
  extra = nullptr;
}

uint16_t& MidiMessageWords::operator[](int32_t i) {
  if (i < 4) return head[i];
  static uint16_t nowhere = 0;
  if (i - 4 >= MIDI_MESSAGE_EXTRA) return nowhere = 0;
  if (!extra) {
    extra = static_cast<uint16_t*>(Mem_AllocUntagged(int32_t(sizeof(uint16_t)) * MIDI_MESSAGE_EXTRA));
    if (!extra) return nowhere = 0;
    std::memset(extra, 0, sizeof(uint16_t) * MIDI_MESSAGE_EXTRA);
  }
  return extra[i - 4];
}

void MidiMessageWords::copyFrom(const MidiMessageWords& other) {
  if (&other == this) return;
  std::memcpy(head, other.head, sizeof head);
  if (other.extra) {
    (void)(*this)[4];  // takes the block
    if (extra) std::memcpy(extra, other.extra, sizeof(uint16_t) * MIDI_MESSAGE_EXTRA);
  } else if (extra) {
    std::memset(extra, 0, sizeof(uint16_t) * MIDI_MESSAGE_EXTRA);
  }
}
