// Operators: the binary and unary evaluators and the element-wise operator
// instructions.
//
// Integer arithmetic is 32-bit and wraps (computed in unsigned arithmetic);
// integer remainder by 0 gives 0 and INT_MIN % -1 gives 0; every conversion
// of a float to an integer saturates (NaN gives 0).
#include <cmath>
#include <cstring>

#include "platform/mathtables.h"
#include "script/machine.h"
#include "script/valuetext.h"

namespace {

inline bool IsInt(const Parser_Value* v) { return v->type == PARSER_INT && !v->custom; }
inline bool IsFloat(const Parser_Value* v) { return v->type == PARSER_FLOAT && !v->custom; }
inline bool IsNum(const Parser_Value* v) { return (v->type == PARSER_INT || v->type == PARSER_FLOAT) && !v->custom; }
inline bool IsStr(const Parser_Value* v) { return v->type == PARSER_STRING && !v->custom; }

inline const char* Text(const Parser_Value* v) { return v->str() ? v->str()->c_str() : ""; }

// Writes an integer result (releasing a string or custom destination).
inline void SetInt(Parser_Value* d, int32_t r) { d->setInt(r); }
inline void SetFloat(Parser_Value* d, float r) { d->setFloat(r); }

inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Integer remainder with the sign of the left operand; 0 for a zero divisor
// and for INT_MIN % -1 (whose true remainder is 0 as well).
inline int32_t IntRemainder(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// Float remainder: a - trunc(a / b) * b with a 32-bit truncation; 0 when b
// is 0.
inline float FloatRemainder(float a, float b) {
  if (b == 0.0f) return 0.0f;
  return a - float(Math_FloatToInt(a / b)) * b;
}

void Add(Parser_Value* d, const Parser_Value* s, bool swapped) {
  if (IsInt(d) && IsInt(s)) {
    d->payload = uint32_t(WrapAdd(d->intValue(), s->intValue()));
    return;
  }
  if (IsNum(d) && IsNum(s)) {
    const Parser_Value* l = swapped ? s : d;
    const Parser_Value* r = swapped ? d : s;
    SetFloat(d, l->toFloat() + r->toFloat());
    return;
  }
  if (!IsStr(d) || !d->str()) return;
  dstring* text = d->str();
  // The other operand's text, checked against the string limit and charged
  // before anything changes (a refused concatenation leaves the text).
  char number[400];
  const char* added;
  int64_t addedLength;
  if (IsNum(s)) {
    addedLength = IsInt(s) ? ValueText_FormatInt(number, sizeof number, s->intValue())
                           : ValueText_FormatFloat(number, sizeof number, s->floatValue());
    added = number;
  } else if (IsStr(s)) {
    added = Text(s);
    addedLength = int64_t(std::strlen(added));
  } else {
    return;
  }
  const int64_t total = int64_t(text->length) + addedLength;
  if (!Parser_AllowStringLength(total)) return;
  // An append copies the added bytes; an insert at the front moves the
  // whole text; a buffer that has to grow is allocated afresh and the text
  // copied into it (geometrically, so rarely, but fresh memory is dear).
  int64_t work = swapped ? total : addedLength;
  if (total > int64_t(text->capacity) - 1) work += total;
  if (!Parser_ChargeStringWork(work)) return;  // the budget is spent
  if (!swapped) {
    text->appendN(added, int32_t(addedLength));
  } else {
    // source text first, then the destination's own text
    text->insert(0, added, int32_t(addedLength));
  }
}

void Arith(Parser_Value* d, int32_t code, const Parser_Value* s, bool swapped) {
  if (!IsNum(d) || !IsNum(s)) return;
  const Parser_Value* l = swapped ? s : d;
  const Parser_Value* r = swapped ? d : s;
  if (code != OP_DIV && code != OP_POW && IsInt(l) && IsInt(r)) {
    int32_t a = l->intValue();
    int32_t b = r->intValue();
    int32_t result = code == OP_SUB ? WrapSub(a, b) : code == OP_MUL ? WrapMul(a, b) : IntRemainder(a, b);
    SetInt(d, result);
    return;
  }
  float a = l->toFloat();
  float b = r->toFloat();
  float result;
  switch (code) {
    case OP_SUB:
      result = a - b;
      break;
    case OP_MUL:
      result = a * b;
      break;
    case OP_DIV:
      result = a / b;
      break;
    case OP_POW:
      result = float(std::pow(double(a), double(b)));
      break;
    default:  // OP_MOD
      result = FloatRemainder(a, b);
      break;
  }
  SetFloat(d, result);
}

// Payload comparison for pairs that are neither numbers nor strings: the
// 32-bit meaning for numbers and none, the whole pointer otherwise.
int64_t PayloadKey(const Parser_Value* v) {
  if (!v->custom && (v->type == PARSER_INT || v->type == PARSER_FLOAT || v->type == PARSER_NONE)) {
    return int64_t(v->intValue());
  }
  return int64_t(v->payload);
}

void Compare(Parser_Value* d, int32_t code, const Parser_Value* s, bool swapped) {
  const Parser_Value* l = swapped ? s : d;
  const Parser_Value* r = swapped ? d : s;
  int c = 0;        // sign of l - r
  bool ordered = true;  // false: the pair has no order (NaN, or a mixed pair)
  if (IsInt(l) && IsInt(r)) {
    int32_t a = l->intValue(), b = r->intValue();
    c = a < b ? -1 : a > b ? 1 : 0;
  } else if (IsNum(l) && IsNum(r)) {
    float a = l->toFloat(), b = r->toFloat();
    if (a < b) {
      c = -1;
    } else if (a > b) {
      c = 1;
    } else if (a == b) {
      c = 0;
    } else {
      ordered = false;  // NaN: every comparison false, "!=" true
    }
  } else if (IsStr(l) && IsStr(r)) {
    c = String_Compare(Text(l), Text(r));
  } else {
    if (code != OP_EQ && code != OP_NE) {
      SetInt(d, 0);
      return;
    }
    int64_t a = PayloadKey(l), b = PayloadKey(r);
    c = a < b ? -1 : a > b ? 1 : 0;
  }
  int32_t result;
  switch (code) {
    case OP_EQ:
      result = ordered && c == 0;
      break;
    case OP_NE:
      result = !ordered || c != 0;
      break;
    case OP_GE:
      result = ordered && c >= 0;
      break;
    case OP_GT:
      result = ordered && c > 0;
      break;
    case OP_LE:
      result = ordered && c <= 0;
      break;
    default:  // OP_LT
      result = ordered && c < 0;
      break;
  }
  SetInt(d, result);
}

void MinMax(Parser_Value* d, int32_t code, const Parser_Value* s) {
  bool wantMin = code == OP_MIN;
  if (IsInt(d) && IsInt(s)) {
    int32_t a = d->intValue(), b = s->intValue();
    d->payload = uint32_t(wantMin ? (b < a ? b : a) : (b > a ? b : a));
    return;
  }
  if (IsNum(d) && IsNum(s)) {
    float a = d->toFloat(), b = s->toFloat();
    if (wantMin ? b < a : b > a) d->assign(s);
    return;
  }
  if (IsStr(d) && IsStr(s)) {
    int c = String_Compare(Text(s), Text(d));
    if (wantMin ? c < 0 : c > 0) d->assign(s);
  }
}

}  // namespace

void Parser_BinaryOp(Parser_Value* d, int32_t code, const Parser_Value* s, bool swapped) {
  if (!d || !s) return;
  switch (code) {
    case OP_ADD:
      Add(d, s, swapped);
      return;
    case OP_SUB:
    case OP_MUL:
      if (IsInt(d) && IsInt(s)) {
        int32_t a = swapped ? s->intValue() : d->intValue();
        int32_t b = swapped ? d->intValue() : s->intValue();
        d->payload = uint32_t(code == OP_SUB ? WrapSub(a, b) : WrapMul(a, b));
        return;
      }
      Arith(d, code, s, swapped);
      return;
    case OP_DIV:
    case OP_POW:
    case OP_MOD:
      Arith(d, code, s, swapped);
      return;
    case OP_EQ:
    case OP_NE:
    case OP_GE:
    case OP_GT:
    case OP_LE:
    case OP_LT:
      Compare(d, code, s, swapped);
      return;
    case OP_LAND:
      SetInt(d, Parser_IsTrue(d) && Parser_IsTrue(s));
      return;
    case OP_LOR:
      SetInt(d, Parser_IsTrue(d) || Parser_IsTrue(s));
      return;
    case OP_SHL:
    case OP_SHR:
    case OP_BOR:
    case OP_BXOR:
    case OP_BAND: {
      if (!IsNum(d) || !IsNum(s)) return;
      int32_t a = swapped ? s->toInt() : d->toInt();
      int32_t b = swapped ? d->toInt() : s->toInt();
      int32_t r;
      switch (code) {
        case OP_SHL:
          r = int32_t(uint32_t(a) << (b & 31));
          break;
        case OP_SHR:
          r = a >> (b & 31);
          break;
        case OP_BOR:
          r = a | b;
          break;
        case OP_BXOR:
          r = a ^ b;
          break;
        default:
          r = a & b;
          break;
      }
      SetInt(d, r);
      return;
    }
    case OP_MIN:
    case OP_MAX:
      MinMax(d, code, s);
      return;
    case OP_NORM:
      if (!IsNum(d) || !IsNum(s)) return;
      {
        float a = d->toFloat(), b = s->toFloat();
        SetFloat(d, std::sqrt(a * a + b * b));
      }
      return;
    case OP_ANGLE:
      if (!IsNum(d) || !IsNum(s)) return;
      {
        float x = swapped ? s->toFloat() : d->toFloat();
        float y = swapped ? d->toFloat() : s->toFloat();
        SetFloat(d, Math_Angle(x, y));
      }
      return;
    default:
      return;
  }
}

void Parser_UnaryOp(Parser_Value* v, int32_t code) {
  if (!v) return;
  switch (code) {
    case UOP_NEG:
      if (IsInt(v)) {
        v->payload = uint32_t(WrapSub(0, v->intValue()));
      } else if (IsFloat(v)) {
        v->payload = Parser_FloatBits(-v->floatValue());
      }
      return;
    case UOP_NOT:
      if (IsInt(v)) {
        v->payload = v->intValue() == 0 ? 1u : 0u;
      } else if (IsFloat(v)) {
        v->payload = Parser_FloatBits(v->floatValue() == 0.0f ? 1.0f : 0.0f);
      } else {
        SetInt(v, v->payload == 0 ? 1 : 0);
      }
      return;
    case UOP_COS:
    case UOP_SIN:
    case UOP_TAN:
    case UOP_ACOS:
    case UOP_ASIN:
    case UOP_ATAN:
    case UOP_SQRT:
    case UOP_EXP:
    case UOP_LOG:
    case UOP_LOG10: {
      if (!IsNum(v)) return;
      double x = double(v->toFloat());
      double r;
      switch (code) {
        case UOP_COS: r = std::cos(x); break;
        case UOP_SIN: r = std::sin(x); break;
        case UOP_TAN: r = std::tan(x); break;
        case UOP_ACOS: r = std::acos(x); break;
        case UOP_ASIN: r = std::asin(x); break;
        case UOP_ATAN: r = std::atan(x); break;
        case UOP_SQRT: r = std::sqrt(x); break;
        case UOP_EXP: r = std::exp(x); break;
        case UOP_LOG: r = std::log(x); break;
        default: r = std::log10(x); break;
      }
      SetFloat(v, float(r));
      return;
    }
    case UOP_CEIL: {
      if (!IsFloat(v)) return;
      float x = v->floatValue();
      if (x == std::trunc(x)) return;  // no fraction (also infinities)
      int32_t t = Math_FloatToInt(x);
      SetInt(v, x >= 0.0f ? WrapAdd(t, 1) : t);
      return;
    }
    case UOP_FLOOR: {
      if (!IsFloat(v)) return;
      float x = v->floatValue();
      if (x >= 0.0f) {
        SetInt(v, Math_FloatToInt(x));
        return;
      }
      if (x == std::trunc(x)) return;  // a negative float without fraction
      SetInt(v, WrapSub(Math_FloatToInt(x), 1));
      return;
    }
    case UOP_ROUND: {
      if (!IsFloat(v)) return;
      double x = double(v->floatValue());
      SetInt(v, x >= 0.0 ? Math_FloatToInt(x + 0.5) : Math_FloatToInt(x - 0.5));
      return;
    }
    case UOP_SIGN:
      if (IsFloat(v)) {
        v->payload = Parser_FloatBits(v->floatValue() >= 0.0f ? 1.0f : -1.0f);
      } else if (IsInt(v)) {
        v->payload = uint32_t(v->intValue() >= 0 ? 1 : -1);
      } else {
        SetInt(v, 1);
      }
      return;
    case UOP_ABS:
      if (IsFloat(v)) {
        float x = v->floatValue();
        v->payload = Parser_FloatBits(x > 0.0f ? x : -x);
      } else if (IsInt(v)) {
        int32_t x = v->intValue();
        v->payload = uint32_t(x < 0 ? WrapSub(0, x) : x);
      }
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Element-wise instructions.

void Parser_BinaryOpInstr(Parser_Machine* m, int32_t code, const Parser_Word* operands) {
  Parser_Item* pa = Parser_GetItem(m, operands[0]);
  Parser_Item* pb = Parser_GetItem(m, operands[1]);
  if (!pa || !pb) return;
  const Parser_Item a = *pa;
  const Parser_Item b = *pb;
  const bool swapped = b.last > a.last;
  const Parser_Item& dest = swapped ? b : a;
  const Parser_Item& other = swapped ? a : b;
  Parser_Value* dv = &m->values[dest.first];
  const Parser_Value* ov = &m->values[other.first];
  if (a.last >= 1 && b.last >= 1) {
    for (int32_t i = other.last; i >= 0; i--) Parser_BinaryOp(&dv[i], code, &ov[i], swapped);
  } else if (dest.last == 0 && IsInt(dv) && IsInt(ov) && !swapped) {
    // The common case of two integers.
    int32_t x = dv->intValue(), y = ov->intValue();
    switch (code) {
      case OP_ADD: dv->payload = uint32_t(WrapAdd(x, y)); break;
      case OP_SUB: dv->payload = uint32_t(WrapSub(x, y)); break;
      case OP_MUL: dv->payload = uint32_t(WrapMul(x, y)); break;
      case OP_EQ: dv->payload = x == y; break;
      case OP_NE: dv->payload = x != y; break;
      case OP_GE: dv->payload = x >= y; break;
      case OP_GT: dv->payload = x > y; break;
      case OP_LE: dv->payload = x <= y; break;
      case OP_LT: dv->payload = x < y; break;
      default: Parser_BinaryOp(dv, code, ov, false); break;
    }
  } else {
    for (int32_t i = dest.last; i >= 0; i--) Parser_BinaryOp(&dv[i], code, ov, swapped);
  }
  Parser_PushRecord(m, dest);
}

void Parser_UnaryOpInstr(Parser_Machine* m, int32_t code, const Parser_Word* operands) {
  Parser_Item* pa = Parser_GetItem(m, operands[0]);
  if (!pa) return;
  const Parser_Item a = *pa;
  if (!Parser_PushRecord(m, a)) return;
  Parser_Value* v = &m->values[a.first];
  for (int32_t i = a.last; i >= 0; i--) Parser_UnaryOp(&v[i], code);
}

#define PARSER_BINARY_INSTR(name, code)                                              \
  void name(Parser_Machine* m, const Parser_Word* operands, int32_t n) {             \
    if (n < 2) return Parser_Abort(m);                                               \
    Parser_BinaryOpInstr(m, code, operands);                                         \
  }

PARSER_BINARY_INSTR(Instr_Equal, OP_EQ)
PARSER_BINARY_INSTR(Instr_NotEqual, OP_NE)
PARSER_BINARY_INSTR(Instr_LessEqual, OP_LE)
PARSER_BINARY_INSTR(Instr_GreaterEqual, OP_GE)
PARSER_BINARY_INSTR(Instr_Less, OP_LT)
PARSER_BINARY_INSTR(Instr_Greater, OP_GT)
PARSER_BINARY_INSTR(Instr_ShiftLeft, OP_SHL)
PARSER_BINARY_INSTR(Instr_ShiftRight, OP_SHR)
PARSER_BINARY_INSTR(Instr_Add, OP_ADD)
PARSER_BINARY_INSTR(Instr_Subtract, OP_SUB)
PARSER_BINARY_INSTR(Instr_Multiply, OP_MUL)
PARSER_BINARY_INSTR(Instr_Divide, OP_DIV)
PARSER_BINARY_INSTR(Instr_Remainder, OP_MOD)
PARSER_BINARY_INSTR(Instr_Power, OP_POW)
PARSER_BINARY_INSTR(Instr_LogicalOr, OP_LOR)
PARSER_BINARY_INSTR(Instr_LogicalAnd, OP_LAND)
PARSER_BINARY_INSTR(Instr_BitOr, OP_BOR)
PARSER_BINARY_INSTR(Instr_BitXor, OP_BXOR)
PARSER_BINARY_INSTR(Instr_BitAnd, OP_BAND)

#undef PARSER_BINARY_INSTR

void Instr_Negate(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < 1) return Parser_Abort(m);
  Parser_UnaryOpInstr(m, UOP_NEG, operands);
}

void Instr_Not(Parser_Machine* m, const Parser_Word* operands, int32_t n) {
  if (n < 1) return Parser_Abort(m);
  Parser_UnaryOpInstr(m, UOP_NOT, operands);
}

void Parser_FillOperatorInstructions(Parser_Handler table[PARSER_OPERATOR_INSTRUCTIONS]) {
  const Parser_Handler order[PARSER_OPERATOR_INSTRUCTIONS] = {
      Instr_Equal,     Instr_NotEqual,   Instr_LessEqual, Instr_GreaterEqual, Instr_Less,
      Instr_Greater,   Instr_ShiftLeft,  Instr_ShiftRight, Instr_Add,         Instr_Subtract,
      Instr_Multiply,  Instr_Divide,     Instr_Remainder, Instr_Power};
  for (int32_t i = 0; i < PARSER_OPERATOR_INSTRUCTIONS; i++) table[i] = order[i];
}
