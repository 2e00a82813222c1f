// The script machine: execution, calls, limits and the control instructions.
#include "script/machine.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstring>

#include "script/compile_state.h"
#include "script/dispatch.h"
#include "script/slots.h"

// ---------------------------------------------------------------------------
// Construction.

Parser_Machine::Parser_Machine() : compile(new Parser_CompileState) {
  for (Parser_Value& v : values) v.init();
  for (Parser_Value& v : regionRegisters) v.init();
  itemBase = items;
}

Parser_Machine::~Parser_Machine() {
  deleteGlobalSymbols();
  for (Parser_Value& v : values) v.release();
  delete compile;
  compile = nullptr;
}

void Parser_Machine::deleteGlobalSymbols() {
  // Every symbol goes: one batch, so the tree is not rebalanced after each.
  KeyedBatch batch;
  while (SYMBOL* s = globalScope.symbols.first) {
    if (s->heapOwned) {
      delete s;
    } else {
      s->detach();  // a symbol its caller owns: detached, not freed
    }
  }
}

// ---------------------------------------------------------------------------
// Error text.

void Parser_SetError(Parser_Machine* machine, const char* format, ...) {
  if (!machine) return;
  if (!format) {
    Parser_ClearError(machine);
    return;
  }
  char buffer[PARSER_ERROR_SIZE];
  va_list args;
  va_start(args, format);
  String_FormatV(buffer, sizeof buffer, format, args);
  va_end(args);
  machine->errorText.set(buffer);
}

void Parser_ClearError(Parser_Machine* machine) {
  if (!machine) return;
  machine->errorText.clear();
  machine->errorPosition = 0;
}

const char* Parser_GetError(const Parser_Machine* machine) { return machine ? machine->errorText.c_str() : ""; }

// ---------------------------------------------------------------------------
// Stack helpers.

namespace {

inline int32_t AbsoluteItems(const Parser_Machine* m) { return int32_t(m->itemBase - m->items) + m->itemCount; }

}  // namespace

void Parser_Abort(Parser_Machine* machine) {
  if (!machine->aborted) machine->abortBudget = machine->budget;
  machine->aborted = 1;
  machine->budget = 0;
}

Parser_Value* Parser_PushValuesSlow(Parser_Machine* m, int32_t count) {
  if (count < 1) count = 1;
  if (count > PARSER_MAX_LIST) count = PARSER_MAX_LIST;
  if (AbsoluteItems(m) >= PARSER_ITEM_CAPACITY || m->valueTop + count > PARSER_VALUE_CAPACITY) {
    Parser_Abort(m);
    return nullptr;
  }
  Parser_Item& item = m->itemBase[m->itemCount++];
  item.last = count - 1;
  item.first = m->valueTop;
  Parser_Value* v = &m->values[m->valueTop];
  m->valueTop += count;
  return v;
}

void Parser_PushInt(Parser_Machine* m, int32_t value) {
  if (Parser_Value* v = Parser_PushValues(m, 1)) v->setInt(value);
}

bool Parser_PushRecordSlow(Parser_Machine* m, Parser_Item record) {
  if (AbsoluteItems(m) >= PARSER_ITEM_CAPACITY || record.first < 0 || record.last < 0 ||
      record.first + record.last >= PARSER_VALUE_CAPACITY) {
    Parser_Abort(m);
    return false;
  }
  m->itemBase[m->itemCount++] = record;
  return true;
}

Parser_Word Parser_FloatWord(float f) { return Parser_Word(Parser_FloatBits(f)); }

// ---------------------------------------------------------------------------
// The dispatch loop.
//
// Every code word holds a handler pointer. The loop maps the pointer to a
// small opcode through a collision-free hash table, and runs the common
// cases of the hottest instructions inline (one-value pushes and copies,
// scalar operators, scalar stores into locals, jumps and marks) on stack
// counters kept in registers. Anything else, and every case whose checks do
// not pass at once, calls the handler itself on the synchronised machine, so
// limits, aborts and results are exactly those of the handlers.

namespace {

inline bool IsScalar(const Parser_Value* v) { return v->type < PARSER_STRING; }
// A number never has a custom type (custom values carry ids from 4 up, see
// Parser_IsCustomTypeId), so the type alone tells a plain number; debug
// builds check it.
inline bool NumberHasNoCustom(const Parser_Value* v) {
  return !(v->type == PARSER_INT || v->type == PARSER_FLOAT) || !v->custom;
}
inline bool IsPlainNumber(const Parser_Value* v) {
  assert(NumberHasNoCustom(v));
  return v->type == PARSER_INT || v->type == PARSER_FLOAT;
}
inline bool ArePlainInts(const Parser_Value* a, const Parser_Value* b) {
  assert(NumberHasNoCustom(a) && NumberHasNoCustom(b));
  return a->type == PARSER_INT && b->type == PARSER_INT;
}

// The index operand of a store means the whole variable (its first value
// converts to a negative integer). The compiler's whole-variable index is
// the float -1, tested first.
[[gnu::always_inline]] inline bool IsWholeIndex(const Parser_Value* index) {
  if (index->type == PARSER_FLOAT && index->payload == Parser_FloatBits(-1.0f)) return true;
  return index->toInt() < 0;
}

// Parser_Value::move, with numbers moved in place.
inline void MoveValue(Parser_Value* d, Parser_Value* s) {
  if (IsScalar(d) && IsScalar(s)) {
    d->type = s->type;
    d->payload = s->payload;
    s->init();
    return;
  }
  d->move(s);
}

// An item as one 8-byte store, so the next instruction's 8-byte read of it is
// forwarded from the store.
inline void StoreItem(Parser_Item* slot, int32_t last, intptr_t first) {
  Parser_Item item{last, int32_t(first)};
  std::memcpy(slot, &item, sizeof item);
}

// Two one-value integer operands given as their payloads (the logical
// operators test the whole payload for truth): the result into d, false
// for the operators left to the handler.
[[gnu::always_inline]] inline bool IntBinaryPayloads(int32_t code, uintptr_t lp, uintptr_t rp,
                                                     Parser_Value* d) {
  const int32_t x = int32_t(uint32_t(lp)), y = int32_t(uint32_t(rp));
  uint32_t r;
  switch (code) {
    case OP_ADD: r = uint32_t(x) + uint32_t(y); break;
    case OP_SUB: r = uint32_t(x) - uint32_t(y); break;
    case OP_MUL: r = uint32_t(x) * uint32_t(y); break;
    case OP_MOD: r = (y == 0 || y == -1) ? 0u : uint32_t(x % y); break;
    case OP_EQ: r = x == y; break;
    case OP_NE: r = x != y; break;
    case OP_GE: r = x >= y; break;
    case OP_GT: r = x > y; break;
    case OP_LE: r = x <= y; break;
    case OP_LT: r = x < y; break;
    case OP_LAND: r = lp != 0 && rp != 0; break;
    case OP_LOR: r = lp != 0 || rp != 0; break;
    case OP_SHL: r = uint32_t(x) << (y & 31); break;
    case OP_SHR: r = uint32_t(x >> (y & 31)); break;
    case OP_BOR: r = uint32_t(x | y); break;
    case OP_BXOR: r = uint32_t(x ^ y); break;
    case OP_BAND: r = uint32_t(x & y); break;
    case OP_DIV:
      d->type = PARSER_FLOAT;
      d->payload = Parser_FloatBits(float(x) / float(y));
      return true;
    default: return false;
  }
  d->payload = r;
  return true;
}

// Two one-value integer operands: the result into d, false for the
// operators left to the handler.
inline bool IntBinary(int32_t code, Parser_Value* d, const Parser_Value* s) {
  return IntBinaryPayloads(code, d->payload, s->payload, d);
}

// Two one-value numbers, at least one a float: false for the operators left
// to the handler.
inline bool FloatBinary(int32_t code, float x, float y, Parser_Value* d) {
  float f;
  switch (code) {
    case OP_ADD: f = x + y; break;
    case OP_SUB: f = x - y; break;
    case OP_MUL: f = x * y; break;
    case OP_DIV: f = x / y; break;
    case OP_EQ: d->type = PARSER_INT; d->payload = x == y; return true;
    case OP_NE: d->type = PARSER_INT; d->payload = !(x == y); return true;
    case OP_GE: d->type = PARSER_INT; d->payload = x >= y; return true;
    case OP_GT: d->type = PARSER_INT; d->payload = x > y; return true;
    case OP_LE: d->type = PARSER_INT; d->payload = x <= y; return true;
    case OP_LT: d->type = PARSER_INT; d->payload = x < y; return true;
    default: return false;
  }
  d->type = PARSER_FLOAT;
  d->payload = Parser_FloatBits(f);
  return true;
}

// The operator on two one-value operands the steps before it just pushed,
// given as the types and payloads they pushed (so they need no reloading):
// the same as IntBinary / FloatBinary on the pushed values. The result goes
// into d (the left operand's value); its payload also into *result.
[[gnu::always_inline]] inline bool PushedBinary(int32_t code, int32_t lt, uintptr_t lp, int32_t rt, uintptr_t rp,
                                                Parser_Value* d, uintptr_t* result) {
  if (lt == PARSER_INT && rt == PARSER_INT) [[likely]] {
    if (!IntBinaryPayloads(code, lp, rp, d)) return false;
    *result = d->payload;
    return true;
  }
  if ((lt != PARSER_INT && lt != PARSER_FLOAT) || (rt != PARSER_INT && rt != PARSER_FLOAT)) return false;
  const float x = lt == PARSER_FLOAT ? Parser_BitsFloat(uint32_t(lp)) : float(int32_t(uint32_t(lp)));
  const float y = rt == PARSER_FLOAT ? Parser_BitsFloat(uint32_t(rp)) : float(int32_t(uint32_t(rp)));
  if (!FloatBinary(code, x, y, d)) return false;
  *result = d->payload;
  return true;
}

// An operator of a loop program on two registers into a third (never one
// of them): integers and floats as the fused cases compute them, anything
// else through the binary evaluator on a copy of the left value, which is
// what the instruction does to the value it pushed.
[[gnu::noinline]] void RegisterBinary(int32_t code, const Parser_Value* a, const Parser_Value* b, Parser_Value* d) {
  if (a->type == PARSER_INT && b->type == PARSER_INT) {
    d->type = PARSER_INT;
    if (IntBinaryPayloads(code, a->payload, b->payload, d)) return;
  } else if (IsPlainNumber(a) && IsPlainNumber(b) && FloatBinary(code, a->toFloat(), b->toFloat(), d)) {
    return;
  }
  Parser_Value t;
  t.init();
  t.type = a->type;
  t.payload = a->payload;
  Parser_BinaryOp(&t, code, b, false);
  d->type = t.type;
  d->payload = t.payload;
}

[[gnu::noinline]] void RegisterUnary(int32_t code, const Parser_Value* a, Parser_Value* d) {
  Parser_Value t;
  t.init();
  t.type = a->type;
  t.payload = a->payload;
  Parser_UnaryOp(&t, code);
  d->type = t.type;
  d->payload = t.payload;
}

// Binary operator codes of the store operators up to STORE_SUB.
constexpr int32_t kStoreBinaryCodes[STORE_SUB + 1] = {-1, OP_MUL, OP_DIV, OP_MOD, OP_ADD, OP_SUB};

#define ORVEX_CODES(X)                                                                                 \
  X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) \
  X(18) X(19) X(20) X(21) X(22)

