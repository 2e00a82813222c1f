// The script compiler: parser, item tracking, constant folding and code
// emission (see compiler.h).
//
// Item tracking. Every instruction that produces a result takes the next
// item index at compile time, exactly as it will at run time, so operands
// are item indices. A constant (a number literal, or an operator, index,
// "?:", list or pure built-in call whose operands are all constants) is
// emitted at once as one Instr_PushValues and occupies its item index; when
// it becomes an operand of something that is constant too, the operands'
// pushes are the last code emitted and their items the last items, so they
// are run on the machine with the real handler and replaced by one push of
// the result. A constant that ends up as the operand of something that is
// not constant thus stays as the push the machine needs; a constant that is
// not used (an expression statement) is dropped with its item.
//
// Backtracking. Every rule that can fail restores the current token, the
// emission point, the item count and the rest of the compile state; the
// alternatives "variable, assignment operator" and "variable, ++/--" are
// only tried when a look at the tokens shows that operator after the
// variable (otherwise they could not succeed), which keeps the parse linear.
#include "script/compiler.h"

#include <cstdio>
#include <cstring>

#include "platform/memory.h"
#include "script/compile_state.h"

namespace {

// The loop being compiled.
struct LoopContext {
  LoopContext* outer;
  int32_t openBranches;  // if/else branches opened inside this loop and still open
  int32_t patchBase;     // first patch of this loop
};

// A compiled expression: its item, and where its push starts when it is a
// constant (-1 otherwise).
struct Expr {
  int32_t item = 0;
  int32_t constStart = -1;
  bool isConst() const { return constStart >= 0; }
};

// An operand list being collected (list entries, call arguments).
struct OperandList {
  int32_t base = 0;  // first entry in the compile state's operands
  int32_t count = 0;
  bool allConst = true;
  int32_t firstConstStart = -1;  // push of the first entry when every entry is constant
  int32_t firstItem = 0;
};

// An assignment target.
struct Target {
  int32_t local = -1;       // item of a local, or -1
  SYMBOL* symbol = nullptr;  // or a symbol
};

class Compiler {
 public:
  Compiler(Parser_Machine* machine, SCOPE* scope, Parser_Token* first)
      : m_(machine),
        t_(machine->compile),
        scope_(scope),
        tok_(first),
        code_(machine->compile->scratch),
        furthest_(first) {}

  bool CompileExpression(bool* isConstant);
  bool CompileScript();
  bool Fatal() const { return fatal_ != nullptr; }
  const char* FatalText() const { return fatalText_; }
  int32_t Emitted() const { return emit_; }
  bool VolatileSeen() const { return volatile_; }
  // The furthest token the parse reached (null: the end of the text).
  const Parser_Token* Furthest() const { return reachedEnd_ ? nullptr : furthest_; }
  bool BeginNames();

 private:
  struct Saved {
    Parser_Token* tok;
    int32_t emit;
    int32_t items;
    int32_t nameCount;
    int32_t blockCount;
    int32_t patchCount;
    int32_t operandCount;
    int32_t markDepth;
    LoopContext* loop;
    int32_t loopOpen;
    bool isVolatile;
  };

  Parser_Machine* m_;
  Parser_CompileState* t_;  // the machine's tables
  SCOPE* scope_;
  Parser_Token* tok_;
  Parser_Word* code_;
  int32_t emit_ = 0;
  int32_t items_ = 0;
  int32_t nameCount_ = 0;
  int32_t blockCount_ = 0;
  int32_t patchCount_ = 0;
  int32_t operandCount_ = 0;
  int32_t markDepth_ = 0;
  LoopContext* loop_ = nullptr;
  bool volatile_ = false;
  int32_t depth_ = 0;
  int32_t steps_ = 0;
  const char* fatal_ = nullptr;
  char fatalText_[PARSER_ERROR_SIZE] = {};
  const Parser_Token* furthest_;
  bool reachedEnd_ = false;

  // ---- State ----------------------------------------------------------------
  Saved Save() const {
    return {tok_,         emit_,      items_, nameCount_, blockCount_, patchCount_, operandCount_,
            markDepth_,   loop_,      loop_ ? loop_->openBranches : 0, volatile_};
  }
  void Restore(const Saved& s) {
    tok_ = s.tok;
    emit_ = s.emit;
    items_ = s.items;
    nameCount_ = s.nameCount;
    blockCount_ = s.blockCount;
    patchCount_ = s.patchCount;
    operandCount_ = s.operandCount;
    markDepth_ = s.markDepth;
    loop_ = s.loop;
    if (loop_) loop_->openBranches = s.loopOpen;
    volatile_ = s.isVolatile;
  }
  void SetFatal(const char* format, int32_t value = 0) {
    if (fatal_) return;
    fatal_ = format;
    std::snprintf(fatalText_, sizeof fatalText_, format, value);
  }

  // ---- Tokens -----------------------------------------------------------------
  bool IsType(int32_t type) const { return tok_ && tok_->type == type; }
  bool IsPunct(uint32_t value) const { return tok_ && tok_->type == T_PONCTUATION && tok_->value == value; }
  bool IsKeyword(uint32_t value) const { return tok_ && tok_->type == T_KEYWORD && tok_->value == value; }
  void Next() {
    if (!tok_) return;
    tok_ = tok_->next;
    if (!tok_)
      reachedEnd_ = true;
    else if (tok_->position > furthest_->position)
      furthest_ = tok_;
    if (++steps_ > PARSER_MAX_PARSE_STEPS) SetFatal(PARSER_MSG_TOO_COMPLEX);
  }
  // Consumes a token of that type (and value, when value >= 0) or writes
  // the expectation into the error text.
  bool Expect(int32_t type, int64_t value = -1) {
    if (tok_ && tok_->type == type && (value < 0 || tok_->value == uint64_t(value))) {
      Next();
      return true;
    }
    if (tok_ && tok_->type == type) {
      Parser_SetError(m_, PARSER_MSG_EXPECTED_ID, int32_t(value));
    } else if (tok_) {
      Parser_SetError(m_, PARSER_MSG_EXPECTED_TYPE PARSER_MSG_FOUND, Parser_TokenTypeNames[type],
                      Parser_TokenTypeNames[tok_->type]);
    } else {
      Parser_SetError(m_, PARSER_MSG_EXPECTED_TYPE, Parser_TokenTypeNames[type]);
    }
    return false;
  }
  bool ExpectPunct(uint32_t value) { return Expect(T_PONCTUATION, value); }
  void ErrorIfEmpty(const char* message) {
    if (m_->errorText.length == 0) Parser_SetError(m_, "%s", message);
  }
  // True when the tokens from here are an identifier, an optional bracketed
  // group and then a token of the given type.
  bool VariableFollowedBy(int32_t type) const {
    const Parser_Token* t = tok_;
    if (!t || t->type != T_IDENTIFIER) return false;
    t = t->next;
    if (t && t->type == T_PONCTUATION && t->value == P_OPEN_BRACKET) {
      int32_t depth = 0;
      for (; t; t = t->next) {
        if (t->type != T_PONCTUATION) continue;
        if (t->value == P_OPEN_BRACKET) ++depth;
        if (t->value == P_CLOSE_BRACKET && --depth == 0) break;
      }
      if (!t) return false;
      t = t->next;
    }
    return t && t->type == type;
  }

