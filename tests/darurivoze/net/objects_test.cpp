// The type handlers on a live runtime: names, creation texts, locked
// containers, the send flag, menus, pages, automatic mapping and its undo
// step, deletions with aliases, and record kinds.
#include <gtest/gtest.h>

#include <memory>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_testing.h"
#include "script/symbol.h"
#include "window/xml_window.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

using namespace edtest;

namespace {

class ObjectsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    runtime_ = std::make_unique<ControllerRuntime>();
    runtime_->registerWidgetClasses = Widgets_RegisterClasses;
    ASSERT_EQ(1, runtime_->init(doc.root, 800, 600, 64u << 20));
    Editor_RegisterWidgetKinds(doc);
    Editor_installObjects();
    Editor_ObjectServices() = EditorObjectServices();
  }
  void TearDown() override {
    Editor_ObjectServices() = EditorObjectServices();
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Editor_UnregisterWidgetKinds(doc);
    Window_DestroyChildren(doc.root);
    runtime_->shutdown();
    runtime_.reset();
    EditorTest::TearDown();
  }
  WINDOW* Page() {
    if (!page_) {
      Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
      page_ = Runtime_FindInterfaceByIndex(doc.root, 0);
    }
    return page_;
  }
  WINDOW* Make(const char* cls, const char* name, int32_t x = 10, int32_t y = 10) {
    WINDOW* page = Page();
    dstring path;
    const int32_t depth = Window_WriteXmlPath(page, &path, doc.root);
    dstring end;
    Window_WriteXmlPathEnd(&end, depth);
    Action("Create", Str(path) + "<COPY>\n<WINDOW class=\"" + cls + "\" text=\"" + name + "\" x=\"" +
                         std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"60\" height=\"60\"/>\n" +
                         "</COPY>\n" + Str(end));
    for (WINDOW* c = page->first; c; c = c->next) {
      if (std::string(c->text.c_str()) == name) return c;
    }
    return nullptr;
  }
  OrvexObject* Kind(const char* cls) { return static_cast<OrvexObject*>(doc.objects.find(cls)); }
  // The scope path an alias of the object names.
  static std::string AliasPath(WINDOW* w) {
    dstring p;
    Parser_ScopePath(&Object_From(w)->scope, nullptr, &p, '.', 0);
    return Str(p);
  }
  std::string LastLabel() { return doc.history.undoTop() ? Str(doc.history.undoTop()->label) : std::string(); }

  std::unique_ptr<ControllerRuntime> runtime_;
  WINDOW* page_ = nullptr;
};

TEST_F(ObjectsTest, WidgetKindsInOrderWithTheirDefaults) {
  ASSERT_EQ(23, Editor_WidgetKindCount());
  EXPECT_STREQ("Breakpoint", Editor_WidgetKind(0)->className.c_str());
  EXPECT_STREQ("Gesture", Editor_WidgetKind(22)->className.c_str());
  EXPECT_EQ(1, Editor_WidgetKind(22)->hidden);
  EXPECT_EQ(nullptr, Editor_WidgetKind(22)->category);
  EXPECT_STREQ("Menu", Kind("OrvexMenu")->displayName.c_str());
  EXPECT_STREQ("MultiBall", Kind("Multiball")->displayName.c_str());
  EXPECT_EQ(770, Kind("SurfaceLCD")->defaultWidth);
  EXPECT_EQ(120, Kind("Fader")->defaultHeight);
  EXPECT_STREQ("StepSwitch", Kind("StepNote")->panels);
  int32_t n = 0;
  for (EditorObject* t = doc.objects.first; t; t = t->next) ++n;
  EXPECT_GE(n, 23);
}

