// Scripts: definition, compilation, triggers, notifications, recompiling
// callers and destruction.
#include "runtime/script.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/clock.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "runtime/trigger.h"
#include "script/compiler.h"
#include "script/machine.h"

void Runtime_ObjectPath(OBJECT* object, const char* leaf, string* out);

namespace {

// Serial numbers tell a script from a later one at the same address; they
// are unique in the process, across runtimes, like window serials.
uint32_t g_scriptSerial = 0;

ControllerRuntime* RuntimeOf(const SCRIPT* s) {
  return Runtime_OfObject(s->ownerObject);
}

void ClearTokens(SCRIPT* s) {
  if (s->tokens.words) Mem_FreeUntagged(s->tokens.words);
  s->tokens = ScriptTokens();
}

// Moves the tokens to a block of capacity words; false when memory is short
// (the tokens stay as they are).
bool MoveTokens(ScriptTokens* t, int32_t capacity) {
  auto* words = static_cast<uint32_t*>(Mem_AllocUntagged(int32_t(sizeof(uint32_t)) * capacity));
  if (!words) return false;
  if (t->count) std::memcpy(words, t->words, sizeof(uint32_t) * std::size_t(t->count));
  if (t->words) Mem_FreeUntagged(t->words);
  t->words = words;
  t->capacity = capacity;
  return true;
}

void RecordToken(int32_t position, int32_t type, void* user) {
  ScriptTokens& t = static_cast<SCRIPT*>(user)->tokens;
  if (t.count == t.capacity && !MoveTokens(&t, t.capacity ? 2 * t.capacity : 64)) return;
  t.words[t.count++] = uint32_t(position) << 8 | (uint32_t(type) & 0xFFu);
}

// The trigger's code, compiled in the owner's scope; it keeps its status,
// and a trigger that does not compile never fires. 1 when it compiled or
// there is none.
int32_t CompileTrigger(SCRIPT* s, Parser_Machine* machine) {
  int32_t ok = 1;
  if (s->triggerExpression.length) {
    ok = Parser_Compile(machine, &s->ownerObject->scope, &s->triggerSymbol.code, s->triggerExpression.c_str(),
                        &s->triggerSymbol);
  } else {
    s->triggerSymbol.code.free();
  }
  // What the trigger reads has a new reader.
  Runtime_ReadersChanged();
  s->triggerSymbol.flags |= 0x800;
  return ok;
}

void ClearHistory(SCRIPT* s) {
  if (s->previousValues) {
    Parser_ReleaseValues(s->previousValues, s->previousCapacity);
    Runtime_FreeRecord(s->previousValues);
  }
  s->previousValues = nullptr;
  s->previousCapacity = 0;
  s->previousCount = 0;
}

// The history with room for count values (the kept ones carried over, the
// new ones cleared); null when the budget refuses the block.
Parser_Value* HistoryFor(SCRIPT* s, int32_t count) {
  if (count <= s->previousCapacity) return s->previousValues;
  auto* block = static_cast<Parser_Value*>(
      Runtime_AllocRecord(RuntimeOf(s), sizeof(Parser_Value) * std::size_t(count)));
  if (!block) return nullptr;
  for (int32_t i = 0; i < count; i++) block[i].init();
  for (int32_t i = 0; i < s->previousCapacity; i++) block[i].move(&s->previousValues[i]);
  const int32_t kept = s->previousCount;
  ClearHistory(s);
  s->previousValues = block;
  s->previousCapacity = count;
  s->previousCount = kept;
  return block;
}

// One value per argument (notifications pass plain value lists).
const int32_t* OnesFor(int32_t count) {
  static const std::array<int32_t, PARSER_MAX_ARGUMENTS> ones = [] {
    std::array<int32_t, PARSER_MAX_ARGUMENTS> a;
    a.fill(1);
    return a;
  }();
  (void)count;
  return ones.data();
}

// Runs the function now with its arguments; 1 when it was tried (the
// machine's outcome tells how it went).
int32_t RunNow(SCRIPT* s, ControllerRuntime* runtime, const Parser_Value* values, const int32_t* counts,
               int32_t count) {
  const bool wasStopped = SCRIPT::stopped(s);
  int32_t results = 0;
  // A run that needs no machine (a constant body) leaves no outcome of its
  // own: none of an earlier run is read for it.
  if (runtime->machine.runDepth == 0) {
    runtime->machine.outcome = PARSER_RUN_ENDED;
    runtime->machine.waited = false;
  }
  Parser_Execute(&runtime->machine, &s->functionSymbol.code, &results, values, counts, count);
  // A script that stops running to its end in its frames (or runs to its
  // end again) is reported, so the host names it (or no longer does).
  if (SCRIPT::stopped(s) != wasStopped) runtime->reportScript(s, 0);
  return 1;
}

// Whether the last run was kept from starting by the frame's bound (its
// share is spent or its turn has not come).
bool KeptFromStarting(const ControllerRuntime* runtime) {
  return runtime->machine.outcome == PARSER_RUN_CUT && runtime->machine.waited;
}

// The kind of message that starts the script, or -1 when no message does.
int32_t MessageKind(const SCRIPT* s) {
  switch (s->triggerType) {
    case SCRIPT_ON_OSC:
      return SCRIPT_MESSAGE_OSC;
    case SCRIPT_ON_MIDI:
      return SCRIPT_MESSAGE_MIDI;
    case SCRIPT_ON_NOTIFICATION:
      return SCRIPT_MESSAGE_NOTIFICATION;
    default:
      return -1;
  }
}

// Keeps a message whose run cannot start now; the script's frame step runs
// it in a later frame.
void KeepMessage(SCRIPT* s, ControllerRuntime* runtime, int32_t kind, const Parser_Value* values,
                 const int32_t* counts, int32_t count) {
  s->messagesWaiting = ScriptMessages_Add(&runtime->scriptMessages, s, kind, values, counts, count) > 0;
  if (s->messagesWaiting) Runtime_NoteFrameWork(s->ownerObject);
}

// Runs the messages that wait, oldest first, until one is kept from
// starting again (those that came meanwhile wait behind them).
void RunWaitingMessages(SCRIPT* s, ControllerRuntime* runtime) {
  ScriptMessages* messages = &runtime->scriptMessages;
  if (!s->enabled() || s->functionSymbol.code.status != PARSER_CODE_COMPILED) {
    // What a disabled script would not have taken goes.
    ScriptMessages_Forget(messages, s);
    s->messagesWaiting = false;
    return;
  }
  for (int32_t n = ScriptMessages_Count(messages, s); n > 0; n--) {
    ScriptWaitingMessage m;
    if (!ScriptMessages_Take(messages, s, &m)) break;
    RunNow(s, runtime, m.values.data(), m.counts.data(), m.count());
    if (KeptFromStarting(runtime)) {
      ScriptMessages_PutBack(messages, s, std::move(m));
      break;
    }
  }
  s->messagesWaiting = ScriptMessages_Count(messages, s) > 0;
}

// Runs the body of a trigger that fired, or fired before and is pending.
// The fire stays pending while the frame's bound keeps the body from
// starting (its turn has not come): true then.
bool RunFired(SCRIPT* s, ControllerRuntime* runtime) {
  const bool ran = SCRIPT::run(s, nullptr, nullptr, 0) != 0;
  s->firePending = ran && KeptFromStarting(runtime);
  return s->firePending;
}

}  // namespace

