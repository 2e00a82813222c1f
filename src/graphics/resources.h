// The resource manager: every image, bitmap font and text file is obtained
// by name from one global manager as a shared, reference-counted Resource
// record whose data may be filled now, later or never.
//
// The manager asks a chain of ResourceSource objects (newest first; the
// built-in memory source is always last) to load a name at a requested
// density, and SourceHandler objects to turn a folder path into a new
// source. A record keeps its address from its first acquire to its last
// release; its data may be loaded, lost and reloaded in between, and its
// listeners hear each change.
//
// User-interface thread only; no locks.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"

struct Bitmap;
struct BitmapFont;
class Resource;
class ResourceSource;
class SourceHandler;
class ResourceManager;

// Resource types.
constexpr int32_t RESOURCE_BITMAP = 0;
constexpr int32_t RESOURCE_FONT = 1;
constexpr int32_t RESOURCE_TEXT = 2;
constexpr int32_t RESOURCE_TYPES = 3;

// Listener events.
constexpr int32_t RESOURCE_EVENT_LOADED = 0;  // the data was (re)loaded
constexpr int32_t RESOURCE_EVENT_LOST = 1;    // the data was lost and no source has it

// Flags of Resources_Reload.
constexpr int32_t RESOURCE_RELOAD_MISSING = 1;  // load resources without data
constexpr int32_t RESOURCE_RELOAD_LOADED = 2;   // reload resources with data

// Options of Resources_SetOption / Resources_GetOption.
constexpr int32_t RESOURCE_OPTION_SCALE = 0;         // preferred density exponent
constexpr int32_t RESOURCE_OPTION_FOLLOW_SCALE = 1;  // requests carry the current scale
constexpr int32_t RESOURCE_OPTION_WATCH = 2;         // sources report changes (set only)

// What a request asks for beyond type and name.
struct ResourceRequest {
  int32_t size = 0;   // point size of a font
  int32_t style = 0;  // font style 0..3
  int32_t scale = 0;  // density exponent: 0 normal, 1 double ("@2x")
};

typedef void (*RESOURCE_LISTENER)(int32_t event, Resource* resource, void* user);

class ResourceListenerList;
class ResourceListener : public element<ResourceListenerList, ResourceListener> {
 public:
  RESOURCE_LISTENER callback = nullptr;
  void* user = nullptr;
};
class ResourceListenerList : public list<ResourceListenerList, ResourceListener> {};

class ResourceList;

// One record per distinct request (type and name; for fonts also size and
// style). Invariant: data is set exactly while source is set.
class Resource : public element<ResourceList, Resource> {
 public:
  int32_t type = 0;
  void* data = nullptr;  // Bitmap, BitmapFont or string; null while not loaded
  ResourceRequest request;
  int32_t references = 0;
  ResourceSource* source = nullptr;  // the source that loaded the data
  cstring<128> name;
  ResourceListenerList listeners;

  Bitmap* bitmap() const { return type == RESOURCE_BITMAP ? static_cast<Bitmap*>(data) : nullptr; }
  BitmapFont* font() const { return type == RESOURCE_FONT ? static_cast<BitmapFont*>(data) : nullptr; }
  string* text() const { return type == RESOURCE_TEXT ? static_cast<string*>(data) : nullptr; }
};

class ResourceList : public list<ResourceList, Resource> {};

// Source change reports: (source, user value).
typedef void (*RESOURCE_SOURCE_CALLBACK)(ResourceSource* source, void* user);

class ResourceSourceList;

// A place resources come from. Subclasses override load and unload.
class ResourceSource : public element<ResourceSourceList, ResourceSource> {
 public:
  cstring<256> path;  // the folder or location it serves; empty for the memory source

  ResourceSource() = default;
  virtual ~ResourceSource() = default;
  // On success sets the resource's data, type and source (this source).
  // A failure leaves the resource untouched.
  virtual bool load(Resource* resource, const char* name, int32_t type,
                    const ResourceRequest* request) = 0;
  // Frees what load produced and clears the data.
  virtual void unload(Resource* resource) = 0;
  virtual void addBitmap(const char* name, Bitmap* bitmap) {}
  virtual void addFont(const char* family, int32_t size, int32_t style, BitmapFont* font) {}
  // Re-read after a change.
  virtual void refresh() {}
  // Starts (callback given) or stops (null) change reports.
  virtual void watch(RESOURCE_SOURCE_CALLBACK callback, void* user) {}
};

