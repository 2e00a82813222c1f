// The text clipboard straight over Xlib, on connections of its own: a hidden
// owner window served by a worker thread answers other programs' requests
// (TARGETS, UTF8_STRING, TEXT, STRING, with INCR transfers for text larger
// than the server takes in one request), and reads convert the selection
// with a bounded wait that follows INCR transfers. Ownership is taken with
// the server's time, which TIMESTAMP answers. Protocol errors on these
// connections stay on them: the process's X error handler is never
// replaced. Text here is CP1252; the desktop sees UTF-8 (Latin-1 for
// STRING). User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

// Opens the connections when a display can be reached; 1 when the X
// clipboard is usable (then the other calls work), 0 otherwise.
[[nodiscard]] int32_t ClipboardX11_Start();

// Takes the clipboard with count bytes of CP1252 text; false when no
// display connection could be opened or the server left the clipboard
// with another owner.
[[nodiscard]] bool ClipboardX11_SetText(const char* text, int64_t count);

// The clipboard's text in CP1252 into *text; false when there is none, the
// owner does not answer within the wait, or the text exceeds maxBytes of
// UTF-8.
bool ClipboardX11_GetText(std::string* text, int64_t maxBytes);

// Stops the worker and closes the connections (what this program offered
// is no longer offered).
void ClipboardX11_Shutdown();
