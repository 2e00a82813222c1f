// The project tree, the errors list and the runtime's hooks: item texts
// and icons, the dock titles, the current interface after a removal, the
// unique-name search, removal hooks that create nothing, and a model-based
// random run of element edits by actions and device texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "commands_helper.h"
#include "controls/controls_testing.h"
#include "controls/dock.h"
#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_testing.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_commands.h"
#include "darurivoze/orvexplugin/plugin_hooks.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "graphics/resources.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"
#include "bridge/midi_tables.h"
#include "script/code.h"

using namespace cmdtest;

namespace {

std::string ItemText(TREEITEM* item) {
  dstring t;
  TreeItem_GetText(item, &t);
  return Text(t);
}

bool HasIcon(TREEITEM* item, const char* name) {
  std::string full = std::string(std::strchr(name, '/') ? "" : "orvexplugin/") + name;
  Resource* r = Resources_Get(full.c_str());
  const bool same = r && r->bitmap() && item && item->iconResources[0] && item->iconResources[0]->bitmap() == r->bitmap();
  if (r) Resources_Release(r);
  return same;
}

std::string DockTitle(WINDOW* window) {
  DOCKNODE* leaf = Dock_GetLeaf(window);
  return leaf ? std::string(leaf->title) : std::string("<none>");
}

RuntimeExpression* FindVariable(OBJECT* object, const char* name) {
  for (RuntimeExpression* v = object ? object->variables.first : nullptr; v; v = v->next) {
    if (std::string(v->name.c_str()) == name) return v;
  }
  return nullptr;
}

class ProjectTreeTest : public PluginFixture {
 protected:
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();

