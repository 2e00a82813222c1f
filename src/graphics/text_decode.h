// Text decoding for the text engine: one code point at a byte position of a
// string under ASCII, CP1252 or strict UTF-8, and ordered sets of Unicode
// scalar values (the code points a glyph atlas renders when it is made).
//
// Undecodable bytes never fail: they give U+FFFD with length 1, so decoding
// resumes at the next byte. Only an out-of-range position throws (a
// std::runtime_error); the type setter never asks for one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>

constexpr uint32_t CODEPOINT_REPLACEMENT = 0xFFFD;
constexpr uint32_t CODEPOINT_MAX = 0x10FFFF;

struct DecodedCodepoint {
  uint32_t codepoint = 0;  // the scalar value, or U+FFFD
  uint32_t index = 0;      // byte position the sequence starts at
  uint32_t length = 0;     // bytes consumed (1 to 4)
};

// Encoding tags. CP1252 is 2; the other two are ours.
constexpr int32_t TEXT_ENCODING_UTF8 = 0;
constexpr int32_t TEXT_ENCODING_ASCII = 1;
constexpr int32_t TEXT_ENCODING_CP1252 = 2;

class StringDecoder {
 public:
  using DecodeFn = DecodedCodepoint (*)(const std::string& text, uint32_t position);

  class iterator {
   public:
    iterator(const std::string* text, DecodeFn decode) : text_(text), decode_(decode) {}
    // True while the position is below the string's length.
    bool hasNext() const;
    // Decodes at the position without moving; throws past the end.
    DecodedCodepoint current() const;
    // Decodes at the position and moves past the sequence; throws past the end.
    DecodedCodepoint next();

   private:
    const std::string* text_;
    DecodeFn decode_;
    uint32_t position_ = 0;
  };

  // Binds a string (not owned: it must outlive the decoder) and an
  // encoding tag; an unknown tag decodes as UTF-8.
  StringDecoder(const std::string& text, int32_t encoding);
  // A temporary would be gone before the first decode.
  StringDecoder(std::string&& text, int32_t encoding) = delete;

  int32_t encoding() const { return encoding_; }
  // Decodes at a byte position; throws std::runtime_error
  // "StringDecoder index out of bounds" at or past the end.
  DecodedCodepoint at(uint32_t position) const;
  // The position after the sequence at position; same check.
  uint32_t nextIndex(uint32_t position) const;
  iterator begin() const { return iterator(text_, decode_); }

  // The decode steps; position must be below the string's length.
  static DecodedCodepoint decodeAscii(const std::string& text, uint32_t position);
  static DecodedCodepoint decodeCp1252(const std::string& text, uint32_t position);
  static DecodedCodepoint decodeUtf8(const std::string& text, uint32_t position);

  // The CP1252 step over a raw byte run (the type setter's hot path).
  static uint32_t cp1252(uint8_t byte);

 private:
  const std::string* text_;
  int32_t encoding_;
  DecodeFn decode_;
};

// Scalar values: up to U+10FFFF, not a surrogate.
bool Codepoint_isValid(uint32_t value);

// An ordered set of valid scalar values.
class CodepointSet {
 public:
  CodepointSet() = default;
  // Inserts a valid value; others are ignored.
  void add(uint32_t value);
  // Inserts every valid value between the two ends (either order); nothing
  // at all when an end is above U+10FFFF.
  void addRange(uint32_t a, uint32_t b);
  bool contains(uint32_t value) const { return values_.count(value) != 0; }
  std::set<uint32_t>::const_iterator begin() const { return values_.begin(); }
  std::set<uint32_t>::const_iterator end() const { return values_.end(); }

 private:
  std::set<uint32_t> values_;
};

// The process-wide preload sets, built once on first use: ASCII (0..127)
// and Latin (32..126, 160..255 and the 27 characters CP1252 places at
// 0x80..0x9F; 218 values).
const CodepointSet& FontAtlas_asciiCodepoints();
const CodepointSet& FontAtlas_latinCodepoints();
// Adds the valid values to the shared Latin set, so atlases made later
// preload them too (user-interface thread).
void FontAtlas_addLatinCodepoints(std::initializer_list<uint32_t> values);
