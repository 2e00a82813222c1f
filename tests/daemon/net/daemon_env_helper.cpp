// Every daemon test process gets fresh configuration and runtime folders,
// so the daemon's preferences, its instance lock and its autostart entry
// never touch the user's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

class DaemonFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    char base[] = "/tmp/orvex-daemon-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(base));
    base_ = base;
    std::string config = base_ + "/config", runtime = base_ + "/runtime";
    mkdir(config.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  void TearDown() override {
    if (!base_.empty()) std::system(("rm -rf '" + base_ + "'").c_str());
  }

 private:
  std::string base_;
};

[[maybe_unused]] ::testing::Environment* const g_folders = ::testing::AddGlobalTestEnvironment(new DaemonFolders);

}  // namespace
