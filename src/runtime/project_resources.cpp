// Project images.
#include "runtime/project_resources.h"

#include <cstring>
#include <memory>
#include <unordered_map>

#include "graphics/bitmap.h"
#include "graphics/png.h"
#include "platform/base64.h"
#include "platform/xml_attributes.h"
#include "runtime/project.h"
#include "runtime/runtime.h"

namespace {

struct SourceSlot {
  std::unique_ptr<OrvexResourceSource> source;
  int32_t textDepth = 0;
  bool reloadPending = false;
};

std::unordered_map<ControllerRuntime*, SourceSlot>& Slots() {
  static std::unordered_map<ControllerRuntime*, SourceSlot> slots;
  return slots;
}

int32_t gReloads = 0;

void* AllocBytes(ControllerRuntime* runtime, int64_t size) {
  if (size <= 0 || size > (int64_t(1) << 30)) return nullptr;
  return runtime ? runtime->alloc(std::size_t(size), RESOURCE_ENTRY_TAG) : ::operator new(std::size_t(size), std::nothrow);
}

void FreeBytes(ControllerRuntime* runtime, void* block) {
  if (!block) return;
  if (runtime) {
    runtime->free(block, RESOURCE_ENTRY_TAG);
  } else {
    ::operator delete(block);
  }
}

void Report(ControllerRuntime* runtime, ResourceEntry* entry, int32_t event) {
  if (runtime && runtime->hooks.onResourceChanged) runtime->hooks.onResourceChanged(entry, runtime->hooks.user, event);
}

void Reload(ControllerRuntime* runtime) {
  auto found = Slots().find(runtime);
  if (found != Slots().end() && found->second.textDepth > 0) {
    found->second.reloadPending = true;
    return;
  }
  gReloads++;
  Resources_ReloadAll();
}

}  // namespace

void ResourceEntry::writeXml(string* out, int32_t flags) const {
  out->append("<RESOURCE name=\"");
  Project_AppendEscaped(out, name.c_str());
  out->appendChar('"');
  if (flags & 1) out->appendf(" scale=\"%d\"", scaleShift);
  if ((flags & 2) && bytes && size > 0) {
    out->append(" type=\"png\" data=\"");
    const size_t n = Base64_EncodedSize(size_t(size));
    std::unique_ptr<char[]> encoded(new (std::nothrow) char[n]);
    if (encoded) {
      Base64_Encode(encoded.get(), bytes, size_t(size));
      out->append(encoded.get());
    }
    out->appendChar('"');
  }
  out->append("/>");
}

OrvexResourceSource::~OrvexResourceSource() {
  while (ResourceEntry* e = entries.first) remove(e);
}

bool OrvexResourceSource::load(Resource* resource, const char* name, int32_t type, const ResourceRequest*) {
  if (!resource || !name || type != RESOURCE_BITMAP) return false;
  ResourceEntry* e = find(name);
  if (!e || !e->bytes) return false;
  Bitmap* bitmap = Image_Decode(e->bytes, e->size, e->imageType);
  if (!bitmap) return false;
  bitmap->scaleShift = uint16_t(e->scaleShift);
  resource->data = bitmap;
  resource->type = RESOURCE_BITMAP;
  resource->source = this;
  return true;
}

void OrvexResourceSource::unload(Resource* resource) {
  if (!resource) return;
  if (resource->source == this && resource->type == RESOURCE_BITMAP && resource->data) {
    Bitmap_Free(static_cast<Bitmap*>(resource->data));
  }
  resource->data = nullptr;
}

ResourceEntry* OrvexResourceSource::find(const char* name) const {
  if (!name) return nullptr;
  for (ResourceEntry* e = entries.first; e; e = e->next) {
    if (String_Compare(e->name.c_str(), name) == 0) return e;
  }
  return nullptr;
}

ResourceEntry* OrvexResourceSource::add(const char* name, int32_t imageType, int32_t scaleShift, const void* bytes,
                                        int64_t size) {
  ResourceEntry* e = find(name);
  if (!e) {
    e = new (std::nothrow) ResourceEntry();
    if (!e) return nullptr;
    e->name.set(name ? name : "");
    entries.append(e);
  }
  if (!bytes) {
    FreeBytes(runtime, e->bytes);
    e->bytes = nullptr;
    e->size = 0;
    return e;
  }
  int32_t w = 0;
  int32_t h = 0;
  if (!Image_Probe(bytes, size, imageType, &w, &h) || w < 1 || h < 1) return e;
  void* copy = AllocBytes(runtime, size);
  if (!copy) return e;
  std::memcpy(copy, bytes, size_t(size));
  FreeBytes(runtime, e->bytes);
  e->bytes = static_cast<uint8_t*>(copy);
  e->size = size;
  e->imageType = imageType;
  e->scaleShift = scaleShift;
  e->width = w;
  e->height = h;
  return e;
}

void OrvexResourceSource::remove(ResourceEntry* e) {
  if (!e) return;
  e->unlink();
  FreeBytes(runtime, e->bytes);
  e->bytes = nullptr;
  delete e;
}

void OrvexResourceSource::rename(ResourceEntry* e, const char* name) {
  if (e) e->name.set(name ? name : "");
}

void OrvexResourceSource::setScale(ResourceEntry* e, int32_t shift) {
  if (e) e->scaleShift = shift;
}

void OrvexResourceSource::writeXml(string* out) const {
  for (ResourceEntry* e = entries.first; e; e = e->next) e->writeXml(out, 3);
}

void OrvexResourceSource::clear() {
  while (ResourceEntry* e = entries.first) {
    Report(runtime, e, 1);
    remove(e);
  }
}

