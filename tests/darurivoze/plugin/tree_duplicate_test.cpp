// Duplicate on the project tree: the copy lands beside its original. A
// widget's variable, MIDI output or script is copied into the same widget,
// where its expression finds the widget's own names; a record of the
// project stays at the project level; a widget's copy goes into the
// widget's container.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands_helper.h"
#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_tree.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"

using namespace cmdtest;

namespace {

int32_t UserVariables(OBJECT* object) {
  int32_t n = 0;
  for (RuntimeExpression* v = object ? object->variables.first : nullptr; v; v = v->next) {
    if (v->flags & VARIABLE_FLAG_USER) ++n;
  }
  return n;
}

int32_t Scripts(OBJECT* object) {
  int32_t n = 0;
  for (SCRIPT* s = object ? object->scripts.first : nullptr; s; s = s->next) ++n;
  return n;
}

int32_t MidiOutputs(OBJECT* object) {
  int32_t n = 0;
  for (CUSTOMMIDI* m = object ? object->midiOutputs.first : nullptr; m; m = m->next) ++n;
  return n;
}

int32_t Children(WINDOW* parent) {
  int32_t n = 0;
  for (WINDOW* w = parent ? parent->first : nullptr; w; w = w->next) ++n;
  return n;
}

class TreeDuplicateTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    if (HasFatalFailure()) return;
    // The PROJECT frame runs the panel's procedure, as in the program (its
    // tree is the fixture's).
    Window_SetProc(doc.treePanel, Editor_objectTreeProc, 0);
  }

  // Picks the item in the tree as a click does, then runs Duplicate as the
  // item's context menu does.
  void Duplicate(TREEITEM* item) {
    ASSERT_NE(nullptr, item);
    Tree_ClearSelection(doc.tree);
    Tree_SelectItem(item, 1);
    Window_SendMessage(doc.treePanel, MSG_COMMAND, C("dupl"), 0, 0);
  }

  OrvexPlugin& plugin = OrvexPlugin_Instance();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
};

TEST_F(TreeDuplicateTest, ACopyLandsBesideItsOriginal) {
  struct Case {
    const char* what;
    const char* element;        // added to the owner
    bool projectLevel;          // owned by the project, not by the widget
    int32_t (*count)(OBJECT*);  // the owner's records of the kind
  };
  const Case cases[] = {
      {"a widget's variable", "<VARIABLE name=\"gain=x*2\"/>\n", false, UserVariables},
      {"a widget's script", "<SCRIPT name=\"run()\" script=\"x=x*2;\"/>\n", false, Scripts},
      {"a widget's MIDI output",
       "<MIDIOUT name=\"cc\" message=\"0xB3\" data1=\"7\" data2=\"x*127\" channel=\"4\"/>\n", false, MidiOutputs},
      {"a project variable", "<VARIABLE name=\"tempo=120\"/>\n", true, UserVariables},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WINDOW* fader = Make("Fader", "Fader1");
    ASSERT_NE(nullptr, fader);
    OBJECT* widget = Object_From(fader);
    OBJECT* project = runtime.rootObject;
    OBJECT* owner = k.projectLevel ? project : widget;
    const int32_t widgetBefore = k.count(widget);
    const int32_t projectBefore = k.count(project);
    if (k.projectLevel) {
      Action("Add", k.element);
    } else {
      Action("Add", PathTo(fader) + k.element + PathEnd(fader));
    }
    ASSERT_EQ((k.projectLevel ? projectBefore : widgetBefore) + 1, k.count(owner));
    void* record = nullptr;
    if (k.count == UserVariables) {
      for (RuntimeExpression* v = owner->variables.first; v; v = v->next) {
        if (v->flags & VARIABLE_FLAG_USER) record = v;
      }
    } else if (k.count == Scripts) {
      record = owner->scripts.first;
    } else {
      record = owner->midiOutputs.first;
    }
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(0, plugin.errorCount);

    Duplicate(OrvexPlugin_elementItem(record));

    if (k.projectLevel) {
      EXPECT_EQ(projectBefore + 2, k.count(project)) << "the copy stays at the project level";
      EXPECT_EQ(widgetBefore, k.count(widget));
    } else {
      EXPECT_EQ(widgetBefore + 2, k.count(widget)) << "the copy lands in the same widget";
      EXPECT_EQ(projectBefore, k.count(project)) << "nothing lands at the project level";
    }
    EXPECT_EQ(0, plugin.errorCount) << "the copy compiles where it landed";

    // One Undo takes the copy away again.
    EXPECT_EQ(1, Editor_undo());
    EXPECT_EQ(k.projectLevel ? projectBefore + 1 : widgetBefore + 1, k.count(owner));
    Action("Delete", PathTo(Page()) + "<DELETE>\n<WINDOW class=\"Fader\" text=\"Fader1\"/>\n</DELETE>\n" +
                         PathEnd(Page()));
    if (k.projectLevel) Action("Delete", "<DELETE>\n<VARIABLE name=\"tempo\"/>\n</DELETE>\n");
  }
}

TEST_F(TreeDuplicateTest, AWidgetsCopyGoesIntoItsContainer) {
  WINDOW* box = Make("Container", "Box", nullptr, 10, 10, 300, 200);
  ASSERT_NE(nullptr, box);
  WINDOW* knob = Make("Knob", "Gain", box, 10, 10, 50, 50);
  ASSERT_NE(nullptr, knob);
  ASSERT_NE(nullptr, Editor_ItemOf(knob));
  const int32_t onPage = Children(Page());
  Duplicate(Editor_ItemOf(knob)->treeItem);
  EXPECT_EQ(2, Children(box)) << "the copy is the box's child";
  EXPECT_EQ(onPage, Children(Page()));
  EXPECT_EQ(0, plugin.errorCount);
}

}  // namespace
