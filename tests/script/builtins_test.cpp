// Math, Vector and Text built-ins: registration, and each function's edge
// list as a table of expressions and results (compiled and run, so pure
// functions are folded while compiling).
#include "platform/host/host_testing.h"
#include "script/builtins.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/host/clock.h"
#include "script/compile_helper.h"
#include "script/program_helper.h"

namespace {

struct EdgeCase {
  const char* text;
  const char* expected;
};

void CheckTable(ScriptFixture* f, const EdgeCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    CompileResult r = CompileAndRun(f, cases[i].text, false);
    EXPECT_EQ(r.status, PARSER_CODE_COMPILED) << cases[i].text << ": " << r.error;
    EXPECT_EQ(r.result, cases[i].expected) << cases[i].text;
  }
}

class BuiltinsTest : public ::testing::Test {
 protected:
  ScriptFixture f;
};

TEST_F(BuiltinsTest, Math) {
  const EdgeCase cases[] = {
      {"sqrt({4, 9})", "{f:2,f:3}"},
      {"sqrt(-1)", "f:nan"},
      {"abs(-3)", "i:3"},
      {"abs({-2.5, 0.0, 4})", "{f:2.5,f:-0,i:4}"},
      {"min({1, 5}, 3)", "{i:1,i:3}"},
      {"min(2, 1.5)", "f:1.5"},
      {"max('b', 'a')", "s:b"},
      {"max({1, 2, 3}, {3, 0})", "{i:3,i:2,i:3}"},
      {"ceil(2.5)", "i:3"},
      {"ceil(2.0)", "f:2"},
      {"ceil(-2.5)", "i:-2"},
      {"floor(-2.0)", "f:-2"},
      {"floor(-2.5)", "i:-3"},
      {"floor(7)", "i:7"},
      {"round(-0.5)", "i:-1"},
      {"round(2.5)", "i:3"},
      {"sign(0.0)", "f:1"},
      {"sign({-3, 4, 'a'})", "{i:-1,i:1,i:1}"},
      {"pow(2, 10)", "f:1024"},
      {"pow({2, 3}, 2)", "{f:4,f:9}"},
      {"cos(0)", "f:1"},
      {"sin(0)", "f:0"},
      {"tan(0)", "f:0"},
      {"acos(1)", "f:0"},
      {"asin(1)", "f:1.5707964"},
      {"atan(1)", "f:0.7853982"},
      {"log(1)", "f:0"},
      {"log10(1000)", "f:3"},
      {"exp(0)", "f:1"},
      {"norm(3, 4)", "f:5"},
      {"angle(0, 1)", "f:1.5707964"},
      {"angle(0, -1)", "f:-1.5707964"},
      {"angle(-1, 0)", "f:3.1415927"},
      {"angle(-1, -1)", "f:-2.3561945"},
      {"clamp(5, 10, 0)", "i:5"},
      {"clamp(-1, 0, 1)", "f:0"},
      {"clamp({-5, 0.5, 20, 'a', 3}, 0, 10)", "{f:0,f:0.5,f:1e+01,s:a,i:3}"},
      {"clamp(5, {0, 100}, {2, 100})", "f:2"},
      {"range(0.5, 10, 20)", "f:15"},
      {"range(0.5, 20, 10)", "f:15"},
      {"range({-1, 2, 'a'}, 0, 10)", "{f:0,f:1e+01,s:a}"},
      {"range(1, 5, 5)", "f:5"},
  };
  CheckTable(&f, cases, std::size(cases));
}

