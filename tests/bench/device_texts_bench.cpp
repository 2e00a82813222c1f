// Device texts in the editor: a device peer (a loopback socket of this
// program) writes records to the editor's link and the editor's frames take
// them through the real receive path (the runtime's tick, the plug-in's
// project text applier) with 100 faders open:
//   (1) 10 000 and 100 000 empty "/qbml" texts,
//   (2) as many empty "/qbml" texts each followed by a 1-byte record,
// each beside its anchor: the same bytes written to a plain loopback
// connection with the same buffer sizes and read and discarded by the same
// frames. Prints the total, the frame count and the slowest frame of each,
// and the bytes both sides took (they must agree).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/control.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/project.h"
#include "runtime/project_testing.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "widgets/widget.h"

namespace {

using Clock = std::chrono::steady_clock;

// The larger count of texts (the smaller is a tenth of it);
// ORVEX_DEVICE_TEXTS_BENCH_TEXTS makes the smoke run small.
int TextCount() {
  const char* v = std::getenv("ORVEX_DEVICE_TEXTS_BENCH_TEXTS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 100000;
}
const int kTexts = TextCount();
constexpr int kFaders = 100;

std::string Word(uint32_t w) { return {char(w >> 24), char((w >> 16) & 255), char((w >> 8) & 255), char(w & 255)}; }
std::string Record(const std::string& packet) { return Word(uint32_t(packet.size())) + packet; }
// An empty "/qbml" text as an editor frames it.
std::string EmptyText() { return Record(std::string("/qbml\0\0\0,b\0\0", 12) + Word(0) + std::string(4, '\0')); }

std::string FaderProject() {
  std::string t = "<WINDOW class=\"QUIBINTERFACE\" text=\"Main\">\n";
  for (int i = 0; i < kFaders; i++) {
    t += "<WINDOW class=\"FADER\" text=\"f" + std::to_string(i) + "\" x=\"" + std::to_string(10 + (i % 20) * 30) +
         "\" y=\"" + std::to_string(10 + (i / 20) * 110) + "\" width=\"25\" height=\"100\"/>\n";
  }
  return t + "</WINDOW>\n";
}

int Listen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 2) != 0) return -1;
  return fd;
}

