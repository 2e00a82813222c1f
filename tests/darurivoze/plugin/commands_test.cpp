// The plug-in's keys, Make tabbed and Untab with their way back, Add Tab,
// Create Alias and the locked container box, on a live runtime.
#include <gtest/gtest.h>

#include "commands_helper.h"
#include "controls/combo.h"
#include "controls/messagebox.h"
#include "controls/tree.h"
#include "controls/textfield.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "runtime/expression.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_commands.h"
#include "darurivoze/orvexplugin/plugin_zoom.h"
#include "platform/keys.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"

using namespace cmdtest;

namespace {

// Records the commands that keys issue instead of running them.
class KeyProbe : public OrvexPlugin {
 public:
  int32_t command(uint32_t code) override {
    issued.push_back(code);
    return code == FourCC("libr") ? 0 : 1;
  }
  std::vector<uint32_t> issued;
};

struct KeyCase {
  int32_t key;
  int32_t modifiers;   // 1 Shift, 2 Control, 4 Alt
  const char* command;  // the command issued, or null
  int32_t result;
  int32_t zoomBefore, zoomAfter;  // for the zoom keys
};

class KeysTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int32_t k : {KEY_SHIFT, KEY_CONTROL, KEY_ALT}) Key_SetDown(k, 0);
  }
};

TEST_F(KeysTest, EveryShortcutAndItsModifiers) {
  const KeyCase cases[] = {
      {'=', 2, nullptr, 1, 100, 125},      {'+', 3, nullptr, 1, 100, 125},     {'-', 2, nullptr, 1, 100, 75},
      {'-', 3, nullptr, 1, 50, 25},        {'=', 2, nullptr, 1, 200, 200},     {'-', 2, nullptr, 1, 25, 25},
      {'=', 6, nullptr, 0, 100, 100},      {'-', 0, nullptr, 0, 100, 100},     {'0', 2, nullptr, 1, 150, -1},
      {'0', 3, nullptr, 0, 150, 150},      {'I', 3, "nint", 1, 100, 100},      {'E', 3, "nexp", 1, 100, 100},
      {'M', 3, "nmid", 1, 100, 100},       {'M', 4, "mmap", 1, 100, 100},      {'M', 6, nullptr, 0, 100, 100},
      {'X', 3, "nscr", 1, 100, 100},       {'A', 3, "alis", 1, 100, 100},      {'L', 3, "libr", 0, 100, 100},
      {'R', 2, "sync", 1, 100, 100},       {'R', 3, "nres", 1, 100, 100},      {'R', 7, nullptr, 0, 100, 100},
      {'C', 4, "conn", 1, 100, 100},       {'C', 6, nullptr, 0, 100, 100},     {'C', 0, nullptr, 0, 100, 100},
      {'I', 2, nullptr, 0, 100, 100},      {'Q', 3, nullptr, 0, 100, 100},     {KEY_F5, 2, nullptr, 0, 100, 100},
  };
  for (const KeyCase& k : cases) {
    KeyProbe probe;
    probe.zoomSelection = k.zoomBefore;
    Key_SetDown(KEY_SHIFT, (k.modifiers & 1) != 0);
    Key_SetDown(KEY_CONTROL, (k.modifiers & 2) != 0);
    Key_SetDown(KEY_ALT, (k.modifiers & 4) != 0);
    const std::string label = std::string(1, char(k.key < 256 ? k.key : '#')) + " mods " + std::to_string(k.modifiers);
    EXPECT_EQ(k.result, probe.keyDown(k.key, 0)) << label;
    if (k.command) {
      ASSERT_EQ(1u, probe.issued.size()) << label;
      EXPECT_EQ(FourCC(*reinterpret_cast<const char(*)[5]>(k.command)), probe.issued[0]) << label;
    } else {
      EXPECT_TRUE(probe.issued.empty()) << label;
    }
    EXPECT_EQ(k.zoomAfter, probe.zoomSelection) << label;
  }
}

