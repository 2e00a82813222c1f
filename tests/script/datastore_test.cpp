// Data and store instructions: pushes, copies, symbol loads, lists,
// indexing, and the stores into locals and symbols.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "script/machine.h"
#include "script/program_helper.h"

namespace {

using Values = std::vector<Parser_Value>;

class DataTest : public ::testing::Test {
 protected:
  std::unique_ptr<Parser_Machine> m = NewMachine();
  void SetUp() override { g_changes.clear(); }
};

TEST_F(DataTest, PushesAndCopies) {
  Parser_Code code;
  Program p;
  int32_t f = p.pushFloats({1.5f, -2.0f});
  int32_t s = p.pushString("it's");
  int32_t v = p.pushValues({IntV(3), FloatV(0.25f)});
  int32_t c = p.copy(s);
  p.list({f, s, v, c});
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "{f:1.5,f:-2,s:it's,i:3,f:0.25,s:it's}");
}

TEST_F(DataTest, ConstantStringsAreCopiedOutOfTheCode) {
  Parser_Code code;
  Program p;
  Parser_Value text = StrV("constant");
  int32_t v = p.pushValues({text});
  text.release();
  p.binary(Instr_Add, v, p.pushString("!"));
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "s:constant!");
  EXPECT_EQ(RunText(m.get(), &code), "s:constant!");  // the code's own string is unchanged
}

TEST_F(DataTest, IndexTable) {
  struct Case {
    const char* text;
    Parser_Value index;
    const char* expected;
  };
  const float nan = std::nanf("");
  Case cases[] = {
      {"x[1.5]", FloatV(1.5f), "f:25"},  {"x[-1.0]", FloatV(-1.0f), "i:10"}, {"x[-1]", IntV(-1), "i:0"},
      {"x[0.0]", FloatV(0.0f), "i:10"},  {"x[2.0]", FloatV(2.0f), "i:30"},   {"x[5.0]", FloatV(5.0f), "i:30"},
      {"x[2.5]", FloatV(2.5f), "i:30"},  {"x[1]", IntV(1), "i:20"},          {"x[3]", IntV(3), "i:0"},
      {"x[NaN]", FloatV(nan), "i:10"},   {"x[0.25]", FloatV(0.25f), "f:12.5"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parser_Code code;
    Program p;
    int32_t x = p.pushValues(I({10, 20, 30}));
    p.index(x, {p.pushValues({c.index})});
    ASSERT_EQ(p.install(&code), 1);
    EXPECT_EQ(RunText(m.get(), &code), c.expected);
  }
  // Several indices, and blending only between numbers.
  Parser_Code code;
  Program p;
  Parser_Value a = StrV("a"), b = StrV("b");
  int32_t x = p.pushValues({a, b});
  a.release();
  b.release();
  p.index(x, {p.pushFloat(0.5f), p.pushInt(1), p.pushString("1")});
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "{s:a,s:b,s:a}");
}

TEST_F(DataTest, ListsCopyTheirEntriesAndStopAt256) {
  Parser_Code code;
  Program p;
  int32_t x = p.declare();
  int32_t assigned = p.storeLocal(x, p.pushFloats({-1.0f}), p.pushInt(5), STORE_ASSIGN);
  int32_t l = p.list({p.pushInt(1), p.pushValues(I({2, 3})), assigned, p.pushString("a")});
  p.list({l, p.copy(x)});  // x still holds 5 after being listed
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "{i:1,i:2,i:3,i:5,s:a,i:5}");

  Parser_Code big;
  Program q;
  Values hundred;
  for (int i = 0; i < 100; i++) hundred.push_back(IntV(i));
  int32_t h = q.pushValues(hundred);
  int32_t all = q.list({h, h, h});
  q.builtin([](Parser_Machine* machine, const Parser_Word* ops, int32_t) {
    Parser_PushInt(machine, Parser_GetItem(machine, ops[0])->count());
  }, {all});
  ASSERT_EQ(q.install(&big), 1);
  EXPECT_EQ(RunText(m.get(), &big), "i:256");
}

// ---------------------------------------------------------------------------
// Stores into locals.

struct LocalCase {
  const char* text;
  Values initial;
  Parser_Value index;  // a negative index: the whole local
  Values source;
  int32_t op;
  const char* local;   // the local afterwards
  const char* result;  // the store's result
};

