// Loads of window trees: a text or a parsed document applied under a root
// in one go, or a text applied in parts (its tags recorded first, handed
// to the reader a number of starts at a time, the drawing of the root's
// children held until it is whole); the serials of the loads and the
// refusal of a load a memory budget cut short.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "window/xml_window_internal.h"
#include "window/window_internal.h"
#include "platform/lists.h"
#include "platform/memory.h"

namespace {

// Serial numbers of the loads: the last one given and the one in progress.
uint64_t g_lastLoad = 0;
uint64_t g_currentLoad = 0;

// Loads that ended short of windows or records.
uint64_t g_refusedLoads = 0;

// The reader of the innermost load in progress (the loads run on the
// program's thread), null outside every load.
WindowXmlReader* g_activeReader = nullptr;

// Makes reader the active one for its lifetime, and puts the enclosing one
// back after it.
struct ActiveReader {
  WindowXmlReader* enclosing;
  explicit ActiveReader(WindowXmlReader* reader) : enclosing(g_activeReader) { g_activeReader = reader; }
  ~ActiveReader() { g_activeReader = enclosing; }
  ActiveReader(const ActiveReader&) = delete;
  ActiveReader& operator=(const ActiveReader&) = delete;
};

// Hands every tag of a parsed tree to the callback in the order and with the
// events the reader gave them: OPEN (the tag ended with ">"), its children,
// CLOSE; or EMPTY (ended with "/>", which leaves no text behind). Without
// recursion. As during a parse, the callback may delete a tag at its CLOSE or
// EMPTY event: where to go next is taken before it runs.
void ReplayTags(XmlDocument* document, XML_CALLBACK callback, void* user) {
  XML_TAG* node = document->tags.first;
  while (node) {
    XML_TAG* parent = node->parent();
    if (!node->text) {
      XML_TAG* next = node->nextSibling();
      callback(node, user, XML_EVENT_EMPTY);
      node = next;
    } else {
      callback(node, user, XML_EVENT_OPEN);
      if (XML_TAG* child = node->firstChild()) {
        node = child;
        continue;
      }
      XML_TAG* next = node->nextSibling();
      callback(node, user, XML_EVENT_CLOSE);
      node = next;
    }
    // The last child read closes its parent, and so up.
    while (!node && parent) {
      XML_TAG* up = parent->parent();
      XML_TAG* next = parent->nextSibling();
      callback(parent, user, XML_EVENT_CLOSE);
      node = next;
      parent = up;
    }
  }
}

// A reader at the start of a text applied under root.
void StartReader(WindowXmlReader* reader, WINDOW* root, WindowXmlHook hook, void* hookUser, string* undo,
                 uint32_t loadFlags, int32_t offsetX, int32_t offsetY) {
  reader->root = root;
  reader->current = root;
  reader->hook = hook;
  reader->hookUser = hookUser;
  reader->undo = undo;
  reader->loadFlags = loadFlags;
  reader->offsetX = offsetX;
  reader->offsetY = offsetY;
  reader->allocFailuresAtStart = Mem_AllocFailures();
  reader->firstSerial = WindowSystem().nextSerial;
}

// The budget's limit as a user reads it: "128 MiB", "640 KiB", "1000 bytes".
std::string BudgetText(uint64_t limit) {
  constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024;
  if (limit >= kMiB && limit % kMiB == 0) return std::to_string(limit / kMiB) + " MiB";
  if (limit >= kKiB && limit % kKiB == 0) return std::to_string(limit / kKiB) + " KiB";
  return std::to_string(limit) + " bytes";
}

// "N of M kind" for each tally of that cause that is short; the windows
// first.
std::string ShortKinds(const WindowXmlReader& reader, int32_t cause) {
  std::string list;
  auto add = [&](int32_t made, int32_t read, const std::string& kind) {
    if (!list.empty()) list += ", ";
    list += std::to_string(made) + " of " + std::to_string(read) + " " + kind;
  };
  if (reader.windowsRefused > 0 && reader.windowsCause == cause) add(reader.windowsMade, reader.windowsRead, "windows");
  for (const WindowXmlTally& t : reader.tallies) {
    if (t.made < t.read && t.cause == cause) add(t.made, t.read, t.kind);
  }
  return list;
}

// The end of a load: 0 with the last-error text when a window or a record
// of it could not be made, or an allocation failed while it was read, else
// 1. The text names each kind short of records, by cause.
int32_t EndWindows(const WindowXmlReader& reader) {
  if (!reader.refused) return 1;
  ++g_refusedLoads;
  std::string message;
  auto sentence = [&](const std::string& text) {
    if (!message.empty()) message += "; ";
    message += text;
  };
  const std::string budget = reader.refusedBudget ? "the " + BudgetText(reader.refusedBudget) + " memory budget"
                                                  : std::string("the memory budget");
  std::string kinds = ShortKinds(reader, WXML_CAUSE_BUDGET);
  if (!kinds.empty()) sentence("Out of memory: " + kinds + " could be made within " + budget);
  kinds = ShortKinds(reader, WXML_CAUSE_MEMORY);
  if (!kinds.empty()) sentence("Out of memory: " + kinds + " could be made (an allocation failed)");
  kinds = ShortKinds(reader, WXML_CAUSE_NAME);
  if (!kinds.empty()) sentence(kinds + " could be made (no free name was found for the others)");
  // Each kind with the name it found used twice.
  for (const WindowXmlTally& t : reader.tallies) {
    if (t.made >= t.read || t.cause != WXML_CAUSE_TWICE) continue;
    sentence(std::to_string(t.made) + " of " + std::to_string(t.read) + " " + t.kind +
             " could be made (a name is used twice: " + t.twice + ")");
  }
  if (message.empty()) message = "Out of memory: the text could not be read whole (an allocation failed)";
  return Error_Set("%s", message.c_str());
}

// Runs one load: the reader set up for root, `read` feeding its callback.
template <typename Read>
int32_t LoadXml(WINDOW* root, WindowXmlHook hook, void* hookUser, string* undo, uint32_t loadFlags,
                int32_t offsetX, int32_t offsetY, Read read) {
  if (!root) root = Window_GetDesktop();
  if (!Window_IsValid(root)) return Error_Set("Invalid Arguments");

  WindowXmlReader reader;
  StartReader(&reader, root, hook, hookUser, undo, loadFlags, offsetX, offsetY);

  // The windows of the text come into their scopes and symbol lists in one
  // batch.
  KeyedBatch batch;
  const uint64_t enclosingLoad = g_currentLoad;
  g_currentLoad = ++g_lastLoad;
  WindowRedraw_BeginLoad();
  int result;
  {
    ActiveReader active(&reader);
    result = read(&reader);
  }
  WindowRedraw_EndLoad();
  g_currentLoad = enclosingLoad;
  // A text that could not be read for want of memory is refused as a
  // short one is: what it made is taken back.
  if (!result) {
    if (Mem_AllocFailures() == reader.allocFailuresAtStart) return 0;
    reader.refused = true;
  }
  return EndWindows(reader);
}

}  // namespace

