// One canvas redraw at 1024 x 768 through SoftDevice, as the program makes
// it (the canvas's "onRedraw" script run by Canvas_Process into the canvas's
// render target, aliased as the canvas draws by default): 300 filled paths,
// 100 strokes, 20 texts and 2 gradient fills. Beside it:
//   - cairo drawing the same scene in its own form (the paths filled and
//     stroked, the texts shown, the gradients painted) on a 1024 x 768
//     ARGB32 surface, aliased (the like-for-like anchor: one pixel centre
//     decides each pixel, as in the canvas) and antialiased (cairo's own
//     default, which works out every edge pixel's coverage: not the same
//     job). Both run with the canvas in alternating rounds, and their
//     pictures are compared with the canvas's pixel by pixel;
//   - the draw calls of one redraw recorded and replayed through SoftDevice
//     alone and through a cairo image surface of the target's size and
//     format (the raster's own time beside cairo's for the same calls);
//   - the same 300 polygons drawn directly with Render_FillPolygon into a
//     target of the same size;
// and the allocations made by a redraw are counted (the target is none).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/d3d_backend.h"
#include "graphics/label.h"
#include "graphics/render.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/memory.h"
#include "window/window.h"
#include "runtime/runtime.h"
#include "script/code.h"
#include "script/compiler.h"
#include "script/symbol.h"
#include "widgets/canvas.h"
#include "widgets/widget.h"
#include "bench/bench_anchor.h"
#include "bench/softdevice_recorder.h"

// Every operator new of the process is counted (malloc underneath, so the
// replaced forms pair with free).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<int64_t> g_news{0};

