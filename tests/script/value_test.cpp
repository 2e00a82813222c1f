// Script values: assignment, conversions, truth, custom types, reference
// nodes and reference-counted objects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/memory.h"
#include "script/machine.h"
#include "script/program_helper.h"
#include "script/value_testing.h"

namespace {

int32_t LiveBlocks() { return Mem_GetStats(nullptr)->blocks; }

// Live reference nodes (allocated, not waiting in the pool).
int32_t LiveNodes() {
  RCReference_Stats s = RCReference_GetStats();
  return s.allocated - s.pooled;
}

TEST(ValueAssign, TableOfCopies) {
  struct Case {
    const char* name;
    Parser_Value destination;
    Parser_Value source;
    const char* expected;
  };
  Case cases[] = {
      {"int into none", Parser_MakeNone(), IntV(5), "i:5"},
      {"string into float", FloatV(1.5f), StrV("abc"), "s:abc"},
      {"int into string", StrV("xyz"), IntV(3), "i:3"},
      {"string into string", StrV("xyz"), StrV("ab"), "s:ab"},
      {"float into int", IntV(1), FloatV(2.5f), "f:2.5"},
      {"none into string", StrV("q"), Parser_MakeNone(), "none"},
      {"empty string into int", IntV(9), StrV(""), "s:"},
  };
  int32_t before = LiveBlocks();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.destination.assign(&c.source);
    EXPECT_EQ(Describe(&c.destination), c.expected);
    if (c.source.type == PARSER_STRING) {
      // The two values never share a string: changing the copy leaves the source.
      ASSERT_NE(c.destination.str(), c.source.str());
      c.destination.str()->append("!");
      EXPECT_EQ(Describe(&c.source), std::string("s:") + c.source.str()->c_str());
      EXPECT_NE(Describe(&c.destination), Describe(&c.source));
    }
    c.destination.release();
    c.source.release();
    EXPECT_EQ(c.destination.type, PARSER_NONE);
    EXPECT_EQ(c.destination.payload, 0u);
  }
  // Every string that the table made is gone again (the strings of the
  // initialisers were made before `before`, so the count drops below it).
  EXPECT_LE(LiveBlocks(), before);
}

TEST(ValueAssign, IntegerIntoStringSlotFreesTheString) {
  Parser_Value slot = StrV("some text");
  int32_t before = LiveBlocks();
  Parser_Value three = IntV(3);
  slot.assign(&three);
  EXPECT_EQ(LiveBlocks(), before - 2);  // the dstring object and its buffer
  EXPECT_EQ(Describe(&slot), "i:3");
}

TEST(ValueMove, TakesTheWordsAndClearsTheSource) {
  Parser_Value a = StrV("moved");
  Parser_Value b = StrV("old");
  int32_t before = LiveBlocks();
  dstring* text = a.str();
  b.move(&a);
  EXPECT_EQ(b.str(), text);  // no text was copied
  EXPECT_EQ(a.type, PARSER_NONE);
  EXPECT_EQ(LiveBlocks(), before - 2);  // b's old string was released
  b.release();
}

TEST(ValueConvert, TableOfIntAndFloatConversions) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Parser_Value v;
    int32_t asInt;
    float asFloat;
  };
  Case cases[] = {
      {FloatV(2.9f), 2, 2.9f},
      {FloatV(-2.9f), -2, -2.9f},
      {FloatV(std::nanf("")), 0, 0.0f},  // float check skipped for NaN below
      {FloatV(1e10f), INT32_MAX, 1e10f},
      {FloatV(-1e10f), INT32_MIN, -1e10f},
      {FloatV(inf), INT32_MAX, inf},
      {FloatV(-inf), INT32_MIN, -inf},
      {FloatV(2147483648.0f), INT32_MAX, 2147483648.0f},
      {IntV(7), 7, 7.0f},
      {IntV(INT32_MIN), INT32_MIN, -2147483648.0f},
      {Parser_MakeNone(), 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(&c.v));
    EXPECT_EQ(c.v.toInt(), c.asInt);
    if (!std::isnan(c.v.toFloat())) {
      EXPECT_EQ(c.v.toFloat(), c.asFloat);
    }
  }
  // A string's payload is a pointer: it never leaks into numbers.
  Parser_Value s = StrV("12");
  EXPECT_EQ(s.toInt(), 0);
  EXPECT_EQ(s.toFloat(), 0.0f);
  s.release();
}

