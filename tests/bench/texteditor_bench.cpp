// The text editor on a large text (10 MB of 80-byte lines by default, or
// ORVEX_TEXT_BENCH_BYTES), monospace 12, 800 wide with word wrap and a
// visible band of 60 lines, beside a one-byte std::string insert at the
// middle of a string of the same size and a memcpy of it. After the runs
// the ratios to those two are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/texteditor.h"
#include "graphics/text_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t TextBytes() {
  const char* env = std::getenv("ORVEX_TEXT_BENCH_BYTES");
  long long n = env ? std::atoll(env) : 10LL * 1024 * 1024;
  return size_t(n < 800 ? 800 : (n > (1LL << 30) ? (1LL << 30) : n));
}

const std::string& BigText() {
  static std::string text = [] {
    size_t n = TextBytes();
    std::string line;
    for (int i = 0; i < 79; ++i) line += (i % 8 == 7) ? ' ' : char('a' + i % 26);
    line += '\n';
    std::string t;
    t.reserve(n);
    while (t.size() + line.size() <= n) t += line;
    return t;
  }();
  return text;
}

double g_insertMs, g_memcpyMs, g_typeMs, g_typeUndoMs, g_selectAllMs, g_bandMoveMs, g_restoreMs, g_freshMs;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr float kBandLines = 60.0f;

int64_t Middle() { return int64_t(BigText().size() / 2); }

// The settings of every editor here, with a band of 60 lines around the
// line that holds offset (the text's lines do not wrap at this width).
void Configure(sv::TextEditor& ed, int64_t offset) {
  TextEngineHooks_Install();
  ed.setFont(FontPreset_monospace(12));
  ed.setBounds(0, 0, 800, __builtin_inff());
  ed.setWrapMode(1);
  ed.setVisibleBand(0, 1);
  float lineHeight = ed.updateLayout().layout.lines.at(0).box.height;
  float top = float(offset / 80) * lineHeight - kBandLines / 2 * lineHeight;
  ed.setVisibleBand(top, top + kBandLines * lineHeight);
}

void Prepare(sv::TextEditor& ed, int64_t bandAt) {
  Configure(ed, bandAt);
  ed.setText(BigText());
  ed.updateLayout();
}

sv::KeyEvent Key(int32_t type, uint8_t mods = 0, uint8_t c = 0) {
  sv::KeyEvent k;
  k.type = type;
  k.modifiers = mods;
  k.character = c;
  return k;
}

void BM_StringInsertMiddle(benchmark::State& state) {
  std::string s = BigText();
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.insert(s.size() / 2, 1, 'x');
    total += Ms(Clock::now() - t0);
    s.erase(s.size() / 2, 1);
    benchmark::DoNotOptimize(s.data());
  }
  g_insertMs = total / double(state.iterations());
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& src = BigText();
  std::vector<char> dst(src.size());
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
    total += Ms(Clock::now() - t0);
  }
  g_memcpyMs = total / double(state.iterations());
}

void BM_TypeAndUndoAtMiddle(benchmark::State& state) {
  sv::TextEditor ed;
  int64_t mid = Middle();
  Prepare(ed, mid);
  ed.setSelections({TextSelection{{int32_t(mid - 1), 1}, {int32_t(mid - 1), 1}, 0.0f}});
  double type = 0, undo = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ed.handleKey(Key(sv::KeyEvent::Character, 0, 'x'));
    ed.updateLayout();
    auto t1 = Clock::now();
    ed.handleKey(Key(sv::KeyEvent::Character, 4, 'z'));
    ed.updateLayout();
    auto t2 = Clock::now();
    type += Ms(t1 - t0);
    undo += Ms(t2 - t1);
  }
  g_typeMs = type / double(state.iterations());
  g_typeUndoMs = undo / double(state.iterations());
}

void BM_SelectAll(benchmark::State& state) {
  sv::TextEditor ed;
  Prepare(ed, Middle());
  double total = 0;
  for (auto _ : state) {
    ed.setSelections({TextSelection{}});
    ed.updateLayout();
    auto t0 = Clock::now();
    ed.handleKey(Key(sv::KeyEvent::Character, 4, 'a'));
    ed.updateLayout();
    total += Ms(Clock::now() - t0);
  }
  g_selectAllMs = total / double(state.iterations());
}

void BM_BandMovesToTheMiddle(benchmark::State& state) {
  sv::TextEditor ed;
  Prepare(ed, 0);
  float lineHeight = ed.updateLayout().layout.lines.front().box.height;
  float middle = float(Middle() / 80) * lineHeight - kBandLines / 2 * lineHeight;
  double total = 0;
  for (auto _ : state) {
    ed.setVisibleBand(0, kBandLines * lineHeight);
    ed.updateLayout();
    auto t0 = Clock::now();
    ed.setVisibleBand(middle, middle + kBandLines * lineHeight);
    ed.updateLayout();
    total += Ms(Clock::now() - t0);
  }
  g_bandMoveMs = total / double(state.iterations());
}

void BM_RestoreAfterSelectAllBackspace(benchmark::State& state) {
  sv::TextEditor ed;
  Prepare(ed, Middle());
  double restore = 0, fresh = 0;
  for (auto _ : state) {
    ed.handleKey(Key(sv::KeyEvent::Character, 4, 'a'));
    ed.handleKey(Key(sv::KeyEvent::Backspace));
    ed.updateLayout();
    auto t0 = Clock::now();
    ed.handleKey(Key(sv::KeyEvent::Character, 4, 'z'));
    ed.updateLayout();
    auto t1 = Clock::now();
    restore += Ms(t1 - t0);
    sv::TextEditor other;
    Configure(other, Middle());
    auto t2 = Clock::now();
    other.setText(BigText());
    other.updateLayout();
    fresh += Ms(Clock::now() - t2);
  }
  g_restoreMs = restore / double(state.iterations());
  g_freshMs = fresh / double(state.iterations());
}

BENCHMARK(BM_StringInsertMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAndUndoAtMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandMovesToTheMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreAfterSelectAllBackspace)->Unit(benchmark::kMillisecond);

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("text of %zu bytes: string insert %.4f ms, memcpy %.3f ms\n", BigText().size(), g_insertMs, g_memcpyMs);
  std::printf("  the anchors: one character inserted at the middle of a std::string holding the same %zu bytes, and "
              "one memcpy of those bytes\n",
              BigText().size());
  std::printf("typed character + layout %.3f ms (%.2f x insert), its undo + layout %.3f ms (%.2f x insert)\n", g_typeMs,
              Ratio(g_typeMs, g_insertMs), g_typeUndoMs, Ratio(g_typeUndoMs, g_insertMs));
  std::printf("select all + layout %.3f ms (%.2f x memcpy)\n", g_selectAllMs, Ratio(g_selectAllMs, g_memcpyMs));
  std::printf("band moved to the middle + layout %.3f ms (%.2f x memcpy)\n", g_bandMoveMs, Ratio(g_bandMoveMs, g_memcpyMs));
  std::printf("undo of a select-all backspace + layout %.3f ms (%.2f x fresh setText + layout %.3f ms, %.1f x memcpy)\n",
              g_restoreMs, Ratio(g_restoreMs, g_freshMs), g_freshMs, Ratio(g_restoreMs, g_memcpyMs));
  return 0;
}
