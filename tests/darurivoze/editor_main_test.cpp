// The editor program registers every control class at start-up, before its
// first window runs frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_run.h"
#include "darurivoze/editor_main.h"
#include "window/window_native.h"

namespace {

// The headless windows with one monitor, so the main window can be placed.
int32_t StartWithMonitor(void* user) {
  programrun::StartNative(user);
  OsMonitor monitor{};
  monitor.rect = {0, 0, 1280, 800};
  monitor.workRect = {0, 0, 1280, 800};
  monitor.scale = 1.0f;
  monitor.primary = 1;
  OsHeadless_SetMonitors(&monitor, 1);
  WindowNative_Install();
  return 1;
}

void StopWithMonitor(void* user) {
  WindowNative_Uninstall();
  programrun::StopNative(user);
}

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
  programrun::Record() = programrun::Seen();
  AppNativeSeam native;
  native.start = StartWithMonitor;
  native.stop = StopWithMonitor;
  native.showError = programrun::ShowError;
  App_SetNativeSeam(&native);
  FrameWaitSeam wait;
  wait.wait = programrun::LookAndQuit;
  Platform_SetFrameWait(&wait);
  std::string word = "/usr/bin/orvex-editor";
  char* argv[] = {word.data()};
  ASSERT_EQ(0, App_Main(1, argv, Editor_main));
  App_SetNativeSeam(nullptr);
  Platform_SetFrameWait(nullptr);
  Os_ResetSession();
  EXPECT_EQ(0, Editor_GetExitCode());
  const programrun::Seen& seen = programrun::Record();
  ASSERT_GE(seen.frames, 1) << "the program ran frames";
  EXPECT_EQ(1, seen.windows) << "its main window";
  EXPECT_EQ(programrun::AllNames(), seen.registered);
  std::filesystem::remove_all(root);
}

}  // namespace
