// The daemon's application main: one instance, the bridge engine in bridge
// mode, the notification icon, the stored bindings, the "Mouse and
// Keyboard" synthesiser port and four worker threads, then frames until the
// user quits; shutdown in a fixed order.
#pragma once

#include <cstdint>

struct PORT_HANDLER;

// Runs the daemon to its end (loops on Platform_Frame); the result is
// ignored by the program entry.
int32_t Daemon_Main(int32_t argc, char** argv);

// The exit code the program should end with: 0, or 1 when the daemon
// could not start (its message was shown).
int32_t Daemon_GetExitCode();

// The local port handlers the daemon drives (null: the process's own MIDI
// and keyboard-mouse handlers). Set before Daemon_Main (tests).
void Daemon_SetHandlers(PORT_HANDLER* midi, PORT_HANDLER* kbmouse);

// Worker threads still running (0 once Daemon_Main has returned).
int32_t Daemon_RunningWorkers();
