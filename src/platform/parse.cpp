// Number, list and attribute parsing.
#include "platform/parse.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/saturate.h"

namespace {

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// The closing quote and the blanks after a value that was read.
const char* FinishValue(const char* p) {
  if (*p == '"') ++p;
  return SkipBlanks(p);
}

template <class T>
T Clamp(T value, T minimum, T maximum) {
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return value;
}

// Accumulates the digits of an integer at p into *value (wrapping at 32
// bits): "0x"/"0X" and hex digits, or decimal digits. Returns the position
// after them; *digits tells whether any digit was read.
const char* AccumulateInteger(const char* p, uint32_t* value, bool* digits) {
  uint32_t v = 0;
  bool any = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    while (Char_IsHexDigit(*p)) {
      v = v * 16u + uint32_t(Char_HexValue(*p++));
      any = true;
    }
  } else {
    while (Char_IsDigit(*p)) {
      v = v * 10u + uint32_t(*p++ - '0');
      any = true;
    }
  }
  *value = v;
  *digits = any;
  return p;
}

// The decimal text first[0..n) (digits with at most one point, no sign, at
// least one digit) as the float nearest to its exact value: one rounding,
// whatever the number of digits, so that the shortest text written for a
// float reads back as that float. The "C" rules, never the locale.
float DecimalToFloat(const char* first, const char* last) {
  float value = 0.0f;
  const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large for a float, or too small: any nonzero digit before the
    // point makes it too large.
    for (const char* p = first; p < last && *p != '.'; ++p) {
      if (*p != '0') return HUGE_VALF;
    }
    return 0.0f;
  }
  return r.ec == std::errc() ? value : 0.0f;
}

// The float rules: decimal digits, then an optional point and fraction
// digits (the point counts when a digit stands before or after it). The
// value is the exact decimal rounded once to the nearest float.
const char* AccumulateFloat(const char* p, float* value, bool* digits, bool* point) {
  const char* start = p;
  bool any = false;
  *point = false;
  while (Char_IsDigit(*p)) {
    ++p;
    any = true;
  }
  if (*p == '.' && (any || Char_IsDigit(p[1]))) {
    *point = true;
    ++p;
    while (Char_IsDigit(*p)) {
      ++p;
      any = true;
    }
  }
  *value = any ? DecimalToFloat(start, p) : 0.0f;
  *digits = any;
  return p;
}

template <class T, class Parse>
void ParseList(const char* text, T* out, int32_t* count, int32_t n, Parse parse) {
  if (count) *count = 0;
  if (!text || !*text || n <= 0) return;
  const char* p = text;
  for (int32_t i = 0; i < n;) {
    T value;
    const char* after = parse(p, &value);
    if (out) out[i] = value;
    if (after == p) return;  // nothing read: the default stays uncounted
    ++i;
    if (count) *count = i;
    p = after;
    if (*p == ',') ++p;
    p = SkipBlanks(p);
    if (!*p) return;
  }
}

}  // namespace

// ===========================================================================
// Single values

int Char_HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

const char* String_ParseInt(const char* text, int32_t* out, int32_t minimum, int32_t maximum,
                            int32_t fallback) {
  int32_t value;
  if (!text) {
    value = Clamp(fallback, minimum, maximum);
    if (out) *out = value;
    return nullptr;
  }
  const char* p = text;
  if (*p == '"') ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  uint32_t magnitude;
  bool digits;
  p = AccumulateInteger(p, &magnitude, &digits);
  if (!digits) magnitude = uint32_t(fallback);
  if (negative) magnitude = 0u - magnitude;  // wraps like the 32-bit arithmetic it models
  value = Clamp(int32_t(magnitude), minimum, maximum);
  if (out) *out = value;
  return digits ? FinishValue(p) : text;
}

