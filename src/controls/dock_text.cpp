// The dock's layout text: the writer, and the reader that checks what it
// is given (elements out of place, windows named twice, deep nesting).
#include <cstring>

#include "controls/dock.h"
#include "controls/dock_internal.h"
#include "platform/parse.h"
#include "platform/xml.h"
#include "window/xml_window.h"

using namespace dock_internal;

namespace {

// ---------------------------------------------------------------------------
// Layout text.

void AppendContainerOpen(string* out, const DOCKNODE* n) {
  static const char* const names[] = {"HORIZONTAL", "VERTICAL", "GROUP"};
  out->appendf("<%s x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\">\n", names[n->type], n->x, n->y, n->width,
               n->height);
}

void AppendContainerClose(string* out, const DOCKNODE* n) {
  static const char* const names[] = {"HORIZONTAL", "VERTICAL", "GROUP"};
  out->appendf("</%s>\n", names[n->type]);
}

void AppendLeaf(string* out, const DOCKNODE* leaf) {
  if (!LeafAlive(leaf)) return;
  WINDOW* w = leaf->window;
  cstring<64> className;
  className.set(w->windowClass ? w->windowClass->text.c_str() : "");
  cstring<96> attributes;
  attributes.appendf("flags=\"%d\" visible=\"%d\" group=\"%d\"", int32_t(leaf->flags),
                     Window_IsVisible(w) ? 1 : 0, leaf->group);
  Window_WriteXmlOpen(out, &className, &w->text, w->rect, w->id, 0, 0, &attributes, nullptr,
                      WXML_TEXT | WXML_ID | WXML_CLASS_DATA | WXML_EMPTY);
}

int32_t TypeOfElement(const char* name) {
  if (std::strcmp(name, "HORIZONTAL") == 0) return DOCKNODE_HORIZONTAL;
  if (std::strcmp(name, "VERTICAL") == 0) return DOCKNODE_VERTICAL;
  if (std::strcmp(name, "GROUP") == 0) return DOCKNODE_GROUP;
  if (std::strcmp(name, "WINDOW") == 0) return DOCKNODE_WINDOW;
  return -1;
}

int32_t IntAttribute(XML_TAG* tag, const char* name, int32_t minimum, int32_t maximum) {
  XML_ATTRIBUTE* a = tag->findAttribute(name);
  return a ? String_ToInt(a->value.c_str(), minimum, maximum, 0) : 0;
}

const char* TextAttribute(XML_TAG* tag, const char* name) {
  XML_ATTRIBUTE* a = tag->findAttribute(name);
  return a ? a->value.c_str() : "";
}

// Builds the tree from a parsed layout. Elements the writer never makes in
// that place are skipped with what they hold: a WINDOW outside a GROUP, a
// container inside a GROUP, a second top-level element, anything nested
// deeper than kMaxDepth, and any other element name; a window named twice
// keeps its first leaf.
void BuildFromXml(DOCKWINDOW* dock, XmlDocument* doc) {
  const HeldDock held(dock);
  XML_TAG* tag = doc->tags.first;
  int32_t depth = 0;
  dock->filling = &dock->root;
  while (tag) {
    const int32_t type = TypeOfElement(tag->name());
    DOCKNODE* into = dock->filling;
    bool accepted = false;
    if (depth < kMaxDepth && type >= 0) {
      const bool inGroup = into->type == DOCKNODE_GROUP && into != &dock->root;
      if (type == DOCKNODE_WINDOW && inGroup) {
        cstring<256> className, text;
        className.set(TextAttribute(tag, "class"));
        text.set(TextAttribute(tag, "text"));
        uint32_t id = 0;
        String_ParseUInt(TextAttribute(tag, "id"), &id, 0, UINT32_MAX, 0);
        const uint32_t version = dock->version;
        WINDOW* w = Window_FindChild(dock, className, text, id);
        // A window's text handler changed the tree: stop reading.
        if (!held.alive() || dock->version != version) return;
        if (w && !DockProperty(w)) {
          DOCKNODE* leaf = NewNode(dock, DOCKNODE_WINDOW);
          if (leaf) {
            leaf->window = w;
            leaf->windowSerial = Window_GetSerial(w);
            leaf->flags = uint32_t(IntAttribute(tag, "flags", INT32_MIN, INT32_MAX)) & 0x7u;
            leaf->group = IntAttribute(tag, "group", INT32_MIN, INT32_MAX);
            leaf->x = into->x;
            leaf->y = into->y;
            leaf->width = into->width;
            leaf->height = into->height;
            SetDockProperty(w, leaf);
            SetTitle(dock, leaf, w->text.c_str());
            LinkBefore(into, leaf, nullptr);
            if (leaf->flags & DOCKNODE_COLLAPSED) into->flags |= DOCKNODE_COLLAPSED;
            const uint32_t shown = dock->version;
            Window_Show(w, IntAttribute(tag, "visible", 0, 1), 0);
            if (!held.alive() || dock->version != shown) return;
          }
        }
      } else if (type != DOCKNODE_WINDOW && !inGroup && (into != &dock->root || !dock->root.children.first)) {
        DOCKNODE* n = NewNode(dock, type);
        if (n) {
          n->x = IntAttribute(tag, "x", -kCoordinateLimit, kCoordinateLimit);
          n->y = IntAttribute(tag, "y", -kCoordinateLimit, kCoordinateLimit);
          n->width = IntAttribute(tag, "width", 0, kCoordinateLimit);
          n->height = IntAttribute(tag, "height", 0, kCoordinateLimit);
          LinkBefore(into, n, nullptr);
          dock->filling = n;
          accepted = true;
        }
      }
    }
    // Into an accepted container's children; otherwise past the element.
    if (accepted && tag->firstChild()) {
      tag = tag->firstChild();
      ++depth;
      continue;
    }
    if (accepted) dock->filling = dock->filling->parent;
    while (tag && !tag->nextSibling()) {
      tag = tag->parent();
      if (!tag) break;
      --depth;
      dock->filling = dock->filling->parent ? dock->filling->parent : &dock->root;
    }
    if (tag) tag = tag->nextSibling();
  }
  dock->filling = nullptr;
}

}  // namespace

