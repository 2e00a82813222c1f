// One instance per application: real second processes hand their arguments
// over, a hung or dead first instance does not trap them, and the listener
// refuses what it must.
//
// The test program doubles as the program being started: with
// ORVEX_INSTANCE_HELPER set it acts as one start of an application and
// exits before any test runs.
#include "platform/host/host_testing.h"
#include "platform/host/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/error.h"
#include "platform/host/prefs.h"
#include "platform/memory.h"
#include "platform/strings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

uint32_t CodeFromText(const char* text) {
  uint32_t code = 0;
  for (int i = 0; i < 4 && text[i]; ++i) code = (code << 8) | uint8_t(text[i]);
  return code;
}

// ---------------------------------------------------------------------------
// The helper: one start of the application.

std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

void Say(const std::string& line) {
  std::string text = line + "\n";
  ssize_t ignored = write(1, text.data(), text.size());
  (void)ignored;
}

int HelperMain(const char* mode) {
  const char* codeText = getenv("ORVEX_INSTANCE_CODE");
  uint32_t code = CodeFromText(codeText ? codeText : "TEST");
  std::vector<std::string> args = OwnArguments();
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int result = Platform_CheckSingleInstance(int32_t(args.size()), argv.data(), code);
  if (std::strcmp(mode, "second") == 0 || !result) return result ? 11 : 10;

  Say("ready");
  if (getenv("ORVEX_INSTANCE_HOLD")) {
    // The program is still starting: its main loop runs once the test says so.
    char go;
    if (read(0, &go, 1) != 1) return 12;
  }
  // The main loop: hand every request on until the test closes our input.
  for (;;) {
    dstring text;
    while (int32_t kind = Platform_NextInstanceRequest(&text))
      Say(kind == INSTANCE_REQUEST_ACTIVATE ? "A" : "D " + std::string(text.c_str()));
    struct pollfd pfd = {0, POLLIN, 0};
    if (poll(&pfd, 1, 5) > 0) break;  // end of input
  }
  Platform_EndSingleInstance();
  return 0;
}

const bool g_isHelper = [] {
  if (const char* mode = getenv("ORVEX_INSTANCE_HELPER")) _exit(HelperMain(mode));
  return false;
}();

// ---------------------------------------------------------------------------
// Starting helpers.

struct Process {
  pid_t pid = -1;
  int input = -1;   // its standard input
  int output = -1;  // its standard output
  std::string buffered;

  // The next line it printed, or "" when none came in time.
  std::string ReadLine(int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t newline = buffered.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffered.substr(0, newline);
        buffered.erase(0, newline + 1);
        return line;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                         .count());
      if (left <= 0) return "";
      struct pollfd pfd = {output, POLLIN, 0};
      if (poll(&pfd, 1, left) <= 0) return "";
      char chunk[4096];
      ssize_t n = read(output, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffered.append(chunk, size_t(n));
    }
  }

  // Closes its input and waits; the exit status.
  int Finish() {
    if (input >= 0) close(input);
    input = -1;
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
    if (output >= 0) close(output);
    output = -1;
    return status;
  }

  ~Process() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      Finish();
    }
  }
};

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ + "/run");
    fs::create_directories(dir_ + "/work/sub");
    fs::create_directories(dir_ + "/config");
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    Prefs_ForgetApplicationCodeForTests();
  }
  void TearDown() override {
    Platform_EndSingleInstance();
    Platform_SetInstanceNotify(nullptr, nullptr);
    Platform_SetInstancePeerUidForTests(0xFFFFFFFFu);
    Prefs_ForgetApplicationCodeForTests();
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }

  void Start(Process& p, const char* mode, const std::vector<std::string>& args, const std::string& cwd,
             bool hold = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(std::string("ORVEX_INSTANCE_HELPER=") + mode);
    env.push_back("ORVEX_INSTANCE_CODE=" + code_);
    if (hold) env.push_back("ORVEX_INSTANCE_HOLD=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{"orvex"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;

    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (chdir(cwd.c_str()) != 0) _exit(97);
      execve(self, argv.data(), envp.data());
      _exit(96);
    }
    close(in[0]);
    close(out[1]);
    p.pid = pid;
    p.input = in[1];
    p.output = out[0];
  }

  // Runs a second start to its end: its exit status and how long it took.
  int RunSecond(const std::vector<std::string>& args, double* seconds = nullptr) {
    Process p;
    auto begin = std::chrono::steady_clock::now();
    Start(p, "second", args, dir_ + "/work");
    int status = p.Finish();
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string SocketPath() { return dir_ + "/run/Tollivarne/" + code_ + ".sock"; }

  std::string dir_;
  std::string code_ = "TEST";
};