TEST(ToolbarHintTest, ModifierNamesAndSecondColour) {
  dstring hint;
  OrvexPlugin_formatHint(&hint, "Create Interface", "(%s+%s+I)", KEY_CONTROL, KEY_SHIFT);
  EXPECT_EQ(std::string("Create Interface\n\x03(") + Key_GetName(KEY_CONTROL) + "+" + Key_GetName(KEY_SHIFT) + "+I)",
            Text(hint));
  OrvexPlugin_formatHint(&hint, "Orvex Synchro", "(%s+R)\n(Refresh : F5)", KEY_CONTROL, 0);
  EXPECT_EQ(std::string("Orvex Synchro\n\x03(") + Key_GetName(KEY_CONTROL) + "+R)\n(Refresh : F5)", Text(hint));
}

class TabsTest : public PluginFixture {
 protected:
  // A container with three widgets on the page.
  WINDOW* Filled() {
    WINDOW* box = Make("Container", "Box", nullptr, 20, 20, 300, 200);
    EXPECT_NE(nullptr, box);
    // (Faders are left out: a new fader's zoom, 0, reads back as its
    // attribute's minimum, 1, so no fader survives a round trip unchanged.)
    Make("Knob", "F1", box, 5, 5, 40, 40);
    Make("Knob", "K1", box, 60, 5, 50, 50);
    Make("Switches", "F2", box, 120, 5, 60, 60);
    return box;
  }
  static std::vector<std::string> Names(WINDOW* parent) {
    std::vector<std::string> out;
    for (WINDOW* c = parent->first; c; c = c->next) out.push_back(c->text.c_str());
    return out;
  }
};

TEST_F(TabsTest, MakeTabbedThenUndoRestoresTheProjectByteForByte) {
  WINDOW* box = Filled();
  const std::string before = Project();
  Select(box);
  EXPECT_EQ(1, OrvexPlugin_makeTabbed());
  box = Find("Box");
  ASSERT_NE(nullptr, box);
  EXPECT_TRUE(Runtime_IsTabbedObject(box));
  ASSERT_EQ(std::vector<std::string>{"Default"}, Names(box));
  EXPECT_EQ((std::vector<std::string>{"F1", "K1", "F2"}), Names(box->first));
  EXPECT_EQ("Make tabbed", Text(doc.history.undoTop()->label));
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(before, Project());
  ASSERT_EQ(1, Editor_redo());
  EXPECT_TRUE(Runtime_IsTabbedObject(Find("Box")));
}

TEST_F(TabsTest, UntabMovesEveryTabsObjectsAndUndoBringsTheTabsBack) {
  WINDOW* box = Filled();
  Select(box);
  OrvexPlugin_makeTabbed();
  box = Find("Box");
  // A second tab with one more widget.
  Action("Add Tab", PathTo(box) + "<COPY>\n<WINDOW class=\"Tab\" text=\"Second\"/>\n</COPY>\n" + PathEnd(box));
  WINDOW* second = Find("Second", box);
  ASSERT_NE(nullptr, second);
  Make("Knob", "F3", second, 10, 10, 40, 40);
  const std::string tabbed = Project();
  const size_t steps = recorder.changes.size();

  // The tab is selected, as the tab's menu offers: the container is meant.
  Select(Find("Second", Find("Box")));
  QueueAnswer(MB_OK);
  EXPECT_EQ(1, OrvexPlugin_untab());
  ASSERT_FALSE(SeenBoxes().empty());
  EXPECT_EQ("Warning", SeenBoxes().back().title);
  box = Find("Box");
  EXPECT_FALSE(Runtime_IsTabbedObject(box));
  std::vector<std::string> names = Names(box);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"F1", "F2", "F3", "K1"}), names);
  EXPECT_EQ(steps + 1, recorder.changes.size()) << "the device hears the step once";

  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(tabbed, Project());
  ASSERT_EQ(1, Editor_redo());
  EXPECT_FALSE(Runtime_IsTabbedObject(Find("Box")));
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(tabbed, Project());
}

