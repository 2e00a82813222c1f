// The type handlers of the edited kinds.
#include "darurivoze/editor_objects.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "controls/combo.h"
#include "controls/dock.h"
#include "controls/messagebox.h"
#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_testing.h"
#include "platform/error.h"
#include "platform/permanent.h"
#include "window/xml_window.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"
#include "script/symbol.h"

namespace {

constexpr uint32_t C(const char (&s)[5]) { return FourCC(s); }

// ---------------------------------------------------------------------------
// Menus.

const MenuEntry kObjectMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                                 {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                                 {"Duplicate", nullptr, C("dupl")}, {"-", nullptr, 0},
                                 {"Import", nullptr, C("mimp")}, {"Export", nullptr, C("mexp")},
                                 {"-", nullptr, 0},              {"Bring to Front", nullptr, C("fron")},
                                 {"Send to Back", nullptr, C("back")}, {nullptr, nullptr, 0}};
const MenuEntry kGroupMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                                {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                                {"Duplicate", nullptr, C("dupl")}, {"UnGroup", nullptr, C("grou")},
                                {"-", nullptr, 0},              {"-", nullptr, 0},
                                {"Import", nullptr, C("mimp")}, {"Export", nullptr, C("mexp")},
                                {"-", nullptr, 0},              {"Bring to Front", nullptr, C("fron")},
                                {"Send to Back", nullptr, C("back")}, {nullptr, nullptr, 0}};
const MenuEntry kMultiMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                                {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                                {"Duplicate", nullptr, C("dupl")}, {"Group", nullptr, C("grou")},
                                {"-", nullptr, 0},              {"-", nullptr, 0},
                                {"Import", nullptr, C("mimp")}, {"Export", nullptr, C("mexp")},
                                {"-", nullptr, 0},              {"Bring to Front", nullptr, C("fron")},
                                {"Send to Back", nullptr, C("back")}, {nullptr, nullptr, 0}};
const MenuEntry kWidgetMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                                 {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                                 {"Duplicate", nullptr, C("dupl")}, {"-", nullptr, 0},
                                 {"Import", nullptr, C("mimp")}, {"Export", nullptr, C("mexp")},
                                 {"-", nullptr, 0},              {"Create Alias", nullptr, C("alis")},
                                 {"-", nullptr, 0},              {"Bring to Front", nullptr, C("fron")},
                                 {"Send to Back", nullptr, C("back")}, {nullptr, nullptr, 0}};
const MenuEntry kTabbedMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                                 {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                                 {"Duplicate", nullptr, C("dupl")}, {"-", nullptr, 0},
                                 {"Import", nullptr, C("mimp")}, {"Export", nullptr, C("mexp")},
                                 {"-", nullptr, 0},              {"Bring to Front", nullptr, C("fron")},
                                 {"Send to Back", nullptr, C("back")}, {"-", nullptr, 0},
                                 {"Add tab", nullptr, C("atab")}, {"Untab", nullptr, C("utab")},
                                 {nullptr, nullptr, 0}};
const MenuEntry kContainerMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                                    {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                                    {"Duplicate", nullptr, C("dupl")}, {"-", nullptr, 0},
                                    {"Import", nullptr, C("mimp")}, {"Export", nullptr, C("mexp")},
                                    {"-", nullptr, 0},              {"Bring to Front", nullptr, C("fron")},
                                    {"Send to Back", nullptr, C("back")}, {"-", nullptr, 0},
                                    {"Make tabbed", nullptr, C("tabd")}, {nullptr, nullptr, 0}};
const MenuEntry kInterfaceMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                                    {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                                    {"Duplicate", nullptr, C("dupl")}, {"-", nullptr, 0},
                                    {"Import", nullptr, C("mimp")}, {"Export", nullptr, C("mexp")},
                                    {nullptr, nullptr, 0}};
const MenuEntry kTabMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                              {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                              {"Duplicate", nullptr, C("dupl")}, {"-", nullptr, 0},
                              {"Import", nullptr, C("mimp")}, {"Export", nullptr, C("mexp")},
                              {"-", nullptr, 0},              {"Bring to Front", nullptr, C("fron")},
                              {"Bring Up", nullptr, C("up  ")}, {"Bring Down", nullptr, C("down")},
                              {"Send to Back", nullptr, C("back")}, {"-", nullptr, 0},
                              {"Add tab", nullptr, C("atab")}, {"Untab", nullptr, C("utab")},
                              {nullptr, nullptr, 0}};
const MenuEntry kVariableMenu[] = {{"Copy", nullptr, C("copy")},  {"Cut", nullptr, C("cut ")},
                                   {"Paste", nullptr, C("past")}, {"Delete", nullptr, C("del ")},
                                   {"Duplicate", nullptr, C("dupl")}, {"-", nullptr, 0},
                                   {"Rename", nullptr, C("rena")}, {nullptr, nullptr, 0}};
const MenuEntry kScriptMenu[] = {{"Rename", nullptr, C("rena")}, {nullptr, nullptr, 0}};
const MenuEntry kResourceMenu[] = {{"Edit", nullptr, C("redi")}, {nullptr, nullptr, 0}};

// ---------------------------------------------------------------------------
// Helpers.

bool ItemAlive(EditorItem* item) {
  return Editor_IsLiveItem(item) && item->window && Window_IsAlive(item->window, item->windowSerial);
}

WINDOW* MainWindow() {
  EditorDocument& doc = Editor_Document();
  return Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr;
}

void OpenMenu(EditorMenu menu, WINDOW* over) {
  Editor_Document().lastMenu = int32_t(menu);
  WINDOW* owner = over ? over : MainWindow();
  if (!Window_IsValid(owner)) return;
  Menu_Popup(owner, Pointer_GetMouse(), Editor_Menu(menu), -1);
}

// The window over which the tree's menus open.
WINDOW* TreeOwner() {
  EditorDocument& doc = Editor_Document();
  WINDOW* parent = Window_IsValid(doc.tree) ? Window_GetParent(doc.tree) : nullptr;
  return parent ? parent : MainWindow();
}

ControllerRuntime* RuntimeOf(WINDOW* window) {
  ControllerRuntime* runtime = Runtime_FromWindow(window);
  if (!runtime) runtime = Runtime_FromWindow(Editor_Document().root);
  return runtime;
}

bool IsProjectObject(WINDOW* window) {
  ControllerRuntime* runtime = RuntimeOf(window);
  return runtime && runtime->rootObject && window == static_cast<WINDOW*>(runtime->rootObject);
}

// The interface above the owner becomes current (sent to the device when
// it changes); tabs on the way come forward when asked.
void ActivateInterface(WINDOW* owner, bool tabsForward) {
  if (!Window_IsValid(owner)) return;
  const uint64_t serial = Window_GetSerial(owner);
  WINDOW* found = nullptr;
  for (WINDOW* w = Window_GetParent(owner); Window_IsValid(w); w = Window_GetParent(w)) {
    if (tabsForward && Window_IsOfClass(w, RUNTIME_TAB_TAG)) {
      WINDOW* container = Window_GetParent(w);
      if (container) Window_SendMessage(container, MSG_ITEM_SELECTED, 0, reinterpret_cast<intptr_t>(w), 0);
      if (!Window_IsAlive(owner, serial)) return;
    }
    if (Window_IsOfClass(w, RUNTIME_INTERFACE_TAG)) {
      found = w;
      break;
    }
  }
  if (!found) return;
  ControllerRuntime* runtime = RuntimeOf(found);
  if (!runtime) return;
  // The interface shown already stays as it is: switching to it again
  // would select it on its own (the switch selects the interface's item),
  // and with it drop a selection of several of its objects.
  if (runtime->currentInterface == found) return;
  runtime->selectInterface(found, 0);
  runtime->sendCurrentInterface();
}

void ClearTargetPickers() {
  EditorDocument& doc = Editor_Document();
  WINDOW* root = Window_IsValid(doc.dockRoot) ? doc.dockRoot : MainWindow();
  if (root) {
    if (WINDOW* osc = Window_FindById(root, Editor_hashName("OSCMappingInspector"))) {
      WINDOW* targets = Window_FindById(osc, 2);
      WINDOW* messages = Window_FindById(osc, 3);
      if (targets) Window_Enable(targets, 0);
      if (messages) {
        Window_Enable(messages, 0);
        Combo_RemoveAll(messages);
      }
    }
  }
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.clearMidiTargets) s.clearMidiTargets(s.user);
}