const char* Script_TriggerName(int32_t type) {
  static const char* const names[] = {"onExpression", "onFrame", "onOSC", "onMIDI", "manual", "onLoad", "onClock"};
  return type >= 0 && type <= 6 ? names[type] : nullptr;
}

void SCRIPT::ScriptNotificationSubscriber::notify(const Parser_Value* values, const int32_t* types, int32_t count) {
  (void)types;
  if (!script) return;
  if (count > PARSER_MAX_ARGUMENTS) count = PARSER_MAX_ARGUMENTS;
  if (count < 0) count = 0;
  SCRIPT::run(script, values, OnesFor(count), count);
}

SCRIPT::SCRIPT() {
  oscAddress.kind = ROUTE_SCRIPT;
  oscAddress.ownerRecord = this;
  midi.listenerKind = ROUTE_SCRIPT;
  midi.listener = this;
  triggerSymbol.ownerTag = SYMBOL_OWNER_SCRIPT;
  triggerSymbol.ownerRecord = this;
  triggerSymbol.setName("trigger");
  triggerSymbol.insert(&symbols, false);
  functionSymbol.ownerTag = SYMBOL_OWNER_SCRIPT;
  functionSymbol.ownerRecord = this;
  subscriber.script = this;
  serial = ++g_scriptSerial;
}

