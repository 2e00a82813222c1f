// Temporary definitions of the commands, tree and zoom functions until
// their files land.
#include "darurivoze/orvexplugin/orvex_plugin.h"

int32_t OrvexPlugin::command(uint32_t) { return 0; }
int32_t OrvexPlugin::keyDown(int32_t, int32_t) { return 0; }
int32_t OrvexPlugin::itemSelected(uint32_t, void*) { return 0; }
intptr_t OrvexPlugin::changeBegin(WINDOW*, uint32_t, intptr_t, intptr_t, intptr_t) { return 0; }
void OrvexPlugin::setErrorEntry(void*, void*, int32_t, const char*, const char*) {}
void OrvexPlugin::updateErrorTabs() {}
void OrvexPlugin_buildToolbar() {}
void OrvexPlugin_buildProjectTree() {}
void OrvexPlugin_buildErrorsFrame() {}
void OrvexPlugin_fillHostHooks(RuntimeHostHooks*) {}
void OrvexPlugin_clearProjectRoot() {}
ColourWord Expression_statusColor(int32_t) { return 0; }