std::string RunLocalStore(Parser_Machine* m, const LocalCase& c, bool showLocal) {
  Parser_Code code;
  Program p;
  int32_t x = p.declare();
  p.storeLocal(x, p.pushFloats({-1.0f}), p.pushValues(c.initial), STORE_ASSIGN);
  int32_t r = p.storeLocal(x, p.pushValues({c.index}), p.pushValues(c.source), c.op);
  if (showLocal) p.copy(x);
  (void)r;
  EXPECT_EQ(p.install(&code), 1);
  return RunText(m, &code);
}

TEST_F(DataTest, StoreLocalTable) {
  const Parser_Value whole = FloatV(-1.0f);
  std::vector<LocalCase> cases = {
      {"x = {1,2,3}", I({0}), whole, I({1, 2, 3}), STORE_ASSIGN, "{i:1,i:2,i:3}", "{i:1,i:2,i:3}"},
      {"x = 5 shortens", I({1, 2, 3}), whole, I({5}), STORE_ASSIGN, "i:5", "i:5"},
      {"x += 10", I({1, 2, 3}), whole, I({10}), STORE_ADD, "{i:11,i:12,i:13}", "{i:11,i:12,i:13}"},
      {"x += {10,20} cycles", I({1, 2, 3}), whole, I({10, 20}), STORE_ADD, "{i:11,i:22,i:13}", "{i:11,i:22,i:13}"},
      {"x += longer source", I({1}), whole, I({10, 20, 30}), STORE_ADD, "{i:11,i:20,i:30}", "{i:11,i:20,i:30}"},
      {"x[1] = {7,8,9,10}", I({1, 2, 3}), IntV(1), I({7, 8, 9, 10}), STORE_ASSIGN, "{i:1,i:7,i:8,i:9,i:10}",
       "{i:1,i:7,i:8,i:9,i:10}"},
      {"x[3] = 5 fills the gap with 0", I({1}), IntV(3), I({5}), STORE_ASSIGN, "{i:1,i:0,i:0,i:5}",
       "{i:1,i:0,i:0,i:5}"},
      {"x[1.7] = 4 (index truncated)", I({1, 2}), FloatV(1.7f), I({4}), STORE_ASSIGN, "{i:1,i:4}", "{i:1,i:4}"},
      {"x[256] = 9 writes nothing", I({1, 2}), IntV(256), I({9}), STORE_ASSIGN, "{i:1,i:2}", "{i:1,i:2}"},
      {"x[1e10] = 9 writes nothing", I({1, 2}), FloatV(1e10f), I({9}), STORE_ASSIGN, "{i:1,i:2}", "{i:1,i:2}"},
      {"x &= 3 is logical", I({6}), whole, I({3}), STORE_AND, "i:1", "i:1"},
      {"x |= 0 is logical", I({0}), whole, I({0}), STORE_OR, "i:0", "i:0"},
      {"x ^= 3 is bitwise", I({6}), whole, I({3}), STORE_XOR, "i:5", "i:5"},
      {"x <<= 4", I({1}), whole, I({4}), STORE_SHL, "i:16", "i:16"},
      {"x >>= 1", I({-8}), whole, I({1}), STORE_SHR, "i:-4", "i:-4"},
      {"x %= 4", I({7}), whole, I({4}), STORE_MOD, "i:3", "i:3"},
      {"x /= 2", I({7}), whole, I({2}), STORE_DIV, "f:3.5", "f:3.5"},
      {"x *= 2", I({3}), whole, I({2}), STORE_MUL, "i:6", "i:6"},
      {"x -= 1", I({5}), whole, I({1}), STORE_SUB, "i:4", "i:4"},
      {"x++", I({1, 2}), whole, I({1}), STORE_POSTINC, "{i:2,i:3}", "{i:1,i:2}"},
      {"x--", I({1, 2}), whole, I({1}), STORE_POSTDEC, "{i:0,i:1}", "{i:1,i:2}"},
      {"x[1]++", I({1, 2, 3}), IntV(1), I({1}), STORE_POSTINC, "{i:1,i:3,i:3}", "i:2"},
      {"x[300]++", I({1}), IntV(300), I({1}), STORE_POSTINC, "i:1", "i:0"},
  };
  for (LocalCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RunLocalStore(m.get(), c, true), c.local);
    EXPECT_EQ(RunLocalStore(m.get(), c, false), c.result);
  }
}

TEST_F(DataTest, StoreLocalReachesTheLastReservedSlotOnly) {
  LocalCase c{"x[254] = {7,8,9}", I({1}), IntV(254), I({7, 8, 9}), STORE_ASSIGN, "", ""};
  Parser_Code code;
  Program p;
  int32_t x = p.declare();
  p.storeLocal(x, p.pushFloats({-1.0f}), p.pushValues(c.initial), STORE_ASSIGN);
  p.storeLocal(x, p.pushValues({c.index}), p.pushValues(c.source), c.op);
  p.index(p.copy(x), {p.pushInt(0), p.pushInt(254), p.pushInt(255), p.pushInt(256)});
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "{i:1,i:7,i:8,i:0}");
}

