// libFuzzer target: see fuzz/script_fuzz_body.h. Built and run by
// tools/fuzz.sh script; the seed corpus in tests/fuzz/script_corpus runs as a
// regression test in every build.
#include <cstdio>
#include <cstdlib>

#include "fuzz/script_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = script_fuzz::RunOnce(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "script_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
