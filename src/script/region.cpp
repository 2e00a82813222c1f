// Planning of loops as register programs (see script/region.h).
#include "script/region.h"

#include <cstring>

#include "script/dispatch.h"
#include "script/machine.h"

namespace {

// Binary operator codes of the store operators (STORE_POSTINC and
// STORE_POSTDEC add and subtract).
constexpr int32_t kStoreCodes[STORE_OP_COUNT] = {-1,     OP_MUL,  OP_DIV,  OP_MOD,  OP_ADD, OP_SUB, OP_SHL,
                                                 OP_SHR, OP_LAND, OP_BXOR, OP_LOR, OP_ADD, OP_SUB};

// What an item pushed in the pass is: a value slot above the mark, or the
// record of a local (the result of a store).
struct ItemKind {
  int32_t slot;   // >= 0: slot offset above the mark
  int32_t local;  // >= 0: local number
};

class Planner {
 public:
  Planner(const Parser_Word* block, int32_t words, int32_t start, const uint8_t* targets, RegionProgram* p)
      : block_(block), words_(words), start_(start), targets_(targets), p_(p) {}

  bool Plan();

 private:
  const Parser_Word* block_;
  int32_t words_;
  int32_t start_;
  const uint8_t* targets_;
  RegionProgram* p_;
  const void* const* labels_ = Parser_DispatchLabels();

  int32_t base_ = -1;  // item count at the mark, once an operand tells it
  int32_t items_ = 0;  // items above the mark
  int32_t values_ = 0;
  int32_t reached_ = 0;
  int32_t mostItems_ = 0;
  int32_t steps_ = 0;
  int32_t registers_ = 0;
  ItemKind kinds_[REGION_MAX_SPAN] = {};
  int32_t slotRegs_[REGION_MAX_SPAN] = {};
  int32_t version_[REGION_MAX_LOCALS] = {};
  int32_t copied_[REGION_MAX_OPS] = {};  // item indices copied before base_ was known
  int32_t copiedCount_ = 0;
  bool constRegister_[REGION_REGISTERS] = {};
  int32_t exitLocals_[REGION_MAX_EXITS] = {};  // locals known when the exit was recorded

  int32_t NewRegister() { return registers_ < REGION_REGISTERS ? registers_++ : -1; }

  // The local number of an item index below the mark (added when new).
  int32_t Local(int32_t item) {
    for (int32_t k = 0; k < p_->localCount; k++) {
      if (p_->localItems[k] == item) return k;
    }
    if (p_->localCount >= REGION_MAX_LOCALS) return -1;
    const int32_t reg = NewRegister();
    if (reg < 0) return -1;
    const int32_t k = p_->localCount++;
    p_->localItems[k] = item;
    p_->localRegs[k] = uint8_t(reg);
    version_[k] = reg;
    return k;
  }

  // Learns the mark's item count from an operand that names the item
  // pushed last.
  bool LearnBase(Parser_Word last) {
    if (items_ <= 0 || last > Parser_Word(PARSER_MAX_ITEMS)) return false;
    const int32_t base = int32_t(last) - (items_ - 1);
    if (base < 0) return false;
    if (base_ < 0) base_ = base;
    return base_ == base;
  }

  // The item pushed in this pass that an operand names, or null.
  const ItemKind* Pushed(Parser_Word item) const {
    if (base_ < 0 || item < Parser_Word(base_) || item >= Parser_Word(base_ + items_)) return nullptr;
    return &kinds_[item - Parser_Word(base_)];
  }

  // The register holding an item's value.
  int32_t ValueOf(const ItemKind& kind) const { return kind.slot >= 0 ? slotRegs_[kind.slot] : version_[kind.local]; }

  bool PushSlot(int32_t reg) {
    if (items_ >= REGION_MAX_SPAN || values_ >= REGION_MAX_SPAN || reg < 0) return false;
    slotRegs_[values_] = reg;
    kinds_[items_++] = {values_++, -1};
    if (values_ > reached_) reached_ = values_;
    return true;
  }

  bool PushConst(const Parser_Value& value) {
    if (p_->constCount >= REGION_MAX_CONSTS) return false;
    const int32_t reg = NewRegister();
    if (reg < 0) return false;
    const int32_t c = p_->constCount++;
    p_->constRegs[c] = uint8_t(reg);
    p_->consts[c].init();
    p_->consts[c].type = value.type;
    p_->consts[c].payload = value.payload;
    constRegister_[reg] = true;
    return PushSlot(reg);
  }

  bool AddOp(int32_t label, int32_t a, int32_t b, int32_t d, int32_t x) {
    if (p_->opCount >= REGION_MAX_OPS) return false;
    // Registers as byte offsets into the file.
    constexpr int32_t size = int32_t(sizeof(Parser_Value));
    p_->ops[p_->opCount++] = {labels_[label], uint16_t(a * size), uint16_t(b * size), uint16_t(d * size), uint16_t(x)};
    return true;
  }

