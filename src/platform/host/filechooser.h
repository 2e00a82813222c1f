// The desktop's file chooser, run as a separate program: zenity, else
// kdialog, found on PATH and started with an argument vector (never through
// a shell, so no name or title is ever interpreted). The caller's frame
// keeps running while the chooser is open. Paths are opaque bytes both ways;
// only the title is converted (CP1252 to UTF-8). User-interface thread only.
#pragma once

#include <cstdint>

class dstring;

// Bytes of a filter text: description, NUL, "*" + extension, NUL, NUL.
constexpr int32_t FILECHOOSER_FILTER_SIZE = 256;
// The longest path taken from or given to a chooser, in bytes.
constexpr int32_t FILECHOOSER_MAX_PATH = 4096;
// The most bytes read from a chooser's answer (several paths).
constexpr int32_t FILECHOOSER_MAX_OUTPUT = 1 << 20;

// Builds the filter text into buffer (FILECHOOSER_FILTER_SIZE bytes) and
// answers its size, its NULs included: the description, a NUL, "*" and the
// extension, and two NULs. Both empty or null, or either: an empty filter
// (every file shown), answer 0 and buffer[0] = 0. -1 when the description
// and the extension with their four extra bytes do not fit the buffer
// (nothing is written past it; the buffer is then empty).
[[nodiscard]] int32_t FileChooser_BuildFilter(const char* description, const char* extension, char* buffer);

enum FileChooserMode : int32_t {
  FILECHOOSER_OPEN = 0,  // an existing file
  FILECHOOSER_SAVE = 1,  // a name to write, confirming an overwrite
};

struct FileChooserRequest {
  int32_t mode;         // FILECHOOSER_*
  int32_t multiple;     // opening: 1 lets several files be chosen
  const char* title;    // CP1252; null: none
  const char* initial;  // initial path or name; null or "": none
  const char* filter;   // from FileChooser_BuildFilter; null or empty: every file
};

// Called between waits while the chooser is open; answering 0 closes the
// chooser (it is ended) and the call answers 0.
typedef int32_t (*FileChooserTick)(void* user);

// What FileChooser_Run answers when neither chooser program could be
// started: the desktop lacks one, which the user can install.
constexpr int32_t FILECHOOSER_MISSING = -1;

// Runs the chooser and waits for it. 1 when the user chose: *paths is a new
// array of *count dstrings (delete[] by the caller). FILECHOOSER_MISSING
// when no chooser program could be started. 0 when the user cancelled (the
// last-error text is "Cancelled") or on another failure (an initial path
// longer than FILECHOOSER_MAX_PATH, a chooser that failed, an answer longer
// than FILECHOOSER_MAX_OUTPUT or with a path longer than
// FILECHOOSER_MAX_PATH: the last-error text says which).
int32_t FileChooser_Run(const FileChooserRequest* request, FileChooserTick tick, void* user, dstring** paths,
                        int32_t* count);
