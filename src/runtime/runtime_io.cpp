// OSC input of the frame tick: the receive pass, the page switch
// "/interface", and the dispatch of a message to the variable, script or
// object its address names and to the project's OSC address records.
#include <array>
#include <cstring>

#include "osc/osc.h"
#include "platform/host/clock.h"
#include "platform/host/net.h"
#include "platform/mathtables.h"
#include "runtime/midi_in.h"
#include "runtime/runtime.h"
#include "runtime/runtime_io.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"

namespace {

// Counts of one value per argument item.
const int32_t* Ones() {
  static const std::array<int32_t, OSC_MAX_ARGUMENTS> ones = [] {
    std::array<int32_t, OSC_MAX_ARGUMENTS> a;
    a.fill(1);
    return a;
  }();
  return ones.data();
}

void ReceiveMessage(void* user, const uint8_t* message, int32_t size) {
  static_cast<ControllerRuntime*>(user)->receiveOsc(message, size);
}

void CountMessage(void* user, const uint8_t*, int32_t) { ++*static_cast<int32_t*>(user); }

// The first record of the list with the address (equal keys follow one
// another).
OSC_ADDRESS* FirstRecord(OSC_ADDRESS_LIST* list, const char* address) {
  OSC_ADDRESS* r = list->find(address);
  while (r && r->previous && std::strcmp(r->previous->address(), address) == 0) r = r->previous;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Storing values.

int32_t Variable_StoreValues(RuntimeExpression* v, int32_t first, const Parser_Value* values, int32_t n,
                             int32_t raw) {
  if (!v || !values || n <= 0 || !v->scriptArray || !v->outputArray) return 0;
  if (v->symbol.flags & EVAL_FUNCTION) return 0;
  const bool widget = (v->symbol.flags & SYMBOL_FIXEDLENGTH) != 0 || v->isWidgetOutput();
  const int32_t capacity = first < 0 && !widget ? RuntimeExpression::reserve(v, n) : v->capacity();
  int32_t start = 0;
  int32_t end = 0;
  if (first < 0) {
    if (!widget) {
      const int32_t m = n < capacity ? n : capacity;
      v->symbol.length = m;
      v->outputCount = m;
    }
    end = v->count();
  } else {
    start = first;
    end = v->count();
  }
  if (end > capacity) end = capacity;
  if (start >= end) return 0;
  if (n > end - start) n = end - start;
  const bool asValues = v->holdsValues();
  if (!widget) {
    for (int32_t k = 0; k < n; k++) {
      if (asValues) {
        v->scriptValues()[start + k].assign(&values[k]);
        v->outputValues()[start + k].assign(&values[k]);
      } else {
        v->scriptFloats()[start + k] = values[k].toFloat();
        v->outputFloats()[start + k] = values[k].toFloat();
      }
    }
    v->symbol.flags |= EVAL_ASSIGNED;
    if (v->symbol.code.status != PARSER_CODE_COMPILED) v->symbol.flags |= EVAL_SOURCE_SET | EVAL_NEXT;
    Runtime_NoteFrameWork(v->ownerObject);
    return 1;
  }
  OBJECT* owner = v->ownerObject;
  if (owner && (owner->objectFlags & OBJECT_TOUCHED)) return 0;
  if (owner) owner->objectFlags |= OBJECT_ASSIGNED;
  for (int32_t k = 0; k < n; k++) {
    const Parser_Value& in = values[k];
    Parser_Value out;
    out.init();
    if (raw == 0 && (v->flags & VARIABLE_OSC_SCALE)) {
      if (in.isNumber()) {
        out.setFloat((in.toFloat() - v->oscMinimum) * v->oscReciprocal);
      } else {
        out.assign(&in);
      }
    } else if (v->flags & VARIABLE_UNBOUNDED) {
      out.assign(&in);
    } else if (in.type == PARSER_FLOAT) {
      out.setFloat(Math_Clamp01(in.floatValue()));
    } else if (in.type == PARSER_INT) {
      out.setInt(in.intValue() <= 0 ? 0 : 1);
    } else {
      out.assign(&in);
    }
    if (asValues) {
      v->scriptValues()[start + k].assign(&out);
      v->outputValues()[start + k].assign(&out);
    } else {
      v->scriptFloats()[start + k] = out.toFloat();
      v->outputFloats()[start + k] = out.toFloat();
    }
    out.release();
  }
  v->symbol.flags |= EVAL_ASSIGNED | EVAL_SOURCE_SET;
  Runtime_NoteFrameWork(owner);
  return 1;
}

// ---------------------------------------------------------------------------
// The receive pass.

void ControllerRuntime::receiveOsc() {
  if (!osc.socket) return;
  // One look at the OSC socket and, while nobody is connected, at the
  // listening socket (pollTcp takes its answer): no receive is tried on an
  // empty socket.
  NETSOCKET* looked[2] = {osc.socket, nullptr};
  int32_t ready[2] = {0, 0};
  if (link.listenSocket && !link.connectionSocket && !link.pendingConnection) looked[1] = link.listenSocket;
  Network.pollReadable(looked, looked[1] ? 2 : 1, ready);
  link.listenLooked = looked[1];
  link.listenReadable = ready[1];
  if (!ready[0]) return;
  // The socket is read to empty each frame, held project or not, so that
  // the system's small queue has the whole frame to fill. A flood must not
  // hold the frame: at most kOscPerFrame datagrams are handled; the ones
  // read after them wait in the held input (the next frame delivers them
  // first), as many as it keeps without dropping one. While the project is
  // held every datagram goes there, and past its bound the oldest go.
  constexpr int32_t kOscPerFrame = 4096;
  int32_t handled = 0;
  for (int32_t read = 0; read < kOscPerFrame + RUNTIME_HELD_INPUT_RECORDS; read++) {
    uint32_t address = 0;
    int32_t port = 0;
    const int32_t n =
        Network.recvFrom(osc.socket, &address, &port, osc.receiveBuffer, int32_t(sizeof osc.receiveBuffer));
    if (n <= 0) {
      // A datagram longer than the buffer was dropped (no message of this
      // system is that long): it is counted and told with the other drops,
      // and the reading goes on.
      const int64_t tooLong = Network.takeTooLong(osc.socket);
      if (tooLong <= 0) break;
      HeldInput_NoteTooLong(&heldInput, tooLong);
      continue;
    }
    if (holdsInput() || handled >= kOscPerFrame) {
      // The datagram waits behind what came before it.
      int32_t messages = 0;
      Osc_ForEachMessage(osc.receiveBuffer, n, CountMessage, &messages);
      HeldInput_Add(&heldInput, HELD_INPUT_OSC, 0, 0, osc.receiveBuffer, n, messages);
      if (projectHeld == 0 && int32_t(heldInput.records.size()) >= RUNTIME_HELD_INPUT_RECORDS) break;
      continue;
    }
    handled++;
    Osc_ForEachMessage(osc.receiveBuffer, n, ReceiveMessage, this);
    if (!initialised) return;
  }
  // What the system dropped because the socket's queue was full (a long
  // frame, a burst) is counted and told with the held input's drops.
  HeldInput_NoteLost(&heldInput, HELD_INPUT_OSC, Network.takeDropped(osc.socket));
}

void ControllerRuntime::deliverHeldInput() {
  RuntimeHeldRecord r;
  // A script a record runs may shut the runtime down or hold the project
  // again: the rest then waits.
  for (int32_t k = 0; k < RUNTIME_HELD_INPUT_PER_FRAME && initialised && projectHeld == 0; k++) {
    if (!HeldInput_Take(&heldInput, &r)) return;
    const int32_t length = int32_t(r.bytes.size());
    if (r.kind == HELD_INPUT_MIDI) {
      Runtime_DispatchMidiBuffer(this, r.target, r.bytes.data(), length, r.time);
    } else {
      Osc_ForEachMessage(r.bytes.data(), length, ReceiveMessage, this);
    }
  }
}

void ControllerRuntime::receiveOsc(const uint8_t* message, int32_t size) {
  if (!message || size <= 0) return;
  if (size >= 16 && Osc_MatchAddress(message, size, "/interface") && message[12] == ',' && message[14] == 0 &&
      message[15] == 0) {
    const char kind = char(message[13]);
    if (kind == 's' || kind == 'i' || kind == 'f') {
      OscMessageView view;
      OscArgumentReader reader;
      OscArgument argument;
      if (!Osc_ParseMessage(message, size, &view)) return;
      OscArgumentReader_Begin(&reader, &view);
      if (!Osc_NextArgument(&reader, &argument)) return;
      WINDOW* page = nullptr;
      if (kind == 's') {
        page = Runtime_FindInterfaceByName(rootWindow, argument.text, nullptr);
      } else {
        int32_t index = kind == 'i' ? argument.i : Math_FloatToInt(argument.f);
        if (index < 0) index = 0;
        page = Runtime_FindInterfaceByIndex(rootWindow, index);
      }
      if (page) switchInterface(page);
      return;
    }
  }
  dispatchOsc(message, size);
}

bool ControllerRuntime::dispatchOsc(const uint8_t* message, int32_t size) {
  OscMessageView view;
  if (!Osc_ParseMessage(message, size, &view)) return false;
  OscArgumentReader reader;
  OscArgumentReader_Begin(&reader, &view);
  OscArgument a;
  Parser_Value* arguments = osc.arguments;
  int32_t n = 0;
  while (n < OSC_MAX_ARGUMENTS && Osc_NextArgument(&reader, &a)) {
    Parser_Value& value = arguments[n];
    if (a.type == 'f') {
      value.setFloat(a.f);
    } else if (a.type == 'i' || a.type == 'h' || a.type == 'T' || a.type == 'F') {
      value.setInt(a.i);
    } else if (a.type == 's') {
      value.setText(a.text);
    } else {
      break;
    }
    n++;
  }

  bool matched = false;
  // The symbol the address names as a path below the root.
  if (rootObject && view.addressLength > 1) {
    SYMBOL* symbol = Parser_FindSymbol(&rootObject->scope, view.address + 1);
    if (symbol && symbol->ownerRecord) {
      matched = true;
      if (symbol->ownerTag == SYMBOL_OWNER_EXPRESSION) {
        RuntimeExpression* v = static_cast<RuntimeExpression*>(symbol->ownerRecord);
        if (!(mode == RUNTIME_MODE_DEVICE && (v->flags & VARIABLE_CUSTOM_OSC))) {
          Variable_StoreValues(v, -1, arguments, n, 0);
        }
      } else if (symbol->ownerTag == SYMBOL_OWNER_SCRIPT) {
        SCRIPT* s = static_cast<SCRIPT*>(symbol->ownerRecord);
        if (s->triggerType == SCRIPT_ON_OSC && s->enabled()) SCRIPT::run(s, arguments, Ones(), n);
      } else if (symbol->ownerTag == SYMBOL_OWNER_OBJECT) {
        OBJECT* object = static_cast<OBJECT*>(symbol->ownerRecord);
        if (n >= 2 && arguments[0].type == PARSER_STRING && arguments[0].str()) {
          const dstring* text = arguments[0].str();
          const char* t = text->c_str();
          // Attribute names are short: a longer text names none.
          const int32_t length = text->length;
          if (length >= 2 && length <= 64 && t[0] == '@') {
            cstring<64> name;
            name.set(t + 1);
            int32_t count = n - 1;
            if (Window_IsValid(object)) OBJECT::setAttributeValues(object, name.c_str(), arguments + 1, &count);
          }
        }
      } else {
        matched = false;
      }
    }
  }

  // The project's OSC address records with exactly this address, every one
  // in list order. The scripts they run may change the list (a record goes,
  // comes back or takes another address), so the records the message finds
  // are marked first; a walk goes on from the record served while the list
  // stays as it was, and else starts again at the first record of the
  // address, passing over those served already and those that came since.
  if (!initialised) return matched;
  OSC_ADDRESS_LIST* list = &osc.addresses;
  if (++list->dispatch == 0) list->dispatch = 1;
  const uint32_t serving = list->dispatch;
  for (OSC_ADDRESS* r = FirstRecord(list, view.address); r && std::strcmp(r->address(), view.address) == 0;
       r = r->next) {
    r->waitsFor = serving;
  }
  OSC_ADDRESS* r = FirstRecord(list, view.address);
  while (r && std::strcmp(r->address(), view.address) == 0) {
    if (r->waitsFor != serving) {
      r = r->next;
      continue;
    }
    r->waitsFor = 0;
    matched = true;
    const uint32_t changes = list->changes;
    if (r->kind == ROUTE_VARIABLE) {
      Variable_StoreValues(static_cast<RuntimeExpression*>(r->ownerRecord), -1, arguments, n, 0);
    } else {
      SCRIPT* s = static_cast<SCRIPT*>(r->ownerRecord);
      if (s && s->enabled()) SCRIPT::run(s, arguments, Ones(), n);
    }
    if (!initialised) break;
    r = list->changes == changes ? r->next : FirstRecord(list, view.address);
  }
  return matched;
}

// ---------------------------------------------------------------------------
// The OSC destinations.

void ControllerRuntime::resolveTargetNames() { RuntimeOsc_ResolveTargetNames(&osc); }

void ControllerRuntime::resolveTargetName(int32_t target) { RuntimeOsc_ResolveTargetName(&osc, target); }

void ControllerRuntime::oscTargetChanged(int32_t target) { RuntimeOsc_TargetChanged(&osc, target); }

void ControllerRuntime::takeSynchro(int32_t mode) {
  RuntimeOsc_TakeSynchro(&osc, link.peerAddress, link.peerPort, mode);
}
