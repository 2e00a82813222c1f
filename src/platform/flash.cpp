// The simulated NOR flash device and its "FLASH" medium.
#include "platform/flash.h"

#include <cstring>

#include "platform/flash_testing.h"
#include "platform/host/clock.h"
#include "platform/host/system.h"
#include "platform/memory.h"

namespace {

uint8_t* g_device = nullptr;       // FLASH_DEVICE_SIZE bytes once taken
bool g_accessed = false;
bool g_busy = false;               // a deadline is pending
uint32_t g_deadline = 0;           // ms of Clock_Milliseconds
StorageMedium* g_medium = nullptr;
FlashAlert g_alert = {nullptr, nullptr};

constexpr int32_t kDeviceMask = FLASH_DEVICE_SIZE - 1;

// True while the deadline has not passed yet. The difference is taken as a
// signed 32-bit number, so the test holds across the counter's wrap.
bool StillBusy() {
  if (!g_busy) return false;
  if (int32_t(Clock_Milliseconds() - g_deadline) > 0) {
    g_busy = false;
    return false;
  }
  return true;
}

// The device spins on the clock while it is busy.
void WaitReady() {
  while (StillBusy()) {
  }
}

void SetBusyFor(uint32_t milliseconds) {
  g_deadline = Clock_Milliseconds() + milliseconds;
  g_busy = true;
}

void ShowAlert(const char* text, const char* title) {
  if (g_alert.show) {
    g_alert.show(g_alert.user, text, title);
  } else {
    Debug_Printf("%s: %s\n", title, text);
  }
}

// The device is usable: its buffer is taken, and no earlier work is pending.
bool Begin() {
  if (!Flash_AllocDevice()) return false;
  WaitReady();
  return true;
}

uint16_t LoadWord(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

int32_t MediumOffset(int32_t address) {
  return int32_t((int64_t(address) + FLASH_MEDIUM_OFFSET) & kDeviceMask) & ~1;
}

// Copies words out of the device from an even offset, wrapping within it.
void CopyOut(int32_t offset, uint8_t* out, int32_t count) {
  for (int32_t i = 0; i + 1 < count; i += 2) {
    int32_t at = (offset + i) & kDeviceMask;
    out[i] = g_device[at];
    out[i + 1] = g_device[at + 1];
  }
}

// ANDs words into the device from an even offset, wrapping within it.
void AndIn(int32_t offset, const uint8_t* in, int32_t count) {
  for (int32_t i = 0; i + 1 < count; i += 2) {
    int32_t at = (offset + i) & kDeviceMask;
    g_device[at] &= in[i];
    g_device[at + 1] &= in[i + 1];
  }
}

bool SectorBlank(int32_t sectorStart) {
  const uint8_t* p = g_device + sectorStart;
  for (int32_t i = 0; i < FLASH_SECTOR_SIZE; i += 2) {
    if (LoadWord(p + i) != 0xFFFF) return false;
  }
  return true;
}

}  // namespace

void Flash_SetAlert(const FlashAlert* alert) {
  g_alert = alert ? *alert : FlashAlert{nullptr, nullptr};
}

int Flash_AllocDevice() {
  if (g_device) return 1;
  auto* buffer = (uint8_t*)Mem_AllocUntagged(FLASH_DEVICE_SIZE);
  if (!buffer) {
    ShowAlert("Not Enough Memory", "System Error");
    return Error_Set("Not Enough Memory");
  }
  std::memset(buffer, 0xFF, FLASH_DEVICE_SIZE);
  g_device = buffer;
  g_accessed = true;
  g_busy = false;
  return 1;
}

bool Flash_WasAccessed() { return g_accessed; }

int Flash_Read(StorageMedium*, void* buffer, int32_t address, int32_t count) {
  if (!Begin()) return 0;
  if (!buffer || count < 2) return 1;
  CopyOut(MediumOffset(address), (uint8_t*)buffer, count);
  return 1;
}

int Flash_Program(StorageMedium*, const void* buffer, int32_t address, int32_t count) {
  if (!Begin()) return 0;
  if (!buffer || count < 0) return 1;
  int64_t milliseconds = int64_t(count) * 1000 / FLASH_PROGRAM_BYTES_PER_SECOND;
  SetBusyFor(uint32_t(milliseconds));
  AndIn(MediumOffset(address), (const uint8_t*)buffer, count);
  WaitReady();
  return 1;
}

int Flash_Erase(StorageMedium*, int32_t address, int32_t count) {
  if (!Flash_AllocDevice()) return 0;
  if (count <= 0) return 1;
  int64_t first = (int64_t(address) + FLASH_MEDIUM_OFFSET) / FLASH_SECTOR_SIZE;
  int64_t last = (int64_t(address) + FLASH_MEDIUM_OFFSET + count - 1) / FLASH_SECTOR_SIZE;
  for (int64_t sector = first; sector <= last; sector++) {
    WaitReady();
    int32_t start = int32_t((sector * FLASH_SECTOR_SIZE) & kDeviceMask);
    if (!SectorBlank(start)) {
      std::memset(g_device + start, 0xFF, FLASH_SECTOR_SIZE);
      SetBusyFor(FLASH_ERASE_MS);
    }
  }
  return 1;
}

int Flash_Ready(StorageMedium*) { return StillBusy() ? 0 : 1; }

int Flash_RawErase(int32_t address, int32_t count) {
  if (!Begin()) return 0;
  if (count <= 0) return 1;
  int32_t start = (address & kDeviceMask) & ~(FLASH_SECTOR_SIZE - 1);
  for (int32_t i = 0; i < count && i < FLASH_DEVICE_SIZE; i++) {
    g_device[(start + i) & kDeviceMask] = 0xFF;
  }
  SetBusyFor(FLASH_ERASE_MS);
  return 1;
}

int Flash_RawRead(int32_t address, void* buffer, int32_t count) {
  if (!Begin()) return 0;
  if (!buffer || count < 2) return 1;
  CopyOut(address & kDeviceMask & ~1, (uint8_t*)buffer, count);
  return 1;
}

int Flash_RawProgram(int32_t address, const void* buffer, int32_t count) {
  if (!Begin()) return 0;
  if (!buffer || count < 2) return 1;
  AndIn(address & kDeviceMask & ~1, (const uint8_t*)buffer, count);
  return 1;
}

StorageMedium* Flash_CreateVolume() {
  if (g_medium && Mem_IsValid(g_medium, MEM_TAG_MEDIUM)) return g_medium;
  StorageMediumDescriptor descriptor = {};
  descriptor.descriptorSize = int32_t(sizeof(StorageMediumDescriptor));
  descriptor.name = "FLASH";
  descriptor.size = FLASH_MEDIUM_SIZE;
  descriptor.accessUnit = FLASH_ACCESS_UNIT;
  descriptor.eraseBlock = FLASH_SECTOR_SIZE;
  descriptor.read = Flash_Read;
  descriptor.program = Flash_Program;
  descriptor.erase = Flash_Erase;
  descriptor.ready = Flash_Ready;
  descriptor.extra = nullptr;
  g_medium = FS_CreateMedium(&descriptor);
  return g_medium;
}

void Flash_Shutdown() {
  if (!g_accessed) return;
  if (g_medium) FS_DeleteMedium(g_medium);  // ignores a record already gone
  g_medium = nullptr;
  Mem_FreeUntagged(g_device);
  g_device = nullptr;
  g_accessed = false;
  g_busy = false;
}
