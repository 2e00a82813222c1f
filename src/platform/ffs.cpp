// The FFS flash file system.
//
// Order of writes. Programming goes word by word from the lowest address up,
// so a power loss leaves a prefix of a program call on the medium. FFS
// orders its writes so that every prefix reads as the old or the new state:
//   - an entry's records are programmed in one call; the attribute byte is
//     the last byte of each record, so a record cut short carries 0xFF there
//     and never counts as live;
//   - a rewritten directory copy and a rewritten table copy get their first
//     record (the generation) last: a copy cut short has no valid generation
//     and the other copy stays current;
//   - a new file's record holds all ones in size and first cluster until it
//     is closed; the close writes the table first, then the first cluster,
//     then the low and last the high half of the size, so a size above the
//     volume's total marks a file whose close never finished;
//   - a rename or a file created over an older one adds its new entry with
//     the pending attribute and, in bytes 20..23 of its first record, the
//     place of the entry it supersedes (directory, slot); the older entry is
//     then removed and the pending attribute cleared.
// The mount completes or rolls back what a power loss interrupted: pending
// entries are resolved, files whose close never finished are removed, and
// clusters that no entry reaches go back to the free clusters.
#include "platform/ffs.h"

#include <cstring>
#include <vector>

#include "platform/ffs_internal.h"
#include "platform/host/clock.h"
#include "platform/memory.h"
#include "platform/progress.h"
#include "platform/strings.h"

namespace ffs_internal {

bool IsBlank(const uint8_t* record) {
  for (int i = 0; i < FFS_RECORD_SIZE; i++) {
    if (record[i] != 0xFF) return false;
  }
  return true;
}
bool IsDeleted(const uint8_t* record) { return record[0] == 0; }

// Generations run from 0 to 0x7FFF and wrap to 0; a value with the top bit
// set (0xFFFF on a blank record) is never valid.
bool GenerationValid(uint16_t generation, int parity) {
  return (generation & 0x8000) == 0 && int(generation & 1) == parity;
}
// a is newer than b, comparing across the wrap.
bool GenerationNewer(uint16_t a, uint16_t b) {
  uint16_t difference = uint16_t((a - b) & 0x7FFF);
  return difference != 0 && difference < 0x4000;
}
uint16_t NextGeneration(uint16_t generation, int parity) {
  uint16_t next = uint16_t((generation + 1) & 0x7FFF);
  if (int(next & 1) != parity) next = uint16_t((next + 1) & 0x7FFF);
  return next;
}

FfsVolume* VolumeOf(FS_VOLUME* volume) { return (FfsVolume*)volume; }
StorageMedium* MediumOf(FfsVolume* volume) { return volume->common.medium; }

int32_t ClusterAddress(FfsVolume* volume, uint16_t cluster) {
  return int32_t(cluster) * volume->clusterSize;
}
int32_t RecordAddress(FfsVolume* volume, uint16_t cluster, int32_t index) {
  return ClusterAddress(volume, cluster) + index * FFS_RECORD_SIZE;
}
int32_t RecordsPerCluster(FfsVolume* volume) { return volume->clusterSize / FFS_RECORD_SIZE; }

// A cluster that may hold file or directory data.
bool DataCluster(FfsVolume* volume, uint32_t cluster) {
  return cluster >= 4 && cluster < uint32_t(volume->clusterCount);
}

// The successor of a cluster in a chain, FFS_CLUSTER_LAST at its end or for
// anything that is not a data cluster.
uint16_t NextCluster(FfsVolume* volume, uint16_t cluster) {
  if (!DataCluster(volume, cluster)) return FFS_CLUSTER_LAST;
  uint16_t next = volume->table[cluster];
  return DataCluster(volume, next) ? next : FFS_CLUSTER_LAST;
}

void Touch(FfsVolume* volume) { volume->lastActivity = Clock_Milliseconds(); }

// Cluster geometry of a medium: C and N (N cut to 32768).
void Geometry(StorageMedium* medium, int32_t* clusterSize, int32_t* clusterCount) {
  int32_t c = FFS_MIN_CLUSTER;
  if (medium->accessUnit > c) c = medium->accessUnit;
  if (medium->eraseBlock > c) c = medium->eraseBlock;
  int32_t n = medium->size / c;
  if (n > FFS_MAX_CLUSTERS) n = FFS_MAX_CLUSTERS;
  *clusterSize = c;
  *clusterCount = n;
}

bool ReadBytes(FfsVolume* volume, int32_t address, void* buffer, int32_t count) {
  return FS_ReadBlocks(MediumOf(volume), address, buffer, count) != 0;
}
bool ProgramBytes(FfsVolume* volume, int32_t address, const void* buffer, int32_t count) {
  return FS_WriteBlocks(MediumOf(volume), address, buffer, count) != 0;
}
bool Program16(FfsVolume* volume, int32_t address, uint16_t value) {
  uint8_t bytes[2];
  Put16(bytes, value);
  return ProgramBytes(volume, address, bytes, 2);
}
bool EraseCluster(FfsVolume* volume, uint16_t cluster) {
  return FS_EraseBlocks(MediumOf(volume), ClusterAddress(volume, cluster), volume->clusterSize) != 0;
}
bool ProgramTableEntry(FfsVolume* volume, uint16_t cluster, uint16_t value) {
  return Program16(volume, volume->tableAddress + 2 * int32_t(cluster), value);
}

// ---------------------------------------------------------------------------
// Directories: the two clusters and the current one.

// First cluster and alternate of a directory; the alternate is kNone when
// the table does not name a usable one.
void DirectoryClusters(FfsVolume* volume, uint16_t directory, uint16_t* first, uint16_t* alternate) {
  if (directory == 0) {
    *first = 0;
    *alternate = 1;
    return;
  }
  *first = directory;
  uint16_t a = DataCluster(volume, directory) ? volume->table[directory] : kNone;
  *alternate = (DataCluster(volume, a) && a != directory) ? a : kNone;
}

uint16_t ReadGeneration(FfsVolume* volume, uint16_t cluster) {
  uint8_t bytes[2];
  if (!ReadBytes(volume, ClusterAddress(volume, cluster) + kGeneration, bytes, 2)) return 0xFFFF;
  return Get16(bytes);
}

// The cluster that holds the directory's records now: the alternate when it
// carries a valid odd generation newer than the first cluster's.
uint16_t CurrentCluster(FfsVolume* volume, uint16_t directory) {
  if (directory != 0 && !DataCluster(volume, directory)) return kNone;
  uint16_t cached = volume->directoryCache[directory];
  if (cached != kNone) return cached;
  uint16_t first, alternate;
  DirectoryClusters(volume, directory, &first, &alternate);
  uint16_t current = first;
  if (alternate != kNone) {
    uint16_t p = ReadGeneration(volume, first);
    uint16_t a = ReadGeneration(volume, alternate);
    if (GenerationValid(a, 1) && (!GenerationValid(p, 0) || GenerationNewer(a, p))) current = alternate;
  }
  volume->directoryCache[directory] = current;
  return current;
}

bool ReadCluster(FfsVolume* volume, uint16_t cluster, uint8_t* buffer) {
  return ReadBytes(volume, ClusterAddress(volume, cluster), buffer, volume->clusterSize);
}

// The number of records of the live entry starting at index, or 0 when no
// entry starts there: the first record names a file or directory (not a
// label), each record but the last continues, and no record is blank,
// deleted or cut short.
int32_t EntryAt(FfsVolume* volume, const uint8_t* cluster, int32_t index) {
  const int32_t perCluster = RecordsPerCluster(volume);
  const uint8_t* first = cluster + index * FFS_RECORD_SIZE;
  uint8_t attributes = first[kAttributes];
  // The checksum and the attributes share the record's last word, so a
  // record cut short shows 0xFF attributes; a checksum of 0xFF is a valid
  // name's (a name summing to 0xFF must stay visible).
  if (first[0] == 0 || first[0] == 0xFF || attributes == 0xFF) return 0;
  if (attributes & FFS_ATTRIBUTE_LABEL) return 0;
  if (!(attributes & (FFS_ATTRIBUTE_FILE | FFS_ATTRIBUTE_DIRECTORY))) return 0;
  int32_t count = 1;
  const uint8_t* record = first;
  while (record[kAttributes] & FFS_ATTRIBUTE_CONTINUED) {
    if (count == FFS_MAX_RECORDS || index + count >= perCluster) return 0;
    record = cluster + (index + count) * FFS_RECORD_SIZE;
    if (IsBlank(record) || IsDeleted(record) || record[kAttributes] == 0xFF) return 0;
    if (record[kAttributes] & (FFS_ATTRIBUTE_FILE | FFS_ATTRIBUTE_DIRECTORY | FFS_ATTRIBUTE_LABEL)) {
      return 0;
    }
    count++;
  }
  return count;
}

// The name of an entry's records (up to 128 characters) into name.
int32_t EntryName(const uint8_t* records, int32_t count, char* name) {
  int32_t length = 0;
  for (int32_t r = 0; r < count; r++) {
    const uint8_t* record = records + r * FFS_RECORD_SIZE;
    for (int32_t i = 0; i < FFS_NAME_CHARS && record[i]; i++) name[length++] = char(record[i]);
  }
  name[length] = 0;
  return length;
}

bool ChecksumMatches(const uint8_t* records, int32_t count) {
  char name[FFS_MAX_RECORDS * FFS_NAME_CHARS + 1];
  int32_t length = EntryName(records, count, name);
  return FFS_NameChecksum(name, length) == records[kChecksum];
}

bool SameNameChars(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < FFS_NAME_CHARS; i++) {
    if (Char_ToUpper(a[i]) != Char_ToUpper(b[i])) return false;
  }
  return true;
}

