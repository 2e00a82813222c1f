// What the files of the window-tree reader and writer share (xml_window.cpp,
// xml_window_element.cpp, xml_window_index.cpp, xml_window_load.cpp,
// xml_window_write.cpp) and nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "window/xml_window.h"
#include "platform/saturate.h"

namespace xml_window_internal {

// The hooks through which fonts are asked for and described.
extern WindowXmlFontHooks g_fontHooks;

inline bool Died(WINDOW* window) { return !Window_IsValid(window) || (window->flags & WF_DESTROYED) != 0; }

inline int32_t AddSaturated(int32_t a, int32_t b) { return Math_SaturateInt(int64_t(a) + b); }

// Whether the load only makes inside parent (see WXML_LOAD_MAKE): with that
// flag, or inside a window an element of the load made where what it holds
// is only made (xml_window_element.cpp).
bool MakesInside(const WindowXmlReader* reader, WINDOW* parent);

// ---------------------------------------------------------------------------
// Writing (xml_window_write.cpp).

// A backslash before every double quote and backslash: the reader's escapes.
void AppendEscaped(std::string& out, const char* text, size_t n);
void AppendEscaped(std::string& out, const std::string& text);
void AppendString(std::string& out, const string* text);
const char* ClassNameOf(const WINDOW* window);
// The window's text as its handlers report it (MSG_GETTEXT), else its own
// text. False when the window died meanwhile.
bool TextOf(WINDOW* window, std::string* out);
void AppendCloses(std::string& out, int32_t depth);
// Opening tags from root (exclusive) down to window (inclusive). The number
// written, or -1 (out then holds a partial path) when no path can be written.
int32_t BuildPath(std::string& out, WINDOW* window, WINDOW* root);
int32_t AppendOut(string* output, const std::string& text);
// Appends the path of `at`, body and the closing tags to the reader's UNDO
// text; nothing when the path cannot be written.
void RecordUndo(WindowXmlReader* reader, WINDOW* at, const std::string& body);

// ---------------------------------------------------------------------------
// Child indexes (xml_window_index.cpp).

// The text the window shows (as Window_FindChild compares it). False when
// the window or the parent died meanwhile.
bool ShownText(WINDOW* window, WINDOW* parent, std::string* out);
// The index of parent when it has one that is up to date, else null.
WindowXmlChildIndex* CurrentIndex(WindowXmlReader* reader, WINDOW* parent);
// A window the load created under parent.
void IndexAdded(WindowXmlReader* reader, WINDOW* window);
// A window the load is about to destroy.
void IndexRemoving(WindowXmlReader* reader, WINDOW* window);
// A window of parent whose id the load changed.
void IndexIdChanged(WindowXmlReader* reader, WINDOW* window, uint32_t oldId);
// A window whose text the load changed from oldText.
void IndexTextChanged(WindowXmlReader* reader, WINDOW* window, const std::string& oldText);
// Window_FindChild through the index: the first child of parent of that
// class (any class when the name is empty) with that id and text (text
// only when the id is 0, id only when the text is empty).
WINDOW* FindKeyedChild(WindowXmlReader* reader, WINDOW* parent, const std::string& className,
                       const string& text, uint32_t id);
// The first id at or above wanted that no child of parent carries.
uint32_t FreeSiblingId(WindowXmlReader* reader, WINDOW* parent, uint32_t wanted);
// The largest id among parent's children (0 without children).
uint32_t LargestChildId(WindowXmlReader* reader, WINDOW* parent);

}  // namespace xml_window_internal
