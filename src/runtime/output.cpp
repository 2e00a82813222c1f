// Output mapping: after the object pass each changed variable may leave as
// MIDI, and in device mode as OSC and keyboard-mouse commands; custom MIDI
// outputs re-evaluate their expressions; OSC messages gather in one bundle
// per target that the end of the tick sends.
#include <cmath>
#include <cstring>

#include "osc/osc.h"
#include "platform/host/clock.h"
#include "platform/host/net.h"
#include "platform/mathtables.h"
#include "runtime/runtime.h"
#include "runtime/runtime_io.h"
#include "runtime/trigger.h"

namespace {

ControllerRuntime* RuntimeOf(OBJECT* object) {
  return Runtime_OfObject(object);
}

float ValueAt(const RuntimeExpression* v, const void* list, int32_t k) {
  return v->holdsValues() ? static_cast<const Parser_Value*>(list)[k].toFloat() : static_cast<const float*>(list)[k];
}

// The fresh list of a variable (a widget's script array, every other
// variable's output array) and the list of the previous pass.
void* FreshList(RuntimeExpression* v) { return v->isWidgetOutput() ? v->scriptArray : v->outputArray; }
void* OldList(RuntimeExpression* v) { return v->isWidgetOutput() ? v->outputArray : v->scriptArray; }
int32_t FreshCount(RuntimeExpression* v) { return v->isWidgetOutput() ? v->symbol.length : v->outputCount; }
int32_t OldCount(RuntimeExpression* v) { return v->isWidgetOutput() ? v->outputCount : v->symbol.length; }
void SetCounts(RuntimeExpression* v, int32_t n) {
  v->symbol.length = n;
  v->outputCount = n;
}

int32_t Detect(RuntimeExpression* v, const void* fresh, const void* old, int32_t count, uint8_t* mask, int32_t mode) {
  if (count <= 0) return 0;
  if (v->holdsValues()) {
    return Trigger_DetectValues(static_cast<const Parser_Value*>(fresh), static_cast<const Parser_Value*>(old), count,
                                mask, mode);
  }
  return Trigger_DetectFloats(static_cast<const float*>(fresh), static_cast<const float*>(old), count, mask, mode);
}

int32_t SendMidi(ControllerRuntime* runtime, void* port, const uint8_t* bytes, int32_t length, uint32_t low,
                 uint32_t high) {
  if (!runtime || !port) return 0;
  const RuntimePortDriver& ports = runtime->portTargets.driver;
  return ports.sendMidi ? ports.sendMidi(ports.user, port, bytes, length, low, high) : 0;
}

// Steps from first to last (-1 when last is lower), wrapping to first.
int32_t Advance(int32_t value, int32_t first, int32_t last, bool* wrapped) {
  const int32_t step = last < first ? -1 : 1;
  value += step;
  *wrapped = step > 0 ? value > last : value < last;
  return *wrapped ? first : value;
}

}  // namespace

// ---------------------------------------------------------------------------
// MIDI values.

int32_t Runtime_MidiValueBytes(int32_t status) {
  if (status < 0x80) return 0;
  switch (status) {
    case 0xE0:
    case 0xF2: return 2;
    case 0xF1:
    case 0xF4:
    case 0xF6:
    case 0xF9:
    case 0xFD: return 0;
    default: return 1;
  }
}

uint16_t Midi_ScaleValue(float value, int32_t valueBytes, int32_t scaleOn, int32_t minimum, int32_t maximum) {
  if (!(value == value)) value = 0.0f;
  const int32_t shift = (2 - valueBytes) * 7;
  const int32_t top = 16383 >> shift;
  if (scaleOn) {
    const int32_t low = minimum >> shift;
    const int32_t range = (maximum >> shift) - low;
    const float v = Math_Clamp01(value);
    const float r = range < 0 ? -0.5f : 0.5f;
    return uint16_t(Math_FloatToInt(v * float(range) + r) + low);
  }
  const float v = value < 0.0f ? 0.0f : value > float(top) ? float(top) : value;
  return uint16_t(Math_FloatToInt(v + 0.5f));
}

