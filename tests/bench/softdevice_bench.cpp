// SoftDevice drawing a typical editor frame at 1920 x 1080, beside one memcpy
// of the same frame buffer. The frame: a full background, 300 nine-slice
// widget frames (nine textured quads each from a 32 x 32 texture), 50
// alpha-blended bitmaps of 64 to 200 pixels, 3000 filled rectangles (half
// opaque, half alpha-blended). Every draw goes through the device the way the
// back end calls it: states, vertex format, texture, then a two-triangle fan
// from vertices in memory. After the runs the ratio frame / memcpy is
// printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics/softdevice/softdevice.h"
#include "bench/editor_frame_texels.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};

struct TexturedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

struct Quad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

struct Bitmap {
  SOFTTEXTURE* texture;
  int32_t size;
};

struct Scene {
  SOFTDEVICE* device = nullptr;
  SOFTTEXTURE* frame = nullptr;  // the nine-slice source
  std::vector<Bitmap> bitmaps;
  std::vector<std::vector<Quad>> widgets;
  std::vector<std::pair<Quad, Bitmap>> images;
  std::vector<std::pair<Quad, uint32_t>> rects;
  std::vector<Bitmap> doubleBitmaps;  // twice the size, drawn at half size with linear filtering
  std::vector<std::pair<Quad, Bitmap>> doubleImages;
  std::vector<std::pair<Quad, uint32_t>> lines;
  int64_t pixels = 0;  // covered pixels of one frame
};

void Ortho(float m[16], float width, float height) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = 2.0f / width;
  m[5] = -2.0f / height;
  m[10] = 0.5f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[14] = 0.5f;
  m[15] = 1.0f;
}

SOFTTEXTURE* MakeTexture(SOFTDEVICE* device, int32_t width, int32_t height, uint32_t (*texel)(int32_t, int32_t, int32_t)) {
  SOFTTEXTURE* texture = nullptr;
  if (SoftDevice_CreateTexture(device, width, height, 1, 0, SD_FMT_A8R8G8B8, SD_POOL_MANAGED, &texture) != SD_OK) {
    return nullptr;
  }
  SoftLockedRect locked;
  SoftDevice_LockTexture(texture, 0, &locked, nullptr, 0);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
    for (int32_t x = 0; x < width; ++x) row[x] = texel(x, y, width);
  }
  SoftDevice_UnlockTexture(texture, 0);
  return texture;
}



void AddNineSlice(Scene& scene, float x, float y, float w, float h) {
  const float b = 8, t = 32;  // border in pixels, texture size
  const float xs[4] = {x, x + b, x + w - b, x + w};
  const float ys[4] = {y, y + b, y + h - b, y + h};
  const float us[4] = {0, b / t, (t - b) / t, 1};
  std::vector<Quad> quads;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      quads.push_back({xs[c], ys[r], xs[c + 1], ys[r + 1], us[c], us[r], us[c + 1], us[r + 1]});
    }
  }
  scene.widgets.push_back(quads);
  scene.pixels += int64_t(w) * int64_t(h);
}

Scene& TheScene() {
  static Scene scene;
  if (scene.device) return scene;
  SoftDeviceDesc desc{kWidth, kHeight, SD_FMT_X8R8G8B8, 1};
  if (SoftDevice_Create(&desc, &scene.device) != SD_OK) return scene;
  scene.frame = MakeTexture(scene.device, 32, 32, FrameTexel);
  for (int32_t size : {64, 96, 128, 160, 200}) scene.bitmaps.push_back({MakeTexture(scene.device, size, size, ImageTexel), size});

  std::mt19937 random(13);
  auto uniform = [&](int lo, int hi) { return float(lo + int(random() % uint32_t(hi - lo + 1))); };
  scene.pixels += int64_t(kWidth) * kHeight;
  for (int i = 0; i < 300; ++i) {
    float w = uniform(80, 300), h = uniform(24, 80);
    AddNineSlice(scene, uniform(0, kWidth - int(w)), uniform(0, kHeight - int(h)), w, h);
  }
  for (int i = 0; i < 50; ++i) {
    const Bitmap& bitmap = scene.bitmaps[size_t(i) % scene.bitmaps.size()];
    float s = float(bitmap.size), x = uniform(0, kWidth - bitmap.size), y = uniform(0, kHeight - bitmap.size);
    scene.images.push_back({{x, y, x + s, y + s, 0, 0, 1, 1}, bitmap});
    scene.pixels += int64_t(s) * int64_t(s);
  }
  for (int i = 0; i < 3000; ++i) {
    float w = uniform(8, 120), h = uniform(8, 40);
    float x = uniform(0, kWidth - int(w)), y = uniform(0, kHeight - int(h));
    uint32_t colour = (i % 2 ? 0x80000000u : 0xFF000000u) | (random() & 0x00FFFFFFu);
    scene.rects.push_back({{x, y, x + w, y + h, 0, 0, 0, 0}, colour});
    scene.pixels += int64_t(w) * int64_t(h);
  }
  // Beyond the frame.
  for (int32_t size : {128, 192, 256, 320, 400}) {
    scene.doubleBitmaps.push_back({MakeTexture(scene.device, size, size, ImageTexel), size});
  }
  for (int i = 0; i < 50; ++i) {
    const Bitmap& bitmap = scene.doubleBitmaps[size_t(i) % scene.doubleBitmaps.size()];
    float s = float(bitmap.size / 2), x = uniform(0, kWidth - bitmap.size / 2), y = uniform(0, kHeight - bitmap.size / 2);
    scene.doubleImages.push_back({{x, y, x + s, y + s, 0, 0, 1, 1}, bitmap});
  }
  for (int i = 0; i < 500; ++i) {
    bool across = i % 2 == 0;
    float x = uniform(0, kWidth - 1), y = uniform(0, kHeight - 1), length = uniform(50, 800);
    Quad q = across ? Quad{x, y, std::min(x + length, float(kWidth)), y, 0, 0, 0, 0}
                    : Quad{x, y, x, std::min(y + length, float(kHeight)), 0, 0, 0, 0};
    scene.lines.push_back({q, 0xFF000000u | (random() & 0x00FFFFFFu)});
  }
  return scene;
}

