// Variables: evaluation, change marks, assignment by scripts, counts,
// resizing, and the OSC address of a variable.
#include <cmath>
#include <string>

#include "common/error_text.h"
#include "runtime/runtime_testing.h"
#include "runtime_helper.h"
#include "script/compiler.h"

using namespace rttest;

namespace {

class VariableTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start();
    page_ = MakeInterface("Page");
    obj_ = Make("Fader", page_);
    ASSERT_NE(nullptr, obj_);
  }
  // Runs a manual script body in the object's scope.
  void Run(const char* body) {
    SCRIPT* s = MakeScript(obj_, "run", SCRIPT_MANUAL, body);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, SCRIPT::run(s, nullptr, nullptr, 0));
    delete s;
  }
  WINDOW* page_ = nullptr;
  TestObject* obj_ = nullptr;
};

TEST_F(VariableTest, DeclarationDefinesTheSymbolAndTheDefaultAddress) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "level", 256, 0x201, 1);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(256, v->capacity());
  EXPECT_EQ(256, v->outputCount);
  EXPECT_EQ(&v->symbol, obj_->scope.findSymbol("level"));
  EXPECT_STREQ("/Fader/level", v->oscAddress.address());
  EXPECT_STREQ("/Fader/x", obj_->x.oscAddress.address());
  EXPECT_EQ(VARIABLE_SEND | 0x10 | VARIABLE_WIDGET_OUTPUT, obj_->x.flags);
  EXPECT_EQ((std::vector<std::string>{"variable:level:0"}), HookLogOf("variable:level"));
  // A name that exists fails with the machine's text.
  EXPECT_EQ(nullptr, OBJECT::newVariable(obj_, "level", 4, 0x201, 1));
  EXPECT_NE(std::string::npos, std::string(LastErrorText()).find("already exist"));
  EXPECT_EQ(2, obj_->variables.count);
}

TEST_F(VariableTest, ADeclaredVariableTakesLittleOfTheBudget) {
  // A project holds thousands of variables: a small one costs its record
  // (no arrays, MIDI values or message words it does not use).
  const int64_t before = runtime_->budget.used;
  constexpr int kCount = 16;
  for (int i = 0; i < kCount; i++) {
    ASSERT_NE(nullptr, OBJECT::newVariable(obj_, ("small" + std::to_string(i)).c_str(), 1, 0x201, 1));
  }
  // Its texts (name, expression, OSC address) are sized to what they hold.
  EXPECT_LE((runtime_->budget.used - before) / kCount, 1024);
}

TEST_F(VariableTest, ATextTakesABlockOnlyWhenItOutgrowsTheRecord) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 1, 0x201, 1);
  ASSERT_NE(nullptr, v);
  // Whether a text's characters lie in a block of their own.
  auto inBlock = [v](const string& text) {
    const char* at = text.data;
    return at < reinterpret_cast<const char*>(v) || at >= reinterpret_cast<const char*>(v + 1);
  };
  // The same code from a short and a long text (blanks do not compile):
  // the long one costs one block of its length plus the terminator,
  // rounded up to whole words.
  ASSERT_EQ(1, RuntimeExpression::setExpression(v, "1"));
  const int64_t shortText = runtime_->budget.used;
  EXPECT_FALSE(inBlock(v->expression));
  const std::string padded = "1" + std::string(99, ' ');
  ASSERT_EQ(1, RuntimeExpression::setExpression(v, padded.c_str()));
  EXPECT_TRUE(inBlock(v->expression));
  EXPECT_EQ(padded, v->expression.c_str());
  EXPECT_EQ(shortText + 104, runtime_->budget.used);
  ASSERT_EQ(1, RuntimeExpression::setExpression(v, "1"));
  EXPECT_FALSE(inBlock(v->expression));
  EXPECT_EQ(shortText, runtime_->budget.used);

  // The OSC address alike; texts past the limit are cut at 255 characters.
  struct Case {
    std::string text;
    int64_t block;  // bytes charged for it
  } cases[] = {{"/short", 0}, {"/" + std::string(30, 'a'), 0}, {"/" + std::string(31, 'a'), 36},
               {"/" + std::string(99, 'b'), 104}, {"/" + std::string(400, 'c'), 256}};
  const int64_t before = runtime_->budget.used;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    RuntimeExpression::setOscAddress(v, c.text.c_str());
    EXPECT_EQ(c.text.substr(0, OSC_ADDRESS_SIZE - 1), v->oscAddress.address());
    EXPECT_EQ(before + c.block, runtime_->budget.used);
    EXPECT_EQ(c.block != 0, inBlock(v->oscAddress.key));
  }
  RuntimeExpression::setOscAddress(v, "/short");
  EXPECT_EQ(before, runtime_->budget.used);
}

