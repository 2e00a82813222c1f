// The running editor with its plug-in as the program starts it: every
// service slot and hook the plug-in gives the editor is set, and the paths
// that use them work as a user drives them with the pointer and the keys:
// scripts picked in the project tree and the errors list, resources
// inspected and edited, renames with Undo, the resolution manager, the
// Settings tabs, the base context menus and the mapping "Property" choice.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/codeeditor.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/controls_testing.h"
#include "controls/dock.h"
#include "controls/frame.h"
#include "controls/menu.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_desktop.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_settings.h"
#include "darurivoze/editor_testing.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_commands.h"
#include "darurivoze/orvexplugin/plugin_dialogs.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_services.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/script_inspector.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/orvexproperty/property_testing.h"
#include "darurivoze/plugin/commands_helper.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "darurivoze/plugin/tools_helper.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/prefs.h"
#include "platform/keys.h"
#include "window/xml_window.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"

using namespace plugtest;

namespace {

using cmdtest::C;


std::string Str(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

// ---------------------------------------------------------------------------
// The project, made with actions as the editor applies them.

void Action(const char* label, const std::string& text) {
  dstring d;
  d.set(text.c_str());
  Doc().doAction(label, &d, nullptr);
}

std::string PathTo(WINDOW* window) {
  dstring path;
  if (!Window_WriteXmlPath(window, &path, Doc().root)) return std::string();
  return Str(path);
}

std::string PathEnd(WINDOW* window) {
  dstring path, end;
  Window_WriteXmlPathEnd(&end, Window_WriteXmlPath(window, &path, Doc().root));
  return Str(end);
}

WINDOW* FindText(WINDOW* under, const char* text) {
  std::vector<WINDOW*> stack{under};
  while (!stack.empty()) {
    WINDOW* w = stack.back();
    stack.pop_back();
    if (w != under && std::strcmp(w->text.c_str(), text) == 0) return w;
    for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
  }
  return nullptr;
}

WINDOW* FindId(WINDOW* under, uint32_t id) {
  if (!under) return nullptr;
  for (WINDOW* c = under->first; c; c = c->next) {
    if (c->id == id) return c;
    if (WINDOW* found = FindId(c, id)) return found;
  }
  return nullptr;
}

WINDOW* FindClass(WINDOW* under, uint32_t tag) {
  if (!under) return nullptr;
  for (WINDOW* c = under->first; c; c = c->next) {
    if (Window_IsOfClass(c, tag)) return c;
    if (WINDOW* found = FindClass(c, tag)) return found;
  }
  return nullptr;
}

// The first interface "Page" (made when missing) and a widget on it.
WINDOW* Page() {
  if (WINDOW* page = Runtime_FindInterfaceByIndex(Doc().root, 0)) return page;
  Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
  return Runtime_FindInterfaceByIndex(Doc().root, 0);
}

WINDOW* Make(const char* cls, const char* name, int32_t x, int32_t y, const std::string& body = "") {
  WINDOW* page = Page();
  std::string element = std::string("<WINDOW class=\"") + cls + "\" text=\"" + name + "\" x=\"" + std::to_string(x) +
                        "\" y=\"" + std::to_string(y) + "\" width=\"60\" height=\"60\"";
  element += body.empty() ? "/>\n" : ">\n" + body + "</WINDOW>\n";
  Action("Create", PathTo(page) + "<COPY>\n" + element + "</COPY>\n" + PathEnd(page));
  return FindText(page, name);
}

SCRIPT* ScriptNamed(OBJECT* owner, const char* name) {
  for (SCRIPT* s = owner ? owner->scripts.first : nullptr; s; s = s->next) {
    if (std::strcmp(s->name(), name) == 0) return s;
  }
  return nullptr;
}

RuntimeExpression* VariableNamed(OBJECT* owner, const char* base) {
  for (RuntimeExpression* v = owner ? owner->variables.first : nullptr; v; v = v->next) {
    std::string name = v->name.c_str();
    if (name.substr(0, name.find('(')) == base) return v;
  }
  return nullptr;
}

ResourceEntry* ResourceNamed(const char* name) {
  OrvexResourceSource* source = ProjectResources_Source(&Rt());
  return source ? source->find(name) : nullptr;
}

std::string LastLabel() {
  UndoEntry* top = Doc().history.undoTop();
  return top ? Str(top->label) : std::string();
}

// ---------------------------------------------------------------------------
// Pointer and keys, as the desktop delivers them.

bool Shown(WINDOW* w) {
  if (!w) return false;
  for (; w && w != Window_GetDesktop(); w = Window_GetParent(w)) {
    if (!Window_IsVisible(w)) return false;
  }
  return true;
}

void Key(int32_t key) {
  Window_DispatchInput(MSG_KEYDOWN, key, 0);
  Window_DispatchInput(MSG_KEYUP, key, 0);
}

void Type(const std::string& text) {
  for (unsigned char ch : text) Window_DispatchInput(MSG_CHAR, ch, 0);
}

void SelectAllKeys() {
  Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
  Key('A');
  Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
}

void DoubleClickAt(int32_t x, int32_t y) {
  ClickScreenAt(x, y);
  Window_DispatchInput(MSG_LBUTTONDBLCLK, x, y);
  Window_DispatchInput(MSG_LBUTTONUP, x, y);
}

void RightClickAt(int32_t x, int32_t y) {
  ReleaseHeldButton();
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  Window_DispatchInput(MSG_RBUTTONDOWN, x, y);
  Window_DispatchInput(MSG_RBUTTONUP, x, y);
}

// A point near the left edge of the window, half way down.
void PointIn(WINDOW* w, int32_t* x, int32_t* y) {
  Rect r;
  Window_GetScreenRect(w, &r);
  *x = r.x + std::min(8, r.width / 2);
  *y = r.y + r.height / 2;
}

void Click(WINDOW* w) {
  ASSERT_NE(nullptr, w);
  int32_t x = 0, y = 0;
  PointIn(w, &x, &y);
  ClickScreenAt(x, y);
}

// The middle of a canvas object.
void Centre(WINDOW* w, int32_t* x, int32_t* y) {
  Rect r;
  Window_GetScreenRect(w, &r);
  *x = r.x + r.width / 2;
  *y = r.y + r.height / 2;
}

// The close box in the frame's title bar.
void ClickCloseBox(WINDOW* frame) {
  Rect r;
  Window_GetScreenRect(frame, &r);
  ClickScreenAt(r.x + 9, r.y + Frame_GetTitleHeight(frame) / 2);
}

// The tab of a docked window in its dock's tab strip.
void ClickDockTab(WINDOW* docked) {
  int32_t x = 0, y = 0;
  ASSERT_TRUE(DockTabPoint(docked, &x, &y));
  ClickScreenAt(x, y);
}

// The screen point of an item's label in its tree (its branch opened as a
// user does and scrolled into view).
bool TreeItemPoint(TREEITEM* item, int32_t* x, int32_t* y) {
  int32_t cx = 0, cy = 0;
  if (!TreePartAt(item, 0, &cx, &cy)) return false;
  Rect r;
  Window_GetScreenRect(item->tree, &r);
  *x = r.x + cx + 6;
  *y = r.y + cy + 2;
  return true;
}

void ClickItem(TREEITEM* item) {
  int32_t x = 0, y = 0;
  ASSERT_TRUE(TreeItemPoint(item, &x, &y));
  ClickScreenAt(x, y);
}

void DoubleClickItem(TREEITEM* item) {
  int32_t x = 0, y = 0;
  ASSERT_TRUE(TreeItemPoint(item, &x, &y));
  DoubleClickAt(x, y);
}

void RightClickItem(TREEITEM* item) {
  int32_t x = 0, y = 0;
  ASSERT_TRUE(TreeItemPoint(item, &x, &y));
  RightClickAt(x, y);
}

void ClickToolbar(uint32_t id) { Click(Window_FindById(Doc().mainWindow, id)); }

// The open pop-up menu's entry texts ("-" for separators), or empty.
std::vector<std::string> MenuTexts() {
  std::vector<std::string> texts;
  auto* menu = static_cast<MENUWINDOW*>(FindClass(Doc().mainWindow, MENU_TAG));
  if (!menu) return texts;
  for (const MenuItem& item : menu->items) texts.push_back(item.separator ? "-" : item.text);
  return texts;
}

std::vector<std::string> EntryTexts(const MenuEntry* entries) {
  std::vector<std::string> texts;
  for (const MenuEntry* e = entries; e->text; ++e) texts.push_back(e->text);
  return texts;
}

// Chooses the open menu's entry with the keys.
void ChooseMenu(const char* text) {
  auto* menu = static_cast<MENUWINDOW*>(FindClass(Doc().mainWindow, MENU_TAG));
  ASSERT_NE(nullptr, menu) << "no menu open";
  int32_t index = -1;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    if (!menu->items[i].separator && menu->items[i].text == text) index = int32_t(i);
  }
  ASSERT_GE(index, 0) << "no entry " << text;
  for (int32_t i = 0; i <= index; ++i) Key(KEY_DOWN);
  Key(KEY_RETURN);
}

// Opens a combo box's list with a click and chooses the item with the keys
// while the list runs.
void ChooseInCombo(WINDOW* combo, COMBOITEM* wanted) {
  ASSERT_NE(nullptr, combo);
  int32_t x = 0, y = 0;
  PointIn(combo, &x, &y);
  ChooseComboItem(combo, wanted, x, y);
}

MultilineScriptInspectorWindow* Inspector() { return OrvexPlugin_scriptInspector(); }

std::string CodeText() {
  MultilineScriptInspectorWindow* inspector = Inspector();
  const char* text = inspector ? CodeEditor_GetText(inspector->code) : nullptr;
  return text ? text : "";
}

class WiringTest : public PluginTest {};

// ---------------------------------------------------------------------------

TEST_F(WiringTest, StartUpLeavesNoServiceSlotOrHookEmpty) {
  std::vector<std::string> empty, leftAfter;
  ASSERT_EQ(0, RunEditor([&] {
    for (const EditorObjectServiceSlot& slot : kEditorObjectServiceSlots) {
      if (!slot.isSet(Editor_ObjectServices())) empty.push_back(std::string("EditorObjectServices.") + slot.name);
    }
    for (const PropertyPanelServiceSlot& slot : kPropertyPanelServiceSlots) {
      if (!slot.isSet(PropertyPanel_Services())) empty.push_back(std::string("PropertyPanelServices.") + slot.name);
    }
    for (const MappingHookSlot& slot : kMappingHookSlots) {
      if (!slot.isSet(Mapping_Hooks())) empty.push_back(std::string("MappingHooks.") + slot.name);
    }
    for (const EditorHookSlot& slot : kEditorHookSlots) {
      if (!slot.isSet(Doc().hooks)) empty.push_back(std::string("EditorHooks.") + slot.name);
    }
    for (const HostHookSlot& slot : kHostHookSlots) {
      if (slot.plugin && !slot.isSet(Rt().hooks)) empty.push_back(std::string("RuntimeHostHooks.") + slot.name);
    }
  }));
  EXPECT_EQ(std::vector<std::string>(), empty) << "slots the start-up left empty";
  // Shutdown takes back what the plug-in gave: nothing points into a
  // plug-in that has ended.
  for (const EditorObjectServiceSlot& slot : kEditorObjectServiceSlots) {
    if (slot.isSet(Editor_ObjectServices())) leftAfter.push_back(slot.name);
  }
  for (const MappingHookSlot& slot : kMappingHookSlots) {
    if (slot.isSet(Mapping_Hooks())) leftAfter.push_back(slot.name);
  }
  for (const HostHookSlot& slot : kHostHookSlots) {
    if (slot.isSet(Rt().hooks)) leftAfter.push_back(slot.name);
  }
  EXPECT_EQ(std::vector<std::string>(), leftAfter) << "slots still set after shutdown";
}

TEST_F(WiringTest, AScriptOfAReopenedProjectIsShownAndEditedFromTheTreeAndTheErrorsList) {
  const std::string path = (dir_ / "scripts.qbml").string();
  ASSERT_EQ(0, RunEditor([&] {
    Make("Fader", "F", 20, 20,
         "<SCRIPT name=\"go\" script=\"x = 1;\"/>\n<SCRIPT name=\"other\" script=\"x = 3;\"/>\n"
         "<SCRIPT name=\"bad\" script=\"x = ;\"/>\n");
    Doc().projectPath.set(path.c_str());
    ASSERT_EQ(1, Editor_saveProject(0));
  }));

  ASSERT_EQ(0, RunEditor(
                   [&] {
                     ASSERT_EQ(path, std::string(Doc().projectPath.c_str()));
                     OBJECT* fader = Object_From(FindText(Doc().root, "F"));
                     SCRIPT* go = ScriptNamed(fader, "go");
                     SCRIPT* other = ScriptNamed(fader, "other");
                     SCRIPT* bad = ScriptNamed(fader, "bad");
                     ASSERT_TRUE(go && other && bad);
                     ASSERT_NE(nullptr, Inspector());
                     OrvexPluginState& s = OrvexPlugin_State();

                     // Each script clicked in the tree is the one the SCRIPT dock shows.
                     for (SCRIPT* script : {other, go}) {
                       ClickItem(OrvexPlugin_elementItem(script));
                       EXPECT_EQ(script, s.inspectedScript) << script->name();
                       EXPECT_EQ(std::string(script->text.c_str()), CodeText()) << script->name();
                       EXPECT_TRUE(Shown(Inspector()->code)) << script->name();
                     }

                     // Typing in its code editor and ending the edit changes the script,
                     // one undoable step.
                     MainFrame();  // the dock lays the shown editor out
                     Click(Inspector()->code);
                     SelectAllKeys();
                     Type("x = 2;");
                     Key(KEY_ESCAPE);
                     EXPECT_EQ("Edit Script", LastLabel());
                     EXPECT_STREQ("x = 2;", go->text.c_str());
                     ClickToolbar(C("undo"));
                     go = ScriptNamed(fader, "go");
                     ASSERT_NE(nullptr, go);
                     EXPECT_STREQ("x = 1;", go->text.c_str());

                     // The errors list reaches the failing script: a click shows it and
                     // selects its project-tree item, a double click puts the focus in
                     // its code editor.
                     OrvexPlugin& plugin = OrvexPlugin_Instance();
                     ClickDockTab(plugin.errorsFrame);
                     EXPECT_TRUE(Shown(plugin.errorsTree));
                     bad = ScriptNamed(fader, "bad");
                     TREEITEM* entry = OrvexPlugin_errorEntry(bad);
                     ASSERT_NE(nullptr, entry);
                     ClickItem(entry);
                     EXPECT_EQ(bad, s.inspectedScript);
                     EXPECT_EQ("x = ;", CodeText());
                     EXPECT_EQ(OrvexPlugin_elementItem(bad), Tree_GetSelectedItem(Doc().tree, 0));
                     ClickDockTab(Doc().treePanel);
                     ClickItem(OrvexPlugin_elementItem(go));  // elsewhere first
                     EXPECT_EQ(go, s.inspectedScript);
                     ClickDockTab(plugin.errorsFrame);
                     DoubleClickItem(entry);
                     EXPECT_EQ(bad, s.inspectedScript);
                     EXPECT_EQ(Inspector()->code, Window_GetFocus());
                   },
                   {path}));
}

TEST_F(WiringTest, AResourceIsInspectedByAClickAndItsEditorOpensAndCloses) {
  ASSERT_EQ(0, RunEditor([&] {
    Action("Create resource", "<COPY><RESOURCE name=\"alpha\"/><RESOURCE name=\"beta\"/></COPY>");
    ResourceEntry* alpha = ResourceNamed("alpha");
    ResourceEntry* beta = ResourceNamed("beta");
    ASSERT_TRUE(alpha && beta);
    OrvexPluginState& s = OrvexPlugin_State();
    EXPECT_EQ(alpha, s.inspectedResource) << "the first one made";

    // Opened from the tree menu's "Edit" (after a click) and by a double
    // click; closed by its close box and by Escape.
    struct Case {
      const char* name;
      ResourceEntry* resource;
      bool fromMenu;
      bool closeBox;
    };
    const Case cases[] = {{"beta from the menu, close box", beta, true, true},
                          {"alpha from the menu, Escape", alpha, true, false},
                          {"beta by double click, Escape", beta, false, false},
                          {"alpha by double click, close box", alpha, false, true}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      int32_t frames = 0;
      std::string shownName;
      WINDOW* editor = nullptr;
      uint64_t editorSerial = 0;
      OnDialog("resource", [&](WINDOW* dialog) {
        if (++frames > 1) {
          ADD_FAILURE() << "still open";
          Window_EndModal(dialog, 0);
          return;
        }
        editor = dialog;
        editorSerial = Window_GetSerial(dialog);
        EXPECT_STREQ("Edit Resource", dialog->text.c_str());
        const char* text = TextField_GetText(FindId(dialog, RESOURCE_ID_NAME));
        shownName = text ? text : "";
        if (k.closeBox) {
          ClickCloseBox(dialog);
        } else {
          Key(KEY_ESCAPE);
        }
      });
      TREEITEM* item = OrvexPlugin_elementItem(k.resource);
      if (k.fromMenu) {
        ClickItem(item);
        EXPECT_EQ(k.resource, s.inspectedResource) << "a click inspects it";
        RightClickItem(item);
        EXPECT_EQ(EntryTexts(Editor_Menu(EDITOR_MENU_RESOURCE)), MenuTexts());
        ChooseMenu("Edit");
      } else {
        DoubleClickItem(item);
      }
      EXPECT_EQ(1, frames) << "the window opened once and closed at once";
      EXPECT_EQ(k.resource->name.c_str(), shownName) << "it edits the resource picked";
      EXPECT_FALSE(editor && Window_IsAlive(editor, editorSerial)) << "closed and gone";
      EXPECT_EQ(nullptr, Window_GetModal());
    }
  }));
}

TEST_F(WiringTest, RenamingAVariableAndAScriptChangesTheNameAndUndoRestoresIt) {
  ASSERT_EQ(0, RunEditor([&] {
    WINDOW* fader = Make("Fader", "F", 20, 20, "<VARIABLE name=\"gain(a)=a*2\"/>\n<SCRIPT name=\"go\" script=\"x = 1;\"/>\n");
    OBJECT* object = Object_From(fader);
    ASSERT_NE(nullptr, VariableNamed(object, "gain"));
    ASSERT_NE(nullptr, ScriptNamed(object, "go"));
    struct Case {
      const char* name;
      bool script;
      const char* oldBase;
      const char* newBase;
      const char* dialogTitle;
      const char* label;
    };
    const Case cases[] = {{"variable", false, "gain", "level", "Rename Expression", "Rename Expression"},
                          {"script", true, "go", "run", "Rename Script", "Rename Script"}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      void* element = k.script ? static_cast<void*>(ScriptNamed(object, k.oldBase))
                               : static_cast<void*>(VariableNamed(object, k.oldBase));
      ASSERT_NE(nullptr, element);
      std::string fieldText, title;
      int32_t frames = 0;
      OnDialog("dialog", [&](WINDOW* dialog) {
        if (++frames > 1) {
          ADD_FAILURE() << "the dialog stayed open";
          Window_EndModal(dialog, 0);
          return;
        }
        title = dialog->text.c_str();
        WINDOW* field = FindId(dialog, 10);
        ASSERT_NE(nullptr, field);
        fieldText = TextField_GetText(field) ? TextField_GetText(field) : "";
        Click(field);
        SelectAllKeys();
        Type(k.newBase);
        Click(FindId(dialog, 1));  // OK
      });
      TREEITEM* item = OrvexPlugin_elementItem(element);
      ClickItem(item);
      RightClickItem(item);
      ChooseMenu("Rename");
      EXPECT_EQ(k.dialogTitle, title);
      EXPECT_EQ(k.oldBase, fieldText) << "the field starts with the base name";
      EXPECT_EQ(k.label, LastLabel());
      void* renamed = k.script ? static_cast<void*>(ScriptNamed(object, k.newBase))
                               : static_cast<void*>(VariableNamed(object, k.newBase));
      ASSERT_NE(nullptr, renamed) << "renamed to " << k.newBase;
      EXPECT_EQ(nullptr, k.script ? static_cast<void*>(ScriptNamed(object, k.oldBase))
                                  : static_cast<void*>(VariableNamed(object, k.oldBase)));
      if (!k.script) {
        EXPECT_STREQ("level(a)", VariableNamed(object, "level")->name.c_str()) << "parameters kept";
      }
      EXPECT_EQ(OrvexPlugin_elementItem(renamed), Tree_GetSelectedItem(Doc().tree, 0)) << "its item is selected";
      EXPECT_EQ(nullptr, OrvexPlugin_renamedExpression());
      EXPECT_EQ(nullptr, OrvexPlugin_renamedScript());

      ClickToolbar(C("undo"));
      EXPECT_NE(nullptr, k.script ? static_cast<void*>(ScriptNamed(object, k.oldBase))
                                  : static_cast<void*>(VariableNamed(object, k.oldBase)));
      EXPECT_EQ(nullptr, k.script ? static_cast<void*>(ScriptNamed(object, k.newBase))
                                  : static_cast<void*>(VariableNamed(object, k.newBase)));
    }
  }));
}

// Control+Shift+E and Control+Shift+X, one after the other, make a
// variable and a script and show them in the script inspector. A script
// leaves the keyboard in its code editor, where its code is typed next; a
// variable, whose dialog took its name and formula whole, gives it back to
// the canvas, so that E held tries the widgets. From either the next
// shortcut still reaches the editor.
TEST_F(WiringTest, NewVariableAndNewScriptShowThemInTheScriptInspector) {
  ASSERT_EQ(0, RunEditor([&] {
    ASSERT_NE(nullptr, Inspector());
    struct Case {
      const char* name;
      int32_t key;
      const char* title;
      const char* typed;
      bool script;
    };
    const Case cases[] = {{"New Variable", 'E', "Create Expression", "level", false},
                          {"New Script", 'X', "Create Script", "blink", true},
                          {"New Script again", 'X', "Create Script", "flash", true},
                          {"New Variable again", 'E', "Create Expression", "gain", false}};
    Click(Doc().root);
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      std::string title;
      int32_t frames = 0;
      OnDialog("dialog", [&](WINDOW* dialog) {
        if (++frames > 1) {
          ADD_FAILURE() << "the dialog stayed open";
          Window_EndModal(dialog, 0);
          return;
        }
        title = dialog->text.c_str();
        // The keys that opened it are let go first.
        Window_DispatchInput(MSG_KEYUP, KEY_SHIFT, 0);
        Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
        Click(FindId(dialog, 10));
        Type(k.typed);
        Click(FindId(dialog, 1));  // OK
      });
      Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
      Window_DispatchInput(MSG_KEYDOWN, KEY_SHIFT, 0);
      Key(k.key);
      Window_DispatchInput(MSG_KEYUP, KEY_SHIFT, 0);
      Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
      EXPECT_EQ(1, frames);
      EXPECT_EQ(k.title, title);
      OBJECT* project = Rt().rootObject;
      const void* made = k.script ? static_cast<void*>(ScriptNamed(project, k.typed))
                                  : static_cast<void*>(VariableNamed(project, k.typed));
      ASSERT_NE(nullptr, made) << k.typed << " was made";
      EXPECT_EQ(OrvexPlugin_elementItem(made), Tree_GetSelectedItem(Doc().tree, 0));
      WINDOW* field = k.script ? Inspector()->code : Inspector()->expression;
      EXPECT_TRUE(Shown(field));
      EXPECT_EQ(k.script ? field : OrvexPlugin_Canvas(), Window_GetFocus());
    }
  }));
}

