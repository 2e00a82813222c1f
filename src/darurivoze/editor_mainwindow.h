// The editor's main window: command dispatch, keyboard shortcuts, the
// z-order commands, dropped and forwarded documents, the title and the
// close path that ends the frame loop.
#pragma once

#include <cstdint>

#include "window/window.h"

// The procedure of the main window.
intptr_t Editor_mainWindowProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// Carries out one command code (what MSG_COMMAND and MSG_BUTTON_PUSHED to
// the main window do). `saveResult` set: 'save' answers the save's result.
intptr_t Editor_runCommand(uint32_t code, intptr_t saveResult);

// The z-order actions 'fron', 'back', 'up  ', 'down' over the selected
// siblings of the first selected item. 1 when an action ran.
int32_t Editor_zOrder(uint32_t code);

// Turns the preview (the project shown as on the device) on or off.
void Editor_setPreview(int32_t on);
// Ends the preview once the main window can no longer hear E's release:
// a modal window takes the keys, or E is no longer down (released where
// the main window did not hear it, or the keyboard focus left the
// program). Called every frame.
void Editor_followPreviewKey();

// The title text for the document's state into *out.
void Editor_formatTitle(string* out);
// Sets the title and the Undo and Redo buttons.
void Editor_updateTitle();

// Opens (".qbml", ".xml") or imports (".qblib") a dropped or forwarded
// path; 0 for any other kind. A document arriving while a modal loop, a
// drag or an action runs is held and opened once they have ended.
int32_t Editor_openDocument(const char* path);
// Opens a held document once nothing runs any more (called every frame).
void Editor_openHeldDocument();
