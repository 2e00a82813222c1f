// The programs as processes: a start-up failure ends them with a non-zero
// exit code and its message; SIGTERM and SIGINT close a running program in
// order with exit code 0 (under the sanitizers, so a crash or a leak on
// the way out fails too).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kEditor = std::string(ORVEX_BINARY_DIR) + "/src/darurivoze/orvex-editor";
const std::string kDaemon = std::string(ORVEX_BINARY_DIR) + "/src/daemon/orvex-daemon";

struct Child {
  pid_t pid = -1;
  int errFd = -1;
};

// Starts the program with the environment changes given ("NAME=value" sets,
// "NAME" alone removes); its standard error goes to a pipe.
Child Start(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  child.errFd = fds[0];
  return child;
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) out.append(buffer, size_t(n));
  close(fd);
  return out;
}

// Waits for the child's end (bounded generously); its exit status.
int Finish(Child& child, std::string* err) {
  *err = ReadAll(child.errFd);
  int status = 0;
  for (int i = 0; i < 6000; ++i) {
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child.pid, SIGKILL);
  waitpid(child.pid, &status, 0);
  ADD_FAILURE() << "the program did not end";
  return status;
}

// True once the process catches the signal (its handler is installed).
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal - 1)) & 1ull;
    }
  }
  return false;
}

// The display the tests may use: the one the test run gives, else SDL's
// dummy driver.
std::vector<std::string> DisplayEnvironment() {
  if (std::getenv("DISPLAY")) return {"SDL_VIDEODRIVER=x11"};
  return {"SDL_VIDEODRIVER=dummy"};
}

TEST(ProgramProcessTest, NoDisplayEndsWithMessageAndNonZeroExit) {
  for (const std::string& program : {kEditor, kDaemon}) {
    SCOPED_TRACE(program);
    Child child = Start(program, {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"});
    std::string err;
    int status = Finish(child, &err);
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(1, WEXITSTATUS(status)) << err;
    EXPECT_NE(std::string::npos, err.find("display")) << err;
  }
}

TEST(ProgramProcessTest, RefusedRendererEndsWithMessageAndNonZeroExit) {
  Child child = Start(kEditor, {"-gpu=OpenGL"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy"});
  std::string err;
  int status = Finish(child, &err);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(1, WEXITSTATUS(status)) << err;
  EXPECT_NE(std::string::npos, err.find("OpenGL")) << err;
}

// True once the process has loaded an OpenGL driver (its first context is
// made).
bool HasOpenGlDriver(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("_dri.so") != std::string::npos) return true;
  }
  return false;
}

TEST(ProgramProcessTest, OpenGlRendererStartsDrawsAndClosesInOrder) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is not set): no OpenGL context can be made";
  std::vector<std::string> env = DisplayEnvironment();
  env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  env.push_back("LSAN_OPTIONS=suppressions=" + std::string(ORVEX_TEST_DATA_DIR) + "/lsan.supp");
  Child child = Start(kEditor, {"-gpu=opengl"}, env);
  bool ready = false;
  for (int i = 0; i < 3000 && !ready; ++i) {
    ready = Catches(child.pid, SIGTERM) && HasOpenGlDriver(child.pid);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ready) << "the program never made its OpenGL context";
  kill(child.pid, SIGTERM);
  std::string err;
  int status = Finish(child, &err);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << err;
  EXPECT_EQ(0, WEXITSTATUS(status)) << err;
  // Every shader program compiled and linked.
  EXPECT_EQ(std::string::npos, err.find("GLES:")) << err;
}

TEST(ProgramProcessTest, TooManyArgumentsAreRefusedNotCut) {
  std::vector<std::string> args(300, "a");
  Child child = Start(kEditor, args, {"DISPLAY", "WAYLAND_DISPLAY"});
  std::string err;
  int status = Finish(child, &err);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(1, WEXITSTATUS(status)) << err;
  EXPECT_NE(std::string::npos, err.find("Too many command-line arguments")) << err;
}

TEST(ProgramProcessTest, TermAndIntCloseARunningProgramInOrder) {
  struct Case {
    std::string program;
    int signal;
  };
  for (const Case& c : {Case{kEditor, SIGTERM}, Case{kDaemon, SIGINT}}) {
    SCOPED_TRACE(c.program + " signal " + std::to_string(c.signal));
    std::vector<std::string> env = DisplayEnvironment();
    env.push_back("LSAN_OPTIONS=suppressions=" + std::string(ORVEX_TEST_DATA_DIR) + "/lsan.supp");
    Child child = Start(c.program, {}, env);
    // Sent once the program has made the signal a close request.
    bool ready = false;
    for (int i = 0; i < 3000 && !ready; ++i) {
      ready = Catches(child.pid, c.signal);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ready) << "the program never installed its handler";
    kill(child.pid, c.signal);
    std::string err;
    int status = Finish(child, &err);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << err;
    EXPECT_EQ(0, WEXITSTATUS(status)) << err;
  }
}

}  // namespace
