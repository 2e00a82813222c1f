// The device connection, uploads and synchronisation.
#include "darurivoze/orvexplugin/plugin_device.h"

#include "darurivoze/orvexplugin/orvex_plugin.h"

void OrvexPlugin::beforeLoad() {}
void OrvexPlugin::afterLoad() {}
int32_t OrvexPlugin::documentChanged(const string*) { return 1; }
void OrvexPlugin::afterSave() {}
