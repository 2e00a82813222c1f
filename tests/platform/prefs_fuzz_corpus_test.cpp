// Every file of the preferences fuzz corpus is read, written over and read
// again with the fuzz target's checks (tests/fuzz): inputs that once broke
// something stay fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/prefs_fuzz_body.h"

namespace {

std::vector<std::filesystem::path> PrefsCorpusFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder =
      std::filesystem::path(ORVEX_SOURCE_DIR) / "tests" / "fuzz" / "prefs_corpus";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PrefsFuzzCorpus, EveryFileKeepsTheProperties) {
  const std::vector<std::filesystem::path> files = PrefsCorpusFiles();
  ASSERT_GE(files.size(), 5u) << "the seed corpus is missing";
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(prefs_fuzz::RunOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << path.filename();
  }
  prefs_fuzz::RemoveFolder();
}

}  // namespace
