// Windows from WINDOW elements: the element's attributes read, the window
// it names found and updated or a new one created (under COPY, in the
// nearest container with an id above its children's), with its position,
// order, state, group and font; and the UNDO records of what that changed.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "window/xml_window_internal.h"
#include "window/window_internal.h"
#include "graphics/text_hooks.h"
#include "platform/memory.h"
#include "platform/xml_attributes.h"

namespace xml_window_internal {

WindowXmlFontHooks g_fontHooks;

bool MakesInside(const WindowXmlReader* reader, WINDOW* parent) {
  if (reader->loadFlags & WXML_LOAD_MAKE) return true;
  return Window_IsValid(parent) && reader->makingWindows.count(Window_GetSerial(parent)) != 0;
}

}  // namespace xml_window_internal

using namespace xml_window_internal;

namespace {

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

// Whether an element of this load made the window, where what it holds is
// only made.
bool MadeByElement(const WindowXmlReader* reader, WINDOW* window) {
  return reader->makingWindows.count(Window_GetSerial(window)) != 0;
}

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

// Where a window of a COPY goes: under the nearest container at or below
// the text's root, with an id above every child's. False when there is none
// there: the copy never lands above the tree the text was applied to.
bool CopyPlace(WindowXmlReader* reader, WINDOW* current, WINDOW** parent, uint32_t* id) {
  WINDOW* desktop = Window_GetDesktop();
  WINDOW* container = nullptr;
  for (WINDOW* w = current; w && w != desktop; w = w->owner) {
    if (w->flags & WF_CONTAINER) {
      container = w;
      break;
    }
    if (w == reader->root) break;
  }
  if (!container && reader->root && reader->root != desktop) return false;
  *parent = container ? container : desktop;
  if (container) {
    uint64_t largest = LargestChildId(reader, container);
    if (largest + 1 > UINT32_MAX) {
      *id = FreeSiblingId(reader, container, 1);  // no id above the largest: the first free one
    } else {
      *id = std::max<uint32_t>(*id, uint32_t(largest + 1));
    }
  }
  return true;
}

// A window its class did not make. One that could not be made (the memory
// budget had no room for its record or what its class makes with it, an
// allocation failed, its class found no free name for it) refuses the
// load; one of a class that is not registered, or that its class declined,
// is skipped as before. The counts are the allocator's and the budget's
// before the window was asked for.
void NoteNotMade(WindowXmlReader* reader, uint64_t refusals, uint64_t failures) {
  int32_t cause = reader->pendingCause;
  if (Mem_BudgetRefusals() != refusals) {
    cause = WXML_CAUSE_BUDGET;
  } else if (!cause && Mem_AllocFailures() != failures) {
    cause = WXML_CAUSE_MEMORY;
  }
  reader->pendingCause = WXML_CAUSE_NONE;
  if (!cause) return;
  if (++reader->windowsRefused == 1) reader->windowsCause = cause;
  if (cause == WXML_CAUSE_BUDGET) reader->refusedBudget = Mem_LastRefusedBudget();
  reader->refused = true;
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
  if (copyMode && !CopyPlace(reader, current, &parent, &id)) return nullptr;

  WindowLayout layout;
  WindowLayout_Make(&layout, x, y, width, height, 0);
  cstring<4> noText;
  const uint64_t refusals = Mem_BudgetRefusals();
  const uint64_t failures = Mem_AllocFailures();
  reader->pendingCause = WXML_CAUSE_NONE;
  WINDOW* window = Window_CreateByClass(e.className.c_str(), e.text ? *e.text : noText, layout,
                                        parent, id, WindowCreatedCallback());
  if (!window) {
    NoteNotMade(reader, refusals, failures);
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

}  // namespace

void WindowXml_SetFontHooks(const WindowXmlFontHooks* hooks) {
  g_fontHooks = hooks ? *hooks : WindowXmlFontHooks();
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
      if (!MakesInside(reader, reader->current) || !MadeByElement(reader, found)) {
        // An edit updates the window it names, also one it made itself;
        // where the load only makes, so it does a window no element of it
        // made (one the parent's class made with it).
        reader->elementFound = found->serial < reader->firstSerial;
        return UpdateWindow(reader, found, e, tag);
      }
      // Where the load only makes, a second element of one name is a
      // window of its own, which its class names freely.
    }
  }
  // Where the load only makes, no two of its windows share an id: one
  // taken among the siblings becomes the first free one above it.
  if (!copyMode && e.id != 0 && MakesInside(reader, reader->current)) {
    e.id = FreeSiblingId(reader, reader->current, e.id);
  }
  WINDOW* made = CreateWindow(reader, e, tag, copyMode);
  if (made && (copyMode || (reader->loadFlags & (WXML_LOAD_MAKE | WXML_LOAD_MAKE_ADDED)))) {
    reader->makingWindows.insert(Window_GetSerial(made));
  }
  return made;
}