// The command 'help' on a built-in function picked in the project tree's
// "Internal" branch shows its text in the Help window, which its Close
// button ends; on any other item it shows nothing.
TEST_F(WiringTest, HelpShowsTheBuiltInFunctionPickedInTheTree) {
  ASSERT_EQ(0, RunEditor([&] {
    TREEITEM* internal = OrvexPlugin_internalItem();
    ASSERT_NE(nullptr, internal);
    TREEITEM* function = TreeItem_GetFirstChild(internal);
    while (function && TreeItem_GetFirstChild(function)) function = TreeItem_GetFirstChild(function);
    ASSERT_NE(nullptr, function);
    const std::string name = function->text;
    int32_t frames = 0;
    std::string title, shown;
    OnDialog("help", [&](WINDOW* frame) {
      if (++frames > 1) {
        ADD_FAILURE() << "still open";
        Window_EndModal(frame, 0);
        return;
      }
      title = frame->text.c_str();
      WINDOW* edit = FindId(frame, HELP_ID_TEXT);
      ASSERT_NE(nullptr, edit);
      shown = edit->text.c_str();
      // Any other button is answered without effect.
      EXPECT_EQ(1, Window_SendMessage(frame, MSG_BUTTON_PUSHED, 77, 0, 0));
      Click(FindId(frame, HELP_ID_CLOSE));
    });
    ClickItem(function);
    EXPECT_EQ(1, Window_SendMessage(Doc().mainWindow, MSG_COMMAND, C("help"), 0, 0));
    EXPECT_EQ(1, frames);
    EXPECT_EQ("Help", title);
    EXPECT_EQ(name, shown);
    EXPECT_EQ(nullptr, Window_GetModal());
    // The branch itself is no function.
    ClickItem(internal);
    EXPECT_EQ(1, Window_SendMessage(Doc().mainWindow, MSG_COMMAND, C("help"), 0, 0));
    EXPECT_EQ(1, frames);
  }));
}

