#include "platform/host/prefs.h"
#include "platform/host/host_testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/files.h"
#include "platform/host/xdg.h"
#include "platform/crc32.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

std::atomic<uint32_t> g_code{0};

constexpr char kMagic[8] = {'T', 'V', 'P', 'R', 'E', 'F', 'S', 1};
constexpr size_t kHeaderSize = 12;  // magic, count
constexpr size_t kRecordHeaderSize = 8;  // type, 0, name length, data length
constexpr size_t kTrailerSize = 4;  // CRC-32

struct Value {
  uint8_t type;
  std::string name;
  std::string data;
};

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Names compare without regard to ASCII case: the key of a name is its text
// with 'a'..'z' folded to upper case.
std::string NameKey(const char* name, size_t n) {
  std::string key(name, n);
  for (char& c : key) c = char(Char_ToUpper(uint8_t(c)));
  return key;
}
std::string NameKey(const char* name) { return NameKey(name, std::strlen(name)); }

// The values of a file with an index from name key to position.
struct ValueSet {
  std::vector<Value> values;
  std::unordered_map<std::string, size_t> index;

  void clear() {
    values.clear();
    index.clear();
  }
  const Value* find(const char* name) const {
    auto it = index.find(NameKey(name));
    return it == index.end() ? nullptr : &values[it->second];
  }
  // Replaces the value of that name or appends it; false when the file is
  // full.
  bool put(Value v) {
    std::string key = NameKey(v.name.data(), v.name.size());
    auto it = index.find(key);
    if (it != index.end()) {
      values[it->second] = std::move(v);
      return true;
    }
    if (values.size() >= size_t(PREFS_MAX_VALUES)) return false;
    index.emplace(std::move(key), values.size());
    values.push_back(std::move(v));
    return true;
  }
  // Removes the value of that name; false when there is none.
  bool remove(const char* name) {
    auto it = index.find(NameKey(name));
    if (it == index.end()) return false;
    size_t at = it->second;
    index.erase(it);
    values.erase(values.begin() + ptrdiff_t(at));
    for (auto& entry : index)
      if (entry.second > at) --entry.second;
    return true;
  }
};

bool ValidName(const char* name) {
  if (!name || !*name) return false;
  size_t n = strnlen(name, size_t(PREFS_MAX_NAME) + 1);
  return n <= size_t(PREFS_MAX_NAME);
}

// ---- Paths

bool ConfigHome(std::string& out) { return Host_XdgBaseDir("XDG_CONFIG_HOME", "/.config", out); }

// The application code as a file name: letters, digits, '_' and '-' as
// they are, any other byte as %XX.
std::string CodeName(uint32_t code) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t c = uint8_t(code >> shift);
    if (Char_IsAlpha(c) || Char_IsDigit(c) || c == '_' || c == '-') {
      s.push_back(char(c));
    } else {
      s.push_back('%');
      s.push_back(kHex[c >> 4]);
      s.push_back(kHex[c & 15]);
    }
  }
  return s;
}

struct Location {
  std::string folder;  // .../Tollivarne
  std::string file;    // .../Tollivarne/<CODE>.prefs
  std::string base;    // <CODE>.prefs
};

bool Locate(Location& loc) {
  uint32_t code = g_code.load();
  if (code == 0) return false;
  std::string home;
  if (!ConfigHome(home)) return false;
  loc.folder = home + "/Tollivarne";
  loc.base = CodeName(code) + ".prefs";
  loc.file = loc.folder + "/" + loc.base;
  return true;
}

// ---- File format

std::string Serialise(const ValueSet& set) {
  const std::vector<Value>& values = set.values;
  std::string out(kMagic, sizeof kMagic);
  PutU32(out, uint32_t(values.size()));
  for (const Value& v : values) {
    out.push_back(char(v.type));
    out.push_back(0);
    out.push_back(char(uint8_t(v.name.size())));
    out.push_back(char(uint8_t(v.name.size() >> 8)));
    PutU32(out, uint32_t(v.data.size()));
    out += v.name;
    out += v.data;
  }
  PutU32(out, Crc32_Compute(out.data(), out.size()));
  return out;
}

