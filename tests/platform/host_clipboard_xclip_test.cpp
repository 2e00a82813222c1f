// The text clipboard against another X client (xclip) under Xvfb: 1 MB of
// text made of every printable CP1252 character reaches xclip as UTF-8.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/clipboard.h"
#include "platform/host/cp1252.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

class SdlEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { SDL_Quit(); }
};
const auto* const g_sdl = ::testing::AddGlobalTestEnvironment(new SdlEnvironment);

bool HaveXclip() {
  for (const char* dir : {"/usr/bin/xclip", "/usr/local/bin/xclip", "/bin/xclip"}) {
    if (access(dir, X_OK) == 0) return true;
  }
  return false;
}

// Runs xclip with the arguments, feeding `input` on its standard input and
// collecting its standard output, while this program keeps answering the
// X server's selection requests (SDL pumps them). Bounded to a minute.
bool RunXclip(const std::vector<std::string>& args, const std::string& input, std::string* output, int* status) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    static char name[] = "xclip";
    argv.push_back(name);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("xclip", argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool outOpen = true;
  while (outOpen && std::chrono::steady_clock::now() < deadline) {
    SDL_PumpEvents();
    pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    poll(fds, in[1] >= 0 ? 2 : 1, 5);
    if (in[1] >= 0 && written < input.size()) {
      const ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
    }
    if (in[1] >= 0 && written == input.size()) {
      close(in[1]);
      in[1] = -1;
    }
    char buffer[65536];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      output->append(buffer, size_t(n));
    } else if (n == 0) {
      outOpen = false;
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  int st = 0;
  for (;;) {
    SDL_PumpEvents();
    if (waitpid(pid, &st, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return false;
    }
    poll(nullptr, 0, 5);
  }
  *status = st;
  return true;
}

std::string ToUtf8(const std::string& cp1252) {
  std::string out(size_t(Cp1252_Utf8Size(cp1252.data(), int64_t(cp1252.size()))), '\0');
  out.resize(size_t(Cp1252_ToUtf8(cp1252.data(), int64_t(cp1252.size()), out.data())));
  return out;
}

// Every printable CP1252 byte, then a repeating pattern of them up to size.
std::string Sample(size_t size) {
  std::string table;
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    table += char(b);
  }
  table += '\n';
  std::string text;
  while (text.size() < size) text += table;
  text.resize(std::max(size, table.size()));
  return text;
}

class XclipTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (set DISPLAY to an Xvfb display)";
    if (!HaveXclip()) GTEST_SKIP() << "xclip is not installed (tools/setup.sh installs it)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "display cannot be opened: " << SDL_GetError();
    videoUp_ = true;
  }
  void TearDown() override {
    Clipboard_Shutdown();
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool videoUp_ = false;
};

TEST_P(XclipTest, WeGiveXclipOurText) {
  const std::string text = Sample(GetParam());
  Clipboard_SetText(text.data(), int32_t(text.size()));
  SDL_PumpEvents();  // the ownership reaches the server before xclip asks
  std::string seen;
  int status = 0;
  ASSERT_TRUE(RunXclip({"-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, "", &seen, &status));

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  const std::string expected = ToUtf8(text);
  ASSERT_EQ(expected.size(), seen.size());
  EXPECT_TRUE(expected == seen) << "the desktop got other bytes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, XclipTest, ::testing::Values(size_t(1) << 20),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return info.param == 0 ? std::string("Cp1252Table")
                                                  : std::to_string(info.param >> 20) + "MB";
                         });

}  // namespace