void* operator new(std::size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_news.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

int64_t g_micros = 1000000;
int64_t Now() { return g_micros; }

std::vector<uint32_t> g_surface(16 * 16);
int32_t GetSize(void*, OSWINDOW*, int32_t* w, int32_t* h) {
  *w = 16;
  *h = 16;
  return 1;
}
int32_t Lock(void*, OSWINDOW*, RenderSurface* s) {
  s->pixels = g_surface.data();
  s->pitch = 64;
  s->width = 16;
  s->height = 16;
  return 1;
}
void Unlock(void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {}

class Runner : public NotificationSubscriber {
 public:
  Parser_Machine* machine = nullptr;
  Parser_Code code;
  void notify(const Parser_Value*, const int32_t*, int32_t) override {
    int32_t n = 0;
    Parser_Execute(machine, &code, &n, nullptr, nullptr, 0);
  }
};

// The 300 polygons: squares of 4 points in a grid.
void Square(int32_t i, float* p) {
  float x = float((i % 20) * 50 + 5), y = float((i / 20) * 50 + 5);
  float q[8] = {x, y, x + 40, y, x + 40, y + 40, x, y + 40};
  for (int k = 0; k < 8; k++) p[k] = q[k];
}

const char kScript[] =
    "decl i;"
    "canvas_clear(cv);"
    "for (i = 0; i < 300; i++) {"
    "  decl x = (i % 20) * 50 + 5; decl y = floor(i / 20) * 50 + 5;"
    "  canvas_setFillStyle(cv, {0.5, 0.2, 0.6});"
    "  canvas_beginPath(cv); canvas_moveTo(cv, x, y); canvas_lineTo(cv, x + 40, y);"
    "  canvas_lineTo(cv, x + 40, y + 40); canvas_lineTo(cv, x, y + 40); canvas_fill(cv);"
    "}"
    "canvas_setStrokeStyle(cv, 1); canvas_setLineWidth(cv, 2);"
    "for (i = 0; i < 100; i++) {"
    "  canvas_beginPath(cv); canvas_moveTo(cv, i * 10, 0); canvas_lineTo(cv, i * 10 + 30, 700); canvas_stroke(cv);"
    "}"
    "canvas_setFillStyle(cv, 1);"
    "for (i = 0; i < 20; i++) canvas_fillText(cv, 'Canvas text', 20 + i * 40, 740, 0);"
    "canvas_setFillStyle(cv, g1); canvas_fillRect(cv, 0, 0, 200, 100);"
    "canvas_setFillStyle(cv, g2); canvas_fillRect(cv, 200, 0, 200, 100);";

struct World {
  WINDOW* host = nullptr;
  ControllerRuntime* runtime = nullptr;
  CANVAS* canvas = nullptr;
  Parser_Value values[3];
  Runner runner;
};

World& TheWorld() {
  static World w;
  if (w.runtime) return w;
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  Clock_SetTimeSource(Now);
  Clock_Start();
  Window_SetResourceHooks(nullptr);
  TextEngineHooks_Install();
  if (!Window_InitSystem()) std::abort();  // nothing to measure without windows
  RenderWindowDriver driver;
  driver.getSize = GetSize;
  driver.lockSurface = Lock;
  driver.unlockSurface = Unlock;
  Render_SetWindowDriver(&driver);
  if (!Render_Install(D3D_GetBackend(), 1.0f)) std::abort();  // nothing to measure without a renderer
  Gfx_InitTables();
  w.host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, kWidth, kHeight), nullptr, 0, WindowCreatedCallback());
  w.runtime = new ControllerRuntime();
  w.runtime->registerWidgetClasses = Widgets_RegisterClasses;
  if (!w.runtime->init(w.host, kWidth, kHeight, 256u << 20)) std::fprintf(stderr, "runtime init failed\n");
  WINDOW* page = Runtime_FindInterfaceByIndex(w.host, 0);
  if (!page) page = Window_Create("QUIBINTERFACE", "Page", WindowLayout_Of(0, 0, 0, 0), w.host, 0, WindowCreatedCallback());
  w.canvas = static_cast<CANVAS*>(
      Window_Create("Canvas", "Canvas1", WindowLayout_Of(0, 0, kWidth, kHeight), page, 0, WindowCreatedCallback()));
  for (Parser_Value& v : w.values) v.init();
  Parser_Machine* m = &w.runtime->machine;
  if (w.canvas) Orvex_ScopeType.makeValue(&w.values[0], &w.canvas->scope);
  Parser_DefineVariable(m, "cv", &w.values[0], 1, 0, SYMBOL_VALUES, "cv", "Bench");
  Parser_DefineVariable(m, "g1", &w.values[1], 1, 0, SYMBOL_VALUES, "g1", "Bench");
  Parser_DefineVariable(m, "g2", &w.values[2], 1, 0, SYMBOL_VALUES, "g2", "Bench");
  Parser_Code setup;
  const char* gradients =
      "g1 = canvas_createLinearGradient(0, 0, 200, 0);"
      "canvas_gradient_addColorStop(g1, 0, {1, 0, 0}); canvas_gradient_addColorStop(g1, 1, {0, 0, 1});"
      "g2 = canvas_createRadialGradient(300, 50, 0, 300, 50, 60);"
      "canvas_gradient_addColorStop(g2, 0, 1); canvas_gradient_addColorStop(g2, 1, {0, 1, 0});";
  if (Parser_CompileWithTokens(m, &m->globalScope, &setup, gradients, nullptr, nullptr, nullptr)) {
    int32_t n = 0;
    Parser_Execute(m, &setup, &n, nullptr, nullptr, 0);
  }
  w.runner.machine = m;
  if (!Parser_CompileWithTokens(m, &m->globalScope, &w.runner.code, kScript, nullptr, nullptr, nullptr))
    std::fprintf(stderr, "canvas script did not compile\n");
  if (w.canvas) w.canvas->onRedraw->subscribers.append(&w.runner);
  return w;
}

void Frame(CANVAS* c) {
  *Render_Context() = DrawContext();
  Render_BeginFrame(reinterpret_cast<OSWINDOW*>(&g_surface), 16, 16);
  c->redrawRequested = 1;
  Canvas_Process(c);
  Render_EndFrame();
}

double g_canvasMs = 0, g_directMs = 0;
double g_replaySoftMs = 0, g_replayCairoMs = 0;
SoftRecording g_recording;
int64_t g_allocations = -1;
int64_t g_blocksGrown = 0;

