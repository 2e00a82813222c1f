// How project load, one runtime tick and the project's destruction grow with
// the project: pages of mixed widgets (faders, knobs, ring areas, switches,
// pads and plain objects, a share of them with variables and scripts) at
// 100, 1 000 and 10 000 widgets. Prints microseconds per widget for each
// size and the growth of the per-widget time from 1 000 to 10 000 widgets
// (1.0: linear; the target is at most 1.5).
//
// Load: reset, the window-tree load with the project elements and the load
// passes. Tick: the frame tick once the project settled (widgets whose
// step would change nothing rest), with the number of objects it stepped;
// beside it the same tick with every object stepped, as after a load, timed
// in alternating rounds with its anchor: the bare expression loop, every
// compiled expression of the same project's variables run by the script
// machine alone, in walk order (what a tick cannot do without), with the
// number of expressions both ran. The growth of both per widget is printed.
// Destroy: the reset that drops the whole project.
//
// ORVEX_SCALE_BENCH_SMALL set: 10, 30 and 100 widgets (the smoke run);
// ORVEX_SCALE_BENCH_SIZES: a comma-separated list of sizes instead;
// ORVEX_SCALE_BENCH_TICKS: the number of ticks timed (default 5);
// ORVEX_SCALE_BENCH_PAGES: the pages the widgets are spread over (default 10);
// ORVEX_SCALE_BENCH_CLASSES: a comma-separated list of the classes mixed
// instead (for the classes that rest besides the default mix: "StepSwitch",
// "Gesture", "SurfaceLCD", "SignalScope", "Leds", ...; a canvas needs a
// render driver, which this benchmark has not).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_projects.h"
#include "runtime/expression.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "runtime/walk_order.h"
#include "script/compiler.h"
#include "widgets/widget.h"

namespace {

struct Sample {
  int widgets = 0;
  double loadUs = 0, tickUs = 0, destroyUs = 0;  // per widget
  int64_t objects = 0;  // objects of the loaded project, counted after the load
  double tickMs = 0, fullTickMs = 0;              // one tick, settled and with every object stepped
  double bareMs = 0;                              // the anchor: the bare expression loop
  int64_t expressions = 0;                        // compiled expressions the anchor ran
  uint32_t stepped = 0;                           // objects a settled tick stepped
  int settleTicks = 0;                            // ticks until it settled
  double swingMs = 0;                             // a tick while only the ring areas swing
};

std::vector<int> Sizes() {
  if (std::getenv("ORVEX_SCALE_BENCH_SMALL")) return {10, 30, 100};
  // ORVEX_SCALE_BENCH_SIZES: other sizes, comma-separated (for a profile
  // of one size); the last two are compared.
  if (const char* list = std::getenv("ORVEX_SCALE_BENCH_SIZES")) {
    std::vector<int> sizes;
    for (const char* p = list; *p;) {
      char* end = nullptr;
      const long n = std::strtol(p, &end, 10);
      if (end == p) break;
      if (n > 0 && n <= 1000000) sizes.push_back(int(n));
      p = *end == ',' ? end + 1 : end;
    }
    if (!sizes.empty()) return sizes;
  }
  return {100, 1000, 10000};
}

std::string Text(int widgets) {
  benchproject::ProjectShape shape;
  shape.objects = widgets;
  shape.variables = widgets * 2 / 5;
  shape.scripts = widgets / 5;
  shape.images = 2;
  const char* pages = std::getenv("ORVEX_SCALE_BENCH_PAGES");
  shape.pages = pages && std::atoi(pages) > 0 ? std::atoi(pages) : 10;
  shape.classes = {"Fader", "Knob", "RingArea", "Switches", "Pads", "ORVEX"};
  if (const char* list = std::getenv("ORVEX_SCALE_BENCH_CLASSES")) {
    std::vector<std::string> classes;
    for (const char* p = list; *p;) {
      const char* end = std::strchr(p, ',');
      const size_t n = end ? size_t(end - p) : std::strlen(p);
      if (n > 0) classes.emplace_back(p, n);
      p += n + (end ? 1 : 0);
    }
    if (!classes.empty()) shape.classes = classes;
  }
  return benchproject::ProjectText(shape);
}

double Us(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

Sample Measure(ControllerRuntime* runtime, int widgets) {
  const std::string text = Text(widgets);
  dstring t(int(text.size()) + 16);
  t.set(text.c_str());
  Sample s;
  s.widgets = widgets;
  runtime->reset();
  auto t0 = std::chrono::steady_clock::now();
  (void)Project_LoadText(runtime, &t, nullptr, nullptr, nullptr, 0);
  (void)Runtime_UpgradeProject(runtime);
  runtime->recompileAll();
  runtime->resolveAliases();
  runtime->notifyHostAll();
  runtime->runLoadScripts();
  runtime->showCurrentInterface();
  s.loadUs = Us(t0) / widgets;
  Runtime_WalkObjects(
      runtime->rootObject,
      [](OBJECT*, void* user) {
        ++*static_cast<int64_t*>(user);
        return int32_t(0);
      },
      &s.objects);
  // ORVEX_SCALE_BENCH_TICKS: ticks timed (default 5).
  const char* ticksEnv = std::getenv("ORVEX_SCALE_BENCH_TICKS");
  const int kTicks = ticksEnv && std::atoi(ticksEnv) > 0 ? std::atoi(ticksEnv) : 5;
  auto t1 = std::chrono::steady_clock::now();
  // Settling: the widgets' steps after the load, until none is left with
  // work (the ring areas' balls swing to their attractors for some
  // hundreds of frames) or 3000 ticks.
  s.settleTicks = 0;
  do {
    runtime->tick();
    s.settleTicks++;
    // The first ticks after the load step most objects; the later ones
    // only the ring areas still swinging.
    if (s.settleTicks == 10) t1 = std::chrono::steady_clock::now();
  } while (s.settleTicks < 3000 && !(runtime->walkOrder.frameWork.empty() && !runtime->walkOrder.fullFrameDue));
  if (s.settleTicks > 10) s.swingMs = Us(t1) / 1000.0 / (s.settleTicks - 10);
  t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < kTicks; k++) runtime->tick();
  s.tickUs = Us(t0) / kTicks / widgets;
  s.tickMs = s.tickUs * widgets / 1000.0;
  s.stepped = runtime->walkOrder.framesStepped;
  // Every object stepped, and the anchor, in alternating rounds: the
  // fastest of each.
  std::vector<RuntimeExpression*> compiled;
  Runtime_WalkObjects(
      runtime->rootObject,
      [](OBJECT* object, void* user) {
        for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
          if (v->symbol.code.status == PARSER_CODE_COMPILED) static_cast<std::vector<RuntimeExpression*>*>(user)->push_back(v);
        }
        return int32_t(0);
      },
      &compiled);
  s.expressions = int64_t(compiled.size());
  for (int k = 0; k < kTicks; k++) {
    runtime->walkOrder.fullFrameDue = true;
    t0 = std::chrono::steady_clock::now();
    runtime->tick();
    const double ms = Us(t0) / 1000.0;
    if (k == 0 || ms < s.fullTickMs) s.fullTickMs = ms;
    t0 = std::chrono::steady_clock::now();
    for (RuntimeExpression* v : compiled) {
      int32_t count = 0;
      benchmark::DoNotOptimize(Parser_Execute(&runtime->machine, &v->symbol.code, &count, nullptr, nullptr, 0));
    }
    const double bare = Us(t0) / 1000.0;
    if (k == 0 || bare < s.bareMs) s.bareMs = bare;
  }
  t0 = std::chrono::steady_clock::now();
  runtime->reset();
  s.destroyUs = Us(t0) / widgets;
  return s;
}

