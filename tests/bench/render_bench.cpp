// A typical editor frame at 1920 x 1080 drawn through the render driver's
// slots with the Direct3D back end over SoftDevice (so the back end's own
// work per draw is counted), beside one memcpy of the same frame buffer.
// The frame: a full background, 300 nine-slice widget frames (four corner
// bitmaps and five stretched edge and middle bitmaps each), 50 alpha-blended
// bitmaps of 64 to 200 pixels, 3000 filled rectangles (half opaque, half
// alpha-blended), then the present into a window surface. After the runs the ratio frame / memcpy is
// printed.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "graphics/colour.h"
#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "bench/editor_frame_texels.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

std::vector<uint32_t> g_surface(size_t(kWidth) * kHeight);
int g_windowTag = 0;
OSWINDOW* Window() { return reinterpret_cast<OSWINDOW*>(&g_windowTag); }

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



// A w x h bitmap cut from a size x size image at (x0, y0).
Bitmap* Cut(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t size, uint32_t (*texel)(int32_t, int32_t, int32_t)) {
  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, w, h, 0);
  uint32_t* p = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[y * w + x] = texel(x0 + x, y0 + y, size);
  return b;
}

struct Scene {
  Bitmap* slices[9] = {};               // nine-slice pieces, row by row
  std::vector<Bitmap*> bitmaps;         // five pictures
  std::vector<RenderRect> frames;       // 300 widget frames
  std::vector<RenderRect> images;       // 50 positions
  std::vector<Bitmap*> imageBitmaps;
  std::vector<RenderRect> rects;        // 3000 rectangles
  std::vector<ColourWord> colours;
};

Scene& TheScene() {
  static Scene scene = [] {
    Scene s;
    std::mt19937 random(13);
    auto uniform = [&](int lo, int hi) { return lo + int(random() % uint32_t(hi - lo + 1)); };
    DISPLAYINFO monitor{};
    monitor.rect = {0, 0, kWidth, kHeight};
    monitor.workRect = monitor.rect;
    monitor.scale = 1.0f;
    monitor.primary = 1;
    Display_SetTestMonitors(&monitor, 1);
    Display_Refresh();
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    Render_SetWindowDriver(&driver);
    if (!Render_Install(D3D_GetBackend(), 1.0f)) std::abort();  // nothing to measure without a renderer
    const int32_t cuts[3] = {0, 8, 24}, sizes[3] = {8, 16, 8};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s.slices[r * 3 + c] = Cut(cuts[c], cuts[r], sizes[c], sizes[r], 32, FrameTexel);
    for (int32_t size : {64, 96, 128, 160, 200}) s.bitmaps.push_back(Cut(0, 0, size, size, size, ImageTexel));
    for (int i = 0; i < 300; ++i) {
      int32_t w = uniform(80, 300), h = uniform(24, 80);
      s.frames.push_back({uniform(0, kWidth - w), uniform(0, kHeight - h), w, h});
    }
    for (int i = 0; i < 50; ++i) {
      Bitmap* b = s.bitmaps[size_t(i) % s.bitmaps.size()];
      s.imageBitmaps.push_back(b);
      s.images.push_back({uniform(0, kWidth - b->width), uniform(0, kHeight - b->height), b->width, b->height});
    }
    for (int i = 0; i < 3000; ++i) {
      int32_t w = uniform(8, 120), h = uniform(8, 40);
      s.rects.push_back({uniform(0, kWidth - w), uniform(0, kHeight - h), w, h});
      // Half opaque, half blended at half alpha.
      s.colours.push_back(ColourWord_Make(random() % 128, random() % 128, random() % 128, i % 2 ? 16 : 32, i % 2));
    }
    return s;
  }();
  return scene;
}

// Parts of the frame (bit mask): 1 background, 2 widget frames, 4 bitmaps,
// 8 rectangles, 16 the present; the whole frame is all of them.
constexpr int kWholeFrame = 31;

