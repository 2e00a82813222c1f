// The virtual file system's bookkeeping: driver and medium lists, volumes,
// open files and directories, unaligned block access and path text.
#include "platform/vfs.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/strings.h"

namespace {

FileSystemDriver* g_drivers = nullptr;  // most recently registered first
StorageMedium* g_media = nullptr;       // most recently created first

constexpr int32_t kMaxAccessUnit = 65536;
constexpr int32_t kMaxEraseBlock = 16 * 1024 * 1024;

int32_t RoundUp4(int32_t n) { return (n + 3) & ~3; }

bool IsDriver(const FileSystemDriver* record) { return Mem_IsValid(record, MEM_TAG_FILESYSTEM); }
bool IsMedium(const StorageMedium* medium) { return Mem_IsValid(medium, MEM_TAG_MEDIUM); }
bool IsFile(const FS_FILE* file) { return Mem_IsValid(file, MEM_TAG_FILE); }
bool IsDirectory(const FS_DIR* directory) { return Mem_IsValid(directory, MEM_TAG_DIRECTORY); }

// A volume is a '__FS' block that some medium names as its volume.
bool IsVolume(const FS_VOLUME* volume) {
  if (!IsDriver(volume)) return false;
  for (StorageMedium* m = g_media; m; m = m->next) {
    if (m->volume == volume) return true;
  }
  return false;
}

// Closes a volume: its directories, its files, the driver's unmount, the
// record. The medium's volume field is cleared first, so nothing reaches
// the volume while it goes.
void CloseVolume(StorageMedium* medium) {
  FS_VOLUME* volume = medium->volume;
  if (!volume) return;
  medium->volume = nullptr;
  while (FS_DIR* directory = volume->openDirectories) {
    volume->openDirectories = directory->next;
    if (volume->closeDirectory) volume->closeDirectory(directory);
    Mem_Free(directory, MEM_TAG_DIRECTORY);
  }
  while (FS_FILE* file = volume->openFiles) {
    volume->openFiles = file->next;
    volume->close(file);
    Mem_Free(file, MEM_TAG_FILE);
  }
  if (volume->unmount) volume->unmount(volume);
  Mem_Free(volume, MEM_TAG_FILESYSTEM);
}

// The byte range [address, address + count) lies inside the medium.
bool InsideMedium(const StorageMedium* medium, int32_t address, int32_t count) {
  return address >= 0 && count >= 0 && int64_t(address) + count <= int64_t(medium->size);
}

// Forgets the cached unit when it lies in [start, end).
void ForgetCachedUnit(StorageMedium* medium, int64_t start, int64_t end) {
  if (medium->cachedUnit >= 0 && medium->cachedUnit < end &&
      int64_t(medium->cachedUnit) + medium->accessUnit > start) {
    medium->cachedUnit = -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Drivers.

FileSystemDriver* FS_RegisterDriver(const FileSystemDriver* descriptor) {
  if (!descriptor || descriptor->instanceSize < int32_t(sizeof(FileSystemDriver)) ||
      descriptor->fileRecordSize <= int32_t(sizeof(FS_FILE)) || !descriptor->open ||
      !descriptor->close || !descriptor->mount || !descriptor->read || !descriptor->name ||
      (descriptor->openDirectory &&
       descriptor->directoryRecordSize < int32_t(sizeof(FS_DIR)))) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  if (FS_FindDriver(descriptor->name)) {
    Error_Set("FileSystem '%s' already exist", descriptor->name);
    return nullptr;
  }
  int32_t nameLength = String_Length(descriptor->name);
  if (int64_t(descriptor->instanceSize) + nameLength + 1 > INT32_MAX / 2) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  auto* record = (FileSystemDriver*)Mem_Alloc(descriptor->instanceSize + nameLength + 1,
                                              MEM_TAG_FILESYSTEM);
  if (!record) return nullptr;
  Mem_Fill(record, 0, descriptor->instanceSize);
  std::memcpy(record, descriptor, sizeof(FileSystemDriver));
  char* name = (char*)record + descriptor->instanceSize;
  std::memcpy(name, descriptor->name, size_t(nameLength) + 1);
  record->name = name;
  record->medium = nullptr;
  record->label = nullptr;
  record->openFiles = nullptr;
  record->openDirectories = nullptr;
  record->previous = nullptr;
  record->next = g_drivers;
  if (g_drivers) g_drivers->previous = record;
  g_drivers = record;
  return record;
}

void FS_UnregisterDriver(FileSystemDriver* driver) {
  if (!IsDriver(driver) || IsVolume(driver)) return;
  bool registered = false;
  for (FileSystemDriver* d = g_drivers; d; d = d->next) registered |= (d == driver);
  if (!registered) return;
  for (StorageMedium* m = g_media; m; m = m->next) {
    if (m->volume && String_Compare(m->volume->name, driver->name) == 0) CloseVolume(m);
  }
  if (driver->previous) {
    driver->previous->next = driver->next;
  } else {
    g_drivers = driver->next;
  }
  if (driver->next) driver->next->previous = driver->previous;
  driver->previous = driver->next = nullptr;
  Mem_Free(driver, MEM_TAG_FILESYSTEM);
}

FileSystemDriver* FS_FindDriver(const char* name) {
  if (!name) return nullptr;
  for (FileSystemDriver* d = g_drivers; d; d = d->next) {
    if (String_Compare(d->name, name) == 0) return d;
  }
  return nullptr;
}

FileSystemDriver* FS_NextDriver(FileSystemDriver* driver) {
  return IsDriver(driver) ? driver->next : nullptr;
}

// ---------------------------------------------------------------------------
// Media.

StorageMedium* FS_CreateMedium(const StorageMediumDescriptor* descriptor) {
  if (!descriptor || descriptor->descriptorSize < int32_t(sizeof(StorageMedium)) ||
      !descriptor->read || !descriptor->name || descriptor->size <= 0 ||
      descriptor->accessUnit <= 0 || descriptor->accessUnit > kMaxAccessUnit ||
      descriptor->eraseBlock <= 0 || descriptor->eraseBlock > kMaxEraseBlock) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  int32_t nameLength = String_Length(descriptor->name);
  int32_t nameBytes = RoundUp4(nameLength + 1);
  int32_t unitBytes = RoundUp4(descriptor->accessUnit);
  int32_t blockBytes = RoundUp4(descriptor->eraseBlock);
  int32_t head = RoundUp4(int32_t(sizeof(StorageMedium)));
  auto* medium = (StorageMedium*)Mem_Alloc(head + nameBytes + unitBytes + blockBytes, MEM_TAG_MEDIUM);
  if (!medium) return nullptr;
  std::memcpy(medium, descriptor, sizeof(StorageMedium));
  char* name = (char*)medium + head;
  Mem_Fill(name, 0, nameBytes);
  std::memcpy(name, descriptor->name, size_t(nameLength));
  medium->name = name;
  medium->unitBuffer = (uint8_t*)name + nameBytes;
  medium->blockBuffer = medium->unitBuffer + unitBytes;
  medium->cachedUnit = -1;
  medium->volume = nullptr;
  medium->previous = nullptr;
  medium->next = g_media;
  if (g_media) g_media->previous = medium;
  g_media = medium;
  return medium;
}

void FS_DeleteMedium(StorageMedium* medium) {
  if (!IsMedium(medium)) return;
  CloseVolume(medium);
  if (medium->previous) {
    medium->previous->next = medium->next;
  } else {
    g_media = medium->next;
  }
  if (medium->next) medium->next->previous = medium->previous;
  medium->previous = medium->next = nullptr;
  Mem_Free(medium, MEM_TAG_MEDIUM);
}

StorageMedium* FS_FindMedium(const char* name) {
  if (!name) return nullptr;
  for (StorageMedium* m = g_media; m; m = m->next) {
    if (String_Compare(m->name, name) == 0) return m;
  }
  return nullptr;
}

StorageMedium* FS_NextMedium(StorageMedium* medium) { return IsMedium(medium) ? medium->next : nullptr; }

const char* FS_MediumName(StorageMedium* medium) { return IsMedium(medium) ? medium->name : nullptr; }

// ---------------------------------------------------------------------------
// Volumes.

int FS_Mount(const char* mediumName) {
  StorageMedium* medium = FS_FindMedium(mediumName);
  if (!medium) return 0;
  if (medium->volume) return 1;
  for (FileSystemDriver* driver = g_drivers; driver; driver = driver->next) {
    auto* volume = (FS_VOLUME*)Mem_Alloc(driver->instanceSize, MEM_TAG_FILESYSTEM);
    if (!volume) return 0;
    Mem_Fill(volume, 0, driver->instanceSize);
    std::memcpy(volume, driver, sizeof(FileSystemDriver));
    volume->previous = volume->next = nullptr;
    volume->medium = medium;
    volume->label = nullptr;
    volume->openFiles = nullptr;
    volume->openDirectories = nullptr;
    if (driver->mount(volume)) {
      medium->volume = volume;
      return 1;
    }
    Mem_Free(volume, MEM_TAG_FILESYSTEM);
  }
  return 0;
}

int FS_Unmount(const char* mediumName) {
  StorageMedium* medium = FS_FindMedium(mediumName);
  if (!medium || !medium->volume) return 0;
  CloseVolume(medium);
  return 1;
}

int FS_Format(const char* mediumName, const char* label, const char* driverName) {
  StorageMedium* medium = FS_FindMedium(mediumName);
  if (!medium) return 0;
  if (medium->volume) return Error_Set("Storage Media '%s' is still Mounted.", medium->name);
  auto formatWith = [&](FileSystemDriver* driver) {
    if (!driver->format) return 0;
    driver->medium = medium;
    int result = driver->format(driver, label);
    driver->medium = nullptr;
    return result;
  };
  if (driverName) {
    FileSystemDriver* driver = FS_FindDriver(driverName);
    return driver ? formatWith(driver) : 0;
  }
  for (FileSystemDriver* driver = g_drivers; driver; driver = driver->next) {
    if (int result = formatWith(driver)) return result;
  }
  return 0;
}

void FS_FlushAll() {
  for (StorageMedium* m = g_media; m; m = m->next) {
    if (m->volume && m->volume->idle) m->volume->idle(m->volume);
  }
}

FS_VOLUME* FS_ResolvePath(const char* path, char* pathPart) {
  if (!path) path = "";
  const char* colon = std::strchr(path, ':');
  const char* part = colon ? colon + 1 : path;
  if (pathPart) {
    int32_t n = String_Length(part);
    if (n > FS_PATH_SIZE - 1) n = FS_PATH_SIZE - 1;
    std::memcpy(pathPart, part, size_t(n));
    pathPart[n] = 0;
  }
  FS_VOLUME* first = nullptr;
  for (StorageMedium* m = g_media; m; m = m->next) {
    if (!m->volume) continue;
    if (!first) first = m->volume;
    if (colon && m->volume->label) {
      int32_t prefixLength = int32_t(colon - path);
      if (String_Length(m->volume->label) == prefixLength &&
          String_CompareNoCaseN(m->volume->label, path, prefixLength) == 0) {
        return m->volume;
      }
    }
  }
  return first;
}

int FS_GetVolumeInfo(const char* path, string* mediumName, string* driverName, int32_t* totalBytes,
                     int32_t* freeBytes) {
  FS_VOLUME* volume = FS_ResolvePath(path, nullptr);
  if (!volume) return 0;
  if (mediumName) mediumName->set(volume->medium->name);
  if (driverName) driverName->set(volume->name);
  if (totalBytes) *totalBytes = volume->totalBytes;
  if (freeBytes) *freeBytes = volume->freeBytes;
  return 1;
}

// ---------------------------------------------------------------------------
// Block access.

int FS_ReadBlocks(StorageMedium* medium, int32_t address, void* buffer, int32_t count) {
  if (!IsMedium(medium) || !buffer || !InsideMedium(medium, address, count)) return 0;
  const int32_t unit = medium->accessUnit;
  auto* out = (uint8_t*)buffer;
  while (count > 0) {
    int32_t offset = address % unit;
    if (offset == 0 && (uintptr_t(out) & 3) == 0 && count >= unit) {
      int32_t whole = count - count % unit;
      if (!medium->read(medium, out, address, whole)) return 0;
      address += whole;
      out += whole;
      count -= whole;
      continue;
    }
    int32_t unitAddress = address - offset;
    if (!medium->read(medium, medium->unitBuffer, unitAddress, unit)) {
      medium->cachedUnit = -1;
      return 0;
    }
    medium->cachedUnit = unitAddress;
    int32_t n = unit - offset;
    if (n > count) n = count;
    std::memcpy(out, medium->unitBuffer + offset, size_t(n));
    address += n;
    out += n;
    count -= n;
  }
  return 1;
}

int FS_WriteBlocks(StorageMedium* medium, int32_t address, const void* buffer, int32_t count) {
  if (!IsMedium(medium) || !medium->program || !buffer || !InsideMedium(medium, address, count)) {
    return 0;
  }
  const int32_t unit = medium->accessUnit;
  auto* in = (const uint8_t*)buffer;
  while (count > 0) {
    int32_t offset = address % unit;
    if (offset == 0 && (uintptr_t(in) & 3) == 0 && count >= unit) {
      int32_t whole = count - count % unit;
      // The unit buffer must not keep the old bytes of a unit programmed here.
      ForgetCachedUnit(medium, address, int64_t(address) + whole);
      if (!medium->program(medium, in, address, whole)) return 0;
      address += whole;
      in += whole;
      count -= whole;
      continue;
    }
    int32_t unitAddress = address - offset;
    int32_t n = unit - offset;
    if (n > count) n = count;
    bool wholeUnit = (n == unit);
    if (!wholeUnit && medium->cachedUnit != unitAddress) {
      if (!medium->read(medium, medium->unitBuffer, unitAddress, unit)) {
        medium->cachedUnit = -1;
        return 0;
      }
    }
    std::memcpy(medium->unitBuffer + offset, in, size_t(n));
    if (!medium->program(medium, medium->unitBuffer, unitAddress, unit)) {
      medium->cachedUnit = -1;
      return 0;
    }
    medium->cachedUnit = unitAddress;
    address += n;
    in += n;
    count -= n;
  }
  return 1;
}

int FS_EraseBlocks(StorageMedium* medium, int32_t address, int32_t count) {
  if (!IsMedium(medium) || !medium->erase || !InsideMedium(medium, address, count)) return 0;
  // The device erases whole blocks: every block the range touches.
  int64_t block = medium->eraseBlock;
  int64_t start = (address / block) * block;
  int64_t end = ((int64_t(address) + count + block - 1) / block) * block;
  ForgetCachedUnit(medium, start, end);
  return medium->erase(medium, address, count);
}

int FS_IsReady(StorageMedium* medium) {
  if (!IsMedium(medium) || !medium->ready) return 0;
  return medium->ready(medium);
}

int FS_InvokeMediumExtra(StorageMedium* medium) {
  if (!IsMedium(medium) || !medium->extra) return 0;
  return medium->extra(medium);
}

// ---------------------------------------------------------------------------
// Files and directories.

FS_FILE* FS_Open(const char* path, const char* mode) {
  char part[FS_PATH_SIZE];
  FS_VOLUME* volume = FS_ResolvePath(path, part);
  if (!volume) return nullptr;
  int32_t pathLength = String_Length(part);
  auto* file = (FS_FILE*)Mem_Alloc(volume->fileRecordSize + pathLength + 1, MEM_TAG_FILE);
  if (!file) return nullptr;
  Mem_Fill(file, 0, volume->fileRecordSize);
  file->path = (char*)file + volume->fileRecordSize;
  std::memcpy(file->path, part, size_t(pathLength) + 1);
  file->volume = volume;
  int create = (mode && mode[0] == 'w') ? 1 : 0;
  if (!volume->open(file, create)) {
    Mem_Free(file, MEM_TAG_FILE);
    return nullptr;
  }
  file->previous = nullptr;
  file->next = volume->openFiles;
  if (volume->openFiles) volume->openFiles->previous = file;
  volume->openFiles = file;
  return file;
}

void FS_Close(FS_FILE* file) {
  if (!IsFile(file)) return;
  FS_VOLUME* volume = file->volume;
  volume->close(file);
  if (file->previous) {
    file->previous->next = file->next;
  } else {
    volume->openFiles = file->next;
  }
  if (file->next) file->next->previous = file->previous;
  Mem_Free(file, MEM_TAG_FILE);
}

namespace {
// itemSize x itemCount as a byte count, or -1 when it is negative or too big.
int32_t ByteCount(int32_t itemSize, int32_t itemCount) {
  int64_t n = int64_t(itemSize) * itemCount;
  return (n < 0 || n > INT32_MAX) ? -1 : int32_t(n);
}
}  // namespace

int32_t FS_Read(void* buffer, int32_t itemSize, int32_t itemCount, FS_FILE* file) {
  if (!IsFile(file) || !buffer) return 0;
  int32_t n = ByteCount(itemSize, itemCount);
  if (n <= 0) return 0;
  return file->volume->read(file, buffer, n);
}

int32_t FS_Write(const void* buffer, int32_t itemSize, int32_t itemCount, FS_FILE* file) {
  if (!IsFile(file) || !buffer || !file->volume->write) return 0;
  int32_t n = ByteCount(itemSize, itemCount);
  if (n <= 0) return 0;
  return file->volume->write(file, buffer, n);
}

int32_t FS_Seek(FS_FILE* file, int32_t offset, int32_t origin) {
  if (!IsFile(file)) return 0;
  int64_t target = offset;
  if (origin == 1) target = int64_t(file->position) + offset;
  if (origin == 2) target = int64_t(file->length) - offset;
  // Compared as unsigned: a target below 0 lands at the end.
  if (target < 0 || uint64_t(target) > uint32_t(file->length)) target = uint32_t(file->length);
  if (!file->volume->seek) return file->position;
  file->position = file->volume->seek(file, int32_t(target));
  return file->position;
}

int32_t FS_Tell(FS_FILE* file) { return IsFile(file) ? file->position : 0; }

int32_t FS_Length(FS_FILE* file) { return IsFile(file) ? file->length : 0; }

int FS_MakeDir(const char* path) {
  char part[FS_PATH_SIZE];
  FS_VOLUME* volume = FS_ResolvePath(path, part);
  if (!volume || !volume->makeDirectory) return 0;
  return volume->makeDirectory(volume, part);
}

int FS_Delete(const char* path) {
  char part[FS_PATH_SIZE];
  FS_VOLUME* volume = FS_ResolvePath(path, part);
  if (!volume || !volume->remove) return 0;
  return volume->remove(volume, part);
}

int FS_RemoveDir(const char* path) {
  char part[FS_PATH_SIZE];
  FS_VOLUME* volume = FS_ResolvePath(path, part);
  if (!volume || !volume->removeDirectory) return 0;
  return volume->removeDirectory(volume, part);
}

int FS_Rename(const char* path, const char* newPath) {
  char part[FS_PATH_SIZE];
  FS_VOLUME* volume = FS_ResolvePath(path, part);
  if (!volume || !volume->rename || !newPath) return 0;
  return volume->rename(volume, part, newPath);
}

FS_DIR* FS_OpenDir(const char* path) {
  char part[FS_PATH_SIZE];
  FS_VOLUME* volume = FS_ResolvePath(path, part);
  if (!volume || !volume->openDirectory) return nullptr;
  auto* directory = (FS_DIR*)Mem_Alloc(volume->directoryRecordSize, MEM_TAG_DIRECTORY);
  if (!directory) return nullptr;
  Mem_Fill(directory, 0, volume->directoryRecordSize);
  directory->volume = volume;
  if (!volume->openDirectory(directory, part)) {
    Mem_Free(directory, MEM_TAG_DIRECTORY);
    return nullptr;
  }
  directory->previous = nullptr;
  directory->next = volume->openDirectories;
  if (volume->openDirectories) volume->openDirectories->previous = directory;
  volume->openDirectories = directory;
  return directory;
}

FS_DIR* FS_ReadDir(FS_DIR* directory) {
  if (!IsDirectory(directory) || !directory->volume->readDirectory) return nullptr;
  return directory->volume->readDirectory(directory) ? directory : nullptr;
}

void FS_CloseDir(FS_DIR* directory) {
  if (!IsDirectory(directory)) return;
  FS_VOLUME* volume = directory->volume;
  if (volume->closeDirectory) volume->closeDirectory(directory);
  if (directory->previous) {
    directory->previous->next = directory->next;
  } else {
    volume->openDirectories = directory->next;
  }
  if (directory->next) directory->next->previous = directory->previous;
  Mem_Free(directory, MEM_TAG_DIRECTORY);
}

// ---------------------------------------------------------------------------
// Path text.

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Applies the components of path to text; ".." never removes characters
// below floor.
void ApplyComponents(string* text, const char* path, int32_t floor) {
  const char* p = path;
  while (*p) {
    const char* start = p;
    while (*p && !IsSeparator(*p)) p++;
    int32_t n = int32_t(p - start);
    if (*p) p++;
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      int32_t length = text->length;
      if (length > floor && IsSeparator(text->c_str()[length - 1])) length--;
      while (length > floor && !IsSeparator(text->c_str()[length - 1])) length--;
      if (length > floor) length--;  // the separator itself
      text->setLength(length);
      continue;
    }
    if (text->length == 0 || !IsSeparator(text->c_str()[text->length - 1])) text->appendChar('/');
    text->appendN(start, n);
  }
}

void EndWithSeparator(string* text) {
  if (text->length == 0 || !IsSeparator(text->c_str()[text->length - 1])) text->appendChar('/');
}

void DropTrailingSeparator(string* text, int32_t floor) {
  if (text->length > floor && IsSeparator(text->c_str()[text->length - 1])) {
    text->setLength(text->length - 1);
  }
}

}  // namespace

void Path_Normalize(string* current, const char* path) {
  if (!current || !path) return;
  if (IsSeparator(path[0])) {
    current->clear();
    path++;
  }
  EndWithSeparator(current);
  ApplyComponents(current, path, 0);
  DropTrailingSeparator(current, 0);
}

void Path_NormalizeUnder(string* out, const char* root, const char* currentDirectory,
                         const char* path) {
  if (!out) return;
  out->set(root);
  int32_t floor = out->length;
  out->appendChar('/');
  if (!path) path = "";
  if (IsSeparator(path[0])) {
    path++;
  } else if (currentDirectory) {
    ApplyComponents(out, currentDirectory, floor);
  }
  ApplyComponents(out, path, floor);
  DropTrailingSeparator(out, floor);
}
