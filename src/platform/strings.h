// The platform's string family and its plain NUL-terminated text functions.
//
// `string` defines the representation and every operation; three storage
// variants decide where the characters live:
//   - `mstring`:    over a buffer its owner supplies; never grows.
//   - `cstring<N>`: an N-byte buffer inside the object; never grows.
//   - `dstring`:    a heap buffer (tagged allocator, untagged blocks) that
//                   grows in steps of its quantum.
// Fixed buffers silently cut text at capacity - 1: a cstring<32> holds 31
// characters. That cut is how the system's name limits arise, and callers
// rely on it.
//
// Representation (while data is not null):
//   - capacity is the buffer size in bytes, terminator included, always a
//     multiple of 4;
//   - length <= capacity - 1, data[length] == 0;
//   - every byte from length up to the next multiple of 4 is 0.
// Texts are bytes; UTF-8 and CP1252 pass through unchanged.
//
// Common rules of the member operations:
//   - a null NUL-terminated text counts as the empty string; a null string
//     pointer counts as an empty string;
//   - the result is the new length unless stated otherwise;
//   - a string without storage (data null) is never changed;
//   - a text argument may point into the string's own buffer;
//   - formatting is bounded (1023 characters) and independent of the locale.
//
// Copying a string object is not supported (texts are copied with the
// assignment operations), except cstring<N>, whose copy copies the text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define ORVEX_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))

// Bytes of the buffer the printf family formats into (at most 1023
// characters come out of one call).
constexpr int STRING_FORMAT_SIZE = 1024;

// Buffer sizes that always hold the fixed-length formatting results.
constexpr int STRING_IPV4_SIZE = 16;  // "255.255.255.255"
constexpr int STRING_MAC_SIZE = 18;   // "FF:FF:FF:FF:FF:FF"
constexpr int STRING_INT_SIZE = 12;   // "-2147483648"

// Default quantum (initial capacity and growth step) of a dstring.
constexpr int DSTRING_DEFAULT_QUANTUM = 256;

class string {
 public:
  char* data = nullptr;  // the buffer, or null for a string without storage
  int capacity = 0;      // bytes of the buffer, terminator included
  int length = 0;        // characters of the text

  string() = default;
  string(const string&) = delete;
  string& operator=(const string&) = delete;

  // Virtual operations, in slot order.
  // Fixed variants reset the object to a plain string and free nothing.
  virtual ~string();
  // True only for strings whose buffer may be reallocated (dstring).
  virtual bool canGrow() const;
  // Gives back spare room; does nothing for fixed buffers.
  virtual void compact();
  // Makes room for newLength characters (keep: keep the text). Does nothing
  // for fixed buffers; see dstring for the growth rule.
  virtual void reserve(int newLength, bool keep);

  // The text, never null ("" for a string without storage).
  const char* c_str() const { return data ? data : ""; }

  // Points the string at storage that lives elsewhere. attach: the text has
  // length characters and the buffer holds at least (length + 4) & ~3 bytes
  // (capacity becomes that); nothing is written. attachBuffer: all three
  // given; capacity is rounded down to a multiple of 4, length clamped to
  // capacity - 1, and the buffer is zero-filled after the text to the 4-byte
  // boundary. A null buffer or a capacity below 4 leaves no storage.
  void attach(char* buffer, int length);
  void attachBuffer(char* buffer, int capacity, int length);