bool MidiTarget_SendVariable(RuntimeMidiTarget* target, RuntimeExpression* v, const uint8_t* mask) {
  if (!target || !v) return false;
  ControllerRuntime* runtime = target->runtime;
  bool forced = (v->symbol.flags & EVAL_SOURCE_SENT) != 0;
  if (!v->midiSentOnce) {
    forced = true;
    v->midiSentOnce = 1;
  }
  const RuntimeMidiMapping& m = v->midi;
  const int32_t status = m.message[0] & 0xFF;
  const int32_t base = status >= 0xF0 ? status : status & 0xF0;
  const int32_t firstChannel = m.message[0] & 0x0F;
  const int32_t lastChannel = m.message[1] & 0x0F;
  const int32_t firstNumber = m.message[2] & 0x7F;
  const int32_t lastNumber = m.message[3] & 0x7F;
  const int32_t w = Runtime_MidiValueBytes(base);
  const bool scaleOn = (v->flags & VARIABLE_MIDI_SCALE) != 0;
  const void* fresh = FreshList(v);
  int32_t n = FreshCount(v);
  if (!fresh || n <= 0) return true;
  if (n > VARIABLE_MAX_CAPACITY) n = VARIABLE_MAX_CAPACITY;
  const void* port = target->outputPort;
  uint8_t bytes[4 + MIDI_MESSAGE_EXTRA + 2];
  // Without room for the values last sent (the budget refused it) every
  // element goes out.
  uint16_t* lastSent = RuntimeExpression::midiHistory(v, n);

  auto decide = [&](int32_t k, uint16_t value) {
    bool send = forced;
    if (!send) {
      if (mask) {
        send = mask[k] != 0;
      } else {
        send = !lastSent || Trigger_DetectShorts(&value, &lastSent[k], 1, nullptr, m.trigger) != 0;
      }
    }
    if (lastSent) lastSent[k] = value;
    return send;
  };

  if (base >= 0x80 && base <= 0xEF) {
    int32_t channel = firstChannel;
    int32_t number = firstNumber;
    for (int32_t k = 0; k < n; k++) {
      const uint16_t value = Midi_ScaleValue(ValueAt(v, fresh, k), w, scaleOn, m.scaleMinimum, m.scaleMaximum);
      if (decide(k, value)) {
        int32_t length = 0;
        bytes[length++] = uint8_t(base + channel);
        if (base <= 0xBF) {
          bytes[length++] = uint8_t(number);
          bytes[length++] = uint8_t(value & 0x7F);
        } else if (base == 0xE0) {
          bytes[length++] = uint8_t(value & 0x7F);
          bytes[length++] = uint8_t((value >> 7) & 0x7F);
        } else {
          bytes[length++] = uint8_t(value & 0x7F);
        }
        SendMidi(runtime, const_cast<void*>(port), bytes, length, v->stampLow, v->stampHigh);
      }
      bool wrapped = true;
      if (base <= 0xBF) number = Advance(number, firstNumber, lastNumber, &wrapped);
      if (wrapped) channel = Advance(channel, firstChannel, lastChannel, &wrapped);
    }
    return true;
  }
  if (base < 0x80 || base == 0xF1) return true;
  // System messages: element 0 decides.
  const float first = ValueAt(v, fresh, 0);
  uint16_t value = 0;
  if (base == 0xF0 || base >= 0xF6) {
    if (scaleOn) {
      const float c = !(first == first) ? 0.0f : first < 0.0f ? 0.0f : first > 1.0f ? 1.0f : first;
      value = uint16_t(Math_FloatToInt(c * 127.0f + 0.5f));
    } else {
      const float c = !(first == first) ? 0.0f : first < 0.0f ? 0.0f : first > 32767.0f ? 32767.0f : first;
      value = uint16_t(Math_FloatToInt(c));
    }
  } else {
    value = Midi_ScaleValue(first, w, scaleOn, m.scaleMinimum, m.scaleMaximum);
  }
  if (!decide(0, value)) return true;
  int32_t length = 0;
  if (base == 0xF0) {
    bytes[length++] = 0xF0;
    for (int32_t k = 0; k < m.extraCount && k < MIDI_MESSAGE_EXTRA; k++) bytes[length++] = uint8_t(m.message[4 + k]);
    bytes[length++] = 0xF7;
  } else if (base == 0xF2) {
    bytes[length++] = uint8_t(base);
    bytes[length++] = uint8_t(value & 0x7F);
    bytes[length++] = uint8_t((value >> 7) & 0x7F);
  } else if (base <= 0xF5) {
    bytes[length++] = uint8_t(base);
    bytes[length++] = uint8_t(value & 0x7F);
  } else {
    bytes[length++] = uint8_t(base);
  }
  SendMidi(runtime, const_cast<void*>(port), bytes, length, v->stampLow, v->stampHigh);
  return true;
}

