// The editor's type handlers: one static prototype per edited kind. Window
// kinds (the runtime's objects and their widget kinds, interfaces, tabs,
// aliases, plain windows) receive the window's EditorItem; record kinds
// (variables, MIDI outputs, scripts, project resources) receive an
// EditorRecord that carries the runtime record.
//
// What belongs to the controller plug-in (mapping and script inspectors,
// rename dialogs, property panels, the Automap preference) is reached
// through EditorObjectServices; a service left empty does nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <iterator>

#include "controls/menu.h"
#include "darurivoze/editor_document.h"

class ControllerRuntime;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;
class ResourceEntry;
class OBJECT;

// A record kind's item: the runtime record it stands for.
class EditorRecord : public EditorItem {
 public:
  void* record = nullptr;
};

// Variable flags the handlers rely on.
constexpr uint32_t VARIABLE_FLAG_SEND = 0x1;
constexpr uint32_t VARIABLE_FLAG_OUTPUT = 0x100;
constexpr uint32_t VARIABLE_FLAG_USER = 0x200;

struct EditorObjectServices {
  void* user = nullptr;
  // Mapping inspectors.
  void (*fillObjectOscTargets)(void* user, WINDOW* window) = nullptr;
  void (*refreshMidiTargets)(void* user, WINDOW* window) = nullptr;
  void (*clearMidiTargets)(void* user) = nullptr;
  RuntimeExpression* (*shownExpression)(void* user) = nullptr;
  void (*showExpression)(void* user, RuntimeExpression* variable) = nullptr;
  void (*showCustomMidi)(void* user, CUSTOMMIDI* output) = nullptr;
  void (*showScript)(void* user, SCRIPT* script) = nullptr;
  void (*showResource)(void* user, ResourceEntry* resource) = nullptr;
  // Brings a dock page forward ('expr', 'midi', 'scri') and focuses one of
  // its controls (0: none).
  void (*showDockPage)(void* user, uint32_t page, uint32_t control) = nullptr;
  // Setters: append the change to DO and UNDO.
  void (*setExpressionField)(void* user, RuntimeExpression* v, uint32_t flags, string* doText,
                             string* undoText) = nullptr;
  void (*setCustomMidiField)(void* user, CUSTOMMIDI* m, uint32_t flags, string* doText, string* undoText) = nullptr;
  void (*setScriptFlag)(void* user, SCRIPT* s, uint32_t flags, string* doText, string* undoText) = nullptr;
  // Automatic mapping: the first free range (status 0xB0 or 0x90, channel
  // 0..15, first and last number) not taken in the table; 1 when found.
  int32_t (*findFreeMidiRange)(void* user, RuntimeExpression* v, const uint8_t* taken, int32_t* status,
                               int32_t* channel, int32_t* first, int32_t* last) = nullptr;
  void (*setExpressionMidi)(void* user, RuntimeExpression* v, int32_t target, int32_t status, int32_t channel,
                            int32_t first, int32_t last, string* doText, string* undoText) = nullptr;
  // The "Automap" preference: enable flag, MIDI target, message kind.
  void (*automapPreference)(void* user, int32_t words[3]) = nullptr;
  // The rename dialogs of a variable and a script and the "Edit Resource"
  // window of a resource: the plug-in's one function for each, whoever
  // asks for it.
  int32_t (*renameExpression)(void* user, RuntimeExpression* v) = nullptr;
  int32_t (*renameScript)(void* user, SCRIPT* s) = nullptr;
  int32_t (*editResource)(void* user, ResourceEntry* resource) = nullptr;
  // Property panels: the Behavior or the Properties panel of a kind.
  int32_t (*fillPanel)(void* user, const char* kind, int32_t behavior, WINDOW* page, EditorItem* item,
                       int32_t build) = nullptr;
};

EditorObjectServices& Editor_ObjectServices();

// The runtime object's handler and its widget kinds.
class OrvexObject : public EditorObject {
 public:
  OrvexObject(const char* className = "", const char* displayName = "", int32_t width = 60, int32_t height = 60,
              const char* category = nullptr, int32_t hidden = 0, const char* panels = nullptr);
  int32_t validateName(EditorItem* item, const char* name) override;
  int32_t writeCreation(const char* text, WINDOW* target, string* output, intptr_t undo, int32_t x,
                        int32_t y) override;
  void autoMap(EditorItem* item) override;
  void writeDelete(EditorItem* item, string* doText, string* undoText) override;
  void select(EditorItem* item, int32_t exclusive) override;
  void showContextMenu(EditorItem* item, WINDOW* window) override;
  int32_t setSend(EditorItem* item, int32_t on, string* doText, string* undoText) override;
  int32_t fillPage(WINDOW* page, EditorItem* item, const char* pageName, int32_t build) override;

  // Asks before an object with aliases is deleted: 1 go on, 0 keep it.
  static int32_t confirmDelete(EditorItem* item);

  const char* category;  // palette category, null for none
  const char* panels;    // the panel set the pages come from, null for none
};

class ContainerObject : public OrvexObject {
 public:
  ContainerObject();
  void showContextMenu(EditorItem* item, WINDOW* window) override;
};

class InterfaceObject : public EditorObject {
 public:
  InterfaceObject() : EditorObject("", "Interface") {}
  void select(EditorItem* item, int32_t exclusive) override;
  void showContextMenu(EditorItem* item, WINDOW* window) override;
};

