// The controller plug-in's start-up and shutdown: what init starts, in
// order, and what shutdown writes back and stops.
#include "darurivoze/orvexplugin/plugin_startup.h"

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
#include "darurivoze/orvexplugin/device_resolutions.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_midi.h"
#include "darurivoze/orvexplugin/mapping_osc.h"
#include "darurivoze/orvexplugin/mapping_services.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_bridge.h"
#include "darurivoze/orvexplugin/plugin_commands.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_hooks.h"
#include "darurivoze/orvexplugin/plugin_services.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/script_inspector.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/host/files.h"
#include "platform/host/net.h"
#include "platform/host/prefs.h"
#include "runtime/runtime.h"
#include "widgets/canvas.h"

namespace {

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

constexpr uint32_t kPanelFrameStyle = 0x200;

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

// ---------------------------------------------------------------------------
// Stopping what started.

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
  OrvexPlugin_ReleaseImages();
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

// ---------------------------------------------------------------------------
// The "SCRIPT" frame.

}  // namespace

void OrvexPlugin_buildScriptFrame(WINDOW* frame) {
  OrvexPluginState& s = OrvexPlugin_State();
  Frame_SetStyle(frame, kPanelFrameStyle);
  if (WINDOW* canvas = OrvexPlugin_Canvas()) Dock_AddWindow(canvas, frame, 7, -1, 1);
  DockNode_SetGroup(frame, int32_t(ORVEX_DOCK_GROUP_EXPR));
  WINDOW* inspector = OrvexPlugin_createScriptInspector(frame);
  Remember(inspector, &s.scriptInspector, &s.scriptInspectorSerial);
}

namespace {

// ---------------------------------------------------------------------------
// The steps of start-up, in the order init takes them. A step that can fail
// answers 0 with the last-error text; init then stops what was started.

// The key recorder's control class, the syntax colours, the fonts and the
// images.
int32_t RegisterLooks(OrvexPlugin& plugin) {
  if (!KeyRec_RegisterClass()) return 0;
  for (int32_t i = 0; i < ORVEX_SYNTAX_COLOURS; ++i) plugin.syntaxColours[i] = kSyntaxColours[i];
  RegisterFonts();
  return OrvexPlugin_LoadImages();
}

// The device resolutions: the built-in ones, then those the user added.
void LoadResolutions(OrvexPlugin& plugin) {
  DeviceResolutions_LinkFactory(&plugin.builtinResolutions);
  dstring text(4096);
  bool present = false;
  ReadText("UserResolutions", &text, &present);
  if (present && text.length > 0) OrvexPlugin_ReadUserResolutions(text.c_str());
}

// The runtime in its editor mode on the canvas frame, at the stored device
// size.
int32_t StartRuntime(WINDOW* canvas) {
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.mode = RUNTIME_MODE_EDITOR;
  int32_t width = ORVEX_DEFAULT_DEVICE_WIDTH;
  int32_t height = ORVEX_DEFAULT_DEVICE_HEIGHT;
  ReadValue("OrvexWidth", &width);
  ReadValue("OrvexHeight", &height);
  // A stored size outside the bounds never sizes the canvas.
  width = OrvexPlugin_ClampDeviceSize(width);
  height = OrvexPlugin_ClampDeviceSize(height);
  Remember(canvas, &s.canvas, &s.canvasSerial);
  s.editorProc = Window_IsValid(canvas) ? Window_GetProc(canvas) : nullptr;
  return runtime.init(canvas, width, height, ORVEX_RUNTIME_MEMORY);
}

// The owner of the runtime's progress windows; the bridge engine for
// discovery.
int32_t StartBridge() {
  EditorDocument& doc = Editor_Document();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.modalOwner = doc.mainWindow;
  runtime.modalOwnerSerial = Window_IsValid(doc.mainWindow) ? Window_GetSerial(doc.mainWindow) : 0;
  return OrvexBridge_Start();
}

// Skins and sizes from PROJECT elements.
void ReadProjectSkinChoice() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  uint8_t forceSkin = 0;
  ReadValue("ForceProjectSkin", &forceSkin);
  runtime.applyProjectSkin = forceSkin ? 1 : 0;
  runtime.acceptProjectSize = 1;
}

// The canvas frame's procedures: the plug-in's, over the runtime's.
void InstallCanvasProcs(WINDOW* canvas) {
  OrvexPluginState& s = OrvexPlugin_State();
  if (!Window_IsValid(canvas)) return;
  s.runtimePaint = Window_GetPaintProc(canvas);
  s.runtimeProc = Window_GetProc(canvas);
  Window_SetPaintProc(canvas, OrvexPlugin_rootPaintProc);
  canvas->messageProc = OrvexPlugin_rootMessageProc;
}

// The computer's first local address.
void FindLocalAddress() {
  OrvexPluginState& s = OrvexPlugin_State();
  s.localAddress = 0;
  NetSettings settings{};
  if (Net_GetInterfaceSettings(0, &settings)) s.localAddress = settings.address;
}

// The runtime's host hooks, and the services of the editor's type handlers
// and property panels.
void InstallHooks() {
  EditorDocument& doc = Editor_Document();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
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
}

