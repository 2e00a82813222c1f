// Variables: declaration, expressions, the per-frame update, assignment by
// scripts, resizing and destruction.
#include "runtime/expression.h"

#include <cstring>
#include <new>

#include "platform/mathtables.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "script/compiler.h"
#include "script/machine.h"
#include "script/scope_stamp.h"

namespace {

Parser_Machine* MachineOf(OBJECT* object) {
  ControllerRuntime* runtime = Runtime_OfObject(object);
  return runtime ? &runtime->machine : nullptr;
}

ControllerRuntime* RuntimeOf(OBJECT* object) {
  return Runtime_OfObject(object);
}

std::size_t ElementSize(bool values) { return values ? sizeof(Parser_Value) : sizeof(float); }

// A block of 2 x n elements, cleared (integer 0 or 0.0): the record's own
// bytes when given and the arrays fit them, else one from the budget of
// the runtime.
void* NewArrays(ControllerRuntime* runtime, int32_t n, bool values, unsigned char* inlineBytes = nullptr) {
  const std::size_t bytes = ElementSize(values) * std::size_t(2 * n);
  void* block = inlineBytes && bytes <= std::size_t(VARIABLE_INLINE_BYTES) ? inlineBytes
                                                                            : Runtime_AllocRecord(runtime, bytes);
  if (!block) return nullptr;
  if (values) {
    Parser_Value* v = static_cast<Parser_Value*>(block);
    for (int32_t i = 0; i < 2 * n; i++) {
      v[i].init();
      v[i].setInt(0);
    }
  } else {
    std::memset(block, 0, sizeof(float) * std::size_t(2 * n));
  }
  return block;
}

void FreeMidiHistory(RuntimeExpression* v) {
  if (v->midiLastSentBlock) Runtime_FreeRecord(v->midiLastSentBlock);
  v->midiLastSentBlock = nullptr;
  v->midiLastSentCount = 0;
}

void FreeArrays(RuntimeExpression* v) {
  void* block = v->scriptArray;
  if (!block) return;
  if (v->holdsValues()) Parser_ReleaseValues(static_cast<Parser_Value*>(block), 2 * v->capacity());
  v->scriptArray = v->outputArray = nullptr;
  v->symbol.values = nullptr;
  if (block != v->inlineArrays) Runtime_FreeRecord(block);
}

inline uint32_t ReaderBits(const RuntimeExpression* v) {
  return v->isWidgetOutput() ? EVAL_NEXT_WIDGET : EVAL_INPUT_CHANGED;
}

}  // namespace

// The path of a variable or script: the names of the enclosing objects
// below the root object and the leaf, joined by "/", with a leading "/".
void Runtime_ObjectPath(OBJECT* object, const char* leaf, string* out) {
  const SCOPE* chain[256];
  int32_t depth = 0;
  for (const SCOPE* s = object ? &object->scope : nullptr; s && depth < 256; s = s->parentScope()) {
    const SCOPE* parent = s->parentScope();
    if (!parent || !parent->window) break;  // s is the root object's scope (or outside the tree)
    chain[depth++] = s;
  }
  cstring<1024> path;
  for (int32_t i = depth - 1; i >= 0; i--) {
    path.appendChar('/');
    path.append(chain[i]->name());
  }
  path.appendChar('/');
  path.append(leaf);
  out->set(path.c_str());
}

namespace {

// Counts the reasons for flagging readers again (Runtime_ReadersChanged);
// 0 is never a count, so a variable never flagged does not match.
uint32_t g_readersEpoch = 1;
// Call sites the reader walks visited in this process (tests).
int64_t g_readerVisits = 0;

}  // namespace

int64_t Runtime_ReaderVisits() { return g_readerVisits; }

void Runtime_ReadersChanged() {
  if (++g_readersEpoch == 0) g_readersEpoch = 1;
}

