// The daemon's application main: one instance, the bridge engine in bridge
// mode, the notification icon, the stored bindings, the "Mouse and
// Keyboard" synthesiser port and four worker threads, then frames until the
// user quits; shutdown in a fixed order.
#pragma once

#include <cstdint>

// Runs the daemon to its end (loops on Platform_Frame); the result is
// ignored by the program entry.
int32_t Daemon_Main(int32_t argc, char** argv);

// The exit code the program should end with: 0, or 1 when the daemon
// could not start (its message was shown).
int32_t Daemon_GetExitCode();
