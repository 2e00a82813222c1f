// Conversion between script values and text: the locale-independent number
// texts of the script language ("%d", "%f", "%.Nf") and the comma-separated
// text form of a symbol's values used by project files and the editor.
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
// A symbol's values as text (the variables of project files and of the
// editor). Only symbols whose storage is an array of Parser_Value (value
// kind 1) take part.

// Reads comma-separated values from text into the symbol's storage from
// position 0 on, at most its store limit of them: a value that starts with
// a single quote is a string (up to 255 characters, up to the closing quote
// or one of the delimiters space, tab, comma, semicolon, line feed, single
// quote, double quote, '<', '>' and '='); any other value is a number (an
// integer, or a float when it holds a '.') read with minimum, maximum and
// fallback. One leading double quote is skipped. Reading stops at the end of
// the text, after the store limit, or at a value that reads nothing.
// *count (when given) receives the number of values stored. Returns the
// text position where reading stopped, or null when the symbol has no value
// storage (or the text is null).
[[nodiscard]] const char* Symbol_ParseValues(SYMBOL* symbol, const char* text, int32_t* count, float minimum, float maximum,
                               float fallback);

// Appends the symbol's first length values to out, separated by "," without
// blanks: custom values by their type's text, floats with "%f" when the
// precision (compared without sign) is above 9 and with "%.<precision>f"
// otherwise, strings as '<text>', integers and none values with "%d".
// Nothing is appended for a symbol without value storage or of length 0.
void Symbol_FormatValues(const SYMBOL* symbol, string* out, int32_t precision);