  // ---- Assignments (the old content is replaced) --------------------------
  int set(const char* text);
  // At most n characters, stopping at the terminator (n <= 0: empty).
  int setN(const char* text, int n);
  // A null string or one without storage clears this one (and compacts).
  int setString(const string* other);
  int setString(const string& other) { return setString(&other); }
  // At most n characters of another string.
  int setStringN(const string* other, int n);
  // Characters start .. start + count - 1 of other (count < 0: to its end),
  // clipped to it; an invalid range (start < 0, empty, null other) leaves
  // this string empty and compacted.
  int setSubstring(const string* other, int start, int count);
  // Formats (at most 1023 characters) and assigns. A null format gives "".
  int printf(const char* format, ...) ORVEX_PRINTF_FORMAT(2, 3);
  // "%d.%d.%d.%d", most significant byte first.
  int setIPv4(uint32_t address);
  // "%02X:%02X:%02X:%02X:%02X:%02X": the four bytes of high (most significant
  // first), then bits 15..8 and 7..0 of low.
  int setMAC(uint32_t high, uint32_t low);
  // "%f", then trailing zeros and a trailing decimal point removed
  // (1.5 -> "1.5", 2 -> "2", 100 -> "100").
  int setFloat(float value);
  // The source with `removed` characters at position replaced by insertion.
  // When position + removed reaches the source's end nothing of the source
  // follows the insertion; a position at or past the source's end leaves the
  // insertion out. Negative position or removed count as 0.
  int setReplaced(const char* source, const char* insertion, int position, int removed);
  // Assigns the text before its last '.', or all of it when there is none;
  // returns a pointer to that '.' inside text, or null.
  const char* setWithoutExtension(const char* text);

  // ---- Appends -------------------------------------------------------------
  int append(const char* text);
  // Exactly n bytes of text (which must hold them); null or n <= 0: nothing.
  int appendN(const char* text, int n);
  int appendString(const string* other);
  int appendString(const string& other) { return appendString(&other); }
  int appendStringN(const string* other, int n);
  // At most n characters, stopping at the terminator.
  int appendTextN(const char* text, int n);
  // One character, when there is room.
  int appendChar(char c);
  int appendf(const char* format, ...) ORVEX_PRINTF_FORMAT(2, 3);
  int appendIPv4(uint32_t address);
  int appendMAC(uint32_t high, uint32_t low);
  // Trims zeros only inside the appended part.
  int appendFloat(float value);
  // "%f," for each of the first n - 1 values and "%f" for the last; nothing
  // for n <= 0 or a null array.
  int appendFloatList(const float* values, int n);
  // Appends n bytes, writing a backslash before every byte that occurs in
  // specials (null: nothing is escaped). When the result does not fit, fewer
  // source bytes are taken so that an escape is never split from its
  // character.
  int appendEscapedN(const char* text, int n, const char* specials);
  int appendEscaped(const char* text, const char* specials);
  int appendEscapedString(const string* other, const char* specials);

  // ---- Edits ---------------------------------------------------------------
  // Length 0, first word 0, then compact.
  int clear();
  // n < 0 counts as 0; clamped to capacity - 1 (after a reserve with keep).
  // Characters exposed by growing the length are 0.
  int setLength(int n);
  // Removes trailing space characters (only ' '), then compacts.
  int trimRight();
  // A negative position shortens count by its amount and starts at 0; count
  // is clipped to the text; count <= 0 does nothing.
  int erase(int position, int count);
  // Inserts n characters of text (n < 0: all of it; stops at a terminator).
  // A negative position drops that many leading characters of the text and
  // inserts at 0; a position at or beyond the end appends. The result is cut
  // at capacity - 1 (the end of the tail goes first).
  int insert(int position, const char* text, int n = -1);
  // Removes the last character and returns it (0 when empty), then compacts.
  char removeLast();
  // Cuts the text at its extension (the last '.' after the last '/', '\\' or
  // ':'; none: the end) and appends extension, which carries its own dot
  // (".qbml"), when it is given.
  int setExtension(const char* extension);
  // Assigns source with every occurrence of word that begins at an
  // identifier boundary (the preceding character is not a letter, digit or
  // '_') replaced by replacement (null: removed). An empty or null word
  // replaces nothing: the result is the source.
  int replaceWords(const char* source, const char* word, const char* replacement);
  // A trailing decimal number becomes that number + 1 ("x9" -> "x10",
  // "Fader 2" -> "Fader 3"); without one, "2" is appended (after a space when
  // addSpace is set: "Fader" -> "Fader 2"). When the result does not fit a
  // fixed buffer, characters before the number are dropped to make room,
  // so the number is never cut.
  int incrementNumber(bool addSpace);

