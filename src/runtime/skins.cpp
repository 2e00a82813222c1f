#include "runtime/skins.h"

#include <climits>
#include <cstring>

#include "graphics/resources.h"
#include "platform/error.h"
#include "runtime/runtime_testing.h"

namespace {
// A resource source keeps its folder path in a 256-byte field.
constexpr int kSourcePathSize = 256 < SKIN_PATH_SIZE ? 256 : SKIN_PATH_SIZE;
}  // namespace

SkinManager::~SkinManager() {
  while (folders_.first) delete folders_.first;
}

bool SkinManager::addFolder(const char* path) {
  if (!path || !*path) return false;
  if (std::strlen(path) >= SKIN_PATH_SIZE) return Error_Set("Skin folder path too long");
  if (folders_.find(path)) return true;
  SkinPath* record = new SkinPath(path);
  if (!record) return Error_Set("Out of memory");
  if (!record->insert(&folders_, false)) {
    delete record;
    return true;
  }
  return true;
}

int32_t SkinManager::count() const {
  int32_t total = 0;
  for (SkinPath* folder = folders_.first; folder; folder = folder->next) {
    if (folder->key.length == 0) continue;
    int32_t n = Resources_CountFolders(folder->key.c_str());
    if (n > 0 && total <= INT32_MAX - n) total += n;
  }
  return total;
}

bool SkinManager::skinAt(int32_t index, string* out) const {
  if (index < 0) return false;
  for (SkinPath* folder = folders_.first; folder; folder = folder->next) {
    if (folder->key.length == 0) continue;
    int32_t n = Resources_CountFolders(folder->key.c_str());
    if (n < 0) n = 0;
    if (index < n) return Resources_FolderName(folder->key.c_str(), index, out);
    index -= n;
  }
  return false;
}

bool SkinManager::currentName(string* out) const {
  if (out) out->setString(&currentName_);
  return true;
}

bool Skin_IsFolderName(const char* name) {
  if (!name || !*name) return false;
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) {
    if (*p == '/' || *p == '\\' || *p < 0x20) return false;
  }
  return true;
}

bool SkinManager::select(const char* name) {
  if (name && std::strcmp(name, currentName_.c_str()) == 0 && currentName_.length > 0) {
    Resources_RefreshSource(currentPath_.c_str());
    Resources_ReloadAll();
    return true;
  }
  cstring<SKIN_PATH_SIZE> path;
  if (name) {
    if (!Skin_IsFolderName(name)) return Error_Set("Invalid skin name");
    if (std::strlen(name) >= SKIN_NAME_SIZE) return Error_Set("Skin name too long");
    SkinPath* folder = folders_.first;
    for (; folder; folder = folder->next) {
      if (folder->key.length == 0) continue;
      if (Resources_HasEntry(folder->key.c_str(), name)) break;
    }
    if (!folder) return Error_Set("Skin not found");
    // The joined path must fit whole, both here and in the resource source's
    // path field: a cut path would name another folder.
    if (folder->key.length + 1 + static_cast<int>(std::strlen(name)) >= kSourcePathSize)
      return Error_Set("Skin path too long");
    path.printf("%s/%s", folder->key.c_str(), name);
    if (!Resources_OpenSource(path.c_str())) return false;
  }
  if (currentPath_.length > 0) Resources_CloseSource(currentPath_.c_str());
  Resources_ReloadAll();
  currentName_.set(name ? name : "");
  currentPath_.setString(&path);
  return true;
}

void SkinManager::close() {
  if (currentPath_.length > 0) Resources_CloseSource(currentPath_.c_str());
  currentName_.clear();
  currentPath_.clear();
}

void SkinManager::reloadResources() { Resources_ReloadAll(); }

const char* SkinManager_CurrentPath(const SkinManager& skins) { return skins.currentPath_.c_str(); }
