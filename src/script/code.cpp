// Compiled code records and block decoding.
#include "script/code.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/memory.h"
#include "script/dispatch.h"
#include "script/machine.h"
#include "script/region.h"
#include "script/region_testing.h"
#include "script/slots.h"
#include "script/slots_testing.h"
#include "script/symbol.h"

// ---------------------------------------------------------------------------
// Compiled code.

namespace {

// Blocks may run as slot programs (tests turn it off to compare).
std::atomic<bool> g_slotPlanning{true};

bool HasCallSite(Parser_Word handler) {
  return handler == Parser_HandlerWord(Parser_Run) || handler == Parser_HandlerWord(Instr_LoadSymbol) ||
         handler == Parser_HandlerWord(Instr_StoreSymbol);
}

bool IsJump(Parser_Word handler) {
  return handler == Parser_HandlerWord(Instr_Jump) || handler == Parser_HandlerWord(Instr_JumpIfAllFalse) ||
         handler == Parser_HandlerWord(Instr_JumpIfAllTrue);
}

// Unlinks the call sites and releases the inline values of a block.
void ReleaseBlockContents(Parser_Word* block) {
  if (!block) return;
  for (Parser_Word* ip = block; ip[0]; ip += 2 + Parser_OperandCount(ip)) {
    int32_t n = Parser_OperandCount(ip);
    if (HasCallSite(ip[0]) && n >= PARSER_CALLSITE_WORDS) {
      CallSite* site = reinterpret_cast<CallSite*>(ip + 2);
      site->~CallSite();
      std::memset(static_cast<void*>(ip + 2), 0, sizeof(CallSite));
    } else if (ip[0] == Parser_HandlerWord(Instr_PushValues)) {
      Parser_ReleaseValues(reinterpret_cast<Parser_Value*>(ip + 2), n / 3);
    }
  }
}

}  // namespace

void Parser_Code::free() {
  if (code) {
    if (active > 0) {
      // Still running: unlink now, delete when the last activation ends.
      for (Parser_Word* ip = code; ip[0]; ip += 2 + Parser_OperandCount(ip)) {
        if (HasCallSite(ip[0]) && Parser_OperandCount(ip) >= PARSER_CALLSITE_WORDS) {
          reinterpret_cast<CallSite*>(ip + 2)->unlink();
        }
      }
      if (retired) {
        ReleaseBlockContents(retired);
        Mem_FreeUntagged(retired);
      }
      retired = code;
    } else {
      ReleaseBlockContents(code);
      Mem_FreeUntagged(code);
    }
  }
  if (retired && active <= 0) {
    ReleaseBlockContents(retired);
    Mem_FreeUntagged(retired);
    retired = nullptr;
  }
  code = nullptr;
  slots = nullptr;
  words = 0;
  status = PARSER_CODE_NONE;
  constant = 0;
}

void Parser_Code::dropRetired() {
  if (!retired || active > 0) return;
  ReleaseBlockContents(retired);
  Mem_FreeUntagged(retired);
  retired = nullptr;
}

bool Parser_Code::hasCalls() const {
  if (!code) return false;
  for (const Parser_Word* ip = code; ip[0]; ip = Parser_NextInstruction(ip)) {
    if (HasCallSite(ip[0])) return true;
  }
  return false;
}

