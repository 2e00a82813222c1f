// The daemon's notification-icon handler and its setup window: the list of
// bindings (the 'midi' pane), "Add" with the local-port dialog, the connect
// dialog that picks a peer's port, "Remove", "Launch Daemon at startup" and
// "Close". Everything here runs on the user-interface thread and reaches the
// engine through its operations and its view; ports and peers are found by
// the serials that rows and items carry, under the engine's locks.
#pragma once

#include <cstdint>

#include "window/window.h"

class DaemonGUI;

// The engine the window works on (set before the window opens) and the
// list and tree controls given to its view.
void DaemonWindow_SetEngine(DaemonGUI* engine);

// With no notification area the setup window is the daemon's only
// presence: closing it quits the program.
void DaemonWindow_SetQuitOnClose(int32_t on);

// The setup window, or null while it is closed.
WINDOW* DaemonWindow_Get();
// Opens the setup window (when closed) and gives it the focus.
void DaemonWindow_Open();

// The notification icon's handler and the setup window's procedure:
// MSG_COMMAND 'open' and 'exit' from the icon menu.
intptr_t Daemon_TrayProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t DaemonSetup_PortListProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t DaemonSetup_LocalPortProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t DaemonSetup_ConnectProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// Identifiers.
constexpr uint32_t DAEMON_ID_PANE = FourCC("midi");
constexpr uint32_t DAEMON_ID_LIST = FourCC("list");
constexpr uint32_t DAEMON_ID_ADD = FourCC("add ");
constexpr uint32_t DAEMON_ID_REMOVE = FourCC("remo");
constexpr uint32_t DAEMON_ID_CLOSE = FourCC("clos");
constexpr uint32_t DAEMON_ID_LAUNCH = FourCC("laun");
constexpr uint32_t DAEMON_ID_DISCONNECT = FourCC("disc");
constexpr uint32_t DAEMON_ID_TREE = 100;
constexpr uint32_t DAEMON_ID_CONNECT = 1;
constexpr uint32_t DAEMON_ID_CANCEL = 2;
constexpr uint32_t DAEMON_COMMAND_OPEN = FourCC("open");
constexpr uint32_t DAEMON_COMMAND_EXIT = FourCC("exit");

// The kinds the dialogs' modal loops report to the dialog answer seam.
constexpr const char* DAEMON_DIALOG_LOCAL_PORT = "daemon-local-port";
constexpr const char* DAEMON_DIALOG_CONNECT = "daemon-connect";
