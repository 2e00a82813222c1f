// Test-only inspection of the default notification-area backend.
#pragma once

#include "platform/host/tray.h"

// The backend that shows the icon now ("sni" or "xembed"), or null when the
// default backend shows none.
const char* Tray_ShownBy();

// Installs a backend (copied; every function set); null installs the
// default one again. Any icon shown by the previous backend is removed.
void Tray_SetBackend(const TrayBackend* backend);