int32_t Parser_Code::setBlock(const Parser_Word* source, int32_t count, SYMBOL* ownerSymbol, int32_t isConstant) {
  free();
  owner = ownerSymbol;
  if (!source || count <= 0) {
    status = PARSER_CODE_ERROR;
    return 0;
  }
  // Validate the layout: operand counts stay inside, call instructions have
  // their four call-site words, jumps land on instruction boundaries.
  int32_t end = -1;
  for (int32_t i = 0; i < count;) {
    if (source[i] == 0) {
      end = i;
      break;
    }
    if (i + 1 >= count) break;
    int32_t n = Parser_OperandCount(source + i);
    if (int64_t(i) + 2 + n > count) break;
    if (HasCallSite(source[i]) && n < PARSER_CALLSITE_WORDS) break;
    if (IsJump(source[i]) && n < 1) break;
    i += 2 + n;
    if (i == count) end = count;  // no end marker: one is appended
  }
  if (end < 0) {
    status = PARSER_CODE_ERROR;
    return 0;
  }
  // Instruction starts, for checking jump targets.
  int32_t total = end + 1;
  for (int32_t i = 0; i < end; i += 2 + Parser_OperandCount(source + i)) {
    if (!IsJump(source[i])) continue;
    int32_t n = Parser_OperandCount(source + i);
    intptr_t offset = intptr_t(source[i + 2 + n - 1]);
    int64_t target = int64_t(i) + 2 + n + offset;
    bool ok = false;
    if (target >= 0 && target <= end) {
      for (int32_t j = 0; j <= end; j += 2 + Parser_OperandCount(source + j)) {
        if (j == target) {
          ok = true;
          break;
        }
        if (j == end) break;
      }
    }
    if (!ok) {
      status = PARSER_CODE_ERROR;
      return 0;
    }
  }
  // Loops that run as register programs: planned on the source words
  // (call sites are not converted yet, and no loop program holds one).
  std::vector<RegionProgram> regions;
  {
    std::vector<uint8_t> targets(size_t(total) + 1, 0);
    for (int32_t i = 0; i < end; i += 2 + Parser_OperandCount(source + i)) {
      if (!IsJump(source[i])) continue;
      const int32_t n = Parser_OperandCount(source + i);
      targets[size_t(int64_t(i) + 2 + n + intptr_t(source[i + 2 + n - 1]))] = 1;
    }
    RegionProgram program;
    for (int32_t i = 0; i < end; i += 2 + Parser_OperandCount(source + i)) {
      if (source[i] == Parser_HandlerWord(Instr_ResetToMark) && Parser_PlanRegion(source, end, i, targets.data(), &program)) {
        regions.push_back(program);
      }
    }
  }
  // A block without such loops runs as a slot program when it qualifies
  // (its activations start with the owner's parameters).
  SlotPlan* slots = nullptr;
  if (regions.empty() && g_slotPlanning.load(std::memory_order_relaxed)) {
    std::vector<Parser_Word> words(source, source + end);
    words.push_back(0);
    slots = Parser_PlanSlots(words.data(), total, ownerSymbol ? ownerSymbol->argumentCount : 0);
  }
  const int32_t slotBytes = Parser_SlotPlanBytes(slots);
  // The block's words, then the machine's decoded dispatch table (one entry
  // per word), then the loop programs or the slot program.
  static_assert(sizeof(Parser_Word) == sizeof(void*), "one dispatch entry per code word");
  static_assert(sizeof(RegionProgram) % sizeof(Parser_Word) == 0, "loop programs stay word aligned");
  const int64_t bytes = int64_t(2) * total * int64_t(sizeof(Parser_Word)) +
                        int64_t(regions.size()) * int64_t(sizeof(RegionProgram)) + slotBytes;
  Parser_Word* block = bytes <= INT32_MAX ? static_cast<Parser_Word*>(Mem_AllocUntagged(int32_t(bytes))) : nullptr;
  if (!block) {
    Parser_FreeSlotPlan(slots);
    status = PARSER_CODE_ERROR;
    return 0;
  }
  std::memcpy(block, source, size_t(end) * sizeof(Parser_Word));
  block[end] = 0;
  for (Parser_Word* ip = block; ip[0]; ip += 2 + Parser_OperandCount(ip)) {
    if (!HasCallSite(ip[0])) continue;
    SYMBOL* target = reinterpret_cast<SYMBOL*>(ip[2]);
    CallSite* site = new (static_cast<void*>(ip + 2)) CallSite();
    site->code = this;
    if (target) {
      target->callSites.append(site);
      if (ip[0] == Parser_HandlerWord(Parser_Run) && ownerSymbol && !target->code.constant) {
        ownerSymbol->flags |= SYMBOL_VOLATILE;
      }
    }
  }
  const void** decoded = reinterpret_cast<const void**>(block + total);
  Parser_DecodeBlock(block, total, decoded);
  if (!regions.empty()) {
    // A loop's reset-to-mark has no operands: its own entry enters the
    // program, the entry of its operand count word holds the program.
    RegionProgram* programs = reinterpret_cast<RegionProgram*>(block + 2 * total);
    const void* enter = Parser_DispatchLabels()[REGION_ENTER];
    for (size_t r = 0; r < regions.size(); r++) {
      programs[r] = regions[r];
      decoded[programs[r].start] = enter;
      decoded[programs[r].start + 1] = &programs[r];
    }
  }
  if (slots) {
    // The first instruction's entry enters the program; the entry of its
    // operand count word holds the program.
    if (slotBytes > 0 && total >= 2) {
      const SlotProgram* program = Parser_PlaceSlots(slots, block + 2 * total, block, total);
      decoded[0] = Parser_DispatchLabels()[SLOT_ENTER];
      decoded[1] = program;
      this->slots = program;
    }
    Parser_FreeSlotPlan(slots);
  }
  code = block;
  words = total;
  constant = isConstant ? 1 : 0;
  status = PARSER_CODE_COMPILED;
  return 1;
}

// ---------------------------------------------------------------------------
// Block decoding: the dispatch case every instruction runs as.

namespace {

struct DispatchEntry {
  Parser_Word handler;
  uint8_t op;
};

constexpr int kDispatchBits = 9;

struct DispatchTable {
  uint64_t multiplier = 0;
  DispatchEntry entries[1 << kDispatchBits] = {};

