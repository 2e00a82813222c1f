// Project images.
#include "runtime/project_resources.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/png.h"
#include "platform/base64.h"
#include "platform/memory.h"
#include "platform/xml_attributes.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/project_testing.h"
#include "runtime/runtime.h"
#include "window/xml_window.h"

namespace {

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

// A copy of an image's bytes, charged as the entries' bytes are; null when
// there is no room for it.
void* CopyBytes(ControllerRuntime* runtime, const void* bytes, int64_t size) {
  void* copy = AllocBytes(runtime, size);
  if (copy) std::memcpy(copy, bytes, size_t(size));
  return copy;
}

// Frees an entry's bytes, charged or outside the budget.
void FreeEntryBytes(ControllerRuntime* runtime, ResourceEntry* e) {
  if (e->outsideBudget && runtime) runtime->images.outsideBytes -= e->size;
  FreeBytes(e->outsideBudget ? nullptr : runtime, e->bytes);
  e->bytes = nullptr;
  e->outsideBudget = false;
}

// Gives an entry the copy and what was read of it; its old bytes go. The
// copy is a plain block when outsideBudget.
void TakeBytes(ControllerRuntime* runtime, ResourceEntry* e, void* copy, int64_t size, int32_t imageType,
               int32_t scaleShift, int32_t w, int32_t h, bool refused, bool text, bool outsideBudget = false) {
  FreeEntryBytes(runtime, e);
  e->outsideBudget = outsideBudget;
  if (outsideBudget && runtime) runtime->images.outsideBytes += size;
  e->bytes = static_cast<uint8_t*>(copy);
  e->size = size;
  e->imageType = imageType;
  e->scaleShift = scaleShift;
  e->width = w;
  e->height = h;
  e->refused = refused;
  e->dataIsText = text;
}

void Report(ControllerRuntime* runtime, ResourceEntry* entry, int32_t event) {
  if (runtime && runtime->hooks.onResourceChanged) runtime->hooks.onResourceChanged(entry, runtime->hooks.user, event);
}

void Reload(ControllerRuntime* runtime) {
  if (runtime && runtime->images.textDepth > 0) {
    runtime->images.reloadPending = true;
    return;
  }
  if (runtime) runtime->images.reloads++;
  Resources_ReloadAll();
}

// Appends the text and answers whether all of it went in (a fixed string,
// or a growing one without memory, cuts what it cannot hold).
bool AppendWhole(string* out, const char* text) {
  const int32_t before = out->length;
  const int32_t n = String_Length(text);
  return out->appendN(text, n) - before == n;
}

// Whether the text holds nothing but white space.
bool IsBlankText(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; i++) {
    const char c = text[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
  }
  return true;
}

// The length of a name escaped for an attribute value ('"' and '\\' take a
// backslash each).
int32_t EscapedLength(const string& text) {
  int32_t n = text.length;
  for (int32_t i = 0; i < text.length; i++) {
    if (text.data[i] == '"' || text.data[i] == '\\') n++;
  }
  return n;
}

}  // namespace

int32_t ResourceEntry::writeXml(string* out, int32_t flags) const {
  if (!out) return Error_Set("Invalid Parameter");
  const int32_t start = out->length;
  bool whole = AppendWhole(out, "<RESOURCE name=\"");
  if (whole) {
    const int32_t before = out->length;
    Project_AppendEscaped(out, name.c_str());
    whole = out->length - before == EscapedLength(name);
  }
  whole = whole && AppendWhole(out, "\"");
  if (whole && (flags & 1)) {
    char scale[32];
    std::snprintf(scale, sizeof scale, " scale=\"%d\"", scaleShift);
    whole = AppendWhole(out, scale);
  }
  if (whole && (flags & 2) && bytes && size > 0) {
    // The image goes whole or not at all: an element without its data would
    // drop the image from the saved project. A data text that was not
    // base64 goes back as it was read.
    whole = AppendWhole(out, " type=\"png\" data=\"");
    if (whole && dataIsText) {
      const int32_t before = out->length;
      int32_t escaped = int32_t(size);
      for (int64_t i = 0; i < size; i++) escaped += bytes[i] == '"' || bytes[i] == '\\';
      whole = size < INT32_MAX && out->appendEscapedN(reinterpret_cast<const char*>(bytes), int32_t(size), "\"\\") - before == escaped;
    } else {
      whole = whole && Base64_EncodeToString(out, bytes, size_t(size));
    }
    whole = whole && AppendWhole(out, "\"");
  }
  if (whole && (flags & RESOURCE_XML_CARRIED)) whole = AppendWhole(out, " carried=\"1\"");
  whole = whole && AppendWhole(out, "/>");
  if (whole) return 1;
  out->setLength(start);
  return Error_Set("Out of memory: the image '%s' could not be written", name.c_str());
}

OrvexResourceSource::~OrvexResourceSource() {
  while (ResourceEntry* e = entries.first) remove(e);
}

bool OrvexResourceSource::load(Resource* resource, const char* name, int32_t type, const ResourceRequest*) {
  if (!resource || !name || type != RESOURCE_BITMAP) return false;
  ResourceEntry* e = find(name);
  // A refused image is kept for the project's file, never shown.
  if (!e || !e->bytes || e->refused) return false;
  // The decoded pixels are counted against the budget before a row is
  // inflated, and the rows are decoded straight into that one block.
  int32_t w = 0;
  int32_t h = 0;
  if (!Image_ReadSize(e->bytes, e->size, e->imageType, &w, &h)) return false;
  const int64_t bytes = Bitmap_BlockSize(BITMAP_FORMAT_8888, w, h);
  void* block = bytes > 0 ? Runtime_Alloc(runtime, std::size_t(bytes), RESOURCE_IMAGE_TAG) : nullptr;
  if (!block) {
    Error_Set("Out of memory: the image '%s' (%d x %d) does not fit the memory budget", e->name.c_str(), w, h);
    return false;
  }
  Bitmap* bitmap = Bitmap_Place(block, BITMAP_FORMAT_8888, w, h, 0);
  if (!bitmap || !Image_DecodeInto(e->bytes, e->size, e->imageType, bitmap)) {
    Runtime_Free(block, RESOURCE_IMAGE_TAG);
    return false;
  }
  bitmap->scaleShift = uint16_t(e->scaleShift);
  resource->data = bitmap;
  resource->type = RESOURCE_BITMAP;
  resource->source = this;
  return true;
}

