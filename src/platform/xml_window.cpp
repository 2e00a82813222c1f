// Window trees as XML text: the reader applies WINDOW, COPY, DELETE, RENAME
// and SETID elements while the XML reader scans, the writer turns windows
// into WINDOW elements and paths.
#include "platform/xml_window.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/xml_attributes.h"

namespace {

WindowXmlFontHooks g_fontHooks;

// The writer's attribute buffer, shared by every window written; a window
// that writes re-entrantly from a handler gets a buffer of its own.
dstring& AttributeBuffer() {
  static dstring buffer(65536);
  return buffer;
}
bool g_attributeBufferBusy = false;

constexpr const char* kTooDeep = "Window tree too deep";

bool Died(WINDOW* window) { return !Window_IsValid(window) || (window->flags & WF_DESTROYED) != 0; }

int32_t AddSaturated(int32_t a, int32_t b) {
  int64_t sum = int64_t(a) + int64_t(b);
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return int32_t(sum);
}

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
  p = String_ParseUInt(p, &size, 0, INT32_MAX, 0);
  p = String_SkipBlanks(p);
  String_ParseUInt(p, &style, 0, INT32_MAX, 0);
  Resource* font = GetFont("tahoma", int32_t(size), int32_t(style));
  if (!font) return;  // no font to be had: the window keeps its own
  Window_SetFont(window, font);
  Window_ReleaseFont(font);
}

// ---------------------------------------------------------------------------
// Reading one WINDOW element.

struct WindowElement {
  std::string className;      // the element's class attribute ("" when absent)
  const string* text;         // the text attribute (valid until MSG_XML_READ)
  bool hasFont = false;
  std::string font;
  int32_t x, y, z, width, height;
  uint32_t id;
  int32_t state;
  int32_t group;
};

const int32_t kAbsent = INT_MIN;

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

// The first id at or above wanted that no child of parent carries.
uint32_t FreeSiblingId(WINDOW* parent, uint32_t wanted) {
  std::vector<uint32_t> ids;
  for (WINDOW* c = parent->first; c; c = c->next) ids.push_back(c->id);
  std::sort(ids.begin(), ids.end());
  uint32_t candidate = wanted;
  while (std::binary_search(ids.begin(), ids.end(), candidate)) ++candidate;  // wraps past the top
  return candidate;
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
    uint32_t id = FreeSiblingId(window->owner, reader->newId);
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
    window->id = id;
  }

  // RENAME: the old text (escaped) in the RENAME of the UNDO record, the
  // new one in its WINDOW element, so applying it renames the window back.
  if (reader->renameDepth > 0) {
    std::string record;
    int32_t depth = -1;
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
    // Under the nearest container, with an id above every child's.
    WINDOW* desktop = Window_GetDesktop();
    WINDOW* container = nullptr;
    for (WINDOW* w = current; w && w != desktop; w = w->owner) {
      if (w->flags & WF_CONTAINER) {
        container = w;
        break;
      }
    }
    parent = container ? container : desktop;
    if (container) {
      uint64_t largest = 0;
      for (WINDOW* c = container->first; c; c = c->next) largest = std::max<uint64_t>(largest, c->id);
      if (largest + 1 > UINT32_MAX) {
        id = FreeSiblingId(container, 1);  // no id above the largest: the first free one
      } else {
        id = std::max<uint32_t>(id, uint32_t(largest + 1));
      }
    }
  }

  WindowLayout layout;
  WindowLayout_Make(&layout, x, y, width, height, 0);
  cstring<4> noText;
  WINDOW* window = Window_CreateByClass(e.className.c_str(), e.text ? *e.text : noText, layout,
                                        parent, id, WindowCreatedCallback());
  if (!window) return nullptr;
  if (offsetTaken) reader->offsetAnchor = window;
  if (e.state >= 0 && !ApplyState(window, e.state)) return Skip(reader, window);
  if (tag->attributes.count > 0) {
    Window_SendMessage(window, MSG_XML_READ, reinterpret_cast<intptr_t>(tag), 0, 0);
    if (Died(window)) return Skip(reader, window);
  }
  Window_Resize(window, width, height, 0);
  if (Died(window)) return Skip(reader, window);

  // A direct child of COPY: the UNDO record deletes it again.
  if (reader->undo && reader->copyDepth > 0 && reader->copyNesting == 0) {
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
  if (reader->skipDepth > 0) {
    ++reader->skipDepth;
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
      Window_Destroy(window);
      reader->skipDepth = 1;
    } else {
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
  if (reader->copyDepth > 0) ++reader->copyNesting;
}

void EndOther(WindowXmlReader* reader) {
  if (reader->copyDepth > 0 && reader->copyNesting > 0) --reader->copyNesting;
}

}  // namespace

// ---------------------------------------------------------------------------

void WindowXml_SetFontHooks(const WindowXmlFontHooks* hooks) {
  g_fontHooks = hooks ? *hooks : WindowXmlFontHooks();
}

int32_t Window_LoadXmlText(WINDOW* root, const string* text, WindowXmlHook hook, void* hookUser,
                           string* undo, uint32_t loadFlags, int32_t offsetX, int32_t offsetY) {
  if (!text) return 0;
  if (!root) root = Window_GetDesktop();
  if (!Window_IsValid(root)) return Error_Set("Invalid Arguments");

  WindowXmlReader reader;
  reader.root = root;
  reader.current = root;
  reader.hook = hook;
  reader.hookUser = hookUser;
  reader.undo = undo;
  reader.loadFlags = loadFlags;
  reader.offsetX = offsetX;
  reader.offsetY = offsetY;

  XmlDocument document;
  int read = Xml_Parse(&document, text->c_str(), WindowXml_OnTag, &reader);
  // The QBML root and whatever an error left open.
  Xml_Clear(&document);
  return read ? 1 : 0;
}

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
  } else {
    if (start) StartOther(reader, tag, event);
    if (end) EndOther(reader);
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
    cstring<256> className(e.className.c_str());
    WINDOW* found = Window_FindChild(reader->current, className, text, e.id);
    return found ? UpdateWindow(reader, found, e, tag) : nullptr;
  }
  if (!copyMode && keyed && Window_IsValid(reader->current)) {
    cstring<256> className(e.className.c_str());
    if (WINDOW* found = Window_FindChild(reader->current, className, text, e.id)) {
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
    Window_SendMessage(window, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(output), 0, 0);
    if (Died(window)) return 0;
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
