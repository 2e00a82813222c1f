// The programs as processes: a start-up failure ends them with a non-zero
// exit code and its message; SIGTERM and SIGINT close a running program in
// order with exit code 0 (under the sanitizers, so a crash or a leak on
// the way out fails too).
//
// The programs bind the bridge's fixed ports and write preferences: each
// runs in a private network namespace (tools/netns-run) with configuration,
// data, cache, state and runtime folders of its own, so a test run touches
// neither the host's network nor the user's folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/private_display.h"
#include "common/x_error_lines.h"

namespace {

const std::string kEditor = std::string(ORVEX_BINARY_DIR) + "/src/darurivoze/orvex-editor";
const std::string kDaemon = std::string(ORVEX_BINARY_DIR) + "/src/daemon/orvex-daemon";
const std::string kNetnsRun = std::string(ORVEX_SOURCE_DIR) + "/tools/netns-run";

// The folders a program's environment names for its own use.
const char* const kFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                        "XDG_RUNTIME_DIR"};

// Fresh private folders for each test, removed after it.
class ProgramProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[] = "/tmp/orvex-process-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(base));
    base_ = base;
    for (const char* variable : kFolderVariables) {
      std::string folder = base_ + "/" + variable;
      ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
      folders_.push_back(std::string(variable) + "=" + folder);
    }
  }
  void TearDown() override {
    if (!base_.empty()) std::system(("rm -rf '" + base_ + "'").c_str());
  }
  std::string base_;
  std::vector<std::string> folders_;  // "NAME=folder" for the programs' environment
};

struct Child {
  pid_t pid = -1;
  int errFd = -1;
};