  int32_t slot(Parser_Word handler) const { return int32_t((uint64_t(handler) * multiplier) >> (64 - kDispatchBits)); }
};

struct DispatchSource {
  Parser_Handler handler;
  uint8_t op;
  int8_t code;
};

const DispatchSource kDispatchSources[] = {
    {Instr_Return, DOP_RETURN, 0},
    {Instr_PushValues, DOP_PUSHVALUES, 0},
    {Instr_PushFloats, DOP_PUSHFLOATS, 0},
    {Instr_CopyItems, DOP_COPYITEMS, 0},
    {Instr_StoreLocal, DOP_STORELOCAL, 0},
    {Instr_Jump, DOP_JUMP, 0},
    {Instr_JumpIfAllFalse, DOP_JUMPIFALLFALSE, 0},
    {Instr_JumpIfAllTrue, DOP_JUMPIFALLTRUE, 0},
    {Instr_PushMark, DOP_PUSHMARK, 0},
    {Instr_ResetToMark, DOP_RESETTOMARK, 0},
    {Instr_PopMark, DOP_POPMARK, 0},
    {Parser_Run, DOP_RUN, 0},
    {Instr_Equal, DOP_BINARY, OP_EQ},
    {Instr_NotEqual, DOP_BINARY, OP_NE},
    {Instr_LessEqual, DOP_BINARY, OP_LE},
    {Instr_GreaterEqual, DOP_BINARY, OP_GE},
    {Instr_Less, DOP_BINARY, OP_LT},
    {Instr_Greater, DOP_BINARY, OP_GT},
    {Instr_ShiftLeft, DOP_BINARY, OP_SHL},
    {Instr_ShiftRight, DOP_BINARY, OP_SHR},
    {Instr_Add, DOP_BINARY, OP_ADD},
    {Instr_Subtract, DOP_BINARY, OP_SUB},
    {Instr_Multiply, DOP_BINARY, OP_MUL},
    {Instr_Divide, DOP_BINARY, OP_DIV},
    {Instr_Remainder, DOP_BINARY, OP_MOD},
    {Instr_Power, DOP_BINARY, OP_POW},
    {Instr_LogicalOr, DOP_BINARY, OP_LOR},
    {Instr_LogicalAnd, DOP_BINARY, OP_LAND},
    {Instr_BitOr, DOP_BINARY, OP_BOR},
    {Instr_BitXor, DOP_BINARY, OP_BXOR},
    {Instr_BitAnd, DOP_BINARY, OP_BAND},
};

DispatchTable BuildDispatchTable() {
  DispatchTable table;
  // Odd multipliers tried until every handler has a slot of its own; a
  // handler left without one (never seen in practice) is simply called.
  uint64_t multiplier = 0x9E3779B97F4A7C15ull;
  for (int attempt = 0; attempt < 1000; attempt++, multiplier += 0x6A09E667F3BCC90Aull) {
    table = DispatchTable{};
    table.multiplier = multiplier | 1;
    bool clash = false;
    for (const DispatchSource& source : kDispatchSources) {
      DispatchEntry& e = table.entries[table.slot(Parser_HandlerWord(source.handler))];
      if (e.handler) {
        clash = true;
        break;
      }
      e = {Parser_HandlerWord(source.handler), uint8_t(source.op + source.code)};
    }
    if (!clash) return table;
  }
  return table;  // the last attempt: first comers keep their slots
}

const DispatchTable& Dispatch() {
  static const DispatchTable table = BuildDispatchTable();
  return table;
}


inline bool IsScalar(const Parser_Value* v) { return v->type < PARSER_STRING; }

}  // namespace

int32_t Parser_PlainOp(const Parser_Word* block, int32_t words, int32_t pos, int32_t* n) {
  if (pos < 0 || pos + 1 >= words || !block[pos]) return -1;
  const DispatchTable& table = Dispatch();
  const DispatchEntry& entry = table.entries[table.slot(block[pos])];
  *n = Parser_OperandCount(block + pos);
  return entry.handler == block[pos] ? entry.op : int32_t(DOP_CALL);
}

