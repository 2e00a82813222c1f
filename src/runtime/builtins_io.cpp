// IO and Clock built-ins: MIDI, OSC and keyboard-mouse output through the
// runtime's targets, and the eight tempo clocks.
#include <cmath>
#include <cstring>

#include "runtime/builtins_runtime.h"
#include "script/builtins.h"
#include "script/services.h"
#include "script/symbol.h"
#include "script/value.h"

void Builtin_RegisterObjectFunctions(Parser_Machine* machine);
void Builtin_RegisterColorFunctions(Parser_Machine* machine);

namespace {

bool IsNumber(const Parser_Value* v) { return v->type == PARSER_INT || v->type == PARSER_FLOAT; }

// A target argument: an integer or float whose toInt is 0..7.
bool Target(const Parser_Value* v, int32_t* out) {
  if (!IsNumber(v)) return false;
  const uint32_t t = uint32_t(v->toInt());
  if (t > 7) return false;
  *out = int32_t(t);
  return true;
}

// A channel 1..16 (as a byte: 257 is 1); the low nibble of the status.
bool Channel(const Parser_Value* v, uint8_t* out) {
  const uint8_t c = uint8_t(uint8_t(v->toInt()) - 1);
  if (c > 15) return false;
  *out = c;
  return true;
}

int32_t MidiSend(Parser_Machine* m, int32_t target, const uint8_t* bytes, int32_t length) {
  if (!m->services) return 0;
  uint32_t low = 0, high = 0;
  m->services->timeStamp(&low, &high);
  m->services->midiSend(target, bytes, length, low, high);
  return 1;
}

int32_t KbSend(Parser_Machine* m, int32_t target, const uint32_t* words, int32_t count, bool nativeSecond) {
  if (!m->services) return 0;
  uint8_t bytes[64 * 4];
  if (count > 64) count = 64;
  for (int32_t i = 0; i < count; i++) {
    const uint32_t w = words[i];
    if (nativeSecond && i == 1) {
      std::memcpy(&bytes[4 * i], &w, 4);
    } else {
      bytes[4 * i] = uint8_t(w >> 24);
      bytes[4 * i + 1] = uint8_t(w >> 16);
      bytes[4 * i + 2] = uint8_t(w >> 8);
      bytes[4 * i + 3] = uint8_t(w);
    }
  }
  m->services->keyboardMouseSend(target, bytes, count * 4);
  return 1;
}

#define ARGS(count)                                                    \
  Parser_Item* args[count];                                            \
  if (!Builtin_GetArguments(machine, operands, n, count, args)) return; \
  auto V = [machine, &args](int32_t i) { return Parser_ItemValues(machine, args[i]); }

// Channel messages of three bytes: status | (chan - 1), a, b.
void ChannelMessage(Parser_Machine* machine, const Parser_Word* operands, int32_t n, uint8_t status, int32_t bytes) {
  const int32_t argc = bytes + 1;  // target, data..., chan
  Parser_Item* args[4];
  if (!Builtin_GetArguments(machine, operands, n, argc, args)) return;
  int32_t t = 0;
  uint8_t c = 0;
  if (!Target(Parser_ItemValues(machine, args[0]), &t) || !Channel(Parser_ItemValues(machine, args[argc - 1]), &c)) {
    Parser_PushInt(machine, 0);
    return;
  }
  uint8_t msg[3] = {uint8_t(status | c), 0, 0};
  for (int32_t i = 1; i < bytes; i++) msg[i] = uint8_t(Parser_ItemValues(machine, args[i])->toInt());
  Parser_PushInt(machine, MidiSend(machine, t, msg, bytes));
}

void Io_Midiout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  int32_t t = 0;
  if (!Target(V(0), &t)) return Parser_PushInt(machine, 0);
  uint8_t bytes[PARSER_MAX_LIST];
  const int32_t count = args[1]->count();
  for (int32_t i = 0; i < count; i++) bytes[i] = uint8_t(V(1)[i].toInt());
  Parser_PushInt(machine, MidiSend(machine, t, bytes, count));
}

void Io_Ctlout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) { ChannelMessage(machine, operands, n, 0xB0, 3); }
void Io_Programchangeout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ChannelMessage(machine, operands, n, 0xC0, 2);
}
void Io_Noteout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) { ChannelMessage(machine, operands, n, 0x90, 3); }
void Io_Polypressureout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ChannelMessage(machine, operands, n, 0xA0, 3);
}
void Io_Channelpressureout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ChannelMessage(machine, operands, n, 0xD0, 2);
}

