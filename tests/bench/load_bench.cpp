// Loads that must stay near linear in what a file holds:
//   - a window tree of 80 000 sibling windows with ids (every element is
//     looked up among its siblings by id before it is created) against the
//     same count without ids (created without a lookup);
//   - reading one value of a preference file of 65 536 values against
//     reading one value of each of 1024 files of 64 values (the same number
//     of values parsed).
// At the end the ratios are printed; both targets are within 3 times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "platform/host/prefs.h"
#include "platform/memory.h"
#include "window/window.h"
#include "window/xml_window.h"

namespace {

// ---------------------------------------------------------------------------
// Window trees.

constexpr int kSiblings = 80000;

struct ItemClass : public WINDOW {
  ItemClass() {
    text.set("ITEM");
    messageProc = Window_DefaultMessageProc;
  }
};

std::string SiblingsText(bool withIds) {
  std::string text;
  text.reserve(size_t(kSiblings) * 64);
  for (int i = 1; i <= kSiblings; ++i) {
    text += "<WINDOW class=\"ITEM\"";
    if (withIds) text += " id=\"" + std::to_string(i) + "\"";
    text += " x=\"" + std::to_string(i % 1000) + "\" y=\"" + std::to_string(i / 1000) +
            "\" width=\"10\" height=\"10\"/>\n";
  }
  return text;
}

void BM_LoadSiblings(benchmark::State& state, bool withIds) {
  static ItemClass itemClass;
  if (!Window_InitSystem()) std::abort();  // nothing to measure without windows
  Window_RegisterClass(&itemClass, FourCC("BITM"));
  const std::string text = SiblingsText(withIds);
  dstring source(int(text.size()) + 16);
  source.appendN(text.data(), int(text.size()));
  auto load = [&]() {
    WINDOW* root = Window_Create("BKG", "root", WindowLayout_Of(0, 0, 1000, 1000, 0), nullptr, 0,
                                 WindowCreatedCallback());
    (void)Window_LoadXmlText(root, &source, nullptr, nullptr, nullptr, 0, 0, 0);
    return root;
  };
  // Once untimed: the first load also pays for fresh heap pages.
  Window_Destroy(load());
  for (auto _ : state) {
    WINDOW* root = load();
    if (root->count != kSiblings) state.SkipWithError("not every window was created");
    state.PauseTiming();
    Window_Destroy(root);
    state.ResumeTiming();
  }
  Window_ShutdownSystem();
  state.SetItemsProcessed(state.iterations() * kSiblings);
}

// ---------------------------------------------------------------------------
// Preference files, written in the store's format: magic, count, records
// {type, 0, name length u16, data length u32, name, data}, CRC-32.

uint32_t Crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}

std::string PrefsFile(int values, int salt) {
  std::string s("TVPREFS\x01", 8);
  PutU32(s, uint32_t(values));
  for (int i = 0; i < values; ++i) {
    std::string name = "Value" + std::to_string(i);
    s.push_back(1);
    s.push_back(0);
    s.push_back(char(name.size()));
    s.push_back(0);
    PutU32(s, 4);
    s += name;
    PutU32(s, uint32_t(i + salt));
  }
  PutU32(s, Crc32(s));
  return s;
}

struct PrefsFolders {
  std::string base;
  std::vector<std::string> homes;

  PrefsFolders(int count, int values) {
    char pattern[] = "/tmp/orvex-prefs-bench-XXXXXX";
    base = mkdtemp(pattern);
    for (int i = 0; i < count; ++i) {
      std::string home = base + "/" + std::to_string(i);
      std::filesystem::create_directories(home + "/Tollivarne");
      std::ofstream out(home + "/Tollivarne/BNCH.prefs", std::ios::binary);
      const std::string bytes = PrefsFile(values, i);
      out.write(bytes.data(), std::streamsize(bytes.size()));
      homes.push_back(home);
    }
  }
  ~PrefsFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
};

// Each read finds another file than the read before, so each one parses.
void ReadOneValueEach(benchmark::State& state, PrefsFolders& folders, int reads, int values) {
  Prefs_RecordApplicationCode(FourCC("BNCH"));
  size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < reads; ++i) {
      setenv("XDG_CONFIG_HOME", folders.homes[next].c_str(), 1);
      next = (next + 1) % folders.homes.size();
      uint32_t v = 0;
      if (!Prefs_ReadBinary(("Value" + std::to_string(values - 1)).c_str(), &v, 4)) {
        state.SkipWithError("a value did not read");
        break;
      }
      benchmark::DoNotOptimize(v);
    }
  }
  unsetenv("XDG_CONFIG_HOME");
  state.SetItemsProcessed(state.iterations() * int64_t(reads) * values);
}

void BM_PrefsLarge(benchmark::State& state) {
  PrefsFolders folders(2, PREFS_MAX_VALUES);
  ReadOneValueEach(state, folders, 1, PREFS_MAX_VALUES);
}

void BM_PrefsSmall(benchmark::State& state) {
  PrefsFolders folders(1024, 64);
  ReadOneValueEach(state, folders, 1024, 64);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(reports);
  }

  // same: what both sides did, the same work.
  void Ratio(const char* what, const char* a, const char* b, const char* same) {
    auto x = times.find(a);
    auto y = times.find(b);
    if (x == times.end() || y == times.end() || y->second <= 0) return;
    std::printf("ratio %s = %.2f (target within 3); %s\n", what, x->second / y->second, same);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("windows/80000-with-ids", BM_LoadSiblings, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("windows/80000-without-ids", BM_LoadSiblings, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("prefs/65536-values-x1", BM_PrefsLarge)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("prefs/64-values-x1024", BM_PrefsSmall)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratio("windows with ids / without ids", "windows/80000-with-ids", "windows/80000-without-ids",
                 "both load the same 80000 sibling windows, with and without ids");
  reporter.Ratio("prefs 65536 values / 64 values x 1024", "prefs/65536-values-x1", "prefs/64-values-x1024",
                 "both parse 65536 values per iteration (one file of 65536, 1024 files of 64) and read back the last "
                 "value of each file");
  benchmark::Shutdown();
  return 0;
}