// The command 'reso' and the Create Resource dialog's "Load..." ask for PNG
// files through one chooser ("Select PNG", several at once) and import what
// was chosen; with no chooser program both say what to install.
TEST_F(WiringTest, ImportAndLoadShareOneChooserThatSaysWhenItIsMissing) {
  const std::string one = (dir_ / "one.png").string();
  const std::string two = (dir_ / "two.png").string();
  ASSERT_TRUE(tooltest::WriteFile(one, tooltest::MakePng(4, 4, 1)));
  ASSERT_TRUE(tooltest::WriteFile(two, tooltest::MakePng(4, 4, 2)));
  const char* path = getenv("PATH");
  const std::string oldPath = path ? path : "";
  ASSERT_EQ(0, RunEditor([&] {
    DialogAnswers_Enable(1);
    // 'reso', as the tree's resource menu sends it.
    DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {one});
    EXPECT_EQ(1, Window_SendMessage(Doc().mainWindow, MSG_COMMAND, C("reso"), 0, 0));
    EXPECT_NE(nullptr, ResourceNamed("one"));
    // "Load..." in the Create Resource dialog (Control+Shift+R) imports and
    // ends the dialog.
    int32_t frames = 0;
    OnDialog("dialog", [&](WINDOW* dialog) {
      if (++frames > 1) {
        ADD_FAILURE() << "the dialog stayed open";
        Window_EndModal(dialog, 0);
        return;
      }
      EXPECT_STREQ("Create Resource", dialog->text.c_str());
      DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {two});
      Click(FindId(dialog, DIALOG_ID_LOAD));
    });
    Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
    Window_DispatchInput(MSG_KEYDOWN, KEY_SHIFT, 0);
    Key('R');
    Window_DispatchInput(MSG_KEYUP, KEY_SHIFT, 0);
    Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
    EXPECT_EQ(1, frames);
    EXPECT_NE(nullptr, ResourceNamed("two"));
    EXPECT_EQ(0, DialogAnswers_Pending());
    ASSERT_EQ(2u, DialogAnswers_Seen().size());
    for (const auto& seen : DialogAnswers_Seen()) {
      EXPECT_EQ(DIALOG_FILE_OPEN, seen.kind);
      EXPECT_EQ("Select PNG", seen.title);
      EXPECT_EQ(1, seen.multiple);
    }

    // No chooser program at all: the desktop's chooser cannot start.
    DialogAnswers_Enable(0);
    setenv("PATH", dir_.c_str(), 1);
    const int32_t undoBefore = Doc().history.undoList.count;
    QueueBox(MB_OK);
    EXPECT_EQ(1, Window_SendMessage(Doc().mainWindow, MSG_COMMAND, C("reso"), 0, 0));
    frames = 0;
    OnDialog("dialog", [&](WINDOW* dialog) {
      if (++frames == 1) {
        QueueBox(MB_OK);
        Click(FindId(dialog, DIALOG_ID_LOAD));
        return;
      }
      // The failed load left the dialog open.
      if (frames == 2) Click(FindId(dialog, 2));  // Cancel
      if (frames > 2) Window_EndModal(dialog, 0);
    });
    Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
    Window_DispatchInput(MSG_KEYDOWN, KEY_SHIFT, 0);
    Key('R');
    Window_DispatchInput(MSG_KEYUP, KEY_SHIFT, 0);
    Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(2, frames);
    ASSERT_EQ(2u, BoxesSeen().size());
    for (const BoxSeen& box : BoxesSeen()) {
      EXPECT_EQ("Error", box.title);
      EXPECT_EQ(EDITOR_NO_CHOOSER_TEXT, box.text);
    }
    EXPECT_EQ(undoBefore, Doc().history.undoList.count) << "nothing imported";
  }));
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(WiringTest, ManageResolutionsClosesWithItsCloseBoxAndEscape) {
  ASSERT_EQ(0, RunEditor([&] {
    WINDOW* combo = Window_FindById(Doc().mainWindow, ORVEX_COMBO_SIZE);
    ASSERT_NE(nullptr, combo);
    for (bool closeBox : {true, false}) {
      SCOPED_TRACE(closeBox ? "close box" : "Escape");
      int32_t frames = 0;
      WINDOW* manager = nullptr;
      uint64_t managerSerial = 0;
      OnDialog("resolutions", [&](WINDOW* dialog) {
        if (++frames > 1) {
          ADD_FAILURE() << "still open";
          Window_EndModal(dialog, 0);
          return;
        }
        manager = dialog;
        managerSerial = Window_GetSerial(dialog);
        EXPECT_STREQ("Manage Resolutions", dialog->text.c_str());
        if (closeBox) {
          ClickCloseBox(dialog);
        } else {
          Key(KEY_ESCAPE);
        }
      });
      COMBOITEM* last = Combo_GetFirstItem(combo);
      while (ComboItem_GetNext(last)) last = ComboItem_GetNext(last);
      ASSERT_STREQ("Manage...", ComboItem_GetText(last, nullptr));
      ChooseInCombo(combo, last);
      EXPECT_EQ(1, frames);
      EXPECT_FALSE(manager && Window_IsAlive(manager, managerSerial));
      EXPECT_EQ(nullptr, Window_GetModal());
    }
  }));
}