SCRIPT::~SCRIPT() { destroy(this); }

void* SCRIPT::operator new(std::size_t size, ControllerRuntime* runtime) noexcept {
  return Runtime_AllocRecord(runtime, size);
}
void SCRIPT::operator delete(void* block) noexcept { Runtime_FreeRecord(block); }

int32_t SCRIPT::defineFunction(SCRIPT* s) {
  if (!s || !s->ownerObject) return 0;
  ControllerRuntime* runtime = RuntimeOf(s);
  if (!runtime) return Error_Set("No runtime");
  cstring<512> signature;
  const char* base = s->key.length ? s->name() : s->manualSignature.c_str();
  switch (s->triggerType) {
    case SCRIPT_ON_OSC:
      signature.printf("%s(OSC_ARGS)", base);
      break;
    case SCRIPT_ON_MIDI:
      signature.printf("%s(MIDI_ARGS)", base);
      break;
    case SCRIPT_MANUAL:
      signature.set(s->manualSignature.length ? s->manualSignature.c_str() : base);
      break;
    case SCRIPT_ON_NOTIFICATION: {
      Notification* n = OBJECT::findNotification(s->ownerObject, s->notificationName.c_str());
      signature.printf("%s(%s)", base, n ? n->argumentNames.c_str() : "");
      break;
    }
    default:
      signature.printf("%s()", base);
      break;
  }
  const uint32_t pending = s->functionSymbol.flags & SCRIPT_LOAD_PENDING;
  if (!Parser_DefineObjectVariable(&runtime->machine, &s->ownerObject->scope, &s->functionSymbol,
                                   signature.c_str(), 0)) {
    return Error_Set("%s", Parser_GetError(&runtime->machine));
  }
  s->functionSymbol.flags |= pending;
  s->functionSymbol.ownerTag = SYMBOL_OWNER_SCRIPT;
  s->functionSymbol.ownerRecord = s;
  s->functionSymbol.signature = nullptr;
  // The script is keyed by its function's name.
  if (String_Compare(s->key.c_str(), s->functionSymbol.name()) != 0) {
    SCRIPT_LIST* list = s->owner;
    if (list) {
      s->removeFromTree();
      s->unlink();
    }
    s->key.set(s->functionSymbol.name());
    if (list) list->append(s);
  }
  return 1;
}

SCRIPT* OBJECT::newScript(OBJECT* object, const char* signature) {
  if (!object) return nullptr;
  SCRIPT* s = new (Runtime_OfObject(object)) SCRIPT();
  if (!s) {
    Error_Set("Out of memory");
    return nullptr;
  }
  s->ownerObject = object;
  // Its longer texts are charged where the record is.
  s->manualSignature.runtime = s->triggerExpression.runtime = s->notificationName.runtime = RuntimeOf(s);
  s->manualSignature.set(signature);
  if (!SCRIPT::defineFunction(s)) {
    cstring<256> reason;
    if (string* e = Error_Get()) reason.setString(e);
    s->ownerObject = nullptr;
    delete s;
    Error_Set("%s", reason.c_str());
    return nullptr;
  }
  object->scripts.append(s);
  SCRIPT::registerPath(s);
  if (ControllerRuntime* runtime = RuntimeOf(s)) runtime->reportScript(s, 0);
  return s;
}

