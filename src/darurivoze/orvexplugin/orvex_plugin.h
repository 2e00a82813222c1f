// The controller plug-in: the one EditorPlugin of the editor. It turns the
// general editor host into the controller editor: it reads its preferences,
// runs the embedded controller runtime in its editor mode on the canvas
// frame, starts the bridge engine for device discovery, registers its
// images and fonts, builds its docks and toolbar, and keeps one device
// connected, to which every accepted change of the project is uploaded.
//
// The plug-in's parts live in their own files:
//   orvex_plugin.cpp       start-up, shutdown, reset, settings pages, the
//                          canvas frame's procedures, the Behavior panel
//   plugin_device.cpp      the device connection, uploads, synchronisation
//   plugin_commands.cpp    commands, keys, toolbar, item selection
//   plugin_tree.cpp,
//   plugin_hooks.cpp       project tree, errors list, the runtime's hooks
//   plugin_zoom.cpp        canvas zoom
//   plugin_services.cpp    the services and hooks given to the editor's
//                          type handlers and the mapping inspectors
// and the inspectors, dialogs, resources and resolutions in theirs.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/editor_plugin.h"
#include "graphics/colour.h"
#include "platform/lists.h"
#include "platform/strings.h"
#include "window/window.h"

class ControllerRuntime;
class OBJECT;
class DaemonGUI;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;
class ResourceEntry;
class Resource;
struct TREEITEM;
struct RuntimeHostHooks;

// ---------------------------------------------------------------------------
// Device resolutions: a named device screen size. The plug-in owns the two
// lists (factory and user); the factory table, the preference reader and
// the manager window live with the resolution code.

constexpr int32_t DEVICE_RESOLUTION_NAME_MAX = 127;

class DeviceResolutionList;
class DeviceResolution : public element<DeviceResolutionList, DeviceResolution> {
 public:
  // The name is cut to 127 characters.
  DeviceResolution(const char* name, int32_t width, int32_t height);
  cstring<DEVICE_RESOLUTION_NAME_MAX + 1> name;
  int32_t width = 0;
  int32_t height = 0;
  // Set for records allocated from the heap (user entries), which the list
  // owner frees; the factory entries are static.
  bool heap = false;
};
class DeviceResolutionList : public list<DeviceResolutionList, DeviceResolution> {};

// ---------------------------------------------------------------------------
// Plug-in constants.

constexpr int32_t ORVEX_PLUGIN_VERSION = 5800;
constexpr int32_t ORVEX_DEFAULT_DEVICE_WIDTH = 667;
constexpr int32_t ORVEX_DEFAULT_DEVICE_HEIGHT = 331;
// Device sizes that may size the canvas (and its cached bitmap); a size
// outside is replaced by the nearest bound before it is used for layout.
constexpr int32_t ORVEX_DEVICE_SIZE_MIN = 32;
constexpr int32_t ORVEX_DEVICE_SIZE_MAX = 16384;
constexpr uint64_t ORVEX_RUNTIME_MEMORY = 0x8000000;  // 128 MiB
constexpr int32_t ORVEX_SYNTAX_COLOURS = 7;
constexpr int32_t ORVEX_PLUGIN_IMAGE_COUNT = 100;
constexpr int32_t ORVEX_CONNECT_PORT = 8002;
// Zoom table (Fit, then the percentages).
constexpr int32_t ORVEX_ZOOM_COUNT = 8;
extern const int32_t kOrvexZoomTable[ORVEX_ZOOM_COUNT];  // -1, 25, 50, 75, 100, 125, 150, 200
// Palette categories.
constexpr int32_t ORVEX_PALETTE_CATEGORIES = 6;
extern const char* const kOrvexPaletteCategories[ORVEX_PALETTE_CATEGORIES];

// Identifiers of the plug-in's windows.
constexpr uint32_t ORVEX_ID_SETTINGS_PAGE = FourCC("orvx");
constexpr uint32_t ORVEX_ID_OSC_SETTINGS_PAGE = FourCC("osc ");
constexpr uint32_t ORVEX_ID_MAPPING_DOCK = FourCC("d_ma");
constexpr uint32_t ORVEX_ID_CREATION_DOCK = FourCC("d_cr");
constexpr uint32_t ORVEX_ID_OBJECT_DOCK = FourCC("d_ob");
constexpr uint32_t ORVEX_DOCK_GROUP_EXPR = FourCC("expr");
constexpr uint32_t ORVEX_ID_CONNECT = FourCC("conn");
constexpr uint32_t ORVEX_ID_SYNC = FourCC("sync");
constexpr uint32_t ORVEX_ID_DOWNLOAD = FourCC("down");
constexpr uint32_t ORVEX_ID_MANUAL_IP = FourCC("apim");
constexpr uint32_t ORVEX_ID_PEER_TREE = 100;
constexpr uint32_t ORVEX_ID_ADDRESS_FIELD = 10;