void DrawTextured(SOFTDEVICE* device, SOFTTEXTURE* texture, const Quad& q) {
  TexturedVertex v[4] = {{q.x0, q.y0, 1, 0xFFFFFFFFu, q.u0, q.v0},
                         {q.x1, q.y0, 1, 0xFFFFFFFFu, q.u1, q.v0},
                         {q.x1, q.y1, 1, 0xFFFFFFFFu, q.u1, q.v1},
                         {q.x0, q.y1, 1, 0xFFFFFFFFu, q.u0, q.v1}};
  SoftDevice_SetRenderState(device, SD_RS_ALPHABLENDENABLE, 1);
  SoftDevice_SetFVF(device, SD_FVF_XYZ | SD_FVF_DIFFUSE | SD_FVF_TEX1);
  SoftDevice_SetTexture(device, 0, texture);
  SoftDevice_DrawPrimitiveUP(device, SD_PT_TRIANGLEFAN, 2, v, sizeof(TexturedVertex));
  SoftDevice_SetTexture(device, 0, nullptr);
}

void DrawFilled(SOFTDEVICE* device, const Quad& q, uint32_t colour) {
  ColourVertex v[4] = {{q.x0, q.y0, 1, colour}, {q.x1, q.y0, 1, colour}, {q.x1, q.y1, 1, colour}, {q.x0, q.y1, 1, colour}};
  SoftDevice_SetRenderState(device, SD_RS_ALPHABLENDENABLE, (colour >> 24) != 0xFF ? 1 : 0);
  SoftDevice_SetFVF(device, SD_FVF_XYZ | SD_FVF_DIFFUSE);
  SoftDevice_DrawPrimitiveUP(device, SD_PT_TRIANGLEFAN, 2, v, sizeof(ColourVertex));
}

