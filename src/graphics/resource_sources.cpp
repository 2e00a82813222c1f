#include "graphics/resource_sources.h"

#include <new>

#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/png.h"
#include "platform/host/files.h"
#include "platform/memory.h"

namespace {

// 2^n must stay an int; no real density comes near this.
constexpr int32_t kMaxScale = 16;

int32_t FirstCandidate(const ResourceRequest* request) {
  int32_t s = request ? request->scale : 0;
  return s > kMaxScale ? kMaxScale : s;
}

// Reads an opened file whole into a new untagged block (one spare 0 byte
// after the data). Null when it is larger than the bound, cannot be read
// whole or memory is short.
uint8_t* ReadOpened(OSFILE* file, int64_t* size) {
  *size = 0;
  int64_t n = Os_GetFileSize64(file);
  if (n < 0 || n > RESOURCE_FILE_MAX_BYTES) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(Mem_AllocUntagged(int32_t(n + 1)));
  if (!data) return nullptr;
  if (n > 0 && Os_ReadFile(file, data, int32_t(n)) != int32_t(n)) {
    Mem_FreeUntagged(data);
    return nullptr;
  }
  data[n] = 0;
  *size = n;
  return data;
}

void OnFolderChanged(void* user) {
  ResourceSourceDir* source = static_cast<ResourceSourceDir*>(user);
  if (source->callback) source->callback(source, source->user);
}

}  // namespace

void Resources_CandidateName(string* out, const char* name, int32_t n) {
  if (!out) return;
  if (n > 0) {
    out->printf("%s@%dx", name ? name : "", 1 << (n > kMaxScale ? kMaxScale : n));
  } else {
    out->set(name);
  }
}

// ---------------------------------------------------------------------------
// Memory source

MemFontFamily::~MemFontFamily() {
  for (MemFontList& l : styles) {
    while (MemFontEntry* e = l.first) delete e;
  }
}

ResourceSourceMem::~ResourceSourceMem() {
  while (MemBitmap* b = bitmaps.first) delete b;
  while (MemFontFamily* f = families.first) delete f;
}

void ResourceSourceMem::addBitmap(const char* name, Bitmap* bitmap) {
  if (!name || bitmaps.find(name)) return;
  MemBitmap* entry = new MemBitmap(name);
  if (!entry) return;
  entry->bitmap = bitmap;
  if (!entry->insert(&bitmaps, false)) delete entry;
}

void ResourceSourceMem::addFont(const char* family, int32_t size, int32_t style, BitmapFont* font) {
  if (!family || style < 0 || style >= RESOURCE_FONT_STYLES) return;
  MemFontFamily* f = families.find(family);
  if (!f) {
    f = new MemFontFamily(family);
    if (!f) return;
    if (!f->insert(&families, false)) {
      delete f;
      return;
    }
  }
  for (MemFontEntry* e = f->styles[style].first; e; e = e->next) {
    if (e->size == size) return;
  }
  MemFontEntry* entry = new (std::nothrow) MemFontEntry;
  if (!entry) return;
  entry->size = size;
  entry->font = font;
  f->styles[style].prepend(entry);
}

bool ResourceSourceMem::load(Resource* resource, const char* name, int32_t type,
                             const ResourceRequest* request) {
  if (!resource || type == RESOURCE_TEXT) return false;
  cstring<256> candidate;
  for (int32_t n = FirstCandidate(request); n >= 0; --n) {
    Resources_CandidateName(&candidate, name, n);
    if (type == RESOURCE_BITMAP) {
      MemBitmap* b = bitmaps.find(candidate);
      if (!b || !b->bitmap) continue;
      b->bitmap->scaleShift = uint16_t(n);
      resource->data = b->bitmap;
    } else if (type == RESOURCE_FONT) {
      int32_t style = request ? request->style : 0;
      int32_t size = request ? request->size : 0;
      MemFontFamily* f = families.find(candidate);
      if (!f || style < 0 || style >= RESOURCE_FONT_STYLES) continue;
      MemFontEntry* e = f->styles[style].first;
      while (e && e->size != size) e = e->next;
      if (!e || !e->font) continue;
      resource->data = e->font;
    } else {
      return false;
    }
    resource->type = type;
    resource->source = this;
    return true;
  }
  return false;
}

