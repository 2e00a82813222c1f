// Interop with liblo's command-line tools: oscsend's messages reach a
// project, and oscdump reads the bundles the runtime sends.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <string>

#include "runtime/runtime_io.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

bool HaveTool(const char* name) {
  const std::string path = std::string("/usr/bin/") + name;
  return access(path.c_str(), X_OK) == 0;
}

class LibloTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    if (!HaveTool("oscsend") || !HaveTool("oscdump")) GTEST_SKIP() << "liblo-tools missing";
  }
};

TEST_F(LibloTest, OscsendReachesAVariable) {
  Start(RUNTIME_MODE_EDITOR);
  WINDOW* page = MakeInterface("Main");
  TestObject* obj = Make("Fader", page);
  RuntimeExpression* v = OBJECT::newVariable(obj, "v", 4, 0x201, 1);
  ASSERT_EQ(0, std::system("/usr/bin/oscsend localhost 8003 /Fader/v ifT 7 2.5"));
  for (int k = 0; k < 100 && v->count() != 3; k++) runtime_->tick();
  ASSERT_EQ(3, v->count());
  EXPECT_EQ(7, v->outputValues()[0].intValue());
  EXPECT_EQ(2.5f, v->outputValues()[1].floatValue());
  EXPECT_EQ(1, v->outputValues()[2].intValue());
}

TEST_F(LibloTest, OscdumpReadsTheRuntimesBundles) {
  Start(RUNTIME_MODE_DEVICE);
  WINDOW* page = MakeInterface("Main");
  TestObject* obj = Make("Fader", page);
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    execl("/usr/bin/oscdump", "oscdump", "-L", "9123", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  const int fd = pipeFds[0];
  fcntl(fd, F_SETFL, O_NONBLOCK);
  RuntimeOscTarget& t = runtime_->osc.targets[2];
  t.address = 0x7F000001;
  t.port = 9123;
  std::string seen;
  // oscdump starts in its own time: the message goes out each frame until
  // it shows up (bounded).
  for (int k = 0; k < 400 && seen.find("/Fader/level") == std::string::npos; k++) {
    uint8_t message[64];
    const int32_t size = Osc_BuildMessage(message, sizeof message, "/Fader/level", "fis", 0.25, 42, "hi");
    OscTarget_AppendMessage(&t, message, size);
    runtime_->flushOsc();
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 25) > 0) {
      char buffer[512];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, size_t(n));
    }
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(fd);
  EXPECT_NE(std::string::npos, seen.find("/Fader/level")) << seen;
  EXPECT_NE(std::string::npos, seen.find("0.25")) << seen;
  EXPECT_NE(std::string::npos, seen.find("42")) << seen;
  EXPECT_NE(std::string::npos, seen.find("hi")) << seen;
  (void)obj;
}

}  // namespace
