// The last-error text: at most 4095 characters, kept per thread, so it
// explains the failure the calling thread just saw (a worker's failure never
// overwrites the reason the interface thread is about to show). Failing
// functions return Error_Set(...), which returns 0.
#pragma once

class string;  // platform/strings.h

// Bytes of the last-error text, its terminator included: a copy of that
// size (a cstring<ERROR_TEXT_BYTES>) holds it whole without the heap.
constexpr int ERROR_TEXT_BYTES = 4096;

// Formats the text and stores it as the calling thread's last error; a null
// format clears it. Always returns 0, so a failing function can
// `return Error_Set("Invalid Parameter");`.
int Error_Set(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Clears the calling thread's last-error text (same as Error_Set(nullptr)).
void Error_Clear();

// The calling thread's last-error text, or null while it is empty.
string* Error_Get();