  // ---- Emission -----------------------------------------------------------------
  // Reserves room for words more (and the end marker); a full scratch area
  // fails the compilation.
  bool Room(int32_t words) {
    if (fatal_) return false;
    if (words < 0 || emit_ + words > PARSER_SCRATCH_WORDS - 1) {
      SetFatal(PARSER_MSG_TOO_LARGE);
      return false;
    }
    return true;
  }
  // handler, n, operands; returns the position of the instruction or -1.
  int32_t EmitRaw(Parser_Handler handler, const Parser_Word* operands, int32_t n) {
    if (!Room(2 + n)) return -1;
    int32_t at = emit_;
    code_[emit_++] = Parser_HandlerWord(handler);
    code_[emit_++] = Parser_Word(n);
    for (int32_t i = 0; i < n; ++i) code_[emit_++] = operands[i];
    return at;
  }
  // A producing instruction: its result takes the next item.
  bool EmitProducing(Parser_Handler handler, const Parser_Word* operands, int32_t n, Expr* out) {
    if (EmitRaw(handler, operands, n) < 0) return false;
    out->item = items_++;
    out->constStart = -1;
    return true;
  }
  bool EmitControl(Parser_Handler handler) { return EmitRaw(handler, nullptr, 0) >= 0; }
  // A jump; returns the index of its offset word (patched later), or -1.
  int32_t EmitJump(Parser_Handler handler, int32_t conditionItem) {
    Parser_Word ops[2];
    int32_t n = 0;
    if (conditionItem >= 0) ops[n++] = Parser_Word(conditionItem);
    ops[n++] = 0;
    int32_t at = EmitRaw(handler, ops, n);
    return at < 0 ? -1 : at + 1 + n;
  }
  // Points the jump whose offset word is at word to the instruction at target.
  void PatchJump(int32_t word, int32_t target) { code_[word] = Parser_OffsetWord(target - (word + 1)); }
  // One Instr_PushValues of count values: a constant item.
  bool EmitConstant(const Parser_Value* values, int32_t count, Expr* out) {
    int32_t words = 3 * count;
    if (!Room(2 + words)) return false;
    int32_t at = emit_;
    code_[emit_++] = Parser_HandlerWord(Instr_PushValues);
    code_[emit_++] = Parser_Word(words);
    std::memcpy(&code_[emit_], values, sizeof(Parser_Value) * size_t(count));
    emit_ += words;
    out->item = items_++;
    out->constStart = at;
    return true;
  }
  bool EmitPushFloat(float f, Expr* out) {
    Parser_Word w = Parser_FloatWord(f);
    return EmitProducing(Instr_PushFloats, &w, 1, out);
  }
  // Drops an unused constant (it is the last code and the last item).
  void DropConstant(const Expr& e) {
    if (!e.isConst()) return;
    emit_ = e.constStart;
    items_ = e.item;
  }
  bool CallSiteWords(SYMBOL* symbol, Parser_Word* words) {
    words[0] = reinterpret_cast<Parser_Word>(symbol);
    words[1] = words[2] = words[3] = 0;
    return true;
  }

  // Emits handler over operand items; when every operand is a constant (and
  // foldable is set) the handler runs now and its result replaces the
  // operands' pushes.
  bool EmitOperation(Parser_Handler handler, const int32_t* items, int32_t count, bool allConst,
                     int32_t firstConstStart, bool foldable, Expr* out);
  bool Fold(Parser_Handler handler, int32_t codeStart, int32_t firstItem, int32_t count, Expr* out);

  // ---- Names ------------------------------------------------------------------------
  bool OpenBlock() {
    if (blockCount_ >= PARSER_COMPILE_BLOCKS) {
      SetFatal(PARSER_MSG_TOO_DEEP);
      return false;
    }
    t_->blockStart[blockCount_++] = nameCount_;
    return true;
  }
  void CloseBlock() {
    if (blockCount_ > 0) nameCount_ = t_->blockStart[--blockCount_];
  }
  // The item of a local, or -1: blocks from the innermost outward, each in
  // declaration order.
  int32_t FindLocal(const char* name) const {
    int32_t end = nameCount_;
    for (int32_t b = blockCount_ - 1; b >= 0; --b) {
      int32_t start = t_->blockStart[b];
      for (int32_t i = start; i < end; ++i)
        if (std::strcmp(t_->names[i].name, name) == 0) return t_->names[i].item;
      end = start;
    }
    return -1;
  }
  // Looks a name up as a symbol: the compile scope, then the global scope.
  // Writes the message for a missing name or a scope name.
  SYMBOL* FindSymbol(const char* name) {
    SCOPE* where = nullptr;
    SYMBOL* symbol = scope_ ? Parser_FindSymbol(scope_, name, &where) : nullptr;
    if (!symbol) {
      SCOPE* globalWhere = nullptr;
      symbol = Parser_FindSymbol(&m_->globalScope, name, &globalWhere);
      if (!where) where = globalWhere;
    }
    if (!symbol) Parser_SetError(m_, where ? PARSER_MSG_NOT_A_SYMBOL : PARSER_MSG_UNKNOWN_SYMBOL, name);
    return symbol;
  }
  void NoteSymbolUse(const SYMBOL* symbol) {
    if (symbol->flags & SYMBOL_VOLATILE) volatile_ = true;
  }