// An edit whose text the budget cannot hold is refused whole: the old text
// keeps running with its value, nothing of the new one is kept or charged,
// and the same edit goes through once the budget has room.
TEST_F(VariableTest, AnExpressionTheBudgetCannotHoldIsRefusedNotCut) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 1, 0x201, 1);
  ASSERT_NE(nullptr, v);
  ASSERT_EQ(1, RuntimeExpression::setExpression(v, "1"));
  ASSERT_EQ(1, v->outputValues()[0].toInt());
  const int64_t used = runtime_->budget.used;
  const uint64_t limit = runtime_->budget.limit;
  runtime_->budget.limit = uint64_t(used);
  const std::string padded = "2" + std::string(99, ' ');
  EXPECT_EQ(0, RuntimeExpression::setExpression(v, padded.c_str()));
  EXPECT_STREQ("Out of memory", LastErrorText());
  EXPECT_STREQ("1", v->expression.c_str()) << "the old text stays";
  EXPECT_EQ(PARSER_CODE_COMPILED, v->symbol.code.status) << "the old text keeps its code";
  EXPECT_EQ(used, runtime_->budget.used);
  runtime_->tick();
  EXPECT_EQ(1, v->outputValues()[0].toInt());
  runtime_->budget.limit = limit;
  ASSERT_EQ(1, RuntimeExpression::setExpression(v, padded.c_str())) << LastErrorText();
  EXPECT_EQ(padded, v->expression.c_str());
  EXPECT_EQ(2, v->outputValues()[0].toInt());
}

TEST_F(VariableTest, EvaluationCutsToCapacityAndMarksOnlyRealChanges) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 4, 0x201, 1);
  ASSERT_EQ(1, RuntimeExpression::setExpression(v, "{1, 2, 3, 4, 5, 6}"));
  EXPECT_EQ(4, v->outputCount);
  EXPECT_EQ(3, v->outputValues()[2].toInt());

  struct Case {
    const char* expression;
    int32_t scriptCount;  // the element count the script array holds
    bool changed;
  } cases[] = {
      {"{7, 8}", 2, false},    // same values, same count
      {"{7, 8}", 3, true},     // same values, another count
      {"{7, 9}", 2, true},     // another value
      {"{7.0, 8}", 2, true},   // another type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    Parser_Value* in = v->scriptValues();
    in[0].setInt(7);
    in[1].setInt(8);
    v->symbol.length = c.scriptCount;
    v->flags &= ~VARIABLE_CHANGED;
    v->symbol.code.free();
    v->expression.set(c.expression);
    ASSERT_EQ(1, Parser_Compile(&runtime_->machine, &obj_->scope, &v->symbol.code, c.expression, &v->symbol));
    v->symbol.flags |= EVAL_NEXT_WIDGET;
    RuntimeExpression::update(v);
    EXPECT_EQ(c.changed, (v->flags & VARIABLE_CHANGED) != 0);
    EXPECT_EQ(0u, v->symbol.flags & (EVAL_NEXT | EVAL_NEXT_WIDGET));
  }
}

TEST_F(VariableTest, AVariableWithParametersIsAFunctionNeverEvaluatedPerFrame) {
  RuntimeExpression* f = OBJECT::newVariable(obj_, "twice(a)", 4, 0x201, 1);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(&f->symbol, obj_->scope.findSymbol("twice"));
  EXPECT_TRUE(f->symbol.flags & EVAL_FUNCTION);
  ASSERT_EQ(1, RuntimeExpression::setExpression(f, "a * 2"));
  RuntimeExpression* r = OBJECT::newVariable(obj_, "r", 1, 0x201, 1);
  ASSERT_EQ(1, RuntimeExpression::setExpression(r, "twice(21)"));
  EXPECT_EQ(42, r->outputValues()[0].toInt());
  runtime_->tick();
  EXPECT_EQ(42, r->outputValues()[0].toInt());
}

