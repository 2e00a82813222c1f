// libFuzzer target: see fuzz/runtime_osc_fuzz_body.h. Built and run by
// tools/fuzz.sh runtime_osc; the seed corpus in tests/fuzz/runtime_osc_corpus
// runs as a regression test in every build.
#include <cstdio>
#include <cstdlib>

#include "fuzz/runtime_osc_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = runtime_osc_fuzz::RunOnce(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "runtime_osc_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
