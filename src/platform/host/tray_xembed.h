// The notification-area icon docked in the desktop's XEmbed system tray
// (the _NET_SYSTEM_TRAY_Sn selection owner), on its own X connection, with
// an override-redirect popup menu drawn with the core X font. Showing fails
// softly (answers 0, "No notification area") when the desktop runs no tray.
#pragma once

#include "platform/host/tray.h"

const TrayBackend* TrayXembed_Backend();
