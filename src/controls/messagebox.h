// The message box: a modal "FRAME" with a text and a row of standard
// buttons, answering the flag of the button chosen.
//
// Dialog answers: modal dialogs run their loop with a per-frame callback
// that hands the dialog to an installed answer seam (none in the
// programs). Tests install one that pushes queued buttons, so a box is
// built as usual and answered inside its modal loop.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

class StackBuilder;

constexpr int32_t MB_OK = 1;
constexpr int32_t MB_CANCEL = 2;
constexpr int32_t MB_YES = 4;
constexpr int32_t MB_NO = 8;
constexpr int32_t MB_RETRY = 16;
constexpr int32_t MB_IGNORE = 32;

// The modal frame callback of dialogs: runs the answer seam (tests install
// one: controls_testing.h); answers 1 (go on).
int32_t Dialog_ModalFrame(WINDOW* dialog, void* kind);

int32_t MessageBox_Show(const char* title, const char* text, int32_t buttons, WINDOW* parent);
int32_t MessageBox_ShowText(const char* title, const string* text, int32_t buttons, WINDOW* parent);
// Adds one button per set flag to the row, in the order OK, Yes, No,
// Cancel, Retry, Ignore, each stretched with weight 1.
void MessageBox_AddButtons(StackBuilder& row, int32_t buttons);
intptr_t MessageBox_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
