// Planning of blocks as slot programs (see script/slots.h).
#include "script/slots.h"

#include <cstring>
#include <vector>

#include "script/dispatch.h"
#include "script/machine.h"

struct SlotPlan {
  int32_t params = 0;
  int32_t itemSpan = 0;
  int32_t valueSpan = 0;
  std::vector<SlotOp> ops;
  std::vector<SlotPoint> points;
  std::vector<SlotItem> items;
  std::vector<SlotMark> marks;
  std::vector<int32_t> args;      // the argument lists of the calls, one after the other
  std::vector<int32_t> argStart;  // per operation: its first argument in args, or -1
};

namespace {

constexpr int32_t kValueBytes = int32_t(sizeof(Parser_Value));

// The stacks before an instruction, as the code fixes them.
struct State {
  bool live = false;  // the instruction can be reached
  int32_t count = 0;
  int32_t top = 0;
  int32_t item = -1;
  int32_t mark = -1;
  int32_t markCount = 0;

  bool operator==(const State& o) const {
    return live == o.live && count == o.count && top == o.top && item == o.item && mark == o.mark &&
           markCount == o.markCount;
  }
  bool sameMarks(const State& o) const { return live == o.live && mark == o.mark && markCount == o.markCount; }
};

// A mark as the planner needs it: what a reset to it brings back.
struct PlanMark {
  int32_t count;
  int32_t top;
  int32_t item;
  int32_t parent;
};

class SlotPlanner {
 public:
  SlotPlanner(const Parser_Word* block, int32_t words, int32_t params, SlotPlan* plan)
      : block_(block), words_(words), params_(params), plan_(plan) {}

  bool Plan();

 private:
  const Parser_Word* block_;
  int32_t words_;
  int32_t params_;
  SlotPlan* plan_;
  const void* const* labels_ = Parser_SlotOpLabels();

  std::vector<int32_t> starts_;  // word index of every instruction (the end marker last)
  std::vector<int32_t> kinds_;   // its plain case
  std::vector<int32_t> opAt_;    // operation of an instruction's word index, or -1
  std::vector<State> pending_;   // states forward jumps bring to an instruction
  std::vector<PlanMark> marks_;
  State cur_;

  // A reset or a pop brings back its mark whatever items lie above it, so
  // paths that meet there need only agree on the marks.
  bool Resets(int32_t op) const { return kinds_[size_t(op)] == DOP_RESETTOMARK || kinds_[size_t(op)] == DOP_POPMARK; }
  bool Agree(int32_t op, const State& a, const State& b) const { return Resets(op) ? a.sameMarks(b) : a == b; }

  // The item record a pushed item index names (SlotItem index), or -1 for
  // a parameter or an index not in use (then *ok is false).
  int32_t Node(Parser_Word index, bool* ok) const {
    if (index >= Parser_Word(cur_.count)) {
      *ok = false;
      return -1;
    }
    if (index < Parser_Word(params_)) return -1;
    int32_t node = cur_.item;
    for (int32_t j = cur_.count - 1; j > int32_t(index); j--) node = plan_->items[size_t(node)].parent;
    return node;
  }
  // The slot of a pushed item, or -1 when it is none (a parameter or an
  // index not in use).
  int32_t Slot(Parser_Word index) const {
    bool ok = true;
    const int32_t node = Node(index, &ok);
    return ok && node >= 0 ? plan_->items[size_t(node)].first : -1;
  }

