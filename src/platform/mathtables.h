// Number services of the platform: the constant pi, the reciprocal table
// and the small float and integer helpers that the window system, the
// script language and the widgets call in inner loops. (The CRC-32 table is
// platform/crc32.h, which the host layer's preferences file shares.)
//
// The tables are global. They already hold their values from program load
// (built at compile time), and the start-up code fills them again through
// Math_InitTables before any other thread runs; after that they are only
// read, from any thread.
#pragma once

#include <cstdint>

#include "platform/saturate.h"

// The platform's pi in single precision (3.1415927). Math_InitConstants sets
// it at platform start; it holds the same value from program load.
extern float Math_Pi;

// Number of entries of the reciprocal table.
constexpr int32_t MATH_RECIPROCAL_COUNT = 65536;

// Reciprocals of the integers in single precision: entry 0 is 0.0, entry i
// (1 to 65535) is 1.0f / i. Index it directly with 0 .. 65535 to multiply
// instead of dividing.
extern float (&Math_ReciprocalTable)[MATH_RECIPROCAL_COUNT];

// Sets the platform constant pi.
void Math_InitConstants();
// Fills the reciprocal table.
void Math_InitTables();

// 1/n from the reciprocal table: n is taken modulo 65536, a negative n is
// mirrored (the result is -(1/|n|)). 0 (and every multiple of 65536) gives 0.
float Math_Reciprocal(int32_t n);

// -x when x is below 0, else x (so -0.0 stays -0.0 and NaN stays NaN).
float Math_Abs(float x);

// The value limited to the range between a and b; the bounds are swapped
// first when a > b. A value that compares false with both bounds (NaN) is
// returned unchanged.
float Math_Clamp(float value, float a, float b);

// The value limited to 0 .. 1. NaN gives 0, as does every value below 0,
// -0.0 included (the result is never negative zero); +inf gives 1.
inline float Math_Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The angle of the vector (x, y) in radians, -pi .. pi, in single precision
// with the platform's pi. x == 0 gives +pi/2 for y >= 0 (so (0, 0) gives
// +pi/2) and -pi/2 for y < 0.
float Math_Angle(float x, float y);

// The smallest power of two >= n: n itself when it is one, 0 for n <= 0.
// A power of two above n does not exist in the signed 32-bit range for
// n > 2^30; the result is then 0 ("no such size"), never a negative value.
int32_t Math_NextPowerOfTwo(int32_t n);

// The largest power of two <= n for n >= 1 (2^30 for every n >= 2^30);
// 0 for n <= 0.
int32_t Math_PrevPowerOfTwo(int32_t n);

// The nearest integer, halves away from zero, as a float. The rounding goes
// through a signed 32-bit integer, which saturates: results beyond the range
// are the range's ends, and NaN gives 0. A negative value that rounds to zero
// gives +0.0.
float Math_Round(float x);

// Math_FloatToInt (float to signed 32-bit integer, truncating and
// saturating) and Math_SaturateInt are the base layer's, for every layer.