void Runtime_ReaderCleared(SYMBOL* reader) {
  if (!reader || reader->code.owner != reader || !reader->code.code) return;
  // A variable that no store flagged as a reader since the count last
  // changed stands in no variable's mark: nothing to take back (most
  // variables are flagged every frame by time alone, never so).
  if (reader->ownerTag == SYMBOL_OWNER_EXPRESSION && reader->ownerRecord &&
      static_cast<RuntimeExpression*>(reader->ownerRecord)->flaggedEpoch != g_readersEpoch) {
    return;
  }
  // The variables its code reads (or stores, or calls) flag their readers
  // again at their next store.
  for (const Parser_Word* ip = reader->code.code; ip[0]; ip = Parser_NextInstruction(ip)) {
    if (ip[0] != Parser_HandlerWord(Instr_LoadSymbol) && ip[0] != Parser_HandlerWord(Instr_StoreSymbol) &&
        ip[0] != Parser_HandlerWord(Parser_Run)) {
      continue;
    }
    if (Parser_OperandCount(ip) < PARSER_CALLSITE_WORDS) continue;
    const SYMBOL* target = reinterpret_cast<const CallSite*>(ip + 2)->symbol();
    if (target && target->ownerTag == SYMBOL_OWNER_EXPRESSION && target->ownerRecord) {
      static_cast<RuntimeExpression*>(target->ownerRecord)->readersEpoch = 0;
    }
  }
}

namespace {

// Runtime_FlagReaders; marked: for a variable that keeps the mark of its
// readers flagged (RuntimeExpression::flagReaders), each reading variable
// learns it was flagged so in this count.
void FlagReaders(SYMBOL* symbol, uint32_t bits, bool marked) {
  if (!symbol) return;
  int64_t visits = 0;
  for (CallSite* site = symbol->callSites.first; site; site = site->next) {
    visits++;
    if (SYMBOL* owner = site->code ? site->code->owner : nullptr) {
      owner->flags |= bits;
      if (marked && owner->ownerTag == SYMBOL_OWNER_EXPRESSION && owner->ownerRecord) {
        static_cast<RuntimeExpression*>(owner->ownerRecord)->flaggedEpoch = g_readersEpoch;
      }
      // Its object's frame step has work.
      Runtime_NoteSymbolWork(owner);
      // A variable whose inputs changed has work in the output pass.
      if ((bits & EVAL_INPUT_CHANGED) && owner->ownerTag == SYMBOL_OWNER_EXPRESSION && owner->ownerRecord) {
        Runtime_NoteOutputWork(static_cast<RuntimeExpression*>(owner->ownerRecord)->ownerObject);
      }
    }
  }
  g_readerVisits += visits;
  // Inside a run the walk is part of the run's work (outside every run no
  // meter is installed and nothing is charged).
  if (visits >= READERS_PER_STEP) (void)Parser_ChargeStringWork(visits / READERS_PER_STEP * PARSER_STRING_BYTES_PER_STEP);
}

}  // namespace

void Runtime_FlagReaders(SYMBOL* symbol, uint32_t bits) { FlagReaders(symbol, bits, false); }

void RuntimeExpression::flagReaders(RuntimeExpression* v) {
  if (!v) return;
  const uint32_t bits = ReaderBits(v);
  const uint32_t tree = Scope_TreeStamp();
  if (v->readersEpoch == g_readersEpoch && v->readersTree == tree) {
    if ((v->readersBits & bits) == bits) return;
    v->readersBits |= bits;
  } else {
    v->readersEpoch = g_readersEpoch;
    v->readersTree = tree;
    v->readersBits = bits;
  }
  FlagReaders(&v->symbol, bits, true);
}

// ---------------------------------------------------------------------------

RuntimeExpression::RuntimeExpression() {
  symbol.ownerTag = SYMBOL_OWNER_EXPRESSION;
  symbol.ownerRecord = this;
  symbol.onChange = onAssign;
  oscAddress.kind = ROUTE_VARIABLE;
  oscAddress.ownerRecord = this;
  midi.listenerKind = ROUTE_VARIABLE;
  midi.listener = this;  // a variable listens on its MIDI mapping
}

RuntimeExpression::RuntimeExpression(const RuntimeExpression* other) : RuntimeExpression() {
  if (!other) return;
  ownerObject = other->ownerObject;
  name.runtime = expression.runtime = RuntimeOf(ownerObject);
  name.set(other->name.c_str());
  flags = other->flags;
  expression.set(other->expression.c_str());
}

