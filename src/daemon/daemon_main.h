// The daemon's application main.
#pragma once

#include <cstdint>

// Runs the daemon to its end (loops on Platform_Frame); the result is
// ignored by the program entry.
int32_t Daemon_Main(int32_t argc, char** argv);
