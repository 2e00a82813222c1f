// The text clipboard against other X clients under Xvfb: text made of every
// printable CP1252 character goes to xclip as UTF-8 and comes back from it,
// at sizes that need INCR transfers; an owner that vanishes or stays silent
// mid-transfer gives no text instead of a hang.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/clipboard.h"
#include "platform/host/cp1252.h"
#include "platform/platform_helper.h"

// Last: Xlib's macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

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
  while (text.size() < std::max(size, table.size())) text += table;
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
  EXPECT_TRUE(Clipboard_SetText(text.data(), int32_t(text.size())));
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

// Starts xclip owning the clipboard with the UTF-8 input, in the foreground
// (it ends when it loses the selection); its pid, or -1.
pid_t StartXclipOwner(const std::string& utf8) {
  int in[2];
  if (pipe(in) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(in[0]);
    close(in[1]);
    execlp("xclip", "xclip", "-i", "-selection", "clipboard", "-quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  size_t written = 0;
  while (written < utf8.size()) {
    const ssize_t n = write(in[1], utf8.data() + written, utf8.size() - written);
    if (n <= 0) break;
    written += size_t(n);
  }
  close(in[1]);
  return pid;
}

void StopChild(pid_t pid) {
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
}

// Reads the clipboard until it no longer holds `marker` (another program
// took it over and its text came whole) or a minute passes.
std::string ReadOnceTakenOver(const std::string& marker) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    const int32_t size = Clipboard_GetTextSize();
    text.assign(size_t(size > 0 ? size : 1), '\0');
    text.resize(size_t(Clipboard_GetText(text.data(), int32_t(text.size()))));
    // xclip may take the clipboard over between the size and the text: then
    // the text was cut to the old size, and the size now differs.
    if (Clipboard_GetTextSize() != size) continue;
    // A transfer that did not finish in its time (a loaded machine) gave
    // nothing (the marker and the texts sent are never empty): ask again.
    if (text.empty()) {
      poll(nullptr, 0, 20);
      continue;
    }
    if (text != marker) return text;
    poll(nullptr, 0, 20);
  }
  return text;
}

TEST_P(XclipTest, XclipGivesUsItsText) {
  const std::string marker = "marker";
  EXPECT_TRUE(Clipboard_SetText(marker.data(), int32_t(marker.size())));
  const std::string text = Sample(GetParam());
  const pid_t pid = StartXclipOwner(ToUtf8(text));
  ASSERT_GT(pid, 0);
  const std::string seen = ReadOnceTakenOver(marker);
  StopChild(pid);
  ASSERT_EQ(text.size(), seen.size());
  EXPECT_TRUE(text == seen) << "we got other bytes";
}

TEST_P(XclipTest, OurOwnTextComesBack) {
  const std::string text = Sample(GetParam());
  EXPECT_TRUE(Clipboard_SetText(text.data(), int32_t(text.size())));
  std::string back(text.size() + 1, '\0');
  EXPECT_EQ(Clipboard_GetTextSize(), int32_t(text.size()) + 1);
  ASSERT_EQ(Clipboard_GetText(back.data(), int32_t(back.size())), int32_t(text.size()));
  back.resize(text.size());
  EXPECT_TRUE(back == text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, XclipTest, ::testing::Values(size_t(0), size_t(1) << 20, size_t(20) << 20),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return info.param == 0 ? std::string("Cp1252Table")
                                                  : std::to_string(info.param >> 20) + "MB";
                         });

// A clipboard owner of the test's own that misbehaves: it announces an INCR
// transfer, sends one chunk and then either closes its connection or stays
// silent.
class FakeOwner {
 public:
  explicit FakeOwner(bool vanish) : vanish_(vanish) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    incr_ = XInternAtom(display_, "INCR", False);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeOwner() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }
  bool Ready() const { return display_ != nullptr; }
  bool ChunkSent() const { return chunkSent_; }

 private:
  // The next event, or false once the test is over or a minute passed.
  bool Next(XEvent* event) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done_ && std::chrono::steady_clock::now() < deadline) {
      if (XPending(display_) > 0) {
        XNextEvent(display_, event);
        return true;
      }
      pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 10);
    }
    return false;
  }

  void Serve() {
    XEvent event;
    do {
      if (!Next(&event)) return;
    } while (event.type != SelectionRequest);
    const XSelectionRequestEvent request = event.xselectionrequest;
    XSelectInput(display_, request.requestor, PropertyChangeMask);
    const long size = 1 << 20;
    XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = request.property;
    reply.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
    do {
      if (!Next(&event)) return;
    } while (event.type != PropertyNotify || event.xproperty.state != PropertyDelete ||
             event.xproperty.atom != request.property);
    const std::string chunk(1000, 'a');
    XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(chunk.data()), int(chunk.size()));
    XSync(display_, False);
    chunkSent_ = true;
    if (vanish_) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
  }

  bool vanish_;
  Display* display_ = nullptr;
  Atom clipboard_ = None, incr_ = None;
  Window window_ = 0;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<bool> chunkSent_{false};
};

class BrokenOwnerTest : public XclipTest {};

TEST_P(BrokenOwnerTest, TransferThatStopsGivesNoText) {
  FakeOwner owner(GetParam() != 0);
  ASSERT_TRUE(owner.Ready());
  const auto start = std::chrono::steady_clock::now();
  char buffer[16] = "junk";
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(owner.ChunkSent()) << "the read gave up before the transfer began";
  // Bounded by the wait without progress, not by the owner.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

INSTANTIATE_TEST_SUITE_P(Owners, BrokenOwnerTest, ::testing::Values(size_t(0), size_t(1)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(info.param ? "Vanishes" : "FallsSilent");
                         });

}  // namespace
