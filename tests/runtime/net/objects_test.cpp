// Objects and attributes: naming in scopes, renames, lookups, attribute
// access through the class's list, and the interface and object windows.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/error.h"
#include "platform/memory.h"
#include "runtime/runtime_testing.h"
#include "window/xml_window.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

class ObjectTest : public RuntimeTest {};

std::vector<std::string> ChildNames(WINDOW* parent) {
  std::vector<std::string> out;
  for (WINDOW* w = parent->first; w; w = w->next) out.push_back(w->text.c_str());
  return out;
}

TEST_F(ObjectTest, NamesAreUniquePerScopeAndRenameSkipsTakenNames) {
  Start();
  WINDOW* page = MakeInterface("Page");
  TestObject* box = Make("Box", page, true);
  ASSERT_NE(nullptr, box);
  TestObject* a = Make("Pad", box);
  TestObject* b = Make("Pad", box);
  TestObject* c = Make("Pad", box);
  ASSERT_TRUE(a && b && c);
  EXPECT_STREQ("Pad", a->name());
  EXPECT_STREQ("Pad2", b->name());
  EXPECT_STREQ("Pad3", c->name());
  EXPECT_EQ(&box->scope, c->scope.parentScope());

  // Its own name counts as taken too.
  EXPECT_TRUE(OBJECT::rename(c, "Pad"));
  EXPECT_STREQ("Pad4", c->name());
  EXPECT_STREQ("Pad4", c->text.c_str());
  EXPECT_EQ(&c->symbol, box->scope.findSymbol("Pad4"));
  EXPECT_EQ(nullptr, box->scope.findSymbol("Pad3"));
  EXPECT_EQ(&c->scope, box->scope.findChild("Pad4"));

  // Through the window text as well.
  Window_SetText(b, "  Fader 9 ");
  EXPECT_STREQ("Fader9", b->name());
  EXPECT_STREQ("Fader9", b->text.c_str());
  EXPECT_FALSE(HookLogOf("object:Fader9:0").empty());
}

TEST_F(ObjectTest, AVariableOfTheParentCountsAsTakenAndInterfacesShareTheRootScope) {
  Start();
  WINDOW* one = MakeInterface("One");
  WINDOW* two = MakeInterface("Two");
  TestObject* f1 = Make("Fader", one);
  TestObject* f2 = Make("Fader", two);
  EXPECT_STREQ("Fader", f1->name());
  EXPECT_STREQ("Fader2", f2->name());
  EXPECT_EQ(&runtime_->rootObject->scope, f2->scope.parentScope());

  TestObject* box = Make("Box", one, true);
  ASSERT_NE(nullptr, OBJECT::newVariable(box, "Knob", 4, 0x201, 1));
  TestObject* k = Make("Knob", box);
  EXPECT_STREQ("Knob2", k->name());
}

TEST_F(ObjectTest, NoFreeNameWithin1001AttemptsFailsCreationAndKeepsARenamedName) {
  Start();
  WINDOW* page = MakeInterface("Page");
  TestObject* keep = Make("Keep", page);
  OBJECT* root = runtime_->rootObject;
  ASSERT_NE(nullptr, OBJECT::newVariable(root, "Pad", 1, 0x201, 0));
  for (int i = 2; i <= 1001; i++) {
    ASSERT_NE(nullptr, OBJECT::newVariable(root, ("Pad" + std::to_string(i)).c_str(), 1, 0x201, 0));
  }
  const int64_t used = runtime_->budget.used;
  EXPECT_EQ(nullptr, Make("Pad", page));
  EXPECT_STREQ("Name already exist", LastErrorText());
  EXPECT_EQ(used, runtime_->budget.used);
  EXPECT_FALSE(OBJECT::rename(keep, "Pad"));
  EXPECT_STREQ("Keep", keep->name());
  // The 1002nd candidate is never tried.
  ASSERT_NE(nullptr, Make("Pad1002", page));
}