TEST(ValueTruth, TableOfPayloadTruth) {
  struct Case {
    const char* name;
    Parser_Value v;
    bool truth;
    const char* notResult;  // unary "!"
    bool notInt;
  };
  Case cases[] = {
      {"int 0", IntV(0), false, "i:1", false},
      {"int 1", IntV(1), true, "i:0", false},
      {"int -1", IntV(-1), true, "i:0", false},
      {"float 0.0", FloatV(0.0f), false, "f:1", true},
      {"float -0.0 has bits", FloatV(-0.0f), true, "f:1", true},
      {"float 0.5", FloatV(0.5f), true, "f:0", true},
      {"none", Parser_MakeNone(), false, "i:1", true},
      {"empty string", StrV(""), true, "i:0", true},
      {"string", StrV("a"), true, "i:0", true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parser_IsTrue(&c.v), c.truth);
    EXPECT_EQ(c.v.hasPayload(), c.truth);
    EXPECT_EQ(c.v.isNotInt(), c.notInt);
    Parser_UnaryOp(&c.v, UOP_NOT);
    EXPECT_EQ(Describe(&c.v), c.notResult);
    c.v.release();
  }
}

TEST(ValueBlend, NumbersOnly) {
  Parser_Value a = IntV(1);
  Parser_Value b = FloatV(3.0f);
  a.blend(0.5f, &b, 0.5f);
  EXPECT_EQ(Describe(&a), "f:2");
  Parser_Value s = StrV("x");
  Parser_Value c = IntV(4);
  c.blend(0.5f, &s, 0.5f);
  EXPECT_EQ(Describe(&c), "i:4");
  s.blend(0.5f, &c, 0.5f);
  EXPECT_EQ(Describe(&s), "s:x");
  s.release();
}

TEST(ValueCompare, StringsByTextOthersBySaturatedDifference) {
  Parser_Value a = StrV("abc"), b = StrV("abd");
  EXPECT_LT(a.compare(&b), 0);
  EXPECT_GT(b.compare(&a), 0);
  Parser_Value lo = IntV(INT32_MIN), one = IntV(1);
  EXPECT_LT(lo.compare(&one), 0);  // a wrapped difference would be positive
  EXPECT_GT(one.compare(&lo), 0);
  Parser_Value five = IntV(5), three = IntV(3);
  EXPECT_EQ(five.compare(&three), 2);
  a.release();
  b.release();
}

TEST(ValueSet, SetFunctionsReleaseOnlyWhenTheTypeChanges) {
  Parser_Value v = Parser_MakeNone();
  v.setText("first");
  dstring* s = v.str();
  v.setText("second");
  EXPECT_EQ(v.str(), s);  // the same string, new text
  EXPECT_EQ(Describe(&v), "s:second");
  v.setText(nullptr);
  EXPECT_EQ(Describe(&v), "s:");
  int32_t before = LiveBlocks();
  v.setFloat(1.25f);
  EXPECT_EQ(LiveBlocks(), before - 2);
  EXPECT_EQ(Describe(&v), "f:1.25");
  v.setInt(-4);
  EXPECT_EQ(Describe(&v), "i:-4");
  EXPECT_EQ(v.payload, 0xFFFFFFFCu);  // zero-extended 32 bits
}

// ---------------------------------------------------------------------------
// Reference-counted objects.

class RCObjectTest : public ::testing::Test {
 protected:
  Parser_RCType pathType{"CanvasPath"};
  void SetUp() override {
    pathType.id = 5;
    FakeCanvasObject::destroyed = 0;
    nodes = LiveNodes();
  }
  void TearDown() override { EXPECT_EQ(LiveNodes(), nodes) << "reference nodes leaked"; }
  int32_t nodes = 0;
};

TEST_F(RCObjectTest, CopiesCountReferencesAndTheLastReleaseDeletes) {
  auto* object = new FakeCanvasObject();
  Parser_Value a = Parser_MakeNone(), b = Parser_MakeNone();
  ASSERT_EQ(RCObject_AttachReference(&pathType, &a, object), 1);
  EXPECT_EQ(a.type, 5);
  EXPECT_EQ(object->references.count, 1);
  b.assign(&a);
  EXPECT_EQ(object->references.count, 2);
  EXPECT_NE(a.payload, b.payload);  // each value holds a node of its own
  EXPECT_EQ(LiveNodes(), nodes + 2);
  EXPECT_EQ(Parser_Value::getObject(&pathType, &b), object);
  EXPECT_EQ(Describe(&b), "custom:CanvasPath");
  b.assign(&b);  // self-assignment keeps the count
  EXPECT_EQ(object->references.count, 2);
  a.release();
  EXPECT_EQ(object->references.count, 1);
  EXPECT_EQ(FakeCanvasObject::destroyed, 0);
  b.release();
  EXPECT_EQ(FakeCanvasObject::destroyed, 1);
}