// The dispatch loops are never inlined or cloned: the labels they hand out
// are addresses inside their one copy.
#if defined(__GNUC__) && !defined(__clang__)
#define ORVEX_ONE_COPY __attribute__((noinline, noclone))
#else
#define ORVEX_ONE_COPY __attribute__((noinline))
#endif

// The registers of the running activation, as RunBlock hands them to
// RunSlots and takes them back.
struct LoopRegisters {
  Parser_Item* base;
  intptr_t count;
  intptr_t top;
  int32_t budget;
  int32_t itemLimit;
  int32_t entryActivations;  // the activation records below belong to loops further out
  const Parser_Word* ip;
  const Parser_Word* block;
  intptr_t decodedOffset;
  const SlotOp* resume;  // the operation to go on with (top: its frame), or null to enter at the block's start
};

// How RunSlots left: RunBlock goes on with the instruction at ip (its own
// case, or its handler), ends the activation (its result is its last
// item), or aborts.
enum SlotsExit : int32_t { SLOTS_DISPATCH = 0, SLOTS_HANDLER = 1, SLOTS_DONE = 2, SLOTS_ABORT = 3 };

// A call from slot operation sop of program sp (the caller's items at
// base, its frame at value slot vb) into callee: its arguments become the
// items above the caller's (one-value records of the caller's slots, or
// its parameters' records), the caller's state goes into an activation
// record, and the machine enters the callee's marks, scope and parameters.
[[gnu::always_inline]] inline void EnterFromSlots(Parser_Machine* m, const SlotProgram* sp, const SlotOp* sop,
                                                  Parser_Item* base, intptr_t vb, SYMBOL* callee) {
  Parser_Item* const calleeBase = base + sop->a;
  const int32_t* const argv = reinterpret_cast<const int32_t*>(sop->payload);
  const int32_t argc = sop->x & 0xFF;
  for (int32_t i = 0; i < argc; i++) {
    const int32_t v = argv[i];
    if (v >= 0) {
      StoreItem(&calleeBase[i], 0, vb + v);
    } else {
      calleeBase[i] = base[-v - 1];
    }
  }
  assert(m->activationCount < PARSER_MAX_CALL_DEPTH);
  Parser_Activation& a = m->activations[m->activationCount++];
  a.resume = sop + 1;
  a.program = sp;
  a.frame = vb;
  a.code = &callee->code;
  a.scope = m->currentScope;
  a.count = sop->a;
  a.top = int32_t(vb + sop->b);
  a.markCount = sop->x >> 8;
  a.paramCount = m->paramCount;
  m->markBase += sop->x >> 8;
  m->markCount = 0;
  m->currentScope = callee->owner ? callee->owner->scope : nullptr;
  m->paramCount = argc;
  m->callDepth++;
  callee->code.active++;
}

