// Squared satellite lengths of two parents at a time: the IEEE double operations of k_q, in the
// same order, so that every path of the search sees the same bits.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include "geometry/k_metric.h"

namespace magnolite {

class SatelliteQPairs {
 public:
  SatelliteQPairs(const KMetric& m, double kx, double ky, double kz)
      : kx_(_mm_set1_pd(kx)),
        ky_(_mm_set1_pd(ky)),
        kz_(_mm_set1_pd(kz)),
        g11_(_mm_set1_pd(m.g11)),
        g22_(_mm_set1_pd(m.g22)),
        g33_(_mm_set1_pd(m.g33)),
        g12_(_mm_set1_pd(2.0 * m.g12)),
        g13_(_mm_set1_pd(2.0 * m.g13)),
        g23_(_mm_set1_pd(2.0 * m.g23)) {}

  // q of the satellites (h - kx, k - ky, l - kz) of parents p and p + 1.
  __m128d at(const double* h, const double* k, const double* l) const {
    const __m128d x = _mm_sub_pd(_mm_loadu_pd(h), kx_);
    const __m128d y = _mm_sub_pd(_mm_loadu_pd(k), ky_);
    const __m128d z = _mm_sub_pd(_mm_loadu_pd(l), kz_);
    __m128d q = _mm_mul_pd(g11_, _mm_mul_pd(x, x));
    q = _mm_add_pd(q, _mm_mul_pd(g22_, _mm_mul_pd(y, y)));
    q = _mm_add_pd(q, _mm_mul_pd(g33_, _mm_mul_pd(z, z)));
    q = _mm_add_pd(q, _mm_mul_pd(_mm_mul_pd(g12_, x), y));
    q = _mm_add_pd(q, _mm_mul_pd(_mm_mul_pd(g13_, x), z));
    q = _mm_add_pd(q, _mm_mul_pd(_mm_mul_pd(g23_, y), z));
    return q;
  }

 private:
  __m128d kx_, ky_, kz_, g11_, g22_, g33_, g12_, g13_, g23_;
};

}  // namespace magnolite
#endif
