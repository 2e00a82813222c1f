// The script machine: execution, calls, returns, marks and every limit.
// Each limit case is followed by a check that the machine still runs code.
#include <gtest/gtest.h>

#include <functional>

#include "script/machine.h"
#include "script/program_helper.h"

namespace {

class MachineTest : public ::testing::Test {
 protected:
  std::unique_ptr<Parser_Machine> m = NewMachine();
  SCOPE object;
  Parser_Value counterValue[1];
  SYMBOL* counter = nullptr;

  void SetUp() override {
    object.setName("Obj");
    object.setParent(&m->globalScope);
    counterValue[0] = IntV(0);
    counter = Parser_DefineScopeVariable(m.get(), &object, nullptr, "counter", counterValue, 1, 0, SYMBOL_VALUES);
    g_changes.clear();
  }
  void TearDown() override {
    delete counter;
    counterValue[0].release();
  }

  // A function symbol in the object's scope: Define("f", "(a, b)").
  SYMBOL* Define(const std::string& name, const std::string& params = "()") {
    EXPECT_EQ(Parser_DefineObjectVariable(m.get(), &object, nullptr, (name + params).c_str(), 0), 1);
    return object.findSymbol(name.c_str());
  }

  // Emits counter += 1.
  static void Increment(Program& p, SYMBOL* c) {
    int32_t idx = p.pushFloats({-1.0f});
    int32_t one = p.pushInt(1);
    p.storeSymbol(c, idx, one, STORE_ADD);
  }

