// libFuzzer target: see fuzz/window_fuzz_body.h. Built and run by
// tools/fuzz.sh window; the seed corpus in tests/fuzz/window_corpus runs as a
// regression test in every build.
#include <cstdio>
#include <cstdlib>

#include "fuzz/window_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = window_fuzz::RunOnce(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "window_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
