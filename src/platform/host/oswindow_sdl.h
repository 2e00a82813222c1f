// The desktop native-window driver, over SDL 2 (X11 or Wayland).
//
// OsSdl_Open initialises SDL's video once and answers the driver table to
// install with OsWindow_SetDriver; OsSdl_Close, after every native window
// is gone and the headless driver is installed again, shuts SDL's video
// down. User-interface thread only.
#pragma once

#include "platform/host/oswindow.h"

// Opens the display. The driver, or null with the last-error text
// "Cannot open the display: <reason>" when no display can be had.
[[nodiscard]] const OsWindowDriver* OsSdl_Open();

// Closes the display; nothing happens when it is not open.
void OsSdl_Close();
