#include "graphics/resources.h"

#include <initializer_list>
#include <new>

#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/resource_sources.h"
#include "graphics/resources_testing.h"
#include "platform/permanent.h"

namespace {

// The global manager: built on first use (at the latest before the program's
// entry runs, through the initialiser below) and never destroyed, so a
// resource released while the process ends still finds it.
ResourceManager& Manager() {
  static PERMANENT<ResourceManager> manager;
  return *manager;
}
[[maybe_unused]] ResourceManager& g_built = Manager();

bool ValidType(int32_t type) { return type >= 0 && type < RESOURCE_TYPES; }

// Lets the back end drop the texture it made from the data.
void ReleaseBackend(Resource* resource) {
  if (!resource->data) return;
  if (resource->type == RESOURCE_BITMAP) {
    Bitmap_ReleaseTexture(static_cast<Bitmap*>(resource->data));
  } else if (resource->type == RESOURCE_FONT) {
    BitmapFont* font = static_cast<BitmapFont*>(resource->data);
    if (font->scaleShift != BITMAPFONT_KEEP_TEXTURE && font->texture) {
      if (font->release) font->release(font->texture);
      font->texture = nullptr;
    }
  }
}

// Unloads through the record's source and clears the source.
void Unload(Resource* resource) {
  ReleaseBackend(resource);
  if (resource->source) resource->source->unload(resource);
  resource->data = nullptr;
  resource->source = nullptr;
}

void Notify(Resource* resource, int32_t event) {
  // A listener may remove itself (or others) while it is called: walk a
  // snapshot of the pairs and call only those still present.
  int32_t n = resource->listeners.count;
  if (n <= 0) return;
  struct Pair {
    RESOURCE_LISTENER callback;
    void* user;
  };
  Pair small[8];
  Pair* pairs = n <= 8 ? small : new (std::nothrow) Pair[size_t(n)];
  if (!pairs) return;
  int32_t k = 0;
  for (ResourceListener* l = resource->listeners.first; l && k < n; l = l->next) pairs[k++] = {l->callback, l->user};
  for (int32_t i = 0; i < k; ++i) {
    bool present = false;
    for (ResourceListener* l = resource->listeners.first; l; l = l->next) {
      if (l->callback == pairs[i].callback && l->user == pairs[i].user) {
        present = true;
        break;
      }
    }
    if (present && pairs[i].callback) pairs[i].callback(event, resource, pairs[i].user);
  }
  if (pairs != small) delete[] pairs;
}

// Offers the record to every source from the front; the first that loads it
// becomes its source and the listeners hear event 0.
bool LoadFromSources(ResourceManager* m, Resource* resource) {
  for (ResourceSource* s = m->sources.first; s; s = s->next) {
    if (s->load(resource, resource->name.c_str(), resource->type, &resource->request)) {
      resource->source = s;
      Notify(resource, RESOURCE_EVENT_LOADED);
      return true;
    }
  }
  return false;
}

void StartWatch(ResourceManager* m, ResourceSource* source) {
  source->watch(Resources_OnSourceChanged, m);
}

void FreeRecord(Resource* resource) {
  while (ResourceListener* l = resource->listeners.first) delete l;
  resource->unlink();
  delete resource;
}

// Runs f on every record of the list. Each record is pinned by a reference
// while f runs (listeners may release records), and the next record is read
// only afterwards.
template <class F>
void ForEachPinned(ResourceList& list, F f) {
  Resource* r = list.first;
  while (r) {
    r->references++;
    f(r);
    Resource* next = r->next;
    Resources_Release(r);
    r = next;
  }
}

ResourceSource* FindSource(ResourceManager* m, const char* path) {
  if (!path) return nullptr;
  for (ResourceSource* s = m->sources.first; s; s = s->next) {
    if (s->path.compareText(path) == 0) return s;
  }
  return nullptr;
}

}  // namespace

ResourceManager::ResourceManager() {
  memory = new (std::nothrow) ResourceSourceMem;
  if (memory) sources.prepend(memory);
}