// Parses a whole file; false for anything that is not exactly a valid file.
// Names are checked for duplicates through the index (linear in the file).
bool Parse(const uint8_t* p, size_t size, ValueSet& set) {
  set.clear();
  if (size < kHeaderSize + kTrailerSize || size > size_t(PREFS_MAX_FILE)) return false;
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return false;
  size_t end = size - kTrailerSize;
  if (Crc32_Compute(p, end) != GetU32(p + end)) return false;
  uint32_t count = GetU32(p + 8);
  if (count > uint32_t(PREFS_MAX_VALUES)) return false;
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - at < kRecordHeaderSize) return false;
    uint8_t type = p[at];
    size_t nameLength = size_t(p[at + 2]) | (size_t(p[at + 3]) << 8);
    size_t dataLength = GetU32(p + at + 4);
    at += kRecordHeaderSize;
    if (type < PREFS_TYPE_NUMBER || type > PREFS_TYPE_TEXT || p[at - 7] != 0) return false;
    if (nameLength == 0 || nameLength > size_t(PREFS_MAX_NAME) || dataLength > size_t(PREFS_MAX_VALUE))
      return false;
    if (end - at < nameLength || end - at - nameLength < dataLength) return false;
    Value v;
    v.type = type;
    v.name.assign(reinterpret_cast<const char*>(p + at), nameLength);
    v.data.assign(reinterpret_cast<const char*>(p + at + nameLength), dataLength);
    at += nameLength + dataLength;
    if (v.name.find('\0') != std::string::npos) return false;
    if (type == PREFS_TYPE_NUMBER && dataLength != 4) return false;
    if (type == PREFS_TYPE_TEXT && (dataLength == 0 || v.data.back() != 0)) return false;
    if (!set.index.emplace(NameKey(v.name.data(), v.name.size()), set.values.size()).second)
      return false;  // one name twice
    set.values.push_back(std::move(v));
  }
  return at == end;
}

// The last file read or written: its bytes and its values. A read that
// finds the same bytes again takes the values without parsing (and
// without the checksum); anything else is parsed afresh. Files above
// kCacheLimit are not kept.
constexpr size_t kCacheLimit = 8 * 1024 * 1024;

struct FileCache {
  std::string path;
  std::string bytes;
  ValueSet set;
  bool valid = false;
};

FileCache& Cache() {
  static FileCache cache;
  return cache;
}

// Guards the cache (reads and writes hold it from the load to the end).
std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

void ForgetCache() {
  FileCache& cache = Cache();
  cache.valid = false;
  cache.path.clear();
  std::string().swap(cache.bytes);
  cache.set.clear();
}

void RememberFile(const std::string& path, std::string bytes, const ValueSet& set) {
  if (bytes.size() > kCacheLimit) {
    ForgetCache();
    return;
  }
  FileCache& cache = Cache();
  cache.path = path;
  cache.bytes = std::move(bytes);
  cache.set = set;
  cache.valid = true;
}

enum class Load { Missing, Valid, Corrupt, Unreadable };

// Reads and parses the file, or takes the values of the cache when the
// file holds the same bytes as when they were parsed. *set points at the
// values afterwards (the cache's, valid until the next load or write).
Load LoadValues(const std::string& path, const ValueSet** set) {
  static const ValueSet kEmpty;
  *set = &kEmpty;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? Load::Missing : Load::Unreadable;
  if (!S_ISREG(st.st_mode) || st.st_size > PREFS_MAX_FILE) return Load::Corrupt;
  int64_t size = 0;
  uint8_t* data = Os_ReadWholeFile(path.c_str(), &size);
  if (!data) return errno == ENOENT ? Load::Missing : Load::Unreadable;
  FileCache& cache = Cache();
  if (cache.valid && cache.path == path && cache.bytes.size() == size_t(size) &&
      std::memcmp(cache.bytes.data(), data, size_t(size)) == 0) {
    Os_FreeFileData(data);
    *set = &cache.set;
    return Load::Valid;
  }
  ValueSet parsed;
  bool ok = Parse(data, size_t(size), parsed);
  if (ok) {
    RememberFile(path, std::string(reinterpret_cast<const char*>(data), size_t(size)), parsed);
    if (cache.valid) {
      *set = &cache.set;
    } else {
      // Too large to keep: the caller reads from a value set of the load's own.
      static ValueSet uncached;
      uncached = std::move(parsed);
      *set = &uncached;
    }
  }
  Os_FreeFileData(data);
  return ok ? Load::Valid : Load::Corrupt;
}

