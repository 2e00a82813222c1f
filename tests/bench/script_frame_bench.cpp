// What a frame of "onFrame" scripts costs when they store one shared root
// variable against when each stores a variable of its own, on the
// runtime's tick path: 400 scripts (each in an object of its own) that run
// "decl i = 0; while (i < 5000) { v = v + 1; i = i + 1; }", 3 000 one-line
// scripts "v = v + 1;", and 100 scripts that never end on one variable
// (the frame bound cuts them). The scenes live in one runtime and take
// turns: only the scene being timed has its scripts enabled. Each scene is
// timed in several rounds, alternating, and the fastest round of each is
// reported in milliseconds of processor time per frame, with the ratio of
// the shared scene to its own-variables twin.
//
// The smoke run uses small scenes (ORVEX_SCRIPT_FRAME_BENCH_SMALL).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "runtime/net/runtime_helper.h"
#include "runtime/walk_order.h"

namespace {

int64_t g_micros = 1000000;
int64_t BenchTime() { return g_micros; }

bool Small() { return std::getenv("ORVEX_SCRIPT_FRAME_BENCH_SMALL") != nullptr; }

struct Scene {
  std::string name;
  std::vector<SCRIPT*> scripts;
  double bestMillis = 0.0;  // processor time of one frame, the fastest round
  int frames = 0;           // frames timed in all
};

struct Bench {
  std::unique_ptr<ControllerRuntime> runtime;
  WINDOW* host = nullptr;
  WINDOW* page = nullptr;
  std::vector<Scene> scenes;
  int objects = 0;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void Frame(Bench& b) {
  g_micros += 16667;
  b.runtime->tick();
}

void Enable(Scene& scene, bool on) {
  for (SCRIPT* s : scene.scripts) {
    if (on) {
      s->flags |= SCRIPT_ENABLED;
    } else {
      s->flags &= ~SCRIPT_ENABLED;
    }
    Runtime_NoteFrameWork(s->ownerObject);
  }
}

// count scripts, each in an object of its own, with the body made by text
// from the script's index; the scene starts disabled.
bool AddScene(Bench& b, const char* name, int count, std::string (*text)(int)) {
  Scene scene;
  scene.name = name;
  for (int k = 0; k < count; k++) {
    const std::string objectName = std::string(name) + std::to_string(k);
    auto* o = static_cast<rttest::TestObject*>(Window_Create("TESTOBJ", objectName.c_str(), WindowLayout_Of(0, 0, 40, 30),
                                                             b.page, 0, WindowCreatedCallback()));
    if (!o) return false;
    SCRIPT* s = OBJECT::newScript(o, "s");
    if (!s) return false;
    s->triggerType = SCRIPT_ON_FRAME;
    const std::string body = text(k);
    if (!SCRIPT::setText(s, body.c_str())) {
      std::fprintf(stderr, "%s: %s\n", body.c_str(), Parser_GetError(&b.runtime->machine));
      return false;
    }
    SCRIPT::setTrigger(s, SCRIPT_ON_FRAME, nullptr);
    scene.scripts.push_back(s);
  }
  Enable(scene, false);
  b.scenes.push_back(scene);
  return true;
}

int Scripts() { return Small() ? 20 : 400; }
int Loops() { return Small() ? 200 : 5000; }
int OneLiners() { return Small() ? 100 : 3000; }
int Endless() { return Small() ? 10 : 100; }

std::string SharedLoop(int) {
  return "decl i = 0; while (i < " + std::to_string(Loops()) + ") { v = v + 1; i = i + 1; }";
}
std::string OwnLoop(int k) {
  const std::string v = "v" + std::to_string(k);
  return "decl i = 0; while (i < " + std::to_string(Loops()) + ") { " + v + " = " + v + " + 1; i = i + 1; }";
}
std::string SharedLine(int) { return "w = w + 1;"; }
std::string OwnLine(int k) {
  const std::string v = "w" + std::to_string(k);
  return v + " = " + v + " + 1;";
}
std::string SharedEndless(int) { return "while (1) { u = u + 1; }"; }
std::string OwnEndless(int k) {
  const std::string v = "u" + std::to_string(k);
  return "while (1) { " + v + " = " + v + " + 1; }";
}

bool Build(Bench& b) {
  if (b.runtime) return true;
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  Clock_SetTimeSource(BenchTime);
  Clock_Start();
  if (!Window_InitSystem()) return false;
  b.host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, 320, 240), nullptr, 0, WindowCreatedCallback());
  b.runtime = std::make_unique<ControllerRuntime>();
  ControllerRuntime& r = *b.runtime;
  r.mode = RUNTIME_MODE_DEVICE;
  r.portTargets.driver = rttest::RecordingPorts();
  r.registerWidgetClasses = rttest::RegisterTestClasses;
  rttest::SetProcessLogging(false);
  if (!r.init(b.host, 320, 240, 256u << 20)) {
    std::fprintf(stderr, "runtime init failed: %s\n", Error_Get()->c_str());
    return false;
  }
  b.page = Window_Create("QUIBINTERFACE", "Main", WindowLayout_Of(0, 0, 0, 0), b.host, 0, WindowCreatedCallback());
  // The root variables the scripts store.
  const int most = OneLiners() > Scripts() ? OneLiners() : Scripts();
  for (const char* stem : {"v", "w", "u"}) {
    if (!OBJECT::newVariable(r.rootObject, stem, 1, 0x201, 1)) return false;
    for (int k = 0; k < most; k++) {
      if (!OBJECT::newVariable(r.rootObject, (stem + std::to_string(k)).c_str(), 1, 0x201, 1)) return false;
    }
  }
  return AddScene(b, "SharedLoops", Scripts(), SharedLoop) && AddScene(b, "OwnLoops", Scripts(), OwnLoop) &&
         AddScene(b, "SharedLines", OneLiners(), SharedLine) && AddScene(b, "OwnLines", OneLiners(), OwnLine) &&
         AddScene(b, "SharedEndless", Endless(), SharedEndless) && AddScene(b, "OwnEndless", Endless(), OwnEndless);
}

double CpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One round of a scene: frames until a fifth of a second of processor time
// has gone (at least one); the processor time of one frame.
double Round(Bench& b, Scene& scene) {
  Enable(scene, true);
  Frame(b);  // the scene wakes (its objects join the object pass)
  int frames = 0;
  const double t0 = CpuMillis();
  double t = t0;
  while (frames < 1 || t - t0 < 200.0) {
    Frame(b);
    frames++;
    t = CpuMillis();
  }
  Enable(scene, false);
  Frame(b);
  scene.frames += frames;
  return (t - t0) / frames;
}

void BM_ScriptFrames(benchmark::State& state) {
  Bench& b = TheBench();
  if (!Build(b)) {
    state.SkipWithError("scene");
    return;
  }
  Scene& scene = b.scenes[size_t(state.range(0))];
  Enable(scene, true);
  Frame(b);
  for (auto _ : state) Frame(b);
  Enable(scene, false);
  Frame(b);
  state.SetLabel(scene.name);
}
BENCHMARK(BM_ScriptFrames)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Bench& b = TheBench();
  if (!Build(b)) return 1;
  const int rounds = Small() ? 1 : 3;
  for (int r = 0; r < rounds; r++) {
    for (Scene& scene : b.scenes) {
      const double millis = Round(b, scene);
      if (r == 0 || millis < scene.bestMillis) scene.bestMillis = millis;
    }
  }
  std::printf("processor time per frame, the fastest of %d alternating rounds:\n", rounds);
  for (size_t k = 0; k + 1 < b.scenes.size(); k += 2) {
    const Scene& shared = b.scenes[k];
    const Scene& own = b.scenes[k + 1];
    std::printf("  %-14s %10.3f ms (%d frames)   %-10s %10.3f ms (%d frames)   ratio %.2f\n", shared.name.c_str(),
                shared.bestMillis, shared.frames, own.name.c_str(), own.bestMillis, own.frames,
                own.bestMillis > 0 ? shared.bestMillis / own.bestMillis : 0.0);
  }
  std::printf("(%d loop scripts of %d passes, %d one-line scripts, %d endless scripts)\n", Scripts(), Loops(),
              OneLiners(), Endless());
  b.runtime->shutdown();
  b.runtime.reset();
  benchmark::Shutdown();
  return 0;
}
