// Reflection generation: the box of Miller indices below smax, in h, k, l loop order.
#include "geometry/reflections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "problem/bit_cast.h"
#include "problem/float_math.h"

namespace magnolite {

namespace {

// trunc(x) toward zero, kept within +-max_index_limit (and 0 for NaN) so the loops stay finite.
int truncated_limit(float x) {
  if (std::isnan(x)) return 0;
  const float cap = static_cast<float>(max_index_limit);
  return static_cast<int>(std::clamp(x, -cap, cap));
}

// Largest float q for which sqrt_f(q) <= smax (sqrt_f is monotone), so that a triple with
// 0 <= q <= q_max is exactly one that passes sqrt_f(q) <= smax. -1 when no q >= 0 passes.
float s_sq_threshold(float smax) {
  if (!(sqrt_f(0.0f) <= smax)) return -1.0f;
  std::uint32_t lo = 0;                                  // passes
  std::uint32_t hi = bit_cast<std::uint32_t>(INFINITY);  // +inf
  if (sqrt_f(INFINITY) <= smax) return INFINITY;
  while (hi - lo > 1) {  // lo passes, hi fails
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (sqrt_f(bit_cast<float>(mid)) <= smax)
      lo = mid;
    else
      hi = mid;
  }
  return bit_cast<float>(lo);
}

// The l of row (h, k) at which the float q can be at most q_max. In real numbers the row's q is
// (l c*)^2 + l (k g23 + h g31) + q0, a parabola in l; its float evaluation differs from that by
// far less than the margin, so every l outside the returned range has q > q_max.
void row_l_range(int h, int k, const IndexRanges& r, float c_st, float g23, float g31, float q0,
                 float abs_t6, float q_max, int& l_first, int& l_last) {
  const double c2 = static_cast<double>(c_st) * c_st;
  const double b = static_cast<double>(k) * g23 + static_cast<double>(h) * g31;
  const double l_abs = std::max(std::abs(r.l_min), std::abs(r.l_max));
  // Sum of the terms' magnitudes: each float operation errs by at most 2^-24 of its result.
  const double terms =
      std::fabs(static_cast<double>(q0)) + 2.0 * abs_t6 + c2 * l_abs * l_abs +
      (std::fabs(static_cast<double>(k) * g23) + std::fabs(static_cast<double>(h) * g31)) * l_abs +
      q_max;
  const double limit = static_cast<double>(q_max) + 1e-5 * terms + 1e-30;
  // q(l) <= limit  <=>  (l - l0)^2 <= (limit - q_min) / c2.
  const double l0 = -b / (2.0 * c2);
  const double q_min = static_cast<double>(q0) - b * b / (4.0 * c2);
  const double room = (limit - q_min) / c2;
  if (!(room >= 0.0)) {
    if (std::isnan(room)) return;  // keep the whole row
    l_first = 1;
    l_last = 0;
    return;
  }
  const double half = std::sqrt(room) * (1.0 + 1e-12) + 1e-9;
  const double lo = std::ceil(l0 - half), hi = std::floor(l0 + half);
  if (lo > r.l_min) l_first = static_cast<int>(std::min(lo, static_cast<double>(r.l_max) + 1));
  if (hi < r.l_max) l_last = static_cast<int>(std::max(hi, static_cast<double>(r.l_min) - 1));
}

}  // namespace

std::array<int, 3> index_limits(const CellMetrics& m, float smax) {
  const float qa = smax / m.rec_len[0];
  const float qb = smax / m.rec_len[1];
  const float qc = smax / m.rec_len[2];
  std::array<int, 3> lim = {
      1 + std::max(truncated_limit(qa * m.rec_sin[2]), truncated_limit(qa * m.rec_sin[1])),
      1 + std::max(truncated_limit(qb * m.rec_sin[0]), truncated_limit(qb * m.rec_sin[2])),
      1 + std::max(truncated_limit(qc * m.rec_sin[0]), truncated_limit(qc * m.rec_sin[1]))};
  // The limits above can fall short for oblique cells. The index along a of any reciprocal vector
  // of length S is at most S a: raise a limit that is below floor(smax a); one that is already
  // large enough stays, so a complete table keeps its entries and order.
  for (int i = 0; i < 3; ++i) {
    const double bound =
        std::floor(static_cast<double>(smax) * static_cast<double>(m.direct_len[i]));
    if (bound > lim[i]) {
      lim[i] = bound >= max_index_limit ? max_index_limit : static_cast<int>(bound);
    }
  }
  return lim;
}

void genh_literal(const CellMetrics& m, float smax, int ind, ReflectionTable& table) {
  table.NRef = 0;
  table.hkl_max = index_limits(m, smax);
  const IndexRanges r = index_ranges(table.hkl_max, ind);
  for (int h = r.h_min; h <= r.h_max; ++h) {
    for (int k = r.k_min; k <= r.k_max; ++k) {
      for (int l = r.l_min; l <= r.l_max; ++l) {
        if (!kept(h, k, l)) continue;
        if (table.NRef == max_ref) return;
        const float s = qval(m, h, k, l);
        if (s <= smax) {
          table.ref_s[table.NRef] = s;
          table.ref_hkl[table.NRef] = {h, k, l};
          ++table.NRef;
        }
      }
    }
  }
}

void genh(const CellMetrics& m, float smax, int ind, ReflectionTable& table) {
  table.NRef = 0;
  table.hkl_max = index_limits(m, smax);
  const IndexRanges r = index_ranges(table.hkl_max, ind);
  const float q_max = s_sq_threshold(smax);
  const float a_st = m.rec_len[0], b_st = m.rec_len[1], c_st = m.rec_len[2];
  // Rows (h, k) are cut to the l whose q can reach q_max; skipped triples are never kept, and
  // the table-full stop only ends additions, so the table is the same.
  const bool bounded = std::isfinite(q_max) && q_max >= 0.0f && std::isfinite(c_st) &&
                       c_st != 0.0f && std::isfinite(m.rec_cross[0]) &&
                       std::isfinite(m.rec_cross[1]) && std::isfinite(m.rec_cross[2]);
  const float g23 = m.rec_cross[0], g31 = m.rec_cross[1], g12 = m.rec_cross[2];
  float* const ref_s = table.ref_s.data();
  std::array<int, 3>* const ref_hkl = table.ref_hkl.data();
  int n = 0;
  // The terms are those of qval, added in the same order:
  // (h a*)^2 + (k l) g23 + (k b*)^2 + (l h) g31 + (l c*)^2 + (h k) g12.
  for (int h = r.h_min; h <= r.h_max; ++h) {
    const float ha = static_cast<float>(h) * a_st;
    const float t1 = ha * ha;
    for (int k = r.k_min; k <= r.k_max; ++k) {
      const float kb = static_cast<float>(k) * b_st;
      const float t3 = kb * kb;
      const float t6 = static_cast<float>(static_cast<long long>(h) * k) * g12;
      int l_first = r.l_min, l_last = r.l_max;
      if (bounded)
        row_l_range(h, k, r, c_st, g23, g31, t1 + t3 + t6, std::fabs(t6), q_max, l_first, l_last);
      for (int l = l_first; l <= l_last; ++l) {
        if (!kept(h, k, l)) continue;
        if (n == max_ref) {
          table.NRef = n;
          return;
        }
        const float lc = static_cast<float>(l) * c_st;
        const float t2 = static_cast<float>(static_cast<long long>(k) * l) * g23;
        const float t4 = static_cast<float>(static_cast<long long>(l) * h) * g31;
        const float s_sq = t1 + t2 + t3 + t4 + lc * lc + t6;
        if (s_sq >= 0.0f && s_sq <= q_max) {  // sqrt of a negative is NaN: never kept
          ref_s[n] = sqrt_f(s_sq);
          ref_hkl[n] = {h, k, l};
          ++n;
        }
      }
    }
  }
  table.NRef = n;
}

}  // namespace magnolite