// Reads the value of that name from the file; false when there is none
// (no code, no file, a corrupt file, no such value).
bool ReadValue(const char* name, Value& out) {
  Location loc;
  if (!Locate(loc)) return false;
  std::lock_guard<std::mutex> guard(CacheMutex());
  const ValueSet* set = nullptr;
  if (LoadValues(loc.file, &set) != Load::Valid) return false;
  const Value* v = set->find(name);
  if (!v) return false;
  out = *v;
  return true;
}

// Holds an exclusive lock on the preferences folder while a write runs, so
// that two writers never interleave their read-modify-write.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Removes temporary files that a writer killed in the middle left behind.
// Called with the folder lock held: every preferences writer holds it while
// it writes, so none has one open.
void RemoveStaleTemporaries(const Location& loc) {
  DIR* dir = opendir(loc.folder.c_str());
  if (!dir) return;
  std::string prefix = OS_ATOMIC_TEMP_PREFIX;
  std::vector<std::string> stale;
  while (struct dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) stale.push_back(e->d_name);
  closedir(dir);
  for (const std::string& name : stale) unlink((loc.folder + "/" + name).c_str());
}

// Read-modify-write of the whole file under the folder lock. The change
// answers false to leave the file as it is (nothing to do).
int32_t Modify(const std::function<bool(ValueSet&)>& change) {
  Location loc;
  if (!Locate(loc)) return Error_Set("The application has no preferences yet");
  int err = Os_CreateDirectories(loc.folder.c_str(), 0700);
  if (err) return Error_Set("Cannot create %s: %s", loc.folder.c_str(), strerror(err));
  FolderLock lock(loc.folder);
  if (!lock.held()) return Error_Set("Cannot lock %s: %s", loc.folder.c_str(), strerror(errno));
  RemoveStaleTemporaries(loc);

  std::lock_guard<std::mutex> guard(CacheMutex());
  ValueSet values;
  const ValueSet* loaded = nullptr;
  switch (LoadValues(loc.file, &loaded)) {
    case Load::Missing:
      break;
    case Load::Valid:
      values = *loaded;
      break;
    case Load::Unreadable:
      // Never replace a file that exists but could not be read: its values
      // would be lost.
      return Error_Set("Cannot read %s: %s", loc.file.c_str(), strerror(errno));
    case Load::Corrupt: {
      // Keep the damaged file for the user; start from the defaults.
      std::string aside = loc.file + ".corrupt";
      if (rename(loc.file.c_str(), aside.c_str()) != 0)
        return Error_Set("Cannot set aside %s: %s", loc.file.c_str(), strerror(errno));
      values.clear();
      break;
    }
  }
  if (!change(values)) return 1;
  std::string bytes = Serialise(values);
  if (bytes.size() > size_t(PREFS_MAX_FILE)) return Error_Set("The preferences would exceed their size limit");
  err = Os_WriteFileAtomic(loc.file.c_str(), bytes.data(), int64_t(bytes.size()), 0600 | OS_ATOMIC_FORCE_MODE);
  if (err) {
    ForgetCache();
    return Error_Set("Cannot write %s: %s", loc.file.c_str(), strerror(err));
  }
  // The next read finds these bytes and needs no parse.
  RememberFile(loc.file, std::move(bytes), values);
  return 1;
}

int32_t WriteValue(const char* name, uint8_t type, const void* data, size_t size) {
  if (!ValidName(name)) return Error_Set("Invalid Parameter");
  if (size > size_t(PREFS_MAX_VALUE) || (!data && size > 0)) return Error_Set("Invalid Parameter");
  Value v;
  v.type = type;
  v.name = name;
  v.data.assign(static_cast<const char*>(data), size);
  return Modify([&](ValueSet& values) { return values.put(std::move(v)); });
}

}  // namespace

