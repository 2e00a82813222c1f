// Inspection of the controller plug-in's state, for tests only (no program
// code includes this header but the files that define its calls).
#pragma once

#include <iterator>

#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/plugin_settings.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "runtime/runtime.h"
#include "window/window.h"

class EditorItem;

// How many times the tree's item icons were looked up by name in the
// resource manager (not found among the held ones).
int64_t OrvexPlugin_treeIconLookups();

// How many times a record's tree item, errors-list entry and inspectors
// were brought up to date for a report that did not remove it.
int64_t OrvexPlugin_recordRefreshes();

// The user's own device resolutions.
DeviceResolutionList& OrvexPlugin_UserResolutions();

// True while the record (a variable, MIDI output or script) belongs to an
// object of the runtime's tree.
bool Mapping_isLiveRecord(const void* record);

// The remembered map window size (for the run).
void Mapping_midiMapSize(int32_t* width, int32_t* height);

// The plug-in images, "orvexplugin/<name>", by index (null while not
// acquired).
Resource* OrvexPlugin_Image(int32_t index);

// The tree the engine writes peers into (null: none).
WINDOW* OrvexBridge_AttachedTree();

// The local port of the engine's datagram socket, where discovery replies
// arrive; 0 while it has none.
int32_t OrvexBridge_LocalPort();

// The container the "Add Tab" dialog adds to (null when none is kept).
WINDOW* OrvexPlugin_addTabTarget();

// Device texts waiting for the end of an action.
int32_t OrvexPlugin_heldDeviceTexts();

// A device text with more start tags than `tags` is applied in parts of at
// most that many (at least one) start tags each; a negative count restores
// the program's own bound.
void OrvexPlugin_setDeviceTextPartTags(int32_t tags);

// Told just before and just after a text from the device that was refused
// whole (an edit text or a whole project) is taken back (a test refuses
// allocations in between).
struct DevicePutBackHooks {
  void (*before)(void* user) = nullptr;
  void (*after)(void* user) = nullptr;
  void* user = nullptr;
};
// Installs the hooks (copied); null removes them.
void OrvexPlugin_setDevicePutBackHooks(const DevicePutBackHooks* hooks);

// The static project root record given as data to the "Project" item: the
// project behaves as an editor item (document, root object, OrvexObject
// type, the "Project" item).
EditorItem* OrvexPlugin_projectRoot();

// The script inspector's control identifier of a name (its FNV-1a hash).
uint32_t ScriptInspector_id(const char* name);

// Every function slot of the runtime's host hook table, by name, with
// whether the plug-in fills it: the element hooks, the interface switch,
// the project received and the XML command hook are the plug-in's; the
// connection report and the stream packet seam are not. The size check
// keeps the table complete (the four user words are the rest of the table).
struct HostHookSlot {
  const char* name;
  bool (*isSet)(const RuntimeHostHooks& hooks);
  bool plugin;
};
#define HOST_HOOK_SLOT(slot, mine) {#slot, [](const RuntimeHostHooks& h) { return h.slot != nullptr; }, mine}
inline constexpr HostHookSlot kHostHookSlots[] = {
    HOST_HOOK_SLOT(onObjectChanged, true),     HOST_HOOK_SLOT(onInterfaceChanged, true),
    HOST_HOOK_SLOT(onInterfaceSelected, true), HOST_HOOK_SLOT(onVariableChanged, true),
    HOST_HOOK_SLOT(onMidiOutputChanged, true), HOST_HOOK_SLOT(onScriptChanged, true),
    HOST_HOOK_SLOT(onResourceChanged, true),   HOST_HOOK_SLOT(onTabChanged, true),
    HOST_HOOK_SLOT(onAliasChanged, true),      HOST_HOOK_SLOT(onProjectReceived, true),
    HOST_HOOK_SLOT(onWindowLoaded, true),      HOST_HOOK_SLOT(onConnectionChanged, false),
    HOST_HOOK_SLOT(onStreamPacket, false),
};
#undef HOST_HOOK_SLOT
constexpr int32_t HOST_HOOK_USER_WORDS = 4;  // user, projectReceivedUser, windowLoadedUser, connectionUser
static_assert(sizeof(RuntimeHostHooks) == sizeof(void*) * (HOST_HOOK_USER_WORDS + std::size(kHostHookSlots)),
              "kHostHookSlots names every function slot of RuntimeHostHooks");

// Every function slot of MappingHooks by name, so that a test can check
// that the start-up left none empty; the size check keeps the table complete.
struct MappingHookSlot {
  const char* name;
  bool (*isSet)(const MappingHooks& hooks);
};
inline constexpr MappingHookSlot kMappingHookSlots[] = {
    {"localAddress", [](const MappingHooks& h) { return h.localAddress != nullptr; }},
    {"selectTreeItem", [](const MappingHooks& h) { return h.selectTreeItem != nullptr; }},
    {"showInScriptInspector", [](const MappingHooks& h) { return h.showInScriptInspector != nullptr; }},
    {"clearOtherViews", [](const MappingHooks& h) { return h.clearOtherViews != nullptr; }},
};
static_assert(sizeof(MappingHooks) == sizeof(void*) * (1 + std::size(kMappingHookSlots)),
              "kMappingHookSlots names every function slot of MappingHooks");

// The element a rename dialog works on (null when none).
RuntimeExpression* OrvexPlugin_renamedExpression();
SCRIPT* OrvexPlugin_renamedScript();

// Replaces the settings page's network seams (copied); null puts the
// host's back.
void OrvexPlugin_SetSettingsSeams(const SettingsPageSeams* seams);
