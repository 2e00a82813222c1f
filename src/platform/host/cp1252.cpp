#include "platform/host/cp1252.h"

namespace {

// Code points of the bytes 0x80..0x9F; the rest equal their byte.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int32_t Utf8Bytes(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

uint32_t Cp1252_ToCodePoint(uint8_t byte) {
  return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : byte;
}

int32_t Cp1252_FromCodePoint(uint32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return int32_t(codePoint);
  for (int32_t i = 0; i < 32; ++i) {
    if (kHigh[i] == codePoint) return 0x80 + i;
  }
  return -1;
}

int64_t Cp1252_Utf8Size(const char* text, int64_t count) {
  int64_t size = 0;
  for (int64_t i = 0; text && i < count; ++i) size += Utf8Bytes(Cp1252_ToCodePoint(uint8_t(text[i])));
  return size;
}

int64_t Cp1252_ToUtf8(const char* text, int64_t count, char* out) {
  int64_t n = 0;
  for (int64_t i = 0; text && i < count; ++i) {
    uint32_t c = Cp1252_ToCodePoint(uint8_t(text[i]));
    if (c < 0x80) {
      out[n++] = char(c);
    } else if (c < 0x800) {
      out[n++] = char(0xC0 | (c >> 6));
      out[n++] = char(0x80 | (c & 0x3F));
    } else {
      out[n++] = char(0xE0 | (c >> 12));
      out[n++] = char(0x80 | ((c >> 6) & 0x3F));
      out[n++] = char(0x80 | (c & 0x3F));
    }
  }
  return n;
}

namespace {

// Reads the UTF-8 sequence at s[*i] (count bytes in all) and moves *i past
// it: true with its code point, false for a malformed or cut-short sequence
// (then *i moves past the bytes that were looked at).
bool DecodeUtf8(const uint8_t* s, int64_t count, int64_t* i, uint32_t* codePoint) {
  uint8_t b = s[*i];
  int32_t extra;
  uint32_t c;
  uint32_t minimum;
  if (b < 0x80) {
    ++*i;
    *codePoint = b;
    return true;
  } else if (b >= 0xC2 && b <= 0xDF) {
    extra = 1, c = b & 0x1F, minimum = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2, c = b & 0x0F, minimum = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3, c = b & 0x07, minimum = 0x10000;
  } else {
    ++*i;  // a stray continuation byte or an invalid lead byte
    return false;
  }
  int32_t k = 1;
  for (; k <= extra && *i + k < count && (s[*i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (s[*i + k] & 0x3F);
  *i += k;
  if (k <= extra) return false;  // cut short: the lead and what followed it
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *codePoint = c;
  return true;
}

}  // namespace

int64_t Cp1252_FromUtf8(const char* text, int64_t count, char* out) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  int64_t n = 0;
  int64_t i = 0;
  while (text && i < count) {
    uint32_t c = 0;
    if (!DecodeUtf8(s, count, &i, &c)) continue;
    int32_t byte = Cp1252_FromCodePoint(c);
    if (byte >= 0) out[n++] = char(byte);
  }
  return n;
}

bool Cp1252_IsUtf8(const char* text, int64_t count) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  int64_t i = 0;
  uint32_t c = 0;
  while (text && i < count) {
    if (!DecodeUtf8(s, count, &i, &c)) return false;
  }
  return true;
}