  void SetVariable(WINDOW* owner, const std::string& nameAndExpression) {
    Action("Expression", PathTo(owner) + "<VARIABLE name=\"" + nameAndExpression + "\"/>\n" + PathEnd(owner));
  }
};

TEST_F(ProjectTreeTest, BranchesAndRanks) {
  TREEITEM* project = OrvexPlugin_projectItem();
  ASSERT_NE(nullptr, project);
  EXPECT_EQ("Project", ItemText(project));
  EXPECT_EQ(reinterpret_cast<intptr_t>(OrvexPlugin_projectRoot()), TreeItem_GetData(project));
  EXPECT_EQ(runtime.rootObject, OrvexPlugin_projectRoot()->window);
  ASSERT_NE(nullptr, OrvexPlugin_resourcesItem());
  EXPECT_EQ(project, TreeItem_GetParentOrNull(OrvexPlugin_resourcesItem()));
  TREEITEM* internal = OrvexPlugin_internalItem();
  ASSERT_NE(nullptr, internal);
  EXPECT_EQ(nullptr, TreeItem_GetParentOrNull(internal));
  // The script machine's functions by category ("Math" holds sqrt).
  TREEITEM* math = nullptr;
  for (TREEITEM* c = TreeItem_GetFirstChild(internal); c; c = TreeItem_GetNext(c)) {
    if (ItemText(c) == "Math") math = c;
  }
  ASSERT_NE(nullptr, math);
  bool sqrtFound = false;
  for (TREEITEM* c = TreeItem_GetFirstChild(math); c; c = TreeItem_GetNext(c)) {
    if (ItemText(c) == "sqrt") {
      sqrtFound = true;
      EXPECT_TRUE(HasIcon(c, "quib_internal"));
      EXPECT_EQ(reinterpret_cast<intptr_t>(static_cast<EditorObject*>(Editor_ParserHelpObject())), TreeItem_GetValue(c));
    }
  }
  EXPECT_TRUE(sqrtFound);

  struct Rank {
    const char* icon;
    int32_t rank;
  };
  const Rank ranks[] = {{"quib_param_send", 1}, {"quib_variable_bad", 3}, {"quib_function", 4}, {"quib_midi_bad", 5},
                        {"editor/container_open", 6}, {"editor/editor_object", 7}, {"quib_global_close", 8},
                        {"quib_internal_open", 9}, {"alias_object", 0}};
  for (const Rank& r : ranks) {
    std::string full = std::string(std::strchr(r.icon, '/') ? "" : "orvexplugin/") + r.icon;
    Resource* res = Resources_Get(full.c_str());
    ASSERT_NE(nullptr, res) << full;
    EXPECT_EQ(r.rank, OrvexPlugin_treeItemRank(res->bitmap())) << full;
    Resources_Release(res);
  }
  EXPECT_EQ(0, OrvexPlugin_treeItemRank(nullptr));
  EXPECT_GT(OrvexPlugin_treeCompare("b", "a", 0, 0, nullptr, nullptr), 0) << "same rank: natural order";
  EXPECT_GT(OrvexPlugin_treeCompare("item10", "item9", 0, 0, nullptr, nullptr), 0);
}

TEST_F(ProjectTreeTest, HostVariableTextIconErrorsAndDockTitles) {
  WINDOW* fader = Make("Fader", "Fader1");
  ASSERT_NE(nullptr, fader);
  SetVariable(fader, "gain=x*2");
  RuntimeExpression* gain = FindVariable(Object_From(fader), "gain");
  ASSERT_NE(nullptr, gain);
  TREEITEM* item = OrvexPlugin_elementItem(gain);
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(std::string("gain\x03=x*2"), ItemText(item));
  EXPECT_TRUE(HasIcon(item, (gain->flags & 1) ? "quib_variable_send" : "quib_variable"));
  EXPECT_EQ((gain->flags & 1) ? 1 : 0, TreeItem_IsChecked(item));
  EXPECT_EQ(Editor_ItemOf(fader)->treeItem, TreeItem_GetParentOrNull(item));
  EXPECT_EQ(OrvexPlugin_State().inspectedVariable, gain);
  EXPECT_EQ(0, plugin.errorCount);
  EXPECT_EQ("PROJECT", DockTitle(doc.treePanel));
  EXPECT_EQ("ERRORS", DockTitle(plugin.errorsFrame));

  SetVariable(fader, "gain=x*");
  EXPECT_EQ(std::string("gain\x04=x*"), ItemText(item));
  EXPECT_TRUE(HasIcon(item, "quib_variable_bad"));
  TREEITEM* entry = OrvexPlugin_errorEntry(gain);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ("Fader1.gain", ItemText(entry));
  EXPECT_TRUE(HasIcon(entry, "quib_variable_bad"));
  EXPECT_EQ(1, plugin.errorCount);
  EXPECT_EQ("PROJECT <!>", DockTitle(doc.treePanel));
  EXPECT_EQ("ERRORS (1)", DockTitle(plugin.errorsFrame));

  SetVariable(fader, "gain=3");
  EXPECT_EQ(std::string("gain\x03=\x06") + "3", ItemText(item)) << "a constant";
  EXPECT_EQ(nullptr, OrvexPlugin_errorEntry(gain));
  EXPECT_EQ(0, plugin.errorCount);
  EXPECT_EQ("PROJECT", DockTitle(doc.treePanel));
  EXPECT_EQ("ERRORS", DockTitle(plugin.errorsFrame));

  // The widget's own outputs: names only, with their send check box.
  RuntimeExpression* x = FindVariable(Object_From(fader), "x");
  ASSERT_NE(nullptr, x);
  TREEITEM* xItem = OrvexPlugin_elementItem(x);
  ASSERT_NE(nullptr, xItem);
  EXPECT_EQ("x", ItemText(xItem));
  EXPECT_TRUE(HasIcon(xItem, (x->flags & 1) ? "quib_param_send" : "quib_param"));
  EXPECT_TRUE(TreeItem_HasCheckBox(xItem));
}

// Every report of a record sets its item's icons (and its errors entry's)
// again: once an icon was had, further reports take the held record
// instead of searching the resource manager's records by name.
TEST_F(ProjectTreeTest, RepeatedReportsLookNoIconUpAgain) {
  WINDOW* fader = Make("Fader", "Fader1");
  ASSERT_NE(nullptr, fader);
  SetVariable(fader, "gain=x*2");
  SetVariable(fader, "broken=x*");
  RuntimeExpression* gain = FindVariable(Object_From(fader), "gain");
  RuntimeExpression* broken = FindVariable(Object_From(fader), "broken");
  ASSERT_NE(nullptr, gain);
  ASSERT_NE(nullptr, broken);
  const int64_t before = OrvexPlugin_treeIconLookups();
  for (int i = 0; i < 10; ++i) {
    SetVariable(fader, "gain=x*2");
    SetVariable(fader, "broken=x*");
  }
  EXPECT_EQ(before, OrvexPlugin_treeIconLookups());
  EXPECT_TRUE(HasIcon(OrvexPlugin_elementItem(gain), (gain->flags & 1) ? "quib_variable_send" : "quib_variable"));
  EXPECT_TRUE(HasIcon(OrvexPlugin_elementItem(broken), "quib_variable_bad"));
  EXPECT_TRUE(HasIcon(OrvexPlugin_errorEntry(broken), "quib_variable_bad"));
}

// Scripts whose runs stop short of their end in a frame (one spent its
// whole step budget, the others were cut by the frame's bound) are named
// in the errors list, and leave it once their text ends again.
TEST_F(ProjectTreeTest, ScriptsStoppedInTheirFramesAreNamedInTheErrorsList) {
  WINDOW* fader = Make("Fader", "Fader1");
  ASSERT_NE(nullptr, fader);
  auto setScript = [&](int i, const char* body) {
    Action("Script", PathTo(fader) + "<SCRIPT name=\"spin" + std::to_string(i) + "\" script=\"" + body +
                         "\" trigger_name=\"onFrame\"/>\n" + PathEnd(fader));
  };
  constexpr int kScripts = 3;
  for (int i = 0; i < kScripts; ++i) setScript(i, "decl k = 0; while (1) { k += 1; }");
  std::vector<SCRIPT*> scripts;
  for (SCRIPT* s = Object_From(fader)->scripts.first; s; s = s->next) scripts.push_back(s);
  ASSERT_EQ(size_t(kScripts), scripts.size());
  EXPECT_EQ(0, plugin.errorCount);

  runtime.tick();
  for (SCRIPT* s : scripts) {
    TREEITEM* entry = OrvexPlugin_errorEntry(s);
    ASSERT_NE(nullptr, entry) << s->name();
    EXPECT_EQ(std::string("Fader1.") + s->name() + " (stopped: too long for a frame)", ItemText(entry));
    EXPECT_TRUE(HasIcon(entry, "quib_midi_bad"));
  }
  EXPECT_EQ(kScripts, plugin.errorCount);
  EXPECT_EQ("ERRORS (3)", DockTitle(plugin.errorsFrame));

  for (int i = 0; i < kScripts; ++i) setScript(i, "decl k = 0; while (k < 10) { k += 1; }");
  runtime.tick();
  for (SCRIPT* s : scripts) EXPECT_EQ(nullptr, OrvexPlugin_errorEntry(s)) << s->name();
  EXPECT_EQ(0, plugin.errorCount);
  EXPECT_EQ("ERRORS", DockTitle(plugin.errorsFrame));
}

TEST_F(ProjectTreeTest, StatusColours) {
  Parser_Code code;
  EXPECT_EQ(0u, Expression_statusColor(&code));
  code.status = PARSER_CODE_ERROR;
  EXPECT_EQ(0x7F2C2Cu, Expression_statusColor(&code));
  code.status = PARSER_CODE_COMPILED;
  code.constant = 1;
  EXPECT_EQ(0x18187Eu, Expression_statusColor(&code));
  EXPECT_EQ(0u, Expression_statusColor(static_cast<const Parser_Code*>(nullptr)));
  // A failing text takes the table's error entry, whatever the other
  // entries hold (the string entry sits at the error entry's index as a
  // token type).
  ColourWord* colours = OrvexPlugin_Instance().syntaxColours;
  const ColourWord savedString = colours[ORVEX_COLOUR_STRING], savedError = colours[ORVEX_COLOUR_ERROR];
  colours[ORVEX_COLOUR_STRING] = 0x111111;
  colours[ORVEX_COLOUR_ERROR] = 0x222222;
  code.status = PARSER_CODE_ERROR;
  EXPECT_EQ(0x222222u, Expression_statusColor(&code));
  colours[ORVEX_COLOUR_STRING] = savedString;
  colours[ORVEX_COLOUR_ERROR] = savedError;
}

TEST_F(ProjectTreeTest, ResourceTexts) {
  ResourceEntry image;
  image.name.set("logo");
  uint8_t byte = 0;
  image.bytes = &byte;
  image.size = 1;
  image.width = 128;
  image.height = 64;
  image.scaleShift = 1;
  dstring text;
  OrvexPlugin_resourceText(&image, &text);
  EXPECT_EQ(std::string("logo \x03") + "64x32 (2x)", Text(text));
  image.scaleShift = 0;
  OrvexPlugin_resourceText(&image, &text);
  EXPECT_EQ(std::string("logo \x03") + "128x64", Text(text));
  // An image the runtime refused is kept but never shown.
  image.refused = true;
  OrvexPlugin_resourceText(&image, &text);
  EXPECT_EQ(std::string("logo \x03") + "refused", Text(text));
  image.refused = false;
  image.bytes = nullptr;
  image.size = 0;
  OrvexPlugin_resourceText(&image, &text);
  EXPECT_EQ(std::string("logo \x03") + "empty", Text(text));
}

TEST_F(ProjectTreeTest, RemovingTheCurrentInterfaceSelectsTheNextOrThePrevious) {
  Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"A\"/>\n<WINDOW class=\"QUIBINTERFACE\" text=\"B\"/>\n"
                   "<WINDOW class=\"QUIBINTERFACE\" text=\"C\"/>\n</COPY>\n");
  WINDOW* a = Find("A");
  WINDOW* b = Find("B");
  WINDOW* c = Find("C");
  ASSERT_TRUE(a && b && c);
  for (WINDOW* w : {a, b, c}) {
    ASSERT_NE(nullptr, Editor_ItemOf(w));
    EXPECT_EQ(OrvexPlugin_projectItem(), TreeItem_GetParentOrNull(Editor_ItemOf(w)->treeItem));
    EXPECT_FALSE(TreeItem_HasCheckBox(Editor_ItemOf(w)->treeItem));
  }
  runtime.switchInterface(b);
  Action("Delete", "<DELETE>\n<WINDOW class=\"QUIBINTERFACE\" text=\"B\"/>\n</DELETE>\n");
  EXPECT_EQ(c, runtime.currentInterface);
  EXPECT_EQ(Editor_ItemOf(c)->treeItem, Tree_GetSelectedItem(doc.tree, 0));
  Action("Delete", "<DELETE>\n<WINDOW class=\"QUIBINTERFACE\" text=\"C\"/>\n</DELETE>\n");
  EXPECT_EQ(a, runtime.currentInterface) << "the last one goes: the previous";
}

