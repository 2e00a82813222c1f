// Opening a generated project (objects with variables and scripts, and
// project images) against the bare XML parse of the same text: reset, the
// window-tree load with the project elements, and the load passes. Prints
// milliseconds and the ratios: the load within 10 times the bare parse, and
// a project of twice the size within 2.5 times the smaller one.
//
// ORVEX_PROJECT_BENCH_SCALE (default 1) scales the project (the smoke run
// uses a small one).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base64.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless.h"
#include "platform/window.h"
#include "platform/xml.h"
#include "platform/xml_window.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"

namespace {

void Put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An RGBA PNG of w x h pixels of noise (so that it does not compress away).
std::string NoisePng(int w, int h, uint32_t seed) {
  std::string raw;
  for (int y = 0; y < h; y++) {
    raw += '\0';
    for (int x = 0; x < 4 * w; x++) {
      seed = seed * 1664525u + 1013904223u;
      raw += char(seed >> 24);
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32(header, uint32_t(w));
  Put32(header, uint32_t(h));
  header += std::string("\x08\x06\x00\x00\x00", 5);
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

// scale 1: about 1 MB (500 objects, 200 variables, 100 scripts, 10 images).
std::string ProjectText(int scale) {
  std::string t = "<RESET/><PROJECT version=\"5800\" width=\"800\" height=\"600\"/>\n";
  const int objects = 500 * scale, variables = 200 * scale, scripts = 100 * scale, images = 10 * scale;
  for (int page = 0; page < 5; page++) {
    t += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page" + std::to_string(page) + "\">\n";
    for (int i = page; i < objects; i += 5) {
      const std::string n = std::to_string(i);
      t += "<WINDOW class=\"ORVEX\" text=\"obj" + n + "\" x=\"" + std::to_string(i % 700) + "\" y=\"" +
           std::to_string(i % 500) + "\" width=\"40\" height=\"30\">\n";
      if (i < variables) {
        t += "<VARIABLE name=\"v" + n + "=obj" + std::to_string((i + 1) % objects) +
             ".w * 2 + 1\" send=\"1\" osc_target=\"-2\" midi_message=\"0xB0,0xB0," + std::to_string(i % 128) +
             ",0\"/>\n<VARIABLE name=\"w=" + n + "\"/>\n";
      }
      if (i < scripts) {
        std::string body;
        for (int k = 0; k < 36; k++) body += "local" + std::to_string(k) + " = w * " + std::to_string(k) + " + 1;\\n";
        t += "<SCRIPT name=\"s" + n + "\" script=\"" + body + "\" trigger_name=\"manual\"/>\n";
      }
      t += "</WINDOW>\n";
    }
    t += "</WINDOW>\n";
  }
  for (int i = 0; i < images; i++) {
    const std::string png = NoisePng(136, 136, uint32_t(i + 1));
    std::vector<char> b64(Base64_EncodedSize(png.size()));
    Base64_Encode(b64.data(), png.data(), png.size());
    t += "<RESOURCE name=\"img" + std::to_string(i) + "\" scale=\"0\" type=\"png\" data=\"" + b64.data() + "\"/>\n";
  }
  return t;
}

int Scale() {
  const char* e = std::getenv("ORVEX_PROJECT_BENCH_SCALE");
  const int s = e ? std::atoi(e) : 1;
  return s > 0 ? s : 1;
}

struct Fixture {
  WINDOW* host = nullptr;
  ControllerRuntime* runtime = nullptr;
  bool ok = false;
  Fixture() {
    OsHeadless_Reset();
    Display_SetBackend(nullptr);
    Display_ResetState();
    Window_SetResourceHooks(nullptr);
    if (Window_InitSystem() != 1) return;
    host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, 800, 600), nullptr, 0, WindowCreatedCallback());
    runtime = new ControllerRuntime();
    runtime->mode = RUNTIME_MODE_EDITOR;
    ok = host && runtime->init(host, 800, 600, 1ull << 31) == 1;
    if (!ok) std::fprintf(stderr, "project_load_bench: runtime init failed: %s\n", Error_Get()->c_str());
  }
  ~Fixture() {
    if (runtime) {
      runtime->shutdown();
      delete runtime;
    }
    Window_ShutdownSystem();
  }
};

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
