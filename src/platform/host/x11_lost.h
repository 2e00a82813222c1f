// What happens when the X server goes away under the program, and when a
// request of the program's fails.
#pragma once

// Xlib's connection record (Display); declared only, so that this header
// brings in none of Xlib's macros.
struct _XDisplay;

// From then on, a connection to the X server that breaks (the server ended
// or the link to it was cut) ends the program at once with exit code 1 and
// a line on standard error. Xlib's own answer is exit(), which would run the
// program's static destructors while its windows, ports and threads are
// still in use; nothing can be shown or saved without the display anyway.
// Safe to call from any thread, any number of times.
void OsX11_EndOnLostDisplay();

// From then on, a protocol error the program did not catch itself (a
// request about a window that another client destroyed just before) is told
// on standard error and the program goes on. Xlib's own answer ends the
// program. Code that expects an error still catches it first (its own
// handler for the call, or its connection's hook). Every error is told, of
// whatever request, but for the one race the program knows of: see
// OsX11_NoteDestroyedWindow. Safe to call from any thread, any number of
// times; called again each time SDL's video opens, which replaces the
// process's handler.
void OsX11_ReportProtocolErrors();

// The program has just destroyed window on display (the request is made).
// Another connection of the process may still have named it in a request
// the server takes after the destroy: the toolkit's wake-up connection
// sends its wake-up event to the newest window, and the thread that wakes
// the frame does not know that the window is going. Such a BadWindow about
// it is a race the protocol allows, nothing was lost that the window would
// have read, and it is not told. A request about it on the connection that
// destroyed it, made after the destroy, is a fault of the program's, and is
// told as every other error. Safe to call from any thread.
void OsX11_NoteDestroyedWindow(_XDisplay* display, unsigned long window);

// Tells a protocol error on standard error, on the one line that the
// process's handler writes for it ("X error: <text> (request <code>,
// resource <id>); the program goes on"), for a connection whose own hook
// caught it and did not expect it. Writes with one system call: safe
// inside Xlib's error hooks.
void OsX11_TellProtocolError(_XDisplay* display, int errorCode, int requestCode, unsigned long resource);
