// Opening a project in the editor to its first drawn frame, against loading
// the same text without the editor, side by side in alternating rounds of
// one run, 1920 x 1080 through SoftDevice:
//   editor: the editor program itself (the shared program entry with the
//           editor's application main and the controller plug-in linked in,
//           as main() runs them: preferences, main window, docks, the
//           plug-in's inspectors), then the File Open of the generated file
//           (the call the Open command makes once the chooser answered) and
//           the main loop's next frame (redraw and frame hook), which is the
//           first frame that shows the project; before each open the File New
//           that closes the previous one is timed apart ("close");
//   bare:   the anchor: the runtime's project load of the same text on a
//           plain window of its own, its load passes and one redraw of that
//           window.
// Projects in the shape users reported: N widgets on five pages, each widget
// with 8 variables mapped to OSC and MIDI and a 48-line manual script; N =
// 200, 1 000 and 4 000, then 2 000 widgets, and 2 000 variables of the
// project root. Prints milliseconds (the fastest round and the range), the
// editor's ratio to the anchor, the growth 200 -> 1 000 and 1 000 -> 4 000,
// the peak resident memory of each open (the peak reset before it) and what
// the editor shows after it (records, tree items), which is what both did.
//
// A second benchmark sets a device's whole project (one "/qbml" text of one
// page of N windows, faders alone or five kinds in turn, written by a device
// process to the editor's link and taken by the main loop's frames) beside
// File Open of the same page: processor time of each (the fastest round,
// and the median of each round's ratio), and the longest time the editor
// read no input while the device's text was taken.
//
// ORVEX_OPEN_BENCH_WIDGETS (a comma list, default "200,1000,4000") sets the
// sizes; ORVEX_OPEN_BENCH_EXTRA (default "2000") the size of the two extra
// cases, 0 for none; ORVEX_OPEN_BENCH_ROUNDS (default 3) the rounds;
// ORVEX_DEVICE_BENCH_WINDOWS (default "1000,16400") the device's sizes: one
// page of 16 400 windows of 10 x 10 is about the most the editor runtime's
// memory budget takes (of 16 600, 16 419 windows of the 16 601 fit, and the
// project is refused).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "common/peer_spawn.h"
#include "controls/messagebox.h"
#include "controls/controls_testing.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_main.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_ports.h"
#include "darurivoze/editor_testing.h"
#include "graphics/bitmapfont.h"
#include "graphics/d3d_backend.h"
#include "graphics/headless_surfaces.h"
#include "app/app_frame.h"
#include "app/app_main.h"
#include "app/app_testing.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "platform/host/clock.h"
#include "window/window_testing.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow.h"
#include "platform/host/prefs.h"
#include "platform/host/session.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "window/window_native.h"
#include "bench/bench_anchor.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr uint32_t kCode = FourCC("VXED");

// `widgets` widgets on five pages, each with 8 variables mapped to OSC and
// MIDI and a 48-line manual script (about 2 KB a widget).
std::string WidgetsProject(int widgets) {
  const char* classes[] = {"Fader", "Knob", "RingArea", "Switches", "Pads"};
  std::string t = "<QBML>\n<PROJECT version=\"5800\" width=\"1280\" height=\"720\"/>\n";
  const int perPage = (widgets + 4) / 5;
  for (int page = 0; page < 5; ++page) {
    t += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page" + std::to_string(page) + "\">\n";
    for (int k = 0; k < perPage; ++k) {
      const int i = page * perPage + k;
      if (i >= widgets) break;
      const std::string n = std::to_string(i);
      t += "<WINDOW class=\"" + std::string(classes[i % 5]) + "\" text=\"w" + n + "\" x=\"" +
           std::to_string((k % 16) * 76 + 4) + "\" y=\"" + std::to_string((k / 16) * 76 + 4) +
           "\" width=\"64\" height=\"64\">\n";
      for (int v = 0; v < 8; ++v) {
        t += "<VARIABLE name=\"v" + std::to_string(v) + "=w" + n + ".x * " + std::to_string(v + 2) +
             " + 1\" send=\"1\" osc_target=\"-2\" midi_message=\"0xB0,0xB0," + std::to_string((i + v) % 128) +
             ",0\"/>\n";
      }
      std::string body;
      for (int line = 0; line < 48; ++line) body += "local" + std::to_string(line) + " = v0 * " + std::to_string(line) + ";\\n";
      t += "<SCRIPT name=\"s" + n + "\" script=\"" + body + "\" trigger_name=\"manual\"/>\n";
      t += "</WINDOW>\n";
    }
    t += "</WINDOW>\n";
  }
  t += "</QBML>\n";
  return t;
}

// `count` variables of the project root, mapped as above, and one page.
std::string RootVariablesProject(int count) {
  std::string t = "<QBML>\n<PROJECT version=\"5800\" width=\"1280\" height=\"720\"/>\n";
  for (int i = 0; i < count; ++i) {
    t += "<VARIABLE name=\"r" + std::to_string(i) + "=" + std::to_string(i) + " * 5 + 1\" send=\"1\" osc_target=\"-2\" "
         "midi_message=\"0xB0,0xB0," + std::to_string(i % 128) + ",0\"/>\n";
  }
  t += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page0\">\n</WINDOW>\n</QBML>\n";
  return t;
}

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The peak resident memory since the last reset, in MB (the kernel's
// VmHWM; writing 5 to clear_refs sets it back to the current size).
void ResetPeak() {
  // What the heap keeps of freed blocks goes back first, so the peak is
  // that of the work measured.
  malloc_trim(0);
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, "5", 1);
  ::close(fd);
}

double StatusMb(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  double mb = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, n) == 0) mb = std::atof(line + n + 1) / 1024.0;
  }
  std::fclose(f);
  return mb;
}

// ---------------------------------------------------------------------------
// The anchor.

// The load passes the plug-in runs around a project load.
void LoadPasses(ControllerRuntime* runtime) {
  (void)Runtime_UpgradeProject(runtime);
  runtime->recompileAll();
  runtime->resolveAliases();
  runtime->notifyHostAll();
  runtime->runLoadScripts();
  runtime->showCurrentInterface();
}

struct Measure {
  double ms = -1, peakMb = -1;
  double cpuMs = -1;  // this thread's processor time
};

// The runtime on a plain window of its own. The editor's runtime holds the
// editor's port, so this one opens the device's ports and then loads as the
// editor's does.
Measure Bare(const std::string& text) {
  Measure m;
  WINDOW* host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, kWidth, kHeight), nullptr, 0,
                               WindowCreatedCallback());
  ControllerRuntime runtime;
  runtime.registerWidgetClasses = Widgets_RegisterClasses;
  runtime.mode = RUNTIME_MODE_DEVICE;
  if (!host || runtime.init(host, kWidth, kHeight, 1ull << 31) != 1) {
    std::fprintf(stderr, "editor_open_bench: runtime init failed: %s\n", LastErrorText());
    if (host) Window_Destroy(host);
    return m;
  }
  runtime.mode = RUNTIME_MODE_EDITOR;
  Window_Show(host, 1, 0);
  dstring t(int(text.size()) + 16);
  t.set(text.c_str());
  ResetPeak();
  const auto t0 = std::chrono::steady_clock::now();
  runtime.reset();
  (void)Project_LoadText(&runtime, &t, nullptr, nullptr, nullptr, 0);
  LoadPasses(&runtime);
  Window_Redraw(host);
  Window_RedrawAll(0);
  m.ms = Ms(t0);
  m.peakMb = StatusMb("VmHWM:");
  runtime.mode = RUNTIME_MODE_DEVICE;
  runtime.shutdown();
  Window_Destroy(host);
  return m;
}