  // The machine still runs code: 2 + 3 gives 5 and leaves nothing behind.
  void ExpectUsable() {
    Parser_Code code;
    Program p;
    p.binary(Instr_Add, p.pushInt(2), p.pushInt(3));
    ASSERT_EQ(p.install(&code), 1);
    EXPECT_EQ(RunText(m.get(), &code), "i:5");
    EXPECT_EQ(m->callDepth, 0);
    EXPECT_EQ(m->runDepth, 0);
    EXPECT_EQ(m->markCount, 0);
    EXPECT_EQ(m->itemBase, m->items);
  }
};

TEST_F(MachineTest, CodeWithoutBlockGivesOneIntegerZero) {
  Parser_Code code;
  code.status = PARSER_CODE_ERROR;
  int32_t count = -1;
  const Parser_Value* r = Parser_Execute(m.get(), &code, &count, nullptr, nullptr, 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Describe(r), "i:0");
  EXPECT_EQ(r, &m->values[0]);
  EXPECT_EQ(RunText(m.get(), nullptr), "i:0");
  ExpectUsable();
}

TEST_F(MachineTest, ConstantCodeIsAnsweredFromTheCode) {
  Parser_Code code;
  Program p;
  p.pushValues({IntV(7), FloatV(0.5f)});
  ASSERT_EQ(p.install(&code, nullptr, true), 1);
  int32_t count = 0;
  m->budget = 12345;
  const Parser_Value* r = Parser_Execute(m.get(), &code, &count, nullptr, nullptr, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(DescribeList(r, count), "{i:7,f:0.5}");
  EXPECT_EQ(reinterpret_cast<const Parser_Word*>(r), code.code + 2);  // inside the code, nothing ran
}

TEST_F(MachineTest, StraightLineCodeAndReturn) {
  Parser_Code code;
  Program p;
  int32_t a = p.pushInt(2);
  int32_t b = p.pushFloat(0.5f);
  p.binary(Instr_Multiply, a, b);
  p.ret();
  p.pushInt(99);  // never reached
  p.install(&code);
  EXPECT_EQ(RunText(m.get(), &code), "f:1");
}

TEST_F(MachineTest, BudgetStopsAnEndlessLoop) {
  // while (1) ;
  Parser_Code code;
  Program p;
  p.mark();
  int32_t top = p.here();
  p.resetToMark(0);
  int32_t c = p.pushInt(1);
  int32_t exitJump = p.jumpIfAllFalse(c);
  int32_t back = p.jump();
  p.patch(back, top);
  p.patch(exitJump, p.here());
  p.popMark(0);
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "i:0");
  EXPECT_LE(m->budget, 0);
  ExpectUsable();
  EXPECT_EQ(m->budget, PARSER_STEP_BUDGET - 3);  // a fresh budget for every execution
}

TEST_F(MachineTest, SelfRecursionIsEnteredElevenTimes) {
  SYMBOL* f = Define("f");
  Program body;
  Increment(body, counter);
  body.call(f, {});
  ASSERT_EQ(body.install(&f->code, f), 1);
  Parser_Code caller;
  Program p;
  p.call(f, {});
  p.install(&caller);
  EXPECT_EQ(RunText(m.get(), &caller), "i:0");
  EXPECT_EQ(Describe(&counterValue[0]), "i:11");
  EXPECT_EQ(f->code.active, 0);
  ExpectUsable();
  delete f;
}

TEST_F(MachineTest, CallDepthLimitStopsChainsOfDistinctFunctions) {
  // f0 calls f1 calls f2 ... f299: every function is entered once, so the
  // per-function limit never applies; the depth limit does.
  const int kChain = 300;
  std::vector<SYMBOL*> f;
  for (int i = 0; i < kChain; i++) f.push_back(Define("f" + std::to_string(i)));
  for (int i = 0; i < kChain; i++) {
    Program body;
    Increment(body, counter);
    if (i + 1 < kChain) body.call(f[size_t(i + 1)], {});
    ASSERT_EQ(body.install(&f[size_t(i)]->code, f[size_t(i)]), 1);
  }
  Parser_Code caller;
  Program p;
  p.call(f[0], {});
  p.install(&caller);
  EXPECT_EQ(RunText(m.get(), &caller), "i:0");
  // The top-level activation takes one level.
  EXPECT_EQ(Describe(&counterValue[0]), "i:" + std::to_string(PARSER_MAX_CALL_DEPTH - 1));
  ExpectUsable();
  for (SYMBOL* s : f) delete s;
}

TEST_F(MachineTest, CalleeStartsWithNoMarksAndTheCallerKeepsItsOwn) {
  // g resets to a mark it never pushed: with the caller's marks visible it
  // would rewind the caller's stacks; it must abort instead.
  SYMBOL* g = Define("g");
  Program gb;
  gb.pushInt(1);
  gb.resetToMark(0);
  gb.pushInt(2);
  ASSERT_EQ(gb.install(&g->code, g), 1);
  Parser_Code caller;
  Program p;
  p.pushInt(5);
  p.mark();
  p.call(g, {});
  p.install(&caller);
  EXPECT_EQ(RunText(m.get(), &caller), "i:0");
  ExpectUsable();

  // h pushes marks of its own and returns; the caller's mark is intact.
  SYMBOL* h = Define("h");
  Program hb;
  hb.mark();
  hb.mark();
  hb.pushInt(3);
  ASSERT_EQ(hb.install(&h->code, h), 1);
  Parser_Code caller2;
  Program q;
  int32_t five = q.pushInt(5);
  q.mark();
  q.pushInt(6);
  q.call(h, {});
  q.popMark(1);
  q.copy(five);
  q.install(&caller2);
  EXPECT_EQ(RunText(m.get(), &caller2), "i:5");
  ExpectUsable();
  delete g;
  delete h;
}

TEST_F(MachineTest, MarkOverflowAbortsWithoutWritingPastTheMarks) {
  Parser_Code code;
  Program p;
  for (int i = 0; i < PARSER_MAX_MARKS + 5; i++) p.mark();
  p.pushInt(1);
  p.install(&code);
  EXPECT_EQ(RunText(m.get(), &code), "i:0");
  ExpectUsable();
}

TEST_F(MachineTest, StatementItemsExhaustTheItemStackUnlessALoopResetsThem) {
  // 205 statements of counter = counter + 1 (five items each).
  Parser_Code code;
  Program p;
  for (int i = 0; i < 205; i++) {
    int32_t idx = p.pushFloats({-1.0f});
    int32_t sum = p.binary(Instr_Add, p.load(counter), p.pushInt(1));
    p.storeSymbol(counter, idx, sum, STORE_ASSIGN);
  }
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "i:0");
  EXPECT_EQ(Describe(&counterValue[0]), "i:204");  // the earlier stores are done
  ExpectUsable();

