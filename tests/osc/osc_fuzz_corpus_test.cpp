// Every file of the OSC codec's fuzz corpus runs through the packet walk,
// both readers, the writer and the stream reader with the fuzz target's
// checks (tests/fuzz): inputs that once broke something stay fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/osc_fuzz_body.h"

namespace {

TEST(OscFuzzCorpus, IntakeStaysInsideItsInput) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder = std::filesystem::path(ORVEX_SOURCE_DIR) / "tests" / "fuzz" / "osc_corpus";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u) << "the seed corpus is missing";
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(osc_fuzz::RunOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << path.filename();
  }
}

}  // namespace