// Token types of the syntax colour table.
constexpr int32_t ORVEX_COLOUR_DEFAULT = 0;
constexpr int32_t ORVEX_COLOUR_KEYWORD = 1;
constexpr int32_t ORVEX_COLOUR_NUMBER = 2;
constexpr int32_t ORVEX_COLOUR_STRING = 3;
constexpr int32_t ORVEX_COLOUR_IDENTIFIER = 4;
constexpr int32_t ORVEX_COLOUR_COMMENT = 5;
constexpr int32_t ORVEX_COLOUR_ERROR = 6;

// ---------------------------------------------------------------------------
// The plug-in.

class OrvexPlugin : public EditorPlugin {
 public:
  OrvexPlugin();
  ~OrvexPlugin() override;

  // Start-up and shutdown (orvex_plugin.cpp).
  int32_t init() override;
  void shutdown() override;
  void reset() override;
  void addSettingsPages(WINDOW* dock) override;

  // The device side (plugin_device.cpp).
  void beforeLoad() override;
  void afterLoad() override;
  int32_t documentChanged(const string* text) override;
  void afterSave() override;

  // Dispatch (plugin_commands.cpp).
  int32_t command(uint32_t code) override;
  int32_t keyDown(int32_t key, int32_t repeat) override;
  int32_t itemSelected(uint32_t controlId, void* item) override;
  intptr_t changeBegin(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;

  // The colour of a script token type (the default entry for an unknown
  // type).
  ColourWord syntaxColour(int32_t tokenType) const;

  // Errors list (plugin_tree.cpp).
  void setErrorEntry(void* element, void* type, int32_t failing, const char* text, const char* icon);
  void updateErrorTabs();

  // Zoom (plugin_zoom.cpp).
  float effectiveZoom();
  void applyZoom();
  void zoomTo(int32_t value, int32_t x, int32_t y);
  // One step in (direction > 0) or out (< 0), keeping the canvas point
  // under (x, y) in place (negative: the frame's centre).
  void zoomStep(int32_t direction, int32_t x, int32_t y);
  void selectCurrentResolution();

  // Fields.
  DeviceResolutionList builtinResolutions;
  DeviceResolutionList userResolutions;
  uint8_t importAsRetina = 0;
  ColourWord syntaxColours[ORVEX_SYNTAX_COLOURS] = {};
  int32_t zoomSelection = 100;
  WINDOW* errorsFrame = nullptr;
  WINDOW* errorsTree = nullptr;
  int32_t errorCount = 0;
};

// The one instance (static storage).
OrvexPlugin& OrvexPlugin_Instance();
// Links the instance into the editor's plug-in list (program start-up).
void OrvexPlugin_Register();
// Gives the runtime the process's local MIDI and keyboard-mouse ports
// (program start-up, before the plug-in starts the runtime).
void OrvexPlugin_InstallPortDriver();

// ---------------------------------------------------------------------------
// Plug-in state kept as single values. Windows are followed with their
// serial: a reference is used only while Window_IsAlive says so.

// A record the mapping inspectors show, beside its owner followed by the
// owner's window serial: a record that went (or an owner that died) is
// never read.
struct MappingShownSlot {
  const void* record = nullptr;
  OBJECT* owner = nullptr;
  uint64_t serial = 0;
};

struct OrvexPluginState {
  // The canvas frame and its procedures before (the editor's) and after
  // the runtime was started (the runtime's), and its paint procedure.
  WINDOW* canvas = nullptr;
  uint64_t canvasSerial = 0;
  WindowMessageProc editorProc = nullptr;
  WindowMessageProc runtimeProc = nullptr;
  WindowPaintProc runtimePaint = nullptr;
  // Docks and panels made at start-up.
  WINDOW* midiFrame = nullptr;
  uint64_t midiFrameSerial = 0;
  WINDOW* oscFrame = nullptr;
  uint64_t oscFrameSerial = 0;
  WINDOW* scriptFrame = nullptr;
  uint64_t scriptFrameSerial = 0;
  WINDOW* scriptInspector = nullptr;  // the MultilineScriptInspectorWindow, or null
  uint64_t scriptInspectorSerial = 0;
  WINDOW* behaviorPanel = nullptr;
  uint64_t behaviorPanelSerial = 0;
  WINDOW* mappingDock = nullptr;
  uint64_t mappingDockSerial = 0;
  // The computer's first local address (0 when there is none).
  uint32_t localAddress = 0;
  // What the toolbar last showed (-1: never).
  int32_t shownConnection = -1;
  int32_t shownSynchro = -1;
  // The connection dialog's size, kept while the editor runs.
  int32_t dialogWidth = 340;
  int32_t dialogHeight = 300;
  // The MIDI map window's size, kept while the editor runs.
  int32_t midiMapWidth = 540;
  int32_t midiMapHeight = 400;
  // Automatic mapping: enable flag, MIDI target, message kind ("Automap").
  int32_t automap[3] = {0, -3, 0xB0};
  // The current mapping record / inspected item: at most one slot is set.
  RuntimeExpression* inspectedVariable = nullptr;
  CUSTOMMIDI* inspectedMidiOutput = nullptr;
  SCRIPT* inspectedScript = nullptr;
  ResourceEntry* inspectedResource = nullptr;
  // The shown variable and MIDI output with their owners.
  MappingShownSlot shownVariable;
  MappingShownSlot shownMidiOutput;
  // Set while the mapping follows a switch of interface (the selection it
  // makes switches again).
  bool switchingInterface = false;
  // The elements the rename dialogs work on.
  RuntimeExpression* renamedVariable = nullptr;
  SCRIPT* renamedScript = nullptr;
  // The Add Tab dialog's target container.
  WINDOW* addTabTarget = nullptr;
  uint64_t addTabTargetSerial = 0;
  // Set while init has run (cleared by shutdown).
  int32_t started = 0;
};
OrvexPluginState& OrvexPlugin_State();

// The canvas frame while it lives, else null.
WINDOW* OrvexPlugin_Canvas();
// A state window while it lives, else null.
WINDOW* OrvexPlugin_Live(WINDOW* window, uint64_t serial);

// The runtime and the bridge engine the plug-in drives.
ControllerRuntime& OrvexPlugin_Runtime();
// The editor's runtime while it runs (initialised), else null.
ControllerRuntime* OrvexPlugin_RunningRuntime();
DaemonGUI& OrvexPlugin_Bridge();

// The image registered under "orvexplugin/<name>" when acquired, else null.
Resource* OrvexPlugin_ImageByName(const char* name);

// Device sizes bounded for layout (32..16384).
int32_t OrvexPlugin_ClampDeviceSize(int32_t size);

// ---------------------------------------------------------------------------
// Procedures of this file.

// The token callback of a script compile (Parser_TokenCallback form; user is
// the code editor window): colours the editor's text from the token's
// position in the plug-in's colour for its type.
void OrvexPlugin_tokenColourCallback(int32_t position, int32_t tokenType, void* codeEditor);
intptr_t OrvexPlugin_rootMessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void OrvexPlugin_rootPaintProc(WINDOW* window, int32_t width, int32_t height);
intptr_t OrvexPlugin_behaviorFrameProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void OrvexPlugin_behaviorFramePaint(WINDOW* window, int32_t width, int32_t height);
// The configurator of the "SCRIPT" frame: creates the script inspector in
// it (the state's scriptInspector stays null when that fails).
void OrvexPlugin_buildScriptFrame(WINDOW* frame);

// ---------------------------------------------------------------------------
// Built by the other plug-in files, called by start-up.

// plugin_commands.cpp
void OrvexPlugin_buildToolbar();
// plugin_tree.cpp / plugin_hooks.cpp
void OrvexPlugin_buildProjectTree();
void OrvexPlugin_buildErrorsFrame();
// Fills the runtime's host hook table (the editor's XML command hook is
// set by start-up).
void OrvexPlugin_fillHostHooks(RuntimeHostHooks* hooks);
// Forgets the project root record's object and tree item (shutdown).
void OrvexPlugin_clearProjectRoot();
