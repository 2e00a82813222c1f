// MIDI input: splitting, mapping, clocks and the control-surface display.
#include "runtime/midi_in.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"
#include "runtime/runtime_io.h"
#include "runtime/runtime_testing.h"
#include "runtime/script.h"

namespace {

constexpr size_t kRecordHeader = 13;  // target, time, length

int32_t MessageLength(int32_t status) {
  if (status < 0x80) return 1;
  switch (status >> 4) {
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
    case 0xE: return 3;
    case 0xC:
    case 0xD: return 2;
    default: break;
  }
  switch (status) {
    case 0xF2: return 3;
    case 0xF3:
    case 0xF5: return 2;
    default: return 1;
  }
}

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// The messages of a buffer as the split takes them (a stray data byte is
// one, an unfinished SysEx ends the count).
int32_t MessageCount(const uint8_t* bytes, int32_t length) {
  int32_t count = 0;
  for (int32_t at = 0; at < length; count++) {
    int32_t size = MessageLength(bytes[at]);
    if (bytes[at] == 0xF0) {
      const void* end = std::memchr(bytes + at + 1, 0xF7, size_t(length - at - 1));
      if (!end) break;
      size = int32_t(static_cast<const uint8_t*>(end) - (bytes + at)) + 1;
    }
    at += size;
  }
  return count;
}

Parser_Value MidiValue(const RuntimeExpression* v, int32_t raw, int32_t w) {
  Parser_Value value;
  value.init();
  if (!(v->flags & VARIABLE_MIDI_SCALE)) {
    value.setInt(raw);
    return value;
  }
  const int32_t s = 14 - 7 * w;
  const int32_t low = v->midi.scaleMinimum >> s;
  const int32_t high = v->midi.scaleMaximum >> s;
  float f = high == low ? (raw >= high ? 1.0f : 0.0f) : float(raw - low) / float(high - low);
  f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
  value.setFloat(f);
  return value;
}

// The records of one index list, gathered before any of them is served (a
// script may change the index); each is looked for again before use.
int32_t Gather(MidiInputList* list, MidiInputRecord** out, int32_t capacity) {
  int32_t n = 0;
  for (MidiInputRecord* r = list->first; r && n < capacity; r = r->next) out[n++] = r;
  return n;
}

bool StillListed(MidiInputList* list, const MidiInputRecord* record) {
  for (MidiInputRecord* r = list->first; r; r = r->next) {
    if (r == record) return true;
  }
  return false;
}

void RunScript(SCRIPT* s, const int32_t* args, int32_t n) {
  if (!s || !s->enabled()) return;
  Parser_Value values[256];
  int32_t counts[256];
  for (int32_t k = 0; k < n; k++) {
    values[k].init();
    values[k].setInt(args[k]);
    counts[k] = 1;
  }
  SCRIPT::run(s, values, counts, n);
}

void UpdateDisplay(SurfaceDisplay& d, const uint8_t* m, int32_t length) {
  if (m[0] == 0xB0 && length >= 3) {
    const int32_t controller = m[1];
    if (controller >= 64 && controller <= 73) d.timeCode[73 - controller] = char(m[2]);
    if (controller >= 74 && controller <= 75) d.assignment[75 - controller] = char(m[2]);
    return;
  }
  if (m[0] != 0xF0 || length < 6 || m[1] != 0x00 || m[2] != 0x00 || m[3] != 0x66) return;
  const int32_t end = length - 1;  // index of the 0xF7
  switch (m[5]) {
    case 0x10:
      if (length <= 17) {
        for (int32_t k = 6, at = 9; k < end && at >= 0; k++, at--) d.timeCode[at] = char(m[k]);
      }
      break;
    case 0x11:
      if (length <= 9) {
        for (int32_t k = 6, at = 1; k < end && at >= 0; k++, at--) d.assignment[at] = char(m[k]);
      }
      break;
    case 0x12: {
      if (length < 8) break;
      const int32_t p = m[6];
      int32_t n = end - 7;
      if (p >= 112 || n <= 0) break;
      if (n > 112 - p) n = 112 - p;
      for (int32_t k = 0; k < n; k++) d.lcd[p + k] = m[7 + k] ? char(m[7 + k]) : ' ';
      d.lcd[112] = 0;
      break;
    }
    default: break;
  }
}

}  // namespace

void Runtime_WatchSurfaceDisplay(ControllerRuntime* runtime, int32_t target, SurfaceDisplayWatcher* watcher) {
  if (!watcher) return;
  if (!runtime || target < 0 || target >= RUNTIME_TARGETS) {
    watcher->unlink();
    return;
  }
  SurfaceDisplayWatcherList& list = runtime->portTargets.midi[target].displayWatchers;
  if (watcher->owner == &list) return;
  watcher->unlink();
  list.append(watcher);
}

