// libFuzzer target: see fuzz/prefs_fuzz_body.h. Built and run by
// tools/fuzz.sh prefs; the seed corpus in tests/fuzz/prefs_corpus runs as a
// regression test in every build.
#include <cstdio>
#include <cstdlib>

#include "fuzz/prefs_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = prefs_fuzz::RunOnce(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "prefs_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
