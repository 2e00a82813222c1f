// The typed preference store of an application.
//
// Each application keeps its preferences in one file named after its
// four-character application code: $XDG_CONFIG_HOME/Tollivarne/<CODE>.prefs
// ($HOME/.config when XDG_CONFIG_HOME is unset or not absolute), folder
// mode 0700, file mode 0600. The environment is read by each operation.
//
// Values are typed: a 4-byte number (written for every 4-byte value), binary
// bytes (any other size) and text. Names are compared without regard to
// ASCII case. A read succeeds only on an exact match of type and size, so a
// caller's default stands for anything else.
//
// The application code is learnt in one place only: the single-instance
// check (Platform_CheckSingleInstance). Until then every read fails and
// every write does nothing and answers 0.
//
// File safety:
//   - the file carries a magic, a count, bounded records and a CRC-32; a
//     file that is short, corrupt or out of bounds reads as empty (every
//     caller gets its default);
//   - every write rewrites the whole file atomically (temporary file,
//     fsync, rename), under an exclusive lock of the folder, so the file is
//     always either the old or the new one;
//   - writing over a corrupt file first sets the corrupt file aside as
//     <CODE>.prefs.corrupt, never merging into it;
//   - a write that fails keeps the old file, leaves no temporary file and
//     answers 0 with the reason as the last-error text.
//
// User-interface thread only.
#pragma once

#include <cstdint>

class string;

// Stored value types.
constexpr uint8_t PREFS_TYPE_NUMBER = 1;  // 4 bytes
constexpr uint8_t PREFS_TYPE_BINARY = 2;  // any other size
constexpr uint8_t PREFS_TYPE_TEXT = 3;    // text bytes and a terminating NUL

// Bounds of what is written and what a file may hold.
constexpr int32_t PREFS_MAX_NAME = 255;                 // bytes of a value name
constexpr int32_t PREFS_MAX_VALUE = 16 * 1024 * 1024;   // bytes of one value
constexpr int32_t PREFS_MAX_VALUES = 65536;             // values in one file
constexpr int64_t PREFS_MAX_FILE = 64 * 1024 * 1024;    // bytes of the file

// Records the application code (first character in the most significant
// byte). Only the single-instance check calls this (and tests); once a code
// is recorded it stays. 1 when `code` is the recorded code afterwards.
int32_t Prefs_RecordApplicationCode(uint32_t code);

// The path of the preferences file into *key: 1, or 0 (key unchanged)
// while the application code is 0 or no configuration folder is known.
int32_t Prefs_FormatRegistryKey(string* key);

// 1 when a value of this name with exactly the expected type (number for
// size 4, binary otherwise) and exactly `size` bytes was read into buffer;
// else 0 and the buffer is untouched. 0 at once for a null or empty name, a
// null buffer or a size of 0 or less.
[[nodiscard]] int32_t Prefs_ReadBinary(const char* name, void* buffer, int32_t size);

// 1 when the value was read into the string (any stored type: a text
// without its terminator, other bytes up to their first NUL); 0 and the
// string unchanged when there is no such value, it does not fit the
// string's capacity (a growing string is grown first), or the code is 0.
[[nodiscard]] int32_t Prefs_ReadString(const char* name, string* text);

// Writes a value of `size` bytes: a number when size is 4, else binary.
// 1 when it is on disk; 0 when nothing was written (code 0, bad arguments,
// a failing write: the old file stays).
[[nodiscard]] int32_t Prefs_WriteBinary(const char* name, const void* data, int32_t size);

// Writes a text value (its length bytes and a terminator). Same results.
[[nodiscard]] int32_t Prefs_WriteString(const char* name, const string* text);
[[nodiscard]] int32_t Prefs_WriteText(const char* name, const char* text);

// Deletes the application's whole preferences file. 1 when it is gone
// (also when there was none), 0 on failure or while the code is 0.
[[nodiscard]] int32_t Prefs_DeleteAll();

// The same: the editor's "Reset Preferences".
int32_t Prefs_Reset();

// The configuration folder: $XDG_CONFIG_HOME when set and absolute, else
// $HOME/.config (the home folder of the user when HOME is unset). 1, or 0
// when none can be found.
int32_t Prefs_GetConfigHome(string* folder);