class ResourceSourceList : public list<ResourceSourceList, ResourceSource> {};

class SourceHandlerList;

// Turns a path into a source and answers questions about its folders.
class SourceHandler : public element<SourceHandlerList, SourceHandler> {
 public:
  SourceHandler() = default;
  virtual ~SourceHandler() = default;
  // A new source for the path, or null.
  virtual ResourceSource* open(const char* path) = 0;
  // True when name is an entry (a folder) under path.
  virtual bool exists(const char* path, const char* name) { return false; }
  // Number of sub-folders of path.
  virtual int32_t countEntries(const char* path) { return 0; }
  // The n-th sub-folder name of path into out.
  virtual bool entryName(const char* path, int32_t n, string* out) { return false; }
};

class SourceHandlerList : public list<SourceHandlerList, SourceHandler> {};

class ResourceSourceMem;

// The one manager. Its constructor creates the built-in memory source, the
// last one searched; its destructor deletes every source and then every
// handler still linked (records still referenced are only unlinked).
class ResourceManager {
 public:
  ResourceSourceMem* memory = nullptr;
  SourceHandlerList handlers;  // newest first
  ResourceSourceList sources;  // newest first
  ResourceList resources[RESOURCE_TYPES];
  int32_t scale = 0;
  bool followScale = true;
  bool watching = false;
  cstring<64> defaultFontName;

  ResourceManager();
  ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;
};

// Finds or creates the record of the request (type and name; fonts also
// size and style) and adds a reference. When follow scale is on, the
// request's scale becomes the current scale. A new record is loaded from the
// sources at once; when none has it the record stays without data and a
// later reload may fill it. Null only when memory runs out or the type is
// not 0..2.
[[nodiscard]] Resource* Resources_Acquire(int32_t type, const char* name, const ResourceRequest* request);
// A bitmap at the current scale.
Resource* Resources_Get(const char* name);
// A font; a null family means the default font name.
Resource* Resources_GetFont(const char* family, int32_t size, int32_t style);
// A text file (request all zero).
Resource* Resources_GetText(const char* name);
// Adds a reference; null passes through.
Resource* Resources_AddRef(Resource* resource);
// Drops a reference; at zero the back-end data is released, the source
// unloads the data and the record is freed. Null does nothing.
void Resources_Release(Resource* resource);

// Adds the pair unless an equal pair is there; new pairs go to the front.
void Resource_AddListener(Resource* resource, RESOURCE_LISTENER callback, void* user);
// Removes the first equal pair.
void Resource_RemoveListener(Resource* resource, RESOURCE_LISTENER callback, void* user);

// Built-in data, registered with the memory source (the first registration
// of a name, or of a family, size and style, wins).
void Resources_AddBuiltinBitmap(const char* name, Bitmap* bitmap);
void Resources_RegisterFont(const char* family, int32_t size, int32_t style, BitmapFont* font);

// Links the handler at the front of the handler list; the manager owns it.
void Resources_AddHandler(SourceHandler* handler);
// Links the source at the front (the manager owns it) and starts its watch
// when watching is on. True.
bool Resources_AddSource(ResourceSource* source);
// Opens a folder through the first handler that accepts it and links the new
// source at the front. False when a source of that path exists or no handler
// opens it.
[[nodiscard]] bool Resources_OpenSource(const char* path);
// Unlinks the source and offers its resources to the remaining sources
// (event 0 when one has them, else event 1). The source is not deleted.
void Resources_RemoveSource(ResourceSource* source);
// Removes the first source of that path as above, then deletes it.
void Resources_CloseSource(const char* path);

bool Resources_HasEntry(const char* path, const char* name);
int32_t Resources_CountFolders(const char* path);
bool Resources_FolderName(const char* path, int32_t n, string* out);

void Resources_RefreshSources();
void Resources_RefreshSource(const char* path);

// Flags: RESOURCE_RELOAD_MISSING and/or RESOURCE_RELOAD_LOADED.
void Resources_Reload(int32_t flags);
void Resources_ReloadAll();

void Resources_SetOption(int32_t option, int32_t value);
// Option 0: the scale; 1: follow scale (1 or 0); others: false, nothing written.
bool Resources_GetOption(int32_t option, int32_t* value);
void Resources_SetDefaultFontName(const char* name);

// The watch callback of sources: refreshes the source and reloads (3).
void Resources_OnSourceChanged(ResourceSource* source, void* manager);
