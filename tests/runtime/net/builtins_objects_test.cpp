// The Object built-ins on a running runtime: finding objects, their
// rectangles, variables, functions and interfaces.
#include <string>

#include "script/compiler.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

class ObjectBuiltinsTest : public RuntimeTest {
 protected:
  // Evaluates text as the expression of a new variable of the object.
  std::string Eval(OBJECT* in, const char* text) {
    const std::string name = "probe" + std::to_string(++probes_);
    RuntimeExpression* v = OBJECT::newVariable(in, name.c_str(), 256, VARIABLE_HEAP | VARIABLE_SEND, 1);
    if (!v) return "no variable";
    if (!RuntimeExpression::setExpression(v, text)) return std::string("compile error: ") + text;
    std::string out;
    for (int32_t i = 0; i < v->outputCount; i++) {
      cstring<256> t;
      Parser_AppendValueText(&t, &v->outputValues()[i]);
      if (i) out += ",";
      out += t.c_str();
    }
    RuntimeExpression::destroy(v);
    delete v;
    return out;
  }
  int probes_ = 0;
};

TEST_F(ObjectBuiltinsTest, ObjectsVariablesFunctionsAndInterfaces) {
  Start();
  WINDOW* one = MakeInterface("One");
  WINDOW* two = MakeInterface("Two");
  ASSERT_TRUE(one && two);
  TestObject* knob = Make("Knob", one);
  ASSERT_NE(nullptr, knob);
  Window_SetRect(knob, 5, 6, 70, 80, 0);
  OBJECT* root = runtime_->rootObject;
  RuntimeExpression* list = OBJECT::newVariable(knob, "list", 4, VARIABLE_HEAP | VARIABLE_SEND, 1);
  ASSERT_NE(nullptr, list);
  RuntimeExpression::setCount(list, 4);
  ASSERT_NE(nullptr, MakeScript(knob, "add3(a, b, c)", SCRIPT_MANUAL, "return a + b + c;"));

  struct Case {
    const char* call;
    const char* result;
  } cases[] = {
      {"getobjectrect(findobject('Knob'))", "5,6,70,80"},
      {"getobjectrect(findchild(findobject('Knob'), 'x'))", "0"},
      {"setexpression(findobject('Knob'), 'list', {1, 2})", "1,2"},
      {"getexpression(findobject('Knob'), 'list')", "1,2"},
      {"invoke3(findobject('Knob'), 'add3', 1, 2, 3)", "6"},
      {"invoke2(findobject('Knob'), 'add3', 1, 2)", "0"},
      {"getobject()", "0"},
      {"selectinterface(-1)", "1"},
      {"selectinterface('nope')", "0"},
      {"selectinterface('Two')", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, Eval(root, c.call)) << c.call;
  EXPECT_EQ(two, runtime_->currentInterface);
  EXPECT_EQ("Knob", Eval(knob, "getobject()"));
  EXPECT_EQ("0,0,10,10", Eval(root, "setobjectrect(findobject('Knob'), {0, 0, 10, 10})"));
  EXPECT_EQ(10, knob->rect.width);
}

}  // namespace
