// Shared by the tests that run a project tool (a shell check, a CMake
// configure and build) over small trees they write: a scratch folder per
// test, a writer for its files, and a runner that keeps the command's
// output for the test to read.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace toolfix {

namespace fs = std::filesystem;

// How a command ended: its exit status (-1 when it did not exit) and all
// it wrote.
struct Outcome {
  int status = -1;
  std::string output;
};

class ScratchTest : public ::testing::Test {
 protected:
  explicit ScratchTest(const char* prefix) : prefix_(prefix) {}
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix_) + "-XXXXXX")).string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
  }

  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs a shell command whose output the command itself sends to log.
  static Outcome Run(const std::string& command, const fs::path& log) {
    Outcome outcome;
    const int status = std::system(command.c_str());
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.output = ReadAll(log);
    return outcome;
  }

  fs::path dir_;

 private:
  const char* prefix_;
};

}  // namespace toolfix
