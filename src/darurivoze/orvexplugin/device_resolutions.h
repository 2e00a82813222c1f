// Device resolutions: named device screen sizes offered by the toolbar's
// resolution combo. The factory list is fixed and built before main runs;
// the user list is read from the preference "UserResolutions" at plug-in
// start and written back at shutdown, and is edited only in the "Manage
// Resolutions" window.
//
// The preference text is one element per user entry, without separators:
//   <UserResolution name="..." width="..." height="..."/>
// Names are written with the platform's XML escapes (a backslash before a
// double quote or a backslash), so a name ending in a double quote (like
// the factory iPad names) survives the next start.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/orvexplugin/plugin_state.h"
#include "platform/lists.h"
#include "platform/strings.h"
#include "window/window.h"

class XML_TAG;
struct LISTROW;

constexpr int32_t DEVICE_RESOLUTION_MIN = 32;
constexpr int32_t DEVICE_RESOLUTION_MAX = 16384;

// The two lists of the plug-in (its builtinResolutions and
// userResolutions). The factory list is never changed: its records are
// static and linked in before main runs (and again by
// DeviceResolutions_LinkFactory when the list was emptied).
DeviceResolutionList& OrvexPlugin_FactoryResolutions();
void DeviceResolutions_LinkFactory(DeviceResolutionList* list);
// True when the entry belongs to the factory list.
bool DeviceResolution_IsFactory(const DeviceResolution* entry);

// Unlinks every entry of the list and frees those made on the heap.
void DeviceResolutions_Clear(DeviceResolutionList* list);

// The element callback of the preference parse (user: the list to append
// to, null for the user list): elements named "UserResolution" with a
// width and a height (clamped to 32..16384) and a non-empty name (at most
// 127 characters) become entries; everything else is skipped.
int OrvexPlugin_readUserResolution(XML_TAG* tag, void* user, int event);
// Parses a preference text into the user list (appending). A null or empty
// text adds nothing.
void OrvexPlugin_ReadUserResolutions(const char* text);
// Builds the preference text of the user list into out (replacing it),
// releasing every entry as it is written: the list is empty afterwards.
void OrvexPlugin_WriteUserResolutions(string* out);
// The same text without releasing anything.
void OrvexPlugin_FormatUserResolutions(const DeviceResolutionList* list, string* out);

// Fills the toolbar's resolution combo: the factory entries, the user
// entries (item data = the entry) and "Manage..." (no data). Selects the
// last entry whose size equals the project's device size, none otherwise.
void OrvexPlugin_fillResolutionCombo(WINDOW* combo);

// The "Manage Resolutions" window: a CUSTOMWINDOW filling its frame.
class DeviceResolutionManagerWindow : public CUSTOMWINDOW {
 public:
  DeviceResolutionManagerWindow() = default;
  ~DeviceResolutionManagerWindow() override = default;

  void onCreate() override;
  intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;

  void select(DeviceResolution* entry);
  void applyEdits(int32_t commit);
  void fillList(WINDOW* control, DeviceResolutionList* list);
  LISTROW* findRow(DeviceResolution* entry, WINDOW* control);
  bool parseDimension(WINDOW* field, int32_t minimum, int32_t maximum, int32_t* result);

  WINDOW* factoryList = nullptr;
  WINDOW* userList = nullptr;
  WINDOW* nameField = nullptr;
  WINDOW* widthField = nullptr;
  WINDOW* heightField = nullptr;
  WINDOW* newButton = nullptr;
  WINDOW* deleteButton = nullptr;
  DeviceResolution* selected = nullptr;
};

// Identifiers of the manager's controls.
constexpr uint32_t RESOLUTION_ID_FACTORY = FourCC("fact");
constexpr uint32_t RESOLUTION_ID_USER = FourCC("user");
constexpr uint32_t RESOLUTION_ID_NAME = FourCC("name");
constexpr uint32_t RESOLUTION_ID_WIDTH = FourCC("widt");
constexpr uint32_t RESOLUTION_ID_HEIGHT = FourCC("heig");
constexpr uint32_t RESOLUTION_ID_NEW = FourCC("add ");
constexpr uint32_t RESOLUTION_ID_DELETE = FourCC("dele");

// Creates the "Manage Resolutions" frame (400 x 400) under the owner with a
// manager window filling it, centres it, runs it modally, commits the
// last edit, destroys the frame and refills the combo when one is given
// (and still lives). Answers the modal result.
int32_t OrvexPlugin_runResolutionManager(WINDOW* owner, WINDOW* combo);