void OrvexResourceSource::unload(Resource* resource) {
  if (!resource) return;
  if (resource->source == this && resource->type == RESOURCE_BITMAP && resource->data) {
    Bitmap* bitmap = static_cast<Bitmap*>(resource->data);
    Bitmap_ReleaseTexture(bitmap);
    Runtime_Free(bitmap, RESOURCE_IMAGE_TAG);
  }
  resource->data = nullptr;
}

ResourceEntry* OrvexResourceSource::find(const char* name) {
  if (!name) return nullptr;
  if (indexStale_) {
    byName_.clear();
    for (ResourceEntry* e = entries.first; e; e = e->next) byName_.emplace(e->name.c_str(), e);
    indexStale_ = false;
  }
  compares++;
  const auto at = byName_.find(name);
  return at == byName_.end() ? nullptr : at->second;
}

void OrvexResourceSource::forgetName(ResourceEntry* e) {
  // A name given up can be chosen again: the searches start afresh.
  nextNames_.clear();
  if (indexStale_) return;
  const auto at = byName_.find(e->name.c_str());
  if (at == byName_.end() || at->second != e) return;
  // With unique names the entry's key is its own; otherwise another entry
  // of that name may follow it.
  if (byName_.size() == size_t(entries.count)) {
    byName_.erase(at);
  } else {
    indexStale_ = true;
  }
}

namespace {

// The trailing decimal number of a name (its digits, without leading
// zeros), or empty when the name does not end in the stem followed by
// digits only.
std::string NumberAfterStem(const char* name, const std::string& stem) {
  if (std::strncmp(name, stem.c_str(), stem.size()) != 0) return {};
  const char* digits = name + stem.size();
  if (!*digits) return {};
  for (const char* c = digits; *c; ++c) {
    if (!Char_IsDigit(*c)) return {};
  }
  while (*digits == '0' && digits[1]) ++digits;
  return digits;
}

// Names a name's successors cannot reach: past its search, the stem (the
// name without its trailing digits) followed by the number above the
// highest that any name in use of that stem ends with. Every name given to
// see is in use; next answers false when the name would not fit the
// string.
class NameAboveHighest {
 public:
  explicit NameAboveHighest(const char* name) : stem_(name) {
    while (!stem_.empty() && Char_IsDigit(stem_.back())) stem_.pop_back();
  }
  void see(const char* name) {
    const std::string n = NumberAfterStem(name, stem_);
    if (n.size() > highest_.size() || (n.size() == highest_.size() && n > highest_)) highest_ = n;
  }
  bool next(string* name) const {
    std::string digits = highest_;
    int32_t i = int32_t(digits.size()) - 1;
    while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
    if (i >= 0) {
      digits[size_t(i)]++;
    } else {
      digits.insert(digits.begin(), '1');
    }
    const std::string candidate = stem_ + digits;
    if (int64_t(candidate.size()) > int64_t(name->capacity) - 1) return false;
    name->set(candidate.c_str());
    return name->length == int32_t(candidate.size());
  }

 private:
  std::string stem_;
  std::string highest_ = "1";  // a name without a number counts as its first
};

}  // namespace

bool OrvexResourceSource::nextFreeName(string* name, int32_t attempts) {
  if (!name) return false;
  NextName& next = nextNames_[name->c_str()];
  int32_t i = 0;
  if (next.candidate.empty()) {
    Name_NextUnique(name, 0);
  } else {
    i = next.attempt;
    name->set(next.candidate.c_str());
  }
  bool found = false;
  for (; i < attempts; i++) {
    if (!find(name->c_str())) {
      found = true;
      break;
    }
    Name_NextUnique(name, 0);
  }
  if (!found) {
    // The successors tried are all taken: the number above the highest in
    // use is free, and so is every one after it, so the next search from
    // the same name starts there afresh.
    NameAboveHighest above(name->c_str());
    for (ResourceEntry* e = entries.first; e; e = e->next) above.see(e->name.c_str());
    found = above.next(name) && !find(name->c_str());
    i = 0;
  }
  // The candidate found is kept as it is: until an entry takes it, the next
  // search finds it free again.
  next.attempt = i;
  next.candidate = name->c_str();
  return found;
}

void OrvexResourceSource::moveTo(ResourceEntry* e, int32_t index) {
  if (!e) return;
  Project_MoveToIndex(&entries, e, index);
  // Among entries of one name the first may have changed.
  if (byName_.size() != size_t(entries.count)) indexStale_ = true;
}