const char* String_ParseUInt(const char* text, uint32_t* out, uint32_t minimum,
                             uint32_t maximum, uint32_t fallback) {
  if (!text) {
    if (out) *out = Clamp(fallback, minimum, maximum);
    return nullptr;
  }
  const char* p = text;
  if (*p == '"') ++p;
  uint32_t value;
  bool digits;
  p = AccumulateInteger(p, &value, &digits);
  if (!digits) value = fallback;
  if (out) *out = Clamp(value, minimum, maximum);
  return digits ? FinishValue(p) : text;
}

const char* String_ParseFloat(const char* text, float* out, float minimum, float maximum,
                              float fallback) {
  if (!text) {
    if (out) *out = Clamp(fallback, minimum, maximum);
    return nullptr;
  }
  const char* p = text;
  if (*p == '"') ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  float value;
  bool digits, point;
  p = AccumulateFloat(p, &value, &digits, &point);
  if (!digits) value = fallback;
  if (negative) value = -value;
  if (out) *out = Clamp(value, minimum, maximum);
  return digits ? FinishValue(p) : text;
}

const char* String_ParseNumber(const char* text, int32_t* outInt, float* outFloat,
                               int32_t* isFloat, float minimum, float maximum, float fallback) {
  if (!text) {
    if (outFloat) *outFloat = Clamp(fallback, minimum, maximum);
    if (isFloat) *isFloat = 1;
    return nullptr;
  }
  const char* p = text;
  if (*p == '"') ++p;
  const bool negative = *p == '-';
  if (negative) ++p;

  // The integer output wraps at 32 bits; the float is the decimal text
  // rounded once, so a long integer part before a point stays near its
  // value instead of wrapping.
  uint32_t integer = 0;
  const char* start = p;
  while (Char_IsDigit(*p)) {
    integer = integer * 10u + uint32_t(*p - '0');
    ++p;
  }
  bool digits = p != start;
  bool point = false;
  float value = 0.0f;
  if (*p == '.' && (digits || Char_IsDigit(p[1]))) {
    point = true;
    p = AccumulateFloat(start, &value, &digits, &point);
  }

  int32_t flag = point ? 1 : 0;
  int32_t whole = int32_t(integer);
  if (!digits) {
    flag = 1;
    value = fallback;
  }
  if (negative) {
    if (flag) {
      value = -value;
    } else {
      whole = int32_t(0u - integer);
    }
  }
  if (flag) {
    value = Clamp(value, minimum, maximum);
  } else if (double(whole) < double(minimum)) {
    whole = Math_FloatToInt(minimum);
  } else if (double(whole) > double(maximum)) {
    whole = Math_FloatToInt(maximum);
  }
  if (outInt) *outInt = whole;
  if (outFloat && flag) *outFloat = value;
  if (isFloat) *isFloat = flag;
  return digits ? FinishValue(p) : text;
}

const char* String_ParseWholeNumber(const char* text, int32_t* out) {
  if (!text) {
    if (out) *out = 0;
    return nullptr;
  }
  const char* p = text;
  if (*p == '"') ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* start = p;
  // Past 2^32 the value no longer grows: it is beyond both ends already.
  int64_t magnitude = 0;
  while (Char_IsDigit(*p)) {
    if (magnitude <= (int64_t(1) << 32)) magnitude = magnitude * 10 + (*p - '0');
    ++p;
  }
  if (p == start) {
    if (out) *out = 0;
    return text;
  }
  if (out) *out = Math_SaturateInt(negative ? -magnitude : magnitude);
  return FinishValue(p);
}

const char* String_ParseHex(const char* text, uint32_t* out) {
  if (!text) {
    if (out) *out = 0;
    return nullptr;
  }
  uint32_t value = 0;
  const char* p = text;
  while (Char_IsHexDigit(*p)) value = value * 16u + uint32_t(Char_HexValue(*p++));
  if (out) *out = value;
  return p;
}