// Parts of the frame (bit mask): 1 background, 2 widget frames, 4 bitmaps,
// 8 rectangles; beyond the frame, 16: 50 double-density bitmaps drawn at half
// size with linear filtering, 32: 500 one-pixel lines of 50 to 800 pixels.
void DrawFrame(Scene& scene, int parts = 15) {
  SOFTDEVICE* device = scene.device;
  SoftDevice_BeginScene(device);
  float projection[16];
  Ortho(projection, kWidth, kHeight);
  SoftDevice_SetTransform(device, SD_TS_PROJECTION, projection);
  SoftViewport viewport{0, 0, kWidth, kHeight, 0, 1};
  SoftDevice_SetViewport(device, &viewport);
  SoftDevice_SetRenderState(device, SD_RS_CULLMODE, SD_CULL_NONE);
  SoftDevice_SetRenderState(device, SD_RS_SRCBLEND, SD_BLEND_SRCALPHA);
  SoftDevice_SetRenderState(device, SD_RS_DESTBLEND, SD_BLEND_INVSRCALPHA);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_ALPHAOP, SD_TOP_MODULATE);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_ALPHAARG2, SD_TA_DIFFUSE);
  SoftDevice_SetSamplerState(device, 0, SD_SAMP_ADDRESSU, SD_ADDRESS_CLAMP);
  SoftDevice_SetSamplerState(device, 0, SD_SAMP_ADDRESSV, SD_ADDRESS_CLAMP);

  if (parts & 1) DrawFilled(device, {0, 0, float(kWidth), float(kHeight), 0, 0, 0, 0}, 0xFF303338u);
  if (parts & 2) {
    for (const auto& widget : scene.widgets) {
      for (const Quad& q : widget) DrawTextured(device, scene.frame, q);
    }
  }
  if (parts & 4) {
    for (const auto& [q, bitmap] : scene.images) DrawTextured(device, bitmap.texture, q);
  }
  if (parts & 8) {
    for (const auto& [q, colour] : scene.rects) DrawFilled(device, q, colour);
  }
  if (parts & 16) {
    SoftDevice_SetSamplerState(device, 0, SD_SAMP_MAGFILTER, SD_FILTER_LINEAR);
    SoftDevice_SetSamplerState(device, 0, SD_SAMP_MINFILTER, SD_FILTER_LINEAR);
    for (const auto& [q, bitmap] : scene.doubleImages) DrawTextured(device, bitmap.texture, q);
    SoftDevice_SetSamplerState(device, 0, SD_SAMP_MAGFILTER, SD_FILTER_POINT);
    SoftDevice_SetSamplerState(device, 0, SD_SAMP_MINFILTER, SD_FILTER_POINT);
  }
  if (parts & 32) {
    SoftDevice_SetRenderState(device, SD_RS_ALPHABLENDENABLE, 0);
    SoftDevice_SetFVF(device, SD_FVF_XYZ | SD_FVF_DIFFUSE);
    for (const auto& [q, colour] : scene.lines) {
      ColourVertex v[2] = {{q.x0, q.y0, 1, colour}, {q.x1, q.y1, 1, colour}};
      SoftDevice_DrawPrimitiveUP(device, SD_PT_LINESTRIP, 1, v, sizeof(ColourVertex));
    }
  }
  SoftDevice_EndScene(device);
}

void BM_EditorFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.device) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    DrawFrame(scene);
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = double(scene.pixels);
  state.counters["draws"] = double(1 + scene.widgets.size() * 9 + scene.images.size() + scene.rects.size());
}

// One part of the frame alone (see DrawFrame), to see where the time goes.
void BM_EditorFramePart(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.device) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    DrawFrame(scene, int(state.range(0)));
    benchmark::ClobberMemory();
  }
}

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x11223344u), to(size_t(kWidth) * kHeight, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size() * 4));
}

void BM_PresentFullFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.device) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<uint32_t> window(size_t(kWidth) * kHeight, 0);
  SoftPresentTarget target{window.data(), kWidth * 4, kWidth, kHeight, SD_FMT_X8R8G8B8};
  for (auto _ : state) {
    SoftDevice_Present(scene.device, nullptr, nullptr, &target);
    benchmark::ClobberMemory();
  }
}

double Minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_EditorFramePart)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentFullFrame)->Unit(benchmark::kMillisecond);

// Records the times of each benchmark for the closing ratio: the minimum
// over repetitions when they are asked for (--benchmark_repetitions=N; on a
// shared machine the least disturbed run), else the single run. Both wall
// and processor time are given: on a loaded machine the processor time is the
// cost of the frame itself.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min") continue;
      Times& t = times_[run.run_name.function_name];
      if (run.run_type == Run::RT_Aggregate) {
        t = Times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), true};
      } else if (!t.fromAggregate) {
        bool first = t.real == 0;
        t.real = first ? run.GetAdjustedRealTime() : std::min(t.real, run.GetAdjustedRealTime());
        t.cpu = first ? run.GetAdjustedCPUTime() : std::min(t.cpu, run.GetAdjustedCPUTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto frame = times_.find("BM_EditorFrame");
    auto copy = times_.find("BM_FrameMemcpy");
    if (frame != times_.end() && copy != times_.end() && copy->second.real > 0 && copy->second.cpu > 0) {
      std::printf("wall: frame %.3f ms, memcpy of the %dx%d frame buffer %.3f ms: ratio %.1f (target below 20)\n",
                  frame->second.real, kWidth, kHeight, copy->second.real, frame->second.real / copy->second.real);
      std::printf("cpu:  frame %.3f ms, memcpy %.3f ms: ratio %.1f\n", frame->second.cpu, copy->second.cpu,
                  frame->second.cpu / copy->second.cpu);
      const Scene& scene = TheScene();
      std::printf("  the frame: %zu draws covering %lld pixels (%.1f times the frame buffer's); "
                  "the memcpy: %lld bytes, each of the frame buffer's pixels written once\n",
                  1 + scene.widgets.size() * 9 + scene.images.size() + scene.rects.size(),
                  static_cast<long long>(scene.pixels), double(scene.pixels) / (double(kWidth) * kHeight),
                  static_cast<long long>(int64_t(kWidth) * kHeight * 4));
    }
  }

 private:
  struct Times {
    double real = 0, cpu = 0;
    bool fromAggregate = false;
  };
  std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