  bool Push(int32_t slot) {
    plan_->items.push_back({slot, cur_.item});
    cur_.item = int32_t(plan_->items.size()) - 1;
    cur_.count++;
    return cur_.count < PARSER_MAX_ITEMS;
  }
  void Emit(int32_t label, uintptr_t payload, int32_t a, int32_t b, int32_t x, int32_t y) {
    plan_->ops.push_back({labels_[label], payload, a, b, x, y});
  }
  bool Pend(int32_t target, const State& state) {
    State& p = pending_[size_t(target)];
    if (!p.live) {
      p = state;
      return true;
    }
    return Agree(target, p, state);
  }
  // A jump from operation op to word target: its distance in operations.
  bool Jump(int32_t op, int64_t target, int32_t* distance) {
    if (target < 0 || target >= words_ || opAt_[size_t(target)] < 0) return false;
    const int32_t t = opAt_[size_t(target)];
    *distance = t - op;
    if (t > op) return Pend(t, cur_);
    // Backward: the target's state was planned already (a target never
    // reached has none).
    const SlotPoint& p = plan_->points[size_t(t)];
    State at;
    at.live = p.at >= 0;
    at.count = p.count;
    at.top = p.top;
    at.item = p.item;
    at.mark = p.mark;
    at.markCount = p.markCount;
    return at.live && Agree(t, at, cur_);
  }
  bool Instruction(int32_t op);
};

bool SlotPlanner::Plan() {
  // The instructions, up to the end marker.
  opAt_.assign(size_t(words_), -1);
  for (int32_t pos = 0;;) {
    int32_t n = 0;
    const int32_t kind = Parser_PlainOp(block_, words_, pos, &n);
    if (int32_t(starts_.size()) >= SLOT_MAX_INSTRUCTIONS) return false;
    opAt_[size_t(pos)] = int32_t(starts_.size());
    starts_.push_back(pos);
    kinds_.push_back(kind);
    if (kind < 0) break;
    pos += 2 + n;
    if (pos >= words_) return false;
  }
  if (block_[starts_.back()] != 0) return false;
  const size_t ops = starts_.size();
  pending_.assign(ops, State{});
  plan_->points.reserve(ops);
  plan_->ops.reserve(ops);
  plan_->argStart.assign(ops, -1);
  plan_->params = params_;
  cur_.live = true;
  cur_.count = params_;
  plan_->itemSpan = params_;
  for (int32_t op = 0; op < int32_t(ops); op++) {
    const State& p = pending_[size_t(op)];
    if (p.live) {
      if (!cur_.live) {
        cur_ = p;
      } else if (!Agree(op, cur_, p)) {
        return false;
      }
    }
    if (!cur_.live) {
      // Never reached: nothing runs it, nothing leaves the program there.
      plan_->points.push_back({-1, 0, 0, -1, -1, 0});
      Emit(SOP_NOP, 0, 0, 0, 0, 0);
      plan_->ops.back().label = nullptr;
      continue;
    }
    plan_->points.push_back({starts_[size_t(op)], cur_.count, cur_.top, cur_.item, cur_.mark, cur_.markCount});
    if (!Instruction(op)) return false;
    if (cur_.live) {
      if (cur_.count > plan_->itemSpan) plan_->itemSpan = cur_.count;
      if (cur_.top > plan_->valueSpan) plan_->valueSpan = cur_.top;
      if (cur_.top >= PARSER_MAX_VALUES) return false;
    }
  }
  // Operations never reached get a label all the same (the noop's).
  for (SlotOp& o : plan_->ops) {
    if (!o.label) o.label = labels_[SOP_NOP];
  }
  return true;
}

bool SlotPlanner::Instruction(int32_t op) {
  const int32_t pos = starts_[size_t(op)];
  const int32_t kind = kinds_[size_t(op)];
  const Parser_Word handler = block_[pos];
  const int32_t n = kind < 0 ? 0 : Parser_OperandCount(block_ + pos);
  const Parser_Word* w = block_ + pos + 2;
  const int32_t top = cur_.top;
  bool ok = true;
  if (kind < 0 || kind == DOP_RETURN) {
    // The result is the last item: a slot, a parameter, or none.
    if (kind == DOP_RETURN && n != 0) return false;
    int32_t result = SLOT_NO_RESULT;
    if (cur_.count > 0) {
      const int32_t slot = Slot(Parser_Word(cur_.count - 1));
      result = slot >= 0 ? slot : -cur_.count;
    }
    Emit(kind < 0 ? SOP_END : SOP_RETURN, 0, result, cur_.count, cur_.top, 0);
    cur_.live = false;
    return true;
  }
  if (kind == DOP_PUSHVALUES && n == 3) {
    const Parser_Value* v = reinterpret_cast<const Parser_Value*>(w);
    if (v->type >= PARSER_STRING || v->custom) return false;
    Emit(SOP_CONST, v->payload, 0, top * kValueBytes, v->type, 0);
    cur_.top++;
    return Push(top);
  }
  if (kind == DOP_PUSHFLOATS && n == 1) {
    Emit(SOP_CONST, uintptr_t(uint32_t(w[0])), 0, top * kValueBytes, PARSER_FLOAT, 0);
    cur_.top++;
    return Push(top);
  }
  if (kind == DOP_COPYITEMS && n == 1) {
    const int32_t node = Node(w[0], &ok);
    if (!ok) return false;
    if (node < 0) {
      Emit(SOP_COPYPARAM, 0, int32_t(w[0]), top * kValueBytes, 0, 0);
    } else {
      Emit(SOP_COPY, 0, plan_->items[size_t(node)].first * kValueBytes, top * kValueBytes, 0, 0);
    }
    cur_.top++;
    return Push(top);
  }
  if (kind >= DOP_BINARY && kind < DOP_COUNT && n == 2) {
    const int32_t left = Slot(w[0]);
    const int32_t right = Slot(w[1]);
    if (left < 0 || right < 0) return false;
    Emit(SOP_BINARY + (kind - DOP_BINARY), 0, left * kValueBytes, right * kValueBytes, 0, 0);
    return Push(left);
  }
  if (kind == DOP_CALL && n == 1 &&
      (handler == Parser_HandlerWord(Instr_Negate) || handler == Parser_HandlerWord(Instr_Not))) {
    const int32_t slot = Slot(w[0]);
    if (slot < 0) return false;
    Emit(SOP_UNARY, 0, slot * kValueBytes, 0, handler == Parser_HandlerWord(Instr_Negate) ? UOP_NEG : UOP_NOT, 0);
    return Push(slot);
  }
  if (kind == DOP_STORELOCAL && n == 4) {
    // A declared local (not a parameter), any index (the operation checks
    // it means the whole variable), one of the operators up to "-=".
    const int32_t local = Slot(w[0]);
    const int32_t index = Slot(w[1]);
    const int32_t source = Slot(w[2]);
    if (local < 0 || index < 0 || source < 0 || w[3] > Parser_Word(STORE_SUB)) return false;
    Emit(SOP_STORE, 0, local * kValueBytes, source * kValueBytes, int32_t(w[3]), index * kValueBytes);
    return Push(local);
  }
  if (kind == DOP_CALL && n == 0 && handler == Parser_HandlerWord(Instr_DeclareLocal)) {
    Emit(SOP_DECLARE, 0, 0, top * kValueBytes, 0, 0);
    cur_.top += PARSER_MAX_LIST;
    return Push(top);
  }
  if (kind == DOP_PUSHMARK && n == 0) {
    if (cur_.markCount >= PARSER_MAX_MARKS) return false;
    marks_.push_back({cur_.count, cur_.top, cur_.item, cur_.mark});
    plan_->marks.push_back({cur_.count, cur_.top, cur_.mark});
    cur_.mark = int32_t(marks_.size()) - 1;
    cur_.markCount++;
    Emit(SOP_NOP, 0, 0, 0, 0, 0);
    return true;
  }
  if ((kind == DOP_RESETTOMARK || kind == DOP_POPMARK) && n == 0) {
    if (cur_.markCount <= 0) return false;
    const PlanMark& mark = marks_[size_t(cur_.mark)];
    cur_.count = mark.count;
    cur_.top = mark.top;
    cur_.item = mark.item;
    if (kind == DOP_POPMARK) {
      cur_.mark = mark.parent;
      cur_.markCount--;
    }
    Emit(SOP_NOP, 0, 0, 0, 0, 0);
    return true;
  }
  if (kind == DOP_JUMP && n == 1) {
    int32_t distance = 0;
    if (!Jump(op, int64_t(pos) + 3 + intptr_t(w[0]), &distance)) return false;
    Emit(SOP_JUMP, 0, 0, 0, distance, 0);
    cur_.live = false;
    return true;
  }
  if ((kind == DOP_JUMPIFALLFALSE || kind == DOP_JUMPIFALLTRUE) && n == 2) {
    const int32_t slot = Slot(w[0]);
    int32_t distance = 0;
    if (slot < 0 || !Jump(op, int64_t(pos) + 4 + intptr_t(w[1]), &distance)) return false;
    Emit(kind == DOP_JUMPIFALLFALSE ? SOP_JUMPFALSE : SOP_JUMPTRUE, 0, slot * kValueBytes, 0, distance, 0);
    return true;
  }
  if (kind == DOP_RUN && n >= PARSER_CALLSITE_WORDS && n <= PARSER_CALLSITE_WORDS + PARSER_MAX_PARAMETERS) {
    // The callee's parameters: a slot's one value ({0, frame + slot}), or
    // a parameter's record (-p - 1).
    const int32_t argc = n - PARSER_CALLSITE_WORDS;
    plan_->argStart[size_t(op)] = int32_t(plan_->args.size());
    for (int32_t i = 0; i < argc; i++) {
      const Parser_Word index = w[PARSER_CALLSITE_WORDS + i];
      const int32_t node = Node(index, &ok);
      if (!ok) return false;
      plan_->args.push_back(node < 0 ? -int32_t(index) - 1 : plan_->items[size_t(node)].first);
    }
    Emit(SOP_CALL, 0, cur_.count, top, argc | (cur_.markCount << 8), pos);
    cur_.top++;
    return Push(top);
  }
  return false;
}

}  // namespace

