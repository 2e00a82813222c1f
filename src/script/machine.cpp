// The script machine: execution, calls, limits and the control instructions.
#include "script/machine.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "script/tokenizer.h"

// ---------------------------------------------------------------------------
// Construction.

Parser_Machine::Parser_Machine() {
  for (Parser_Value& v : values) v.init();
  itemBase = items;
  topSymbol.flags = SYMBOL_CALLABLE;
}

Parser_Machine::~Parser_Machine() {
  deleteGlobalSymbols();
  for (Parser_Value& v : values) v.release();
}

void Parser_Machine::deleteGlobalSymbols() {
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

bool Parser_Tokenize(Parser_Machine* machine, const char* text, Parser_Token** first) {
  char message[PARSER_TOKEN_TEXT] = {0};
  int32_t position = 0;
  bool ok = Tokenizer_Run(text, first, message, &position);
  if (machine && !ok) {
    machine->errorText.set(message);
    machine->errorPosition = position;
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Stack helpers.

namespace {

inline int32_t AbsoluteItems(const Parser_Machine* m) { return int32_t(m->itemBase - m->items) + m->itemCount; }

}  // namespace

void Parser_Abort(Parser_Machine* machine) {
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

  // Save what the callee must not see or change.
  const int32_t savedMarkCount = m->markCount;
  Parser_Mark savedMarks[PARSER_MAX_MARKS];
  if (savedMarkCount > 0) std::memcpy(savedMarks, m->marks, sizeof(Parser_Mark) * size_t(savedMarkCount));
  SCOPE* savedScope = m->currentScope;
  const int32_t savedParams = m->paramCount;

  m->markCount = 0;  // a callee starts with no marks
  m->currentScope = scope;
  m->itemBase = base;
  m->itemCount = argc;
  m->paramCount = argc;
  m->callDepth++;
  code->active++;

  const Parser_Handler returnHandler = Instr_Return;
  const int32_t itemLimit = PARSER_MAX_ITEMS - int32_t(base - m->items);
  bool aborted = false;
  const Parser_Word* ip = block;
  while (ip[0]) {
    Parser_Handler handler = reinterpret_cast<Parser_Handler>(ip[0]);
    int32_t n = int32_t(ip[1] & PARSER_N_MASK);
    handler(m, ip + 2, n);
    int32_t skip = m->skip;
    m->skip = 0;
    m->budget--;
    if (handler == returnHandler) break;
    if (m->valueTop > m->highWater) m->highWater = m->valueTop;
    if (m->valueTop >= PARSER_MAX_VALUES || m->itemCount >= itemLimit || m->budget <= 0) {
      aborted = true;
      break;
    }
    ip += 2 + n + skip;
  }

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

  m->markCount = savedMarkCount;
  if (savedMarkCount > 0) std::memcpy(m->marks, savedMarks, sizeof(Parser_Mark) * size_t(savedMarkCount));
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
  Parser_Mark marks[PARSER_MAX_MARKS];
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
  OuterState outer;
  if (nested) {
    outer.itemBase = m->itemBase;
    outer.itemCount = m->itemCount;
    outer.valueTop = m->valueTop;
    outer.highWater = m->highWater;
    outer.markCount = m->markCount;
    outer.paramCount = m->paramCount;
    outer.skip = m->skip;
    outer.scope = m->currentScope;
    if (outer.markCount > 0) std::memcpy(outer.marks, m->marks, sizeof(Parser_Mark) * size_t(outer.markCount));
  } else {
    m->budget = PARSER_STEP_BUDGET;  // a nested run shares the outer budget
    m->aborted = 0;
    m->callDepth = 0;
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
    m->markCount = outer.markCount;
    if (outer.markCount > 0) std::memcpy(m->marks, outer.marks, sizeof(Parser_Mark) * size_t(outer.markCount));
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
  m->topSymbol.argumentCount = k;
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
  for (int32_t i = top; i < high; i++) m->values[i].release();
  if (!nested) m->highWater = top;

  const Parser_Item& first = m->itemBase[0];
  *outCount = first.count();
  result = &m->values[first.first];
  m->runDepth--;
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
  Parser_Mark& mark = m->marks[m->markCount++];
  mark.itemCount = m->itemCount;
  mark.valueTop = m->valueTop;
}

void Instr_ResetToMark(Parser_Machine* m, const Parser_Word*, int32_t) {
  if (m->markCount <= 0) return Parser_Abort(m);
  const Parser_Mark& mark = m->marks[m->markCount - 1];
  if (m->valueTop > m->highWater) m->highWater = m->valueTop;
  m->itemCount = mark.itemCount;
  m->valueTop = mark.valueTop;
}

void Instr_PopMark(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  Instr_ResetToMark(m, operands, n);
  if (m->markCount > 0) m->markCount--;
}

void Instr_Return(Parser_Machine*, const Parser_Word*, int32_t) {}
