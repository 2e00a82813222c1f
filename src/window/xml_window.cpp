// Window trees as XML text: the reader's events. WINDOW, COPY, DELETE,
// RENAME and SETID elements are applied while the XML reader scans; any
// other element goes to the window it stands in.
#include "window/xml_window.h"

#include <cstring>
#include <string>

#include "window/xml_window_internal.h"
#include "window/window_internal.h"
#include "platform/memory.h"
#include "platform/xml_attributes.h"

using namespace xml_window_internal;

namespace {

constexpr const char* kTooDeep = "Window tree too deep";

bool NameIs(const XML_TAG* tag, const char* name) { return std::strcmp(tag->name(), name) == 0; }

// ---------------------------------------------------------------------------
// Element events.

void StartWindow(WindowXmlReader* reader, XML_TAG* tag) {
  if (reader->deleteDepth == 0) ++reader->windowsRead;
  if (reader->skipDepth > 0) {
    ++reader->skipDepth;
  } else if (reader->refused && reader->deleteDepth == 0) {
    // The load is refused: the windows after the refused one are counted
    // for the message, not made.
    reader->skipDepth = 1;
  } else if (int32_t(reader->enclosing.size()) >= WINDOW_XML_MAX_DEPTH) {
    Error_Set("%s", kTooDeep);
    reader->skipDepth = 1;
  } else {
    reader->elementFound = false;
    const uint64_t failures = Mem_AllocFailures();
    WINDOW* window = Window_LoadXml(tag, reader);
    // A window made while an allocation failed (its record, or a value it
    // read from its element) is not whole: the load is refused.
    const bool broken = window && reader->deleteDepth == 0 && Mem_AllocFailures() != failures;
    if (broken) {
      if (++reader->windowsRefused == 1) reader->windowsCause = WXML_CAUSE_MEMORY;
      reader->refused = true;
    }
    // A window the text only names (the path to where a library or a
    // paste goes, a window an edit changes) is not one the text makes.
    if (reader->elementFound && reader->deleteDepth == 0) --reader->windowsRead;
    if (!window) {
      reader->skipDepth = 1;
    } else if (reader->deleteDepth > 0) {
      if (reader->offsetAnchor == window) reader->offsetAnchor = nullptr;
      if (reader->hook) reader->hook(window, reader->hookUser, 1);
      if (Window_IsValid(window) && window->owner) IndexRemoving(reader, window);
      Window_Destroy(window);
      reader->skipDepth = 1;
    } else {
      if (!reader->elementFound && !broken) ++reader->windowsMade;
      reader->enclosing.push_back(reader->current);
      reader->current = window;
      if (reader->hook) reader->hook(window, reader->hookUser, 0);
    }
  }
  if (reader->copyDepth > 0) ++reader->copyNesting;
}

void EndWindow(WindowXmlReader* reader) {
  if (reader->copyDepth > 0 && reader->copyNesting > 0) --reader->copyNesting;
  if (reader->skipDepth > 0) {
    --reader->skipDepth;
    return;
  }
  if (reader->current == reader->offsetAnchor) reader->offsetAnchor = nullptr;
  if (!reader->enclosing.empty()) {
    reader->current = reader->enclosing.back();
    reader->enclosing.pop_back();
  }
}

void StartOther(WindowXmlReader* reader, XML_TAG* tag, int event) {
  if (reader->skipDepth == 0) {
    // A copied element of its container: inside COPY and inside no WINDOW
    // of the COPY (an element the reader does not know around it changes
    // nothing, so nothing a paste holds escapes its UNDO record).
    const bool directInCopy = reader->copyDepth > 0 && reader->copyNesting == 0;
    uint32_t b = uint32_t(event);
    if (directInCopy) b |= WXML_TAG_IN_COPY;
    if (reader->deleteDepth > 0) b |= WXML_TAG_IN_DELETE;
    WINDOW* target = reader->current;
    if (MakesInside(reader, target)) b |= WXML_TAG_MAKING;
    // An element outside every window (the desktop root) is dropped.
    if (Window_IsValid(target) && target != Window_GetDesktop()) {
      const bool passFragment = reader->undo && directInCopy;
      if (passFragment) reader->fragment.clear();
      // What the handler's record costs the allocator and the budget is
      // read against these when it names no cause.
      reader->allocFailuresAtElement = Mem_AllocFailures();
      reader->budgetRefusalsAtElement = Mem_BudgetRefusals();
      reader->pendingCause = WXML_CAUSE_NONE;
      intptr_t answer = Window_SendMessage(
          target, MSG_XML_READ_TAG, reinterpret_cast<intptr_t>(tag), intptr_t(b),
          passFragment ? reinterpret_cast<intptr_t>(&reader->fragment) : 0);
      if (answer != 0 && passFragment && reader->fragment.length > 0) {
        std::string body = "<DELETE>\n";
        AppendString(body, &reader->fragment);
        body += "</DELETE>\n";
        RecordUndo(reader, target, body);
      }
    }
  }
}

}  // namespace

