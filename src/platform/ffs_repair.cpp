// Mount-time repair of what a power loss interrupted: pending entries are
// resolved, files whose close never finished are removed, and clusters that
// no entry reaches go back to the free clusters.
#include <cstddef>
#include <vector>

#include "platform/ffs_internal.h"

namespace ffs_internal {

namespace {

struct WalkEntry {
  uint16_t directory;  // first cluster of the directory
  uint16_t cluster;    // its current cluster
  uint16_t slot;
  int32_t count;
  const uint8_t* first;
};

// Visits every live entry of every directory reachable from the root (each
// directory once). visit answers whether the entry stays; the walk enters
// the directories that stay.
template <class Visit>
void WalkTree(FfsVolume* volume, Visit visit) {
  const int32_t n = volume->clusterCount;
  std::vector<uint8_t> seen(size_t(n), 0);
  std::vector<uint16_t> pending;
  std::vector<uint8_t> buffer(size_t(volume->clusterSize));
  pending.push_back(0);
  seen[0] = 1;
  while (!pending.empty()) {
    uint16_t directory = pending.back();
    pending.pop_back();
    uint16_t current = CurrentCluster(volume, directory);
    if (current == kNone || !ReadCluster(volume, current, buffer.data())) continue;
    for (int32_t i = 1; i < RecordsPerCluster(volume); i++) {
      int32_t count = EntryAt(volume, buffer.data(), i);
      if (!count) continue;
      const uint8_t* first = buffer.data() + i * FFS_RECORD_SIZE;
      WalkEntry entry = {directory, current, uint16_t(i), count, first};
      if (visit(entry) && (first[kAttributes] & FFS_ATTRIBUTE_DIRECTORY)) {
        uint16_t sub = Get16(first + kFirstCluster);
        if (DataCluster(volume, sub) && !seen[sub]) {
          seen[sub] = 1;
          pending.push_back(sub);
        }
      }
      i += count - 1;
    }
  }
}

// A pending entry whose close never finished goes; one whose superseded
// entry is known removes that entry (its chain is reclaimed afterwards when
// nothing else reaches it) and stays; a rename that never recorded its
// source goes, leaving the source.
bool ResolvePending(FfsVolume* volume, const WalkEntry& e) {
  if (IncompleteFile(volume, e.first)) {
    ClearRecords(volume, e.cluster, e.slot, e.count);
    return false;
  }
  uint16_t directory = Get16(e.first + kLocation);
  uint16_t slot = Get16(e.first + kLocation + 2);
  // The place is programmed directory first, then slot: until both are in
  // it is unknown, and the superseded entry has not been touched yet.
  if (directory == kNone || slot == kNone) {
    ClearRecords(volume, e.cluster, e.slot, e.count);
    return false;
  }
  uint16_t cluster = CurrentCluster(volume, directory);
  if (cluster != kNone && slot > 0 && slot < RecordsPerCluster(volume) &&
      !(cluster == e.cluster && slot == e.slot)) {
    std::vector<uint8_t> buffer(size_t(volume->clusterSize));
    if (ReadCluster(volume, cluster, buffer.data())) {
      int32_t count = EntryAt(volume, buffer.data(), slot);
      if (count && !(buffer[size_t(slot) * FFS_RECORD_SIZE + kAttributes] & FFS_ATTRIBUTE_PENDING)) {
        ClearRecords(volume, cluster, slot, count);
      }
    }
  }
  ClearPending(volume, e.cluster, e.slot, e.first);
  return true;
}

}  // namespace

void Repair(FfsVolume* volume) {
  WalkTree(volume, [&](const WalkEntry& e) {
    if (e.first[kAttributes] & FFS_ATTRIBUTE_PENDING) return ResolvePending(volume, e);
    return true;
  });
  const int32_t n = volume->clusterCount;
  std::vector<uint8_t> reached(size_t(n), 0);
  auto reach = [&](uint16_t cluster) {
    for (int32_t steps = 0; steps < n && DataCluster(volume, cluster) && !reached[cluster]; steps++) {
      uint16_t next = volume->table[cluster];
      if (next == FFS_CLUSTER_ERASED || next == FFS_CLUSTER_DIRTY) break;
      reached[cluster] = 1;
      cluster = next;
    }
  };
  WalkTree(volume, [&](const WalkEntry& e) {
    if (IncompleteFile(volume, e.first)) {
      ClearRecords(volume, e.cluster, e.slot, e.count);
      return false;
    }
    reach(Get16(e.first + kFirstCluster));
    return true;
  });
  for (int32_t c = 4; c < n; c++) {
    uint16_t value = volume->table[c];
    if (reached[c] || value == FFS_CLUSTER_ERASED || value == FFS_CLUSTER_DIRTY) continue;
    ProgramTableEntry(volume, uint16_t(c), FFS_CLUSTER_DIRTY);
    volume->table[c] = FFS_CLUSTER_DIRTY;
  }
}


}  // namespace ffs_internal