RuntimeExpression::~RuntimeExpression() { destroy(this); }

void* RuntimeExpression::operator new(std::size_t size, ControllerRuntime* runtime) noexcept {
  return Runtime_AllocRecord(runtime, size);
}
void RuntimeExpression::operator delete(void* block) noexcept { Runtime_FreeRecord(block); }

int32_t OBJECT::declareVariable(OBJECT* object, RuntimeExpression* variable, const char* name, int32_t capacity,
                                uint32_t flags, int32_t scriptValues) {
  if (!object || !variable) return 0;
  Parser_Machine* machine = MachineOf(object);
  if (!machine) return Error_Set("No runtime");
  if (capacity < 1) capacity = 1;
  if (capacity > VARIABLE_MAX_CAPACITY) capacity = VARIABLE_MAX_CAPACITY;
  const bool values = scriptValues != 0;
  void* block = NewArrays(RuntimeOf(object), capacity, values, variable->inlineArrays);
  if (!block) return Error_Set("Out of memory");

  variable->ownerObject = object;
  variable->name.runtime = variable->expression.runtime = RuntimeOf(object);
  variable->flags = flags;
  if (flags & VARIABLE_WIDGET_OUTPUT) {
    variable->flags |= VARIABLE_SEND;
    if (!(flags & VARIABLE_UNBOUNDED)) variable->flags |= 0x10;
  }
  variable->name.set(name);
  SYMBOL* s = &variable->symbol;
  const uint32_t symbolFlags = (flags & VARIABLE_WIDGET_OUTPUT) ? SYMBOL_FIXEDLENGTH : 0;
  if (!Parser_DefineObjectVariable(machine, &object->scope, s, name, symbolFlags)) {
    Parser_ReleaseValues(values ? static_cast<Parser_Value*>(block) : nullptr, 2 * capacity);
    if (block != variable->inlineArrays) Runtime_FreeRecord(block);
    variable->ownerObject = nullptr;
    return Error_Set("%s", Parser_GetError(machine));
  }
  variable->scriptArray = block;
  variable->outputArray = static_cast<char*>(block) + ElementSize(values) * std::size_t(capacity);
  s->values = variable->scriptArray;
  s->valueKind = values ? SYMBOL_VALUES : SYMBOL_FLOATS;
  s->length = s->storeLimit = capacity;
  s->ownerTag = SYMBOL_OWNER_EXPRESSION;
  s->ownerRecord = variable;
  s->onChange = RuntimeExpression::onAssign;
  variable->outputCount = capacity;
  object->variables.append(variable);
  if (!(s->flags & EVAL_FUNCTION)) RuntimeExpression::registerPath(variable);
  if (flags & VARIABLE_HEAP) {
    if (ControllerRuntime* runtime = RuntimeOf(object)) runtime->reportVariable(variable, 0);
  }
  return 1;
}

RuntimeExpression* OBJECT::newVariable(OBJECT* object, const char* name, int32_t capacity, uint32_t flags,
                                       int32_t scriptValues) {
  if (!object) return nullptr;
  RuntimeExpression* v = new (RuntimeOf(object)) RuntimeExpression();
  if (!v) {
    Error_Set("Out of memory");
    return nullptr;
  }
  if (!declareVariable(object, v, name, capacity, flags, scriptValues)) {
    cstring<256> reason;
    if (string* e = Error_Get()) reason.setString(e);
    v->ownerObject = object;
    RuntimeExpression::destroy(v);
    delete v;
    Error_Set("%s", reason.c_str());
    return nullptr;
  }
  return v;
}

void RuntimeExpression::registerPath(RuntimeExpression* v) {
  if (!v || (v->flags & VARIABLE_CUSTOM_OSC) || v->oscAddress.isListed()) return;
  if (v->symbol.flags & EVAL_FUNCTION) return;
  cstring<OSC_ADDRESS_SIZE> path;
  Runtime_ObjectPath(v->ownerObject, v->symbol.name(), &path);
  OscAddress_SetText(&v->oscAddress, RuntimeOf(v->ownerObject), path.c_str());
}