TEST_F(ObjectsTest, ValidateNameTable) {
  WINDOW* f = Make("Fader", "f1");
  ASSERT_NE(nullptr, f);
  EditorItem* item = Editor_ItemOf(f);
  ASSERT_NE(nullptr, item);
  OBJECT* object = Object_From(f);
  ASSERT_NE(nullptr, object);
  ASSERT_NE(nullptr, object->variables.first);
  const std::string taken = object->variables.first->name.c_str();
  struct Case {
    std::string name;
    int32_t ok;
  };
  const Case cases[] = {{"Fader1", 1},           {" Fader1 ", 1},     {"2nd", 0},   {"", 0},
                        {std::string(67, 'a'), 0}, {std::string(66, 'a'), 1}, {taken, 0}, {"a b", 0}};
  for (const Case& k : cases) EXPECT_EQ(k.ok, Kind("Fader")->validateName(item, k.name.c_str())) << k.name;
  EXPECT_EQ(0, Kind("Fader")->validateName(nullptr, "x"));
}

TEST_F(ObjectsTest, CreationTexts) {
  dstring out;
  // No interface yet: the object comes inside a new one named "Default".
  ASSERT_EQ(1, Kind("Fader")->writeCreation("Fader", doc.root, &out, 0, 30, 40));
  EXPECT_EQ(
      "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Default\">\n"
      "<WINDOW class=\"Fader\" text=\"Fader\" x=\"30\" y=\"40\" width=\"60\" height=\"120\" group=\"0\"/>\n"
      "</WINDOW>\n</COPY>\n",
      Str(out));
  Action("Create Object", Str(out));
  ASSERT_NE(nullptr, Runtime_FindInterfaceByName(doc.root, "Default", nullptr));
  out.clear();
  ASSERT_EQ(1, Kind("Knob")->writeCreation(" 2nd knob ", doc.root, &out, 0, 1, 2));
  EXPECT_NE(std::string::npos, Str(out).find("text=\"_2ndknob\""));
  EXPECT_EQ(0u, Str(out).find("<WINDOW class=\"QUIBINTERFACE\""));  // the path to the interface
}

TEST_F(ObjectsTest, CreationInALockedContainerIsRefused) {
  WINDOW* box = Make("Fader", "box");
  Window_SetContainer(box, 1);
  Object_From(box)->objectFlags |= OBJECT_GROUP;
  QueueBox(MB_OK);
  dstring out;
  EXPECT_EQ(0, Kind("Knob")->writeCreation("k", box, &out, 0, 0, 0));
  EXPECT_EQ(0, out.length);
  ASSERT_EQ(1u, BoxesSeen().size());
  EXPECT_EQ("Locked Container", BoxesSeen()[0].title);
  EXPECT_EQ("Unlock the container before adding objects.", BoxesSeen()[0].text);
}

TEST_F(ObjectsTest, SendFlagWritesTheWholeWord) {
  WINDOW* f = Make("Fader", "f1");
  Object_From(f)->objectFlags = 129;
  dstring d, u;
  Kind("Fader")->setSend(Editor_ItemOf(f), 0, &d, &u);
  EXPECT_NE(std::string::npos, Str(d).find("send=\"128\""));
  EXPECT_NE(std::string::npos, Str(u).find("send=\"129\""));
  EXPECT_EQ(0u, Str(d).find("<WINDOW class=\"QUIBINTERFACE\""));
}

TEST_F(ObjectsTest, MenusFollowTheSelectionAndTheKind) {
  WINDOW* main = Window_Create("FRAME", "main", WindowLayout_Of(0, 0, 400, 300), nullptr, 0, WindowCreatedCallback());
  doc.mainWindow = main;
  WINDOW* a = Make("Fader", "a");
  WINDOW* b = Make("Knob", "b", 100, 10);
  Editor_selectItem(a, 1);
  Kind("Fader")->showContextMenu(Editor_ItemOf(a), nullptr);
  EXPECT_EQ(EDITOR_MENU_WIDGET, Editor_LastMenu());
  Editor_toggleSelection(b, 1);
  Kind("Fader")->showContextMenu(Editor_ItemOf(a), nullptr);
  EXPECT_EQ(EDITOR_MENU_MULTI, Editor_LastMenu());
  Window_SetGroup(a, 3);
  Window_SetGroup(b, 3);
  Kind("Fader")->showContextMenu(Editor_ItemOf(a), nullptr);
  EXPECT_EQ(EDITOR_MENU_GROUP, Editor_LastMenu());
  Window_SetTabBar(a, 1);
  Kind("Container")->showContextMenu(Editor_ItemOf(a), nullptr);
  EXPECT_EQ(EDITOR_MENU_TABBED, Editor_LastMenu());
  Window_SetTabBar(a, 0);
  Kind("Container")->showContextMenu(Editor_ItemOf(a), nullptr);
  EXPECT_EQ(EDITOR_MENU_CONTAINER, Editor_LastMenu());
  // The tables end as the menus should.
  auto last = [](EditorMenu m) {
    const MenuEntry* e = Editor_Menu(m);
    while (e[1].text) ++e;
    return std::string(e->text);
  };
  EXPECT_EQ("Untab", last(EDITOR_MENU_TABBED));
  EXPECT_EQ("Make tabbed", last(EDITOR_MENU_CONTAINER));
  EXPECT_EQ("Rename", last(EDITOR_MENU_VARIABLE));
  EXPECT_EQ("Export", last(EDITOR_MENU_INTERFACE));
  doc.mainWindow = nullptr;
  Window_Destroy(main);
}

