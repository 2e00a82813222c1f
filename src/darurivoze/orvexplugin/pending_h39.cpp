// Temporary definitions until the real bodies land.
#include "darurivoze/orvexplugin/plugin_dialogs.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/script_inspector.h"




MultilineScriptInspectorWindow* OrvexPlugin_scriptInspector() { return nullptr; }
MultilineScriptInspectorWindow* OrvexPlugin_createScriptInspector(WINDOW*) { return nullptr; }
void Mapping_showScript(SCRIPT*) {}
void Mapping_showResource(ResourceEntry*) {}
intptr_t OrvexPlugin_errorsProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(frame, message, a, b, c);
}
int32_t OrvexPlugin_treeCompare(const char*, const char*, int32_t rankA, int32_t rankB) { return rankA - rankB; }
