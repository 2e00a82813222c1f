// Number services of the platform: tables and helpers (see mathtables.h).
#include "platform/mathtables.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kPi = 3.1415927f;

// Reverses the bit order of a 32-bit word.
constexpr uint32_t ReverseBits32(uint32_t v) {
  uint32_t r = 0;
  for (int bit = 0; bit < 32; ++bit) {
    r = (r << 1) | (v & 1u);
    v >>= 1;
  }
  return r;
}

// One entry of the CRC-32 table, built the long way round: the reflected
// index goes into the top byte of a register that is shifted left eight
// times against the normal polynomial, and the register is reflected back.
// The result equals the common table of the reflected polynomial 0xEDB88320.
constexpr uint32_t CrcTableEntry(uint32_t i) {
  uint32_t reg = ReverseBits32(i & 0xFFu);  // reversed 8 bits land in the top byte
  for (int shift = 0; shift < 8; ++shift) {
    const bool out = (reg & 0x80000000u) != 0;
    reg <<= 1;
    if (out) reg ^= 0x04C11DB7u;
  }
  return ReverseBits32(reg);
}

struct CrcTable {
  uint32_t entry[256];
};

constexpr CrcTable BuildCrcTable() {
  CrcTable t{};
  for (uint32_t i = 0; i < 256; ++i) t.entry[i] = CrcTableEntry(i);
  return t;
}

struct ReciprocalTable {
  float entry[MATH_RECIPROCAL_COUNT];
};

constexpr ReciprocalTable BuildReciprocalTable() {
  ReciprocalTable t{};
  t.entry[0] = 0.0f;
  for (int32_t i = 1; i < MATH_RECIPROCAL_COUNT; ++i) t.entry[i] = 1.0f / static_cast<float>(i);
  return t;
}

static_assert(CrcTableEntry(1) == 0x77073096u, "CRC-32 table");
static_assert(CrcTableEntry(255) == 0x2D02EF8Du, "CRC-32 table");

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
constinit CrcTable g_crcTable = BuildCrcTable();
}  // namespace

constinit float Math_Pi = kPi;
float (&Math_ReciprocalTable)[MATH_RECIPROCAL_COUNT] = g_reciprocals.entry;
uint32_t (&Crc32_Table)[256] = g_crcTable.entry;

void Math_InitConstants() { Math_Pi = kPi; }

void Math_InitTables() {
  Math_ReciprocalTable[0] = 0.0f;
  for (int32_t i = 1; i < MATH_RECIPROCAL_COUNT; ++i) Math_ReciprocalTable[i] = 1.0f / static_cast<float>(i);
}

void Crc32_InitTable() {
  for (uint32_t i = 0; i < 256; ++i) Crc32_Table[i] = CrcTableEntry(i);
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