  // ---- Queries -------------------------------------------------------------
  // -1, 0 or 1 by the first differing byte, compared unsigned.
  int compare(const string* other) const;
  int compare(const string& other) const { return compare(&other); }
  int compareText(const char* text) const;
  // Case-insensitive (ASCII letters folded to lower case): negative, 0 or
  // positive.
  int compareNoCase(const string* other) const;
  int compareNoCaseText(const char* text) const;
  // Index of the first occurrence at or after start (negative start counts
  // as 0); -1 when there is none, start is past the end, or the searched
  // text is empty.
  int find(const char* text, int start = 0) const;
  // Index of c at or after start (negative start counts as 0), -1 if absent.
  int findChar(char c, int start = 0) const;
  // Index of the first character that is in the set; -1 when none or the
  // set is empty.
  int findAnyOf(const char* set) const;
  // Index of the last c at or before start (-1: the end), searching down to
  // index 1; 0 when not found (also when found only at index 0); -1 when
  // the start is negative after resolving -1 (empty string) or below -1.
  int findCharReverse(char c, int start = -1) const;
  // Reads one token of text into this string and returns the text position
  // after it (and after the spaces and tabs that follow it). A token that
  // starts with a double or single quote runs to the matching quote,
  // without the quotes (with escapes set, a backslash inside takes the next
  // character literally); any other token runs up to the first character
  // of delimiters (" \t\n" when null). A fixed string drops what does not
  // fit but still consumes it. Without storage the position comes back
  // unchanged; a null text gives null.
  const char* readToken(const char* text, const char* delimiters = nullptr, bool escapes = false);

 protected:
  // Points the string at a fixed buffer of size bytes with an empty text;
  // a null buffer or a size below 4 leaves no storage.
  void initFixed(char* buffer, int size);
  // Makes the text end at newLength and zero-fills to the 4-byte boundary.
  void terminate(int newLength);

 private:
  int assignBytes(const char* bytes, int n);
  // Makes room for newLength characters with the text kept, when it does
  // not fit yet (appends and inserts never give room back).
  void growFor(int newLength);
  int appendBytes(const char* bytes, int n);
  // The printf family: formats, then replaces the text or appends to it.
  int formatV(const char* format, va_list args, bool replace);
};

// A string over a buffer that its owner supplies and keeps alive.
class mstring : public string {
 public:
  mstring() = default;
  // Capacity = size rounded down to a multiple of 4; the text is emptied.
  // A null buffer or a size below 4 leaves a string without storage.
  mstring(char* buffer, int size);
  // Keeps the buffer's text of the given length (clamped to capacity - 1).
  mstring(char* buffer, int size, int length);
  ~mstring() override;
};

// A string whose N-byte buffer is part of the object; holds at most
// (N rounded down to a multiple of 4) - 1 characters.
template <int N>
class cstring : public mstring {
  static_assert(N >= 4, "a cstring needs at least 4 bytes");

 public:
  cstring() { initFixed(buffer_, N); }
  explicit cstring(const char* text) {
    initFixed(buffer_, N);
    set(text);
  }
  cstring(const cstring& other) : mstring() {
    initFixed(buffer_, N);
    setString(&other);
  }
  cstring& operator=(const cstring& other) {
    setString(&other);
    return *this;
  }

 private:
  alignas(4) char buffer_[N];
};

