#pragma once

// The exit code of a test program whose cases all skipped (CTest's
// SKIP_RETURN_CODE, cmake/TestCases.cmake).
inline constexpr int kSkippedExit = 77;
// The start of the line a test program prints at its end for each case
// that skipped: "<kSkippedLine> <suite>.<case>: <reason>"; tools/test.sh
// collects these lines from CTest's log.
inline constexpr const char kSkippedLine[] = "orvex-skipped-case:";
