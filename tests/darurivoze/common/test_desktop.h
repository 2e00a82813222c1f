// The headless desktop that the editor's test fixtures stand on: the
// display, clock and dialog seams reset, the text engine, the built-in
// fonts, the window system and the controls; every modal frame goes to the
// fixture's dialog callback, and a modal loop that runs 10000 frames fails
// the test and ends.
#pragma once

#include <cstdint>
#include <string>

#include "controls/messagebox.h"
#include "platform/strings.h"
#include "window/window.h"

// Starts the desktop with onModalFrame answering the dialogs. Uses gtest
// assertions: the caller checks HasFatalFailure() after it.
void TestDesktop_Start(void (*onModalFrame)(void* user, WINDOW* dialog, const char* kind));
// After the window system shut down: the dialog seam, the frame step and
// the resource hooks off, the display and the headless windows reset.
void TestDesktop_Stop();
// The text of the first STATIC control below the dialog, depth first ("" when
// there is none): a message box's text.
std::string TestDesktop_FirstStatic(WINDOW* dialog);
// Answers a dialog as its button would: the push reported to it, and the
// modal loop ended with the button when the dialog did not end it.
void TestDesktop_PushButton(WINDOW* dialog, int32_t button);
std::string TestDesktop_Text(const string& s);
