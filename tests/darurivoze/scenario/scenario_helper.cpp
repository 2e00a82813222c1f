#include "darurivoze/scenario/scenario_helper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <dirent.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/golden.h"
#include "common/private_display.h"
#include "common/x_error_lines.h"

// Xlib last: its macros (None, Bool, Status) collide with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include "darurivoze/scenario/scenario_helper_x11.h"

namespace scenario {

namespace {

// The test's screen: tall enough that the palette shows every kind without
// scrolling.
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 2200;
// The shared segment the screen is read through holds the whole screen.
constexpr size_t kSharedBytes = size_t(kScreenWidth) * size_t(kScreenHeight) * 4;

// Starts Xvfb on a display number nobody holds and points DISPLAY at it
// for the rest of the process; the server ends with the process.
bool StartPrivateDisplay() {
  return privatedisplay::StartPrivateDisplay(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) +
                                             "x24");
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string TestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scenario";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

unsigned long CardinalProperty(Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32) {
    value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return value;
}

std::string Utf8Property(Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, XInternAtom(d, "UTF8_STRING", False),
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return out;
}

std::string WindowClass(Display* d, Window w) {
  XClassHint hint{};
  std::string out;
  if (XGetClassHint(d, w, &hint)) {
    if (hint.res_class) out = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pixels and texts.

Box Changed(const Image& before, const Image& after, int tolerance) {
  if (before.box.w != after.box.w || before.box.h != after.box.h) return after.box;
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  for (int y = 0; y < after.box.h; ++y) {
    for (int x = 0; x < after.box.w; ++x) {
      const size_t i = size_t(y) * size_t(after.box.w) + size_t(x);
      if (Near(before.pixels[i], after.pixels[i], tolerance)) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return Box();
  return Box{after.box.x + x0, after.box.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

int CountNear(const Image& image, uint32_t colour, int tolerance) {
  int n = 0;
  for (uint32_t p : image.pixels) n += Near(p, colour, tolerance) ? 1 : 0;
  return n;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountOf(const std::string& text, const std::string& start) {
  int n = 0;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    const char next = at + start.size() < text.size() ? text[at + start.size()] : '\0';
    // "<WINDOW class=\"Step\"" must not count "<WINDOW class=\"StepNote\"".
    if (start.back() == '"' || next == ' ' || next == '>' || next == '/' || next == '\r' || next == '\n') ++n;
  }
  return n;
}

std::string AttributeOf(const std::string& text, const std::string& start, const std::string& name) {
  const size_t at = text.find(start);
  if (at == std::string::npos) return std::string();
  const size_t end = text.find('>', at);
  const std::string element = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  const std::string key = " " + name + "=\"";
  const size_t k = element.find(key);
  if (k == std::string::npos) return std::string();
  const size_t v = k + key.size();
  const size_t q = element.find('"', v);
  return q == std::string::npos ? std::string() : element.substr(v, q - v);
}

std::string ElementOf(const std::string& project, const std::string& className) {
  const size_t at = project.find("<WINDOW class=\"" + className + "\"");
  if (at == std::string::npos) return std::string();
  return project.substr(at, project.find('>', at) - at + 1);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now > end) return false;
    // A check that scans a large grab is asked less often: the pause is
    // at least twice what the check took, so the waiting side takes at
    // most a third of a processor from the program it waits for.
    std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(15),
                                                                              2 * (now - start)));
  }
}

// ---------------------------------------------------------------------------
// The fixture.

namespace {

// The windows the scenarios look through (the program's, the window
// manager's) come and go while they look: a request about one that has just
// gone fails with BadWindow, and the call that made it answers as for no
// window. Any other error ends the process as Xlib's own handler does.
XErrorHandler xDefaultHandler = nullptr;

int IgnoreGoneWindows(Display* d, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return xDefaultHandler ? xDefaultHandler(d, error) : 0;
}

}  // namespace

void ScenarioTest::SetUp() {
  if (!StartPrivateDisplay()) GTEST_SKIP() << "no X server (Xvfb) could be started";
  display_ = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display_) << "the private X display does not answer";
  const XErrorHandler previous = XSetErrorHandler(IgnoreGoneWindows);
  if (previous != IgnoreGoneWindows) xDefaultHandler = previous;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(D(display_), &event, &error, &major, &minor)) GTEST_SKIP() << "the X server has no XTest";
  AttachSharedScreen();
  char base[] = "/tmp/orvex-scenario-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(base));
  dir_ = base;
  for (const char* sub : {"home", "config", "data", "cache", "state", "runtime", "bin", "work"}) {
    ASSERT_EQ(0, mkdir((dir_ + "/" + sub).c_str(), 0700));
  }
  // The desktop's file chooser: answers what the test queued for this run
  // (cancels when nothing was) and notes its arguments.
  const std::string chooser = dir_ + "/bin/zenity";
  WriteFile(chooser, "#!/bin/sh\n"
                     "d='" + dir_ + "'\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/chooser-args\"; done\n"
                     "printf '%s\\n' '--end--' >> \"$d/chooser-args\"\n"
                     "n=$(cat \"$d/chooser-count\" 2>/dev/null || echo 0)\n"
                     "n=$((n+1))\n"
                     "echo $n > \"$d/chooser-count\"\n"
                     "[ -f \"$d/chooser-answer-$n\" ] || exit 1\n"
                     "cat \"$d/chooser-answer-$n\"\n");
  ASSERT_EQ(0, chmod(chooser.c_str(), 0700));
  // The pointer starts away from every window.
  XTestFakeMotionEvent(D(display_), -1, kScreenWidth - 1, kScreenHeight - 1, CurrentTime);
  XSync(D(display_), False);
  const char* manager = getenv("ORVEX_SCENARIO_WM");
  if (manager && *manager) {
    ASSERT_TRUE(StartWindowManager(manager)) << manager << " did not take the display";
  }
}

// Starts the window manager on the test's display with folders of the
// test's own (so it reads its system-wide settings) and waits until it has
// finished starting: it names its check window on the root window early,
// and lists the windows it manages (an empty _NET_CLIENT_LIST) once it has
// taken them. openbox drops a map request that comes in between (on a
// loaded or fresh machine that interval lasts seconds): the scenarios start
// the program once it has finished, except the one that starts the two
// together, as a session does, where the program must show its window all
// the same.
bool ScenarioTest::StartWindowManager(const std::string& name) {
  return LaunchWindowManager(name) && WaitWindowManagerStarted();
}

bool ScenarioTest::LaunchWindowManager(const std::string& name) {
  windowManager_ = fork();
  if (windowManager_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int out = open((dir_ + "/wm.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    execlp(name.c_str(), name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return windowManager_ > 0;
}

bool ScenarioTest::WaitWindowManagerStarted() {
  if (windowManager_ <= 0) return false;
  Display* d = D(display_);
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", False);
  auto present = [d](Atom property, unsigned long least) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), property, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count >= least;
    if (data) XFree(data);
    return found;
  };
  return WaitUntil([&] {
    int status = 0;
    if (waitpid(windowManager_, &status, WNOHANG) == windowManager_) {
      windowManager_ = -1;
      return true;  // it ended: reported below
    }
    return present(check, 1) && present(clients, 0);
  }) && windowManager_ > 0;
}

void ScenarioTest::TearDown() {
  if (HasFailure() && display_) {
    const std::string shot = SaveScreenshot(TestName());
    std::string log = EditorLog();
    if (log.size() > 6000) log = "..." + log.substr(log.size() - 6000);
    ADD_FAILURE() << "the screen at the failure: " << shot << "\nthe program's output:\n" << log;
  }
  // A close signal closes the program in order; one with unsaved changes
  // stays to ask about them, and is then ended outright.
  if (editor_ > 0 && !exited_) {
    kill(editor_, SIGTERM);
    WaitForExit(8);
  }
  CheckXErrors();
  if (windowManager_ > 0) {
    kill(windowManager_, SIGTERM);
    waitpid(windowManager_, nullptr, 0);
    windowManager_ = -1;
  }
  if (display_) {
    DetachSharedScreen();
    XCloseDisplay(D(display_));
  }
  display_ = nullptr;
  if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  delete layout_;
  layout_ = nullptr;
}

void ScenarioTest::CheckXErrors() {
  // The program tells an X protocol error nothing caught on a line of its
  // own and goes on: a request the program should not have made. Each is a
  // failure unless the case named it as expected.
  EXPECT_EQ("", xerrorlines::Unexpected(EditorLog(), expectedXErrors_))
      << "the program met X protocol errors nothing caught";
}

bool ScenarioTest::StartEditorWithWindowManager(const std::string& manager, const std::vector<std::string>& args) {
  if (!LaunchWindowManager(manager)) {
    ADD_FAILURE() << manager << " could not be started";
    return false;
  }
  if (!StartEditor(args)) return false;
  if (!WaitWindowManagerStarted()) {
    ADD_FAILURE() << manager << " did not take the display\n" << StartReport();
    return false;
  }
  return true;
}

bool ScenarioTest::StartEditor(const std::vector<std::string>& args) {
  const std::string program = ORVEX_EDITOR_PROGRAM;
  const std::string log = dir_ + "/editor.log";
  exited_ = false;
  exitStatus_ = -1;
  window_ = 0;
  editor_ = fork();
  if (editor_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (chdir((dir_ + "/work").c_str()) != 0) _exit(126);
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
    const char* path = getenv("PATH");
    setenv("PATH", (dir_ + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("LSAN_OPTIONS", "suppressions=" ORVEX_LSAN_SUPPRESSIONS, 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (editor_ < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  if (!WaitUntil([this] { return FindMainWindow() || !EditorRunning(); }, 60) || !window_) {
    ADD_FAILURE() << "the editor's main window never showed\n" << StartReport();
    return false;
  }
  // The first frames drawn: the window holds more than one colour and its
  // top (title bar, toolbar, docks' tabs) stops changing.
  const Box whole = WindowBox();
  const Box top{0, 0, whole.w, 200};
  if (!WaitUntil(
          [&] {
            GrabInto(top, &polled_);
            for (uint32_t p : polled_.pixels) {
              if (!Near(p, polled_.pixels[0], 8)) return true;
            }
            return false;
          },
          60) ||
      !WaitSettled(top)) {
    ADD_FAILURE() << "the editor's main window was never drawn\n" << StartReport();
    return false;
  }
  return true;
}

namespace {

// A process as the kernel sees it: its state, the processor time it has
// used, and where each of its threads waits ("" when it has gone).
std::string ProcessState(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  const std::string stat = ReadFile(dir + "/stat");
  const size_t paren = stat.rfind(')');
  if (pid <= 0 || paren == std::string::npos) return "";
  std::istringstream fields(stat.substr(paren + 2));
  std::string state, skip;
  unsigned long long user = 0, system = 0;
  fields >> state;
  for (int i = 0; i < 10; ++i) fields >> skip;
  fields >> user >> system;
  std::map<std::string, int> waits;
  if (DIR* tasks = opendir((dir + "/task").c_str())) {
    while (dirent* e = readdir(tasks)) {
      if (e->d_name[0] == '.') continue;
      const std::string task = dir + "/task/" + e->d_name;
      std::string name = ReadFile(task + "/comm");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      ++waits[name + " in " + ReadFile(task + "/wchan")];
    }
    closedir(tasks);
  }
  std::ostringstream out;
  out << "state " << state << ", " << (user + system) * 1000 / std::max(1L, sysconf(_SC_CLK_TCK))
      << " ms of processor time; threads:";
  for (const auto& [where, count] : waits) out << " " << count << " x " << where << ";";
  return out.str();
}

// Every window of the process at or below the window, shown or not.
void WindowsOf(Display* d, Window at, pid_t pid, int depth, std::ostringstream* out) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, at, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[i], &a)) continue;
    if (CardinalProperty(d, children[i], "_NET_WM_PID") == static_cast<unsigned long>(pid)) {
      *out << "\n  0x" << std::hex << children[i] << std::dec << " "
           << (a.map_state == IsViewable ? "shown" : a.map_state == IsUnmapped ? "unmapped" : "unviewable") << " "
           << a.width << "x" << a.height << " class \"" << WindowClass(d, children[i]) << "\" title \""
           << Utf8Property(d, children[i], "_NET_WM_NAME") << "\"" << (at == DefaultRootWindow(d) ? "" : " (framed)");
    }
    if (depth > 0) WindowsOf(d, children[i], pid, depth - 1, out);
  }
  if (children) XFree(children);
}

}  // namespace

std::string ScenarioTest::StartReport() {
  std::ostringstream out;
  const std::string editor = EditorRunning() ? ProcessState(editor_) : "";
  out << "the program: " << (editor.empty() ? "not running (status " + std::to_string(exitStatus_) + ")" : editor);
  out << "\nits windows:";
  if (display_) WindowsOf(D(display_), DefaultRootWindow(D(display_)), editor_, 2, &out);
  if (windowManager_ > 0 || getenv("ORVEX_SCENARIO_WM")) {
    const std::string manager = windowManager_ > 0 ? ProcessState(windowManager_) : "";
    std::string log = ReadFile(dir_ + "/wm.log");
    if (log.size() > 2000) log = "..." + log.substr(log.size() - 2000);
    out << "\nthe window manager: " << (manager.empty() ? "not running" : manager) << "\nits output:\n" << log;
  }
  return out.str();
}

// The program's shown window titled "Orvex Editor" at or below the window: a
// child of the root window, or of the frame a window manager put it in.
Window FindEditorWindow(Display* d, Window at, pid_t pid, int depth) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, at, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (CardinalProperty(d, children[i], "_NET_WM_PID") == static_cast<unsigned long>(pid) &&
        WindowClass(d, children[i]) == "orvex-editor" &&
        Utf8Property(d, children[i], "_NET_WM_NAME").rfind("Orvex Editor", 0) == 0) {
      found = children[i];
    } else if (depth > 0) {
      found = FindEditorWindow(d, children[i], pid, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}


bool ScenarioTest::FindMainWindow() {
  Display* d = D(display_);
  window_ = FindEditorWindow(d, DefaultRootWindow(d), editor_, 2);
  return window_ != 0;
}

int ScenarioTest::WaitForExit(double seconds) {
  if (editor_ <= 0) return -1;
  if (exited_) return exitStatus_;
  int status = 0;
  if (WaitUntil([&] { return waitpid(editor_, &status, WNOHANG) == editor_; }, seconds)) {
    exited_ = true;
    exitStatus_ = status;
    return status;
  }
  kill(editor_, SIGKILL);
  waitpid(editor_, &status, 0);
  exited_ = true;
  exitStatus_ = -1;
  return -1;
}

bool ScenarioTest::EditorRunning() {
  if (editor_ <= 0 || exited_) return false;
  int status = 0;
  if (waitpid(editor_, &status, WNOHANG) == editor_) {
    exited_ = true;
    exitStatus_ = status;
    return false;
  }
  return true;
}

std::string ScenarioTest::EditorLog() const { return dir_.empty() ? std::string() : ReadFile(dir_ + "/editor.log"); }

std::string ScenarioTest::Title() { return window_ ? Utf8Property(D(display_), window_, "_NET_WM_NAME") : ""; }

Box ScenarioTest::WindowBox() {
  Display* d = D(display_);
  XWindowAttributes a{};
  Window child = 0;
  int x = 0, y = 0;
  if (!window_ || !XGetWindowAttributes(d, window_, &a)) return Box();
  XTranslateCoordinates(d, window_, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return Box{x, y, a.width, a.height};
}

bool ScenarioTest::MoveWindowTo(int screenX, int screenY) {
  Display* d = D(display_);
  XMoveWindow(d, window_, screenX, screenY);
  XSync(d, False);
  return WaitUntil([&] {
    const Box b = WindowBox();
    return b.x == screenX && b.y == screenY;
  });
}

namespace {

// A dialog's title bar (opaque, in the colour of an active frame's title;
// its top-left corner pixel is softened) and the line down its sides.
constexpr uint32_t kDialogTitleColour = 0x3D424D;
constexpr uint32_t kDialogBorderColour = 0x485858;

}  // namespace

Box ScenarioTest::FindDialog() {
  const Box whole = WindowBox();
  GrabInto(Box{0, 0, whole.w, whole.h}, &dialogScan_);
  const Image& image = dialogScan_;
  for (Box bar : FlatBoxes(image, kDialogTitleColour, 150, 15)) {
    // The bar's top row starts right of the softened corner; the dialog's
    // left edge is where the row below it starts.
    while (Near(image.at(bar.x - 1, bar.y + 1), kDialogTitleColour, 3)) {
      --bar.x;
      ++bar.w;
    }
    // The border runs down the left side from the title bar (or a few rows
    // below it) to the bottom.
    int bottom = bar.y + bar.h;
    while (bottom < bar.y + bar.h + 8 && !Near(image.at(bar.x, bottom), kDialogBorderColour, 3)) ++bottom;
    while (Near(image.at(bar.x, bottom), kDialogBorderColour, 3)) ++bottom;
    if (bottom - (bar.y + bar.h) < 20) continue;
    return Box{bar.x, bar.y, bar.w, bottom - bar.y};
  }
  return Box();
}

Box ScenarioTest::WaitForDialog(double seconds) {
  Box box;
  if (!WaitUntil(
          [&] {
            box = FindDialog();
            return !box.empty();
          },
          seconds)) {
    return Box();
  }
  WaitSettled(box, seconds);
  return FindDialog();
}

bool ScenarioTest::WaitDialogGone(double seconds) {
  return WaitUntil([&] { return FindDialog().empty(); }, seconds);
}

void ScenarioTest::CloseMainWindow() {
  Display* d = D(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window_;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window_, False, NoEventMask, &e);
  XSync(d, False);
}

// ---------------------------------------------------------------------------
// The screen.

Image ScenarioTest::Grab(Box box) {
  Image image;
  GrabInto(box, &image);
  return image;
}

void ScenarioTest::GrabInto(Box box, Image* image) {
  const Box win = WindowBox();
  image->box = box;
  image->pixels.resize(size_t(std::max(box.w, 0)) * size_t(std::max(box.h, 0)));
  // Only the part on the screen can be read; the rest stays black.
  const int sx0 = std::max(0, win.x + box.x), sy0 = std::max(0, win.y + box.y);
  const int sx1 = std::min(kScreenWidth, win.x + box.x + box.w), sy1 = std::min(kScreenHeight, win.y + box.y + box.h);
  const bool whole = sx0 == win.x + box.x && sy0 == win.y + box.y && sx1 == win.x + box.x + box.w &&
                     sy1 == win.y + box.y + box.h;
  if (!whole) std::fill(image->pixels.begin(), image->pixels.end(), 0);
  if (sx1 <= sx0 || sy1 <= sy0) return;
  const size_t offset = size_t(sy0 - win.y - box.y) * size_t(box.w) + size_t(sx0 - win.x - box.x);
  if (!ReadScreen(sx0, sy0, sx1 - sx0, sy1 - sy0, image, offset)) {
    std::fill(image->pixels.begin(), image->pixels.end(), 0);
  }
}

namespace {

// Whether an X request failed while NoteXError was the error handler.
bool xRequestFailed = false;

int NoteXError(Display*, XErrorEvent*) {
  xRequestFailed = true;
  return 0;
}

}  // namespace

bool ScenarioTest::AttachSharedScreen() {
  Display* d = D(display_);
  if (!XShmQueryExtension(d)) return false;
  auto* info = new XShmSegmentInfo{};
  info->shmid = shmget(IPC_PRIVATE, kSharedBytes, IPC_CREAT | 0600);
  if (info->shmid < 0) {
    delete info;
    return false;
  }
  info->shmaddr = static_cast<char*>(shmat(info->shmid, nullptr, 0));
  info->readOnly = False;
  bool attached = info->shmaddr != reinterpret_cast<char*>(-1);
  if (attached) {
    // The server answers an attach it cannot make with an error, not a
    // reply: caught here instead of ending the program.
    XSync(d, False);
    xRequestFailed = false;
    const XErrorHandler previous = XSetErrorHandler(NoteXError);
    attached = XShmAttach(d, info) && XSync(d, False) && !xRequestFailed;
    XSetErrorHandler(previous);
  }
  // The segment goes once both sides have let go of it (or now, when the
  // server never took it).
  shmctl(info->shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (info->shmaddr != reinterpret_cast<char*>(-1)) shmdt(info->shmaddr);
    delete info;
    return false;
  }
  shared_ = info;
  return true;
}

void ScenarioTest::DetachSharedScreen() {
  auto* info = static_cast<XShmSegmentInfo*>(shared_);
  if (!info) return;
  XShmDetach(D(display_), info);
  XSync(D(display_), False);
  shmdt(info->shmaddr);
  delete info;
  shared_ = nullptr;
}

// Reads the screen's rectangle into the image's rows from offset on (a row
// of the image is box.w pixels); false when the server gives nothing.
bool ScenarioTest::ReadScreen(int sx, int sy, int w, int h, Image* image, size_t offset) {
  Display* d = D(display_);
  auto* info = static_cast<XShmSegmentInfo*>(shared_);
  XImage* x = nullptr;
  if (info) {
    x = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), unsigned(DefaultDepth(d, DefaultScreen(d))), ZPixmap,
                        info->shmaddr, info, unsigned(w), unsigned(h));
    if (x && (size_t(x->bytes_per_line) * size_t(h) > kSharedBytes ||
              !XShmGetImage(d, DefaultRootWindow(d), x, sx, sy, AllPlanes))) {
      XDestroyImage(x);  // the image record only: the segment stays
      x = nullptr;
    }
  }
  if (!x) x = XGetImage(d, DefaultRootWindow(d), sx, sy, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!x) return false;
  const size_t stride = size_t(image->box.w);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = image->pixels.data() + offset + size_t(y) * stride;
    if (x->bits_per_pixel == 32 && x->byte_order == LSBFirst) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(x->data + size_t(y) * size_t(x->bytes_per_line));
      for (int i = 0; i < w; ++i) row[i] = src[i] & 0xFFFFFF;
    } else {
      for (int i = 0; i < w; ++i) row[i] = uint32_t(XGetPixel(x, i, y)) & 0xFFFFFF;
    }
  }
  XDestroyImage(x);
  return true;
}

uint32_t ScenarioTest::PixelAt(Point p) { return Grab(Box{p.x, p.y, 1, 1}).pixels[0]; }

long ScenarioTest::ProgramPasses() {
  if (!EditorRunning()) return -1;
  const std::string status =
      ReadFile("/proc/" + std::to_string(editor_) + "/task/" + std::to_string(editor_) + "/status");
  const std::string key = "\nvoluntary_ctxt_switches:";
  const size_t at = status.find(key);
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + key.size(), nullptr, 10);
}

bool ScenarioTest::WaitSettled(Box box, double seconds) {
  // Settled: the box kept its pixels while the program went round its
  // loop again and again (its main thread waited for input or for the next
  // frame that many times, drawing what it had to between), however long
  // a loaded machine made it wait for a processor meanwhile.
  constexpr long kPasses = 10;
  Image last = Grab(box), now;
  long since = ProgramPasses();
  int same = 0;
  return WaitUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const long passes = ProgramPasses();
        GrabInto(box, &now);
        if (!(now == last)) {
          same = 0;
          since = passes;
        } else {
          ++same;
        }
        std::swap(last, now);
        // Without the program (it has ended) the pixels alone tell.
        return same >= 2 && (passes < 0 || since < 0 || passes - since >= kPasses);
      },
      seconds);
}