TEST_F(RCObjectTest, PooledObjectReturnsToItsPool) {
  RCObjectPool pool;
  auto* object = new FakeCanvasObject(&pool);
  Parser_Value a = Parser_MakeNone();
  ASSERT_EQ(1, RCObject_AttachReference(&pathType, &a, object));
  EXPECT_EQ(pool.count, 0);
  a.release();
  EXPECT_EQ(FakeCanvasObject::destroyed, 0);
  ASSERT_EQ(pool.count, 1);
  EXPECT_EQ(pool.first, object);
  // Reused from the pool: attach again, it leaves the pool list only when
  // its user takes it out; a new last release puts it back once.
  pool.first->unlink();
  ASSERT_EQ(1, RCObject_AttachReference(&pathType, &a, object));
  a.release();
  EXPECT_EQ(pool.count, 1);
  // The pool deletes what it still holds.
}

TEST_F(RCObjectTest, DestroyedObjectDetachesNodesThatValuesStillHold) {
  auto* object = new FakeCanvasObject();
  Parser_Value a = Parser_MakeNone(), b = Parser_MakeNone(), old = StrV("stale");
  ASSERT_EQ(1, RCObject_AttachReference(&pathType, &a, object));
  b.assign(&a);
  delete object;  // while two values still reference it
  EXPECT_EQ(Parser_Value::getObject(&pathType, &a), nullptr);
  EXPECT_EQ(Parser_Value::getObject(&pathType, &b), nullptr);
  EXPECT_TRUE(Parser_IsTrue(&a));
  // Copying a detached reference gives a detached reference, never the
  // destination's old content.
  old.assign(&a);
  EXPECT_EQ(old.type, 5);
  EXPECT_EQ(Parser_Value::getObject(&pathType, &old), nullptr);
  a.release();  // nothing freed twice (AddressSanitizer watches)
  b.release();
  old.release();
  EXPECT_EQ(FakeCanvasObject::destroyed, 1);
}

TEST_F(RCObjectTest, AttachMovesANodeBetweenObjects) {
  auto* first = new FakeCanvasObject();
  auto* second = new FakeCanvasObject();
  Parser_Value a = Parser_MakeNone();
  ASSERT_EQ(1, RCObject_AttachReference(&pathType, &a, first));
  RCReference::attach(static_cast<RCReference*>(a.pointer()), second);
  EXPECT_EQ(FakeCanvasObject::destroyed, 1);  // first lost its only reference
  EXPECT_EQ(RCReference::object(static_cast<RCReference*>(a.pointer())), second);
  a.release();
  EXPECT_EQ(FakeCanvasObject::destroyed, 2);
}

TEST(ReferencePool, FreeNodesAreReusedAndBounded) {
  RCReference_DrainPool();
  RCReference_Stats start = RCReference_GetStats();
  Parser_RCType type("T");
  type.id = 4;
  auto* object = new FakeCanvasObject();
  std::vector<Parser_Value> values(RCREFERENCE_POOL_LIMIT + 100, Parser_MakeNone());
  ASSERT_EQ(1, RCObject_AttachReference(&type, &values[0], object));
  for (size_t i = 1; i < values.size(); i++) values[i].assign(&values[0]);
  EXPECT_EQ(RCReference_GetStats().allocated, start.allocated + int32_t(values.size()));
  for (Parser_Value& v : values) v.release();
  RCReference_Stats s = RCReference_GetStats();
  EXPECT_EQ(s.pooled, RCREFERENCE_POOL_LIMIT);
  EXPECT_EQ(s.allocated, start.allocated + RCREFERENCE_POOL_LIMIT);
  // Reuse takes pooled nodes first.
  Parser_Value again = Parser_MakeNone();
  ASSERT_EQ(1, RCObject_AttachReference(&type, &again, new FakeCanvasObject()));
  EXPECT_EQ(RCReference_GetStats().allocated, s.allocated);
  again.release();
  RCReference_DrainPool();
  EXPECT_EQ(RCReference_GetStats().allocated, start.allocated);
}