// The slot of the live entry named like records (count records) in the
// cluster at or after index start, skipping the slot `skip`; kNone when
// there is none.
uint16_t FindEntry(FfsVolume* volume, const uint8_t* cluster, const uint8_t (*records)[FFS_RECORD_SIZE],
                   int32_t count, uint16_t skip, int32_t start = 0) {
  const int32_t perCluster = RecordsPerCluster(volume);
  for (int32_t i = start; i + count <= perCluster; i++) {
    const uint8_t* record = cluster + i * FFS_RECORD_SIZE;
    if (record[kChecksum] != records[0][kChecksum] || !SameNameChars(record, records[0])) continue;
    if (uint16_t(i) == skip || EntryAt(volume, cluster, i) != count) continue;
    bool same = true;
    for (int32_t r = 1; r < count && same; r++) {
      same = SameNameChars(cluster + (i + r) * FFS_RECORD_SIZE, records[r]);
    }
    if (same) return uint16_t(i);
  }
  return kNone;
}

// Parses one path component into records; returns its record count, 0 for
// an empty name, -1 for a name of more than 8 records. *text moves past the
// component and its separator.
int32_t ParseName(const char** text, uint8_t (*records)[FFS_RECORD_SIZE]) {
  const char* p = *text;
  while (*p == ' ' || *p == '\t') p++;
  const char* start = p;
  while (*p && *p != '/' && *p != '\\') p++;
  const char* end = p;
  if (*p) p++;
  *text = p;
  while (end > start && (end[-1] == ' ' || end[-1] == '\t')) end--;
  char name[FFS_MAX_RECORDS * FFS_NAME_CHARS];
  int32_t length = 0;
  for (const char* c = start; c < end; c++) {
    if (*c == '\t') continue;
    if (length == FFS_MAX_RECORDS * FFS_NAME_CHARS) return -1;
    name[length++] = *c;
  }
  if (length == 0) return 0;
  int32_t count = (length + FFS_NAME_CHARS - 1) / FFS_NAME_CHARS;
  std::memset(records, 0, size_t(count) * FFS_RECORD_SIZE);
  for (int32_t r = 0; r < count; r++) {
    int32_t n = length - r * FFS_NAME_CHARS;
    if (n > FFS_NAME_CHARS) n = FFS_NAME_CHARS;
    std::memcpy(records[r], name + r * FFS_NAME_CHARS, size_t(n));
    if (r + 1 < count) records[r][kAttributes] = FFS_ATTRIBUTE_CONTINUED;
  }
  records[0][kChecksum] = FFS_NameChecksum(name, length);
  return count;
}

// ---------------------------------------------------------------------------
// Cluster table.