void RuntimeExpression::bindOscAddress(RuntimeExpression* v, int32_t putBack) {
  if (!v) return;
  OscAddress_Remove(&v->oscAddress);
  if (putBack && (v->flags & VARIABLE_CUSTOM_OSC)) OscAddress_Insert(RuntimeOf(v->ownerObject), &v->oscAddress);
}

void RuntimeExpression::setOscAddress(RuntimeExpression* v, const char* text) {
  if (!v) return;
  OscAddress_Remove(&v->oscAddress);
  cstring<OSC_ADDRESS_SIZE> address;
  OscAddress_Normalize(text, &address);
  OscAddress_SetText(&v->oscAddress, RuntimeOf(v->ownerObject), address.c_str());
  if (v->flags & VARIABLE_CUSTOM_OSC) OscAddress_Insert(RuntimeOf(v->ownerObject), &v->oscAddress);
}

int32_t RuntimeExpression::setExpression(RuntimeExpression* v, const char* text) {
  if (!v) return 0;
  OBJECT* object = v->ownerObject;
  ControllerRuntime* runtime = RuntimeOf(object);
  const int32_t wanted = String_Length(text);
  v->expression.runtime = runtime;
  // The room for the new text first: when the budget refuses it, the edit
  // is refused whole and the old text keeps its code and its value.
  const int32_t room = wanted < VARIABLE_EXPRESSION_SIZE - 1 ? wanted : VARIABLE_EXPRESSION_SIZE - 1;
  if (room > v->expression.capacity - 1) {
    v->expression.reserve(room, true);
    if (room > v->expression.capacity - 1) return Error_Set("Out of memory");
  }
  const bool sameText = String_Compare(v->expression.c_str(), text ? text : "") == 0;
  const bool compiledBefore = sameText && (v->symbol.code.status == PARSER_CODE_COMPILED || v->codeCutShort);
  v->codeCutShort = false;
  v->symbol.code.free();
  // A new text may end where the old one did not.
  if (!sameText) v->symbol.code.clearStops();
  v->expression.set(text);
  if (v->expression.length < wanted && v->expression.length < VARIABLE_EXPRESSION_SIZE - 1) {
    // The budget refused the text's block: nothing of a cut text runs.
    if (runtime) runtime->reportVariable(v, 0);
    return Error_Set("Out of memory");
  }
  if (v->expression.length == 0 || !object || !runtime) {
    if (runtime) runtime->reportVariable(v, 0);
    return 1;
  }
  Parser_Machine* machine = &runtime->machine;
  // The parameter names of a function's signature become the compiler's
  // first locals; the symbol keeps its state bits, all but the mark of an
  // expression evaluated every frame: the new text's compile sets it again
  // when it reads something that changes by itself (time, a random value),
  // else a text that once read time would stay evaluated every frame.
  const uint32_t kept = v->symbol.flags & ~EVAL_ALWAYS;
  if (Parser_ParseSignature(machine, v->name.c_str(), &v->symbol)) {
    v->symbol.flags = (kept & ~SYMBOL_CALLABLE) | (v->symbol.flags & SYMBOL_CALLABLE);
  } else {
    // A name that is no signature gives no parameters (the symbol keeps
    // its name); the expression compiles without them.
    v->symbol.flags = kept & ~SYMBOL_CALLABLE;
    v->symbol.argumentCount = 0;
  }
  const uint64_t failures = Mem_AllocFailures();
  const uint64_t refusals = Mem_BudgetRefusals();
  const int32_t compiled = Parser_Compile(machine, &object->scope, &v->symbol.code, v->expression.c_str(), &v->symbol);
  // Its code reads other variables now: their readers are flagged anew.
  Runtime_ReadersChanged();
  if (!compiled) {
    v->codeCutShort =
        compiledBefore && (Mem_AllocFailures() != failures || Mem_BudgetRefusals() != refusals);
    runtime->reportVariable(v, 0);
    return 0;
  }
  v->symbol.flags |= EVAL_NEXT_WIDGET;
  update(v);
  v->symbol.flags |= EVAL_NEXT_WIDGET;
  Runtime_NoteFrameWork(object);
  runtime->reportVariable(v, 0);
  return 1;
}