// ---------------------------------------------------------------------------
// Custom MIDI outputs.

namespace {

// Evaluates one expression of the output: its values and count (0 when it
// does not evaluate). *cut becomes true when the frame's bound cut the run
// (script/machine.h).
const Parser_Value* Evaluate(ControllerRuntime* runtime, CUSTOMMIDI* m, int32_t index, int32_t* count, bool* cut) {
  *count = 0;
  if (!runtime || m->compiled[index].status != PARSER_CODE_COMPILED) return nullptr;
  int32_t n = 0;
  const Parser_Value* values = Parser_Execute(&runtime->machine, &m->compiled[index], &n, nullptr, nullptr, 0);
  if (runtime->machine.outcome == PARSER_RUN_CUT) {
    *cut = true;
    return nullptr;
  }
  if (!values || n <= 0) return nullptr;
  *count = n > 256 ? 256 : n;
  return values;
}

uint8_t Round127(float v) {
  if (!(v == v) || v < 0.0f) return 0;
  if (v > 127.0f) return 127;
  return uint8_t(Math_FloatToInt(v + 0.5f));
}

}  // namespace

void CustomMidi_Process(CUSTOMMIDI* m) {
  if (!m) return;
  OBJECT* owner = m->ownerObject;
  ControllerRuntime* runtime = RuntimeOf(owner);
  if (!runtime) return;
  const int32_t status0 = m->message & 0xFF;
  const int32_t base = status0 >= 0xF0 ? status0 : status0 & 0xF0;
  const int32_t w = Runtime_MidiValueBytes(base);
  const int32_t scaleOn = (m->flags & CUSTOMMIDI_SCALE) ? 1 : 0;
  const bool numbered = base >= 0x80 && base <= 0xBF;
  const bool system = base == 0xF0 || base >= 0xF6;

  uint16_t d1[256];
  uint8_t d2[256];
  uint8_t t4[256];
  uint8_t mask1[256] = {};
  uint8_t mask2[256] = {};
  uint8_t mask4[256] = {};
  bool any = false;

  // Every expression first, in their order: when the frame's bound cuts
  // one, the output stays as it was (nothing compared, nothing sent).
  bool cut = false;
  // data1: numbers for numbered statuses, else the values.
  int32_t n1 = 0;
  const Parser_Value* values = Evaluate(runtime, m, 0, &n1, &cut);
  for (int32_t k = 0; k < n1; k++) {
    const bool scaled = scaleOn && !numbered && !system;
    d1[k] = Midi_ScaleValue(values[k].toFloat(), w, scaled, m->scale[0], m->scale[1]);
  }
  int32_t n2 = 0;
  if (numbered || base == 0xF0) {
    values = Evaluate(runtime, m, 1, &n2, &cut);
    for (int32_t k = 0; k < n2; k++) {
      d2[k] = scaleOn && numbered ? uint8_t(Midi_ScaleValue(values[k].toFloat(), 1, 1, m->scale[0], m->scale[1]))
                                  : Round127(values[k].toFloat());
    }
  }
  int32_t nc = 0;
  float cv = 0.0f;
  if (base < 0xF0) {
    values = Evaluate(runtime, m, 2, &nc, &cut);
    cv = nc > 0 ? values[0].toFloat() : 0.0f;
  }
  int32_t n4 = 0;
  if (base < 0xF0 || (base >= 0xF2 && base <= 0xF5)) {
    values = Evaluate(runtime, m, 3, &n4, &cut);
    for (int32_t k = 0; k < n4; k++) t4[k] = uint8_t(values[k].toInt());
  }
  if (cut) return;

  if (Trigger_DetectShorts(d1, m->lastData1, n1, mask1, m->triggers[0])) any = true;
  if (n1 < m->lastCounts[0]) {
    any = true;
    std::memset(mask1, 1, sizeof mask1);
  }
  if (numbered || base == 0xF0) {
    if (Trigger_DetectBytes(d2, m->lastData2, n2, mask2, m->triggers[1])) any = true;
    if (n2 < m->lastCounts[1]) {
      any = true;
      std::memset(mask2, 1, sizeof mask2);
    }
  }

  int32_t status = base;
  bool changed = false;
  uint8_t channel = m->lastChannel;
  if (base < 0xF0) {
    int32_t c = Math_FloatToInt(cv + 0.5f) - 1;
    c = c < 0 ? 0 : c > 15 ? 15 : c;
    channel = uint8_t(c);
    const bool fired = Trigger_DetectBytes(&channel, &m->lastChannel, 1, nullptr, m->triggers[2]) != 0;
    status = base | c;
    changed = fired || (status & 0xF0) != (m->messageBuffer[0] & 0xF0);
  } else {
    changed = status != m->messageBuffer[0];
  }

  if (base < 0xF0 || (base >= 0xF2 && base <= 0xF5)) {
    if (Trigger_DetectBytes(t4, m->lastTriggers, n4, mask4, m->triggers[3])) any = true;
    if (n4 < m->lastCounts[2]) {
      any = true;
      std::memset(mask4, 1, size_t(n4));
    }
  }

  int32_t keep1 = n1;
  const bool allowed = (any || changed) && owner && (owner->objectFlags & OBJECT_ENABLED) &&
                       (m->flags & CUSTOMMIDI_ENABLED) && m->target != -1 && m->effectiveTarget >= 0 &&
                       m->effectiveTarget < RUNTIME_TARGETS;
  if (allowed) {
    RuntimeMidiTarget& target = runtime->portTargets.midi[m->effectiveTarget];
    uint8_t* out = m->messageBuffer;
    out[0] = uint8_t(status);
    auto send = [&](int32_t length) { SendMidi(runtime, target.outputPort, out, length, 0, 0); };
    if (base == 0xF0) {
      int32_t length = 1;
      for (int32_t k = 0; k < n2; k++) out[length++] = d2[k];
      out[length++] = 0xF7;
      send(length);
    } else if (base >= 0xF6 || w == 0) {
      send(1);
    } else if (w == 2) {
      if (n1 > 0) {
        out[1] = uint8_t(d1[0] & 0x7F);
        out[2] = uint8_t((d1[0] >> 7) & 0x7F);
        send(3);
      }
    } else if (!numbered) {
      for (int32_t k = 0; k < n1; k++) {
        if (changed || mask1[k] || mask4[k]) {
          out[0] = uint8_t(status);
          out[1] = uint8_t(d1[k] & 0x7F);
          send(2);
        }
      }
    } else if (n1 == 1) {
      for (int32_t k = 0; k < n2 && int32_t(d1[0]) + k < 128; k++) {
        if (changed || mask1[0] || mask2[k] || mask4[k]) {
          out[0] = uint8_t(status);
          out[1] = uint8_t(d1[0] + k);
          out[2] = d2[k];
          send(3);
        }
      }
    } else if (n2 == 1) {
      for (int32_t k = 0; k < n1; k++) {
        if (changed || mask2[0] || mask1[k] || mask4[k]) {
          out[0] = uint8_t(status);
          out[1] = uint8_t(d1[k] & 0x7F);
          out[2] = d2[0];
          send(3);
        }
      }
    } else {
      const int32_t pairs = n1 < n2 ? n1 : n2;
      for (int32_t k = 0; k < pairs; k++) {
        if (changed || mask1[k] || mask2[k] || mask4[k]) {
          out[0] = uint8_t(status);
          out[1] = uint8_t(d1[k] & 0x7F);
          out[2] = d2[k];
          send(3);
        }
      }
      keep1 = pairs;
    }
    out[0] = uint8_t(status);
  }
  std::memcpy(m->lastData1, d1, size_t(keep1) * sizeof d1[0]);
  m->lastCounts[0] = keep1;
  std::memcpy(m->lastData2, d2, size_t(n2));
  m->lastCounts[1] = n2;
  m->lastChannel = channel;
  std::memcpy(m->lastTriggers, t4, size_t(n4));
  m->lastCounts[2] = n4;
}