int32_t Window_LoadXmlText(WINDOW* root, const string* text, WindowXmlHook hook, void* hookUser,
                           string* undo, uint32_t loadFlags, int32_t offsetX, int32_t offsetY) {
  if (!text) return 0;
  return LoadXml(root, hook, hookUser, undo, loadFlags, offsetX, offsetY, [&](WindowXmlReader* reader) {
    XmlDocument document;
    const int read = Xml_Parse(&document, text->c_str(), WindowXml_OnTag, reader);
    // The QBML root and whatever an error left open.
    Xml_Clear(&document);
    return read;
  });
}

int32_t Window_LoadXmlDocument(WINDOW* root, XmlDocument* document, WindowXmlHook hook, void* hookUser,
                               string* undo, uint32_t loadFlags, int32_t offsetX, int32_t offsetY) {
  if (!document) return 0;
  return LoadXml(root, hook, hookUser, undo, loadFlags, offsetX, offsetY, [&](WindowXmlReader* reader) {
    ReplayTags(document, WindowXml_OnTag, reader);
    // The tags the reader kept (the QBML root among them).
    Xml_Clear(document);
    return 1;
  });
}

namespace {

// The reader's events as a parse meets them; the tags stay in the document.
struct RecordedText {
  std::vector<WindowXmlEvent>* events;
  int32_t* starts;
  bool (*accept)(XML_TAG*, void*);
  void* acceptUser;
  bool refused = false;
};

int RecordEvent(XML_TAG* tag, void* user, int event) {
  RecordedText* r = static_cast<RecordedText*>(user);
  if (!tag) return 0;
  // accept sees every tag, also after it refused the text.
  if (r->accept && !r->accept(tag, r->acceptUser)) r->refused = true;
  if (r->refused) return 0;
  r->events->push_back({tag, event});
  if (event != XML_EVENT_CLOSE) ++*r->starts;
  return 0;
}

// Remembers the windows the reader is inside, with their serials.
void NoteInside(WindowXmlLoad* load) {
  WindowXmlReader& reader = load->reader;
  load->inside.clear();
  auto note = [&](WINDOW* w) {
    if (w) load->inside.emplace_back(w, Window_GetSerial(w));
  };
  note(reader.root);
  note(reader.current);
  note(reader.offsetAnchor);
  for (WINDOW* w : reader.enclosing) note(w);
}

// Closes the load's batch of the lists, when it is open, and ends its hold
// on the drawing of its root's children.
void CloseBatch(WindowXmlLoad* load) {
  WindowRedraw_ReleaseHold(load);
  if (!load->batchOpen) return;
  load->batchOpen = false;
  KeyedBatch_End();
}

}  // namespace

