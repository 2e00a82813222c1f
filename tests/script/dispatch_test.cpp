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

#include "script/compile_helper.h"
#include "script/compiler.h"
#include "script/machine.h"
#include "script/program_helper.h"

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
