// Built-in functions of the script language: the Math, Vector and Text
// library and its registration.
//
// A built-in is a symbol of the machine's global scope whose handler is an
// ordinary instruction handler: its operands are the item indices of its
// arguments and it pushes exactly one result item. Pure built-ins
// (SYMBOL_PURE) are evaluated while compiling when every argument is a
// constant; volatile ones (SYMBOL_VOLATILE) never are, and mark the code that
// calls them.
//
// Several built-ins work in place: their result is the item of one argument
// with that item's values changed. Arguments are copies, so no variable
// changes.
#pragma once

#include <cstdint>

#include "script/machine.h"

// Sets the custom type count to 0, defines the 39 functions of the library
// in order (23 Math, 13 Vector, 3 Text), clears the error text and seeds the
// random state with the millisecond clock.
void Parser_RegisterMathLibrary(Parser_Machine* machine);

// Fetches the first `wanted` argument items of a built-in call into items;
// false (the run is aborted) when an operand is missing.
bool Builtin_GetArguments(Parser_Machine* machine, const Parser_Word* operands, int32_t n,
                          int32_t wanted, Parser_Item** items);

// Number of functions Parser_RegisterMathLibrary defines.
constexpr int32_t PARSER_MATH_LIBRARY_SIZE = 39;

// One entry of the library table (name, argument count, handler, flags
// besides 0x1, signature, category), in registration order.
struct Parser_BuiltinEntry {
  const char* name;
  int32_t argumentCount;
  Parser_Handler handler;
  uint32_t flags;
  const char* signature;
  const char* category;
};
extern const Parser_BuiltinEntry Parser_MathLibrary[PARSER_MATH_LIBRARY_SIZE];

// ---------------------------------------------------------------------------
// Math.

void ScriptMath_Sqrt(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Abs(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Min(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Max(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Ceil(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Floor(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Round(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Sign(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Pow(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Cos(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Sin(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Tan(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Acos(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Asin(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Atan(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Log(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Log10(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Exp(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Norm(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Angle(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Clamp(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Range(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void ScriptMath_Rand(Parser_Machine* machine, const Parser_Word* operands, int32_t n);

// The next value of rand: advances the state and returns a float in [0, 1).
float Math_NextRandom(uint32_t* state);

// ---------------------------------------------------------------------------
// Vector.

void Vector_Sizeof(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Sumof(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Firstof(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Stretch(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Set(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Replace(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Fill(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Diff(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Interlace(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Interlace3(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Wrap(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Nonnull(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Vector_Subarray(Parser_Machine* machine, const Parser_Word* operands, int32_t n);

// ---------------------------------------------------------------------------
// Text.

void Text_ArrayToString(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Text_StringToArray(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Text_StringToNumber(Parser_Machine* machine, const Parser_Word* operands, int32_t n);

// Reads a whole text as a number the way the C library's strtod does in the
// "C" locale (leading white space, a sign, decimal with exponent,
// hexadecimal, "inf", "nan"), independent of the process locale. True only
// when the text is not empty and nothing is left over.
[[nodiscard]] bool Text_ParseWholeNumber(const char* text, double* out);