bool WriteTable(FfsVolume* volume) {
  volume->tableChanged = 0;
  // The other copy; its parity decides the new generation's.
  int32_t copy = (volume->tableAddress == 2 * volume->clusterSize) ? 3 : 2;
  uint16_t generation = NextGeneration(volume->table[0], copy - 2);
  if (!EraseCluster(volume, uint16_t(copy))) return false;
  int32_t address = copy * volume->clusterSize;
  int32_t n = volume->clusterCount;
  std::vector<uint8_t> bytes(size_t(n) * 2);
  for (int32_t i = 0; i < n; i++) Put16(&bytes[size_t(i) * 2], volume->table[i]);
  Put16(&bytes[0], generation);
  // Entries first, the generation last: a copy cut short stays invalid.
  if (n > 1 && !ProgramBytes(volume, address + 2, &bytes[2], (n - 1) * 2)) return false;
  if (!ProgramBytes(volume, address, &bytes[0], 2)) return false;
  volume->table[0] = generation;
  volume->tableAddress = address;
  return true;
}

// Takes a cluster for a chain: from the erased clusters, else one to-erase
// cluster is erased first. Links it after *last (or makes it *first).
uint16_t AllocCluster(FfsVolume* volume, uint16_t* first, uint16_t* last) {
  if (volume->erasedCount == 0) {
    if (volume->toEraseCount == 0) {
      Error_Set("Disk is full");
      return kNone;
    }
    uint16_t c = volume->toErase[volume->toEraseCount - 1];
    if (!EraseCluster(volume, c)) return kNone;
    volume->toEraseCount--;
    volume->table[c] = FFS_CLUSTER_ERASED;
    volume->erased[volume->erasedCount++] = c;
    volume->tableChanged = 1;
  }
  uint16_t d = volume->erased[volume->erasedCount - 1];
  // The table entry is marked before any data goes into the cluster, so a
  // cluster marked erased is always blank.
  if (*first == kNone) {
    *first = d;
  } else {
    if (!ProgramTableEntry(volume, *last, uint16_t(volume->table[*last] & d))) return kNone;
    volume->table[*last] = d;
  }
  if (!ProgramTableEntry(volume, d, uint16_t(volume->table[d] & FFS_CLUSTER_LAST))) return kNone;
  volume->erasedCount--;
  volume->table[d] = FFS_CLUSTER_LAST;
  *last = d;
  volume->common.freeBytes -= volume->clusterSize;
  return d;
}

// Puts the chain from cluster on the to-erase list. Only clusters the table
// marks as used are taken, at most N, so a damaged or shared chain never
// frees a cluster twice.
void FreeChain(FfsVolume* volume, uint16_t cluster) {
  for (int32_t steps = 0; steps < volume->clusterCount && DataCluster(volume, cluster); steps++) {
    uint16_t next = volume->table[cluster];
    if (next == FFS_CLUSTER_ERASED || next == FFS_CLUSTER_DIRTY) break;
    ProgramTableEntry(volume, cluster, FFS_CLUSTER_DIRTY);
    volume->table[cluster] = FFS_CLUSTER_DIRTY;
    volume->toErase[volume->toEraseCount++] = cluster;
    volume->common.freeBytes += volume->clusterSize;
    cluster = next;
  }
}

// Writes 0 into the first two bytes of each record, the first record first.
bool ClearRecords(FfsVolume* volume, uint16_t cluster, uint16_t slot, int32_t count) {
  bool ok = true;
  for (int32_t r = 0; r < count; r++) ok &= Program16(volume, RecordAddress(volume, cluster, slot + r), 0);
  return ok;
}

// Removes an entry found by a lookup: its records, then its chain. A volume
// label is never freed.
void FreeEntry(FfsVolume* volume, const FfsEntry* entry) {
  if (entry->found[kAttributes] & FFS_ATTRIBUTE_LABEL) return;
  ClearRecords(volume, entry->cluster, entry->slot, entry->count);
  FreeChain(volume, Get16(entry->found + kFirstCluster));
}

// ---------------------------------------------------------------------------
// Directory entries.

// Compaction: the live records of the directory's current cluster (read
// into the scratch buffer) move, in order, to its other cluster, followed by
// k extra records; the first record carries the next generation and, when
// parent is not kNone, that parent. Answers the slot of the first extra
// record, or -1.
int32_t RewriteDirectory(FfsVolume* volume, uint16_t directory, uint16_t current, const uint8_t* extra,
                         int32_t k, uint16_t parent) {
  const int32_t perCluster = RecordsPerCluster(volume);
  uint8_t* buffer = volume->scratch;
  uint16_t first, alternate;
  DirectoryClusters(volume, directory, &first, &alternate);
  uint16_t target = (current == first) ? alternate : first;
  if (target == kNone) {
    Error_Set("Directory is Full");
    return -1;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < perCluster; i++) {
    const uint8_t* record = buffer + i * FFS_RECORD_SIZE;
    if (IsBlank(record) || IsDeleted(record)) continue;
    if (kept != i) std::memmove(buffer + kept * FFS_RECORD_SIZE, record, FFS_RECORD_SIZE);
    kept++;
  }
  if (kept == 0 || kept + k > perCluster) {
    Error_Set("Directory is Full");
    return -1;
  }
  uint16_t generation = NextGeneration(Get16(buffer + kGeneration), target == first ? 0 : 1);
  Put16(buffer + kGeneration, generation);
  if (parent != kNone) Put16(buffer + kFirstCluster, parent);
  if (k > 0) std::memcpy(buffer + kept * FFS_RECORD_SIZE, extra, size_t(k) * FFS_RECORD_SIZE);
  if (!EraseCluster(volume, target)) return -1;
  // Everything but the first record, then the first record: a copy cut
  // short never becomes current.
  int32_t base = ClusterAddress(volume, target);
  int32_t rest = kept + k - 1;
  if ((rest > 0 && !ProgramBytes(volume, base + FFS_RECORD_SIZE, buffer + FFS_RECORD_SIZE,
                                 rest * FFS_RECORD_SIZE)) ||
      !ProgramBytes(volume, base, buffer, FFS_RECORD_SIZE)) {
    volume->directoryCache[directory] = kNone;
    return -1;
  }
  volume->directoryCache[directory] = target;
  if (directory == 0) Put16(volume->superblock + kGeneration, generation);
  return kept;
}

