// The main of every test program. CTest runs a file's cases in one process
// (cmake/TestCases.cmake); a run in which no case passed or failed and at
// least one skipped (what the cases need is missing here: a device, a
// display) ends with kSkippedExit, which CTest reports as skipped. A run
// where some cases pass and others skip passes: its last lines name each
// case that skipped and why (kSkippedLine), and tools/test.sh repeats them
// after CTest's summary, so that a skip is seen although its test passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/test_main.h"

namespace {

// The first line of the reason the case gave for its skip ("" for none).
std::string SkipReason(const testing::TestResult& result) {
  for (int i = 0; i < result.total_part_count(); ++i) {
    const testing::TestPartResult& part = result.GetTestPartResult(i);
    if (!part.skipped()) continue;
    std::string reason = part.message() ? part.message() : "";
    const size_t end = reason.find('\n');
    return end == std::string::npos ? reason : reason.substr(0, end);
  }
  return "";
}

void PrintSkippedCases(const testing::UnitTest& unit) {
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      if (!info.should_run() || !info.result()->Skipped()) continue;
      std::printf("%s %s.%s: %s\n", kSkippedLine, suite.name(), info.name(), SkipReason(*info.result()).c_str());
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  PrintSkippedCases(unit);
  if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) return kSkippedExit;
  return result;
}
