// Seams and inspection of the daemon program, for tests only (no program code
// includes this header but the files that define its calls).
#pragma once

#include <cstdint>

class PORT_HANDLER;
class DaemonGUI;

// The local port handlers the daemon drives (null: the process's own MIDI
// and keyboard-mouse handlers). Set before Daemon_Main.
void Daemon_SetHandlers(PORT_HANDLER* midi, PORT_HANDLER* kbmouse);

// Worker threads still running (0 once Daemon_Main has returned).
int32_t Daemon_RunningWorkers();

// The engine the setup window works on.
DaemonGUI* DaemonWindow_GetEngine();
