// Conversion between the system's CP1252 text and the desktop's UTF-8, used
// where text crosses into or out of the operating system (clipboard, menus,
// dialog titles). Both directions are total: nothing fails.
#pragma once

#include <cstdint>

// The Unicode code point of a CP1252 byte. The five bytes CP1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control with the
// same number, as the desktop's own conversion does.
uint32_t Cp1252_ToCodePoint(uint8_t byte);

// The CP1252 byte of a code point, or -1 when it has no CP1252 form.
int32_t Cp1252_FromCodePoint(uint32_t codePoint);

// Bytes of UTF-8 that count CP1252 bytes become (no terminator counted).
int64_t Cp1252_Utf8Size(const char* text, int64_t count);

// Writes the UTF-8 form of count CP1252 bytes to out, which holds
// Cp1252_Utf8Size bytes; answers the bytes written. No terminator.
int64_t Cp1252_ToUtf8(const char* text, int64_t count, char* out);

// Writes the CP1252 form of count bytes of UTF-8 to out, which holds count
// bytes (the result is never longer). Characters without a CP1252 form and
// malformed sequences are dropped. Answers the bytes written; no terminator.
int64_t Cp1252_FromUtf8(const char* text, int64_t count, char* out);

// True when count bytes are well-formed UTF-8 (no stray, overlong, cut
// short or surrogate sequence).
bool Cp1252_IsUtf8(const char* text, int64_t count);