void FillTargetPickers(WINDOW* window) {
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.fillObjectOscTargets) s.fillObjectOscTargets(s.user, window);
  if (s.refreshMidiTargets) s.refreshMidiTargets(s.user, window);
}

void ClearViews() {
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showExpression) s.showExpression(s.user, nullptr);
  if (s.showCustomMidi) s.showCustomMidi(s.user, nullptr);
  if (s.showScript) s.showScript(s.user, nullptr);
  if (s.showResource) s.showResource(s.user, nullptr);
}

void ShowDockPage(uint32_t page, uint32_t control) {
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showDockPage) s.showDockPage(s.user, page, control);
}

// The record carried by a record kind's item.
template <typename T>
T* RecordOf(EditorItem* item) {
  if (!Editor_IsLiveItem(item)) return nullptr;
  EditorRecord* r = dynamic_cast<EditorRecord*>(item);
  return r ? static_cast<T*>(r->record) : nullptr;
}

WINDOW* OwnerWindow(OBJECT* owner) { return owner ? static_cast<WINDOW*>(owner) : nullptr; }

// The path to a record's owner window (none for the project object).
int32_t WriteOwnerPath(OBJECT* owner, string* out) {
  WINDOW* w = OwnerWindow(owner);
  if (!Window_IsValid(w) || IsProjectObject(w)) return 0;
  EditorDocument& doc = Editor_Document();
  if (w == doc.root) return 0;
  const int32_t depth = Window_WriteXmlPath(w, out, doc.root);
  return depth > 0 ? depth : 0;
}

// The owner on the canvas (exclusive) with its interface, or the canvas
// cleared for the project object.
void SelectOwner(OBJECT* owner, bool fillPickers) {
  WINDOW* w = OwnerWindow(owner);
  if (!Window_IsValid(w) || IsProjectObject(w)) {
    Editor_selectItem(nullptr, 0);
    if (fillPickers) FillTargetPickers(w);
    return;
  }
  ActivateInterface(w, false);
  if (!Window_IsValid(w)) return;
  Editor_selectItem(w, 1);
  if (fillPickers) FillTargetPickers(w);
}

void SelectTreeItem(EditorItem* item, int32_t exclusive = 0) {
  if (Editor_IsLiveItem(item) && item->treeItem) Tree_SelectItem(item->treeItem, exclusive);
}

