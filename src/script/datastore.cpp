// Data and store instructions: constants, strings, copies of locals, symbol
// loads, list literals, indexing, and the stores of every assignment
// operator into locals and symbols.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/mathtables.h"
#include "script/machine.h"

namespace {

// Binary operator codes of the store operators 1..12.
constexpr int32_t kStoreCodes[STORE_OP_COUNT] = {-1,     OP_MUL, OP_DIV,  OP_MOD,  OP_ADD, OP_SUB, OP_SHL,
                                                 OP_SHR, OP_LAND, OP_BXOR, OP_LOR, OP_ADD, OP_SUB};

inline const SYMBOL* SiteSymbol(const Parser_Word* operands) {
  return reinterpret_cast<const CallSite*>(operands)->symbol();
}

// The index of a store: the first value of the index item; negative means
// the whole variable.
inline int32_t StoreIndex(Parser_Machine* m, const Parser_Item* item) { return m->values[item->first].toInt(); }

// Float storage: the new value of a after "a op= b" for the operators that
// apply to floats; false for those that leave float storage unchanged.
bool FloatStore(float* a, int32_t op, float b) {
  switch (op) {
    case STORE_ASSIGN:
      *a = b;
      return true;
    case STORE_MUL:
      *a = *a * b;
      return true;
    case STORE_DIV:
      *a = *a / b;
      return true;
    case STORE_MOD:
      *a = b == 0.0f ? 0.0f : *a - float(Math_FloatToInt(*a / b)) * b;
      return true;
    case STORE_ADD:
    case STORE_POSTINC:
      *a = *a + b;
      return true;
    case STORE_SUB:
    case STORE_POSTDEC:
      *a = *a - b;
      return true;
    default:
      return false;  // shifts and bit operators
  }
}

inline void ApplyStore(Parser_Value* target, int32_t op, const Parser_Value* source) {
  if (op == STORE_ASSIGN) {
    target->assign(source);
  } else {
    Parser_BinaryOp(target, kStoreCodes[op], source, false);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Pushes.

void Instr_PushValues(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  int32_t k = int32_t((Parser_Word(n) & PARSER_N_MASK) / 3);
  if (k <= 0) return Parser_PushInt(m, 0);
  if (k > PARSER_MAX_LIST) k = PARSER_MAX_LIST;
  const Parser_Value* source = reinterpret_cast<const Parser_Value*>(operands);
  Parser_Value* v = Parser_PushValues(m, k);
  if (!v) return;
  if (k == 1) {
    v->assign(source);
    return;
  }
  for (int32_t i = 0; i < k; i++) v[i].assign(&source[i]);
}

void Instr_PushFloats(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n <= 0) return Parser_PushInt(m, 0);
  int32_t k = std::min(n, PARSER_MAX_LIST);
  Parser_Value* v = Parser_PushValues(m, k);
  if (!v) return;
  for (int32_t i = 0; i < k; i++) v[i].setFloat(Parser_BitsFloat(uint32_t(operands[i])));
}

void Instr_PushString(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  const char* text = reinterpret_cast<const char*>(operands);
  size_t length = n > 0 ? strnlen(text, size_t(n) * sizeof(Parser_Word)) : 0;
  Parser_Value* v = Parser_PushValues(m, 1);
  if (!v) return;
  // A literal of the code is not charged as string work.
  v->setLiteral(text, int32_t(length));
}

void Instr_CopyItems(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n <= 0) return Parser_PushInt(m, 0);
  for (int32_t i = 0; i < n; i++) {
    Parser_Item* p = Parser_GetItem(m, operands[i]);
    if (!p) return;
    const Parser_Item source = *p;
    Parser_Value* v = Parser_PushValues(m, source.count());
    if (!v) return;
    const Parser_Value* s = &m->values[source.first];
    for (int32_t j = 0; j <= source.last; j++) v[j].assign(&s[j]);
  }
}

int32_t Parser_LoadSymbolValues(const SYMBOL* symbol, Parser_Value* dest) {
  if (!symbol || !dest || (symbol->flags & SYMBOL_CALLABLE)) return 0;
  int32_t count = std::min(symbol->length, PARSER_MAX_LIST);
  if (count <= 0) return 0;
  if (!symbol->values) {
    for (int32_t i = 0; i < count; i++) dest[i].setInt(0);
  } else if (symbol->valueKind == SYMBOL_VALUES) {
    const Parser_Value* source = symbol->valueStorage();
    for (int32_t i = 0; i < count; i++) dest[i].assign(&source[i]);
  } else {
    const float* source = symbol->floatStorage();
    for (int32_t i = 0; i < count; i++) dest[i].setFloat(source[i]);
  }
  return count;
}

void Instr_LoadSymbol(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  const SYMBOL* symbol = n >= PARSER_CALLSITE_WORDS ? SiteSymbol(operands) : nullptr;
  int32_t count = symbol && !(symbol->flags & SYMBOL_CALLABLE) ? std::min(symbol->length, PARSER_MAX_LIST) : 0;
  if (count <= 0) return Parser_PushInt(m, 0);
  Parser_Value* v = Parser_PushValues(m, count);
  if (v) Parser_LoadSymbolValues(symbol, v);
}

void Instr_MakeList(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n <= 0) return Parser_PushInt(m, 0);
  int32_t total = 0;
  for (int32_t i = 0; i < n; i++) {
    Parser_Item* p = Parser_GetItem(m, operands[i]);
    if (!p) return;
    total += p->count();
  }
  total = std::min(total, PARSER_MAX_LIST);
  // Entries are copied, not moved: an entry may be the result of an
  // assignment, which shares the variable's own values.
  Parser_Item records[PARSER_MAX_LIST];
  int32_t entries = std::min(n, PARSER_MAX_LIST);
  for (int32_t i = 0; i < entries; i++) records[i] = m->itemBase[operands[i]];
  Parser_Value* v = Parser_PushValues(m, total);
  if (!v) return;
  int32_t at = 0;
  for (int32_t i = 0; i < entries && at < total; i++) {
    const Parser_Value* s = &m->values[records[i].first];
    for (int32_t j = 0; j <= records[i].last && at < total; j++) v[at++].assign(&s[j]);
  }
}