// ---------------------------------------------------------------------------
// OSC targets.

void OscTarget_Flush(RuntimeOscTarget* t) {
  if (!t) return;
  if (t->fill > 0 && t->address && t->port && t->runtime && t->runtime->osc.socket) {
    t->runtime->queueOscBundle(t->address, t->port, t->bundle, t->fill);
  }
  t->fill = 0;
}

bool OscTarget_AppendMessage(RuntimeOscTarget* t, const uint8_t* message, int32_t size) {
  if (!t || !message || size <= 0 || size > OSC_BUNDLE_MESSAGE_MAX) return false;
  if (t->fill + size + 4 > OSC_DATAGRAM_SIZE) OscTarget_Flush(t);
  if (t->fill == 0) {
    OscWriter w;
    OscWriter_Init(&w, t->bundle, OSC_BUNDLE_HEADER);
    OscWriter_BundleHeader(&w);
    t->fill = OSC_BUNDLE_HEADER;
  }
  Osc_WriteU32(t->bundle + t->fill, uint32_t(size));
  std::memcpy(t->bundle + t->fill + 4, message, size_t(size));
  t->fill += size + 4;
  return true;
}

bool OscTarget_SendVariable(RuntimeOscTarget* t, RuntimeExpression* v) {
  if (!t || !v) return false;
  // The address's length is kept with its text (set when the mapping, a
  // name or the path changes): no scan per message.
  const char* address = v->oscAddress.address();
  const int32_t kept = v->oscAddress.key.length;
  const int32_t addressLength = kept < OSC_ADDRESS_SIZE ? kept : OSC_ADDRESS_SIZE - 1;
  if (addressLength <= 0) return false;
  const void* list = FreshList(v);
  int32_t n = FreshCount(v);
  if (!list || n < 0) n = 0;
  if (n > VARIABLE_MAX_CAPACITY) n = VARIABLE_MAX_CAPACITY;
  // The message is written straight into the bundle: address, type tags
  // (each padded with zeros) and one word per element.
  const int32_t addressSize = Osc_PaddedSize(addressLength);
  const int32_t tagSize = Osc_PaddedSize(n + 1);
  const int32_t size = addressSize + tagSize + 4 * n;
  if (size > OSC_BUNDLE_MESSAGE_MAX) return true;  // cannot fit a bundle even alone: dropped
  if (t->fill + size + 4 > OSC_DATAGRAM_SIZE) OscTarget_Flush(t);
  if (t->fill == 0) {
    OscWriter w;
    OscWriter_Init(&w, t->bundle, OSC_BUNDLE_HEADER);
    OscWriter_BundleHeader(&w);
    t->fill = OSC_BUNDLE_HEADER;
  }
  uint8_t* p = t->bundle + t->fill;
  Osc_WriteU32(p, uint32_t(size));
  p += 4;
  // Both texts are padded to whole words: the last word of each is cleared
  // before the text goes over it.
  std::memset(p + addressSize - 4, 0, 4);
  std::memset(p + addressSize + tagSize - 4, 0, 4);
  std::memcpy(p, address, size_t(addressLength));
  char* tag = reinterpret_cast<char*>(p + addressSize);
  uint8_t* word = p + addressSize + tagSize;
  tag[0] = ',';
  const bool scaled = (v->flags & VARIABLE_OSC_SCALE) != 0;
  const float span = v->oscMaximum - v->oscMinimum;
  if (!v->holdsValues()) {
    const float* floats = static_cast<const float*>(list);
    for (int32_t k = 0; k < n; k++, word += 4) {
      tag[1 + k] = 'f';
      Osc_WriteU32(word, Parser_FloatBits(scaled ? v->oscMinimum + floats[k] * span : floats[k]));
    }
  } else {
    const Parser_Value* values = static_cast<const Parser_Value*>(list);
    for (int32_t k = 0; k < n; k++, word += 4) {
      const Parser_Value& value = values[k];
      if (scaled) {
        tag[1 + k] = 'f';
        Osc_WriteU32(word, Parser_FloatBits(v->oscMinimum + value.toFloat() * span));
      } else if (value.type == PARSER_FLOAT) {
        tag[1 + k] = 'f';
        Osc_WriteU32(word, Parser_FloatBits(value.floatValue()));
      } else {
        // Texts and objects carry no number: 'i' 0, never pointer bits.
        tag[1 + k] = 'i';
        Osc_WriteU32(word, value.type == PARSER_INT ? uint32_t(value.intValue()) : 0u);
      }
    }
  }
  t->fill += size + 4;
  return true;
}