// Deletion of a record: path, DELETE with the element by name only; UNDO
// the element with every attribute.
template <typename T, typename W>
void WriteRecordDelete(T* record, OBJECT* owner, W write, string* doText, string* undoText) {
  if (!record || !doText || !undoText) return;
  const int32_t depth = WriteOwnerPath(owner, doText);
  doText->append("<DELETE>\n");
  write(record, doText, 0u);
  doText->append("</DELETE>\n");
  Window_WriteXmlPathEnd(doText, depth);
  const int32_t undoDepth = WriteOwnerPath(owner, undoText);
  write(record, undoText, XMLMASK_FULL);
  Window_WriteXmlPathEnd(undoText, undoDepth);
}

int32_t DeleteConfirmHook(void*, EditorItem* item) { return OrvexObject::confirmDelete(item); }

// The base select brings the canvas page of the docks forward.
void ShowSelectionPageHook(void*) {
  EditorDocument& doc = Editor_Document();
  if (!Window_IsValid(doc.root) || !Dock_GetLeaf(doc.root) || Window_IsVisible(doc.root)) return;
  Dock_ShowWindow(doc.root);
}

// The base context menu: the object menu for one item; for a selection of
// more, the group menu when it is one group, else the multi-selection menu.
void ContextMenuHook(void*, EditorItem* item, WINDOW*) {
  if (!ItemAlive(item)) return;
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count <= 1) OpenMenu(EDITOR_MENU_OBJECT, nullptr);
  else if (Editor_selectionIsOneGroup()) OpenMenu(EDITOR_MENU_GROUP, nullptr);
  else OpenMenu(EDITOR_MENU_MULTI, nullptr);
}

// A record's change written aside by the plug-in's setter, then added to
// the action's texts whole: 0 with the reason when memory cut it short.
template <class Setter>
int32_t SetAside(string* doText, string* undoText, Setter setter) {
  if (!doText || !undoText) return 1;
  watchedstring doPiece(512), undoPiece(512);
  setter(&doPiece, &undoPiece);
  if (doPiece.length == 0 && !doPiece.cut && !undoPiece.cut) return 1;  // nothing to write
  return Editor_appendChange(&doPiece, &undoPiece, doText, undoText);
}

}  // namespace

// ---------------------------------------------------------------------------
// Services, menus, creation marks.

EditorObjectServices& Editor_ObjectServices() {
  static EditorObjectServices services;
  return services;
}

const MenuEntry* Editor_Menu(EditorMenu menu) {
  switch (menu) {
    case EDITOR_MENU_OBJECT: return kObjectMenu;
    case EDITOR_MENU_GROUP: return kGroupMenu;
    case EDITOR_MENU_MULTI: return kMultiMenu;
    case EDITOR_MENU_WIDGET: return kWidgetMenu;
    case EDITOR_MENU_TABBED: return kTabbedMenu;
    case EDITOR_MENU_CONTAINER: return kContainerMenu;
    case EDITOR_MENU_INTERFACE: return kInterfaceMenu;
    case EDITOR_MENU_TAB: return kTabMenu;
    case EDITOR_MENU_VARIABLE: return kVariableMenu;
    case EDITOR_MENU_SCRIPT: return kScriptMenu;
    default: return kResourceMenu;
  }
}

int32_t Editor_LastMenu() { return Editor_Document().lastMenu; }

void Editor_beginCreation() {
  EditorDocument& doc = Editor_Document();
  UndoEntry* top = doc.history.undoTop();
  doc.creationBefore = top ? top->serial : 0;
  doc.creationSerial = 0;
}

void Editor_endCreation() {
  EditorDocument& doc = Editor_Document();
  UndoEntry* top = doc.history.undoTop();
  doc.creationSerial = 0;
  if (top && top->serial != doc.creationBefore && top->label.compareText("Create Object") == 0) {
    doc.creationSerial = top->serial;
  }
}

int32_t Editor_AliasCount(WINDOW* window) {
  OBJECT* object = Object_From(window);
  if (!object) return 0;
  int32_t n = 0;
  for (OBJECTALIAS* a = object->aliases.first; a; a = a->element<ALIAS_LIST, OBJECTALIAS>::next) ++n;
  return n;
}

void Editor_installObjects() {
  EditorHooks& hooks = Editor_Document().hooks;
  hooks.confirmDelete = DeleteConfirmHook;
  hooks.showSelectionPage = ShowSelectionPageHook;
  hooks.showContextMenu = ContextMenuHook;
}

void Editor_installEditing() {
  Editor_installCanvas();
  Editor_installInspector();
  Editor_installObjects();
}

// ---------------------------------------------------------------------------
// OrvexObject.

OrvexObject::OrvexObject(const char* cls, const char* display, int32_t width, int32_t height, const char* cat,
                         int32_t hide, const char* panelSet)
    : EditorObject(cls, display), category(cat), panels(panelSet) {
  defaultWidth = width;
  defaultHeight = height;
  hidden = hide;
}

int32_t OrvexObject::validateName(EditorItem* item, const char* name) {
  WINDOW* target = Editor_IsLiveItem(item) ? item->window : nullptr;
  if (!Window_IsValid(target) || !name) return 0;
  OBJECT* object = Runtime_FindObject(target);
  if (!object) return 0;
  std::string trimmed = name;
  const size_t b = trimmed.find_first_not_of(" \t");
  const size_t e = trimmed.find_last_not_of(" \t");
  trimmed = b == std::string::npos ? std::string() : trimmed.substr(b, e - b + 1);
  if (trimmed.size() >= 67) return 0;
  if (!Parser_IsIdentifier(trimmed.c_str())) return 0;
  return Runtime_IsNameFree(&object->scope, trimmed.c_str(), nullptr) ? 1 : 0;
}