// ---------------------------------------------------------------------------
// The editor program.

int64_t g_now = 1000000;
// While set, the clock also moves as real time does between the waits.
bool g_realTime = false;
std::function<void()> g_body;
bool g_bodyRan = false;
int32_t g_boxes = 0;

int64_t RealMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// While input of a frame runs (g_input), when it began (real time), else 0:
// the clock then moves as real time does, so that the work it does sees
// the time it takes.
int64_t g_inputStart = 0;

// The frames never wait: the clock moves on to each deadline. While
// g_realTime is set the clock moves with real time instead, and each
// frame's wait sleeps as the program's does.
int64_t FakeClock() {
  static int64_t realSeen = 0;
  if (g_inputStart != 0) return g_now + std::max<int64_t>(0, RealMicros() - g_inputStart);
  if (g_realTime) {
    const int64_t real = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    if (realSeen != 0 && real > realSeen) g_now += real - realSeen;
    realSeen = real;
  } else {
    realSeen = 0;
  }
  return g_now;
}

// While set, each frame's wait (the main loop's and every modal loop's)
// counts the frame and keeps the longest time between two waits.
struct FrameWatch {
  bool on = false;
  int32_t frames = 0;
  double slowestMs = 0;
  std::chrono::steady_clock::time_point last;
};
FrameWatch g_frames;

// What the next frame's wait delivers as input (a command, a document
// handed over).
std::function<void()> g_input;

// The input was read now: by a frame's wait, or by the input pump of long
// work between two frames.
void InputRead() {
  if (!g_frames.on) return;
  const auto now = std::chrono::steady_clock::now();
  g_frames.slowestMs = std::max(g_frames.slowestMs, std::chrono::duration<double, std::milli>(now - g_frames.last).count());
  g_frames.last = now;
}

void Pump(void*) { InputRead(); }

int32_t Wait(void*, uint32_t timeoutMs) {
  InputRead();
  if (g_frames.on) g_frames.frames++;
  if (g_realTime) {
    // Paced as the program's frames are: the wait takes its time (asleep,
    // so it costs no processor time).
    if (timeoutMs) ::usleep(useconds_t(timeoutMs) * 1000);
  } else {
    g_now += int64_t(timeoutMs ? timeoutMs : 1) * 1000;
  }
  if (g_input) {
    // Input the frame delivers: it runs here, as the program's key and
    // menu messages do, and the clock goes on while it runs.
    std::function<void()> input = std::move(g_input);
    g_input = nullptr;
    const int64_t start = RealMicros();
    const bool outer = g_inputStart == 0 && !g_realTime;
    if (outer) g_inputStart = start;
    input();
    if (outer) {
      g_now += std::max<int64_t>(0, RealMicros() - start);
      g_inputStart = 0;
    }
  }
  if (!g_bodyRan && g_body) {
    g_bodyRan = true;
    g_body();
    Os_PostQuit(0);
  }
  return 0;
}

// A box ("Save modifications ?" and the like) is answered No and counted.
void AnswerDialog(void*, WINDOW* dialog, const char*) {
  ++g_boxes;
  Window_EndModal(dialog, MB_NO);
}

int32_t StartNative(void*) {
  OsWindow_SetDriver(nullptr);
  RenderWindowDriver surfaces = HeadlessSurfaces_Driver();
  Render_SetWindowDriver(&surfaces);
  OsMonitor monitor{};
  monitor.rect = {0, 0, 2400, 1400};
  monitor.workRect = monitor.rect;
  monitor.scale = 1.0f;
  monitor.primary = 1;
  OsHeadless_SetMonitors(&monitor, 1);
  WindowNative_Install();
  return 1;
}

void StopNative(void*) {
  WindowNative_Uninstall();
  Render_SetWindowDriver(nullptr);
  HeadlessSurfaces().clear();
  OsHeadless_Reset();
}

void ShowError(void*, const char* caption, const char* text) {
  std::fprintf(stderr, "editor_open_bench: start-up failed: %s: %s\n", caption, text);
}

// One frame of the editor's main loop, as Editor_run runs it.
void MainFrame() {
  Platform_Frame();
  WINDOW* main = Editor_Document().mainWindow;
  if (Window_IsValid(main)) Window_RunFrameHook(main);
}

// Runs the editor program with the body as the handler of its first frame.
int32_t RunEditor(const std::function<void()>& body) {
  g_body = body;
  g_bodyRan = false;
  Clock_SetTimeSource(FakeClock);
  AppNativeSeam native;
  native.start = StartNative;
  native.stop = StopNative;
  native.showError = ShowError;
  App_SetNativeSeam(&native);
  FrameWaitSeam wait;
  wait.wait = Wait;
  wait.pump = Pump;
  Platform_SetFrameWait(&wait);
  DialogAnswerSeam seam;
  seam.onFrame = AnswerDialog;
  Dialog_SetAnswerSeam(&seam);
  char program[] = "/usr/bin/orvex-editor";
  char* argv[] = {program, nullptr};
  const int32_t code = App_Main(1, argv, Editor_main);
  App_SetNativeSeam(nullptr);
  Platform_SetFrameWait(nullptr);
  Dialog_SetAnswerSeam(nullptr);
  Clock_SetTimeSource(nullptr);
  Os_ResetSession();
  g_body = nullptr;
  return code != 0 ? code : Editor_GetExitCode();
}

struct EditorMeasure {
  Measure open;
  double closeMs = -1;
  double slowestMs = -1;  // the longest time without a read of the input
  int32_t records = 0, treeItems = 0;
};

int32_t CountTreeItems(TREEITEM* item) {
  int32_t n = 0;
  for (; item; item = item->next) n += 1 + CountTreeItems(item->children.first);
  return n;
}

// File New (the close of what was open), then File Open of the path to the
// first frame after it, and `settle` frames more.
EditorMeasure EditorOpen(const std::string& path, int32_t settle = 0) {
  EditorMeasure m;
  auto t0 = std::chrono::steady_clock::now();
  Editor_runCommand(FourCC("new "), 0);
  MainFrame();
  m.closeMs = Ms(t0);
  ResetPeak();
  t0 = std::chrono::steady_clock::now();
  const double cpu0 = bench::ThreadMs();
  g_frames = FrameWatch();
  g_frames.on = true;
  g_frames.last = t0;
  if (!Editor_openProject(path.c_str())) {
    std::fprintf(stderr, "editor_open_bench: open failed: %s\n", LastErrorText());
    g_frames.on = false;
    return m;
  }
  MainFrame();
  for (int32_t k = 0; k < settle; k++) MainFrame();
  g_frames.on = false;
  m.slowestMs = std::max(g_frames.slowestMs, Ms(g_frames.last));
  m.open.ms = Ms(t0);
  m.open.cpuMs = bench::ThreadMs() - cpu0;
  m.open.peakMb = StatusMb("VmHWM:");
  m.records = Editor_ItemCount();
  WINDOW* tree = Editor_Document().tree;
  m.treeItems = Window_IsValid(tree) ? CountTreeItems(Tree_GetRootItem(tree)) : 0;
  return m;
}

