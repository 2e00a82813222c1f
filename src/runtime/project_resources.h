// Project images: PNG files carried inside the project as RESOURCE elements
// and served to widgets by name through the resource manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "graphics/resources.h"
#include "platform/lists.h"
#include "platform/strings.h"
#include "platform/xml.h"

class ControllerRuntime;
class ResourceEntryList;

// The writer's flag that marks an image carried by copied widgets.
constexpr int32_t RESOURCE_XML_CARRIED = 0x100;

// Refused images the budget has no room for are kept outside it up to this
// many bytes in all (the largest project file the editor opens), so that
// neither a file nor a stream of device texts can grow the memory without
// bound.
constexpr int64_t PROJECT_REFUSED_OUTSIDE_BYTES = int64_t(64) << 20;

class ResourceEntry : public element<ResourceEntryList, ResourceEntry> {
 public:
  dstring name{32};
  int32_t imageType = 0;   // 0 PNG
  int32_t scaleShift = 0;  // 0 normal, 1 double density
  // The image's data as it was read (base64-decoded; the "data" text itself
  // when dataIsText), whether or not it can be shown.
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  // From the header; 0 when it cannot be read.
  int32_t width = 0;
  int32_t height = 0;
  // The runtime cannot decode or hold the image (a damaged or foreign
  // stream, a size bitmaps cannot take, pixels that do not fit the memory
  // budget): it is never served to widgets, and its bytes stay as they were
  // read and are written back unchanged, so that saving a project never
  // loses an image that could not be shown.
  bool refused = false;
  // The bytes are the "data" text as read (it is not base64).
  bool dataIsText = false;
  // A refused image's bytes the memory budget had no room for: kept in a
  // plain block outside it all the same (bounded by the file or text they
  // were read from), so that the project is saved whole.
  bool outsideBudget = false;

  // The size in logical pixels.
  void pixelSize(int32_t* w, int32_t* h) const {
    *w = width >> scaleShift;
    *h = height >> scaleShift;
  }
  // Appends one RESOURCE element; flag 1 adds the scale, flag 2 type and
  // data (a refused image's as they were read), RESOURCE_XML_CARRIED the
  // mark of an image carried by the widgets of a copy. 1, or 0 with the
  // last-error text and the text as it was when the element cannot be
  // written whole (no memory for the data, a string that cannot hold it):
  // an element is never written without its image.
  int32_t writeXml(string* text, int32_t flags) const;
};

class ResourceEntryList : public list<ResourceEntryList, ResourceEntry> {};

constexpr uint32_t RESOURCE_ENTRY_TAG = FourCC("qbrs");
// The decoded image of an entry (a bitmap in one block charged to the
// runtime's budget).
constexpr uint32_t RESOURCE_IMAGE_TAG = FourCC("qbri");

class OrvexResourceSource : public ResourceSource {
 public:
  dstring text{16};
  ResourceEntryList entries;
  ControllerRuntime* runtime = nullptr;  // charged for the bytes (null: plain blocks)

  ~OrvexResourceSource() override;
  // Serves bitmap requests (type 0) from the entry of that name: the
  // decoded bitmap is one block charged to the runtime's budget; an image
  // that does not fit is refused with the last error naming it.
  bool load(Resource* resource, const char* name, int32_t type, const ResourceRequest* request) override;
  void unload(Resource* resource) override;

  // The entry with that name, or a new one appended. Bytes that probe as an
  // image of at least 1 x 1 replace the entry's; other bytes leave it as it
  // was; null bytes free the entry's bytes and give it the scale shift (a
  // picture without data keeps the scale it was read with). Null, with the
  // last-error text and the list and its entries as they were, when memory
  // is short, the runtime's budget refuses the copy, or the image's decoded
  // pixels (read from its header) would not fit what the budget has left.
  ResourceEntry* add(const char* name, int32_t imageType, int32_t scaleShift, const void* bytes, int64_t size);
  // The data of a RESOURCE element as read: bytes that decode and fit
  // become the image of the entry with that name (a new one appended when
  // none has it), as add does; any other bytes (or, with text set, a "data"
  // text that is not base64) are kept as they are in that entry, marked
  // refused, with the last-error text naming the image and why (the entry's
  // earlier image goes: the undo text of an action holds it). Null, with
  // the last-error text and everything as it was, when the bytes cannot be
  // held at all.
  ResourceEntry* read(const char* name, int32_t scaleShift, const void* bytes, int64_t size, bool text);
  // The first entry of that name in list order, through an index of the
  // names (one look-up however many entries there are).
  ResourceEntry* find(const char* name);
  ResourceEntry* first() const { return entries.first; }
  void remove(ResourceEntry* entry);
  void rename(ResourceEntry* entry, const char* name);
  // Moves an entry to that place in the list (the end when the list is
  // shorter).
  void moveTo(ResourceEntry* entry, int32_t index);
  // Makes name the first of its successors (Name_NextUnique) that no entry
  // has, trying at most attempts of them; past them, the name without its
  // trailing number followed by the number above the highest any entry of
  // that stem ends with. False only when that name does not fit. Where
  // the last search from the same name stopped is remembered until a name
  // is given up (a removal or a rename), so copying one image many times
  // tries each candidate once: the names chosen are those a search from
  // the start would choose.
  bool nextFreeName(string* name, int32_t attempts);
  void setScale(ResourceEntry* entry, int32_t shift);
  // Every entry in list order. 1, or 0 with the last-error text when an
  // entry cannot be written (the text then holds the entries before it).
  int32_t writeXml(string* out) const;
  // Removes every entry, reporting each to the runtime's resource hook.
  void clear();