// Adds the entry's records to its directory: into a blank run when there is
// one, else by compacting the directory into its other cluster. Sets the
// entry's cluster and slot.
bool AddDirEntry(FfsVolume* volume, FfsEntry* entry) {
  const int32_t k = entry->count;
  const int32_t perCluster = RecordsPerCluster(volume);
  uint16_t current = CurrentCluster(volume, entry->directory);
  if (current == kNone || k <= 0) return Error_Set("Directory is Full");
  uint8_t* buffer = volume->scratch;
  if (!ReadCluster(volume, current, buffer)) return false;
  int32_t blankRun = 0;
  int32_t reusable = 0;
  for (int32_t i = 0; i < perCluster; i++) {
    const uint8_t* record = buffer + i * FFS_RECORD_SIZE;
    if (IsBlank(record)) {
      reusable++;
      if (++blankRun == k) {
        int32_t start = i - k + 1;
        if (!ProgramBytes(volume, RecordAddress(volume, current, start), entry->records,
                          k * FFS_RECORD_SIZE)) {
          return false;
        }
        entry->cluster = current;
        entry->slot = uint16_t(start);
        return true;
      }
      continue;
    }
    blankRun = 0;
    if (IsDeleted(record)) reusable++;
  }
  if (reusable < k) return Error_Set("Directory is Full");

  int32_t slot = RewriteDirectory(volume, entry->directory, current, entry->records[0], k, kNone);
  if (slot < 0) return false;
  entry->cluster = volume->directoryCache[entry->directory];
  entry->slot = uint16_t(slot);
  return true;
}

// Rewrites a directory into its other cluster with its ".." record naming
// a new parent (a moved directory); the records keep their order.
bool ReparentDirectory(FfsVolume* volume, uint16_t directory, uint16_t parent) {
  uint16_t current = CurrentCluster(volume, directory);
  if (current == kNone || !ReadCluster(volume, current, volume->scratch)) return false;
  if (Get16(volume->scratch + kFirstCluster) == parent) return true;
  return RewriteDirectory(volume, directory, current, nullptr, 0, parent) >= 0;
}

// A directory holds nothing but its ".." record.
bool DirectoryEmpty(FfsVolume* volume, uint16_t directory) {
  uint16_t current = CurrentCluster(volume, directory);
  if (current == kNone) return true;
  uint8_t* buffer = volume->scratch;
  if (!ReadCluster(volume, current, buffer)) return false;
  for (int32_t i = 1; i < RecordsPerCluster(volume); i++) {
    if (EntryAt(volume, buffer, i)) return false;
  }
  return true;
}

// Another handle of the volume has this entry open.
bool EntryIsOpen(FfsVolume* volume, const FfsEntry* entry, const FS_FILE* except) {
  for (FS_FILE* file = volume->common.openFiles; file; file = file->next) {
    if (file == except) continue;
    const FfsEntry& open = ((const FfsFile*)file)->entry;
    if (open.directory != entry->directory || open.count != entry->count) continue;
    bool same = true;
    for (int32_t r = 0; r < entry->count && same; r++) same = SameNameChars(open.records[r], entry->records[r]);
    if (same) return true;
  }
  return false;
}

bool IncompleteFile(FfsVolume* volume, const uint8_t* first) {
  return (first[kAttributes] & FFS_ATTRIBUTE_FILE) &&
         Get32(first + kSize) > uint32_t(volume->common.totalBytes);
}

bool ClearPending(FfsVolume* volume, uint16_t cluster, uint16_t slot, const uint8_t* first) {
  uint16_t word = uint16_t(first[kChecksum] | ((first[kAttributes] & ~FFS_ATTRIBUTE_PENDING) << 8));
  return Program16(volume, RecordAddress(volume, cluster, slot) + kChecksum, word);
}

}  // namespace ffs_internal

using namespace ffs_internal;

uint8_t FFS_NameChecksum(const char* name, int32_t length) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < length; i++) sum += uint8_t(Char_ToUpper(uint8_t(name[i])));
  return uint8_t(sum);
}

int FFS_LookupPath(FfsVolume* volume, const char* path, FfsEntry* entry, uint16_t avoid, bool* passed) {
  if (passed) *passed = false;
  std::memset(entry, 0, sizeof(FfsEntry));
  entry->slot = kNone;
  uint16_t directory = 0;
  const char* p = path ? path : "";
  uint8_t* buffer = volume->scratch;
  for (;;) {
    if (passed && directory == avoid) *passed = true;
    uint16_t current = CurrentCluster(volume, directory);
    if (current == kNone) return 0;
    int32_t count = ParseName(&p, entry->records);
    volume->lastNameRecords = count;
    if (count < 0) return 0;
    bool last = (*p == 0);
    entry->count = count;
    entry->directory = directory;
    entry->cluster = current;
    entry->slot = kNone;
    entry->self = 0;
    if (count == 1 && entry->records[0][0] == '.' && entry->records[0][1] == 0) {
      // "." is the directory reached so far.
      uint8_t* record = entry->found;
      std::memset(record, 0, FFS_RECORD_SIZE);
      record[0] = '.';
      Put32(record + kSize, 0xFFFFFFFFu);
      Put16(record + kFirstCluster, directory);
      record[kAttributes] = FFS_ATTRIBUTE_DIRECTORY;
      entry->slot = 0;
      entry->self = 1;
      if (last) return 1;
      continue;
    }
    if (count == 0) return last ? 1 : 0;  // an empty name matches nothing
    if (!ReadCluster(volume, current, buffer)) return 0;
    uint16_t slot = FindEntry(volume, buffer, entry->records, count, kNone);
    if (slot == kNone) return last ? 1 : 0;
    std::memcpy(entry->found, buffer + slot * FFS_RECORD_SIZE, FFS_RECORD_SIZE);
    entry->slot = slot;
    if (last) return 1;
    if (!(entry->found[kAttributes] & FFS_ATTRIBUTE_DIRECTORY)) return 0;
    uint16_t next = Get16(entry->found + kFirstCluster);
    if (next != 0 && !DataCluster(volume, next)) return 0;
    directory = next;
  }
}

// ---------------------------------------------------------------------------
// Format, mount, unmount, idle.