TEST_F(ObjectTest, AnObjectUnderAnEmptyRootGetsADefaultInterfaceOfTheDeviceSize) {
  Start();
  TestObject* f = Make("Fader");
  ASSERT_NE(nullptr, f);
  WINDOW* page = Window_GetParent(f);
  ASSERT_TRUE(Window_IsOfClass(page, RUNTIME_INTERFACE_TAG));
  EXPECT_STREQ("Default", page->text.c_str());
  EXPECT_EQ(320, page->rect.width);
  EXPECT_EQ(240, page->rect.height);
  EXPECT_EQ(page, runtime_->currentInterface);
  EXPECT_EQ(f, Runtime_FindObject(f));
  EXPECT_EQ(runtime_->rootObject, Runtime_FindObject(page));
  EXPECT_EQ(runtime_.get(), Runtime_FromWindow(f));
}

TEST_F(ObjectTest, AnObjectInATabbedContainerGoesIntoTheVisibleTab) {
  Start();
  WINDOW* page = MakeInterface("Page");
  TestObject* tabs = Make("Tabs", page, true);
  Window_SetTabBar(tabs, 1);
  WINDOW* t1 = Window_Create("TESTTAB", "t1", WindowLayout_Of(0, 0, 10, 10), tabs, 0, WindowCreatedCallback());
  WINDOW* t2 = Window_Create("TESTTAB", "t2", WindowLayout_Of(0, 0, 10, 10), tabs, 0, WindowCreatedCallback());
  Window_Show(t1, 0, 0);
  TestObject* inner = Make("Inner", tabs);
  EXPECT_EQ(t2, Window_GetParent(inner));
  EXPECT_EQ(&tabs->scope, inner->scope.parentScope());
  EXPECT_TRUE(Runtime_IsTabbedObject(tabs));
  EXPECT_FALSE(Runtime_IsContainerWindow(tabs));
  EXPECT_TRUE(Runtime_IsContainerWindow(t2));
}

TEST_F(ObjectTest, InterfacesStandInNaturalOrderAndTheNextBecomesCurrent) {
  Start();
  WINDOW* p10 = MakeInterface("Page10");
  WINDOW* p2 = MakeInterface("Page2");
  WINDOW* p1 = MakeInterface("Page1");
  EXPECT_EQ((std::vector<std::string>{"Page1", "Page2", "Page10"}), ChildNames(host_));
  EXPECT_EQ(p10, runtime_->currentInterface);
  EXPECT_TRUE(Window_IsVisible(p10));
  EXPECT_FALSE(Window_IsVisible(p1));
  // A trailing number counts up; a name without one gets " 2".
  WINDOW* dup = MakeInterface(" Page2 ");
  EXPECT_STREQ("Page3", dup->text.c_str());
  EXPECT_EQ(p1, Runtime_FindInterfaceByIndex(host_, -5));
  EXPECT_EQ(p2, Runtime_FindInterfaceByName(host_, "Page2", nullptr));

  Window_Destroy(dup);
  Window_Destroy(p10);  // current: no next sibling, so the previous one
  EXPECT_EQ(p2, runtime_->currentInterface);
  EXPECT_TRUE(Window_IsVisible(p2));
  Window_Destroy(p2);
  EXPECT_EQ(p1, runtime_->currentInterface);
  Window_Destroy(p1);
  EXPECT_EQ(nullptr, runtime_->currentInterface);
  size_t created = 0, deleted = 0;
  for (const std::string& e : HookLogOf("interface:")) (e.back() == '0' ? created : deleted)++;
  EXPECT_EQ(4u, created);
  EXPECT_EQ(4u, deleted);
}

