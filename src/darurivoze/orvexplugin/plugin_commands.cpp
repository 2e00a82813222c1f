// The plug-in's commands, keys, toolbar and combo selections, and the
// commands carried out here: Add Tab, Make tabbed, Untab, Create Alias.
#include "darurivoze/orvexplugin/plugin_commands.h"

#include <cctype>
#include <cstring>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/dialog_builder.h"
#include "controls/dock.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/device_resolutions.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_dialogs.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_services.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/plugin_zoom.h"
#include "darurivoze/orvexplugin/script_inspector.h"
#include "graphics/label.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/keys.h"
#include "window/xml_window.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "script/symbol.h"

namespace {

// Writes the windows from first on; false when one could not write itself
// (it has said why): a DO or UNDO text without it would lose it.
bool WriteSiblings(WINDOW* first, string* out, uint32_t mask) {
  for (WINDOW* c = first; c; c = c->next) {
    if (!Window_WriteXml(c, out, mask, 0, 0)) return false;
  }
  return true;
}

// Shows why a window could not be written, when one said so.
void ReportWriteFailure() {
  string* e = Error_Get();
  if (!e || e->length == 0) return;
  dstring why(256);
  why.setString(e);
  MessageBox_ShowText("Error", &why, MB_OK, Window_IsValid(Editor_Document().mainWindow) ? Editor_Document().mainWindow : nullptr);
}

// Cuts DO and UNDO back to where they were and answers 0.
int32_t Unwrite(string* doText, int32_t doLength, string* undoText, int32_t undoLength) {
  doText->setLength(doLength);
  undoText->setLength(undoLength);
  return 0;
}

constexpr uint32_t C(const char (&code)[5]) { return FourCC(code); }

constexpr uint32_t kInvalidColour = 0x800000;
constexpr uint32_t kAddTabField = 10;

EditorDocument& Doc() { return Editor_Document(); }

WINDOW* MainWindow() {
  WINDOW* main = Doc().mainWindow;
  return Window_IsValid(main) ? main : nullptr;
}

void FocusCanvas() {
  if (WINDOW* canvas = OrvexPlugin_Canvas()) Window_SetFocus(canvas, 0);
}

// The window of the first selected item while it lives.
WINDOW* FirstSelectedWindow() {
  EditorDocument& doc = Doc();
  if (doc.selection.count <= 0) return nullptr;
  EditorItem* item = doc.selection.items[0];
  if (!Editor_IsLiveItem(item) || !item->window) return nullptr;
  return Window_IsAlive(item->window, item->windowSerial) ? item->window : nullptr;
}

const char* ClassName(WINDOW* window) {
  return window && window->windowClass ? window->windowClass->text.c_str() : "";
}

// Runs an action with the editor's loading flag at "creating".
void CreatingAction(const char* label, const string* doText, const string* undoText) {
  EditorDocument& doc = Doc();
  const int32_t saved = doc.loadingMode;
  doc.loadingMode = EDITOR_LOADING_CREATING;
  doc.doAction(label, doText, undoText);
  doc.loadingMode = saved;
}

// The path to the window's parent under the document root: its depth, or
// -1 when the window is not below the root.
int32_t WriteParentPath(WINDOW* window, string* out) {
  WINDOW* root = Doc().root;
  WINDOW* parent = Window_GetParent(window);
  if (!Window_IsValid(root) || !parent) return -1;
  if (parent == root) return 0;
  if (!Window_IsDescendant(root, parent)) return -1;
  const int32_t depth = Window_WriteXmlPath(parent, out, root);
  return depth > 0 ? depth : -1;
}

// An opening WINDOW tag of the window (class, text, id) with extra
// attribute text; ends with "/>" when empty is set.
void WriteOpen(string* out, WINDOW* window, const char* extra, uint32_t mask) {
  dstring cls(32), text(64), attributes(64);
  cls.set(ClassName(window));
  text.setString(&window->text);
  attributes.set(extra ? extra : "");
  Window_WriteXmlOpen(out, &cls, &text, window->rect, window->id, window->flags, 0, &attributes, nullptr,
                      mask | WXML_CLASS_DATA);
}

// The locked container box: 1 when the first selected window lies in a
// locked container (and the box was shown).
bool LockedContainer(const char* text) {
  WINDOW* window = FirstSelectedWindow();
  if (!window || !Runtime_FindTopObject(window)) return false;
  MessageBox_Show("Locked Container", text, MB_OK, MainWindow());
  return true;
}

TREEITEM* SelectedTreeItem() {
  WINDOW* tree = Doc().tree;
  return Window_IsValid(tree) ? Tree_GetSelectedItem(tree, 0) : nullptr;
}

// The element made or shown now is the tree's only selected row, as
// everywhere else an element is selected: a row left selected beside it
// would not answer a click (a click on a selected row changes nothing).
void SelectElementItem(const void* element) {
  if (TREEITEM* item = OrvexPlugin_elementItem(element)) Tree_SelectItem(item, 1);
}

// A modal FRAME under the main window with the procedure, destroyed after.
int32_t RunFrame(const char* title, const char* kind, WindowMessageProc proc, const WindowLayout& layout,
                 const WindowCreatedCallback& configure) {
  WINDOW* main = MainWindow();
  WINDOW* frame = Window_Create("FRAME", title, layout, main, 0, configure);
  if (!frame) {
    dstring error(256);
    if (string* e = Error_Get()) error.setString(e);
    MessageBox_ShowText("Error", &error, MB_OK, MainWindow());
    return 0;
  }
  const uint64_t serial = Window_GetSerial(frame);
  if (proc) Window_SetProc(frame, proc, 1);
  int32_t result = 0;
  if (Window_IsAlive(frame, serial)) result = Window_RunModal(frame, 0, Dialog_ModalFrame, const_cast<char*>(kind));
  if (Window_IsAlive(frame, serial)) Window_Destroy(frame);
  return result;
}

int32_t MidiMapCommand() {
  WindowLayout empty;
  if (!MainWindow()) return 1;
  RunFrame("Midi Mapping", "midimap", Mapping_midiMapProc, empty, {});
  FocusCanvas();
  return 1;
}

int32_t CreateExpressionCommand() {
  OrvexPluginState& s = OrvexPlugin_State();
  s.inspectedVariable = nullptr;
  OrvexPlugin_runCreateExpression();
  if (RuntimeExpression* v = OrvexPlugin_State().inspectedVariable) {
    Mapping_showExpression(v);
    SelectElementItem(v);
    OrvexPlugin_showDockPage(ORVEX_PAGE_SCRIPT, 0);
  }
  // The dialog's field was left with Return, its name and formula whole:
  // the keys go back to the canvas, as after any field left with Return,
  // so that E held tries the widgets and types nothing into the new
  // expression's field in the SCRIPT dock (a click there edits it).
  FocusCanvas();
  return 1;
}

// Runs a creation dialog with the inspected record of its kind cleared and
// answers the record the dialog left inspected (the one it made). When it
// made none, the record inspected before comes back if it still has its
// tree item.
template <class Record, class Run>
Record* RunCreation(Record* OrvexPluginState::*inspected, Run run) {
  OrvexPluginState& s = OrvexPlugin_State();
  Record* before = s.*inspected;
  s.*inspected = nullptr;
  run();
  Record* made = OrvexPlugin_State().*inspected;
  if (!made) s.*inspected = before && OrvexPlugin_elementItem(before) ? before : nullptr;
  return made;
}

int32_t CreateMidiCommand() {
  if (CUSTOMMIDI* m = RunCreation(&OrvexPluginState::inspectedMidiOutput, OrvexPlugin_runCreateCustomMidi)) {
    SelectElementItem(m);
    OrvexPlugin_showDockPage(ORVEX_PAGE_MIDI, 0);
  } else {
    FocusCanvas();
  }
  return 1;
}

int32_t CreateScriptCommand() {
  if (SCRIPT* script = RunCreation(&OrvexPluginState::inspectedScript, OrvexPlugin_runCreateScript)) {
    SelectElementItem(script);
    OrvexPlugin_showDockPage(ORVEX_PAGE_SCRIPT, ORVEX_FOCUS_CODE);
  } else {
    FocusCanvas();
  }
  return 1;
}

int32_t CreateResourceCommand() {
  int32_t result = 0;
  ResourceEntry* resource =
      RunCreation(&OrvexPluginState::inspectedResource, [&result] { result = OrvexPlugin_runCreateResource(); });
  if (result && resource) {
    SelectElementItem(resource);
    if (!resource->bytes || resource->size <= 0) OrvexPlugin_runResourceEditor(MainWindow());
  }
  return 1;
}

int32_t HelpCommand() {
  TREEITEM* item = SelectedTreeItem();
  TREEITEM* internal = OrvexPlugin_internalItem();
  if (!item || !internal || item == internal) return 1;
  bool inside = false;
  for (TREEITEM* p = TreeItem_GetParentOrNull(item); p; p = TreeItem_GetParentOrNull(p)) {
    if (p == internal) inside = true;
  }
  if (!inside) return 1;
  dstring text(128);
  TreeItem_GetText(item, &text);
  if (WINDOW* main = MainWindow()) OrvexPlugin_runHelp(main, text.c_str());
  return 1;
}

// 'reso' answers 0 whatever the import did: the import reports itself.
int32_t ImportCommand() {
  OrvexPlugin_chooseAndImportResources();
  return 0;
}

// ---------------------------------------------------------------------------
// Add Tab.

void ForgetAddTabTarget() {
  OrvexPlugin_State().addTabTarget = nullptr;
  OrvexPlugin_State().addTabTargetSerial = 0;
}

// The kept target while it lives and still holds tabs; settled from the
// selection when none is kept (or the kept one went while frames ran).
WINDOW* SettleAddTabTarget() {
  OrvexPluginState& s = OrvexPlugin_State();
  if (s.addTabTarget) {
    if (Window_IsAlive(s.addTabTarget, s.addTabTargetSerial) && Runtime_IsTabbedObject(s.addTabTarget)) {
      return s.addTabTarget;
    }
    ForgetAddTabTarget();
  }
  WINDOW* start = FirstSelectedWindow();
  if (!start || !Runtime_FindObject(start)) return nullptr;
  for (WINDOW* w = start; Window_IsValid(w); w = Window_GetParent(w)) {
    if (Runtime_IsTabbedObject(w)) {
      s.addTabTarget = w;
      s.addTabTargetSerial = Window_GetSerial(w);
      return w;
    }
  }
  return nullptr;
}

void TrimmedFieldText(WINDOW* dialog, string* out) {
  out->clear();
  WINDOW* field = Window_FindById(dialog, kAddTabField);
  const char* text = field ? TextField_GetText(field) : nullptr;
  if (!text) return;
  while (*text == ' ' || *text == '\t') ++text;
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  out->appendN(text, int32_t(n));
}

// Writes the action's texts for the window and runs it; a failed write is
// reported and runs nothing.
void RunWrittenAction(const char* name, int32_t (*write)(WINDOW* w, string* doText, string* undoText), WINDOW* w) {
  dstring doText(4096), undoText(4096);
  Error_Clear();
  if (!write(w, &doText, &undoText)) {
    ReportWriteFailure();
    return;
  }
  CreatingAction(name, &doText, &undoText);
}

bool TabNameTaken(WINDOW* target, const string& name) {
  for (WINDOW* w = target->first; w; w = w->next) {
    if (std::strcmp(ClassName(w), "Tab") == 0 && w->text.compare(name) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Key helpers.

bool Down(int32_t key) { return Key_IsDown(key) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Toolbar.

void OrvexPlugin_formatHint(string* out, const char* text, const char* shortcut, int32_t modifier1,
                            int32_t modifier2) {
  if (!out) return;
  out->clear();
  out->append(text ? text : "");
  out->append("\n\x03");
  // The shortcut holds at most two %s, each a modifier's display name.
  const char* names[2] = {Key_GetName(modifier1), Key_GetName(modifier2)};
  int32_t used = 0;
  for (const char* p = shortcut ? shortcut : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out->append(used < 2 ? names[used] : "");
      ++used;
      ++p;
      continue;
    }
    const char one[2] = {*p, 0};
    out->append(one);
  }
}

void OrvexPlugin_buildToolbar() {
  OrvexPlugin* plugin = &OrvexPlugin_Instance();
  cstring<8> key("PLUGIN");
  const auto addButton = [&](WINDOW* parent, uint32_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                             uint32_t layoutFlags, const char* image, uint32_t style, bool transparent,
                             const char* hint, const char* shortcut, int32_t m1, int32_t m2) {
    WINDOW* button = Window_Create("BUTTON", "", WindowLayout_Of(x, y, w, h, layoutFlags), parent, id, {});
    if (!button) return;
    cstring<96> off, on;
    off.printf("orvexplugin/%s_off", image);
    on.printf("orvexplugin/%s_on", image);
    Resource* a = Resources_Get(off.c_str());
    Resource* b = Resources_Get(on.c_str());
    Button_SetImages(button, a, b, nullptr, nullptr);
    if (a) Resources_Release(a);
    if (b) Resources_Release(b);
    Button_SetStyle(button, style);
    if (!transparent) Button_SetColours(button, 0, 0, 0, 0);
    if (transparent) Window_SetTransparent(button, 1);
    dstring text(128);
    OrvexPlugin_formatHint(&text, hint, shortcut, m1, m2);
    Window_SetHintString(button, text);
    Window_SetProperty(button, key, plugin);
  };
  if (WINDOW* main = MainWindow()) {
    addButton(main, C("conn"), 58, 2, 24, 28, 1, "connect", 0x10, true, "Orvex Connection", "(%s+C)", KEY_ALT, 0);
    addButton(main, C("sync"), 86, 2, 24, 28, 1, "sync", 0x10, true, "Orvex Synchro", "(%s+R)\n(Refresh : F5)",
              KEY_CONTROL, 0);
    addButton(main, C("mmap"), 114, 2, 24, 28, 1, "midi_map", 0x10, true, "Midi Map", "(%s+M)", KEY_ALT, 0);
    svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(10);
    const int32_t height = svPomelBridge::FontMetrics_LineHeight(metrics) + 8;
    const auto addCombo = [&](uint32_t id, int32_t x, int32_t w) -> WINDOW* {
      WINDOW* combo = Window_Create("COMBO", "", WindowLayout_Of(x, 7, w, height, 1), main, id, [](WINDOW* c) {
        if (Resource* font = Resources_GetFont(nullptr, 10, 0)) {
          Window_SetFont(c, font);
          Resources_Release(font);
        }
      });
      if (!combo) return nullptr;
      Combo_SetCompare(combo, nullptr);
      Window_SetProperty(combo, key, plugin);
      return combo;
    };
    if (WINDOW* size = addCombo(ORVEX_COMBO_SIZE, 142, 130)) OrvexPlugin_fillResolutionCombo(size);
    if (WINDOW* zoom = addCombo(ORVEX_COMBO_ZOOM, 276, 70)) OrvexPlugin_fillZoomCombo(zoom, plugin->zoomSelection);
  }
  WINDOW* project = Doc().treePanel;
  if (Window_IsValid(project)) {
    struct Tool {
      uint32_t code;
      int32_t x;
      const char* image;
      const char* hint;
      const char* shortcut;
    };
    static const Tool kTools[] = {
        {C("nint"), 10, "new_int", "Create Interface", "(%s+%s+I)"},
        {C("nexp"), 70, "new_expr", "Create Expression", "(%s+%s+E)"},
        {C("nmid"), 100, "new_midi", "Create Custom MIDI", "(%s+%s+M)"},
        {C("nres"), 130, "new_reso", "Create Resource", "(%s+%s+R)"},
        {C("nscr"), 160, "new_script", "Create Script", "(%s+%s+X)"},
    };
    for (const Tool& t : kTools) {
      addButton(project, t.code, t.x, 6, 24, 24, 0x10, t.image, 0, false, t.hint, t.shortcut, KEY_CONTROL,
                KEY_SHIFT);
    }
  }
}

// ---------------------------------------------------------------------------
// Dispatch.

int32_t OrvexPlugin::command(uint32_t code) {
  switch (code) {
    case C("conn"):
      OrvexPlugin_connectCommand();
      return 1;
    case C("sync"):
      OrvexPlugin_syncCommand();
      return 1;
    case C("mmap"):
      return MidiMapCommand();
    case C("nint"):
      OrvexPlugin_runCreateInterface();
      FocusCanvas();
      return 1;
    case C("nexp"):
      return CreateExpressionCommand();
    case C("nmid"):
      return CreateMidiCommand();
    case C("nscr"):
      return CreateScriptCommand();
    case C("nres"):
      return CreateResourceCommand();
    case C("atab"):
      return OrvexPlugin_addTab();
    case C("tabd"):
      return OrvexPlugin_makeTabbed();
    case C("utab"):
      return OrvexPlugin_untab();
    case C("alis"):
      return OrvexPlugin_createAlias();
    case C("help"):
      return HelpCommand();
    case C("redi"):
      OrvexPlugin_runResourceEditor(MainWindow());
      return 0;
    case C("resk"):
      Resources_RefreshSources();
      Resources_ReloadAll();
      if (WINDOW* main = MainWindow()) Window_Redraw(main);
      return 1;
    case C("reso"):
      return ImportCommand();
    default:
      return 0;
  }
}

int32_t OrvexPlugin::keyDown(int32_t key, int32_t) {
  const bool control = Down(KEY_CONTROL);
  const bool shift = Down(KEY_SHIFT);
  const bool alt = Down(KEY_ALT);
  if (key == '+' || key == '=') {
    if (!control || alt) return 0;
    zoomStep(1, -1, -1);
    return 1;
  }
  if (key == '-') {
    if (!control || alt) return 0;
    zoomStep(-1, -1, -1);
    return 1;
  }
  if (key == '0') {
    if (!control || shift || alt) return 0;
    zoomTo(ORVEX_ZOOM_FIT, -1, -1);
    return 1;
  }
  if (key == KEY_F5) {
    if (control || shift || alt) return 0;
    OrvexPlugin_refreshKey();
    return 1;
  }
  const bool controlShift = control && shift && !alt;
  const bool altOnly = alt && !control && !shift;
  switch (key) {
    case 'I':
      return controlShift ? command(C("nint")) : 0;
    case 'E':
      return controlShift ? command(C("nexp")) : 0;
    case 'M':
      if (controlShift) return command(C("nmid"));
      return altOnly ? command(C("mmap")) : 0;
    case 'X':
      return controlShift ? command(C("nscr")) : 0;
    case 'A':
      return controlShift ? command(C("alis")) : 0;
    case 'L':
      return controlShift ? command(C("libr")) : 0;
    case 'R':
      if (control && !shift && !alt) return command(C("sync"));
      return controlShift ? command(C("nres")) : 0;
    case 'C':
      return altOnly ? command(C("conn")) : 0;
    default:
      return 0;
  }
}

int32_t OrvexPlugin::itemSelected(uint32_t id, void* item) {
  if (id == ORVEX_COMBO_ZOOM) {
    if (!item) return 0;
    zoomTo(static_cast<int32_t>(reinterpret_cast<intptr_t>(ComboItem_GetData(static_cast<COMBOITEM*>(item)))), -1,
           -1);
    return 1;
  }
  if (id != ORVEX_COMBO_SIZE) return 1;
  WINDOW* main = MainWindow();
  WINDOW* combo = main ? Window_FindById(main, ORVEX_COMBO_SIZE) : nullptr;
  DeviceResolution* chosen = item ? static_cast<DeviceResolution*>(ComboItem_GetData(static_cast<COMBOITEM*>(item)))
                                  : nullptr;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (!chosen) {
    // "Manage...": the resolutions may change; the choice made before is
    // taken up again when it still exists.
    COMBOITEM* before = combo ? Combo_GetSelectedItem(combo) : nullptr;
    DeviceResolution* previous = before ? static_cast<DeviceResolution*>(ComboItem_GetData(before)) : nullptr;
    cstring<DEVICE_RESOLUTION_NAME_MAX + 1> previousName;
    int32_t previousWidth = 0, previousHeight = 0;
    if (previous) {
      previousName.setString(&previous->name);
      previousWidth = previous->width;
      previousHeight = previous->height;
    }
    OrvexPlugin_runResolutionManager(main, combo);
    main = MainWindow();
    combo = main ? Window_FindById(main, ORVEX_COMBO_SIZE) : nullptr;
    chosen = nullptr;
    if (previous) {
      for (DeviceResolutionList* list : {&builtinResolutions, &userResolutions}) {
        for (DeviceResolution* r = list->first; r && !chosen; r = r->next) {
          if (r == previous && r->width == previousWidth && r->height == previousHeight &&
              r->name.compare(previousName) == 0) {
            chosen = r;
          }
        }
      }
    }
    if (chosen) {
      if (combo) ComboItem_Select(Combo_FindItemByData(combo, chosen));
    } else {
      COMBOITEM* selected = combo ? Combo_GetSelectedItem(combo) : nullptr;
      chosen = selected ? static_cast<DeviceResolution*>(ComboItem_GetData(selected)) : nullptr;
      if (!chosen) return 0;
    }
  }
  const int32_t width = chosen->width;
  const int32_t height = chosen->height;
  if (width == runtime.deviceWidth && height == runtime.deviceHeight) return 1;
  WINDOW* root = Doc().root;
  const bool anyTop = Window_IsValid(root) && root->first != nullptr;
  int32_t answer = MB_NO;
  if (anyTop) {
    answer = MessageBox_Show("Change Resolution", "Would you like to automatically stretch all objects in current template ?",
                             MB_YES | MB_NO | MB_CANCEL, MainWindow());
    if (answer != MB_YES && answer != MB_NO) {
      selectCurrentResolution();
      return 0;
    }
  }
  dstring doText(256), undoText(4096);
  root = Doc().root;
  if (answer == MB_YES) {
    doText.printf("<PROJECT width=\"%d\" height=\"%d\" stretch=\"1\"/>", width, height);
    undoText.printf("<PROJECT width=\"%d\" height=\"%d\"/>", runtime.deviceWidth, runtime.deviceHeight);
    // Without every window's place the stretch could not be undone.
    if (Window_IsValid(root) && !WriteSiblings(root->first, &undoText, WXML_PLACED)) {
      dstring why(256);
      if (string* e = Error_Get()) why.setString(e);
      if (why.length == 0) why.set("The template could not be written");
      MessageBox_ShowText("Error", &why, MB_OK, MainWindow());
      selectCurrentResolution();
      return 0;
    }
    Doc().doAction("Stretch Template", &doText, &undoText);
  } else {
    doText.printf("<PROJECT width=\"%d\" height=\"%d\"/>", width, height);
    undoText.printf("<PROJECT width=\"%d\" height=\"%d\"/>", runtime.deviceWidth, runtime.deviceHeight);
    Doc().doAction("Change Resolution", &doText, &undoText);
  }
  applyZoom();
  return 1;
}

intptr_t OrvexPlugin::changeBegin(WINDOW* window, uint32_t message, intptr_t a, intptr_t, intptr_t) {
  if (message != MSG_CHANGE_BEGIN || !Window_IsValid(window)) return 0;
  WINDOW* control = Window_FindById(window, static_cast<uint32_t>(a));
  if (!control || Inspector_getBindingTag(control) != static_cast<intptr_t>(C("exp "))) return 0;
  PropertyBinding* binding = Inspector_getBinding(control);
  RuntimeExpression* variable = static_cast<RuntimeExpression*>(Inspector_getBindingData(control));
  if (!binding || !variable) return 0;
  // Only a variable that is still one of its object's.
  OBJECT* owner = Object_From(binding->target);
  if (!owner || !Window_IsAlive(binding->target, binding->targetSerial)) return 0;
  bool live = false;
  for (RuntimeExpression* v = owner->variables.first; v; v = v->next) {
    if (v == variable) live = true;
  }
  if (!live) return 0;
  Mapping_showExpression(variable);
  if (TREEITEM* item = OrvexPlugin_elementItem(variable)) {
    Tree_SelectItem(item, 0);
  } else if (Window_IsValid(Doc().tree)) {
    Tree_ClearSelection(Doc().tree);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Add Tab.

WINDOW* OrvexPlugin_addTabTarget() {
  const OrvexPluginState& s = OrvexPlugin_State();
  if (s.addTabTarget && !Window_IsAlive(s.addTabTarget, s.addTabTargetSerial)) ForgetAddTabTarget();
  return s.addTabTarget;
}

int32_t OrvexPlugin_addTab() {
  if (LockedContainer("Unlock the container before adding objects.")) return 1;
  ForgetAddTabTarget();
  DialogBuilder builder(MainWindow(), "Add Tab", 0);
  builder.setHandler(OrvexPlugin_addTabProc);
  builder.addContent(kAddTabField, [](WINDOW* field) {
    TextField_SetMaxLength(field, 63);
    TextField_SetText(field, "Tab");
  });
  builder.addOk();
  builder.addCancel();
  builder.run();
  ForgetAddTabTarget();
  return 1;
}

intptr_t OrvexPlugin_addTabProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_DESTROY) {
    ForgetAddTabTarget();
    return Window_CallClassProc(dialog, message, a, b, c) | 1;
  }
  // Cancel, or Escape in the field.
  const bool cancel = (message == MSG_BUTTON_PUSHED && a == 2) || message == MSG_CHANGE_CANCEL;
  WINDOW* target = SettleAddTabTarget();
  if (!target) {
    if (cancel) {
      Window_EndModal(dialog, 0);
      return 1;
    }
    if (message == MSG_TEXT_CHANGED || message == MSG_BUTTON_PUSHED || message == MSG_CHANGE_END) return 0;
    return Window_CallClassProc(dialog, message, a, b, c);
  }
  if (message == MSG_TEXT_CHANGED && a == static_cast<intptr_t>(kAddTabField)) {
    dstring name(64);
    TrimmedFieldText(dialog, &name);
    WINDOW* field = Window_FindById(dialog, kAddTabField);
    if (field) TextField_SetTextColor(field, TabNameTaken(target, name) ? kInvalidColour : 0);
    return 1;
  }
  const bool ok = (message == MSG_BUTTON_PUSHED && a == 1) ||
                  (message == MSG_CHANGE_END && a == static_cast<intptr_t>(kAddTabField) && c == 2);
  if (ok) {
    dstring name(64);
    TrimmedFieldText(dialog, &name);
    if (name.length == 0) return 0;
    dstring doText(1024);
    const int32_t depth = Window_WriteXmlPath(target, &doText, Doc().root);
    if (depth <= 0) return 0;
    doText.append("<COPY>\n");
    dstring cls(8), attributes(8);
    cls.set("Tab");
    Window_WriteXmlOpen(&doText, &cls, &name, Rect{}, 0, 0, 0, &attributes, nullptr, WXML_TEXT | WXML_EMPTY);
    doText.append("</COPY>\n");
    Window_WriteXmlPathEnd(&doText, depth);
    const uint64_t serial = Window_GetSerial(dialog);
    Doc().clearSelection();
    CreatingAction("Add Tab", &doText, nullptr);
    if (Window_IsAlive(dialog, serial)) Window_EndModal(dialog, 0);
    return 1;
  }
  if (cancel) {
    Window_EndModal(dialog, 0);
    return 1;
  }
  return Window_CallClassProc(dialog, message, a, b, c);
}

// ---------------------------------------------------------------------------
// Make tabbed and Untab.


int32_t OrvexPlugin_writeMakeTabbed(WINDOW* w, string* doText, string* undoText) {
  if (!Window_IsValid(w) || !doText || !undoText) return 0;
  const int32_t doLength = doText->length;
  const int32_t undoLength = undoText->length;
  dstring path(256);
  const int32_t depth = WriteParentPath(w, &path);
  if (depth < 0) return 0;
  doText->appendString(&path);
  WriteOpen(doText, w, "meta=\"1\"", WXML_TEXT | WXML_ID);
  doText->append("<DELETE>\n");
  if (!WriteSiblings(w->first, doText, 0xFFF)) return Unwrite(doText, doLength, undoText, undoLength);
  doText->append("</DELETE>\n<COPY>\n");
  {
    dstring cls(8), text(16), attributes(8);
    cls.set("Tab");
    text.set("Default");
    Window_WriteXmlOpen(doText, &cls, &text, Rect{}, 0, 0, 0, &attributes, nullptr, WXML_TEXT);
  }
  if (!WriteSiblings(w->first, doText, WXML_TREE)) return Unwrite(doText, doLength, undoText, undoLength);
  doText->append("</WINDOW>\n</COPY>\n</WINDOW>\n");
  Window_WriteXmlPathEnd(doText, depth);

  undoText->appendString(&path);
  WriteOpen(undoText, w, "meta=\"0\"", WXML_TEXT | WXML_ID | WXML_WIDTH | WXML_HEIGHT);
  undoText->append("<DELETE>\n<WINDOW class=\"TAB\" text=\"Default\"/>\n</DELETE>\n<COPY>\n");
  if (!WriteSiblings(w->first, undoText, WXML_TREE)) return Unwrite(doText, doLength, undoText, undoLength);
  undoText->append("</COPY>\n</WINDOW>\n");
  Window_WriteXmlPathEnd(undoText, depth);
  return 1;
}

int32_t OrvexPlugin_writeUntab(WINDOW* w, string* doText, string* undoText) {
  if (!Window_IsValid(w) || !doText || !undoText) return 0;
  const int32_t doLength = doText->length;
  const int32_t undoLength = undoText->length;
  dstring path(256);
  const int32_t depth = WriteParentPath(w, &path);
  if (depth < 0) return 0;
  doText->appendString(&path);
  WriteOpen(doText, w, "meta=\"0\"", WXML_TEXT | WXML_ID);
  doText->append("<DELETE>\n");
  if (!WriteSiblings(w->first, doText, WXML_DELETE)) return Unwrite(doText, doLength, undoText, undoLength);
  doText->append("</DELETE>\n<COPY>\n");
  for (WINDOW* c = w->first; c; c = c->next) {
    if (!WriteSiblings(c->first, doText, WXML_TREE)) return Unwrite(doText, doLength, undoText, undoLength);
  }
  doText->append("</COPY>\n</WINDOW>\n");
  Window_WriteXmlPathEnd(doText, depth);

  // The way back: the container tabbed again, the moved objects out, the
  // tabs with their objects in, then its own size as it is now (turning
  // the tab bar on grows the container, so the size comes last).
  undoText->appendString(&path);
  WriteOpen(undoText, w, "meta=\"1\"", WXML_TEXT | WXML_ID);
  // The moved objects are named by class and text: the move may give them
  // new ids (each tab numbered its own), while their names stay (the tabs
  // of a container share its scope, so the names are unique).
  undoText->append("<DELETE>\n");
  for (WINDOW* c = w->first; c; c = c->next) {
    for (WINDOW* g = c->first; g; g = g->next) WriteOpen(undoText, g, nullptr, WXML_TEXT | WXML_EMPTY);
  }
  undoText->append("</DELETE>\n<COPY>\n");
  if (!WriteSiblings(w->first, undoText, WXML_TREE)) return Unwrite(doText, doLength, undoText, undoLength);
  undoText->append("</COPY>\n</WINDOW>\n");
  WriteOpen(undoText, w, nullptr, WXML_TEXT | WXML_ID | WXML_X | WXML_Y | WXML_WIDTH | WXML_HEIGHT | WXML_EMPTY);
  Window_WriteXmlPathEnd(undoText, depth);
  return 1;
}

int32_t OrvexPlugin_makeTabbed() {
  if (LockedContainer("Unlock the container before modifying its contents.")) return 1;
  WINDOW* w = FirstSelectedWindow();
  if (!w) return 1;
  // Only a container object without tabs becomes tabbed.
  if (!Runtime_IsContainerWindow(w) || !Object_From(w)) return 1;
  RunWrittenAction("Make tabbed", OrvexPlugin_writeMakeTabbed, w);
  return 1;
}

int32_t OrvexPlugin_untab() {
  if (LockedContainer("Unlock the container before modifying its contents.")) return 1;
  WINDOW* w = FirstSelectedWindow();
  if (!w) return 1;
  // The tab menu offers Untab on a tab: the container holding it is meant.
  if (Window_IsOfClass(w, RUNTIME_TAB_TAG)) w = Window_GetParent(w);
  if (!w || !Runtime_IsTabbedObject(w)) return 1;
  bool holdsObjects = false;
  for (WINDOW* c = w->first; c; c = c->next) {
    if (c->first) holdsObjects = true;
  }
  if (holdsObjects) {
    const uint64_t serial = Window_GetSerial(w);
    const int32_t answer = MessageBox_Show(
        "Warning", "This will delete all existing tabs, and move all objects to the same level ! Are you sure ?",
        MB_OK | MB_CANCEL, MainWindow());
    if (answer != MB_OK) return 1;
    // The box ran frames: the container may be gone or changed.
    if (!Window_IsAlive(w, serial) || !Runtime_IsTabbedObject(w)) return 1;
  }
  RunWrittenAction("Untab", OrvexPlugin_writeUntab, w);
  return 1;
}

// ---------------------------------------------------------------------------
// Create Alias.

int32_t OrvexPlugin_createAlias() {
  WINDOW* o = FirstSelectedWindow();
  if (!o) return 0;
  if (!Window_IsOfClass(o, RUNTIME_OBJECT_TAG) || !Object_From(o)) return 1;
  WINDOW* c = Window_GetParent(o);
  if (!c || !Runtime_FindObject(c)) return 1;
  ControllerRuntime* runtime = Runtime_FromWindow(o);
  if (runtime && runtime->isRoot(c)) {
    for (WINDOW* w = c->first; w; w = w->next) {
      if (Window_IsVisible(w)) {
        c = w;
        break;
      }
    }
  }
  while (Window_IsValid(c) && !Runtime_IsContainerWindow(c)) c = Window_GetParent(c);
  if (!Window_IsValid(c)) return 1;
  dstring path(256);
  Parser_ScopePath(&Object_From(o)->scope, nullptr, &path, '.', 0);
  dstring extra(512);
  extra.append("path=\"");
  extra.appendEscaped(path.c_str(), "\"\\");
  extra.append("\"");
  dstring doText(1024);
  const int32_t depth = Window_WriteXmlPath(c, &doText, Doc().root);
  if (depth <= 0) return 1;
  doText.append("<COPY>\n");
  dstring cls(8), text(64);
  cls.set("ALIAS");
  text.setString(&o->text);
  Window_WriteXmlOpen(&doText, &cls, &text, Rect{20, 20, o->rect.width, o->rect.height}, 0, 0, 0, &extra, nullptr,
                      0x20F7F);
  doText.append("</COPY>\n");
  Window_WriteXmlPathEnd(&doText, depth);
  if (doText.length > 0) {
    Doc().clearSelection();
    Doc().rebuildInspector();
    CreatingAction("Create Alias", &doText, nullptr);
  }
  return 1;
}
