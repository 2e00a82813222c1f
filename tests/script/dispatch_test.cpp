// The machine's dispatch loop against the instruction handlers themselves.
//
// The loop runs the common cases of many instructions inline and fuses short
// sequences of them; each handler stays the definition of its instruction.
// Every script here runs twice on the same machine: once through
// Parser_Execute, once through a plain loop that calls every handler and
// checks the limits after each instruction. Result, remaining budget, abort
// flag and the global x (which the scripts count in) must agree, also when
// the budget, the item stack or the value stack runs out in the middle of a
// fused sequence (the scripts are shifted by a few instructions to move
// where that happens).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "script/compile_helper.h"
#include "script/compiler.h"
#include "script/machine.h"
#include "script/program_helper.h"
#include "script/region_testing.h"

namespace {

struct Outcome {
  std::string result;
  std::string x;
  int32_t budget = 0;
  int32_t aborted = 0;
};

// Runs top-level code (no owner, no arguments) the plain way: one handler
// call per instruction, then the limits.
Outcome RunReference(Parser_Machine* m, Parser_Code* code, SYMBOL* x) {
  m->budget = PARSER_STEP_BUDGET;
  m->aborted = 0;
  m->callDepth = 0;
  m->currentScope = nullptr;
  m->skip = 0;
  m->markCount = 0;
  m->runDepth++;
  m->itemBase = m->items;
  m->itemCount = 0;
  m->valueTop = 0;
  m->highWater = 0;
  m->paramCount = 0;
  // String work is charged to the budget as in every execution.
  m->meter.budget = &m->budget;
  m->meter.aborted = &m->aborted;
  m->meter.carry = 0;
  Parser_WorkMeter* previousMeter = Parser_SetWorkMeter(&m->meter);
  bool aborted = false;
  for (const Parser_Word* ip = code->code; ip[0];) {
    const Parser_Handler handler = reinterpret_cast<Parser_Handler>(ip[0]);
    const int32_t n = Parser_OperandCount(ip);
    handler(m, ip + 2, n);
    const int32_t skip = m->skip;
    m->skip = 0;
    m->budget--;
    if (handler == Instr_Return) break;
    if (m->valueTop > m->highWater) m->highWater = m->valueTop;
    if (m->valueTop >= PARSER_MAX_VALUES || m->itemCount >= PARSER_MAX_ITEMS || m->budget <= 0) {
      aborted = true;
      break;
    }
    ip += 2 + n + skip;
  }
  Outcome out;
  if (aborted || m->itemCount == 0) {
    out.result = "i:0";
  } else {
    const Parser_Item last = m->items[m->itemCount - 1];
    out.result = DescribeList(&m->values[last.first], std::min(last.count(), PARSER_MAX_LIST));
  }
  out.budget = m->budget;
  out.aborted = m->aborted;
  out.x = DescribeList(static_cast<const Parser_Value*>(x->values), x->length);
  Parser_SetWorkMeter(previousMeter);
  m->runDepth--;
  m->itemCount = 0;
  m->valueTop = 0;
  return out;
}

Outcome RunMachine(Parser_Machine* m, Parser_Code* code, SYMBOL* x) {
  int32_t count = 0;
  const Parser_Value* r = Parser_Execute(m, code, &count, nullptr, nullptr, 0);
  Outcome out;
  out.result = DescribeList(r, count);
  out.budget = m->budget;
  out.aborted = m->aborted;
  out.x = DescribeList(static_cast<const Parser_Value*>(x->values), x->length);
  return out;
}

// Runs a script both ways, x reset to integer 1 before each.
void ExpectSameOutcome(ScriptFixture* f, const std::string& text) {
  SCOPED_TRACE(text);
  Parser_Code code;
  ASSERT_EQ(Parser_CompileWithTokens(f->machine.get(), &f->obj, &code, text.c_str(), nullptr, nullptr, nullptr), 1)
      << f->machine->errorText.c_str();
  const Parser_Value one = IntV(1);
  f->SetValues(f->x, &one, 1);
  const Outcome fast = RunMachine(f->machine.get(), &code, f->x);
  f->SetValues(f->x, &one, 1);
  const Outcome plain = RunReference(f->machine.get(), &code, f->x);
  EXPECT_EQ(fast.result, plain.result);
  EXPECT_EQ(fast.x, plain.x);
  EXPECT_EQ(fast.budget, plain.budget);
  EXPECT_EQ(fast.aborted, plain.aborted);
  code.free();
}

// Runs a script both ways like ExpectSameOutcome, and checks how many of its
// loops run as register programs (so the comparison covers them; -1: any
// number).
void ExpectSameLoopOutcome(ScriptFixture* f, const std::string& text, int32_t programs) {
  SCOPED_TRACE(text);
  Parser_Code code;
  ASSERT_EQ(Parser_CompileWithTokens(f->machine.get(), &f->obj, &code, text.c_str(), nullptr, nullptr, nullptr), 1)
      << f->machine->errorText.c_str();
  if (programs >= 0) {
    EXPECT_EQ(Parser_CodeLoopPrograms(&code), programs);
  }
  code.free();
  ExpectSameOutcome(f, text);
}

// A few statements first that move every later instruction by `shift` steps.
std::string Shifted(int shift, const std::string& text) {
  std::string prefix = "decl j = 0;";
  for (int i = 0; i < shift; i++) prefix += " j;";
  return prefix + " " + text;
}

TEST(DispatchTest, FiniteScriptsGiveTheHandlersResults) {
  ScriptFixture f;
  const char* scripts[] = {
      "decl i = 0, s = 0; while (i < 1000) { s += i * 3 % 7 - (i & 1); i += 1; } return s;",
      "decl a = wrap({1.5, 2, 3.25, 4}, 64), b = wrap({0.5, 2}, 64), c, k = 0;"
      " while (k < 16) { c = a * b + a - b; a = c / 2; k += 1; } return sumof(a);",
      "decl s = '', i = 0; while (i < 40) { s += 'ab' + i; i += 1; } return s;",
      // mixed numbers, comparisons with NaN and infinities, division by zero
      "decl a = 1.5, b = 2, n = 0.0 / 0.0; while (b < 100) { a = a * b + 0.5; b += 1; }"
      " return {a, b, n < 1, n == n, n != n, 1 / 0, 1.0 / 0, -1 / 0.0, 7 / 2, 7 % 0, 7.5 % 2};",
      // the edges of 32-bit integers
      "decl m = -2147483647 - 1, o = -1;"
      " return {m % o, m / o, m * o, m - 1, 1 << 40, m >> 33, m & o, m | 1, m ^ o, m && 0, m || 0};",
      // every store operator on numbers, post-increments, strings on both sides
      "decl a = 7, b = 2.5, s = 'x'; a *= 3; a /= 2; a %= 4; a <<= 3; a >>= 1; a -= 9; b += a; b %= 2;"
      " decl p = a++, q = b--; s += a; s = 1 + s; return {a, b, p, q, s, s == 'x', s < 'y'};",
      // nested loops with break and continue, do-while, conditions on lists
      "decl i = 0, t = 0; while (i < 30) { decl k = 0; i += 1; if (i % 3 == 0) continue;"
      " while (1) { k += 1; if (k > i % 5) break; t += k; } } do { t -= 7; } while (t > 100);"
      " if ({1, 0}) t += 1000; if ({1, 2}) t += 2000; return t;",
      // a local that grows into a list and one-value stores into it
      "decl v = 0, i = 0; while (i < 20) { v[i] = i * i; i += 1; } v[3] += 0.5; v = v + 1; return v;",
  };
  for (const char* s : scripts) ExpectSameOutcome(&f, s);
}

TEST(DispatchTest, BudgetRunsOutAtTheSameInstruction) {
  ScriptFixture f;
  const char* bodies[] = {
      "s += i * 3 % 7 - (i & 1); i += 1; x += 1;",
      "if (i < 5) s = s + 1.5; else s -= 2; i++; x = x + 1;",
      "s = s * 2 + i; s = s % 1000; i += 1; x += s < 500;",
      "decl k = 0; while (k < 3) { k += 1; if (k == 2) break; } x += k; i = i + k * 2 - 1;",
      "s = (s + i) * 1.5; if (s > 1000) s = s / 7; x = x + (s > 10);",
      // Strings left in the slots above the items by one branch meet the
      // other branch's fused sequences in their second and third steps.
      "if (i % 2) s = i + (i + 'b'); else x += i * 3; i += 1;",
      "if (i % 2) s = i + 'b'; else x += i * 3 % 5; i += 1;",
      "if (i % 2) s = 'b' + i; else x += i * 3; i += 1;",
      "if (i % 2) s = 'c' + i; else if (i * 2 < 7) x += 1; else x += 2; i += 1;",
      "if (i % 2) s = i + (i + 'c'); else x = x + i * 2; i += 1;",
      "if (i % 2) s = {i, 'c', 'd'}; else if (i * 2 < 7) x += 1; else x = x - i; i += 1;",
  };
  for (const char* body : bodies) {
    for (int shift = 0; shift < 7; shift++) {
      ExpectSameOutcome(&f, Shifted(shift, std::string("decl i = 0, s = 0; while (1) { ") + body + " }"));
    }
  }
}

TEST(DispatchTest, ItemAndValueStacksRunOutAtTheSameInstruction) {
  ScriptFixture f;
  for (int shift = 0; shift < 6; shift++) {
    // Statements leave their items: copies, pushes and operators until the
    // item stack is full.
    std::string items = "decl i = 3;";
    for (int k = 0; k < shift; k++) items += " i;";
    for (int k = 0; k < 400; k++) items += " i * 3; x += 1;";
    ExpectSameOutcome(&f, items);

    // 63 locals reserve all but 256 values; one-value pushes take the rest.
    std::string values = "decl i = 3;";
    for (int k = 0; k < 62; k++) values += " decl l" + std::to_string(k) + " = " + std::to_string(k) + ";";
    for (int k = 0; k < shift; k++) values += " i;";
    for (int k = 0; k < 200; k++) values += " 2.5; i * 3 < 7; x += 1;";
    ExpectSameOutcome(&f, values);
  }
}

}  // namespace