int32_t SCRIPT::compile(SCRIPT* s) {
  if (!s || !s->ownerObject) return 0;
  ControllerRuntime* runtime = RuntimeOf(s);
  if (!runtime) return 0;
  Parser_Machine* machine = &runtime->machine;
  ClearTokens(s);
  // The parameter names of the signature become the body's first locals.
  if (!defineFunction(s)) return 0;
  const bool editor = runtime->mode == RUNTIME_MODE_EDITOR;
  int32_t ok = Parser_CompileWithTokens(machine, &s->ownerObject->scope, &s->functionSymbol.code, s->text.c_str(),
                                        &s->functionSymbol, editor ? RecordToken : nullptr, editor ? s : nullptr);
  // What the script reads has a new reader.
  Runtime_ReadersChanged();
  // The block keeps only the words the text gave.
  if (s->tokens.count < s->tokens.capacity) {
    if (s->tokens.count == 0) {
      ClearTokens(s);
    } else {
      (void)MoveTokens(&s->tokens, s->tokens.count);
    }
  }
  (void)CompileTrigger(s, machine);
  if (s->triggerType == SCRIPT_ON_LOAD) s->functionSymbol.flags |= SCRIPT_LOAD_PENDING;
  Runtime_NoteFrameWork(s->ownerObject);
  return ok;
}

int32_t SCRIPT::setText(SCRIPT* s, const char* text) {
  if (!s) return 0;
  // A new text may end where the old one did not.
  if (String_Compare(s->text.c_str(), text ? text : "") != 0) s->functionSymbol.code.clearStops();
  s->text.setN(text ? text : "", SCRIPT_TEXT_SIZE - 1);
  const int32_t ok = compile(s);
  ControllerRuntime* runtime = RuntimeOf(s);
  if (runtime) {
    runtime->reportScript(s, 0);
    Runtime_RecompileCallers(runtime, &s->functionSymbol);
  }
  return ok;
}

int32_t Script_SetTriggerExpression(SCRIPT* s, const char* text) {
  if (!s) return 0;
  cstring<SCRIPT_TRIGGER_SIZE> before(s->triggerExpression.c_str());
  s->triggerExpression.set(text ? text : "");
  // The values an earlier trigger gave say nothing about the new one, and a
  // runaway mark belongs to the text that earned it.
  if (before.compareText(s->triggerExpression.c_str()) != 0) {
    ClearHistory(s);
    s->firePending = false;
    s->triggerSymbol.code.clearStops();
  }
  ControllerRuntime* runtime = RuntimeOf(s);
  if (!s->ownerObject || !runtime) return 0;
  const int32_t ok = CompileTrigger(s, &runtime->machine);
  Runtime_NoteFrameWork(s->ownerObject);
  return ok;
}

int32_t SCRIPT::setTrigger(SCRIPT* s, int32_t type, const char* notification) {
  if (!s) return 0;
  s->triggerType = type;
  s->firePending = false;
  // Messages of the old trigger are not the new one's.
  if (s->messagesWaiting) {
    if (ControllerRuntime* runtime = RuntimeOf(s)) ScriptMessages_Forget(&runtime->scriptMessages, s);
    s->messagesWaiting = false;
  }
  s->notificationName.set(notification);
  int32_t ok = compile(s);
  bindOscAddress(s, type == SCRIPT_ON_OSC);
  // A mapping the budget refuses stays deaf (the budget reports it).
  (void)Runtime_RegisterMidiInput(RuntimeOf(s), &s->midi, type == SCRIPT_ON_MIDI && s->midi.target != -1);
  subscribeNotification(s, type == SCRIPT_ON_NOTIFICATION ? s->notificationName.c_str() : nullptr);
  if (ControllerRuntime* runtime = RuntimeOf(s)) runtime->reportScript(s, 0);
  return ok;
}

void SCRIPT::subscribeNotification(SCRIPT* s, const char* name) {
  if (!s) return;
  s->subscriber.unlink();
  if (!name) return;
  if (Notification* n = OBJECT::findNotification(s->ownerObject, name)) n->subscribers.append(&s->subscriber);
}

int32_t SCRIPT::run(SCRIPT* s, const Parser_Value* values, const int32_t* counts, int32_t count) {
  if (!s || !s->enabled()) return 0;
  ControllerRuntime* runtime = RuntimeOf(s);
  if (!runtime || s->functionSymbol.code.status != PARSER_CODE_COMPILED) return 0;
  const int32_t kind = MessageKind(s);
  if (kind < 0) return RunNow(s, runtime, values, counts, count);
  // A message never overtakes those that wait for the script's turn.
  if (s->messagesWaiting) {
    KeepMessage(s, runtime, kind, values, counts, count);
    return 1;
  }
  RunNow(s, runtime, values, counts, count);
  if (KeptFromStarting(runtime)) KeepMessage(s, runtime, kind, values, counts, count);
  return 1;
}

