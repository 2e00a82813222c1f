// Widgets in a real runtime on a headless host window:
// (1) the process pass over 500 mixed widgets (faders, knobs, ring areas
//     and the other classes, mass-spring, a third of them held by a finger;
//     the StepNotes at div 16 and 300 BPM sending to a fake MIDI port: every
//     widget's process step in the runtime's walk order) beside
//     the same tick over 500 objects of the runtime tests' object class
//     (one float output; its process step logs the object's name);
// (2) a page of 200 mixed widgets drawn by SoftDevice at 1920 x 1080
//     beside one memcpy of the frame buffer; the draw calls of one page
//     are recorded and replayed through SoftDevice alone and through a
//     cairo image surface of the same size and format (aliased, the same
//     job, and with cairo's antialiasing), so the raster has an anchor.
// After the runs both ratios are printed, with the whole tick over the
// 500 widgets (the process pass and the runtime's work on their variables)
// beside the same test-object tick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "graphics/softdevice/softdevice_testing.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/net/runtime_helper.h"
#include "widgets/widget.h"
#include "bench/bench_anchor.h"
#include "bench/softdevice_recorder.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

int64_t g_micros = 1000000;
int64_t Now() { return g_micros; }

void RegisterAll(ControllerRuntime* runtime) {
  Widgets_RegisterClasses(runtime);
  rttest::RegisterTestClasses(runtime);
}

struct World {
  WINDOW* host = nullptr;
  WINDOW* page = nullptr;
  ControllerRuntime* runtime = nullptr;
};

World& TheWorld() {
  static World w;
  if (!w.runtime) {
    OsHeadless_Reset();
    Display_SetBackend(nullptr);
    Display_ResetState();
    Clock_SetTimeSource(Now);
    Clock_Start();
    Window_SetResourceHooks(nullptr);
    if (!Window_InitSystem()) std::abort();  // nothing to measure without windows
    w.host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, kWidth, kHeight), nullptr, 0,
                           WindowCreatedCallback());
    w.runtime = new ControllerRuntime();
    w.runtime->registerWidgetClasses = RegisterAll;
    if (!w.runtime->init(w.host, kWidth, kHeight, 256u << 20)) std::fprintf(stderr, "runtime init failed\n");
    w.page = Runtime_FindInterfaceByIndex(w.host, 0);
    if (!w.page)
      w.page = Window_Create("QUIBINTERFACE", "Page", WindowLayout_Of(0, 0, 0, 0), w.host, 0, WindowCreatedCallback());
  }
  return w;
}

void SetPhysic(WINDOW* w, int32_t physic) {
  Parser_Value v;
  v.init();
  v.setInt(physic);
  int32_t count = 1;
  OBJECT::setAttributeValues(w, "physic", &v, &count);
}

// A fake MIDI output port on every target: counts what the sequencers send.
int64_t g_midiSent = 0;
int32_t CountMidi(void*, void*, const uint8_t*, int32_t, uint32_t, uint32_t) {
  g_midiSent++;
  return 1;
}

// A StepNote with every step on, clock 0 running at 300 BPM.
void PrepareStepNote(World& w, WINDOW* win) {
  static int port;
  w.runtime->portTargets.driver.sendMidi = CountMidi;
  for (auto& t : w.runtime->portTargets.midi) t.outputPort = &port;
  w.runtime->clocks[0].setBpm(300.0f);
  w.runtime->clocks[0].start();
  OBJECT* o = Object_From(win);
  for (RuntimeExpression* v = o ? o->variables.first : nullptr; v; v = v->next) {
    if (std::strcmp(v->name.c_str(), "x") != 0 || !v->scriptArray) continue;
    for (int32_t i = 0; i < v->count(); i++) v->outputFloats()[i] = v->scriptFloats()[i] = 1.0f;
  }
}

// count widgets laid out in a grid of 100 x 100 cells (mixed classes), or
// test objects; every third widget held by a finger.
struct Page {
  std::vector<WINDOW*> windows;
  std::vector<PointerRecord*> fingers;
};

