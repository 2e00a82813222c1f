// What happens when the X server goes away under the program.
#pragma once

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
// handler for the call, or its connection's hook). Safe to call from any
// thread, any number of times; called again each time SDL's video opens,
// which replaces the process's handler.
void OsX11_ReportProtocolErrors();
