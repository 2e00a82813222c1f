#include "platform/host/system.h"
#include "platform/host/host_testing.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include "platform/host/io.h"
#include "platform/strings.h"

namespace {
std::atomic<int> g_debugFd{-1};
}

void Debug_SetOutput(int fd) { g_debugFd.store(fd); }

int Debug_Printf(const char* format, ...) {
  if (!format) return 0;
  char buffer[DEBUG_PRINTF_SIZE];
  va_list args;
  va_start(args, format);
  int n = String_FormatV(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n <= 0) return 0;
  int fd = g_debugFd.load();
  if (fd < 0) fd = STDERR_FILENO;
  return int(Host_WriteAll(fd, buffer, n));
}

uint32_t Os_Swap32(uint32_t value) { return __builtin_bswap32(value); }

uint64_t Os_LoadBigEndian64(const void* address) {
  if (!address) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(address);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

int Sensors_GetAccelerometer(float xyz[3]) { return 0; }

float Sensors_GetBatteryLevel() { return 1.0f; }