TEST_F(BuiltinsTest, Vector) {
  const EdgeCase cases[] = {
      {"sizeof(5)", "i:1"},
      {"sizeof({1, 2, 3})", "i:3"},
      {"sumof({1, 2.5, 3})", "f:6.5"},
      {"sumof({1, 2})", "i:3"},
      {"sumof({'a', 1})", "i:1"},
      {"sumof({2147483647, 1})", "i:-2147483648"},
      {"sumof({2.5})", "f:2.5"},
      {"firstof({0, 0, 3})", "i:2"},
      {"firstof({0, 0})", "i:2"},
      {"firstof({0.0, ''})", "i:1"},
      {"stretch({0, 10}, 3)", "{f:0,f:5,f:1e+01}"},
      {"stretch({1, 2, 3, 4}, 2)", "{f:1.5,f:3.5}"},
      {"stretch({5}, 3)", "{f:5,f:5,f:5}"},
      {"stretch({1, 2}, 0)", "f:1.5"},
      {"stretch({1, 2}, 'a')", "i:0"},
      {"stretch({1, 'a', 3}, 5)", "{i:1,i:1,s:a,s:a,f:3}"},
      {"sizeof(stretch(1, 1000))", "i:256"},
      {"set({1, 2, 3}, 9, {0, 2, 5, -1})", "{i:9,i:2,i:9}"},
      {"set({1, 2, 3}, {7, 8}, 1.9)", "{i:1,i:7,i:3}"},
      {"set({1, 2, 3}, 9, 'a')", "{i:1,i:2,i:3}"},
      {"replace({1, 2, 3, 4}, {8, 9}, 1)", "{i:1,i:8,i:9,i:4}"},
      {"replace({1, 2, 3}, {8, 9}, 2)", "{i:1,i:2,i:8}"},
      {"replace({1, 2}, 8, -1)", "{i:1,i:2}"},
      {"replace({1, 2}, 8, 'a')", "{i:1,i:2}"},
      {"fill(0.5, 7, 4)", "{i:7,i:7,i:0,i:0}"},
      {"fill('a', 7, 4)", "i:0"},
      {"fill(0.5, 7, 'a')", "i:0"},
      {"fill(1.5, 7, 2)", "{i:7,i:7}"},
      {"fill(-1, 7, 2)", "{i:0,i:0}"},
      {"fill(0.5, {7, 8}, 3)", "{i:7,i:0,i:0}"},
      {"fill(0.5, 7, 0)", "i:0"},
      {"sizeof(fill(1, 7, 1000))", "i:256"},
      {"diff({1, 4, 9, 16})", "{i:1,i:3,i:5,i:7}"},
      {"diff({1.5, 1})", "{f:1.5,f:-0.5}"},
      {"diff(3)", "i:3"},
      {"interlace({1, 2, 3}, {10})", "{i:1,i:10,i:2,i:3}"},
      {"interlace({1}, {10, 20, 30})", "{i:1,i:10,i:20,i:30}"},
      {"interlace3({1, 2}, {10}, {100, 200, 300})", "{i:1,i:10,i:100,i:2,i:200,i:300}"},
      {"sizeof(interlace(wrap(1, 200), wrap(2, 200)))", "i:256"},
      {"interlace(wrap(1, 200), wrap(2, 200))[255]", "i:2"},
      {"wrap({1, 2}, 5)", "{i:1,i:2,i:1,i:2,i:1}"},
      {"sizeof(wrap({1, 2}, 1000))", "i:256"},
      {"wrap({1, 2, 3}, 0)", "i:1"},
      {"wrap(7, -3)", "i:7"},
      {"nonnull({0, 4, 0, 6})", "{i:1,i:3}"},
      {"nonnull({0, 0})", "i:0"},
      {"nonnull({'', 0.0, 1})", "{i:0,i:2}"},
      {"subarray({1, 2, 3, 4, 5}, 1, 2)", "{i:2,i:3}"},
      {"subarray({1, 2, 3, 4, 5}, 3, 0)", "{i:4,i:5}"},
      {"subarray({1, 2, 3, 4, 5}, -1, 0)", "{i:4,i:5}"},
      {"subarray({1, 2, 3, 4, 5}, -10, 2)", "{i:1,i:2}"},
      {"subarray({1, 2, 3, 4, 5}, 10, 0)", "i:5"},
      {"subarray({1, 2, 3, 4, 5}, 1, -2)", "{i:2,i:3}"},
      {"subarray({1, 2, 3, 4, 5}, 1, -10)", "i:2"},
      {"subarray({1, 2, 3, 4, 5}, 3, 5)", "{i:4,i:5}"},
      {"subarray({1, 2, 3, 4, 5}, 0, -2147483648)", "i:1"},
  };
  CheckTable(&f, cases, std::size(cases));
}