TEST_F(TabsTest, UntabAsksOnlyWhenATabHoldsObjectsAndStopsOnCancel) {
  WINDOW* box = Make("Container", "Box", nullptr, 20, 20, 300, 200);
  Select(box);
  OrvexPlugin_makeTabbed();
  box = Find("Box");
  Action("Add Tab", PathTo(box) + "<COPY>\n<WINDOW class=\"Tab\" text=\"Second\"/>\n</COPY>\n" + PathEnd(box));
  Make("Knob", "K9", Find("Second", box), 5, 5, 40, 40);
  // The first tab is empty, the second holds a knob: the box is asked.
  Select(Find("Box"));
  QueueAnswer(MB_CANCEL);
  const std::string tabbed = Project();
  OrvexPlugin_untab();
  EXPECT_EQ(tabbed, Project()) << "Cancel changes nothing";
  // Both tabs empty: no question.
  Action("Delete", PathTo(Find("Second", Find("Box"))) + "<DELETE>\n<WINDOW class=\"Knob\" text=\"K9\"/>\n</DELETE>\n" +
                       PathEnd(Find("Second", Find("Box"))));
  const size_t seen = SeenBoxes().size();
  Select(Find("Box"));
  OrvexPlugin_untab();
  EXPECT_EQ(seen, SeenBoxes().size());
  EXPECT_FALSE(Runtime_IsTabbedObject(Find("Box")));
}

TEST_F(TabsTest, UntabOfAPlainContainerDoesNothing) {
  WINDOW* box = Filled();
  Select(box);
  const std::string before = Project();
  const UndoEntry* top = doc.history.undoTop();
  EXPECT_EQ(1, OrvexPlugin_untab());
  EXPECT_EQ(before, Project());
  EXPECT_EQ(top, doc.history.undoTop());
}

TEST_F(TabsTest, AddTabCreatesTheTabAndRechecksItsTarget) {
  WINDOW* box = Filled();
  Select(box);
  OrvexPlugin_makeTabbed();
  Select(Find("F1"));
  QueueAnswer(MB_OK);
  EXPECT_EQ(1, OrvexPlugin_addTab());
  box = Find("Box");
  EXPECT_EQ((std::vector<std::string>{"Default", "Tab"}), Names(box));
  EXPECT_EQ("Add Tab", Text(doc.history.undoTop()->label));

  // A dialog whose target went while it ran: OK does nothing.
  WINDOW* dialog = Window_Create("FRAME", "Add Tab", WindowLayout_Of(0, 0, 200, 100), doc.mainWindow, 0, {});
  WINDOW* field = Window_Create("TEXTFIELD", "", WindowLayout_Of(0, 0, 100, 20), dialog, 10, {});
  TextField_SetText(field, "Late");
  Select(Find("Default", Find("Box")));
  OrvexPlugin_addTabProc(dialog, MSG_TEXT_CHANGED, 10, 0, 0);
  ASSERT_EQ(Find("Box"), OrvexPlugin_addTabTarget());
  const std::string project = Project();
  // The container goes (as a device text would take it).
  WINDOW* page = Page();
  Action("Delete", PathTo(page) + "<DELETE>\n<WINDOW class=\"Container\" text=\"Box\"/>\n</DELETE>\n" + PathEnd(page));
  doc.clearSelection();
  EXPECT_EQ(0, OrvexPlugin_addTabProc(dialog, MSG_BUTTON_PUSHED, 1, 0, 0));
  EXPECT_EQ(nullptr, OrvexPlugin_addTabTarget());
  EXPECT_EQ(nullptr, Find("Late"));
  OrvexPlugin_addTabProc(dialog, MSG_DESTROY, 0, 0, 0);
  Window_Destroy(dialog);
}

TEST_F(TabsTest, LockedContainerShowsItsBoxAndChangesNothing) {
  WINDOW* box = Filled();
  Action("Lock", PathTo(Page()) + "<WINDOW class=\"Container\" text=\"Box\" send=\"129\"/>\n" + PathEnd(Page()));
  box = Find("Box");
  ASSERT_TRUE(Runtime_FindTopObject(box) != nullptr) << "the container is locked";
  const std::string before = Project();
  Select(box);
  QueueAnswer(MB_OK);
  OrvexPlugin_makeTabbed();
  ASSERT_FALSE(SeenBoxes().empty());
  EXPECT_EQ("Locked Container", SeenBoxes().back().title);
  EXPECT_EQ("Unlock the container before modifying its contents.", SeenBoxes().back().text);
  EXPECT_EQ(before, Project());
}