Page MakePage(World& w, int32_t count, bool widgets, bool touch, int32_t cell) {
  Page p;
  const char* classes[] = {
      "Fader", "Knob", "RingArea",
      "Pads", "Switches", "Leds", "MultiSlider", "Range", "Breakpoint", "Multiball", "Gesture", "Canvas",
      "StepNote", "CustomButton", "OrvexMenu", "SignalScope", "Container", "Monitor", "Text", "Image",
      "StepSwitch", "StepSlider", "SurfaceLCD", "StepNote",
  };
  const int32_t classCount = int32_t(sizeof classes / sizeof classes[0]);
  const int32_t columns = kWidth / cell;
  for (int32_t i = 0; i < count; i++) {
    int32_t x = (i % columns) * cell, y = ((i / columns) * cell) % (kHeight - cell);
    const char* cls = widgets ? classes[i % classCount] : "TESTOBJ";
    int32_t ww = cell - 4, hh = cell - 4;
    if (widgets && std::strcmp(cls, "Fader") == 0) ww = 48;  // a vertical fader
    char name[32];
    std::snprintf(name, sizeof name, "w%d", i);
    WINDOW* win = Window_Create(cls, name, WindowLayout_Of(x, y, ww, hh), w.page, 0, WindowCreatedCallback());
    if (!win) continue;
    if (widgets && (std::strcmp(cls, "Fader") == 0 || std::strcmp(cls, "Knob") == 0)) SetPhysic(win, 2);
    if (widgets && std::strcmp(cls, "StepNote") == 0) PrepareStepNote(w, win);
    p.windows.push_back(win);
    if (touch && i % 3 == 1) {
      Rect r;
      Window_GetScreenRect(win, &r);
      PointerRecord* f = Pointer_Create(r.x + r.width / 3, r.y + r.height / 3, 0, 1);
      if (f) {
        Pointer_SetButtons(f, PF_LEFT);
        p.fingers.push_back(f);
      }
    }
  }
  return p;
}

void FreePage(Page& p) {
  for (PointerRecord* f : p.fingers) {
    Pointer_SetButtons(f, 0);
    Pointer_Destroy(f);
  }
  for (WINDOW* w : p.windows) Window_Destroy(w);
  p.windows.clear();
  p.fingers.clear();
}

double g_widgetProcessMs = 0, g_widgetTickMs = 0, g_testTickMs = 0, g_drawMs = 0, g_copyMs = 0;
double g_replaySoftMs = 0, g_replayCairoMs = 0, g_replayCairoAaMs = 0;
SoftRecording g_pageRecording;

// Time on this thread's CPU clock: what other processes of a busy machine
// take does not count on either side of a ratio.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double Ms(double start, int64_t n) { return n > 0 ? (ThreadMs() - start) / double(n) : 0.0; }

// With --benchmark_repetitions each side keeps its fastest run: the least
// disturbed by the rest of the machine.
void Keep(double* best, double ms) {
  if (ms > 0.0 && (*best == 0.0 || ms < *best)) *best = ms;
}

void Tick(World& w) {
  // The test class logs each process step; the log is not part of a tick.
  rttest::ProcessLog().clear();
  g_micros += 16667;
  w.runtime->tick();
}

// The process pass: every object's process step, in the runtime's walk
// order, as the object pass of a tick runs them.
int32_t ProcessStep(OBJECT* object, void*) {
  ObjectProcessProc process = object->process;
  if (!process && object->windowClass && object->windowClass->flags == RUNTIME_OBJECT_TAG) {
    process = static_cast<OBJECT*>(object->windowClass)->process;
  }
  if (process) process(object);
  return 0;
}

void BM_WidgetProcess500(benchmark::State& state) {
  World& w = TheWorld();
  Page p = MakePage(w, 500, true, true, 64);
  Tick(w);
  const double start = ThreadMs();
  for (auto _ : state) {
    g_micros += 16667;
    Runtime_WalkObjects(w.runtime->rootObject, ProcessStep, nullptr);
  }
  Keep(&g_widgetProcessMs, Ms(start, state.iterations()));
  FreePage(p);
}

// The whole tick over the same widgets: the process pass with the
// runtime's own work on the widgets' variables (expressions, outputs).
void BM_WidgetTick500(benchmark::State& state) {
  World& w = TheWorld();
  Page p = MakePage(w, 500, true, true, 64);
  Tick(w);
  const double start = ThreadMs();
  for (auto _ : state) Tick(w);
  Keep(&g_widgetTickMs, Ms(start, state.iterations()));
  FreePage(p);
}

