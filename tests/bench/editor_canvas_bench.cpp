// The editor canvas: 500 widgets (faders, knobs, ring areas) in a runtime
// on a 1920 x 1080 top-level window with the editor's procedures and
// painters, 100 of them selected and the selection header's geometry
// fields on a panel of their own.
// (1) one drag step through real pointer input (snapping against every
//     sibling, 100 moves, the geometry fields) and the redraw of what it
//     changed through SoftDevice;
// (2) one full redraw of the same canvas, beside one memcpy of a frame
//     buffer of the window's size.
// The scene starts like the program: the editor's images are loaded before
// the windows are made (so painting finds them held, as in the program).
// After the runs the ratios are printed with the allocations and page fills
// counted per step (allocations only in builds without the sanitizers).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

#include "controls/control.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_main.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_testing.h"
#include "graphics/bitmapfont.h"
#include "graphics/d3d_backend.h"
#include "graphics/d3d_inspect_testing.h"
#include "graphics/headless_surfaces.h"
#include "graphics/softdevice/softdevice.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/softdevice/softdevice_testing.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/keys.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef ORVEX_COUNT_ALLOCATIONS
#define ORVEX_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<int64_t> g_allocations{0};
}


#if ORVEX_COUNT_ALLOCATIONS
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

int64_t g_micros = 1000000;
int64_t Now() { return g_micros; }

// Surfaces of the headless native windows.

// Page fills of a stand-in type (the panels are not part of the step).
int32_t g_fills = 0;

struct Scene {
  WINDOW* host = nullptr;
  WINDOW* page = nullptr;
  WINDOW* panel = nullptr;
  ControllerRuntime* runtime = nullptr;
  std::vector<WINDOW*> widgets;
  WINDOW* grab = nullptr;
};

Scene& TheScene() {
  static Scene s;
  if (s.runtime) return s;
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  DISPLAYINFO monitor{};
  std::snprintf(monitor.name, sizeof(monitor.name), "Bench");
  monitor.rect = DisplayRect{0, 0, 2400, 1400};
  monitor.workRect = monitor.rect;
  monitor.scale = 1.0f;
  monitor.primary = 1;
  Display_SetTestMonitors(&monitor, 1);
  Display_Refresh();
  Clock_SetTimeSource(Now);
  Clock_Start();
  TextEngineHooks_Install();
  BitmapFont_RegisterBuiltins();
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  if (!Window_InitSystem()) std::abort();  // nothing to measure without windows
  Window_UpdateDesktopBounds();
  // As the program starts: the editor's images held from the start.
  Editor_loadImages();
  if (!Controls_RegisterAll()) std::abort();  // nothing to measure without the controls
  RenderWindowDriver driver = HeadlessSurfaces_Driver();
  Render_SetWindowDriver(&driver);
  if (!Render_Install(D3D_GetBackend(), 1.0f)) std::abort();  // nothing to measure without a renderer
  Gfx_InitTables();

  EditorDocument& doc = Editor_Document();
  s.host = Window_Create(nullptr, "canvas", WindowLayout_Of(0, 0, kWidth, kHeight), nullptr, 0,
                         WindowCreatedCallback());
  doc.root = s.host;
  s.runtime = new ControllerRuntime();
  s.runtime->registerWidgetClasses = Widgets_RegisterClasses;
  if (!s.runtime->init(s.host, kWidth, kHeight, 256u << 20)) std::fprintf(stderr, "runtime init failed\n");
  Editor_RegisterWidgetKinds(doc);
  Editor_installCanvas();
  Editor_installInspector();
  doc.createItem(s.host, nullptr, nullptr, EDITOR_KIND_CONTAINER);
  s.page = Window_Create("QUIBINTERFACE", "Page", WindowLayout_Of(0, 0, 0, 0), s.host, 0, WindowCreatedCallback());
  doc.createItem(s.page, nullptr, nullptr, EDITOR_KIND_CONTAINER);
  const char* classes[] = {"Fader", "Knob", "RingArea"};
  const int32_t cell = 76;
  const int32_t columns = kWidth / cell;
  for (int32_t i = 0; i < 500; ++i) {
    const int32_t x = (i % columns) * cell + 4, y = (i / columns) * cell + 4;
    char name[32];
    std::snprintf(name, sizeof name, "w%d", i);
    WINDOW* w = Window_Create(classes[i % 3], name, WindowLayout_Of(x, y, i % 3 == 0 ? 40 : 64, 64), s.page, 0,
                              WindowCreatedCallback());
    if (!w) continue;
    Editor_xmlCommandHook(w, nullptr, 0);
    s.widgets.push_back(w);
  }
  // The header panel with the geometry fields.
  s.panel = Window_Create("FRAME", "Properties", WindowLayout_Of(kWidth, 0, 300, 400), nullptr, 0,
                          WindowCreatedCallback());
  Window_SetProc(s.panel, Editor_selectionMenuProc, 0);
  doc.addInspectorPanel(s.panel);
  // 100 selected: every fifth widget.
  doc.clearSelection();
  for (size_t i = 0; i < s.widgets.size() && doc.selection.count < 100; i += 5) {
    Editor_toggleSelection(s.widgets[i], 1);
  }
  s.grab = s.widgets[0];
  doc.currentItem = 0;
  doc.rebuildInspector();
  Window_RedrawAll(1);
  return s;
}

