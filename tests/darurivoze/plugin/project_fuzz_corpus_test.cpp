// Every file of the project fuzz corpus goes through open, save, reopen,
// save and a paste with its undo, with the fuzz target's checks
// (tests/fuzz): inputs that once broke something stay fixed.
// PROJECT_FUZZ_INPUTS=<folder> replays that folder instead (the fuzzer's
// findings, on this build with its sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/project_fuzz_body.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  const char* inputs = std::getenv("PROJECT_FUZZ_INPUTS");
  const std::filesystem::path folder = inputs && *inputs ? std::filesystem::path(inputs)
                                                         : std::filesystem::path(ORVEX_SOURCE_DIR) / "tests" / "fuzz" /
                                                               "project_corpus";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ProjectFuzzCorpus, EveryFileKeepsTheProperties) {
  const std::vector<std::filesystem::path> files = CorpusFiles();
  ASSERT_GE(files.size(), std::getenv("PROJECT_FUZZ_INPUTS") ? 1u : 5u) << "the seed corpus is missing";
  project_fuzz::Session session;
  ASSERT_EQ("", session.Start());
  for (const auto& path : files) {
    const std::string bytes = project_fuzz::ReadFile(path.string());
    EXPECT_EQ("", session.RunOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << path.filename();
  }
  session.Stop();
}

}  // namespace