// Interfaces read in order are named and placed with a few look-ups and
// comparisons each, whatever their number: a name is checked against the
// interfaces of that name alone, a copy's search resumes where the last one
// from the same name stopped, and the place in natural order is sought from
// both ends. The names and places are those a walk over every interface
// gives: Dup, Dup 2 ... Dup 1000, then "Name already exist"; a name given
// up is taken again.
TEST_F(ObjectTest, InterfacesAreNamedAndPlacedInLinearTime) {
  Start(RUNTIME_MODE_EDITOR, 256u << 20);
  const int pages = 3000;
  std::string text;
  for (int i = 1; i <= pages; i++) text += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page " + std::to_string(i) + "\"/>";
  auto apply = [&](const std::string& t) {
    dstring s(int(t.size()) + 16);
    s.set(t.c_str());
    return Window_LoadXmlText(host_, &s, nullptr, nullptr, nullptr, 0, 0, 0) == 1;
  };
  InterfaceNames& names = runtime_->interfaceNames;
  ASSERT_TRUE(apply(text));
  EXPECT_EQ(pages, Runtime_InterfaceCount(host_));
  EXPECT_LE(names.checks, 2 * pages);
  EXPECT_LE(names.orderCompares, 3 * pages);
  std::vector<std::string> expected;
  for (int i = 1; i <= pages; i++) expected.push_back("Page " + std::to_string(i));
  EXPECT_EQ(expected, ChildNames(host_));

  runtime_->reset();
  const int copies = 1100;
  const int64_t checks = names.checks, compares = names.orderCompares;
  int made = 0;
  for (int i = 0; i < copies; i++) made += MakeInterface("Dup") != nullptr;
  EXPECT_EQ(1000, made);
  EXPECT_STREQ("Name already exist", LastErrorText());
  EXPECT_LE(names.checks - checks, 3 * copies);
  EXPECT_LE(names.orderCompares - compares, 3 * copies);
  expected = {"Dup"};
  for (int i = 2; i <= 1000; i++) expected.push_back("Dup " + std::to_string(i));
  EXPECT_EQ(expected, ChildNames(host_));

  Window_Destroy(Runtime_FindInterfaceByName(host_, "Dup 500", nullptr));
  Window_SetText(Runtime_FindInterfaceByName(host_, "Dup 77", nullptr), "Other");
  EXPECT_STREQ("Dup 77", MakeInterface("Dup")->text.c_str());
  EXPECT_STREQ("Dup 500", MakeInterface("Dup")->text.c_str());
  EXPECT_EQ(nullptr, MakeInterface("Dup"));
  EXPECT_EQ(1001, Runtime_InterfaceCount(host_));
  std::vector<std::string> order = ChildNames(host_);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                             [](const std::string& a, const std::string& b) { return String_NaturalCompare(a.c_str(), b.c_str()) < 0; }));
}

// Copies of one object read in one text: Obj, Obj2 ... Obj1100, as many
// names as copies (a load goes on past the 1 001 candidates an object made
// alone tries), each candidate checked about once (a search resumes where
// the last one from the same name stopped); a name that a deletion in the
// text gives up is taken again.
TEST_F(ObjectTest, CopiesOfOneObjectAreNamedInLinearTime) {
  Start(RUNTIME_MODE_EDITOR, 256u << 20);
  WINDOW* page = MakeInterface("Page");
  ASSERT_NE(nullptr, page);
  const int copies = 1100;
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\">";
  for (int i = 0; i < copies; i++) text += "<COPY><WINDOW class=\"TESTOBJ\" text=\"Obj\"/></COPY>";
  text += "<DELETE><WINDOW text=\"Obj500\"/></DELETE><COPY><WINDOW class=\"TESTOBJ\" text=\"Obj\"/></COPY></WINDOW>";
  dstring t(int(text.size()) + 16);
  t.set(text.c_str());
  const int64_t checks = Runtime_NameChecks();
  ASSERT_EQ(1, Window_LoadXmlText(host_, &t, nullptr, nullptr, nullptr, 0, 0, 0));
  EXPECT_LE(Runtime_NameChecks() - checks, 3 * copies);
  std::vector<std::string> expected = {"Obj"};
  for (int i = 2; i <= copies; i++) {
    if (i != 500) expected.push_back("Obj" + std::to_string(i));
  }
  expected.push_back("Obj500");
  EXPECT_EQ(expected, ChildNames(page));
}