const SurfaceDisplay* Runtime_SurfaceDisplay(const ControllerRuntime* runtime, int32_t target) {
  return runtime && target >= 0 && target < RUNTIME_TARGETS ? &runtime->portTargets.midi[target].display : nullptr;
}

int32_t Runtime_MapMidiInput(ControllerRuntime* runtime, int32_t t, int32_t c, const uint8_t* data, int32_t n) {
  if (c < 0x80) return 0;
  if (!runtime || c > 0xFF) return 1;
  const int32_t w = Runtime_MidiValueBytes(c >= 0xF0 ? c : c & 0xF0);
  auto byte = [&](int32_t k) -> int32_t { return k < n && data ? data[k] & 0x7F : 0; };
  int32_t head = -1;
  if (c <= 0xBF) {
    if (n < 1) return 1;
    head = MidiIndex_Head(c, byte(0));
  } else {
    head = MidiIndex_Head(c, 0);
  }
  if (head < 0) return 1;
  MidiInputList* list = &runtime->midiInputs[head];
  MidiInputRecord* records[256];
  const int32_t count = Gather(list, records, 256);
  const int32_t channel = c < 0xF0 ? (c & 0x0F) : 0;
  for (int32_t k = 0; k < count; k++) {
    MidiInputRecord* r = records[k];
    if (k > 0 && !StillListed(list, r)) continue;
    if (r->kind == ROUTE_VARIABLE) {
      RuntimeExpression* v = static_cast<RuntimeExpression*>(r->listener);
      if (!v || v->midi.effectiveTarget != t) continue;
      const RuntimeMidiMapping& m = v->midi;
      const int32_t firstChannel = m.message[0] & 0x0F;
      const int32_t firstNumber = m.message[2] & 0x7F;
      const int32_t lastNumber = m.message[3] & 0x7F;
      int32_t index = 0;
      int32_t raw = 0;
      if (c <= 0xBF) {
        raw = byte(1);
        index = (Abs(lastNumber - firstNumber) + 1) * Abs(channel - firstChannel) + Abs(byte(0) - firstNumber);
      } else if (c <= 0xEF) {
        raw = (c & 0xF0) == 0xE0 ? byte(0) + 128 * byte(1) : byte(0);
        index = Abs(channel - firstChannel);
      } else if (c == 0xF0) {
        continue;
      } else if (c <= 0xF5) {
        raw = c == 0xF2 ? byte(0) + 128 * byte(1) : byte(0);
      } else {
        // A button: the trigger mode decides what the first value becomes.
        if (!v->outputArray || v->count() <= 0) continue;
        const float x = v->holdsValues() ? v->outputValues()[0].toFloat() : v->outputFloats()[0];
        float y = x;
        switch (m.trigger) {
          case 1:
          case 4: y = x != 0.0f ? 0.0f : 1.0f; break;
          case 2: y = 1.0f; break;
          case 3: y = 0.0f; break;
          case 5: y = x + 1.0f; break;
          case 6: y = x - 1.0f; break;
          default: break;
        }
        Parser_Value value;
        value.init();
        value.setFloat(y);
        Variable_StoreValues(v, 0, &value, 1, 1);
        continue;
      }
      Parser_Value value = MidiValue(v, raw, w);
      Variable_StoreValues(v, index, &value, 1, 1);
    } else {
      SCRIPT* s = static_cast<SCRIPT*>(r->listener);
      if (!s || s->midi.effectiveTarget != t) continue;
      int32_t args[256];
      int32_t argc = 0;
      if (c <= 0xBF) {
        args[0] = byte(0);
        args[1] = byte(1);
        args[2] = channel;
        argc = 3;
      } else if (c <= 0xEF) {
        args[0] = (c & 0xF0) == 0xE0 ? byte(0) + 128 * byte(1) : byte(0);
        args[1] = channel;
        argc = 2;
      } else if (c == 0xF0) {
        for (int32_t i = 0; i < n && i < 256; i++) args[argc++] = data[i];
      } else if (c <= 0xF5) {
        args[0] = c == 0xF2 ? byte(0) + 128 * byte(1) : byte(0);
        argc = 1;
      } else {
        args[0] = 0;
        argc = 1;
      }
      RunScript(s, args, argc);
    }
  }
  return 1;
}