int WindowXml_OnTag(XML_TAG* tag, void* user, int event) {
  WindowXmlReader* reader = static_cast<WindowXmlReader*>(user);
  if (!tag || !reader) return 0;
  const bool start = event == XML_EVENT_OPEN || event == XML_EVENT_EMPTY;
  const bool end = event == XML_EVENT_CLOSE || event == XML_EVENT_EMPTY;
  if (NameIs(tag, "QBML")) return 0;  // the file root: its content reads as if at the top
  // A text of many windows takes many frame periods: the input is read
  // (not delivered) as often as the frames would read it.
  if (start) Window_PumpInput();

  if (NameIs(tag, "WINDOW")) {
    if (start) StartWindow(reader, tag);
    if (end) EndWindow(reader);
  } else if (NameIs(tag, "DELETE")) {
    if (start) ++reader->deleteDepth;
    if (end) --reader->deleteDepth;
  } else if (NameIs(tag, "COPY")) {
    if (start) {
      ++reader->copyDepth;
      reader->savedOffsets.push_back({reader->offsetX, reader->offsetY});
      AttributeList_GetIntList(&tag->attributes, "delta_x", &reader->offsetX, INT32_MIN,
                               INT32_MAX, 0, 1);
      AttributeList_GetIntList(&tag->attributes, "delta_y", &reader->offsetY, INT32_MIN,
                               INT32_MAX, 0, 1);
    }
    if (end) {
      --reader->copyDepth;
      if (!reader->savedOffsets.empty()) {
        reader->offsetX = reader->savedOffsets.back().x;
        reader->offsetY = reader->savedOffsets.back().y;
        reader->savedOffsets.pop_back();
      }
      if (reader->copyDepth == 0) reader->copyNesting = 0;
    }
  } else if (NameIs(tag, "RENAME")) {
    if (start) {
      ++reader->renameDepth;
      reader->savedRenameTexts.emplace_back(reader->renameText.c_str(),
                                            size_t(reader->renameText.length));
      reader->renameText.clear();
      AttributeList_GetString(&tag->attributes, "text", &reader->renameText);
    }
    if (end) {
      --reader->renameDepth;
      if (!reader->savedRenameTexts.empty()) {
        const std::string& saved = reader->savedRenameTexts.back();
        reader->renameText.setN(saved.data(), int(saved.size()));
        reader->savedRenameTexts.pop_back();
      }
    }
  } else if (NameIs(tag, "SETID")) {
    if (start) {
      ++reader->setidDepth;
      reader->savedIds.push_back(reader->newId);
      AttributeList_GetUIntList(&tag->attributes, "id", &reader->newId, 0, UINT32_MAX, 0, 1);
    }
    if (end) {
      --reader->setidDepth;
      if (!reader->savedIds.empty()) {
        reader->newId = reader->savedIds.back();
        reader->savedIds.pop_back();
      }
    }
  } else if (start) {
    StartOther(reader, tag, event);
  }

  if (end) delete tag;
  return 0;
}