struct Case {
  std::string name;
  std::string text;
  std::string path;
  std::vector<Measure> bare;
  std::vector<EditorMeasure> editor;
};

double Best(const std::vector<double>& v) { return v.empty() ? -1 : *std::min_element(v.begin(), v.end()); }
double Worst(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }
// The middle value (the mean of the two middle values of an even count).
double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The sizes a comma list in the environment variable names, else those of
// the fallback list.
std::vector<int> Sizes(const char* variable, const char* fallback) {
  const char* e = std::getenv(variable);
  std::vector<int> sizes;
  std::string list = e && *e ? e : fallback;
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const int n = std::atoi(list.substr(at, comma - at).c_str());
    if (n > 0) sizes.push_back(n);
    at = comma + 1;
  }
  return sizes;
}

int EnvInt(const char* name, int fallback) {
  const char* e = std::getenv(name);
  return e && *e ? std::atoi(e) : fallback;
}

void Report(const std::vector<Case>& cases, size_t sizeCount) {
  std::vector<double> best;
  for (const Case& c : cases) {
    std::vector<double> bare, editor, close, peak, barePeak;
    for (const Measure& m : c.bare) {
      bare.push_back(m.ms);
      barePeak.push_back(m.peakMb);
    }
    for (const EditorMeasure& m : c.editor) {
      editor.push_back(m.open.ms);
      close.push_back(m.closeMs);
      peak.push_back(m.open.peakMb);
    }
    const EditorMeasure& last = c.editor.back();
    std::printf(
        "%-22s (%7zu bytes): editor open to first frame %8.1f ms (%.1f..%.1f), bare load + redraw %7.1f ms "
        "(%.1f..%.1f), %.2f x the bare; close %.1f ms; peak %.0f MB (bare %.0f MB); shows %d records, %d tree "
        "items\n",
        c.name.c_str(), c.text.size(), Best(editor), Best(editor), Worst(editor), Best(bare), Best(bare), Worst(bare),
        Best(editor) / std::max(Best(bare), 1e-9), Best(close), Worst(peak), Worst(barePeak), last.records,
        last.treeItems);
    best.push_back(Best(editor));
  }
  for (size_t i = 1; i < sizeCount; ++i) {
    const double bareGrowth = Best([&] {
      std::vector<double> v;
      for (const Measure& m : cases[i].bare) v.push_back(m.ms);
      return v;
    }()) / std::max(1e-9, Best([&] {
                      std::vector<double> v;
                      for (const Measure& m : cases[i - 1].bare) v.push_back(m.ms);
                      return v;
                    }()));
    std::printf("growth %s -> %s: editor %.2f x, bare %.2f x\n", cases[i - 1].name.c_str(), cases[i].name.c_str(),
                best[i] / std::max(best[i - 1], 1e-9), bareGrowth);
  }
}

// The editor's main window at the benchmark's size, drawn once; false
// without one.
bool ShowMainWindow() {
  WINDOW* main = Editor_Document().mainWindow;
  if (!Window_IsValid(main)) return false;
  Window_SetRect(main, 0, 0, kWidth, kHeight, 0);
  MainFrame();
  return true;
}

void WriteText(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

// A private folder for the program's preferences and runtime files, made
// the program's own; the folder.
std::filesystem::path EnterProgramFolders(const char* prefix) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "config");
  std::filesystem::create_directories(root / "runtime");
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  Prefs_ForgetApplicationCodeForTests();
  (void)Prefs_RecordApplicationCode(kCode);
  return root;
}

void LeaveProgramFolders(const std::filesystem::path& root) {
  Prefs_ForgetApplicationCodeForTests();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

void BM_OpenToFirstFrame(benchmark::State& state) {
  const std::filesystem::path root = EnterProgramFolders("orvex-open-bench-");

  std::vector<Case> cases;
  const std::vector<int> sizes = Sizes("ORVEX_OPEN_BENCH_WIDGETS", "200,1000,4000");
  for (int n : sizes) cases.push_back({std::to_string(n) + " widgets", WidgetsProject(n), "", {}, {}});
  const int extra = EnvInt("ORVEX_OPEN_BENCH_EXTRA", 2000);
  if (extra > 0) {
    cases.push_back({std::to_string(extra) + " widgets", WidgetsProject(extra), "", {}, {}});
    cases.push_back({std::to_string(extra) + " root variables", RootVariablesProject(extra), "", {}, {}});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].path = (root / ("project" + std::to_string(i) + ".qbml")).string();
    WriteText(cases[i].path, cases[i].text);
  }
  const int rounds = std::max(1, EnvInt("ORVEX_OPEN_BENCH_ROUNDS", 3));
  bool failed = false;
  for (auto _ : state) {
    const int32_t code = RunEditor([&] {
      if (!ShowMainWindow()) {
        failed = true;
        return;
      }
      // One open of the first project and one bare load first: the skins,
      // fonts and widget classes are had once per program, whichever path
      // comes first.
      (void)EditorOpen(cases.front().path);
      (void)Bare(cases.front().text);
      for (int r = 0; r < rounds && !failed; ++r) {
        for (Case& c : cases) {
          // Alternating: the anchor first in even rounds, the editor first
          // in odd ones.
          if (r % 2 == 0) c.bare.push_back(Bare(c.text));
          c.editor.push_back(EditorOpen(c.path));
          if (r % 2 == 1) c.bare.push_back(Bare(c.text));
          failed = failed || c.editor.back().open.ms < 0 || c.bare.back().ms < 0;
        }
      }
      Editor_runCommand(FourCC("new "), 0);
    });
    failed = failed || code != 0;
  }
  LeaveProgramFolders(root);
  if (failed) {
    state.SkipWithError("the editor or the anchor failed");
    return;
  }
  Report(cases, sizes.size());
  if (g_boxes) std::printf("(%d message boxes answered No)\n", g_boxes);
  for (const Case& c : cases) {
    double best = -1;
    for (const EditorMeasure& m : c.editor) best = best < 0 ? m.open.ms : std::min(best, m.open.ms);
    state.counters[c.name + " ms"] = best;
  }
}
BENCHMARK(BM_OpenToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// A device's project beside the same project opened from a file.

// `windows` windows of 10 x 10, all faders (`mixed` false) or faders,
// knobs, pads, switches and LEDs in turn, laid out in rows and named as the
// creation palette names them (Fader, Knob, ..., Fader2, Knob2, ...), the
// numbers of each kind going on from `first` (windows of one kind before).
std::string PageWidgets(int windows, bool mixed, int first = 0) {
  static const char* const kinds[] = {"Fader", "Knob", "Pads", "Switches", "Leds"};
  std::string t;
  for (int k = 0; k < windows; ++k) {
    const char* kind = mixed ? kinds[k % 5] : "Fader";
    const int number = first + (mixed ? k / 5 : k) + 1;
    t += std::string("<WINDOW class=\"") + kind + "\" text=\"" + kind + (number > 1 ? std::to_string(number) : "") +
         "\" x=\"" + std::to_string((k % 120) * 10) + "\" y=\"" + std::to_string((k / 120) * 10 % 700) +
         "\" width=\"10\" height=\"10\"/>\n";
  }
  return t;
}

// One page of such windows.
std::string PalettePage(int windows, bool mixed) {
  return "<WINDOW class=\"QUIBINTERFACE\" text=\"Page0\">\n" + PageWidgets(windows, mixed) + "</WINDOW>\n";
}

// One page of `windows` windows of 10 x 10 named w0, w1, ..., all faders
// (`mixed` false) or faders, knobs, pads, switches and LEDs in turn: the
// page alone, the body a file and a device text share.
std::string OnePage(int windows, bool mixed) {
  static const char* const kinds[] = {"Fader", "Knob", "Pads", "Switches", "Leds"};
  std::string t = "<WINDOW class=\"QUIBINTERFACE\" text=\"Page0\">\n";
  for (int k = 0; k < windows; ++k) {
    t += std::string("<WINDOW class=\"") + (mixed ? kinds[k % 5] : "Fader") + "\" text=\"w" + std::to_string(k) +
         "\" x=\"" + std::to_string((k % 120) * 10) + "\" y=\"" + std::to_string((k / 120) * 10 % 700) +
         "\" width=\"10\" height=\"10\"/>\n";
  }
  return t + "</WINDOW>\n";
}

std::string Word(uint32_t w) { return {char(w >> 24), char((w >> 16) & 255), char((w >> 8) & 255), char(w & 255)}; }

// One "/qbml" record as a device frames it.
std::string QbmlRecord(const std::string& text) {
  std::string packet = std::string("/qbml\0\0\0,b\0\0", 12) + Word(uint32_t(text.size())) + text;
  packet.append(4 - text.size() % 4, '\0');
  return Word(uint32_t(packet.size())) + packet;
}

// The device: the tests' device peer program (a process of its own, which
// listens on the device's port). Each connection is made anew (File New
// and File Open disconnect the editor); the record goes to the peer as its
// "hex" command, and the peer writes it as the socket takes it.
struct DeviceEnd {
  pid_t pid = -1;
  int toPeer = -1, fromPeer = -1;
  std::string lines;  // what the peer reported, not yet taken
  bool linked = false;  // the peer had a connection
};

void EndDevice(DeviceEnd* device) {
  if (device->toPeer >= 0) ::close(device->toPeer);
  if (device->pid > 0) ::waitpid(device->pid, nullptr, 0);
  if (device->fromPeer >= 0) ::close(device->fromPeer);
  *device = DeviceEnd();
}

// Takes what the peer reported so far (the frames go on meanwhile); true
// once a line `line` has come, which is taken with everything before it.
bool PeerSaid(DeviceEnd* device, const std::string& line) {
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(device->fromPeer, buffer, sizeof buffer)) > 0) device->lines.append(buffer, size_t(n));
  const std::string wanted = line + "\n";
  const size_t at = device->lines.find(wanted);
  if (at == std::string::npos) return false;
  device->lines.erase(0, at + wanted.size());
  return true;
}