int FFS_Format(FS_VOLUME* target, const char* label) {
  StorageMedium* medium = target ? target->medium : nullptr;
  if (!medium) return 0;
  int32_t c, n;
  Geometry(medium, &c, &n);
  if (n <= 4) return Error_Set("Disk too small");
  int32_t total = c * n;
  for (int32_t cluster = 0; cluster < n; cluster++) {
    Platform_ReportProgress(cluster * c, total);
    if (!FS_EraseBlocks(medium, cluster * c, c)) return 0;
  }
  uint8_t superblock[FFS_RECORD_SIZE] = {};
  superblock[0] = 'F';
  superblock[1] = 'F';
  superblock[2] = 'S';
  superblock[3] = 0;
  for (int32_t i = 0; label && i < FFS_LABEL_CHARS && label[i]; i++) superblock[4 + i] = uint8_t(label[i]);
  Put32(superblock + 16, uint32_t(total));
  Put32(superblock + 20, uint32_t(c));
  Put16(superblock + 24, uint16_t(n));
  Put16(superblock + kGeneration, 0);
  superblock[kAttributes] = FFS_ATTRIBUTE_LABEL;
  uint8_t table[8];
  Put16(table + 0, 0x0000);
  Put16(table + 2, 0x7FFF);
  Put16(table + 4, 0x0003);
  Put16(table + 6, 0x7FFF);
  if (!FS_WriteBlocks(medium, 0, superblock, FFS_RECORD_SIZE) ||
      !FS_WriteBlocks(medium, 2 * c, table, sizeof(table))) {
    return 0;
  }
  // The driver record stands in for the volume during a format.
  if (target->instanceSize >= int32_t(sizeof(FfsVolume))) ((FfsVolume*)target)->lastActivity = Clock_Milliseconds();
  return 1;
}

int FFS_Mount(FS_VOLUME* common) {
  FfsVolume* volume = VolumeOf(common);
  StorageMedium* medium = common->medium;
  if (!medium || medium->size < FFS_MIN_MEDIUM) return 0;
  int32_t c, n;
  Geometry(medium, &c, &n);
  if (n <= 4) return 0;
  // The newest valid superblock and table copies.
  int best = -1;
  uint8_t superblock[FFS_RECORD_SIZE];
  uint16_t bestGeneration = 0;
  for (int i = 0; i < 2; i++) {
    uint8_t record[FFS_RECORD_SIZE];
    if (!FS_ReadBlocks(medium, i * c, record, FFS_RECORD_SIZE)) continue;
    uint32_t magic = (uint32_t(record[0]) << 24) | (uint32_t(record[1]) << 16) | (uint32_t(record[2]) << 8) | record[3];
    uint32_t total = Get32(record + 16);
    uint32_t size = Get32(record + 20);
    uint16_t count = Get16(record + 24);
    uint16_t generation = Get16(record + kGeneration);
    if (magic != FFS_MAGIC || uint64_t(count) * size != total || size != uint32_t(c) || count <= 4 ||
        count > n || !GenerationValid(generation, i)) {
      continue;
    }
    if (best < 0 || GenerationNewer(generation, bestGeneration)) {
      best = i;
      bestGeneration = generation;
      std::memcpy(superblock, record, FFS_RECORD_SIZE);
    }
  }
  int bestTable = -1;
  uint16_t tableGeneration = 0;
  for (int i = 0; i < 2; i++) {
    uint8_t bytes[2];
    if (!FS_ReadBlocks(medium, (2 + i) * c, bytes, 2)) continue;
    uint16_t generation = Get16(bytes);
    if (!GenerationValid(generation, i)) continue;
    if (bestTable < 0 || GenerationNewer(generation, tableGeneration)) {
      bestTable = i;
      tableGeneration = generation;
    }
  }
  if (best < 0 || bestTable < 0) return 0;
  n = Get16(superblock + 24);
  int64_t tableBytes = int64_t(c) + 8 * int64_t(n);
  auto* block = (uint8_t*)Mem_AllocUntagged(int32_t(tableBytes));
  if (!block) return 0;
  std::memcpy(volume->superblock, superblock, FFS_RECORD_SIZE);
  volume->clusterSize = c;
  volume->clusterCount = n;
  volume->tables = block;
  volume->scratch = block;
  volume->table = (uint16_t*)(block + c);
  volume->erased = volume->table + n;
  volume->toErase = volume->erased + n;
  volume->directoryCache = volume->toErase + n;
  volume->erasedCount = 0;
  volume->toEraseCount = 0;
  for (int32_t i = 0; i < n; i++) volume->directoryCache[i] = kNone;
  volume->directoryCache[0] = uint16_t(best);
  volume->tableAddress = c * (2 + bestTable);
  std::vector<uint8_t> bytes(size_t(n) * 2);
  if (!FS_ReadBlocks(medium, volume->tableAddress, bytes.data(), n * 2)) {
    Mem_FreeUntagged(block);
    volume->tables = nullptr;
    return 0;
  }
  for (int32_t i = 0; i < n; i++) volume->table[i] = Get16(&bytes[size_t(i) * 2]);
  std::memcpy(volume->label, superblock + 4, FFS_LABEL_CHARS);
  volume->label[FFS_LABEL_CHARS] = 0;
  common->label = volume->label;
  common->totalBytes = int32_t(Get32(superblock + 16));
  volume->tableChanged = 0;
  volume->lastNameRecords = 0;
  Repair(volume);
  // Both lists hand out their last cluster first: the highest.
  for (int32_t cluster = 4; cluster < n; cluster++) {
    if (volume->table[cluster] == FFS_CLUSTER_ERASED) volume->erased[volume->erasedCount++] = uint16_t(cluster);
    if (volume->table[cluster] == FFS_CLUSTER_DIRTY) volume->toErase[volume->toEraseCount++] = uint16_t(cluster);
  }
  common->freeBytes = (volume->erasedCount + volume->toEraseCount) * c;
  volume->tableChanged = 0;
  volume->lastActivity = Clock_Milliseconds();
  return 1;
}

int FFS_Unmount(FS_VOLUME* common) {
  FfsVolume* volume = VolumeOf(common);
  if (volume->tables) Mem_FreeUntagged(volume->tables);
  volume->tables = nullptr;
  volume->scratch = nullptr;
  volume->table = volume->erased = volume->toErase = volume->directoryCache = nullptr;
  volume->erasedCount = volume->toEraseCount = 0;
  common->label = nullptr;
  return 1;
}

