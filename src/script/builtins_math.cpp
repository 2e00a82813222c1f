// The Math built-ins and the registration of the Math, Vector and Text
// library.
#include <cstring>

#include "platform/host/clock.h"
#include "script/builtins.h"
#include "script/symbol.h"

namespace {

constexpr uint32_t kPure = SYMBOL_PURE;
constexpr uint32_t kVolatile = SYMBOL_VOLATILE;

bool HasOperands(Parser_Machine* machine, int32_t n, int32_t wanted) {
  if (n >= wanted) return true;
  Parser_Abort(machine);
  return false;
}

}  // namespace

// Fetches the argument items; false (the run is aborted) when one is missing.
bool Builtin_GetArguments(Parser_Machine* machine, const Parser_Word* operands, int32_t n,
                          int32_t wanted, Parser_Item** items) {
  if (n < wanted) {
    Parser_Abort(machine);
    return false;
  }
  for (int32_t i = 0; i < wanted; ++i) {
    items[i] = Parser_GetItem(machine, operands[i]);
    if (!items[i]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Thin instructions over the operator evaluators: element-wise on lists.

#define PARSER_UNARY_BUILTIN(name, code)                                              \
  void name(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {        \
    if (HasOperands(machine, n, 1)) Parser_UnaryOpInstr(machine, code, operands);     \
  }
#define PARSER_BINARY_BUILTIN(name, code)                                             \
  void name(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {        \
    if (HasOperands(machine, n, 2)) Parser_BinaryOpInstr(machine, code, operands);    \
  }

PARSER_UNARY_BUILTIN(ScriptMath_Sqrt, UOP_SQRT)
PARSER_UNARY_BUILTIN(ScriptMath_Abs, UOP_ABS)
PARSER_BINARY_BUILTIN(ScriptMath_Min, OP_MIN)
PARSER_BINARY_BUILTIN(ScriptMath_Max, OP_MAX)
PARSER_UNARY_BUILTIN(ScriptMath_Ceil, UOP_CEIL)
PARSER_UNARY_BUILTIN(ScriptMath_Floor, UOP_FLOOR)
PARSER_UNARY_BUILTIN(ScriptMath_Round, UOP_ROUND)
PARSER_UNARY_BUILTIN(ScriptMath_Sign, UOP_SIGN)
PARSER_BINARY_BUILTIN(ScriptMath_Pow, OP_POW)
PARSER_UNARY_BUILTIN(ScriptMath_Cos, UOP_COS)
PARSER_UNARY_BUILTIN(ScriptMath_Sin, UOP_SIN)
PARSER_UNARY_BUILTIN(ScriptMath_Tan, UOP_TAN)
PARSER_UNARY_BUILTIN(ScriptMath_Acos, UOP_ACOS)
PARSER_UNARY_BUILTIN(ScriptMath_Asin, UOP_ASIN)
PARSER_UNARY_BUILTIN(ScriptMath_Atan, UOP_ATAN)
PARSER_UNARY_BUILTIN(ScriptMath_Log, UOP_LOG)
PARSER_UNARY_BUILTIN(ScriptMath_Log10, UOP_LOG10)
PARSER_UNARY_BUILTIN(ScriptMath_Exp, UOP_EXP)
PARSER_BINARY_BUILTIN(ScriptMath_Norm, OP_NORM)
PARSER_BINARY_BUILTIN(ScriptMath_Angle, OP_ANGLE)

#undef PARSER_UNARY_BUILTIN
#undef PARSER_BINARY_BUILTIN

// clamp(x, min, max): in place on x; bounds exchanged when min > max; a
// number outside becomes the float bound, a number inside keeps its type.
void ScriptMath_Clamp(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[3];
  if (!Builtin_GetArguments(machine, operands, n, 3, args)) return;
  float lo = Parser_ItemValues(machine, args[1])->toFloat();
  float hi = Parser_ItemValues(machine, args[2])->toFloat();
  if (lo > hi) {
    float t = lo;
    lo = hi;
    hi = t;
  }
  Parser_Value* x = Parser_ItemValues(machine, args[0]);
  for (int32_t i = 0; i < args[0]->count(); ++i) {
    if (!x[i].isNumber()) continue;
    float v = x[i].toFloat();
    if (v < lo)
      x[i].setFloat(lo);
    else if (v > hi)
      x[i].setFloat(hi);
  }
  Parser_PushRecord(machine, *args[0]);
}

// range(x, a, b): in place on x; every number v becomes the float
// lo + (hi - lo) * clamp(v, 0, 1).
void ScriptMath_Range(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* args[3];
  if (!Builtin_GetArguments(machine, operands, n, 3, args)) return;
  float a = Parser_ItemValues(machine, args[1])->toFloat();
  float b = Parser_ItemValues(machine, args[2])->toFloat();
  float lo = a < b ? a : b;
  float hi = a < b ? b : a;
  Parser_Value* x = Parser_ItemValues(machine, args[0]);
  for (int32_t i = 0; i < args[0]->count(); ++i) {
    if (!x[i].isNumber()) continue;
    float t = x[i].toFloat();
    if (t < 0.0f)
      t = 0.0f;
    else if (t > 1.0f)
      t = 1.0f;
    x[i].setFloat(lo + (hi - lo) * t);
  }
  Parser_PushRecord(machine, *args[0]);
}

float Math_NextRandom(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  float f = Parser_BitsFloat((*state & 0xFFFFFFu) | 0x3F000000u);
  return (f - 0.5f) * 0.6666667f;
}

// rand(): one float in [0, 1) from the machine's linear congruential state.
void ScriptMath_Rand(Parser_Machine* machine, const Parser_Word*, int32_t) {
  Parser_Value* v = Parser_PushValues(machine, 1);
  if (v) v->setFloat(Math_NextRandom(&machine->randomState));
}

// ---------------------------------------------------------------------------
// Registration.

const Parser_BuiltinEntry Parser_MathLibrary[PARSER_MATH_LIBRARY_SIZE] = {
    {"sqrt", 1, ScriptMath_Sqrt, kPure, "sqrt(x)", "Math"},
    {"abs", 1, ScriptMath_Abs, kPure, "abs(x)", "Math"},
    {"min", 2, ScriptMath_Min, kPure, "min(x, y)", "Math"},
    {"max", 2, ScriptMath_Max, kPure, "max(x, y)", "Math"},
    {"ceil", 1, ScriptMath_Ceil, kPure, "ceil(x)", "Math"},
    {"floor", 1, ScriptMath_Floor, kPure, "floor(x)", "Math"},
    {"round", 1, ScriptMath_Round, kPure, "round(x)", "Math"},
    {"sign", 1, ScriptMath_Sign, kPure, "sign(x)", "Math"},
    {"pow", 2, ScriptMath_Pow, kPure, "pow(x, p)", "Math"},
    {"cos", 1, ScriptMath_Cos, kPure, "cos(x)", "Math"},
    {"sin", 1, ScriptMath_Sin, kPure, "sin(x)", "Math"},
    {"tan", 1, ScriptMath_Tan, kPure, "tan(x)", "Math"},
    {"acos", 1, ScriptMath_Acos, kPure, "acos(x)", "Math"},
    {"asin", 1, ScriptMath_Asin, kPure, "asin(x)", "Math"},
    {"atan", 1, ScriptMath_Atan, kPure, "atan(x)", "Math"},
    {"log", 1, ScriptMath_Log, kPure, "log(x)", "Math"},
    {"log10", 1, ScriptMath_Log10, kPure, "log10(x)", "Math"},
    {"exp", 1, ScriptMath_Exp, kPure, "exp(x)", "Math"},
    {"norm", 2, ScriptMath_Norm, kPure, "norm(x, y)", "Math"},
    {"angle", 2, ScriptMath_Angle, kPure, "angle(x, y)", "Math"},
    {"clamp", 3, ScriptMath_Clamp, kPure, "clamp(x, min, max)", "Math"},
    {"range", 3, ScriptMath_Range, kPure, "range(x, min, max)", "Math"},
    {"rand", 0, ScriptMath_Rand, kVolatile, "rand()", "Math"},
    {"sizeof", 1, Vector_Sizeof, kPure, "sizeof(x[])", "Vector"},
    {"sumof", 1, Vector_Sumof, kPure, "sumof(x[])", "Vector"},
    {"firstof", 1, Vector_Firstof, kPure, "firstof(x[])", "Vector"},
    {"stretch", 2, Vector_Stretch, kPure, "stretch(x[], size)", "Vector"},
    {"set", 3, Vector_Set, kPure, "set(x[], val, pos)", "Vector"},
    {"replace", 3, Vector_Replace, kPure, "replace(x[], val[], pos)", "Vector"},
    {"fill", 3, Vector_Fill, kPure, "fill(threshold, val, size)", "Vector"},
    {"diff", 1, Vector_Diff, kPure, "diff(x[])", "Vector"},
    {"interlace", 2, Vector_Interlace, kPure, "interlace(x[], y[])", "Vector"},
    {"interlace3", 3, Vector_Interlace3, kPure, "interlace3(x[y], y[], z[])", "Vector"},
    {"wrap", 2, Vector_Wrap, kPure, "wrap(x[], size)", "Vector"},
    {"nonnull", 1, Vector_Nonnull, kPure, "nonnull(x[])", "Vector"},
    {"subarray", 3, Vector_Subarray, kPure, "subarray(x[], start, length)", "Vector"},
    {"arraytostring", 1, Text_ArrayToString, kVolatile, "arraytostring(c[])", "Text"},
    {"stringtoarray", 1, Text_StringToArray, kVolatile, "stringtoarray(s)", "Text"},
    {"stringtonumber", 1, Text_StringToNumber, kVolatile, "stringtonumber(s)", "Text"},
};

void Parser_RegisterMathLibrary(Parser_Machine* machine) {
  if (!machine) return;
  machine->customTypeCount = 0;
  for (const Parser_BuiltinEntry& e : Parser_MathLibrary)
    Parser_DefineFunction(machine, e.name, e.argumentCount, e.handler, e.flags, e.signature, e.category);
  Parser_ClearError(machine);
  machine->randomState = Clock_Milliseconds();
}