// Runs blocks as slot programs (script/slots.h), calls of blocks that have
// one included, from the start of the block at r->ip or from the
// operation r->resume, until an activation leaves its program: the
// registers then say where RunBlock goes on. A loop of its own, so that
// its few registers stay in registers. Called with a null machine it only
// hands out its label table.
ORVEX_ONE_COPY int32_t RunSlots(Parser_Machine* m, LoopRegisters* r, const void* const** labels) {
#define ORVEX_LABEL(prefix, code) &&prefix##code,
  static const void* const kLabels[SOP_LABEL_COUNT] = {
      &&sop_const, &&sop_copy, &&sop_copyparam,
#define ORVEX_L(code) ORVEX_LABEL(sop_binary_, code)
      ORVEX_CODES(ORVEX_L)
#undef ORVEX_L
      &&sop_unary, &&sop_store, &&sop_declare, &&sop_nop, &&sop_jump, &&sop_jumpfalse, &&sop_jumptrue,
      &&sop_call, &&sop_return, &&sop_end,
  };
#undef ORVEX_LABEL
  static_assert(int(SOP_UNARY) == int(SOP_BINARY) + int(OP_BINARY_COUNT), "one label per slot operator");
  static_assert(int(SOP_END) + 1 == int(SOP_LABEL_COUNT), "one label per slot program operation");
  if (!m) {
    *labels = kLabels;
    return 0;
  }
#define VALUES (m->values)
  Parser_Item* base = r->base;
  int32_t budget = r->budget;
  int32_t itemLimit = r->itemLimit;
  const int32_t entryActivations = r->entryActivations;
  const SlotProgram* sp = *reinterpret_cast<const SlotProgram* const*>(reinterpret_cast<const char*>(r->block) +
                                                                       r->decodedOffset + sizeof(void*));
  intptr_t vb = r->top;
  const SlotOp* sop = r->resume;
  // Where the activation goes on when it leaves.
  intptr_t count = 0, top = 0;
  const Parser_Word* ip = nullptr;
  const Parser_Word* exitBlock = nullptr;
  intptr_t exitOffset = 0;
  int32_t exitCode = SLOTS_DISPATCH;
  if (!sop) {
    // The block's start: the program runs when the activation has the
    // parameters it was planned for and its stacks last for every
    // operation (the budget lasts for the first).
    if (r->count != sp->params || sp->itemSpan >= itemLimit || vb + sp->valueSpan >= PARSER_MAX_VALUES ||
        budget <= 0) {
      return SLOTS_HANDLER;
    }
    // Everything the program writes lies below the high-water mark.
    if (vb + sp->valueSpan > m->highWater) m->highWater = int32_t(vb + sp->valueSpan);
    sop = sp->ops;
  }
  char* frame = reinterpret_cast<char*>(&VALUES[vb]);
  goto* sop->label;

#include "script/machine_slots.inc"

slot_exit:
  r->base = base;
  r->count = count;
  r->top = top;
  r->budget = budget;
  r->itemLimit = itemLimit;
  r->ip = ip;
  r->block = exitBlock;
  r->decodedOffset = exitOffset;
  m->itemBase = base;
  return exitCode;
#undef VALUES
}

