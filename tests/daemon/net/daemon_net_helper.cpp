#include "daemon/net/daemon_net_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/x_error_lines.h"

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void ExpectNoXErrorLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("", xerrorlines::Unexpected(log)) << "the daemon met X protocol errors nothing caught";
  if (::testing::Test::HasFailure()) std::fprintf(stderr, "the daemon's output:\n%s", log.c_str());
}