int32_t OrvexObject::writeCreation(const char* text, WINDOW* target, string* output, intptr_t, int32_t x, int32_t y) {
  EditorDocument& doc = Editor_Document();
  if (!output || !Window_IsValid(target) || !Runtime_FindObject(target)) return 0;
  if (target == doc.root && target->first) {
    for (WINDOW* c = target->first; c; c = c->next) {
      if (Window_IsVisible(c)) {
        target = c;
        break;
      }
    }
  }
  WINDOW* container = nullptr;
  for (WINDOW* w = target; Window_IsValid(w); w = Window_GetParent(w)) {
    if (Runtime_IsContainerWindow(w)) {
      container = w;
      break;
    }
  }
  if (container && Runtime_FindTopObject(container)) {
    MessageBox_Show("Locked Container", "Unlock the container before adding objects.", MB_OK, MainWindow());
    return 0;
  }
  // Made inside the page or container, not beyond it (a drop beside the
  // page would leave the object out of sight). Without a page, the page
  // made here takes the device's size.
  {
    int32_t areaWidth = 0, areaHeight = 0;
    if (container) {
      areaWidth = Window_GetClientWidth(container);
      areaHeight = Window_GetClientHeight(container);
    } else if (OBJECT* root = Runtime_FindObject(target); root && root->runtime) {
      areaWidth = root->runtime->deviceWidth;
      areaHeight = root->runtime->deviceHeight;
    }
    x = Editor_placeInside(x, defaultWidth, areaWidth);
    y = Editor_placeInside(y, defaultHeight, areaHeight);
  }
  std::string trimmed = text ? text : "";
  const size_t b = trimmed.find_first_not_of(" \t");
  const size_t e = trimmed.find_last_not_of(" \t");
  trimmed = b == std::string::npos ? std::string() : trimmed.substr(b, e - b + 1);
  dstring name(128);
  Parser_MakeIdentifier(&name, trimmed.c_str());
  int32_t depth = 0;
  if (container && container != doc.root) {
    depth = Window_WriteXmlPath(container, output, doc.root);
    if (depth <= 0) return 0;
  }
  output->append("<COPY>\n");
  if (!container) output->append("<WINDOW class=\"QUIBINTERFACE\" text=\"Default\">\n");
  dstring cls(64);
  cls.setString(&className);
  Window_WriteXmlOpen(output, &cls, &name, Rect{x, y, defaultWidth, defaultHeight}, 0, 0, 0, nullptr, nullptr,
                      WXML_TEXT | WXML_X | WXML_Y | WXML_WIDTH | WXML_HEIGHT | WXML_GROUP | WXML_EMPTY);
  if (!container) output->append("</WINDOW>\n");
  output->append("</COPY>\n");
  Window_WriteXmlPathEnd(output, depth);
  return 1;
}

void OrvexObject::autoMap(EditorItem* item) {
  EditorDocument& doc = Editor_Document();
  const uint64_t creation = doc.creationSerial;
  doc.creationSerial = 0;
  if (!ItemAlive(item)) return;
  EditorObjectServices& s = Editor_ObjectServices();
  int32_t words[3] = {0, 0, 0};
  if (s.automapPreference) s.automapPreference(s.user, words);
  if (!words[0]) return;
  OBJECT* object = Object_From(item->window);
  if (!object || !s.findFreeMidiRange || !s.setExpressionMidi) return;
  static uint8_t taken[8192];
  std::memset(taken, 0, sizeof taken);
  dstring doText(4096), undoText(4096);
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
    if (!(v->flags & VARIABLE_FLAG_OUTPUT)) continue;
    int32_t status = 0, channel = 0, first = 0, last = -1;
    if (!s.findFreeMidiRange(s.user, v, taken, &status, &channel, &first, &last)) continue;
    if (status < 0x80 || status > 0xB0 || channel < 0 || channel > 15) continue;
    for (int32_t n = std::max(0, first); n <= last && n < 128; ++n) {
      taken[size_t(((status - 0x80) + channel) * 128 + n)] = 1;
    }
    s.setExpressionMidi(s.user, v, words[1], status, channel, first, last, &doText, &undoText);
  }
  if (doText.length == 0) return;
  // Merged only with the "Create Object" entry this creation recorded: a
  // refused mapping or an unrecorded creation never swallows an older step.
  UndoEntry* top = doc.history.undoTop();
  const bool createOnTop = creation != 0 && top && top->serial == creation;
  doc.doAction("AutoMap Object", &doText, &undoText);
  UndoEntry* now = doc.history.undoTop();
  if (createOnTop && now && now != top && now->serial != creation && now->previous &&
      now->previous->serial == creation && now->label.compareText("AutoMap Object") == 0) {
    doc.history.mergeLast(2);
  }
  doc.updateTitle();
}

int32_t OrvexObject::confirmDelete(EditorItem* item) {
  if (!ItemAlive(item) || IsProjectObject(item->window)) return 1;
  const int32_t aliases = Editor_AliasCount(item->window);
  if (aliases == 0) return 1;
  dstring name(256);
  Window_GetText(item->window, &name);
  dstring text(512);
  text.printf("Object \"%s\" has %d aliases. Deleting will delete all its aliases. Are you sure ?", name.c_str(),
              aliases);
  return MessageBox_ShowText("Warning", &text, MB_OK | MB_CANCEL, MainWindow()) == MB_OK ? 1 : 0;
}