TEST_F(VariableTest, ACompileErrorKeepsTheTextAndReports) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 4, 0x201, 1);
  HookLog().clear();
  EXPECT_EQ(0, RuntimeExpression::setExpression(v, "1 +"));
  EXPECT_STREQ("1 +", v->expression.c_str());
  EXPECT_NE(PARSER_CODE_COMPILED, v->symbol.code.status);
  EXPECT_EQ((std::vector<std::string>{"variable:v:0"}), HookLog());
  EXPECT_EQ(1, RuntimeExpression::setExpression(v, ""));
}

TEST_F(VariableTest, AScriptWritingPastTheCountRaisesIt) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 256, 0x201, 1);
  RuntimeExpression::setCount(v, 2);
  Run("v[5] = 3;");
  EXPECT_EQ(6, v->count());
  EXPECT_EQ(6, v->outputCount);
  EXPECT_EQ(3, v->outputValues()[5].toInt());
  EXPECT_TRUE(v->flags & VARIABLE_CHANGED);
  EXPECT_TRUE(v->symbol.flags & EVAL_ASSIGNED);
  Run("v = {1, 2};");
  EXPECT_EQ(2, v->count());
}

TEST_F(VariableTest, WidgetOutputsAreClampedUnlessUnbounded) {
  struct Case {
    uint32_t extra;
    float expected;
  } cases[] = {{0, 1.0f}, {VARIABLE_UNBOUNDED, 1.7f}};
  for (const Case& c : cases) {
    TestObject* o = Make("W", page_);
    RuntimeExpression* w = OBJECT::newVariable(o, "out", 2, VARIABLE_WIDGET_OUTPUT | c.extra | 0x200, 0);
    ASSERT_NE(nullptr, w);
    SCRIPT* s = MakeScript(o, "set", SCRIPT_MANUAL, "out[0] = 1.7; out[1] = -2;");
    SCRIPT::run(s, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(c.expected, w->scriptFloats()[0]);
    EXPECT_FLOAT_EQ(c.expected, w->outputFloats()[0]);
    EXPECT_FLOAT_EQ(c.extra ? -2.0f : 0.0f, w->scriptFloats()[1]);
    EXPECT_TRUE(o->objectFlags & OBJECT_ASSIGNED);
    // 0xA0 is set, and the change mark turns 0x80 into 0x40.
    EXPECT_EQ(0x60u, w->symbol.flags & 0xE0u);
    Window_Destroy(o);
  }
}

TEST_F(VariableTest, CountAndCapacityAreClamped) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 8, 0x201, 1);
  RuntimeExpression::setCount(v, 0);
  EXPECT_EQ(1, v->count());
  RuntimeExpression::setCount(v, 100);
  EXPECT_EQ(8, v->count());
  v->scriptValues()[3].setInt(33);
  v->scriptValues()[7].setText("surplus");
  EXPECT_EQ(1, RuntimeExpression::resize(v, 1000, 1));
  EXPECT_EQ(256, v->capacity());
  EXPECT_EQ(33, v->scriptValues()[3].toInt());
  EXPECT_EQ(0, v->scriptValues()[200].toInt());
  EXPECT_EQ(1, RuntimeExpression::resize(v, 2, 0));
  EXPECT_EQ(2, v->capacity());
  EXPECT_EQ(2, v->count());
  EXPECT_EQ(&v->symbol.values, &v->symbol.values);
  EXPECT_EQ(v->scriptArray, v->symbol.values);
}

TEST_F(VariableTest, ARefusedResizeKeepsTheOldArrays) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 4, 0x201, 0);
  v->scriptFloats()[1] = 0.5f;
  void* before = v->scriptArray;
  runtime_->budget.limit = uint64_t(runtime_->budget.used);
  EXPECT_EQ(0, RuntimeExpression::resize(v, 200, 1));
  EXPECT_EQ(before, v->scriptArray);
  EXPECT_EQ(4, v->capacity());
  EXPECT_FLOAT_EQ(0.5f, v->scriptFloats()[1]);
  // A refused declaration leaves nothing behind.
  const int64_t used = runtime_->budget.used;
  EXPECT_EQ(nullptr, OBJECT::newVariable(obj_, "w", 4, 0x201, 0));
  EXPECT_EQ(used, runtime_->budget.used);
  EXPECT_EQ(nullptr, obj_->scope.findSymbol("w"));
}