bool StartDevice(DeviceEnd* device) {
  PeerSpawn peer;
  if (!Peer_Spawn(ORVEX_DEVICE_PEER, "", &peer)) return false;
  device->pid = peer.pid;
  device->toPeer = peer.toPeer;
  device->fromPeer = peer.fromPeer;
  ::fcntl(device->fromPeer, F_SETFL, O_NONBLOCK);
  const auto t0 = std::chrono::steady_clock::now();
  while (!PeerSaid(device, "listening")) {
    if (Ms(t0) > 10000) return false;
    ::usleep(1000);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// Connects the editor's link to the peer; true once both ends have it.
bool ConnectDevice(DeviceEnd* device) {
  if (device->pid <= 0 && !StartDevice(device)) return false;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.disconnect();
  // The peer takes one editor at a time: it has seen the last link go
  // first.
  if (device->linked) {
    for (int k = 0; k < 100000 && !PeerSaid(device, "closed"); k++) MainFrame();
    device->linked = false;
  }
  if (!runtime.connect(INADDR_LOOPBACK, RUNTIME_STREAM_PORT, NETSOCKET_TCP, "")) return false;
  for (int k = 0; k < 100000 && !device->linked; k++) {
    device->linked = PeerSaid(device, "connected");
    MainFrame();
  }
  for (int k = 0; k < 100000 && !runtime.isConnected(); k++) MainFrame();
  return device->linked && runtime.isConnected();
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Frames measured after the first frame of an open and after the frame in
// which a device's project caught up: in both, the first tick of the
// project has the widgets it changed drawn again.
constexpr int32_t kSettleFrames = 3;

struct DeviceMeasure {
  double ms = -1, cpuMs = -1, slowestMs = -1, peakMb = -1;
  int32_t frames = 0, records = 0;
};

// File New and a new link, then the device's whole project sent by the
// device process while the editor's main loop runs, to the frame that draws
// all `records` records. Every wait of a frame (the main loop's and the
// "Receiving" window's) is where the editor reads its input: the longest
// time between two is the longest the editor read none.
DeviceMeasure DeviceOpen(DeviceEnd* device, const std::string& record, int32_t records) {
  DeviceMeasure m;
  Editor_runCommand(FourCC("new "), 0);
  MainFrame();
  if (!ConnectDevice(device)) {
    std::fprintf(stderr, "editor_open_bench: no device link: %s\n", LastErrorText());
    return m;
  }
  ResetPeak();
  // The peer takes the command whole before it writes a byte of it.
  if (!WriteAll(device->toPeer, "hex " + Hex(record) + "\n")) {
    std::fprintf(stderr, "editor_open_bench: the device peer is gone\n");
    return m;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = bench::ThreadMs();
  g_frames = FrameWatch();
  g_frames.on = true;
  g_frames.last = t0;
  int32_t frames = 0;
  // To the frame that brought the tree and the inspectors up to date (a
  // text applied in parts does it a few frames after its first drawing) and
  // drew the last band of the page (a large page is revealed a band of rows
  // a frame).
  // (The count of the editor's records, a walk of all of them, is taken
  // only once the views and the page are done: the benchmark's own check
  // costs nothing while they are not.)
  while ((OrvexPlugin_deviceViewsWait() || Window_IsRevealing() || Editor_ItemCount() < records) &&
         frames++ < 10000000) {
    MainFrame();
    if (!OrvexPlugin_Runtime().isConnected()) {
      std::fprintf(stderr, "editor_open_bench: the device link was lost\n");
      g_frames.on = false;
      return m;
    }
  }
  // And as many frames more as after File Open.
  for (int32_t k = 0; k < kSettleFrames; k++) MainFrame();
  g_frames.on = false;
  g_frames.slowestMs = std::max(g_frames.slowestMs, Ms(g_frames.last));
  m.frames = g_frames.frames;
  m.slowestMs = g_frames.slowestMs;
  m.ms = Ms(t0);
  m.cpuMs = bench::ThreadMs() - cpu0;
  m.peakMb = StatusMb("VmHWM:");
  m.records = Editor_ItemCount();
  // The device's project counts as modified: closing it asks nothing.
  Editor_Document().history.markSaved();
  return m;
}

// One page of N windows (faders alone, then five kinds in turn) sent by a
// device as one whole-project text ("<RESET/>" and the page: a download),
// taken by the editor's frames from a device process, beside the anchor:
// File Open of a file holding the same page (the call the Open command
// makes). The open is measured to its first frame and kSettleFrames more,
// the text to the frame in which the tree and the inspectors caught up and
// as many more. Alternating rounds; prints the fastest round of each (this
// thread's processor time), the ratio, the device's frames and the longest
// time between two input reads of each, the peak memory of each and the
// records both show. Here the clock runs as real time does and each frame
// waits for its time as the program's frames do (asleep: no processor
// time), so a part of the text is bounded by its time and the link is read
// at the program's pace.
void BM_DeviceProjectBesideOpen(benchmark::State& state) {
  const std::filesystem::path root = EnterProgramFolders("orvex-device-bench-");
  struct DeviceCase {
    int windows = 0;
    bool mixed = false;
    size_t textBytes = 0;
    std::string path, record;
    std::vector<EditorMeasure> file;
    std::vector<DeviceMeasure> device;
  };
  std::vector<DeviceCase> cases;
  for (int n : Sizes("ORVEX_DEVICE_BENCH_WINDOWS", "1000,16400")) {
    for (bool mixed : {false, true}) {
      DeviceCase c;
      c.windows = n;
      c.mixed = mixed;
      const std::string page = OnePage(n, mixed);
      const std::string head = "<PROJECT version=\"5800\" width=\"1280\" height=\"720\"/>\n";
      const std::string text = "<RESET/>" + head + page;
      c.textBytes = text.size();
      c.record = QbmlRecord(text);
      c.path = (root / ("device" + std::to_string(n) + (mixed ? "mixed" : "faders") + ".qbml")).string();
      WriteText(c.path, "<QBML>\n" + head + page + "</QBML>\n");
      cases.push_back(std::move(c));
    }
  }
  const int rounds = std::max(1, EnvInt("ORVEX_OPEN_BENCH_ROUNDS", 3));
  bool failed = false;
  DeviceEnd device;
  g_realTime = true;
  for (auto _ : state) {
    const int32_t code = RunEditor([&] {
      if (!ShowMainWindow()) {
        failed = true;
        return;
      }
      for (int r = 0; r < rounds && !failed; ++r) {
        for (DeviceCase& c : cases) {
          if (r % 2 == 0) c.file.push_back(EditorOpen(c.path, kSettleFrames));
          c.device.push_back(DeviceOpen(&device, c.record, c.file.back().records));
          if (r % 2 == 1) c.file.push_back(EditorOpen(c.path, kSettleFrames));
          failed = failed || c.file.back().open.ms < 0 || c.device.back().ms < 0 ||
                   c.device.back().records != c.file.back().records;
        }
      }
      OrvexPlugin_Runtime().disconnect();
      Editor_runCommand(FourCC("new "), 0);
    });
    failed = failed || code != 0;
  }
  g_realTime = false;
  EndDevice(&device);
  LeaveProgramFolders(root);
  if (failed) {
    state.SkipWithError("the editor, the device link or the anchor failed");
    return;
  }
  for (const DeviceCase& c : cases) {
    std::vector<double> file, device, fileCpu, deviceCpu, slowest, fileSlowest;
    double filePeak = 0, devicePeak = 0;
    int32_t frames = 0;
    for (const EditorMeasure& m : c.file) {
      file.push_back(m.open.ms);
      fileCpu.push_back(m.open.cpuMs);
      fileSlowest.push_back(m.slowestMs);
      filePeak = std::max(filePeak, m.open.peakMb);
    }
    for (const DeviceMeasure& m : c.device) {
      device.push_back(m.ms);
      deviceCpu.push_back(m.cpuMs);
      slowest.push_back(m.slowestMs);
      devicePeak = std::max(devicePeak, m.peakMb);
      frames = m.frames;
    }
    // Each round's text against the open of the same round: on a loaded
    // machine the rounds differ more than the two paths of one round.
    std::vector<double> ratios;
    for (size_t r = 0; r < std::min(deviceCpu.size(), fileCpu.size()); ++r)
      ratios.push_back(deviceCpu[r] / std::max(fileCpu[r], 1e-9));
    std::printf(
        "%6d windows, %-12s (%8zu bytes of text): device text %8.1f ms processor (%.1f..%.1f; wall %.1f) in %d "
        "frames, longest without input %.1f ms (worst round %.1f); file open %8.1f ms processor (%.1f..%.1f; wall "
        "%.1f), longest without input %.1f ms; ratio %.2f, median of the rounds' ratios %.2f (%.2f..%.2f); peak %.0f MB "
        "(file %.0f MB); shows %d records (file %d)\n",
        c.windows, c.mixed ? "mixed kinds" : "faders", c.textBytes, Best(deviceCpu), Best(deviceCpu),
        Worst(deviceCpu), Best(device), frames, Best(slowest), Worst(slowest), Best(fileCpu), Best(fileCpu),
        Worst(fileCpu), Best(file), Best(fileSlowest), Best(deviceCpu) / std::max(Best(fileCpu), 1e-9), Median(ratios), Best(ratios), Worst(ratios), devicePeak,
        filePeak,
        c.device.back().records, c.file.back().records);
    const std::string name = std::to_string(c.windows) + (c.mixed ? " mixed" : " faders");
    state.counters[name + " device ms"] = Best(deviceCpu);
    state.counters[name + " file ms"] = Best(fileCpu);
    state.counters[name + " longest gap ms"] = Worst(slowest);
    state.counters[name + " median ratio"] = Median(ratios);
  }
}
BENCHMARK(BM_DeviceProjectBesideOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Paste, Import and Duplicate beside File Open of the same windows, and New
// with many widgets selected beside New with one.

// What one command cost: this thread's processor time from the frame that
// delivered it to the first frame after it and kSettleFrames more, the
// longest time in that span the editor read no input (between two reads
// of it: a frame's wait, or the input pump of long work), the share of a processor the editor's
// frames take for kIdleMs after those (the editor idling, its frames paced
// as the program's are), and the records it shows.
struct CommandMeasure {
  double cpuMs = -1, deafMs = -1, idle = -1;
  int32_t records = 0;
};

constexpr double kIdleMs = 300;

// Runs the command as input of the next frame (its wait delivers it, as it
// delivers a key, a menu's choice or a document handed over), then that
// frame's redraw and hook and kSettleFrames frames more. A command that
// answers false measures nothing (cpuMs stays -1).
CommandMeasure Timed(const std::function<bool()>& command) {
  CommandMeasure m;
  bool done = false;
  bool ran = false;
  g_input = [&] {
    ran = true;
    done = command();
  };
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = bench::ThreadMs();
  g_frames = FrameWatch();
  g_frames.on = true;
  g_frames.last = t0;
  MainFrame();
  for (int32_t k = 0; k < kSettleFrames; k++) MainFrame();
  g_frames.on = false;
  const double cpuMs = bench::ThreadMs() - cpu0;
  const double deafMs = std::max(g_frames.slowestMs, Ms(g_frames.last));
  g_input = nullptr;
  if (!ran || !done) return m;
  m.cpuMs = cpuMs;
  m.deafMs = deafMs;
  g_realTime = true;
  const auto wall0 = std::chrono::steady_clock::now();
  const double idle0 = bench::ThreadMs();
  while (Ms(wall0) < kIdleMs) MainFrame();
  m.idle = (bench::ThreadMs() - idle0) / std::max(Ms(wall0), 1e-9);
  g_realTime = false;
  m.records = Editor_ItemCount();
  return m;
}

// File New, then nothing selected and the history saved (so that the next
// New asks nothing).
void FreshProject() {
  Editor_Document().history.markSaved();
  Editor_runCommand(FourCC("new "), 0);
  MainFrame();
}

// The page of the open project (the root's first window with a record).
WINDOW* FirstPage() {
  WINDOW* root = Editor_Document().root;
  if (!Window_IsValid(root)) return nullptr;
  for (WINDOW* w = root->first; w; w = w->next) {
    if (Editor_ItemOf(w)) return w;
  }
  return nullptr;
}

// Selects the first `count` widgets of the page (a rubber band over them);
// the count selected.
int32_t SelectWidgets(WINDOW* page, int32_t count) {
  int32_t selected = 0;
  Editor_selectItem(nullptr, 1);
  for (WINDOW* w = page ? page->first : nullptr; w && selected < count; w = w->next) {
    if (!Editor_ItemOf(w)) continue;
    Editor_toggleSelection(w, 1);
    ++selected;
  }
  Editor_Document().rebuildInspector();
  return selected;
}

// The editor's commands as the program receives them: a menu's choice or a
// shortcut's command sent to the main window, a file handed over as a
// document (an Open for a project, an Import for a library).
bool SendCommand(uint32_t code) {
  WINDOW* main = Editor_Document().mainWindow;
  if (!Window_IsValid(main)) return false;
  Window_SendMessage(main, MSG_COMMAND, intptr_t(code), 0, 0);
  return true;
}

int32_t HandOverDocument(const std::string& path) {
  WINDOW* main = Editor_Document().mainWindow;
  if (!Window_IsValid(main)) return 0;
  return int32_t(Window_SendMessage(main, MSG_DOCUMENT_OPEN, reinterpret_cast<intptr_t>(path.c_str()),
                                    intptr_t(path.size()), 0));
}

// The sides of one comparison, round by round.
struct Side {
  std::vector<double> cpu, deaf, idle;
  int32_t records = 0;
  void add(const CommandMeasure& m) {
    cpu.push_back(m.cpuMs);
    deaf.push_back(m.deafMs);
    idle.push_back(m.idle);
    records = m.records;
  }
};

// Each round's side against the anchor of the same round.
std::vector<double> RatiosOf(const Side& side, const Side& anchor) {
  std::vector<double> ratios;
  for (size_t r = 0; r < std::min(side.cpu.size(), anchor.cpu.size()); ++r)
    ratios.push_back(side.cpu[r] / std::max(anchor.cpu[r], 1e-9));
  return ratios;
}

// The median of the rounds' ratios.
double RatioOf(const Side& side, const Side& anchor) { return Median(RatiosOf(side, anchor)); }

// "1234.5 ms (1.23 x, 1.10..1.40), deaf 456.7 ms": the fastest round, the
// median of the rounds' ratios to the anchor and their range, and the
// median of the longest times without input.
std::string SideText(const Side& side, const Side& anchor) {
  const std::vector<double> ratios = RatiosOf(side, anchor);
  char text[160];
  std::snprintf(text, sizeof text, "%8.1f ms (%.2f x, %.2f..%.2f), deaf %7.1f ms", Best(side.cpu), Median(ratios),
                Best(ratios), Worst(ratios), Median(side.deaf));
  return text;
}

// Paste, Import and Duplicate of N windows (faders, or Fader, Knob, Pads,
// Switches and Leds in turn, 10 x 10, named as the creation palette names
// them: Fader, Knob, ..., Fader2, Knob2, ...), each beside File Open of the
// windows it makes, in alternating rounds of one run; every command is
// delivered by a frame of the editor's main loop, as the program's input
// is, and measured to that frame's end and kSettleFrames frames more:
//   open:      File Open of a project file of one page of the N windows,
//              handed over as a document (the anchor);
//   paste:     Paste ('past', what Ctrl+V sends) of that page as Copy puts
//              it on the clipboard, into a new project;
//   import:    Import of a library of that page, handed over as a document;
//   duplicate: Duplicate ('dupl', the menus' command) of the page selected
//              once the file is open: its windows made once more beside the
//              open ones (a page larger than ORVEX_PASTE_BENCH_DUPLICATE_MOST,
//              default 8 200, does not fit the memory budget twice: its
//              duplicate is refused and taken back); beside the open of the
//              N windows and beside File Open of the project it makes (the
//              page and its copy, refused too when the duplicate is);
//   into a page: Paste and Import of ORVEX_PASTE_BENCH_INTO faders (default
//              4 000; 0 for none) into the selected page of a project that
//              already holds as many, beside File Open of the page they
//              make (the project written after such a paste);
//   refused:   Import of a library of ORVEX_PASTE_BENCH_REFUSED windows
//              (default 20 000; 0 for none), faders and then mixed kinds,
//              too large for the memory budget, beside the Open of a file of
//              the same windows, both refused;
// and New with ORVEX_NEW_BENCH_SELECTED (default 1 000) widgets of a page
// of as many selected beside New with one selected. The sizes:
// ORVEX_PASTE_BENCH_WINDOWS (faders, default "1000,4000,8000,16000") and
// ORVEX_PASTE_BENCH_MIXED (mixed kinds, default "4000,6000"). Prints each
// side's fastest round of processor time, its ratio to the anchor (the
// median of the rounds' ratios), the median of its longest times without
// input ("deaf"), the share of a processor the editor idles at after the
// open and after the import, and the records each shows. Fails (and
// compares nothing) when a side failed, a refusal did not come, or the two
// sides do not show the same records.
void BM_PasteBesideOpen(benchmark::State& state) {
  const std::filesystem::path root = EnterProgramFolders("orvex-paste-bench-");
  const std::string head = "<PROJECT version=\"5800\" width=\"1280\" height=\"720\"/>\n";
  const std::string module = "<QBML>\n<MODULE version=\"5800\"/>\n";
  struct PasteCase {
    std::string name;
    int windows = 0;
    std::string file, library, clipboard;
    // The project the duplicate makes (the page and its copy), as Save
    // writes it.
    std::string doubled;
    Side open, paste, import, duplicate, doubledOpen;
    std::vector<double> openIdle, importIdle;
  };
  auto stemOf = [&](const std::string& name) { return (root / name).string(); };
  auto makeCase = [&](int n, bool mixed) {
    PasteCase c;
    c.windows = n;
    c.name = std::to_string(n) + (mixed ? " mixed" : " faders");
    const std::string page = PalettePage(n, mixed);
    const std::string stem = stemOf("paste" + std::to_string(n) + (mixed ? "mixed" : "faders"));
    c.file = stem + ".qbml";
    c.library = stem + ".qblib";
    c.doubled = stem + "-doubled.qbml";
    WriteText(c.file, "<QBML>\n" + head + page + "</QBML>\n");
    c.clipboard = module + page + "</QBML>\n";
    WriteText(c.library, c.clipboard);
    return c;
  };
  std::vector<PasteCase> cases;
  for (int n : Sizes("ORVEX_PASTE_BENCH_WINDOWS", "1000,4000,8000,16000")) cases.push_back(makeCase(n, false));
  for (int n : Sizes("ORVEX_PASTE_BENCH_MIXED", "4000,6000")) cases.push_back(makeCase(n, true));
  // The largest page duplicated: the page and its copy fit the budget.
  const int duplicateMost = EnvInt("ORVEX_PASTE_BENCH_DUPLICATE_MOST", 8200);

  // Into a page: the project of one page of `into` faders, the library (and
  // clipboard) of as many faders of the same names, and the project the
  // paste makes (written once the first paste is done).
  const int into = EnvInt("ORVEX_PASTE_BENCH_INTO", 4000);
  struct IntoCase {
    std::string base, library, clipboard, result;
    Side open, paste, import;
  } intoCase;
  if (into > 0) {
    intoCase.base = stemOf("into-base.qbml");
    intoCase.library = stemOf("into.qblib");
    intoCase.result = stemOf("into-result.qbml");
    WriteText(intoCase.base, "<QBML>\n" + head + PalettePage(into, false) + "</QBML>\n");
    intoCase.clipboard = module + PageWidgets(into, false) + "</QBML>\n";
    WriteText(intoCase.library, intoCase.clipboard);
  }

  const int selectedCount = EnvInt("ORVEX_NEW_BENCH_SELECTED", 1000);
  const std::string selectPath = stemOf("select.qbml");
  WriteText(selectPath, "<QBML>\n" + head + OnePage(selectedCount, false) + "</QBML>\n");
  const int refusedCount = EnvInt("ORVEX_PASTE_BENCH_REFUSED", 20000);
  std::vector<PasteCase> refused;
  if (refusedCount > 0) {
    refused.push_back(makeCase(refusedCount, false));
    refused.push_back(makeCase(refusedCount, true));
  }
  Side newMany, newOne;
  int32_t selectedMany = 0;

  const int rounds = std::max(1, EnvInt("ORVEX_OPEN_BENCH_ROUNDS", 3));
  bool failed = false;
  std::string why;
  auto fail = [&](const std::string& what) {
    if (!failed) why = what;
    failed = true;
  };
  // The project written as Save writes it.
  auto writeProject = [&](const std::string& path) {
    dstring project(1 << 20);
    if (!Editor_buildProjectText(&project)) return false;
    WriteText(path, std::string(project.c_str(), size_t(project.length)));
    return true;
  };
  // A fresh project with the page of `path` open and selected (the paste
  // and the import go into it).
  auto openSelected = [&](const std::string& path) {
    FreshProject();
    if (!Editor_openProject(path.c_str())) return false;
    MainFrame();
    return Editor_selectItem(FirstPage(), 1) != 0;
  };
  // Paste of what the clipboard holds (put there before: a copy is no part
  // of the paste).
  auto pasteClipboard = [](const std::string& clipboard) {
    if (!Clipboard_SetText(clipboard.c_str(), int32_t(clipboard.size()))) return CommandMeasure();
    return Timed([] { return SendCommand(FourCC("past")); });
  };
  for (auto _ : state) {
    const int32_t code = RunEditor([&] {
      if (!ShowMainWindow()) {
        fail("no main window");
        return;
      }
      // Each side reads the page as the editor writes it: the file as Save
      // writes it, the clipboard and the library as Copy writes the page.
      for (PasteCase& c : cases) {
        FreshProject();
        dstring copied(1 << 20);
        if (!Editor_openProject(c.file.c_str()) || !writeProject(c.file) || !Editor_selectItem(FirstPage(), 1) ||
            !Editor_copySelection(&copied)) {
          fail(c.name + ": the page could not be written: " + LastErrorText());
          return;
        }
        c.clipboard.assign(copied.c_str(), size_t(copied.length));
        WriteText(c.library, c.clipboard);
        // The project the duplicate makes; one too large for the budget is
        // the file with its page twice (its open is refused as the
        // duplicate is).
        if (c.windows <= duplicateMost) {
          Editor_duplicate();
          MainFrame();
          if (!writeProject(c.doubled)) {
            fail(c.name + ": the duplicated page could not be written: " + LastErrorText());
            return;
          }
        } else {
          dstring project(1 << 20);
          if (!Editor_buildProjectText(&project)) {
            fail(c.name + ": the page could not be written: " + LastErrorText());
            return;
          }
          std::string text(project.c_str(), size_t(project.length));
          const size_t pageAt = text.find("<WINDOW class=\"QUIBINTERFACE\"");
          const size_t end = text.rfind("</QBML>");
          if (pageAt == std::string::npos || end == std::string::npos || end < pageAt) {
            fail(c.name + ": no page in the written project");
            return;
          }
          // The copy of the page under another name and without the
          // page's id (a second element of its name or id would be the
          // page itself).
          std::string copy = text.substr(pageAt, end - pageAt);
          const size_t name = copy.find("text=\"Page0\"");
          if (name != std::string::npos) copy.replace(name, 12, "text=\"Page1\"");
          const size_t id = copy.find(" id=\"");
          const size_t tagEnd = copy.find('>');
          if (id != std::string::npos && id < tagEnd) copy.erase(id, copy.find('"', id + 5) + 1 - id);
          WriteText(c.doubled, text.substr(0, end) + copy + text.substr(end));
        }
      }
      if (into > 0) {
        // The page the paste makes, as Save writes it.
        std::string clipboard = intoCase.clipboard;
        if (!openSelected(intoCase.base) || !writeProject(intoCase.base) || !Clipboard_SetText(clipboard.c_str(), int32_t(clipboard.size()))) {
          fail("into a page: the page could not be opened");
          return;
        }
        Editor_paste();
        MainFrame();
        if (!writeProject(intoCase.result)) {
          fail("into a page: the pasted page could not be written");
          return;
        }
      }
      for (int r = 0; r < rounds && !failed; ++r) {
        for (PasteCase& c : cases) {
          CommandMeasure open, paste, import, duplicate;
          auto openSide = [&] {
            FreshProject();
            open = Timed([&] { return HandOverDocument(c.file) != 0; });
          };
          if (r % 2 == 0) openSide();
          FreshProject();
          paste = pasteClipboard(c.clipboard);
          FreshProject();
          import = Timed([&] { return HandOverDocument(c.library) != 0; });
          // Twice the windows must fit the memory budget, else the
          // duplicate is refused whole.
          const bool fits = c.windows <= duplicateMost;
          if (!openSelected(c.file)) {
            fail(c.name + ": the open before the duplicate failed");
            break;
          }
          const uint64_t refusedBefore = Window_XmlRefusedLoads();
          duplicate = Timed([] { return SendCommand(FourCC("dupl")); });
          if (!fits && Window_XmlRefusedLoads() == refusedBefore) {
            fail(c.name + ": the duplicate past the budget was not refused");
            break;
          }
          // The open of what the duplicate makes: the same records, or
          // refused too when the duplicate is (the project that was open
          // then stays: the empty one, where the duplicate keeps its page).
          FreshProject();
          const uint64_t refusedOpens = Window_XmlRefusedLoads();
          const CommandMeasure doubledOpen =
              Timed([&] { return (HandOverDocument(c.doubled) != 0) == fits; });
          c.doubledOpen.add(doubledOpen);
          if (doubledOpen.cpuMs < 0 || (fits ? doubledOpen.records != duplicate.records
                                             : Window_XmlRefusedLoads() == refusedOpens)) {
            fail(c.name + ": the open of the duplicated page failed, was not refused with the duplicate, or made "
                          "other records (" + std::to_string(doubledOpen.records) + ", the duplicate " +
                 std::to_string(duplicate.records) + ")");
            break;
          }
          if (r % 2 == 1) openSide();
          c.open.add(open);
          c.openIdle.push_back(open.idle);
          c.paste.add(paste);
          c.import.add(import);
          c.importIdle.push_back(import.idle);
          c.duplicate.add(duplicate);
          if (open.cpuMs < 0 || paste.cpuMs < 0 || import.cpuMs < 0 || duplicate.cpuMs < 0) {
            fail(c.name + ": a command failed: " + LastErrorText());
          } else if (paste.records != open.records || import.records != open.records ||
                     duplicate.records != (fits ? 2 * open.records - 1 : open.records)) {
            // The duplicate holds the open page and its copy (the
            // project's own record once), or the open page alone when it
            // was refused.
            fail(c.name + ": the commands made different records (open " + std::to_string(open.records) +
                 ", paste " + std::to_string(paste.records) + ", import " + std::to_string(import.records) +
                 ", duplicate " + std::to_string(duplicate.records) + ")");
          }
        }
        if (failed) break;
        if (into > 0) {
          CommandMeasure open, paste, import;
          auto openSide = [&] {
            FreshProject();
            open = Timed([&] { return HandOverDocument(intoCase.result) != 0; });
          };
          if (r % 2 == 0) openSide();
          if (!openSelected(intoCase.base)) {
            fail("into a page: the page could not be opened");
            break;
          }
          paste = pasteClipboard(intoCase.clipboard);
          if (!openSelected(intoCase.base)) {
            fail("into a page: the page could not be opened");
            break;
          }
          import = Timed([&] { return HandOverDocument(intoCase.library) != 0; });
          if (r % 2 == 1) openSide();
          intoCase.open.add(open);
          intoCase.paste.add(paste);
          intoCase.import.add(import);
          if (open.cpuMs < 0 || paste.cpuMs < 0 || import.cpuMs < 0) {
            fail(std::string("into a page: a command failed: ") + LastErrorText());
          } else if (paste.records != open.records || import.records != open.records) {
            fail("into a page: the commands made different records (open " + std::to_string(open.records) +
                 ", paste " + std::to_string(paste.records) + ", import " + std::to_string(import.records) + ")");
          }
        }
        // New with many selected, then with one.
        for (int32_t many = 1; many >= 0 && !failed; --many) {
          FreshProject();
          if (!Editor_openProject(selectPath.c_str())) {
            fail("the open before New failed");
            break;
          }
          MainFrame();
          const int32_t selected = SelectWidgets(FirstPage(), many ? selectedCount : 1);
          MainFrame();
          if (many) selectedMany = selected;
          const CommandMeasure m = Timed([&] {
            Editor_Document().history.markSaved();
            return SendCommand(FourCC("new "));
          });
          (many ? newMany : newOne).add(m);
          if (m.cpuMs < 0 || Editor_Document().selection.count != 0) fail("New failed");
        }
        for (PasteCase& c : refused) {
          if (failed) break;
          CommandMeasure open, import;
          const uint64_t before = Window_XmlRefusedLoads();
          auto openSide = [&] {
            FreshProject();
            open = Timed([&] { return HandOverDocument(c.file) == 0; });
          };
          if (r % 2 == 0) openSide();
          FreshProject();
          import = Timed([&] { return HandOverDocument(c.library) != 0; });
          if (r % 2 == 1) openSide();
          c.open.add(open);
          c.import.add(import);
          if (open.cpuMs < 0 || import.cpuMs < 0) {
            fail(c.name + " refused: a command failed: " + LastErrorText());
          } else if (Window_XmlRefusedLoads() < before + 2 || open.records != import.records) {
            fail(c.name + ": the too large library or file was not refused (records: open " +
                 std::to_string(open.records) + ", import " + std::to_string(import.records) + ")");
          }
        }
      }
      FreshProject();
    });
    if (code != 0) fail("the editor program failed");
  }
  LeaveProgramFolders(root);
  if (!failed && (newMany.cpu.empty() || newOne.cpu.empty())) fail("nothing to compare");
  if (failed) {
    state.SkipWithError(("cannot compare: " + why).c_str());
    return;
  }
  for (const PasteCase& c : cases) {
    const bool duplicated = c.windows <= duplicateMost;
    std::printf(
        "%-13s: file open %8.1f ms, deaf %7.1f ms; paste %s; import %s; duplicate%s %s, against the%s open of the "
        "project it makes (%.1f ms) %.2f x; idle after the open %.3f of a processor, after the import %.3f; shows %d "
        "records (duplicate %d)\n",
        c.name.c_str(), Best(c.open.cpu), Median(c.open.deaf), SideText(c.paste, c.open).c_str(),
        SideText(c.import, c.open).c_str(), duplicated ? "" : " refused", SideText(c.duplicate, c.open).c_str(),
        duplicated ? "" : " refused", Best(c.doubledOpen.cpu), RatioOf(c.duplicate, c.doubledOpen), Median(c.openIdle),
        Median(c.importIdle), c.open.records, c.duplicate.records);
    state.counters[c.name + " paste ratio"] = RatioOf(c.paste, c.open);
    state.counters[c.name + " import ratio"] = RatioOf(c.import, c.open);
    state.counters[c.name + (duplicated ? " duplicate ratio" : " refused duplicate ratio")] =
        RatioOf(c.duplicate, c.open);
    state.counters[c.name + " duplicate/open of what it makes"] = RatioOf(c.duplicate, c.doubledOpen);
  }
  if (into > 0) {
    std::printf(
        "%d faders into a page of %d: file open of the page made %8.1f ms, deaf %7.1f ms; paste %s; import %s; "
        "shows %d records\n",
        into, into, Best(intoCase.open.cpu), Median(intoCase.open.deaf), SideText(intoCase.paste, intoCase.open).c_str(),
        SideText(intoCase.import, intoCase.open).c_str(), intoCase.open.records);
    state.counters["into a page paste ratio"] = RatioOf(intoCase.paste, intoCase.open);
    state.counters["into a page import ratio"] = RatioOf(intoCase.import, intoCase.open);
  }
  std::printf("New with %d widgets selected %.1f ms, with one selected %.1f ms (%.2f x)\n", selectedMany,
              Best(newMany.cpu), Best(newOne.cpu), RatioOf(newMany, newOne));
  state.counters["new many/one ratio"] = RatioOf(newMany, newOne);
  for (const PasteCase& c : refused) {
    std::printf("refused %-13s: file open %8.1f ms, deaf %7.1f ms; import %s\n", c.name.c_str(), Best(c.open.cpu),
                Median(c.open.deaf), SideText(c.import, c.open).c_str());
    state.counters["refused " + c.name + " import/open ratio"] = RatioOf(c.import, c.open);
  }
  if (g_boxes) std::printf("(%d message boxes answered No)\n", g_boxes);
}
BENCHMARK(BM_PasteBesideOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The editor program's own start: the controller plug-in linked in and
  // the runtime given the process's local ports, as main() does.
  OrvexPlugin_Register();
  OrvexPlugin_InstallPortDriver();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