// A string over a heap buffer that grows in steps of its quantum.
//
// Growth rule (reserve(n, keep)):
//   1. need = n rounded down to a multiple of 4, plus 4; at least quantum.
//   2. No change when need equals the capacity or is below it by at most
//      3 x quantum (it shrinks only when that frees more than three quanta).
//   3. Otherwise take need + quantum bytes; when that fails nothing changes
//      (the operation then cuts like a fixed string). When the text is kept
//      and the string grows (appends, inserts), take at least one and a
//      half times the old capacity, rounded up to a whole number of quanta,
//      so repeated appends reallocate geometrically (linear time in all).
//   4. With keep the text is kept (cut to the new capacity - 1); without,
//      the length becomes 0.
// So an assigned dstring has one quantum of spare room after a
// reallocation, and a growing one about half its length plus two quanta.
class dstring : public string {
 public:
  int quantum = 0;         // initial capacity, minimum capacity, growth step
  void* block = nullptr;   // the heap block behind data

  // quantum = capacity rounded up to a multiple of 4 (4 for 0 or less).
  explicit dstring(int capacity = DSTRING_DEFAULT_QUANTUM);
  ~dstring() override;

  bool canGrow() const override;
  // reserve((length + 3) rounded down to a multiple of 4, keep).
  void compact() override;
  void reserve(int newLength, bool keep) override;

  // A dstring owns its buffer; pointing it elsewhere is not allowed.
  void attach(char*, int) = delete;
  void attachBuffer(char*, int, int) = delete;
};

// A dstring that remembers when it could not grow: the string functions then
// cut the text as a fixed string does, and `cut` tells that the text is not
// whole. Writers that must never hand on a cut text (a project file, an
// upload, a library, the clipboard) build into one and check it.
class watchedstring : public dstring {
 public:
  explicit watchedstring(int capacity = DSTRING_DEFAULT_QUANTUM) : dstring(capacity) {}
  bool cut = false;
  void reserve(int newLength, bool keep) override {
    dstring::reserve(newLength, keep);
    if (!data || capacity - 1 < newLength) cut = true;
  }
};

// ---------------------------------------------------------------------------
// NUL-terminated text functions. A null text counts as the empty string
// unless stated otherwise; functions that return a pointer into their
// argument return null for a null argument.

int String_Length(const char* text);
// Copies source into destination when both are given.
void String_Copy(char* destination, const char* source);
// strncpy of n bytes (padding with zeros, no terminator when the source is
// n or longer) when both are given and n > 0.
void String_CopyN(char* destination, const char* source, int n);
// Appends source to destination's end when destination is given.
void String_Concat(char* destination, const char* source);
// -1, 0 or 1 by unsigned bytes; 0 when either text is null.
int String_Compare(const char* a, const char* b);
// The first n bytes, strncmp-style (-1, 0, 1); 0 when n <= 0 or either text
// is null.
int String_CompareN(const char* a, const char* b, int n);
// 'a'..'z' folded to upper case; the difference of the first differing
// folded characters, or 1 / -1 when one text is longer; 0 when either text
// is null.
int String_CompareNoCase(const char* a, const char* b);
// The same over at most n characters; 0 when n <= 0 or either text is null.
int String_CompareNoCaseN(const char* a, const char* b, int n);
// Natural order for names shown to the user: digit runs compare as whole
// numbers (of any length; with equal values the run with more digits is
// greater), letters without regard to case (at equal letters the upper-case
// one is smaller and decides at once), other characters as signed bytes.
// -1, 0 or 1.
int String_NaturalCompare(const char* a, const char* b);
// Index of c in text, or -1.
int String_IndexOfChar(const char* text, char c);
// Index of the first occurrence of searched at or after start (negative
// start counts as 0), -1 when none or searched is empty.
int String_Find(const char* text, const char* searched, int start);
// string::setReplaced into a buffer of bufferSize bytes (it holds at most
// (bufferSize rounded down to a multiple of 4) - 1 characters); source and
// insertion may lie in the buffer. Returns the characters written.
[[nodiscard]] int String_ReplaceAt(char* buffer, const char* source, const char* insertion, int position,
                     int removed, int bufferSize);
// string::replaceWords into a buffer of bufferSize bytes; returns the
// characters written.
[[nodiscard]] int String_ReplaceWords(char* buffer, const char* source, const char* word,
                        const char* replacement, int bufferSize);
