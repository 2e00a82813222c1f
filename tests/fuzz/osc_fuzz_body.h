// One run of the OSC codec over arbitrary bytes: the packet walk (bundle
// elements), each message parsed with its arguments, the same message read
// field by field as the bridge engine reads it, address matching, the
// arguments written again and read back, and the stream record reader fed
// in uneven pieces. Shared by the libFuzzer target (tests/fuzz/osc_fuzz.cpp)
// and the corpus test that CI runs (tests/osc/osc_fuzz_corpus_test.cpp).
//
// Properties: nothing read lies outside the input; texts end inside it;
// both readers take the same texts; what was read, written again, reads
// back the same; every record handed out has the announced length and is
// at most OSC_STREAM_RECORD_MAX; the stream reader takes every byte it is
// given or stops the connection.
// Result: an empty string, or a description of the broken property.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "osc/osc.h"

namespace osc_fuzz {

struct Span {
  const uint8_t* begin;
  const uint8_t* end;
  std::string* failure;
};

inline bool Inside(const Span& s, const void* p, size_t n) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  return q >= s.begin && q + n <= s.end;
}

inline bool SameArgument(const OscArgument& a, const OscArgument& b) {
  if (a.type != b.type || a.i != b.i || a.h != b.h || std::memcmp(&a.f, &b.f, sizeof a.f) != 0) return false;
  if (a.textLength != b.textLength || a.blobLength != b.blobLength) return false;
  if (a.text && (!b.text || std::memcmp(a.text, b.text, size_t(a.textLength)) != 0)) return false;
  if (a.blob && (!b.blob || std::memcmp(a.blob, b.blob, size_t(a.blobLength)) != 0)) return false;
  return true;
}

// The message read field by field: address, type tag, then each argument the
// tag announces, as the bridge engine reads its messages.
inline void CheckFields(const Span& s, const uint8_t* m, int32_t size, const OscMessageView& view) {
  OscReader r;
  OscReader_Init(&r, m, size);
  const char* text = nullptr;
  int32_t n = 0;
  if (!OscReader_String(&r, &text, &n)) {
    *s.failure = "the field reader refused an address the message parser took";
    return;
  }
  if (n != view.addressLength || text != view.address) *s.failure = "the two readers disagree on the address";
  if (OscReader_Remaining(&r) == 0) return;
  if (!OscReader_String(&r, &text, &n)) return;
  if (!Inside(s, text, size_t(n) + 1) || text[n] != 0) *s.failure = "type tag not terminated inside the message";
  for (int32_t k = 1; k < n && s.failure->empty(); ++k) {
    const int32_t before = r.position;
    bool read = false;
    switch (text[k]) {
      case 'i': {
        int32_t v;
        read = OscReader_Int(&r, &v);
        break;
      }
      case 'h': {
        int64_t v;
        read = OscReader_Int64(&r, &v);
        break;
      }
      case 's': {
        const char* t;
        int32_t length;
        read = OscReader_String(&r, &t, &length);
        if (read && (!Inside(s, t, size_t(length) + 1) || t[length] != 0)) *s.failure = "text field not terminated";
        break;
      }
      case 'b': {
        const uint8_t* b;
        int32_t length;
        read = OscReader_Blob(&r, &b, &length);
        if (read && (length < 0 || !Inside(s, b, size_t(length)))) *s.failure = "blob field outside the message";
        break;
      }
      default: break;
    }
    if (r.position < before || r.position > size) *s.failure = "field reader left the message";
    if (!read) break;
  }
  for (const char* address : {"/midi/in", "/midi/out", "/kbms/in", "/kbms/out", "/hostname", "/orvex", "/sync"}) {
    const int32_t field = Osc_PaddedSize(int32_t(std::strlen(address)));
    if (Osc_MatchAddress(m, size, address) && (size < field || std::strcmp(reinterpret_cast<const char*>(m), address))) {
      *s.failure = "an address matched a message that does not start with it";
    }
  }
}