namespace {

int32_t PlainOp(const Parser_Word* block, int32_t words, int32_t pos, int32_t* n) {
  return Parser_PlainOp(block, words, pos, n);
}

// The fused case that starts at pos, or the plain one. What the fused cases
// would otherwise test on every run and that the code itself fixes is tested
// here: pushed constants are scalars, an operator on two pushed items names
// them in order, a jump after it tests its result, a push-float before a
// store is the whole-variable index of an operator store up to "-=", a
// store after an operator is one up to "-=".
int32_t DecodeAt(const Parser_Word* block, int32_t words, int32_t pos) {
  int32_t n[4] = {};
  int32_t op[4] = {-1, -1, -1, -1};
  int32_t at[4] = {pos, -1, -1, -1};
  for (int32_t k = 0, next = pos; k < 4; k++) {
    at[k] = next;
    op[k] = PlainOp(block, words, next, &n[k]);
    if (op[k] < 0) break;
    next += 2 + n[k];
  }
  auto is = [&](int32_t k, int32_t wanted, int32_t operandCount) { return op[k] == wanted && n[k] == operandCount; };
  auto binary = [&](int32_t k) {
    return op[k] >= int(DOP_BINARY) && op[k] < int(DOP_COUNT) && n[k] == 2 ? op[k] - int(DOP_BINARY) : -1;
  };
  auto word = [&](int32_t k, int32_t operand) { return block[at[k] + 2 + operand]; };
  auto constScalar = [&](int32_t k) { return IsScalar(reinterpret_cast<const Parser_Value*>(block + at[k] + 2)); };
  auto pushedPair = [&](int32_t k) { return word(k, 1) == word(k, 0) + 1; };
  if (is(0, DOP_COPYITEMS, 1) && is(1, DOP_PUSHVALUES, 3) && binary(2) >= 0 && constScalar(1) && pushedPair(2)) {
    if (is(3, DOP_JUMPIFALLFALSE, 2) && word(3, 0) == word(2, 0) + 2) return FUSE_CPBJ + binary(2);
    return FUSE_CPB + binary(2);
  }
  if (is(0, DOP_PUSHFLOATS, 1) && is(1, DOP_COPYITEMS, 1) && is(2, DOP_PUSHVALUES, 3) && binary(3) >= 0 &&
      constScalar(2) && pushedPair(3)) {
    return FUSE_FCPB + binary(3);
  }
  if (is(0, DOP_PUSHFLOATS, 1) && is(1, DOP_PUSHVALUES, 3) && is(2, DOP_STORELOCAL, 4) && constScalar(1) &&
      word(0, 0) == Parser_FloatBits(-1.0f) && word(2, 2) == word(2, 1) + 1 && word(2, 3) <= Parser_Word(STORE_SUB)) {
    return FUSE_FPS;
  }
  if (is(0, DOP_PUSHVALUES, 3) && binary(1) >= 0 && constScalar(0)) return FUSE_PB + binary(1);
  if (binary(0) >= 0 && is(1, DOP_STORELOCAL, 4) && word(1, 3) <= Parser_Word(STORE_SUB)) return FUSE_BS + binary(0);
  if (is(0, DOP_JUMP, 1)) {
    // A jump back to a reset-to-mark (the loops) goes straight on with it.
    const int64_t target = int64_t(at[0]) + 3 + int64_t(intptr_t(word(0, 0)));
    int32_t targetN = 0;
    if (target >= 0 && target < words && PlainOp(block, words, int32_t(target), &targetN) == DOP_RESETTOMARK &&
        targetN == 0) {
      return DOP_JUMPRESET;
    }
  }
  // A call with its call site and no more arguments than a function has
  // parameters runs inside the loop; any other through its handler.
  if (op[0] == DOP_RUN && (n[0] < PARSER_CALLSITE_WORDS || n[0] > PARSER_CALLSITE_WORDS + PARSER_MAX_PARAMETERS)) {
    return DOP_CALL;
  }
  return op[0] < 0 ? int32_t(DOP_END) : op[0];
}

}  // namespace

void Parser_DecodeBlock(const Parser_Word* block, int32_t words, const void** decoded) {
  const void* const* labels = Parser_DispatchLabels();
  for (int32_t i = 0; i < words; i++) decoded[i] = labels[DOP_CALL];
  for (int32_t i = 0; i < words;) {
    if (!block[i]) {
      decoded[i] = labels[DOP_END];
      break;
    }
    decoded[i] = labels[DecodeAt(block, words, i)];
    i += 2 + Parser_OperandCount(block + i);
  }
}


int32_t Parser_CodeLoopPrograms(const Parser_Code* code) {
  if (!code || !code->code || code->words <= 0) return 0;
  const void* const* decoded = reinterpret_cast<const void* const*>(code->code + code->words);
  const void* enter = Parser_DispatchLabels()[REGION_ENTER];
  int32_t count = 0;
  for (int32_t i = 0; i < code->words; i++) {
    if (decoded[i] == enter) count++;
  }
  return count;
}

bool Parser_CodeRunsAsSlots(const Parser_Code* code) {
  if (!code || !code->code || code->words <= 0) return false;
  const void* const* decoded = reinterpret_cast<const void* const*>(code->code + code->words);
  return decoded[0] == Parser_DispatchLabels()[SLOT_ENTER];
}

void Parser_SetSlotPlanning(bool on) { g_slotPlanning.store(on, std::memory_order_relaxed); }
