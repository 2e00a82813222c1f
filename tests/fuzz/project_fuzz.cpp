// libFuzzer target: see fuzz/project_fuzz_body.h. Built and run by
// tools/fuzz.sh project (the whole editor is built with clang through CMake,
// and the target runs in a private network namespace: the runtime binds its
// fixed OSC port); the seed corpus in tests/fuzz/project_corpus runs as a
// regression test in every build.
#include <cstdio>
#include <cstdlib>

#include "fuzz/project_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One editor for the whole run: starting it per input would cost more
  // than the input.
  static project_fuzz::Session* session = [] {
    auto* s = new project_fuzz::Session();
    const std::string why = s->Start();
    if (!why.empty()) {
      std::fprintf(stderr, "project_fuzz: the editor did not start: %s\n", why.c_str());
      std::abort();
    }
    return s;
  }();
  const std::string failure = session->RunOnce(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "project_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
