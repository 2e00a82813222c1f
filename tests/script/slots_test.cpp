// Blocks running as slot programs against the same blocks run instruction by
// instruction.
//
// Every case is a script and the functions it calls, defined in the
// fixture's object scope. Each is compiled twice, once with slot programs
// and once without, and run with every step budget from 1 up to a little
// more than it needs, so the budget runs out at every instruction, inside
// callees and between them. Result, budget left, abort flag and the global
// x (which some functions count in) must agree for every budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compile_helper.h"
#include "script/compiler.h"
#include "script/machine.h"
#include "script/program_helper.h"
#include "script/slots_testing.h"

namespace {

struct Function {
  const char* signature;
  const char* body;
  bool slots;  // its block runs as a slot program
};

struct Case {
  const char* script;
  bool slots;  // the script's block runs as a slot program
  std::vector<Function> functions;
};

struct SlotsOutcome {
  std::string result;
  std::string x;
  int32_t budget = 0;
  int32_t aborted = 0;

  bool operator==(const SlotsOutcome& o) const {
    return result == o.result && x == o.x && budget == o.budget && aborted == o.aborted;
  }
};

std::ostream& operator<<(std::ostream& out, const SlotsOutcome& o) {
  return out << o.result << " x=" << o.x << " budget=" << o.budget << " aborted=" << o.aborted;
}

// The case compiled one way: its functions, in a scope of their own below
// the fixture's object, and its script.
class Compiled {
 public:
  Compiled(ScriptFixture* f, const Case& c, bool slots) : f_(f) {
    Parser_Machine* m = f->machine.get();
    scope_.setName("Case");
    scope_.setParent(&f->obj);
    Parser_SetSlotPlanning(slots);
    for (const Function& fn : c.functions) {
      EXPECT_EQ(Parser_DefineObjectVariable(m, &scope_, nullptr, fn.signature, 0), 1) << fn.signature;
      std::string name = fn.signature;
      name = name.substr(0, name.find('('));
      SYMBOL* s = scope_.findSymbol(name.c_str());
      if (!s) continue;
      symbols_.push_back(s);
      EXPECT_EQ(Parser_CompileWithTokens(m, &scope_, &s->code, fn.body, s, nullptr, nullptr), 1)
          << fn.body << ": " << m->errorText.c_str();
      EXPECT_EQ(Parser_CodeRunsAsSlots(&s->code), slots && fn.slots) << fn.body;
    }
    m->parameterCount = 0;
    EXPECT_EQ(Parser_CompileWithTokens(m, &scope_, &code_, c.script, nullptr, nullptr, nullptr), 1)
        << c.script << ": " << m->errorText.c_str();
    EXPECT_EQ(Parser_CodeRunsAsSlots(&code_), slots && c.slots) << c.script;
    Parser_SetSlotPlanning(true);
  }
  ~Compiled() {
    code_.free();
    for (SYMBOL* s : symbols_) delete s;
    scope_.setParent(nullptr);
  }

  SlotsOutcome Run(int32_t budget) {
    Parser_Machine* m = f_->machine.get();
    const Parser_Value one = IntV(1);
    f_->SetValues(f_->x, &one, 1);
    m->stepBudget = budget;
    int32_t count = 0;
    const Parser_Value* r = Parser_Execute(m, &code_, &count, nullptr, nullptr, 0);
    SlotsOutcome out;
    out.result = DescribeList(r, count);
    out.budget = m->budget;
    out.aborted = m->aborted;
    out.x = DescribeList(static_cast<const Parser_Value*>(f_->x->values), f_->x->length);
    m->stepBudget = PARSER_STEP_BUDGET;
    return out;
  }

