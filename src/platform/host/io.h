// Descriptor helpers shared by the host layer's files, preferences and debug
// output.
#pragma once

#include <cstdint>

// Writes size bytes to the descriptor, repeating partial writes and writes
// interrupted by a signal. Returns the bytes written: size on success, fewer
// when a write failed (*error, when given, gets the errno value; EIO for a
// write that moved nothing), and 0 for a negative size or null data.
[[nodiscard]] int64_t Host_WriteAll(int fd, const void* data, int64_t size, int* error = nullptr);