void OrvexObject::writeDelete(EditorItem* item, string* doText, string* undoText) {
  if (!ItemAlive(item) || IsProjectObject(item->window)) return;
  EditorDocument& doc = Editor_Document();
  if (!doc.deletionAsked && !confirmDelete(item)) return;
  // The box ran frames: the object may be gone.
  if (!ItemAlive(item)) return;
  OBJECT* object = Object_From(item->window);
  if (object) {
    std::vector<std::pair<WINDOW*, uint64_t>> aliases;
    for (OBJECTALIAS* a = object->aliases.first; a; a = a->element<ALIAS_LIST, OBJECTALIAS>::next) {
      aliases.push_back({static_cast<WINDOW*>(a), Window_GetSerial(a)});
    }
    for (auto& [w, serial] : aliases) {
      if (!Window_IsAlive(w, serial)) continue;
      EditorItem* aliasItem = Editor_ItemOf(w);
      if (!aliasItem || aliasItem->selected || !aliasItem->type) continue;
      aliasItem->type->writeDelete(aliasItem, doText, undoText);
    }
  }
  if (ItemAlive(item)) EditorObject::writeDelete(item, doText, undoText);
}

void OrvexObject::select(EditorItem* item, int32_t exclusive) {
  if (!ItemAlive(item)) return;
  EditorObjectServices& s = Editor_ObjectServices();
  WINDOW* w = item->window;
  const uint64_t serial = item->windowSerial;
  if (IsProjectObject(w)) {
    Editor_selectItem(nullptr, 0);
    SelectTreeItem(item);
    EditorObject::select(item, exclusive);
    FillTargetPickers(w);
  } else {
    ActivateInterface(w, true);
    if (!ItemAlive(item)) return;
    EditorObject::select(item, exclusive);
    if (!Window_IsAlive(w, serial)) return;
    FillTargetPickers(w);
  }
  if (!Window_IsAlive(w, serial)) return;
  OBJECT* object = Object_From(w);
  RuntimeExpression* shown = s.shownExpression ? s.shownExpression(s.user) : nullptr;
  if (shown && object && shown->ownerObject == object) return;
  if (object && object->variables.first) {
    if (s.showExpression) s.showExpression(s.user, object->variables.first);
    ShowDockPage(C("expr"), 0);
  } else if (s.showExpression) {
    s.showExpression(s.user, nullptr);
  }
}

void OrvexObject::showContextMenu(EditorItem* item, WINDOW*) {
  if (!ItemAlive(item) || IsProjectObject(item->window)) return;
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count <= 1) OpenMenu(EDITOR_MENU_WIDGET, nullptr);
  else if (Editor_selectionIsOneGroup()) OpenMenu(EDITOR_MENU_GROUP, nullptr);
  else OpenMenu(EDITOR_MENU_MULTI, nullptr);
}

int32_t OrvexObject::setSend(EditorItem* item, int32_t on, string* doText, string* undoText) {
  if (!ItemAlive(item) || !doText || !undoText) return 1;
  OBJECT* object = Object_From(item->window);
  // The element carries the send word alone: the runtime's state bits
  // above it (a held touch, values a load or OSC assigned) are no send bits
  // and would not read back as the word.
  const uint32_t flags = object ? (object->objectFlags & OBJECT_SEND_BITS) : 0;
  const uint32_t next = on ? (flags | OBJECT_ENABLED) : (flags & ~OBJECT_ENABLED);
  cstring<48> extra;
  extra.printf("send=\"%d\"", int32_t(next));
  // DO and UNDO go together or not at all.
  const int32_t doLength = doText->length;
  const int32_t undoLength = undoText->length;
  Error_Clear();
  bool written = Editor_writeElement(item->window, doText, item->window->rect, 0, extra.c_str());
  extra.printf("send=\"%d\"", int32_t(flags));
  written = written && Editor_writeElement(item->window, undoText, item->window->rect, 0, extra.c_str());
  if (!written) {
    doText->setLength(doLength);
    undoText->setLength(undoLength);
    return 0;
  }
  return 1;
}

int32_t OrvexObject::fillPage(WINDOW* page, EditorItem* item, const char* pageName, int32_t build) {
  if (!panels || !ItemAlive(item)) return 0;
  const bool behavior = pageName && std::strcmp(pageName, "Behavior") == 0;
  if (behavior && (className.compareText("Container") == 0 || className.compareText("OrvexMenu") == 0)) return 1;
  EditorObjectServices& s = Editor_ObjectServices();
  if (!s.fillPanel) return 0;
  return s.fillPanel(s.user, panels, behavior ? 1 : 0, page, item, build);
}

ContainerObject::ContainerObject() : OrvexObject("Container", "", 200, 200, "Utility", 0, "Container") {}

void ContainerObject::showContextMenu(EditorItem* item, WINDOW*) {
  if (!ItemAlive(item)) return;
  OpenMenu(Window_HasTabBar(item->window) ? EDITOR_MENU_TABBED : EDITOR_MENU_CONTAINER, nullptr);
}

// ---------------------------------------------------------------------------
// Interfaces, tabs, aliases.

void InterfaceObject::select(EditorItem* item, int32_t exclusive) {
  if (!ItemAlive(item)) return;
  WINDOW* w = item->window;
  if (ControllerRuntime* runtime = RuntimeOf(w)) {
    const bool changed = runtime->currentInterface != w;
    runtime->selectInterface(w, 0);
    if (changed) runtime->sendCurrentInterface();
  }
  ClearViews();
  if (!ItemAlive(item)) return;
  EditorObject::select(item, exclusive);
  SelectTreeItem(item);
}

void InterfaceObject::showContextMenu(EditorItem* item, WINDOW*) {
  if (ItemAlive(item)) OpenMenu(EDITOR_MENU_INTERFACE, nullptr);
}