  // The same statement in a loop body runs any number of times.
  counterValue[0].setInt(0);
  Parser_Code loop;
  Program l;
  l.mark();
  int32_t top = l.here();
  l.resetToMark(0);
  int32_t cond = l.binary(Instr_Less, l.load(counter), l.pushInt(3000));
  int32_t exitJump = l.jumpIfAllFalse(cond);
  int32_t idx = l.pushFloats({-1.0f});
  int32_t sum = l.binary(Instr_Add, l.load(counter), l.pushInt(1));
  l.storeSymbol(counter, idx, sum, STORE_ASSIGN);
  l.patch(l.jump(), top);
  l.patch(exitJump, l.here());
  l.popMark(0);
  ASSERT_EQ(l.install(&loop), 1);
  RunText(m.get(), &loop);
  EXPECT_EQ(Describe(&counterValue[0]), "i:3000");
  ExpectUsable();
}

TEST_F(MachineTest, SixtyFourLocalsExhaustTheValueStack) {
  for (int locals : {63, 64}) {
    SCOPED_TRACE(locals);
    Parser_Code code;
    Program p;
    for (int i = 0; i < locals; i++) p.declare();
    p.pushInt(8);
    ASSERT_EQ(p.install(&code), 1);
    EXPECT_EQ(RunText(m.get(), &code), locals == 63 ? "i:8" : "i:0");
    ExpectUsable();
  }
}

TEST_F(MachineTest, PushesPastTheLimitStayInsideTheStack) {
  // 63 locals (16128 values), 255 strings (16383), then another local that
  // passes the limit by 255 slots: the run aborts, and the release at its end
  // stays inside the stack (the strings are freed, nothing past the end).
  Parser_Code code;
  Program p;
  for (int i = 0; i < 63; i++) p.declare();
  int32_t s = p.pushString("text");
  std::vector<Parser_Word> list(254, Parser_Word(s));
  p.opWords(Instr_MakeList, list);  // 254 copies of the string: top 16383
  p.declare();
  p.pushInt(1);
  ASSERT_EQ(p.install(&code), 1);
  int32_t blocks = Mem_GetStats(nullptr)->blocks;
  EXPECT_EQ(RunText(m.get(), &code), "i:0");
  EXPECT_EQ(Mem_GetStats(nullptr)->blocks, blocks);  // every string released
  EXPECT_EQ(m->values[PARSER_MAX_VALUES - 1].type, PARSER_NONE);
  ExpectUsable();
}

TEST_F(MachineTest, CallResultsAreMovedAndArgumentsKept) {
  // f(a) returns a when c else its own string; the argument belongs to the
  // caller, so returning it copies it.
  SYMBOL* f = Define("f", "(a)");
  Program fb(1);
  int32_t text = fb.pushString("own");
  int32_t c = fb.pushInt(1);
  fb.select(c, 0, text);
  ASSERT_EQ(fb.install(&f->code, f), 1);
  Parser_Code caller;
  Program p;
  int32_t arg = p.pushString("arg");
  int32_t r = p.call(f, {arg});
  p.list({arg, r});
  p.install(&caller);
  EXPECT_EQ(RunText(m.get(), &caller), "{s:arg,s:arg}");
  ExpectUsable();
  delete f;
}

TEST_F(MachineTest, StoreThroughAParameterStaysInsideItsValues) {
  // f(a): a[5] = 9; a[0] += 1. The caller passes a one-value item that is
  // followed by other values of its own.
  SYMBOL* f = Define("f", "(a)");
  Program fb(1);
  fb.storeLocal(0, fb.pushInt(5), fb.pushInt(9), STORE_ASSIGN);
  fb.storeLocal(0, fb.pushFloats({-1.0f}), fb.pushInt(1), STORE_ADD);
  fb.storeLocal(0, fb.pushFloats({-1.0f}), fb.pushValues({IntV(7), IntV(8), IntV(9)}), STORE_ASSIGN);
  ASSERT_EQ(fb.install(&f->code, f), 1);
  Parser_Code caller;
  Program p;
  int32_t x = p.pushValues({IntV(1)});
  int32_t y = p.pushValues({IntV(2), IntV(3), IntV(4), IntV(5), IntV(6), IntV(7)});
  p.call(f, {x});
  p.list({x, y});
  p.install(&caller);
  EXPECT_EQ(RunText(m.get(), &caller), "{i:7,i:2,i:3,i:4,i:5,i:6,i:7}");
  ExpectUsable();
  delete f;
}