std::unique_ptr<WindowXmlLoad> Window_StartXmlLoad(WINDOW* root, const string* text, WindowXmlHook hook,
                                                   void* hookUser, uint32_t loadFlags,
                                                   bool (*accept)(XML_TAG*, void*), void* acceptUser) {
  if (!text) {
    Error_Set("Invalid Arguments");
    return nullptr;
  }
  if (!root) root = Window_GetDesktop();
  if (!Window_IsValid(root)) {
    Error_Set("Invalid Arguments");
    return nullptr;
  }
  auto load = std::make_unique<WindowXmlLoad>();
  RecordedText recorded{&load->events, &load->starts, accept, acceptUser};
  if (!Xml_Parse(&load->document, text->c_str(), RecordEvent, &recorded)) return nullptr;
  if (recorded.refused) {
    Error_Set("The text is read while it is applied");
    return nullptr;
  }
  StartReader(&load->reader, root, hook, hookUser, nullptr, loadFlags, 0, 0);
  load->serial = ++g_lastLoad;
  NoteInside(load.get());
  return load;
}

int32_t Window_ContinueXmlLoad(WindowXmlLoad* load, int32_t starts) {
  if (!load) return 0;
  if (load->next >= load->events.size()) return 0;
  for (const auto& [window, serial] : load->inside) {
    if (!Window_IsAlive(window, serial)) {
      load->next = load->events.size();
      WindowRedraw_MarkLoadParents(&load->marks);
      CloseBatch(load);
      Error_Set("The windows the text was applied to were closed before it was applied whole");
      return -1;
    }
  }
  // Every part is the same load for the handlers that remember where their
  // searches stopped.
  if (!load->batchOpen) {
    KeyedBatch_Begin();
    load->batchOpen = true;
  }
  const uint64_t enclosingLoad = g_currentLoad;
  g_currentLoad = load->serial;
  WindowRedraw_BeginLoad();
  int32_t handed = 0;
  ActiveReader active(&load->reader);
  while (load->next < load->events.size()) {
    const WindowXmlEvent e = load->events[load->next];
    const bool start = e.event != XML_EVENT_CLOSE;
    if (start && handed >= std::max(starts, 1)) break;
    ++load->next;
    if (start) {
      ++handed;
      ++load->startsApplied;
    }
    WindowXml_OnTag(e.tag, &load->reader, e.event);
  }
  WindowRedraw_EndLoadPart(&load->marks);
  g_currentLoad = enclosingLoad;
  if (load->next < load->events.size()) {
    NoteInside(load);
    return 1;
  }
  // The QBML root and whatever the text left open.
  Xml_Clear(&load->document);
  WindowRedraw_MarkLoadParents(&load->marks);
  CloseBatch(load);
  return EndWindows(load->reader) ? 0 : -1;
}

