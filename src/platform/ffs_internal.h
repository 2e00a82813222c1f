// Helpers shared by the FFS driver's files (not for other modules).
#pragma once

#include <cstdint>

#include "platform/ffs.h"

namespace ffs_internal {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kIdleDelayMs = 1000;
constexpr uint8_t kDotDotChecksum = 0x5C;

// ---------------------------------------------------------------------------
// Little-endian fields.

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}

// Record fields.
constexpr int kSize = 16;
constexpr int kLocation = 20;  // pending entries: directory (2 bytes), slot (2 bytes)
constexpr int kGeneration = 26;
constexpr int kFirstCluster = 28;
constexpr int kChecksum = 30;
constexpr int kAttributes = 31;

// Geometry and records.
bool DataCluster(FfsVolume* volume, uint32_t cluster);
int32_t RecordsPerCluster(FfsVolume* volume);
int32_t RecordAddress(FfsVolume* volume, uint16_t cluster, int32_t index);
bool ReadCluster(FfsVolume* volume, uint16_t cluster, uint8_t* buffer);
uint16_t CurrentCluster(FfsVolume* volume, uint16_t directory);
int32_t EntryAt(FfsVolume* volume, const uint8_t* cluster, int32_t index);

// Programming.
bool ProgramTableEntry(FfsVolume* volume, uint16_t cluster, uint16_t value);
bool ClearRecords(FfsVolume* volume, uint16_t cluster, uint16_t slot, int32_t count);
bool ClearPending(FfsVolume* volume, uint16_t cluster, uint16_t slot, const uint8_t* first);
bool IncompleteFile(FfsVolume* volume, const uint8_t* first);

// Finishes or rolls back what a power loss interrupted (at mount, before
// the free clusters are listed).
void Repair(FfsVolume* volume);

}  // namespace ffs_internal