// The stored settings: the device's address, automatic mapping, image
// import, canvas zoom and anti-aliasing.
void ReadStoredSettings(OrvexPlugin& plugin) {
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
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
  uint8_t retina = plugin.importAsRetina;
  ReadValue("ImportAsRetina", &retina);
  plugin.importAsRetina = retina ? 1 : 0;
  int32_t zoom = plugin.zoomSelection;
  ReadValue("CanvasZoomSelection", &zoom);
  for (int32_t value : kOrvexZoomTable) {
    if (value == zoom) plugin.zoomSelection = zoom;
  }
  uint8_t antialias = 1;
  ReadValue("CanvasAntiAliasing", &antialias);
  Canvas_SetAntialias(antialias ? 1 : 0);
}

// The skins in the resource folder, and the one the user preferred (else
// "Pixel").
void SelectSkin() {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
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

// The "Behavior" panel beside "Properties". Answers the parent the panels
// are made under (the Properties frame's, before the new panel joins it).
int32_t BuildBehaviorPanel(WINDOW** panelParent) {
  EditorDocument& doc = Editor_Document();
  OrvexPluginState& s = OrvexPlugin_State();
  WINDOW* properties = PropertiesFrame(doc);
  *panelParent = properties ? Window_GetParent(properties) : doc.dockRoot;
  WINDOW* behavior =
      *panelParent ? Window_Create("FRAME", "Behavior", WindowLayout(), *panelParent, 0, {}) : nullptr;
  if (!behavior) {
    if (!Error_Get() || Error_Get()->length == 0) Error_Set("Unable to create the Behavior panel.");
    return 0;
  }
  Remember(behavior, &s.behaviorPanel, &s.behaviorPanelSerial);
  Frame_SetStyle(behavior, kPanelFrameStyle);
  // As the Properties panel: its body shows what lies below (see there).
  Window_SetTransparent(behavior, 1);
  if (properties) Dock_AddWindow(properties, behavior, 2, -1, 0);
  Window_SetProcs(behavior, OrvexPlugin_behaviorFrameProc, OrvexPlugin_behaviorFramePaint, 1);
  doc.addInspectorPanel(behavior);
  return 1;
}

// The script inspector in its frame, sized as last saved.
void BuildScriptPanel(WINDOW* panelParent) {
  OrvexPluginState& s = OrvexPlugin_State();
  WINDOW* script = Window_Create("FRAME", "SCRIPT", WindowLayout(), panelParent, 0, OrvexPlugin_buildScriptFrame);
  Remember(script, &s.scriptFrame, &s.scriptFrameSerial);
  if (WINDOW* inspector = OrvexPlugin_Live(s.scriptInspector, s.scriptInspectorSerial)) {
    int32_t size = 0;
    if (Prefs_ReadBinary("CodeEditorFontSize", &size, 4)) {
      WINDOW* editor = FindCodeEditor(inspector);
      if (Window_IsValid(editor)) CodeEditor_SetFontSize(editor, size);
    }
  }
}

// The mapping dock with the "MIDI" and "OSC" frames.
void BuildMappingDock(WINDOW* canvas, WINDOW* panelParent) {
  EditorDocument& doc = Editor_Document();
  OrvexPluginState& s = OrvexPlugin_State();
  WINDOW* mapping = Window_Create("DOCK", "MAPPING", WindowLayout(), doc.dockRoot, ORVEX_ID_MAPPING_DOCK, {});
  Remember(mapping, &s.mappingDock, &s.mappingDockSerial);
  if (!mapping) return;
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

// The project tree, the toolbar, the creation palette and the frame hook.
void BuildTreeAndToolbar(OrvexPlugin& plugin) {
  OrvexPlugin_buildProjectTree();
  OrvexPlugin_buildToolbar();
  Editor_buildCreationPalette();
  Window_SetFrameHook(OrvexPlugin_onFrame, &plugin);
}

// The dock layouts as saved, else the default one. True when a main layout
// was stored.
bool LoadDockLayouts(WINDOW* canvas) {
  EditorDocument& doc = Editor_Document();
  OrvexPluginState& s = OrvexPlugin_State();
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
  return layoutPresent;
}

// A first start writes the default layout back.
void SaveFirstLayout() {
  EditorDocument& doc = Editor_Document();
  if (!Window_IsValid(doc.dockRoot)) return;
  dstring saved(8192);
  if (Dock_SaveLayout(doc.dockRoot, &saved)) (void)Prefs_WriteString("DockLayoutV2", &saved);
}

// Started: the toolbar has shown no state yet (the next frame shows the
// connection and the synchronisation), and the canvas takes its zoom.
void MarkStarted(OrvexPlugin& plugin) {
  OrvexPluginState& s = OrvexPlugin_State();
  s.shownConnection = -1;
  s.shownSynchro = -1;
  s.started = 1;
  plugin.applyZoom();
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up.

int32_t OrvexPlugin::init() {
  if (!RegisterLooks(*this)) return FailStart(*this);
  LoadResolutions(*this);
  WINDOW* canvas = Editor_Document().root;
  if (!StartRuntime(canvas)) return FailStart(*this);
  if (!StartBridge()) return FailStart(*this);
  ReadProjectSkinChoice();
  InstallCanvasProcs(canvas);
  FindLocalAddress();
  InstallHooks();
  ReadStoredSettings(*this);
  SelectSkin();
  FileWidgetKinds(Editor_Document());
  WINDOW* panelParent = nullptr;
  if (!BuildBehaviorPanel(&panelParent)) return FailStart(*this);
  BuildScriptPanel(panelParent);
  BuildMappingDock(canvas, panelParent);
  BuildTreeAndToolbar(*this);
  const bool layoutStored = LoadDockLayouts(canvas);
  OrvexPlugin_buildErrorsFrame();
  if (!layoutStored) SaveFirstLayout();
  MarkStarted(*this);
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

