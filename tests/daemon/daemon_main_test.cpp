// The daemon program registers every control class at start-up, before its
// first window runs frames.
#include <gtest/gtest.h>

#include "app/program_run.h"
#include "daemon/daemon_main.h"

namespace {

TEST(DaemonMainTest, EveryControlClassIsRegisteredWhileTheProgramRuns) {
  ASSERT_EQ(0, programrun::Run(Daemon_Main, "/usr/bin/orvex-daemon"));
  const programrun::Seen& seen = programrun::Record();
  ASSERT_GE(seen.frames, 1) << "the program ran frames";
  EXPECT_EQ(1, seen.windows) << "its main window";
  EXPECT_EQ(programrun::AllNames(), seen.registered);
}

}  // namespace