namespace {

// Whether the bytes are an image this runtime can show: true with its size.
// False with the last-error text naming the image and why, and *budget set
// when only the memory budget refuses it; *w and *h then hold the size from
// the header, or 0 when the header cannot be read.
bool Accepts(ControllerRuntime* runtime, const char* name, int32_t type, const void* bytes, int64_t size, int32_t* w,
             int32_t* h, bool* budget) {
  *w = *h = 0;
  *budget = false;
  // The decoder's reason, if any, is the only error text seen below; what
  // was there before comes back when the image is taken.
  dstring before(256);
  const bool hadError = Error_Get() != nullptr;
  if (hadError) before.setString(Error_Get());
  Error_Clear();
  // The size from the header first: an image whose decoded pixels (with
  // its bytes) would not fit what the budget has left is refused before
  // any row is inflated. Only then is the whole stream checked.
  bool sized = Image_ReadSize(bytes, size, type, w, h);
  if (sized && runtime && runtime->budget.open &&
      !Budget_Fits(&runtime->budget, uint64_t(Bitmap_BlockSize(BITMAP_FORMAT_8888, *w, *h)) + uint64_t(size))) {
    *budget = true;
    return Error_Set("Out of memory: the image '%s' (%d x %d) does not fit the memory budget", name, *w, *h);
  }
  int32_t pw = 0;
  int32_t ph = 0;
  if (sized && Image_Probe(bytes, size, type, &pw, &ph) && pw >= 1 && ph >= 1) {
    *w = pw;
    *h = ph;
    if (hadError) {
      Error_Set("%s", before.c_str());
    } else {
      Error_Clear();
    }
    return true;
  }
  if (!sized) *w = *h = 0;
  // libpng's reason alone names no image.
  std::string why = Error_Get() && Error_Get()->length ? Error_Get()->c_str() : "it is not a PNG image";
  return Error_Set("The image '%s' cannot be shown (%s)", name, why.c_str());
}

// The length up to which refusals are named in one text.
constexpr size_t kRefusalsShown = 2000;

// Names a refused image (the last-error text) in the last-error text after
// the images refused before it while that text was theirs (prior), so that
// a project that refuses several names each, up to a length a message box
// still shows.
void NoteRefusal(ControllerRuntime* runtime, const std::string& prior) {
  const string* e = Error_Get();
  if (!e) return;
  const std::string text = std::string(e->c_str()) + "; it is kept and saved as it was read";
  if (!runtime) {
    Error_Set("%s", text.c_str());
    return;
  }
  ProjectImages& images = runtime->images;
  if (!images.refusals.empty() && prior == images.refusals) {
    if (images.refusals.size() < kRefusalsShown) images.refusals += "\n" + text;
  } else {
    images.refusals = text;
  }
  if (images.untold.size() < kRefusalsShown) {
    if (!images.untold.empty()) images.untold += '\n';
    images.untold += text;
  }
  images.untoldCount++;
  Error_Set("%s", images.refusals.c_str());
}

// Notes an image a text could not keep at all (the last-error text says
// which and why), so that the text is not taken for applied whole.
void NoteDropped(ControllerRuntime* runtime) {
  const string* e = Error_Get();
  if (!runtime || !e) return;
  ProjectImages& images = runtime->images;
  if (images.dropped.size() < kRefusalsShown) {
    if (!images.dropped.empty()) images.dropped += '\n';
    images.dropped += e->c_str();
  }
  images.droppedCount++;
}

}  // namespace

ResourceEntry* OrvexResourceSource::entryNamed(const char* name, void* copy) {
  if (ResourceEntry* e = find(name)) return e;
  ResourceEntry* e = new (std::nothrow) ResourceEntry();
  if (!e) {
    FreeBytes(runtime, copy);
    Error_Set("Out of memory");
    return nullptr;
  }
  e->name.set(name ? name : "");
  entries.append(e);
  // Appended last: an entry of that name before it stays the first.
  if (!indexStale_) byName_.emplace(e->name.c_str(), e);
  return e;
}

ResourceEntry* OrvexResourceSource::add(const char* name, int32_t imageType, int32_t scaleShift, const void* bytes,
                                        int64_t size) {
  int32_t w = 0;
  int32_t h = 0;
  bool budget = false;
  const bool image = bytes && Accepts(runtime, name ? name : "", imageType, bytes, size, &w, &h, &budget);
  if (budget) return nullptr;
  if (image) return store(name, imageType, scaleShift, bytes, size, w, h);
  ResourceEntry* e = entryNamed(name, nullptr);
  if (!e || bytes) return e;
  // No bytes: the entry's go; the scale it was given stays, so that it is
  // written back as it was read.
  FreeEntryBytes(runtime, e);
  e->scaleShift = scaleShift;
  e->size = 0;
  e->refused = e->dataIsText = false;
  e->width = e->height = 0;
  return e;
}

ResourceEntry* OrvexResourceSource::store(const char* name, int32_t imageType, int32_t scaleShift, const void* bytes,
                                          int64_t size, int32_t w, int32_t h) {
  // The copy is taken before anything changes, so a refusal leaves the list
  // and the entry as they were.
  void* copy = CopyBytes(runtime, bytes, size);
  if (!copy) {
    Error_Set("Out of memory: the image '%s' does not fit", name ? name : "");
    return nullptr;
  }
  ResourceEntry* e = entryNamed(name, copy);
  if (!e) return nullptr;
  TakeBytes(runtime, e, copy, size, imageType, scaleShift, w, h, false, false);
  return e;
}

ResourceEntry* OrvexResourceSource::read(const char* name, int32_t scaleShift, const void* bytes, int64_t size,
                                         bool text) {
  if (!bytes || size <= 0) return add(name, IMAGE_PNG, scaleShift, nullptr, 0);
  const char* shown = name ? name : "";
  const std::string prior = Error_Get() ? Error_Get()->c_str() : "";
  int32_t w = 0;
  int32_t h = 0;
  bool budget = false;
  if (text) {
    Error_Set("The image '%s' cannot be shown (its data is not base64)", shown);
  } else if (Accepts(runtime, shown, IMAGE_PNG, bytes, size, &w, &h, &budget)) {
    return store(name, IMAGE_PNG, scaleShift, bytes, size, w, h);
  }
  // Refused: the bytes are kept as they were read.
  dstring why(256);
  if (const string* e = Error_Get()) why.setString(e);
  void* copy = CopyBytes(runtime, bytes, size);
  // Bytes the budget has no room for are kept outside it: a project never
  // loses an image for the memory its pixels or its bytes would take.
  const bool outside =
      !copy && runtime && runtime->images.outsideBytes + size <= PROJECT_REFUSED_OUTSIDE_BYTES;
  if (outside) copy = CopyBytes(nullptr, bytes, size);
  if (!copy) {
    Error_Set("Out of memory: the image '%s' could not be kept (%s)", shown, why.c_str());
    return nullptr;
  }
  ResourceEntry* e = entryNamed(name, outside ? nullptr : copy);
  if (!e) {
    if (outside) FreeBytes(nullptr, copy);
    return nullptr;
  }
  TakeBytes(runtime, e, copy, size, IMAGE_PNG, scaleShift, w, h, true, text, outside);
  Error_Set("%s", why.c_str());
  NoteRefusal(runtime, prior);
  return e;
}