const char* String_ParseIPv4(const char* text, uint32_t* address) {
  if (!text) {
    if (address) *address = 0;
    return nullptr;
  }
  const char* p = text;
  for (;;) {
    if (*p == ' ' || *p == '\t') {
      ++p;
      continue;
    }
    if (*p == '"') ++p;
    break;
  }
  uint32_t result = 0;
  for (int byte = 0; byte < 4; ++byte) {
    if (byte > 0) {
      if (*p != '.') break;
      ++p;
    }
    int32_t number;
    p = String_ParseInt(p, &number, INT32_MIN, INT32_MAX, 0);
    result |= uint32_t(Clamp(number, 0, 255)) << (8 * (3 - byte));
  }
  if (*p == '"') ++p;
  if (address) *address = result;
  return p;
}

const char* String_ParseMAC(const char* text, uint32_t* high, uint32_t* low) {
  if (high) *high = 0;
  if (low) *low = 0;
  if (!text) return nullptr;
  const char* p = SkipBlanks(text);
  if (*p == '"') ++p;
  uint32_t bytes[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      while (*p && !Char_IsHexDigit(*p)) ++p;
    }
    uint32_t group;
    p = String_ParseHex(p, &group);
    bytes[i] = group > 255 ? 255 : group;
  }
  while (*p && !Char_IsHexDigit(*p)) ++p;
  if (*p == '"') ++p;
  if (high) *high = (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  if (low) *low = (bytes[4] << 8) | bytes[5];
  return p;
}

// ===========================================================================
// Lists

void String_ParseIntList(const char* text, int32_t* out, int32_t* count, int32_t n,
                         int32_t minimum, int32_t maximum, int32_t fallback) {
  ParseList<int32_t>(text, out, count, n, [&](const char* p, int32_t* value) {
    return String_ParseInt(p, value, minimum, maximum, fallback);
  });
}

void String_ParseUIntList(const char* text, uint32_t* out, int32_t* count, int32_t n,
                          uint32_t minimum, uint32_t maximum, uint32_t fallback) {
  ParseList<uint32_t>(text, out, count, n, [&](const char* p, uint32_t* value) {
    return String_ParseUInt(p, value, minimum, maximum, fallback);
  });
}

void String_ParseFloatList(const char* text, float* out, int32_t* count, int32_t n,
                           float minimum, float maximum, float fallback) {
  ParseList<float>(text, out, count, n, [&](const char* p, float* value) {
    return String_ParseFloat(p, value, minimum, maximum, fallback);
  });
}

// ===========================================================================
// Convenience forms

int32_t String_GetInt(const string* text, int32_t* out, int32_t minimum, int32_t maximum,
                      int32_t fallback) {
  int32_t value;
  if (text) {
    String_ParseInt(text->c_str(), &value, minimum, maximum, fallback);
  } else {
    value = Clamp(fallback, minimum, maximum);
  }
  if (out) *out = value;
  return value;
}

float String_GetFloat(const string* text, float* out, float minimum, float maximum,
                      float fallback) {
  float value;
  if (text) {
    String_ParseFloat(text->c_str(), &value, minimum, maximum, fallback);
  } else {
    value = Clamp(fallback, minimum, maximum);
  }
  if (out) *out = value;
  return value;
}

int32_t String_ToInt(const char* text, int32_t minimum, int32_t maximum, int32_t fallback) {
  int32_t value;
  String_ParseInt(text, &value, minimum, maximum, fallback);
  return value;
}

const char* String_ReadTokenToBuffer(const char* text, char* buffer, int32_t size,
                                     const char* delimiters) {
  const bool store = buffer && size > 0;
  if (store) buffer[0] = 0;
  if (!text) return nullptr;
  const char* set = delimiters ? delimiters : " \t\n";
  const char* p = text;
  const char* begin;
  const char* end;
  if (*p == '"' || *p == '\'') {
    const char quote = *p++;
    begin = p;
    while (*p && *p != quote) ++p;
    end = p;
    if (*p == quote) ++p;
  } else {
    begin = p;
    while (*p && !std::strchr(set, *p)) ++p;
    end = p;
  }
  if (store) {
    size_t n = size_t(end - begin);
    if (n > size_t(size) - 1) n = size_t(size) - 1;
    std::memcpy(buffer, begin, n);
    buffer[n] = 0;
  }
  return SkipBlanks(p);
}