bool ScenarioTest::WaitChanged(const Image& before, Box* changed, double seconds, int tolerance) {
  Box seen;
  const bool ok = WaitUntil(
      [&] {
        GrabInto(before.box, &polled_);
        seen = Changed(before, polled_, tolerance);
        return !seen.empty();
      },
      seconds);
  if (changed) *changed = seen;
  return ok;
}

std::string ScenarioTest::SaveScreenshot(const std::string& name, Box box) {
  Display* d = D(display_);
  Image image;
  if (box.empty()) {
    const Box win = WindowBox();
    image = Grab(Box{-win.x, -win.y, kScreenWidth, kScreenHeight});
  } else {
    image = Grab(box);
  }
  (void)d;
  return SaveImage(name, image);
}

std::string ScenarioTest::SaveImage(const std::string& name, const Image& image) {
  std::vector<uint32_t> argb(image.pixels.size());
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | image.pixels[i];
  const std::vector<uint8_t> png = Golden_EncodePng(argb.data(), image.box.w, image.box.h, 0);
  const std::string folder = std::string(ORVEX_BINARY_DIR) + "/scenario-failures";
  mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name + ".png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return path;
}

// ---------------------------------------------------------------------------
// Input.

void ScenarioTest::Pace() {
  // A user's hand is not instant: each step reaches the program as its own
  // event batch.
  if (burst_) return;
  XSync(D(display_), False);
  std::this_thread::sleep_for(std::chrono::milliseconds(12));
}