TEST_F(MachineTest, ExecuteArgumentsFollowTheOwnersParameters) {
  SYMBOL* f = Define("f", "(a, b)");
  Program fb(2);
  fb.list({0, 1});
  ASSERT_EQ(fb.install(&f->code, f), 1);
  Parser_Value values[] = {IntV(1), IntV(2), IntV(3), IntV(4)};
  int32_t count = 0;
  {
    int32_t counts[] = {2, 0, 2};  // three arguments for two parameters
    const Parser_Value* r = Parser_Execute(m.get(), &f->code, &count, values, counts, 3);
    EXPECT_EQ(DescribeList(r, count), "{i:1,i:2}");  // item 0: the first argument
    EXPECT_EQ(m->valueTop, 2 + 1 + 3);
  }
  {
    int32_t counts[] = {1};  // one argument for two parameters
    Parser_Execute(m.get(), &f->code, &count, values, counts, 1);
    EXPECT_EQ(DescribeList(&m->values[2], 2), "{i:1,i:0}");  // the missing b is an integer 0
  }
  ExpectUsable();
  delete f;
}

TEST_F(MachineTest, CallsOfWhatCannotBeCalledGiveZero) {
  SYMBOL* empty = Define("empty");  // callable, never compiled
  Parser_Code caller;
  Program p;
  int32_t a = p.call(empty, {});
  int32_t b = p.call(counter, {});  // not callable
  int32_t c = p.call(nullptr, {});
  p.list({a, b, c});
  p.install(&caller);
  EXPECT_EQ(RunText(m.get(), &caller), "{i:0,i:0,i:0}");
  delete empty;
}

