// LIST and TABLEVIEW with many rows beside the same case with few, in one
// run:
//   - painting a 300 x 400 view scrolled to the middle of its content,
//     100 000 rows against 100 rows;
//   - a wheel step there (down and back up), a press that hit-tests a row,
//     and the paint that follows, 100 000 against 100;
//   - filling a LIST with rows in random order, 100 000 against 10 000.
// At the end the ratios are printed: the first two should stay within 1.5
// (only the visible band is drawn and hit-tested), the fill within 20
// (placement is logarithmic). ORVEX_LIST_BENCH_ROWS makes the large counts
// smaller (the smoke run under the sanitizers).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/list.h"
#include "controls/tableview.h"
#include "graphics/bitmap.h"
#include "graphics/bitmapfont.h"
#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

int32_t BigRows() {
  const char* env = std::getenv("ORVEX_LIST_BENCH_ROWS");
  long n = env ? std::atol(env) : 100000;
  return int32_t(n < 1000 ? 1000 : n > 1000000 ? 1000000 : n);
}

constexpr int32_t kSmallRows = 100;
constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 400;

std::map<std::string, double> g_ms;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The window system, the controls and the Direct3D back end over SoftDevice
// drawing into one render target.
struct Scene {
  std::vector<uint32_t> scratch = std::vector<uint32_t>(16 * 16);
  Bitmap* target = nullptr;
  WINDOW* parent = nullptr;

  static int32_t GetSize(void*, OSWINDOW*, int32_t* w, int32_t* h) {
    *w = 16;
    *h = 16;
    return 1;
  }
  static int32_t Lock(void* user, OSWINDOW*, RenderSurface* s) {
    s->pixels = static_cast<Scene*>(user)->scratch.data();
    s->pitch = 64;
    s->width = 16;
    s->height = 16;
    return 1;
  }
  static void Unlock(void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {}

  Scene() {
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
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    driver.unlockSurface = Unlock;
    driver.user = this;
    Render_SetWindowDriver(&driver);
    if (!Render_Install(D3D_GetBackend(), 1.0f)) std::abort();  // nothing to measure without a renderer
    Gfx_InitTables();
    target = Bitmap_Create(BITMAP_FORMAT_8888, kWidth, kHeight, 0);
    Render_Driver()->createRenderTarget(target);
    parent = Window_Create("BKG", "parent", WindowLayout_Of(0, 0, 800, 600), nullptr, 0, WindowCreatedCallback());
  }
  ~Scene() {
    Bitmap_Free(target);
    Window_ShutdownSystem();
    Window_SetResourceHooks(nullptr);
    Render_ReleaseAll();
    Render_Uninstall();
    Render_SetWindowDriver(nullptr);
    OsHeadless_Reset();
  }

  WINDOW* Make(const char* className) {
    return Window_Create(className, "", WindowLayout_Of(0, 0, kWidth, kHeight), parent, 1, WindowCreatedCallback());
  }

  void Paint(WINDOW* window) {
    *Render_Context() = DrawContext();
    Render_BeginFrame(reinterpret_cast<OSWINDOW*>(&scratch), 16, 16);
    RenderDriver* d = Render_Driver();
    d->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->setOrigin(0, 0);
    dc->viewWidth = dc->targetWidth = kWidth;
    dc->viewHeight = dc->targetHeight = kHeight;
    dc->clipBounds = {0, 0, kWidth, kHeight};
    dc->clipToRect(0, 0, kWidth, kHeight);
    window->windowClass->paintProc(window, kWidth, kHeight);
    d->endRenderTarget(target);
    Render_EndFrame();
  }
};

Scene* g_scene = nullptr;

Scene& TheScene() { return *g_scene; }

std::vector<std::string> Keys(int32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> keys;
  keys.reserve(size_t(n));
  char key[32];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(key, sizeof key, "row %06u", unsigned(rng() % 1000000));
    keys.push_back(key);
  }
  return keys;
}

WINDOW* FilledList(int32_t rows) {
  WINDOW* list = TheScene().Make("LIST");
  List_AddColumnText(list, "Name", nullptr, 0, 0, nullptr);
  List_AddColumnText(list, "Size", nullptr, 0, 0, nullptr);
  for (const std::string& key : Keys(rows, 1)) {
    LISTROW* row = List_AddRowText(list, key.c_str(), nullptr, 0, 0, nullptr);
    ListRow_AddCellText(row, "42", nullptr, 0, 0, nullptr);
  }
  return list;
}

WINDOW* FilledTable(int32_t cells) {
  WINDOW* view = TheScene().Make("TABLEVIEW");
  TableViewModel model;
  model.backgroundColour = 0x202020;
  model.dragEnabled = true;
  const int32_t perSection = 50;
  for (int32_t i = 0; i < cells; i += perSection) {
    TableViewSection section;
    section.hasHeader = true;
    section.header.identifier = "section";
    char title[32];
    std::snprintf(title, sizeof title, "Section %06d", int(i / perSection));
    section.header.configuration.title = title;
    for (int32_t j = i; j < i + perSection && j < cells; ++j) {
      TableViewCell cell;
      char name[32];
      std::snprintf(name, sizeof name, "cell %07d", int(j));  // the same length at every count
      cell.identifier = name;
      cell.configuration.title = cell.identifier;
      cell.configuration.detail = "detail";
      section.cells.push_back(std::move(cell));
    }
    model.sections.push_back(std::move(section));
  }
  TableView_SetRows(view, model);
  return view;
}