void TabObject::select(EditorItem* item, int32_t exclusive) {
  if (!ItemAlive(item)) return;
  WINDOW* w = item->window;
  ActivateInterface(w, false);
  if (!ItemAlive(item)) return;
  if (WINDOW* container = Window_GetParent(w)) {
    Window_SendMessage(container, MSG_ITEM_SELECTED, 0, reinterpret_cast<intptr_t>(w), 0);
  }
  ClearViews();
  if (!ItemAlive(item)) return;
  EditorObject::select(item, exclusive);
  SelectTreeItem(item);
}

void TabObject::showContextMenu(EditorItem* item, WINDOW*) {
  if (ItemAlive(item)) OpenMenu(EDITOR_MENU_TAB, nullptr);
}

void AliasObject::select(EditorItem* item, int32_t exclusive) {
  if (!ItemAlive(item)) return;
  ActivateInterface(item->window, false);
  ClearViews();
  if (!ItemAlive(item)) return;
  EditorObject::select(item, exclusive);
  SelectTreeItem(item);
}

int32_t AliasObject::fillPage(WINDOW* page, EditorItem* item, const char* pageName, int32_t build) {
  if (!ItemAlive(item) || !Window_IsOfClass(item->window, RUNTIME_ALIAS_TAG)) return 0;
  OBJECT* target = static_cast<OBJECTALIAS*>(item->window)->target();
  EditorItem* targetItem = target ? Editor_ItemOf(target) : nullptr;
  if (!targetItem || !targetItem->type || targetItem->type == this) return 0;
  return targetItem->type->fillPage(page, targetItem, pageName, build);
}

// ---------------------------------------------------------------------------
// Duplicates.

WINDOW* Editor_duplicateContainer(EditorItem* item) {
  if (!Editor_IsLiveItem(item)) return nullptr;
  EditorRecord* record = dynamic_cast<EditorRecord*>(item);
  if (!record) return Window_IsAlive(item->window, item->windowSerial) ? Window_GetParent(item->window) : nullptr;
  // A record's copy goes beside it, into its owner: its expression names
  // the owner's variables, which nothing else in the project carries.
  OBJECT* owner = nullptr;
  if (item->type == Editor_VariableObject()) {
    if (RuntimeExpression* v = RecordOf<RuntimeExpression>(item)) owner = v->ownerObject;
  } else if (item->type == Editor_MidiObject()) {
    if (CUSTOMMIDI* m = RecordOf<CUSTOMMIDI>(item)) owner = m->ownerObject;
  } else if (item->type == Editor_ScriptObject()) {
    if (SCRIPT* sc = RecordOf<SCRIPT>(item)) owner = sc->ownerObject;
  }
  WINDOW* w = OwnerWindow(owner);
  return Window_IsValid(w) && !IsProjectObject(w) ? w : nullptr;
}

// ---------------------------------------------------------------------------
// Variables.

void VariableObject::writeDelete(EditorItem* item, string* doText, string* undoText) {
  RuntimeExpression* v = RecordOf<RuntimeExpression>(item);
  if (!v || !(v->flags & VARIABLE_FLAG_USER)) return;
  WriteRecordDelete(v, v->ownerObject, [](RuntimeExpression* r, string* out, uint32_t mask) {
    Variable_WriteXml(r, out, mask);
  }, doText, undoText);
}

int32_t VariableObject::writeXml(EditorItem* item, string* output) {
  RuntimeExpression* v = RecordOf<RuntimeExpression>(item);
  if (!v || !output || !(v->flags & VARIABLE_FLAG_USER)) return 0;
  Variable_WriteXml(v, output, XMLMASK_FULL);
  return 1;
}

void VariableObject::select(EditorItem* item, int32_t) {
  RuntimeExpression* v = RecordOf<RuntimeExpression>(item);
  if (!v) return;
  SelectOwner(v->ownerObject, true);
  if (!Editor_IsLiveItem(item)) return;
  // A record stands alone in the tree's selection.
  SelectTreeItem(item, 1);
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showExpression) s.showExpression(s.user, v);
  ShowDockPage(C("expr"), 0);
}

void VariableObject::deselect(EditorItem*) {
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showExpression) s.showExpression(s.user, nullptr);
}

void VariableObject::showContextMenu(EditorItem* item, WINDOW*) {
  RuntimeExpression* v = RecordOf<RuntimeExpression>(item);
  if (!v || (v->flags & VARIABLE_FLAG_OUTPUT)) return;
  OpenMenu(EDITOR_MENU_VARIABLE, TreeOwner());
}

void VariableObject::rename(EditorItem* item) {
  RuntimeExpression* v = RecordOf<RuntimeExpression>(item);
  if (!v || (v->flags & (VARIABLE_FLAG_OUTPUT | VARIABLE_FLAG_USER)) != VARIABLE_FLAG_USER) return;
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.renameExpression) s.renameExpression(s.user, v);
}

void VariableObject::openEditor(EditorItem* item) {
  RuntimeExpression* v = RecordOf<RuntimeExpression>(item);
  if (!v || (v->flags & VARIABLE_FLAG_OUTPUT)) return;
  // The expression field edits the shown variable: this one.
  EditorObjectServices& s = Editor_ObjectServices();
  RuntimeExpression* shown = s.shownExpression ? s.shownExpression(s.user) : nullptr;
  if (shown != v && s.showExpression) s.showExpression(s.user, v);
  ShowDockPage(C("scri"), C("text"));
}