class TabObject : public EditorObject {
 public:
  TabObject() : EditorObject("", "") {}
  void select(EditorItem* item, int32_t exclusive) override;
  void showContextMenu(EditorItem* item, WINDOW* window) override;
};

class AliasObject : public EditorObject {
 public:
  AliasObject() : EditorObject("", "") {}
  void select(EditorItem* item, int32_t exclusive) override;
  int32_t fillPage(WINDOW* page, EditorItem* item, const char* pageName, int32_t build) override;
};

class WindowObject : public EditorObject {
 public:
  WindowObject() : EditorObject("", "") {}
};

class VariableObject : public EditorObject {
 public:
  VariableObject() : EditorObject("", "") {}
  void writeDelete(EditorItem* item, string* doText, string* undoText) override;
  void select(EditorItem* item, int32_t exclusive) override;
  void deselect(EditorItem* item) override;
  void showContextMenu(EditorItem* item, WINDOW* window) override;
  void rename(EditorItem* item) override;
  void openEditor(EditorItem* item) override;
  int32_t setSend(EditorItem* item, int32_t on, string* doText, string* undoText) override;
  int32_t writeXml(EditorItem* item, string* output) override;
};

class MidiObject : public EditorObject {
 public:
  MidiObject() : EditorObject("", "") {}
  void writeDelete(EditorItem* item, string* doText, string* undoText) override;
  void select(EditorItem* item, int32_t exclusive) override;
  void deselect(EditorItem* item) override;
  void showContextMenu(EditorItem*, WINDOW*) override {}
  void openEditor(EditorItem*) override {}
  int32_t setSend(EditorItem* item, int32_t on, string* doText, string* undoText) override;
  int32_t writeXml(EditorItem* item, string* output) override;
};

class ScriptObject : public EditorObject {
 public:
  ScriptObject() : EditorObject("", "") {}
  void writeDelete(EditorItem* item, string* doText, string* undoText) override;
  void select(EditorItem* item, int32_t exclusive) override;
  void deselect(EditorItem* item) override;
  void showContextMenu(EditorItem* item, WINDOW* window) override;
  void rename(EditorItem* item) override;
  void openEditor(EditorItem* item) override;
  int32_t setSend(EditorItem* item, int32_t on, string* doText, string* undoText) override;
  int32_t writeXml(EditorItem* item, string* output) override;
};

class ResourceObject : public EditorObject {
 public:
  ResourceObject() : EditorObject("", "") {}
  void writeDelete(EditorItem* item, string* doText, string* undoText) override;
  void select(EditorItem* item, int32_t exclusive) override;
  void deselect(EditorItem* item) override;
  void showContextMenu(EditorItem* item, WINDOW* window) override;
  void openEditor(EditorItem* item) override;
};

class ParserHelpObject : public EditorObject {
 public:
  ParserHelpObject() : EditorObject("", "") {}
  void writeDelete(EditorItem*, string*, string*) override {}
  void select(EditorItem*, int32_t) override {}
  void deselect(EditorItem*) override {}
  void showContextMenu(EditorItem*, WINDOW*) override {}
  void rename(EditorItem*) override {}
  void openEditor(EditorItem*) override {}
  int32_t setSend(EditorItem*, int32_t, string*, string*) override { return 1; }
  int32_t writeXml(EditorItem*, string*) override { return 0; }
};

// The container a duplicate of the item lands in: a window's parent, the
// owner of a variable, MIDI output or script (the copy stays beside its
// original); null for a record of the project itself (its copy lands at
// the project level) and when there is none.
WINDOW* Editor_duplicateContainer(EditorItem* item);

// The prototypes.
OrvexObject* Editor_OrvexObject();
InterfaceObject* Editor_InterfaceObject();
TabObject* Editor_TabObject();
AliasObject* Editor_AliasObject();
VariableObject* Editor_VariableObject();
MidiObject* Editor_MidiObject();
ScriptObject* Editor_ScriptObject();
ResourceObject* Editor_ResourceObject();
ParserHelpObject* Editor_ParserHelpObject();
// The widget kinds in list order (23), by class name, and the count.
int32_t Editor_WidgetKindCount();
OrvexObject* Editor_WidgetKind(int32_t index);
// Appends every widget kind to the document's handler list, in order.
void Editor_RegisterWidgetKinds(EditorDocument& doc);
void Editor_UnregisterWidgetKinds(EditorDocument& doc);

// The context menus, each ended by an all-zero entry.
enum EditorMenu {
  EDITOR_MENU_OBJECT,
  EDITOR_MENU_GROUP,
  EDITOR_MENU_MULTI,
  EDITOR_MENU_WIDGET,
  EDITOR_MENU_TABBED,
  EDITOR_MENU_CONTAINER,
  EDITOR_MENU_INTERFACE,
  EDITOR_MENU_TAB,
  EDITOR_MENU_VARIABLE,
  EDITOR_MENU_SCRIPT,
  EDITOR_MENU_RESOURCE,
};
const MenuEntry* Editor_Menu(EditorMenu menu);

// A creation brackets its "Create Object" action with these; autoMap then
// merges only with the entry this creation recorded.
void Editor_beginCreation();
void Editor_endCreation();

// The aliases that show a window's object (its OBJECT's alias list).
int32_t Editor_AliasCount(WINDOW* window);

// Installs the deletion confirmation in the document hooks.
void Editor_installObjects();
// Installs the canvas, the inspector and the handlers' document hooks
// (start-up, after the document exists and before the first project).
void Editor_installEditing();