 private:
  ScriptFixture* f_;
  SCOPE scope_;
  Parser_Code code_;
  std::vector<SYMBOL*> symbols_;
};

// Runs a case both ways with every budget up to what it needs and a few
// more (past 3000 steps, every seventh budget).
void ExpectSameOutcomes(ScriptFixture* f, const Case& c) {
  SCOPED_TRACE(c.script);
  Compiled slots(f, c, true);
  Compiled plain(f, c, false);
  const SlotsOutcome full = plain.Run(PARSER_STEP_BUDGET);
  ASSERT_EQ(slots.Run(PARSER_STEP_BUDGET), full);
  const int32_t needed = PARSER_STEP_BUDGET - full.budget;
  for (int32_t budget = 1; budget <= needed + 3; budget += budget < 3000 ? 1 : 7) {
    const SlotsOutcome a = slots.Run(budget);
    const SlotsOutcome b = plain.Run(budget);
    ASSERT_EQ(a, b) << "budget " << budget;
  }
}

TEST(SlotProgramTest, CallsAndRecursionGiveTheInstructionsResults) {
  ScriptFixture f;
  const Case cases[] = {
      {"decl k = 0, s = 0; while (k < 3) { s += fib(7); k += 1; } return s;",
       true,
       {{"fib(n)", "if (n < 2) return n; return fib(n - 1) + fib(n - 2);", true}}},
      {"decl i = 0, s = 0; while (i < 100) { s += mix(i, i & 3); i += 1; } return s;",
       true,
       {{"mix(a, b)", "return a * 3 - b;", true}}},
      // locals, branches, loops and float arithmetic inside functions;
      // division by zero and the edges of integers
      {"decl i = -3, s = 0.5; while (i < 6) { s = s + walk(i, 7) / 3 + edge(i); i++; } return s;",
       false,
       {{"walk(a, b)", "decl t = a, u; while (t < b) { t += 3; if (t % 2) t -= 1; else { u = t; t = u * 2; } } return t - a;",
         true},
        {"edge(n)", "decl m = -2147483647 - 1; return m / n + m * n + (m - n) % (n - 1) + 1 / n + 1.5 * n;", true}}},
      // a function that is not one (a store into a variable): the calls
      // leave the program and come back to it
      {"decl i = 0, s = 0; while (i < 20) { s += count(i) * 2; i += 1; } return {s, x};",
       false,
       {{"count(n)", "x += n; return n + 1;", false}}},
      {"decl i = 0, s = 0; while (i < 20) { s = s + twice(inc(i)); i += 1; } return s;",
       true,
       {{"inc(n)", "x = x + 1; return n + 1;", false}}},
      // results that are not one number: a text, a list, a parameter
      // that is a list
      {"decl i = 0, s = 0; while (i < 6) { s = s + pick(i); i += 1; } return s;",
       true,
       {{"pick(n)", "if (n > 2) return 'big'; return n * 2;", false}}},
      {"decl i = 0, s = 0; while (i < 6) { s = s + pair(i) * 2; i += 1; } return s;",
       true,
       {{"pair(a)", "return {a, a + 1};", false}}},
      {"decl s = 0; s = dbl(3) + dbl(wrap({1, 2}, 3)) + dbl(2.5); return s;",
       false,
       {{"dbl(p)", "return p * 2 + p;", true}}},
      // a parameter returned as it is, no result, the last item as result
      {"decl s = 0, i = 0; while (i < 9) { s += same(i) + none() + last(i, 4); i += 1; } return s;",
       true,
       {{"same(a)", "return a;", true}, {"none()", "return;", true}, {"last(a, b)", "a * b;", true}}},
      // more than ten activations of one function are refused (integer 0)
      {"return {down(30), x};",
       false,
       {{"down(n)", "if (n <= 0) return 100; return down(n - 1) + 1;", true}}},
      // stores into parameters run as instructions
      {"decl s = 0, i = 0; while (i < 9) { s += bump(i, s); i += 1; } return s;",
       true,
       {{"bump(a, b)", "a += 1; b = a * 2; return a + b;", false}}},
      // six locals a call: eleven activations need more values than the
      // stack has, so the value limit stops the run
      {"return deep(30);",
       true,
       {{"deep(n)", "decl a = 1, b = 2, c = 3, d = 4, e = 5, g = 6; if (n <= 0) return a; return deep(n - 1) + b + c;",
         true}}},
      // calls with every operator on integers and floats, nested calls as
      // arguments, negation and "!"
      {"decl i = 0, s = 0; while (i < 12) { s += ops(i, i - 5) + ops(-i, !i) + ops(i * 0.5, 2); i++; } return s;",
       false,
       {{"ops(a, b)",
         "return (a + b) * (a - b) / (b + 0.5) + (a % 3) - (a << 2) + (a >> 1) + (a == b) + (a != b) + (a < b) +"
         " (a <= b) + (a > b) + (a >= b) + (a && b) + (a || b) + (a & 6) + (a | 1) + (a ^ 5) + -a + !b;",
         true}}},
      {"decl i = 0, s = 0; while (i < 10) { s += add(add(i, 1), add(2, add(i, i))); i += 1; } return s;",
       true,
       {{"add(a, b)", "return a + b;", true}}},
  };
  for (const Case& c : cases) ExpectSameOutcomes(&f, c);
}

}  // namespace