void RuntimeExpression::markChanged(RuntimeExpression* v, int32_t mode, uint32_t timeLow, uint32_t timeHigh) {
  if (!v) return;
  if (mode == 0) {
    v->flags &= ~VARIABLE_CHANGED;
    v->stampLow = v->stampHigh = 0;
    return;
  }
  if (mode == 1) {
    v->flags |= VARIABLE_CHANGED;
    Runtime_NoteOutputWork(v->ownerObject);
    if (v->isWidgetOutput() && (v->symbol.flags & EVAL_SOURCE_SET)) {
      v->symbol.flags = (v->symbol.flags & ~EVAL_SOURCE_SET) | EVAL_SOURCE_SENT;
    }
    v->stampLow = timeLow;
    v->stampHigh = timeHigh;
  }
  flagReaders(v);
}

void RuntimeExpression::setCount(RuntimeExpression* v, int32_t n) {
  if (!v) return;
  if (n < 1) n = 1;
  if (n > v->capacity()) n = v->capacity();
  if (n < 1 || n == v->symbol.length) return;
  v->symbol.length = n;
  flagReaders(v);
}

namespace {

// The arrays moved to a new block of n elements (the first kept ones
// carried over); false when the budget refuses it (nothing changes).
bool MoveArrays(RuntimeExpression* v, int32_t n) {
  const int32_t old = v->capacity();
  const bool values = v->holdsValues();
  void* block = NewArrays(RuntimeOf(v->ownerObject), n, values);
  if (!block) return false;
  const int32_t kept = old < n ? old : n;
  const std::size_t size = ElementSize(values);
  char* newScript = static_cast<char*>(block);
  char* newOutput = newScript + size * std::size_t(n);
  if (v->scriptArray) {
    if (values) {
      Parser_Value* a = static_cast<Parser_Value*>(static_cast<void*>(newScript));
      Parser_Value* b = static_cast<Parser_Value*>(static_cast<void*>(newOutput));
      for (int32_t i = 0; i < kept; i++) {
        a[i].move(&v->scriptValues()[i]);
        b[i].move(&v->outputValues()[i]);
      }
    } else {
      std::memcpy(newScript, v->scriptArray, size * std::size_t(kept));
      std::memcpy(newOutput, v->outputArray, size * std::size_t(kept));
    }
  }
  FreeArrays(v);  // releases the surplus values
  v->scriptArray = newScript;
  v->outputArray = newOutput;
  v->symbol.values = newScript;
  v->symbol.storeLimit = n;
  return true;
}

int32_t ReserveSymbol(SYMBOL* symbol, int32_t count) {
  if (!symbol || symbol->ownerTag != SYMBOL_OWNER_EXPRESSION || !symbol->ownerRecord) return symbol ? symbol->storeLimit : 0;
  return RuntimeExpression::reserve(static_cast<RuntimeExpression*>(symbol->ownerRecord), count);
}

}  // namespace

void RuntimeExpression::allowGrowth(RuntimeExpression* v, int32_t most) {
  if (!v) return;
  if (most > VARIABLE_MAX_CAPACITY) most = VARIABLE_MAX_CAPACITY;
  v->growLimit = most > v->capacity() ? most : 0;
  v->symbol.onReserve = v->growLimit ? ReserveSymbol : nullptr;
}

int32_t RuntimeExpression::reserve(RuntimeExpression* v, int32_t count) {
  if (!v) return 0;
  const int32_t capacity = v->capacity();
  if (count <= capacity || v->growLimit <= capacity || !v->scriptArray) return capacity;
  int32_t n = capacity * 2 > count ? capacity * 2 : count;
  if (n > v->growLimit) n = v->growLimit;
  (void)MoveArrays(v, n);  // refused by the budget: the values that fit are kept
  return v->capacity();
}