// Two pages of one text holding the same 2 000 names, applied whole and in
// parts of 50 start tags (as a device text is): the second page's objects
// go on from the first page's (Obj2001 ... Obj4000), every one of them is
// made, and each candidate is checked about once for the whole text.
TEST_F(ObjectTest, TwoPagesOfTheSameNamesAreNamedInLinearTime) {
  const int names = 2000;
  std::string text;
  for (const char* page : {"A", "B"}) {
    text += "<WINDOW class=\"QUIBINTERFACE\" text=\"" + std::string(page) + "\">";
    for (int i = 1; i <= names; i++) text += "<WINDOW class=\"TESTOBJ\" text=\"Obj" + std::to_string(i) + "\"/>";
    text += "</WINDOW>";
  }
  dstring t(int(text.size()) + 16);
  t.set(text.c_str());
  Start(RUNTIME_MODE_EDITOR, 256u << 20);
  for (const bool inParts : {false, true}) {
    SCOPED_TRACE(inParts ? "in parts" : "whole");
    const int64_t checks = Runtime_NameChecks();
    if (inParts) {
      std::unique_ptr<WindowXmlLoad> load = Window_StartXmlLoad(host_, &t, nullptr, nullptr, 0, nullptr, nullptr);
      ASSERT_NE(nullptr, load);
      int32_t more = 1;
      while (more == 1) more = Window_ContinueXmlLoad(load.get(), 50);
      ASSERT_EQ(0, more);
    } else {
      ASSERT_EQ(1, Window_LoadXmlText(host_, &t, nullptr, nullptr, nullptr, 0, 0, 0));
    }
    EXPECT_LE(Runtime_NameChecks() - checks, 3 * 2 * names);
    std::vector<std::string> expected[2];
    for (int i = 1; i <= 2 * names; i++) expected[(i - 1) / names].push_back("Obj" + std::to_string(i));
    EXPECT_EQ(expected[0], ChildNames(Runtime_FindInterfaceByName(host_, "A", nullptr)));
    EXPECT_EQ(expected[1], ChildNames(Runtime_FindInterfaceByName(host_, "B", nullptr)));
    for (const char* page : {"A", "B"}) Window_Destroy(Runtime_FindInterfaceByName(host_, page, nullptr));
  }
}

TEST_F(ObjectTest, RenamingAnInterfaceKeepsItsNameForAnEmptyText) {
  Start();
  WINDOW* a = MakeInterface("A");
  MakeInterface("B");
  Window_SetText(a, "   ");
  EXPECT_STREQ("A", a->text.c_str());
  Window_SetText(a, "B");
  EXPECT_STREQ("B 2", a->text.c_str());
  EXPECT_EQ((std::vector<std::string>{"B", "B 2"}), ChildNames(host_));
}

// ---------------------------------------------------------------------------
// Attributes.

Parser_Value F(float f) { return Parser_MakeFloat(f); }
Parser_Value I(int32_t i) { return Parser_MakeInt(i); }

TEST_F(ObjectTest, AttributesAreOrderedByNameAndIntegersAreCutAndClamped) {
  Start();
  TestObject* o = Make("O");
  ATTRIBUTE_LIST* list = OBJECT::attributeList(o);
  ASSERT_NE(nullptr, list);
  std::vector<std::string> names;
  for (ATTRIBUTE* a = list->first; a; a = a->next) names.push_back(a->name());
  EXPECT_EQ((std::vector<std::string>{"ints", "label", "level", "name", "rect", "transparent"}), names);

  Parser_Value in[6] = {I(5), F(250.0f), I(-3), F(std::nanf("")), I(7), I(8)};
  int32_t count = 6;
  EXPECT_EQ(1, OBJECT::setAttributeValues(o, "ints", in, &count));
  EXPECT_EQ(4, count);
  EXPECT_EQ(5, o->ints[0]);
  EXPECT_EQ(100, o->ints[1]);
  EXPECT_EQ(0, o->ints[2]);
  EXPECT_EQ(0, o->ints[3]);  // NaN gives 0

  Parser_Value out[8];
  for (Parser_Value& v : out) v.init();
  count = 8;
  EXPECT_EQ(1, OBJECT::getAttributeValues(o, "ints", out, &count));
  EXPECT_EQ(4, count);
  EXPECT_EQ(100, out[1].toInt());

  Parser_Value big = F(std::numeric_limits<float>::infinity());
  count = 1;
  EXPECT_EQ(1, OBJECT::setAttributeValues(o, "level", &big, &count));
  EXPECT_EQ(1.0f, o->level);
  Parser_ReleaseValues(out, 8);
}