TEST_F(ObjectsTest, PagesComeFromThePanelSets) {
  static std::vector<std::string> asked;
  asked.clear();
  Editor_ObjectServices().fillPanel = [](void*, const char* kind, int32_t behavior, WINDOW*, EditorItem*,
                                         int32_t) -> int32_t {
    asked.push_back(std::string(kind) + (behavior ? "/B" : "/P"));
    return 1;
  };
  WINDOW* f = Make("Fader", "f");
  EditorItem* item = Editor_ItemOf(f);
  EXPECT_EQ(1, Kind("StepNote")->fillPage(nullptr, item, "Behavior", 1));
  EXPECT_EQ(1, Kind("Gesture")->fillPage(nullptr, item, "Properties", 0));
  EXPECT_EQ(1, Kind("Container")->fillPage(nullptr, item, "Behavior", 1));
  EXPECT_EQ(1, Kind("OrvexMenu")->fillPage(nullptr, item, "Behavior", 1));
  EXPECT_EQ(0, Editor_OrvexObject()->fillPage(nullptr, item, "Behavior", 1));
  EXPECT_EQ((std::vector<std::string>{"StepSwitch/B", "Gesture/P"}), asked);
}

// Automatic mapping stand-ins: controllers from 2 on, a range per value.
int32_t g_next = 2;
int32_t FreeRange(void*, RuntimeExpression* v, const uint8_t* taken, int32_t* status, int32_t* channel, int32_t* first,
                  int32_t* last) {
  *status = 0xB0;
  *channel = 0;
  while (taken[size_t((0xB0 - 0x80) * 128 + g_next)]) ++g_next;
  *first = g_next;
  *last = g_next + std::max(1, v->count()) - 1;
  return 1;
}
void WriteMidi(void*, RuntimeExpression* v, int32_t, int32_t, int32_t, int32_t first, int32_t last, string* doText,
               string* undoText) {
  WINDOW* w = static_cast<WINDOW*>(v->ownerObject);
  dstring path;
  const int32_t depth = Window_WriteXmlPath(w, &path, Editor_Document().root);
  dstring end;
  Window_WriteXmlPathEnd(&end, depth);
  (void)first;
  (void)last;
  (void)Editor_writeElement(w, doText, w->rect, WXML_X);
  (void)Editor_writeElement(w, undoText, w->rect, WXML_X);
}

