// Conversion between script values and text: the locale-independent number
// texts of the script language ("%d", "%f", "%.Nf") and the comma-separated
// text form of a symbol's values used by project files and the editor.
#pragma once

#include <cstdint>

struct SYMBOL;
class string;

// Writes value with exactly decimals digits after the point, like "%.*f" in
// the "C" locale, into buffer (size bytes, NUL-terminated, cut when short).
// Returns the number of characters written.
int ValueText_FormatFixed(char* buffer, int size, double value, int decimals);

// "%f" (six decimals) in the "C" locale.
inline int ValueText_FormatFloat(char* buffer, int size, double value) {
  return ValueText_FormatFixed(buffer, size, value, 6);
}

// "%d".
int ValueText_FormatInt(char* buffer, int size, int32_t value);