ResourceManager::~ResourceManager() {
  // Records still referenced are only unlinked. They forget their data and
  // source, which are going away, so a late release frees just the record.
  for (ResourceList& l : resources) {
    while (Resource* r = l.first) {
      r->data = nullptr;
      r->source = nullptr;
      r->unlink();
    }
  }
  while (ResourceSource* s = sources.first) delete s;
  memory = nullptr;
  while (SourceHandler* h = handlers.first) delete h;
}

ResourceManager* Resources_Manager() { return &Manager(); }

Resource* Resources_Acquire(int32_t type, const char* name, const ResourceRequest* request) {
  ResourceManager* m = &Manager();
  if (!ValidType(type)) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  if (!name) name = "";
  ResourceRequest wanted = request ? *request : ResourceRequest{};
  if (m->followScale) wanted.scale = m->scale;

  // The identity is cut like the stored name, so a long name finds its record.
  cstring<128> key(name);
  for (Resource* r = m->resources[type].first; r; r = r->next) {
    if (r->type != type || r->name.compare(key) != 0) continue;
    if (type == RESOURCE_FONT && request &&
        (r->request.size != wanted.size || r->request.style != wanted.style)) {
      continue;
    }
    r->references++;
    return r;
  }

  Resource* resource = new (std::nothrow) Resource;
  if (!resource) return nullptr;
  resource->type = type;
  resource->name.set(name);
  resource->request = wanted;
  LoadFromSources(m, resource);
  m->resources[type].prepend(resource);
  resource->references = 1;
  return resource;
}

Resource* Resources_Get(const char* name) { return Resources_Acquire(RESOURCE_BITMAP, name, nullptr); }

Resource* Resources_GetFont(const char* family, int32_t size, int32_t style) {
  ResourceRequest request;
  request.size = size;
  request.style = style;
  request.scale = Manager().scale;
  return Resources_Acquire(RESOURCE_FONT, family ? family : Manager().defaultFontName.c_str(), &request);
}

Resource* Resources_GetText(const char* name) {
  ResourceRequest request;
  return Resources_Acquire(RESOURCE_TEXT, name, &request);
}

Resource* Resources_AddRef(Resource* resource) {
  if (resource) resource->references++;
  return resource;
}

void Resources_Release(Resource* resource) {
  if (!resource) return;
  if (--resource->references > 0) return;
  Unload(resource);
  FreeRecord(resource);
}

void Resource_AddListener(Resource* resource, RESOURCE_LISTENER callback, void* user) {
  if (!resource) return;
  for (ResourceListener* l = resource->listeners.first; l; l = l->next) {
    if (l->callback == callback && l->user == user) return;
  }
  ResourceListener* pair = new (std::nothrow) ResourceListener;
  if (!pair) return;
  pair->callback = callback;
  pair->user = user;
  resource->listeners.prepend(pair);
}

void Resource_RemoveListener(Resource* resource, RESOURCE_LISTENER callback, void* user) {
  if (!resource) return;
  for (ResourceListener* l = resource->listeners.first; l; l = l->next) {
    if (l->callback == callback && l->user == user) {
      delete l;
      return;
    }
  }
}

void Resources_AddBuiltinBitmap(const char* name, Bitmap* bitmap) {
  if (Manager().memory) Manager().memory->addBitmap(name, bitmap);
}

void Resources_RegisterFont(const char* family, int32_t size, int32_t style, BitmapFont* font) {
  if (Manager().memory) Manager().memory->addFont(family, size, style, font);
}

void Resources_AddHandler(SourceHandler* handler) {
  if (handler) Manager().handlers.prepend(handler);
}

bool Resources_AddSource(ResourceSource* source) {
  if (!source) return false;
  Manager().sources.prepend(source);
  if (Manager().watching) StartWatch(&Manager(), source);
  return true;
}

bool Resources_OpenSource(const char* path) {
  ResourceManager* m = &Manager();
  if (!path || FindSource(m, path)) return false;
  for (SourceHandler* h = m->handlers.first; h; h = h->next) {
    ResourceSource* source = h->open(path);
    if (!source) continue;
    m->sources.prepend(source);
    if (m->watching) StartWatch(m, source);
    return true;
  }
  return false;
}