TEST_F(ProjectTreeTest, RemovalHooksCreateNothing) {
  WINDOW* knob = Make("Knob", "K");
  OBJECT* object = Object_From(knob);
  ASSERT_NE(nullptr, Editor_ItemOf(knob));
  Editor_DestroyItem(Editor_ItemOf(knob));
  const int32_t items = Editor_ItemCount();
  OrvexPlugin_onObjectChanged(object, nullptr, 1);
  EXPECT_EQ(nullptr, Editor_ItemOf(knob));
  EXPECT_EQ(items, Editor_ItemCount());
  OrvexPlugin_onTabChanged(knob, nullptr, 1);
  OrvexPlugin_onAliasChanged(knob, nullptr, 1);
  EXPECT_EQ(nullptr, Editor_ItemOf(knob));
  RuntimeExpression* v = object->variables.first;
  ASSERT_NE(nullptr, v);
  OrvexPlugin_onVariableChanged(v, nullptr, 1);
  EXPECT_EQ(nullptr, OrvexPlugin_elementItem(v));
  EXPECT_EQ(nullptr, OrvexPlugin_errorEntry(v));
}

TEST_F(ProjectTreeTest, UniqueNames) {
  WINDOW* fader = Make("Fader", "Fader1");
  SetVariable(fader, "gain=1");
  SetVariable(fader, "gain2=1");
  OBJECT* object = Object_From(fader);
  dstring result;
  EXPECT_EQ(1, OrvexPlugin_makeUniqueName(object, nullptr, "gain", 64, 0, &result));
  EXPECT_EQ("gain3", Text(result));
  EXPECT_EQ(1, OrvexPlugin_makeUniqueName(object, FindVariable(object, "gain"), "gain", 64, 0, &result))
      << "the element's own name is free for it";
  EXPECT_EQ("gain", Text(result));
  EXPECT_EQ(0, OrvexPlugin_makeUniqueName(object, nullptr, "2gain", 64, 0, &result));
  EXPECT_EQ(0, OrvexPlugin_makeUniqueName(object, nullptr, "", 64, 0, &result));
  EXPECT_EQ(0, OrvexPlugin_makeUniqueName(object, nullptr, "gain", 6, 2, &result)) << "gain3 does not fit";
  EXPECT_EQ(0, OrvexPlugin_makeUniqueName(nullptr, nullptr, "gain", 64, 0, &result));
}

