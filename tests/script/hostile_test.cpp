// Scripts written to exhaust the machine: whatever they do with strings and
// lists, one execution ends within its step budget, aborted or refused the
// way the other limits are, and the memory it holds stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/memory.h"
#include "script/builtins.h"
#include "script/compile_helper.h"
#include "script/machine.h"

namespace {

// The most live heap bytes seen by probe() during the run.
int64_t g_peakBytes = 0;
int64_t g_probes = 0;

void Probe(Parser_Machine* machine, const Parser_Word*, int32_t) {
  MemStats stats;
  Mem_GetStats(&stats);
  g_peakBytes = std::max<int64_t>(g_peakBytes, stats.bytes);
  ++g_probes;
  Parser_PushInt(machine, 0);
}

// String bytes one execution can make: its budget in steps times the bytes
// charged per step, each string at most PARSER_MAX_STRING; with the
// geometric slack of growing strings and the machine's own stacks, the
// live heap of a run stays below this.
constexpr int64_t kMemoryBound = 4 * int64_t(PARSER_STEP_BUDGET) * PARSER_STRING_BYTES_PER_STEP;

class HostileScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Parser_DefineFunction(f.machine.get(), "probe", 0, Probe, SYMBOL_VOLATILE, "probe()", "Test");
  }
  ScriptFixture f;
};

TEST_F(HostileScriptTest, EveryRunEndsWithinOneBudgetAndBoundedMemory) {
  struct Case {
    const char* name;
    const char* script;
    int refused;  // 1: stopped by the string limit, 0: by the budget, -1: either
  } cases[] = {
      {"append to a local",
       "decl s = ''; while (1) { s += '0123456789012345678901234567890123456789012345678901234567890123"
       "456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123"
       "4567890123456789012345678901234567890123456789012345678901234567890123456789'; probe(); }",
       -1},
      {"append to a global",
       "x = ''; while (1) { x = x + '01234567890123456789012345678901234567890123456789"
       "01234567890123456789012345678901234567890123456789012345678901234567890123456789'; probe(); }",
       0},
      {"append in front", "decl s = 'x'; while (1) { s = 'abcdefgh' + s; probe(); }", 0},
      {"doubling", "decl s = 'ab'; while (1) { s += s; probe(); }", -1},
      {"doubling by copies", "decl s = 'ab', t; while (1) { t = s; s = t + t; probe(); }", -1},
      {"nested lists of strings",
       "decl a = {'0123456789abcdef0123456789abcdef'}; while (1) { a = {a, a, a}; probe(); }", -1},
      {"nested lists of numbers", "decl a = {1}; while (1) { a = {a, a}; a = wrap(a, 256); probe(); }",
       -1},
      {"list of growing strings",
       "decl a = {'x', 'y', 'z', 'w'}; while (1) { a = a + a; probe(); }", -1},
  };
  for (const Case& c : cases) {
    g_peakBytes = 0;
    g_probes = 0;
    MemStats before;
    Mem_GetStats(&before);
    const auto start = std::chrono::steady_clock::now();
    const CompileResult r = CompileAndRun(&f, c.script, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, PARSER_CODE_COMPILED) << c.name << ": " << r.error;
    Parser_Machine* m = f.machine.get();
    EXPECT_LE(m->budget, 0) << c.name << ": the run ended by a limit";
    if (c.refused >= 0) {
      EXPECT_EQ(m->aborted != 0, c.refused == 1) << c.name;
    }
    EXPECT_EQ(r.result, "i:0") << c.name << ": an aborted run answers 0";
    EXPECT_GT(g_probes, 0) << c.name;
    EXPECT_LT(g_peakBytes - before.bytes, kMemoryBound) << c.name;
    // Generous: a budget is a few milliseconds; an unbounded run takes
    // minutes and gigabytes.
    EXPECT_LT(seconds, 30.0) << c.name;
    // The machine stays usable and so does the global.
    const CompileResult after = CompileAndRun(&f, "x = 1; return 2 + 3;", true);
    EXPECT_EQ(after.result, "i:5") << c.name;
  }
}

