// FFS: a file system for NOR flash media, registered as the "FFS" driver of
// the virtual file system.
//
// Flash can only clear bits by programming, and only whole erase blocks
// return to all ones, slowly. FFS therefore never rewrites a byte except by
// clearing bits: files are written once and their directory record is
// completed when they are closed; freed clusters are erased in the
// background; directories and the cluster table are rewritten into a second
// copy with a higher generation number when they cannot be updated in place.
//
// On-medium format (all multi-byte fields little-endian):
//   - cluster size C = the largest of 65536, the access unit (when above
//     65536) and the erase block; cluster count N = medium size / C, at most
//     32768;
//   - clusters 0 and 1: the two copies of the root directory, whose first
//     record is the superblock; clusters 2 and 3: the two copies of the
//     cluster table (N 16-bit entries, entry 0 the table generation);
//     clusters 4 .. N - 1: files and directories;
//   - a directory cluster holds C / 32 records of 32 bytes; an entry is 1 to
//     8 records (names up to 128 characters).
//
// Every change reaches the medium in an order that survives a power loss at
// any point: a remount then finds each file, directory and name either as
// it was before the interrupted operation or as it is after it. The mount
// finishes what such an operation left behind (see ffs.cpp).
#pragma once

#include <cstdint>

#include "platform/vfs.h"

constexpr int32_t FFS_RECORD_SIZE = 32;
constexpr int32_t FFS_MAX_RECORDS = 8;     // records of one entry
constexpr int32_t FFS_NAME_CHARS = 16;     // name characters per record
constexpr int32_t FFS_MAX_CLUSTERS = 32768;
constexpr int32_t FFS_MIN_MEDIUM = 262144;
constexpr int32_t FFS_MIN_CLUSTER = 65536;
constexpr int32_t FFS_LABEL_CHARS = 11;

// Record attributes.
constexpr uint8_t FFS_ATTRIBUTE_FILE = 0x01;
constexpr uint8_t FFS_ATTRIBUTE_DIRECTORY = 0x02;
constexpr uint8_t FFS_ATTRIBUTE_LABEL = 0x08;
// The entry supersedes another one (a rename or a replaced file) that is
// still being removed; cleared once it is gone.
constexpr uint8_t FFS_ATTRIBUTE_PENDING = 0x40;
constexpr uint8_t FFS_ATTRIBUTE_CONTINUED = 0x80;

// Cluster table entries.
constexpr uint16_t FFS_CLUSTER_ERASED = 0xFFFF;  // free and erased
constexpr uint16_t FFS_CLUSTER_DIRTY = 0x0000;   // free, to be erased before use
constexpr uint16_t FFS_CLUSTER_LAST = 0x7FFF;    // last cluster of a chain
constexpr uint16_t FFS_NO_SLOT = 0xFFFF;

// The superblock's magic: the bytes 'F', 'F', 'S', 0.
constexpr uint32_t FFS_MAGIC = 0x46465300u;

// One directory entry as the driver holds it.
struct FfsEntry {
  uint8_t records[FFS_MAX_RECORDS][FFS_RECORD_SIZE];  // the name's records
  int32_t count;          // records of the name
  uint16_t directory;     // first cluster of the directory that holds it (0: root)
  uint16_t cluster;       // that directory's cluster the slot lies in
  uint16_t slot;          // index of the first record, FFS_NO_SLOT when missing
  uint8_t self;           // the entry is the directory itself (".")
  uint8_t found[FFS_RECORD_SIZE];  // the entry's first record on the medium
};

// The driver's part of a volume record.
struct FfsVolume {
  FileSystemDriver common;
  uint8_t superblock[FFS_RECORD_SIZE];  // the current root copy's first record
  char label[FFS_LABEL_CHARS + 1];
  int32_t clusterSize;     // C
  int32_t clusterCount;    // N
  int32_t tableAddress;    // medium address of the current table copy
  void* tables;            // one untagged block of C + 8N bytes behind the fields below
  uint8_t* scratch;        // one cluster
  uint16_t* table;         // N entries
  uint16_t* erased;        // free erased clusters; the last is handed out first
  int32_t erasedCount;
  uint16_t* toErase;       // free clusters still to be erased
  int32_t toEraseCount;
  uint16_t* directoryCache;  // each directory's current cluster, 0xFFFF not looked up
  int32_t tableChanged;
  uint32_t lastActivity;   // ms of Clock_Milliseconds
  int32_t lastNameRecords; // records of the last parsed name
};

// The driver's part of an open-file record.
struct FfsFile {
  FS_FILE common;
  FfsEntry entry;
  uint32_t size;
  uint16_t first;          // first cluster, 0xFFFF for none
  uint16_t current;        // cluster of the position, FFS_CLUSTER_LAST past the chain
  uint16_t last;           // last cluster of the chain
  int32_t created;         // opened for writing
  int32_t replacing;       // an older file of the name goes when this one is closed
};

// The driver's part of an open-directory record.
struct FfsDirectory {
  FS_DIR common;
  uint8_t records[FFS_MAX_RECORDS][FFS_RECORD_SIZE];
  int32_t count;
  char name[FFS_MAX_RECORDS * FFS_NAME_CHARS + 1];
  uint16_t directory;      // first cluster of the listed directory
  int32_t nextRecord;
};

// Registers the "FFS" driver (at platform start-up); the record or null.
[[nodiscard]] FileSystemDriver* FFS_Register();
// Unregisters it, closing its volumes.
void FFS_Unregister();

// Driver operations (reached through the virtual file system).
[[nodiscard]] int FFS_Mount(FS_VOLUME* volume);
int FFS_Unmount(FS_VOLUME* volume);
void FFS_Idle(FS_VOLUME* volume);
[[nodiscard]] int FFS_Format(FS_VOLUME* volume, const char* label);
[[nodiscard]] int FFS_Open(FS_FILE* file, int create);
int FFS_Close(FS_FILE* file);
[[nodiscard]] int32_t FFS_Read(FS_FILE* file, void* buffer, int32_t count);
[[nodiscard]] int32_t FFS_Write(FS_FILE* file, const void* buffer, int32_t count);
int32_t FFS_Seek(FS_FILE* file, int32_t position);
[[nodiscard]] int FFS_Delete(FS_VOLUME* volume, const char* path);
[[nodiscard]] int FFS_Rename(FS_VOLUME* volume, const char* path, const char* newPath);
[[nodiscard]] int FFS_MakeDir(FS_VOLUME* volume, const char* path);
[[nodiscard]] int FFS_OpenDir(FS_DIR* directory, const char* path);
[[nodiscard]] int FFS_ReadDir(FS_DIR* directory);

// Looks a path up (components separated by '/' or '\\', no leading
// separator) into entry: 1 when every directory on the way exists; the last
// component may be missing (slot FFS_NO_SLOT, records = the parsed name).
// When avoid is not 0xFFFF, *passed tells whether the walk entered that
// directory.
int FFS_LookupPath(FfsVolume* volume, const char* path, FfsEntry* entry, uint16_t avoid = 0xFFFF,
                   bool* passed = nullptr);

// The sum modulo 256 of the name's characters, 'a'..'z' folded to upper case.
uint8_t FFS_NameChecksum(const char* name, int32_t length);