// Runs a block as the current activation until it returns, ends or aborts.
// True when the run was aborted (a limit, the budget, or a handler's abort).
// Called with a null machine it only hands out its label table (for
// Parser_DecodeBlock).
//
// Threaded with computed gotos through the block's decoded labels: every
// case ends with its own dispatch. Between instructions the run keeps the
// invariant of the limits (values below PARSER_MAX_VALUES, items below the
// item limit, budget above 0): an inline case first checks that its pushes
// keep it, and only has to count its step. The high-water mark is brought
// up to date lazily (before the value top can fall, before a handler call
// and at the end), which gives the same marks as after every instruction.
// Never inlined or cloned: the decoded labels are addresses inside this one
// copy of the function.
ORVEX_ONE_COPY bool RunBlock(Parser_Machine* m, const Parser_Word* block, const void* const* decoded,
                             const void* const** labels) {
#define ORVEX_LABEL(prefix, code) &&prefix##code,
  static const void* const kLabels[DISPATCH_LABEL_COUNT] = {
      &&call, &&op_return, &&op_pushvalues, &&op_pushfloats, &&op_copyitems, &&op_storelocal, &&op_jump,
      &&op_jumpfalse, &&op_jumptrue, &&op_pushmark, &&op_resettomark, &&op_popmark, &&op_end, &&op_jumpreset,
      &&op_run,
#define ORVEX_L(code) ORVEX_LABEL(binary_, code)
      ORVEX_CODES(ORVEX_L)
#undef ORVEX_L
      &&fuse_fps,
#define ORVEX_L(code) ORVEX_LABEL(fuse_cpbj_, code)
      ORVEX_CODES(ORVEX_L)
#undef ORVEX_L
#define ORVEX_L(code) ORVEX_LABEL(fuse_cpb_, code)
      ORVEX_CODES(ORVEX_L)
#undef ORVEX_L
#define ORVEX_L(code) ORVEX_LABEL(fuse_pb_, code)
      ORVEX_CODES(ORVEX_L)
#undef ORVEX_L
#define ORVEX_L(code) ORVEX_LABEL(fuse_bs_, code)
      ORVEX_CODES(ORVEX_L)
#undef ORVEX_L
#define ORVEX_L(code) ORVEX_LABEL(fuse_fcpb_, code)
      ORVEX_CODES(ORVEX_L)
#undef ORVEX_L
      &&region_enter,
#define ORVEX_L(code) ORVEX_LABEL(rop_binary_, code)
      ORVEX_CODES(ORVEX_L)
#undef ORVEX_L
      &&rop_unary, &&rop_jumpfalse, &&rop_jumptrue, &&rop_loopfalse, &&rop_looptrue, &&rop_loop,
      &&slot_enter,
  };
#undef ORVEX_LABEL
  static_assert(int(DOP_BINARY) + int(OP_BINARY_COUNT) == int(DOP_COUNT), "one label per operation");
  static_assert(int(ROP_LOOP) + 1 == int(SLOT_ENTER), "one label per loop program operation");
  static_assert(int(SLOT_ENTER) + 1 == int(DISPATCH_LABEL_COUNT), "one label per case");
  if (!m) {
    *labels = kLabels;
    return false;
  }

  // Few live variables, so the counters stay in registers: the operand
  // count and words are read from ip where a case needs them, the decoded
  // label of ip lies decodedOffset bytes on, the item base never changes
  // while the activation runs (a handler that moves it puts it back).
  //
  // A call of a function symbol that the loop can run itself does not
  // leave it: the caller's registers go into an activation record
  // (m->activations) and the loop goes on in the callee's block with the
  // callee's base, decoded table and item limit; when the callee ends (or
  // aborts) the record gives the caller back. Everything else about a
  // call is what Activate does.
  Parser_Item* base = m->itemBase;
  intptr_t decodedOffset = reinterpret_cast<const char*>(decoded) - reinterpret_cast<const char*>(block);
  int32_t itemLimit = PARSER_MAX_ITEMS - int32_t(base - m->items);
  // The activation records below this level belong to the loops this one
  // runs inside.
  const int32_t entryActivations = m->activationCount;
  intptr_t count = m->itemCount;  // pointer-sized: used as indices
  intptr_t top = m->valueTop;
  int32_t budget = m->budget;
  const Parser_Word* ip = block;
  // The block of the running activation (a loop program's exits are
  // offsets into it).
  const Parser_Word* blockStart = block;
  // What the steps of a fused case pushed (the operands of its operator)
  // and the operator's result payload.
  int32_t leftType = 0, rightType = 0, scratchType = 0;
  uintptr_t leftPayload = 0, rightPayload = 0, scratchPayload = 0, resultPayload = 0;
  // A loop running as a register program: the program, its next operation,
  // the value top at the loop's mark, the way out taken, and whether a
  // whole pass has run.
  const RegionProgram* rp = nullptr;
  const RegionOp* rop = nullptr;
  intptr_t rTop = 0;
  int32_t rExit = 0;
  bool rLooped = false;
  Parser_Value* const R = m->regionRegisters;
  // What RunSlots takes and gives back.
  LoopRegisters slots;
#define N int32_t(ip[1] & PARSER_N_MASK)
#define OPERANDS (ip + 2)
#define VALUES (m->values)

  // Decodes the instruction at ip and jumps to its case.
#define ORVEX_DISPATCH() \
  goto* *reinterpret_cast<const void* const*>(reinterpret_cast<const char*>(ip) + decodedOffset)
  // The step of an inline case (which kept the value and item limits), then
  // the next instruction.
#define ORVEX_NEXT(advance)                \
  do {                                     \
    if (--budget <= 0) [[unlikely]]        \
      goto abort;                          \
    ip += (advance);                       \
    ORVEX_DISPATCH();                      \
  } while (0)
  // Room to push one item (of one value when values is 1) and still keep
  // the limits.
#define ORVEX_ROOM(pushed) (count + 1 < itemLimit && top + (pushed) < PARSER_MAX_VALUES)
  // Room for steps leading instructions of a fused case (each pushes at
  // most one item of one value).
#define ORVEX_FUSED_ROOM(steps) (budget > (steps) && count + (steps) < itemLimit && top + (steps) < PARSER_MAX_VALUES)

  // The fast cases, each jumping to fail with nothing changed when it does
  // not apply. w: the instruction's operand words.
#define ORVEX_STEP_PUSHVALUES(w, fail)                                    \
  {                                                                       \
    const Parser_Value* s_ = reinterpret_cast<const Parser_Value*>(w);    \
    Parser_Value* d_ = &VALUES[top];                                      \
    if (!IsScalar(s_) || !IsScalar(d_)) goto fail;                        \
    d_->type = s_->type;                                                  \
    d_->payload = s_->payload;                                            \
    StoreItem(&base[count++], 0, top++);                                  \
  }
  // A push whose constant the decoder found scalar.
#define ORVEX_STEP_PUSHCONST(w, fail) ORVEX_STEP_PUSHCONST_TO(w, fail, scratchType, scratchPayload)
#define ORVEX_STEP_PUSHCONST_TO(w, fail, T, P)                            \
  {                                                                       \
    const Parser_Value* s_ = reinterpret_cast<const Parser_Value*>(w);    \
    Parser_Value* d_ = &VALUES[top];                                      \
    if (!IsScalar(d_)) goto fail;                                         \
    d_->type = T = s_->type;                                              \
    d_->payload = P = s_->payload;                                        \
    StoreItem(&base[count++], 0, top++);                                  \
  }
#define ORVEX_STEP_PUSHFLOATS(w, fail)                                    \
  {                                                                       \
    Parser_Value* d_ = &VALUES[top];                                      \
    if (!IsScalar(d_)) goto fail;                                         \
    d_->type = PARSER_FLOAT;                                              \
    d_->payload = uint32_t((w)[0]);                                       \
    StoreItem(&base[count++], 0, top++);                                  \
  }
#define ORVEX_STEP_COPYITEMS(w, fail) ORVEX_STEP_COPYITEMS_TO(w, fail, scratchType, scratchPayload)
#define ORVEX_STEP_COPYITEMS_TO(w, fail, T, P)                            \
  {                                                                       \
    if ((w)[0] >= Parser_Word(count)) goto fail;                          \
    const Parser_Item src_ = base[(w)[0]];                                \
    if (src_.last != 0) goto fail;                                        \
    const Parser_Value* s_ = &VALUES[src_.first];                         \
    Parser_Value* d_ = &VALUES[top];                                      \
    if (!IsScalar(s_) || !IsScalar(d_)) goto fail;                        \
    d_->type = T = s_->type;                                              \
    d_->payload = P = s_->payload;                                        \
    StoreItem(&base[count++], 0, top++);                                  \
  }
  // One-value operands of two plain numbers; the result is written into the
  // left value, whose item is pushed again.
#define ORVEX_STEP_BINARY(code, w, fail)                                                    \
  {                                                                                         \
    if ((w)[0] >= Parser_Word(count) || (w)[1] >= Parser_Word(count)) goto fail;           \
    const Parser_Item a_ = base[(w)[0]];                                                    \
    const Parser_Item b_ = base[(w)[1]];                                                    \
    if ((a_.last | b_.last) != 0 || a_.first < 0 || a_.first >= PARSER_VALUE_CAPACITY)     \
      goto fail;                                                                            \
    Parser_Value* d_ = &VALUES[a_.first];                                                   \
    const Parser_Value* s_ = &VALUES[b_.first];                                             \
    if (ArePlainInts(d_, s_)) [[likely]] {                                                  \
      if (!IntBinary(code, d_, s_)) goto fail;                                              \
    } else if (IsPlainNumber(d_) && IsPlainNumber(s_)) {                                    \
      if (!FloatBinary(code, d_->toFloat(), s_->toFloat(), d_)) goto fail;                  \
    } else {                                                                                \
      goto fail;                                                                            \
    }                                                                                       \
    StoreItem(&base[count++], 0, a_.first);                                                 \
  }
  // One value into a one-value local, the whole variable, an operator up to
  // "-=" (opDecoded: the decoder checked the operator).
#define ORVEX_STEP_STORELOCAL(w, fail, opDecoded)                                                       \
  {                                                                                                     \
    if ((w)[0] >= Parser_Word(count) || (w)[1] >= Parser_Word(count) || (w)[2] >= Parser_Word(count) || \
        (!(opDecoded) && (w)[3] > Parser_Word(STORE_SUB)))                                              \
      goto fail;                                                                                        \
    const Parser_Item local_ = base[(w)[0]];                                                            \
    const Parser_Item source_ = base[(w)[2]];                                                           \
    if ((local_.last | source_.last) != 0 || local_.first == source_.first || local_.first < 0 ||       \
        local_.first >= PARSER_VALUE_CAPACITY || !IsWholeIndex(&VALUES[base[(w)[1]].first]))            \
      goto fail;                                                                                        \
    Parser_Value* d_ = &VALUES[local_.first];                                                           \
    const Parser_Value* s_ = &VALUES[source_.first];                                                    \
    if (!IsScalar(d_) || !IsScalar(s_)) goto fail;                                                      \
    const int32_t op_ = int32_t((w)[3]);                                                                \
    if (op_ == STORE_ASSIGN) {                                                                          \
      d_->type = s_->type;                                                                              \
      d_->payload = s_->payload;                                                                        \
    } else if (d_->type == PARSER_INT && s_->type == PARSER_INT && (op_ == STORE_ADD || op_ == STORE_SUB)) { \
      const uint32_t x_ = uint32_t(d_->payload), y_ = uint32_t(s_->payload);                            \
      d_->payload = op_ == STORE_ADD ? uint32_t(x_ + y_) : uint32_t(x_ - y_);                           \
    } else {                                                                                            \
      Parser_BinaryOp(d_, kStoreBinaryCodes[op_], s_, false);                                           \
    }                                                                                                   \
    StoreItem(&base[count++], 0, local_.first);                                                         \
  }
  // An operator on the two one-value items the steps before it pushed (so
  // their records need no reading, and their types and payloads are still
  // at hand in leftType/leftPayload, rightType/rightPayload): the same as
  // ORVEX_STEP_BINARY. The decoder made sure the second operand follows the
  // first; the case checked before its first step that the first operand
  // is the item its copy pushes (the next item then).
#define ORVEX_STEP_BINARY_PUSHED(code, w, fail)                                             \
  {                                                                                         \
    if (!PushedBinary(code, leftType, leftPayload, rightType, rightPayload, &VALUES[top - 2], \
                      &resultPayload))                                                      \
      goto fail;                                                                            \
    StoreItem(&base[count++], 0, top - 2);                                                  \
  }
  // ORVEX_STEP_BINARY whose right operand is the one-value item the step
  // before it pushed (w[1] is the last item): its type and payload are in
  // rightType/rightPayload.
#define ORVEX_STEP_BINARY_ONPUSHED(code, w, fail)                                           \
  {                                                                                         \
    if ((w)[0] >= Parser_Word(count)) goto fail;                                            \
    const Parser_Item a_ = base[(w)[0]];                                                    \
    if (a_.last != 0 || a_.first < 0 || a_.first >= PARSER_VALUE_CAPACITY) goto fail;      \
    Parser_Value* d_ = &VALUES[a_.first];                                                   \
    if (!PushedBinary(code, d_->type, d_->payload, rightType, rightPayload, d_, &resultPayload)) \
      goto fail;                                                                            \
    StoreItem(&base[count++], 0, a_.first);                                                 \
  }
  // The end of a fused case: its steps counted, the next instruction.
#define ORVEX_FUSED_DONE(steps, words) \
  do {                                 \
    budget -= (steps);                 \
    ip += (words);                     \
    ORVEX_DISPATCH();                  \
  } while (0)
  // Goes on at the instruction `offset` words on, done steps counted, with
  // its own case.
#define ORVEX_CONTINUE_AT(offset, steps, label) \
  do {                                          \
    budget -= (steps);                          \
    ip += (offset);                             \
    goto label;                                 \
  } while (0)

  // The first instruction runs through its handler, which establishes the
  // invariant of the limits, unless the block runs as a slot program (whose
  // entry checks the limits for all of it).
  if (*decoded == &&slot_enter) goto slot_enter;
  goto call;

op_pushvalues:
  if (N != 3 || !ORVEX_ROOM(1)) goto call;
  ORVEX_STEP_PUSHVALUES(OPERANDS, call)
  ORVEX_NEXT(5);
op_pushfloats:
  if (N != 1 || !ORVEX_ROOM(1)) goto call;
  ORVEX_STEP_PUSHFLOATS(OPERANDS, call)
  ORVEX_NEXT(3);
op_copyitems:
  if (N != 1 || !ORVEX_ROOM(1)) goto call;
  ORVEX_STEP_COPYITEMS(OPERANDS, call)
  ORVEX_NEXT(3);

#define ORVEX_BINARY_CASE(code)                  \
  binary_##code:                                 \
  if (N < 2 || !ORVEX_ROOM(0)) goto call;        \
  ORVEX_STEP_BINARY(code, OPERANDS, call)        \
  ORVEX_NEXT(2 + N);
  ORVEX_CODES(ORVEX_BINARY_CASE)
#undef ORVEX_BINARY_CASE

op_storelocal:
  if (N < 4 || !ORVEX_ROOM(0)) goto call;
  ORVEX_STEP_STORELOCAL(OPERANDS, call, false)
  ORVEX_NEXT(2 + N);

  // The fused cases.
#include "script/machine_fused.inc"
  // Loops as register programs.
#include "script/machine_region.inc"
slot_enter:
  // The block's first instruction, when the block runs as a slot program
  // (RunSlots checks that it can run it).
  slots = {base, count, top, budget, itemLimit, entryActivations, ip, blockStart, decodedOffset, nullptr};
  goto slots_run;
slots_run: {
  const int32_t exit = RunSlots(m, &slots, nullptr);
  base = slots.base;
  count = slots.count;
  top = slots.top;
  budget = slots.budget;
  itemLimit = slots.itemLimit;
  ip = slots.ip;
  blockStart = slots.block;
  decodedOffset = slots.decodedOffset;
  if (exit == SLOTS_DISPATCH) ORVEX_DISPATCH();
  if (exit == SLOTS_HANDLER) goto call;
  if (exit == SLOTS_DONE) goto done;
  goto abort;
}

op_jump:
  if (N < 1) goto call;
  ORVEX_NEXT(2 + N + int32_t(intptr_t(OPERANDS[0])));
op_jumpfalse: {
  if (N < 2 || OPERANDS[0] >= Parser_Word(count)) goto call;
  const Parser_Item item = base[OPERANDS[0]];
  const Parser_Value* v = &VALUES[item.first];
  bool all = true;
  for (int32_t i = 0; i <= item.last; i++) {
    if (Parser_IsTrue(&v[i])) {
      all = false;
      break;
    }
  }
  ORVEX_NEXT(2 + N + (all ? int32_t(intptr_t(OPERANDS[1])) : 0));
}
op_jumptrue: {
  if (N < 2 || OPERANDS[0] >= Parser_Word(count)) goto call;
  const Parser_Item item = base[OPERANDS[0]];
  const Parser_Value* v = &VALUES[item.first];
  bool all = true;
  for (int32_t i = 0; i <= item.last; i++) {
    if (!Parser_IsTrue(&v[i])) {
      all = false;
      break;
    }
  }
  ORVEX_NEXT(2 + N + (all ? int32_t(intptr_t(OPERANDS[1])) : 0));
}
op_pushmark: {
  if (m->markCount >= PARSER_MAX_MARKS) goto call;
  Parser_Mark& mark = m->markBase[m->markCount++];
  mark.itemCount = count;
  mark.valueTop = top;
  ORVEX_NEXT(2 + N);
}
op_jumpreset:
  // A jump (one operand) whose target is a reset-to-mark: its step, then
  // the reset's case without a dispatch.
  if (--budget <= 0) [[unlikely]]
    goto abort;
  ip += 3 + int32_t(intptr_t(OPERANDS[0]));
  goto op_resettomark;
op_resettomark: {
  const int32_t marks = m->markCount;
  if (marks <= 0) goto call;
  const Parser_Mark& mark = m->markBase[marks - 1];
  if (top > m->highWater) m->highWater = top;
  count = mark.itemCount;
  top = mark.valueTop;
  // Marks are only set between instructions of this activation, where the
  // value and item limits hold, so only the budget needs a test.
  if (--budget <= 0) goto abort;
  ip += 2 + N;
  ORVEX_DISPATCH();
}
op_popmark: {
  const int32_t marks = m->markCount;
  if (marks <= 0) goto call;
  const Parser_Mark& mark = m->markBase[marks - 1];
  if (top > m->highWater) m->highWater = top;
  count = mark.itemCount;
  top = mark.valueTop;
  m->markCount = marks - 1;
  if (--budget <= 0) goto abort;  // the limits hold as for a reset
  ip += 2 + N;
  ORVEX_DISPATCH();
}
op_return:
  budget--;
  goto done;
op_end:
  goto done;

op_run: {
  // A call of a function symbol (the decoder saw its call site and at most
  // PARSER_MAX_PARAMETERS argument items): the cases Activate would refuse
  // go through Parser_Run. The call depth bounds the activation records
  // and the marks; the callee's items stay below the item limit when its
  // arguments do (its base is the caller's base plus the caller's items).
  const CallSiteList* const sites = reinterpret_cast<const CallSite*>(OPERANDS)->owner;
  if (!sites) goto call;
  SYMBOL* const callee = sites->self;
  Parser_Code* const code = &callee->code;
  const Parser_Word* const calleeBlock = code->code;
  const intptr_t argc = N - PARSER_CALLSITE_WORDS;
  const int32_t depth = m->callDepth;
  if (!(callee->flags & SYMBOL_CALLABLE) || !calleeBlock || code->status != PARSER_CODE_COMPILED ||
      !calleeBlock[0] || code->active > PARSER_MAX_ACTIVATIONS || depth >= PARSER_MAX_CALL_DEPTH ||
      argc >= itemLimit - count) {
    goto call;
  }
  // The arguments are the caller's item records (no value moves); the
  // slots above the caller's items are free whether or not the call runs
  // here.
  const Parser_Word* const args = OPERANDS + PARSER_CALLSITE_WORDS;
  Parser_Item* const calleeBase = base + count;
  for (intptr_t i = 0; i < argc; i++) {
    if (args[i] >= Parser_Word(count)) goto call;
    calleeBase[i] = base[args[i]];
  }
  assert(m->activationCount < PARSER_MAX_CALL_DEPTH);
  Parser_Activation& a = m->activations[m->activationCount++];
  a.ip = ip;
  a.block = blockStart;
  a.decodedOffset = decodedOffset;
  a.code = code;
  a.scope = m->currentScope;
  a.resume = nullptr;
  a.count = int32_t(count);
  a.top = int32_t(top);
  const int32_t marks = m->markCount;
  a.markCount = marks;
  a.paramCount = m->paramCount;
  // The callee starts with no marks of its own, in its own scope.
  m->markBase += marks;
  m->markCount = 0;
  m->currentScope = callee->owner ? callee->owner->scope : nullptr;
  m->paramCount = int32_t(argc);
  m->callDepth = depth + 1;
  code->active++;
  itemLimit -= int32_t(count);
  base = calleeBase;
  m->itemBase = base;
  count = argc;
  ip = calleeBlock;
  blockStart = calleeBlock;
  decodedOffset = intptr_t(code->words) * intptr_t(sizeof(Parser_Word));
  ORVEX_DISPATCH();
}

returned: {
  // The caller of the innermost activation record goes on after its call
  // (count and top are already the caller's): its base, marks, scope and
  // parameters back, the callee's activation over.
  const Parser_Activation& a = m->activations[--m->activationCount];
  base -= a.count;
  m->itemBase = base;
  itemLimit += a.count;
  m->markCount = a.markCount;
  m->markBase -= a.markCount;
  m->currentScope = a.scope;
  m->paramCount = a.paramCount;
  m->callDepth--;
  Parser_Code* const code = a.code;
  code->active--;
  if (code->retired) [[unlikely]]
    code->dropRetired();
  if (a.resume) {
    blockStart = a.program->block;
    decodedOffset = a.program->decodedOffset;
    ip = blockStart + a.resume[-1].y;  // the call
  } else {
    ip = a.ip;
    blockStart = a.block;
    decodedOffset = a.decodedOffset;
  }
  // The call instruction's step and every limit, as after a handler.
  budget--;
  if (top >= PARSER_MAX_VALUES || count >= itemLimit || budget <= 0) goto abort;
  if (a.resume) {
    // A caller running as a slot program goes on with its next operation
    // when the result is one number; otherwise instruction by instruction
    // after the call, with the records its program had not written.
    const Parser_Item result = base[count - 1];
    if (result.last == 0 && IsScalar(&VALUES[result.first])) {
      slots = {base, count, a.frame, budget, itemLimit, entryActivations, ip, blockStart, decodedOffset, a.resume};
      goto slots_run;
    }
    Parser_SlotMaterialize(m, a.program, int32_t(a.resume - a.program->ops) - 1, base, a.frame);
  }
  ip += 2 + N;
  ORVEX_DISPATCH();
}

call: {
  // The handler itself, on the synchronised machine.
  m->itemCount = count;
  m->valueTop = top;
  if (top > m->highWater) m->highWater = top;
  m->budget = budget;
  const Parser_Word word = ip[0];
  reinterpret_cast<Parser_Handler>(word)(m, OPERANDS, N);
  const int32_t skip = m->skip;
  m->skip = 0;
  count = m->itemCount;
  top = m->valueTop;
  budget = m->budget;
  if (word == Parser_HandlerWord(Instr_Return)) {
    budget--;
    goto done;
  }
  // Every limit, as after a handler.
  budget--;
  if (top > m->highWater) m->highWater = top;
  if (top >= PARSER_MAX_VALUES || count >= itemLimit || budget <= 0) goto abort;
  ip += 2 + N + skip;
  ORVEX_DISPATCH();
}

abort:
  if (top > m->highWater) m->highWater = top;
  if (m->activationCount > entryActivations) {
    // An aborted callee of this loop: the caller's stacks as at the call,
    // and an integer 0 as the call's result.
    const Parser_Activation& a = m->activations[m->activationCount - 1];
    count = a.count + 1;
    top = a.top;
    VALUES[top].setInt(0);
    StoreItem(&base[0], 0, top++);  // the caller's new item: the first above its own
    if (top > m->highWater) m->highWater = top;
    goto returned;
  }
  m->itemCount = count;
  m->valueTop = top;
  m->budget = budget;
  return true;
done:
  if (m->activationCount > entryActivations) {
    // A callee of this loop ended: its last item becomes the caller's new
    // item, its values moved down to the caller's value top (or copied,
    // when they are the caller's own).
    if (count == 0) [[unlikely]] {
      VALUES[top].setInt(0);
      StoreItem(&base[count++], 0, top++);
      if (budget <= 0) goto abort;
    }
    if (top > m->highWater) m->highWater = top;
    const Parser_Activation& a = m->activations[m->activationCount - 1];
    const Parser_Item result = base[count - 1];
    const intptr_t dest = a.top;
    Parser_Value* const d = &VALUES[dest];
    const Parser_Value* const s = &VALUES[result.first];
    // The caller's new item is the first above its own.
    count = a.count + 1;
    if (result.last == 0 && IsScalar(d) && IsScalar(s)) [[likely]] {
      // One number (or none): copied; the slot it leaves is above the
      // value top.
      d->type = s->type;
      d->payload = s->payload;
      StoreItem(&base[0], 0, dest);
      top = dest + 1;
      goto returned;
    }
    const int32_t length = std::min(result.count(), PARSER_MAX_LIST);
    if (result.first >= dest) {
      if (result.first != dest) {
        for (int32_t i = 0; i < length; i++) MoveValue(&VALUES[dest + i], &VALUES[result.first + i]);
      }
    } else {
      for (int32_t i = length - 1; i >= 0; i--) VALUES[dest + i].assign(&VALUES[result.first + i]);
    }
    StoreItem(&base[0], length - 1, dest);
    top = dest + length;
    goto returned;
  }
#undef ORVEX_CONTINUE_AT
#undef ORVEX_FUSED_DONE
#undef ORVEX_STEP_BINARY_PUSHED
#undef ORVEX_STEP_BINARY_ONPUSHED
#undef ORVEX_STEP_STORELOCAL
#undef ORVEX_STEP_BINARY
#undef ORVEX_STEP_COPYITEMS
#undef ORVEX_STEP_PUSHFLOATS
#undef ORVEX_STEP_PUSHVALUES
#undef ORVEX_STEP_PUSHCONST
#undef ORVEX_STEP_PUSHCONST_TO
#undef ORVEX_STEP_COPYITEMS_TO
#undef ORVEX_FUSED_ROOM
#undef ORVEX_ROOM
#undef ORVEX_NEXT
#undef ORVEX_DISPATCH
  m->itemCount = count;
  m->valueTop = top;
  if (top > m->highWater) m->highWater = top;
  m->budget = budget;
  return false;
#undef VALUES
#undef OPERANDS
#undef N
}

