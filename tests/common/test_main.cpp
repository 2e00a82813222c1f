// The main of every test program. CTest runs a file's cases in one process
// (cmake/TestCases.cmake); a run in which no case passed or failed and at
// least one skipped (what the cases need is missing here: a device, a
// display) ends with kSkippedExit, which CTest reports as skipped. A run
// where some cases pass and others skip passes: the skips are in its output.
#include <gtest/gtest.h>

#include "common/test_main.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) return kSkippedExit;
  return result;
}