  // Records the state of the pass as a way out of the loop.
  int32_t AddExit(int32_t target, int32_t steps) {
    if (p_->exitCount >= REGION_MAX_EXITS) return -1;
    const int32_t e = p_->exitCount++;
    RegionExit& exit = p_->exits[e];
    exit.target = target;
    exit.steps = steps;
    exit.items = items_;
    exit.values = values_;
    exit.reached = reached_;
    // Locals the pass meets later are at their version 0 here (patched
    // when the plan is done).
    for (int32_t k = 0; k < REGION_MAX_LOCALS; k++) exit.localRegs[k] = uint8_t(version_[k]);
    exitLocals_[e] = p_->localCount;
    for (int32_t s = 0; s < values_; s++) exit.slotRegs[s] = uint8_t(slotRegs_[s]);
    for (int32_t j = 0; j < items_; j++) {
      exit.itemSlots[j] = int8_t(kinds_[j].slot >= 0 ? kinds_[j].slot : -(kinds_[j].local + 1));
    }
    return e;
  }

  // An operator on the values of two items; the result lies where the left
  // one lies (its slot, or its local, which the operator then stores into).
  bool Binary(int32_t code, const ItemKind& left, const ItemKind& right) {
    const int32_t d = NewRegister();
    if (d < 0 || !AddOp(ROP_BINARY + code, ValueOf(left), ValueOf(right), d, code)) return false;
    return Result(left, d);
  }

  bool Result(const ItemKind& left, int32_t d) {
    if (items_ >= REGION_MAX_SPAN) return false;
    if (left.slot >= 0) {
      slotRegs_[left.slot] = d;
    } else {
      version_[left.local] = d;
      p_->storedMask |= 1u << left.local;
    }
    kinds_[items_++] = left;
    return true;
  }

