// Trigonometry in double-double arithmetic (about 104 bits), rounded once to double at the end.
// Only IEEE +, -, *, /, sqrt (each exactly rounded, fused nowhere: the build has
// -ffp-contract=off) and integer arithmetic, so every machine gets the same bits.
//
// sin, cos: x = n pi/2 + r, |r| <= pi/4, from x 2/pi computed exactly in integers over a 192-bit
// window of the bits of 2/pi (Payne and Hanek's reduction); then the Taylor series of sin r and
// cos r in nested form. asin, acos: Newton's method on sin y = s, |s| <= 1/2, with the sine and
// cosine above; beyond 1/2 through asin|x| = pi/2 - 2 asin sqrt((1 - |x|)/2), whose square root is
// exact to double-double.
#include "problem/trig.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "problem/bit_cast.h"

namespace magnolite {

namespace {

// hi + lo, |lo| <= half an ulp of hi, so that hi is hi + lo rounded to double.
struct DD {
  double hi;
  double lo;
};

// a + b exactly (Knuth).
DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly when |a| >= |b| or a = 0 (Dekker).
DD fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with hi and lo of 26 significant bits at most (Veltkamp), for |a| < 2^995.
void split(double a, double& hi, double& lo) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double t = kSplitter * a;
  hi = t - (t - a);
  lo = a - hi;
}

// a b exactly (Dekker), unless the product or its error underflows.
DD two_prod(double a, double b) {
  const double p = a * b;
  double ah = 0, al = 0, bh = 0, bl = 0;
  split(a, ah, al);
  split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  const DD t = two_sum(a.lo, b.lo);
  s = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(s.hi, s.lo + t.lo);
}

DD add(DD a, double b) {
  const DD s = two_sum(a.hi, b);
  return fast_two_sum(s.hi, s.lo + a.lo);
}

DD neg(DD a) { return {-a.hi, -a.lo}; }

DD mul(DD a, DD b) {
  const DD p = two_prod(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// pi/2 and pi to 107 bits.
constexpr DD kPio2{1.5707963267948966, 6.123233995736766e-17};
constexpr DD kPi{2 * kPio2.hi, 2 * kPio2.lo};
constexpr double kPio4 = 0.7853981633974483;  // below pi/4

// The Taylor coefficients (-1)^k/(2k+1)! of sin r / r and (-1)^k/(2k)! of cos r, k = 1 to 15, to
// 107 bits. Beyond k = 15 the terms are below 2^-110 of the sum for |r| <= pi/4; from k = 9 on
// they are below 2^-54 of it, and summed in double their rounding stays below 2^-106.
constexpr int kTerms = 15;
constexpr int kDoubleDoubleTerms = 8;
constexpr DD kSinCoef[kTerms] = {
    {-0.16666666666666666, -9.25185853854297e-18},
    {0.008333333333333333, 1.1564823173178714e-19},
    {-0.0001984126984126984, -1.7209558293420705e-22},
    {2.7557319223985893e-06, -1.858393274046472e-22},
    {-2.505210838544172e-08, 1.448814070935912e-24},
    {1.6059043836821613e-10, 1.2585294588752098e-26},
    {-7.647163731819816e-13, -7.03872877733453e-30},
    {2.8114572543455206e-15, 1.6508842730861433e-31},
    {-8.22063524662433e-18, -2.2141894119604265e-34},
    {1.9572941063391263e-20, -1.3643503830087908e-36},
    {-3.868170170630684e-23, 8.843177655482344e-40},
    {6.446950284384474e-26, -1.9330404233703465e-42},
    {-9.183689863795546e-29, -1.4303150396787322e-45},
    {1.1309962886447716e-31, 1.0498015412959506e-47},
    {-1.216125041553518e-34, -5.586290567888806e-51},
};
constexpr DD kCosCoef[kTerms] = {
    {-0.5, 0.0},
    {0.041666666666666664, 2.3129646346357427e-18},
    {-0.001388888888888889, 5.300543954373577e-20},
    {2.48015873015873e-05, 2.1511947866775882e-23},
    {-2.755731922398589e-07, -2.3767714622250297e-23},
    {2.08767569878681e-09, -1.20734505911326e-25},
    {-1.1470745597729725e-11, -2.0655512752830745e-28},
    {4.779477332387385e-14, 4.399205485834081e-31},
    {-1.5619206968586225e-16, -1.1910679660273754e-32},
    {4.110317623312165e-19, 1.4412973378659527e-36},
    {-8.896791392450574e-22, 7.911402614872376e-38},
    {1.6117375710961184e-24, -3.6846573564509766e-41},
    {-2.4795962632247976e-27, 1.2953730964765229e-43},
    {3.279889237069838e-30, 1.5117542744029879e-46},
    {-3.7699876288159054e-33, -2.5870347832750324e-49},
};

// c + a, where |a| is well below |c|: the coefficient c outweighs the rest of the series.
DD add_to_larger(const DD& c, DD a) {
  const DD s = two_sum(c.hi, a.hi);
  return fast_two_sum(s.hi, s.lo + (c.lo + a.lo));
}

// sum over k of coef[k-1] r2^k, k = 1 to kTerms, by Horner's rule.
DD series(const DD (&coef)[kTerms], DD r2) {
  double t = coef[kTerms - 1].hi;
  for (int k = kTerms - 1; k > kDoubleDoubleTerms; --k) t = coef[k - 1].hi + r2.hi * t;
  DD tt{t, 0.0};
  for (int k = kDoubleDoubleTerms; k >= 1; --k) tt = add_to_larger(coef[k - 1], mul(r2, tt));
  return mul(r2, tt);
}

// sin r and cos r for |r| <= pi/4.
DD sin_kernel(DD r) { return add(r, mul(r, series(kSinCoef, mul(r, r)))); }
DD cos_kernel(DD r) { return add(series(kCosCoef, mul(r, r)), 1.0); }

// 2/pi = sum kTwoOverPi[i] 2^(-32 (i + 1)): 1280 bits, enough for the window of the largest
// double.
constexpr std::uint32_t kTwoOverPi[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D};

constexpr int kWindowWords = 6;  // 192 bits of 2/pi

struct Reduced {
  int quadrant;  // n mod 4
  DD r;          // x - n pi/2, |r| <= pi/4
};

// x = m 2^e (m < 2^53) times 2/pi modulo 4, from the bits of 2/pi of weight 2^-k0 to
// 2^-(k0 + 191), k0 = max(1, e - 1): the earlier bits add multiples of 4, the later ones less
// than 2^(55 - 192) in all. For x > pi/4, finite.
Reduced reduce(double x) {
  const std::uint64_t bits = bit_cast<std::uint64_t>(x);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
  const int k0 = e - 1 > 1 ? e - 1 : 1;
  // The window as a 192-bit integer, least significant word first.
  const int q = (k0 - 1) / 32, b = (k0 - 1) % 32;
  std::uint32_t window[kWindowWords];
  for (int j = 0; j < kWindowWords; ++j) {
    const std::uint32_t w = kTwoOverPi[q + j];
    const std::uint32_t next = kTwoOverPi[q + j + 1];
    window[kWindowWords - 1 - j] = b == 0 ? w : (w << b) | (next >> (32 - b));
  }
  // p = m window, 256 bits; x 2/pi = p 2^-frac_bits modulo 4.
  std::uint32_t p[8] = {};
  const std::uint32_t m_words[2] = {static_cast<std::uint32_t>(m),
                                    static_cast<std::uint32_t>(m >> 32)};
  for (int a = 0; a < 2; ++a) {
    std::uint64_t carry = 0;
    for (int i = 0; i < kWindowWords; ++i) {
      const std::uint64_t t = std::uint64_t{m_words[a]} * window[i] + p[a + i] + carry;
      p[a + i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    p[a + kWindowWords] = static_cast<std::uint32_t>(carry);
  }
  const int frac_bits = k0 + 32 * kWindowWords - 1 - e;  // 190 to 245
  auto bit = [&](int i) { return (p[i / 32] >> (i % 32)) & 1u; };
  int n = static_cast<int>(bit(frac_bits) | (bit(frac_bits + 1) << 1));
  // The fraction, shifted up to fill the 256 bits: f = g 2^-256 in [0, 1).
  std::uint32_t g[8] = {};
  const int shift = 256 - frac_bits, ws = shift / 32, bs = shift % 32;
  for (int i = 7; i >= ws; --i) {
    const std::uint32_t lower = i - ws - 1 >= 0 && bs != 0 ? p[i - ws - 1] >> (32 - bs) : 0u;
    g[i] = (bs == 0 ? p[i - ws] : p[i - ws] << bs) | lower;
  }
  // f >= 1/2: the nearest multiple is n + 1, and r = -(1 - f) pi/2.
  const bool negative = (g[7] >> 31) != 0;
  if (negative) {
    n = (n + 1) & 3;
    std::uint64_t borrow = 1;  // 2^256 - g = ~g + 1
    for (std::uint32_t& w : g) {
      const std::uint64_t t = std::uint64_t{static_cast<std::uint32_t>(~w)} + borrow;
      w = static_cast<std::uint32_t>(t);
      borrow = t >> 32;
    }
  }
  // |f| to double-double, the words from the top: all of one sign, nothing cancels.
  DD f{0.0, 0.0};
  double scale = 0x1p-32;
  for (int i = 7; i >= 0; --i, scale *= 0x1p-32) f = add(f, static_cast<double>(g[i]) * scale);
  DD r = mul(f, kPio2);
  if (negative) r = neg(r);
  return {n, r};
}

// sin x (want_sin) or cos x for x >= 0 finite.
double sin_or_cos(double x, bool want_sin) {
  Reduced red{0, {x, 0.0}};
  if (x > kPio4) red = reduce(x);
  // sin(r + n pi/2) = sin r, cos r, -sin r, -cos r; cos(r + n pi/2) = cos r, -sin r, -cos r, sin r.
  const int n = (red.quadrant + (want_sin ? 0 : 1)) & 3;
  const double v = (n & 1) != 0 ? cos_kernel(red.r).hi : sin_kernel(red.r).hi;
  return (n & 2) != 0 ? -v : v;
}

constexpr double kTiny = 0x1p-27;  // sin x = x and cos x = 1 to the last bit below this

double quiet_nan() { return std::numeric_limits<double>::quiet_NaN(); }

// asin s for 0 <= s <= 1/2: three Newton steps on sin y = s from the series to s^7 (first error
// below 8e-5, then 2e-9, 7e-19 and beyond the double-double's precision).
DD asin_half(DD s) {
  const double x = s.hi, x2 = x * x;
  DD y{x + x * x2 * (1.0 / 6 + x2 * (3.0 / 40 + x2 * (5.0 / 112))), 0.0};
  for (int i = 0; i < 3; ++i) {
    y = add(y, add(s, neg(sin_kernel(y))).hi / cos_kernel(y).hi);
  }
  return y;
}

// sqrt((1 - a)/2) in double-double for 1/2 <= a <= 1: 1 - a is exact there.
DD half_complement_sqrt(double a) {
  const double z = (1.0 - a) * 0.5;
  if (z == 0.0) return {0.0, 0.0};
  const double s = std::sqrt(z);
  const DD sq = two_prod(s, s);
  return fast_two_sum(s, ((z - sq.hi) - sq.lo) / (2.0 * s));
}

DD twice(DD a) { return {2.0 * a.hi, 2.0 * a.lo}; }

}  // namespace

double sin_d(double x) {
  if (!std::isfinite(x)) return quiet_nan();
  const double ax = std::fabs(x);
  if (ax < kTiny) return x;
  const double v = sin_or_cos(ax, true);
  return x < 0 ? -v : v;
}

double cos_d(double x) {
  if (!std::isfinite(x)) return quiet_nan();
  const double ax = std::fabs(x);
  if (ax < kTiny) return 1.0;
  return sin_or_cos(ax, false);
}

double asin_d(double x) {
  if (!(x >= -1.0 && x <= 1.0)) return quiet_nan();
  const double ax = std::fabs(x);
  if (ax < kTiny) return x;
  const DD y = ax <= 0.5 ? asin_half({ax, 0.0})
                         : add(kPio2, neg(twice(asin_half(half_complement_sqrt(ax)))));
  return x < 0 ? -y.hi : y.hi;
}

double acos_d(double x) {
  if (!(x >= -1.0 && x <= 1.0)) return quiet_nan();
  const double ax = std::fabs(x);
  if (ax < 0x1p-60) return kPio2.hi;  // pi/2 - x rounds to pi/2 below this
  if (ax <= 0.5) {
    const DD a = asin_half({ax, 0.0});
    return add(kPio2, x < 0 ? a : neg(a)).hi;
  }
  const DD a = twice(asin_half(half_complement_sqrt(ax)));
  return x < 0 ? add(kPi, neg(a)).hi : a.hi;
}

}  // namespace magnolite