TEST_F(ObjectTest, AttributeCallsWithoutValuesCountOrNameChangeNothing) {
  Start();
  TestObject* o = Make("O");
  Parser_Value v = I(1);
  int32_t zero = 0, one = 1;
  struct Case {
    const char* name;
    const Parser_Value* values;
    int32_t* count;
  } cases[] = {{"ints", &v, nullptr}, {"ints", &v, &zero}, {"ints", nullptr, &one}, {"nothing", &v, &one}};
  for (const Case& c : cases) {
    EXPECT_EQ(0, OBJECT::setAttributeValues(o, c.name, c.values, c.count)) << c.name;
  }
  EXPECT_EQ(0, o->ints[0]);
  // A text attribute refuses a number.
  one = 1;
  EXPECT_EQ(0, OBJECT::setAttributeValues(o, "label", &v, &one));
  // The host window is no object: no attribute list.
  EXPECT_EQ(0, OBJECT::setAttributeValues(host_, "ints", &v, &one));
}

TEST_F(ObjectTest, TextAttributesAreCutToTheirField) {
  Start();
  TestObject* o = Make("O");
  Parser_Value text;
  text.init();
  std::string longText(5000, 'q');
  text.setText(longText.c_str());
  int32_t count = 1;
  EXPECT_EQ(1, OBJECT::setAttributeValues(o, "label", &text, &count));
  EXPECT_EQ(15, o->label.length);
  EXPECT_EQ(std::string(15, 'q'), o->label.c_str());
  Parser_Value out;
  out.init();
  count = 1;
  EXPECT_EQ(1, OBJECT::getAttributeValues(o, "label", &out, &count));
  EXPECT_STREQ(o->label.c_str(), out.str()->c_str());
  text.release();
  out.release();
}

TEST_F(ObjectTest, RectNeedsFourValuesAndSaturatesItsIntegers) {
  Start();
  TestObject* o = Make("O");
  Parser_Value out[4];
  for (Parser_Value& v : out) v.init();
  int32_t count = 3;
  EXPECT_EQ(0, OBJECT::getAttributeValues(o, "rect", out, &count));
  Parser_Value three[3] = {I(1), I(2), I(3)};
  count = 3;
  EXPECT_EQ(0, OBJECT::setAttributeValues(o, "rect", three, &count));
  Parser_Value four[4] = {F(5.9f), F(-6.5f), F(1e20f), F(std::nanf(""))};
  count = 4;
  EXPECT_EQ(1, OBJECT::setAttributeValues(o, "rect", four, &count));
  EXPECT_EQ(5, o->layout.x);
  EXPECT_EQ(-6, o->layout.y);
  EXPECT_EQ(INT32_MAX, o->layout.width);
  EXPECT_EQ(0, o->layout.height);
  count = 4;
  EXPECT_EQ(1, OBJECT::getAttributeValues(o, "rect", out, &count));
  EXPECT_EQ(4, count);
  EXPECT_EQ(5, out[0].toInt());
  count = 1;
  EXPECT_EQ(1, OBJECT::getAttributeValues(o, "name", out, &count));
  EXPECT_STREQ("O", out[0].str()->c_str());
  EXPECT_EQ(0, OBJECT::setAttributeValues(o, "name", out, &count));
  Parser_ReleaseValues(out, 4);
}

