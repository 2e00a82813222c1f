// Skins: folders of images that replace the built-in look of the widgets.
// The skin folders hold one sub-folder per skin; selecting a skin opens its
// folder as the front resource source and reloads every resource.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"

#define SKIN_PATH_SIZE 512
#define SKIN_NAME_SIZE 64

class SkinPath;
class SkinPathList : public bs_list<SkinPathList, SkinPath> {};

// One skin folder; the key is its path, ordered byte-wise.
class SkinPath : public bs_cstring<SKIN_PATH_SIZE, SkinPathList, SkinPath> {
 public:
  explicit SkinPath(const char* path) : bs_cstring(path) {}
};

class SkinManager {
 public:
  SkinManager() = default;
  ~SkinManager();
  SkinManager(const SkinManager&) = delete;
  SkinManager& operator=(const SkinManager&) = delete;

  // Adds a skin folder. Null or empty paths are ignored, a path already
  // present is not added twice, and a path too long for its field is
  // refused (false, with the error text) rather than cut.
  bool addFolder(const char* path);
  // Sub-folders of every skin folder, summed.
  int32_t count() const;
  // The index runs through the folders in order and through each folder's
  // sub-folders. False past the end.
  bool skinAt(int32_t index, string* out) const;
  // Copies the current skin name (empty when none). True.
  bool currentName(string* out) const;
  // Selects a skin by name, or the built-in look with null. A name that is
  // not a single folder name (empty, ".", "..", or holding a separator) or
  // that no folder holds answers false and changes nothing.
  bool select(const char* name);
  // Closes the current skin's source, if any: the images it gave fall back
  // to the sources behind it (the built-in look) and its style texts are
  // freed; the current skin becomes none. The folders stay. The runtime's
  // shutdown calls it, so no skin source outlives the runtime that opened
  // it and a runtime started again can open the skin anew.
  void close();
  void reloadResources();

 private:
  // Inspection for tests (runtime_testing.h).
  friend const char* SkinManager_CurrentPath(const SkinManager& skins);

  SkinPathList folders_;
  cstring<SKIN_NAME_SIZE> currentName_;
  cstring<SKIN_PATH_SIZE> currentPath_;
};

// True when name can name one folder inside a skin folder: not empty, not
// "." or "..", no '/' or '\\' and no control characters.
bool Skin_IsFolderName(const char* name);