void DrawFrame(Scene& s, int parts = kWholeFrame) {
  Render_BeginFrame(Window(), kWidth, kHeight);
  DrawContext* dc = Render_Context();
  dc->setOrigin(0, 0);
  dc->viewWidth = dc->targetWidth = kWidth;
  dc->viewHeight = dc->targetHeight = kHeight;
  dc->clipBounds = {0, 0, kWidth, kHeight};
  dc->clipToRect(0, 0, kWidth, kHeight);
  RenderDriver* d = Render_Driver();
  if (parts & 1) d->fillRect(0, 0, kWidth, kHeight, ColourWord_Make(40, 40, 44, 32, 0));
  for (const RenderRect& r : s.frames) {
    if (!(parts & 2)) break;
    const int32_t c = 8, xs[3] = {r.x, r.x + c, r.x + r.width - c}, ys[3] = {r.y, r.y + c, r.y + r.height - c};
    const int32_t ws[3] = {c, r.width - 2 * c, c}, hs[3] = {c, r.height - 2 * c, c};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        Bitmap* b = s.slices[row * 3 + col];
        if (row != 1 && col != 1)
          d->drawBitmap(xs[col], ys[row], b, 0, 0);
        else
          d->drawBitmapStretched(xs[col], ys[row], b, ws[col], hs[row], 0, 0);
      }
  }
  for (size_t i = 0; i < s.images.size() && (parts & 4); ++i) d->drawBitmap(s.images[i].x, s.images[i].y, s.imageBitmaps[i], 0, 0);
  for (size_t i = 0; i < s.rects.size() && (parts & 8); ++i)
    d->fillRect(s.rects[i].x, s.rects[i].y, s.rects[i].width, s.rects[i].height, s.colours[i]);
  Render_EndFrame();
  if (parts & 16) Render_Present(Window(), 0, 0, kWidth, kHeight);
}

double g_frameMs = 0, g_copyMs = 0;
// Processor time of this thread: on a loaded machine the cost of the work itself.
double g_frameCpuMs = 0, g_copyCpuMs = 0;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

uint64_t g_frameHash = 0;  // of the presented frame: the same for any faster drawing of it

uint64_t Hash(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : pixels) h = (h ^ p) * 1099511628211ull;
  return h;
}

double Milliseconds(std::chrono::steady_clock::time_point start, int64_t iterations) {
  double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return iterations > 0 ? total / double(iterations) : 0.0;
}

void BM_DriverEditorFrame(benchmark::State& state) {
  Scene& s = TheScene();
  auto start = std::chrono::steady_clock::now();
  double cpu = ThreadCpuMs();
  for (auto _ : state) DrawFrame(s);
  g_frameMs = Milliseconds(start, state.iterations());
  if (state.iterations() > 0) g_frameCpuMs = (ThreadCpuMs() - cpu) / double(state.iterations());
  g_frameHash = Hash(g_surface);
}

// One part of the frame alone (see DrawFrame), to see where the time goes.
void BM_DriverFramePart(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) DrawFrame(s, int(state.range(0)));
}

void BM_DriverFrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x12345678u), to(from.size());
  auto start = std::chrono::steady_clock::now();
  double cpu = ThreadCpuMs();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  g_copyMs = Milliseconds(start, state.iterations());
  if (state.iterations() > 0) g_copyCpuMs = (ThreadCpuMs() - cpu) / double(state.iterations());
}

BENCHMARK(BM_DriverEditorFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverFrameMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverFramePart)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_frameMs > 0 && g_copyMs > 0)
    std::printf("render driver frame %.3f ms, memcpy of the %dx%d frame buffer %.3f ms: ratio %.1f\n", g_frameMs,
                kWidth, kHeight, g_copyMs, g_frameMs / g_copyMs);
  if (g_frameCpuMs > 0 && g_copyCpuMs > 0)
    std::printf("processor time: frame %.3f ms, memcpy %.3f ms: ratio %.1f\n", g_frameCpuMs, g_copyCpuMs,
                g_frameCpuMs / g_copyCpuMs);
  std::printf("  the frame: %zu draws through the driver's slots and the present of all %dx%d pixels into the window "
              "surface (presented frame hash %016llx: the same picture for any faster drawing of it); the memcpy: "
              "%lld bytes, each pixel of the frame buffer written once\n",
              1 + TheScene().frames.size() * 9 + TheScene().images.size() + TheScene().rects.size(), kWidth, kHeight, static_cast<unsigned long long>(g_frameHash),
              static_cast<long long>(int64_t(kWidth) * kHeight * 4));
  Render_ReleaseAll();
  return 0;
}
