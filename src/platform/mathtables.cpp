// Number services of the platform: tables and helpers (see mathtables.h).
#include "platform/mathtables.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kPi = 3.1415927f;

struct ReciprocalTable {
  float entry[MATH_RECIPROCAL_COUNT];
};

constexpr ReciprocalTable BuildReciprocalTable() {
  ReciprocalTable t{};
  t.entry[0] = 0.0f;
  for (int32_t i = 1; i < MATH_RECIPROCAL_COUNT; ++i) t.entry[i] = 1.0f / static_cast<float>(i);
  return t;
}

// Smears the highest set bit of v into every lower bit.
uint32_t SmearBits(uint32_t v) {
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v;
}

}  // namespace

// Constant-initialised so that a reader that runs before start-up (during
// static construction, or in a program that never ran it) still sees the
// right values; the start-up calls below rebuild them the same way.
namespace {
constinit ReciprocalTable g_reciprocals = BuildReciprocalTable();
}  // namespace

constinit float Math_Pi = kPi;
float (&Math_ReciprocalTable)[MATH_RECIPROCAL_COUNT] = g_reciprocals.entry;

void Math_InitConstants() { Math_Pi = kPi; }

void Math_InitTables() {
  Math_ReciprocalTable[0] = 0.0f;
  for (int32_t i = 1; i < MATH_RECIPROCAL_COUNT; ++i) Math_ReciprocalTable[i] = 1.0f / static_cast<float>(i);
}

float Math_Reciprocal(int32_t n) {
  if (n < 0) {
    // Negate in unsigned arithmetic so INT32_MIN needs no special case.
    const uint32_t m = 0u - static_cast<uint32_t>(n);
    const float r = Math_ReciprocalTable[m & 0xFFFFu];
    return r == 0.0f ? 0.0f : -r;
  }
  return Math_ReciprocalTable[static_cast<uint32_t>(n) & 0xFFFFu];
}

float Math_Abs(float x) { return x < 0.0f ? -x : x; }

float Math_Clamp(float value, float a, float b) {
  if (a > b) {
    const float t = a;
    a = b;
    b = t;
  }
  if (value < a) return a;
  if (value > b) return b;
  return value;
}

float Math_Angle(float x, float y) {
  const float pi = Math_Pi;
  if (x == 0.0f) return y < 0.0f ? -pi / 2.0f : pi / 2.0f;
  const float q = y / x;  // the quotient in single precision
  const float a = static_cast<float>(std::atan(static_cast<double>(q)));
  if (x < 0.0f) return y < 0.0f ? a - pi : a + pi;
  return a;
}

int32_t Math_NextPowerOfTwo(int32_t n) {
  if (n <= 0) return 0;
  const uint32_t u = static_cast<uint32_t>(n);
  if ((u & (u - 1u)) == 0) return n;
  if (u > 0x40000000u) return 0;  // 2^31 is not a signed 32-bit value
  return static_cast<int32_t>(SmearBits(u) + 1u);
}

int32_t Math_PrevPowerOfTwo(int32_t n) {
  if (n <= 0) return 0;
  const uint32_t u = static_cast<uint32_t>(n);
  if ((u & (u - 1u)) == 0) return n;
  // Smear, add one and halve; computed in unsigned so 2^31 / 2 is exact.
  return static_cast<int32_t>((SmearBits(u) + 1u) >> 1);
}

float Math_Round(float x) {
  // The half is added in double precision: the sum is exact there, whereas in
  // single precision 0.49999997 + 0.5 rounds up to 1 and an odd integer above
  // 2^23 plus 0.5 rounds to the next even one.
  const double d = static_cast<double>(x);
  double biased = d;
  if (d > 0.0)
    biased = d + 0.5;
  else if (d < 0.0)
    biased = d - 0.5;
  return static_cast<float>(Math_FloatToInt(biased));
}

