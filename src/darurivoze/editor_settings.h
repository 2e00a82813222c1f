// The Settings window (command 'seti') with the editor's own "Editor" page
// and the pages every plug-in adds to its dock.
#pragma once

#include <cstdint>

#include "window/window.h"

constexpr uint32_t EDITOR_SETTINGS_DOCK_ID = FourCC("dock");
constexpr uint32_t EDITOR_SETTINGS_HINT_ID = FourCC("hint");
constexpr uint32_t EDITOR_SETTINGS_REDRAW_ID = FourCC("rdrw");
constexpr uint32_t EDITOR_SETTINGS_RESET_ID = FourCC("rset");
constexpr const char* EDITOR_VERSION = "5.8.0";

// Opens the Settings window over the main window and runs it modally; the
// focus goes back to the document root afterwards. 1 when it ran.
int32_t Editor_openSettings();

// The procedure of the Settings window.
intptr_t Editor_settingsProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
// The procedure of its "Editor" page.
intptr_t Editor_resetPreferencesDialog(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