namespace {

// Loops whose instructions are all simple scalar ones run as register
// programs; everything they compute must be what the instructions compute,
// whatever the operand types turn into while the loop runs.
TEST(DispatchTest, LoopProgramsGiveTheHandlersResults) {
  ScriptFixture f;
  struct Case {
    const char* script;
    int32_t programs;
  };
  const Case cases[] = {
      {"decl i = 0, s = 0; while (i < 1000) { s += i * 3 % 7 - (i & 1); i += 1; } return {s, i};", 1},
      // integers and floats mixed; a local that turns from integer to float
      {"decl i = 0, s = 0.5; while (i < 100) { s = s * 1.5 - i; i += 1; } return {s, i};", 1},
      {"decl i = 0, s = 0; while (i < 50) { s = s + i / 2; i += 1; } return {s, i};", 1},
      {"decl i = 0, s = 7; while (i < 40) { s = i % 3 ? s * 2 : s; s = s / 3; i++; } return {s, i};", 0},
      {"decl i = 0, s = 7; while (i < 40) { s += i * 0.25; s = s % 5; s -= 1.5 * (i > 20); i++; } return {s, i};", 1},
      // division and remainder by zero, infinities and NaN
      {"decl i = -5, s = 0, t = 0; while (i < 5) { s += 1 / i; t += i % 0; t += 7.5 % i; i++; } return {s, t, i};",
       1},
      {"decl n = 0.0 / 0.0, i = 0, c = 0; while (i < 10) { c += n == n; c += (n != n) * 10; c += n < 1; c += n >= n;"
       " i++; } return {c, n, n + 1};",
       1},
      {"decl i = 0, s = 1.0; while (i < 300) { s = s * 10; i++; } return {s, -s, s - s, i};", 1},
      // 32-bit wrapping, the remainder of the most negative integer
      {"decl i = 0, s = 2147483000, m = -2147483647 - 1; while (i < 100) { s += 100; s = s * 3; m = m % -1 + m * 1;"
       " i++; } return {s, m, i};",
       1},
      // comparisons of integers with floats, equality of mixed types
      {"decl i = 0, c = 0; while (i < 20) { c += (i > 9.5) + (i <= 3.0) * 2 + (i == 4.0) * 4 + (i != 5) * 8;"
       " i += 1; } return c;",
       1},
      // every store operator on numbers, and the post operators' results
      {"decl i = 0, s = 1.5, t = 3; while (i < 12) { s <<= 1; s = s | i; s ^= 3; s >>= 1; s &= 7; s |= 0; t *= 2;"
       " t /= 3; t %= 5; t -= s; i++; } return {s, t, i};",
       1},
      {"decl i = 0, s = 0, p = 0; while (i < 20) { s += i++; p = s--; } return {s, p, i};", 1},
      // unary minus and "!", power, shifts and bits
      {"decl i = 0, s = 0; while (i < 10) { s = -s + !i - (-i) + !(s > 3); i++; } return {s, i};", 1},
      {"decl i = 0, s = 1; while (i < 10) { s = s ^ 1.1 + i; i++; } return {s, i};", 1},
      {"decl i = 0, s = 1; while (i < 40) { s = (s << 3) ^ (s >> 2) | (i & 5) && i || 0; i++; } return {s, i};", 1},
      // assignments between locals: a last version that is another local's
      // first one
      {"decl a = 1, b = 2, i = 0; while (i < 10) { a = b; b = a + b; i++; } return {a, b, i};", 1},
      {"decl a = 1, b = 2, i = 0; while (i < 10) { b = a; a = b * 3 + i; i++; } return {a, b, i};", 1},
      {"decl a = 1, b = 2, c = 3, i = 0; while (i < 9) { a = b; b = c; c = a; i += 1; } return {a, b, c, i};", 1},
      // the result of an assignment used as a value
      {"decl a = 1, b = 2, i = 0; while (i < 10) { b = (a = i * 2) + 1; i++; } return {a, b, i};", 1},
      // do-while and for loops; loops without a return (the result is the
      // last item the loop leaves)
      {"decl i = 0, s = 0; do { s += i; i++; } while (i < 30); return {s, i};", 1},
      {"decl s = 0, i; for (i = 0; i < 30; i++) s += i * i; return {s, i};", 1},
      {"decl s = 0, i; for (i = 10; i; i--) s = s * 2 + i; return {s, i};", 1},
      {"decl i = 0; while (i < 5) i += 1;", 1},
      {"decl i = 0, s = 0; do { s += i; i++; } while (i < 10);", 1},
      {"decl i = 0, s = 0; while ((i += 1) < 10) s = s + i;", 1},
      // a side exit: a condition in the middle of the body
      {"decl s = 0, i; for (i = 0; i < 100; i++) { s += i; } return {s, i};", 1},
      // a local that is a string when the loop starts, and one that becomes
      // a list: the loop runs instruction by instruction
      {"decl s = 'ab', i = 0; while (i < 5) { s = i * 2; i++; } return {s, i};", 1},
      {"decl s = {1, 2}, i = 0; while (i < 5) { s += i; i++; } return {s, i};", 1},
      // strings left above the mark by an earlier loop
      {"decl i = 0, s = 0; while (i < 3) { 'abc' + i; i++; } i = 0; while (i < 100) { s += i * 2; i++; }"
       " return {s, i};",
       1},
      // a string left in the slots an inner loop pushes into by the outer
      // loop's previous pass (the sanitizers see a string overwritten
      // without being freed)
      {"decl i = 0, j, s = 0, t; while (i < 4) { j = 0; while (j < 5) { s += j; j++; } t = 'ab' + i; i++; }"
       " return {s, t, i, j};",
       1},
      // two loops after each other, nested loops
      {"decl i = 0, s = 0; while (i < 30) { s += i; i++; } while (i > 0) { s -= 1; i -= 2; } return {s, i};", 2},
      {"decl i = 0, j, s = 0; while (i < 10) { j = 0; while (j < i) { s += j; j++; } i++; } return {s, i, j};", 1},
  };
  for (const Case& c : cases) ExpectSameLoopOutcome(&f, c.script, c.programs);
}

// The budget runs out in every position of a loop pass (the loop ends a
// little before or a little after the budget does), the item stack and the
// value stack right at a pass: the outcome is that of the instructions.
TEST(DispatchTest, LoopProgramsStopAtTheSameInstruction) {
  ScriptFixture f;
  // 20 instructions a pass: about 5000 passes fill the budget.
  for (int passes = 4990; passes <= 5002; passes++) {
    const std::string n = std::to_string(passes);
    ExpectSameLoopOutcome(
        &f, "decl i = 0, s = 0; while (i < " + n + ") { s += i * 3 % 7 - (i & 1); i += 1; } return {s, i};", 1);
    ExpectSameLoopOutcome(&f, "decl s = 0, i; for (i = 0; i < " + n + "; i++) { s = s * 3 + i; s = s % 1001; }", 1);
    ExpectSameLoopOutcome(&f, "decl s = 0, i = 0; do { s += i % 3; i += 1; } while (i * 2 < 2 * " + n + ");", 1);
  }
  for (int shift = 0; shift < 24; shift++) {
    // Statements leave their items: the loop starts close to the item limit
    // (a loop whose items lie past the limit is not planned at all).
    std::string items = "decl i = 0, s = 0;";
    for (int k = 0; k < 990 + shift; k++) items += " i;";
    ExpectSameLoopOutcome(&f, items + " while (i < 50) { s += i * 3 % 7 - (i & 1); i += 1; } return {s, i};",
                          shift <= 10 ? 1 : -1);

    // 63 locals reserve all but 256 values: one-value pushes take the rest.
    std::string values = "decl i = 0, s = 0;";
    for (int k = 0; k < 61; k++) values += " decl l" + std::to_string(k) + " = " + std::to_string(k) + ";";
    for (int k = 0; k < 232 + shift; k++) values += " 2.5;";
    ExpectSameLoopOutcome(&f, values + " while (i < 50) { s += i * 3 % 7 - (i & 1); i += 1; } return {s, i};", 1);
  }
}

// Parameters are item records of the caller's values: two of them can name
// one value (the results of assignments to one local), and a store through
// one is seen through the other, and by the caller.
TEST(DispatchTest, LoopProgramsSeeParametersThatShareAValue) {
  ScriptFixture f;
  Parser_Machine* m = f.machine.get();
  const char* bodies[] = {
      "while (p < 10) { q += 1; p += 2; } return {p, q};",
      // the same loop with a symbol read, which runs it instruction by
      // instruction
      "while (p < 10 + x - x) { q += 1; p += 2; } return {p, q};",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    ASSERT_EQ(Parser_DefineObjectVariable(m, &f.obj, nullptr, "acc(p, q)", SYMBOL_CALLABLE), 1);
    SYMBOL* acc = f.obj.findSymbol("acc");
    ASSERT_NE(acc, nullptr);
    ASSERT_EQ(Parser_CompileWithTokens(m, &f.obj, &acc->code, body, acc, nullptr, nullptr), 1) << m->errorText.c_str();
    m->parameterCount = 0;
    // Arguments that are results of assignments are the local's own
    // values: both parameters are v.
    EXPECT_EQ(CompileAndRun(&f, "decl v = 5, r = acc(v = 0, v = 0); return {r, v};", true).result,
              "{i:12,i:12,i:12}");
    EXPECT_EQ(CompileAndRun(&f, "decl v = 5, w = 5, r = acc(v = 0, w = 0); return {r, v, w};", true).result,
              "{i:10,i:5,i:10,i:5}");
    EXPECT_EQ(CompileAndRun(&f, "decl v = 0; return acc(v, v);", true).result, "{i:10,i:5}");
    delete acc;
  }
}

}  // namespace

