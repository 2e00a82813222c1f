// Saturating conversions into the signed 32-bit range: coordinates, sizes
// and script numbers that may lie beyond it (64-bit sums and differences,
// scaled floats) take its nearest end instead of wrapping; time stamps and
// products of doubles likewise into the signed 64-bit range. One rule for
// every layer, so the ends and NaN are handled alike everywhere.
#pragma once

#include <cstdint>

// A 64-bit integer clamped to the signed 32-bit range.
inline int32_t Math_SaturateInt(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

// A floating-point number to a signed 32-bit integer, truncating toward
// zero and saturating: values at or beyond the range give INT32_MIN /
// INT32_MAX, NaN gives 0. (A float converts to double exactly, so a float
// argument takes the same ends.)
inline int32_t Math_FloatToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

// A double to a signed 64-bit integer, truncating toward zero and
// saturating: values at or beyond +-2^63 (exactly representable) give
// INT64_MIN / INT64_MAX, NaN gives 0.
inline int64_t Math_DoubleToInt64(double value) {
  if (!(value == value)) return 0;
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(value);
}