bool SCRIPT::stopped(const SCRIPT* s) {
  return s && (s->functionSymbol.code.stopped() || s->triggerSymbol.code.stopped());
}

void SCRIPT::update(SCRIPT* s) {
  ControllerRuntime* runtime = RuntimeOf(s);
  if (s->messagesWaiting && runtime) RunWaitingMessages(s, runtime);
  if (!s->enabled()) return;
  if (!runtime) return;
  bool retryTrigger = false;
  switch (s->triggerType) {
    case SCRIPT_ON_FRAME:
      run(s, nullptr, nullptr, 0);
      break;
    case SCRIPT_ON_EXPRESSION: {
      SYMBOL& t = s->triggerSymbol;
      if (t.code.status == PARSER_CODE_COMPILED && (t.flags & (EVAL_ALWAYS | EVAL_NEXT | EVAL_NEXT_WIDGET))) {
        const bool wasStopped = stopped(s);
        int32_t count = 0;
        const Parser_Value* result = Parser_Execute(&runtime->machine, &t.code, &count, nullptr, nullptr, 0);
        if (stopped(s) != wasStopped) runtime->reportScript(s, 0);
        if (runtime->machine.outcome == PARSER_RUN_CUT) {
          // Cut by the frame's bound: nothing is compared or kept, and the
          // trigger is evaluated again in the next frame.
          retryTrigger = true;
          break;
        }
        if (count > SCRIPT_PREVIOUS_VALUES) count = SCRIPT_PREVIOUS_VALUES;  // the history holds 256
        if (count < 0) count = 0;
        // Elements beyond the last evaluation's count compare with cleared
        // values.
        Parser_Value* history = HistoryFor(s, count);
        // Without room for the history the values compare with cleared
        // ones and are not kept.
        static Parser_Value cleared[SCRIPT_PREVIOUS_VALUES];
        const bool fired =
            Trigger_DetectValues(result, history ? history : cleared, count, nullptr, s->triggerMode) != 0;
        if (history) {
          for (int32_t i = 0; i < count; i++) history[i].assign(&result[i]);
        }
        s->previousCount = history ? count : 0;
        // A fire whose body has not started yet is not used up: the
        // trigger is evaluated again in the next frame and the body tried.
        if (fired || s->firePending) retryTrigger = RunFired(s, runtime);
      }
      break;
    }
    case SCRIPT_ON_CLOCK: {
      Parser_Services* services = runtime->machine.services;
      if (s->clock < 0 || s->clock > 7 || s->clockDivision <= 0 || !services || !services->clockIsRunning(s->clock)) {
        break;
      }
      const double b = services->clockBeatsNow(s->clock);
      const double t = services->clockBpm(s->clock);
      const double frame = runtime->frameValue.toFloat();
      const double position = (t * frame / 60.0 + b) * double(s->clockDivision) * 0.25;
      int32_t k;
      if (!(position == position)) {
        k = 0;
      } else if (position >= 2147483647.0) {
        k = INT32_MAX;
      } else if (position <= -2147483648.0) {
        k = INT32_MIN;
      } else {
        k = int32_t(position);
      }
      // A tick whose body has not started yet is pending like a trigger.
      if (k == s->lastClockTick && !s->firePending) break;
      s->lastClockTick = k;
      if (t > 0.0) {
        const double p = 4.0 * double(k) / double(s->clockDivision);
        if (p > b) {
          const double ahead = (p - b) * 60.0 / t * 1000000.0;
          runtime->scriptTimeStamp = Clock_CounterMicroseconds() + (ahead < 9.0e15 ? int64_t(ahead) : 0);
        }
      }
      (void)RunFired(s, runtime);
      break;
    }
    default:
      break;
  }
  runtime->scriptTimeStamp = 0;
  SYMBOL& t = s->triggerSymbol;
  // The marks its inputs gave the trigger are spent: their next store
  // flags it again.
  if (t.flags & (EVAL_NEXT_WIDGET | EVAL_INPUT_CHANGED)) Runtime_ReaderCleared(&t);
  t.flags &= ~EVAL_NEXT_WIDGET;
  if (t.flags & EVAL_INPUT_CHANGED || retryTrigger) {
    t.flags &= ~EVAL_INPUT_CHANGED;
    t.flags |= EVAL_NEXT_WIDGET;
  }
}