double g_stepMs = 0, g_fullMs = 0, g_copyMs = 0;
// Processor time of this thread: on a loaded machine the cost of the work itself.
double g_fullCpuMs = 0, g_copyCpuMs = 0;

void Keep(double* best, double ms) {
  if (ms > 0.0 && (*best == 0.0 || ms < *best)) *best = ms;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double g_allocationsPerStep = -1, g_fillsPerStep = 0;
int64_t g_stepAllocations = 0;
double g_inputAllocationsPerStep = 0;

double Ms(std::chrono::steady_clock::time_point start, int64_t n) {
  return n > 0 ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(n)
               : 0.0;
}

void BM_DragStepWithRedraw(benchmark::State& state) {
  Scene& s = TheScene();
  Rect r;
  Window_GetScreenRect(s.grab, &r);
  const int32_t x0 = r.x + r.width / 2, y0 = r.y + r.height / 2;
  Window_DispatchInput(MSG_MOUSEMOVE, x0, y0);
  Window_DispatchInput(MSG_LBUTTONDOWN, x0, y0);
  Window_DispatchInput(MSG_MOUSEMOVE, x0 + 10, y0 + 10);  // past the threshold
  Window_RedrawAll(0);
  const int32_t fillsBefore = g_fills + Inspector_counters().refreshes + Inspector_counters().rebuilds;
  const int64_t allocationsBefore = g_allocations.load();
  int64_t steps = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Back and forth by 13 units: every step moves all 100.
    const int32_t d = (steps & 1) ? 10 : 23;
    const int64_t before = g_allocations.load();
    Window_DispatchInput(MSG_MOUSEMOVE, x0 + d, y0 + d);
    g_stepAllocations += g_allocations.load() - before;
    Window_RedrawAll(0);
    ++steps;
  }
  g_stepMs = Ms(start, state.iterations());
  if (ORVEX_COUNT_ALLOCATIONS && steps > 0) {
    g_allocationsPerStep = double(g_allocations.load() - allocationsBefore) / double(steps);
    g_inputAllocationsPerStep = double(g_stepAllocations) / double(steps);
  }
  g_fillsPerStep =
      steps > 0 ? double(g_fills + Inspector_counters().refreshes + Inspector_counters().rebuilds - fillsBefore) /
                      double(steps)
                : 0;
  Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
  Window_DispatchInput(MSG_LBUTTONUP, x0 + 10, y0 + 10);
}

void BM_FullRedraw(benchmark::State& state) {
  TheScene();
  SoftDeviceStats before{}, after{};
  SoftDevice_GetStats(D3DInspect_GetDevice(), &before);
  auto start = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuMs();
  for (auto _ : state) Window_RedrawAll(1);
  // With --benchmark_repetitions each keeps its fastest run: the least
  // disturbed by the rest of the machine.
  Keep(&g_fullMs, Ms(start, state.iterations()));
  if (state.iterations() > 0) Keep(&g_fullCpuMs, (ThreadCpuMs() - cpu) / double(state.iterations()));
  SoftDevice_GetStats(D3DInspect_GetDevice(), &after);
  if (state.iterations() > 0) {
    const double n = double(state.iterations());
    state.counters["draws"] = double(after.drawCalls - before.drawCalls) / n;
    state.counters["pixels"] = double(after.pixels - before.pixels) / n;
    state.counters["presents"] = double(after.presents - before.presents) / n;
  }
}

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x12345678u), to(from.size());
  auto start = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuMs();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Keep(&g_copyMs, Ms(start, state.iterations()));
  if (state.iterations() > 0) Keep(&g_copyCpuMs, (ThreadCpuMs() - cpu) / double(state.iterations()));
}

BENCHMARK(BM_DragStepWithRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("editor canvas: drag step with redraw %.3f ms, full redraw %.3f ms, ratio %.2f (target 1.5 or below)\n",
              g_stepMs, g_fullMs, g_fullMs > 0 ? g_stepMs / g_fullMs : 0.0);
  if (g_fullMs > 0 && g_copyMs > 0) {
    std::printf("editor canvas: full redraw %.3f ms, memcpy of the %dx%d frame buffer %.3f ms: ratio %.1f (target 30 "
                "or below); processor time %.3f ms / %.3f ms: ratio %.1f\n",
                g_fullMs, kWidth, kHeight, g_copyMs, g_fullMs / g_copyMs, g_fullCpuMs, g_copyCpuMs,
                g_copyCpuMs > 0 ? g_fullCpuMs / g_copyCpuMs : 0.0);
    std::printf("  the anchor: one memcpy of %lld bytes, each pixel of the frame buffer the redraw fills written "
                "once\n",
                static_cast<long long>(int64_t(kWidth) * kHeight * 4));
  }
  if (g_allocationsPerStep >= 0) {
    std::printf(
        "editor canvas: %.1f allocations per drag step (%.1f in the step itself, the rest in the redraw pass), "
        "%.1f page fills\n",
        g_allocationsPerStep, g_inputAllocationsPerStep, g_fillsPerStep);
  } else {
    std::printf("editor canvas: %.1f page fills per drag step (allocations are counted without the sanitizers)\n",
                g_fillsPerStep);
  }
  return 0;
}