void Resources_RemoveSource(ResourceSource* source) {
  ResourceManager* m = &Manager();
  if (!source || !m->sources.contains(source)) return;
  source->unlink();
  for (ResourceList& l : m->resources) {
    ForEachPinned(l, [&](Resource* r) {
      if (r->source != source) return;
      Unload(r);
      if (!LoadFromSources(m, r)) Notify(r, RESOURCE_EVENT_LOST);
    });
  }
}

void Resources_CloseSource(const char* path) {
  ResourceSource* source = FindSource(&Manager(), path);
  if (!source) return;
  Resources_RemoveSource(source);
  if (source == Manager().memory) Manager().memory = nullptr;
  delete source;
}

bool Resources_HasEntry(const char* path, const char* name) {
  for (SourceHandler* h = Manager().handlers.first; h; h = h->next) {
    if (h->exists(path, name)) return true;
  }
  return false;
}

int32_t Resources_CountFolders(const char* path) {
  int32_t total = 0;
  for (SourceHandler* h = Manager().handlers.first; h; h = h->next) total += h->countEntries(path);
  return total;
}

bool Resources_FolderName(const char* path, int32_t n, string* out) {
  if (n < 0) return false;
  for (SourceHandler* h = Manager().handlers.first; h; h = h->next) {
    int32_t count = h->countEntries(path);
    if (n < count) return h->entryName(path, n, out);
    n -= count;
  }
  return false;
}

void Resources_RefreshSources() {
  for (ResourceSource* s = Manager().sources.first; s; s = s->next) s->refresh();
}

void Resources_RefreshSource(const char* path) {
  if (ResourceSource* s = FindSource(&Manager(), path)) s->refresh();
}

void Resources_Reload(int32_t flags) {
  ResourceManager* m = &Manager();
  for (ResourceList& l : m->resources) {
    ForEachPinned(l, [&](Resource* r) {
      bool hadSource = r->source != nullptr;
      if (hadSource) {
        if (!(flags & RESOURCE_RELOAD_LOADED)) return;
        Unload(r);
      } else if (!(flags & RESOURCE_RELOAD_MISSING)) {
        return;
      }
      if (!LoadFromSources(m, r) && hadSource) Notify(r, RESOURCE_EVENT_LOST);
    });
  }
}

void Resources_ReloadAll() { Resources_Reload(RESOURCE_RELOAD_MISSING | RESOURCE_RELOAD_LOADED); }

void Resources_SetOption(int32_t option, int32_t value) {
  ResourceManager* m = &Manager();
  switch (option) {
    case RESOURCE_OPTION_SCALE:
      if (value == m->scale) return;
      m->scale = value;
      if (!m->followScale) return;
      for (int32_t type : {RESOURCE_BITMAP, RESOURCE_FONT}) {
        for (Resource* r = m->resources[type].first; r; r = r->next) r->request.scale = value;
      }
      return;
    case RESOURCE_OPTION_FOLLOW_SCALE:
      m->followScale = value != 0;
      return;
    case RESOURCE_OPTION_WATCH: {
      bool on = value != 0;
      if (on == m->watching) return;
      m->watching = on;
      for (ResourceSource* s = m->sources.first; s; s = s->next) {
        if (on) {
          StartWatch(m, s);
        } else {
          s->watch(nullptr, nullptr);
        }
      }
      return;
    }
    default:
      return;
  }
}

bool Resources_GetOption(int32_t option, int32_t* value) {
  int32_t v;
  switch (option) {
    case RESOURCE_OPTION_SCALE:
      v = Manager().scale;
      break;
    case RESOURCE_OPTION_FOLLOW_SCALE:
      v = Manager().followScale ? 1 : 0;
      break;
    default:
      return false;
  }
  if (value) *value = v;
  return true;
}

void Resources_SetDefaultFontName(const char* name) {
  Manager().defaultFontName.clear();
  if (name) Manager().defaultFontName.set(name);
}

void Resources_ResetManager() {
  ResourceManager* m = &Manager();
  m->~ResourceManager();
  new (m) ResourceManager();
}

void Resources_OnSourceChanged(ResourceSource* source, void* manager) {
  if (source) source->refresh();
  Resources_Reload(RESOURCE_RELOAD_MISSING | RESOURCE_RELOAD_LOADED);
}