TEST_F(BuiltinsTest, Text) {
  const EdgeCase cases[] = {
      {"arraytostring({72, 105})", "s:Hi"},
      {"arraytostring({72, 0, 105})", "s:H"},
      {"arraytostring({328, 105})", "s:Hi"},
      {"arraytostring({256, 72})", "s:"},
      {"arraytostring({72.9, 'a'})", "s:H"},
      {"stringtoarray('Hi')", "{i:72,i:105}"},
      {"stringtoarray('\xe9')", "i:233"},
      {"stringtoarray('')", "i:0"},
      {"stringtoarray(5)", "i:0"},
      {"sizeof(stringtoarray(arraytostring(wrap(65, 256)) + 'BCD'))", "i:256"},
      {"stringtonumber('12')", "i:12"},
      {"stringtonumber('1.5')", "f:1.5"},
      {"stringtonumber('12abc')", "s:"},
      {"stringtonumber(' 12')", "i:12"},
      {"stringtonumber('12 ')", "s:"},
      {"stringtonumber('-3')", "i:-3"},
      {"stringtonumber('+5')", "i:5"},
      {"stringtonumber('--5')", "s:"},
      {"stringtonumber('1e3')", "i:1000"},
      {"stringtonumber('2.5e-1')", "f:0.25"},
      {"stringtonumber('0x10')", "i:16"},
      {"stringtonumber('0x')", "s:"},
      // In hexadecimal 'e' is a digit; only 'p' starts the binary exponent.
      {"stringtonumber('0x1ep-9999')", "i:0"},
      {"stringtonumber('0x1ep9999')", "f:inf"},
      {"stringtonumber('-0x1ep-9999')", "i:0"},
      {"stringtonumber('0x1e')", "i:30"},
      {"stringtonumber('0x1p-2')", "f:0.25"},
      {"stringtonumber('1e-9999')", "i:0"},
      {"stringtonumber('3000000000')", "f:3e+09"},
      {"stringtonumber('1e999')", "f:inf"},
      {"stringtonumber('-inf')", "f:-inf"},
      {"stringtonumber('')", "s:"},
      {"stringtonumber('.')", "s:"},
      {"stringtonumber({1, 2})", "s:"},
      {"stringtonumber(7)", "i:7"},
      {"stringtonumber(2.5)", "f:2.5"},
  };
  CheckTable(&f, cases, std::size(cases));
}

TEST_F(BuiltinsTest, StringToNumberIgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "xx_XX") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma";
  // Describe the values only after the locale is back.
  Parser_Machine* m = f.machine.get();
  Parser_Code point, comma;
  ASSERT_EQ(Parser_Compile(m, nullptr, &point, "stringtonumber('1.5')", nullptr), 1);
  ASSERT_EQ(Parser_Compile(m, nullptr, &comma, "stringtonumber('1,5')", nullptr), 1);
  int32_t count = 0;
  Parser_Value a = Parser_MakeNone(), b = Parser_MakeNone();
  a.assign(Parser_Execute(m, &point, &count, nullptr, nullptr, 0));
  b.assign(Parser_Execute(m, &comma, &count, nullptr, nullptr, 0));
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(Describe(&a), "f:1.5");
  EXPECT_EQ(Describe(&b), "s:");
  a.release();
  b.release();
}

TEST_F(BuiltinsTest, RandFollowsItsGenerator) {
  // rand() in [0, 1): below 1/3 exactly when bit 23 of the new state is clear.
  const uint32_t states[] = {0, 1, 0x12345678u, 0xFFFFFFFFu, 0x7FFFFFu, 0x800000u};
  for (uint32_t start : states) {
    uint32_t state = start;
    for (int i = 0; i < 1000; ++i) {
      float r = Math_NextRandom(&state);
      ASSERT_GE(r, 0.0f);
      ASSERT_LT(r, 1.0f);
      EXPECT_EQ(r < 1.0f / 3.0f, (state & 0x800000u) == 0) << state;
    }
  }
  // The largest value stays below 1.
  float top = (Parser_BitsFloat(0x3FFFFFFFu) - 0.5f) * 0.6666667f;
  EXPECT_LT(top, 1.0f);
  // The script function advances the machine's state the same way.
  Parser_Machine* m = f.machine.get();
  m->randomState = 42;
  uint32_t expectedState = 42;
  float expected = Math_NextRandom(&expectedState);
  expected = Math_NextRandom(&expectedState);
  CompileResult r = CompileAndRun(&f, "rand() * 0 + rand()", false);
  EXPECT_EQ(r.constant, 0);
  EXPECT_EQ(r.result, Describe(&(const Parser_Value&)Parser_MakeFloat(expected)));
  EXPECT_EQ(m->randomState, expectedState);
}

