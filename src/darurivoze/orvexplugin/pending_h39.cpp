// Temporary definitions until the real bodies land.
#include "darurivoze/orvexplugin/plugin_dialogs.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/script_inspector.h"

int32_t Automap_ReadPreference(int32_t*, const void*, int32_t) { return 0; }
void Automap_WritePreference(const int32_t*, uint8_t out[AUTOMAP_PREFERENCE_SIZE]) {
  for (int32_t i = 0; i < AUTOMAP_PREFERENCE_SIZE; i++) out[i] = 0;
}
void Automap_Sanitise(int32_t*) {}
intptr_t OrvexPlugin_settingsProc(WINDOW* page, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(page, message, a, b, c);
}
void OrvexPlugin_fillAutomapMessageCombo(WINDOW*) {}
void OrvexPlugin_showDeviceAddress(WINDOW*) {}
intptr_t OrvexPlugin_helpProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(window, message, a, b, c);
}
int32_t OrvexPlugin_runHelp(WINDOW*, const char*) { return 0; }
void OrvexPlugin_SetSettingsSeams(const SettingsPageSeams*) {}

int32_t OrvexPlugin_importResources(const char* const*, int32_t) { return 0; }
int32_t OrvexPlugin_importResourceStrings(const dstring*, int32_t) { return 0; }
int32_t OrvexPlugin_chooseAndImportResources() { return 0; }
void OrvexPlugin_resourceBaseName(const char*, string* out) { out->clear(); }
intptr_t OrvexPlugin_resourceEditorProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(frame, message, a, b, c);
}
void OrvexPlugin_buildResourceEditor(WINDOW*, int32_t) {}
void OrvexPlugin_paintResourcePreview(WINDOW*, int32_t, int32_t) {}
int32_t OrvexPlugin_runResourceEditor(WINDOW*) { return 0; }
ResourceEntry* OrvexPlugin_liveInspectedResource() { return nullptr; }

intptr_t OrvexPlugin_createInterfaceProc(WINDOW* d, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(d, m, a, b, c);
}
intptr_t OrvexPlugin_createExpressionProc(WINDOW* d, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(d, m, a, b, c);
}
intptr_t OrvexPlugin_createCustomMidiProc(WINDOW* d, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(d, m, a, b, c);
}
intptr_t OrvexPlugin_createScriptProc(WINDOW* d, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(d, m, a, b, c);
}
intptr_t OrvexPlugin_createResourceProc(WINDOW* d, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(d, m, a, b, c);
}
intptr_t OrvexPlugin_renameExpressionProc(WINDOW* d, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(d, m, a, b, c);
}
intptr_t OrvexPlugin_renameScriptProc(WINDOW* d, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(d, m, a, b, c);
}
int32_t OrvexPlugin_runCreateInterface() { return 0; }
int32_t OrvexPlugin_runCreateExpression() { return 0; }
int32_t OrvexPlugin_runCreateCustomMidi() { return 0; }
int32_t OrvexPlugin_runCreateScript() { return 0; }
int32_t OrvexPlugin_runCreateResource() { return 0; }
int32_t OrvexPlugin_runRenameExpression(RuntimeExpression*) { return 0; }
int32_t OrvexPlugin_runRenameScript(SCRIPT*) { return 0; }
void OrvexPlugin_writeExpressionRename(RuntimeExpression*, const char*, string*, string*) {}
void OrvexPlugin_writeScriptRename(SCRIPT*, const char*, string*, string*) {}
RuntimeExpression* OrvexPlugin_renamedExpression() { return nullptr; }
SCRIPT* OrvexPlugin_renamedScript() { return nullptr; }
void OrvexPlugin_forgetRenamed(const void*) {}
OBJECT* OrvexPlugin_dialogTarget() { return nullptr; }
int32_t OrvexPlugin_parameterPartLength(const char*) { return 0; }

MultilineScriptInspectorWindow* OrvexPlugin_scriptInspector() { return nullptr; }
MultilineScriptInspectorWindow* OrvexPlugin_createScriptInspector(WINDOW*) { return nullptr; }
void Mapping_showScript(SCRIPT*) {}
void Mapping_showResource(ResourceEntry*) {}
intptr_t OrvexPlugin_errorsProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return Window_CallClassProc(frame, message, a, b, c);
}
int32_t OrvexPlugin_treeCompare(const char*, const char*, int32_t rankA, int32_t rankB) { return rankA - rankB; }