  // Entries looked at by find (read by the tests).
  int64_t compares = 0;

 private:
  // The first entry of each name. Exact while every name is unique (the
  // index then holds one key per entry); rebuilt at the next find after a
  // change that can leave two entries of one name.
  std::unordered_map<std::string, ResourceEntry*> byName_;
  bool indexStale_ = false;
  struct NextName {
    int32_t attempt = 0;
    std::string candidate;
  };
  std::unordered_map<std::string, NextName> nextNames_;
  void forgetName(ResourceEntry* entry);
  // The entry with that name, or a new one appended; null (copy freed) when
  // memory is short.
  ResourceEntry* entryNamed(const char* name, void* copy);
  // A copy of an image's bytes becomes the entry's image.
  ResourceEntry* store(const char* name, int32_t imageType, int32_t scaleShift, const void* bytes, int64_t size,
                       int32_t w, int32_t h);
};

// The project images of a runtime (a member of the runtime): its source,
// made on first use, and the reload held while a text is applied.
struct ProjectImages {
  std::unique_ptr<OrvexResourceSource> source;
  int32_t textDepth = 0;
  bool reloadPending = false;
  // Reloads done (for measurements).
  int32_t reloads = 0;
  // The refusals named in the last-error text while it stays theirs: the
  // images one text refuses are named together.
  std::string refusals;
  // Every refusal since the last ProjectResources_TakeRefusals (bounded).
  std::string untold;
  int32_t untoldCount = 0;
  // Every image that could not be kept at all since the last
  // ProjectResources_TakeDropped (bounded).
  std::string dropped;
  int32_t droppedCount = 0;
  // The bytes of refused images kept outside the memory budget (at most
  // PROJECT_REFUSED_OUTSIDE_BYTES).
  int64_t outsideBytes = 0;
};

// The source of a runtime (made on first use; added to the resource manager
// then).
OrvexResourceSource* ProjectResources_Source(ControllerRuntime* runtime);
void ProjectResources_Drop(ControllerRuntime* runtime);
intptr_t ProjectResources_ReadElement(ControllerRuntime* runtime, XML_TAG* tag, uint32_t flags, string* undo);
// 1, or 0 with the last-error text when an image cannot be written.
[[nodiscard]] int32_t ProjectResources_WriteXml(ControllerRuntime* runtime, string* out);
// Moves the refusals noted since the last call (one a line, each naming
// its image and why) into out (cleared first); answers how many there were.
int32_t ProjectResources_TakeRefusals(ControllerRuntime* runtime, string* out);
// Appends to text the project images that the WINDOW elements of text
// from offset from on name in a picture attribute ("bitmap", "bitmap_on"
// ...: the pictures the copied widgets show), once each, in list order and
// marked as carried: pasted where the project has an image of that name,
// the project's own stays and nothing is added (a paste first renames one
// of other bytes, ProjectResources_SettlePasted). runtime is the runtime of
// the copied windows (null: nothing to carry). 1, or 0 with the last-error
// text and text as it was when an image cannot be written.
[[nodiscard]] int32_t ProjectResources_WriteShown(ControllerRuntime* runtime, string* text, int32_t from);
// Settles every picture a pasted text adds (a RESOURCE element with a
// name, outside DELETE), wherever it stands in the text, before the text is
// applied. A paste only adds: a rename or a rescale of a picture the text
// added before it renames or rescales that one (the element goes), one of a
// picture of the project becomes a picture of the paste's own, a copy of
// the project's image under the new name or at the new scale (the
// project's picture stays as it is), and one that names neither goes. Then
// one of a name the runtime's project holds for the same image at the same
// scale, or of the name, image and scale of an earlier one of the text, is
// that picture; one of a name that neither has is kept under it; any other
// is kept under the first successor of its name
// (Name_NextUnique; past 1 000 tries, the number above the highest in use)
// that neither the project nor the text uses, and the picture attributes
// ("bitmap", "bitmap_on" ...) of the WINDOW elements that named it (those
// inside the element it stands in, or every one for a picture at the top of
// the text, where no nearer picture of that name stands) name the new
// name: the pasted widgets keep the picture they came with, and the
// project keeps its own. Every picture is marked carried, and one inside a
// WINDOW element is moved before the outermost one, so that the paste
// reads it as an element of its own, with the undo record that takes away
// what it made. Answers how many elements were changed (the text is to be
// written again), or -1 with the last-error text when no free name or no
// memory could be had, or a picture of the text would be renamed onto a
// name another of its pictures has (the document may then be changed in
// part).
int32_t ProjectResources_SettlePasted(ControllerRuntime* runtime, XmlDocument* document);
// Moves the images noted since the last call that a text could not keep at
// all (memory short for their bytes, or the bound of the bytes kept outside
// the budget reached; one a line, each naming its image and why) into out
// (cleared first; may be null); answers how many there were.
int32_t ProjectResources_TakeDropped(ControllerRuntime* runtime, string* out);
// Resources are reloaded once per applied text: while a text is applied
// (depth above 0) changes only mark the reload, which the end performs.
void ProjectResources_BeginText(ControllerRuntime* runtime);
void ProjectResources_EndText(ControllerRuntime* runtime);