void ScenarioTest::EndBurst() {
  burst_ = false;
  XSync(D(display_), False);
}

// Every step of the hands waits until the X server has taken its event,
// even in a burst. A window manager takes a press on a window first (it
// focuses and raises the window, then lets the press on): meanwhile the
// server holds the pointer's later events back, and keys pass them. A hand
// never gets that far ahead of its window manager; a test that sends a whole
// drag and the keys after it at once would, and the program would read the
// keys before the drag. The server shows an event taken in the pointer's
// place and buttons and in the keys held down.
namespace {

bool TakenWithin(const std::function<bool()>& taken, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!taken()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

unsigned PointerButtons(Display* d, int* x, int* y) {
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, x, y, &wx, &wy, &mask);
  return mask;
}

}  // namespace

void ScenarioTest::SendMotion(int screenX, int screenY) {
  Display* d = D(display_);
  XTestFakeMotionEvent(d, -1, screenX, screenY, CurrentTime);
  const int x = std::clamp(screenX, 0, kScreenWidth - 1), y = std::clamp(screenY, 0, kScreenHeight - 1);
  int atX = -1, atY = -1;
  if (!TakenWithin([&] { return PointerButtons(d, &atX, &atY), atX == x && atY == y; }, 20)) {
    ADD_FAILURE() << "the X server did not take the pointer's move to " << x << "," << y << " (it is at " << atX
                  << "," << atY << ")";
  }
}