  // ---- Rules -------------------------------------------------------------------------
  bool ParseStatement();
  bool ParseBlockStatement();
  bool ParseIf();
  bool ParseBranch(const char* message);
  bool ParseWhile();
  bool ParseDo();
  bool ParseFor();
  bool ParseDecl();
  bool ParseJump(int32_t kind);
  bool ParseReturn();
  bool OpenLoopMark();
  void FinishLoop(LoopContext* loop, int32_t exitTarget, int32_t continueTarget);

  bool ParseAssignment(Expr* out);
  bool ParseTarget(Target* target, Expr* index);
  bool EmitStore(const Target& target, const Expr& index, const Expr& value, int32_t op, Expr* out);
  bool ParseConditional(Expr* out);
  bool ParseBinary(int32_t minLevel, Expr* out);
  bool ParseUnary(Expr* out);
  bool ParsePostfix(Expr* out);
  bool ParsePrimary(Expr* out);
  bool ParseList(OperandList* list);
  void AddOperand(OperandList* list, const Expr& e);
  bool ParseCall(Expr* out);
  bool ParseRead(Expr* out);

  // Depth of syntactic nesting, bounded so the recursion stays small.
  struct DepthGuard {
    Compiler* c;
    bool ok;
    explicit DepthGuard(Compiler* compiler) : c(compiler) {
      ok = ++c->depth_ <= PARSER_MAX_NESTING && !c->fatal_;
      if (c->depth_ > PARSER_MAX_NESTING) c->SetFatal(PARSER_MSG_TOO_DEEP);
    }
    ~DepthGuard() { --c->depth_; }
  };
};

// ---------------------------------------------------------------------------
// Binary operator levels, lowest precedence first.

// The level of a binary operator token (0 for ||, up to 9 for the
// multiplicative ones) and its instruction, or -1.
int32_t BinaryOperator(const Parser_Handler* operators, const Parser_Token* t, Parser_Handler* handler) {
  if (!t) return -1;
  switch (t->type) {
    case T_OR: *handler = Instr_LogicalOr; return 0;
    case T_AND: *handler = Instr_LogicalAnd; return 1;
    case T_BOR: *handler = Instr_BitOr; return 2;
    case T_XOR: *handler = Instr_BitXor; return 3;
    case T_BAND: *handler = Instr_BitAnd; return 4;
    case T_EQUALITY:
      if (t->value > 1) return -1;
      *handler = operators[PARSER_OPINSTR_EQUALITY + t->value];
      return 5;
    case T_RELATIVE:
      if (t->value > 3) return -1;
      *handler = operators[PARSER_OPINSTR_RELATIVE + t->value];
      return 6;
    case T_SHIFT:
      if (t->value > 1) return -1;
      *handler = operators[PARSER_OPINSTR_SHIFT + t->value];
      return 7;
    case T_ADD:
      if (t->value > 1) return -1;
      *handler = operators[PARSER_OPINSTR_ADD + t->value];
      return 8;
    case T_MUL:
      if (t->value > 3) return -1;
      *handler = operators[PARSER_OPINSTR_MUL + t->value];
      return 9;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// Constant folding.

bool Compiler::EmitOperation(Parser_Handler handler, const int32_t* items, int32_t count, bool allConst,
                             int32_t firstConstStart, bool foldable, Expr* out) {
  if (fatal_) return false;
  if (foldable && allConst && firstConstStart >= 0 && count > 0) {
    // The operands' pushes are the last code and their items the last items.
    bool contiguous = items[0] + count == items_;
    for (int32_t i = 1; contiguous && i < count; ++i) contiguous = items[i] == items[0] + i;
    if (contiguous && Fold(handler, firstConstStart, items[0], count, out)) return true;
    if (fatal_) return false;
  } else if (foldable && allConst && count == 0) {
    if (Fold(handler, emit_, items_, 0, out)) return true;
    if (fatal_) return false;
  }
  Parser_Word ops[PARSER_MAX_LIST + 2];
  if (count > PARSER_MAX_LIST + 1) return false;
  for (int32_t i = 0; i < count; ++i) ops[i] = Parser_Word(items[i]);
  return EmitProducing(handler, ops, count, out);
}

// Runs the pushes at code[codeStart .. emit) and then the handler over
// their items on the machine, and replaces the pushes by one push of the
// result. Only number results are kept as constants (a constant never owns
// a string); otherwise nothing changes and false is returned.
bool Compiler::Fold(Parser_Handler handler, int32_t codeStart, int32_t firstItem, int32_t count, Expr* out) {
  Parser_Machine* m = m_;
  Parser_Item* savedBase = m->itemBase;
  int32_t savedCount = m->itemCount;
  int32_t savedTop = m->valueTop;
  int32_t savedHigh = m->highWater;
  int32_t savedAborted = m->aborted;
  int32_t savedSkip = m->skip;
  int32_t savedBudget = m->budget;

  // Above the running activation when a run is in progress, else at the
  // bottom of the stacks.
  Parser_Item* base = m->items;
  int32_t top = 0;
  if (m->runDepth > 0 && savedBase) {
    base = savedBase + savedCount;
    top = savedTop;
  }
  if (base + count + 1 > m->items + PARSER_MAX_ITEMS) return false;
  m->itemBase = base;
  m->itemCount = 0;
  m->valueTop = top;
  m->highWater = top;
  m->aborted = 0;

  for (int32_t p = codeStart; p < emit_ && !m->aborted;) {
    const Parser_Word* instr = &code_[p];
    Parser_Handler h = reinterpret_cast<Parser_Handler>(instr[0]);
    int32_t n = Parser_OperandCount(instr);
    h(m, instr + 2, n);
    p += 2 + n;
  }
  bool ok = !m->aborted && m->itemCount == count;
  if (ok) {
    Parser_Word* ops = t_->foldOperands;
    for (int32_t i = 0; i < count; ++i) ops[i] = Parser_Word(i);
    handler(m, ops, count);
    ok = !m->aborted && m->itemCount == count + 1;
  }
  Parser_Value result[PARSER_MAX_LIST];
  int32_t resultCount = 0;
  if (ok) {
    const Parser_Item& item = base[count];
    resultCount = item.last + 1;
    ok = resultCount >= 1 && resultCount <= PARSER_MAX_LIST && item.first >= 0 &&
         item.first + resultCount <= PARSER_VALUE_CAPACITY;
    for (int32_t i = 0; ok && i < resultCount; ++i) {
      const Parser_Value& v = m->values[item.first + i];
      if (v.type != PARSER_INT && v.type != PARSER_FLOAT && v.type != PARSER_NONE) ok = false;
      result[i] = v;  // numbers own nothing: a plain copy
    }
  }
  int32_t end = m->valueTop > m->highWater ? m->valueTop : m->highWater;
  if (end > PARSER_VALUE_CAPACITY) end = PARSER_VALUE_CAPACITY;
  if (end > top) Parser_ReleaseValues(&m->values[top], end - top);

  m->itemBase = savedBase;
  m->itemCount = savedCount;
  m->valueTop = savedTop;
  m->highWater = savedHigh;
  m->aborted = savedAborted;
  m->skip = savedSkip;
  m->budget = savedBudget;
  if (!ok) return false;

  emit_ = codeStart;
  items_ = firstItem;
  return EmitConstant(result, resultCount, out);
}

// ---------------------------------------------------------------------------
// Expressions.

// assignment: variable T_ASSIGNMENT conditional | conditional
bool Compiler::ParseAssignment(Expr* out) {
  DepthGuard guard(this);
  if (!guard.ok) return false;
  Saved saved = Save();
  if (VariableFollowedBy(T_ASSIGNMENT)) {
    // Only this alternative can succeed here: a conditional followed by an
    // assignment operator is never valid.
    Target target;
    Expr index, value;
    if (ParseTarget(&target, &index) && IsType(T_ASSIGNMENT)) {
      int32_t op = int32_t(tok_->value);
      Next();
      if (ParseConditional(&value) && EmitStore(target, index, value, op, out)) return true;
    }
    Restore(saved);
    return false;
  }
  if (ParseConditional(out)) return true;
  Restore(saved);
  return false;
}

// variable: identifier ["[" conditional "]"], as the target of a store.
// Emits the index item (Instr_PushFloats(-1.0) without index).
bool Compiler::ParseTarget(Target* target, Expr* index) {
  if (!IsType(T_IDENTIFIER)) return Expect(T_IDENTIFIER);
  const char* name = tok_->text;
  target->local = FindLocal(name);
  target->symbol = nullptr;
  if (target->local < 0) {
    SYMBOL* symbol = FindSymbol(name);
    if (!symbol) return false;
    if (symbol->flags & SYMBOL_CALLABLE) {
      Parser_SetError(m_, PARSER_MSG_IS_FUNCTION, name);
      return false;
    }
    if (symbol->flags & SYMBOL_READONLY) {
      Parser_SetError(m_, PARSER_MSG_READ_ONLY, name);
      return false;
    }
    target->symbol = symbol;
  }
  Next();
  if (IsPunct(P_OPEN_BRACKET)) {
    Next();
    return ParseConditional(index) && ExpectPunct(P_CLOSE_BRACKET);
  }
  return EmitPushFloat(-1.0f, index);
}

bool Compiler::EmitStore(const Target& target, const Expr& index, const Expr& value, int32_t op, Expr* out) {
  Parser_Word ops[PARSER_CALLSITE_WORDS + 3];
  if (target.local >= 0) {
    ops[0] = Parser_Word(target.local);
    ops[1] = Parser_Word(index.item);
    ops[2] = Parser_Word(value.item);
    ops[3] = Parser_Word(op);
    return EmitProducing(Instr_StoreLocal, ops, 4, out);
  }
  CallSiteWords(target.symbol, ops);
  ops[4] = Parser_Word(index.item);
  ops[5] = Parser_Word(value.item);
  ops[6] = Parser_Word(op);
  return EmitProducing(Instr_StoreSymbol, ops, 7, out);
}

// conditional: or-expression ["?" assignment ":" conditional]
bool Compiler::ParseConditional(Expr* out) {
  DepthGuard guard(this);
  if (!guard.ok) return false;
  Saved saved = Save();
  Expr c;
  if (ParseBinary(0, &c)) {
    if (!IsPunct(P_QUESTION)) {
      *out = c;
      return true;
    }
    Next();
    Expr a, b;
    if (ParseAssignment(&a) && ExpectPunct(P_COLON) && ParseConditional(&b)) {
      int32_t items[3] = {c.item, a.item, b.item};
      bool allConst = c.isConst() && a.isConst() && b.isConst();
      if (EmitOperation(Instr_Select, items, 3, allConst, c.constStart, true, out)) return true;
    }
  }
  Restore(saved);
  return false;
}

// The binary levels by precedence climbing: every level is
// left-associative, and an operator of level L takes as right operand an
// expression of the levels above L.
bool Compiler::ParseBinary(int32_t minLevel, Expr* out) {
  Expr left;
  if (!ParseUnary(&left)) return false;
  for (;;) {
    Parser_Handler handler = nullptr;
    int32_t level = BinaryOperator(t_->operators, tok_, &handler);
    if (level < minLevel || level < 0) break;
    Next();
    Expr right;
    if (!ParseBinary(level + 1, &right)) return false;
    int32_t items[2] = {left.item, right.item};
    if (!EmitOperation(handler, items, 2, left.isConst() && right.isConst(), left.constStart, true, &left))
      return false;
  }
  *out = left;
  return true;
}

// unary: ("++" | "--") variable | "!" unary | ("+" | "-") unary | postfix
bool Compiler::ParseUnary(Expr* out) {
  DepthGuard guard(this);
  if (!guard.ok) return false;
  Saved saved = Save();
  if (IsType(T_INC)) {
    int32_t op = tok_->value == 0 ? STORE_ADD : STORE_SUB;
    Next();
    Target target;
    Expr index, one;
    if (ParseTarget(&target, &index) && EmitPushFloat(1.0f, &one) && EmitStore(target, index, one, op, out))
      return true;
    Restore(saved);
    return false;
  }
  if (IsType(T_UNARY) || IsType(T_ADD)) {
    bool isNot = tok_->type == T_UNARY;
    bool isMinus = tok_->type == T_ADD && tok_->value == 1;
    Next();
    Expr a;
    if (ParseUnary(&a)) {
      if (!isNot && !isMinus) {  // "+a" emits nothing
        *out = a;
        return true;
      }
      int32_t items[1] = {a.item};
      if (EmitOperation(isNot ? Instr_Not : Instr_Negate, items, 1, a.isConst(), a.constStart, true, out))
        return true;
    }
    Restore(saved);
    return false;
  }
  if (ParsePostfix(out)) return true;
  Restore(saved);
  return false;
}

// postfix: variable ("++" | "--") | primary ["[" list "]"]
bool Compiler::ParsePostfix(Expr* out) {
  if (VariableFollowedBy(T_INC)) {
    Target target;
    Expr index, one;
    if (!ParseTarget(&target, &index) || !IsType(T_INC)) return false;
    int32_t op = tok_->value == 0 ? STORE_POSTINC : STORE_POSTDEC;
    Next();
    Parser_Value v = Parser_MakeInt(1);
    return EmitConstant(&v, 1, &one) && EmitStore(target, index, one, op, out);
  }
  Expr e;
  if (!ParsePrimary(&e)) return false;
  if (!IsPunct(P_OPEN_BRACKET)) {
    *out = e;
    return true;
  }
  Next();
  OperandList list;
  list.base = operandCount_;
  AddOperand(&list, e);
  if (!ParseList(&list) || !ExpectPunct(P_CLOSE_BRACKET)) return false;
  bool ok = EmitOperation(Instr_Index, &t_->operands[list.base], list.count, list.allConst,
                          list.firstConstStart, true, out);
  operandCount_ = list.base;
  return ok;
}

void Compiler::AddOperand(OperandList* list, const Expr& e) {
  if (list->count == 0) {
    list->firstConstStart = e.constStart;
    list->firstItem = e.item;
  }
  if (!e.isConst()) list->allConst = false;
  if (operandCount_ >= PARSER_COMPILE_OPERANDS) {
    SetFatal(PARSER_MSG_TOO_COMPLEX);
    return;
  }
  t_->operands[operandCount_++] = e.item;
  ++list->count;
}

// list: assignment ("," assignment)*, at most 256 entries.
bool Compiler::ParseList(OperandList* list) {
  int32_t entries = 0;
  for (;;) {
    Expr e;
    if (entries == PARSER_MAX_LIST) {
      Parser_SetError(m_, PARSER_MSG_TOO_MANY_ENTRIES, PARSER_MAX_LIST);
      return false;
    }
    if (!ParseAssignment(&e)) return false;
    AddOperand(list, e);
    if (fatal_) return false;
    ++entries;
    if (!IsPunct(P_COMMA)) return true;
    Next();
  }
}

// primary: identifier "(" [list] ")" | identifier | float | integer |
// string | "(" assignment ")" | "{" list "}"
bool Compiler::ParsePrimary(Expr* out) {
  if (fatal_ || !tok_) return false;
  switch (tok_->type) {
    case T_IDENTIFIER:
      if (tok_->next && tok_->next->type == T_PONCTUATION && tok_->next->value == P_OPEN_PAREN)
        return ParseCall(out);
      return ParseRead(out);
    case T_INTCONSTANT: {
      Parser_Value v = Parser_MakeInt(int32_t(tok_->value));
      Next();
      return EmitConstant(&v, 1, out);
    }
    case T_FLOATCONSTANT: {
      Parser_Value v = Parser_MakeFloat(Token_Float(tok_));
      Next();
      return EmitConstant(&v, 1, out);
    }
    case T_STRING: {
      int32_t length = int32_t(std::strlen(tok_->text));
      int32_t words = Parser_TextWords(length);
      if (!Room(2 + words)) return false;
      code_[emit_++] = Parser_HandlerWord(Instr_PushString);
      code_[emit_++] = Parser_Word(words);
      std::memset(&code_[emit_], 0, sizeof(Parser_Word) * size_t(words));
      std::memcpy(&code_[emit_], tok_->text, size_t(length));
      emit_ += words;
      out->item = items_++;
      out->constStart = -1;
      Next();
      return true;
    }
    case T_PONCTUATION:
      if (tok_->value == P_OPEN_PAREN) {
        Next();
        return ParseAssignment(out) && ExpectPunct(P_CLOSE_PAREN);
      }
      if (tok_->value == P_OPEN_BRACE) {
        Next();
        OperandList list;
        list.base = operandCount_;
        if (!ParseList(&list) || !ExpectPunct(P_CLOSE_BRACE)) return false;
        bool ok = EmitOperation(Instr_MakeList, &t_->operands[list.base], list.count, list.allConst,
                                list.firstConstStart, true, out);
        operandCount_ = list.base;
        return ok;
      }
      return false;
    default: return false;
  }
}

// A read of a local (Instr_CopyItems) or a symbol (Instr_LoadSymbol).
bool Compiler::ParseRead(Expr* out) {
  const char* name = tok_->text;
  int32_t local = FindLocal(name);
  if (local >= 0) {
    Next();
    Parser_Word op = Parser_Word(local);
    return EmitProducing(Instr_CopyItems, &op, 1, out);
  }
  SYMBOL* symbol = FindSymbol(name);
  if (!symbol) return false;
  if (symbol->flags & SYMBOL_CALLABLE) {
    Parser_SetError(m_, PARSER_MSG_IS_FUNCTION, name);
    return false;
  }
  NoteSymbolUse(symbol);
  Next();
  Parser_Word ops[PARSER_CALLSITE_WORDS];
  CallSiteWords(symbol, ops);
  return EmitProducing(Instr_LoadSymbol, ops, PARSER_CALLSITE_WORDS, out);
}

// identifier "(" [list] ")": a built-in (its handler is the instruction) or
// an object function or script (Parser_Run).
bool Compiler::ParseCall(Expr* out) {
  const char* name = tok_->text;
  SYMBOL* symbol = nullptr;
  if (FindLocal(name) >= 0) {
    Parser_SetError(m_, PARSER_MSG_NOT_FUNCTION, name);
    return false;
  }
  symbol = FindSymbol(name);
  if (!symbol) return false;
  if (!(symbol->flags & SYMBOL_CALLABLE)) {
    Parser_SetError(m_, PARSER_MSG_NOT_FUNCTION, name);
    return false;
  }
  Next();  // the name
  Next();  // "("
  OperandList list;
  list.base = operandCount_;
  if (!IsPunct(P_CLOSE_PAREN) && !ParseList(&list)) return false;
  if (!ExpectPunct(P_CLOSE_PAREN)) return false;
  if (list.count != symbol->argumentCount) {
    Parser_SetError(m_, PARSER_MSG_ARGUMENTS, symbol->name(), symbol->argumentCount);
    return false;
  }
  bool ok;
  if (symbol->handler) {
    NoteSymbolUse(symbol);
    bool pure = (symbol->flags & SYMBOL_PURE) && !(symbol->flags & SYMBOL_VOLATILE);
    ok = EmitOperation(symbol->handler, &t_->operands[list.base], list.count, list.allConst,
                       list.firstConstStart, pure, out);
  } else {
    Parser_Word ops[PARSER_CALLSITE_WORDS + PARSER_MAX_LIST];
    CallSiteWords(symbol, ops);
    for (int32_t i = 0; i < list.count; ++i)
      ops[PARSER_CALLSITE_WORDS + i] = Parser_Word(t_->operands[list.base + i]);
    ok = EmitProducing(Parser_Run, ops, PARSER_CALLSITE_WORDS + list.count, out);
  }
  operandCount_ = list.base;
  return ok;
}

// ---------------------------------------------------------------------------
// Statements.

bool Compiler::ParseStatement() {
  DepthGuard guard(this);
  if (!guard.ok || !tok_) return false;
  Saved saved = Save();
  // Each statement starts with an empty error text, so the text that
  // remains describes the statement that failed.
  Parser_ClearError(m_);
  bool ok = false;
  if (IsPunct(P_OPEN_BRACE)) {
    if (ParseBlockStatement()) {
      Parser_ClearError(m_);
      return true;
    }
    if (fatal_) return false;
    Restore(saved);  // not a block: "{" list "}" as an expression
  } else if (IsPunct(P_SEMICOLON)) {
    Next();
    return true;
  } else if (tok_->type == T_KEYWORD) {
    switch (tok_->value) {
      case KW_IF: ok = ParseIf(); break;
      case KW_WHILE: ok = ParseWhile(); break;
      case KW_DO: ok = ParseDo(); break;
      case KW_FOR: ok = ParseFor(); break;
      case KW_DECL: ok = ParseDecl(); break;
      case KW_BREAK: ok = ParseJump(PARSER_PATCH_EXIT); break;
      case KW_CONTINUE: ok = ParseJump(PARSER_PATCH_CONTINUE); break;
      case KW_RETURN: ok = ParseReturn(); break;
      default: ok = false; break;
    }
    if (!ok || fatal_) {
      Restore(saved);
      return false;
    }
    Parser_ClearError(m_);
    return true;
  }
  Expr e;
  if (ParseAssignment(&e) && ExpectPunct(P_SEMICOLON)) {
    DropConstant(e);  // a constant statement emits nothing
    ok = true;
  }
  if (!ok || fatal_) {
    Restore(saved);
    return false;
  }
  Parser_ClearError(m_);
  return true;
}

// "{" statement* "}"
bool Compiler::ParseBlockStatement() {
  Next();
  if (!OpenBlock()) return false;
  while (tok_ && !IsPunct(P_CLOSE_BRACE) && ParseStatement()) {
  }
  CloseBlock();
  return !fatal_ && ExpectPunct(P_CLOSE_BRACE);
}

// Opens a mark (a loop or a conditional branch); more than 128 nested
// marks fail the compilation.
bool Compiler::OpenLoopMark() {
  if (markDepth_ >= PARSER_MAX_MARKS) {
    SetFatal(PARSER_MSG_TOO_MANY_MARKS, PARSER_MAX_MARKS);
    return false;
  }
  if (!EmitControl(Instr_PushMark)) return false;
  ++markDepth_;
  return true;
}

// PushMark, statement, PopMark: one branch of an if. Its items and names
// end with it.
bool Compiler::ParseBranch(const char* message) {
  if (!OpenLoopMark()) return false;
  if (loop_) ++loop_->openBranches;
  int32_t mark = items_;
  if (!OpenBlock()) return false;
  if (!ParseStatement()) {
    if (message && !fatal_) ErrorIfEmpty(message);
    return false;
  }
  CloseBlock();
  items_ = mark;
  if (!EmitControl(Instr_PopMark)) return false;
  --markDepth_;
  if (loop_) --loop_->openBranches;
  return true;
}

// if (c) S1 [else S2]:
//   c, JumpIfAllFalse(c) -> L1, PushMark, S1, PopMark, Jump -> L2,
//   L1: [PushMark, S2, PopMark], L2
bool Compiler::ParseIf() {
  Next();
  if (!ExpectPunct(P_OPEN_PAREN)) return false;
  Expr c;
  if (!ParseAssignment(&c)) {
    if (!fatal_) ErrorIfEmpty(PARSER_MSG_CONDITION_IF);
    return false;
  }
  if (!ExpectPunct(P_CLOSE_PAREN)) return false;
  int32_t toElse = EmitJump(Instr_JumpIfAllFalse, c.item);
  if (toElse < 0 || !ParseBranch(PARSER_MSG_STATEMENT_IF)) return false;
  int32_t toEnd = EmitJump(Instr_Jump, -1);
  if (toEnd < 0) return false;
  PatchJump(toElse, emit_);
  if (IsKeyword(KW_ELSE)) {
    Next();
    if (!ParseBranch(nullptr)) return false;
  }
  PatchJump(toEnd, emit_);
  return true;
}

void Compiler::FinishLoop(LoopContext* loop, int32_t exitTarget, int32_t continueTarget) {
  for (int32_t i = loop->patchBase; i < patchCount_; ++i) {
    const Parser_CompilePatch& p = t_->patches[i];
    PatchJump(p.word, p.kind == PARSER_PATCH_EXIT ? exitTarget : continueTarget);
  }
  patchCount_ = loop->patchBase;
  loop_ = loop->outer;
}

// while (c) S:
//   PushMark, L0: ResetToMark, c, JumpIfAllFalse(c) -> L9, S, Jump -> L0,
//   L9: PopMark
bool Compiler::ParseWhile() {
  Next();
  if (!ExpectPunct(P_OPEN_PAREN)) return false;
  if (!OpenLoopMark()) return false;
  int32_t mark = items_;
  int32_t top = emit_;
  if (!EmitControl(Instr_ResetToMark)) return false;
  Expr c;
  if (!ParseAssignment(&c)) {
    if (!fatal_) ErrorIfEmpty(PARSER_MSG_CONDITION_WHILE);
    return false;
  }
  if (!ExpectPunct(P_CLOSE_PAREN)) return false;
  int32_t toExit = EmitJump(Instr_JumpIfAllFalse, c.item);
  if (toExit < 0) return false;
  LoopContext loop{loop_, 0, patchCount_};
  loop_ = &loop;
  if (!OpenBlock()) return false;
  if (!ParseStatement()) {
    if (!fatal_) ErrorIfEmpty(PARSER_MSG_STATEMENT_WHILE);
    return false;
  }
  CloseBlock();
  int32_t back = EmitJump(Instr_Jump, -1);
  if (back < 0) return false;
  PatchJump(back, top);
  int32_t exit = emit_;
  if (!EmitControl(Instr_PopMark)) return false;
  PatchJump(toExit, exit);
  FinishLoop(&loop, exit, top);
  --markDepth_;
  items_ = mark;
  return true;
}

// do S while (c);
//   PushMark, L0: ResetToMark, S, L1: ResetToMark, c,
//   JumpIfAllTrue(c) -> L0, L9: PopMark
bool Compiler::ParseDo() {
  Next();
  if (!OpenLoopMark()) return false;
  int32_t mark = items_;
  int32_t top = emit_;
  if (!EmitControl(Instr_ResetToMark)) return false;
  LoopContext loop{loop_, 0, patchCount_};
  loop_ = &loop;
  if (!OpenBlock()) return false;
  if (!ParseStatement()) {
    if (!fatal_) ErrorIfEmpty(PARSER_MSG_STATEMENT_DO);
    return false;
  }
  CloseBlock();
  int32_t next = emit_;
  if (!EmitControl(Instr_ResetToMark)) return false;
  items_ = mark;
  if (!IsKeyword(KW_WHILE)) {
    ErrorIfEmpty(PARSER_MSG_WHILE_AFTER_DO);
    return false;
  }
  Next();
  Expr c;
  if (!ExpectPunct(P_OPEN_PAREN) || !ParseAssignment(&c) || !ExpectPunct(P_CLOSE_PAREN) ||
      !ExpectPunct(P_SEMICOLON))
    return false;
  int32_t again = EmitJump(Instr_JumpIfAllTrue, c.item);
  if (again < 0) return false;
  PatchJump(again, top);
  int32_t exit = emit_;
  if (!EmitControl(Instr_PopMark)) return false;
  FinishLoop(&loop, exit, next);
  --markDepth_;
  items_ = mark;
  return true;
}

// for (i; c; s) S:
//   i, PushMark, L0: ResetToMark, c, JumpIfAllFalse(c) -> L9, S,
//   L1: ResetToMark, s, Jump -> L0, L9: PopMark
// (without c no test; without s no ResetToMark and s, and L1 is the jump).
// The step s is parsed once where it stands, to find the ")", and emitted
// again after the body.
bool Compiler::ParseFor() {
  Next();
  if (!ExpectPunct(P_OPEN_PAREN)) return false;
  if (!IsPunct(P_SEMICOLON)) {
    Expr init;
    if (!ParseAssignment(&init)) return false;
    DropConstant(init);
  }
  if (!ExpectPunct(P_SEMICOLON)) return false;
  if (!OpenLoopMark()) return false;
  int32_t mark = items_;
  int32_t top = emit_;
  if (!EmitControl(Instr_ResetToMark)) return false;
  int32_t toExit = -1;
  if (!IsPunct(P_SEMICOLON)) {
    Expr c;
    if (!ParseAssignment(&c)) return false;
    if (!ExpectPunct(P_SEMICOLON)) return false;
    toExit = EmitJump(Instr_JumpIfAllFalse, c.item);
    if (toExit < 0) return false;
  } else {
    Next();
  }
  Parser_Token* step = nullptr;
  if (!IsPunct(P_CLOSE_PAREN)) {
    step = tok_;
    Saved beforeStep = Save();
    Expr s;
    if (!ParseAssignment(&s)) return false;
    Parser_Token* afterStep = tok_;
    Restore(beforeStep);
    tok_ = afterStep;
  }
  if (!ExpectPunct(P_CLOSE_PAREN)) return false;
  LoopContext loop{loop_, 0, patchCount_};
  loop_ = &loop;
  if (!OpenBlock()) return false;
  if (!ParseStatement()) return false;
  CloseBlock();
  int32_t next = emit_;
  if (step) {
    if (!EmitControl(Instr_ResetToMark)) return false;
    items_ = mark;
    Parser_Token* afterBody = tok_;
    tok_ = step;
    Expr s;
    if (!ParseAssignment(&s)) return false;
    DropConstant(s);
    tok_ = afterBody;
  }
  int32_t back = EmitJump(Instr_Jump, -1);
  if (back < 0) return false;
  PatchJump(back, top);
  int32_t exit = emit_;
  if (!EmitControl(Instr_PopMark)) return false;
  if (toExit >= 0) PatchJump(toExit, exit);
  FinishLoop(&loop, exit, next);
  --markDepth_;
  items_ = mark;
  return true;
}

// decl declarator ("," declarator)* ";"   declarator: identifier ["=" conditional]
bool Compiler::ParseDecl() {
  Next();
  for (;;) {
    if (!IsType(T_IDENTIFIER)) return Expect(T_IDENTIFIER);
    const char* name = tok_->text;
    int32_t start = blockCount_ > 0 ? t_->blockStart[blockCount_ - 1] : 0;
    for (int32_t i = start; i < nameCount_; ++i) {
      if (std::strcmp(t_->names[i].name, name) == 0) {
        Parser_SetError(m_, PARSER_MSG_ALREADY_DECLARED, name);
        return false;
      }
    }
    if (nameCount_ - start >= PARSER_MAX_BLOCK_NAMES) {
      Parser_SetError(m_, PARSER_MSG_TOO_MANY_LOCALS, PARSER_MAX_BLOCK_NAMES);
      return false;
    }
    if (nameCount_ >= PARSER_COMPILE_NAMES) {
      SetFatal(PARSER_MSG_TOO_COMPLEX);
      return false;
    }
    Expr local;
    if (!EmitProducing(Instr_DeclareLocal, nullptr, 0, &local)) return false;
    t_->names[nameCount_++] = {name, local.item};
    Next();
    if (IsType(T_ASSIGNMENT) && tok_->value == STORE_ASSIGN) {
      Next();
      Expr value, index, result;
      Target target;
      target.local = local.item;
      if (!ParseConditional(&value) || !EmitPushFloat(-1.0f, &index) ||
          !EmitStore(target, index, value, STORE_ASSIGN, &result))
        return false;
    }
    if (!IsPunct(P_COMMA)) break;
    Next();
  }
  return ExpectPunct(P_SEMICOLON);
}

// break; / continue;: the marks of the if/else branches opened inside the
// innermost loop are popped, then a jump to the loop's exit or next step.
bool Compiler::ParseJump(int32_t kind) {
  Next();
  if (!loop_) {
    Parser_SetError(m_, "%s", kind == PARSER_PATCH_EXIT ? PARSER_MSG_BREAK : PARSER_MSG_CONTINUE);
    return false;
  }
  if (!ExpectPunct(P_SEMICOLON)) return false;
  for (int32_t i = 0; i < loop_->openBranches; ++i)
    if (!EmitControl(Instr_PopMark)) return false;
  int32_t word = EmitJump(Instr_Jump, -1);
  if (word < 0) return false;
  if (patchCount_ >= PARSER_COMPILE_PATCHES) {
    SetFatal(PARSER_MSG_TOO_COMPLEX);
    return false;
  }
  t_->patches[patchCount_++] = {kind, word};
  return true;
}

// return [e];
bool Compiler::ParseReturn() {
  Next();
  if (!IsPunct(P_SEMICOLON)) {
    Expr e;
    if (!ParseAssignment(&e)) return false;
  }
  return ExpectPunct(P_SEMICOLON) && EmitControl(Instr_Return);
}

// ---------------------------------------------------------------------------
// Entries.

// Opens the outermost name block with the parameters of the last parsed
// signature as locals 0, 1, ...
bool Compiler::BeginNames() {
  if (!OpenBlock()) return false;
  int32_t count = m_->parameterCount;
  if (count < 0) count = 0;
  if (count > PARSER_MAX_PARAMETERS) count = PARSER_MAX_PARAMETERS;
  for (int32_t i = 0; i < count; ++i) t_->names[nameCount_++] = {m_->parameterNames[i].c_str(), i};
  items_ = count;
  return true;
}

bool Compiler::CompileExpression(bool* isConstant) {
  *isConstant = false;
  if (!BeginNames()) return false;
  Parser_ClearError(m_);
  Expr e;
  if (!ParseConditional(&e) || tok_ || fatal_) return false;
  *isConstant = e.isConst() && e.constStart == 0;
  return true;
}

bool Compiler::CompileScript() {
  if (!BeginNames()) return false;
  while (tok_ && ParseStatement()) {
  }
  return !tok_ && !fatal_;
}

// The shared part of both entries.
int32_t CompileText(Parser_Machine* machine, SCOPE* scope, Parser_Code* code, const char* text, SYMBOL* owner,
                    bool statements, Parser_TokenCallback callback, void* user) {
  if (!machine || !code) return 0;
  code->free();
  Parser_CompileState* state = machine->compile;
  if (!state || state->busy) {
    code->status = PARSER_CODE_ERROR;
    Parser_SetError(machine, PARSER_MSG_BUSY);
    return 0;
  }
  if (machine->runDepth == 0) {
    machine->itemBase = machine->items;
    machine->itemCount = 0;
    machine->valueTop = 0;
  }
  if (!text) {
    code->status = PARSER_CODE_ERROR;
    Parser_SetError(machine, PARSER_MSG_NO_TEXT);
    return 0;
  }
  Parser_Token* first = nullptr;
  if (!Parser_Tokenize(machine, text, &first)) {
    code->status = PARSER_CODE_ERROR;
    return 0;
  }
  state->busy = true;
  if (statements) {
    if (callback)
      for (const Parser_Token* t = first; t; t = t->next) callback(t->position, t->type, user);
    for (Parser_Token* t = first; t;) {
      Parser_Token* next = t->next;
      if (t->type == T_COMMENT) first = Token_Unlink(first, t);
      t = next;
    }
  }
  if (!first) {
    state->busy = false;
    Parser_ClearError(machine);
    code->status = PARSER_CODE_EMPTY;
    return 0;
  }

  Compiler compiler(machine, scope, first);
  bool isConstant = false;
  bool ok = statements ? compiler.CompileScript() : compiler.CompileExpression(&isConstant);
  state->busy = false;
  if (!ok) {
    if (compiler.Fatal()) {
      Parser_SetError(machine, "%s", compiler.FatalText());
    } else if (machine->errorText.length == 0) {
      const Parser_Token* t = compiler.Furthest();
      if (!t)
        Parser_SetError(machine, PARSER_MSG_UNEXPECTED_END);
      else if (t->type == T_COMMENT)
        Parser_SetError(machine, PARSER_MSG_UNEXPECTED_COMMENT);
      else
        Parser_SetError(machine, PARSER_MSG_UNEXPECTED_TOKEN, t->text);
    }
    machine->errorPosition = 0;
    code->status = PARSER_CODE_ERROR;
    return 0;
  }
  if (compiler.Emitted() == 0) {
    Parser_ClearError(machine);
    code->status = PARSER_CODE_EMPTY;
    return 0;
  }
  int32_t count = compiler.Emitted();
  state->scratch[count++] = 0;  // the end marker (room was kept for it)
  if (!code->setBlock(state->scratch, count, owner, isConstant ? 1 : 0)) {
    string* last = Error_Get();
    Parser_SetError(machine, "%s", last ? last->c_str() : "");
    code->status = PARSER_CODE_ERROR;
    return 0;
  }
  if (owner && compiler.VolatileSeen()) owner->flags |= SYMBOL_VOLATILE;
  Parser_ClearError(machine);
  code->status = PARSER_CODE_COMPILED;
  return 1;
}

}  // namespace

Parser_CompileState::Parser_CompileState() { Parser_FillOperatorInstructions(operators); }

int32_t Parser_Compile(Parser_Machine* machine, SCOPE* scope, Parser_Code* code, const char* text,
                       SYMBOL* owner) {
  return CompileText(machine, scope, code, text, owner, false, nullptr, nullptr);
}

int32_t Parser_CompileWithTokens(Parser_Machine* machine, SCOPE* scope, Parser_Code* code, const char* text,
                                 SYMBOL* owner, Parser_TokenCallback callback, void* user) {
  return CompileText(machine, scope, code, text, owner, true, callback, user);
}