int32_t Dock_LoadLayout(WINDOW* window, const char* text) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock || !text || !text[0]) return 0;
  XmlDocument doc;
  if (!Xml_Parse(&doc, text, nullptr, nullptr) || !doc.tags.first) {
    Error_Set("Invalid dock layout");
    return 0;
  }
  const HeldDock held(dock);
  EndDrag(dock);
  FreeAll(dock);
  BuildFromXml(dock, &doc);
  if (!held.alive()) return 0;
  ComputeMinimums(dock);
  if (DOCKNODE* top = TopNode(dock)) {
    if (dock->floating) {
      LayoutDock(dock);
    } else {
      SetRect(dock, top, top->x, top->y, top->width, top->height);
    }
  }
  if (held.alive()) Window_Redraw(dock);
  return 1;
}

int32_t Dock_SaveLayout(WINDOW* window, string* out) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock || !out) return 0;
  const HeldDock held(dock);
  PruneStale(dock);
  if (!held.alive()) return 0;
  out->clear();
  DOCKNODE* n = TopNode(dock);
  while (n) {
    if (n->type == DOCKNODE_WINDOW) {
      AppendLeaf(out, n);
    } else {
      AppendContainerOpen(out, n);
      if (n->children.first) {
        n = n->children.first;
        continue;
      }
      AppendContainerClose(out, n);
    }
    while (n && !n->next) {
      n = n->parent;
      if (!n || n == &dock->root) {
        n = nullptr;
        break;
      }
      AppendContainerClose(out, n);
    }
    if (n) n = n->next;
  }
  return 1;
}

