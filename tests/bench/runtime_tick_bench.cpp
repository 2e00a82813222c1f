// One frame tick of a device-mode runtime: 500 objects of the runtime
// tests' object class, 200 variables whose expressions read the objects'
// outputs and the time (so they change every frame), each mapped to MIDI (a
// counting port) and OSC (a loopback target). Beside it the same 200
// expressions run bare through Parser_Execute. The ratio and the
// microseconds per tick are printed at the end, with the growth of the
// runtime's memory budget over the timed ticks (0: nothing kept per tick).
// A third run makes the socket calls of one tick alone (the one look at
// the OSC and listening sockets, the same datagrams to the same peer in one
// call), so the report also tells the tick's time without the system's
// share.
//
// On a shared machine the speed changes from run to run, so the two
// benchmarks alone may be timed in different conditions: the report ends
// with both timed again in alternation (short rounds of ticks and of bare
// passes), the fastest round of each and their ratio.
//
// The smoke run uses 50 objects and 20 variables (ORVEX_TICK_BENCH_SMALL).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "runtime/net/runtime_helper.h"
#include "runtime/runtime_io.h"
#include "script/compiler.h"

namespace {

int64_t g_micros = 1000000;
int64_t g_midiSends = 0;

int64_t BenchTime() { return g_micros; }
int32_t CountMidi(void*, void*, const uint8_t*, int32_t, uint32_t, uint32_t) {
  g_midiSends++;
  return 1;
}

struct Scene {
  std::unique_ptr<ControllerRuntime> runtime;
  WINDOW* host = nullptr;
  std::vector<rttest::TestObject*> objects;
  std::vector<RuntimeExpression*> variables;
  int sink = -1;
  double tickMicros = 0.0;
  double bareMicros = 0.0;
  int64_t newsPerTick = 0;
  std::vector<int32_t> datagrams;  // sizes of the datagrams of one tick
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

int ObjectCount() { return std::getenv("ORVEX_TICK_BENCH_SMALL") ? 50 : 500; }
int VariableCount() { return std::getenv("ORVEX_TICK_BENCH_SMALL") ? 20 : 200; }

bool Build(Scene& s) {
  if (s.runtime) return true;
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  Clock_SetTimeSource(BenchTime);
  Clock_Start();
  if (!Window_InitSystem()) return false;
  s.host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, 320, 240), nullptr, 0, WindowCreatedCallback());
  s.runtime = std::make_unique<ControllerRuntime>();
  ControllerRuntime& r = *s.runtime;
  r.mode = RUNTIME_MODE_DEVICE;
  r.portTargets.driver = rttest::RecordingPorts();
  r.portTargets.driver.sendMidi = CountMidi;
  r.registerWidgetClasses = rttest::RegisterTestClasses;
  // The test class's process step keeps a log for the tests; it is not part
  // of a tick.
  rttest::SetProcessLogging(false);
  if (!r.init(s.host, 320, 240, 256u << 20)) {
    std::fprintf(stderr, "runtime init failed: %s\n", LastErrorText());
    return false;
  }
  // A loopback OSC target.
  s.sink = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s.sink, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t len = sizeof at;
  getsockname(s.sink, reinterpret_cast<sockaddr*>(&at), &len);
  r.osc.targets[0].address = 0x7F000001;
  r.osc.targets[0].port = ntohs(at.sin_port);

  WINDOW* page = Window_Create("QUIBINTERFACE", "Main", WindowLayout_Of(0, 0, 0, 0), s.host, 0, WindowCreatedCallback());
  for (int k = 0; k < ObjectCount(); k++) {
    std::string name = "F" + std::to_string(k);
    auto* o = static_cast<rttest::TestObject*>(
        Window_Create("TESTOBJ", name.c_str(), WindowLayout_Of(0, 0, 40, 30), page, 0, WindowCreatedCallback()));
    if (!o) return false;
    s.objects.push_back(o);
  }
  OBJECT* holder = s.objects[0];
  for (int k = 0; k < VariableCount(); k++) {
    std::string name = "v" + std::to_string(k);
    RuntimeExpression* v = OBJECT::newVariable(holder, name.c_str(), 1, 0x201, 1);
    if (!v) return false;
    std::string expression = "F" + std::to_string((k * 7) % ObjectCount()) + ".x * 0.5 + time * 0.001";
    if (!RuntimeExpression::setExpression(v, expression.c_str())) return false;
    v->midi.message[0] = uint16_t(0xB0 + k % 16);
    v->midi.message[1] = v->midi.message[0];
    v->midi.message[2] = uint16_t(k % 128);
    v->midi.message[3] = v->midi.message[2];
    v->midi.effectiveTarget = 0;
    v->oscEffectiveTarget = 0;
    v->flags |= VARIABLE_SEND | VARIABLE_MIDI_SCALE;
    s.variables.push_back(v);
  }
  return true;
}

void Frame(Scene& s) {
  g_micros += 16667;
  s.runtime->tick();
}

