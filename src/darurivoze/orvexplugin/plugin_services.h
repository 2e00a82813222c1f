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