// ---------------------------------------------------------------------------
// Scope references.

TEST(ScopeReference, CopiesMakeNodesAndTheScopeDetachesThemWhenItGoes) {
  int32_t nodes = LiveNodes();
  Orvex_ScopeParserType type;
  type.id = 4;
  auto* scope = new SCOPE();
  scope->setName("Fader1");
  Parser_Value a = Parser_MakeNone(), b = Parser_MakeNone();
  ASSERT_EQ(type.makeValue(&a, scope), 1);
  EXPECT_EQ(scope->references.count, 1);
  EXPECT_EQ(Describe(&a), "custom:Fader1");
  EXPECT_EQ(Parser_RCType::getObject(&type, &a), scope);
  b.assign(&a);
  EXPECT_EQ(scope->references.count, 2);
  // Copying onto a value that already references the same scope makes no
  // second node.
  b.assign(&a);
  EXPECT_EQ(scope->references.count, 2);
  EXPECT_EQ(LiveNodes(), nodes + 2);
  // Object references compare by payload: two copies never compare equal.
  Parser_Value eq = Parser_MakeNone();
  eq.assign(&a);
  Parser_BinaryOp(&eq, OP_EQ, &b, false);
  EXPECT_EQ(Describe(&eq), "i:0");
  delete scope;  // the object is deleted while values still hold references
  EXPECT_EQ(Describe(&a), "custom:nil");
  EXPECT_EQ(Parser_RCType::getObject(&type, &b), nullptr);
  Parser_Value c = Parser_MakeNone();
  c.assign(&a);  // a copy of "nil" is "nil"
  EXPECT_EQ(Describe(&c), "custom:nil");
  a.release();
  b.release();
  c.release();
  EXPECT_EQ(LiveNodes(), nodes);
}

TEST(CustomTypes, RegistrationCountsFromFour) {
  auto m = NewMachine();
  Orvex_ScopeParserType scopeType;
  Parser_RCType path("CanvasPath"), gradient("CanvasGradient");
  Parser_RegisterCustomType(m.get(), &scopeType);
  Parser_RegisterCustomType(m.get(), &path);
  Parser_RegisterCustomType(m.get(), &gradient);
  EXPECT_EQ(scopeType.id, 4);
  EXPECT_EQ(path.id, 5);
  EXPECT_EQ(gradient.id, 6);
  EXPECT_EQ(m->customTypeCount, 3);
}

// A type without a custom id (never registered, or given a number's id)
// makes no values: a number or none never carries a custom type.
TEST(CustomTypes, UnregisteredTypesMakeNoValues) {
  int32_t nodes = LiveNodes();
  for (int32_t id : {0, 1, 2, 3}) {
    Orvex_ScopeParserType scopeType;
    Parser_RCType path("CanvasPath");
    scopeType.id = id;
    path.id = id;
    SCOPE scope;
    scope.setName("Obj");
    Parser_Value a = Parser_MakeInt(7), b = Parser_MakeInt(7), c = Parser_MakeInt(7);
    EXPECT_EQ(scopeType.makeValue(&a, &scope), 0) << id;
    auto* object = new FakeCanvasObject();
    EXPECT_EQ(RCObject_AttachReference(&path, &b, object), 0) << id;
    EXPECT_EQ(object->references.count, 0) << id;
    EXPECT_EQ(Describe(&b), "i:7") << id;  // refused before anything changes
    delete object;
    c.setCustom(&path, 1);
    for (Parser_Value* v : {&a, &c}) {
      EXPECT_EQ(v->type, PARSER_NONE) << id;
      EXPECT_EQ(v->custom, nullptr) << id;
    }
  }
  EXPECT_EQ(LiveNodes(), nodes);
}

TEST(ValueText, AppendsTheTextForms) {
  cstring<256> out;
  Parser_Value values[] = {IntV(-3), FloatV(0.25f), StrV("x"), Parser_MakeNone()};
  for (Parser_Value& v : values) {
    Parser_AppendValueText(&out, &v);
    out.append("|");
  }
  EXPECT_STREQ(out.c_str(), "-3|0.250000|x|0|");
  values[2].release();
}

}  // namespace
