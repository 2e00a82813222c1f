// The test programs' main names each case that skipped, also when other
// cases of the run passed. The program runs itself on two cases kept out
// of the suite's own run (disabled): one that skips and one that passes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/test_main.h"

namespace {

TEST(SkipReportSample, DISABLED_Skips) { GTEST_SKIP() << "skipped on purpose\nsecond line"; }

TEST(SkipReportSample, DISABLED_Passes) { SUCCEED(); }

struct SelfRun {
  int status = -1;
  std::string output;
};

SelfRun RunSelf(const std::string& filter) {
  SelfRun run;
  const std::string command =
      "/proc/" + std::to_string(getpid()) + "/exe --gtest_also_run_disabled_tests '--gtest_filter=" + filter + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(SkipReport, EachSkippedCaseIsNamedWithItsReason) {
  const std::string line = std::string(kSkippedLine) + " SkipReportSample.DISABLED_Skips: skipped on purpose\n";
  struct Case {
    const char* filter;
    int status;
  } cases[] = {
      {"SkipReportSample.DISABLED_Skips", kSkippedExit},
      {"SkipReportSample.*", 0},  // one passed: the run passes, and still names the skip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const SelfRun run = RunSelf(c.filter);
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(line)) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find(std::string(kSkippedLine) + " SkipReportSample.DISABLED_Passes"))
        << run.output;
  }
}

}  // namespace