TEST_F(WiringTest, SettingsHasTheOrvexAndOscTabsAndTheirChangesAreStored) {
  std::vector<std::string> tabs;
  bool orvexShown = false, oscShown = false, retinaAtOnce = false, automapBeforeClose = true;
  std::string oscText;
  int32_t automapAfter = 0;
  ASSERT_EQ(0, RunEditor([&] {
    EXPECT_EQ(0, OrvexPlugin_State().automap[0]);
    int32_t frames = 0;
    OnDialog("settings", [&](WINDOW* dialog) {
      if (++frames > 1) {
        ADD_FAILURE() << "still open";
        Window_EndModal(dialog, 0);
        return;
      }
      WINDOW* dock = FindId(dialog, EDITOR_SETTINGS_DOCK_ID);
      ASSERT_NE(nullptr, dock);
      for (WINDOW* w = dock->first; w; w = w->next) {
        if (DOCKNODE* leaf = Dock_GetLeaf(w)) tabs.push_back(leaf->title);
      }
      WINDOW* orvex = FindId(dock, ORVEX_ID_SETTINGS_PAGE);
      WINDOW* osc = FindId(dock, ORVEX_ID_OSC_SETTINGS_PAGE);
      ASSERT_TRUE(orvex && osc);
      ClickDockTab(orvex);
      orvexShown = Shown(orvex) && !Shown(osc);
      // A switch acts at once; automatic mapping waits for the close.
      Click(FindId(orvex, SETTINGS_ID_RETINA));
      retinaAtOnce = OrvexPlugin_Instance().importAsRetina == 1;
      Click(FindId(orvex, SETTINGS_ID_AUTOMAP));
      automapBeforeClose = OrvexPlugin_State().automap[0] != 0;
      ClickDockTab(osc);
      oscShown = Shown(osc) && !Shown(orvex);
      if (WINDOW* label = FindClass(osc, STATIC_TAG)) oscText = label->text.c_str();
      Key(KEY_ESCAPE);
    });
    ClickToolbar(C("seti"));
    EXPECT_EQ(1, frames);
    automapAfter = OrvexPlugin_State().automap[0];
  }));
  EXPECT_EQ((std::vector<std::string>{"Editor", "Orvex", "OSC"}), tabs);
  EXPECT_TRUE(orvexShown) << "the \"Orvex\" tab shows its page";
  EXPECT_TRUE(oscShown) << "the \"OSC\" tab shows its page";
  EXPECT_EQ("No Orvex Connected", oscText);
  EXPECT_TRUE(retinaAtOnce);
  EXPECT_FALSE(automapBeforeClose);
  EXPECT_EQ(1, automapAfter) << "the page applied its settings when the window closed";
  // Both reached the preferences at shutdown.
  uint8_t retina = 0;
  EXPECT_EQ(1, Prefs_ReadBinary("ImportAsRetina", &retina, 1));
  EXPECT_EQ(1, retina);
  uint8_t automap[AUTOMAP_PREFERENCE_SIZE] = {};
  EXPECT_EQ(1, Prefs_ReadBinary("Automap", automap, AUTOMAP_PREFERENCE_SIZE));
  int32_t enabled = 0;
  std::memcpy(&enabled, automap, 4);
  EXPECT_EQ(1, enabled);
}