void ToMiddle(WINDOW* window) {
  Window_SetScrollY(window, (window->contentHeight - Window_GetVisibleHeight(window)) / 2);
}

void Record(benchmark::State& state, const std::string& name, double total) {
  g_ms[name] = total / double(state.iterations() > 0 ? state.iterations() : 1);
}

void PaintMiddle(benchmark::State& state, WINDOW* window, const std::string& name) {
  ToMiddle(window);
  TheScene().Paint(window);
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    TheScene().Paint(window);
    total += Ms(Clock::now() - t0);
  }
  Record(state, name, total);
}

// A wheel step down and back up, a press in the middle of the view and a
// paint after each step.
void WheelMiddle(benchmark::State& state, WINDOW* window, const std::string& name) {
  ToMiddle(window);
  PointerRecord* mouse = Pointer_GetMouse();
  double total = 0;
  bool down = true;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Window_SendMessage(window, down ? MSG_VWHEELDOWN : MSG_VWHEELUP, 0, 0, 0);
    Window_SendMessage(window, MSG_LBUTTONDOWN, reinterpret_cast<intptr_t>(mouse), 100, kHeight / 2);
    Window_SendMessage(window, MSG_LBUTTONUP, reinterpret_cast<intptr_t>(mouse), 100, kHeight / 2);
    TheScene().Paint(window);
    total += Ms(Clock::now() - t0);
    down = !down;
  }
  Record(state, name, total);
}

void BM_ListPaintMiddle(benchmark::State& state) {
  WINDOW* list = FilledList(int32_t(state.range(0)));
  PaintMiddle(state, list, "list paint " + std::to_string(state.range(0)));
  Window_Destroy(list);
}

void BM_ListWheelMiddle(benchmark::State& state) {
  WINDOW* list = FilledList(int32_t(state.range(0)));
  WheelMiddle(state, list, "list wheel " + std::to_string(state.range(0)));
  Window_Destroy(list);
}

void BM_TablePaintMiddle(benchmark::State& state) {
  WINDOW* view = FilledTable(int32_t(state.range(0)));
  PaintMiddle(state, view, "table paint " + std::to_string(state.range(0)));
  Window_Destroy(view);
}

void BM_TableWheelMiddle(benchmark::State& state) {
  WINDOW* view = FilledTable(int32_t(state.range(0)));
  WheelMiddle(state, view, "table wheel " + std::to_string(state.range(0)));
  Window_Destroy(view);
}

void BM_ListFillRandom(benchmark::State& state) {
  const int32_t rows = int32_t(state.range(0));
  const std::vector<std::string> keys = Keys(rows, 2);
  auto fill = [&]() {
    WINDOW* list = TheScene().Make("LIST");
    List_AddColumnText(list, "Name", nullptr, 0, 0, nullptr);
    auto t0 = Clock::now();
    for (const std::string& key : keys) List_AddRowText(list, key.c_str(), nullptr, 0, 0, nullptr);
    const double ms = Ms(Clock::now() - t0);
    if (List_GetRowCount(list) != rows) state.SkipWithError("rows were lost");
    Window_Destroy(list);
    return ms;
  };
  // Once untimed: the first fill also pays for fresh heap pages.
  fill();
  double total = 0;
  for (auto _ : state) total += fill();
  Record(state, "list fill " + std::to_string(rows), total);
}

const int32_t kBig = BigRows();

BENCHMARK(BM_ListPaintMiddle)->Arg(kSmallRows)->Arg(kBig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListWheelMiddle)->Arg(kSmallRows)->Arg(kBig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TablePaintMiddle)->Arg(kSmallRows)->Arg(kBig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableWheelMiddle)->Arg(kSmallRows)->Arg(kBig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListFillRandom)->Arg(kBig / 10)->Arg(kBig)->Unit(benchmark::kMillisecond);

double Ratio(const std::string& a, const std::string& b) {
  const double x = g_ms.count(a) ? g_ms[a] : 0.0, y = g_ms.count(b) ? g_ms[b] : 0.0;
  return y > 0 ? x / y : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Freed heap memory stays with the process, so that every fill after the
  // first reuses pages already mapped at both sizes: the fills compare the
  // placements, not how fast the system hands out fresh pages.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  g_scene = new Scene();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete g_scene;
  g_scene = nullptr;
  const std::string big = std::to_string(kBig), small = std::to_string(kSmallRows);
  const std::string tenth = std::to_string(kBig / 10);
  for (const char* what : {"list paint", "list wheel", "table paint", "table wheel"}) {
    const std::string w = what;
    std::printf("%s at the middle: %s rows %.4f ms, %s rows %.4f ms: %.2f x (target 1.5)\n", what, big.c_str(),
                g_ms[w + " " + big], small.c_str(), g_ms[w + " " + small], Ratio(w + " " + big, w + " " + small));
  }
  std::printf("list fill in random order: %s rows %.2f ms, %s rows %.2f ms: %.2f x (target 20)\n", big.c_str(),
              g_ms["list fill " + big], tenth.c_str(), g_ms["list fill " + tenth],
              Ratio("list fill " + big, "list fill " + tenth));
  std::printf("  each size paints the same %dx%d view at the middle of its rows and takes the same wheel steps and "
              "presses; each fill's row count is checked\n",
              int(kWidth), int(kHeight));
  return 0;
}
