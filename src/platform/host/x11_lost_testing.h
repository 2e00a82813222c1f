// Inspection of the program's X error reporting, for tests only (no program
// code includes this header).
#pragma once

#include <cstdint>

// How many protocol errors the process has told on standard error so far
// (by its handler, or by a connection's own hook through
// OsX11_TellProtocolError): a run inside a test process compares it before
// and after, where a run of the program as a process of its own reads its
// output.
uint64_t OsX11_ToldErrors();
