// Inspection of the SDL native-window driver, for tests only (no program
// code includes this header).
#pragma once

#include <cstdint>

#include "platform/host/oswindow.h"

// The SDL window id of a live record (for events a test pushes); 0 else.
uint32_t OsSdl_GetWindowId(OSWINDOW* record);
// The record that owned a window when it was made (the first window then).
OSWINDOW* OsSdl_GetOwnerRecord(OSWINDOW* record);
// The first window: the owner of windows made from now on.
OSWINDOW* OsSdl_GetFirstPopup();
// The X11 window of a live record; 0 else (or on another video driver).
unsigned long OsSdl_GetX11Window(OSWINDOW* record);
// The X connection (Display*) through which SDL made that window; null
// else.
void* OsSdl_GetX11Display(OSWINDOW* record);
// 1 when the system shows the window.
int32_t OsSdl_IsVisible(OSWINDOW* record);
// The colour 0x00RRGGBB of the window surface's pixel (x, y); 1, or 0
// outside the surface.
[[nodiscard]] int32_t OsSdl_ReadPixel(OSWINDOW* record, int32_t x, int32_t y, uint32_t* pixel);
