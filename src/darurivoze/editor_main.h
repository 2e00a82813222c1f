// The editor's application main.
#pragma once

#include <cstdint>

// Runs the editor to its end (loops on Platform_Frame); the result is
// ignored by the program entry.
int32_t Editor_main(int32_t argc, char** argv);