TEST_F(ObjectsTest, AutoMapMergesOnlyWithItsOwnCreation) {
  EditorObjectServices& s = Editor_ObjectServices();
  s.automapPreference = [](void*, int32_t w[3]) {
    w[0] = 1;
    w[1] = 0;
    w[2] = 0xB0;
  };
  s.findFreeMidiRange = FreeRange;
  s.setExpressionMidi = WriteMidi;
  g_next = 2;
  WINDOW* page = Page();
  doc.history.clear(0);
  // A creation that was recorded: one step.
  dstring out;
  ASSERT_EQ(1, Kind("Fader")->writeCreation("f", page, &out, 0, 5, 5));
  Editor_beginCreation();
  doc.doAction("Create Object", &out, nullptr);
  Editor_endCreation();
  WINDOW* created = doc.lastCreatedObject();
  ASSERT_NE(nullptr, created);
  Kind("Fader")->autoMap(Editor_ItemOf(created));
  EXPECT_EQ(1, doc.history.undoList.count);
  EXPECT_EQ("Create Object", LastLabel());
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(nullptr, page->first);
  // No creation recorded (refused): the mapping stays a step of its own and
  // an older action is never swallowed.
  WINDOW* f = Make("Fader", "g");
  const int32_t before = doc.history.undoList.count;
  Editor_beginCreation();
  Editor_endCreation();
  Kind("Fader")->autoMap(Editor_ItemOf(f));
  EXPECT_EQ(before + 1, doc.history.undoList.count);
  EXPECT_EQ("AutoMap Object", LastLabel());
  // Disabled: nothing.
  s.automapPreference = [](void*, int32_t w[3]) { w[0] = 0; };
  Kind("Fader")->autoMap(Editor_ItemOf(f));
  EXPECT_EQ(before + 1, doc.history.undoList.count);
}

TEST_F(ObjectsTest, DeletingAnObjectWithAliasesAsksFirst) {
  WINDOW* f = Make("Fader", "f1");
  WINDOW* page = Page();
  dstring path;
  const int32_t depth = Window_WriteXmlPath(page, &path, doc.root);
  dstring end;
  Window_WriteXmlPathEnd(&end, depth);
  for (const char* name : {"a1", "a2"}) {
    Action("Create", Str(path) + "<COPY>\n<WINDOW class=\"ALIAS\" text=\"" + name +
                         "\" x=\"200\" y=\"0\" width=\"60\" height=\"60\" path=\"" + AliasPath(f) + "\"/>\n</COPY>\n" + Str(end));
  }
  ASSERT_EQ(2, Editor_AliasCount(f)) << "both aliases name the fader";
  static AliasObject aliasType;
  aliasType.className.set("ALIAS");
  doc.objects.append(&aliasType);
  for (WINDOW* c = page->first; c; c = c->next) Editor_xmlCommandHook(c, nullptr, 0);
  Editor_selectItem(f, 1);
  dstring d, u;
  QueueBox(MB_CANCEL);
  EXPECT_EQ(0, Editor_deleteSelection(&d, &u));
  EXPECT_EQ(0, d.length);
  QueueBox(MB_OK);
  ASSERT_EQ(1, Editor_deleteSelection(&d, &u));
  const std::string text = Str(d);
  EXPECT_LT(text.find("text=\"a1\""), text.find("text=\"f1\""));
  EXPECT_LT(text.find("text=\"a2\""), text.find("text=\"f1\""));
  // A selected alias is written once, by itself.
  WINDOW* a1 = Window_FindChild(page, cstring<8>("ALIAS"), cstring<8>("a1"), 0);
  ASSERT_NE(nullptr, a1);
  Editor_toggleSelection(a1, 1);
  d.clear();
  u.clear();
  QueueBox(MB_OK);
  ASSERT_EQ(1, Editor_deleteSelection(&d, &u));
  const std::string twice = Str(d);
  EXPECT_EQ(twice.find("text=\"a1\""), twice.rfind("text=\"a1\""));
  doc.clearSelection();
  Editor_DestroyItemsBelow(doc.root, false);
  doc.objects.remove(&aliasType);
}