TEST_F(InstanceTest, ArgumentsArriveInOrderAndAbsolute) {
  Process first;
  Start(first, "first", {}, dir_);
  ASSERT_EQ(first.ReadLine(), "ready");

  EXPECT_EQ(RunSecond({"a.qbml", "/abs/b.qbml", "./sub/c d.qbml", "", "-flag", "üñí.qblib"}), 10);
  std::string work = dir_ + "/work";
  EXPECT_EQ(first.ReadLine(), "A");
  EXPECT_EQ(first.ReadLine(), "D " + work + "/a.qbml");
  EXPECT_EQ(first.ReadLine(), "D /abs/b.qbml");
  EXPECT_EQ(first.ReadLine(), "D " + work + "/sub/c d.qbml");
  EXPECT_EQ(first.ReadLine(), "D -flag");
  EXPECT_EQ(first.ReadLine(), "D " + work + "/üñí.qblib");

  // A start without arguments only brings the first to the front.
  EXPECT_EQ(RunSecond({}), 10);
  EXPECT_EQ(first.ReadLine(), "A");
  EXPECT_EQ(first.ReadLine(300), "");

  int status = first.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(SocketPath()));
}

TEST_F(InstanceTest, HandOverIsQueuedBeforeTheMainLoopRuns) {
  Process first;
  Start(first, "first", {}, dir_, true);  // its main loop does not run yet
  ASSERT_EQ(first.ReadLine(), "ready");
  EXPECT_EQ(RunSecond({"late.qbml"}), 10);  // handed over and done meanwhile
  EXPECT_EQ(first.ReadLine(200), "");
  ASSERT_EQ(write(first.input, "g", 1), 1);  // now the main loop runs
  EXPECT_EQ(first.ReadLine(), "A");
  EXPECT_EQ(first.ReadLine(), "D " + dir_ + "/work/late.qbml");
}

TEST_F(InstanceTest, AHungFirstInstanceDoesNotHoldTheSecond) {
  Process first;
  Start(first, "first", {}, dir_);
  ASSERT_EQ(first.ReadLine(), "ready");
  ASSERT_EQ(kill(first.pid, SIGSTOP), 0);
  double seconds = 0;
  EXPECT_EQ(RunSecond({"x.qbml", "y.qbml"}, &seconds), 10);
  // Bounded by the time-outs, not held as long as the first instance hangs
  // (generously: the machine may be loaded).
  EXPECT_LT(seconds, 10.0 * (INSTANCE_TIMEOUT_MS + INSTANCE_CONNECTION_MS) / 1000.0);
  kill(first.pid, SIGCONT);
}

TEST_F(InstanceTest, AStaleSocketIsTakenOver) {
  {
    Process dead;
    Start(dead, "first", {}, dir_);
    ASSERT_EQ(dead.ReadLine(), "ready");
    kill(dead.pid, SIGKILL);
    dead.Finish();
  }
  ASSERT_TRUE(fs::exists(SocketPath()));  // left behind

  Process first;
  Start(first, "first", {}, dir_);
  ASSERT_EQ(first.ReadLine(), "ready");
  EXPECT_EQ(RunSecond({"/p.qbml"}), 10);
  EXPECT_EQ(first.ReadLine(), "A");
  EXPECT_EQ(first.ReadLine(), "D /p.qbml");
}

TEST_F(InstanceTest, DifferentApplicationsDoNotMeet) {
  Process first;
  Start(first, "first", {}, dir_);
  ASSERT_EQ(first.ReadLine(), "ready");
  code_ = "ZWRQ";
  EXPECT_EQ(RunSecond({"/p.qbml"}), 11);  // an instance of its own
}

// ---------------------------------------------------------------------------
// In-process: this process is the first instance; raw clients talk to it.