void FFS_Idle(FS_VOLUME* common) {
  FfsVolume* volume = VolumeOf(common);
  if (!volume->tables || volume->toEraseCount == 0) return;
  if (Clock_Milliseconds() - volume->lastActivity < kIdleDelayMs) return;
  if (!FS_IsReady(common->medium)) return;
  uint16_t cluster = volume->toErase[volume->toEraseCount - 1];
  if (!EraseCluster(volume, cluster)) return;
  volume->toEraseCount--;
  volume->erased[volume->erasedCount++] = cluster;
  volume->table[cluster] = FFS_CLUSTER_ERASED;
  volume->tableChanged = 1;
}

// ---------------------------------------------------------------------------
// Files.

namespace {

FfsFile* FileOf(FS_FILE* file) { return (FfsFile*)file; }

// The entry may no longer be where it was added when its directory was
// compacted since: finds it again by name among the entries whose close has
// not finished.
bool RelocateCreated(FfsVolume* volume, FfsEntry* entry) {
  uint16_t current = CurrentCluster(volume, entry->directory);
  if (current == kNone) return false;
  if (current == entry->cluster) return true;
  uint8_t* buffer = volume->scratch;
  if (!ReadCluster(volume, current, buffer)) return false;
  for (int32_t start = 0;;) {
    uint16_t slot = FindEntry(volume, buffer, entry->records, entry->count, kNone, start);
    if (slot == kNone) return false;
    if (Get32(buffer + slot * FFS_RECORD_SIZE + kSize) == 0xFFFFFFFFu) {
      entry->cluster = current;
      entry->slot = slot;
      return true;
    }
    start = slot + 1;
  }
}

}  // namespace

int FFS_Open(FS_FILE* common, int create) {
  FfsFile* file = FileOf(common);
  FfsVolume* volume = VolumeOf(common->volume);
  FfsEntry* entry = &file->entry;
  if (!FFS_LookupPath(volume, common->path, entry)) return Error_Set("Path Not Found");
  common->position = 0;
  bool exists = entry->slot != kNone;
  if (create) {
    if (entry->count <= 0 || entry->self) return Error_Set("Invalid Path");
    if (exists) {
      if (!(entry->found[kAttributes] & FFS_ATTRIBUTE_FILE) || entry->slot == 0) return Error_Set("Invalid Path");
      if (EntryIsOpen(volume, entry, common)) return Error_Set("File is in use");
    }
    // The older file stays until this one is closed.
    file->replacing = exists ? 1 : 0;
    uint8_t* record = entry->records[0];
    record[kAttributes] |= FFS_ATTRIBUTE_FILE;
    if (file->replacing) record[kAttributes] |= FFS_ATTRIBUTE_PENDING;
    std::memset(record + kSize, 0xFF, kChecksum - kSize);  // size, bytes 20..27, first cluster
    if (!AddDirEntry(volume, entry)) {
      Touch(volume);
      return 0;
    }
    file->size = 0;
    common->length = 0;
    file->created = 1;
    file->first = kNone;
    file->current = FFS_CLUSTER_LAST;
    file->last = FFS_CLUSTER_LAST;
    Touch(volume);
    return 1;
  }
  if (!exists || entry->self || !(entry->found[kAttributes] & FFS_ATTRIBUTE_FILE)) {
    Touch(volume);
    return Error_Set("File Not Found");
  }
  file->created = 0;
  file->replacing = 0;
  file->size = Get32(entry->found + kSize);
  // A file whose close never finished has no length to read.
  common->length = file->size > uint32_t(volume->common.totalBytes) ? 0 : int32_t(file->size);
  file->first = Get16(entry->found + kFirstCluster);
  if (!DataCluster(volume, file->first)) file->first = kNone;
  file->current = file->first == kNone ? FFS_CLUSTER_LAST : file->first;
  file->last = FFS_CLUSTER_LAST;
  Touch(volume);
  return 1;
}

int FFS_Close(FS_FILE* common) {
  FfsFile* file = FileOf(common);
  FfsVolume* volume = VolumeOf(common->volume);
  Touch(volume);
  if (!file->created || !volume->tables) return 1;
  FfsEntry* entry = &file->entry;
  // The table first: the record must never name clusters that the medium's
  // table still lists as free.
  if (volume->tableChanged && !WriteTable(volume)) return 0;
  if (!RelocateCreated(volume, entry)) return 0;
  int32_t address = RecordAddress(volume, entry->cluster, entry->slot);
  uint16_t olderSlot = kNone;
  int32_t olderCount = 0;
  if (file->replacing) {
    uint8_t* buffer = volume->scratch;
    if (!ReadCluster(volume, entry->cluster, buffer)) return 0;
    olderSlot = FindEntry(volume, buffer, entry->records, entry->count, entry->slot);
    if (olderSlot != kNone) {
      olderCount = EntryAt(volume, buffer, olderSlot);
      uint8_t location[4];
      Put16(location, entry->directory);
      Put16(location + 2, olderSlot);
      if (!ProgramBytes(volume, address + kLocation, location, 4)) return 0;
    }
  }
  // First cluster, then the size's low half, then its high half: until the
  // last word is in, the size reads above the volume's total.
  uint8_t bytes[4];
  Put32(bytes, file->size);
  if (!Program16(volume, address + kFirstCluster, file->first) ||
      !ProgramBytes(volume, address + kSize, bytes, 2) ||
      !ProgramBytes(volume, address + kSize + 2, bytes + 2, 2)) {
    return 0;
  }
  Put32(entry->records[0] + kSize, file->size);
  Put16(entry->records[0] + kFirstCluster, file->first);
  if (file->replacing) {
    if (olderSlot != kNone) {
      FfsEntry older = {};
      older.count = olderCount;
      older.cluster = entry->cluster;
      older.slot = olderSlot;
      if (!ReadBytes(volume, RecordAddress(volume, entry->cluster, olderSlot), older.found, FFS_RECORD_SIZE)) {
        return 0;
      }
      FreeEntry(volume, &older);
    }
    if (!ClearPending(volume, entry->cluster, entry->slot, entry->records[0])) return 0;
  }
  file->created = 0;
  Touch(volume);
  return 1;
}