WindowXmlLoad::~WindowXmlLoad() { CloseBatch(this); }

void Window_HoldXmlLoadDrawing(WindowXmlLoad* load) {
  if (!load || load->next >= load->events.size()) return;
  WINDOW* root = load->reader.root;
  WindowSystemState& s = WindowSystem();
  if (!Window_IsValid(root) || root == s.desktop || s.drawHeldBy) return;
  s.drawHeld = root;
  s.drawHeldSerial = Window_GetSerial(root);
  s.drawHeldBy = load;
}

uint64_t Window_XmlLoadSerial() { return g_currentLoad; }

uint64_t Window_XmlRefusedLoads() { return g_refusedLoads; }

namespace {

// The reader's tally of kind, added when it has none yet.
WindowXmlTally* TallyOf(WindowXmlReader* reader, const char* kind) {
  for (WindowXmlTally& t : reader->tallies) {
    if (t.kind == kind) return &t;
  }
  reader->tallies.push_back(WindowXmlTally{kind, 0, 0, WXML_CAUSE_NONE, std::string()});
  return &reader->tallies.back();
}

}  // namespace

void WindowXml_NoteElement(const char* kind, bool made, int32_t cause) {
  WindowXmlReader* reader = g_activeReader;
  if (!reader || !kind) return;
  WindowXmlTally* tally = TallyOf(reader, kind);
  ++tally->read;
  // A record an allocation failed for while it was made is not whole.
  if (made && Mem_AllocFailures() == reader->allocFailuresAtElement) {
    ++tally->made;
    return;
  }
  if (!cause) cause = reader->pendingCause;
  if (!cause || made) {
    cause = Mem_BudgetRefusals() != reader->budgetRefusalsAtElement ? WXML_CAUSE_BUDGET : WXML_CAUSE_MEMORY;
  }
  reader->pendingCause = WXML_CAUSE_NONE;
  if (cause == WXML_CAUSE_BUDGET) reader->refusedBudget = Mem_LastRefusedBudget();
  if (tally->cause == WXML_CAUSE_NONE) tally->cause = cause;
  reader->refused = true;
}

void WindowXml_NoteNameTwice(const char* kind, const char* name) {
  WindowXmlReader* reader = g_activeReader;
  if (!reader || !kind) return;
  WindowXml_NoteElement(kind, false, WXML_CAUSE_TWICE);
  WindowXmlTally* tally = TallyOf(reader, kind);
  if (tally->cause == WXML_CAUSE_TWICE && tally->twice.empty()) tally->twice = name ? name : "";
}

void WindowXml_NoteCause(int32_t cause) {
  if (g_activeReader) g_activeReader->pendingCause = cause;
}

void WindowXml_ExcuseAllocFailures(uint64_t since) {
  WindowXmlReader* reader = g_activeReader;
  const uint64_t now = Mem_AllocFailures();
  if (!reader || now < since) return;
  // The count only grows: the failures excused are taken as counted before
  // the load began.
  reader->allocFailuresAtStart += now - since;
}