void BM_TestObjectTick500(benchmark::State& state) {
  World& w = TheWorld();
  Page p = MakePage(w, 500, false, false, 64);
  Tick(w);
  const double start = ThreadMs();
  for (auto _ : state) Tick(w);
  Keep(&g_testTickMs, Ms(start, state.iterations()));
  FreePage(p);
}

std::vector<uint32_t> g_surface(size_t(kWidth) * kHeight);
int g_windowTag = 0;
int32_t GetSize(void*, OSWINDOW*, int32_t* w, int32_t* h) {
  *w = kWidth;
  *h = kHeight;
  return 1;
}
int32_t Lock(void*, OSWINDOW*, RenderSurface* s) {
  s->pixels = g_surface.data();
  s->pitch = kWidth * 4;
  s->width = kWidth;
  s->height = kHeight;
  return 1;
}
void Unlock(void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {}

void DrawPage(const Page& p) {
  OSWINDOW* target = reinterpret_cast<OSWINDOW*>(&g_windowTag);
  *Render_Context() = DrawContext();
  Render_BeginFrame(target, kWidth, kHeight);
  DrawContext* dc = Render_Context();
  // The target's size, as the window system sets it for a frame: without it
  // every clip is empty and the device keeps the whole frame as viewport.
  dc->viewWidth = dc->targetWidth = kWidth;
  dc->viewHeight = dc->targetHeight = kHeight;
  // The page's background: one clear of the frame.
  dc->clipBounds = {0, 0, kWidth, kHeight};
  dc->clipToRect(0, 0, kWidth, kHeight);
  Render_Driver()->clearRect(0, 0, kWidth, kHeight, 0xFF202020u);
  for (WINDOW* w : p.windows) {
    Rect r;
    Window_GetScreenRect(w, &r);
    dc->setOrigin(r.x, r.y);
    dc->clipBounds = {r.x, r.y, r.width, r.height};
    dc->clipToRect(0, 0, r.width, r.height);
    WindowPaintProc paint = w->paintProc ? w->paintProc : (w->windowClass ? w->windowClass->paintProc : nullptr);
    if (paint) paint(w, r.width, r.height);
  }
  Render_EndFrame();
}

void InstallRenderer() {
  if (!Render_GetBackend()) {
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    driver.unlockSurface = Unlock;
    Render_SetWindowDriver(&driver);
    if (!Render_Install(D3D_GetBackend(), 1.0f)) std::abort();  // nothing to measure without a renderer
    Gfx_InitTables();
  }
}

// The page of 200 widgets the draw and its replays share (made once: the
// recording refers to its textures).
Page& DrawnPage() {
  static Page page;
  static bool made = false;
  if (!made) {
    made = true;
    InstallRenderer();
    page = MakePage(TheWorld(), 200, true, false, 128);
    Tick(TheWorld());
  }
  return page;
}

void BM_WidgetPageDraw200(benchmark::State& state) {
  Page& p = DrawnPage();
  const double start = ThreadMs();
  for (auto _ : state) DrawPage(p);
  Keep(&g_drawMs, Ms(start, state.iterations()));
  // One page recorded (after the warm-up of the runs above) for the replays.
  SoftRecorder_Start(&g_pageRecording);
  DrawPage(p);
  SoftRecorder_Stop();
  // ORVEX_WIDGETS_BENCH_DUMP=file.ppm keeps the last frame to look at.
  if (const char* dump = std::getenv("ORVEX_WIDGETS_BENCH_DUMP")) {
    Render_Present(reinterpret_cast<OSWINDOW*>(&g_windowTag), 0, 0, kWidth, kHeight);
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
      for (uint32_t px : g_surface) {
        const unsigned char rgb[3] = {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px)};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
  }
}

// The recorded page replayed through SoftDevice alone: the raster's own time.
void BM_PageReplaySoftDevice(benchmark::State& state) {
  DrawnPage();
  if (g_pageRecording.calls.empty()) {
    state.SkipWithError("nothing recorded");
    return;
  }
  if (!SoftRecorder_LendBackBuffer(&g_pageRecording)) {
    state.SkipWithError("the recorded back buffer cannot be lent");
    return;
  }
  const double start = ThreadMs();
  for (auto _ : state) SoftRecorder_ReplaySoft(g_pageRecording);
  Keep(&g_replaySoftMs, Ms(start, state.iterations()));
  state.counters["draws"] = double(g_pageRecording.draws);
  state.counters["clears"] = double(g_pageRecording.clears);
}

// The same calls through cairo; range(0): 1 antialiased, 0 aliased.
void BM_PageReplayCairo(benchmark::State& state) {
  DrawnPage();
  if (g_pageRecording.calls.empty()) {
    state.SkipWithError("nothing recorded");
    return;
  }
  if (!SoftRecorder_LendBackBuffer(&g_pageRecording)) {
    state.SkipWithError("the recorded back buffer cannot be lent");
    return;
  }
  CairoReplay* replay = CairoReplay_Create(g_pageRecording);
  const bool antialias = state.range(0) != 0;
  const double start = ThreadMs();
  for (auto _ : state) CairoReplay_Run(replay, antialias);
  Keep(antialias ? &g_replayCairoAaMs : &g_replayCairoMs, Ms(start, state.iterations()));
  CairoReplay_Free(replay);
}

// The back buffer's pixels after a replay (0xFFRRGGBB: the page's target
// keeps no alpha), or none when it cannot be read.
std::vector<uint32_t> SoftPixels(int32_t* width) {
  SOFTSURFACE* back = SoftDevice_GetBackBuffer(g_pageRecording.device);
  SoftSurfaceDesc desc{};
  SoftDevice_GetSurfaceDesc(back, &desc);
  std::vector<uint32_t> pixels(size_t(desc.width) * size_t(desc.height));
  *width = int32_t(desc.width);
  if (int32_t(desc.width) < kWidth || int32_t(desc.height) < kHeight ||
      SoftDevice_ReadSurface(back, nullptr, pixels.data(), int32_t(desc.width) * 4, SD_FMT_A8R8G8B8) != SD_OK) {
    return {};
  }
  for (uint32_t& px : pixels) px |= 0xFF000000u;
  return pixels;
}

// The recorded page through SoftDevice and through cairo, aliased and
// antialiased, in alternating rounds; each cairo picture compared with
// SoftDevice's pixel by pixel. False, with the reason printed, when the
// comparison cannot be made: the smoke run then fails.
bool ComparePageReplays() {
  if (g_pageRecording.calls.empty()) {
    std::printf("page replay: no draw of the page was recorded\n");
    return false;
  }
  // Both replays draw into a back buffer of the page's size, as the frame
  // that was recorded did (it drew into the window's own pixels).
  if (!SoftRecorder_LendBackBuffer(&g_pageRecording)) {
    std::printf("page replay: the back buffer of the recorded size cannot be lent\n");
    return false;
  }
  CairoReplay* replay = CairoReplay_Create(g_pageRecording);
  std::vector<bench::RoundSide> sides = {
      {"SoftDevice", [] { SoftRecorder_ReplaySoft(g_pageRecording); }, {}},
      {"cairo aliased", [&] { CairoReplay_Run(replay, false); }, {}},
      {"cairo antialiased", [&] { CairoReplay_Run(replay, true); }, {}},
  };
  bench::Rounds_Run(sides, bench::Rounds_Count(20), 3);
  SoftRecorder_ReplaySoft(g_pageRecording);
  int32_t softWidth = 0;
  const std::vector<uint32_t> soft = SoftPixels(&softWidth);
  bench::PixelComparison same[2];
  for (int aa = 0; aa < 2; ++aa) {
    CairoReplay_Run(replay, aa != 0);
    std::vector<uint32_t> cairo;
    int32_t width = 0, height = 0;
    if (soft.empty() || !CairoReplay_ReadBackBuffer(replay, &cairo, &width, &height) || width < kWidth ||
        height < kHeight) {
      std::printf("page replay: the pictures could not be read\n");
      CairoReplay_Free(replay);
      return false;
    }
    same[aa] = bench::Pixels_Compare(soft.data(), softWidth, cairo.data(), width, kWidth, kHeight, 64);
    // ORVEX_WIDGETS_BENCH_CAIRO_DUMP=prefix keeps both cairo pictures to look at.
    if (const char* dump = std::getenv("ORVEX_WIDGETS_BENCH_CAIRO_DUMP")) {
      const std::string path = std::string(dump) + (aa ? "-antialiased.ppm" : "-aliased.ppm");
      bench::Pixels_WritePpm(path.c_str(), cairo.data(), width, kWidth, kHeight);
    }
  }
  CairoReplay_Free(replay);
  const bench::RoundRatio aliased = bench::Rounds_Ratio(sides[0], sides[1]);
  const bench::RoundRatio antialiased = bench::Rounds_Ratio(sides[0], sides[2]);
  std::printf(
      "page replay: the %lld draws and %lld clears of one page of 200 widgets, replayed through SoftDevice and through "
      "a cairo image surface of the back buffer's size (the same calls: rectangles and triangles filled, bitmaps "
      "painted), %zu alternating rounds of 3, fastest round: SoftDevice %.3f ms, cairo aliased %.3f ms, cairo "
      "antialiased %.3f ms\n",
      static_cast<long long>(g_pageRecording.draws), static_cast<long long>(g_pageRecording.clears),
      sides[0].ms.size(), sides[0].Fastest(), sides[1].Fastest(), sides[2].Fastest());
  std::printf(
      "  SoftDevice / cairo aliased (like for like: each pixel decided by its centre) %.2f per round (%.2f-%.2f; "
      "target 0.5 or below); %lld pixels compared, %.2f%% off by more than 64\n",
      aliased.median, aliased.low, aliased.high, static_cast<long long>(same[0].compared), same[0].Share() * 100.0);
  std::printf(
      "  SoftDevice / cairo antialiased (edges where SoftDevice puts them; cairo also works out each edge pixel's "
      "coverage) %.2f per round (%.2f-%.2f); %.2f%% of the pixels off by more than 64\n",
      antialiased.median, antialiased.low, antialiased.high, same[1].Share() * 100.0);
  return true;
}

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x12345678u), to(from.size());
  const double start = ThreadMs();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Keep(&g_copyMs, Ms(start, state.iterations()));
}

