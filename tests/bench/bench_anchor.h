// What the benchmarks that set the program's own work beside an anchor
// share:
//   - alternating rounds: each side runs a few times in turn, round after
//     round, so a busy machine slows both alike; each round's time is this
//     thread's processor time (what other processes take counts on neither
//     side). The figures are the fastest round of each side and, per round,
//     the ratio of two sides: its median and range. ORVEX_BENCH_QUICK=1 (the
//     smoke runs of the test suite) makes every count of rounds 2;
//   - the comparison of two pictures, pixel by pixel, so each figure can say
//     that both sides drew the same thing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct RoundSide {
  std::string name;
  std::function<void()> run;  // one repetition of the side's work
  std::vector<double> ms;     // per round, milliseconds per repetition
  double Fastest() const { return ms.empty() ? 0.0 : *std::min_element(ms.begin(), ms.end()); }
};

// The rounds to run: the count asked for, or 2 in a smoke run.
inline int Rounds_Count(int wanted) { return std::getenv("ORVEX_BENCH_QUICK") ? 2 : wanted; }

// rounds rounds; in each, every side runs perRound times in turn (after one
// unmeasured run of each side before the first round).
inline void Rounds_Run(std::vector<RoundSide>& sides, int rounds, int perRound) {
  for (RoundSide& s : sides) {
    s.ms.clear();
    s.run();
  }
  for (int r = 0; r < rounds; ++r) {
    for (RoundSide& s : sides) {
      const double start = ThreadMs();
      for (int k = 0; k < perRound; ++k) s.run();
      s.ms.push_back((ThreadMs() - start) / double(perRound));
    }
  }
}

struct RoundRatio {
  double median = 0.0, low = 0.0, high = 0.0;
};

// a / b, round by round.
inline RoundRatio Rounds_Ratio(const RoundSide& a, const RoundSide& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.ms.size() && i < b.ms.size(); ++i) {
    if (b.ms[i] > 0.0) r.push_back(a.ms[i] / b.ms[i]);
  }
  RoundRatio out;
  if (r.empty()) return out;
  std::sort(r.begin(), r.end());
  out.low = r.front();
  out.high = r.back();
  out.median = r.size() % 2 ? r[r.size() / 2] : 0.5 * (r[r.size() / 2 - 1] + r[r.size() / 2]);
  return out;
}

// Two pictures of 0xAARRGGBB pixels (rows stride pixels apart) compared
// over width x height: how many pixels were compared and how many differ in
// some channel by more than the tolerance.
struct PixelComparison {
  int64_t compared = 0, differing = 0;
  double Share() const { return compared > 0 ? double(differing) / double(compared) : 0.0; }
};

inline PixelComparison Pixels_Compare(const uint32_t* a, int32_t strideA, const uint32_t* b, int32_t strideB,
                                      int32_t width, int32_t height, int tolerance) {
  PixelComparison out;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = a[size_t(y) * size_t(strideA) + size_t(x)], q = b[size_t(y) * size_t(strideB) + size_t(x)];
      ++out.compared;
      for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > tolerance) {
          ++out.differing;
          break;
        }
      }
    }
  }
  return out;
}

// Writes the picture's colours (alpha left out) as a binary PPM file to
// look at; false when the file cannot be written.
inline bool Pixels_WritePpm(const char* path, const uint32_t* pixels, int32_t stride, int32_t width, int32_t height) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6 %d %d 255\n", width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t px = pixels[size_t(y) * size_t(stride) + size_t(x)];
      const unsigned char rgb[3] = {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px)};
      std::fwrite(rgb, 1, 3, f);
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace bench