TEST_F(WiringTest, AnAliasAndAPlainWindowGetTheBaseContextMenus) {
  ASSERT_EQ(0, RunEditor([&] {
    ASSERT_NE(nullptr, Make("Knob", "Gain", 20, 20));
    Action("Alias", PathTo(Page()) +
                        "<COPY>\n<WINDOW class=\"ALIAS\" text=\"Gain\" x=\"120\" y=\"20\" width=\"60\" height=\"60\" "
                        "path=\"Gain\"/>\n</COPY>\n" +
                        PathEnd(Page()));
    WINDOW* alias = nullptr;
    for (WINDOW* w = Page()->first; w; w = w->next) {
      if (Window_IsOfClass(w, RUNTIME_ALIAS_TAG)) alias = w;
    }
    ASSERT_NE(nullptr, alias);
    ASSERT_NE(nullptr, Editor_ItemOf(alias));
    EXPECT_EQ(Editor_AliasObject(), Editor_ItemOf(alias)->type);
    // A plain window edited with the base handler.
    WINDOW* plain = Window_Create("STATIC", "Plain", WindowLayout_Of(220, 20, 60, 60), Page(), 0, {});
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, Doc().createItem(plain, Editor_WindowObject(), nullptr, EDITOR_KIND_OBJECT));

    struct Case {
      const char* name;
      std::vector<WINDOW*> clicks;  // the first plainly, the others with Shift
      WINDOW* rightClick;
      EditorMenu menu;
    };
    const Case cases[] = {{"alias", {alias}, alias, EDITOR_MENU_OBJECT},
                          {"plain window", {plain}, plain, EDITOR_MENU_OBJECT},
                          {"both", {alias, plain}, plain, EDITOR_MENU_MULTI}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      int32_t x = 0, y = 0;
      for (size_t i = 0; i < k.clicks.size(); ++i) {
        if (i > 0) Window_DispatchInput(MSG_KEYDOWN, KEY_SHIFT, 0);
        Centre(k.clicks[i], &x, &y);
        ClickScreenAt(x, y);
        if (i > 0) Window_DispatchInput(MSG_KEYUP, KEY_SHIFT, 0);
      }
      EXPECT_EQ(int32_t(k.clicks.size()), Doc().selection.count);
      Centre(k.rightClick, &x, &y);
      RightClickAt(x, y);
      EXPECT_EQ(EntryTexts(Editor_Menu(k.menu)), MenuTexts());
      EXPECT_EQ(int32_t(k.clicks.size()), Doc().selection.count) << "the selection stays";
      Key(KEY_ESCAPE);
      EXPECT_EQ(std::vector<std::string>(), MenuTexts()) << "Escape closed it";
    }
  }));
}