TEST_F(ObjectTest, FindTopObjectFindsTheOutermostGroupContainer) {
  Start();
  WINDOW* page = MakeInterface("P");
  TestObject* outer = Make("Outer", page, true);
  TestObject* inner = Make("Inner", outer, true);
  TestObject* leaf = Make("Leaf", inner);
  EXPECT_EQ(nullptr, Runtime_FindTopObject(leaf));
  inner->objectFlags |= OBJECT_GROUP;
  EXPECT_EQ(inner, Runtime_FindTopObject(leaf));
  outer->objectFlags |= OBJECT_GROUP;
  EXPECT_EQ(outer, Runtime_FindTopObject(leaf));
}

TEST_F(ObjectTest, TheScriptServicesReachObjectsAttributesAndInterfaces) {
  Start();
  WINDOW* page = MakeInterface("Page");
  TestObject* o = Make("O", page);
  Parser_Services* services = runtime_->machine.services;
  ASSERT_EQ(&runtime_->services, services);
  EXPECT_EQ(runtime_->rootObject, services->rootObject());
  EXPECT_EQ(&o->scope, services->objectScope(o));
  EXPECT_EQ(nullptr, services->objectScope(reinterpret_cast<OBJECT*>(page)));
  const char* names[8] = {};
  EXPECT_EQ(6, services->attributeNames(o, names, 8));
  EXPECT_STREQ("transparent", names[5]);
  EXPECT_EQ(2, services->attributeNames(o, names, 2));
  Parser_Value v = Parser_MakeFloat(0.25f);
  services->setAttributeValues(o, "level", &v, 1);
  EXPECT_FLOAT_EQ(0.25f, o->level);
  int32_t count = 1;
  Parser_Value out;
  out.init();
  EXPECT_EQ(1, services->getAttributeValues(o, "level", &out, &count));
  EXPECT_FLOAT_EQ(0.25f, out.toFloat());
  EXPECT_EQ(1, services->interfaceCount());
  EXPECT_EQ(reinterpret_cast<OBJECT*>(page), services->findInterfaceByIndex(0));
  EXPECT_EQ(reinterpret_cast<OBJECT*>(page), services->findInterfaceByName("Page", nullptr));
  EXPECT_EQ(nullptr, services->findInterfaceByName("Page", reinterpret_cast<OBJECT*>(page)));
  runtime_->scriptTimeStamp = (int64_t(3) << 32) | 7;
  uint32_t low = 0, high = 0;
  services->timeStamp(&low, &high);
  EXPECT_EQ(7u, low);
  EXPECT_EQ(3u, high);
  // Scripts reach objects by path through their scopes.
  SCRIPT* s = OBJECT::newScript(runtime_->rootObject, "probe");
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(1, SCRIPT::setText(s, "O.x = 0.5;"));
  SCRIPT::run(s, nullptr, nullptr, 0);
  EXPECT_FLOAT_EQ(0.5f, o->x.scriptFloats()[0]);
  // In editor mode the compiler's tokens are kept for colouring.
  EXPECT_GT(s->tokens.count, 0);
  EXPECT_EQ(s->tokens.count, s->tokens.capacity) << "one word a token, in a block sized to them";
}

TEST_F(ObjectTest, TheObjectPassAllocatesNothingOnceRunning) {
  Start();
  WINDOW* page = MakeInterface("Page");
  for (const char* name : {"A", "B", "C"}) {
    TestObject* o = Make(name, page);
    RuntimeExpression* v = OBJECT::newVariable(o, "v", 4, 0x201, 0);
    ASSERT_EQ(1, RuntimeExpression::setExpression(v, "{x * 2, time, 3, 4}"));
    SCRIPT* s = OBJECT::newScript(o, "each");
    SCRIPT::setTrigger(s, SCRIPT_ON_FRAME, nullptr);
    ASSERT_EQ(1, SCRIPT::setText(s, "x = v[0] * 0.5 + 0.1; v[2] = v[2] + 1;"));
  }
  runtime_->tick();
  MemStats before;
  Mem_GetStats(&before);
  for (int i = 0; i < 100; i++) runtime_->tick();
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(before.blocks, after.blocks);
  EXPECT_EQ(before.bytes, after.bytes);
}

}  // namespace