void Instr_Index(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < 2) return Parser_Abort(m);
  Parser_Item* ps = Parser_GetItem(m, operands[0]);
  if (!ps) return;
  const Parser_Item source = *ps;
  int32_t k = std::min(n - 1, PARSER_MAX_LIST);
  int32_t indexValue[PARSER_MAX_LIST];
  for (int32_t i = 0; i < k; i++) {
    Parser_Item* pi = Parser_GetItem(m, operands[1 + i]);
    if (!pi) return;
    indexValue[i] = pi->first;
  }
  Parser_Value* out = Parser_PushValues(m, k);
  if (!out) return;
  const Parser_Value* x = &m->values[source.first];
  const int32_t last = source.last;
  for (int32_t i = 0; i < k; i++) {
    const Parser_Value* index = &m->values[indexValue[i]];
    if (index->type == PARSER_FLOAT && !index->custom) {
      float f = index->floatValue();
      if (std::isnan(f)) f = 0.0f;
      f = std::clamp(f, 0.0f, float(last));
      int32_t e = Math_FloatToInt(f);
      float fraction = f - float(e);
      if (fraction > 0.0f && e < last && x[e].isNumber() && x[e + 1].isNumber()) {
        out[i].assign(&x[e]);
        out[i].blend(1.0f - fraction, &x[e + 1], fraction);
      } else {
        out[i].assign(&x[e]);
      }
      continue;
    }
    int32_t e = index->toInt();
    if (e < 0 || e > last) {
      out[i].setInt(0);
    } else {
      out[i].assign(&x[e]);
    }
  }
}

// ---------------------------------------------------------------------------
// Stores.

