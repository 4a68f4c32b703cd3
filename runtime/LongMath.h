#pragma once
#include <bit>
#include <cstdint>

// Real-number utilities at the bottom of the numeric library: the "no value"
// NaN and infinity constants, the validity tests every caller applies before
// drawing, summing or printing a value, powers, degree/radian conversion, and
// the one saturating real-to-integer conversion used throughout the program.

// Bit patterns of the constants; the variables start out with them so that
// code running before InitModule_LongMath already sees the right values.
constexpr uint64_t NaNBits_LongMath = 0x7FFF000000000000ULL;
constexpr uint32_t NaNShortBits_LongMath = 0x7FF80000U;
constexpr uint64_t InfBits_LongMath = 0x7FF0000000000000ULL;

extern double NaN_LongMath;          // quiet NaN, the program's "no value"
extern uint32_t NaN_Short_LongMath;  // quiet NaN when read as a REAL (std::bit_cast<float>)
extern double Inf_LongMath;          // plus infinity

// TRUE when x is finite: its exponent field is not all ones.
inline bool IsValidNumber_LongMath(double x) {
  return (std::bit_cast<uint64_t>(x) & InfBits_LongMath) != InfBits_LongMath;
}

// TRUE for plus and minus infinity, FALSE for NaN and finite values.
inline bool IsInf_LongMath(double x) {
  return (std::bit_cast<uint64_t>(x) << 1) == (InfBits_LongMath << 1);
}

// 1.0 when y = 0.0 for any x, otherwise pow(x, y).
double power_LongMath(double x, double y);
// Integral power: 1.0 for n = 0; 0.0 for x = 0 or a NaN x; odd powers of a
// negative x are negative.
double powerI_LongMath(double x, int32_t n);
double DegToRad_LongMath(double degrees);
double RadToDeg_LongMath(double radians);
void InitModule_LongMath();

// Saturating conversions of reals to integers. ROUND is the nearest integer
// with halves away from zero, TRUNC goes toward zero. NaN gives 0, values
// beyond the range (infinities included) give the type's minimum or maximum.
// The 32-bit pair is written with selects only, no branches, so that the
// vector loops using them vectorise.
inline int32_t Trunc_LongMath(double x) {
  // Clamped to the range first (a NaN fails the first compare and lands on
  // the lower end), so the conversion itself is always defined.
  const double low = x > -2147483648.0 ? x : -2147483648.0;
  const double c = low < 2147483647.0 ? low : 2147483647.0;
  return x == x ? static_cast<int32_t>(c) : 0;
}

inline int32_t Round_LongMath(double x) {
  const double low = x > -2147483648.0 ? x : -2147483648.0;
  const double c = low < 2147483647.0 ? low : 2147483647.0;
  const int32_t t = static_cast<int32_t>(c);
  // c - t is exact, so the half is decided on the true fraction (x + 0.5
  // would round 0.49999999999999994 up); twice the fraction truncates to
  // -1, 0 or 1, and the clamped ends have no fraction.
  const int32_t r = t + static_cast<int32_t>((c - static_cast<double>(t)) * 2.0);
  return x == x ? r : 0;
}

inline int64_t Trunc64_LongMath(double x) {
  // 2^63 is the first double beyond the range; every double below it
  // converts exactly.
  if (!(x == x)) return 0;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

inline int64_t Round64_LongMath(double x) {
  if (!(x == x)) return 0;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  // Beyond 2^52 every double is whole, so the fraction is 0 and t +- 1
  // cannot leave the range.
  const int64_t t = static_cast<int64_t>(x);
  const double frac = x - static_cast<double>(t);
  return t + static_cast<int64_t>(frac * 2.0);
}
