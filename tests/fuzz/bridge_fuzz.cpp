// libFuzzer target: see fuzz/bridge_fuzz_body.h. Built and run by
// tools/fuzz.sh bridge; the seed corpus in tests/fuzz/bridge_corpus runs as a
// regression test in every build.
#include <cstdio>
#include <cstdlib>

#include "fuzz/bridge_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = bridge_fuzz::RunOnce(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "bridge_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