void Instr_StoreLocal(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < 4) return Parser_Abort(m);
  const Parser_Word localIndex = operands[0];
  Parser_Item* pl = Parser_GetItem(m, localIndex);
  Parser_Item* pi = Parser_GetItem(m, operands[1]);
  Parser_Item* ps = Parser_GetItem(m, operands[2]);
  const Parser_Word opWord = operands[3];
  if (!pl || !pi || !ps) return;
  if (opWord >= Parser_Word(STORE_OP_COUNT)) return Parser_Abort(m);
  const int32_t op = int32_t(opWord);
  const Parser_Item local = *pl;
  Parser_Item source = *ps;
  const int32_t index = StoreIndex(m, pi);

  // The common case: one number into a one-value local, whole variable.
  if (index < 0 && local.last == 0 && source.last == 0 && op <= STORE_SUB && local.first != source.first) {
    Parser_Value* lv = &m->values[local.first];
    const Parser_Value* sv = &m->values[source.first];
    if (sv->type == PARSER_INT && lv->type == PARSER_INT && (op == STORE_ADD || op == STORE_SUB)) {
      uint32_t a = uint32_t(lv->payload), b = uint32_t(sv->payload);
      lv->payload = op == STORE_ADD ? uint32_t(a + b) : uint32_t(a - b);
      Parser_PushRecord(m, local);
      return;
    }
    if (sv->type < PARSER_STRING && lv->type < PARSER_STRING) {
      ApplyStore(lv, op, sv);
      Parser_PushRecord(m, local);
      return;
    }
    // Strings and objects: the same when the source lies outside the
    // local's slots (the general path below copies it aside otherwise).
    const int32_t reserved = std::min(localIndex < Parser_Word(m->paramCount) ? 1 : PARSER_MAX_LIST,
                                      PARSER_VALUE_CAPACITY - local.first);
    if (source.first >= local.first + reserved || source.first + 1 <= local.first) {
      ApplyStore(lv, op, sv);
      Parser_PushRecord(m, local);
      return;
    }
  }

  // A declared local owns 256 reserved slots; a parameter owns only the
  // values it was given (they belong to the caller). Never past the stack.
  int32_t capacity = localIndex < Parser_Word(m->paramCount) ? local.count() : PARSER_MAX_LIST;
  capacity = std::min(capacity, PARSER_VALUE_CAPACITY - local.first);
  const int32_t oldLength = local.count();
  Parser_Value* lv = &m->values[local.first];

  // Positions written: [from, to).
  int32_t from, to;
  if (index < 0) {
    from = 0;
    to = op == STORE_ASSIGN ? std::min(source.count(), capacity) : std::min(std::max(oldLength, source.count()), capacity);
  } else {
    from = index;
    to = index < capacity ? std::min(index + source.count(), capacity) : index;
  }
  if (to <= from) {
    // Nothing to write (an index past the reserved slots).
    if (op == STORE_POSTINC || op == STORE_POSTDEC) return Parser_PushInt(m, 0);
    Parser_PushRecord(m, local);
    return;
  }

  const bool post = op == STORE_POSTINC || op == STORE_POSTDEC;
  if (post) {
    // The result: the old values of the positions written.
    Parser_Value* old = Parser_PushValues(m, to - from);
    if (!old) return;
    for (int32_t p = from; p < to; p++) {
      if (p < oldLength) {
        old[p - from].assign(&lv[p]);
      } else {
        old[p - from].setInt(0);
      }
    }
  }

  // A source that views the local's own slots is copied aside first.
  const int32_t sourceEnd = source.first + source.count();
  if (source.first < local.first + capacity && sourceEnd > local.first) {
    if (m->valueTop + source.count() > PARSER_VALUE_CAPACITY) return Parser_Abort(m);
    Parser_Value* aside = &m->values[m->valueTop];
    for (int32_t j = 0; j < source.count(); j++) aside[j].assign(&m->values[source.first + j]);
    if (m->valueTop + source.count() > m->highWater) m->highWater = m->valueTop + source.count();
    source.first = m->valueTop;
  }
  const Parser_Value* sv = &m->values[source.first];
  const int32_t sourceLength = source.count();

  // Slots past the old length start as integer 0.
  for (int32_t p = oldLength; p < to; p++) lv[p].setInt(0);
  if (op == STORE_ASSIGN && index < 0) {
    for (int32_t p = 0; p < to; p++) lv[p].assign(&sv[p]);
  } else if (index < 0) {
    for (int32_t p = 0; p < to; p++) ApplyStore(&lv[p], op, &sv[p % sourceLength]);
  } else {
    for (int32_t p = from; p < to; p++) ApplyStore(&lv[p], op, &sv[p - from]);
  }

  int32_t newLength = index < 0 && op == STORE_ASSIGN ? to : std::max(oldLength, to);
  m->itemBase[localIndex].last = newLength - 1;
  if (!post) {
    Parser_Item result = m->itemBase[localIndex];
    Parser_PushRecord(m, result);
  }
}