namespace {

// A loop program never overwrites a string: a loop whose value slots still
// hold strings from an earlier statement runs instruction by instruction,
// and the strings are freed as the instructions overwrite them. Runs again
// and again keep the number of live blocks.
TEST(DispatchTest, LoopProgramsLeaveNoStringBehind) {
  ScriptFixture f;
  Parser_Code code;
  const char* script =
      "decl i = 0, j, s = 0, t; while (i < 4) { j = 0; while (j < 5) { s += j; j++; } t = 'ab' + i; i++; }"
      " return {s, t, i, j};";
  ASSERT_EQ(Parser_CompileWithTokens(f.machine.get(), &f.obj, &code, script, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(Parser_CodeLoopPrograms(&code), 1);
  int32_t count = 0;
  const Parser_Value* result = Parser_Execute(f.machine.get(), &code, &count, nullptr, nullptr, 0);
  EXPECT_EQ(DescribeList(result, count), "{i:40,s:ab3,i:4,i:5}");
  const int32_t blocks = Mem_GetStats(nullptr)->blocks;
  for (int run = 0; run < 10; run++) Parser_Execute(f.machine.get(), &code, &count, nullptr, nullptr, 0);
  EXPECT_EQ(Mem_GetStats(nullptr)->blocks, blocks);
  code.free();
}

}  // namespace