// ---------------------------------------------------------------------------
// Model-based random run: element edits by actions, Undo, Redo and device
// texts; after each step every element has exactly one tree item drawn as
// the tree draws it, and the errors list holds exactly the failing ones.

class RandomProjectTreeTest : public ProjectTreeTest {
 protected:
  struct Counts {
    int32_t windows = 0, records = 0;
  };

  // Every record item of the tree (data is a live EditorRecord).
  std::map<const void*, int32_t> RecordItems() {
    std::map<const void*, int32_t> out;
    for (TREEITEM* i = Tree_GetRootItem(doc.tree); i; i = TreeItem_GetNextInOrder(i, 0)) {
      EditorItem* data = reinterpret_cast<EditorItem*>(TreeItem_GetData(i));
      if (!Editor_IsLiveItem(data)) continue;
      if (EditorRecord* r = dynamic_cast<EditorRecord*>(data)) ++out[r->record];
    }
    return out;
  }

  void CheckVariables(OBJECT* object, std::map<const void*, int32_t>& items, std::set<const void*>& failing,
                      const std::string& where) {
    for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
      const uint32_t kind = v->flags & 0x300;
      if (kind == 0x200 && v->symbol.code.status == PARSER_CODE_ERROR) failing.insert(v);
      if (kind == 0) {
        EXPECT_EQ(0, items[v]) << where << " " << v->name.c_str();
        continue;
      }
      EXPECT_EQ(1, items[v]) << where << " " << v->name.c_str();
      TREEITEM* item = OrvexPlugin_elementItem(v);
      if (!item) continue;
      dstring text;
      OrvexPlugin_variableText(v, &text);
      EXPECT_EQ(Text(text), ItemText(item)) << where;
      EXPECT_TRUE(HasIcon(item, OrvexPlugin_variableIcon(v))) << where << " " << v->name.c_str();
      items.erase(v);
    }
    for (CUSTOMMIDI* m = object->midiOutputs.first; m; m = m->next) {
      EXPECT_EQ(1, items[m]) << where << " " << m->name();
      if (TREEITEM* item = OrvexPlugin_elementItem(m)) {
        dstring text;
        OrvexPlugin_midiOutputText(m, &text);
        EXPECT_EQ(Text(text), ItemText(item)) << where;
        EXPECT_TRUE(HasIcon(item, OrvexPlugin_midiOutputCompiles(m) ? "quib_midi" : "quib_midi_bad")) << where;
      }
      items.erase(m);
    }
    for (SCRIPT* sc = object->scripts.first; sc; sc = sc->next) {
      if (!OrvexPlugin_scriptCompiles(sc)) failing.insert(sc);
      EXPECT_EQ(1, items[sc]) << where << " " << sc->name();
      if (TREEITEM* item = OrvexPlugin_elementItem(sc)) {
        EXPECT_EQ(sc->name(), ItemText(item)) << where;
      }
      items.erase(sc);
    }
  }

  void Check(const std::string& where) {
    std::map<const void*, int32_t> items = RecordItems();
    std::set<const void*> failing;
    CheckVariables(runtime.rootObject, items, failing, where);
    std::vector<WINDOW*> stack;
    for (WINDOW* c = doc.root->first; c; c = c->next) stack.push_back(c);
    while (!stack.empty()) {
      WINDOW* w = stack.back();
      stack.pop_back();
      for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
      const bool element = Window_IsOfClass(w, RUNTIME_INTERFACE_TAG) || Window_IsOfClass(w, RUNTIME_TAB_TAG) ||
                           Window_IsOfClass(w, RUNTIME_ALIAS_TAG) || Object_From(w);
      if (!element) continue;
      EditorItem* item = Editor_ItemOf(w);
      EXPECT_NE(nullptr, item) << where << " " << w->text.c_str();
      if (!item) continue;
      EXPECT_NE(nullptr, item->treeItem) << where << " " << w->text.c_str();
      if (item->treeItem) {
        EXPECT_EQ(std::string(w->text.c_str()), ItemText(item->treeItem)) << where;
      }
      if (OBJECT* o = Object_From(w)) CheckVariables(o, items, failing, where + " in " + w->text.c_str());
    }
    for (const auto& [record, n] : items) {
      if (n) ADD_FAILURE() << where << ": a tree item for an element that is gone";
    }
    // The errors list.
    std::set<const void*> listed;
    int32_t entries = 0;
    for (TREEITEM* e = Tree_GetRootItem(plugin.errorsTree); e; e = TreeItem_GetNext(e)) {
      listed.insert(reinterpret_cast<const void*>(TreeItem_GetData(e)));
      ++entries;
    }
    EXPECT_EQ(failing, listed) << where;
    EXPECT_EQ(entries, plugin.errorCount) << where;
  }

  std::vector<WINDOW*> Objects() {
    std::vector<WINDOW*> out, stack{doc.root};
    while (!stack.empty()) {
      WINDOW* w = stack.back();
      stack.pop_back();
      if (Object_From(w) && w != doc.root) out.push_back(w);
      for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
    }
    return out;
  }
};

