// sin and cos of a float rounded to float, decided in plain double where it can be: a result
// within 2^-50 (relative) + 2^-82 of the sine, whose whole error band rounds to one float, rounds
// to the same float as the correctly rounded double of sin_d. Otherwise (about one argument in two
// million, and |x| > 4, NaN, infinities) sin_d and cos_d decide.
#include "problem/float_math.h"

#include "problem/trig.h"

namespace magnolite {

namespace {

// pi/2 = kPio2Head + kPio2Tail + 3.5e-27, kPio2Head of 33 bits: n kPio2Head is exact for |n| <= 3.
constexpr double kPio2Head = 0x1.921fb544p+0;
constexpr double kPio2Tail = 0x1.0b4611a626331p-34;
constexpr double kInvPio2 = 0.6366197723675814;

// Taylor coefficients (-1)^k/(2k+1)! and (-1)^k/(2k)!, k = 1 to 8: the first omitted terms are
// below 2^-62 of the sum for |r| <= pi/4.
constexpr double kSinTaylor[8] = {
    -1.0 / 6,        1.0 / 120,        -1.0 / 5040,          1.0 / 362880,
    -1.0 / 39916800, 1.0 / 6227020800, -1.0 / 1307674368000, 1.0 / 355687428096000};
constexpr double kCosTaylor[8] = {
    -1.0 / 2,       1.0 / 24,        -1.0 / 720,         1.0 / 40320,
    -1.0 / 3628800, 1.0 / 479001600, -1.0 / 87178291200, 1.0 / 20922789888000};

double poly(const double (&c)[8], double r2) {
  double p = c[7];
  for (int k = 6; k >= 0; --k) p = c[k] + r2 * p;
  return p;
}

// True with `out` the float that all of [v - m, v + m] rounds to, m = 2^-46 |v| + 2^-80 (16 times
// the error bound, room for the rounding of v +- m); false when the band holds a rounding
// boundary of float.
bool decided(double v, float& out) {
  const double m = (v < 0 ? -v : v) * 0x1p-46 + 0x1p-80;
  const float lo = static_cast<float>(v - m);
  const float hi = static_cast<float>(v + m);
  out = lo;
  return lo == hi;
}

// sin x (want_sin) or cos x in double for 0 < |x| <= 4: x = n pi/2 + r with x - n kPio2Head exact
// (Sterbenz), r within 2^-53 |r| + 2^-83 of the true remainder.
double quick(float x, bool want_sin) {
  const double xd = x;
  const double t = xd * kInvPio2;
  const int n = static_cast<int>(t < 0 ? t - 0.5 : t + 0.5);
  const double r = (xd - n * kPio2Head) - n * kPio2Tail;
  const double r2 = r * r;
  const int q = (n + (want_sin ? 0 : 1)) & 3;
  const double v =
      (q & 1) != 0 ? 1.0 + r2 * poly(kCosTaylor, r2) : r + r * (r2 * poly(kSinTaylor, r2));
  return (q & 2) != 0 ? -v : v;
}

bool in_quick_range(float x) { return x != 0.0f && x >= -4.0f && x <= 4.0f; }

}  // namespace

float sin_f(float x) {
  float out = 0.0f;
  if (in_quick_range(x) && decided(quick(x, true), out)) return out;
  return static_cast<float>(sin_d(x));
}

float cos_f(float x) {
  float out = 0.0f;
  if (in_quick_range(x) && decided(quick(x, false), out)) return out;
  return static_cast<float>(cos_d(x));
}

}  // namespace magnolite
