// Window trees as XML text: the reader applies WINDOW, COPY, DELETE, RENAME
// and SETID elements while the XML reader scans, the writer turns windows
// into WINDOW elements and paths.
#include "window/xml_window.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/text_hooks.h"
#include "window/window_internal.h"
#include "platform/lists.h"
#include "platform/memory.h"
#include "platform/saturate.h"
#include "platform/xml_attributes.h"

namespace {

WindowXmlFontHooks g_fontHooks;

// Serial numbers of the loads: the last one given and the one in progress.
uint64_t g_lastLoad = 0;
uint64_t g_currentLoad = 0;

// Loads that ended short of windows a memory budget refused.
uint64_t g_refusedLoads = 0;

// The writer's attribute buffer, shared by every window written; a window
// that writes re-entrantly from a handler gets a buffer of its own.
dstring& AttributeBuffer() {
  static dstring buffer(65536);
  return buffer;
}
bool g_attributeBufferBusy = false;

constexpr const char* kTooDeep = "Window tree too deep";

bool Died(WINDOW* window) { return !Window_IsValid(window) || (window->flags & WF_DESTROYED) != 0; }

int32_t AddSaturated(int32_t a, int32_t b) { return Math_SaturateInt(int64_t(a) + b); }

bool NameIs(const XML_TAG* tag, const char* name) { return std::strcmp(tag->name(), name) == 0; }

// A backslash before every double quote and backslash: the reader's escapes.
void AppendEscaped(std::string& out, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
}

void AppendEscaped(std::string& out, const std::string& text) {
  AppendEscaped(out, text.data(), text.size());
}

void AppendString(std::string& out, const string* text) {
  if (text && text->data) out.append(text->data, size_t(text->length));
}

const char* ClassNameOf(const WINDOW* window) {
  return window->windowClass ? window->windowClass->text.c_str() : "";
}

// The window's text as its handlers report it (MSG_GETTEXT), else its own
// text. False when the window died meanwhile.
bool TextOf(WINDOW* window, std::string* out) {
  cstring<256> buffer;
  string* text = Window_GetText(window, &buffer);
  if (Died(window)) return false;
  out->clear();
  AppendString(*out, text);
  return true;
}

void AppendCloses(std::string& out, int32_t depth) {
  for (int32_t i = 0; i < depth; ++i) out += "</WINDOW>\n";
}

// Opening tags from root (exclusive) down to window (inclusive). The number
// written, or -1 (out then holds a partial path) when no path can be written.
int32_t BuildPath(std::string& out, WINDOW* window, WINDOW* root) {
  if (!root) root = Window_GetDesktop();
  if (!Window_IsValid(window) || !Window_IsValid(root)) return -1;
  if (window == root) return 0;
  std::vector<WINDOW*> chain;
  for (WINDOW* w = window; w != root; w = w->owner) {
    if (!w) return -1;  // root is not an ancestor
    chain.push_back(w);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    WINDOW* w = *it;
    if (Died(w)) return -1;
    out += "<WINDOW class=\"";
    out += ClassNameOf(w);
    if (w->id != 0) {
      out += "\" id=\"";
      out += std::to_string(w->id);
    } else {
      std::string text;
      if (!TextOf(w, &text)) return -1;
      out += "\" text=\"";
      AppendEscaped(out, text);
    }
    out += "\">\n";
  }
  return int32_t(chain.size());
}

// One opening WINDOW tag.
void BuildOpen(std::string& out, const char* className, size_t classLength, const char* text,
               size_t textLength, const Rect& r, uint32_t id, uint32_t flags, int32_t group,
               const string* attributes, Resource* font, uint32_t mask) {
  out += "<WINDOW class=\"";
  out.append(className, classLength);
  if (mask & WXML_TEXT) {
    out += "\" text=\"";
    AppendEscaped(out, text, textLength);
  }
  if (mask & WXML_X) out += "\" x=\"" + std::to_string(r.x);
  if (mask & WXML_Y) out += "\" y=\"" + std::to_string(r.y);
  if (mask & WXML_WIDTH) out += "\" width=\"" + std::to_string(r.width);
  if (mask & WXML_HEIGHT) out += "\" height=\"" + std::to_string(r.height);
  if ((mask & WXML_ID) && id != 0) out += "\" id=\"" + std::to_string(id);
  if (mask & WXML_STATE) out += "\" state=\"" + std::to_string(int32_t(flags & 0xFF));
  if (mask & WXML_GROUP) out += "\" group=\"" + std::to_string(uint32_t(group));
  if ((mask & WXML_FONT) && font && g_fontHooks.describeFont) {
    dstring family(64);
    int32_t size = 0;
    uint32_t style = 0;
    if (g_fontHooks.describeFont(font, &family, &size, &style)) {
      out += "\" font=\"";
      AppendEscaped(out, family.c_str(), size_t(family.length));
      out += "," + std::to_string(size) + "," + std::to_string(style);
    }
  }
  out += "\"";
  if ((mask & WXML_CLASS_DATA) && attributes && attributes->length > 0) {
    out += " ";
    AppendString(out, attributes);
  }
  out += (mask & WXML_EMPTY) ? "/>\n" : ">\n";
}

int32_t AppendOut(string* output, const std::string& text) {
  size_t n = std::min(text.size(), size_t(INT32_MAX) - 8);
  return output->appendN(text.data(), int(n));
}

// Appends the path of `at`, body and the closing tags to the reader's UNDO
// text; nothing when the path cannot be written.
void RecordUndo(WindowXmlReader* reader, WINDOW* at, const std::string& body) {
  if (!reader->undo) return;
  std::string record;
  int32_t depth = BuildPath(record, at, reader->root);
  if (depth < 0) return;
  record += body;
  AppendCloses(record, depth);
  AppendOut(reader->undo, record);
}

// ---------------------------------------------------------------------------
// Fonts.

Resource* GetFont(const char* family, int32_t size, int32_t style) {
  if (g_fontHooks.getFont) return g_fontHooks.getFont(family, size, style);
  return Window_AcquireFont(size, style);
}

// "family,size,style": the family is skipped, size and style are unsigned
// numbers (0 when absent).
void ApplyFont(WINDOW* window, const std::string& value) {
  const char* p = value.c_str();
  while (*p && !std::strchr(" \t,;\n\"'<>=", *p)) ++p;
  p = String_SkipBlanks(p);
  uint32_t size = 0;
  uint32_t style = 0;
  // A file asks for any size; text is made up to the largest the text
  // engine draws.
  p = String_ParseUInt(p, &size, 0, FONT_SIZE_MAX, 0);
  p = String_SkipBlanks(p);
  String_ParseUInt(p, &style, 0, INT32_MAX, 0);
  Resource* font = GetFont("tahoma", int32_t(size), int32_t(style));
  if (!font) return;  // no font to be had: the window keeps its own
  Window_SetFont(window, font);
  Window_ReleaseFont(font);
}

// ---------------------------------------------------------------------------
// Reading one WINDOW element.

const int32_t kAbsent = INT_MIN;

// Every field starts with its "absent" value, so an attribute that stores
// nothing (an empty value) leaves the element exactly as without it.
struct WindowElement {
  std::string className;          // the element's class attribute ("" when absent)
  const string* text = nullptr;   // the text attribute (valid until MSG_XML_READ)
  bool hasFont = false;
  std::string font;
  int32_t x = kAbsent, y = kAbsent, z = kAbsent, width = kAbsent, height = kAbsent;
  uint32_t id = 0;
  int32_t state = -1;
  int32_t group = -1;
};

// True when the value holds nothing but spaces, tabs and line breaks.
bool IsBlank(const string& value) {
  for (int32_t i = 0; i < value.length; ++i) {
    char c = value.data[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// A numeric attribute whose value is empty or blank counts as absent: it is
// removed so the number getters below find nothing and store the default.
void DropBlankAttribute(XML_ATTRIBUTE_LIST* attributes, const char* name) {
  XML_ATTRIBUTE* attribute = attributes->find(name);
  if (attribute && IsBlank(attribute->value)) delete attribute;
}

// The element is skipped: the window is no anchor any more.
WINDOW* Skip(WindowXmlReader* reader, WINDOW* window) {
  if (reader->offsetAnchor == window) reader->offsetAnchor = nullptr;
  return nullptr;
}

// Visible, disabled, transparent and the application bits of a state value.
bool ApplyState(WINDOW* window, int32_t state) {
  Window_Enable(window, (state & WF_DISABLED) == 0);
  if (Died(window)) return false;
  Window_Show(window, (state & WF_VISIBLE) ? 1 : 0, 0);
  if (Died(window)) return false;
  if ((window->flags ^ uint32_t(state)) & WF_TRANSPARENT) {
    Window_SetTransparent(window, (state & WF_TRANSPARENT) ? 1 : 0);
    if (Died(window)) return false;
  }
  if ((window->flags ^ uint32_t(state)) & WF_APPLICATION) Window_SetFlags(window, uint32_t(state));
  return !Died(window);
}

void ApplyGroup(WindowXmlReader* reader, WINDOW* window, int32_t group, bool copyMode) {
  if (group < 0) return;
  if (copyMode && group >= 1 && group <= 255) {
    int32_t& chosen = reader->groupTable[group];
    if (chosen == 0) chosen = Window_FindFreeGroup(window);
    group = chosen;
  }
  Window_SetGroup(window, group);
}

// Moves the window to index z among its siblings (below 1: the front).
void ApplyOrder(WINDOW* window, int32_t z) {
  WINDOW* parent = window->owner;
  if (!parent) return;
  if (z < 1) {
    if (parent->first == window) return;
    parent->prepend(window);
  } else {
    if (parent->count <= 1) return;
    WINDOW* after = nullptr;  // the child at index z - 1 of the others
    int32_t seen = 0;
    for (WINDOW* c = parent->first; c; c = c->next) {
      if (c == window) continue;
      after = c;
      if (++seen == z) break;
    }
    if (!after || after->next == window) return;
    parent->insertAfter(after, window);
  }
  Window_Invalidate(window, 1);  // the drawing order changed
}

// ---------------------------------------------------------------------------
// Child indexes: keyed lookups, free ids and the largest id among many
// siblings without a walk over all of them per element.

// Below this many children a walk is as cheap as an index.
constexpr int32_t kIndexedChildren = 16;

// The text the window shows (as Window_FindChild compares it). False when
// the window or the parent died meanwhile.
bool ShownText(WINDOW* window, WINDOW* parent, std::string* out) {
  cstring<256> buffer;
  string* shown = Window_GetText(window, &buffer);
  if (Died(window) || !Window_IsValid(parent)) return false;
  out->clear();
  AppendString(*out, shown);
  return true;
}

void EraseEntry(std::vector<WINDOW*>& list, WINDOW* window) {
  auto it = std::find(list.begin(), list.end(), window);
  if (it != list.end()) list.erase(it);
}

// Builds the index of parent's children anew (with their texts when asked).
// Null when the parent died while its children were asked for their texts.
WindowXmlChildIndex* BuildIndex(WindowXmlReader* reader, WINDOW* parent, bool withText) {
  auto& slot = reader->childIndexes[parent];
  if (!slot) slot = std::make_unique<WindowXmlChildIndex>();
  WindowXmlChildIndex* index = slot.get();
  index->serial = Window_GetSerial(parent);
  index->byId.clear();
  index->byText.clear();
  index->ids.clear();
  index->hasText = false;
  for (WINDOW* c = parent->first; c; c = c->next) {
    index->byId[c->id].push_back(c);
    index->ids.add(c->id);
  }
  index->count = parent->count;
  if (withText) {
    std::vector<WINDOW*> children;
    children.reserve(size_t(parent->count));
    for (WINDOW* c = parent->first; c; c = c->next) children.push_back(c);
    std::string text;
    for (WINDOW* c : children) {
      if (!Window_IsValid(c) || c->owner != parent) continue;
      if (!ShownText(c, parent, &text)) {
        if (!Window_IsValid(parent)) {
          reader->childIndexes.erase(parent);
          return nullptr;
        }
        continue;
      }
      index->byText[text].push_back(c);
    }
    index->hasText = true;
    // A handler that changed the children while they were asked: build once
    // more without texts next time.
    if (parent->count != index->count) index->count = -1;
  }
  return index;
}

// The index of parent's children, built or rebuilt when needed; null when
// the parent has few children (or died).
WindowXmlChildIndex* IndexOf(WindowXmlReader* reader, WINDOW* parent, bool withText, bool rebuild) {
  if (!Window_IsValid(parent) || parent->count < kIndexedChildren) return nullptr;
  auto it = reader->childIndexes.find(parent);
  WindowXmlChildIndex* index = it != reader->childIndexes.end() ? it->second.get() : nullptr;
  if (!index || rebuild || !Window_IsAlive(parent, index->serial) || index->count != parent->count ||
      (withText && !index->hasText)) {
    index = BuildIndex(reader, parent, withText);
  }
  return index;
}

// The index of parent when it has one that is up to date, else null.
WindowXmlChildIndex* CurrentIndex(WindowXmlReader* reader, WINDOW* parent) {
  if (!parent) return nullptr;
  auto it = reader->childIndexes.find(parent);
  if (it == reader->childIndexes.end()) return nullptr;
  // An index of an earlier window at the same address is dropped.
  if (!Window_IsAlive(parent, it->second->serial)) {
    reader->childIndexes.erase(it);
    return nullptr;
  }
  return it->second.get();
}

// A window the load created under parent.
void IndexAdded(WindowXmlReader* reader, WINDOW* window) {
  WINDOW* parent = window->owner;
  WindowXmlChildIndex* index = CurrentIndex(reader, parent);
  if (!index || index->count + 1 != parent->count) return;  // rebuilt at the next lookup
  index->byId[window->id].push_back(window);
  index->ids.add(window->id);
  if (index->hasText) {
    std::string text;
    if (!ShownText(window, parent, &text)) return;
    index->byText[text].push_back(window);
  }
  index->count = parent->count;
}

// A window the load is about to destroy.
void IndexRemoving(WindowXmlReader* reader, WINDOW* window) {
  reader->childIndexes.erase(window);
  WindowXmlChildIndex* index = CurrentIndex(reader, window->owner);
  if (!index || index->count != window->owner->count) return;
  auto found = index->byId.find(window->id);
  if (found != index->byId.end()) EraseEntry(found->second, window);
  index->ids.remove(window->id);
  if (index->hasText) {
    for (auto& entry : index->byText) EraseEntry(entry.second, window);
  }
  --index->count;
}

// A window of parent whose id the load changed.
void IndexIdChanged(WindowXmlReader* reader, WINDOW* window, uint32_t oldId) {
  WindowXmlChildIndex* index = CurrentIndex(reader, window->owner);
  if (!index || index->count != window->owner->count) return;
  auto found = index->byId.find(oldId);
  if (found != index->byId.end()) EraseEntry(found->second, window);
  index->ids.remove(oldId);
  index->byId[window->id].push_back(window);
  index->ids.add(window->id);
}

// A window whose text the load changed from oldText.
void IndexTextChanged(WindowXmlReader* reader, WINDOW* window, const std::string& oldText) {
  WindowXmlChildIndex* index = CurrentIndex(reader, window->owner);
  if (!index || !index->hasText || index->count != window->owner->count) return;
  auto found = index->byText.find(oldText);
  if (found != index->byText.end()) EraseEntry(found->second, window);
  std::string text;
  if (!ShownText(window, window->owner, &text)) return;
  index->byText[text].push_back(window);
}

// Window_FindChild through the index: the first child of parent of that
// class (any class when the name is empty) with that id and text (text
// only when the id is 0, id only when the text is empty).
WINDOW* FindKeyedChild(WindowXmlReader* reader, WINDOW* parent, const std::string& className,
                       const string& text, uint32_t id) {
  const bool byText = text.length > 0;
  if (!byText && id == 0) return nullptr;
  if (!Window_IsValid(parent)) return nullptr;
  if (parent->count < kIndexedChildren) {
    cstring<256> name(className.c_str());
    return Window_FindChild(parent, name, text, id);
  }
  const bool byClass = !className.empty();
  WINDOW* windowClass = byClass ? Window_FindClass(className.c_str()) : nullptr;
  const std::string wanted(text.c_str(), size_t(text.length));
  for (int attempt = 0; attempt < 2; ++attempt) {
    WindowXmlChildIndex* index = IndexOf(reader, parent, id == 0, attempt > 0);
    if (!index) {
      if (!Window_IsValid(parent)) return nullptr;
      cstring<256> name(className.c_str());
      return Window_FindChild(parent, name, text, id);
    }
    // Only this load changes the index, and not while its candidates are
    // checked (a handler that starts a load of its own has its own index).
    const std::vector<WINDOW*>* candidates = nullptr;
    if (id != 0) {
      auto found = index->byId.find(id);
      if (found != index->byId.end()) candidates = &found->second;
    } else {
      auto found = index->byText.find(wanted);
      if (found != index->byText.end()) candidates = &found->second;
    }
    if (!candidates) return nullptr;
    bool stale = false;
    for (size_t i = 0; i < candidates->size(); ++i) {
      WINDOW* c = (*candidates)[i];
      if (!Window_IsValid(c) || Died(c) || c->owner != parent || (id != 0 && c->id != id)) {
        stale = true;
        continue;
      }
      if (byClass && c->windowClass != windowClass) continue;
      if (byText) {
        std::string shown;
        if (!ShownText(c, parent, &shown)) return nullptr;
        if (shown != wanted) {
          if (id == 0) stale = true;
          continue;
        }
      }
      return c;
    }
    if (!stale) return nullptr;
  }
  return nullptr;
}

// The first id at or above wanted that no child of parent carries.
uint32_t FreeSiblingId(WindowXmlReader* reader, WINDOW* parent, uint32_t wanted) {
  if (WindowXmlChildIndex* index = IndexOf(reader, parent, false, false)) {
    return index->ids.firstFree(wanted);
  }
  std::vector<uint32_t> ids;
  for (WINDOW* c = parent->first; c; c = c->next) ids.push_back(c->id);
  std::sort(ids.begin(), ids.end());
  uint32_t candidate = wanted;
  while (std::binary_search(ids.begin(), ids.end(), candidate)) ++candidate;  // wraps past the top
  return candidate;
}

// The largest id among parent's children (0 without children).
uint32_t LargestChildId(WindowXmlReader* reader, WINDOW* parent) {
  if (WindowXmlChildIndex* index = IndexOf(reader, parent, false, false)) {
    return index->ids.largest();
  }
  uint32_t largest = 0;
  for (WINDOW* c = parent->first; c; c = c->next) largest = std::max(largest, c->id);
  return largest;
}

WINDOW* UpdateWindow(WindowXmlReader* reader, WINDOW* window, const WindowElement& e,
                     XML_TAG* tag) {
  // Position.
  if (e.x != kAbsent || e.y != kAbsent) {
    int32_t x = e.x != kAbsent ? e.x : window->rect.x;
    int32_t y = e.y != kAbsent ? e.y : window->rect.y;
    if (!reader->offsetAnchor) {
      if (e.x != kAbsent) x = AddSaturated(x, reader->offsetX);
      if (e.y != kAbsent) y = AddSaturated(y, reader->offsetY);
    }
    Window_Move(window, x, y, 0);
    if (Died(window)) return Skip(reader, window);
    if (!reader->offsetAnchor) reader->offsetAnchor = window;
  }
  if (e.z != kAbsent) ApplyOrder(window, e.z);
  if (e.state >= 0 && !ApplyState(window, e.state)) return Skip(reader, window);
  if (tag->attributes.count > 0) {
    Window_SendMessage(window, MSG_XML_READ, reinterpret_cast<intptr_t>(tag), 0, 0);
    if (Died(window)) return Skip(reader, window);
  }
  if (e.width != kAbsent || e.height != kAbsent) {
    int32_t width = e.width != kAbsent ? e.width : window->rect.width;
    int32_t height = e.height != kAbsent ? e.height : window->rect.height;
    Window_Resize(window, width, height, 0);
    if (Died(window)) return Skip(reader, window);
  }

  // SETID: the id made unique among the siblings.
  if (reader->setidDepth > 0 && window->id != reader->newId && window->owner) {
    uint32_t id = FreeSiblingId(reader, window->owner, reader->newId);
    if (reader->undo) {
      std::string text;
      if (!TextOf(window, &text)) return Skip(reader, window);
      std::string body = "<SETID id=\"" + std::to_string(window->id) + "\">\n<WINDOW class=\"";
      body += ClassNameOf(window);
      body += "\" text=\"";
      AppendEscaped(body, text);
      if (id != 0) body += "\" id=\"" + std::to_string(id);
      body += "\"/>\n</SETID>\n";
      RecordUndo(reader, window->owner, body);
    }
    const uint32_t oldId = window->id;
    window->id = id;
    IndexIdChanged(reader, window, oldId);
  }

  // RENAME: the old text (escaped) in the RENAME of the UNDO record, the
  // new one in its WINDOW element, so applying it renames the window back.
  if (reader->renameDepth > 0) {
    std::string record;
    int32_t depth = -1;
    std::string before;
    const bool indexed = CurrentIndex(reader, window->owner) != nullptr;
    if (indexed && !ShownText(window, window->owner, &before)) return Skip(reader, window);
    if (reader->undo) {
      std::string old;
      if (!TextOf(window, &old)) return Skip(reader, window);
      depth = BuildPath(record, window->owner, reader->root);
      if (depth >= 0) {
        record += "<RENAME text=\"";
        AppendEscaped(record, old);
        record += "\">\n";
      }
    }
    Window_SetTextString(window, reader->renameText);
    if (Died(window)) return Skip(reader, window);
    if (indexed && Window_IsValid(window->owner)) IndexTextChanged(reader, window, before);
    if (depth >= 0) {
      std::string now;
      if (!TextOf(window, &now)) return Skip(reader, window);
      record += "<WINDOW class=\"" + e.className + "\" text=\"";
      AppendEscaped(record, now);
      if (window->id != 0) record += "\" id=\"" + std::to_string(window->id);
      record += "\"/>\n</RENAME>\n";
      AppendCloses(record, depth);
      AppendOut(reader->undo, record);
    }
  }

  ApplyGroup(reader, window, e.group, false);
  if (e.hasFont) {
    ApplyFont(window, e.font);
    if (Died(window)) return Skip(reader, window);
  }
  return window;
}

WINDOW* CreateWindow(WindowXmlReader* reader, const WindowElement& e, XML_TAG* tag,
                     bool copyMode) {
  WINDOW* current = reader->current;
  if (!Window_IsValid(current)) {
    Error_Set("Invalid Arguments");
    return nullptr;
  }
  int32_t x = e.x != kAbsent ? e.x : 0;
  int32_t y = e.y != kAbsent ? e.y : 0;
  bool offsetTaken = false;
  if (!reader->offsetAnchor) {
    if (e.x != kAbsent) {
      x = AddSaturated(x, reader->offsetX);
      offsetTaken = true;
    }
    if (e.y != kAbsent) {
      y = AddSaturated(y, reader->offsetY);
      offsetTaken = true;
    }
  }
  int32_t width = e.width != kAbsent ? e.width : 0;
  int32_t height = e.height != kAbsent ? e.height : 0;

  WINDOW* parent = current;
  uint32_t id = e.id;
  if (copyMode) {
    // Under the nearest container at or below the text's root, with an id
    // above every child's. With none there, nothing is created: the copy
    // never lands above the tree the text was applied to.
    WINDOW* desktop = Window_GetDesktop();
    WINDOW* container = nullptr;
    for (WINDOW* w = current; w && w != desktop; w = w->owner) {
      if (w->flags & WF_CONTAINER) {
        container = w;
        break;
      }
      if (w == reader->root) break;
    }
    if (!container && reader->root && reader->root != desktop) return nullptr;
    parent = container ? container : desktop;
    if (container) {
      uint64_t largest = LargestChildId(reader, container);
      if (largest + 1 > UINT32_MAX) {
        id = FreeSiblingId(reader, container, 1);  // no id above the largest: the first free one
      } else {
        id = std::max<uint32_t>(id, uint32_t(largest + 1));
      }
    }
  }

  WindowLayout layout;
  WindowLayout_Make(&layout, x, y, width, height, 0);
  cstring<4> noText;
  const uint64_t refusals = Mem_BudgetRefusals();
  WINDOW* window = Window_CreateByClass(e.className.c_str(), e.text ? *e.text : noText, layout,
                                        parent, id, WindowCreatedCallback());
  if (!window) {
    // A window the memory budget had no room for (its record, or what its
    // class makes with it) refuses the load; one of a class that is not
    // registered, or that its class declined, is skipped as before.
    if (Mem_BudgetRefusals() != refusals) {
      ++reader->windowsRefused;
      reader->refusedBudget = Mem_LastRefusedBudget();
    }
    return nullptr;
  }
  if (window->owner) IndexAdded(reader, window);
  // A z places the new window among its siblings, so re-creating a deleted
  // window puts it back where it stood.
  if (e.z != kAbsent) ApplyOrder(window, e.z);
  if (offsetTaken) reader->offsetAnchor = window;
  if (e.state >= 0 && !ApplyState(window, e.state)) return Skip(reader, window);
  if (tag->attributes.count > 0) {
    Window_SendMessage(window, MSG_XML_READ, reinterpret_cast<intptr_t>(tag), 0, 0);
    if (Died(window)) return Skip(reader, window);
  }
  Window_Resize(window, width, height, 0);
  if (Died(window)) return Skip(reader, window);

  // An outermost window of the COPY (no WINDOW element of the COPY encloses
  // it, whatever other elements do), or one that did not stay in its
  // element's window (it went up to a container, or its class placed it
  // elsewhere when it was made): no window the COPY made holds it, so the
  // UNDO record deletes it itself.
  if (reader->undo && reader->copyDepth > 0 && (reader->copyNesting == 0 || window->owner != current)) {
    std::string text;
    if (!TextOf(window, &text)) return Skip(reader, window);
    std::string body = "<DELETE>\n<WINDOW class=\"" + e.className + "\" text=\"";
    AppendEscaped(body, text);
    if (window->id != 0) body += "\" id=\"" + std::to_string(window->id);
    body += "\"/>\n</DELETE>\n";
    RecordUndo(reader, window->owner, body);
  }

  ApplyGroup(reader, window, e.group, copyMode);
  if (e.hasFont) {
    ApplyFont(window, e.font);
    if (Died(window)) return Skip(reader, window);
  }
  return window;
}

// ---------------------------------------------------------------------------
// Element events.

void StartWindow(WindowXmlReader* reader, XML_TAG* tag) {
  if (reader->deleteDepth == 0) ++reader->windowsRead;
  if (reader->skipDepth > 0) {
    ++reader->skipDepth;
  } else if (reader->windowsRefused > 0 && reader->deleteDepth == 0) {
    // The load is refused: the windows after the refused one are counted
    // for the message, not made.
    reader->skipDepth = 1;
  } else if (int32_t(reader->enclosing.size()) >= WINDOW_XML_MAX_DEPTH) {
    Error_Set("%s", kTooDeep);
    reader->skipDepth = 1;
  } else {
    WINDOW* window = Window_LoadXml(tag, reader);
    if (!window) {
      reader->skipDepth = 1;
    } else if (reader->deleteDepth > 0) {
      if (reader->offsetAnchor == window) reader->offsetAnchor = nullptr;
      if (reader->hook) reader->hook(window, reader->hookUser, 1);
      if (Window_IsValid(window) && window->owner) IndexRemoving(reader, window);
      Window_Destroy(window);
      reader->skipDepth = 1;
    } else {
      ++reader->windowsMade;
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
    // An element outside every window (the desktop root) is dropped.
    if (Window_IsValid(target) && target != Window_GetDesktop()) {
      const bool passFragment = reader->undo && directInCopy;
      if (passFragment) reader->fragment.clear();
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

// ---------------------------------------------------------------------------
// WindowIdSet.

void WindowIdSet::add(uint32_t id) {
  if (uses_[id]++ > 0) return;
  uint32_t first = id, last = id;
  if (id < UINT32_MAX) {
    auto after = runs_.find(id + 1);
    if (after != runs_.end()) {
      last = after->second;
      runs_.erase(after);
    }
  }
  if (id > 0) {
    auto before = runs_.upper_bound(id);
    if (before != runs_.begin()) {
      --before;
      if (before->second == id - 1) {
        first = before->first;
        runs_.erase(before);
      }
    }
  }
  runs_[first] = last;
}

void WindowIdSet::remove(uint32_t id) {
  auto use = uses_.find(id);
  if (use == uses_.end()) return;
  if (--use->second > 0) return;
  uses_.erase(use);
  auto run = runs_.upper_bound(id);
  if (run == runs_.begin()) return;
  --run;
  const uint32_t first = run->first, last = run->second;
  if (id < first || id > last) return;
  runs_.erase(run);
  if (first < id) runs_[first] = id - 1;
  if (id < last) runs_[id + 1] = last;
}

void WindowIdSet::clear() {
  uses_.clear();
  runs_.clear();
}

uint32_t WindowIdSet::firstFree(uint32_t wanted) const {
  uint32_t candidate = wanted;
  // At most two runs can hold it: the one around wanted and, after a wrap
  // past the top, the one starting at 0.
  for (int i = 0; i < 3; ++i) {
    auto run = runs_.upper_bound(candidate);
    if (run == runs_.begin()) return candidate;
    --run;
    if (candidate > run->second) return candidate;
    if (run->second == UINT32_MAX) {
      candidate = 0;
    } else {
      return run->second + 1;
    }
  }
  return candidate;
}

uint32_t WindowIdSet::largest() const { return runs_.empty() ? 0 : runs_.rbegin()->second; }

// ---------------------------------------------------------------------------

void WindowXml_SetFontHooks(const WindowXmlFontHooks* hooks) {
  g_fontHooks = hooks ? *hooks : WindowXmlFontHooks();
}

namespace {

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
}

// The budget's limit as a user reads it: "128 MiB", "640 KiB", "1000 bytes".
std::string BudgetText(uint64_t limit) {
  constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024;
  if (limit >= kMiB && limit % kMiB == 0) return std::to_string(limit / kMiB) + " MiB";
  if (limit >= kKiB && limit % kKiB == 0) return std::to_string(limit / kKiB) + " KiB";
  return std::to_string(limit) + " bytes";
}

// The end of a load: 0 with the last-error text when a budget refused one
// of its windows, else 1.
int32_t EndWindows(const WindowXmlReader& reader) {
  if (reader.windowsRefused == 0) return 1;
  ++g_refusedLoads;
  const std::string budget = reader.refusedBudget ? "the " + BudgetText(reader.refusedBudget) + " memory budget"
                                                  : std::string("the memory budget");
  return Error_Set("Out of memory: %d of %d windows could be made within %s", reader.windowsMade,
                   reader.windowsRead, budget.c_str());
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
  const int result = read(&reader);
  WindowRedraw_EndLoad();
  g_currentLoad = enclosingLoad;
  if (!result) return 0;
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

int WindowXml_OnTag(XML_TAG* tag, void* user, int event) {
  WindowXmlReader* reader = static_cast<WindowXmlReader*>(user);
  if (!tag || !reader) return 0;
  const bool start = event == XML_EVENT_OPEN || event == XML_EVENT_EMPTY;
  const bool end = event == XML_EVENT_CLOSE || event == XML_EVENT_EMPTY;
  if (NameIs(tag, "QBML")) return 0;  // the file root: its content reads as if at the top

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

WINDOW* Window_LoadXml(XML_TAG* tag, WindowXmlReader* reader) {
  if (!tag || !reader) return nullptr;
  if (!reader->current) reader->current = Window_GetDesktop();  // null stands for the desktop root
  XML_ATTRIBUTE_LIST* attributes = &tag->attributes;
  WindowElement e;
  AppendString(e.className, AttributeList_GetString(attributes, "class", nullptr));
  e.text = AttributeList_GetString(attributes, "text", nullptr);
  if (const string* font = AttributeList_GetString(attributes, "font", nullptr)) {
    e.hasFont = true;
    AppendString(e.font, font);
  }
  for (const char* name : {"x", "y", "z", "width", "height", "id", "state", "group"}) {
    DropBlankAttribute(attributes, name);
  }
  AttributeList_GetIntList(attributes, "x", &e.x, INT_MIN, INT_MAX, kAbsent, 1);
  AttributeList_GetIntList(attributes, "y", &e.y, INT_MIN, INT_MAX, kAbsent, 1);
  AttributeList_GetIntList(attributes, "z", &e.z, INT_MIN, INT_MAX, kAbsent, 1);
  AttributeList_GetIntList(attributes, "width", &e.width, INT_MIN, INT_MAX, kAbsent, 1);
  AttributeList_GetIntList(attributes, "height", &e.height, INT_MIN, INT_MAX, kAbsent, 1);
  AttributeList_GetUIntList(attributes, "id", &e.id, 0, UINT32_MAX, 0, 1);
  AttributeList_GetIntList(attributes, "state", &e.state, INT_MIN, INT_MAX, -1, 1);
  if (e.state >= 0) e.state &= 0xFF;
  AttributeList_GetIntList(attributes, "group", &e.group, INT_MIN, INT_MAX, -1, 1);

  const bool copyMode = reader->copyDepth > 0 || (reader->loadFlags & WXML_LOAD_COPY) != 0;
  const bool keyed = (e.text && e.text->length > 0) || e.id != 0;
  cstring<4> none;
  const string& text = e.text ? *e.text : static_cast<const string&>(none);

  if (reader->deleteDepth > 0) {
    // Inside DELETE an element names an existing window or nothing.
    if (copyMode || !keyed || !Window_IsValid(reader->current)) return nullptr;
    WINDOW* found = FindKeyedChild(reader, reader->current, e.className, text, e.id);
    return found ? UpdateWindow(reader, found, e, tag) : nullptr;
  }
  if (!copyMode && keyed && Window_IsValid(reader->current)) {
    if (WINDOW* found = FindKeyedChild(reader, reader->current, e.className, text, e.id)) {
      return UpdateWindow(reader, found, e, tag);
    }
  }
  return CreateWindow(reader, e, tag, copyMode);
}

int32_t Window_WriteXml(WINDOW* window, string* output, uint32_t mask, int32_t offsetX,
                        int32_t offsetY) {
  if (!Window_IsValid(window) || !output) return 0;

  intptr_t answer = Window_SendMessage(window, MSG_GETTEXT, 0, 0, 0);
  if (Died(window)) return 0;
  std::string text;
  AppendString(text, answer ? reinterpret_cast<const string*>(answer) : &window->text);

  std::optional<dstring> own;
  dstring* attributes;
  const bool shared = !g_attributeBufferBusy;
  if (shared) {
    attributes = &AttributeBuffer();
    g_attributeBufferBusy = true;
  } else {
    own.emplace(256);
    attributes = &*own;
  }
  attributes->clear();
  if (mask & WXML_CLASS_DATA) {
    Window_SendMessage(window, MSG_XML_WRITE, reinterpret_cast<intptr_t>(attributes), 0, 0);
  }
  if (!Died(window)) {
    const char* className = ClassNameOf(window);
    Rect r{AddSaturated(window->rect.x, offsetX), AddSaturated(window->rect.y, offsetY),
                 window->rect.width, window->rect.height};
    std::string open;
    BuildOpen(open, className, std::strlen(className), text.data(), text.size(), r, window->id,
              window->flags, window->group, attributes, window->font, mask & ~WXML_EMPTY);
    AppendOut(output, open);
  }
  if (shared) g_attributeBufferBusy = false;
  if (Died(window)) return 0;

  if (mask & WXML_CHILDREN) {
    for (WINDOW* child = window->first; child;) {
      if (!Window_WriteXml(child, output, mask, 0, 0)) return 0;
      if (Died(child) || Died(window)) return 0;
      child = child->next;
    }
  }
  if (mask & WXML_CLASS_DATA) {
    const intptr_t written = Window_SendMessage(window, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(output), 0, 0);
    if (Died(window) || written == XML_WRITE_FAILED) return 0;
  }
  output->append("</WINDOW>\n");
  return 1;
}

int32_t Window_WriteXmlOpen(string* output, const string* className, const string* text,
                            const Rect& rectangle, uint32_t id, uint32_t flags,
                            int32_t group, const string* attributes, Resource* font,
                            uint32_t mask) {
  if (!output) return 0;
  std::string open;
  BuildOpen(open, className ? className->c_str() : "", className ? size_t(className->length) : 0,
            text ? text->c_str() : "", text ? size_t(text->length) : 0, rectangle, id, flags,
            group, attributes, font, mask);
  return AppendOut(output, open);
}

int32_t Window_WriteXmlPath(WINDOW* window, string* output, WINDOW* root) {
  if (!output) return 0;
  std::string path;
  int32_t depth = BuildPath(path, window, root);
  if (depth <= 0) return 0;
  AppendOut(output, path);
  return depth;
}

void Window_WriteXmlPathEnd(string* output, int32_t depth) {
  if (!output) return;
  for (int32_t i = 0; i < depth; ++i) output->append("</WINDOW>\n");
}
