// Plug-in commands, keys, toolbar and item selection: the toolbar buttons
// and combos the plug-in adds to the editor's windows, and the commands
// carried out here in full (Add Tab, Make tabbed, Untab, Create Alias).
// OrvexPlugin::command, keyDown, itemSelected and changeBegin
// (plugin_commands.cpp) dispatch to them. The toolbar's combo identifiers
// are in plugin_state.h.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

// Toolbar control ids.
constexpr uint32_t ORVEX_CMD_MIDIMAP = FourCC("mmap");

// Adds the plug-in's buttons and combos to the editor's toolbar (start-up).
void OrvexPlugin_buildToolbar();

// A control hint: text, a line break, byte 3 and the shortcut in which
// each %s is replaced by the display name of a modifier key (up to two).
void OrvexPlugin_formatHint(string* out, const char* text, const char* shortcut, int32_t modifier1,
                            int32_t modifier2);

// The commands carried out here. Each returns the command's result.
int32_t OrvexPlugin_addTab();
int32_t OrvexPlugin_makeTabbed();
int32_t OrvexPlugin_untab();
int32_t OrvexPlugin_createAlias();

// The message procedure of the "Add Tab" dialog and its target container
// (null when none is kept or it died).
intptr_t OrvexPlugin_addTabProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// The DO and UNDO texts of Make tabbed and Untab for the container (a
// window under the document root); 0 when it is not one.
[[nodiscard]] int32_t OrvexPlugin_writeMakeTabbed(WINDOW* container, string* doText, string* undoText);
[[nodiscard]] int32_t OrvexPlugin_writeUntab(WINDOW* container, string* doText, string* undoText);