void Io_Sysexout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(2);
  int32_t t = 0;
  if (!Target(V(0), &t)) return Parser_PushInt(machine, 0);
  uint8_t bytes[130];
  int32_t k = 0;
  bytes[k++] = 0xF0;
  for (int32_t i = 0; i < args[1]->count() && k < 129; i++) {
    int32_t b = V(1)[i].toInt();
    if (b == 240 || b == 247) continue;
    b = b < 0 ? 0 : b > 127 ? 127 : b;
    bytes[k++] = uint8_t(b);
  }
  bytes[k++] = 0xF7;
  Parser_PushInt(machine, MidiSend(machine, t, bytes, k));
}

void Io_Pitchbendout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(5);
  int32_t t = 0;
  uint8_t c = 0;
  if (!Target(V(0), &t) || !Channel(V(4), &c) || !IsNumber(V(1)) || !IsNumber(V(2)) || !IsNumber(V(3))) {
    return Parser_PushInt(machine, 0);
  }
  const float value = V(1)->toFloat(), lo = V(2)->toFloat(), hi = V(3)->toFloat();
  if (!(hi > lo) || !(hi - lo >= 1.0f) || !(lo <= value && value <= hi)) return Parser_PushInt(machine, 0);
  const float a = (value - lo) / (hi - lo);
  const int32_t bend = std::fabs(a - 0.5f) < 0.01f ? 8192 : int32_t(std::floor(a * 16383.0f));
  const uint8_t msg[3] = {uint8_t(0xE0 | c), uint8_t(bend & 0x7F), uint8_t((bend >> 7) & 0x7F)};
  Parser_PushInt(machine, MidiSend(machine, t, msg, 3));
}

void Io_Oscout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  int32_t t = 0;
  if (!Target(V(0), &t) || V(1)->type != PARSER_STRING || !machine->services) return Parser_PushInt(machine, 0);
  uint8_t message[1472];
  const int32_t size = Builtin_BuildOscMessage(V(1)->str()->c_str(), V(2), args[2]->count(), message, 1472);
  if (!size) return Parser_PushInt(machine, 0);
  machine->services->oscAppend(t, message, size);
  Parser_PushInt(machine, 1);
}

void Io_Mouseout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  int32_t t = 0;
  if (!Target(V(0), &t)) return Parser_PushInt(machine, 0);
  const uint32_t words[3] = {0, uint32_t(V(1)->toInt()), uint32_t(V(2)->toInt())};
  Parser_PushInt(machine, KbSend(machine, t, words, 3, false));
}

void Io_Mousedeltaout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  int32_t t = 0;
  if (!Target(V(0), &t)) return Parser_PushInt(machine, 0);
  const uint32_t words[3] = {3, uint32_t(V(1)->toInt()), uint32_t(V(2)->toInt())};
  Parser_PushInt(machine, KbSend(machine, t, words, 3, false));
}

void Io_Clickout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  int32_t t = 0;
  if (!Target(V(0), &t)) return Parser_PushInt(machine, 0);
  const uint32_t words[3] = {4, uint32_t(V(1)->toInt()), Parser_IsTrue(V(2)) ? 1u : 0u};
  Parser_PushInt(machine, KbSend(machine, t, words, 3, true));
}

int32_t KeyOf(const Parser_Value* v, bool wholeInt) {
  if (v->type == PARSER_STRING) return int32_t(int8_t(v->str()->c_str()[0]));
  return wholeInt ? v->toInt() : int32_t(int8_t(uint8_t(v->toInt())));
}

void Io_Keyout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(3);
  int32_t t = 0;
  if (!Target(V(0), &t)) return Parser_PushInt(machine, 0);
  const uint32_t words[3] = {5, uint32_t(KeyOf(V(1), false)), Parser_IsTrue(V(2)) ? 1u : 0u};
  Parser_PushInt(machine, KbSend(machine, t, words, 3, false));
}

