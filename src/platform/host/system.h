// Small services of the host: debug output, byte order and the sensor
// answers of a desktop computer.
#pragma once

#include <cstdint>

// Bytes of the buffer Debug_Printf formats into; longer output is cut at
// DEBUG_PRINTF_SIZE - 1 characters.
constexpr int DEBUG_PRINTF_SIZE = 1024;

// Formats like vsnprintf (locale-independent) and writes the text to the
// standard error stream in one write; no newline is added. A null format
// does nothing. Returns the number of characters written.
int Debug_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The value with its four bytes reversed (network <-> host byte order on
// this little-endian platform).
uint32_t Os_Swap32(uint32_t value);

// The 64-bit big-endian number stored at address (OSC time tags); 0 for
// null. The address needs no alignment.
uint64_t Os_LoadBigEndian64(const void* address);

// No accelerometer on a desktop: returns 0 and leaves xyz untouched.
int Sensors_GetAccelerometer(float xyz[3]);

// Battery level 0..1; a desktop reports a full battery.
float Sensors_GetBatteryLevel();