TEST_F(RandomProjectTreeTest, EveryStepKeepsOneItemPerElement) {
  std::mt19937 rng(3701);
  const char* kClasses[] = {"Fader", "Knob", "Container", "Switches", "Pads"};
  const char* kExpressions[] = {"x*2", "1", "x*", "sin(time)", "(", "3+4", "y+1", "[1,2,3]"};
  const char* kScripts[] = {"x = 1;", "x = ;", "if (1) { y = 2; }", "return"};
  const char* kMidi[] = {"x*127", "x*", "64"};
  int32_t serial = 0;
  int32_t mostErrors = 0;
  size_t mostRecords = 0;
  Page();
  for (int32_t step = 0; step < 200; ++step) {
    std::vector<WINDOW*> objects = Objects();
    WINDOW* target = objects.empty() ? nullptr : objects[rng() % objects.size()];
    // Creations and edits outweigh deletions, so the tree grows.
    static const int32_t kOps[] = {0, 0, 1, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 10};
    const int32_t op = kOps[rng() % 14];
    const std::string n = std::to_string(++serial);
    std::string label;
    if (op == 0 || !target) {
      WINDOW* parent = Page();
      if (target && Runtime_IsContainerWindow(target) && (rng() & 1)) parent = target;
      label = "create";
      Make(kClasses[rng() % 5], ("W" + n).c_str(), parent, int32_t(rng() % 200), int32_t(rng() % 200), 60, 60);
    } else if (op == 1 || op == 2) {
      label = "variable";
      SetVariable(target, std::string("v") + std::to_string(rng() % 4) + "=" + kExpressions[rng() % 8]);
    } else if (op == 3) {
      label = "project variable";
      Action("Expression", std::string("<VARIABLE name=\"p") + std::to_string(rng() % 3) + "=" +
                               kExpressions[rng() % 8] + "\"/>\n");
    } else if (op == 4) {
      label = "script";
      Action("Script", PathTo(target) + "<SCRIPT name=\"s" + std::to_string(rng() % 3) + "\" script=\"" +
                           kScripts[rng() % 4] + "\" trigger_type=\"4\"/>\n" + PathEnd(target));
    } else if (op == 5) {
      label = "midi";
      Action("Midi", PathTo(target) + "<MIDIOUT name=\"m" + std::to_string(rng() % 3) +
                         "\" message=\"0xB0\" data1=\"7\" data2=\"" + kMidi[rng() % 3] + "\" channel=\"1\"/>\n" +
                         PathEnd(target));
    } else if (op == 6) {
      label = "delete variable";
      Action("Delete", PathTo(target) + "<DELETE>\n<VARIABLE name=\"v" + std::to_string(rng() % 4) +
                           "\"/>\n</DELETE>\n" + PathEnd(target));
    } else if (op == 7) {
      label = "delete object";
      WINDOW* parent = Window_GetParent(target);
      const std::string cls = target->windowClass->text.c_str();
      Action("Delete", PathTo(parent) + "<DELETE>\n<WINDOW class=\"" + cls + "\" text=\"" + target->text.c_str() +
                           "\"/>\n</DELETE>\n" + PathEnd(parent));
    } else if (op == 8) {
      label = "undo";
      Editor_undo();
    } else if (op == 9) {
      label = "redo";
      Editor_redo();
    } else {
      // A device text: applied as received, with no undo step.
      label = "device text";
      if (rng() % 4) {
        DeviceText(PathTo(target) + "<VARIABLE name=\"v" + std::to_string(rng() % 4) + "=" + kExpressions[rng() % 8] +
                   "\"/>\n" + PathEnd(target));
      } else {
        WINDOW* parent = Window_GetParent(target);
        DeviceText(PathTo(parent) + "<DELETE>\n<WINDOW class=\"" + std::string(target->windowClass->text.c_str()) +
                   "\" text=\"" + target->text.c_str() + "\"/>\n</DELETE>\n" + PathEnd(parent));
      }
    }
    Check("step " + std::to_string(step) + " (" + label + ")");
    if (HasFailure()) break;
    mostErrors = std::max(mostErrors, plugin.errorCount);
    mostRecords = std::max(mostRecords, RecordItems().size());
  }
  EXPECT_GT(mostErrors, 1) << "the run met failing elements";
  EXPECT_GT(mostRecords, 20u) << "the run built a tree worth checking";
}

}  // namespace