void ScenarioTest::SendButton(unsigned button, bool down) {
  Display* d = D(display_);
  XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
  const unsigned bit = button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
  int x = 0, y = 0;
  if (bit && !TakenWithin([&] { return ((PointerButtons(d, &x, &y) & bit) != 0) == down; }, 20)) {
    ADD_FAILURE() << "the X server did not take button " << button << (down ? " down" : " up");
  }
}

void ScenarioTest::SendKey(unsigned keycode, bool down) {
  Display* d = D(display_);
  XTestFakeKeyEvent(d, keycode, down ? True : False, CurrentTime);
  auto held = [&] {
    char keys[32] = {};
    XQueryKeymap(d, keys);
    return ((keys[keycode / 8] >> (keycode % 8)) & 1) != 0;
  };
  if (!TakenWithin([&] { return held() == down; }, 20)) {
    ADD_FAILURE() << "the X server did not take key " << keycode << (down ? " down" : " up");
  }
}

void ScenarioTest::MoveTo(Point p) {
  const Box win = WindowBox();
  SendMotion(win.x + p.x, win.y + p.y);
  Pace();
}

void ScenarioTest::Press(int button) {
  SendButton(unsigned(button), true);
  Pace();
}

void ScenarioTest::Release(int button) {
  SendButton(unsigned(button), false);
  Pace();
}