#undef ORVEX_CODES

}  // namespace

const void* const* Parser_DispatchLabels() {
  const void* const* labels = nullptr;
  RunBlock(nullptr, nullptr, nullptr, &labels);
  return labels;
}

const void* const* Parser_SlotOpLabels() {
  const void* const* labels = nullptr;
  RunSlots(nullptr, nullptr, &labels);
  return labels;
}

// ---------------------------------------------------------------------------
// Activations.

namespace {

// Runs code as a new activation above the caller's items. argItems lists the
// caller's argument items (null: items 0 .. argc-1). Pushes exactly one
// result item into the caller.
void Activate(Parser_Machine* m, Parser_Code* code, SCOPE* scope, const Parser_Word* argItems, int32_t argc) {
  const Parser_Word* block = code ? code->code : nullptr;
  if (!block || !block[0] || code->status != PARSER_CODE_COMPILED || code->active > PARSER_MAX_ACTIVATIONS ||
      m->callDepth >= PARSER_MAX_CALL_DEPTH || argc < 0) {
    Parser_PushInt(m, 0);
    return;
  }
  Parser_Item* callerBase = m->itemBase;
  const int32_t callerCount = m->itemCount;
  const int32_t callerTop = m->valueTop;
  if (AbsoluteItems(m) + argc + 1 >= PARSER_ITEM_CAPACITY) {
    Parser_Abort(m);
    Parser_PushInt(m, 0);
    return;
  }
  Parser_Item* base = callerBase + callerCount;
  for (int32_t i = 0; i < argc; i++) {
    Parser_Word index = argItems ? argItems[i] : Parser_Word(i);
    if (index >= Parser_Word(callerCount)) {
      Parser_Abort(m);
      Parser_PushInt(m, 0);
      return;
    }
    base[i] = callerBase[index];
  }

  // Save what the callee must not see or change: its marks start above
  // the caller's.
  const int32_t savedMarkCount = m->markCount;
  SCOPE* savedScope = m->currentScope;
  const int32_t savedParams = m->paramCount;

  m->markBase += savedMarkCount;
  m->markCount = 0;  // a callee starts with no marks
  m->currentScope = scope;
  m->itemBase = base;
  m->itemCount = argc;
  m->paramCount = argc;
  m->callDepth++;
  code->active++;

  bool aborted = RunBlock(m, block, reinterpret_cast<const void* const*>(block + code->words), nullptr);

  if (!aborted && m->itemCount == 0) {
    Parser_PushInt(m, 0);
    if (m->budget <= 0) aborted = true;
  }
  if (!aborted) {
    // The callee's last item becomes the caller's new item, its values moved
    // down to the caller's value top.
    Parser_Item result = m->itemBase[m->itemCount - 1];
    int32_t length = std::min(result.count(), PARSER_MAX_LIST);
    int32_t dest = callerTop;
    if (result.first >= dest) {
      if (result.first != dest) {
        for (int32_t i = 0; i < length; i++) m->values[dest + i].move(&m->values[result.first + i]);
      }
    } else {
      // The result views the caller's own values (an argument): copy, never
      // take them away from the caller.
      for (int32_t i = length - 1; i >= 0; i--) m->values[dest + i].assign(&m->values[result.first + i]);
    }
    m->itemBase = callerBase;
    m->itemCount = callerCount + 1;
    callerBase[callerCount].last = length - 1;
    callerBase[callerCount].first = dest;
    m->valueTop = dest + length;
    if (m->valueTop > m->highWater) m->highWater = m->valueTop;
  } else {
    m->itemBase = callerBase;
    m->itemCount = callerCount;
    m->valueTop = callerTop;
    Parser_Value* v = &m->values[callerTop];
    v->setInt(0);
    callerBase[callerCount].last = 0;
    callerBase[callerCount].first = callerTop;
    m->itemCount = callerCount + 1;
    m->valueTop = callerTop + 1;
    if (m->valueTop > m->highWater) m->highWater = m->valueTop;
  }

  m->markBase -= savedMarkCount;
  m->markCount = savedMarkCount;
  m->currentScope = savedScope;
  m->paramCount = savedParams;
  m->callDepth--;
  code->active--;
  if (code->retired) code->dropRetired();
}

}  // namespace