double Ms(std::chrono::steady_clock::time_point start, int64_t n) {
  return n > 0 ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(n)
               : 0.0;
}

void BM_CanvasRedraw(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.canvas) {
    state.SkipWithError("no canvas");
    return;
  }
  Frame(w.canvas);  // the gradients are prepared once
  Frame(w.canvas);
  MemStats before, after;
  Mem_GetStats(&before);
  int64_t news = g_news.load();
  Frame(w.canvas);
  Mem_GetStats(&after);
  g_allocations = g_news.load() - news;
  g_blocksGrown = int64_t(after.blocks) - int64_t(before.blocks);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) Frame(w.canvas);
  g_canvasMs = Ms(start, state.iterations());
  SoftRecorder_Start(&g_recording);
  Frame(w.canvas);
  SoftRecorder_Stop();
}

// The recorded redraw's calls through SoftDevice alone, and through cairo.
void BM_CanvasReplaySoftDevice(benchmark::State& state) {
  if (g_recording.calls.empty()) {
    state.SkipWithError("nothing recorded");
    return;
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) SoftRecorder_ReplaySoft(g_recording);
  g_replaySoftMs = Ms(start, state.iterations());
  state.counters["draws"] = double(g_recording.draws);
}

void BM_CanvasReplayCairo(benchmark::State& state) {
  if (g_recording.calls.empty()) {
    state.SkipWithError("nothing recorded");
    return;
  }
  CairoReplay* replay = CairoReplay_Create(g_recording);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) CairoReplay_Run(replay, false);
  g_replayCairoMs = Ms(start, state.iterations());
  CairoReplay_Free(replay);
}

// The scene the script draws, in cairo's own form, with the colours the
// script asks for (the purple and white are opaque for cairo; the canvas
// draws its opaque colours at an alpha of 254). Each stroke is the band the
// canvas strokes: the line's width to one side of its path (the path moved
// by half the width, stroked); the texts at the canvas's font size, their
// top at the line height above the point as the canvas sets them.
struct VectorScene {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_pattern_t* g1 = nullptr;
  cairo_pattern_t* g2 = nullptr;
  double textDrop = 0.0;  // the baseline below the text's top

  explicit VectorScene(bool antialias) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Aliased, cairo decides a pixel by the point half a pixel in from its
    // corner; the canvas's pixel centres are at whole coordinates.
    if (!antialias) cairo_translate(cr, 0.5, 0.5);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    textDrop = extents.ascent;
    g1 = cairo_pattern_create_linear(0, 0, 200, 0);
    cairo_pattern_add_color_stop_rgb(g1, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(g1, 1, 0, 0, 1);
    g2 = cairo_pattern_create_radial(300, 50, 0, 300, 50, 60);
    cairo_pattern_add_color_stop_rgb(g2, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(g2, 1, 0, 1, 0);
    Draw();  // the font is loaded once
  }
  ~VectorScene() {
    cairo_pattern_destroy(g1);
    cairo_pattern_destroy(g2);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }

  void Draw() {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (int i = 0; i < 300; i++) {
      double x = (i % 20) * 50 + 5, y = (i / 20) * 50 + 5;
      cairo_set_source_rgb(cr, 0.5, 0.2, 0.6);
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + 40, y);
      cairo_line_to(cr, x + 40, y + 40);
      cairo_line_to(cr, x, y + 40);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    const double length = std::sqrt(30.0 * 30.0 + 700.0 * 700.0);
    const double nx = -700.0 / length, ny = 30.0 / length;  // the canvas's band side, half the width
    for (int i = 0; i < 100; i++) {
      cairo_move_to(cr, i * 10 + nx, ny);
      cairo_line_to(cr, i * 10 + 30 + nx, 700 + ny);
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int i = 0; i < 20; i++) {
      cairo_move_to(cr, 20 + i * 40, 740 - kTextLine + textDrop);
      cairo_show_text(cr, "Canvas text");
    }
    cairo_set_source(cr, g1);
    cairo_rectangle(cr, 0, 0, 200, 100);
    cairo_fill(cr);
    cairo_set_source(cr, g2);
    cairo_rectangle(cr, 200, 0, 200, 100);
    cairo_fill(cr);
    cairo_surface_flush(surface);
  }

  // The pixels as 0xAARRGGBB, colours times alpha.
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < kHeight; ++y) std::memcpy(&out[size_t(y) * kWidth], data + size_t(y) * stride, kWidth * 4);
    return out;
  }

  static int32_t kTextLine;
};
int32_t VectorScene::kTextLine = 0;

