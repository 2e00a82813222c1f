// The controller plug-in's start-up and shutdown, its settings pages, the
// procedures it installs on the canvas frame and on the "Behavior" panel,
// and its colour table.
#include "darurivoze/orvexplugin/orvex_plugin.h"

#include <cmath>
#include <cstring>

#include "controls/codeeditor.h"
#include "controls/control.h"
#include "controls/dock.h"
#include "controls/frame.h"
#include "controls/keyrec.h"
#include "darurivoze/editor_docks.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/orvexplugin/device_resolutions.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/plugin_bridge.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_services.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/script_inspector.h"
#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/host/files.h"
#include "platform/host/net.h"
#include "platform/host/prefs.h"
#include "platform/keys.h"
#include "platform/permanent.h"
#include "platform/xml.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "script/tokenizer.h"
#include "widgets/canvas.h"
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

const ColourWord kSyntaxColours[ORVEX_SYNTAX_COLOURS] = {0x646464, 0x7F5027, 0x1D5064, 0x773A54,
                                                         0x646464, 0x3D4349, 0x7F2C2C};

const char kDefaultDockLayout[] =
    "<HORIZONTAL x=\"3\" y=\"3\" width=\"1432\" height=\"805\"><VERTICAL x=\"3\" y=\"3\" width=\"292\" "
    "height=\"805\"><GROUP x=\"3\" y=\"3\" width=\"292\" height=\"479\"><WINDOW class=\"DOCK\" text=\"CREATION\" "
    "id=\"1683972978\" flags=\"1\" visible=\"1\" group=\"0\"/></GROUP><GROUP x=\"3\" y=\"488\" width=\"292\" "
    "height=\"320\"><WINDOW class=\"DOCK\" text=\"OBJECT\" id=\"1683976034\" flags=\"1\" visible=\"1\" "
    "group=\"0\"/><WINDOW class=\"DOCK\" text=\"MAPPING\" id=\"1683975521\" flags=\"1\" visible=\"0\" "
    "group=\"0\"/></GROUP></VERTICAL><VERTICAL x=\"301\" y=\"3\" width=\"884\" height=\"805\"><GROUP x=\"301\" "
    "y=\"3\" width=\"884\" height=\"535\"><WINDOW class=\"FRAME\" text=\"ORVEX\" flags=\"1\" visible=\"1\" "
    "group=\"0\"/></GROUP><GROUP x=\"301\" y=\"544\" width=\"884\" height=\"264\"><WINDOW class=\"FRAME\" "
    "text=\"SCRIPT\" flags=\"1\" visible=\"1\" group=\"1702391922\"/></GROUP></VERTICAL><GROUP x=\"1191\" "
    "y=\"3\" width=\"244\" height=\"805\"><WINDOW class=\"FRAME\" text=\"PROJECT\" flags=\"1\" visible=\"1\" "
    "group=\"0\"/></GROUP></HORIZONTAL>";

constexpr uint32_t kBehaviorFrameFlag = 0x4000;
constexpr uint32_t kPanelFrameStyle = 0x200;
constexpr ColourWord kBorderColour = 0x404040;

// A fixed-size preference read into a value only on an exact match.
template <class T>
void ReadValue(const char* name, T* value) {
  T stored{};
  if (Prefs_ReadBinary(name, &stored, int32_t(sizeof stored))) *value = stored;
}

template <class T>
void WriteValue(const char* name, const T& value) {
  // Best effort, as every preference written at shutdown: a value that
  // cannot be stored keeps the one stored before.
  (void)Prefs_WriteBinary(name, &value, int32_t(sizeof value));
}

void ReadText(const char* name, string* out, bool* present) {
  out->clear();
  const int32_t ok = Prefs_ReadString(name, out);
  if (present) *present = ok != 0;
}

WINDOW* FindById(WINDOW* under, uint32_t id) { return Window_IsValid(under) ? Window_FindById(under, id) : nullptr; }

