// The nearest integer of a double, halves away from zero: std::round's value (the sign of a zero
// included), inline, where std::round is a call into the C library.
#pragma once

#include <cmath>
#include <cstdint>

namespace magnolite {

inline double round_half_away(double x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and beyond are integers; NaN stays
  const double t = static_cast<double>(static_cast<std::int64_t>(x));  // toward zero
  const double f = x - t;                                              // exact
  if (f >= 0.5) return t + 1;
  if (f <= -0.5) return t - 1;
  return std::copysign(t, x);
}

}  // namespace magnolite