int32_t RuntimeExpression::resize(RuntimeExpression* v, int32_t n, int32_t markIt) {
  if (!v) return 0;
  if (n < 1) n = 1;
  if (n > VARIABLE_MAX_CAPACITY) n = VARIABLE_MAX_CAPACITY;
  const int32_t old = v->capacity();
  if (n == old && v->scriptArray) return 1;
  if (!MoveArrays(v, n)) return 0;  // the old arrays and capacity stay
  // A set capacity is kept: the arrays no longer grow past it.
  v->growLimit = 0;
  v->symbol.onReserve = nullptr;
  if (v->symbol.length > n) v->symbol.length = n;
  if (v->outputCount > n) v->outputCount = n;
  markChanged(v, markIt ? 1 : 2, 0, 0);
  if (ControllerRuntime* runtime = RuntimeOf(v->ownerObject)) runtime->reportVariable(v, 0);
  return 1;
}

void RuntimeExpression::update(RuntimeExpression* v) {
  SYMBOL& s = v->symbol;
  uint32_t cleared = 0;  // evaluation bits this step took away
  bool changed = false;
  bool cut = false;
  if (s.code.status == PARSER_CODE_COMPILED && (s.flags & (EVAL_ALWAYS | EVAL_NEXT | EVAL_NEXT_WIDGET)) &&
      !(s.flags & EVAL_FUNCTION) && v->scriptArray) {
    ControllerRuntime* runtime = RuntimeOf(v->ownerObject);
    if (runtime) {
      const bool wasStopped = s.code.stopped();
      int32_t count = 0;
      const Parser_Value* result = Parser_Execute(&runtime->machine, &s.code, &count, nullptr, nullptr, 0);
      if (s.code.stopped() != wasStopped) runtime->reportVariable(v, 0);
      // Cut by the frame's bound (script/machine.h): the variable keeps its
      // values and is evaluated again in the next frame.
      cut = runtime->machine.outcome == PARSER_RUN_CUT;
      if (cut) count = 0;
      if (count > v->capacity()) {
        const int32_t capacity = reserve(v, count);
        if (count > capacity) count = capacity;
      }
      if (count < 0) count = 0;
      if (!cut) v->outputCount = count;
      if (!cut && count != s.length) changed = true;
      if (v->holdsValues()) {
        Parser_Value* out = v->outputValues();
        const Parser_Value* current = v->scriptValues();
        for (int32_t i = 0; i < count; i++) {
          if (current[i].type != result[i].type || current[i].compare(&result[i]) != 0) changed = true;
          out[i].assign(&result[i]);
        }
      } else {
        float* out = v->outputFloats();
        const float* current = v->scriptFloats();
        for (int32_t i = 0; i < count; i++) {
          const float f = result[i].toFloat();
          if (Parser_FloatBits(f) != Parser_FloatBits(current[i])) changed = true;
          out[i] = f;
        }
      }
      if (changed) markChanged(v, 1, 0, 0);
      if (s.code.owner) {
        cleared |= s.flags & EVAL_NEXT_WIDGET;
        s.flags &= ~EVAL_NEXT_WIDGET;
      }
    }
  }
  if (s.flags & EVAL_ASSIGNED) {
    s.flags &= ~EVAL_ASSIGNED;
    if (!changed) flagReaders(v);
  }
  if (changed && (s.flags & EVAL_SOURCE_SET) && (s.flags & (EVAL_NEXT_WIDGET | EVAL_ALWAYS))) {
    s.flags = (s.flags & ~EVAL_SOURCE_SET) | EVAL_SOURCE_SENT;
  }
  // (Written only when set: a record whose state stays is not dirtied.)
  if (s.flags & (EVAL_NEXT | EVAL_NEXT_WIDGET)) {
    cleared |= s.flags & EVAL_NEXT_WIDGET;
    s.flags &= ~(EVAL_NEXT | EVAL_NEXT_WIDGET);
  }
  if (cut) s.flags |= EVAL_NEXT_WIDGET;
  // The mark its inputs gave it is spent: their next store flags it again.
  if (cleared) Runtime_ReaderCleared(&s);
}