// Registers and acquires the images in order; the first one that cannot be
// acquired ends the registration.
void LoadImages() {
  for (int32_t i = 0; i < ORVEX_PLUGIN_IMAGE_COUNT; ++i) {
    cstring<96> name;
    name.printf("orvexplugin/%s", kImageNames[i]);
    if (!Control_LoadImage(&g_images[i], name.c_str())) {
      if (g_images[i]) Resources_Release(g_images[i]);
      g_images[i] = nullptr;
      return;
    }
  }
}

void ReleaseImages() {
  for (Resource*& image : g_images) {
    if (image) Resources_Release(image);
    image = nullptr;
  }
}

// The "monospace" bitmap fonts of size 11 built into the program.
void RegisterFonts() {
  if (BitmapFont* font = BitmapFont_FindBuiltin("monospace", 11, 0)) Resources_RegisterFont("monospace", 11, 0, font);
  if (BitmapFont* font = BitmapFont_FindBuiltin("monospace@2x", 11, 0)) {
    Resources_RegisterFont("monospace@2x", 11, 0, font);
  }
}

// Gives every widget kind its palette icon and files it under its category.
void FileWidgetKinds(EditorDocument& doc) {
  Editor_InterfaceObject()->displayName.set("Interface");
  for (int32_t i = 0; i < Editor_WidgetKindCount(); ++i) {
    OrvexObject* kind = Editor_WidgetKind(i);
    if (!kind || !kind->category) continue;
    cstring<96> icon;
    icon.printf("palette_%s", kind->className.c_str());
    for (int32_t k = 0; k < icon.length; ++k) {
      char& c = icon.data[k];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    // The kind holds a reference of its own.
    if (kind->icon) Resources_Release(kind->icon);
    kind->icon = Resources_AddRef(OrvexPlugin_ImageByName(icon.c_str()));
  }
  Editor_RegisterWidgetKinds(doc);
  Editor_fileWidgetKinds();
}

// The editor's "Properties" frame (the first inspector panel).
WINDOW* PropertiesFrame(EditorDocument& doc) {
  WINDOW* dock = FindById(doc.dockRoot, EDITOR_OBJECT_DOCK_ID);
  WINDOW* frame = FindById(dock, EDITOR_PROPERTIES_ID);
  if (frame) return frame;
  return doc.panelCount > 0 && Window_IsValid(doc.panels[0]) ? doc.panels[0] : nullptr;
}

// The script inspector's code editor: the first CODEEDITOR below it.
WINDOW* FindCodeEditor(WINDOW* under) {
  for (WINDOW* w = under ? under->first : nullptr; w; w = w->next) {
    if (Window_IsOfClass(w, CODEEDITOR_TAG)) return w;
    if (WINDOW* found = FindCodeEditor(w)) return found;
  }
  return nullptr;
}

void Remember(WINDOW* window, WINDOW** slot, uint64_t* serial) {
  *slot = window;
  *serial = window ? Window_GetSerial(window) : 0;
}

void LoadLayout(WINDOW* dock, const char* name) {
  dstring text(4096);
  ReadText(name, &text, nullptr);
  // A damaged stored layout leaves the dock as it was built.
  if (Window_IsValid(dock)) (void)Dock_LoadLayout(dock, text.c_str());
}

void SaveLayout(WINDOW* dock, const char* name) {
  dstring text(4096);
  // A layout that cannot be written whole keeps the stored one.
  if (Window_IsValid(dock) && !Dock_SaveLayout(dock, &text)) return;
  (void)Prefs_WriteString(name, &text);
}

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

OrvexPlugin::OrvexPlugin() = default;
OrvexPlugin::~OrvexPlugin() = default;

OrvexPlugin& OrvexPlugin_Instance() {
  // Never destroyed: its lists hold the device resolutions of another
  // static, and it sits in the editor's plug-in list.
  static PERMANENT<OrvexPlugin> plugin;
  return *plugin;
}

void OrvexPlugin_Register() {
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  if (!Editor_Plugins().contains(&plugin)) Editor_Plugins().append(&plugin);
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

ColourWord OrvexPlugin::syntaxColour(int32_t tokenType) const {
  switch (tokenType) {
    case T_KEYWORD:
      return syntaxColours[ORVEX_COLOUR_KEYWORD];
    case T_FLOATCONSTANT:
    case T_INTCONSTANT:
      return syntaxColours[ORVEX_COLOUR_NUMBER];
    case T_STRING:
      return syntaxColours[ORVEX_COLOUR_STRING];
    case T_IDENTIFIER:
      return syntaxColours[ORVEX_COLOUR_IDENTIFIER];
    case T_COMMENT:
      return syntaxColours[ORVEX_COLOUR_COMMENT];
    default:
      return syntaxColours[ORVEX_COLOUR_DEFAULT];
  }
}

void OrvexPlugin_tokenColourCallback(int32_t position, int32_t tokenType, void* codeEditor) {
  WINDOW* editor = static_cast<WINDOW*>(codeEditor);
  if (!Window_IsValid(editor)) return;
  CodeEditor_HighlightRange(editor, uint32_t(position), OrvexPlugin_Instance().syntaxColour(tokenType));
}

// ---------------------------------------------------------------------------
// Stopping what started.

namespace {

// Undoes what init started, writing no preference: the end of shutdown,
// and a start that failed half-way. Each step undoes only what was done,
// so it serves any point init reached.
void StopStarted(OrvexPlugin& plugin) {
  EditorDocument& doc = Editor_Document();
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();

  // The project root record and the tree's icons.
  OrvexPlugin_clearProjectRoot();
  OrvexPlugin_releaseTreeIcons();

  // The bridge announces its end.
  OrvexBridge_Stop();

  // The runtime stops and gives the canvas its procedures back.
  Window_SetFrameHook(nullptr, nullptr);
  WINDOW* canvas = OrvexPlugin_Canvas();
  if (runtime.initialised) {
    runtime.disconnect();
    runtime.reset();
  }
  if (canvas) {
    Window_SetCache(canvas, 0, 0, 0);
    // The runtime's procedures go back first, so that its shutdown puts
    // back the editor's: the canvas never keeps a procedure of a runtime
    // that has ended.
    if (canvas->messageProc == OrvexPlugin_rootMessageProc) {
      Window_SetPaintProc(canvas, s.runtimePaint);
      canvas->messageProc = s.runtimeProc;
    }
  }
  runtime.shutdown();
  runtime.modalOwner = nullptr;
  runtime.modalOwnerSerial = 0;
  OrvexPlugin_removeDeviceHooks();
  runtime.hooks = RuntimeHostHooks();
  Editor_ObjectServices() = EditorObjectServices();
  PropertyPanel_Services() = PropertyPanelServices();
  OrvexPlugin_removeServices();

  // The plug-in's lists and kinds go with it.
  for (int32_t i = 0; i < Editor_WidgetKindCount(); ++i) {
    OrvexObject* kind = Editor_WidgetKind(i);
    if (kind && kind->icon) Resources_Release(kind->icon);
    if (kind) kind->icon = nullptr;
  }
  Editor_UnregisterWidgetKinds(doc);
  Editor_clearCreationKinds();
  DeviceResolutions_Clear(&plugin.userResolutions);
  while (plugin.builtinResolutions.first) plugin.builtinResolutions.first->unlink();
  doc.removeInspectorPanel(OrvexPlugin_Live(s.behaviorPanel, s.behaviorPanelSerial));
  ReleaseImages();
  s.canvas = nullptr;
  s.canvasSerial = 0;
}

// A start that failed half-way: what it started stops again, and the
// failure's text stays the last-error text.
int32_t FailStart(OrvexPlugin& plugin) {
  cstring<256> reason;
  if (string* text = Error_Get()) reason.setString(text);
  StopStarted(plugin);
  return Error_Set("%s", reason.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up.

int32_t OrvexPlugin::init() {
  EditorDocument& doc = Editor_Document();
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();

  // Control class, colours, fonts, images.
  KeyRec_RegisterClass();
  for (int32_t i = 0; i < ORVEX_SYNTAX_COLOURS; ++i) syntaxColours[i] = kSyntaxColours[i];
  RegisterFonts();
  LoadImages();

  // The device resolutions: the built-in ones, then those the user added.
  DeviceResolutions_LinkFactory(&builtinResolutions);
  {
    dstring text(4096);
    bool present = false;
    ReadText("UserResolutions", &text, &present);
    if (present && text.length > 0) OrvexPlugin_ReadUserResolutions(text.c_str());
  }

  // The runtime in its editor mode on the canvas frame.
  runtime.mode = RUNTIME_MODE_EDITOR;
  int32_t width = ORVEX_DEFAULT_DEVICE_WIDTH;
  int32_t height = ORVEX_DEFAULT_DEVICE_HEIGHT;
  ReadValue("OrvexWidth", &width);
  ReadValue("OrvexHeight", &height);
  // A stored size outside the bounds never sizes the canvas.
  width = OrvexPlugin_ClampDeviceSize(width);
  height = OrvexPlugin_ClampDeviceSize(height);
  WINDOW* canvas = doc.root;
  Remember(canvas, &s.canvas, &s.canvasSerial);
  s.editorProc = Window_IsValid(canvas) ? Window_GetProc(canvas) : nullptr;
  if (!runtime.init(canvas, width, height, ORVEX_RUNTIME_MEMORY)) return FailStart(*this);

  // The owner of the runtime's progress windows; the bridge engine for
  // discovery.
  runtime.modalOwner = doc.mainWindow;
  runtime.modalOwnerSerial = Window_IsValid(doc.mainWindow) ? Window_GetSerial(doc.mainWindow) : 0;
  if (!OrvexBridge_Start()) return FailStart(*this);

  // Skins and sizes from PROJECT elements.
  uint8_t forceSkin = 0;
  ReadValue("ForceProjectSkin", &forceSkin);
  runtime.applyProjectSkin = forceSkin ? 1 : 0;
  runtime.acceptProjectSize = 1;

  // The canvas frame's procedures.
  if (Window_IsValid(canvas)) {
    s.runtimePaint = Window_GetPaintProc(canvas);
    s.runtimeProc = Window_GetProc(canvas);
    Window_SetPaintProc(canvas, OrvexPlugin_rootPaintProc);
    canvas->messageProc = OrvexPlugin_rootMessageProc;
  }

  // The local address.
  s.localAddress = 0;
  NetSettings settings{};
  if (Net_GetInterfaceSettings(0, &settings)) s.localAddress = settings.address;

  // Hooks.
  OrvexPlugin_fillHostHooks(&runtime.hooks);
  runtime.hooks.onWindowLoaded = doc.xmlCommandHookSlot;
  OrvexPlugin_installDeviceHooks();
  // The mapping inspectors follow the records of the owner they show, and
  // the editor's type handlers reach the target lists, setters and pages.
  Mapping_chainHostHooks(&runtime.hooks);
  Mapping_fillEditorServices(&Editor_ObjectServices());
  // The script and resource views, dock pages, rename dialogs and resource
  // editor of the type handlers; the mapping inspectors' hooks.
  OrvexPlugin_installServices();
  PropertyKinds_Install();
  PropertyPanel_Services().statusColour = [](void*, const Parser_Code* code) {
    return uint32_t(Expression_statusColor(code));
  };
  PropertyPanel_Services().setExpressionText = [](void*, string* doText, string* undoText,
                                                  RuntimeExpression* variable, const char* text) {
    Mapping_setExpressionText(doText, undoText, variable, text);
  };

  // Stored settings.
  uint32_t clientIp = runtime.link.deviceAddress;
  int32_t clientPort = runtime.link.devicePort;
  ReadValue("ClientIp", &clientIp);
  ReadValue("ClientPort", &clientPort);
  runtime.link.deviceAddress = clientIp;
  runtime.link.devicePort = clientPort;
  {
    uint8_t bytes[AUTOMAP_PREFERENCE_SIZE] = {};
    if (Prefs_ReadBinary("Automap", bytes, AUTOMAP_PREFERENCE_SIZE)) {
      // Bytes of another size leave the defaults.
      (void)Automap_ReadPreference(s.automap, bytes, AUTOMAP_PREFERENCE_SIZE);
    }
  }
  uint8_t retina = importAsRetina;
  ReadValue("ImportAsRetina", &retina);
  importAsRetina = retina ? 1 : 0;
  int32_t zoom = zoomSelection;
  ReadValue("CanvasZoomSelection", &zoom);
  for (int32_t value : kOrvexZoomTable) {
    if (value == zoom) zoomSelection = zoom;
  }
  uint8_t antialias = 1;
  ReadValue("CanvasAntiAliasing", &antialias);
  Canvas_SetAntialias(antialias ? 1 : 0);

  // Skins.
  {
    char folder[4096];
    if (Os_GetResourceDirectory(folder, int32_t(sizeof folder)) > 0) {
      cstring<4200> skins;
      skins.printf("%s/Skins", folder);
      runtime.skins.addFolder(skins.c_str());
    }
    cstring<256> preferred;
    bool present = false;
    ReadText("PreferredSkin", &preferred, &present);
    if (!present || preferred.length == 0 || !runtime.skins.select(preferred.c_str())) runtime.skins.select("Pixel");
  }

  // Widget kinds and the palette.
  FileWidgetKinds(doc);

  // The "Behavior" panel beside "Properties".
  WINDOW* properties = PropertiesFrame(doc);
  WINDOW* panelParent = properties ? Window_GetParent(properties) : doc.dockRoot;
  WINDOW* behavior = panelParent ? Window_Create("FRAME", "Behavior", WindowLayout(), panelParent, 0, {}) : nullptr;
  if (!behavior) {
    if (!Error_Get() || Error_Get()->length == 0) Error_Set("Unable to create the Behavior panel.");
    return FailStart(*this);
  }
  Remember(behavior, &s.behaviorPanel, &s.behaviorPanelSerial);
  Frame_SetStyle(behavior, kPanelFrameStyle);
  // As the Properties panel: its body shows what lies below (see there).
  Window_SetTransparent(behavior, 1);
  if (properties) Dock_AddWindow(properties, behavior, 2, -1, 0);
  Window_SetProcs(behavior, OrvexPlugin_behaviorFrameProc, OrvexPlugin_behaviorFramePaint, 1);
  doc.addInspectorPanel(behavior);

  // The script inspector in its frame, sized as last saved.
  WINDOW* script = Window_Create("FRAME", "SCRIPT", WindowLayout(), panelParent, 0,
                                 [](WINDOW* frame) { OrvexPlugin_buildScriptFrame(frame); });
  Remember(script, &s.scriptFrame, &s.scriptFrameSerial);
  if (WINDOW* inspector = OrvexPlugin_Live(s.scriptInspector, s.scriptInspectorSerial)) {
    int32_t size = 0;
    if (Prefs_ReadBinary("CodeEditorFontSize", &size, 4)) {
      WINDOW* editor = FindCodeEditor(inspector);
      if (Window_IsValid(editor)) CodeEditor_SetFontSize(editor, size);
    }
  }

  // The mapping dock with the "MIDI" and "OSC" frames.
  WINDOW* mapping = Window_Create("DOCK", "MAPPING", WindowLayout(), doc.dockRoot, ORVEX_ID_MAPPING_DOCK, {});
  Remember(mapping, &s.mappingDock, &s.mappingDockSerial);
  if (mapping) {
    if (canvas) Dock_AddWindow(canvas, mapping, 4, 100, 1);
    Dock_SetFlags(mapping, 2);
    WINDOW* midi = Window_Create("FRAME", "MIDI", WindowLayout(), panelParent, 0, {});
    if (midi) {
      Remember(midi, &s.midiFrame, &s.midiFrameSerial);
      Window_SetProc(midi, Mapping_buildMidiInspector, 1);
      if (OrvexPlugin_Live(s.midiFrame, s.midiFrameSerial)) {
        Dock_AddWindow(mapping, midi, 2, -1, 0);
        DockNode_SetGroup(midi, int32_t(ORVEX_DOCK_GROUP_EXPR));
      }
    }
    WINDOW* osc = Window_Create("FRAME", "OSC", WindowLayout(), panelParent, 0, {});
    if (osc) {
      Remember(osc, &s.oscFrame, &s.oscFrameSerial);
      Window_SetProc(osc, Mapping_buildOscInspector, 1);
      if (OrvexPlugin_Live(s.oscFrame, s.oscFrameSerial)) {
        Dock_AddWindow(mapping, osc, 2, -1, 0);
        DockNode_SetGroup(osc, int32_t(ORVEX_DOCK_GROUP_EXPR));
      }
    }
    if (WINDOW* shown = OrvexPlugin_Live(s.midiFrame, s.midiFrameSerial)) Dock_ShowWindow(shown);
  }

  // Tree, toolbar, palette, frame hook.
  OrvexPlugin_buildProjectTree();
  OrvexPlugin_buildToolbar();
  Editor_buildCreationPalette();
  Window_SetFrameHook(OrvexPlugin_onFrame, this);

  // The dock layouts as saved, else the default one.
  dstring layout(8192);
  bool layoutPresent = false;
  ReadText("DockLayoutV2", &layout, &layoutPresent);
  if (Window_IsValid(doc.dockRoot)) {
    // A damaged stored layout leaves the docks as they were built.
    (void)Dock_LoadLayout(doc.dockRoot, layoutPresent ? layout.c_str() : kDefaultDockLayout);
    if (canvas) Dock_ActivateWindow(doc.dockRoot, canvas);
  }
  LoadLayout(OrvexPlugin_Live(s.mappingDock, s.mappingDockSerial), "MappingLayout");
  LoadLayout(FindById(doc.dockRoot, ORVEX_ID_CREATION_DOCK), "CreationLayout");
  LoadLayout(FindById(doc.dockRoot, ORVEX_ID_OBJECT_DOCK), "ObjectLayout");
  if (WINDOW* props = PropertiesFrame(doc)) Dock_ShowWindow(props);

  // Errors.
  OrvexPlugin_buildErrorsFrame();

  // A first start writes the default layout back.
  if (!layoutPresent && Window_IsValid(doc.dockRoot)) {
    dstring saved(8192);
    if (Dock_SaveLayout(doc.dockRoot, &saved)) (void)Prefs_WriteString("DockLayoutV2", &saved);
  }

  // Started: the toolbar has shown no state yet (the next frame shows the
  // connection and the synchronisation), and the canvas takes its zoom.
  s.shownConnection = -1;
  s.shownSynchro = -1;
  s.started = 1;
  applyZoom();
  return 1;
}

// ---------------------------------------------------------------------------
// Shutdown.

void OrvexPlugin::shutdown() {
  EditorDocument& doc = Editor_Document();
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (!s.started) return;
  s.started = 0;

  // User resolutions (released as they are written).
  {
    dstring text(4096);
    OrvexPlugin_WriteUserResolutions(&text);
    (void)Prefs_WriteString("UserResolutions", &text);  // best effort, as every value below
  }

  // Settings.
  WriteValue("OrvexWidth", runtime.deviceWidth);
  WriteValue("OrvexHeight", runtime.deviceHeight);
  WriteValue("CanvasZoomSelection", zoomSelection);
  if (WINDOW* inspector = OrvexPlugin_Live(s.scriptInspector, s.scriptInspectorSerial)) {
    WINDOW* editor = FindCodeEditor(inspector);
    if (Window_IsValid(editor)) WriteValue("CodeEditorFontSize", int32_t(CodeEditor_GetFontSize(editor)));
  }
  WriteValue("ForceProjectSkin", uint8_t(runtime.applyProjectSkin ? 1 : 0));
  WriteValue("ClientIp", runtime.link.deviceAddress);
  WriteValue("ClientPort", int32_t(runtime.link.devicePort));
  {
    uint8_t bytes[AUTOMAP_PREFERENCE_SIZE] = {};
    Automap_WritePreference(s.automap, bytes);
    (void)Prefs_WriteBinary("Automap", bytes, AUTOMAP_PREFERENCE_SIZE);
  }
  WriteValue("ImportAsRetina", uint8_t(importAsRetina ? 1 : 0));
  WriteValue("CanvasAntiAliasing", uint8_t(Canvas_GetAntialias() ? 1 : 0));
  {
    cstring<256> skin;
    runtime.skins.currentName(&skin);
    (void)Prefs_WriteString("PreferredSkin", &skin);
  }
  WriteValue("Version", int32_t(ORVEX_PLUGIN_VERSION));

  // Layouts.
  SaveLayout(doc.dockRoot, "DockLayoutV2");
  SaveLayout(OrvexPlugin_Live(s.mappingDock, s.mappingDockSerial), "MappingLayout");
  SaveLayout(FindById(doc.dockRoot, ORVEX_ID_CREATION_DOCK), "CreationLayout");
  SaveLayout(FindById(doc.dockRoot, ORVEX_ID_OBJECT_DOCK), "ObjectLayout");

  StopStarted(*this);
}

void OrvexPlugin::reset() { OrvexPlugin_Runtime().schemaVersion = 0; }

void OrvexPlugin::addSettingsPages(WINDOW* dock) {
  // Each page becomes a tab of the Settings window's dock, after the pages
  // already there.
  struct Page {
    const char* title;
    uint32_t id;
    WindowMessageProc proc;
  };
  const Page pages[] = {{"Orvex", ORVEX_ID_SETTINGS_PAGE, OrvexPlugin_settingsProc},
                        {"OSC", ORVEX_ID_OSC_SETTINGS_PAGE, OrvexPlugin_oscSettingsProc}};
  for (const Page& p : pages) {
    if (!Window_IsValid(dock)) return;
    const uint64_t dockSerial = Window_GetSerial(dock);
    WINDOW* page = Window_Create("FRAME", p.title, WindowLayout(), dock, p.id, {});
    if (!page) continue;
    const uint64_t serial = Window_GetSerial(page);
    Window_SetProc(page, p.proc, 1);
    if (Window_IsAlive(dock, dockSerial) && Window_IsAlive(page, serial)) Dock_AddWindow(dock, page, DOCK_ZONE_TAB, -1, 0);
  }
}

// ---------------------------------------------------------------------------
// The canvas frame's procedures.

intptr_t OrvexPlugin_rootMessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  OrvexPluginState& s = OrvexPlugin_State();
  if ((message == MSG_VWHEELUP || message == MSG_VWHEELDOWN) && Key_IsDown(KEY_CONTROL)) {
    OrvexPlugin_Instance().zoomStep(message == MSG_VWHEELUP ? 1 : -1, int32_t(b), int32_t(c));
    return 1;
  }
  const uint64_t serial = Window_GetSerial(window);
  intptr_t result = s.runtimeProc ? s.runtimeProc(window, message, a, b, c) : 0;
  if (!Window_IsAlive(window, serial)) return result;
  if (message == MSG_SIZE) OrvexPlugin_Instance().applyZoom();
  if (result != 0) return result;
  return s.editorProc && Window_IsAlive(window, serial) ? s.editorProc(window, message, a, b, c) : 0;
}

void OrvexPlugin_rootPaintProc(WINDOW* window, int32_t width, int32_t height) {
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (s.runtimePaint) s.runtimePaint(window, width, height);
  RenderDriver* driver = Render_Driver();
  Rect client;
  Window_GetClientRect(window, &client);
  const float zoom = OrvexPlugin_Instance().effectiveZoom();
  const bool hasPages = window && window->first != nullptr;
  if (driver && !hasPages && zoom != 1.0f) {
    if (driver->fillRect) driver->fillRect(0, 0, width, height, 0);
    Resource* logo = Resources_Get("orvexlogo/logo");
    Bitmap* bitmap = logo ? Control_ImageBitmap(logo) : nullptr;
    if (bitmap && Control_BitmapHeight(bitmap) * 2 >= runtime.deviceHeight) {
      Resources_Release(logo);
      logo = Resources_Get("orvexlogo/logo_small");
      bitmap = logo ? Control_ImageBitmap(logo) : nullptr;
    }
    if (bitmap && driver->drawBitmapStretched) {
      const double w = std::ceil(double(Control_BitmapWidth(bitmap)) * double(zoom));
      const double h = std::ceil(double(Control_BitmapHeight(bitmap)) * double(zoom));
      const int32_t iw = w > 1e6 ? 1000000 : int32_t(w);
      const int32_t ih = h > 1e6 ? 1000000 : int32_t(h);
      driver->drawBitmapStretched(client.x + (client.width - iw) / 2, client.y + (client.height - ih) / 2, bitmap,
                                  iw, ih, 0xFFFFFFFF, 0);
    }
    if (logo) Resources_Release(logo);
  }
  if (driver && driver->fillRect) {
    const int32_t x = client.x, y = client.y, w = client.width, h = client.height;
    driver->fillRect(x - 2, y - 2, w + 4, 2, kBorderColour);
    driver->fillRect(x - 2, y, 2, h, kBorderColour);
    driver->fillRect(x + w, y, 2, h, kBorderColour);
    driver->fillRect(x - 2, y + h, w + 4, 2, kBorderColour);
  }
  ScrollBar_Paint(window, width, height);
}

// ---------------------------------------------------------------------------
// The "Behavior" panel.

intptr_t OrvexPlugin_behaviorFrameProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t handled = ScrollBar_Message(window, message, a, b, c)) return handled;
  if (message == MSG_INIT) {
    window->flags |= kBehaviorFrameFlag;
    Rect client;
    Window_GetClientRect(window, &client);
    Window_SetClientLayout(window, client.x, client.y, Window_GetScrollBarSize(window), 0, 0x33);
    Window_SetContentSize(window, 0, 0);
    return 1;
  }
  return Window_CallClassProc(window, message, a, b, c);
}

void OrvexPlugin_behaviorFramePaint(WINDOW* window, int32_t width, int32_t height) {
  Window_CallClassPaint(window, width, height);
  ScrollBar_Paint(window, width, height);
}

// ---------------------------------------------------------------------------
// The "SCRIPT" frame.

void OrvexPlugin_buildScriptFrame(WINDOW* frame) {
  OrvexPluginState& s = OrvexPlugin_State();
  EditorDocument& doc = Editor_Document();
  Frame_SetStyle(frame, kPanelFrameStyle);
  if (WINDOW* canvas = OrvexPlugin_Canvas()) Dock_AddWindow(canvas, frame, 7, -1, 1);
  (void)doc;
  DockNode_SetGroup(frame, int32_t(ORVEX_DOCK_GROUP_EXPR));
  WINDOW* inspector = OrvexPlugin_createScriptInspector(frame);
  Remember(inspector, &s.scriptInspector, &s.scriptInspectorSerial);
}