void BM_RuntimeTick(benchmark::State& state) {
  Scene& s = TheScene();
  if (!Build(s)) {
    state.SkipWithError("scene");
    return;
  }
  for (int k = 0; k < 3; k++) Frame(s);
  int64_t ticks = 0;
  const int64_t budgetBefore = s.runtime->budget.used;
  for (auto _ : state) {
    Frame(s);
    ticks++;
  }
  s.newsPerTick = s.runtime->budget.used - budgetBefore;
  state.counters["budget_growth"] = double(s.newsPerTick);
  char drain[2048];
  while (recv(s.sink, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
  // The datagrams of one more tick.
  Frame(s);
  s.datagrams.clear();
  ssize_t n;
  while ((n = recv(s.sink, drain, sizeof drain, MSG_DONTWAIT)) > 0) s.datagrams.push_back(int32_t(n));
}

void BM_TickSocketCalls(benchmark::State& state) {
  Scene& s = TheScene();
  if (!Build(s) || s.datagrams.empty()) {
    state.SkipWithError("no tick ran first");
    return;
  }
  ControllerRuntime& r = *s.runtime;
  uint8_t bundle[OSC_DATAGRAM_SIZE] = {};
  std::vector<NETDATAGRAM> batch;
  for (int32_t size : s.datagrams) batch.push_back({r.osc.targets[0].address, r.osc.targets[0].port, bundle, size});
  for (auto _ : state) {
    NETSOCKET* looked[2] = {r.osc.socket, r.link.listenSocket};
    int32_t ready[2];
    benchmark::DoNotOptimize(Network.pollReadable(looked, 2, ready));
    benchmark::DoNotOptimize(Network.sendToMany(r.osc.socket, batch.data(), int32_t(batch.size())));
  }
  char drain[2048];
  while (recv(s.sink, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
}

void BM_BareExpressions(benchmark::State& state) {
  Scene& s = TheScene();
  if (!Build(s)) {
    state.SkipWithError("scene");
    return;
  }
  for (auto _ : state) {
    for (RuntimeExpression* v : s.variables) {
      int32_t count = 0;
      benchmark::DoNotOptimize(Parser_Execute(&s.runtime->machine, &v->symbol.code, &count, nullptr, nullptr, 0));
    }
  }
}

BENCHMARK(BM_RuntimeTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareExpressions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickSocketCalls)->Unit(benchmark::kMicrosecond);

// Ticks and bare passes in alternating rounds: the fastest round of each,
// in microseconds per tick or pass.
void Alternate(Scene& s, int rounds, int perRound, double* tick, double* bare) {
  *tick = *bare = 0.0;
  if (!s.runtime) return;
  char drain[2048];
  for (int r = 0; r < rounds; r++) {
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < perRound; k++) Frame(s);
    auto t1 = std::chrono::steady_clock::now();
    for (int k = 0; k < perRound; k++) {
      for (RuntimeExpression* v : s.variables) {
        int32_t count = 0;
        benchmark::DoNotOptimize(Parser_Execute(&s.runtime->machine, &v->symbol.code, &count, nullptr, nullptr, 0));
      }
    }
    auto t2 = std::chrono::steady_clock::now();
    while (recv(s.sink, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
    const double ticks = std::chrono::duration<double, std::micro>(t1 - t0).count() / perRound;
    const double passes = std::chrono::duration<double, std::micro>(t2 - t1).count() / perRound;
    if (r == 0 || ticks < *tick) *tick = ticks;
    if (r == 0 || passes < *bare) *bare = passes;
  }
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const double micros = run.GetAdjustedRealTime();
      if (run.benchmark_name().find("RuntimeTick") != std::string::npos) tick = micros;
      if (run.benchmark_name().find("Bare") != std::string::npos) bare = micros;
      if (run.benchmark_name().find("Socket") != std::string::npos) sockets = micros;
    }
  }
  double tick = 0.0;
  double bare = 0.0;
  double sockets = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Scene& s = TheScene();
  std::printf("%d objects, %d variables: tick %.1f us, bare expressions %.1f us, ratio %.2f, "
              "runtime budget growth over the ticks %lld bytes, MIDI sends %lld\n",
              ObjectCount(), VariableCount(), reporter.tick, reporter.bare,
              reporter.bare > 0 ? reporter.tick / reporter.bare : 0.0, (long long)s.newsPerTick,
              (long long)g_midiSends);
  std::printf("socket calls of one tick alone (%zu datagrams) %.1f us; the tick without them %.1f us, ratio %.2f\n",
              s.datagrams.size(), reporter.sockets, reporter.tick - reporter.sockets,
              reporter.bare > 0 ? (reporter.tick - reporter.sockets) / reporter.bare : 0.0);
  // The least a tick can cost: its expressions and the socket calls of its
  // datagrams, each done bare.
  const double floor = reporter.bare + reporter.sockets;
  std::printf("bare expressions and bare socket calls together %.1f us: the tick is %.2f times that\n", floor,
              floor > 0 ? reporter.tick / floor : 0.0);
  const bool small = std::getenv("ORVEX_TICK_BENCH_SMALL") != nullptr;
  double tick = 0.0, bare = 0.0;
  Alternate(s, small ? 3 : 200, small ? 5 : 50, &tick, &bare);
  std::printf("alternating rounds, the fastest of each: tick %.1f us, bare expressions %.1f us, ratio %.2f\n", tick,
              bare, bare > 0 ? tick / bare : 0.0);
  if (s.runtime) s.runtime->shutdown();
  s.runtime.reset();
  if (s.sink >= 0) close(s.sink);
  benchmark::Shutdown();
  return 0;
}