  bool Store(const Parser_Word* w) {
    const Parser_Word opWord = w[3];
    if (opWord >= Parser_Word(STORE_OP_COUNT) || !LearnBase(w[2])) return false;
    if (w[0] >= Parser_Word(base_)) return false;  // the target must be a local
    const ItemKind* index = Pushed(w[1]);
    const ItemKind* source = Pushed(w[2]);
    if (!index || !source || index->slot < 0) return false;
    // The index must be a constant that means the whole variable.
    const int32_t indexReg = slotRegs_[index->slot];
    if (!constRegister_[indexReg]) return false;
    const Parser_Value* indexValue = nullptr;
    for (int32_t c = 0; c < p_->constCount; c++) {
      if (p_->constRegs[c] == indexReg) indexValue = &p_->consts[c];
    }
    if (!indexValue || indexValue->toInt() >= 0) return false;
    const int32_t k = Local(int32_t(w[0]));
    if (k < 0) return false;
    // A source that is the local's own record is copied aside by the
    // instruction: left to it.
    if (source->local == k) return false;
    const ItemKind src = *source;
    const int32_t op = int32_t(opWord);
    p_->storedMask |= 1u << k;
    if (op == STORE_ASSIGN) {
      version_[k] = ValueOf(src);
    } else {
      const int32_t old = version_[k];
      const int32_t d = NewRegister();
      if (d < 0 || !AddOp(ROP_BINARY + kStoreCodes[op], old, ValueOf(src), d, kStoreCodes[op])) return false;
      version_[k] = d;
      if (op == STORE_POSTINC || op == STORE_POSTDEC) return PushSlot(old);  // the old value, pushed
    }
    if (items_ >= REGION_MAX_SPAN) return false;
    kinds_[items_++] = {-1, k};
    return true;
  }
};

bool Planner::Plan() {
  std::memset(static_cast<void*>(p_), 0, sizeof *p_);
  p_->start = start_;
  int32_t n = 0;
  if (Parser_PlainOp(block_, words_, start_, &n) != DOP_RESETTOMARK || n != 0) return false;
  steps_ = 1;
  int32_t pos = start_ + 2;
  int32_t end = -1;
  int32_t lastLabel = -1;  // the back edge's case
  int32_t lastItem = -1;
  while (end < 0) {
    if (pos >= words_ || targets_[pos]) return false;  // no way into the middle of the loop
    const int32_t op = Parser_PlainOp(block_, words_, pos, &n);
    const Parser_Word* w = block_ + pos + 2;
    const int32_t next = pos + 2 + n;
    if (op < 0) return false;
    steps_++;
    if (op == DOP_PUSHVALUES && n == 3) {
      const Parser_Value* value = reinterpret_cast<const Parser_Value*>(w);
      if (value->type >= PARSER_STRING || value->custom || !PushConst(*value)) return false;
    } else if (op == DOP_PUSHFLOATS && n == 1) {
      if (!PushConst(Parser_MakeFloat(Parser_BitsFloat(uint32_t(w[0]))))) return false;
    } else if (op == DOP_COPYITEMS && n == 1) {
      // A copy of a local: the register of its version now. Its index is
      // checked against the mark once the mark is known.
      if (w[0] > Parser_Word(PARSER_MAX_ITEMS) || copiedCount_ >= REGION_MAX_OPS) return false;
      copied_[copiedCount_++] = int32_t(w[0]);
      const int32_t k = Local(int32_t(w[0]));
      if (k < 0 || !PushSlot(version_[k])) return false;
    } else if (op >= DOP_BINARY && op < DOP_COUNT && n == 2) {
      if (!LearnBase(w[1])) return false;
      const ItemKind* left = Pushed(w[0]);
      const ItemKind* right = Pushed(w[1]);
      if (!left || !right || !Binary(op - DOP_BINARY, *left, *right)) return false;
    } else if (op == DOP_CALL && n == 1 &&
               (block_[pos] == Parser_HandlerWord(Instr_Negate) || block_[pos] == Parser_HandlerWord(Instr_Not))) {
      if (!LearnBase(w[0])) return false;
      const ItemKind* operand = Pushed(w[0]);
      const int32_t d = NewRegister();
      const int32_t code = block_[pos] == Parser_HandlerWord(Instr_Negate) ? UOP_NEG : UOP_NOT;
      if (!operand || d < 0) return false;
      const ItemKind kind = *operand;
      if (!AddOp(ROP_UNARY, ValueOf(kind), 0, d, code) || !Result(kind, d)) return false;
    } else if (op == DOP_STORELOCAL && n == 4) {
      if (!Store(w)) return false;
    } else if (op == DOP_RESETTOMARK && n == 0) {
      items_ = 0;
      values_ = 0;
    } else if ((op == DOP_JUMPIFALLFALSE || op == DOP_JUMPIFALLTRUE) && n == 2) {
      if (!LearnBase(w[0])) return false;
      const ItemKind* item = Pushed(w[0]);
      if (!item) return false;
      const int64_t target = int64_t(next) + int64_t(intptr_t(w[1]));
      const bool onFalse = op == DOP_JUMPIFALLFALSE;
      if (target == start_) {
        // The last instruction: the next pass, or out to what follows.
        lastLabel = onFalse ? ROP_LOOPFALSE : ROP_LOOPTRUE;
        lastItem = ValueOf(*item);
        end = next;
      } else {
        if (target < 0 || target >= words_ || (target > start_ && target < next)) return false;
        const int32_t e = AddExit(int32_t(target), steps_);
        if (e < 0 || !AddOp(onFalse ? ROP_JUMPFALSE : ROP_JUMPTRUE, ValueOf(*item), 0, 0, e)) return false;
      }
    } else if (op == DOP_JUMP && n == 1) {
      if (int64_t(next) + int64_t(intptr_t(w[0])) != start_) return false;
      lastLabel = ROP_LOOP;
      end = next;
    } else {
      return false;
    }
    if (items_ > mostItems_) mostItems_ = items_;
    pos = next;
  }
  if (base_ < 0) return false;
  for (int32_t i = 0; i < copiedCount_; i++) {
    if (copied_[i] >= base_) return false;
  }
  for (int32_t k = 0; k < p_->localCount; k++) {
    if (p_->localItems[k] >= base_) return false;
  }
  // Side exits must leave the loop: none lands inside it.
  for (int32_t e = 0; e < p_->exitCount; e++) {
    if (p_->exits[e].target > start_ && p_->exits[e].target < end) return false;
  }
  p_->itemBase = base_;
  p_->stepsLoop = steps_;
  // The way out when the budget cannot pay for another pass: the state at
  // the end of the pass (already paid), on to the plain reset.
  p_->loopExit = AddExit(-1, 0);
  if (p_->loopExit < 0) return false;
  if (lastLabel != ROP_LOOP) {
    // A conditional back edge that is not taken goes on after the loop.
    const int32_t e = AddExit(end, steps_);
    if (e < 0 || !AddOp(lastLabel, lastItem, 0, 0, e)) return false;
  } else if (!AddOp(ROP_LOOP, 0, 0, 0, 0)) {
    return false;
  }
  p_->stepsMax = steps_;  // a side exit leaves after fewer instructions
  for (int32_t e = 0; e < p_->exitCount; e++) {
    for (int32_t k = exitLocals_[e]; k < p_->localCount; k++) p_->exits[e].localRegs[k] = p_->localRegs[k];
  }
  p_->itemSpan = mostItems_;
  p_->valueSpan = reached_;
  // The last version of every stored local becomes its version 0.
  for (int32_t k = 0; k < p_->localCount; k++) {
    if ((p_->storedMask & (1u << k)) && version_[k] != p_->localRegs[k]) {
      p_->moveFrom[p_->moveCount] = uint8_t(version_[k]);
      p_->moveTo[p_->moveCount] = p_->localRegs[k];
      p_->moveCount++;
    }
  }
  p_->moveDirect = 1;
  for (int32_t i = 0; i < p_->moveCount; i++) {
    for (int32_t j = 0; j < p_->moveCount; j++) {
      if (i != j && p_->moveFrom[i] == p_->moveTo[j]) p_->moveDirect = 0;
    }
  }
  return true;
}

}  // namespace

bool Parser_PlanRegion(const Parser_Word* block, int32_t words, int32_t start, const uint8_t* targets,
                       RegionProgram* program) {
  if (!block || !targets || !program || start < 0 || start >= words) return false;
  return Planner(block, words, start, targets, program).Plan();
}