TEST_F(TabsTest, CreateAliasGoesToTheInterfaceShownWithTheObjectsPath) {
  WINDOW* fader = Make("Fader", "Gain", nullptr, 10, 10, 40, 120);
  ASSERT_NE(nullptr, fader);
  OBJECT* target = Object_From(fader);
  const Rect size = fader->rect;
  // Switching to the page selects its interface item: start from nothing.
  Editor_Document().clearSelection();
  EXPECT_EQ(0, OrvexPlugin_createAlias()) << "nothing selected";
  Select(fader);
  EXPECT_EQ(1, OrvexPlugin_createAlias());
  WINDOW* alias = nullptr;
  for (WINDOW* w = Page()->first; w; w = w->next) {
    if (Window_IsOfClass(w, RUNTIME_ALIAS_TAG)) alias = w;
  }
  ASSERT_NE(nullptr, alias);
  EXPECT_EQ(20, alias->rect.x);
  EXPECT_EQ(20, alias->rect.y);
  EXPECT_EQ(size.width, alias->rect.width);
  EXPECT_EQ(size.height, alias->rect.height);
  OBJECTALIAS* a = dynamic_cast<OBJECTALIAS*>(alias);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(target, a->target());
  EXPECT_EQ("Create Alias", Text(doc.history.undoTop()->label));
}

}  // namespace

namespace {

class PluginSelectionTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    OrvexPlugin_buildToolbar();
    combo_ = Window_FindById(doc.mainWindow, ORVEX_COMBO_SIZE);
    ASSERT_NE(nullptr, combo_);
  }
  // The first combo item whose resolution differs from the device size,
  // and the one that equals it (made the device size when none does).
  COMBOITEM* Other() {
    ControllerRuntime& r = OrvexPlugin_Runtime();
    for (COMBOITEM* i = Combo_GetFirstItem(combo_); i; i = ComboItem_GetNext(i)) {
      auto* res = static_cast<DeviceResolution*>(ComboItem_GetData(i));
      if (res && (res->width != r.deviceWidth || res->height != r.deviceHeight)) return i;
    }
    return nullptr;
  }
  COMBOITEM* Current() {
    ControllerRuntime& r = OrvexPlugin_Runtime();
    for (COMBOITEM* i = Combo_GetFirstItem(combo_); i; i = ComboItem_GetNext(i)) {
      auto* res = static_cast<DeviceResolution*>(ComboItem_GetData(i));
      if (res && res->width == r.deviceWidth && res->height == r.deviceHeight) return i;
    }
    return nullptr;
  }
  WINDOW* combo_ = nullptr;
  OrvexPlugin& plugin = OrvexPlugin_Instance();
};

TEST_F(PluginSelectionTest, ToolbarControlsCarryThePluginAndTheirHints) {
  cstring<8> key("PLUGIN");
  for (const char* code : {"conn", "sync", "mmap", "size", "zoom"}) {
    WINDOW* control = Window_FindById(doc.mainWindow, FourCC(*reinterpret_cast<const char(*)[5]>(code)));
    ASSERT_NE(nullptr, control) << code;
    EXPECT_EQ(&plugin, Window_GetProperty(control, key)) << code;
  }
  WINDOW* conn = Window_FindById(doc.mainWindow, FourCC("conn"));
  EXPECT_EQ(58, conn->layout.x) << "anchored to the right";
  EXPECT_EQ(LAYOUT_RIGHT, conn->layout.flags & LAYOUT_HMASK);
  EXPECT_EQ(std::string("Orvex Connection\n\x03(") + Key_GetName(KEY_ALT) + "+C)", conn->hint.c_str());
  for (const char* code : {"nint", "nexp", "nmid", "nres", "nscr"}) {
    WINDOW* button = Window_FindById(doc.treePanel, FourCC(*reinterpret_cast<const char(*)[5]>(code)));
    ASSERT_NE(nullptr, button) << code;
    EXPECT_EQ(24, button->rect.width);
    EXPECT_EQ(&plugin, Window_GetProperty(button, key)) << code;
  }
  EXPECT_EQ(160, Window_FindById(doc.treePanel, FourCC("nscr"))->rect.x);
}