void BM_Scale(benchmark::State& state) {
  benchproject::RuntimeFixture f(Widgets_RegisterClasses);
  if (!f.ok) {
    state.SkipWithError("no runtime");
    return;
  }
  std::vector<Sample> samples;
  for (auto _ : state) {
    samples.clear();
    for (int n : Sizes()) samples.push_back(Measure(f.runtime, n));
  }
  for (const Sample& s : samples) {
    std::printf("%6d widgets: load %8.2f us/widget, tick %6.3f us/widget, destroy %8.2f us/widget (%lld objects "
                "loaded and ticked)\n",
                s.widgets, s.loadUs, s.tickUs, s.destroyUs, static_cast<long long>(s.objects));
    std::printf("%6d widgets: settled tick %8.3f ms (%u objects stepped, settled after %d ticks), tick with every "
                "object stepped %8.3f ms (target <= 8 ms at 10000); its anchor, the bare expression loop %8.3f ms "
                "(%lld expressions): %.2f x the anchor\n",
                s.widgets, s.tickMs, s.stepped, s.settleTicks, s.fullTickMs, s.bareMs, static_cast<long long>(s.expressions),
                s.bareMs > 0 ? s.fullTickMs / s.bareMs : 0.0);
    std::printf("%6d widgets: tick while the ring areas swing after the load (a sixth of the widgets) %8.3f ms\n",
                s.widgets, s.swingMs);
  }
  if (samples.size() < 2) return;
  const Sample& mid = samples[samples.size() - 2];
  const Sample& big = samples.back();
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("growth %d vs %d widgets (per widget; 1.0 is linear, target <= 1.5): load %.2f x, tick %.2f x, "
              "destroy %.2f x\n",
              big.widgets, mid.widgets, ratio(big.loadUs, mid.loadUs), ratio(big.tickUs, mid.tickUs),
              ratio(big.destroyUs, mid.destroyUs));
  const double perWidget = double(mid.widgets) / double(big.widgets);
  std::printf("growth %d vs %d widgets of the tick with every object stepped (per widget): %.2f x; its anchor's "
              "%.2f x\n",
              big.widgets, mid.widgets, ratio(big.fullTickMs, mid.fullTickMs) * perWidget,
              ratio(big.bareMs, mid.bareMs) * perWidget);
  state.counters["load_growth"] = ratio(big.loadUs, mid.loadUs);
  state.counters["destroy_growth"] = ratio(big.destroyUs, mid.destroyUs);
}
BENCHMARK(BM_Scale)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