TEST_F(DataTest, AssignmentResultSharesTheLocalsValues) {
  // (x = 5) + 1 also leaves 6 in x.
  Parser_Code code;
  Program p;
  int32_t x = p.declare();
  int32_t r = p.storeLocal(x, p.pushFloats({-1.0f}), p.pushInt(5), STORE_ASSIGN);
  p.binary(Instr_Add, r, p.pushInt(1));
  p.copy(x);
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "i:6");
}

TEST_F(DataTest, StoreFromTheLocalsOwnValuesDoesNotSmear) {
  // x = {1,2,3}; x[1] = (x = x) -- the source views x's own slots.
  Parser_Code code;
  Program p;
  int32_t x = p.declare();
  int32_t whole = p.pushFloats({-1.0f});
  p.storeLocal(x, whole, p.pushValues(I({1, 2, 3})), STORE_ASSIGN);
  int32_t self = p.storeLocal(x, whole, p.copy(x), STORE_ASSIGN);
  p.storeLocal(x, p.pushInt(1), self, STORE_ASSIGN);
  p.copy(x);
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "{i:1,i:1,i:2,i:3}");
}

// ---------------------------------------------------------------------------
// Symbol loads and stores.

class SymbolStoreTest : public DataTest {
 protected:
  Parser_Value storage[8];
  float floats[3] = {0, 0, 0};
  SYMBOL* v = nullptr;
  SYMBOL* f = nullptr;
  void SetUp() override {
    DataTest::SetUp();
    for (int i = 0; i < 8; i++) storage[i] = IntV(i + 1);
    v = Parser_DefineVariable(m.get(), "v", storage, 4, 0, SYMBOL_VALUES, "v", "State");
    v->onChange = RecordChange;
    f = Parser_DefineVariable(m.get(), "fv", floats, 3, 0, SYMBOL_FLOATS, "fv", "State");
  }
  void TearDown() override { Parser_ReleaseValues(storage, 8); }

  std::string Store(SYMBOL* s, Parser_Value index, Values source, int32_t op) {
    Parser_Code code;
    Program p;
    p.storeSymbol(s, p.pushValues({index}), p.pushValues(source), op);
    EXPECT_EQ(p.install(&code), 1);
    for (Parser_Value& x : source) x.release();
    return RunText(m.get(), &code);
  }
  std::string Contents() { return DescribeList(storage, v->length); }
  std::string FloatsText() {
    Values r;
    for (float x : floats) r.push_back(FloatV(x));
    return DescribeList(r.data(), 3);
  }
};

TEST_F(SymbolStoreTest, StoreLimitAndIndexDecideWhatIsWritten) {
  EXPECT_EQ(Store(v, FloatV(-1.0f), I({10, 20}), STORE_ASSIGN), "{i:10,i:20}");
  EXPECT_EQ(Contents(), "{i:10,i:20,i:3,i:4}");  // keeps its length and its last values
  EXPECT_EQ(Store(v, IntV(3), I({7, 8}), STORE_ASSIGN), "i:7");
  EXPECT_EQ(Contents(), "{i:10,i:20,i:3,i:7}");
  EXPECT_EQ(Store(v, IntV(4), I({9}), STORE_ASSIGN), "i:0");      // past the store limit
  EXPECT_EQ(Store(v, FloatV(3e9f), I({9}), STORE_ASSIGN), "i:0");  // saturated index, still past it
  EXPECT_EQ(Contents(), "{i:10,i:20,i:3,i:7}");
  EXPECT_EQ(storage[4].intValue(), 5);  // never past the storage
  ASSERT_EQ(g_changes.size(), 2u);
  EXPECT_EQ(g_changes[0].first, -1);
  EXPECT_EQ(g_changes[0].count, 2);
  EXPECT_EQ(g_changes[1].first, 3);
  EXPECT_EQ(g_changes[1].count, 1);
  EXPECT_EQ(g_changes[1].symbol, v);
}

