#include "platform/host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/host/host_testing.h"
#include "platform/host/io.h"
#include "platform/memory.h"
#include "platform/strings.h"

struct OSFILE {
  int fd;
};

struct DIRITER {
  struct Entry {
    std::string name;
    int32_t flags;
    int32_t kind;
  };
  std::vector<Entry> entries;
  size_t next = 0;
};

namespace {

constexpr uint32_t kFileTag = FourCC("OSFL");
constexpr uint32_t kDirTag = FourCC("OSDI");

std::atomic<OS_ATOMIC_WRITE_HOOK> g_atomicWriteHook{nullptr};

OSFILE* AsFile(OSFILE* file) { return Mem_IsValid(file, kFileTag) ? file : nullptr; }
DIRITER* AsDir(DIRITER* it) { return Mem_IsValid(it, kDirTag) ? it : nullptr; }

// Writes all n bytes; 0 or the errno value.
int WriteAll(int fd, const uint8_t* p, int64_t n) {
  int error = 0;
  (void)Host_WriteAll(fd, p, n, &error);  // the error code tells all
  return error;
}

std::string ParentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// ---------------------------------------------------------------------------
// Files

OSFILE* Os_OpenFile(const char* path, uint32_t flags) {
  if (!path) return nullptr;
  int access;
  if ((flags & OS_FILE_READ) && (flags & OS_FILE_WRITE))
    access = O_RDWR;
  else if (flags & OS_FILE_WRITE)
    access = O_WRONLY;
  else
    access = O_RDONLY;
  int oflags = access | O_CLOEXEC;
  if (flags & OS_FILE_CREATE) oflags |= O_CREAT | O_TRUNC;
  int fd;
  do fd = open(path, oflags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  void* block = Mem_Alloc(int32_t(sizeof(OSFILE)), kFileTag);
  if (!block) {
    close(fd);
    return nullptr;
  }
  OSFILE* file = new (block) OSFILE;
  file->fd = fd;
  return file;
}

void Os_CloseFile(OSFILE* file) {
  if (!AsFile(file)) return;
  close(file->fd);
  file->fd = -1;
  Mem_Free(file, kFileTag);
}

int64_t Os_GetFileSize64(OSFILE* file) {
  if (!AsFile(file)) return -1;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return -1;
  return int64_t(st.st_size);
}

uint32_t Os_GetFileSize(OSFILE* file) {
  int64_t size = Os_GetFileSize64(file);
  return size < 0 ? 0 : uint32_t(uint64_t(size));
}

int32_t Os_ReadFile(OSFILE* file, void* buffer, int32_t size) {
  if (!AsFile(file) || !buffer || size <= 0) return 0;
  // Partial reads repeat until size bytes have come, the end is reached or
  // an error other than an interruption occurs.
  uint8_t* p = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  while (total < size) {
    ssize_t r = read(file->fd, p + total, size_t(size - total));
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    total += int32_t(r);
  }
  return total;
}

int64_t Os_GetRegularFileSize(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return -2;
  return int64_t(st.st_size);
}

uint8_t* Os_ReadWholeFile(const char* path, int64_t* size) {
  if (size) *size = 0;
  if (!path) return nullptr;
  int fd;
  do fd = open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Regular files are read in one piece of their size; anything else (and a
  // file that grows meanwhile) in growing steps until the end.
  size_t capacity = S_ISREG(st.st_mode) && st.st_size > 0 ? size_t(st.st_size) : 65536;
  if (capacity >= SIZE_MAX / 2) {
    close(fd);
    return nullptr;
  }
  uint8_t* data = static_cast<uint8_t*>(std::malloc(capacity + 1));
  size_t length = 0;
  bool ok = data != nullptr;
  while (ok) {
    if (length == capacity) {
      size_t grown = capacity + std::max<size_t>(capacity / 2, 65536);
      if (grown >= SIZE_MAX / 2) {
        ok = false;
        break;
      }
      uint8_t* bigger = static_cast<uint8_t*>(std::realloc(data, grown + 1));
      if (!bigger) {
        ok = false;
        break;
      }
      data = bigger;
      capacity = grown;
    }
    size_t want = std::min<size_t>(capacity - length, size_t(1) << 30);
    ssize_t r = read(fd, data + length, want);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (r == 0) break;
    length += size_t(r);
  }
  close(fd);
  if (!ok) {
    std::free(data);
    return nullptr;
  }
  data[length] = 0;
  if (size) *size = int64_t(length);
  return data;
}

void Os_FreeFileData(uint8_t* data) { std::free(data); }

void Os_SetAtomicWriteHook(OS_ATOMIC_WRITE_HOOK hook) { g_atomicWriteHook.store(hook); }

namespace {

// The file a path names once its symbolic links are followed (a dangling
// link gives where its target would be). 0, or ELOOP for a cycle.
int FollowLinks(std::string* path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    for (;;) {
      n = readlink(path->c_str(), link.data(), link.size());
      if (n < 0) return errno;
      if (size_t(n) < link.size()) break;
      link.resize(link.size() * 2);  // the link grew meanwhile
    }
    link.resize(size_t(n));
    if (link.empty()) return ENOENT;
    *path = link[0] == '/' ? link : ParentFolder(*path) + "/" + link;
  }
  return ELOOP;
}

// The start of the temporary names of one target: the prefix and the
// target's own mark, a hash of its file name in eight hexadecimal digits
// (a short name, so a target name near the length limit still has room
// beside it, and one no other target of the folder shares).
std::string TemporaryStem(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char mark[16];
  std::snprintf(mark, sizeof mark, "%08x-", hash);
  return std::string(OS_ATOMIC_TEMP_PREFIX) + mark;
}

bool IsTemporaryOf(const char* name, const std::string& stem) {
  if (std::strncmp(name, stem.c_str(), stem.size()) != 0) return false;
  const char* tail = name + stem.size();
  if (std::strlen(tail) != 6) return false;
  for (const char* c = tail; *c; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// Removes the temporary files of the target that a writer killed before
// its rename left in the folder: files of this user named for the target
// that no writer holds (a writer keeps its temporary file locked until
// the rename). Nothing else of the folder is touched.
void RemoveStaleTemporaries(const std::string& folder, const std::string& stem) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (struct dirent* e = readdir(dir)) {
    if (IsTemporaryOf(e->d_name, stem)) found.push_back(e->d_name);
  }
  closedir(dir);
  for (const std::string& name : found) {
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Taken while locked: a writer that finds its file gone makes another.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink > 0 &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlink(path.c_str());
    }
    close(fd);
  }
}

// A new temporary file for the target, locked; -1 with errno on failure.
int CreateTemporary(const std::string& folder, const std::string& stem, std::string* temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temp = folder + "/" + stem + "XXXXXX";
    const int fd = mkostemp(temp->data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // A clean-up of another writer may have taken it between its making
    // and the lock: it is gone (or going) then, and another is made.
    struct stat st;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

int Os_WriteFileAtomic(const char* path, const void* data, int64_t size, uint32_t mode) {
  if (!path || !*path || size < 0 || (!data && size > 0)) return EINVAL;
  std::string target(path);
  if (int err = FollowLinks(&target)) return err;
  // An existing file keeps its permission bits unless the caller insists.
  mode_t bits = mode_t(mode & 07777);
  struct stat existing;
  if (!(mode & OS_ATOMIC_FORCE_MODE) && stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    bits = existing.st_mode & 07777;
  }
  // In the same folder, so the rename never crosses file systems.
  const std::string folder = ParentFolder(target);
  const std::string stem = TemporaryStem(target);
  RemoveStaleTemporaries(folder, stem);
  std::string temp;
  int fd = CreateTemporary(folder, stem, &temp);
  if (fd < 0) return errno;
  int err = 0;
  if (fchmod(fd, bits) != 0) err = errno;
  if (!err) err = WriteAll(fd, static_cast<const uint8_t*>(data), size);
  if (!err && fsync(fd) != 0) err = errno;
  if (!err) {
    if (OS_ATOMIC_WRITE_HOOK hook = g_atomicWriteHook.load()) hook(temp.c_str());
  }
  // The lock is held through the rename: no clean-up takes the file first.
  if (!err && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) unlink(temp.c_str());
  if (close(fd) != 0 && !err) err = errno;
  if (err) return err;
  // Make the rename itself durable. A folder that cannot be flushed does not
  // undo the write, which is complete and in place.
  int dir = open(ParentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

int Os_CreateDirectories(const char* path, uint32_t mode) {
  if (!path || !*path) return EINVAL;
  std::string p(path);
  // Create each missing level from the top down.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    std::string part = p.substr(0, i);
    if (mkdir(part.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  if (stat(path, &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// ---------------------------------------------------------------------------
// Directories

DIRITER* Dir_Open(const char* path) {
  if (!path) return nullptr;
  DIR* dir = opendir(path);
  if (!dir) return nullptr;
  std::vector<DIRITER::Entry> entries;
  int dfd = dirfd(dir);
  while (struct dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st;
    bool known = fstatat(dfd, name, &st, 0) == 0 || fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    bool folder = known ? S_ISDIR(st.st_mode) : e->d_type == DT_DIR;
    bool readOnly = known && !(st.st_mode & S_IWUSR);
    int32_t flags = readOnly ? DIR_FLAG_READONLY : DIR_FLAG_WRITABLE;
    if (name[0] == '.') flags |= DIR_FLAG_HIDDEN;
    if (folder) flags |= DIR_FLAG_FOLDER;
    entries.push_back({name, flags, folder ? DIR_KIND_FOLDER : DIR_KIND_FILE});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DIRITER::Entry& a, const DIRITER::Entry& b) { return a.name < b.name; });
  void* block = Mem_Alloc(int32_t(sizeof(DIRITER)), kDirTag);
  if (!block) return nullptr;
  DIRITER* it = new (block) DIRITER;
  it->entries = std::move(entries);
  return it;
}

int32_t Dir_Next(DIRITER* iterator, string* name, int32_t* kind) {
  if (!AsDir(iterator) || !name) return 0;
  if (iterator->next >= iterator->entries.size()) {
    name->clear();
    return 0;
  }
  const DIRITER::Entry& e = iterator->entries[iterator->next++];
  name->set(e.name.c_str());
  if (kind) *kind = e.kind;
  return e.flags;
}

void Dir_Close(DIRITER* iterator) {
  if (!AsDir(iterator)) return;
  iterator->~DIRITER();
  Mem_Free(iterator, kDirTag);
}

void* Dir_StartWatch(const char* path, DIR_CHANGE_HANDLER handler, void* user) { return nullptr; }

void Dir_StopWatch(void* watch) {}

// ---------------------------------------------------------------------------
// Program folders

int32_t Os_GetProgramPath(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  ssize_t n = readlink("/proc/self/exe", buffer, size_t(size));
  // n == size means the path may have been cut: no room for the terminator.
  if (n <= 0 || n >= size) {
    buffer[0] = 0;
    return 0;
  }
  buffer[n] = 0;
  return int32_t(n);
}

int32_t Os_ResourceDirectoryFromProgramPath(char* buffer, int32_t size) {
  static const char kSuffix[] = "/Resources";
  constexpr int32_t kSuffixLength = sizeof kSuffix - 1;
  if (!buffer || size <= 0) return 0;
  int32_t length = int32_t(strnlen(buffer, size_t(size)));
  if (length >= size) return 0;
  int32_t k = -1;
  for (int32_t i = 0; i < length; ++i)
    if (buffer[i] == '/') k = i;
  if (k <= 0 || size - k <= kSuffixLength) return 0;
  std::memcpy(buffer + k, kSuffix, kSuffixLength + 1);
  return k + kSuffixLength;
}

int32_t Os_GetResourceDirectory(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  if (Os_GetProgramPath(buffer, size) == 0) return 0;
  return Os_ResourceDirectoryFromProgramPath(buffer, size);
}