TEST_F(PluginSelectionTest, ResolutionChoicesWithAndWithoutPages) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  COMBOITEM* other = Other();
  ASSERT_NE(nullptr, other);
  auto* target = static_cast<DeviceResolution*>(ComboItem_GetData(other));
  const int32_t oldWidth = runtime.deviceWidth, oldHeight = runtime.deviceHeight;
  // No page: no question, a plain change of size.
  EXPECT_EQ(1, plugin.itemSelected(ORVEX_COMBO_SIZE, other));
  EXPECT_EQ(target->width, runtime.deviceWidth);
  EXPECT_EQ("Change Resolution", Text(doc.history.undoTop()->label));
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(oldWidth, runtime.deviceWidth);
  EXPECT_EQ(oldHeight, runtime.deviceHeight);

  // The current size again: nothing, no step.
  runtime.deviceWidth = target->width;
  runtime.deviceHeight = target->height;
  const UndoEntry* top = doc.history.undoTop();
  EXPECT_EQ(1, plugin.itemSelected(ORVEX_COMBO_SIZE, other));
  EXPECT_EQ(top, doc.history.undoTop());
  runtime.deviceWidth = oldWidth;
  runtime.deviceHeight = oldHeight;

  // With a page the question comes: Cancel puts the combo back.
  WINDOW* fader = Make("Knob", "K", nullptr, 100, 100, 60, 60);
  ASSERT_NE(nullptr, fader);
  QueueAnswer(MB_CANCEL);
  EXPECT_EQ(0, plugin.itemSelected(ORVEX_COMBO_SIZE, other));
  EXPECT_EQ("Change Resolution", SeenBoxes().back().title);
  EXPECT_EQ(oldWidth, runtime.deviceWidth);
  EXPECT_EQ(Current(), Combo_GetSelectedItem(combo_));

  // Yes stretches; Undo brings every geometry back.
  const std::string before = Project();
  QueueAnswer(MB_YES);
  EXPECT_EQ(1, plugin.itemSelected(ORVEX_COMBO_SIZE, other));
  EXPECT_EQ("Stretch Template", Text(doc.history.undoTop()->label));
  EXPECT_EQ(target->width, runtime.deviceWidth);
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(before, Project());
}

TEST_F(PluginSelectionTest, ChangeBeginFollowsAnExpressionField) {
  WINDOW* fader = Make("Fader", "F", nullptr);
  Action("Expression", PathTo(fader) + "<VARIABLE name=\"gain=x*2\"/>\n" + PathEnd(fader));
  RuntimeExpression* gain = nullptr;
  for (RuntimeExpression* v = Object_From(fader)->variables.first; v; v = v->next) {
    if (std::string(v->name.c_str()) == "gain") gain = v;
  }
  ASSERT_NE(nullptr, gain);
  WINDOW* page = Window_Create("FRAME", "page", WindowLayout_Of(0, 0, 100, 100), doc.mainWindow, 0, {});
  WINDOW* field = Window_Create("TEXTFIELD", "", WindowLayout_Of(0, 0, 90, 20), page, 7, {});
  Inspector_bindCustom(field, "name", gain, FourCC("exp "), nullptr, fader);
  Tree_ClearSelection(doc.tree);
  EXPECT_EQ(0, plugin.changeBegin(page, MSG_CHANGE_BEGIN, 7, 0, 0));
  EXPECT_EQ(OrvexPlugin_elementItem(gain), Tree_GetSelectedItem(doc.tree, 0));
  // Other messages and other fields are left alone.
  Tree_ClearSelection(doc.tree);
  EXPECT_EQ(0, plugin.changeBegin(page, MSG_CHANGE_END, 7, 0, 0));
  EXPECT_EQ(0, plugin.changeBegin(page, MSG_CHANGE_BEGIN, 8, 0, 0));
  EXPECT_EQ(nullptr, Tree_GetSelectedItem(doc.tree, 0));
  Window_Destroy(page);
}

}  // namespace