int32_t Prefs_RecordApplicationCode(uint32_t code) {
  if (code == 0) return 0;
  uint32_t expected = 0;
  if (g_code.compare_exchange_strong(expected, code)) return 1;
  return expected == code ? 1 : 0;
}

uint32_t Prefs_GetApplicationCode() { return g_code.load(); }

void Prefs_ForgetApplicationCodeForTests() { g_code.store(0); }

int32_t Prefs_GetConfigHome(string* folder) {
  std::string home;
  if (!folder || !ConfigHome(home)) return 0;
  folder->set(home.c_str());
  return 1;
}

int32_t Prefs_FormatRegistryKey(string* key) {
  Location loc;
  if (!key || !Locate(loc)) return 0;
  key->set(loc.file.c_str());
  return 1;
}

int32_t Prefs_ReadBinary(const char* name, void* buffer, int32_t size) {
  if (!name || !*name || !buffer || size <= 0) return 0;
  Value v;
  if (!ReadValue(name, v)) return 0;
  uint8_t expected = size == 4 ? PREFS_TYPE_NUMBER : PREFS_TYPE_BINARY;
  if (v.type != expected || v.data.size() != size_t(size)) return 0;
  std::memcpy(buffer, v.data.data(), size_t(size));
  return 1;
}

int32_t Prefs_ReadString(const char* name, string* text) {
  if (!name || !*name || !text) return 0;
  Value v;
  if (!ReadValue(name, v)) return 0;
  size_t n = v.type == PREFS_TYPE_TEXT ? v.data.size() - 1 : v.data.size();
  n = strnlen(v.data.data(), n);
  if (n > size_t(PREFS_MAX_VALUE)) return 0;
  if (text->capacity - 1 < int(n) && text->canGrow()) text->reserve(int(n), true);
  if (!text->data || text->capacity - 1 < int(n)) return 0;
  text->setN(v.data.data(), int(n));
  return 1;
}

int32_t Prefs_WriteBinary(const char* name, const void* data, int32_t size) {
  if (size <= 0 || !data) return Error_Set("Invalid Parameter");
  return WriteValue(name, size == 4 ? PREFS_TYPE_NUMBER : PREFS_TYPE_BINARY, data, size_t(size));
}

int32_t Prefs_WriteText(const char* name, const char* text) {
  if (!text) text = "";
  size_t n = strnlen(text, size_t(PREFS_MAX_VALUE));
  if (n >= size_t(PREFS_MAX_VALUE)) return Error_Set("Invalid Parameter");
  std::string bytes(text, n);
  bytes.push_back(0);
  return WriteValue(name, PREFS_TYPE_TEXT, bytes.data(), bytes.size());
}

int32_t Prefs_WriteString(const char* name, const string* text) {
  if (!text) return Prefs_WriteText(name, "");
  int32_t n = text->length > 0 && text->data ? text->length : 0;
  if (n >= PREFS_MAX_VALUE) return Error_Set("Invalid Parameter");
  std::string bytes(text->c_str(), size_t(n));
  bytes.push_back(0);
  return WriteValue(name, PREFS_TYPE_TEXT, bytes.data(), bytes.size());
}

int32_t Prefs_DeleteValue(const char* name) {
  if (!ValidName(name)) return Error_Set("Invalid Parameter");
  Location loc;
  if (!Locate(loc)) return Error_Set("The application has no preferences yet");
  struct stat st;
  if (stat(loc.file.c_str(), &st) != 0 && errno == ENOENT) return 1;
  return Modify([&](ValueSet& values) { return values.remove(name); });
}

int32_t Prefs_DeleteAll() {
  Location loc;
  if (!Locate(loc)) return Error_Set("The application has no preferences yet");
  if (unlink(loc.file.c_str()) != 0 && errno != ENOENT)
    return Error_Set("Cannot delete %s: %s", loc.file.c_str(), strerror(errno));
  return 1;
}

int32_t Prefs_Reset() { return Prefs_DeleteAll(); }