void Io_Keycomboout(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  ARGS(5);
  int32_t t = 0;
  if (!Target(V(0), &t)) return Parser_PushInt(machine, 0);
  const bool set[3] = {Parser_IsTrue(V(1)), Parser_IsTrue(V(2)), Parser_IsTrue(V(3))};
  const uint32_t codes[3] = {2, 4, 1};  // ctrl, alt, shift
  uint32_t words[32];
  int32_t k = 0;
  for (int32_t i = 0; i < 3; i++) {
    if (!set[i]) continue;
    words[k++] = 5, words[k++] = codes[i], words[k++] = 1, words[k++] = 7;
  }
  const uint32_t key = uint32_t(KeyOf(V(4), true));
  words[k++] = 5, words[k++] = key, words[k++] = 1, words[k++] = 5, words[k++] = key, words[k++] = 0;
  for (int32_t i = 2; i >= 0; i--) {
    if (!set[i]) continue;
    words[k++] = 7, words[k++] = 5, words[k++] = codes[i], words[k++] = 0;
  }
  Parser_PushInt(machine, KbSend(machine, t, words, k, false));
}

// ---------------------------------------------------------------------------
// Clocks.

void ClockCall(Parser_Machine* machine, const Parser_Word* operands, int32_t n, int32_t what) {
  Parser_Item* args[2];
  const int32_t argc = what >= 10 ? 2 : 1;
  if (!Builtin_GetArguments(machine, operands, n, argc, args)) return;
  int32_t t = 0;
  Parser_Services* s = machine->services;
  if (!s || !Target(Parser_ItemValues(machine, args[0]), &t)) return Parser_PushInt(machine, 0);
  switch (what) {
    case 0:
      Parser_PushValues(machine, 1)->setFloat(s->clockBpm(t));
      return;
    case 1:
      Parser_PushValues(machine, 1)->setFloat(s->clockBeatsNow(t));
      return;
    case 2:
      Parser_PushInt(machine, s->clockIsRunning(t) ? 1 : 0);
      return;
    case 3:
      s->clockStart(t);
      break;
    case 4:
      s->clockStop(t);
      break;
    case 5:
      s->clockStopAndReset(t);
      break;
    case 6:
      s->clockReset(t);
      break;
    case 10:
    case 11: {
      const Parser_Value* v = Parser_ItemValues(machine, args[1]);
      if (!IsNumber(v)) return Parser_PushInt(machine, 0);
      if (what == 10) {
        s->clockSetBpm(t, v->toFloat());
      } else {
        s->clockSetOffset(t, int64_t(v->toInt()) * 1000);
      }
      break;
    }
    default:
      break;
  }
  Parser_PushInt(machine, 1);
}

#define CLOCK(name, what) \
  void name(Parser_Machine* m, const Parser_Word* o, int32_t n) { ClockCall(m, o, n, what); }
CLOCK(Clock_Setbpm, 10)
CLOCK(Clock_Getbpm, 0)
CLOCK(Clock_Reset, 6)
CLOCK(Clock_Start, 3)
CLOCK(Clock_Pause, 4)
CLOCK(Clock_Stop, 5)
CLOCK(Clock_Getbeats, 1)
CLOCK(Clock_Isrunning, 2)
CLOCK(Clock_Setoffset, 11)

constexpr uint32_t kIo = SYMBOL_CALLABLE | 0x8;

const Parser_BuiltinEntry kIoTable[] = {
    {"midiout", 2, Io_Midiout, kIo, "midiout(target, msg[])", "IO"},
    {"ctlout", 4, Io_Ctlout, kIo, "ctlout(target, ctrl, val, chan)", "IO"},
    {"programchangeout", 3, Io_Programchangeout, kIo, "programchangeout(target, pgm, chan)", "IO"},
    {"noteout", 4, Io_Noteout, kIo, "noteout((target, note, vel, chan)", "IO"},
    {"polypressureout", 4, Io_Polypressureout, kIo, "polypressureout(target, note, pressure, chan)", "IO"},
    {"sysexout", 2, Io_Sysexout, kIo, "sysexout(target, databytes)", "IO"},
    {"channelpressureout", 3, Io_Channelpressureout, kIo, "channelpressureout(target, pressure, chan)", "IO"},
    {"pitchbendout", 5, Io_Pitchbendout, kIo, "pitchbendout(target, value, min, max, chan)", "IO"},
    {"oscout", 3, Io_Oscout, kIo, "oscout(target, address, args[])", "IO"},
    {"mouseout", 3, Io_Mouseout, kIo, "mouseout(target, x, y)", "IO"},
    {"clickout", 3, Io_Clickout, kIo, "clickout(target, x, y)", "IO"},
    {"mousedeltaout", 3, Io_Mousedeltaout, kIo, "mousedeltaout(target, dx, dy)", "IO"},
    {"keyout", 3, Io_Keyout, kIo, "keyout(target, key, state)", "IO"},
    {"keycomboout", 5, Io_Keycomboout, kIo, "keycomboout(target, ctrl, alt, shift, key)", "IO"},
};