void Instr_StoreSymbol(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < PARSER_CALLSITE_WORDS + 3) return Parser_Abort(m);
  SYMBOL* symbol = reinterpret_cast<const CallSite*>(operands)->symbol();
  Parser_Item* pi = Parser_GetItem(m, operands[PARSER_CALLSITE_WORDS]);
  Parser_Item* ps = Parser_GetItem(m, operands[PARSER_CALLSITE_WORDS + 1]);
  const Parser_Word opWord = operands[PARSER_CALLSITE_WORDS + 2];
  if (!pi || !ps) return;
  if (opWord >= Parser_Word(STORE_OP_COUNT)) return Parser_Abort(m);
  const int32_t op = int32_t(opWord);
  if (!symbol || (symbol->flags & (SYMBOL_READONLY | SYMBOL_CALLABLE)) || !symbol->values) {
    return Parser_PushInt(m, 0);
  }
  const Parser_Item source = *ps;
  const int32_t sourceLength = source.count();
  const int32_t index = StoreIndex(m, pi);
  const bool whole = index < 0;
  if (!(symbol->flags & SYMBOL_FIXEDLENGTH)) {
    symbol->reserve(whole ? int64_t(sourceLength) : int64_t(index) + sourceLength);
    if (!symbol->values) return Parser_PushInt(m, 0);
  }
  int64_t count;
  if (symbol->flags & SYMBOL_FIXEDLENGTH) {
    count = whole ? symbol->length : std::min<int64_t>(int64_t(symbol->length) - index, sourceLength);
  } else {
    count = whole ? std::min<int64_t>(symbol->storeLimit, sourceLength)
                  : std::min<int64_t>(int64_t(symbol->storeLimit) - index, sourceLength);
  }
  if (count <= 0) return Parser_PushInt(m, 0);
  const int32_t first = whole ? 0 : index;
  const int32_t written = int32_t(count);
  const int32_t shown = std::min(written, PARSER_MAX_LIST);
  const bool post = op == STORE_POSTINC || op == STORE_POSTDEC;
  const Parser_Value* sv = &m->values[source.first];

  if (post) {
    Parser_Value* old = Parser_PushValues(m, shown);
    if (!old) return;
    if (symbol->valueKind == SYMBOL_VALUES) {
      for (int32_t j = 0; j < shown; j++) old[j].assign(&symbol->valueStorage()[first + j]);
    } else {
      for (int32_t j = 0; j < shown; j++) old[j].setFloat(symbol->floatStorage()[first + j]);
    }
  }

  if (symbol->valueKind == SYMBOL_VALUES) {
    Parser_Value* target = symbol->valueStorage() + first;
    for (int32_t j = 0; j < written; j++) ApplyStore(&target[j], op, &sv[j % sourceLength]);
  } else {
    float* target = symbol->floatStorage() + first;
    for (int32_t j = 0; j < written; j++) FloatStore(&target[j], op, sv[j % sourceLength].toFloat());
  }

  if (symbol->onChange) symbol->onChange(symbol, whole ? -1 : index, written);

  if (!post) {
    // Copies of the values now stored (read after the listeners ran).
    Parser_Value* out = Parser_PushValues(m, shown);
    if (!out) return;
    if (symbol->valueKind == SYMBOL_VALUES) {
      for (int32_t j = 0; j < shown; j++) out[j].assign(&symbol->valueStorage()[first + j]);
    } else {
      for (int32_t j = 0; j < shown; j++) out[j].setFloat(symbol->floatStorage()[first + j]);
    }
  }
}