// Pointer to the first '\n', or to the terminator.
const char* String_FindLineEnd(const char* text);
// Pointer just past the first '\n' (and a '\r' that follows it), or to the
// terminator.
const char* String_NextLine(const char* text);
// Pointer past spaces and tabs.
const char* String_SkipSpaces(const char* text);
// Pointer past spaces, tabs and commas.
const char* String_SkipBlanks(const char* text);
// Cuts trailing spaces and tabs in place.
void String_TrimRight(char* text);
// Sum of the (unsigned) byte values.
uint32_t String_Sum(const char* text);
// Characters in the first byteCount bytes (< 0: the whole text): 1-, 2- and
// 3-byte sequences count one each; the lead byte of a longer sequence and a
// stray continuation byte count nothing; a truncated or malformed 2- or
// 3-byte sequence makes the result 0.
int String_Utf8Length(const char* text, int byteCount);
// The code point of character index (counted as String_Utf8Length counts)
// within the first byteCount bytes (< 0: the whole text); 0 when absent or
// malformed.
uint32_t String_Utf8CharAt(const char* text, int index, int byteCount);
// vsnprintf into buffer of bufferSize bytes, independent of the locale,
// always terminated (when bufferSize > 0). Returns the characters written
// (cut to bufferSize - 1); 0 when buffer is null or bufferSize <= 0; a null
// format gives "".
int String_Format(char* buffer, int bufferSize, const char* format, ...) ORVEX_PRINTF_FORMAT(3, 4);
int String_FormatV(char* buffer, int bufferSize, const char* format, va_list args);
// The texts of setIPv4, setMAC and "%d" into buffers of at least
// STRING_IPV4_SIZE, STRING_MAC_SIZE and STRING_INT_SIZE bytes; return the
// buffer (null for a null buffer).
char* String_FormatIPv4(char* buffer, uint32_t address);
char* String_FormatMAC(char* buffer, uint32_t high, uint32_t low);
char* String_FormatInt(char* buffer, int value);
// The shortest plain decimal text (no exponent) that the number readers
// (String_ParseFloat) read back as exactly this float: "0.1", "120.35",
// "3", "0.00000011920929"; of the texts of that length the nearest one
// ("340282346638528859811704183484516925440" for the largest float). An
// infinity is written as the largest float of its sign, NaN as "0". buffer
// holds at least STRING_FLOAT_SIZE bytes. Returns the characters written.
constexpr int STRING_FLOAT_SIZE = 64;
int String_FormatShortestFloat(char* buffer, float value);
// Writes "%d" (buffer of at least STRING_INT_SIZE bytes) and returns a
// pointer to its terminator.
[[nodiscard]] char* String_WriteInt(char* buffer, int value);
// Assigns a readable size: below 1000 "%d %s", else K, M or G with two,
// one or no decimals ("1.50 KB" for 1536 with the suffix "B"). A negative
// count counts as 0.
int String_FormatByteSize(string* out, int64_t byteCount, const char* suffix);

// Pointer just past the last '\\', '/' or ':' of path.
const char* Path_FileNamePart(const char* path);
// Assigns the characters before the last '\\', '/' or ':' ("" when none).
int Path_CopyDirectory(const char* path, string* out);
// The base name (no directory, no extension) into name and the extension
// with its dot ("" when none) into extension, each cut to its buffer size;
// either buffer may be null.
void Path_SplitToBuffers(const char* path, char* name, int nameSize, char* extension,
                         int extensionSize);
// Cuts the path in its buffer of bufferSize bytes at its extension (as
// string::setExtension finds it) and appends extension (null: none), cut
// to the buffer. Returns the new length.
int Path_ChangeExtension(char* path, int bufferSize, const char* extension);

// ---------------------------------------------------------------------------
// Character tests (ASCII only, independent of the locale).

inline bool Char_IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool Char_IsHexDigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool Char_IsAlpha(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline int Char_ToUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