void OrvexResourceSource::remove(ResourceEntry* e) {
  if (!e) return;
  forgetName(e);
  e->unlink();
  FreeEntryBytes(runtime, e);
  delete e;
}

void OrvexResourceSource::rename(ResourceEntry* e, const char* name) {
  if (!e) return;
  forgetName(e);
  const bool unique = !indexStale_ && byName_.size() + 1 == size_t(entries.count);
  e->name.set(name ? name : "");
  if (!unique) {
    indexStale_ = true;
  } else if (!byName_.emplace(e->name.c_str(), e).second) {
    // Now two of one name: which comes first is the list's to say.
    indexStale_ = true;
  }
}

void OrvexResourceSource::setScale(ResourceEntry* e, int32_t shift) {
  if (e) e->scaleShift = shift;
}

int32_t OrvexResourceSource::writeXml(string* out) const {
  for (ResourceEntry* e = entries.first; e; e = e->next) {
    if (!e->writeXml(out, 3)) return 0;
  }
  return 1;
}

void OrvexResourceSource::clear() {
  while (ResourceEntry* e = entries.first) {
    Report(runtime, e, 1);
    remove(e);
  }
}

OrvexResourceSource* ProjectResources_Source(ControllerRuntime* runtime) {
  if (!runtime) return nullptr;
  ProjectImages& images = runtime->images;
  if (!images.source) {
    images.source.reset(new (std::nothrow) OrvexResourceSource());
    if (!images.source) return nullptr;
    images.source->runtime = runtime;
    Resources_AddSource(images.source.get());
  }
  return images.source.get();
}

void ProjectResources_Drop(ControllerRuntime* runtime) {
  if (!runtime) return;
  ProjectImages& images = runtime->images;
  if (OrvexResourceSource* s = images.source.get()) {
    s->clear();
    Resources_RemoveSource(s);
  }
  images.source.reset();
  images.textDepth = 0;
  images.reloadPending = false;
}

void ProjectResources_BeginText(ControllerRuntime* runtime) {
  if (runtime) runtime->images.textDepth++;
}

void ProjectResources_EndText(ControllerRuntime* runtime) {
  if (!runtime) return;
  ProjectImages& images = runtime->images;
  if (images.textDepth > 0) images.textDepth--;
  if (images.textDepth == 0 && images.reloadPending) {
    images.reloadPending = false;
    Reload(runtime);
  }
}

int32_t ProjectResources_ReloadCount(const ControllerRuntime* runtime) {
  return runtime ? runtime->images.reloads : 0;
}

int32_t ProjectResources_WriteXml(ControllerRuntime* runtime, string* out) {
  if (runtime && runtime->images.source) return runtime->images.source->writeXml(out);
  return 1;
}

