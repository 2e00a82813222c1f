// Number and list parsing.
//
// Numbers reach the system as text: attribute values, preference texts,
// dialog fields and script source. Every parser here shares one manner:
//   - the text may be wrapped in double quotes, may carry a minus sign (the
//     signed forms) and may be hexadecimal after "0x" (the integer forms);
//   - it takes a minimum, a maximum and a default; it stores the default
//     when there is no text or no digits, clamps every result into the range
//     (below the minimum gives the minimum, else above the maximum gives the
//     maximum) and returns the position after the number, its closing quote
//     and the spaces and tabs that follow, so a caller can go on reading;
//   - when no digit could be read nothing is consumed: the result is the
//     text's own start (a caller detects "nothing read" by comparing), while
//     the output still receives the default (negated after a minus sign);
//   - leading blanks are not skipped (except by the address forms);
//   - integers wrap at 32 bits on overflow, computed in unsigned arithmetic;
//     a float is its decimal text rounded once to the nearest float (so
//     the shortest text that names a float reads back as exactly that
//     float, however often it is written and read); parsing never depends
//     on the locale and never allocates.
//
// The attribute getters of platform/xml_attributes.h apply these parsers to
// the attributes of an XML tag.
#pragma once

#include <cstdint>

#include "platform/strings.h"

// ---------------------------------------------------------------------------
// Single values. Each returns the position after the value, or null for a
// null text (the output then gets the clamped default; the address forms
// store 0).

// An optional '"', an optional '-', then decimal digits or "0x"/"0X" and hex
// digits. Signed comparisons.
const char* String_ParseInt(const char* text, int32_t* out, int32_t minimum, int32_t maximum,
                            int32_t fallback);
// An optional '"', then decimal or "0x" hex digits; no sign. Unsigned
// comparisons.
const char* String_ParseUInt(const char* text, uint32_t* out, uint32_t minimum,
                             uint32_t maximum, uint32_t fallback);
// An optional '"', an optional '-', decimal digits, an optional '.' and
// fraction digits (no exponent, no hex). A point counts when a digit stands
// before or after it ("3." is 3, "-.5" is -0.5).
const char* String_ParseFloat(const char* text, float* out, float minimum, float maximum,
                              float fallback);
// The script tokenizer's number: as the float form, but the result is an
// integer (isFloat 0, in *outInt) when there is no '.', else a float
// (isFloat 1, in *outFloat). *outInt always receives the integer part read.
// No digit at all gives isFloat 1 and the default. An integer outside the
// bounds becomes the bound, truncated toward zero (saturating). A null text
// stores the clamped default into *outFloat and 1 into *isFloat only.
const char* String_ParseNumber(const char* text, int32_t* outInt, float* outFloat,
                               int32_t* isFloat, float minimum, float maximum, float fallback);
// An optional '"', an optional '-', then decimal digits: the integer they
// name clamped to the signed 32-bit range, so that a text beyond it takes
// the nearer end however many digits it has (never wrapping). Then one
// closing '"' and blanks. No digit: 0 and the text's own start.
const char* String_ParseWholeNumber(const char* text, int32_t* out);
// Spaces and tabs, then one optional '"' (which ends the skipping), then up
// to four numbers separated by '.', each read as String_ParseInt (full
// range, default 0) and clamped to 0..255; missing bytes are 0. The first
// number is the most significant byte. Then one closing '"'.
const char* String_ParseIPv4(const char* text, uint32_t* address);
// Spaces and tabs and one optional '"', then six hexadecimal groups (each
// clamped to 255) separated by anything that is not a hex digit. high holds
// bytes 1..4 (first most significant), low byte 5 * 256 + byte 6. Then the
// characters up to the next hex digit or the end are skipped, then one '"'.
// Both outputs are 0 first.
const char* String_ParseMAC(const char* text, uint32_t* high, uint32_t* low);
// Hex digits only (no prefix); the value of the digit run, wrapping at 32
// bits (0 for none).
const char* String_ParseHex(const char* text, uint32_t* out);
// 0..15 for '0'..'9', 'a'..'f', 'A'..'F'; 0 for any other character.
int Char_HexValue(int c);

// ---------------------------------------------------------------------------
// Lists: values separated by one ',' plus spaces and tabs. The count (when
// given) starts at 0 and counts the values read. A null or empty text or
// n <= 0 stores nothing. A value that reads nothing ends the list; the
// default has then been stored into its element (uncounted). Never more
// than n values are read or stored. A null array reads without storing.

void String_ParseIntList(const char* text, int32_t* out, int32_t* count, int32_t n,
                         int32_t minimum, int32_t maximum, int32_t fallback);
void String_ParseUIntList(const char* text, uint32_t* out, int32_t* count, int32_t n,
                          uint32_t minimum, uint32_t maximum, uint32_t fallback);
void String_ParseFloatList(const char* text, float* out, int32_t* count, int32_t n,
                           float minimum, float maximum, float fallback);

// ---------------------------------------------------------------------------
// Convenience forms.

// String_ParseInt over the string's text (a null string gives the clamped
// default); stored into out when given and returned.
int32_t String_GetInt(const string* text, int32_t* out, int32_t minimum, int32_t maximum,
                      int32_t fallback);
float String_GetFloat(const string* text, float* out, float minimum, float maximum,
                      float fallback);
// The parsed and clamped value of a NUL-terminated text.
int32_t String_ToInt(const char* text, int32_t minimum, int32_t maximum, int32_t fallback);

// Copies one token into buffer (at most size - 1 characters, terminated;
// the rest of the token is consumed). A token that starts with a double or
// single quote runs to the matching quote (no escapes) and the position
// moves past that quote; any other token runs up to the first character of
// delimiters (an empty set: to the end; null: " \t\n"). Returns the position
// after the token and the spaces and tabs that follow; null for a null text.
// The buffer is emptied first when it is given with a size above 0.
[[nodiscard]] const char* String_ReadTokenToBuffer(const char* text, char* buffer, int32_t size,
                                     const char* delimiters);
