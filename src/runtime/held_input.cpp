// The queue of input held while a project text is applied in parts.
#include "runtime/held_input.h"

#include <utility>

#include "osc/osc.h"

namespace {

void DropOldest(RuntimeHeldInput* held) {
  RuntimeHeldRecord& r = held->records.front();
  (r.kind == HELD_INPUT_MIDI ? held->droppedMidi : held->droppedOsc) += r.messages;
  held->bytes -= int64_t(r.bytes.size());
  held->records.pop_front();
}

void AppendCount(std::string* text, int64_t count, const char* kind, const char* one, const char* many) {
  if (count <= 0) return;
  if (!text->empty()) text->append(" ");
  text->append(std::to_string(count));
  text->append(" ");
  text->append(kind);
  text->append(count == 1 ? one : many);
}

}  // namespace

void HeldInput_Add(RuntimeHeldInput* held, uint8_t kind, uint8_t target, int64_t time, const uint8_t* bytes,
                   int32_t length, int32_t messages) {
  if (!held || !bytes || length <= 0) return;
  if (int64_t(length) > RUNTIME_HELD_INPUT_BYTES) {
    (kind == HELD_INPUT_MIDI ? held->droppedMidi : held->droppedOsc) += messages;
    return;
  }
  while (!held->records.empty() && (int32_t(held->records.size()) >= RUNTIME_HELD_INPUT_RECORDS ||
                                    held->bytes + length > RUNTIME_HELD_INPUT_BYTES)) {
    DropOldest(held);
  }
  RuntimeHeldRecord r;
  r.kind = kind;
  r.target = target;
  r.messages = messages;
  r.time = time;
  r.bytes.assign(bytes, bytes + length);
  held->records.push_back(std::move(r));
  held->bytes += length;
}

bool HeldInput_Take(RuntimeHeldInput* held, RuntimeHeldRecord* out) {
  if (!held || held->records.empty()) return false;
  *out = std::move(held->records.front());
  held->records.pop_front();
  held->bytes -= int64_t(out->bytes.size());
  return true;
}

void HeldInput_Clear(RuntimeHeldInput* held) {
  held->records.clear();
  held->bytes = 0;
  held->droppedOsc = 0;
  held->droppedMidi = 0;
  held->lostOsc = 0;
  held->lostMidi = 0;
  held->tooLongOsc = 0;
}

void HeldInput_NoteLost(RuntimeHeldInput* held, uint8_t kind, int64_t count) {
  if (!held || count <= 0) return;
  (kind == HELD_INPUT_MIDI ? held->lostMidi : held->lostOsc) += count;
}

void HeldInput_NoteTooLong(RuntimeHeldInput* held, int64_t count) {
  if (!held || count <= 0) return;
  held->tooLongOsc += count;
}

bool HeldInput_TakeDropReport(RuntimeHeldInput* held, std::string* text) {
  if (!held || (held->droppedOsc <= 0 && held->droppedMidi <= 0 && held->lostOsc <= 0 && held->lostMidi <= 0 &&
                held->tooLongOsc <= 0)) {
    return false;
  }
  text->clear();
  const char* heldOne = " message received while a project was applied was dropped.";
  const char* heldMany = " messages received while a project was applied were dropped.";
  AppendCount(text, held->droppedOsc, "OSC", heldOne, heldMany);
  AppendCount(text, held->droppedMidi, "MIDI", heldOne, heldMany);
  AppendCount(text, held->lostOsc, "OSC", " datagram was dropped by the system before it could be read.",
              " datagrams were dropped by the system before they could be read.");
  const std::string longer = " longer than " + std::to_string(OSC_DATAGRAM_SIZE) + " bytes ";
  AppendCount(text, held->tooLongOsc, "OSC", (" datagram" + longer + "was dropped.").c_str(),
              (" datagrams" + longer + "were dropped.").c_str());
  AppendCount(text, held->lostMidi, "MIDI", " message was dropped: the MIDI input queue was full.",
              " messages were dropped: the MIDI input queue was full.");
  held->droppedOsc = 0;
  held->droppedMidi = 0;
  held->lostOsc = 0;
  held->lostMidi = 0;
  held->tooLongOsc = 0;
  return true;
}