int32_t VariableObject::setSend(EditorItem* item, int32_t on, string* doText, string* undoText) {
  RuntimeExpression* v = RecordOf<RuntimeExpression>(item);
  EditorObjectServices& s = Editor_ObjectServices();
  if (!v || !s.setExpressionField) return 1;
  const uint32_t flags = on ? (v->flags | 1u) : (v->flags & ~1u);
  return SetAside(doText, undoText, [&](string* d, string* u) { s.setExpressionField(s.user, v, flags, d, u); });
}

// ---------------------------------------------------------------------------
// MIDI outputs.

void MidiObject::writeDelete(EditorItem* item, string* doText, string* undoText) {
  CUSTOMMIDI* m = RecordOf<CUSTOMMIDI>(item);
  if (!m) return;
  WriteRecordDelete(m, m->ownerObject, [](CUSTOMMIDI* r, string* out, uint32_t mask) {
    CustomMidi_WriteXml(r, out, mask);
  }, doText, undoText);
}

int32_t MidiObject::writeXml(EditorItem* item, string* output) {
  CUSTOMMIDI* m = RecordOf<CUSTOMMIDI>(item);
  if (!m || !output) return 0;
  CustomMidi_WriteXml(m, output, XMLMASK_FULL);
  return 1;
}

void MidiObject::select(EditorItem* item, int32_t) {
  CUSTOMMIDI* m = RecordOf<CUSTOMMIDI>(item);
  if (!m) return;
  WINDOW* owner = OwnerWindow(m->ownerObject);
  if (!Window_IsValid(owner) || IsProjectObject(owner)) {
    Editor_selectItem(nullptr, 0);
    ClearTargetPickers();
  } else {
    SelectOwner(m->ownerObject, true);
  }
  if (!Editor_IsLiveItem(item)) return;
  // A record stands alone in the tree's selection.
  SelectTreeItem(item, 1);
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showCustomMidi) s.showCustomMidi(s.user, m);
  ShowDockPage(C("midi"), 0);
}

void MidiObject::deselect(EditorItem*) {
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showCustomMidi) s.showCustomMidi(s.user, nullptr);
}

int32_t MidiObject::setSend(EditorItem* item, int32_t on, string* doText, string* undoText) {
  CUSTOMMIDI* m = RecordOf<CUSTOMMIDI>(item);
  EditorObjectServices& s = Editor_ObjectServices();
  if (!m || !s.setCustomMidiField) return 1;
  const uint32_t flags = on ? (m->flags | 1u) : (m->flags & ~1u);
  return SetAside(doText, undoText, [&](string* d, string* u) { s.setCustomMidiField(s.user, m, flags, d, u); });
}

// ---------------------------------------------------------------------------
// Scripts.

void ScriptObject::writeDelete(EditorItem* item, string* doText, string* undoText) {
  SCRIPT* sc = RecordOf<SCRIPT>(item);
  if (!sc) return;
  WriteRecordDelete(sc, sc->ownerObject, [](SCRIPT* r, string* out, uint32_t mask) {
    Script_WriteXml(r, out, mask);
  }, doText, undoText);
}

int32_t ScriptObject::writeXml(EditorItem* item, string* output) {
  SCRIPT* sc = RecordOf<SCRIPT>(item);
  if (!sc || !output) return 0;
  Script_WriteXml(sc, output, XMLMASK_FULL);
  return 1;
}

void ScriptObject::select(EditorItem* item, int32_t) {
  SCRIPT* sc = RecordOf<SCRIPT>(item);
  if (!sc) return;
  SelectOwner(sc->ownerObject, false);
  if (!Editor_IsLiveItem(item)) return;
  // A record stands alone in the tree's selection.
  SelectTreeItem(item, 1);
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showScript) s.showScript(s.user, sc);
  ShowDockPage(C("scri"), 0);
  ClearTargetPickers();
}

void ScriptObject::deselect(EditorItem*) {
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showScript) s.showScript(s.user, nullptr);
}

void ScriptObject::showContextMenu(EditorItem* item, WINDOW*) {
  if (RecordOf<SCRIPT>(item)) OpenMenu(EDITOR_MENU_SCRIPT, TreeOwner());
}

void ScriptObject::rename(EditorItem* item) {
  SCRIPT* sc = RecordOf<SCRIPT>(item);
  if (!sc) return;
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.renameScript) s.renameScript(s.user, sc);
}

void ScriptObject::openEditor(EditorItem* item) {
  SCRIPT* sc = RecordOf<SCRIPT>(item);
  if (!sc) return;
  // The code editor edits the inspected script: this one.
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showScript) s.showScript(s.user, sc);
  ShowDockPage(C("scri"), C("scri"));
}

int32_t ScriptObject::setSend(EditorItem* item, int32_t on, string* doText, string* undoText) {
  SCRIPT* sc = RecordOf<SCRIPT>(item);
  EditorObjectServices& s = Editor_ObjectServices();
  if (!sc || !s.setScriptFlag) return 1;
  const uint32_t flags = on ? (sc->flags | 1u) : (sc->flags & ~1u);
  return SetAside(doText, undoText, [&](string* d, string* u) { s.setScriptFlag(s.user, sc, flags, d, u); });
}

// ---------------------------------------------------------------------------
// Resources.

void ResourceObject::writeDelete(EditorItem* item, string* doText, string* undoText) {
  ResourceEntry* r = RecordOf<ResourceEntry>(item);
  if (!r || !doText || !undoText) return;
  const int32_t start = doText->length;
  doText->append("<DELETE><RESOURCE name=\"");
  doText->appendEscapedString(&r->name, "\"\\");
  doText->append("\"/></DELETE>");
  // An image whose undo text cannot be written is not deleted: Undo could
  // not bring it back.
  if (!r->writeXml(undoText, 255)) doText->setLength(start);
}

