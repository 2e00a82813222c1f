// Operators: one table of edge cases run through the element-wise
// instructions, including the INT_MIN cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "script/machine.h"
#include "script/program_helper.h"

namespace {

template <int Code>
void Binary(Parser_Machine* m, const Parser_Word* operands, int32_t) {
  Parser_BinaryOpInstr(m, Code, operands);
}

template <int Code>
void Unary(Parser_Machine* m, const Parser_Word* operands, int32_t) {
  Parser_UnaryOpInstr(m, Code, operands);
}

using Values = std::vector<Parser_Value>;

struct OpCase {
  const char* text;
  Values left;
  Parser_Handler instruction;
  Values right;  // empty for unary operators
  const char* expected;
};

Values F(std::initializer_list<float> v) {
  Values r;
  for (float x : v) r.push_back(FloatV(x));
  return r;
}
Values Strs(std::initializer_list<const char*> v) {
  Values r;
  for (const char* x : v) r.push_back(StrV(x));
  return r;
}

TEST(Operators, EdgeTable) {
  const int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<OpCase> cases = {
      // arithmetic
      {"7 / 2", I({7}), Instr_Divide, I({2}), "f:3.5"},
      {"7 % 2", I({7}), Instr_Remainder, I({2}), "i:1"},
      {"-7 % 2", I({-7}), Instr_Remainder, I({2}), "i:-1"},
      {"7 % 0", I({7}), Instr_Remainder, I({0}), "i:0"},
      {"7.5 % 2", F({7.5f}), Instr_Remainder, I({2}), "f:1.5"},
      {"7.5 % 0.0", F({7.5f}), Instr_Remainder, F({0.0f}), "f:0"},
      {"-7.5 % 2", F({-7.5f}), Instr_Remainder, I({2}), "f:-1.5"},
      {"1 / 0", I({1}), Instr_Divide, I({0}), "f:inf"},
      {"0 / 0", I({0}), Instr_Divide, I({0}), "f:nan"},
      {"2 ^ 10", I({2}), Instr_Power, I({10}), "f:1024"},
      {"8 ^ 2 (of 2 ^ 3 ^ 2, left first)", F({8.0f}), Instr_Power, I({2}), "f:64"},
      {"2 - 0.5", I({2}), Instr_Subtract, F({0.5f}), "f:1.5"},
      {"3 * 1.5", I({3}), Instr_Multiply, F({1.5f}), "f:4.5"},
      // INT_MIN and wrapping
      {"INT_MIN % -1", I({kMin}), Instr_Remainder, I({-1}), "i:0"},
      {"INT_MIN / -1", I({kMin}), Instr_Divide, I({-1}), "f:2.1474836e+09"},
      {"INT_MIN % 3", I({kMin}), Instr_Remainder, I({3}), "i:-2"},
      {"INT_MAX + 1", I({kMax}), Instr_Add, I({1}), "i:-2147483648"},
      {"INT_MIN - 1", I({kMin}), Instr_Subtract, I({1}), "i:2147483647"},
      {"INT_MIN * -1", I({kMin}), Instr_Multiply, I({-1}), "i:-2147483648"},
      {"65536 * 65536", I({65536}), Instr_Multiply, I({65536}), "i:0"},
      {"-INT_MIN", I({kMin}), Instr_Negate, {}, "i:-2147483648"},
      {"abs(INT_MIN)", I({kMin}), Unary<UOP_ABS>, {}, "i:-2147483648"},
      {"{INT_MIN, 5} % {-1, -1}", I({kMin, 5}), Instr_Remainder, I({-1, -1}), "{i:0,i:0}"},
      // strings
      {"'a' + 1", Strs({"a"}), Instr_Add, I({1}), "s:a1"},
      {"'a' + 1.5", Strs({"a"}), Instr_Add, F({1.5f}), "s:a1.500000"},
      {"1 + 'a'", I({1}), Instr_Add, Strs({"a"}), "i:1"},
      {"'a' + 'b'", Strs({"a"}), Instr_Add, Strs({"b"}), "s:ab"},
      {"1 + {'a', 'b'}", I({1}), Instr_Add, Strs({"a", "b"}), "{s:1a,s:1b}"},
      {"'a' - 1", Strs({"a"}), Instr_Subtract, I({1}), "s:a"},
      {"'abc' < 'abd'", Strs({"abc"}), Instr_Less, Strs({"abd"}), "i:1"},
      {"'a' < 1", Strs({"a"}), Instr_Less, I({1}), "i:0"},
      {"'a' == 0", Strs({"a"}), Instr_Equal, I({0}), "i:0"},
      {"'a' != 0", Strs({"a"}), Instr_NotEqual, I({0}), "i:1"},
      {"'x' == 'x'", Strs({"x"}), Instr_Equal, Strs({"x"}), "i:1"},
      {"!''", Strs({""}), Instr_Not, {}, "i:0"},
      // element-wise lists
      {"{1,2,3} + {10,20}", I({1, 2, 3}), Instr_Add, I({10, 20}), "{i:11,i:22,i:3}"},
      {"{1,2} - {10,20,30}", I({1, 2}), Instr_Subtract, I({10, 20, 30}), "{i:-9,i:-18,i:30}"},
      {"5 - {1,2}", I({5}), Instr_Subtract, I({1, 2}), "{i:4,i:3}"},
      {"{1,2} * 3", I({1, 2}), Instr_Multiply, I({3}), "{i:3,i:6}"},
      {"-{1,2.5}", Values{IntV(1), FloatV(2.5f)}, Instr_Negate, {}, "{i:-1,f:-2.5}"},
      // shifts and bits
      {"1.5 << 1", F({1.5f}), Instr_ShiftLeft, I({1}), "i:2"},
      {"1 << 31", I({1}), Instr_ShiftLeft, I({31}), "i:-2147483648"},
      {"1 << 33", I({1}), Instr_ShiftLeft, I({33}), "i:2"},
      {"-8 >> 1", I({-8}), Instr_ShiftRight, I({1}), "i:-4"},
      {"3e9 << 0 (saturates)", F({3e9f}), Instr_ShiftLeft, I({0}), "i:2147483647"},
      {"NaN << 1", F({nan}), Instr_ShiftLeft, I({1}), "i:0"},
      {"5 & 3", I({5}), Instr_BitAnd, I({3}), "i:1"},
      {"6 & 3", I({6}), Instr_BitAnd, I({3}), "i:2"},
      {"5 | 3", I({5}), Instr_BitOr, I({3}), "i:7"},
      {"6 xor 3", I({6}), Instr_BitXor, I({3}), "i:5"},
      {"'a' | 1", Strs({"a"}), Instr_BitOr, I({1}), "s:a"},
      // logic and comparisons
      {"'a' && 1", Strs({"a"}), Instr_LogicalAnd, I({1}), "i:1"},
      {"0 || 0.0", I({0}), Instr_LogicalOr, F({0.0f}), "i:0"},
      {"1 == 1.0", I({1}), Instr_Equal, F({1.0f}), "i:1"},
      {"NaN == NaN", F({nan}), Instr_Equal, F({nan}), "i:0"},
      {"NaN != NaN", F({nan}), Instr_NotEqual, F({nan}), "i:1"},
      {"NaN < 1", F({nan}), Instr_Less, I({1}), "i:0"},
      {"INT_MIN < 1", I({kMin}), Instr_Less, I({1}), "i:1"},
      {"2 >= 2.0", I({2}), Instr_GreaterEqual, F({2.0f}), "i:1"},
      {"3 <= 2", I({3}), Instr_LessEqual, I({2}), "i:0"},
      {"{1,5} > 3", I({1, 5}), Instr_Greater, I({3}), "{i:0,i:1}"},
      // rounding
      {"floor(-2.0)", F({-2.0f}), Unary<UOP_FLOOR>, {}, "f:-2"},
      {"floor(-2.5)", F({-2.5f}), Unary<UOP_FLOOR>, {}, "i:-3"},
      {"floor(2.0)", F({2.0f}), Unary<UOP_FLOOR>, {}, "i:2"},
      {"floor(3e9)", F({3e9f}), Unary<UOP_FLOOR>, {}, "i:2147483647"},
      {"ceil(2.5)", F({2.5f}), Unary<UOP_CEIL>, {}, "i:3"},
      {"ceil(-2.5)", F({-2.5f}), Unary<UOP_CEIL>, {}, "i:-2"},
      {"ceil(2.0)", F({2.0f}), Unary<UOP_CEIL>, {}, "f:2"},
      {"ceil(NaN)", F({nan}), Unary<UOP_CEIL>, {}, "i:0"},
      {"ceil(inf)", F({inf}), Unary<UOP_CEIL>, {}, "f:inf"},
      {"ceil(7)", I({7}), Unary<UOP_CEIL>, {}, "i:7"},
      {"round(-0.5)", F({-0.5f}), Unary<UOP_ROUND>, {}, "i:-1"},
      {"round(2.5)", F({2.5f}), Unary<UOP_ROUND>, {}, "i:3"},
      {"round(0.49999997)", F({0.49999997f}), Unary<UOP_ROUND>, {}, "i:0"},
      {"round(3e9)", F({3e9f}), Unary<UOP_ROUND>, {}, "i:2147483647"},
      {"round(-inf)", F({-inf}), Unary<UOP_ROUND>, {}, "i:-2147483648"},
      {"round(NaN)", F({nan}), Unary<UOP_ROUND>, {}, "i:0"},
      // sign and abs
      {"sign(0.0)", F({0.0f}), Unary<UOP_SIGN>, {}, "f:1"},
      {"sign(-3)", I({-3}), Unary<UOP_SIGN>, {}, "i:-1"},
      {"sign('s')", Strs({"s"}), Unary<UOP_SIGN>, {}, "i:1"},
      {"abs(-2.5)", F({-2.5f}), Unary<UOP_ABS>, {}, "f:2.5"},
      {"abs(-3)", I({-3}), Unary<UOP_ABS>, {}, "i:3"},
      // functions
      {"sqrt({4, 9})", I({4, 9}), Unary<UOP_SQRT>, {}, "{f:2,f:3}"},
      {"sqrt(-1)", I({-1}), Unary<UOP_SQRT>, {}, "f:nan"},
      {"log(0)", I({0}), Unary<UOP_LOG>, {}, "f:-inf"},
      {"cos(0)", I({0}), Unary<UOP_COS>, {}, "f:1"},
      {"log10(1000)", I({1000}), Unary<UOP_LOG10>, {}, "f:3"},
      {"exp('x')", Strs({"x"}), Unary<UOP_EXP>, {}, "s:x"},
      {"min(2, 1.5)", I({2}), Binary<OP_MIN>, F({1.5f}), "f:1.5"},
      {"min(3, 3.0)", I({3}), Binary<OP_MIN>, F({3.0f}), "i:3"},
      {"min({1,5}, 3)", I({1, 5}), Binary<OP_MIN>, I({3}), "{i:1,i:3}"},
      {"max(1, 2.5)", I({1}), Binary<OP_MAX>, F({2.5f}), "f:2.5"},
      {"max('b', 'a')", Strs({"b"}), Binary<OP_MAX>, Strs({"a"}), "s:b"},
      {"max('a', 'b')", Strs({"a"}), Binary<OP_MAX>, Strs({"b"}), "s:b"},
      {"max('a', 1)", Strs({"a"}), Binary<OP_MAX>, I({1}), "s:a"},
      {"norm(3, 4)", I({3}), Binary<OP_NORM>, I({4}), "f:5"},
      {"angle(0, 1)", I({0}), Binary<OP_ANGLE>, I({1}), "f:1.5707964"},
      {"angle(0, -1)", I({0}), Binary<OP_ANGLE>, I({-1}), "f:-1.5707964"},
      {"angle(-1, 0)", I({-1}), Binary<OP_ANGLE>, I({0}), "f:3.1415927"},
      {"angle(1, 1)", I({1}), Binary<OP_ANGLE>, I({1}), "f:0.7853982"},
      {"angle({0,1}, 1) keeps left and right", I({0, 1}), Binary<OP_ANGLE>, I({1}), "{f:1.5707964,f:0.7853982}"},
      {"angle(1, {0,1})", I({1}), Binary<OP_ANGLE>, I({0, 1}), "{f:0,f:0.7853982}"},
  };
  auto machine = NewMachine();
  for (OpCase& c : cases) {
    SCOPED_TRACE(c.text);
    Parser_Code code;
    Program p;
    int32_t a = p.pushValues(c.left);
    if (c.right.empty()) {
      p.unary(c.instruction, a);
    } else {
      int32_t b = p.pushValues(c.right);
      p.binary(c.instruction, a, b);
    }
    ASSERT_EQ(p.install(&code), 1);
    EXPECT_EQ(RunText(machine.get(), &code), c.expected);
    for (Parser_Value& v : c.left) v.release();
    for (Parser_Value& v : c.right) v.release();
  }
}

TEST(Operators, TokenGroupTableOrder) {
  const Parser_Handler expected[14] = {Instr_Equal,      Instr_NotEqual, Instr_LessEqual, Instr_GreaterEqual,
                                       Instr_Less,       Instr_Greater,  Instr_ShiftLeft, Instr_ShiftRight,
                                       Instr_Add,        Instr_Subtract, Instr_Multiply,  Instr_Divide,
                                       Instr_Remainder,  Instr_Power};
  Parser_Handler table[PARSER_OPERATOR_INSTRUCTIONS] = {};
  Parser_FillOperatorInstructions(table);
  for (int i = 0; i < 14; i++) EXPECT_EQ(table[i], expected[i]) << i;
  EXPECT_EQ(table[PARSER_OPINSTR_RELATIVE + 2], Instr_Less);
  EXPECT_EQ(table[PARSER_OPINSTR_MUL + 3], Instr_Power);
}

TEST(Operators, CustomValuesKeepToPayloadRules) {
  Orvex_ScopeParserType type;
  type.id = 4;
  SCOPE target;
  target.setName("Obj");
  Parser_Value o = Parser_MakeNone(), copy = Parser_MakeNone(), n = IntV(3), s = StrV("t");
  type.makeValue(&o, &target);
  copy.assign(&o);
  uintptr_t node = o.payload;
  for (int32_t code : {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_POW, OP_MOD, OP_SHL, OP_BOR, OP_MIN, OP_NORM, OP_ANGLE}) {
    Parser_BinaryOp(&o, code, &n, false);  // a custom left operand stays unchanged
    EXPECT_EQ(o.payload, node) << code;
    Parser_Value x = IntV(3);
    Parser_BinaryOp(&x, code, &o, false);  // and leaves a number unchanged
    EXPECT_EQ(Describe(&x), "i:3") << code;
  }
  Parser_BinaryOp(&s, OP_ADD, &o, false);  // a string appends nothing for it
  EXPECT_EQ(Describe(&s), "s:t");
  Parser_Value r = Parser_MakeNone();
  r.assign(&o);
  Parser_BinaryOp(&r, OP_LT, &copy, false);
  EXPECT_EQ(Describe(&r), "i:0");
  r.assign(&o);
  Parser_BinaryOp(&r, OP_NE, &copy, false);
  EXPECT_EQ(Describe(&r), "i:1");
  r.assign(&o);
  Parser_BinaryOp(&r, OP_LAND, &n, false);
  EXPECT_EQ(Describe(&r), "i:1");
  Parser_Value notO = Parser_MakeNone();
  notO.assign(&o);
  Parser_UnaryOp(&notO, UOP_NOT);
  EXPECT_EQ(Describe(&notO), "i:0");
  o.release();
  copy.release();
  s.release();
  EXPECT_EQ(target.references.count, 0);
}

}  // namespace