SlotPlan* Parser_PlanSlots(const Parser_Word* block, int32_t words, int32_t params) {
  if (!block || words <= 0 || params < 0 || params > PARSER_MAX_PARAMETERS) return nullptr;
  SlotPlan* plan = new SlotPlan;
  if (!SlotPlanner(block, words, params, plan).Plan()) {
    delete plan;
    return nullptr;
  }
  return plan;
}

namespace {

constexpr size_t Aligned(size_t bytes) { return (bytes + sizeof(Parser_Word) - 1) / sizeof(Parser_Word) * sizeof(Parser_Word); }

}  // namespace

int32_t Parser_SlotPlanBytes(const SlotPlan* plan) {
  if (!plan) return 0;
  const size_t bytes = Aligned(sizeof(SlotProgram)) + Aligned(plan->ops.size() * sizeof(SlotOp)) +
                       Aligned(plan->points.size() * sizeof(SlotPoint)) +
                       Aligned(plan->items.size() * sizeof(SlotItem)) +
                       Aligned(plan->marks.size() * sizeof(SlotMark)) + Aligned(plan->args.size() * sizeof(int32_t));
  return bytes <= size_t(INT32_MAX) ? int32_t(bytes) : 0;
}

const SlotProgram* Parser_PlaceSlots(const SlotPlan* plan, void* memory, const Parser_Word* block, int32_t words) {
  char* at = static_cast<char*>(memory);
  SlotProgram* program = reinterpret_cast<SlotProgram*>(at);
  at += Aligned(sizeof(SlotProgram));
  auto place = [&at](const auto& items) {
    using T = typename std::decay_t<decltype(items)>::value_type;
    T* out = reinterpret_cast<T*>(at);
    if (!items.empty()) std::memcpy(static_cast<void*>(out), items.data(), items.size() * sizeof(T));
    at += Aligned(items.size() * sizeof(T));
    return out;
  };
  SlotOp* ops = place(plan->ops);
  program->points = place(plan->points);
  program->items = place(plan->items);
  program->marks = place(plan->marks);
  const int32_t* args = place(plan->args);
  for (size_t i = 0; i < plan->ops.size(); i++) {
    if (plan->argStart[i] >= 0) ops[i].payload = reinterpret_cast<uintptr_t>(args + plan->argStart[i]);
  }
  program->ops = ops;
  program->block = block;
  program->decodedOffset = intptr_t(words) * intptr_t(sizeof(Parser_Word));
  program->params = plan->params;
  program->itemSpan = plan->itemSpan;
  program->valueSpan = plan->valueSpan;
  program->opCount = int32_t(plan->ops.size());
  return program;
}

void Parser_FreeSlotPlan(SlotPlan* plan) { delete plan; }

void Parser_SlotMaterialize(Parser_Machine* m, const SlotProgram* program, int32_t index, Parser_Item* base,
                            intptr_t frame) {
  const SlotPoint& point = program->points[index];
  int32_t j = point.count - 1;
  for (int32_t node = point.item; node >= 0; node = program->items[node].parent, j--) {
    base[j].last = 0;
    base[j].first = int32_t(frame + program->items[node].first);
  }
  int32_t k = point.markCount - 1;
  for (int32_t mark = point.mark; mark >= 0; mark = program->marks[mark].parent, k--) {
    m->markBase[k].itemCount = program->marks[mark].count;
    m->markBase[k].valueTop = int32_t(frame + program->marks[mark].top);
  }
  m->markCount = point.markCount;
}