void ResourceObject::select(EditorItem* item, int32_t) {
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showResource) s.showResource(s.user, RecordOf<ResourceEntry>(item));
}

void ResourceObject::deselect(EditorItem*) {
  EditorObjectServices& s = Editor_ObjectServices();
  if (s.showResource) s.showResource(s.user, nullptr);
}

void ResourceObject::showContextMenu(EditorItem* item, WINDOW*) {
  if (RecordOf<ResourceEntry>(item)) OpenMenu(EDITOR_MENU_RESOURCE, nullptr);
}

void ResourceObject::openEditor(EditorItem* item) {
  ResourceEntry* r = RecordOf<ResourceEntry>(item);
  EditorObjectServices& s = Editor_ObjectServices();
  if (r && s.editResource) s.editResource(s.user, r);
}

// ---------------------------------------------------------------------------
// Prototypes.

namespace {

struct KindRow {
  const char* className;
  const char* displayName;
  int32_t width, height;
  const char* category;
  int32_t hidden;
  const char* panels;
};

const KindRow kKinds[] = {
    {"Breakpoint", "", 120, 80, "Continuous Controls", 0, "Breakpoint"},
    {"Canvas", "", 128, 128, "Graphics", 0, "Canvas"},
    {"Container", "", 200, 200, "Utility", 0, "Container"},
    {"CustomButton", "", 65, 52, "Discrete Controls", 0, "CustomButton"},
    {"Fader", "", 60, 120, "Continuous Controls", 0, "Fader"},
    {"Image", "", 80, 80, "Graphics", 0, "Image"},
    {"Knob", "", 64, 64, "Continuous Controls", 0, "Knob"},
    {"Leds", "", 32, 32, "Display", 0, "Leds"},
    {"OrvexMenu", "Menu", 160, 60, "Discrete Controls", 0, "OrvexMenu"},
    {"Monitor", "", 160, 60, "Display", 0, "Monitor"},
    {"Multiball", "MultiBall", 200, 200, "Continuous Controls", 0, "Multiball"},
    {"MultiSlider", "", 40, 80, "Continuous Controls", 0, "MultiSlider"},
    {"Pads", "", 60, 60, "Discrete Controls", 0, "Pads"},
    {"Range", "", 40, 120, "Continuous Controls", 0, "Range"},
    {"RingArea", "", 120, 120, "Continuous Controls", 0, "RingArea"},
    {"SignalScope", "", 180, 120, "Display", 0, "SignalScope"},
    {"StepNote", "", 360, 60, "Sequencer", 0, "StepSwitch"},
    {"StepSlider", "", 400, 60, "Sequencer", 0, "StepSlider"},
    {"StepSwitch", "", 360, 60, "Sequencer", 0, "StepSwitch"},
    {"SurfaceLCD", "", 770, 60, "Display", 0, "SurfaceLCD"},
    {"Switches", "", 60, 60, "Discrete Controls", 0, "Switches"},
    {"Text", "", 160, 48, "Display", 0, "Text"},
    {"Gesture", "", 160, 60, nullptr, 1, "Gesture"},
};
constexpr int32_t kKindCount = int32_t(sizeof kKinds / sizeof kKinds[0]);

std::vector<std::unique_ptr<OrvexObject>>& Kinds() {
  static PERMANENT<std::vector<std::unique_ptr<OrvexObject>>> kinds([] {
    std::vector<std::unique_ptr<OrvexObject>> v;
    for (const KindRow& k : kKinds) {
      if (std::strcmp(k.className, "Container") == 0) {
        v.push_back(std::make_unique<ContainerObject>());
      } else {
        v.push_back(
            std::make_unique<OrvexObject>(k.className, k.displayName, k.width, k.height, k.category, k.hidden, k.panels));
      }
    }
    return v;
  }());
  return *kinds;
}

}  // namespace

int32_t Editor_WidgetKindCount() { return kKindCount; }

OrvexObject* Editor_WidgetKind(int32_t index) {
  if (index < 0 || index >= kKindCount) return nullptr;
  return Kinds()[size_t(index)].get();
}

void Editor_RegisterWidgetKinds(EditorDocument& doc) {
  for (auto& kind : Kinds()) doc.objects.append(kind.get());
}

void Editor_UnregisterWidgetKinds(EditorDocument& doc) {
  for (auto& kind : Kinds()) doc.objects.remove(kind.get());
}

OrvexObject* Editor_OrvexObject() {
  static PERMANENT<OrvexObject> object;
  return &*object;
}
InterfaceObject* Editor_InterfaceObject() {
  static PERMANENT<InterfaceObject> object;
  return &*object;
}
TabObject* Editor_TabObject() {
  static PERMANENT<TabObject> object;
  return &*object;
}
AliasObject* Editor_AliasObject() {
  static PERMANENT<AliasObject> object;
  return &*object;
}
WindowObject* Editor_WindowObject() {
  static PERMANENT<WindowObject> object;
  return &*object;
}
VariableObject* Editor_VariableObject() {
  static PERMANENT<VariableObject> object;
  return &*object;
}
MidiObject* Editor_MidiObject() {
  static PERMANENT<MidiObject> object;
  return &*object;
}
ScriptObject* Editor_ScriptObject() {
  static PERMANENT<ScriptObject> object;
  return &*object;
}
ResourceObject* Editor_ResourceObject() {
  static PERMANENT<ResourceObject> object;
  return &*object;
}
ParserHelpObject* Editor_ParserHelpObject() {
  static PERMANENT<ParserHelpObject> object;
  return &*object;
}
