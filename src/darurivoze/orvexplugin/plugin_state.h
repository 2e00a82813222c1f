// The state the controller plug-in's files share: the device resolution
// records, the plug-in's constants and window identifiers, the single
// values kept while the editor runs (OrvexPluginState), the editor's
// runtime, the plug-in's images and the accessors over them. It holds no
// plug-in class: a file that needs the plug-in itself (OrvexPlugin, its
// fields and members) includes orvex_plugin.h.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"
#include "window/window.h"

class ControllerRuntime;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;
class ResourceEntry;
class Resource;
class OBJECT;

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
// The toolbar's device size and zoom combos.
constexpr uint32_t ORVEX_COMBO_SIZE = FourCC("size");
constexpr uint32_t ORVEX_COMBO_ZOOM = FourCC("zoom");

// Token types of the syntax colour table.
constexpr int32_t ORVEX_COLOUR_DEFAULT = 0;
constexpr int32_t ORVEX_COLOUR_KEYWORD = 1;
constexpr int32_t ORVEX_COLOUR_NUMBER = 2;
constexpr int32_t ORVEX_COLOUR_STRING = 3;
constexpr int32_t ORVEX_COLOUR_IDENTIFIER = 4;
constexpr int32_t ORVEX_COLOUR_COMMENT = 5;
constexpr int32_t ORVEX_COLOUR_ERROR = 6;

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
  // The page shown when the change under way (an action, an Undo, a Redo)
  // began, and the history's state then: a change that is refused or taken
  // back (the history's state unchanged at its end) shows that page again,
  // whatever page the going of the pages it made showed.
  int32_t changeDepth = 0;
  WINDOW* changeShown = nullptr;
  uint64_t changeShownSerial = 0;
  uint64_t changeHistoryState = 0;
};
OrvexPluginState& OrvexPlugin_State();

// The canvas frame while it lives, else null.
WINDOW* OrvexPlugin_Canvas();
// A state window while it lives, else null.
WINDOW* OrvexPlugin_Live(WINDOW* window, uint64_t serial);

// The runtime the plug-in drives.
ControllerRuntime& OrvexPlugin_Runtime();
// The editor's runtime while it runs (initialised), else null.
ControllerRuntime* OrvexPlugin_RunningRuntime();

// The image registered under "orvexplugin/<name>" when acquired, else null.
Resource* OrvexPlugin_ImageByName(const char* name);

// The plug-in's images, registered under "orvexplugin/<name>": acquired in
// order at start-up and released at shutdown. The first that cannot be
// acquired ends the registration: 0 with the last-error text naming it.
[[nodiscard]] int32_t OrvexPlugin_LoadImages();
void OrvexPlugin_ReleaseImages();

// Device sizes bounded for layout (32..16384).
int32_t OrvexPlugin_ClampDeviceSize(int32_t size);