void Parser_Call(Parser_Machine* machine, SYMBOL* callee, const Parser_Word* argumentItems, int32_t argumentCount) {
  if (!callee || !(callee->flags & SYMBOL_CALLABLE)) {
    Parser_PushInt(machine, 0);
    return;
  }
  Activate(machine, &callee->code, callee->scope(), argumentItems, argumentCount);
}

void Parser_Run(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  if (n < PARSER_CALLSITE_WORDS) {
    Parser_PushInt(machine, 0);
    return;
  }
  const CallSite* site = reinterpret_cast<const CallSite*>(operands);
  Parser_Call(machine, site->symbol(), operands + PARSER_CALLSITE_WORDS, n - PARSER_CALLSITE_WORDS);
}

// ---------------------------------------------------------------------------
// Frames.

void Parser_BeginFrame(Parser_Machine* m) {
  if (!m) return;
  Parser_Frame& f = m->frame;
  // When the marked share ran out in the frame before, the oldest turn
  // that waited holds back the later ones in this frame until it (or one
  // as old) has started. When it did not, every marked run that started
  // ended, and those held back start as they come.
  f.limited = f.counted && f.waiting && f.markedLeft <= 0;
  f.limit = f.oldestWaiting;
  f.waiting = false;
  f.counted = true;
  f.bounded = false;
  f.markedLeft = PARSER_FRAME_SHARE;
  f.freshLeft = 0;
  f.steps = 0;
}

