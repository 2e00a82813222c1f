// Every project fixture of the repository, opened in the editor (with the
// controller plug-in and its runtime) and saved, gives the bytes recorded
// in tests/darurivoze/plugin/data/saved/: a change to how projects are read
// or stored must not change one byte that a saved project holds.
// ORVEX_UPDATE_GOLDEN=1 rewrites the recorded files (look at the difference
// before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/project_fuzz_body.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(ORVEX_SOURCE_DIR);

// The fixtures, each with the name of its recorded save.
std::vector<std::pair<fs::path, std::string>> Fixtures() {
  std::vector<std::pair<fs::path, std::string>> fixtures;
  const std::pair<const char*, const char*> folders[] = {
      {"tests/runtime/data", "runtime_"},
      {"tests/fuzz/project_corpus", "corpus_"},
      {"tests/platform/data/xml_corpus", "xml_"},
  };
  for (const auto& [folder, prefix] : folders) {
    for (const auto& entry : fs::directory_iterator(kSource / folder)) {
      if (entry.is_regular_file() && entry.path().extension() == ".qbml") {
        fixtures.emplace_back(entry.path(), prefix + entry.path().filename().string());
      }
    }
  }
  std::sort(fixtures.begin(), fixtures.end());
  return fixtures;
}

TEST(SavedBytes, EveryFixtureSavesAsRecorded) {
  const auto fixtures = Fixtures();
  ASSERT_GE(fixtures.size(), 20u) << "the fixtures are missing";
  const bool update = std::getenv("ORVEX_UPDATE_GOLDEN") && *std::getenv("ORVEX_UPDATE_GOLDEN") == '1';
  const fs::path recorded = kSource / "tests/darurivoze/plugin/data/saved";
  project_fuzz::Session session;
  ASSERT_EQ("", session.Start());
  int compared = 0;
  for (const auto& [path, name] : fixtures) {
    SCOPED_TRACE(name);
    const std::string input = session.folder() + "/input.qbml";
    ASSERT_TRUE(project_fuzz::WriteFile(input, project_fuzz::ReadFile(path.string())));
    if (session.Open(input) != 1) {
      // A fixture the editor refuses is recorded as refused.
      if (update) {
        ASSERT_TRUE(project_fuzz::WriteFile((recorded / (name + ".refused")).string(), ""));
      } else {
        EXPECT_TRUE(fs::exists(recorded / (name + ".refused"))) << "the editor refused it";
      }
      continue;
    }
    std::string saved;
    ASSERT_EQ("", session.Save(session.folder() + "/saved.qbml", &saved));
    if (update) {
      ASSERT_TRUE(project_fuzz::WriteFile((recorded / name).string(), saved));
      continue;
    }
    const std::string expected = project_fuzz::ReadFile((recorded / name).string());
    ASSERT_FALSE(expected.empty()) << "no recorded save";
    EXPECT_EQ(expected, saved) << project_fuzz::FirstDifference(expected, saved);
    ++compared;
  }
  session.Stop();
  if (!update) {
    EXPECT_GE(compared, 20);
  }
}

}  // namespace
