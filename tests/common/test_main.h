#pragma once

// The exit code of a test program whose cases all skipped (CTest's
// SKIP_RETURN_CODE, cmake/TestCases.cmake).
inline constexpr int kSkippedExit = 77;
