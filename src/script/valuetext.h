// Conversion between script values and text: the locale-independent number
// texts of the script language ("%d", "%f", "%.Nf") and the comma-separated
// text form in which the widgets show a symbol's values.
#pragma once

#include <cstdint>

class SYMBOL;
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

// ---------------------------------------------------------------------------
// A symbol's values as text. Only symbols whose storage is an array of
// Parser_Value (value kind 1) take part. (Project files read their value
// lists with the project reader.)

// Appends the symbol's first length values to out, separated by "," without
// blanks: custom values by their type's text, floats with "%f" when the
// precision (compared without sign) is above 9 and with "%.<precision>f"
// otherwise, strings as '<text>', integers and none values with "%d".
// Nothing is appended for a symbol without value storage or of length 0.
void Symbol_FormatValues(const SYMBOL* symbol, string* out, int32_t precision);
