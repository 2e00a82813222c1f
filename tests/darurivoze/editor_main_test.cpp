// The editor program registers every control class at start-up, before its
// first window runs frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_run.h"
#include "darurivoze/editor_main.h"

namespace {

TEST(EditorMainTest, EveryControlClassIsRegisteredWhileTheProgramRuns) {
  // Preferences and the instance socket in private folders.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("orvex-editor-main-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "config");
  std::filesystem::create_directories(root / "runtime");
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  // The headless windows with one monitor, so the main window can be placed.
  programrun::Harness harness;
  harness.monitorWidth = 1280;
  harness.monitorHeight = 800;
  ASSERT_EQ(0, programrun::Run(Editor_main, "/usr/bin/orvex-editor", harness));
  EXPECT_EQ(0, Editor_GetExitCode());
  const programrun::Seen& seen = programrun::Record();
  ASSERT_GE(seen.frames, 1) << "the program ran frames";
  EXPECT_EQ(1, seen.windows) << "its main window";
  EXPECT_EQ(programrun::AllNames(), seen.registered);
  std::filesystem::remove_all(root);
}

}  // namespace
