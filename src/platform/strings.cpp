// The platform's string family and its plain NUL-terminated text functions.

#include "platform/strings.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

#include "platform/memory.h"

namespace {

constexpr int kMaxLength = 0x7FFFFFFB;  // keeps (length + 4) & ~3 inside int

int clampLength(int64_t n) {
  if (n < 0) return 0;
  if (n > kMaxLength) return kMaxLength;
  return int(n);
}

int textLength(const char* text) { return text ? clampLength(int64_t(std::strlen(text))) : 0; }

int textLengthN(const char* text, int n) {
  if (!text || n <= 0) return 0;
  return int(strnlen(text, size_t(n)));
}

bool inRange(const void* p, const void* begin, int64_t bytes) {
  if (!p || !begin || bytes <= 0) return false;
  auto v = reinterpret_cast<uintptr_t>(p);
  auto b = reinterpret_cast<uintptr_t>(begin);
  return v >= b && v - b < uint64_t(bytes);
}

// A text argument that points into the buffer an operation is about to
// overwrite or free is first copied aside.
const char* shield(const string* s, const char* p, int n, std::string& scratch) {
  if (!inRange(p, s->data, s->capacity)) return p;
  scratch.assign(p, size_t(n));
  return scratch.c_str();
}

bool isIdentifierChar(unsigned char c) { return Char_IsAlpha(c) || Char_IsDigit(c) || c == '_'; }

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// Index of the extension's '.' (the last one after the last separator), or
// the length when there is none.
int extensionStart(const char* text, int length) {
  int dot = length;
  for (int i = length - 1; i >= 0; --i) {
    if (isSeparator(text[i])) break;
    if (text[i] == '.') {
      dot = i;
      break;
    }
  }
  return dot;
}

// Index just past the last separator, 0 when there is none.
int fileNameStart(const char* text, int length) {
  for (int i = length - 1; i >= 0; --i) {
    if (isSeparator(text[i])) return i + 1;
  }
  return 0;
}

locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

// "%f", then trailing zeros and a trailing decimal point removed.
int formatFloat(char* buffer, int size, float value) {
  int n = String_Format(buffer, size, "%f", double(value));
  if (std::memchr(buffer, '.', size_t(n))) {
    while (n > 0 && buffer[n - 1] == '0') --n;
    if (n > 0 && buffer[n - 1] == '.') --n;
    buffer[n] = 0;
  }
  return n;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int compareBytes(const char* a, int la, const char* b, int lb) {
  int n = la < lb ? la : lb;
  int c = n > 0 ? std::memcmp(a, b, size_t(n)) : 0;
  if (c != 0) return sign(c);
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

int foldLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int compareBytesNoCase(const char* a, int la, const char* b, int lb) {
  int n = la < lb ? la : lb;
  for (int i = 0; i < n; ++i) {
    int ca = foldLower(static_cast<unsigned char>(a[i]));
    int cb = foldLower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Copies n bytes of source into destination of size bytes, cut to size - 1,
// and terminates it.
void copyCut(char* destination, int size, const char* source, int n) {
  if (!destination || size <= 0) return;
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memmove(destination, source, size_t(n));
  destination[n] = 0;
}

// Text arguments of the buffer functions that lie inside the output buffer
// are copied aside before the buffer is written.
const char* shieldBuffer(const char* p, const char* buffer, int size, std::string& scratch) {
  if (!inRange(p, buffer, size)) return p;
  scratch.assign(p, strnlen(p, size_t(buffer + size - p)));
  return scratch.c_str();
}

}  // namespace

// ===========================================================================
// string: representation and virtual operations

string::~string() {
  data = nullptr;
  capacity = 0;
  length = 0;
}

bool string::canGrow() const { return false; }

void string::compact() {}

void string::reserve(int, bool) {}

void string::terminate(int newLength) {
  length = newLength;
  int end = (newLength + 4) & ~3;
  std::memset(data + newLength, 0, size_t(end - newLength));
}

void string::initFixed(char* buffer, int size) {
  int cap = size & ~3;
  if (!buffer || size < 4) {
    data = nullptr;
    capacity = 0;
    length = 0;
    return;
  }
  data = buffer;
  capacity = cap;
  std::memset(data, 0, 4);
  length = 0;
}

void string::attach(char* buffer, int textLength) {
  if (!buffer) {
    data = nullptr;
    capacity = 0;
    length = 0;
    return;
  }
  int n = clampLength(textLength);
  data = buffer;
  length = n;
  capacity = (n + 4) & ~3;
}

void string::attachBuffer(char* buffer, int bufferCapacity, int textLength) {
  int cap = bufferCapacity & ~3;
  if (!buffer || bufferCapacity < 4) {
    data = nullptr;
    capacity = 0;
    length = 0;
    return;
  }
  data = buffer;
  capacity = cap;
  int n = textLength < 0 ? 0 : textLength;
  if (n > cap - 1) n = cap - 1;
  terminate(n);
}

void string::growFor(int newLength) {
  // Only ever grows: a string that grew geometrically keeps its spare room
  // while it is appended to.
  if (!data || newLength > capacity - 1) reserve(newLength, true);
}

int string::assignBytes(const char* bytes, int n) {
  reserve(n, false);
  if (!data) return length;
  int m = n < capacity - 1 ? n : capacity - 1;
  if (m > 0) std::memmove(data, bytes, size_t(m));
  terminate(m);
  return length;
}

int string::appendBytes(const char* bytes, int n) {
  if (n <= 0 || !bytes) return length;
  growFor(clampLength(int64_t(length) + n));
  if (!data) return length;
  int room = capacity - 1 - length;
  int m = n < room ? n : room;
  if (m > 0) std::memmove(data + length, bytes, size_t(m));
  terminate(length + m);
  return length;
}

// ===========================================================================
// Assignments

int string::set(const char* text) {
  std::string scratch;
  int n = textLength(text);
  return assignBytes(shield(this, text ? text : "", n, scratch), n);
}

int string::setN(const char* text, int n) {
  std::string scratch;
  int m = textLengthN(text, n);
  return assignBytes(shield(this, text ? text : "", m, scratch), m);
}

int string::setString(const string* other) {
  if (other == this) return length;
  if (!other || !other->data) return clear();
  std::string scratch;
  return assignBytes(shield(this, other->data, other->length, scratch), other->length);
}

int string::setStringN(const string* other, int n) {
  if (!other || !other->data || n <= 0) return assignBytes("", 0);
  int m = n < other->length ? n : other->length;
  std::string scratch;
  return assignBytes(shield(this, other->data, m, scratch), m);
}

int string::setSubstring(const string* other, int start, int count) {
  if (!other || !other->data || start < 0 || start >= other->length) return clear();
  int64_t end = count < 0 ? other->length : int64_t(start) + count;
  if (end > other->length) end = other->length;
  if (end <= start) return clear();
  int n = int(end - start);
  std::string scratch;
  return assignBytes(shield(this, other->data + start, n, scratch), n);
}

int string::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = formatV(format, args, true);
  va_end(args);
  return n;
}

// The formatted assignments are their appends to an emptied string.
int string::setIPv4(uint32_t address) {
  clear();
  return appendIPv4(address);
}

int string::setMAC(uint32_t high, uint32_t low) {
  clear();
  return appendMAC(high, low);
}

int string::setFloat(float value) {
  clear();
  return appendFloat(value);
}

int string::setReplaced(const char* source, const char* insertion, int position, int removed) {
  std::string scratchSource, scratchInsertion;
  int sourceLength = textLength(source);
  int insertionLength = textLength(insertion);
  const char* src = shield(this, source ? source : "", sourceLength, scratchSource);
  const char* ins = shield(this, insertion ? insertion : "", insertionLength, scratchInsertion);
  if (position < 0) position = 0;
  if (removed < 0) removed = 0;
  if (position >= sourceLength) return assignBytes(src, sourceLength);

  int64_t tailStart = int64_t(position) + removed;
  int tailLength = tailStart < sourceLength ? int(sourceLength - tailStart) : 0;
  int total = clampLength(int64_t(position) + insertionLength + tailLength);
  reserve(total, false);
  if (!data) return length;
  int room = capacity - 1;
  int out = position < room ? position : room;
  std::memmove(data, src, size_t(out));
  int n = insertionLength < room - out ? insertionLength : room - out;
  if (n > 0) std::memcpy(data + out, ins, size_t(n));
  out += n;
  n = tailLength < room - out ? tailLength : room - out;
  if (n > 0) std::memcpy(data + out, src + tailStart, size_t(n));
  out += n;
  terminate(out);
  return length;
}

const char* string::setWithoutExtension(const char* text) {
  if (!text) {
    assignBytes("", 0);
    return nullptr;
  }
  const char* dot = std::strrchr(text, '.');
  int n = dot ? int(dot - text) : textLength(text);
  std::string scratch;
  assignBytes(shield(this, text, n, scratch), n);
  return dot;
}

// ===========================================================================
// Appends

int string::append(const char* text) {
  if (!text) return length;
  std::string scratch;
  int n = textLength(text);
  return appendBytes(shield(this, text, n, scratch), n);
}

int string::appendN(const char* text, int n) {
  if (!text || n <= 0) return length;
  std::string scratch;
  return appendBytes(shield(this, text, n, scratch), n);
}

int string::appendString(const string* other) {
  if (!other || !other->data) return length;
  std::string scratch;
  return appendBytes(shield(this, other->data, other->length, scratch), other->length);
}

int string::appendStringN(const string* other, int n) {
  if (!other || !other->data || n <= 0) return length;
  int m = n < other->length ? n : other->length;
  std::string scratch;
  return appendBytes(shield(this, other->data, m, scratch), m);
}

int string::appendTextN(const char* text, int n) {
  int m = textLengthN(text, n);
  if (m == 0) return length;
  std::string scratch;
  return appendBytes(shield(this, text, m, scratch), m);
}

int string::appendChar(char c) { return appendBytes(&c, 1); }

int string::appendf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = formatV(format, args, false);
  va_end(args);
  return n;
}

int string::formatV(const char* format, va_list args, bool replace) {
  // Formatted aside first: an argument may point into this string's text,
  // which emptying it would change.
  char buffer[STRING_FORMAT_SIZE];
  int n = String_FormatV(buffer, sizeof buffer, format, args);
  if (replace) clear();
  return appendBytes(buffer, n);
}

int string::appendIPv4(uint32_t address) {
  char buffer[STRING_IPV4_SIZE];
  String_FormatIPv4(buffer, address);
  return appendBytes(buffer, textLength(buffer));
}

int string::appendMAC(uint32_t high, uint32_t low) {
  char buffer[STRING_MAC_SIZE];
  String_FormatMAC(buffer, high, low);
  return appendBytes(buffer, textLength(buffer));
}

int string::appendFloat(float value) {
  char buffer[64];
  int n = formatFloat(buffer, sizeof buffer, value);
  return appendBytes(buffer, n);
}

int string::appendFloatList(const float* values, int n) {
  if (!values || n <= 0) return length;
  char buffer[64];
  for (int i = 0; i < n; ++i) {
    int m = String_Format(buffer, sizeof buffer, i + 1 < n ? "%f," : "%f", double(values[i]));
    appendBytes(buffer, m);
  }
  return length;
}

int string::appendEscapedN(const char* text, int n, const char* specials) {
  if (!text || n <= 0) return length;
  std::string scratchText, scratchSet;
  int setLength = textLength(specials);
  const char* src = shield(this, text, n, scratchText);
  const char* set = setLength ? shield(this, specials, setLength, scratchSet) : "";
  auto isSpecial = [&](char c) { return setLength > 0 && std::memchr(set, c, size_t(setLength)); };

  int count = 0;
  for (int i = 0; i < n; ++i) count += isSpecial(src[i]) ? 1 : 0;
  growFor(clampLength(int64_t(length) + n + count));
  if (!data) return length;

  // Take fewer source bytes when the escaped text would overflow, so that an
  // escape is never separated from its character.
  int room = capacity - 1 - length;
  int take = n;
  if (int64_t(n) + count > room) take = room - count > 0 ? room - count : 0;
  int out = length;
  int end = capacity - 1;
  for (int i = 0; i < take; ++i) {
    if (isSpecial(src[i])) {
      if (out + 2 > end) break;
      data[out++] = '\\';
    } else if (out + 1 > end) {
      break;
    }
    data[out++] = src[i];
  }
  terminate(out);
  return length;
}

int string::appendEscaped(const char* text, const char* specials) {
  return appendEscapedN(text, textLength(text), specials);
}

int string::appendEscapedString(const string* other, const char* specials) {
  if (!other || !other->data) return length;
  return appendEscapedN(other->data, other->length, specials);
}

// ===========================================================================
// Edits

int string::clear() {
  if (data) {
    length = 0;
    std::memset(data, 0, 4);
  }
  compact();
  return length;
}

int string::setLength(int n) {
  if (n < 0) n = 0;
  reserve(n, true);
  if (!data) return length;
  if (n > capacity - 1) n = capacity - 1;
  // Whatever the buffer held beyond the text is never exposed.
  if (n > length) std::memset(data + length, 0, size_t(n - length));
  terminate(n);
  return length;
}

int string::trimRight() {
  if (!data) return length;
  int n = length;
  while (n > 0 && data[n - 1] == ' ') --n;
  terminate(n);
  compact();
  return length;
}

int string::erase(int position, int count) {
  if (!data) return length;
  int64_t pos = position;
  int64_t n = count;
  if (pos < 0) {
    n += pos;
    pos = 0;
  }
  if (pos >= length) return length;
  if (n > length - pos) n = length - pos;
  if (n <= 0) return length;
  if (pos + n == length) {
    terminate(int(pos));
    return length;
  }
  std::memmove(data + pos, data + pos + n, size_t(length - pos - n));
  terminate(int(length - n));
  compact();
  return length;
}

int string::insert(int position, const char* text, int n) {
  if (!text) return length;
  int textLen = n < 0 ? textLength(text) : textLengthN(text, n);
  if (position < 0) {
    int64_t drop = -int64_t(position);
    if (drop >= textLen) return length;
    text += drop;
    textLen -= int(drop);
    position = 0;
  }
  if (textLen == 0) return length;
  // The text may lie in this string's own buffer, which the reserve below
  // (or the append) may free.
  std::string scratch;
  const char* src = shield(this, text, textLen, scratch);
  if (position >= length) return appendBytes(src, textLen);

  growFor(clampLength(int64_t(length) + textLen));
  if (!data) return length;
  int newLength = clampLength(int64_t(length) + textLen);
  if (newLength > capacity - 1) newLength = capacity - 1;
  int inserted = textLen < newLength - position ? textLen : newLength - position;
  int tail = newLength - position - inserted;  // the end of the tail is cut first
  std::memmove(data + position + inserted, data + position, size_t(tail));
  std::memcpy(data + position, src, size_t(inserted));
  terminate(newLength);
  return length;
}

char string::removeLast() {
  if (!data || length == 0) return 0;
  char c = data[length - 1];
  terminate(length - 1);
  compact();
  return c;
}

int string::setExtension(const char* extension) {
  if (!data) {
    // Only a growable string without a buffer yet can take the extension.
    return extension ? append(extension) : length;
  }
  std::string scratch;
  int extLength = textLength(extension);
  const char* ext = extension ? shield(this, extension, extLength, scratch) : nullptr;
  terminate(extensionStart(data, length));
  if (ext) appendBytes(ext, extLength);
  return length;
}

int string::replaceWords(const char* source, const char* word, const char* replacement) {
  std::string scratchSource, scratchWord, scratchReplacement;
  int sourceLength = textLength(source);
  int wordLength = textLength(word);
  int replacementLength = textLength(replacement);
  const char* src = shield(this, source ? source : "", sourceLength, scratchSource);
  // An empty word has no occurrences: nothing is replaced.
  if (wordLength == 0) return assignBytes(src, sourceLength);
  const char* w = shield(this, word, wordLength, scratchWord);
  const char* r = shield(this, replacement ? replacement : "", replacementLength, scratchReplacement);

  auto matchAt = [&](int i) {
    return i + wordLength <= sourceLength && std::memcmp(src + i, w, size_t(wordLength)) == 0 &&
           (i == 0 || !isIdentifierChar(static_cast<unsigned char>(src[i - 1])));
  };

  // Exact length of the result, so the buffer is reserved once.
  int64_t total = sourceLength;
  for (int i = 0; i < sourceLength;) {
    if (matchAt(i)) {
      total += replacementLength - wordLength;
      i += wordLength;
    } else {
      ++i;
    }
  }
  reserve(clampLength(total), false);
  if (!data) return length;

  int room = capacity - 1;
  int out = 0;
  for (int i = 0; i < sourceLength && out < room;) {
    if (matchAt(i)) {
      int n = replacementLength < room - out ? replacementLength : room - out;
      if (n > 0) std::memcpy(data + out, r, size_t(n));
      out += n;
      i += wordLength;
    } else {
      data[out++] = src[i++];
    }
  }
  terminate(out);
  return length;
}

int string::incrementNumber(bool addSpace) {
  if (!data && !canGrow()) return length;
  int len = data ? length : 0;
  int digitsStart = len;
  while (digitsStart > 0 && Char_IsDigit(data[digitsStart - 1])) --digitsStart;

  // The new trailing part: the number + 1, computed on its digits so that
  // any length of number works.
  std::string suffix;
  if (digitsStart < len) {
    int first = digitsStart;
    while (first < len - 1 && data[first] == '0') ++first;  // value, not spelling
    suffix.assign(data + first, size_t(len - first));
    int i = int(suffix.size()) - 1;
    while (i >= 0 && suffix[size_t(i)] == '9') suffix[size_t(i--)] = '0';
    if (i >= 0)
      ++suffix[size_t(i)];
    else
      suffix.insert(suffix.begin(), '1');
  } else {
    suffix = addSpace ? " 2" : "2";
  }

  int prefix = digitsStart;
  int suffixLength = int(suffix.size());
  reserve(clampLength(int64_t(prefix) + suffixLength), true);
  if (!data) return length;
  int room = capacity - 1;
  // In a full fixed buffer the name gives way to the number, never the
  // other way round: a cut number could repeat an earlier name.
  if (prefix + suffixLength > room) prefix = room - suffixLength > 0 ? room - suffixLength : 0;
  if (suffixLength > room) suffixLength = room;
  std::memcpy(data + prefix, suffix.data(), size_t(suffixLength));
  terminate(prefix + suffixLength);
  return length;
}

// ===========================================================================
// Queries

int string::compare(const string* other) const {
  const char* b = other && other->data ? other->data : "";
  int lb = other && other->data ? other->length : 0;
  return compareBytes(c_str(), data ? length : 0, b, lb);
}

int string::compareText(const char* text) const {
  return compareBytes(c_str(), data ? length : 0, text ? text : "", textLength(text));
}

int string::compareNoCase(const string* other) const {
  const char* b = other && other->data ? other->data : "";
  int lb = other && other->data ? other->length : 0;
  return compareBytesNoCase(c_str(), data ? length : 0, b, lb);
}

int string::compareNoCaseText(const char* text) const {
  return compareBytesNoCase(c_str(), data ? length : 0, text ? text : "", textLength(text));
}

int string::find(const char* text, int start) const {
  int n = textLength(text);
  if (!data || n == 0) return -1;
  if (start < 0) start = 0;
  if (start >= length) return -1;
  const void* hit = memmem(data + start, size_t(length - start), text, size_t(n));
  return hit ? int(static_cast<const char*>(hit) - data) : -1;
}

int string::findChar(char c, int start) const {
  if (!data) return -1;
  if (start < 0) start = 0;
  if (start >= length) return -1;
  const void* hit = std::memchr(data + start, c, size_t(length - start));
  return hit ? int(static_cast<const char*>(hit) - data) : -1;
}

int string::findAnyOf(const char* set) const {
  int n = textLength(set);
  if (!data || n == 0) return -1;
  for (int i = 0; i < length; ++i) {
    if (std::memchr(set, data[i], size_t(n))) return i;
  }
  return -1;
}

int string::findCharReverse(char c, int start) const {
  int len = data ? length : 0;
  if (start == -1 || start >= len) start = len - 1;
  if (start < 0) return -1;
  for (int i = start; i >= 1; --i) {
    if (data[i] == c) return i;
  }
  return 0;
}

const char* string::readToken(const char* text, const char* delimiters, bool escapes) {
  if (!data && !canGrow()) return text;
  // The text may be this string's own buffer, which is emptied first.
  std::string scratch;
  const char* start = text ? shieldBuffer(text, data, capacity, scratch) : nullptr;
  if (data) terminate(0);
  if (!start) {
    compact();
    return nullptr;
  }

  auto put = [this](char c) {
    if (!data || length >= capacity - 1) {
      if (!canGrow()) return;  // a fixed string drops the rest
      growFor(length + 1);
      if (!data || length >= capacity - 1) return;
    }
    data[length++] = c;
  };

  const char* p = start;
  if (*p == '"' || *p == '\'') {
    char quote = *p++;
    while (*p && *p != quote) {
      if (escapes && *p == '\\') {
        ++p;
        if (!*p) break;
      }
      put(*p++);
    }
    if (*p == quote) ++p;
  } else {
    const char* set = delimiters ? delimiters : " \t\n";
    while (*p && !std::strchr(set, *p)) put(*p++);
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (data) terminate(length);
  compact();
  return text + (p - start);
}

// ===========================================================================
// mstring and dstring

mstring::mstring(char* buffer, int size) { initFixed(buffer, size); }

mstring::mstring(char* buffer, int size, int textLength) { attachBuffer(buffer, size, textLength); }

mstring::~mstring() = default;

dstring::dstring(int initialCapacity) {
  int64_t q = initialCapacity <= 0 ? 4 : (int64_t(initialCapacity) + 3) & ~int64_t(3);
  if (q > (1 << 30)) q = 1 << 30;
  quantum = int(q);
  block = Mem_AllocUntagged(quantum);
  if (block) {
    data = static_cast<char*>(block);
    capacity = quantum;
    std::memset(data, 0, 4);
  }
  length = 0;
}

dstring::~dstring() {
  Mem_FreeUntagged(block);
  block = nullptr;
  data = nullptr;
  capacity = 0;
  length = 0;
}

bool dstring::canGrow() const { return true; }

void dstring::compact() { reserve((length + 3) & ~3, true); }

void dstring::reserve(int newLength, bool keep) {
  if (newLength < 0) newLength = 0;
  int64_t need = (int64_t(newLength) & ~int64_t(3)) + 4;
  if (need < quantum) need = quantum;
  if (data) {
    if (need == capacity) return;
    if (need < capacity && capacity - need <= 3 * int64_t(quantum)) return;
  }
  int64_t total = need + quantum;
  if (keep && data && need > capacity) {
    // Growing a kept text (appends, inserts): at least half the capacity
    // more, in whole quanta, so n appends cost O(n) copying in all.
    int64_t geometric = int64_t(capacity) + capacity / 2;
    if (geometric > total) total = geometric;
    total = (total + quantum - 1) / quantum * quantum;
  }
  // Leave room for the allocator's header inside a signed 32-bit size.
  if (total > 0x7FFFFF00) total = need + quantum;
  if (total > 0x7FFFFF00) return;
  void* fresh = Mem_AllocUntagged(int32_t(total));
  if (!fresh) return;  // the operation cuts like a fixed string

  char* text = static_cast<char*>(fresh);
  int kept = 0;
  if (keep && data) {
    kept = length < total - 1 ? length : int(total - 1);
    std::memcpy(text, data, size_t(kept));
  }
  void* old = block;
  block = fresh;
  data = text;
  capacity = int(total);
  terminate(kept);
  Mem_FreeUntagged(old);
}

// ===========================================================================
// NUL-terminated text functions

int String_Length(const char* text) { return textLength(text); }

void String_Copy(char* destination, const char* source) {
  if (!destination || !source) return;
  std::memmove(destination, source, std::strlen(source) + 1);
}

void String_CopyN(char* destination, const char* source, int n) {
  if (!destination || !source || n <= 0) return;
  size_t m = strnlen(source, size_t(n));
  std::memmove(destination, source, m);
  std::memset(destination + m, 0, size_t(n) - m);
}

void String_Concat(char* destination, const char* source) {
  if (!destination || !source) return;
  size_t n = std::strlen(source);
  std::memmove(destination + std::strlen(destination), source, n + 1);
}

int String_Compare(const char* a, const char* b) {
  if (!a || !b) return 0;
  return sign(std::strcmp(a, b));
}

int String_CompareN(const char* a, const char* b, int n) {
  if (!a || !b || n <= 0) return 0;
  return sign(std::strncmp(a, b, size_t(n)));
}

int String_CompareNoCaseN(const char* a, const char* b, int n) {
  if (!a || !b || n <= 0) return 0;
  const auto* pa = reinterpret_cast<const unsigned char*>(a);
  const auto* pb = reinterpret_cast<const unsigned char*>(b);
  for (int i = 0; i < n; ++i) {
    if (!pa[i] || !pb[i]) {
      if (!pa[i] && !pb[i]) return 0;
      return pa[i] ? 1 : -1;
    }
    int ca = Char_ToUpper(pa[i]);
    int cb = Char_ToUpper(pb[i]);
    if (ca != cb) return ca - cb;
  }
  return 0;
}

int String_CompareNoCase(const char* a, const char* b) { return String_CompareNoCaseN(a, b, 0x7FFFFFFF); }

int String_NaturalCompare(const char* a, const char* b) {
  const char* pa = a ? a : "";
  const char* pb = b ? b : "";
  for (;;) {
    if (!*pa) return *pb ? -1 : 0;
    if (!*pb) return 1;
    if (Char_IsDigit(*pa) && Char_IsDigit(*pb)) {
      // Digit runs compare by value (of any length, without overflow); at
      // equal values the run with more digits is greater ("007" > "7").
      const char* ra = pa;
      const char* rb = pb;
      while (*ra == '0') ++ra;
      while (*rb == '0') ++rb;
      const char* ea = ra;
      const char* eb = rb;
      while (Char_IsDigit(*ea)) ++ea;
      while (Char_IsDigit(*eb)) ++eb;
      if (ea - ra != eb - rb) return ea - ra < eb - rb ? -1 : 1;
      int c = std::memcmp(ra, rb, size_t(ea - ra));
      if (c != 0) return sign(c);
      if (ea - pa != eb - pb) return ea - pa > eb - pb ? 1 : -1;
      pa = ea;
      pb = eb;
      continue;
    }
    auto ca = static_cast<signed char>(*pa);
    auto cb = static_cast<signed char>(*pb);
    auto fa = static_cast<signed char>(Char_ToUpper(static_cast<unsigned char>(ca)));
    auto fb = static_cast<signed char>(Char_ToUpper(static_cast<unsigned char>(cb)));
    if (fa == fb) {
      if (ca != cb) return (ca >= 'A' && ca <= 'Z') ? -1 : 1;  // upper case first
      ++pa;
      ++pb;
      continue;
    }
    return fa < fb ? -1 : 1;
  }
}

int String_IndexOfChar(const char* text, char c) {
  if (!text) return -1;
  const void* hit = std::memchr(text, c, std::strlen(text));
  return hit ? int(static_cast<const char*>(hit) - text) : -1;
}

int String_Find(const char* text, const char* searched, int start) {
  int n = textLength(searched);
  int len = textLength(text);
  if (n == 0) return -1;
  if (start < 0) start = 0;
  if (start >= len) return -1;
  const void* hit = memmem(text + start, size_t(len - start), searched, size_t(n));
  return hit ? int(static_cast<const char*>(hit) - text) : -1;
}

int String_ReplaceAt(char* buffer, const char* source, const char* insertion, int position,
                     int removed, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  std::string scratchSource, scratchInsertion;
  const char* src = shieldBuffer(source, buffer, bufferSize, scratchSource);
  const char* ins = shieldBuffer(insertion, buffer, bufferSize, scratchInsertion);
  mstring out(buffer, bufferSize);
  if (!out.data) {
    buffer[0] = 0;
    return 0;
  }
  return out.setReplaced(src, ins, position, removed);
}

int String_ReplaceWords(char* buffer, const char* source, const char* word, const char* replacement,
                        int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  std::string scratchSource, scratchWord, scratchReplacement;
  const char* src = shieldBuffer(source, buffer, bufferSize, scratchSource);
  const char* w = shieldBuffer(word, buffer, bufferSize, scratchWord);
  const char* r = shieldBuffer(replacement, buffer, bufferSize, scratchReplacement);
  mstring out(buffer, bufferSize);
  if (!out.data) {
    buffer[0] = 0;
    return 0;
  }
  return out.replaceWords(src, w, r);
}

const char* String_FindLineEnd(const char* text) {
  if (!text) return nullptr;
  const char* p = std::strchr(text, '\n');
  return p ? p : text + std::strlen(text);
}

const char* String_NextLine(const char* text) {
  const char* p = String_FindLineEnd(text);
  if (p && *p == '\n') {
    ++p;
    if (*p == '\r') ++p;
  }
  return p;
}

const char* String_SkipSpaces(const char* text) {
  if (!text) return nullptr;
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

const char* String_SkipBlanks(const char* text) {
  if (!text) return nullptr;
  while (*text == ' ' || *text == '\t' || *text == ',') ++text;
  return text;
}

void String_TrimRight(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  text[n] = 0;
}

uint32_t String_Sum(const char* text) {
  uint32_t sum = 0;
  if (!text) return 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) sum += *p;
  return sum;
}

namespace {

// Walks UTF-8 characters the way the counting functions define them. Calls
// visit(index, code point) for every counted character until it returns
// true. Returns the number of characters, or -1 for a truncated or malformed
// 2- or 3-byte sequence.
template <typename Visit>
int walkUtf8(const char* text, int byteCount, Visit visit) {
  if (!text) return 0;
  size_t n = byteCount < 0 ? std::strlen(text) : strnlen(text, size_t(byteCount));
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int count = 0;
  size_t i = 0;
  while (i < n) {
    unsigned c = s[i];
    uint32_t code;
    if (c < 0x80) {
      code = c;
      i += 1;
    } else if (c < 0xC0 || c >= 0xF0) {
      i += 1;  // stray continuation byte, or the lead of a longer sequence
      continue;
    } else if (c < 0xE0) {
      if (i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) return -1;
      code = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      i += 2;
    } else {
      if (i + 2 >= n || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80) return -1;
      code = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      i += 3;
    }
    if (visit(count, code)) return count + 1;
    ++count;
  }
  return count;
}

}  // namespace

int String_Utf8Length(const char* text, int byteCount) {
  int n = walkUtf8(text, byteCount, [](int, uint32_t) { return false; });
  return n < 0 ? 0 : n;
}

uint32_t String_Utf8CharAt(const char* text, int index, int byteCount) {
  if (index < 0) return 0;
  uint32_t found = 0;
  walkUtf8(text, byteCount, [&](int i, uint32_t code) {
    if (i != index) return false;
    found = code;
    return true;
  });
  return found;
}

int String_FormatV(char* buffer, int bufferSize, const char* format, va_list args) {
  if (!buffer || bufferSize <= 0) return 0;
  if (!format) {
    buffer[0] = 0;
    return 0;
  }
  // Formatting follows the "C" rules whatever the process locale is.
  locale_t c = cLocale();
  locale_t previous = c ? uselocale(c) : locale_t(0);
  int n = std::vsnprintf(buffer, size_t(bufferSize), format, args);
  if (c) uselocale(previous);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  return n < bufferSize ? n : bufferSize - 1;
}

int String_Format(char* buffer, int bufferSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = String_FormatV(buffer, bufferSize, format, args);
  va_end(args);
  return n;
}

char* String_FormatIPv4(char* buffer, uint32_t address) {
  if (!buffer) return nullptr;
  String_Format(buffer, STRING_IPV4_SIZE, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                (address >> 8) & 0xFF, address & 0xFF);
  return buffer;
}

char* String_FormatMAC(char* buffer, uint32_t high, uint32_t low) {
  if (!buffer) return nullptr;
  String_Format(buffer, STRING_MAC_SIZE, "%02X:%02X:%02X:%02X:%02X:%02X", (high >> 24) & 0xFF,
                (high >> 16) & 0xFF, (high >> 8) & 0xFF, high & 0xFF, (low >> 8) & 0xFF, low & 0xFF);
  return buffer;
}

char* String_FormatInt(char* buffer, int value) {
  if (!buffer) return nullptr;
  String_Format(buffer, STRING_INT_SIZE, "%d", value);
  return buffer;
}

int String_FormatShortestFloat(char* buffer, float value) {
  if (!buffer) return 0;
  if (std::isnan(value)) value = 0.0f;
  if (std::isinf(value)) value = std::copysign(FLT_MAX, value);
  // The largest float takes 39 digits and a sign, the smallest positive
  // one 2 + 45 characters: well inside the buffer.
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + STRING_FLOAT_SIZE - 1, value, std::chars_format::fixed);
  const int n = r.ec == std::errc() ? int(r.ptr - buffer) : 0;
  buffer[n] = 0;
  return n;
}

char* String_WriteInt(char* buffer, int value) {
  if (!buffer) return nullptr;
  return buffer + String_Format(buffer, STRING_INT_SIZE, "%d", value);
}

int String_FormatByteSize(string* out, int64_t byteCount, const char* suffix) {
  if (!out) return 0;
  const char* unit = suffix ? suffix : "";
  int64_t count = byteCount < 0 ? 0 : byteCount;
  if (count < 1000) return out->printf("%d %s", int(count), unit);
  struct Range {
    int64_t upTo;
    float divisor;
    const char* format;
  };
  static const Range kRanges[] = {
      {10239, 1024.0f, "%1.2f K%s"},          {102399, 1024.0f, "%2.1f K%s"},
      {1023999, 1024.0f, "%3.0f K%s"},        {10485759, 1048576.0f, "%1.2f M%s"},
      {104857599, 1048576.0f, "%2.1f M%s"},   {1048575999, 1048576.0f, "%3.0f M%s"},
      {INT64_MAX, 1073741824.0f, "%1.2f G%s"},
  };
  for (const Range& range : kRanges) {
    if (count <= range.upTo) {
      float value = float(count) / range.divisor;
      return out->printf(range.format, double(value), unit);
    }
  }
  return out->length;
}

// ===========================================================================
// Paths

const char* Path_FileNamePart(const char* path) {
  if (!path) return nullptr;
  return path + fileNameStart(path, textLength(path));
}

int Path_CopyDirectory(const char* path, string* out) {
  if (!out) return 0;
  const char* p = path ? path : "";
  int start = fileNameStart(p, textLength(p));
  return out->setN(p, start > 0 ? start - 1 : 0);
}

void Path_SplitToBuffers(const char* path, char* name, int nameSize, char* extension,
                         int extensionSize) {
  // The path may share a buffer with an output; split a copy.
  std::string p(path ? path : "");
  int len = int(p.size());
  int start = fileNameStart(p.c_str(), len);
  int dot = start + extensionStart(p.c_str() + start, len - start);
  copyCut(name, nameSize, p.c_str() + start, dot - start);
  copyCut(extension, extensionSize, p.c_str() + dot, len - dot);
}

int Path_ChangeExtension(char* path, int bufferSize, const char* extension) {
  if (!path || bufferSize <= 0) return 0;
  int len = int(strnlen(path, size_t(bufferSize - 1)));
  std::string scratch;
  const char* ext = extension ? shieldBuffer(extension, path, bufferSize, scratch) : "";
  int cut = extensionStart(path, len);
  int n = textLength(ext);
  if (n > bufferSize - 1 - cut) n = bufferSize - 1 - cut;
  if (n > 0) std::memmove(path + cut, ext, size_t(n));
  path[cut + n] = 0;
  return cut + n;
}