int ConnectRaw(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  struct timeval timeout = {3, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

std::string Frame(uint32_t length, const std::string& bytes) {
  std::string f;
  for (int i = 0; i < 4; ++i) f.push_back(char(uint8_t(length >> (8 * i))));
  return f + bytes;
}

// Sends the bytes and reads what comes back until the listener closes.
std::string Exchange(int fd, const std::string& bytes) {
  if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  std::string answer;
  char chunk[256];
  ssize_t n;
  while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, size_t(n));
  return answer;
}

std::vector<std::string> Drain() {
  std::vector<std::string> requests;
  dstring text;
  while (int32_t kind = Platform_NextInstanceRequest(&text))
    requests.push_back(kind == INSTANCE_REQUEST_ACTIVATE ? "A" : "D " + std::string(text.c_str()));
  return requests;
}

TEST_F(InstanceTest, TheListenerRefusesHostileTexts) {
  code_ = "HOST";
  char arg0[] = "orvex";
  char* argv[] = {arg0, nullptr};
  ASSERT_EQ(Platform_CheckSingleInstance(1, argv, FourCC("HOST")), 1);
  EXPECT_EQ(Prefs_GetApplicationCode(), FourCC("HOST"));
  EXPECT_EQ(Platform_CheckSingleInstance(1, argv, FourCC("HOST")), 1);  // asking again changes nothing
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/run/Tollivarne").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::atomic<int> notified{0};
  Platform_SetInstanceNotify([](void* user) { ++*static_cast<std::atomic<int>*>(user); }, &notified);

  const std::string greeting = std::string("TVIN") + "HOST";
  const std::string hostile[] = {
      Frame(0, ""),                                 // no text at all
      Frame(1, std::string(1, '\0')),               // an empty text
      Frame(5, "abcde"),                            // unterminated
      Frame(6, std::string("ab\0cd\0", 6)),         // a NUL inside
      Frame(INSTANCE_MAX_TEXT + 1, "x"),            // oversized
      Frame(0xFFFFFFFFu, ""),                       // absurd
      std::string("\x03\x00", 2),                   // a cut header, then the end
  };
  for (const std::string& bytes : hostile) {
    int fd = ConnectRaw(SocketPath());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, bytes), greeting) << "no acknowledgement for a refused text";
    close(fd);
  }
  // Each connection brought the window to the front, nothing else arrived.
  std::vector<std::string> requests = Drain();
  EXPECT_EQ(requests, std::vector<std::string>(std::size(hostile), "A"));

  // The listener still serves: a good text is acknowledged and queued.
  int fd = ConnectRaw(SocketPath());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Exchange(fd, Frame(3, std::string("ok\0", 3))), greeting + "\x01");
  close(fd);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"A", "D ok"}));
  EXPECT_GE(notified.load(), 2);
}

TEST_F(InstanceTest, PeersOfAnotherUserAreRefused) {
  code_ = "HOST";
  char arg0[] = "orvex";
  char* argv[] = {arg0, nullptr};
  ASSERT_EQ(Platform_CheckSingleInstance(1, argv, FourCC("HOST")), 1);
  Platform_SetInstancePeerUidForTests(uint32_t(getuid()) + 1);  // we now look like a stranger
  int fd = ConnectRaw(SocketPath());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Exchange(fd, Frame(3, std::string("ok\0", 3))), "");  // no greeting, nothing taken
  close(fd);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(InstanceTest, EndReleasesTheInstance) {
  code_ = "HOST";
  char arg0[] = "orvex";
  char* argv[] = {arg0, nullptr};
  ASSERT_EQ(Platform_CheckSingleInstance(1, argv, FourCC("HOST")), 1);
  EXPECT_EQ(RunSecond({"/x"}), 10);  // a second process sees us
  EXPECT_EQ(Drain(), (std::vector<std::string>{"A", "D /x"}));
  Platform_EndSingleInstance();
  EXPECT_FALSE(fs::exists(SocketPath()));
  EXPECT_EQ(RunSecond({"/x"}), 11);  // now it is an instance itself
  EXPECT_TRUE(Drain().empty());
}

TEST(InstanceArguments, RelativePathsBecomeAbsolute) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string base = std::string(cwd) == "/" ? "" : cwd;
  struct Case {
    const char* argument;
    std::string expected;
  } cases[] = {
      {"/abs/file.qbml", "/abs/file.qbml"},
      {"file.qbml", base + "/file.qbml"},
      {"./file.qbml", base + "/file.qbml"},
      {".//./x/y", base + "/x/y"},
      {"../up.qbml", base + "/../up.qbml"},
      {"-gpu=opengl", "-gpu=opengl"},
      {"", ""},
  };
  for (const Case& c : cases) {
    dstring out;
    Platform_MakeAbsoluteArgument(c.argument, &out);
    EXPECT_EQ(std::string(out.c_str()), c.expected) << c.argument;
  }
}

// A path that does not fit is refused whole, never handed on cut to
// another file's name.
TEST(InstanceArguments, APathThatDoesNotFitIsRefusedNotCut) {
  cstring<16> small;
  small.set("old");
  EXPECT_EQ(Platform_MakeAbsoluteArgument("/a/very/long/path/name.qbml", &small), 0);
  EXPECT_STREQ(small.c_str(), "");
  EXPECT_NE(std::string(LastErrorText()).find("too long"), std::string::npos);
  EXPECT_EQ(Platform_MakeAbsoluteArgument("relative.qbml", &small), 0);
  EXPECT_STREQ(small.c_str(), "");
  EXPECT_EQ(Platform_MakeAbsoluteArgument("/a.qbml", &small), 1);
  EXPECT_STREQ(small.c_str(), "/a.qbml");
}

}  // namespace