double g_vectorMs = 0, g_vectorAaMs = 0;

void BM_CanvasCairoVector(benchmark::State& state) {
  VectorScene scene(state.range(0) != 0);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) scene.Draw();
  (state.range(0) ? g_vectorAaMs : g_vectorMs) = Ms(start, state.iterations());
}

void BM_DirectPolygons(benchmark::State& state) {
  TheWorld();
  Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, kWidth, kHeight, 0);
  Render_Driver()->createRenderTarget(target);
  float points[8];
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    *Render_Context() = DrawContext();
    Render_BeginFrame(reinterpret_cast<OSWINDOW*>(&g_surface), 16, 16);
    Render_Driver()->beginRenderTarget(target);
    for (int32_t i = 0; i < 300; i++) {
      Square(i, points);
      Render_FillPolygon(4, points, 0x507F337Fu);
    }
    Render_Driver()->endRenderTarget(target);
    Render_EndFrame();
  }
  g_directMs = Ms(start, state.iterations());
  Bitmap_Free(target);
}

BENCHMARK(BM_CanvasRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasReplaySoftDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasReplayCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasCairoVector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPolygons)->Unit(benchmark::kMillisecond);

// The canvas's picture after a redraw, as 0xAARRGGBB with the colours times
// alpha (as cairo keeps them).
std::vector<uint32_t> CanvasPixels(CANVAS* c) {
  std::vector<uint8_t> argb(size_t(kWidth) * kHeight * 4);
  std::vector<uint32_t> out(size_t(kWidth) * kHeight);
  *Render_Context() = DrawContext();
  Render_BeginFrame(reinterpret_cast<OSWINDOW*>(&g_surface), 16, 16);
  const bool read = Render_Driver()->readPixels(c->target, argb.data(), 0, RENDER_READ_ARGB) != 0;
  Render_EndFrame();
  if (!read) return {};
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t a = argb[4 * i];
    auto times = [&](int k) { return (uint32_t(argb[4 * i + k]) * a + 127) / 255; };
    out[i] = (a << 24) | (times(1) << 16) | (times(2) << 8) | times(3);
  }
  return out;
}

