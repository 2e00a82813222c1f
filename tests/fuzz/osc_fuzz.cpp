// libFuzzer target: see fuzz/osc_fuzz_body.h. Built and run by
// tools/fuzz.sh osc; the seed corpus in tests/fuzz/osc_corpus runs as a
// regression test in every build.
#include <cstdio>
#include <cstdlib>

#include "fuzz/osc_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = osc_fuzz::RunOnce(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "osc_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
