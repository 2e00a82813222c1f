// The state the controller plug-in's files share: the single values, the
// editor's runtime, the plug-in's images and the device resolution record.
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"

#include <cstring>

#include "controls/control.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/permanent.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

const int32_t kOrvexZoomTable[ORVEX_ZOOM_COUNT] = {-1, 25, 50, 75, 100, 125, 150, 200};
const char* const kOrvexPaletteCategories[ORVEX_PALETTE_CATEGORIES] = {
    "Continuous Controls", "Discrete Controls", "Display", "Graphics", "Sequencer", "Utility"};

namespace {

const char* const kImageNames[ORVEX_PLUGIN_IMAGE_COUNT] = {
    // Object and record icons.
    "alias_object", "quib_param", "quib_param_send", "quib_internal_variable", "quib_variable", "quib_variable_bad",
    "quib_variable_send", "quib_function", "quib_function_bad", "quib_midi", "quib_midi_bad", "quib_global_close",
    "quib_global_open", "quib_internal", "quib_internal_close", "quib_internal_open",
    // Trigger modes.
    "trigger_none", "trigger_any", "trigger_up", "trigger_down", "trigger_both", "trigger_inc", "trigger_dec",
    "magic_wand",
    // Toolbar buttons.
    "connect_off", "connect_on", "disconnect_off", "disconnect_on", "sync_off", "sync_on", "midi_map_off",
    "midi_map_on", "new_int_off", "new_int_on", "new_expr_off", "new_expr_on", "new_midi_off", "new_midi_on",
    "new_reso_off", "new_reso_on", "new_script_off", "new_script_on",
    // Palette icons.
    "palette_breakpoint", "palette_canvas", "palette_container", "palette_custombutton", "palette_fader",
    "palette_gesture", "palette_image", "palette_knob", "palette_leds", "palette_orvexmenu", "palette_monitor",
    "palette_multiball", "palette_multislider", "palette_pads", "palette_range", "palette_ringarea",
    "palette_signalscope", "palette_stepnote", "palette_stepslider", "palette_stepswitch", "palette_surfacelcd",
    "palette_switches", "palette_text",
    // Lock and text.
    "locked", "unlock", "icon_text",
    // Custom button icons.
    "icon_button_square", "icon_button_round", "icon_button_circle", "icon_button_pause", "icon_button_right",
    "icon_button_up", "icon_button_down", "icon_button_forward", "icon_button_end", "icon_button_power",
    "icon_button_cross", "icon_button_expand", "icon_button_expandhorizontal", "icon_button_filtershelf",
    "icon_button_filterlopass", "icon_button_filterbandpass", "icon_button_filterpeak", "icon_button_foldright",
    "icon_button_foldup", "icon_button_maximize", "icon_button_minimize", "icon_button_refresh",
    "icon_button_wavesine", "icon_button_wavetri", "icon_button_wavesaw", "icon_button_wavesquare",
    "icon_button_waveranda", "icon_button_waverandb", "icon_button_mixer", "icon_button_channel",
    "icon_button_sends", "icon_button_plugins"};

Resource* g_images[ORVEX_PLUGIN_IMAGE_COUNT] = {};

}  // namespace

// ---------------------------------------------------------------------------
// Records and accessors.

DeviceResolution::DeviceResolution(const char* text, int32_t w, int32_t h) : width(w), height(h) {
  char cut[DEVICE_RESOLUTION_NAME_MAX + 1] = {};
  if (text) {
    for (int32_t i = 0; i < DEVICE_RESOLUTION_NAME_MAX && text[i]; ++i) cut[i] = text[i];
  }
  name.set(cut);
}
OrvexPluginState& OrvexPlugin_State() {
  static OrvexPluginState state;
  return state;
}

// The editor's one runtime: the editor runs one project at a time. It is
// stopped by the plug-in (its shutdown, or a start that failed half-way),
// never by the end of the process: its records live in registries,
// resources and windows that are gone by then.
ControllerRuntime& OrvexPlugin_Runtime() {
  // The editor's runtime registers the widget classes when it starts.
  static ControllerRuntime& runtime = []() -> ControllerRuntime& {
    static PERMANENT<ControllerRuntime> made;
    made->registerWidgetClasses = Widgets_RegisterClasses;
    return *made;
  }();
  return runtime;
}

ControllerRuntime* OrvexPlugin_RunningRuntime() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  return runtime.initialised ? &runtime : nullptr;
}

WINDOW* OrvexPlugin_Live(WINDOW* window, uint64_t serial) {
  return window && Window_IsAlive(window, serial) ? window : nullptr;
}

WINDOW* OrvexPlugin_Canvas() {
  OrvexPluginState& s = OrvexPlugin_State();
  return OrvexPlugin_Live(s.canvas, s.canvasSerial);
}

Resource* OrvexPlugin_Image(int32_t index) {
  return index >= 0 && index < ORVEX_PLUGIN_IMAGE_COUNT ? g_images[index] : nullptr;
}

Resource* OrvexPlugin_ImageByName(const char* name) {
  if (!name) return nullptr;
  if (std::strncmp(name, "orvexplugin/", 12) == 0) name += 12;
  for (int32_t i = 0; i < ORVEX_PLUGIN_IMAGE_COUNT; ++i) {
    if (std::strcmp(kImageNames[i], name) == 0) return g_images[i];
  }
  return nullptr;
}

int32_t OrvexPlugin_ClampDeviceSize(int32_t size) {
  if (size < ORVEX_DEVICE_SIZE_MIN) return ORVEX_DEVICE_SIZE_MIN;
  if (size > ORVEX_DEVICE_SIZE_MAX) return ORVEX_DEVICE_SIZE_MAX;
  return size;
}

// ---------------------------------------------------------------------------
// Images.

int32_t OrvexPlugin_LoadImages() {
  for (int32_t i = 0; i < ORVEX_PLUGIN_IMAGE_COUNT; ++i) {
    cstring<96> name;
    name.printf("orvexplugin/%s", kImageNames[i]);
    if (!Control_LoadImage(&g_images[i], name.c_str())) {
      if (g_images[i]) Resources_Release(g_images[i]);
      g_images[i] = nullptr;
      return Error_Set("The plug-in cannot start: its image \"%s\" is missing", name.c_str());
    }
  }
  return 1;
}

void OrvexPlugin_ReleaseImages() {
  for (Resource*& image : g_images) {
    if (image) Resources_Release(image);
    image = nullptr;
  }
}