// Starts the program in its own network namespace with the private folders
// and the environment changes given ("NAME=value" sets, "NAME" alone
// removes); its standard error goes to a pipe. The process becomes the
// program (the namespace helper replaces itself with it).
Child Start(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& folders, const std::vector<std::string>& changes) {
  std::vector<std::string> env = folders;
  env.insert(env.end(), changes.begin(), changes.end());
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
    argv.push_back(const_cast<char*>(kNetnsRun.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kNetnsRun.c_str(), argv.data());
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

// Waits for the child's end (bounded generously); its exit status. An X
// protocol error the program met and only told on the error stream fails
// the case, as in every whole-program run.
int Finish(Child& child, std::string* err) {
  *err = ReadAll(child.errFd);
  EXPECT_EQ("", xerrorlines::Unexpected(*err)) << "the program met X protocol errors nothing caught";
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

// The file the process runs ("" when it is gone).
std::string Executable(pid_t pid) {
  char path[PATH_MAX];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// The network namespace the process lives in ("" when it is gone).
std::string NetworkNamespace(pid_t pid) {
  char link[256];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, size_t(n)) : std::string();
}

// True once the process is the program and catches the signal (its handler
// is installed), not the namespace helper on its way to it.
bool Catches(pid_t pid, int signal, const std::string& program) {
  char real[PATH_MAX];
  if (!realpath(program.c_str(), real) || Executable(pid) != real) return false;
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

TEST_F(ProgramProcessTest, NoDisplayEndsWithMessageAndNonZeroExit) {
  for (const std::string& program : {kEditor, kDaemon}) {
    SCOPED_TRACE(program);
    Child child = Start(program, {}, folders_, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"});
    std::string err;
    int status = Finish(child, &err);
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(1, WEXITSTATUS(status)) << err;
    EXPECT_NE(std::string::npos, err.find("display")) << err;
  }
}

TEST_F(ProgramProcessTest, RefusedRendererEndsWithMessageAndNonZeroExit) {
  Child child = Start(kEditor, {"-gpu=OpenGL"}, folders_, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy"});
  std::string err;
  int status = Finish(child, &err);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(1, WEXITSTATUS(status)) << err;
  EXPECT_NE(std::string::npos, err.find("OpenGL")) << err;
}

// Reads the child's standard error into *err until it holds text (true) or
// the stream ends or 60 s pass without it (false).
bool ReadUntil(const Child& child, const std::string& text, std::string* err) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  while (err->find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p = {child.errFd, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t n = read(child.errFd, buffer, sizeof buffer);
    if (n <= 0) return false;
    err->append(buffer, size_t(n));
  }
  return true;
}

// A start that fails after the editor's runtime has started (its bridge
// engine gets no socket: every IPv4 socket after the runtime's port is
// refused) shows why, ends with exit code 1 and stops what it had started:
// the runtime, its ports and records are gone before the process's statics
// are, so nothing is reached after its end (under the sanitizers the
// runtime's clean-up at exit was reported as a call on a destroyed port
// handler). The box is closed as the program closes: SIGTERM.
TEST_F(ProgramProcessTest, AStartFailingAfterTheRuntimeStopsWhatItStarted) {
  std::vector<std::string> env = DisplayEnvironment();
  env.push_back("LSAN_OPTIONS=suppressions=" + std::string(ORVEX_TEST_DATA_DIR) + "/lsan.supp");
  env.push_back("LD_PRELOAD=" + std::string(ORVEX_SOCKET_REFUSAL));
  env.push_back("SOCKET_REFUSAL_AFTER_PORT=8003");
  // The preloaded library comes before the sanitizers' run-time.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  Child child = Start(kEditor, {}, folders_, env);
  std::string err;
  const bool said = ReadUntil(child, "Orvex Editor: Unable to start the network bridge", &err);
  if (said) kill(child.pid, SIGTERM);
  // What came before the message is read here; Finish reads the rest.
  EXPECT_EQ("", xerrorlines::Unexpected(err)) << "the program met X protocol errors nothing caught";
  std::string rest;
  const int status = Finish(child, &rest);
  err += rest;
  ASSERT_TRUE(said) << "no start failure was reported: " << err;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << err;
  EXPECT_EQ(1, WEXITSTATUS(status)) << err;
  EXPECT_EQ(std::string::npos, err.find("runtime error")) << err;
  EXPECT_EQ(std::string::npos, err.find("Sanitizer")) << err;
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

TEST_F(ProgramProcessTest, OpenGlRendererStartsDrawsAndClosesInOrder) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is not set): no OpenGL context can be made";
  std::vector<std::string> env = DisplayEnvironment();
  env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  env.push_back("LSAN_OPTIONS=suppressions=" + std::string(ORVEX_TEST_DATA_DIR) + "/lsan.supp");
  Child child = Start(kEditor, {"-gpu=opengl"}, folders_, env);
  bool ready = false;
  for (int i = 0; i < 3000 && !ready; ++i) {
    ready = Catches(child.pid, SIGTERM, kEditor) && HasOpenGlDriver(child.pid);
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

TEST_F(ProgramProcessTest, TooManyArgumentsAreRefusedNotCut) {
  std::vector<std::string> args(300, "a");
  Child child = Start(kEditor, args, folders_, {"DISPLAY", "WAYLAND_DISPLAY"});
  std::string err;
  int status = Finish(child, &err);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(1, WEXITSTATUS(status)) << err;
  EXPECT_NE(std::string::npos, err.find("Too many command-line arguments")) << err;
}

TEST_F(ProgramProcessTest, TermAndIntCloseARunningProgramInOrder) {
  struct Case {
    std::string program;
    int signal;
  };
  for (const Case& c : {Case{kEditor, SIGTERM}, Case{kDaemon, SIGINT}}) {
    SCOPED_TRACE(c.program + " signal " + std::to_string(c.signal));
    std::vector<std::string> env = DisplayEnvironment();
    env.push_back("LSAN_OPTIONS=suppressions=" + std::string(ORVEX_TEST_DATA_DIR) + "/lsan.supp");
    Child child = Start(c.program, {}, folders_, env);
    // Sent once the program has made the signal a close request.
    bool ready = false;
    for (int i = 0; i < 3000 && !ready; ++i) {
      ready = Catches(child.pid, c.signal, c.program);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ready) << "the program never installed its handler";
    const std::string network = NetworkNamespace(child.pid);
    kill(child.pid, c.signal);
    std::string err;
    int status = Finish(child, &err);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << err;
    EXPECT_EQ(0, WEXITSTATUS(status)) << err;
    if (err.find("netns-run: no private network namespace") == std::string::npos) {
      EXPECT_NE(NetworkNamespace(getpid()), network) << "the program ran in the host's network";
    }
  }
  // What they stored went into the private configuration folder.
  struct stat info;
  EXPECT_EQ(0, stat((base_ + "/XDG_CONFIG_HOME/Tollivarne").c_str(), &info)) << "no preferences in the private folder";
}

// A second start with a path hands it to the first instance and ends at
// once with exit code 0 without a window; the first opens the project (it
// then joins the desktop's recent files in the private data folder).
TEST_F(ProgramProcessTest, ASecondStartHandsItsPathToTheFirstAndEnds) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is not set)";
  std::vector<std::string> env = DisplayEnvironment();
  env.push_back("LSAN_OPTIONS=suppressions=" + std::string(ORVEX_TEST_DATA_DIR) + "/lsan.supp");
  Child first = Start(kEditor, {}, folders_, env);
  const std::string socket = base_ + "/XDG_RUNTIME_DIR/Tollivarne/VXED.sock";
  bool ready = false;
  for (int i = 0; i < 3000 && !ready; ++i) {
    struct stat info;
    ready = Catches(first.pid, SIGTERM, kEditor) && stat(socket.c_str(), &info) == 0;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ready) << "the first instance never listened";
  const std::string project = base_ + "/handed over.qbml";
  std::ofstream(project, std::ios::binary) << "<QBML>\r\n</QBML>\r\n";

  // The second start, outside any namespace of its own: it binds nothing.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const pid_t second = fork();
  if (second == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    for (const std::string& e : folders_) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    execl(kEditor.c_str(), kEditor.c_str(), project.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  Child handing{second, fds[0]};
  std::string secondErr;
  const int secondStatus = Finish(handing, &secondErr);
  ASSERT_TRUE(WIFEXITED(secondStatus)) << secondErr;
  EXPECT_EQ(0, WEXITSTATUS(secondStatus)) << secondErr;

  // The first opened it: the project is in its recent files.
  const std::string recent = base_ + "/XDG_DATA_HOME/recently-used.xbel";
  bool opened = false;
  for (int i = 0; i < 3000 && !opened; ++i) {
    std::ifstream in(recent);
    std::stringstream text;
    text << in.rdbuf();
    opened = text.str().find("handed%20over.qbml") != std::string::npos;
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(opened) << "the first instance did not open the handed-over project";
  kill(first.pid, SIGTERM);
  std::string err;
  const int status = Finish(first, &err);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << err;
  EXPECT_EQ(0, WEXITSTATUS(status)) << err;
}

// True once the X server shows a window of the process (a viewable
// top-level window whose _NET_WM_PID names it).
bool ShowsWindowOf(int display, pid_t pid) {
  Display* d = XOpenDisplay((":" + std::to_string(display)).c_str());
  if (!d) return false;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  bool found = false;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
              Success &&
          data && n == 1 && format == 32) {
        found = *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
      }
      if (data) XFree(data);
    }
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return found;
}

// The X server going away under a running program ends it at once with
// exit code 1 and a message. Its clean-up does not run against windows,
// ports and threads that are still in use: under the sanitizers that
// clean-up, run from Xlib's exit(), was reported as a call on a destroyed
// object.
TEST_F(ProgramProcessTest, LosingTheDisplayEndsWithMessageWithoutCleanUp) {
  for (const std::string& program : {kEditor, kDaemon}) {
    SCOPED_TRACE(program);
    int number = -1;
    const pid_t server = privatedisplay::StartServer("1024x768x24", &number);
    if (server < 0) GTEST_SKIP() << "no X server could be started (Xvfb missing)";
    Child child = Start(program, {}, folders_,
                        {"DISPLAY=:" + std::to_string(number), "SDL_VIDEODRIVER=x11",
                         "LSAN_OPTIONS=suppressions=" + std::string(ORVEX_TEST_DATA_DIR) + "/lsan.supp"});
    bool shown = false;
    for (int i = 0; i < 600 && !shown; ++i) {
      shown = ShowsWindowOf(number, child.pid);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    std::string err;
    const int status = Finish(child, &err);
    ASSERT_TRUE(shown) << "the program never showed a window: " << err;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << err;
    EXPECT_EQ(1, WEXITSTATUS(status)) << err;
    EXPECT_NE(std::string::npos, err.find("The connection to the display was lost")) << err;
    EXPECT_EQ(std::string::npos, err.find("runtime error")) << err;
    EXPECT_EQ(std::string::npos, err.find("Sanitizer")) << err;
  }
}

}  // namespace
