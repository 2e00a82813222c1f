// Test doubles for the virtual file system: a fake clock and a RAM storage
// medium that logs its calls and can lose power in the middle of one.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/vfs.h"

// Installs a time source that starts at startMs milliseconds and moves on
// by stepMicroseconds at every read (0: only when the test moves it), so a
// device that spins on the clock finishes at once.
void FakeClock_Install(int64_t startMs, int64_t stepMicroseconds);
void FakeClock_SetMilliseconds(int64_t ms);
void FakeClock_SetStep(int64_t stepMicroseconds);
void FakeClock_AdvanceMilliseconds(int64_t ms);
int64_t FakeClock_Microseconds();
void FakeClock_Remove();

// A RAM medium: bytes start erased (0xFF), programming ANDs, erasing fills
// whole blocks with 0xFF.
struct RamDevice {
  std::vector<uint8_t> bytes;
  int32_t eraseBlock = 0;
  // Calls of the medium operations, as {operation, address, count}.
  struct Call {
    char operation;  // 'r', 'p' or 'e'
    int32_t address;
    int32_t count;
  };
  std::vector<Call> calls;
  bool logCalls = false;
  // Power loss: the program or erase call with this index (counted from
  // 0) is cut short after a random prefix of its words; the medium's bytes
  // are then kept in `snapshot` and later changes are dropped.
  int64_t changes = 0;
  int64_t cutAt = -1;
  bool dead = false;
  std::vector<uint8_t> snapshot;
  std::mt19937 random{1};
};

// Creates a medium over the device (named name, size = device bytes).
StorageMedium* RamDevice_CreateMedium(RamDevice* device, const char* name, int32_t accessUnit,
                                      int32_t eraseBlock);
