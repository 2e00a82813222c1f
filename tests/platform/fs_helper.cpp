#include "platform/fs_helper.h"

#include <cstring>

#include "platform/host/clock.h"
#include "platform/host/host_testing.h"

namespace {

int64_t g_microseconds = 0;
int64_t g_step = 0;

int64_t FakeNow() {
  int64_t now = g_microseconds;
  g_microseconds += g_step;
  return now;
}

RamDevice* DeviceOf(StorageMedium* medium) { return (RamDevice*)medium->user; }

bool InRange(RamDevice* device, int32_t address, int32_t count) {
  return address >= 0 && count >= 0 && size_t(address) + size_t(count) <= device->bytes.size();
}

// True when this change is the one cut short; applies its first `keep` bytes.
bool CutHere(RamDevice* device, int32_t count, int32_t* keep) {
  if (device->dead) {
    *keep = 0;
    return true;
  }
  if (device->changes++ != device->cutAt) return false;
  std::uniform_int_distribution<int32_t> prefix(0, count > 0 ? count / 2 : 0);
  *keep = prefix(device->random) * 2;
  if (*keep > count) *keep = count;
  return true;
}

void Die(RamDevice* device) {
  if (!device->dead) device->snapshot = device->bytes;
  device->dead = true;
}

int RamRead(StorageMedium* medium, void* buffer, int32_t address, int32_t count) {
  RamDevice* device = DeviceOf(medium);
  if (device->logCalls) device->calls.push_back({'r', address, count});
  if (!InRange(device, address, count)) return 0;
  std::memcpy(buffer, device->bytes.data() + address, size_t(count));
  return 1;
}

int RamProgram(StorageMedium* medium, const void* buffer, int32_t address, int32_t count) {
  RamDevice* device = DeviceOf(medium);
  if (device->logCalls) device->calls.push_back({'p', address, count});
  if (!InRange(device, address, count)) return 0;
  int32_t n = count;
  bool cut = CutHere(device, count, &n);
  const auto* in = (const uint8_t*)buffer;
  for (int32_t i = 0; i < n; i++) device->bytes[size_t(address + i)] &= in[i];
  if (cut) Die(device);
  return 1;
}

int RamErase(StorageMedium* medium, int32_t address, int32_t count) {
  RamDevice* device = DeviceOf(medium);
  if (device->logCalls) device->calls.push_back({'e', address, count});
  if (!InRange(device, address, count)) return 0;
  int32_t block = device->eraseBlock;
  int32_t start = address / block * block;
  int32_t end = (address + count + block - 1) / block * block;
  if (end > int32_t(device->bytes.size())) end = int32_t(device->bytes.size());
  int32_t n = end - start;
  bool cut = CutHere(device, n, &n);
  std::memset(device->bytes.data() + start, 0xFF, size_t(n));
  if (cut) Die(device);
  return 1;
}

int RamReady(StorageMedium*) { return 1; }

}  // namespace

void FakeClock_Install(int64_t startMs, int64_t stepMicroseconds) {
  g_microseconds = startMs * 1000;
  g_step = stepMicroseconds;
  Clock_SetTimeSource(FakeNow);
}
void FakeClock_SetMilliseconds(int64_t ms) { g_microseconds = ms * 1000; }
void FakeClock_SetStep(int64_t stepMicroseconds) { g_step = stepMicroseconds; }
void FakeClock_AdvanceMilliseconds(int64_t ms) { g_microseconds += ms * 1000; }
int64_t FakeClock_Microseconds() { return g_microseconds; }
void FakeClock_Remove() { Clock_SetTimeSource(nullptr); }

StorageMedium* RamDevice_CreateMedium(RamDevice* device, const char* name, int32_t accessUnit,
                                      int32_t eraseBlock) {
  device->eraseBlock = eraseBlock;
  StorageMediumDescriptor descriptor = {};
  descriptor.descriptorSize = int32_t(sizeof(StorageMediumDescriptor));
  descriptor.name = name;
  descriptor.size = int32_t(device->bytes.size());
  descriptor.accessUnit = accessUnit;
  descriptor.eraseBlock = eraseBlock;
  descriptor.read = RamRead;
  descriptor.program = RamProgram;
  descriptor.erase = RamErase;
  descriptor.ready = RamReady;
  descriptor.user = device;
  return FS_CreateMedium(&descriptor);
}