TEST_F(ObjectsTest, TheSelectionChangedBehindTheAliasBox) {
  WINDOW* f = Make("Fader", "f1");
  WINDOW* k = Make("Knob", "k1", 100, 10);
  WINDOW* page = Page();
  dstring path;
  const int32_t depth = Window_WriteXmlPath(page, &path, doc.root);
  dstring end;
  Window_WriteXmlPathEnd(&end, depth);
  Action("Create", Str(path) + "<COPY>\n<WINDOW class=\"ALIAS\" text=\"a1\" x=\"200\" y=\"0\" width=\"60\" " +
                       "height=\"60\" path=\"" + AliasPath(f) + "\"/>\n</COPY>\n" + Str(end));
  ASSERT_EQ(1, Editor_AliasCount(f)) << "the alias names the fader";
  Editor_selectItem(f, 1);
  Editor_toggleSelection(k, 1);
  // While the box is up, the knob is deleted (a received project would).
  static WINDOW* victim = nullptr;
  static uint64_t victimSerial = 0;
  victim = k;
  victimSerial = Window_GetSerial(k);
  Window_SetFrameHook(
      [](WINDOW*, void*) -> int32_t {
        if (victim && Window_IsAlive(victim, victimSerial)) {
          Editor_DestroyItemsBelow(victim, true);
          Window_Destroy(victim);
        }
        victim = nullptr;
        return 1;
      },
      nullptr);
  QueueBox(MB_OK);
  dstring d, u;
  EXPECT_EQ(1, Editor_deleteSelection(&d, &u));
  Window_SetFrameHook(nullptr, nullptr);
  EXPECT_EQ(std::string::npos, Str(d).find("k1"));
  EXPECT_NE(std::string::npos, Str(d).find("f1"));
}

TEST_F(ObjectsTest, RecordKinds) {
  WINDOW* f = Make("Fader", "f1");
  OBJECT* object = Object_From(f);
  RuntimeExpression* user = OBJECT::newVariable(object, "mine", 1, VARIABLE_FLAG_USER, 0);
  ASSERT_NE(nullptr, user);
  EditorRecord userItem;
  userItem.record = user;
  dstring d, u;
  Editor_VariableObject()->writeDelete(&userItem, &d, &u);
  EXPECT_NE(std::string::npos, Str(d).find("<DELETE>\n"));
  EXPECT_NE(std::string::npos, Str(d).find("name=\"mine\""));
  EXPECT_EQ(0u, Str(d).find("<WINDOW class=\"QUIBINTERFACE\""));
  // An output variable of the widget is never deleted.
  EditorRecord outputItem;
  outputItem.record = object->variables.first;
  ASSERT_TRUE(object->variables.first->flags & VARIABLE_FLAG_OUTPUT);
  dstring d2, u2;
  Editor_VariableObject()->writeDelete(&outputItem, &d2, &u2);
  EXPECT_EQ(0, d2.length);
  // A resource name is escaped.
  ResourceEntry entry;
  entry.name.set("a\"b\\c");
  EditorRecord resourceItem;
  resourceItem.record = &entry;
  dstring d3, u3;
  Editor_ResourceObject()->writeDelete(&resourceItem, &d3, &u3);
  EXPECT_EQ("<DELETE><RESOURCE name=\"a\\\"b\\\\c\"/></DELETE>", Str(d3));
  // None: nothing.
  EditorRecord none;
  dstring d4, u4;
  Editor_ResourceObject()->writeDelete(&none, &d4, &u4);
  Editor_ParserHelpObject()->writeDelete(&none, &d4, &u4);
  EXPECT_EQ(0, d4.length);
}

}  // namespace

namespace {

class CanvasObjectsTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    Editor_installCanvas();
    Window_Move(treeHost_, 1000, 700, 1);
  }
};

TEST_F(CanvasObjectsTest, AClickInsideALockedContainerPicksTheContainer) {
  WINDOW* box = Make("Fader", "box", 100, 100);
  ASSERT_NE(nullptr, box);
  Window_Resize(box, 200, 200, 0);
  Window_SetContainer(box, 1);
  WINDOW* inner = Window_Create("Knob", "inner", WindowLayout_Of(50, 50, 64, 64), box, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, inner);
  Editor_xmlCommandHook(inner, nullptr, 0);
  ASSERT_NE(nullptr, Editor_ItemOf(inner));
  Rect r;
  Window_GetScreenRect(inner, &r);
  const int32_t x = r.x + 30, y = r.y + 30;
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  Window_DispatchInput(MSG_LBUTTONUP, x, y);
  ASSERT_EQ(1, doc.selection.count);
  EXPECT_EQ(inner, doc.selection.items[0]->window);
  Object_From(box)->objectFlags |= OBJECT_GROUP;  // locked
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  Window_DispatchInput(MSG_LBUTTONUP, x, y);
  ASSERT_EQ(1, doc.selection.count);
  EXPECT_EQ(box, doc.selection.items[0]->window);
  // Nothing is dropped into it.
  EditorDragData data;
  data.type = EDITOR_DRAG_OBJECT;
  data.object = Kind("Knob");
  EXPECT_EQ(0, Window_SendMessage(box, MSG_DRAG_ENTER, reinterpret_cast<intptr_t>(&data), 10, 10));
  QueueBox(MB_OK);
  const int32_t before = doc.history.undoList.count;
  Window_SendMessage(box, MSG_DRAG_DROP, reinterpret_cast<intptr_t>(&data), 10, 10);
  EXPECT_EQ(before, doc.history.undoList.count);
  ASSERT_FALSE(BoxesSeen().empty());
  EXPECT_EQ("Locked Container", BoxesSeen().back().title);
}

