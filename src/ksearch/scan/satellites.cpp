// Parent reflections, satellite lengths and matching for one trial propagation vector.
#include "ksearch/scan/satellites.h"

#include <cmath>

#include "ksearch/scan/pair_lengths.h"

namespace magnolite {

// Fills a table of calculated satellite lengths for one trial vector, then tests it against the
// observed peaks. The parents' indices are turned once into even-length double columns, which this
// kernel shifts by the vector and reduces to lengths, two at a time under SSE2.
// compute_satellites() runs it once, or twice with a harmonic, into one shared table that match()
// then reads.
void satellite_lengths(const KMetric& m, const double* h, const double* k, const double* l, int n,
                       double kx, double ky, double kz, float* out) {
#if defined(__SSE2__)
  const SatelliteQPairs pairs(m, kx, ky, kz);
  for (int p = 0; p < n; p += 2) {
    const __m128 s = _mm_cvtpd_ps(_mm_sqrt_pd(pairs.at(h + p, k + p, l + p)));
    // Stores two floats even on the last pass of an odd n: with n = 5, p = 4 writes out[4] and
    // out[5].
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + p), _mm_castps_si128(s));  // unaligned
  }
#else
  for (int p = 0; p < n; ++p) out[p] = k_length(m, h[p] - kx, k[p] - ky, l[p] - kz);
#endif
}

ParentColumns parent_columns(const ParentTable& parents) {
  // Rounds up to even: 5 parents give 6 entries, 4 stay 4.
  const std::size_t padded = static_cast<std::size_t>(parents.n_parent + 1) & ~std::size_t{1};
  ParentColumns c;
  c.h.assign(padded, 0.0);
  c.k.assign(padded, 0.0);
  c.l.assign(padded, 0.0);
  for (int p = 0; p < parents.n_parent; ++p) {
    c.h[p] = static_cast<double>(parents.h[p]);
    c.k[p] = static_cast<double>(parents.k[p]);
    c.l[p] = static_cast<double>(parents.l[p]);
  }
  return c;
}

// The metric and observations are copied and the columns held by shared pointer, so a temporary
// KScanInput is enough to build from.
SatelliteScan::SatelliteScan(const KScanInput& in)
    : metric_(in.metric),
      harmonic_(in.harmonic_index),
      n_parent_(in.parents.n_parent),
      n_sat_(in.harmonic_index != 0 ? 2 * in.parents.n_parent : in.parents.n_parent),
      nobs_(in.nobs),
      max_unexplained_(in.max_unexplained),
      sobs_(in.sobs),
      sobs_error_(in.sobs_error),
      columns_(in.columns) {
  // The spare entries take the kernel's extra write when n_parent is odd.
  sat_.assign(static_cast<std::size_t>(n_sat_) + 2, 0.0f);
}

void SatelliteScan::compute_satellites(float kx, float ky, float kz) {
  const double *h = columns_->h.data(), *k = columns_->k.data(), *l = columns_->l.data();
  satellite_lengths(metric_, h, k, l, n_parent_, kx, ky, kz, sat_.data());
  if (harmonic_ != 0) {
    // Order n: h - n kx, with n kx formed in double from the float kx.
    const double n = harmonic_;
    // Must follow the order-1 call, whose extra write for an odd n_parent lands on sat_[n_parent],
    // the first entry filled here.
    satellite_lengths(metric_, h, k, l, n_parent_, n * kx, n * ky, n * kz, sat_.data() + n_parent_);
  }
}

// Reads sat_ as the last compute_satellites() left it, so that call has to come first for each new
// vector.
bool SatelliteScan::match() {
  const float* sat = sat_.data();
  return accept_vector(
      nobs_, n_sat_, sobs_, sobs_error_, max_unexplained_,
      [&](int i) {
        // Captures by value because the returned test outlives the parameter i.
        return [sat, so = sobs_[i], err = sobs_error_[i]](int s) {
          return within_tolerance(sat[s], so, err);
        };
      },
      [&](int s) { return sat[s]; }, n_match, match_list, taken, r_factor);
}

bool SatelliteScan::evaluate(float kx, float ky, float kz) {
  compute_satellites(kx, ky, kz);
  return match();
}

}  // namespace magnolite