TEST_F(SymbolStoreTest, FixedLengthWritesEveryValueCyclingTheSource) {
  v->flags |= SYMBOL_FIXEDLENGTH;
  EXPECT_EQ(Store(v, FloatV(-1.0f), I({1, 2}), STORE_ASSIGN), "{i:1,i:2,i:1,i:2}");
  EXPECT_EQ(Store(v, IntV(2), I({9, 9, 9}), STORE_ASSIGN), "{i:9,i:9}");
  EXPECT_EQ(Contents(), "{i:1,i:2,i:9,i:9}");
  EXPECT_EQ(Store(v, FloatV(-1.0f), I({1}), STORE_ADD), "{i:2,i:3,i:10,i:10}");
}

TEST_F(SymbolStoreTest, ReadOnlyAndMissingSymbolsStayUnchanged) {
  v->flags |= SYMBOL_READONLY;
  EXPECT_EQ(Store(v, FloatV(-1.0f), I({9}), STORE_ASSIGN), "i:0");
  EXPECT_EQ(Contents(), "{i:1,i:2,i:3,i:4}");
  EXPECT_EQ(Store(nullptr, FloatV(-1.0f), I({9}), STORE_ASSIGN), "i:0");
  EXPECT_TRUE(g_changes.empty());
}

TEST_F(SymbolStoreTest, PostIncrementGivesTheOldValues) {
  EXPECT_EQ(Store(v, FloatV(-1.0f), I({1}), STORE_POSTINC), "i:1");  // store limit 4, source 1: one value
  EXPECT_EQ(Contents(), "{i:2,i:2,i:3,i:4}");
  EXPECT_EQ(Store(v, IntV(2), I({1}), STORE_POSTDEC), "i:3");
  EXPECT_EQ(Contents(), "{i:2,i:2,i:2,i:4}");
}

TEST_F(SymbolStoreTest, FloatStorageConvertsAndIgnoresBitOperators) {
  Parser_Value text = StrV("x");
  Values mixed{IntV(1), FloatV(2.5f), text};
  EXPECT_EQ(Store(f, FloatV(-1.0f), mixed, STORE_ASSIGN), "{f:1,f:2.5,f:0}");
  EXPECT_EQ(Store(f, FloatV(-1.0f), I({1}), STORE_ADD), "f:2");
  EXPECT_EQ(FloatsText(), "{f:2,f:2.5,f:0}");
  EXPECT_EQ(Store(f, FloatV(-1.0f), I({1}), STORE_SHL), "f:2");  // unchanged
  EXPECT_EQ(Store(f, IntV(1), I({2}), STORE_MOD), "f:0.5");
  EXPECT_EQ(Store(f, IntV(1), I({0}), STORE_MOD), "f:0");
  EXPECT_EQ(Store(f, IntV(0), I({4}), STORE_DIV), "f:0.5");
  EXPECT_EQ(FloatsText(), "{f:0.5,f:0,f:0}");
}

TEST_F(SymbolStoreTest, ResultIsReadAfterTheListenersRan) {
  v->onChange = [](SYMBOL* s, int32_t, int32_t) {
    Parser_Value* values = s->valueStorage();
    for (int32_t i = 0; i < s->length; i++) {
      if (values[i].toInt() > 100) values[i].setInt(100);  // the runtime clamps
    }
  };
  EXPECT_EQ(Store(v, FloatV(-1.0f), I({500}), STORE_ASSIGN), "i:100");
}

TEST_F(SymbolStoreTest, LoadsCopyValuesAndConvertFloats) {
  storage[0].setText("shared");
  floats[1] = 0.5f;
  Parser_Code code;
  Program p;
  int32_t a = p.load(v);
  int32_t b = p.load(f);
  p.binary(Instr_Add, a, p.pushString("+"));  // changes the copy only
  p.list({a, b});
  ASSERT_EQ(p.install(&code), 1);
  EXPECT_EQ(RunText(m.get(), &code), "{s:shared+,i:2,i:3,i:4,f:0,f:0.5,f:0}");
  EXPECT_EQ(Describe(&storage[0]), "s:shared");

  v->length = 0;
  SYMBOL* fn = Parser_DefineFunction(m.get(), "fn", 0, nullptr, 0, "", "");
  Parser_Code zero;
  Program q;
  q.list({q.load(v), q.load(fn), q.load(nullptr)});
  ASSERT_EQ(q.install(&zero), 1);
  EXPECT_EQ(RunText(m.get(), &zero), "{i:0,i:0,i:0}");
  Parser_Value out[PARSER_MAX_LIST];
  for (Parser_Value& x : out) x.init();
  v->length = 2;
  EXPECT_EQ(Parser_LoadSymbolValues(v, out), 2);
  EXPECT_EQ(DescribeList(out, 2), "{s:shared,i:2}");
  Parser_ReleaseValues(out, PARSER_MAX_LIST);
}

}  // namespace