void ScenarioTest::Click(Point p, int button) {
  MoveTo(p);
  Press(button);
  Release(button);
}

void ScenarioTest::DoubleClick(Point p) {
  MoveTo(p);
  for (int i = 0; i < 2; ++i) {
    SendButton(1, true);
    SendButton(1, false);
  }
  Pace();
}

bool ScenarioTest::Drag(Point from, Point to, const std::function<bool()>& hovering, int steps) {
  MoveTo(from);
  Press(1);
  // The first move is a small one, as a hand's is: controls that start a
  // drag on the first move take what lies under the pointer then.
  MoveTo(Point{from.x + (to.x > from.x ? 3 : -3), from.y + (to.y > from.y ? 2 : -2)});
  for (int i = 1; i <= steps; ++i) {
    MoveTo(Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
  MoveTo(to);
  // A user lets go once the target shows that it takes the drop; the hand
  // is never quite still meanwhile.
  bool taken = true;
  if (hovering) {
    int wiggle = 0;
    taken = WaitUntil(
        [&] {
          MoveTo(Point{to.x + (++wiggle & 1), to.y});
          return hovering();
        },
        20);
    MoveTo(to);
  }
  Release(1);
  return taken;
}

void ScenarioTest::HandDrag(Point from, int dx, int dy, int steps, int pauseMs) {
  const Box win = WindowBox();
  const int x = win.x + from.x, y = win.y + from.y;
  SendMotion(x, y);
  Pace();
  SendButton(1, true);
  Pace();
  for (int i = 1; i <= steps; ++i) {
    SendMotion(x + dx * i / steps, y + dy * i / steps);
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  Pace();
  SendButton(1, false);
  Pace();
}

CpuLoad::CpuLoad(int perCore) {
  // The processors this process may run on (a run pinned to two of them
  // loads those two), not every processor of the machine.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                        ? std::max(1, CPU_COUNT(&allowed))
                        : int(std::max(1u, std::thread::hardware_concurrency()));
  const int n = cores * perCore;
  for (int i = 0; i < n; ++i) {
    threads_.emplace_back([this] {
      volatile uint64_t spin = 0;
      while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  }
}

CpuLoad::~CpuLoad() {
  stop_ = true;
  for (std::thread& t : threads_) t.join();
}

namespace {

// The key and whether Shift is needed for a character on the US layout.
bool KeyOf(Display* d, const std::string& name, KeyCode* code, bool* shift) {
  KeySym sym = XStringToKeysym(name.c_str());
  if (sym == NoSymbol) return false;
  *code = XKeysymToKeycode(d, sym);
  if (!*code) return false;
  *shift = XkbKeycodeToKeysym(d, *code, 0, 0) != sym && XkbKeycodeToKeysym(d, *code, 0, 1) == sym;
  return true;
}

std::string KeyNameOf(char c) {
  static const std::map<char, std::string> names = {
      {' ', "space"},      {'.', "period"},      {',', "comma"},      {'/', "slash"},       {'_', "underscore"},
      {'-', "minus"},      {'(', "parenleft"},   {')', "parenright"}, {'=', "equal"},       {'+', "plus"},
      {';', "semicolon"},  {':', "colon"},       {'"', "quotedbl"},   {'\'', "apostrophe"}, {'<', "less"},
      {'>', "greater"},    {'*', "asterisk"},    {'[', "bracketleft"}, {']', "bracketright"}, {'{', "braceleft"},
      {'}', "braceright"}, {'!', "exclam"},      {'\n', "Return"},    {'\t', "Tab"},        {'#', "numbersign"},
      {'&', "ampersand"},  {'%', "percent"},     {'|', "bar"},        {'?', "question"}};
  auto it = names.find(c);
  return it != names.end() ? it->second : std::string(1, c);
}

}  // namespace

void ScenarioTest::Key(const std::string& chord) {
  Display* d = D(display_);
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i <= chord.size(); ++i) {
    if (i == chord.size() || (chord[i] == '+' && !part.empty())) {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(chord[i]);
    }
  }
  std::vector<KeyCode> held;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string m = parts[i] == "ctrl" ? "Control_L" : parts[i] == "shift" ? "Shift_L" : parts[i] == "alt" ? "Alt_L" : parts[i];
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(m.c_str()));
    if (!code) {
      ADD_FAILURE() << "unknown modifier " << m;
      continue;
    }
    SendKey(code, true);
    held.push_back(code);
  }
  KeyCode code = 0;
  bool shift = false;
  if (!KeyOf(d, parts.back(), &code, &shift)) {
    ADD_FAILURE() << "unknown key " << parts.back();
  } else {
    SendKey(code, true);
    SendKey(code, false);
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) SendKey(*it, false);
  Pace();
}

void ScenarioTest::Type(const std::string& text) {
  Display* d = D(display_);
  const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    KeyCode code = 0;
    bool shift = false;
    if (!KeyOf(d, KeyNameOf(c), &code, &shift)) {
      ADD_FAILURE() << "no key types '" << c << "'";
      continue;
    }
    if (shift) SendKey(shiftKey, true);
    SendKey(code, true);
    SendKey(code, false);
    if (shift) SendKey(shiftKey, false);
    Pace();
  }
}

void ScenarioTest::Wheel(Point p, int clicks) {
  MoveTo(p);
  const unsigned button = clicks > 0 ? 5 : 4;
  for (int i = 0; i < std::abs(clicks); ++i) {
    SendButton(button, true);
    SendButton(button, false);
    Pace();
  }
}

// ---------------------------------------------------------------------------
// The chooser and files.

void ScenarioTest::QueueChooserAnswer(const std::string& lines) {
  ++answers_;
  WriteFile(dir_ + "/chooser-answer-" + std::to_string(answers_), lines + "\n");
}

std::string ScenarioTest::ChooserArguments() const { return ReadFile(dir_ + "/chooser-args"); }

bool ScenarioTest::WaitForFile(const std::string& path, const std::function<bool(const std::string&)>& check,
                               double seconds) {
  return WaitUntil(
      [&] {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && check(ReadFile(path));
      },
      seconds);
}

}  // namespace scenario
