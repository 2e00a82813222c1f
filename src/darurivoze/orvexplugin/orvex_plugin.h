// The controller plug-in: the one EditorPlugin of the editor. It turns the
// general editor host into the controller editor: it reads its preferences,
// runs the embedded controller runtime in its editor mode on the canvas
// frame, starts the bridge engine for device discovery, registers its
// images and fonts, builds its docks and toolbar, and keeps one device
// connected, to which every accepted change of the project is uploaded.
//
// The plug-in's parts live in their own files:
//   orvex_plugin.cpp       the instance, reset, the colour table, the canvas
//                          frame's procedures, the Behavior panel
//   plugin_startup.cpp     start-up and shutdown, the "SCRIPT" frame
//   plugin_state.h         the state the plug-in's files share
//   plugin_settings.cpp    the settings pages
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
#include "darurivoze/orvexplugin/plugin_state.h"
#include "graphics/colour.h"
#include "window/window.h"

struct Parser_Code;

// ---------------------------------------------------------------------------
// The plug-in.

class OrvexPlugin : public EditorPlugin {
 public:
  OrvexPlugin();
  ~OrvexPlugin() override;

  // Start-up and shutdown (plugin_startup.cpp).
  int32_t init() override;
  void shutdown() override;
  void reset() override;
  // The settings pages (plugin_settings.cpp).
  void addSettingsPages(WINDOW* dock) override;

  // The device side (plugin_device.cpp).
  void beforeLoad() override;
  void afterLoad() override;
  void afterPutBack() override;
  int32_t documentChanged(const string* text) override;
  void afterSave() override;
  // The record reports and the inspectors held around an action
  // (plugin_hooks.cpp).
  void beforeChange() override;
  void afterChange() override;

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

// The colour a compiled code's text is shown in: the error colour of the
// syntax colour table when it does not compile, ORVEX_COLOUR_IS_CONSTANT
// for a constant, else 0; 0 for null.
constexpr uint32_t ORVEX_COLOUR_IS_CONSTANT = 0x18187E;
uint32_t Expression_statusColor(const Parser_Code* code);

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