BENCHMARK(BM_WidgetProcess500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetTick500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestObjectTick500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetPageDraw200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageReplaySoftDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageReplayCairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_widgetProcessMs > 0 && g_testTickMs > 0)
    std::printf("process pass of 500 widgets %.3f ms, tick of 500 test objects %.3f ms: ratio %.2f\n",
                g_widgetProcessMs, g_testTickMs, g_widgetProcessMs / g_testTickMs);
  if (g_widgetTickMs > 0 && g_testTickMs > 0)
    std::printf("whole tick of 500 widgets %.3f ms beside the same: ratio %.2f\n", g_widgetTickMs,
                g_widgetTickMs / g_testTickMs);
  if (g_drawMs > 0 && g_copyMs > 0)
    std::printf("page of 200 widgets drawn %.3f ms, memcpy of the %dx%d frame buffer %.3f ms: ratio %.1f\n", g_drawMs,
                kWidth, kHeight, g_copyMs, g_drawMs / g_copyMs);
  if (g_replaySoftMs > 0 && g_copyMs > 0)
    std::printf("page replay through SoftDevice %.3f ms, memcpy of the frame buffer %.3f ms: ratio %.1f (target 25 or "
                "below)\n",
                g_replaySoftMs, g_copyMs, g_replaySoftMs / g_copyMs);
  // Whenever the page was drawn and recorded (a run filtered to other
  // benchmarks leaves it out).
  const bool compared = g_drawMs <= 0 || ComparePageReplays();
  if (g_midiSent > 0) std::printf("MIDI messages the step sequencers sent: %lld\n", static_cast<long long>(g_midiSent));
  World& w = TheWorld();
  FreePage(DrawnPage());
  if (Render_GetBackend()) Render_Uninstall();
  w.runtime->shutdown();
  delete w.runtime;
  Window_ShutdownSystem();
  return compared ? 0 : 1;
}