int64_t FixedMicroseconds() { return 123456789; }

TEST(BuiltinsRegistration, DefinesTheLibrary) {
  std::unique_ptr<Parser_Machine> m = NewMachine();
  m->customTypeCount = 5;
  Parser_SetError(m.get(), "old");
  Clock_SetTimeSource(FixedMicroseconds);
  Parser_RegisterMathLibrary(m.get());
  Clock_SetTimeSource(nullptr);
  EXPECT_EQ(m->customTypeCount, 0);
  EXPECT_STREQ(m->errorText.c_str(), "");
  EXPECT_EQ(m->randomState, 123456u);
  EXPECT_EQ(m->globalScope.symbols.count, PARSER_MATH_LIBRARY_SIZE);

  int math = 0, vector = 0, text = 0;
  for (const Parser_BuiltinEntry& e : Parser_MathLibrary) {
    SYMBOL* s = m->globalScope.findSymbol(e.name);
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_EQ(s->argumentCount, e.argumentCount) << e.name;
    EXPECT_EQ(s->handler, e.handler) << e.name;
    EXPECT_EQ(s->flags, e.flags | SYMBOL_CALLABLE) << e.name;
    EXPECT_STREQ(s->signature, e.signature);
    EXPECT_STREQ(s->category, e.category);
    bool isVolatile = !std::strcmp(e.name, "rand") || !std::strcmp(e.category, "Text");
    EXPECT_EQ(e.flags, isVolatile ? SYMBOL_VOLATILE : SYMBOL_PURE) << e.name;
    // The signature names the function.
    EXPECT_EQ(std::strncmp(e.signature, e.name, std::strlen(e.name)), 0);
    EXPECT_EQ(e.signature[std::strlen(e.name)], '(');
    math += !std::strcmp(e.category, "Math");
    vector += !std::strcmp(e.category, "Vector");
    text += !std::strcmp(e.category, "Text");
  }
  EXPECT_EQ(math, 23);
  EXPECT_EQ(vector, 13);
  EXPECT_EQ(text, 3);
  // Registration order and a few signatures kept exactly.
  EXPECT_STREQ(Parser_MathLibrary[0].name, "sqrt");
  EXPECT_STREQ(Parser_MathLibrary[22].name, "rand");
  EXPECT_STREQ(Parser_MathLibrary[23].name, "sizeof");
  EXPECT_STREQ(Parser_MathLibrary[38].name, "stringtonumber");
  EXPECT_STREQ(Parser_MathLibrary[32].signature, "interlace3(x[y], y[], z[])");
  EXPECT_STREQ(Parser_MathLibrary[21].signature, "range(x, min, max)");

  // Registering again: every name already exists, the text is cleared at
  // the end, nothing is added.
  Parser_RegisterMathLibrary(m.get());
  EXPECT_EQ(m->globalScope.symbols.count, PARSER_MATH_LIBRARY_SIZE);
  EXPECT_STREQ(m->errorText.c_str(), "");
}

// Arguments are copies: in-place built-ins never change a variable.
TEST_F(BuiltinsTest, InPlaceFunctionsLeaveVariablesAlone) {
  const char* texts[] = {"clamp(v, 2, 3)", "range(v, 0, 1)", "set(v, 0, 1)", "replace(v, {7, 7}, 0)", "diff(v)",
                         "subarray(v, 1, 2) + 100"};
  for (const char* text : texts) {
    CompileResult r = CompileAndRun(&f, text, false);
    EXPECT_EQ(r.status, PARSER_CODE_COMPILED) << text;
    CompileResult v = CompileAndRun(&f, "v", false);
    EXPECT_EQ(v.result, "{i:1,i:2,i:3,i:4}") << text;
  }
  EXPECT_EQ(CompileAndRun(&f, "subarray(v, 1, 2) + 100", false).result, "{i:102,i:103}");
}

}  // namespace
