// libFuzzer target for the XML reader, writer and number parsers. Built and
// run by `tools/fuzz.sh xml`; the seed corpus in tests/platform/data/xml_corpus
// runs as a regression test in every build (xml_corpus_test.cpp).
#include <cstdio>
#include <cstdlib>

#include "fuzz/xml_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = xml_fuzz::RunOnce(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "xml_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