int Accept(int server) {
  const int fd = ::accept(server, nullptr, nullptr);
  if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

// The bytes written as the socket takes them, one frame after each write.
struct Run {
  double totalMs = 0;
  double slowestMs = 0;
  int frames = 0;
  size_t sent = 0;
};

template <typename FrameFn, typename DoneFn>
Run Drive(int peer, const std::string& bytes, FrameFn frame, DoneFn done) {
  Run run;
  const auto t0 = Clock::now();
  while ((run.sent < bytes.size() || !done()) && run.frames < 1000000) {
    if (run.sent < bytes.size()) {
      const ssize_t n = ::send(peer, bytes.data() + run.sent, bytes.size() - run.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) run.sent += size_t(n);
    }
    const auto f0 = Clock::now();
    frame();
    run.slowestMs = std::max(run.slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
    run.frames++;
  }
  run.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return run;
}

// Texts applied, counted on their way to the plug-in's applier.
int g_applied = 0;
int32_t (*g_pluginApply)(ControllerRuntime*, const char*, int32_t) = nullptr;
int32_t CountedApply(ControllerRuntime* runtime, const char* text, int32_t length) {
  const int32_t outcome = g_pluginApply(runtime, text, length);
  if (outcome != RUNTIME_TEXT_WAIT) g_applied++;
  return outcome;
}

struct Scene {
  bool ready = false;
  int server = -1;
  int peer = -1;
  // The anchor's connection: writer and reader.
  int anchorWriter = -1;
  int anchorReader = -1;
};

Scene& TheScene() {
  static Scene s;
  if (s.ready) return s;
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  TextEngineHooks_Install();
  BitmapFont_RegisterBuiltins();
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  if (!Window_InitSystem()) std::abort();  // nothing to measure without windows
  if (!Controls_RegisterAll()) std::abort();  // nothing to measure without the controls
  EditorDocument& doc = Editor_Document();
  WINDOW* root = Window_Create("FRAME", "ORVEX", WindowLayout_Of(0, 0, 800, 600), nullptr, 0, WindowCreatedCallback());
  doc.root = root;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.mode = RUNTIME_MODE_EDITOR;
  runtime.registerWidgetClasses = Widgets_RegisterClasses;
  if (!runtime.init(root, 800, 600, 256u << 20)) return s;
  const std::string project = FaderProject();
  if (Project_ApplyReceivedText(&runtime, project.c_str(), int32_t(project.size())) != RUNTIME_TEXT_APPLIED) return s;
  runtime.notifyHostAll();
  runtime.recompileAll();
  runtime.resolveAliases();
  runtime.runLoadScripts();
  runtime.showCurrentInterface();
  OrvexPlugin_installDeviceHooks();
  g_pluginApply = runtime.applyProjectText;
  runtime.applyProjectText = CountedApply;
  s.server = Listen(RUNTIME_STREAM_PORT);
  if (s.server < 0 || !runtime.connect(INADDR_LOOPBACK, RUNTIME_STREAM_PORT, NETSOCKET_TCP, "")) return s;
  for (int k = 0; k < 100000 && !runtime.isConnected(); k++) runtime.tick();
  s.peer = Accept(s.server);
  // The anchor: a plain connection whose reader has the link's buffers.
  s.anchorReader = ::socket(AF_INET, SOCK_STREAM, 0);
  int size = 16384;
  ::setsockopt(s.anchorReader, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(s.anchorReader, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(RUNTIME_STREAM_PORT);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.anchorReader, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return s;
  ::fcntl(s.anchorReader, F_SETFL, O_NONBLOCK);
  s.anchorWriter = Accept(s.server);
  s.ready = runtime.isConnected() && s.peer >= 0 && s.anchorWriter >= 0;
  return s;
}

// The anchor: the same bytes read and discarded by as many frames.
Run Anchor(Scene& s, const std::string& bytes) {
  size_t got = 0;
  Run run = Drive(
      s.anchorWriter, bytes,
      [&] {
        char buffer[16384];
        for (int k = 0; k < 64; k++) {
          const ssize_t n = ::recv(s.anchorReader, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          got += size_t(n);
        }
      },
      [&] { return got >= bytes.size(); });
  run.sent = got;
  return run;
}

void BM_DeviceTexts(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ready) {
    state.SkipWithError("no editor, runtime or device link");
    return;
  }
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  const bool pairs = state.range(0) != 0;
  const int texts = state.range(1) != 0 ? kTexts : std::max(1, kTexts / 10);
  std::string bytes;
  for (int k = 0; k < texts; k++) bytes += pairs ? EmptyText() + Record("x") : EmptyText();
  Run run, anchor;
  uint32_t passes = 0, written = 0;
  for (auto _ : state) {
    // Alternating rounds: the anchor, then the editor's path.
    anchor = Anchor(s, bytes);
    const uint32_t passesBefore = Runtime_PassCounts(runtime).recompileAll;
    const uint32_t writtenBefore = Project_TextsWritten(&runtime);
    g_applied = 0;
    run = Drive(s.peer, bytes, [&] { runtime.tick(); }, [&] { return g_applied >= texts; });
    passes = Runtime_PassCounts(runtime).recompileAll - passesBefore;
    written = Project_TextsWritten(&runtime) - writtenBefore;
  }
  std::printf("%d empty texts%s, %d faders: editor %.2f ms in %d frames (slowest %.3f ms), %u project passes, "
              "%u project texts written; anchor (same %zu bytes received and discarded, %zu taken) %.2f ms in %d "
              "frames (slowest %.3f ms); ratio %.1f\n",
              texts, pairs ? " each followed by a 1-byte record" : "", kFaders, run.totalMs, run.frames,
              run.slowestMs, passes, written, bytes.size(), anchor.sent, anchor.totalMs, anchor.frames,
              anchor.slowestMs, run.totalMs / (anchor.totalMs > 0 ? anchor.totalMs : 1e-9));
  state.counters["editor_ms"] = run.totalMs;
  state.counters["slowest_frame_ms"] = run.slowestMs;
  state.counters["anchor_ms"] = anchor.totalMs;
}
BENCHMARK(BM_DeviceTexts)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
