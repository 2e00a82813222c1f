// The platform's own virtual file system, separate from the operating
// system's files.
//
//   - Storage media: block devices described by a table of operations
//     (StorageMedium), read and programmed in access units and erased in
//     erase blocks.
//   - File-system drivers (FileSystemDriver): a table of operations and
//     record sizes, registered under a unique name.
//   - Volumes: a driver mounted on a medium. A volume record begins with a
//     copy of its driver's descriptor and continues with the driver's own
//     state (instanceSize bytes in all).
//   - Open files (FS_FILE) and directories (FS_DIR), kept in lists on their
//     volume and closed by force when the volume goes.
//
// Paths name a volume by a prefix before ':' ("DATA:/dir/file" reaches the
// volume labelled DATA); the driver only ever sees the part after the ':'.
//
// Every record is a tagged block: drivers and volumes '__FS', media '__SM',
// open files 'FILE', open directories '_DIR'. Every call checks the tag of
// the record it is given and does nothing (0 or null) for a stale or foreign
// one. The layer takes no lock: it belongs to the thread that runs the frame.
#pragma once

#include <cstdint>

class string;  // platform/strings.h

struct FileSystemDriver;
struct StorageMedium;
struct FS_FILE;
struct FS_DIR;

// A volume record begins with the driver descriptor of its driver.
typedef FileSystemDriver FS_VOLUME;

// Bytes of the buffer a path part is resolved into (at most 255 characters).
constexpr int32_t FS_PATH_SIZE = 256;

// Directory entry attributes.
constexpr uint8_t FS_ATTRIBUTE_FILE = 0x01;
constexpr uint8_t FS_ATTRIBUTE_DIRECTORY = 0x02;
constexpr uint8_t FS_ATTRIBUTE_LABEL = 0x08;

// ---------------------------------------------------------------------------
// Records.

// File-system driver descriptor; the registered driver record and every
// volume record begin with a copy of it.
struct FileSystemDriver {
  FileSystemDriver* previous;  // driver list (set by the layer)
  FileSystemDriver* next;
  StorageMedium* medium;       // volume: its medium; driver: the medium being formatted
  int32_t instanceSize;        // bytes of a volume record, at least sizeof(FileSystemDriver)
  const char* name;            // unique driver name, compared exactly
  const char* label;           // the volume's label, set by the driver's mount
  int32_t totalBytes;          // set by the driver's mount
  int32_t freeBytes;           // kept up to date by the driver
  FS_FILE* openFiles;          // head of the volume's open files
  int32_t fileRecordSize;      // bytes of an open-file record, above sizeof(FS_FILE)
  FS_DIR* openDirectories;     // head of the volume's open directories
  int32_t directoryRecordSize; // bytes of an open-directory record, at least sizeof(FS_DIR)

  int (*mount)(FS_VOLUME* volume);                 // nonzero when ready
  int (*unmount)(FS_VOLUME* volume);               // releases the driver's state
  void (*idle)(FS_VOLUME* volume);                 // background work, once a frame
  int (*format)(FS_VOLUME* volume, const char* label);  // nonzero on success
  int (*open)(FS_FILE* file, int create);          // create replaces an existing file
  int (*close)(FS_FILE* file);
  int32_t (*read)(FS_FILE* file, void* buffer, int32_t count);         // bytes read
  int32_t (*write)(FS_FILE* file, const void* buffer, int32_t count);  // bytes written
  int32_t (*seek)(FS_FILE* file, int32_t position);                    // new position
  int (*remove)(FS_VOLUME* volume, const char* path);
  int (*rename)(FS_VOLUME* volume, const char* path, const char* newPath);
  int (*makeDirectory)(FS_VOLUME* volume, const char* path);
  int (*removeDirectory)(FS_VOLUME* volume, const char* path);
  int (*openDirectory)(FS_DIR* directory, const char* path);
  int (*readDirectory)(FS_DIR* directory);   // nonzero when an entry was produced
  int (*closeDirectory)(FS_DIR* directory);
};