// What was read, written again, reads back the same.
inline void CheckRewrite(const Span& s, const OscMessageView& view, const std::vector<OscArgument>& arguments) {
  std::vector<uint8_t> buffer(size_t(view.size) + 16);
  OscWriter w;
  OscWriter_Init(&w, buffer.data(), int32_t(buffer.size()));
  OscWriter_StringN(&w, view.address, view.addressLength);
  std::string tag = "," + std::string(view.types, size_t(view.typeCount));
  OscWriter_StringN(&w, tag.data(), int32_t(tag.size()));
  for (const OscArgument& a : arguments) {
    switch (a.type) {
      case 'i': OscWriter_Int(&w, a.i); break;
      case 'f': OscWriter_Float(&w, a.f); break;
      case 'h': OscWriter_Int64(&w, a.h); break;
      case 's': OscWriter_StringN(&w, a.text, a.textLength); break;
      case 'b': OscWriter_Blob(&w, a.blob, a.blobLength); break;
      default: break;
    }
  }
  if (w.failed) {
    *s.failure = "a message that was read does not fit its own size when written again";
    return;
  }
  OscMessageView again;
  if (!Osc_ParseMessage(buffer.data(), w.length, &again)) {
    *s.failure = "a message written again does not parse";
    return;
  }
  OscArgumentReader r;
  OscArgumentReader_Begin(&r, &again);
  OscArgument a;
  for (const OscArgument& expected : arguments) {
    if (!Osc_NextArgument(&r, &a) || !SameArgument(expected, a)) {
      *s.failure = "an argument written again reads back different";
      return;
    }
  }
}

inline void CheckMessage(void* user, const uint8_t* m, int32_t size) {
  Span& s = *static_cast<Span*>(user);
  if (size <= 0 || !Inside(s, m, size_t(size))) {
    *s.failure = "bundle element outside the datagram";
    return;
  }
  OscMessageView view;
  if (!Osc_ParseMessage(m, size, &view)) return;
  if (!Inside(s, view.address, size_t(view.addressLength) + 1) || view.address[view.addressLength] != 0) {
    *s.failure = "address not terminated inside the message";
    return;
  }
  if (view.typeCount > OSC_MAX_TYPE_LETTERS) *s.failure = "too many type letters";
  OscArgumentReader r;
  OscArgumentReader_Begin(&r, &view);
  OscArgument a;
  std::vector<OscArgument> arguments;
  while (Osc_NextArgument(&r, &a) && arguments.size() < 1000) {
    if (a.type == 's' && (!Inside(s, a.text, size_t(a.textLength) + 1) || a.text[a.textLength] != 0)) {
      *s.failure = "text argument not terminated inside the message";
    }
    if (a.type == 'b' && (a.blobLength < 0 || !Inside(s, a.blob, size_t(a.blobLength)))) {
      *s.failure = "blob outside the message";
    }
    if (r.offset > view.size) *s.failure = "argument reader passed the end";
    arguments.push_back(a);
  }
  if (!s.failure->empty()) return;
  CheckFields(s, m, size, view);
  if (s.failure->empty() && int32_t(arguments.size()) == view.typeCount) CheckRewrite(s, view, arguments);
}

inline std::string RunOnce(const uint8_t* data, size_t size) {
  std::string failure;
  if (size > 1 << 20) return failure;
  const int32_t n = int32_t(size);
  // As a datagram, capped at the datagram size.
  const int32_t datagram = n < OSC_DATAGRAM_SIZE ? n : OSC_DATAGRAM_SIZE;
  Span span{data, data + datagram, &failure};
  Osc_ForEachMessage(data, datagram, CheckMessage, &span);
  if (!failure.empty()) return failure;
  // As a stream, in pieces whose sizes come from the bytes themselves.
  OscStreamReader reader;
  int32_t at = 0;
  while (at < n) {
    int32_t piece = 1 + data[at] % 97;
    if (piece > n - at) piece = n - at;
    int32_t fed = 0;
    while (fed < piece) {
      int32_t used = 0;
      const int32_t result = OscStream_Feed(&reader, data + at + fed, piece - fed, &used);
      if (used < 0 || used > piece - fed) failure = "reader took more than it was given";
      fed += used;
      if (result < 0) {
        OscStream_Free(&reader);
        return failure;
      }
      if (result == 1) {
        if (reader.recordLength <= 0 || reader.recordLength > OSC_STREAM_RECORD_MAX) failure = "bad record length";
        continue;
      }
      if (fed != piece) failure = "reader stopped early";
      break;
    }
    if (!failure.empty()) break;
    at += piece;
  }
  OscStream_Free(&reader);
  return failure;
}

}  // namespace osc_fuzz