namespace {

// A RESOURCE element inside a delete: the image goes, and the undo text
// puts it back at its place in the list.
intptr_t DeleteImage(ControllerRuntime* runtime, OrvexResourceSource* source, ResourceEntry* e, string* undo) {
  if (!e) return 1;
  if (undo) {
    int32_t index = 0;
    for (ResourceEntry* o = source->first(); o && o != e; o = o->next) index++;
    // Without its undo text the image could not come back: it stays.
    if (!e->writeXml(undo, 3)) return 0;
    Project_MarkIndex(undo, index);
  }
  Report(runtime, e, 1);
  source->remove(e);
  Reload(runtime);
  return 1;
}

intptr_t RenameImage(ControllerRuntime* runtime, OrvexResourceSource* source, ResourceEntry* e,
                     const dstring& newName, string* undo) {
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

intptr_t RescaleImage(ControllerRuntime* runtime, OrvexResourceSource* source, ResourceEntry* e, int32_t rescale,
                      string* undo) {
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

// An image's bytes as the element gives them. Data the decoder does not
// take as base64 are kept as their text (they are written back as read),
// while a decoding buffer that cannot be had fails the element and leaves
// the image as it was.
struct ElementBytes {
  uint8_t* decoded = nullptr;
  const void* bytes = nullptr;
  int64_t size = 0;
  bool isText = false;
  ElementBytes() = default;
  ElementBytes(const ElementBytes&) = delete;
  ElementBytes& operator=(const ElementBytes&) = delete;
  ~ElementBytes() { Mem_FreeUntagged(decoded); }
};

bool ReadElementBytes(ControllerRuntime* runtime, XML_TAG* tag, const dstring& name, ElementBytes* out) {
  string* data = AttributeList_GetString(&tag->attributes, "data", nullptr);
  if (!data) return true;
  if (Base64_IsText(data->c_str(), size_t(data->length))) {
    int32_t n = 0;
    if (!Base64_DecodeString(data, &out->decoded, &n)) {
      Error_Set("Out of memory: the image '%s' could not be read", name.c_str());
      NoteDropped(runtime);
      return false;
    }
    out->bytes = out->decoded;
    out->size = n;
  } else if (!IsBlankText(data->c_str(), data->length)) {
    out->bytes = data->c_str();
    out->size = data->length;
    out->isText = true;
  }
  return true;
}

// The kind of record the load in progress counts for every picture.
constexpr const char* kPictures = "pictures";

// A picture element whose record could not be made: the load in progress
// is short of it (why is read from the allocator and the budget).
intptr_t NotMade(int32_t cause = WXML_CAUSE_NONE) {
  WindowXml_NoteElement(kPictures, false, cause);
  return 0;
}

// An image added, or replacing the one of its name.
intptr_t StoreImage(ControllerRuntime* runtime, OrvexResourceSource* source, ResourceEntry* e, XML_TAG* tag,
                    const dstring& name, string* undo) {
  int32_t scale = 0;
  AttributeList_GetIntList(&tag->attributes, "scale", &scale, 0, 2, 0, 1);
  ElementBytes data;
  if (!ReadElementBytes(runtime, tag, name, &data)) return NotMade();
  // The undo text puts the image that is replaced back; without it the
  // element is not applied.
  const int32_t undoMark = undo ? undo->length : 0;
  if (e && undo && !e->writeXml(undo, 3)) return NotMade();
  const bool isNew = e == nullptr;
  e = source->read(name.c_str(), scale, data.size > 0 ? data.bytes : nullptr, data.size, data.isText);
  if (!e) {
    if (undo) undo->setLength(undoMark);
    NoteDropped(runtime);
    return NotMade();
  }
  int32_t z = -1;
  if (isNew && AttributeList_GetIntList(&tag->attributes, "z", &z, 0, 2147483647, -1, 1) && z >= 0) {
    source->moveTo(e, z);
  }
  if (isNew && undo && !e->writeXml(undo, 0)) {
    // An image that no undo text removes is not added.
    source->remove(e);
    return NotMade();
  }
  // A picture the runtime cannot show is kept as its bytes were read: it is
  // made all the same (only one that could not be kept at all is short).
  WindowXml_NoteElement(kPictures, true, WXML_CAUSE_NONE);
  Report(runtime, e, 0);
  Reload(runtime);
  return 1;
}

}  // namespace

intptr_t ProjectResources_ReadElement(ControllerRuntime* runtime, XML_TAG* tag, uint32_t flags, string* undo) {
  OrvexResourceSource* source = ProjectResources_Source(runtime);
  if (!source) return 0;
  dstring name(64);
  if (!AttributeList_GetString(&tag->attributes, "name", &name)) return 0;
  ResourceEntry* e = source->find(name.c_str());
  if (flags & PROJECT_IN_DELETE) return DeleteImage(runtime, source, e, undo);
  dstring newName(64);
  if (AttributeList_GetString(&tag->attributes, "rename", &newName)) return RenameImage(runtime, source, e, newName, undo);
  int32_t rescale = 0;
  if (AttributeList_GetIntList(&tag->attributes, "rescale", &rescale, 0, 1, 0, 1)) {
    return RescaleImage(runtime, source, e, rescale, undo);
  }
  if (e && (flags & PROJECT_IN_COPY)) {
    // An image carried by copied widgets: the project's own image of that
    // name is the one they show here (the paste gave one of other bytes a
    // name of its own before).
    int32_t carried = 0;
    if (AttributeList_GetIntList(&tag->attributes, "carried", &carried, 0, 1, 0, 1) && carried) {
      WindowXml_NoteElement(kPictures, true, WXML_CAUSE_NONE);
      return 1;
    }
    cstring<256> unique(name.c_str());
    if (!source->nextFreeName(&unique, 1000)) {
      Error_Set("Name already exists");
      return NotMade(WXML_CAUSE_NAME);
    }
    name.set(unique.c_str());
    e = nullptr;
  }
  return StoreImage(runtime, source, e, tag, name, undo);
}

int32_t ProjectResources_TakeRefusals(ControllerRuntime* runtime, string* out) {
  if (out) out->clear();
  if (!runtime) return 0;
  ProjectImages& images = runtime->images;
  const int32_t count = images.untoldCount;
  if (out) out->set(images.untold.c_str());
  images.untold.clear();
  images.untoldCount = 0;
  return count;
}

int32_t ProjectResources_TakeDropped(ControllerRuntime* runtime, string* out) {
  if (out) out->clear();
  if (!runtime) return 0;
  ProjectImages& images = runtime->images;
  const int32_t count = images.droppedCount;
  if (out) out->set(images.dropped.c_str());
  images.dropped.clear();
  images.droppedCount = 0;
  return count;
}

namespace {

// Marks the entries that a WINDOW element of the tree (or one below it)
// names in one of its picture attributes ("bitmap", "bitmap_on" ...).
void MarkShown(OrvexResourceSource* source, XML_TAG* tag, std::unordered_set<const ResourceEntry*>* shown) {
  for (XML_TAG* t = tag; t; t = t->nextSibling()) {
    if (String_Compare(t->name(), "WINDOW") == 0) {
      for (XML_ATTRIBUTE* a = t->attributes.first; a; a = a->next) {
        if (a->value.length == 0 || std::strncmp(a->key.c_str(), "bitmap", 6) != 0) continue;
        if (const ResourceEntry* e = source->find(a->value.c_str())) shown->insert(e);
      }
    }
    if (t->firstChild()) MarkShown(source, t->firstChild(), shown);
  }
}

}  // namespace

int32_t ProjectResources_WriteShown(ControllerRuntime* runtime, string* text, int32_t from) {
  if (!text || from < 0 || from > text->length) return Error_Set("Invalid Parameter");
  OrvexResourceSource* source = runtime ? runtime->images.source.get() : nullptr;
  if (!source || !source->first() || from == text->length) return 1;
  // The windows are read whole before anything is appended.
  XmlDocument document;
  if (Xml_Parse(&document, text->c_str() + from, nullptr, nullptr) != 1) {
    Xml_Clear(&document);
    return Error_Set("The copied windows could not be read again for their images");
  }
  std::unordered_set<const ResourceEntry*> shown;
  MarkShown(source, document.tags.first, &shown);
  Xml_Clear(&document);
  const int32_t start = text->length;
  for (ResourceEntry* e = source->first(); e; e = e->next) {
    if (!shown.count(e) || !e->bytes || e->size <= 0) continue;
    if (!e->writeXml(text, 3 | RESOURCE_XML_CARRIED) || !AppendWhole(text, "\n")) {
      text->setLength(start);
      return 0;
    }
  }
  return 1;
}

namespace {

bool TagNamed(const XML_TAG* tag, const char* name) { return String_Compare(tag->name(), name) == 0; }

// A RESOURCE element's image as the project keeps it: the decoded bytes,
// or the "data" text itself when it is not base64; none without data.
struct ElementImage {
  uint8_t* decoded = nullptr;
  const uint8_t* bytes = nullptr;
  int64_t size = 0;
  bool text = false;
  bool none = true;
  ElementImage() = default;
  ElementImage(const ElementImage&) = delete;
  ElementImage& operator=(const ElementImage&) = delete;
  ~ElementImage() { Mem_FreeUntagged(decoded); }
};

// False with the last-error text when the data could not be decoded for
// want of memory.
bool ReadElementImage(XML_TAG* tag, ElementImage* out) {
  string* data = AttributeList_GetString(&tag->attributes, "data", nullptr);
  if (!data || IsBlankText(data->c_str(), data->length)) return true;
  out->none = false;
  if (!Base64_IsText(data->c_str(), size_t(data->length))) {
    out->bytes = reinterpret_cast<const uint8_t*>(data->c_str());
    out->size = data->length;
    out->text = true;
    return true;
  }
  int32_t n = 0;
  if (!Base64_DecodeString(data, &out->decoded, &n)) {
    string* name = AttributeList_GetString(&tag->attributes, "name", nullptr);
    return Error_Set("Out of memory: the image '%s' could not be read", name ? name->c_str() : "");
  }
  out->bytes = out->decoded;
  out->size = n;
  return true;
}

bool SameBytes(const uint8_t* a, int64_t aSize, const uint8_t* b, int64_t bSize) {
  return aSize == bSize && (aSize == 0 || std::memcmp(a, b, size_t(aSize)) == 0);
}

// An integer attribute as the element reader reads it (the first value of
// its list, clamped), left in the tag; fallback when there is none.
int32_t PeekInt(const XML_TAG* tag, const char* name, int32_t minimum, int32_t maximum, int32_t fallback) {
  int32_t value = fallback;
  if (const XML_ATTRIBUTE* a = tag->findAttribute(name)) {
    String_ParseIntList(a->value.c_str(), &value, nullptr, 1, minimum, maximum, fallback);
  }
  return value;
}

// The scale shift a RESOURCE element that adds a picture gives it.
int32_t ElementScale(const XML_TAG* tag) { return PeekInt(tag, "scale", 0, 2, 0); }

// Whether a RESOURCE element's "data" holds the entry's image as it is kept,
// at the entry's scale. No data counts as the same (such an element adds no
// picture). False with *failed set when the data could not be decoded for
// want of memory.
bool SameImage(const ResourceEntry* e, XML_TAG* tag, bool* failed) {
  ElementImage image;
  *failed = !ReadElementImage(tag, &image);
  if (*failed) return false;
  return image.none || (e->dataIsText == image.text && e->scaleShift == ElementScale(tag) &&
                        SameBytes(e->bytes, e->size, image.bytes, image.size));
}

// A picture a pasted text adds: where it stands, what it holds and the name
// it is kept under.
struct PastedPicture {
  XML_TAG* tag = nullptr;
  XML_TAG* scope = nullptr;      // the nearest WINDOW element around it, null at the top
  XML_TAG* outermost = nullptr;  // the outermost one, null at the top
  std::string name;              // as the text names it
  std::string kept;
  size_t hash = 0;
  int64_t size = 0;
  int32_t scale = 0;
  bool text = false;
  bool none = true;
};

// Whether two pictures of a text hold the same image at the same scale;
// *failed set when one could not be decoded for want of memory.
bool SamePicture(const PastedPicture& a, const PastedPicture& b, bool* failed) {
  *failed = false;
  if (a.none || b.none) return true;
  if (a.hash != b.hash || a.size != b.size || a.text != b.text || a.scale != b.scale) return false;
  ElementImage x;
  ElementImage y;
  if (!ReadElementImage(a.tag, &x) || !ReadElementImage(b.tag, &y)) {
    *failed = true;
    return false;
  }
  return SameBytes(x.bytes, x.size, y.bytes, y.size);
}

// The first successor of name (Name_NextUnique) that neither the project
// nor the text uses; past 1 000 of them, the number above the highest in
// use. A search goes on from where the last one from the same name stopped
// (resume: the names before it are still taken). False with the last-error
// text when no such name fits.
bool FreePictureName(OrvexResourceSource* source, const std::unordered_set<std::string>& taken,
                     const std::string& name, std::string* resume, std::string* out) {
  auto used = [&](const char* n) { return (source && source->find(n)) || taken.count(n) > 0; };
  cstring<256> unique(resume->empty() ? name.c_str() : resume->c_str());
  for (int32_t i = 0; i < 1000; i++) {
    Name_NextUnique(&unique, 0);
    if (!used(unique.c_str())) {
      *out = *resume = unique.c_str();
      return true;
    }
  }
  NameAboveHighest above(unique.c_str());
  for (ResourceEntry* e = source ? source->first() : nullptr; e; e = e->next) above.see(e->name.c_str());
  for (const std::string& n : taken) above.see(n.c_str());
  if (above.next(&unique) && !used(unique.c_str())) {
    *out = *resume = unique.c_str();
    return true;
  }
  return Error_Set("Name already exists: the image '%s' could not be pasted", name.c_str());
}

// The name each picture of the text is kept under: the project's picture
// of that name when it holds the same image, an earlier picture of the
// text of that name and image, its own name while neither the project nor
// an earlier picture of the text has it, else a free name. 0, or -1 with
// the last-error text.
int32_t ChooseKeptNames(OrvexResourceSource* source, std::vector<PastedPicture>* pictures,
                        std::unordered_set<std::string>* taken) {
  std::unordered_map<std::string, std::vector<size_t>> byName;  // the text's pictures of each name
  std::unordered_set<std::string> kept;                         // names the text's pictures are kept under
  std::unordered_map<std::string, std::string> resume;          // where each name's search stopped
  for (size_t i = 0; i < pictures->size(); i++) {
    PastedPicture& p = (*pictures)[i];
    {
      ElementImage image;
      if (!ReadElementImage(p.tag, &image)) return -1;
      p.none = image.none;
      p.text = image.text;
      p.size = image.size;
      p.scale = ElementScale(p.tag);
      p.hash = std::hash<std::string_view>{}(
          std::string_view(reinterpret_cast<const char*>(image.bytes), size_t(image.size)));
    }
    bool failed = false;
    const ResourceEntry* e = source ? source->find(p.name.c_str()) : nullptr;
    if (e && SameImage(e, p.tag, &failed)) {
      p.kept = p.name;
    } else {
      if (failed) return -1;
      std::vector<size_t>& earlier = byName[p.name];
      for (size_t j : earlier) {
        if (SamePicture((*pictures)[j], p, &failed)) {
          p.kept = (*pictures)[j].kept;
          break;
        }
        if (failed) return -1;
      }
      if (p.kept.empty() && !e && !kept.count(p.name)) p.kept = p.name;
      if (p.kept.empty() && !FreePictureName(source, *taken, p.name, &resume[p.name], &p.kept)) return -1;
      earlier.push_back(i);
    }
    kept.insert(p.kept);
    taken->insert(p.kept);
  }
  return 0;
}

// Makes the picture attributes ("bitmap", "bitmap_on" ...) of the text's
// WINDOW elements name the name each picture is kept under: a widget names
// the picture of that name declared nearest around it (in its own element
// or one around it, or at the top of the text). False when memory is short.
bool RenameShownPictures(XmlDocument* document, const std::vector<PastedPicture>& pictures) {
  // The first picture of each name in each scope.
  std::unordered_map<const XML_TAG*, std::unordered_map<std::string, std::string>> declared;
  for (const PastedPicture& p : pictures) declared[p.scope].emplace(p.name, p.kept);
  std::unordered_map<std::string, std::vector<std::string>> active;
  auto open = [&](const XML_TAG* scope) {
    const auto at = declared.find(scope);
    if (at == declared.end()) return false;
    for (const auto& n : at->second) active[n.first].push_back(n.second);
    return true;
  };
  auto close = [&](const XML_TAG* scope) {
    for (const auto& n : declared.find(scope)->second) active[n.first].pop_back();
  };
  open(nullptr);
  std::vector<const XML_TAG*> opened;
  XML_TAG* t = document->tags.first;
  while (t) {
    if (TagNamed(t, "WINDOW")) {
      if (open(t)) opened.push_back(t);
      for (XML_ATTRIBUTE* a = t->attributes.first; a; a = a->next) {
        if (a->value.length == 0 || std::strncmp(a->key.c_str(), "bitmap", 6) != 0) continue;
        const auto to = active.find(a->value.c_str());
        if (to == active.end() || to->second.empty() || to->second.back() == a->value.c_str()) continue;
        const std::string name = to->second.back();
        XML_ATTRIBUTE* set = Xml_SetAttribute(t, a->key.c_str(), name.c_str());
        if (!set) return false;
        a = set;
      }
    }
    if (XML_TAG* child = t->firstChild()) {
      t = child;
      continue;
    }
    // Leaving t and every element that ends with it.
    while (t) {
      if (!opened.empty() && opened.back() == t) {
        close(t);
        opened.pop_back();
      }
      if (t->nextSibling()) {
        t = t->nextSibling();
        break;
      }
      t = t->parent();
    }
  }
  return true;
}

}  // namespace

namespace {

// What a picture edit of a pasted text (a RESOURCE element with "rename" or
// "rescale") becomes.
enum class PastedEdit {
  kFolded,   // made part of the text's own picture it names: the element goes
  kCopy,     // a picture of the paste's own, copied from the project's
  kNothing,  // it names no picture: it changes nothing and goes
  kFailed,   // the last-error text says why
};

// A paste only adds: it never renames or rescales a picture the project
// has. An edit of a picture the text added before it (current: the name
// each of the text's pictures has by then, and which it is) renames or
// rescales that picture; an edit of a picture of the project becomes a
// picture of the paste's own, a copy of the project's image under the new
// name or at the new scale (*added: the name the text then gives it),
// settled as the text's other pictures are; one that names neither goes.
PastedEdit SettleEdit(OrvexResourceSource* source, XML_TAG* t, const std::string& name,
                      std::vector<PastedPicture>* pictures, std::unordered_map<std::string, size_t>* current,
                      std::unordered_set<std::string>* taken, std::string* added) {
  XML_ATTRIBUTE* rename = t->findAttribute("rename");
  const std::string to = rename ? rename->value.c_str() : name;
  const int32_t rescale = PeekInt(t, "rescale", 0, 1, 0);
  char scale[16];
  const auto at = current->find(name);
  if (at != current->end()) {
    const size_t index = at->second;
    PastedPicture& p = (*pictures)[index];
    if (!rename) {
      std::snprintf(scale, sizeof scale, "%d", rescale);
      if (!Xml_SetAttribute(p.tag, "scale", scale)) {
        Error_Set("Out of memory");
        return PastedEdit::kFailed;
      }
      return PastedEdit::kFolded;
    }
    if (to == name) return PastedEdit::kFolded;
    if (current->count(to)) {
      Error_Set("The picture '%s' of the text to paste cannot be renamed '%s': the text has a picture of that name",
                name.c_str(), to.c_str());
      return PastedEdit::kFailed;
    }
    if (!Xml_SetAttribute(p.tag, "name", to.c_str())) {
      Error_Set("Out of memory");
      return PastedEdit::kFailed;
    }
    p.name = to;
    current->erase(at);
    (*current)[to] = index;
    taken->insert(to);
    return PastedEdit::kFolded;
  }
  const ResourceEntry* e = source ? source->find(name.c_str()) : nullptr;
  if (!e) return PastedEdit::kNothing;
  // The element becomes one that adds the copy.
  std::snprintf(scale, sizeof scale, "%d", rename ? e->scaleShift : rescale);
  bool made = Xml_SetAttribute(t, "name", to.c_str()) && Xml_SetAttribute(t, "scale", scale);
  if (made && e->bytes && e->size > 0) {
    dstring data(64);
    if (e->dataIsText) {
      made = e->size < INT32_MAX &&
             data.setN(reinterpret_cast<const char*>(e->bytes), int32_t(e->size)) == int32_t(e->size);
    } else {
      made = Base64_EncodeToString(&data, e->bytes, size_t(e->size));
    }
    made = made && Xml_SetAttribute(t, "type", "png") && Xml_SetAttribute(t, "data", data.c_str());
  } else if (XML_ATTRIBUTE* data = t->findAttribute("data")) {
    delete data;
  }
  if (!made) {
    Error_Set("Out of memory: the image '%s' could not be copied for the paste", name.c_str());
    return PastedEdit::kFailed;
  }
  if (XML_ATTRIBUTE* a = t->findAttribute("rename")) delete a;
  if (XML_ATTRIBUTE* a = t->findAttribute("rescale")) delete a;
  taken->insert(to);
  *added = to;
  return PastedEdit::kCopy;
}

// Takes an element out of the text; what stands inside it (read as if it
// stood beside it) stays where it was.
void RemoveKeepingInside(XML_TAG* t) {
  XML_TAG_LIST* owner = t->element<XML_TAG_LIST, XML_TAG>::owner;
  while (XML_TAG* child = t->firstChild()) {
    if (owner) {
      owner->insertBefore(t, child);
    } else {
      delete child;
    }
  }
  delete t;
}

}  // namespace

int32_t ProjectResources_SettlePasted(ControllerRuntime* runtime, XmlDocument* document) {
  if (!document) {
    Error_Set("Invalid Parameter");
    return -1;
  }
  OrvexResourceSource* source = runtime ? runtime->images.source.get() : nullptr;
  // Every name the text's own elements use is taken: a picture renamed must
  // not meet another of the text.
  std::unordered_set<std::string> taken;
  for (XML_TAG* t = document->tags.first; t; t = Xml_NextTag(t, nullptr)) {
    if (!TagNamed(t, "RESOURCE")) continue;
    if (string* name = AttributeList_GetString(&t->attributes, "name", nullptr)) taken.emplace(name->c_str());
    if (string* to = AttributeList_GetString(&t->attributes, "rename", nullptr)) taken.emplace(to->c_str());
  }
  std::vector<PastedPicture> pictures;
  std::unordered_map<std::string, size_t> current;  // the text's pictures by the name they have so far
  std::vector<XML_TAG*> settledEdits;               // edits made part of a picture, or of none
  for (XML_TAG* t = document->tags.first; t; t = Xml_NextTag(t, nullptr)) {
    if (!TagNamed(t, "RESOURCE")) continue;
    string* name = AttributeList_GetString(&t->attributes, "name", nullptr);
    if (!name) continue;
    PastedPicture p;
    p.tag = t;
    p.name = name->c_str();
    bool deleted = false;
    for (XML_TAG* a = t->parent(); a; a = a->parent()) {
      if (TagNamed(a, "DELETE")) deleted = true;
      if (!TagNamed(a, "WINDOW")) continue;
      if (!p.scope) p.scope = a;
      p.outermost = a;
    }
    // Deletions add no picture.
    if (deleted) continue;
    if (t->findAttribute("rename") || t->findAttribute("rescale")) {
      std::string added;
      switch (SettleEdit(source, t, p.name, &pictures, &current, &taken, &added)) {
        case PastedEdit::kFailed:
          return -1;
        case PastedEdit::kFolded:
        case PastedEdit::kNothing:
          settledEdits.push_back(t);
          continue;
        case PastedEdit::kCopy:
          p.name = added;
          break;
      }
    }
    current[p.name] = pictures.size();
    pictures.push_back(std::move(p));
  }
  // The edits go: what they changed is in the pictures they named.
  for (XML_TAG* t : settledEdits) RemoveKeepingInside(t);
  const int32_t editsGone = int32_t(settledEdits.size());
  if (pictures.empty()) return editsGone;
  if (ChooseKeptNames(source, &pictures, &taken) < 0) return -1;
  int32_t changes = editsGone;
  bool renamed = false;
  for (PastedPicture& p : pictures) {
    // Marked carried, a picture whose name the project holds by then (its
    // own, or one an earlier picture of the text made) is that one.
    const bool marked = PeekInt(p.tag, "carried", 0, 1, 0) == 1;
    if ((p.kept != p.name && !Xml_SetAttribute(p.tag, "name", p.kept.c_str())) ||
        (!marked && !Xml_SetAttribute(p.tag, "carried", "1"))) {
      Error_Set("Out of memory");
      return -1;
    }
    changes += (p.kept != p.name ? 1 : 0) + (marked ? 0 : 1);
    renamed = renamed || p.kept != p.name;
  }
  if (renamed && !RenameShownPictures(document, pictures)) {
    Error_Set("Out of memory");
    return -1;
  }
  // A picture inside a WINDOW element goes before the outermost one, where
  // the paste reads it as its own element (with the undo record that takes
  // it away), never as a window's element that replaces the picture of its
  // name.
  for (PastedPicture& p : pictures) {
    if (!p.outermost) continue;
    p.outermost->element<XML_TAG_LIST, XML_TAG>::owner->insertBefore(p.outermost, p.tag);
    changes++;
  }
  return changes;
}