TEST_F(WiringTest, TheMappingPropertyChoiceSelectsTheRecordInTheTree) {
  ASSERT_EQ(0, RunEditor([&] {
    WINDOW* fader = Make("Fader", "F", 20, 20, "<MIDIOUT name=\"cc\" message=\"0xB0\" data1=\"7\" data2=\"x*127\"/>\n");
    ASSERT_NE(nullptr, fader);
    OBJECT* object = Object_From(fader);
    CUSTOMMIDI* cc = object->midiOutputs.first;
    ASSERT_NE(nullptr, cc);
    int32_t x = 0, y = 0;
    Centre(fader, &x, &y);
    ClickScreenAt(x, y);
    RuntimeExpression* shown = Mapping_shownExpression();
    ASSERT_NE(nullptr, shown) << "selecting the fader shows its first variable";

    // The OSC inspector in the MAPPING dock.
    OrvexPluginState& s = OrvexPlugin_State();
    ClickDockTab(s.mappingDock);
    ClickDockTab(s.oscFrame);
    MainFrame();  // the shown inspector is laid out
    WINDOW* property = FindId(FindId(s.oscFrame, Editor_hashName("OSCMappingInspector")), 9);
    ASSERT_NE(nullptr, property);
    ASSERT_TRUE(Shown(property));

    // Another variable of the fader that has an item, then its MIDI output.
    std::vector<void*> wanted;
    for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
      if (v != shown && OrvexPlugin_elementItem(v) && Combo_FindItemByData(property, v)) {
        wanted.push_back(v);
        break;
      }
    }
    wanted.push_back(cc);
    ASSERT_EQ(2u, wanted.size()) << "the fader has a second variable in the list";
    for (void* record : wanted) {
      ChooseInCombo(property, Combo_FindItemByData(property, record));
      EXPECT_EQ(1, Tree_GetSelectionCount(Doc().tree));
      EXPECT_EQ(OrvexPlugin_elementItem(record), Tree_GetSelectedItem(Doc().tree, 0));
      EXPECT_EQ(record, record == cc ? static_cast<void*>(Mapping_shownCustomMidi())
                                     : static_cast<void*>(Mapping_shownExpression()));
    }
  }));
}

}  // namespace