int32_t FFS_Read(FS_FILE* common, void* buffer, int32_t count) {
  FfsFile* file = FileOf(common);
  FfsVolume* volume = VolumeOf(common->volume);
  if (!volume->tables || count <= 0) return 0;
  int64_t available = int64_t(common->length) - common->position;
  if (available <= 0) return 0;
  int32_t n = count < available ? count : int32_t(available);
  const int32_t c = volume->clusterSize;
  int32_t done = 0;
  auto* out = (uint8_t*)buffer;
  while (done < n && DataCluster(volume, file->current)) {
    int32_t offset = common->position % c;
    int32_t chunk = c - offset;
    if (chunk > n - done) chunk = n - done;
    if (!ReadBytes(volume, ClusterAddress(volume, file->current) + offset, out + done, chunk)) {
      Touch(volume);
      return 0;
    }
    done += chunk;
    common->position += chunk;
    if (common->position % c == 0) file->current = NextCluster(volume, file->current);
  }
  Touch(volume);
  return done;
}

namespace {

// Moves the position forward by count bytes, the current cluster following
// it across cluster boundaries.
void Advance(FfsVolume* volume, FfsFile* file, int32_t count) {
  const int32_t c = volume->clusterSize;
  while (count > 0) {
    int32_t step = c - file->common.position % c;
    if (step > count) step = count;
    file->common.position += step;
    count -= step;
    if (file->common.position % c == 0) file->current = NextCluster(volume, file->current);
  }
}

}  // namespace

int32_t FFS_Write(FS_FILE* common, const void* buffer, int32_t count) {
  FfsFile* file = FileOf(common);
  FfsVolume* volume = VolumeOf(common->volume);
  if (!file->created || !volume->tables || count <= 0) return 0;
  const int32_t c = volume->clusterSize;
  auto* in = (const uint8_t*)buffer;
  int32_t written = 0;
  while (written < count) {
    if (common->position < common->length) {
      // Written data is never overwritten: those bytes count as written.
      int32_t skip = common->length - common->position;
      if (skip > count - written) skip = count - written;
      Advance(volume, file, skip);
      written += skip;
      continue;
    }
    if (file->current == FFS_CLUSTER_LAST) {
      uint16_t cluster = AllocCluster(volume, &file->first, &file->last);
      if (cluster == kNone) break;
      file->current = cluster;
    }
    int32_t offset = common->position % c;
    int32_t chunk = c - offset;
    if (chunk > count - written) chunk = count - written;
    if (!ProgramBytes(volume, ClusterAddress(volume, file->current) + offset, in + written, chunk)) break;
    written += chunk;
    common->position += chunk;
    common->length = common->position;
    file->size = uint32_t(common->length);
    if (common->position % c == 0) file->current = NextCluster(volume, file->current);
  }
  Touch(volume);
  return written;
}

int32_t FFS_Seek(FS_FILE* common, int32_t position) {
  FfsFile* file = FileOf(common);
  FfsVolume* volume = VolumeOf(common->volume);
  if (file->first == kNone || !volume->tables) return 0;
  file->current = file->first;
  common->position = 0;
  Advance(volume, file, position);
  return common->position;
}

// ---------------------------------------------------------------------------
// Names and directories.

int FFS_Delete(FS_VOLUME* common, const char* path) {
  FfsVolume* volume = VolumeOf(common);
  if (!volume->tables) return 0;
  FfsEntry entry;
  bool found = FFS_LookupPath(volume, path, &entry) && entry.slot != kNone;
  Touch(volume);
  // The first record of a directory cluster (superblock, "..") and "." are
  // part of their directory, not entries of their own.
  if (!found || entry.self || entry.slot == 0) return Error_Set("File Not Found");
  // An open handle would go on reading clusters that are reused.
  if (EntryIsOpen(volume, &entry, nullptr)) return Error_Set("File is in use");
  if (entry.found[kAttributes] & FFS_ATTRIBUTE_DIRECTORY) {
    uint16_t directory = Get16(entry.found + kFirstCluster);
    if (DataCluster(volume, directory)) {
      if (!DirectoryEmpty(volume, directory)) return Error_Set("Directory Not Empty");
      volume->directoryCache[directory] = kNone;
    }
  }
  FreeEntry(volume, &entry);
  Touch(volume);
  return 1;
}

int FFS_Rename(FS_VOLUME* common, const char* path, const char* newPath) {
  FfsVolume* volume = VolumeOf(common);
  if (!volume->tables) return 0;
  Touch(volume);
  FfsEntry source;
  if (!FFS_LookupPath(volume, path, &source) || source.slot == kNone || source.self || source.slot == 0) {
    return Error_Set("Source Path Not Found");
  }
  if (EntryIsOpen(volume, &source, nullptr)) return Error_Set("File is in use");
  bool isDirectory = (source.found[kAttributes] & FFS_ATTRIBUTE_DIRECTORY) != 0;
  uint16_t moved = isDirectory ? Get16(source.found + kFirstCluster) : kNone;
  FfsEntry destination;
  bool intoItself = false;
  if (!FFS_LookupPath(volume, newPath, &destination, moved, &intoItself) || destination.slot != kNone ||
      destination.count <= 0) {
    return Error_Set("Destination Already Exist");
  }
  // A directory moved below itself would leave the tree.
  if (intoItself) return Error_Set("Invalid Path");
  uint8_t* record = destination.records[0];
  std::memcpy(record + kSize, source.found + kSize, 4);
  std::memset(record + kLocation, 0xFF, 4);
  std::memcpy(record + kLocation + 4, source.found + kLocation + 4, kChecksum - kLocation - 4);
  record[kAttributes] = uint8_t((source.found[kAttributes] & ~(FFS_ATTRIBUTE_CONTINUED | FFS_ATTRIBUTE_PENDING)) |
                                (record[kAttributes] & FFS_ATTRIBUTE_CONTINUED) | FFS_ATTRIBUTE_PENDING);
  if (!AddDirEntry(volume, &destination)) return 0;
  // Adding may have compacted the source's directory: the source is looked
  // up again, so the two names never share one chain.
  if (!FFS_LookupPath(volume, path, &source) || source.slot == kNone) return Error_Set("Source Path Not Found");
  uint8_t location[4];
  Put16(location, source.directory);
  Put16(location + 2, source.slot);
  int32_t address = RecordAddress(volume, destination.cluster, destination.slot);
  if (!ProgramBytes(volume, address + kLocation, location, 4)) return 0;
  Put16(record + kLocation, source.directory);
  Put16(record + kLocation + 2, source.slot);
  if (!ClearRecords(volume, source.cluster, source.slot, source.count)) return 0;
  if (!ClearPending(volume, destination.cluster, destination.slot, record)) return 0;
  // A directory that moved to another parent gets its ".." record anew.
  if (isDirectory && destination.directory != source.directory && DataCluster(volume, moved) &&
      !ReparentDirectory(volume, moved, destination.directory)) {
    return 0;
  }
  Touch(volume);
  return 1;
}

