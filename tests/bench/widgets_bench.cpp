// Widgets in a real runtime on a headless host window:
// (1) the runtime's frame tick over 500 mixed widgets (faders, knobs, ring
//     areas and the other classes, mass-spring, a third of them held by a
//     finger; the StepNotes at div 16 and 300 BPM sending to a fake MIDI
//     port) beside
//     the same tick over 500 plain objects with one float output;
// (2) a page of 200 mixed widgets drawn by SoftDevice at 1920 x 1080
//     beside one memcpy of the frame buffer.
// After the runs both ratios are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/oswindow_headless.h"
#include "platform/window.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

int64_t g_micros = 1000000;
int64_t Now() { return g_micros; }

// The plain object class: one float output, no process step of its own.
class PlainObject : public OBJECT {
 public:
  RuntimeExpression x;
};
PlainObject& PlainPrototype() {
  static PlainObject p;
  return p;
}
WINDOW* PlainCreate() {
  PlainObject* o = new PlainObject();
  if (!o) return nullptr;
  Object_UseClassProcs(o);
  return o;
}
intptr_t PlainMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  PlainObject* o = static_cast<PlainObject*>(window);
  if (message == MSG_CREATE) {
    if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
    if (!OBJECT::declareVariable(o, &o->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0)) return 0;
    return Object_NotifyHost(window);
  }
  return Object_Message(window, message, a, b, c);
}
void RegisterAll(ControllerRuntime* runtime) {
  Widgets_RegisterClasses(runtime);
  PlainObject& p = PlainPrototype();
  if (!p.attributes) {
    p.text.set("BENCHOBJ");
    p.createProc = PlainCreate;
    p.messageProc = PlainMessage;
    p.attributes = new ATTRIBUTE_LIST();
    OBJECT::addCommonAttributes(&p, 1, 1, 0);
  }
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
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
    Window_InitSystem();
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
  w.runtime->ports.sendMidi = CountMidi;
  for (auto& t : w.runtime->midiTargets) t.outputPort = &port;
  w.runtime->clocks[0].setBpm(300.0f);
  w.runtime->clocks[0].start();
  OBJECT* o = Object_From(win);
  for (RuntimeExpression* v = o ? o->variables.first : nullptr; v; v = v->next) {
    if (std::strcmp(v->name.c_str(), "x") != 0 || !v->scriptArray) continue;
    for (int32_t i = 0; i < v->count(); i++) v->outputFloats()[i] = v->scriptFloats()[i] = 1.0f;
  }
}

// count widgets laid out in a grid of 100 x 100 cells (mixed classes), or
// plain objects; every third widget held by a finger.
struct Page {
  std::vector<WINDOW*> windows;
  std::vector<PointerRecord*> fingers;
};

Page MakePage(World& w, int32_t count, bool widgets, bool touch, int32_t cell) {
  Page p;
  const char* classes[] = {
      "Fader", "Knob", "RingArea",
      "StepNote", "CustomButton", "OrvexMenu", "SignalScope", "Container", "Monitor", "Text", "Image",
      "StepSwitch", "StepSlider", "SurfaceLCD", "StepNote",
  };
  const int32_t kinds = int32_t(sizeof classes / sizeof classes[0]);
  const int32_t columns = kWidth / cell;
  for (int32_t i = 0; i < count; i++) {
    int32_t x = (i % columns) * cell, y = ((i / columns) * cell) % (kHeight - cell);
    const char* cls = widgets ? classes[i % kinds] : "BENCHOBJ";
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

double g_widgetTickMs = 0, g_plainTickMs = 0, g_drawMs = 0, g_copyMs = 0;

double Ms(std::chrono::steady_clock::time_point start, int64_t n) {
  return n > 0 ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(n)
               : 0.0;
}

void Tick(World& w) {
  g_micros += 16667;
  w.runtime->tick();
}

void BM_WidgetProcess500(benchmark::State& state) {
  World& w = TheWorld();
  Page p = MakePage(w, 500, true, true, 64);
  Tick(w);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) Tick(w);
  g_widgetTickMs = Ms(start, state.iterations());
  FreePage(p);
}

void BM_PlainObjectTick500(benchmark::State& state) {
  World& w = TheWorld();
  Page p = MakePage(w, 500, false, false, 64);
  Tick(w);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) Tick(w);
  g_plainTickMs = Ms(start, state.iterations());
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
  Render_Driver()->fillRect(0, 0, kWidth, kHeight, 0xFF202020u);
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

void BM_WidgetPageDraw200(benchmark::State& state) {
  World& w = TheWorld();
  if (!Render_GetBackend()) {
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    driver.unlockSurface = Unlock;
    Render_SetWindowDriver(&driver);
    Render_Install(D3D_GetBackend(), 1.0f);
    Gfx_InitTables();
  }
  Page p = MakePage(w, 200, true, false, 128);
  Tick(w);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) DrawPage(p);
  g_drawMs = Ms(start, state.iterations());
  FreePage(p);
}

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x12345678u), to(from.size());
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  g_copyMs = Ms(start, state.iterations());
}

BENCHMARK(BM_WidgetProcess500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainObjectTick500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetPageDraw200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_widgetTickMs > 0 && g_plainTickMs > 0)
    std::printf("tick of 500 widgets %.3f ms, of 500 plain objects %.3f ms: ratio %.2f\n", g_widgetTickMs,
                g_plainTickMs, g_widgetTickMs / g_plainTickMs);
  if (g_drawMs > 0 && g_copyMs > 0)
    std::printf("page of 200 widgets drawn %.3f ms, memcpy of the %dx%d frame buffer %.3f ms: ratio %.1f\n", g_drawMs,
                kWidth, kHeight, g_copyMs, g_drawMs / g_copyMs);
  if (g_midiSent > 0) std::printf("MIDI messages the step sequencers sent: %lld\n", static_cast<long long>(g_midiSent));
  World& w = TheWorld();
  if (Render_GetBackend()) Render_Uninstall();
  w.runtime->shutdown();
  delete w.runtime;
  Window_ShutdownSystem();
  return 0;
}
