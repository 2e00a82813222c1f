// What the controller plug-in gives the editor's type handlers and its own
// mapping inspectors at start-up: the script and resource views, the dock
// pages, the rename dialogs, the resource editor, and the mapping hooks (local address, project-tree selection of a
// record, the script inspector's view of the shown variable). Shutdown
// takes them back.
//
// Beside the runtime's host hook table, the table of the hooks the plug-in
// fills lets a check find one left empty.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <iterator>

#include "runtime/runtime.h"

// Installs the plug-in's editor object services and mapping hooks (start-up,
// after the mapping services were filled).
void OrvexPlugin_installServices();
// Clears the mapping hooks (shutdown).
void OrvexPlugin_removeServices();

// The dock pages a type handler brings forward, and the controls it focuses.
constexpr uint32_t ORVEX_PAGE_EXPRESSION = FourCC("expr");
constexpr uint32_t ORVEX_PAGE_MIDI = FourCC("midi");
constexpr uint32_t ORVEX_PAGE_SCRIPT = FourCC("scri");
constexpr uint32_t ORVEX_FOCUS_CODE = FourCC("scri");
constexpr uint32_t ORVEX_FOCUS_EXPRESSION = FourCC("text");

// Brings a dock page forward: the expression group (the script inspector
// and the mapping frame shown last), the MIDI frame in the mapping dock, or
// the script frame; then gives the script inspector's code editor
// (ORVEX_FOCUS_CODE) or its expression field (ORVEX_FOCUS_EXPRESSION) the
// keyboard focus when it is shown (0: no focus). The type handlers'
// double-click and the creation commands both come here.
void OrvexPlugin_showDockPage(uint32_t page, uint32_t control);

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
