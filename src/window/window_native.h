// The window system's side of the native windows: native input turned into
// the platform's messages, the monitors of the native driver as the display
// backend, the surface of a native window for the render back end, and the
// placement of an application's main window.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/host/oswindow.h"
#include "window/window.h"

// Installs, over the native driver installed now: the event sink (input
// becomes Window_DispatchInput calls and messages), the display backend
// (Display_SetBackend over the driver's monitors) and the render back end's
// window driver (Render_SetWindowDriver over the native surfaces). Call it
// after OsWindow_SetDriver at start-up.
void WindowNative_Install();

// Removes what WindowNative_Install installed.
void WindowNative_Uninstall();

// Turns one native event into the platform's input (what the sink does).
void WindowNative_HandleEvent(const OsEvent* event);

// The Shift (1), Control (2) and Alt (4) states last reported to the window
// system; native key messages of those keys update them, and the frame's
// modifier poll reports only changes they missed. 0 for other codes.
int32_t WindowNative_GetReportedModifier(int32_t key);
void WindowNative_SetReportedModifier(int32_t key, int32_t pressed);

// Chooses the place of the main window (see Display_RestorePlacement) and
// fills *out: position, size, minimum size, maximum 2147483647, the rest 0.
// On success the display scale becomes the chosen monitor's, and the
// render back end is told. 1, or 0 when no placement can be made.
[[nodiscard]] int32_t OsWindow_RestorePlacement(WindowLayout* out, int32_t width, int32_t height, int32_t minWidth,
                                  int32_t minHeight);

// Stores the placement of a native window as "WindowV2": nothing for a null
// record, a window without platform window, a minimised window, or a
// rectangle that cannot be read.
void OsWindow_SavePlacement(OSWINDOW* record);
