// Starting the program with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<program file name>.desktop, whose Exec line
// starts the program file (/proc/self/exe).
//
// The program path is written as one argument quoted by the Desktop Entry
// rules, so a path with spaces, '%', quotes, '$', '`' or backslashes starts
// exactly that program and never adds or changes arguments. The entry is
// written atomically (mode 0644) and removed by unlink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class string;

// 1 when the autostart entry of this program exists, is not hidden or
// disabled, and its Exec line is exactly the program's path; else 0.
int32_t Prefs_IsAutoStart();

// enable non-zero writes the entry, 0 removes it. 1 on success (removing an
// entry that is not there succeeds too); 0 on failure, with the reason as
// the last-error text.
int32_t Prefs_SetAutoStart(int32_t enable);

// The same for a given program path (tests, tools).
int32_t AutoStart_IsSet(const char* programPath);
int32_t AutoStart_Set(const char* programPath, int32_t enable);

// The Exec value (as stored in the file, string escapes included) that
// starts exactly the program at programPath with no arguments.
std::string AutoStart_QuoteExec(const char* programPath);

// Splits a stored Exec value into its arguments by the Desktop Entry rules
// (string escapes, "%%", double quotes with \" \` \$ \\ inside). Other field
// codes are kept as written. false for an unterminated quote.
[[nodiscard]] bool AutoStart_ParseExec(const char* value, std::vector<std::string>& arguments);