// Storage medium descriptor; the medium record begins with a copy of it.
// Addresses and counts are bytes.
struct StorageMedium {
  StorageMedium* previous;  // medium list (set by the layer)
  StorageMedium* next;
  FS_VOLUME* volume;        // the mounted volume, or null
  int32_t descriptorSize;   // at least sizeof(StorageMedium)
  const char* name;
  int32_t size;             // bytes of the medium
  int32_t accessUnit;       // bytes read or programmed at once
  int32_t eraseBlock;       // bytes of one erase block

  int (*read)(StorageMedium* medium, void* buffer, int32_t address, int32_t count);  // required
  int (*program)(StorageMedium* medium, const void* buffer, int32_t address, int32_t count);
  int (*erase)(StorageMedium* medium, int32_t address, int32_t count);
  int (*ready)(StorageMedium* medium);  // nonzero when not busy
  int (*extra)(StorageMedium* medium);

  int32_t cachedUnit;       // address of the unit in unitBuffer, -1 for none (set by the layer)
  uint8_t* unitBuffer;      // one access unit, rounded up to 4 bytes (set by the layer)
  uint8_t* blockBuffer;     // one erase block, rounded up to 4 bytes, for the driver
  void* user;               // the device's own value, copied from the descriptor
};
typedef StorageMedium StorageMediumDescriptor;

// Common fields of an open-file record; the driver's own fields follow.
struct FS_FILE {
  char* path;           // the record's private copy of the path part
  int32_t length;
  int32_t reserved;     // used only by directory records
  FS_FILE* previous;    // the volume's open-file list
  FS_FILE* next;
  FS_VOLUME* volume;
  int32_t position;
};

// Common fields of an open-directory record; the driver's own fields follow.
struct FS_DIR {
  char* name;           // name of the current entry
  int32_t size;         // its size
  uint8_t attributes;   // its attributes
  FS_DIR* previous;     // the volume's open-directory list
  FS_DIR* next;
  FS_VOLUME* volume;
};

// ---------------------------------------------------------------------------
// Drivers and media.

// Checks the descriptor and registers a copy of it (name copied after the
// record). Null with "Invalid Parameter" for an instance size below the
// descriptor, a file record size not above the common file fields, a
// directory record size below the common directory fields while an open
// directory operation is given, a missing name, or a missing open, close,
// mount or read operation; null with "FileSystem '%s' already exist" when the
// name is taken.
[[nodiscard]] FileSystemDriver* FS_RegisterDriver(const FileSystemDriver* descriptor);
// Closes every volume of that driver (its medium's volume becomes null),
// unlinks and frees the record.
void FS_UnregisterDriver(FileSystemDriver* driver);
FileSystemDriver* FS_FindDriver(const char* name);
FileSystemDriver* FS_NextDriver(FileSystemDriver* driver);

// Needs a descriptor size of at least sizeof(StorageMedium), a name, a read
// operation, a positive size, an access unit of 1..65536 bytes and an erase
// block of 1..16 MiB ("Invalid Parameter"). One block holds the record, the
// name, the unit buffer and the block buffer; no unit is cached.
[[nodiscard]] StorageMedium* FS_CreateMedium(const StorageMediumDescriptor* descriptor);
// Closes its volume if one is mounted, unlinks and frees the record.
void FS_DeleteMedium(StorageMedium* medium);
StorageMedium* FS_FindMedium(const char* name);
StorageMedium* FS_NextMedium(StorageMedium* medium);
const char* FS_MediumName(StorageMedium* medium);