const Parser_BuiltinEntry kClockTable[] = {
    {"clock_setbpm", 2, Clock_Setbpm, kIo, "clock_setbpm(target, bpm)", "Clock"},
    {"clock_getbpm", 1, Clock_Getbpm, kIo, "clock_getbpm(target)", "Clock"},
    {"clock_reset", 1, Clock_Reset, kIo, "clock_reset(target)", "Clock"},
    {"clock_start", 1, Clock_Start, kIo, "clock_start(target)", "Clock"},
    {"clock_pause", 1, Clock_Pause, kIo, "clock_pause(target)", "Clock"},
    {"clock_stop", 1, Clock_Stop, kIo, "clock_stop(target)", "Clock"},
    {"clock_getbeats", 1, Clock_Getbeats, kIo, "clock_getbeats(target)", "Clock"},
    {"clock_isrunning", 1, Clock_Isrunning, kIo, "clock_isrunning(target)", "Clock"},
    {"clock_setoffset", 2, Clock_Setoffset, kIo, "clock_setoffset(target, ms)", "Clock"},
};

void Define(Parser_Machine* machine, const Parser_BuiltinEntry* table, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const Parser_BuiltinEntry& e = table[i];
    Parser_DefineFunction(machine, e.name, e.argumentCount, e.handler, e.flags, e.signature, e.category);
  }
}

void PadTo4(uint8_t* out, int32_t* at) {
  do {
    out[(*at)++] = 0;
  } while (*at & 3);
}

}  // namespace

int32_t Builtin_BuildOscMessage(const char* address, const Parser_Value* args, int32_t count, uint8_t* out,
                                int32_t capacity) {
  // Size first, so that nothing is written past the buffer.
  auto padded = [](int64_t length) { return (length + 4) & ~int64_t(3); };
  int64_t size = padded(int64_t(std::strlen(address))) + padded(int64_t(count) + 1);
  for (int32_t i = 0; i < count; i++) {
    size += args[i].type == PARSER_STRING ? padded(args[i].str()->length) : 4;
  }
  if (size > capacity) return 0;
  int32_t at = 0;
  const int32_t addressLength = int32_t(std::strlen(address));
  std::memcpy(out, address, size_t(addressLength));
  at = addressLength;
  PadTo4(out, &at);
  out[at++] = ',';
  for (int32_t i = 0; i < count; i++) {
    out[at++] = args[i].type == PARSER_FLOAT ? 'f' : args[i].type == PARSER_STRING ? 's' : 'i';
  }
  PadTo4(out, &at);
  for (int32_t i = 0; i < count; i++) {
    const Parser_Value& v = args[i];
    if (v.type == PARSER_STRING) {
      std::memcpy(out + at, v.str()->c_str(), size_t(v.str()->length));
      at += v.str()->length;
      PadTo4(out, &at);
      continue;
    }
    // Numbers send their 32-bit word; anything else (a custom value holds a
    // pointer) sends the integer 0.
    const uint32_t word = v.type == PARSER_INT || v.type == PARSER_FLOAT ? uint32_t(v.payload) : 0u;
    out[at++] = uint8_t(word >> 24);
    out[at++] = uint8_t(word >> 16);
    out[at++] = uint8_t(word >> 8);
    out[at++] = uint8_t(word);
  }
  return at;
}

void Runtime_RegisterBuiltins(Parser_Machine* machine) {
  Define(machine, kIoTable, sizeof(kIoTable) / sizeof(kIoTable[0]));
  Builtin_RegisterObjectFunctions(machine);
  Builtin_RegisterColorFunctions(machine);
  Define(machine, kClockTable, sizeof(kClockTable) / sizeof(kClockTable[0]));
}