// ---------------------------------------------------------------------------
// Keyboard-mouse commands.

namespace {

struct CommandStream {
  uint8_t bytes[256];
  int32_t size = 0;
  void word(int32_t v) {
    if (size + 4 <= int32_t(sizeof bytes)) {
      Osc_WriteU32(bytes + size, uint32_t(v));
      size += 4;
    }
  }
  void key(int32_t code, int32_t down) {
    word(5);
    word(code);
    word(down);
  }
};

void SendKbMouse(ControllerRuntime* runtime, RuntimeExpression* v) {
  const int32_t t = v->kbMouseEffectiveTarget;
  if (t < 0 || t >= RUNTIME_TARGETS) return;
  void* port = runtime->portTargets.kbMouse[t].port;
  const void* list = FreshList(v);
  const int32_t n = FreshCount(v);
  if (!list || n <= 0) return;
  const int32_t kind = v->kbMouseMessage[0];
  const int32_t keyCode = v->kbMouseMessage[1];
  const int32_t modifiers = v->kbMouseMessage[2];
  const bool scaled = (v->flags & VARIABLE_KBMOUSE_SCALE) != 0;
  const float first = ValueAt(v, list, 0);
  auto sx = [&](float x) {
    return scaled ? Math_FloatToInt(float(v->kbMouseScale[0]) + float(v->kbMouseScale[1] - v->kbMouseScale[0]) * x)
                  : Math_FloatToInt(x);
  };
  auto sy = [&](float y) {
    return scaled ? Math_FloatToInt(float(v->kbMouseScale[2]) + float(v->kbMouseScale[3] - v->kbMouseScale[2]) * y)
                  : Math_FloatToInt(y);
  };
  CommandStream c;
  static const int32_t kModifierBits[3] = {0x2, 0x4, 0x1};
  static const int32_t kModifierCodes[3] = {2, 4, 1};
  switch (kind) {
    case 0: c.key(keyCode, first != 0.0f ? 1 : 0); break;
    case 1:
      for (int32_t k = 0; k < 3; k++) {
        if (modifiers & kModifierBits[k]) {
          c.key(kModifierCodes[k], 1);
          c.word(7);
        }
      }
      c.key(keyCode, 1);
      c.key(keyCode, 0);
      for (int32_t k = 2; k >= 0; k--) {
        if (modifiers & kModifierBits[k]) {
          c.word(7);
          c.key(kModifierCodes[k], 0);
        }
      }
      break;
    case 2:
      if (n < 2) return;
      c.word(0);
      c.word(sx(first));
      c.word(sy(ValueAt(v, list, 1)));
      break;
    case 3:
      c.word(1);
      c.word(sx(first));
      break;
    case 4:
      c.word(2);
      c.word(sy(first));
      break;
    default:
      // Kinds 5 and 6 (mouse buttons) and any other kind send nothing: the
      // port's command set has a single word after command 4 (the left
      // button's state), and no layout for a second button is settled.
      return;
  }
  const RuntimePortDriver& ports = runtime->portTargets.driver;
  if (port && ports.sendKbMouse) ports.sendKbMouse(ports.user, port, c.bytes, c.size);
}

int32_t OutputObject(OBJECT* object, void* user) {
  static_cast<ControllerRuntime*>(user)->processOutputs(object);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The output pass.

void ControllerRuntime::processOutputs(OBJECT* object) {
  if (!object) return;
  const bool device = mode == RUNTIME_MODE_DEVICE;
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
    // The next record's words load while this one is handled.
    if (const RuntimeExpression* following = v->next) {
      __builtin_prefetch(&following->flags);
      __builtin_prefetch(&following->symbol.flags);
    }
    void* fresh = FreshList(v);
    void* old = OldList(v);
    const bool changed = (v->flags & VARIABLE_CHANGED) != 0;
    if (changed && fresh && old) {
      const int32_t n = FreshCount(v);
      const int32_t o = OldCount(v);
      const bool send = (object->objectFlags & OBJECT_ENABLED) && (v->flags & VARIABLE_SEND);
      const bool forced = (v->symbol.flags & EVAL_SOURCE_SENT) != 0;
      uint8_t maskBuffer[VARIABLE_MAX_CAPACITY];
      const uint8_t* mask = nullptr;
      if (midiTriggerRule == 0) {
        std::memset(maskBuffer, 0, size_t(n > 0 ? (n < VARIABLE_MAX_CAPACITY ? n : VARIABLE_MAX_CAPACITY) : 0));
        if (n && o) Detect(v, fresh, old, n < o ? n : o, maskBuffer, v->midi.trigger);
        mask = maskBuffer;
      }
      bool oscOut = false;
      bool kbOut = false;
      if (device && send) {
        const int32_t ot = v->oscEffectiveTarget;
        if (ot >= 0 && ot < RUNTIME_TARGETS) {
          oscOut = n != o || forced || Detect(v, fresh, old, n, nullptr, v->oscTrigger);
        }
        const int32_t kt = v->kbMouseEffectiveTarget;
        if (kt >= 0 && kt < RUNTIME_TARGETS) {
          kbOut = n != o || forced || Detect(v, fresh, old, n, nullptr, v->kbMouseTrigger);
        }
      }
      // The fresh list becomes the previous one.
      if (v->holdsValues()) {
        Parser_Value* to = static_cast<Parser_Value*>(old);
        const Parser_Value* from = static_cast<const Parser_Value*>(fresh);
        for (int32_t k = 0; k < n; k++) to[k].assign(&from[k]);
      } else if (n > 0) {
        std::memcpy(old, fresh, size_t(n) * sizeof(float));
      }
      SetCounts(v, n);
      if (oscOut) OscTarget_SendVariable(&osc.targets[v->oscEffectiveTarget], v);
      const int32_t mt = v->midi.effectiveTarget;
      if (send && mt >= 0 && mt < RUNTIME_TARGETS) MidiTarget_SendVariable(&portTargets.midi[mt], v, mask);
      if (kbOut) SendKbMouse(this, v);
      v->symbol.flags &= ~EVAL_SOURCE_SENT;
    }
    if (device && v->isWidgetOutput() && osc.synchronisation != 0 && (changed || (osc.synchronisation & 1))) {
      OscTarget_SendVariable(&osc.replyTarget, v);
    }
    if (changed) RuntimeExpression::markChanged(v, 0, 0, 0);
    if (v->symbol.flags & EVAL_INPUT_CHANGED) {
      Runtime_ReaderCleared(&v->symbol);
      v->symbol.flags = (v->symbol.flags & ~EVAL_INPUT_CHANGED) | EVAL_NEXT_WIDGET;
      Runtime_NoteFrameWork(object);
    }
  }
  for (CUSTOMMIDI* m = object->midiOutputs.first; m; m = m->next) CustomMidi_Process(m);
}

// Only objects with work are visited, in walk order; while a connected
// editor synchronises, every widget output of every object may go to it.
void ControllerRuntime::outputPass() {
  Runtime_WalkOutputWork(this, OutputObject, this, mode == RUNTIME_MODE_DEVICE && osc.synchronisation != 0);
}

void ControllerRuntime::queueOscBundle(uint32_t address, int32_t port, const uint8_t* bytes, int32_t length) {
  if (!osc.socket || !bytes || length <= 0 || length > OSC_DATAGRAM_SIZE) return;
  if (tickDepth == 0) {
    sendOscQueue();
    Network.sendTo(osc.socket, address, port, bytes, length);
    return;
  }
  if (osc.queueCount == RuntimeOsc::QUEUE_SIZE) sendOscQueue();
  const int32_t k = osc.queueCount++;
  std::memcpy(osc.queueBytes[k], bytes, size_t(length));
  osc.queue[k] = NETDATAGRAM{address, port, osc.queueBytes[k], length};
}

void ControllerRuntime::sendOscQueue() {
  if (osc.queueCount > 0 && osc.socket) Network.sendToMany(osc.socket, osc.queue, osc.queueCount);
  osc.queueCount = 0;
}

// The queued bundles first, then each target's pending one and the reply
// target's: all of them in one call, in the order single sends would take.
void ControllerRuntime::flushOsc() {
  NETDATAGRAM batch[RuntimeOsc::QUEUE_SIZE + RUNTIME_TARGETS + 1];
  int32_t n = 0;
  for (int32_t k = 0; k < osc.queueCount; k++) batch[n++] = osc.queue[k];
  osc.queueCount = 0;
  auto take = [&](RuntimeOscTarget& t) {
    if (t.fill > 0 && t.address && t.port) batch[n++] = NETDATAGRAM{t.address, t.port, t.bundle, t.fill};
  };
  for (RuntimeOscTarget& t : osc.targets) take(t);
  take(osc.replyTarget);
  if (n > 0 && osc.socket) Network.sendToMany(osc.socket, batch, n);
  for (RuntimeOscTarget& t : osc.targets) t.fill = 0;
  osc.replyTarget.fill = 0;
  osc.synchronisation &= ~1;
}

// ---------------------------------------------------------------------------
// Output services of the script machine.

void RuntimeServices::oscAppend(int32_t target, const uint8_t* message, int32_t size) {
  if (!runtime || target < 0 || target >= RUNTIME_TARGETS) return;
  OscTarget_AppendMessage(&runtime->osc.targets[target], message, size);
}

int32_t RuntimeServices::midiSend(int32_t target, const uint8_t* bytes, int32_t length, uint32_t stampLow,
                                  uint32_t stampHigh) {
  if (!runtime || target < 0 || target >= RUNTIME_TARGETS || !bytes || length <= 0) return 0;
  return SendMidi(runtime, runtime->portTargets.midi[target].outputPort, bytes, length, stampLow, stampHigh);
}

int32_t RuntimeServices::keyboardMouseSend(int32_t target, const uint8_t* bytes, int32_t length) {
  if (!runtime || target < 0 || target >= RUNTIME_TARGETS || !bytes || length <= 0) return 0;
  void* port = runtime->portTargets.kbMouse[target].port;
  const RuntimePortDriver& ports = runtime->portTargets.driver;
  if (!port || !ports.sendKbMouse) return 0;
  return ports.sendKbMouse(ports.user, port, bytes, length);
}