// 1 when the medium is mounted (also when it already was): tries every
// registered driver in list order; the first whose mount succeeds becomes
// the medium's volume.
[[nodiscard]] int FS_Mount(const char* mediumName);
// 1 when a volume was closed.
int FS_Unmount(const char* mediumName);
// The format operation's result; 0 when the medium or driver is unknown and
// "Storage Media '%s' is still Mounted." for a mounted medium. Without a
// driver name every driver's format is tried in list order until one
// succeeds.
[[nodiscard]] int FS_Format(const char* mediumName, const char* label, const char* driverName);
// Calls the idle operation of every mounted volume (once a frame).
void FS_FlushAll();
// 1 when the path names a mounted volume; fills the outputs that are given.
int FS_GetVolumeInfo(const char* path, string* mediumName, string* driverName, int32_t* totalBytes,
                     int32_t* freeBytes);
// The volume the path reaches and its path part (at most 255 characters)
// in pathPart[FS_PATH_SIZE]; null when no volume is mounted. A prefix that
// matches no label (case-insensitively) reaches the first mounted volume.
FS_VOLUME* FS_ResolvePath(const char* path, char* pathPart);

// ---------------------------------------------------------------------------
// Block access for drivers. The range must lie inside the medium.

// 1, or 0 when a device read fails or the range is outside the medium.
[[nodiscard]] int FS_ReadBlocks(StorageMedium* medium, int32_t address, void* buffer, int32_t count);
// 1, or 0 without a program operation, when a device program fails or the
// range is outside the medium. Partial units are merged through the unit
// buffer; programming only clears bits on a flash medium.
[[nodiscard]] int FS_WriteBlocks(StorageMedium* medium, int32_t address, const void* buffer, int32_t count);
// The erase operation's result; 0 without one.
[[nodiscard]] int FS_EraseBlocks(StorageMedium* medium, int32_t address, int32_t count);
int FS_IsReady(StorageMedium* medium);
int FS_InvokeMediumExtra(StorageMedium* medium);

// ---------------------------------------------------------------------------
// Files and directories.

// A mode beginning with 'w' creates (replacing an existing file); anything
// else opens for reading. Null when no volume or the driver refuses.
[[nodiscard]] FS_FILE* FS_Open(const char* path, const char* mode);
void FS_Close(FS_FILE* file);
// Bytes read or written for itemSize x itemCount bytes (0 when the product
// is negative or does not fit 32 bits).
[[nodiscard]] int32_t FS_Read(void* buffer, int32_t itemSize, int32_t itemCount, FS_FILE* file);
[[nodiscard]] int32_t FS_Write(const void* buffer, int32_t itemSize, int32_t itemCount, FS_FILE* file);
// Origin 0 from the start, 1 from the current position, 2 back from the end.
// The target is limited to the length compared as unsigned, so a target
// below 0 lands at the end. Without a seek operation the position is
// returned unchanged.
int32_t FS_Seek(FS_FILE* file, int32_t offset, int32_t origin);
int32_t FS_Tell(FS_FILE* file);
int32_t FS_Length(FS_FILE* file);
[[nodiscard]] int FS_MakeDir(const char* path);
[[nodiscard]] int FS_Delete(const char* path);
[[nodiscard]] int FS_RemoveDir(const char* path);
// The new path goes to the driver unchanged, within the same volume.
[[nodiscard]] int FS_Rename(const char* path, const char* newPath);
[[nodiscard]] FS_DIR* FS_OpenDir(const char* path);
// The record when an entry was produced (name, size, attributes), else null.
[[nodiscard]] FS_DIR* FS_ReadDir(FS_DIR* directory);
void FS_CloseDir(FS_DIR* directory);

// ---------------------------------------------------------------------------
// Path text (no medium access). '/' and '\\' both separate components.

// Applies path to the current path held in the string: an absolute path
// replaces it, "." is skipped, ".." removes the last component (never
// beyond the start of the text); no trailing '/' is left.
void Path_Normalize(string* current, const char* path);
// out = root + '/' + (for a relative path) the current directory + path,
// normalised so that ".." never removes characters of the root.
void Path_NormalizeUnder(string* out, const char* root, const char* currentDirectory,
                         const char* path);