namespace {

class ElementItemsTest : public ProjectTreeTest {};

TEST_F(ElementItemsTest, ResourcesTabsAliasesAndMidiOutputs) {
  // A 4 x 2 PNG at double density, then one without data.
  const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR42mNgYPj/HxWjCQAA/yIP8TOWg/IAAAAASUVORK5CYII=";
  Action("Resource", "<RESOURCE name=\"logo\" scale=\"1\" type=\"png\" data=\"" + png + "\"/>\n");
  ResourceEntry* logo = ProjectResources_Source(&runtime)->find("logo");
  ASSERT_NE(nullptr, logo);
  TREEITEM* item = OrvexPlugin_elementItem(logo);
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(OrvexPlugin_resourcesItem(), TreeItem_GetParentOrNull(item));
  EXPECT_EQ(std::string("logo \x03") + "2x1 (2x)", ItemText(item));
  EXPECT_TRUE(HasIcon(item, "quib_param"));
  EXPECT_EQ(logo, OrvexPlugin_State().inspectedResource);
  Action("Delete", "<DELETE>\n<RESOURCE name=\"logo\"/>\n</DELETE>\n");
  EXPECT_EQ(nullptr, ProjectResources_Source(&runtime)->find("logo"));
  EXPECT_EQ(nullptr, OrvexPlugin_elementItem(logo));
  EXPECT_EQ(nullptr, OrvexPlugin_State().inspectedResource);

  // A tab's item sits under its container's, with the container icons.
  WINDOW* box = Make("Container", "Box", nullptr, 10, 10, 200, 150);
  Action("Tab", PathTo(Page()) + "<WINDOW class=\"Container\" text=\"Box\" meta=\"1\">\n<COPY>\n"
                "<WINDOW class=\"Tab\" text=\"T1\"/>\n</COPY>\n</WINDOW>\n" + PathEnd(Page()));
  (void)box;
  WINDOW* tab = Find("T1", Find("Box"));
  ASSERT_NE(nullptr, tab);
  ASSERT_NE(nullptr, Editor_ItemOf(tab));
  EXPECT_EQ(Editor_ItemOf(Find("Box"))->treeItem, TreeItem_GetParentOrNull(Editor_ItemOf(tab)->treeItem));
  EXPECT_TRUE(HasIcon(Editor_ItemOf(tab)->treeItem, "editor/container_open"));
  EXPECT_FALSE(TreeItem_HasCheckBox(Editor_ItemOf(tab)->treeItem));

  // An alias shows whether it is resolved.
  WINDOW* knob = Make("Knob", "Gain", nullptr, 250, 10, 50, 50);
  ASSERT_NE(nullptr, knob);
  Action("Alias", PathTo(Page()) + "<COPY>\n<WINDOW class=\"ALIAS\" text=\"Gain\" x=\"300\" y=\"20\" width=\"50\" height=\"50\" path=\"Gain\"/>\n</COPY>\n" + PathEnd(Page()));
  WINDOW* alias = nullptr;
  for (WINDOW* w = Page()->first; w; w = w->next) {
    if (Window_IsOfClass(w, RUNTIME_ALIAS_TAG)) alias = w;
  }
  ASSERT_NE(nullptr, alias);
  ASSERT_NE(nullptr, Editor_ItemOf(alias));
  EXPECT_TRUE(HasIcon(Editor_ItemOf(alias)->treeItem, "alias_object"));
  Action("Delete", PathTo(Page()) + "<DELETE>\n<WINDOW class=\"Knob\" text=\"Gain\"/>\n</DELETE>\n" + PathEnd(Page()));
  runtime.resolveAliases();
  EXPECT_TRUE(HasIcon(Editor_ItemOf(alias)->treeItem, "quib_function_bad")) << "unresolved";

  // A MIDI output: name, colour byte, "=", status and its short name.
  WINDOW* fader = Make("Fader", "F", nullptr, 400, 10, 40, 120);
  Action("Midi", PathTo(fader) + "<MIDIOUT name=\"cc\" message=\"0xB3\" data1=\"7\" data2=\"x*127\" channel=\"4\"/>\n" +
                     PathEnd(fader));
  CUSTOMMIDI* cc = Object_From(fader)->midiOutputs.first;
  ASSERT_NE(nullptr, cc);
  TREEITEM* ccItem = OrvexPlugin_elementItem(cc);
  ASSERT_NE(nullptr, ccItem);
  EXPECT_EQ(std::string("cc\x03=(B3) ") + Midi_StatusShortName(0xB3), ItemText(ccItem));
  EXPECT_TRUE(HasIcon(ccItem, "quib_midi"));
  EXPECT_TRUE(TreeItem_HasCheckBox(ccItem));
}


// A widget's variables sit under the widget's own item, whatever the
// widget's class (the step widgets report theirs while they take their
// attributes, before the widget itself is reported).
TEST_F(ElementItemsTest, AWidgetsVariablesSitUnderItsItem) {
  const char* const classes[] = {"Fader", "Pads", "StepSlider", "StepNote", "StepSwitch"};
  int32_t n = 0;
  for (const char* cls : classes) {
    SCOPED_TRACE(cls);
    const std::string name = std::string("w") + std::to_string(++n);
    WINDOW* widget = Make(cls, name.c_str(), nullptr, 10 + 70 * n, 10, 60, 60);
    ASSERT_NE(nullptr, widget);
    EditorItem* item = Editor_ItemOf(widget);
    ASSERT_NE(nullptr, item);
    RuntimeExpression* x = FindVariable(Object_From(widget), "x");
    ASSERT_NE(nullptr, x);
    TREEITEM* xItem = OrvexPlugin_elementItem(x);
    ASSERT_NE(nullptr, xItem);
    EXPECT_EQ(item->treeItem, TreeItem_GetParentOrNull(xItem))
        << "x sits under " << ItemText(TreeItem_GetParentOrNull(xItem));
    // No item of the project's own holds it.
    for (TREEITEM* c = TreeItem_GetFirstChild(OrvexPlugin_projectItem()); c; c = TreeItem_GetNext(c)) {
      EXPECT_NE(xItem, c);
    }
  }
}

}  // namespace