void Runtime_ReceiveMidiBuffer(ControllerRuntime* runtime, int32_t t, const uint8_t* bytes, int32_t length,
                               int64_t time) {
  if (!runtime || !bytes || length <= 0 || t < 0 || t >= RUNTIME_TARGETS) return;
  RuntimeMidiInbox& inbox = runtime->midiInbox;
  if (std::this_thread::get_id() != inbox.uiThread.load(std::memory_order_acquire)) {
    const size_t need = kRecordHeader + size_t(length);
    std::lock_guard<std::mutex> lock(inbox.lock);
    if (inbox.records.size() + need > RuntimeMidiInbox::kCapacity) {
      inbox.dropped += MessageCount(bytes, length);  // full: dropped, and told
      return;
    }
    const size_t at = inbox.records.size();
    // Grown by doubling, but never past the bound.
    if (at + need > inbox.records.capacity()) {
      inbox.records.reserve(std::min(RuntimeMidiInbox::kCapacity, std::max(at + need, 2 * at)));
    }
    inbox.records.resize(at + need);
    uint8_t* p = inbox.records.data() + at;
    p[0] = uint8_t(t);
    std::memcpy(p + 1, &time, 8);
    std::memcpy(p + 9, &length, 4);
    std::memcpy(p + kRecordHeader, bytes, size_t(length));
    return;
  }
  // What came while the project was held goes first; while it is held the
  // buffer waits behind it.
  if (runtime->projectHeld == 0 && !HeldInput_IsEmpty(&runtime->heldInput)) {
    runtime->deliverHeldInput();
    if (!runtime->initialised) return;
  }
  if (runtime->holdsInput()) {
    HeldInput_Add(&runtime->heldInput, HELD_INPUT_MIDI, uint8_t(t), time, bytes, length,
                  MessageCount(bytes, length));
    return;
  }
  Runtime_DispatchMidiBuffer(runtime, t, bytes, length, time);
}

void Runtime_DispatchMidiBuffer(ControllerRuntime* runtime, int32_t t, const uint8_t* bytes, int32_t length,
                                int64_t time) {
  if (!runtime || !bytes || length <= 0 || t < 0 || t >= RUNTIME_TARGETS) return;
  int32_t at = 0;
  while (at < length) {
    const int32_t status = bytes[at];
    int32_t size = MessageLength(status);
    if (status == 0xF0) {
      const void* end = std::memchr(bytes + at + 1, 0xF7, size_t(length - at - 1));
      if (!end) {
        std::fputs("Orvex_MidiReceive: Unfinished SysEx, skip !\n", stderr);
        return;
      }
      size = int32_t(static_cast<const uint8_t*>(end) - (bytes + at)) + 1;
    }
    // A message cut by the end of the buffer is dropped.
    if (size > length - at) return;
    const uint8_t* m = bytes + at;
    int32_t dataCount = size - 1;
    if ((status == 0xF1 || status == 0xF4) && at + 1 < length) dataCount = 1;  // the following byte
    Runtime_MapMidiInput(runtime, t, status, m + 1, dataCount);
    if (!runtime->initialised) return;
    if (status == 0xF2 || (status >= 0xF8 && status <= 0xFC)) runtime->clocks[t].receiveMidi(m, size, time);
    if (status == 0xB0 || status == 0xF0) {
      // What shows the display follows a change of its memory.
      RuntimeMidiTarget& target = runtime->portTargets.midi[t];
      const SurfaceDisplay before = target.display;
      UpdateDisplay(target.display, m, size);
      if (std::memcmp(&before, &target.display, sizeof before) != 0) MidiTarget_DisplayChanged(&target);
    }
    at += size;
  }
}

void Runtime_DeliverQueuedMidi(ControllerRuntime* runtime) {
  if (!runtime) return;
  RuntimeMidiInbox& inbox = runtime->midiInbox;
  inbox.uiThread.store(std::this_thread::get_id(), std::memory_order_release);
  // Taken out whole before any of it is served: a script run by a message
  // may tick again, and the port threads keep adding meanwhile.
  std::vector<uint8_t> batch;
  {
    std::lock_guard<std::mutex> lock(inbox.lock);
    HeldInput_NoteLost(&runtime->heldInput, HELD_INPUT_MIDI, inbox.dropped);
    inbox.dropped = 0;
    if (inbox.records.empty()) return;
    batch.swap(inbox.records);
  }
  const size_t fill = batch.size();
  for (size_t at = 0; at + kRecordHeader <= fill;) {
    int64_t time = 0;
    int32_t length = 0;
    std::memcpy(&time, batch.data() + at + 1, 8);
    std::memcpy(&length, batch.data() + at + 9, 4);
    Runtime_ReceiveMidiBuffer(runtime, batch[at], batch.data() + at + kRecordHeader, length, time);
    at += kRecordHeader + size_t(length);
  }
}

void Orvex_MidiReceive(void* port, void* user, const uint8_t* bytes, int32_t length, int64_t time) {
  (void)port;
  RuntimeMidiTarget* target = static_cast<RuntimeMidiTarget*>(user);
  if (!target) return;
  Runtime_ReceiveMidiBuffer(target->runtime, target->index, bytes, length, time);
}
