// The writer of window trees: windows as WINDOW elements with their
// attributes and children, opening tags and the paths from a root down to a
// window, and the UNDO records the reader builds from them.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "window/xml_window_internal.h"
#include "window/window_internal.h"

namespace xml_window_internal {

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

}  // namespace xml_window_internal

using namespace xml_window_internal;

namespace {

// The writer's attribute buffer, shared by every window written; a window
// that writes re-entrantly from a handler gets a buffer of its own.
dstring& AttributeBuffer() {
  static dstring buffer(65536);
  return buffer;
}
bool g_attributeBufferBusy = false;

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

}  // namespace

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
