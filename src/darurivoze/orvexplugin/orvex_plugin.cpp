// The controller plug-in's start-up and shutdown.
#include "darurivoze/orvexplugin/orvex_plugin.h"

#include "runtime/runtime.h"

const int32_t kOrvexZoomTable[ORVEX_ZOOM_COUNT] = {-1, 25, 50, 75, 100, 125, 150, 200};
const char* const kOrvexPaletteCategories[ORVEX_PALETTE_CATEGORIES] = {
    "Continuous Controls", "Discrete Controls", "Display", "Graphics", "Sequencer", "Utility"};

DeviceResolution::DeviceResolution(const char* text, int32_t w, int32_t h) : width(w), height(h) {
  char cut[DEVICE_RESOLUTION_NAME_MAX + 1] = {};
  if (text) {
    for (int32_t i = 0; i < DEVICE_RESOLUTION_NAME_MAX && text[i]; ++i) cut[i] = text[i];
  }
  name.set(cut);
}

OrvexPlugin::OrvexPlugin() = default;
OrvexPlugin::~OrvexPlugin() = default;

OrvexPlugin& OrvexPlugin_Instance() {
  static OrvexPlugin plugin;
  return plugin;
}

OrvexPluginState& OrvexPlugin_State() {
  static OrvexPluginState state;
  return state;
}

ControllerRuntime& OrvexPlugin_Runtime() { return Runtime_Instance(); }


int32_t OrvexPlugin::init() { return 1; }
void OrvexPlugin::shutdown() {}
void OrvexPlugin::reset() { OrvexPlugin_Runtime().schemaVersion = 0; }
void OrvexPlugin::addSettingsPages(WINDOW*) {}

ColourWord OrvexPlugin::syntaxColour(int32_t tokenType) const {
  (void)tokenType;
  return syntaxColours[0];
}