TEST_F(CanvasObjectsTest, ADroppedFaderOnAnEmptyDocumentCreatesTheDefaultInterface) {
  doc.createItem(doc.root, nullptr, nullptr, EDITOR_KIND_CONTAINER);
  EditorDragData data;
  data.type = EDITOR_DRAG_OBJECT;
  data.object = Kind("Fader");
  EXPECT_EQ(1, Window_SendMessage(doc.root, MSG_DRAG_ENTER, reinterpret_cast<intptr_t>(&data), 70, 80));
  Window_SendMessage(doc.root, MSG_DRAG_DROP, reinterpret_cast<intptr_t>(&data), 70, 80);
  WINDOW* page = Runtime_FindInterfaceByName(doc.root, "Default", nullptr);
  ASSERT_NE(nullptr, page);
  ASSERT_NE(nullptr, page->first);
  WINDOW* fader = page->first;
  EXPECT_EQ(70, fader->rect.x);
  EXPECT_EQ(80, fader->rect.y);
  EXPECT_EQ("Create Object", LastLabel());
  // The default size is asked for (the fader keeps its own minimum).
  EXPECT_NE(std::string::npos, Str(doc.history.undoTop()->doText).find("x=\"70\" y=\"80\" width=\"60\" height=\"120\""));
  ASSERT_EQ(1, doc.selection.count);
  EXPECT_EQ(fader, doc.selection.items[0]->window);
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(nullptr, Runtime_FindInterfaceByName(doc.root, "Default", nullptr));
  Editor_DestroyItem(Editor_ItemOf(doc.root));
}

}  // namespace

namespace {

TEST_F(ObjectsTest, ABindingWritesTheValuesItsTargetHasNow) {
  WINDOW* f = Make("Fader", "f1");
  ASSERT_NE(nullptr, f);
  WINDOW* panel = Window_Create("FRAME", "Properties", WindowLayout_Of(0, 0, 200, 200), nullptr, 0,
                                WindowCreatedCallback());
  WINDOW* page = Window_Create("FRAME", "", WindowLayout_Of(0, 0, 200, 200), panel, 0, WindowCreatedCallback());
  Window_SetProc(page, Editor_propertyEditorProc, 0);
  WINDOW* field = Window_Create("TEXTFIELD", "", WindowLayout_Of(0, 0, 100, 20), page, 11, WindowCreatedCallback());
  const int32_t stale = 3;
  Inspector_bindInteger(field, "precision", &stale, 0, 9, f, 0, 1);
  // The attribute changed since the page was filled (a script, Undo).
  Parser_Value v;
  v.init();
  v.setInt(7);
  int32_t count = 1;
  ASSERT_EQ(1, OBJECT::setAttributeValues(f, "precision", &v, &count));
  Window_SendMessage(page, MSG_CHANGE_END, 11, reinterpret_cast<intptr_t>("12"), 2);
  ASSERT_EQ("Edit Property", LastLabel());
  EXPECT_NE(std::string::npos, Str(doc.history.undoTop()->doText).find("precision=\"9\""));
  EXPECT_NE(std::string::npos, Str(doc.history.undoTop()->undoText).find("precision=\"7\""));
  Window_Destroy(panel);
}

}  // namespace
