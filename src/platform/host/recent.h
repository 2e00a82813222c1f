// The desktop's list of recently used files: the XBEL file
// $XDG_DATA_HOME/recently-used.xbel ($HOME/.local/share when XDG_DATA_HOME
// is unset or not absolute) that file choosers and launchers read.
//
// Adding a file merges it into the list: the other programs' entries are
// kept byte for byte; an entry for the same file gets new "modified" and
// "visited" stamps and this program's application record (its count raised
// by one, or added). The new text is written atomically (a temporary file
// renamed over the old one), so a reader never sees half a list; a list
// that cannot be understood is left as it is. Paths are opaque bytes: they
// reach the list percent-encoded in a file:// URI, never converted.
#pragma once

#include <cstdint>

#include "platform/strings.h"

// The most bytes of an existing list that are read and merged.
constexpr int64_t RECENT_MAX_LIST_BYTES = int64_t(32) << 20;

struct RecentApplication {
  const char* name;      // e.g. "Orvex Editor"
  const char* exec;      // the command line, e.g. "'orvex-editor %u'"
  const char* mimeType;  // e.g. "application/xml"
};

// The list's path into out. 0 with the last-error text when neither
// XDG_DATA_HOME nor HOME gives a folder.
int32_t Recent_GetListPath(string* out);

// The file:// URI of an absolute path (every byte outside A-Z a-z 0-9
// - . _ ~ / percent-encoded). 0 for a null, empty or relative path.
int32_t Recent_PathToUri(const char* path, string* out);

// The merged list text: existing (empty: a new list) with the file's entry
// added or refreshed, stamps set to `stamp` (ISO 8601 UTC). 0 with the
// last-error text when the existing text is no XBEL list (nothing written
// to out then).
int32_t Recent_MergeList(const string* existing, const char* uri, const RecentApplication* app, const char* stamp,
                         string* out);

// Adds an absolute path to the desktop's list (the folder is made when
// missing; a new list has mode 0600). 0 with the last-error text when the
// path is not absolute, the list is too large or no XBEL list, or it cannot
// be written (the old list is then kept).
[[nodiscard]] int32_t Recent_AddFile(const char* path, const RecentApplication* app);