int FFS_MakeDir(FS_VOLUME* common, const char* path) {
  FfsVolume* volume = VolumeOf(common);
  if (!volume->tables) return 0;
  Touch(volume);
  FfsEntry entry;
  if (!FFS_LookupPath(volume, path, &entry)) return Error_Set("Path Not Found");
  if (entry.slot != kNone) {
    if (entry.found[kAttributes] & FFS_ATTRIBUTE_DIRECTORY) return 1;
    return Error_Set("Failed to make directory");
  }
  if (entry.count <= 0) return Error_Set("Invalid Parameter");
  if (volume->erasedCount + volume->toEraseCount < 2) return Error_Set("Disk is full");
  uint16_t first = kNone, last = FFS_CLUSTER_LAST;
  if (AllocCluster(volume, &first, &last) == kNone || AllocCluster(volume, &first, &last) == kNone) {
    if (first != kNone) FreeChain(volume, first);
    return 0;
  }
  uint8_t dotdot[FFS_RECORD_SIZE] = {};
  dotdot[0] = '.';
  dotdot[1] = '.';
  Put32(dotdot + kSize, 0);
  Put32(dotdot + 20, 0xFFFFFFFFu);
  Put16(dotdot + 24, 0xFFFF);
  Put16(dotdot + kGeneration, 0);
  Put16(dotdot + kFirstCluster, entry.directory);
  dotdot[kChecksum] = kDotDotChecksum;
  dotdot[kAttributes] = FFS_ATTRIBUTE_DIRECTORY;
  uint8_t* record = entry.records[0];
  Put32(record + kSize, 0xFFFFFFFFu);
  std::memset(record + kLocation, 0xFF, kFirstCluster - kLocation);
  Put16(record + kFirstCluster, first);
  record[kAttributes] |= FFS_ATTRIBUTE_DIRECTORY;
  // The table goes out before the entry names the new clusters.
  if (!ProgramBytes(volume, ClusterAddress(volume, first), dotdot, FFS_RECORD_SIZE) ||
      (volume->tableChanged && !WriteTable(volume)) || !AddDirEntry(volume, &entry)) {
    FreeChain(volume, first);
    return 0;
  }
  volume->directoryCache[first] = kNone;
  Touch(volume);
  return 1;
}

int FFS_OpenDir(FS_DIR* common, const char* path) {
  auto* directory = (FfsDirectory*)common;
  FfsVolume* volume = VolumeOf(common->volume);
  if (!volume->tables) return 0;
  FfsEntry entry;
  Touch(volume);
  if (!FFS_LookupPath(volume, path, &entry) || entry.slot == kNone ||
      !(entry.found[kAttributes] & FFS_ATTRIBUTE_DIRECTORY)) {
    return Error_Set("Path Not Found");
  }
  uint16_t cluster = Get16(entry.found + kFirstCluster);
  if (cluster != 0 && !DataCluster(volume, cluster)) return Error_Set("Path Not Found");
  directory->directory = cluster;
  directory->nextRecord = 0;
  directory->count = 0;
  directory->name[0] = 0;
  common->name = directory->name;
  return 1;
}

int FFS_ReadDir(FS_DIR* common) {
  auto* directory = (FfsDirectory*)common;
  FfsVolume* volume = VolumeOf(common->volume);
  if (!volume->tables) return 0;
  Touch(volume);
  uint16_t current = CurrentCluster(volume, directory->directory);
  uint8_t* buffer = volume->scratch;
  if (current == kNone || !ReadCluster(volume, current, buffer)) return 0;
  const int32_t perCluster = RecordsPerCluster(volume);
  while (directory->nextRecord < perCluster) {
    int32_t index = directory->nextRecord;
    int32_t count = EntryAt(volume, buffer, index);
    if (!count) {
      directory->nextRecord++;
      continue;
    }
    directory->nextRecord = index + count;
    const uint8_t* records = buffer + index * FFS_RECORD_SIZE;
    if (!ChecksumMatches(records, count)) continue;
    std::memcpy(directory->records, records, size_t(count) * FFS_RECORD_SIZE);
    directory->count = count;
    EntryName(records, count, directory->name);
    common->name = directory->name;
    common->size = int32_t(Get32(records + kSize));
    common->attributes = uint8_t(records[kAttributes] & ~FFS_ATTRIBUTE_PENDING);
    return 1;
  }
  return 0;
}

namespace {
int FFS_CloseDirectory(FS_DIR*) { return 1; }
}  // namespace

FileSystemDriver* FFS_Register() {
  FileSystemDriver descriptor = {};
  descriptor.instanceSize = int32_t(sizeof(FfsVolume));
  descriptor.name = "FFS";
  descriptor.fileRecordSize = int32_t(sizeof(FfsFile));
  descriptor.directoryRecordSize = int32_t(sizeof(FfsDirectory));
  descriptor.mount = FFS_Mount;
  descriptor.unmount = FFS_Unmount;
  descriptor.idle = FFS_Idle;
  descriptor.format = FFS_Format;
  descriptor.open = FFS_Open;
  descriptor.close = FFS_Close;
  descriptor.read = FFS_Read;
  descriptor.write = FFS_Write;
  descriptor.seek = FFS_Seek;
  descriptor.remove = FFS_Delete;
  descriptor.rename = FFS_Rename;
  descriptor.makeDirectory = FFS_MakeDir;
  descriptor.removeDirectory = nullptr;
  descriptor.openDirectory = FFS_OpenDir;
  descriptor.readDirectory = FFS_ReadDir;
  descriptor.closeDirectory = FFS_CloseDirectory;
  return FS_RegisterDriver(&descriptor);
}

void FFS_Unregister() {
  if (FileSystemDriver* driver = FS_FindDriver("FFS")) FS_UnregisterDriver(driver);
}
