// Test-only inspection of the XEmbed tray backend.
#pragma once

// The X window of the docked icon and of the open menu (0: none).
unsigned long TrayXembed_IconWindow();
unsigned long TrayXembed_MenuWindow();