// A refused concatenation leaves the string as it was, and a string at the
// limit stays usable.
TEST_F(HostileScriptTest, StringLimitRefusesWithoutChangingTheText) {
  // A budget large enough to build a string at the limit in one run.
  f.machine->stepBudget = 2000000;
  struct Case {
    const char* script;
    const char* result;
    bool aborted;
  } cases[] = {
      // 2^19 characters: within the limit.
      {"decl s = 'a', i = 0; while (i < 19) { s += s; i += 1; } return sizeof(s) + 0 * 1;", "i:1", false},
      {"decl s = 'a', i = 0; while (i < 19) { s += s; i += 1; } return s == s;", "i:1", false},
      // 2^20 characters exactly: still allowed; one more is refused.
      {"decl s = 'a', i = 0; while (i < 20) { s += s; i += 1; } return 7;", "i:7", false},
      {"decl s = 'a', i = 0; while (i < 20) { s += s; i += 1; } s += 'b'; return 7;", "i:0", true},
  };
  for (const Case& c : cases) {
    const CompileResult r = CompileAndRun(&f, c.script, true);
    ASSERT_EQ(r.status, PARSER_CODE_COMPILED) << c.script << ": " << r.error;
    EXPECT_EQ(r.result, c.result) << c.script;
    EXPECT_EQ(f.machine->aborted != 0, c.aborted) << c.script;
  }
  // With the standard budget the same string is out of reach of one run.
  f.machine->stepBudget = PARSER_STEP_BUDGET;
  const CompileResult r = CompileAndRun(&f, cases[2].script, true);
  EXPECT_EQ(r.result, "i:0");
  EXPECT_LE(f.machine->budget, 0);
}

// String work is charged to the step budget: the same loop with longer
// strings runs fewer iterations within one execution.
TEST_F(HostileScriptTest, StringWorkIsChargedByItsSize) {
  const char* scripts[] = {
      "decl s = 'ab', t, n = 0; while (1) { t = s; n += 1; x = n; }",
      "decl s = 'abababababababababababababababababababababababababababababababababababababababab"
      "abababababababababababababababababababababababababababababababababababababababababababababab"
      "ababababababababababababababababababababababababababab', t, n = 0;"
      " while (1) { t = s; n += 1; x = n; }",
  };
  int32_t iterations[2] = {};
  for (int i = 0; i < 2; ++i) {
    const CompileResult r = CompileAndRun(&f, scripts[i], true);
    ASSERT_EQ(r.status, PARSER_CODE_COMPILED) << r.error;
    const CompileResult n = CompileAndRun(&f, "return x;", true);
    ASSERT_EQ(n.result.substr(0, 2), "i:");
    iterations[i] = std::stoi(n.result.substr(2));
  }
  EXPECT_GT(iterations[0], 1000);
  // 250 bytes per copy: about four steps more per iteration.
  EXPECT_LT(iterations[1] * 3 / 2, iterations[0]);
}

// String work is paid before it is done: a copy or concatenation that the
// rest of the budget cannot pay for is not made, so one instruction that
// copies many long strings cannot go far past the budget.
TEST(StringWorkMeter, WorkIsPaidBeforeItIsDone) {
  Parser_Value big = Parser_MakeNone(), copy = Parser_MakeNone();
  const std::string text(64 * 1024, 'q');  // 4096 steps
  big.setText(text.c_str());  // no run: free
  ASSERT_EQ(big.str()->length, int(text.size()));

  int32_t budget = 6000, aborted = 0;
  Parser_WorkMeter meter;
  meter.budget = &budget;
  meter.aborted = &aborted;
  Parser_WorkMeter* previous = Parser_SetWorkMeter(&meter);
  copy.assign(&big);
  EXPECT_EQ(copy.str()->length, int(text.size()));
  EXPECT_EQ(budget, 6000 - 64 * 1024 / PARSER_STRING_BYTES_PER_STEP);
  copy.assign(&big);  // 4096 steps with 1904 left: refused
  EXPECT_EQ(copy.str()->length, 0);
  EXPECT_EQ(budget, 0);
  Parser_Value tail = Parser_MakeNone();
  tail.setText("more");
  EXPECT_EQ(tail.str()->length, 0) << "nothing is made once the budget is spent";
  Parser_BinaryOp(&big, OP_ADD, &big, false);
  EXPECT_EQ(big.str()->length, int(text.size())) << "a concatenation the budget cannot pay is not made";
  EXPECT_EQ(aborted, 0) << "a spent budget ends the run at its next step, as for instructions";

  // The string limit is refused whatever the budget, and aborts the run.
  budget = 1 << 30;
  Parser_Value huge = Parser_MakeNone();
  huge.setText(std::string(PARSER_MAX_STRING, 'h').c_str());
  Parser_BinaryOp(&huge, OP_ADD, &tail, false);  // "" appended: within the limit
  EXPECT_EQ(aborted, 0);
  Parser_Value one = Parser_MakeNone();
  one.setText("x");
  Parser_BinaryOp(&huge, OP_ADD, &one, false);
  EXPECT_EQ(huge.str()->length, PARSER_MAX_STRING);
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(budget, 0);

  EXPECT_EQ(Parser_SetWorkMeter(previous), &meter);
  for (Parser_Value* v : {&big, &copy, &tail, &huge, &one}) v->release();
}

}  // namespace