void ResourceSourceMem::unload(Resource* resource) {
  if (resource) resource->data = nullptr;
}

// ---------------------------------------------------------------------------
// Folder source

ResourceSourceDir::ResourceSourceDir(const char* folder) { path.set(folder); }

ResourceSourceDir::~ResourceSourceDir() {
  watch(nullptr, nullptr);
  path.clear();
}

bool ResourceSourceDir::load(Resource* resource, const char* name, int32_t type,
                             const ResourceRequest* request) {
  if (!resource || !name) return false;
  cstring<256> candidate;
  cstring<256> file;
  void* data = nullptr;

  if (type == RESOURCE_BITMAP) {
    for (int32_t n = FirstCandidate(request); n >= 0 && !data; --n) {
      Resources_CandidateName(&candidate, name, n);
      for (int32_t t = 0; const char* extension = Image_TypeName(t); ++t) {
        file.printf("%s/%s.%s", path.c_str(), candidate.c_str(), extension);
        OSFILE* f = Os_OpenFile(file.c_str(), OS_FILE_READ | OS_FILE_SHARE_READ);
        if (!f) continue;
        // The first file that opens ends the search, whatever its decoding gives.
        int64_t size = 0;
        uint8_t* bytes = ReadOpened(f, &size);
        Os_CloseFile(f);
        if (!bytes) return false;
        Bitmap* bitmap = Image_Decode(bytes, size, t);
        Mem_FreeUntagged(bytes);
        if (!bitmap) return false;
        bitmap->scaleShift = uint16_t(n);
        data = bitmap;
        break;
      }
    }
  } else if (type == RESOURCE_FONT) {
    const int32_t size = request ? request->size : 0;
    const int32_t style = request ? request->style : 0;
    for (int32_t n = FirstCandidate(request); n >= 0 && !data; --n) {
      Resources_CandidateName(&candidate, name, n);
      file.printf("%s/%s_%d_%d", path.c_str(), candidate.c_str(), size, style);
      OSFILE* f = Os_OpenFile(file.c_str(), OS_FILE_READ | OS_FILE_SHARE_READ);
      if (!f) continue;
      int64_t bytes = 0;
      uint8_t* buffer = ReadOpened(f, &bytes);
      Os_CloseFile(f);
      if (!buffer) return false;
      // A font from a folder is checked before anything reads it, and the
      // back-end fields it carries are never trusted: a stored font has no
      // texture.
      // The keep-texture marker belongs to fonts the program manages itself;
      // a font file's texture is always released with it.
      if (!BitmapFont_Validate(buffer, bytes) || reinterpret_cast<BitmapFont*>(buffer)->scaleShift > 1) {
        Mem_FreeUntagged(buffer);
        return false;
      }
      BitmapFont* font = reinterpret_cast<BitmapFont*>(buffer);
      font->release = nullptr;
      font->texture = nullptr;
      data = font;
    }
  } else if (type == RESOURCE_TEXT) {
    file.printf("%s/%s", path.c_str(), name);
    OSFILE* f = Os_OpenFile(file.c_str(), OS_FILE_READ | OS_FILE_SHARE_READ);
    if (!f) return false;
    int64_t bytes = 0;
    uint8_t* buffer = ReadOpened(f, &bytes);
    Os_CloseFile(f);
    if (!buffer) return false;
    dstring* text = new (std::nothrow) dstring(int32_t(bytes) + 4);
    if (text) text->appendN(reinterpret_cast<const char*>(buffer), int32_t(bytes));
    Mem_FreeUntagged(buffer);
    if (!text || text->length != int32_t(bytes)) {
      delete text;
      return false;
    }
    data = text;
  }
  if (!data) return false;
  resource->data = data;
  resource->type = type;
  resource->source = this;
  return true;
}

