// One run of the runtime's OSC intake over arbitrary bytes: the datagram
// handler (bundle elements, message parse, argument reading) and the stream
// record reader fed in uneven pieces. Shared by the libFuzzer target
// (tests/fuzz/runtime_osc_fuzz.cpp) and the corpus test that CI runs
// (tests/runtime/osc_fuzz_corpus_test.cpp).
//
// Properties: nothing read lies outside the input; texts end inside it;
// every record handed out has the announced length and is at most
// OSC_STREAM_RECORD_MAX; the reader takes every byte it is given or stops
// the connection.
// Result: an empty string, or a description of the broken property.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/osc.h"

namespace runtime_osc_fuzz {

struct Span {
  const uint8_t* begin;
  const uint8_t* end;
  std::string* failure;
};

inline bool Inside(const Span& s, const void* p, size_t n) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  return q >= s.begin && q + n <= s.end;
}

inline void CheckMessage(const uint8_t* m, int32_t size, void* user) {
  Span& s = *static_cast<Span*>(user);
  if (!Inside(s, m, size_t(size))) {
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
  int32_t guard = 0;
  while (Osc_NextArgument(&r, &a) && guard++ < 1000) {
    if (a.type == 's' && (!Inside(s, a.text, size_t(a.textLength) + 1) || a.text[a.textLength] != 0)) {
      *s.failure = "text argument not terminated inside the message";
    }
    if (a.type == 'b' && !Inside(s, a.blob, size_t(a.blobLength))) *s.failure = "blob outside the message";
    if (r.offset > view.size) *s.failure = "argument reader passed the end";
  }
}

inline std::string RunOnce(const uint8_t* data, size_t size) {
  std::string failure;
  if (size > 1 << 20) return failure;
  const int32_t n = int32_t(size);
  // As a datagram, capped at the datagram size.
  const int32_t datagram = n < OSC_DATAGRAM_SIZE ? n : OSC_DATAGRAM_SIZE;
  Span span{data, data + datagram, &failure};
  if (Osc_IsBundle(data, datagram)) {
    Osc_ForEachBundleElement(data, datagram, CheckMessage, &span);
  } else if (datagram > 0) {
    CheckMessage(data, datagram, &span);
  }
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

}  // namespace runtime_osc_fuzz