TEST_F(VariableTest, ReadersAreFlaggedWhenAVariableChanges) {
  RuntimeExpression* a = OBJECT::newVariable(obj_, "a", 1, 0x201, 1);
  RuntimeExpression* b = OBJECT::newVariable(obj_, "b", 1, 0x201, 1);
  ASSERT_EQ(1, RuntimeExpression::setExpression(b, "a + 1"));
  b->symbol.flags &= ~(EVAL_NEXT | EVAL_NEXT_WIDGET | EVAL_INPUT_CHANGED);
  RuntimeExpression::markChanged(a, 1, 7, 9);
  EXPECT_TRUE(b->symbol.flags & EVAL_INPUT_CHANGED);
  EXPECT_EQ(7u, a->stampLow);
  EXPECT_EQ(9u, a->stampHigh);
  RuntimeExpression::markChanged(a, 0, 0, 0);
  EXPECT_FALSE(a->flags & VARIABLE_CHANGED);
  EXPECT_EQ(0u, a->stampLow);
  // A widget output flags its readers for the next evaluation.
  RuntimeExpression* c = OBJECT::newVariable(obj_, "c", 1, 0x201, 1);
  ASSERT_EQ(1, RuntimeExpression::setExpression(c, "x * 2"));
  c->symbol.flags &= ~(EVAL_NEXT | EVAL_NEXT_WIDGET);
  Run("x = 0.25;");
  EXPECT_TRUE(c->symbol.flags & EVAL_NEXT_WIDGET);
  runtime_->tick();
  EXPECT_FLOAT_EQ(0.5f, c->outputValues()[0].toFloat());
}

TEST_F(VariableTest, DestroyingAVariableTakesItsRoutingOut) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 4, 0x201 | VARIABLE_CUSTOM_OSC, 1);
  RuntimeExpression::setOscAddress(v, "  my address/1 ");
  EXPECT_STREQ("/myaddress/1", v->oscAddress.address());
  EXPECT_EQ(&v->oscAddress, runtime_->osc.addresses.find("/myaddress/1"));
  v->midi.target = 0;
  v->midi.listener = v;
  v->midi.message[0] = 0xB0;
  v->midi.message[1] = 0xB1;
  v->midi.message[2] = 1;
  v->midi.message[3] = 3;
  EXPECT_EQ(1, Runtime_RegisterMidiInput(runtime_.get(), &v->midi, 1));
  EXPECT_EQ(6, MidiMapping_InputCount(&v->midi));
  EXPECT_EQ(1, runtime_->midiInputs[MidiIndex_Head(0xB1, 2)].count);
  RuntimeExpression::destroy(v);
  delete v;
  EXPECT_EQ(0, runtime_->osc.addresses.count);
  EXPECT_EQ(0, runtime_->midiInputs[MidiIndex_Head(0xB1, 2)].count);
  EXPECT_FALSE(HookLogOf("variable:v:1").empty());
}

TEST_F(VariableTest, AMappingRegistersWhenItsTargetBecomesActive) {
  RuntimeExpression* v = OBJECT::newVariable(obj_, "v", 4, 0x201, 1);
  v->midi.listener = v;
  obj_->midiTarget[1] = 4;
  runtime_->rootObject->midiTarget[0] = 9;  // out of range: none
  struct Step {
    int32_t target;
    int32_t effective;
    int32_t records;
  } steps[] = {{-2, 4, 1}, {3, 3, 1}, {-1, -1, 0}, {-3, -1, 0}, {2, 2, 1}, {-7, -1, 0}};
  for (const Step& s : steps) {
    MidiMapping_SetTarget(runtime_.get(), obj_, &v->midi, s.target, 1);
    EXPECT_EQ(s.effective, v->midi.effectiveTarget) << s.target;
    EXPECT_EQ(s.records, MidiMapping_InputCount(&v->midi)) << s.target;
  }
  MidiMapping_SetTarget(runtime_.get(), obj_, &v->midi, 1, 1);
  const uint16_t cc[4] = {0xB0, 0xB0, 10, 12};
  MidiMapping_SetMessage(runtime_.get(), &v->midi, cc, 1);
  EXPECT_EQ(3, MidiMapping_InputCount(&v->midi));
  EXPECT_EQ(1, runtime_->midiInputs[MidiIndex_Head(0xB0, 11)].count);
  EXPECT_EQ(0, runtime_->midiInputs[MidiIndex_Head(0x90, 0)].count);
}

}  // namespace
