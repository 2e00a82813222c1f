// Editor plug-ins: everything product-specific reaches the editor host
// through objects derived from EditorPlugin, linked into the one
// EditorPluginList before the editor starts. The host calls every plug-in,
// first to last, at fixed points; the defaults do nothing, accept every
// change and handle no command, key, notification or message.
//
// A control that a plug-in adds to a host window may carry the window
// property "PLUGIN" holding the plug-in: its commands and selections then
// go to that plug-in only.
//
// User-interface thread only. The list does not own its plug-ins.
#pragma once

#include <cstdint>

#include "window/window.h"

class EditorPluginList;

class EditorPlugin {
 public:
  EditorPlugin() = default;
  EditorPlugin(const EditorPlugin&) = delete;
  EditorPlugin& operator=(const EditorPlugin&) = delete;
  virtual ~EditorPlugin();

  // 1 when started; 0 with the last-error text after undoing whatever
  // this init had started.
  virtual int32_t init() = 0;
  virtual void shutdown() {}
  virtual void addSettingsPages(WINDOW* dock) { (void)dock; }
  virtual void beforeLoad() {}
  virtual void afterLoad() {}
  virtual void reset() {}
  virtual int32_t documentChanged(const string* text) {
    (void)text;
    return 1;
  }
  virtual void reserved7() {}
  // Around an action's text (a paste, an import, an Undo): what the load
  // reports record by record may wait until afterChange, which follows
  // documentChanged (or the take-back of a refused text) and runs once per
  // beforeChange.
  virtual void beforeChange() {}
  virtual void afterChange() {}
  virtual void afterSave() {}
  // The project that was open came back after a file Open refused whole
  // (in place of afterLoad): what it ran and was linked to goes on as
  // before, nothing of a fresh load runs again.
  virtual void afterPutBack() {}
  virtual int32_t command(uint32_t code) {
    (void)code;
    return 0;
  }
  virtual int32_t keyDown(int32_t key, int32_t repeat) {
    (void)key;
    (void)repeat;
    return 0;
  }
  virtual int32_t itemSelected(uint32_t controlId, void* item) {
    (void)controlId;
    (void)item;
    return 0;
  }
  virtual intptr_t changeBegin(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
    (void)window;
    (void)message;
    (void)a;
    (void)b;
    (void)c;
    return 0;
  }

  // Links {owning list, previous, next}.
  EditorPluginList* owner = nullptr;
  EditorPlugin* previous = nullptr;
  EditorPlugin* next = nullptr;
};

class EditorPluginList {
 public:
  int32_t count = 0;
  EditorPlugin* first = nullptr;
  EditorPlugin* last = nullptr;

  // Links the plug-in at the back (taken out of any list first).
  void append(EditorPlugin* plugin);
  void remove(EditorPlugin* plugin);
  bool contains(const EditorPlugin* plugin) const;
};

// The editor's one list.
EditorPluginList& Editor_Plugins();

// Call points. Each walks the list from the first to the last plug-in,
// but for the shutdown, which goes from the last to the first.
// Init: the first plug-in answering 0 stops the walk (it leaves nothing of
// its own start behind); the plug-ins started before it are shut down
// again, in reverse order, and 0 is answered with its last-error text.
[[nodiscard]] int32_t EditorPlugins_Init();
void EditorPlugins_Shutdown();
void EditorPlugins_AddSettingsPages(WINDOW* dock);
void EditorPlugins_BeforeLoad();
void EditorPlugins_Reset();
void EditorPlugins_AfterLoad();
void EditorPlugins_AfterPutBack();
void EditorPlugins_AfterSave();
void EditorPlugins_BeforeChange();
void EditorPlugins_AfterChange();
// 1 when at least one plug-in accepted (every plug-in is asked); 0 with no
// plug-in.
int32_t EditorPlugins_DocumentChanged(const string* text);
void EditorPlugins_KeyDown(int32_t key, int32_t repeat);
// The first non-zero answer, else 0.
intptr_t EditorPlugins_ChangeBegin(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// The plug-in a control names by its "PLUGIN" property, when it is one of
// the list's; else null.
EditorPlugin* Editor_PluginOfControl(WINDOW* control);
// A command from a control (or none): to the control's plug-in only when it
// names one, else to every plug-in. 1 when one handled it.
int32_t Editor_RouteCommand(WINDOW* control, uint32_t code);
// A selection notification of a control, routed the same way.
int32_t Editor_RouteItemSelected(WINDOW* control, uint32_t controlId, void* item);