void SCRIPT::registerPath(SCRIPT* s) {
  if (!s || (s->flags & SCRIPT_CUSTOM_OSC) || s->oscAddress.isListed()) return;
  cstring<OSC_ADDRESS_SIZE> path;
  Runtime_ObjectPath(s->ownerObject, s->name(), &path);
  OscAddress_SetText(&s->oscAddress, RuntimeOf(s), path.c_str());
}

void SCRIPT::bindOscAddress(SCRIPT* s, int32_t putBack) {
  if (!s) return;
  OscAddress_Remove(&s->oscAddress);
  if (putBack && (s->flags & SCRIPT_CUSTOM_OSC) && s->triggerType == SCRIPT_ON_OSC) {
    OscAddress_Insert(RuntimeOf(s), &s->oscAddress);
  }
}

void SCRIPT::setOscAddress(SCRIPT* s, const char* text) {
  if (!s) return;
  OscAddress_Remove(&s->oscAddress);
  cstring<OSC_ADDRESS_SIZE> address;
  OscAddress_Normalize(text, &address);
  OscAddress_SetText(&s->oscAddress, RuntimeOf(s), address.c_str());
  bindOscAddress(s, 1);
}

void SCRIPT::destroy(SCRIPT* s) {
  if (!s) return;
  const bool declared = s->owner != nullptr || s->functionSymbol.owner != nullptr;
  ControllerRuntime* runtime = RuntimeOf(s);
  ClearHistory(s);
  if (s->messagesWaiting && runtime) ScriptMessages_Forget(&runtime->scriptMessages, s);
  s->messagesWaiting = false;
  s->removeFromTree();
  s->unlink();
  if (declared && runtime) runtime->reportScript(s, 1);
  ClearTokens(s);
  s->subscriber.unlink();
  s->triggerSymbol.code.free();
  s->functionSymbol.detach();
  OscAddress_Remove(&s->oscAddress);
  (void)Runtime_RegisterMidiInput(runtime, &s->midi, 0);  // removal only: 0 by design
  s->text.clear();
  s->text.compact();
}

// ---------------------------------------------------------------------------
// Recompiling callers.

int32_t Runtime_RecompileCallers(ControllerRuntime* runtime, SYMBOL* function) {
  if (!runtime || !function) return 0;
  std::vector<void*> visited;  // scripts and variables done, each once
  std::vector<SYMBOL*> work{function};
  if (function->ownerTag == SYMBOL_OWNER_SCRIPT || function->ownerTag == SYMBOL_OWNER_EXPRESSION) {
    visited.push_back(function->ownerRecord);
  }
  auto seen = [&](void* record) {
    for (void* r : visited) {
      if (r == record) return true;
    }
    return false;
  };
  int32_t recompiled = 0;
  while (!work.empty()) {
    SYMBOL* symbol = work.back();
    work.pop_back();
    // Callers are collected first: recompiling one changes the call-site list.
    std::vector<SYMBOL*> callers;
    for (CallSite* site = symbol->callSites.first; site; site = site->next) {
      SYMBOL* owner = site->code ? site->code->owner : nullptr;
      if (owner && owner->ownerRecord && !seen(owner->ownerRecord)) {
        visited.push_back(owner->ownerRecord);
        callers.push_back(owner);
      }
    }
    for (SYMBOL* caller : callers) {
      if (caller->ownerTag == SYMBOL_OWNER_SCRIPT) {
        SCRIPT* s = static_cast<SCRIPT*>(caller->ownerRecord);
        SCRIPT::compile(s);
        runtime->reportScript(s, 0);
        work.push_back(&s->functionSymbol);
        recompiled++;
      } else if (caller->ownerTag == SYMBOL_OWNER_EXPRESSION) {
        RuntimeExpression* v = static_cast<RuntimeExpression*>(caller->ownerRecord);
        if (v->isWidgetOutput()) continue;
        cstring<VARIABLE_EXPRESSION_SIZE> text(v->expression.c_str());
        RuntimeExpression::setExpression(v, text.c_str());
        work.push_back(&v->symbol);
        recompiled++;
      }
    }
  }
  return recompiled;
}
