// Test-only inspection of the default notification-area backend.
#pragma once

// The backend that shows the icon now ("sni" or "xembed"), or null when the
// default backend shows none.
const char* Tray_ShownBy();
