// The daemon's start when a control class cannot be registered (an image it
// draws with is missing): its message goes the way of the entry's own
// start-up errors, since no message box can be built without the classes,
// and the daemon ends with exit code 1 before its bridge, icon or workers
// start. Each case runs in a process of its own: the image stays missing
// for the rest of the process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program_run.h"
#include "daemon/daemon_main.h"
#include "daemon/daemon_testing.h"
#include "graphics/resources.h"
#include "platform/host/tray.h"
#include "platform/host/tray_testing.h"

namespace {

int32_t Quit(void*, uint32_t) {
  Os_PostQuit(0);
  return 0;
}

// The daemon without the image; answers 3 when it ended at once with exit
// code 1, else 4.
int StartWithout(const char* image) {
  char base[] = "/tmp/orvex-daemon-start-XXXXXX";
  if (!mkdtemp(base)) return 5;
  const std::string config = std::string(base) + "/config", runtime = std::string(base) + "/runtime";
  mkdir(config.c_str(), 0700);
  mkdir(runtime.c_str(), 0700);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // A notification area that counts the icons shown.
  static int shown = 0;
  TrayBackend tray{};
  tray.name = "fake";
  tray.show = [](void*, const TrayIcon*, const TrayItem*, int32_t, TrayChoice, void*) -> int32_t { return ++shown; };
  tray.hide = [](void*) {};
  tray.pump = [](void*) {};
  Tray_SetBackend(&tray);
  const std::string twice = std::string(image) + "@2x";
  Resources_AddBuiltinBitmap(image, nullptr);
  Resources_AddBuiltinBitmap(twice.c_str(), nullptr);
  programrun::Harness harness;
  harness.wait = Quit;
  harness.showError = [](void*, const char* caption, const char* text) { std::fprintf(stderr, "%s: %s\n", caption, text); };
  const int32_t code = programrun::RunUnder(harness, Daemon_Main, {"/usr/bin/orvex-daemon"});
  const bool endedAtOnce = code == 0 && Daemon_GetExitCode() == 1 && shown == 0 && Daemon_RunningWorkers() == 0;
  std::system(("rm -rf '" + std::string(base) + "'").c_str());
  std::fflush(stderr);
  return endedAtOnce ? 3 : 4;
}

TEST(DaemonStartTest, AControlClassThatCannotRegisterEndsTheStartWithExitCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(StartWithout("api/button_top")), ::testing::ExitedWithCode(3),
              "Error: The control class BUTTON cannot be registered: its image .api/button_top. is missing");
}

}  // namespace
