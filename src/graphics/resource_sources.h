// The built-in memory source, the folder source and the two source handlers
// of the resource manager.
//
// Density fallback: a request of scale s tries, for n = s, s - 1, ..., 0, the
// name followed (when n > 0) by "@%dx" with 2^n, so "@2x" for n = 1, and
// marks a bitmap it finds with the exponent it was found at. Candidate names
// and paths are built in 256-byte buffers (longer ones are cut).
#pragma once

#include <cstdint>

#include "graphics/resources.h"
#include "platform/lists.h"
#include "platform/strings.h"

// Builds the candidate of exponent n (n > 0: name + "@%dx" with 2^n) into
// out.
void Resources_CandidateName(string* out, const char* name, int32_t n);

// ---------------------------------------------------------------------------
// Memory source: built-in bitmaps by name and built-in fonts by family,
// style and size. The records are static data; the source never frees them.

class MemBitmapList;
class MemBitmap : public bs_cstring<256, MemBitmapList, MemBitmap> {
 public:
  explicit MemBitmap(const char* name) : bs_cstring<256, MemBitmapList, MemBitmap>(name) {}
  Bitmap* bitmap = nullptr;
};
class MemBitmapList : public bs_stringlist<MemBitmapList, MemBitmap> {};

class MemFontList;
class MemFontEntry : public element<MemFontList, MemFontEntry> {
 public:
  int32_t size = 0;
  BitmapFont* font = nullptr;
};
class MemFontList : public list<MemFontList, MemFontEntry> {};

constexpr int32_t RESOURCE_FONT_STYLES = 4;

class MemFontFamilyList;
class MemFontFamily : public bs_cstring<256, MemFontFamilyList, MemFontFamily> {
 public:
  explicit MemFontFamily(const char* name) : bs_cstring<256, MemFontFamilyList, MemFontFamily>(name) {}
  ~MemFontFamily() override;
  MemFontList styles[RESOURCE_FONT_STYLES];
};
class MemFontFamilyList : public bs_stringlist<MemFontFamilyList, MemFontFamily> {};

class ResourceSourceMem : public ResourceSource {
 public:
  MemBitmapList bitmaps;
  MemFontFamilyList families;

  ~ResourceSourceMem() override;
  bool load(Resource* resource, const char* name, int32_t type, const ResourceRequest* request) override;
  void unload(Resource* resource) override;
  void addBitmap(const char* name, Bitmap* bitmap) override;
  void addFont(const char* family, int32_t size, int32_t style, BitmapFont* font) override;
};

// ---------------------------------------------------------------------------
// Folder source: images "<folder>/<candidate>.<png|jpg|tga>", fonts
// "<folder>/<candidate>_<size>_<style>" and texts "<folder>/<name>".

class DirWatchList;
class DirWatchEntry : public element<DirWatchList, DirWatchEntry> {
 public:
  void* handle = nullptr;
};
class DirWatchList : public list<DirWatchList, DirWatchEntry> {};

// Bounds of what a folder source reads whole.
constexpr int64_t RESOURCE_FILE_MAX_BYTES = 256 * 1024 * 1024;

class ResourceSourceDir : public ResourceSource {
 public:
  RESOURCE_SOURCE_CALLBACK callback = nullptr;
  void* user = nullptr;
  void* watchHandle = nullptr;  // 0 = none
  DirWatchList subfolderWatches;

  explicit ResourceSourceDir(const char* folder);
  ~ResourceSourceDir() override;
  bool load(Resource* resource, const char* name, int32_t type, const ResourceRequest* request) override;
  void unload(Resource* resource) override;
  void watch(RESOURCE_SOURCE_CALLBACK callback, void* user) override;
};

// ---------------------------------------------------------------------------
// Handlers.

class SourceHandlerDir : public SourceHandler {
 public:
  ResourceSource* open(const char* path) override;
  bool exists(const char* path, const char* name) override;
  int32_t countEntries(const char* path) override;
  bool entryName(const char* path, int32_t n, string* out) override;
};

// Archives are not read: every operation refuses.
class SourceHandlerArchive : public SourceHandler {
 public:
  ResourceSource* open(const char* path) override { return nullptr; }
  bool exists(const char* path, const char* name) override { return false; }
  int32_t countEntries(const char* path) override { return 0; }
  bool entryName(const char* path, int32_t n, string* out) override { return false; }
};

// Adds the folder handler, then the archive handler (so the archive handler
// is asked first), as start-up does.
void Resources_AddStandardHandlers();