TEST_F(MachineTest, BadOperandsAbortInsteadOfReadingJunk) {
  struct Case {
    const char* name;
    std::function<void(Program&)> build;
  };
  std::vector<Case> cases = {
      {"copy of an item not yet pushed", [](Program& p) { p.copy(999); }},
      {"operator on a missing item", [](Program& p) { p.binary(Instr_Add, p.pushInt(1), 5); }},
      {"store operator out of range", [](Program& p) { p.storeLocal(p.declare(), p.pushInt(0), p.pushInt(1), 77); }},
      {"select with too few operands", [](Program& p) { p.op(Instr_Select, {0}); }},
      {"reset without mark", [](Program& p) { p.resetToMark(0); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parser_Code code;
    Program p;
    c.build(p);
    p.pushInt(4);
    ASSERT_EQ(p.install(&code), 1);
    EXPECT_EQ(RunText(m.get(), &code), "i:0");
    ExpectUsable();
  }
}

// A notification fired from inside a run (here: a change callback) runs a
// second execution on top of the first.
Parser_Machine* g_machine = nullptr;
Parser_Code* g_inner = nullptr;
std::string g_innerResult;
void RunInner(SYMBOL*, int32_t, int32_t) { g_innerResult = RunText(g_machine, g_inner); }

TEST_F(MachineTest, ExecuteDuringARunRunsOnTopOfTheOuterActivation) {
  Parser_Code inner;
  Program in;
  int32_t d = in.declare();
  in.storeLocal(d, in.pushFloats({-1.0f}), in.pushValues({IntV(100), IntV(200)}), STORE_ASSIGN);
  in.binary(Instr_Add, in.copy(d), in.pushInt(1));
  ASSERT_EQ(in.install(&inner), 1);

  counter->onChange = RunInner;
  g_machine = m.get();
  g_inner = &inner;
  Parser_Code outer;
  Program p;
  int32_t keep = p.pushValues({IntV(1), IntV(2), IntV(3)});
  p.mark();
  p.storeSymbol(counter, p.pushFloats({-1.0f}), p.pushInt(7), STORE_ASSIGN);
  p.popMark(1);
  p.binary(Instr_Add, p.copy(keep), p.pushInt(10));
  ASSERT_EQ(p.install(&outer), 1);
  EXPECT_EQ(RunText(m.get(), &outer), "{i:11,i:12,i:13}");
  EXPECT_EQ(g_innerResult, "{i:101,i:201}");
  counter->onChange = nullptr;
  ExpectUsable();
}

TEST_F(MachineTest, NestedRunsShareTheStepBudget) {
  // A notification script that never ends cannot stretch the outer run: the
  // budget is the execution's, so both end with integer 0.
  Parser_Code endless;
  Program e;
  e.mark();
  int32_t top = e.here();
  e.resetToMark(0);
  e.pushInt(1);
  e.patch(e.jump(), top);
  ASSERT_EQ(e.install(&endless), 1);
  counter->onChange = RunInner;
  g_machine = m.get();
  g_inner = &endless;
  g_innerResult.clear();
  Parser_Code outer;
  Program p;
  p.storeSymbol(counter, p.pushFloats({-1.0f}), p.pushInt(7), STORE_ASSIGN);
  p.pushInt(5);
  ASSERT_EQ(p.install(&outer), 1);
  EXPECT_EQ(RunText(m.get(), &outer), "i:0");
  EXPECT_EQ(g_innerResult, "i:0");
  counter->onChange = nullptr;
  ExpectUsable();
}

TEST_F(MachineTest, SymbolDeletedWhileItsReaderRunsIsFreedAfterTheRun) {
  Parser_Value vs[1] = {IntV(5)};
  static SYMBOL* victim;
  victim = Parser_DefineScopeVariable(m.get(), &object, nullptr, "victim", vs, 1, 0, SYMBOL_VALUES);
  counter->onChange = [](SYMBOL*, int32_t, int32_t) {
    delete victim;
    victim = nullptr;
  };
  Parser_Code code;
  Program p;
  int32_t before = p.load(victim);
  p.storeSymbol(counter, p.pushFloats({-1.0f}), p.pushInt(1), STORE_ASSIGN);
  int32_t after = p.load(victim);
  p.list({before, after});
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "{i:5,i:0}");
  EXPECT_EQ(code.status, PARSER_CODE_NONE);
  EXPECT_EQ(code.retired, nullptr);
  counter->onChange = nullptr;
  ExpectUsable();
}

TEST_F(MachineTest, JumpsSelectAndDoWhile) {
  // do counter += 1 while (counter < 5); then counter > 3 ? 'yes' : 'no'
  Parser_Code code;
  Program p;
  p.mark();
  int32_t top = p.here();
  p.resetToMark(0);
  Increment(p, counter);
  p.resetToMark(0);
  int32_t cond = p.binary(Instr_Less, p.load(counter), p.pushInt(5));
  p.patch(p.jumpIfAllTrue(cond), top);
  p.popMark(0);
  int32_t c = p.binary(Instr_Greater, p.load(counter), p.pushInt(3));
  p.select(c, p.pushString("yes"), p.pushString("no"));
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "s:yes");
  EXPECT_EQ(Describe(&counterValue[0]), "i:5");
}

TEST_F(MachineTest, CurrentScopeFollowsTheRunningCode) {
  static SCOPE* seen[2];
  auto probe = [](Parser_Machine* machine, const Parser_Word*, int32_t) {
    seen[seen[0] ? 1 : 0] = machine->currentScope;
    Parser_PushInt(machine, 0);
  };
  seen[0] = seen[1] = nullptr;
  SCOPE other;
  other.setName("Other");
  other.setParent(&m->globalScope);
  ASSERT_EQ(Parser_DefineObjectVariable(m.get(), &other, nullptr, "g()", 0), 1);
  SYMBOL* g = other.findSymbol("g");
  Program gb;
  gb.builtin(probe, {});
  ASSERT_EQ(gb.install(&g->code, g), 1);
  SYMBOL* f = Define("f");
  Program fb;
  fb.builtin(probe, {});
  fb.call(g, {});
  ASSERT_EQ(fb.install(&f->code, f), 1);
  int32_t count;
  Parser_Execute(m.get(), &f->code, &count, nullptr, nullptr, 0);
  EXPECT_EQ(seen[0], &object);
  EXPECT_EQ(seen[1], &other);
  delete f;
  delete g;
}

}  // namespace
