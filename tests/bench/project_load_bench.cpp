// Opening a generated project (objects with variables and scripts, and
// project images) against the bare XML parse of the same text: reset, the
// window-tree load with the project elements, and the load passes. Prints
// milliseconds and the ratios: the load within 10 times the bare parse, and
// a project of twice the size within 2.5 times the smaller one.
//
// ORVEX_PROJECT_BENCH_SCALE (default 1) scales the project (the smoke run
// uses a small one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_projects.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "platform/xml.h"
#include "window/xml_window.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"

namespace {

using benchproject::ProjectShape;

// scale 1: about 1 MB (500 objects, 200 variables, 100 scripts, 10 images).
std::string ProjectText(int scale) {
  ProjectShape shape;
  shape.objects = 500 * scale;
  shape.variables = 200 * scale;
  shape.scripts = 100 * scale;
  shape.images = 10 * scale;
  return benchproject::ProjectText(shape);
}

int Scale() {
  const char* e = std::getenv("ORVEX_PROJECT_BENCH_SCALE");
  const int s = e ? std::atoi(e) : 1;
  return s > 0 ? s : 1;
}

using Fixture = benchproject::RuntimeFixture;

double ParseMs(const std::string& text) {
  const auto t0 = std::chrono::steady_clock::now();
  XmlDocument doc;
  (void)Xml_Parse(&doc, text.c_str(), nullptr, nullptr);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double LoadMs(Fixture& f, const std::string& text) {
  dstring t(int(text.size()) + 16);
  t.set(text.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  f.runtime->reset();
  (void)Project_LoadText(f.runtime, &t, nullptr, nullptr, nullptr, 0);
  (void)Runtime_UpgradeProject(f.runtime);
  f.runtime->recompileAll();
  f.runtime->resolveAliases();
  f.runtime->notifyHostAll();
  f.runtime->runLoadScripts();
  f.runtime->showCurrentInterface();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_ProjectLoad(benchmark::State& state) {
  Fixture f;
  if (!f.ok) {
    state.SkipWithError("no runtime");
    return;
  }
  const std::string small = ProjectText(Scale());
  const std::string large = ProjectText(2 * Scale());
  double parse = 0, load = 0, load2 = 0;
  for (auto _ : state) {
    parse = ParseMs(small);
    load = LoadMs(f, small);
    load2 = LoadMs(f, large);
  }
  std::printf("project %zu bytes: bare parse %.2f ms, load %.2f ms (%.2f x); %zu bytes: load %.2f ms (%.2f x)\n",
              small.size(), parse, load, load / (parse > 0 ? parse : 1e-9), large.size(), load2,
              load2 / (load > 0 ? load : 1e-9));
}
BENCHMARK(BM_ProjectLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