namespace {

// Whether turn a comes after turn b (turn counts go round).
bool TurnLater(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// The share of the frame an outermost run of code draws from, or null when
// it has its own budget alone.
int32_t* FrameShare(Parser_Machine* m, const Parser_Code* code) {
  if (!m->frame.counted) return nullptr;
  if (code->runaway) return &m->frame.markedLeft;
  if (m->frame.bounded) return &m->frame.freshLeft;
  return nullptr;
}

// After an outermost run that started with start of its own budget own:
// the steps it spent go to the frame (and its share), and its code learns
// how it went.
void FrameAccount(Parser_Machine* m, Parser_Code* code, int32_t* share, int32_t start, int32_t own) {
  const int32_t left = m->aborted ? m->abortBudget : m->budget;
  const int32_t used = std::clamp(start - std::max(left, 0), 0, start);
  m->frame.steps += used;
  if (share) *share -= used;
  if (m->aborted || m->budget > 0) {
    // It ended (or stopped at another limit): not a runaway.
    code->runaway = 0;
    code->cut = 0;
    m->outcome = PARSER_RUN_ENDED;
    return;
  }
  if (start < own) {
    // Stopped where its share of the frame ran out.
    code->cut = 1;
    m->outcome = PARSER_RUN_CUT;
    return;
  }
  code->cut = 0;
  m->outcome = PARSER_RUN_SPENT;
  if (!m->frame.counted) return;
  if (!code->runaway && !m->frame.bounded) {
    m->frame.bounded = true;
    m->frame.freshLeft = PARSER_FRAME_SHARE;
  }
  // Newly marked, it has just had its turn.
  if (!code->runaway) code->turn = ++m->frame.turns;
  code->runaway = 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parser_Execute.

namespace {

struct OuterState {
  Parser_Item* itemBase;
  int32_t itemCount;
  int32_t valueTop;
  int32_t highWater;
  int32_t markCount;
  int32_t paramCount;
  int32_t skip;
  SCOPE* scope;
};

}  // namespace

const Parser_Value* Parser_Execute(Parser_Machine* m, Parser_Code* code, int32_t* outCount,
                                   const Parser_Value* argumentValues, const int32_t* argumentCounts,
                                   int32_t argumentCount) {
  int32_t ignored = 0;
  if (!outCount) outCount = &ignored;
  if (!m) {
    *outCount = 0;
    return nullptr;
  }
  const bool nested = m->runDepth > 0;
  // String work of the run is charged to this machine's budget; the meter
  // of whatever ran before is back when the run ends.
  struct MeterScope {
    Parser_WorkMeter* previous;
    explicit MeterScope(Parser_Machine* machine) : previous(Parser_SetWorkMeter(&machine->meter)) {}
    ~MeterScope() { Parser_SetWorkMeter(previous); }
  };
  m->meter.budget = &m->budget;
  m->meter.aborted = &m->aborted;
  if (!nested) m->meter.carry = 0;
  MeterScope meterScope(m);
  OuterState outer{};
  if (nested) {
    outer.itemBase = m->itemBase;
    outer.itemCount = m->itemCount;
    outer.valueTop = m->valueTop;
    outer.highWater = m->highWater;
    outer.markCount = m->markCount;
    outer.paramCount = m->paramCount;
    outer.skip = m->skip;
    outer.scope = m->currentScope;
    // The run's marks start above the outer activation's.
    m->markBase += outer.markCount;
  } else {
    m->budget = m->stepBudget > 0 ? m->stepBudget : PARSER_STEP_BUDGET;  // a nested run shares it
    m->aborted = 0;
    m->waited = false;
    m->callDepth = 0;
    m->markBase = m->markStack;
  }
  m->currentScope = (code && code->owner) ? code->owner->scope() : nullptr;
  m->skip = 0;
  m->markCount = 0;

  const int32_t baseSlot = nested ? outer.valueTop : 0;
  Parser_Item* base = nested ? outer.itemBase + outer.itemCount : m->items;
  const Parser_Value* result = nullptr;

  auto restore = [&]() {
    if (!nested) return;
    m->itemBase = outer.itemBase;
    m->itemCount = outer.itemCount;
    m->valueTop = outer.valueTop;
    m->highWater = std::max(outer.highWater, m->highWater);
    m->markBase -= outer.markCount;
    m->markCount = outer.markCount;
    m->paramCount = outer.paramCount;
    m->skip = outer.skip;
    m->currentScope = outer.scope;
  };

  if (!code || code->status != PARSER_CODE_COMPILED || !code->code || baseSlot >= PARSER_VALUE_CAPACITY ||
      base - m->items >= PARSER_ITEM_CAPACITY) {
    Parser_Value* slot = &m->values[std::min(baseSlot, PARSER_VALUE_CAPACITY - 1)];
    slot->setInt(0);
    if (slot - m->values + 1 > m->highWater) m->highWater = int32_t(slot - m->values) + 1;
    *outCount = 1;
    restore();
    return slot;
  }
  if (code->constant && code->code[0] == Parser_HandlerWord(Instr_PushValues)) {
    *outCount = Parser_OperandCount(code->code) / 3;
    restore();
    return reinterpret_cast<const Parser_Value*>(code->code + 2);
  }

  // An outermost run draws on its frame.
  const int32_t own = m->budget;
  int32_t* share = nullptr;
  if (!nested) {
    m->outcome = PARSER_RUN_ENDED;
    share = FrameShare(m, code);
    bool waits = share && *share <= 0;
    if (share == &m->frame.markedLeft) {
      // A marked run: the one that waited longest goes first (see Frames
      // in machine.h).
      Parser_Frame& f = m->frame;
      if (f.limited && TurnLater(code->turn, f.limit)) waits = true;
      if (waits) {
        if (!f.waiting || TurnLater(f.oldestWaiting, code->turn)) f.oldestWaiting = code->turn;
        f.waiting = true;
      } else {
        code->turn = ++f.turns;
        f.limited = false;
      }
    }
    m->waited = waits;
    if (waits) {
      // Its share of this frame is spent, or its turn has not come: it does
      // not start.
      code->cut = 1;
      m->outcome = PARSER_RUN_CUT;
      Parser_Value* slot = &m->values[0];
      slot->setInt(0);
      if (m->highWater < 1) m->highWater = 1;
      *outCount = 1;
      return slot;
    }
    if (share && *share < m->budget) m->budget = *share;
  }
  const int32_t start = m->budget;

  m->runDepth++;
  m->itemBase = base;
  m->itemCount = 0;
  m->valueTop = baseSlot;
  if (!nested) m->highWater = 0;
  m->paramCount = 0;

  // One item per argument; with an owner symbol exactly its parameter count.
  int32_t k = code->owner ? code->owner->argumentCount : argumentCount;
  if (k < 0) k = 0;
  if (k > PARSER_MAX_ARGUMENTS) k = PARSER_MAX_ARGUMENTS;
  int32_t consumed = 0;
  bool ok = true;
  for (int32_t i = 0; i < k && ok; i++) {
    int32_t d = (i < argumentCount && argumentCounts) ? argumentCounts[i] : 0;
    if (d < 0) d = 0;
    if (d == 0 || !argumentValues) {
      Parser_Value* v = Parser_PushValues(m, 1);
      if (v) v->setInt(0);
      ok = v != nullptr;
    } else {
      int32_t pushed = std::min(d, PARSER_MAX_LIST);
      Parser_Value* v = Parser_PushValues(m, pushed);
      if (v) {
        for (int32_t j = 0; j < pushed; j++) v[j].assign(&argumentValues[consumed + j]);
      }
      ok = v != nullptr;
    }
    consumed += d;
  }
  if (ok && m->valueTop < PARSER_MAX_VALUES) {
    Activate(m, code, m->currentScope, nullptr, k);
  } else {
    // The arguments alone exhaust the stacks: one integer 0.
    m->itemCount = 0;
    m->valueTop = baseSlot;
    Parser_PushInt(m, 0);
  }

  // Release what the run left above its values.
  int32_t top = std::min(m->valueTop, PARSER_VALUE_CAPACITY);
  int32_t high = std::min(m->highWater, PARSER_VALUE_CAPACITY);
  if (high > top) {
    for (int32_t i = top; i < high; i++) {
      Parser_Value& v = m->values[i];
      if (v.custom || v.type >= PARSER_STRING) v.release();
    }
    // What release leaves of every value: cleared (all zero).
    std::memset(static_cast<void*>(&m->values[top]), 0, size_t(high - top) * sizeof(Parser_Value));
  }
  if (!nested) m->highWater = top;

  const Parser_Item& first = m->itemBase[0];
  *outCount = first.count();
  result = &m->values[first.first];
  m->runDepth--;
  if (!nested) FrameAccount(m, code, share, start, own);
  restore();
  return result;
}

// ---------------------------------------------------------------------------
// Control instructions.

void Instr_DeclareLocal(Parser_Machine* m, const Parser_Word*, int32_t) {
  if (AbsoluteItems(m) >= PARSER_ITEM_CAPACITY || m->valueTop + PARSER_MAX_LIST > PARSER_VALUE_CAPACITY) {
    Parser_Abort(m);
    return;
  }
  Parser_Item& item = m->itemBase[m->itemCount++];
  item.last = 0;
  item.first = m->valueTop;
  m->values[m->valueTop].setInt(0);
  m->valueTop += PARSER_MAX_LIST;
  if (m->valueTop > m->highWater) m->highWater = m->valueTop;
}

void Instr_Select(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < 3) return Parser_Abort(m);
  Parser_Item* c = Parser_GetItem(m, operands[0]);
  Parser_Item* a = Parser_GetItem(m, operands[1]);
  Parser_Item* b = Parser_GetItem(m, operands[2]);
  if (!c || !a || !b) return;
  Parser_PushRecord(m, Parser_IsTrue(&m->values[c->first]) ? *a : *b);
}

void Instr_Jump(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < 1) return Parser_Abort(m);
  m->skip = int32_t(intptr_t(operands[0]));
}

namespace {

// 1: every value false; 0: not; -1: bad operand (run aborted).
int AllFalse(Parser_Machine* m, Parser_Word index) {
  Parser_Item* item = Parser_GetItem(m, index);
  if (!item) return -1;
  const Parser_Value* v = &m->values[item->first];
  for (int32_t i = 0; i <= item->last; i++) {
    if (Parser_IsTrue(&v[i])) return 0;
  }
  return 1;
}

int AllTrue(Parser_Machine* m, Parser_Word index) {
  Parser_Item* item = Parser_GetItem(m, index);
  if (!item) return -1;
  const Parser_Value* v = &m->values[item->first];
  for (int32_t i = 0; i <= item->last; i++) {
    if (!Parser_IsTrue(&v[i])) return 0;
  }
  return 1;
}

}  // namespace

void Instr_JumpIfAllFalse(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < 2) return Parser_Abort(m);
  if (AllFalse(m, operands[0]) == 1) m->skip = int32_t(intptr_t(operands[1]));
}

void Instr_JumpIfAllTrue(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < 2) return Parser_Abort(m);
  if (AllTrue(m, operands[0]) == 1) m->skip = int32_t(intptr_t(operands[1]));
}

void Instr_PushMark(Parser_Machine* m, const Parser_Word*, int32_t) {
  if (m->markCount >= PARSER_MAX_MARKS) return Parser_Abort(m);
  Parser_Mark& mark = m->markBase[m->markCount++];
  mark.itemCount = m->itemCount;
  mark.valueTop = m->valueTop;
}

void Instr_ResetToMark(Parser_Machine* m, const Parser_Word*, int32_t) {
  if (m->markCount <= 0) return Parser_Abort(m);
  const Parser_Mark& mark = m->markBase[m->markCount - 1];
  if (m->valueTop > m->highWater) m->highWater = m->valueTop;
  m->itemCount = mark.itemCount;
  m->valueTop = mark.valueTop;
}

void Instr_PopMark(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  Instr_ResetToMark(m, operands, n);
  if (m->markCount > 0) m->markCount--;
}

void Instr_Return(Parser_Machine*, const Parser_Word*, int32_t) {}