void RuntimeExpression::onAssign(SYMBOL* symbol, int32_t index, int32_t count) {
  if (!symbol || symbol->ownerTag != SYMBOL_OWNER_EXPRESSION || !symbol->ownerRecord) return;
  RuntimeExpression* v = static_cast<RuntimeExpression*>(symbol->ownerRecord);
  if (!v->scriptArray || count <= 0) return;
  const int32_t capacity = v->capacity();
  if (symbol->flags & SYMBOL_FIXEDLENGTH) {
    if (index < 0) index = 0;
    if (index >= symbol->length) return;
    if (count > symbol->length - index) count = symbol->length - index;
  } else if (index < 0) {
    index = 0;
    if (count > capacity) count = capacity;
    symbol->length = count;
  } else {
    if (index >= capacity) return;
    if (count > capacity - index) count = capacity - index;
    if (index + count > symbol->length) symbol->length = index + count;
  }
  v->outputCount = symbol->length;

  const bool clamp = v->isWidgetOutput() && !(v->flags & VARIABLE_UNBOUNDED);
  if (v->holdsValues()) {
    Parser_Value* in = v->scriptValues();
    Parser_Value* out = v->outputValues();
    for (int32_t i = index; i < index + count; i++) {
      if (clamp && in[i].type == PARSER_FLOAT) {
        float f = in[i].floatValue();
        in[i].setFloat(Math_Clamp01(f));
      }
      out[i].assign(&in[i]);
    }
  } else {
    float* in = v->scriptFloats();
    float* out = v->outputFloats();
    for (int32_t i = index; i < index + count; i++) {
      if (clamp) in[i] = Math_Clamp01(in[i]);
      out[i] = in[i];
    }
  }
  if (v->isWidgetOutput()) {
    if (v->ownerObject) v->ownerObject->objectFlags |= OBJECT_ASSIGNED;
    symbol->flags |= 0xA0;
  } else {
    symbol->flags |= EVAL_ASSIGNED;
    if (symbol->code.status != PARSER_CODE_COMPILED) symbol->flags |= 0x180;
  }
  Runtime_NoteFrameWork(v->ownerObject);
  markChanged(v, 1, 0, 0);
}

uint16_t* RuntimeExpression::midiHistory(RuntimeExpression* v, int32_t count) {
  if (!v) return nullptr;
  if (!v->midiLastSentBlock && count <= VARIABLE_INLINE_MIDI_VALUES) return v->midiLastSentInline;
  if (v->midiLastSentBlock && count <= v->midiLastSentCount) return v->midiLastSentBlock;
  if (count > VARIABLE_MAX_CAPACITY) return nullptr;
  const int32_t held = v->midiLastSentBlock ? v->midiLastSentCount : VARIABLE_INLINE_MIDI_VALUES;
  int32_t n = held * 2 > count ? held * 2 : count;
  if (n > VARIABLE_MAX_CAPACITY) n = VARIABLE_MAX_CAPACITY;
  auto* block = static_cast<uint16_t*>(Runtime_AllocRecord(RuntimeOf(v->ownerObject), sizeof(uint16_t) * std::size_t(n)));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(uint16_t) * std::size_t(n));
  std::memcpy(block, v->midiLastSentBlock ? v->midiLastSentBlock : v->midiLastSentInline,
              sizeof(uint16_t) * std::size_t(held));
  FreeMidiHistory(v);
  v->midiLastSentBlock = block;
  v->midiLastSentCount = n;
  return block;
}

void RuntimeExpression::destroy(RuntimeExpression* v) {
  if (!v) return;
  const bool declared = v->scriptArray || v->isLinked() || v->symbol.owner;
  ControllerRuntime* runtime = RuntimeOf(v->ownerObject);
  (void)Runtime_RegisterMidiInput(runtime, &v->midi, 0);  // removal only: 0 by design
  OscAddress_Remove(&v->oscAddress);
  FreeArrays(v);
  FreeMidiHistory(v);
  v->unlink();
  if (declared && runtime) runtime->reportVariable(v, 1);
  v->symbol.detach();
  v->symbol.length = v->symbol.storeLimit = 0;
}
