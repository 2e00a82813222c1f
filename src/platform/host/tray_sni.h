// The notification-area icon as a StatusNotifierItem on the session bus
// (libdbus, a private connection pumped once a frame), with its menu
// exported as a com.canonical.dbusmenu: the desktop's panel draws both, so
// the menu looks and behaves as the desktop's own (and works on Wayland).
// Showing fails softly (answers 0) when there is no session bus or no
// StatusNotifierWatcher on it; the item registers again when the watcher
// is replaced (the panel restarts).
#pragma once

#include "platform/host/tray.h"

const TrayBackend* TraySni_Backend();
