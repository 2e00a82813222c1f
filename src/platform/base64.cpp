// Base64 encoder and decoder and their string wrappers.
#include "platform/base64.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/strings.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Marks a byte outside the alphabet in the decoding table.
constexpr uint8_t kNotBase64 = 64;

struct DecodeTable {
  uint8_t value[256];
};

constexpr DecodeTable BuildDecodeTable() {
  DecodeTable t{};
  for (int i = 0; i < 256; ++i) t.value[i] = kNotBase64;
  for (int i = 0; i < 64; ++i) t.value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return t;
}

constexpr DecodeTable kDecode = BuildDecodeTable();

// Records the reason of a failed call and reports the failure.
bool FailInvalid() {
  Error_Set("Invalid Parameter");
  return false;
}

inline bool IsBase64(char c) { return kDecode.value[static_cast<uint8_t>(c)] != kNotBase64; }

// White space that wrapped or indented base64 may carry.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Number of leading alphabet characters.
size_t CountBase64(const char* text) {
  if (!text) return 0;
  size_t k = 0;
  while (IsBase64(text[k])) ++k;
  return k;
}

// Decodes k alphabet characters (k % 4 != 1 or the last one is ignored) into
// output and terminates it; returns the number of data bytes.
size_t DecodeRun(uint8_t* output, const char* text, size_t k) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
  uint8_t* out = output;
  size_t i = 0;
  // Complete groups, keeping the last one to four characters for the tail.
  while (k - i > 4) {
    const uint32_t group = (uint32_t(kDecode.value[in[i]]) << 18) | (uint32_t(kDecode.value[in[i + 1]]) << 12) |
                           (uint32_t(kDecode.value[in[i + 2]]) << 6) | uint32_t(kDecode.value[in[i + 3]]);
    *out++ = static_cast<uint8_t>(group >> 16);
    *out++ = static_cast<uint8_t>(group >> 8);
    *out++ = static_cast<uint8_t>(group);
    i += 4;
  }
  const size_t left = k - i;
  if (left >= 2) {
    uint32_t group = (uint32_t(kDecode.value[in[i]]) << 18) | (uint32_t(kDecode.value[in[i + 1]]) << 12);
    if (left >= 3) group |= uint32_t(kDecode.value[in[i + 2]]) << 6;
    if (left >= 4) group |= uint32_t(kDecode.value[in[i + 3]]);
    *out++ = static_cast<uint8_t>(group >> 16);
    if (left >= 3) *out++ = static_cast<uint8_t>(group >> 8);
    if (left >= 4) *out++ = static_cast<uint8_t>(group);
  }
  *out = 0;
  return static_cast<size_t>(out - output);
}

// Whether k alphabet characters followed by `padding` '=' make base64:
// some characters, no lone one in the last group, and only the padding that
// completes that group.
bool GroupsComplete(size_t k, size_t padding) {
  if (k == 0) return false;      // no base64 character at all
  if (k % 4 == 1) return false;  // a lone character cannot carry a byte
  if (padding == 0) return true;  // unpadded final group
  return padding <= 2 && (k + padding) % 4 == 0;
}

}  // namespace

size_t Base64_EncodedSize(size_t n) { return (n + 2) / 3 * 4 + 1; }

size_t Base64_Encode(char* output, const void* data, size_t n) {
  if (!output) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (!in) n = 0;
  char* out = output;
  size_t i = 0;
  for (; n - i >= 3; i += 3) {
    const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | uint32_t(in[i + 2]);
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  if (n - i == 1) {
    *out++ = kAlphabet[in[i] >> 2];
    *out++ = kAlphabet[(in[i] & 3) << 4];
    *out++ = '=';
    *out++ = '=';
  } else if (n - i == 2) {
    const uint32_t group = (uint32_t(in[i]) << 8) | uint32_t(in[i + 1]);
    *out++ = kAlphabet[(group >> 10) & 63];
    *out++ = kAlphabet[(group >> 4) & 63];
    *out++ = kAlphabet[(group << 2) & 63];
    *out++ = '=';
  }
  *out++ = '\0';
  return static_cast<size_t>(out - output);
}

size_t Base64_DecodedSize(const char* text) { return (CountBase64(text) + 3) / 4 * 3 + 1; }

size_t Base64_Decode(void* output, const char* text) {
  if (!output) return 0;
  return DecodeRun(static_cast<uint8_t*>(output), text, CountBase64(text));
}

bool Base64_EncodeToString(string* text, const void* data, size_t n) {
  if (!text || !data || n == 0) return false;
  // The text goes into a platform string and a temporary block, both sized in
  // signed 32 bits.
  const size_t encodedSize = Base64_EncodedSize(n);
  if (encodedSize > static_cast<size_t>(INT32_MAX)) return FailInvalid();
  char* buffer = static_cast<char*>(Mem_AllocUntagged(static_cast<int32_t>(encodedSize)));
  if (!buffer) return false;
  const int32_t textLength = static_cast<int32_t>(Base64_Encode(buffer, data, n) - 1);

  const int32_t oldLength = text->length;
  const int32_t newLength = text->appendN(buffer, textLength);
  Mem_FreeUntagged(buffer);
  if (newLength - oldLength != textLength) {
    // A fixed string, or a growing one without memory, cut the text: a
    // partial base64 text would corrupt the data, so take it back out.
    text->setLength(oldLength);
    return false;
  }
  return true;
}

bool Base64_IsText(const char* text, size_t length) {
  if (!text) return false;
  size_t k = 0;
  size_t padding = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (IsBlank(c)) continue;
    if (padding == 0 && IsBase64(c)) {
      ++k;
    } else if (c == '=') {
      ++padding;
    } else {
      return false;
    }
  }
  return GroupsComplete(k, padding);
}

bool Base64_DecodeString(const char* text, size_t length, uint8_t** output, int32_t* size) {
  if (output) *output = nullptr;
  if (size) *size = 0;
  if (!output || !size || (!text && length > 0)) return FailInvalid();
  if (length >= static_cast<size_t>(INT32_MAX)) return FailInvalid();
  if (!Base64_IsText(text, length)) return FailInvalid();

  // Copy without white space, so base64 wrapped over lines decodes as one.
  char* compact = static_cast<char*>(Mem_AllocUntagged(static_cast<int32_t>(length + 1)));
  if (!compact) return false;
  size_t compactLength = 0;
  for (size_t i = 0; i < length; ++i)
    if (!IsBlank(text[i])) compact[compactLength++] = text[i];
  compact[compactLength] = '\0';

  // Fewer than 2^31 characters, so the decoded size fits a signed 32-bit
  // block size.
  const size_t decodedSize = Base64_DecodedSize(compact);
  uint8_t* bytes = static_cast<uint8_t*>(Mem_AllocUntagged(static_cast<int32_t>(decodedSize)));
  if (!bytes) {
    Mem_FreeUntagged(compact);
    return false;
  }
  const size_t decoded = Base64_Decode(bytes, compact);
  Mem_FreeUntagged(compact);
  *output = bytes;
  *size = static_cast<int32_t>(decoded);
  return true;
}

bool Base64_DecodeString(const string* text, uint8_t** output, int32_t* size) {
  if (!text) {
    if (output) *output = nullptr;
    if (size) *size = 0;
    return FailInvalid();
  }
  const char* data = text->data;
  const int32_t length = text->length;
  return Base64_DecodeString(data, data && length > 0 ? static_cast<size_t>(length) : 0, output, size);
}