void ResourceSourceDir::unload(Resource* resource) {
  if (!resource || !resource->data) return;
  if (resource->type == RESOURCE_BITMAP) {
    Bitmap_Free(static_cast<Bitmap*>(resource->data));
  } else if (resource->type == RESOURCE_FONT) {
    Mem_FreeUntagged(resource->data);
  } else if (resource->type == RESOURCE_TEXT) {
    delete static_cast<string*>(resource->data);
  }
  resource->data = nullptr;
}

void ResourceSourceDir::watch(RESOURCE_SOURCE_CALLBACK newCallback, void* newUser) {
  callback = newCallback;
  user = newUser;
  if (!newCallback) {
    if (watchHandle) Dir_StopWatch(watchHandle);
    watchHandle = nullptr;
    while (DirWatchEntry* e = subfolderWatches.first) {
      Dir_StopWatch(e->handle);
      delete e;
    }
    return;
  }
  if (watchHandle) return;
  watchHandle = Dir_StartWatch(path.c_str(), OnFolderChanged, this);
  DIRITER* it = Dir_Open(path.c_str());
  if (!it) return;
  dstring entry;
  cstring<256> sub;
  int32_t kind = 0;
  while (int32_t flags = Dir_Next(it, &entry, &kind)) {
    if (!(flags & DIR_FLAG_FOLDER)) continue;
    sub.printf("%s/%s", path.c_str(), entry.c_str());
    void* handle = Dir_StartWatch(sub.c_str(), OnFolderChanged, this);
    if (!handle) continue;
    DirWatchEntry* e = new (std::nothrow) DirWatchEntry;
    if (!e) {
      Dir_StopWatch(handle);
      continue;
    }
    e->handle = handle;
    subfolderWatches.prepend(e);
  }
  Dir_Close(it);
}

// ---------------------------------------------------------------------------
// Handlers

ResourceSource* SourceHandlerDir::open(const char* folder) {
  if (!folder) return nullptr;
  DIRITER* it = Dir_Open(folder);
  if (!it) return nullptr;
  Dir_Close(it);
  return new (std::nothrow) ResourceSourceDir(folder);
}

bool SourceHandlerDir::exists(const char* folder, const char* name) {
  if (!folder || !name) return false;
  cstring<256> joined;
  joined.printf("%s/%s", folder, name);
  DIRITER* it = Dir_Open(joined.c_str());
  if (!it) return false;
  Dir_Close(it);
  return true;
}

int32_t SourceHandlerDir::countEntries(const char* folder) {
  if (!folder) return 0;
  DIRITER* it = Dir_Open(folder);
  if (!it) return 0;
  dstring entry;
  int32_t count = 0;
  while (int32_t flags = Dir_Next(it, &entry, nullptr)) {
    if (flags & DIR_FLAG_FOLDER) ++count;
  }
  Dir_Close(it);
  return count;
}

bool SourceHandlerDir::entryName(const char* folder, int32_t n, string* out) {
  if (!folder || n < 0) return false;
  DIRITER* it = Dir_Open(folder);
  if (!it) return false;
  dstring entry;
  bool found = false;
  while (int32_t flags = Dir_Next(it, &entry, nullptr)) {
    if (!(flags & DIR_FLAG_FOLDER)) continue;
    if (n-- == 0) {
      if (out) out->setString(&entry);
      found = true;
      break;
    }
  }
  Dir_Close(it);
  return found;
}

void Resources_AddStandardHandlers() {
  if (SourceHandler* dir = new (std::nothrow) SourceHandlerDir) Resources_AddHandler(dir);
  if (SourceHandler* archive = new (std::nothrow) SourceHandlerArchive) Resources_AddHandler(archive);
}