// The canvas and both cairo forms in alternating rounds, and their pictures
// compared. False, with the reason printed, when the comparison cannot be
// made: the smoke run then fails.
bool CompareWithCairo() {
  World& w = TheWorld();
  if (!w.canvas) {
    std::printf("canvas: no canvas was made\n");
    return false;
  }
  VectorScene aliased(false), antialiased(true);
  std::vector<bench::RoundSide> sides = {
      {"canvas", [&] { Frame(w.canvas); }, {}},
      {"cairo aliased", [&] { aliased.Draw(); }, {}},
      {"cairo antialiased", [&] { antialiased.Draw(); }, {}},
  };
  bench::Rounds_Run(sides, bench::Rounds_Count(40), 5);
  const bench::RoundRatio like = bench::Rounds_Ratio(sides[0], sides[1]);
  const bench::RoundRatio unlike = bench::Rounds_Ratio(sides[0], sides[2]);
  Frame(w.canvas);
  const std::vector<uint32_t> canvas = CanvasPixels(w.canvas);
  if (canvas.empty()) {
    std::printf("canvas: its target could not be read\n");
    return false;
  }
  const std::vector<uint32_t> cairoAliased = aliased.Pixels(), cairoAntialiased = antialiased.Pixels();
  const bench::PixelComparison sameAliased =
      bench::Pixels_Compare(canvas.data(), kWidth, cairoAliased.data(), kWidth, kWidth, kHeight, 64);
  const bench::PixelComparison sameAntialiased =
      bench::Pixels_Compare(canvas.data(), kWidth, cairoAntialiased.data(), kWidth, kWidth, kHeight, 64);
  // The texts' band (their glyphs come from two different text engines).
  const int32_t textTop = 740 - VectorScene::kTextLine - 2;
  const bench::PixelComparison shapes =
      bench::Pixels_Compare(canvas.data(), kWidth, cairoAliased.data(), kWidth, kWidth, textTop, 64);
  // ORVEX_CANVAS_BENCH_DUMP=prefix keeps the three pictures to look at.
  if (const char* dump = std::getenv("ORVEX_CANVAS_BENCH_DUMP")) {
    const std::string prefix = dump;
    bench::Pixels_WritePpm((prefix + "-canvas.ppm").c_str(), canvas.data(), kWidth, kWidth, kHeight);
    bench::Pixels_WritePpm((prefix + "-cairo.ppm").c_str(), cairoAliased.data(), kWidth, kWidth, kHeight);
    bench::Pixels_WritePpm((prefix + "-cairo-aa.ppm").c_str(), cairoAntialiased.data(), kWidth, kWidth, kHeight);
  }
  std::printf(
      "canvas redraw beside cairo drawing the same scene (300 filled squares, 100 strokes of width 2, 20 texts, 2 "
      "gradient rectangles on a %dx%d ARGB32 surface), %zu alternating rounds of 5, fastest round: canvas %.3f ms, "
      "cairo aliased %.3f ms, cairo antialiased %.3f ms\n",
      kWidth, kHeight, sides[0].ms.size(), sides[0].Fastest(), sides[1].Fastest(), sides[2].Fastest());
  std::printf(
      "  like for like, canvas / cairo aliased (both decide each pixel by its centre): %.2f per round (%.2f-%.2f; "
      "target 1.0 or below); %lld pixels compared, %.2f%% off by more than 64 (%.2f%% above the texts, whose glyphs "
      "come from two text engines)\n",
      like.median, like.low, like.high, static_cast<long long>(sameAliased.compared), sameAliased.Share() * 100.0,
      shapes.Share() * 100.0);
  std::printf(
      "  not like for like, canvas / cairo antialiased (cairo also works out each edge pixel's coverage): %.2f per "
      "round (%.2f-%.2f); %.2f%% of the pixels off by more than 64\n",
      unlike.median, unlike.low, unlike.high, sameAntialiased.Share() * 100.0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (World& w = TheWorld(); w.canvas) {
    Frame(w.canvas);
    VectorScene::kTextLine = svPomelBridge::FontMetrics_LineHeight(w.canvas->textMetrics);
  }
  benchmark::RunSpecifiedBenchmarks();
  if (g_directMs > 0)
    std::printf("canvas redraw %.3f ms, the same 300 polygons drawn directly with Render_FillPolygon %.3f ms, ratio "
                "%.2f; operator new per redraw %lld, platform blocks grown %lld\n",
                g_canvasMs, g_directMs, g_canvasMs / g_directMs, static_cast<long long>(g_allocations),
                static_cast<long long>(g_blocksGrown));
  if (g_replaySoftMs > 0 && g_replayCairoMs > 0)
    std::printf("canvas draw calls: the %lld draws of one redraw replayed through SoftDevice alone %.3f ms, through "
                "cairo (aliased, the same calls) %.3f ms, ratio %.2f\n",
                static_cast<long long>(g_recording.draws), g_replaySoftMs, g_replayCairoMs,
                g_replaySoftMs / g_replayCairoMs);
  const bool compared = CompareWithCairo();
  benchmark::Shutdown();
  // cairo keeps its font faces, and fontconfig its configuration, for the
  // whole process: let both go so the leak check sees only ours.
  cairo_debug_reset_static_data();
  FcFini();
  return compared ? 0 : 1;
}
