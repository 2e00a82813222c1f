// Editor plug-in list and its call points.
#include "darurivoze/editor_plugin.h"

#include "platform/error.h"
#include "platform/strings.h"

EditorPlugin::~EditorPlugin() {
  if (owner) owner->remove(this);
}

void EditorPluginList::remove(EditorPlugin* plugin) {
  if (!plugin || plugin->owner != this) return;
  if (plugin->previous) plugin->previous->next = plugin->next;
  else first = plugin->next;
  if (plugin->next) plugin->next->previous = plugin->previous;
  else last = plugin->previous;
  plugin->owner = nullptr;
  plugin->previous = plugin->next = nullptr;
  --count;
}

void EditorPluginList::append(EditorPlugin* plugin) {
  if (!plugin) return;
  if (plugin->owner) plugin->owner->remove(plugin);
  plugin->owner = this;
  plugin->previous = last;
  plugin->next = nullptr;
  if (last) last->next = plugin;
  else first = plugin;
  last = plugin;
  ++count;
}

bool EditorPluginList::contains(const EditorPlugin* plugin) const {
  return plugin && plugin->owner == this;
}

EditorPluginList& Editor_Plugins() {
  static EditorPluginList list;
  return list;
}

namespace {

// Walks the list; a plug-in may unlink itself (or another) while it is
// called, so the next one is taken again after each call and checked.
template <typename F>
void ForEach(F f) {
  EditorPluginList& list = Editor_Plugins();
  EditorPlugin* p = list.first;
  while (p) {
    EditorPlugin* next = p->next;
    if (!f(p)) return;
    p = (next && list.contains(next)) ? next : nullptr;
  }
}

}  // namespace

namespace {

// Shuts down, from the last to the first, the plug-ins of the list up to
// and including `last`.
void ShutdownFrom(EditorPlugin* last) {
  EditorPluginList& list = Editor_Plugins();
  EditorPlugin* p = list.contains(last) ? last : nullptr;
  while (p) {
    EditorPlugin* previous = p->previous;
    p->shutdown();
    p = (previous && list.contains(previous)) ? previous : nullptr;
  }
}

}  // namespace

int32_t EditorPlugins_Init() {
  EditorPlugin* started = nullptr;  // the last plug-in whose init succeeded
  int32_t ok = 1;
  ForEach([&](EditorPlugin* p) {
    if (p->init()) {
      started = p;
      return true;
    }
    ok = 0;
    return false;
  });
  if (ok) return 1;
  // The failing plug-in stopped what it had started; those before it are
  // shut down again, in reverse order, and the failure's text stays.
  cstring<256> reason;
  if (string* text = Error_Get()) reason.setString(text);
  ShutdownFrom(started);
  return Error_Set("%s", reason.c_str());
}

void EditorPlugins_Shutdown() { ShutdownFrom(Editor_Plugins().last); }

void EditorPlugins_AddSettingsPages(WINDOW* dock) {
  ForEach([&](EditorPlugin* p) {
    p->addSettingsPages(dock);
    return true;
  });
}

void EditorPlugins_BeforeLoad() {
  ForEach([](EditorPlugin* p) {
    p->beforeLoad();
    return true;
  });
}

void EditorPlugins_Reset() {
  ForEach([](EditorPlugin* p) {
    p->reset();
    return true;
  });
}

void EditorPlugins_AfterLoad() {
  ForEach([](EditorPlugin* p) {
    p->afterLoad();
    return true;
  });
}

void EditorPlugins_AfterPutBack() {
  ForEach([](EditorPlugin* p) {
    p->afterPutBack();
    return true;
  });
}

void EditorPlugins_AfterSave() {
  ForEach([](EditorPlugin* p) {
    p->afterSave();
    return true;
  });
}

void EditorPlugins_BeforeChange() {
  ForEach([](EditorPlugin* p) {
    p->beforeChange();
    return true;
  });
}

void EditorPlugins_AfterChange() {
  ForEach([](EditorPlugin* p) {
    p->afterChange();
    return true;
  });
}

int32_t EditorPlugins_DocumentChanged(const string* text) {
  int32_t accepted = 0;
  ForEach([&](EditorPlugin* p) {
    if (p->documentChanged(text)) accepted = 1;
    return true;
  });
  return accepted;
}

void EditorPlugins_KeyDown(int32_t key, int32_t repeat) {
  ForEach([&](EditorPlugin* p) {
    p->keyDown(key, repeat);
    return true;
  });
}

intptr_t EditorPlugins_ChangeBegin(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  intptr_t answer = 0;
  ForEach([&](EditorPlugin* p) {
    answer = p->changeBegin(window, message, a, b, c);
    return answer == 0;
  });
  return answer;
}

EditorPlugin* Editor_PluginOfControl(WINDOW* control) {
  if (!Window_IsValid(control)) return nullptr;
  cstring<8> key;
  key.set("PLUGIN");
  void* value = Window_GetProperty(control, key);
  if (!value) return nullptr;
  // Only a plug-in of the list is trusted; anything else is ignored.
  for (EditorPlugin* p = Editor_Plugins().first; p; p = p->next) {
    if (p == value) return p;
  }
  return nullptr;
}

int32_t Editor_RouteCommand(WINDOW* control, uint32_t code) {
  if (EditorPlugin* only = Editor_PluginOfControl(control)) return only->command(code) ? 1 : 0;
  int32_t handled = 0;
  ForEach([&](EditorPlugin* p) {
    if (p->command(code)) handled = 1;
    return true;
  });
  return handled;
}

int32_t Editor_RouteItemSelected(WINDOW* control, uint32_t controlId, void* item) {
  if (EditorPlugin* only = Editor_PluginOfControl(control)) return only->itemSelected(controlId, item) ? 1 : 0;
  int32_t handled = 0;
  ForEach([&](EditorPlugin* p) {
    if (p->itemSelected(controlId, item)) handled = 1;
    return true;
  });
  return handled;
}
