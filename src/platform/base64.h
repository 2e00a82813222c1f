// Base64 (RFC 4648, standard alphabet, '=' padding, no line breaks) over
// caller buffers and platform strings. (The CRC-32 is platform/crc32.h.)
//
// Byte data travels inside XML as base64 text (the PNG images of a project in
// the "data" attribute of RESOURCE elements). The size functions let a caller
// allocate exactly once; encoded texts and decoded buffers are terminated by
// a zero byte that the size functions count.
#pragma once

#include <cstddef>
#include <cstdint>

class string;  // platform/strings.h

// (n + 2) / 3 * 4 + 1: the length of the base64 text of n bytes plus its
// terminator.
size_t Base64_EncodedSize(size_t n);

// Writes the base64 text of n bytes and a terminator into output, which holds
// at least Base64_EncodedSize(n) bytes. Returns the bytes written, terminator
// included (= Base64_EncodedSize(n)). A null output writes nothing and
// returns 0; null data is taken as no data.
size_t Base64_Encode(char* output, const void* data, size_t n);

// (k + 3) / 4 * 3 + 1, where k is the number of leading base64 alphabet
// characters of text: room for the decoded data plus a terminator. A null
// text counts as empty (the result is 1).
size_t Base64_DecodedSize(const char* text);

// Decodes the leading run of alphabet characters of text (the first other
// byte: '=', a line break, the terminator or anything else, ends the input;
// nothing after it is read) into output, which holds at least
// Base64_DecodedSize(text) bytes, and writes a zero byte after the data.
// Returns the number of data bytes. A single character left over after the
// complete groups of four yields nothing. Never fails on bad characters.
size_t Base64_Decode(void* output, const char* text);

// Appends the base64 text of n bytes to the string. False, with the string
// unchanged, when there is no data, no memory, or the string cannot hold the
// whole text (a fixed string is never left holding a cut-off text).
[[nodiscard]] bool Base64_EncodeToString(string* text, const void* data, size_t n);

// Decodes base64 text that may be wrapped or padded with white space (space,
// tab, CR, LF, vertical tab, form feed are skipped anywhere). The text must
// consist of alphabet characters, optionally followed by one or two '=' that
// complete the last group of four; unpadded final groups of two or three
// characters are accepted. On success *output receives a new untagged block
// (Mem_AllocUntagged, release it with Mem_FreeUntagged) holding the bytes and
// a terminating zero byte, *size the number of bytes, and the result is true.
// On failure (no alphabet character at all, any other character, misplaced or
// excess '=', a lone final character, no memory) the result is false and
// *output is null, *size 0: nothing needs freeing.
[[nodiscard]] bool Base64_DecodeString(const string* text, uint8_t** output, int32_t* size);
// The same over length bytes of text (no terminator needed).
[[nodiscard]] bool Base64_DecodeString(const char* text, size_t length, uint8_t** output, int32_t* size);

// Whether Base64_DecodeString takes the length bytes of text (white space
// anywhere, alphabet characters, the padding that completes the last
// group), so that its failure on such a text can only mean no memory.
[[nodiscard]] bool Base64_IsText(const char* text, size_t length);
