// Text decoding and code-point sets.
#include "graphics/text_decode.h"

#include <stdexcept>

namespace {

// CP1252 bytes 0x80..0x9F; U+FFFD where the code page defines nothing.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

DecodedCodepoint Bad(uint32_t position) { return {CODEPOINT_REPLACEMENT, position, 1}; }

StringDecoder::DecodeFn DecodeFor(int32_t encoding) {
  switch (encoding) {
    case TEXT_ENCODING_CP1252: return StringDecoder::decodeCp1252;
    case TEXT_ENCODING_ASCII: return StringDecoder::decodeAscii;
    default: return StringDecoder::decodeUtf8;
  }
}

// The Latin set lives here so FontAtlas_addLatinCodepoints can extend it.
CodepointSet& LatinSet() {
  static CodepointSet set = [] {
    CodepointSet s;
    s.addRange(32, 126);
    s.addRange(160, 255);
    for (uint16_t c : kCp1252High)
      if (c != CODEPOINT_REPLACEMENT) s.add(c);
    return s;
  }();
  return set;
}

}  // namespace

uint32_t StringDecoder::cp1252(uint8_t byte) {
  return (byte >= 0x80 && byte <= 0x9F) ? kCp1252High[byte - 0x80] : byte;
}

DecodedCodepoint StringDecoder::decodeAscii(const std::string& text, uint32_t position) {
  uint8_t b = uint8_t(text[position]);
  return {b < 0x80 ? b : CODEPOINT_REPLACEMENT, position, 1};
}

DecodedCodepoint StringDecoder::decodeCp1252(const std::string& text, uint32_t position) {
  return {cp1252(uint8_t(text[position])), position, 1};
}

DecodedCodepoint StringDecoder::decodeUtf8(const std::string& text, uint32_t position) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data()) + position;
  size_t r = text.size() - position;
  uint8_t b0 = s[0];
  if (b0 < 0x80) return {b0, position, 1};
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (r < 2 || !IsContinuation(s[1])) return Bad(position);
    return {(uint32_t(b0 & 0x1F) << 6) | (s[1] & 0x3F), position, 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (r < 3 || !IsContinuation(s[1]) || !IsContinuation(s[2])) return Bad(position);
    if (b0 == 0xE0 && s[1] < 0xA0) return Bad(position);  // overlong
    if (b0 == 0xED && s[1] >= 0xA0) return Bad(position);  // surrogate
    return {(uint32_t(b0 & 0x0F) << 12) | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F), position, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (r < 4 || !IsContinuation(s[1]) || !IsContinuation(s[2]) || !IsContinuation(s[3])) return Bad(position);
    if (b0 == 0xF0 && s[1] < 0x90) return Bad(position);  // overlong
    if (b0 == 0xF4 && s[1] > 0x8F) return Bad(position);  // above U+10FFFF
    return {(uint32_t(b0 & 0x07) << 18) | (uint32_t(s[1] & 0x3F) << 12) | (uint32_t(s[2] & 0x3F) << 6) |
                (s[3] & 0x3F),
            position, 4};
  }
  return Bad(position);
}

StringDecoder::StringDecoder(const std::string& text, int32_t encoding)
    : text_(&text), encoding_(encoding), decode_(DecodeFor(encoding)) {}

DecodedCodepoint StringDecoder::at(uint32_t position) const {
  if (position >= text_->size()) throw std::runtime_error("StringDecoder index out of bounds");
  return decode_(*text_, position);
}

uint32_t StringDecoder::nextIndex(uint32_t position) const {
  if (position >= text_->size()) throw std::runtime_error("StringDecoder index out of bounds");
  return position + decode_(*text_, position).length;
}

bool StringDecoder::iterator::hasNext() const { return position_ < text_->size(); }

DecodedCodepoint StringDecoder::iterator::current() const {
  if (position_ >= text_->size()) throw std::runtime_error("StringDecoder iterator index out of bounds");
  return decode_(*text_, position_);
}

DecodedCodepoint StringDecoder::iterator::next() {
  DecodedCodepoint d = current();
  position_ += d.length;
  return d;
}

bool Codepoint_isValid(uint32_t value) { return value <= CODEPOINT_MAX && (value < 0xD800 || value > 0xDFFF); }

void CodepointSet::add(uint32_t value) {
  if (Codepoint_isValid(value)) values_.insert(value);
}

void CodepointSet::addRange(uint32_t a, uint32_t b) {
  uint32_t lo = a < b ? a : b;
  uint32_t hi = a < b ? b : a;
  if (hi > CODEPOINT_MAX) return;
  for (uint32_t v = lo;; ++v) {
    add(v);
    if (v == hi) break;
  }
}

const CodepointSet& FontAtlas_asciiCodepoints() {
  static const CodepointSet set = [] {
    CodepointSet s;
    s.addRange(0, 127);
    return s;
  }();
  return set;
}

const CodepointSet& FontAtlas_latinCodepoints() { return LatinSet(); }

void FontAtlas_addLatinCodepoints(std::initializer_list<uint32_t> values) {
  CodepointSet& set = LatinSet();
  for (uint32_t v : values) set.add(v);
}