OrvexResourceSource* ProjectResources_Source(ControllerRuntime* runtime) {
  SourceSlot& slot = Slots()[runtime];
  if (!slot.source) {
    slot.source.reset(new (std::nothrow) OrvexResourceSource());
    if (!slot.source) return nullptr;
    slot.source->runtime = runtime;
    Resources_AddSource(slot.source.get());
  }
  return slot.source.get();
}

void ProjectResources_Drop(ControllerRuntime* runtime) {
  auto found = Slots().find(runtime);
  if (found == Slots().end()) return;
  if (OrvexResourceSource* s = found->second.source.get()) {
    s->clear();
    Resources_RemoveSource(s);
  }
  Slots().erase(found);
}

void ProjectResources_BeginText(ControllerRuntime* runtime) { Slots()[runtime].textDepth++; }

void ProjectResources_EndText(ControllerRuntime* runtime) {
  SourceSlot& slot = Slots()[runtime];
  if (slot.textDepth > 0) slot.textDepth--;
  if (slot.textDepth == 0 && slot.reloadPending) {
    slot.reloadPending = false;
    Reload(runtime);
  }
}

int32_t ProjectResources_ReloadCount() { return gReloads; }

void ProjectResources_WriteXml(ControllerRuntime* runtime, string* out) {
  auto found = Slots().find(runtime);
  if (found != Slots().end() && found->second.source) found->second.source->writeXml(out);
}

intptr_t ProjectResources_ReadElement(ControllerRuntime* runtime, XML_TAG* tag, uint32_t flags, string* undo) {
  OrvexResourceSource* source = ProjectResources_Source(runtime);
  if (!source) return 0;
  dstring name(64);
  if (!AttributeList_GetString(&tag->attributes, "name", &name)) return 0;
  ResourceEntry* e = source->find(name.c_str());
  if (flags & PROJECT_IN_DELETE) {
    if (!e) return 1;
    if (undo) {
      // The undo text puts the image back at its place in the list.
      int32_t index = 0;
      for (ResourceEntry* o = source->first(); o && o != e; o = o->next) index++;
      e->writeXml(undo, 3);
      Project_MarkIndex(undo, index);
    }
    Report(runtime, e, 1);
    source->remove(e);
    Reload(runtime);
    return 1;
  }
  dstring newName(64);
  if (AttributeList_GetString(&tag->attributes, "rename", &newName)) {
    if (!e) return 1;
    // A rename onto a used name would leave two images of one name.
    if (String_Compare(newName.c_str(), e->name.c_str()) != 0 && source->find(newName.c_str())) return Error_Set("Name already exists");
    if (undo) {
      undo->append("<RESOURCE name=\"");
      Project_AppendEscaped(undo, newName.c_str());
      undo->append("\" rename=\"");
      Project_AppendEscaped(undo, e->name.c_str());
      undo->append("\"/>");
    }
    source->rename(e, newName.c_str());
    Report(runtime, e, 0);
    Reload(runtime);
    return 1;
  }
  int32_t rescale = 0;
  if (AttributeList_GetIntList(&tag->attributes, "rescale", &rescale, 0, 1, 0, 1)) {
    if (!e) return 1;
    if (undo) {
      undo->append("<RESOURCE name=\"");
      Project_AppendEscaped(undo, e->name.c_str());
      undo->appendf("\" rescale=\"%d\"/>", e->scaleShift);
    }
    source->setScale(e, rescale);
    Report(runtime, e, 0);
    Reload(runtime);
    return 1;
  }
  if (e && (flags & PROJECT_IN_COPY)) {
    cstring<256> unique(name.c_str());
    bool found = false;
    for (int32_t i = 0; i < 1000 && !found; i++) {
      Name_NextUnique(&unique, 0);
      found = source->find(unique.c_str()) == nullptr;
    }
    if (!found) return Error_Set("Name already exists");
    name.set(unique.c_str());
    e = nullptr;
  }
  if (e && undo) e->writeXml(undo, 3);
  int32_t scale = 0;
  AttributeList_GetIntList(&tag->attributes, "scale", &scale, 0, 2, 0, 1);
  std::unique_ptr<uint8_t[]> bytes;
  int64_t size = 0;
  if (string* data = AttributeList_GetString(&tag->attributes, "data", nullptr)) {
    // Line breaks may split the text: those are dropped first (a copy only
    // when there are any).
    const char* text = data->c_str();
    dstring clean(16);
    if (std::strpbrk(text, "\n\r \t")) {
      clean.reserve(data->length + 4, false);
      for (int32_t i = 0; i < data->length; i++) {
        const char ch = data->data[i];
        if (ch != '\n' && ch != '\r' && ch != ' ' && ch != '\t') clean.appendChar(ch);
      }
      text = clean.c_str();
    }
    const size_t n = Base64_DecodedSize(text);
    bytes.reset(new (std::nothrow) uint8_t[n]);
    if (bytes) size = int64_t(Base64_Decode(bytes.get(), text));
  }
  const bool isNew = e == nullptr;
  e = source->add(name.c_str(), 0, scale, size > 0 ? bytes.get() : nullptr, size);
  if (!e) return Error_Set("Out of memory");
  int32_t z = -1;
  if (isNew && AttributeList_GetIntList(&tag->attributes, "z", &z, 0, 2147483647, -1, 1) && z >= 0) {
    Project_MoveToIndex(&source->entries, e, z);
  }
  if (isNew && undo) e->writeXml(undo, 0);
  Report(runtime, e, 0);
  Reload(runtime);
  return 1;
}
