// The parent reflections of the propagation-vector search.
#include "geometry/parent_table.h"

#include <algorithm>
#include <cmath>

#include "geometry/lattice.h"

namespace magnolite {

namespace {

// An index limit from a whole number in double: NaN and negative values give 0, values beyond
// any usable index box are held at 2^62.
std::int64_t index_of(double v) {
  constexpr double kCap = 4.611686018427387904e18;  // 2^62
  if (!(v > 0)) return 0;
  // Tested before the cast, because converting a double beyond the int64 range is undefined
  // behaviour.
  if (v >= kCap) return std::int64_t{1} << 62;
  return static_cast<std::int64_t>(v);
}

}  // namespace

KIndexLimits k_parent_limits(const std::array<float, 6>& cell, float s_top, int harmonic_index,
                             const std::array<float, 3>& k_extent) {
  // The harmonic counts by magnitude and as at least 1, so 0 and -1 both give the margin of 1.
  const double n = std::max(1.0, std::fabs(static_cast<double>(harmonic_index)));
  std::array<std::int64_t, 3> lim{};
  for (int i = 0; i < 3; ++i) {
    const double m = std::max(1.0, std::fabs(static_cast<double>(k_extent[i])));
    // The factor 1 + 1e-6 stops float rounding from dropping a boundary index: s_top 0.5 and a
    // cell edge of 10 with n = m = 1 give 6.000005, hence 6.
    const double x =
        static_cast<double>(s_top) * static_cast<double>(cell[i]) * (1.0 + 1e-6) + n * m;
    lim[i] = index_of(std::floor(x));
  }
  return {lim[0], lim[1], lim[2]};
}

KIndexLimits k_parent_limits(const ProblemRecord& p) {
  float s_top = 0.0f;
  for (int i = 0; i < std::clamp(p.NOBS, 0, max_obs); ++i) {
    const float s = p.sobs[i] + p.sobs_error[i];
    // A NaN sum fails this comparison and is ignored; with no observations s_top stays 0 and only
    // the n m term sets the limits.
    if (s > s_top) s_top = s;
  }
  std::array<float, 3> extent = {1.0f, 1.0f, 1.0f};
  if (p.k_ranges_given != 0) {
    extent = {std::max(std::fabs(p.Kxmin), std::fabs(p.Kxmax)),
              std::max(std::fabs(p.Kymin), std::fabs(p.Kymax)),
              std::max(std::fabs(p.Kzmin), std::fabs(p.Kzmax))};
  }
  return k_parent_limits(p.cell, s_top, p.harmonic_index, extent);
}

ParentTable build_parent_table(int lattice, const KIndexLimits& lim) {
  ParentTable t;
  for (std::int64_t h = -lim.h; h <= lim.h; ++h) {
    for (std::int64_t k = -lim.k; k <= lim.k; ++k) {
      for (std::int64_t l = -lim.l; l <= lim.l; ++l) {
        if (!centring_allows(lattice, h, k, l)) continue;
        // Tested after the centring, so only allowed triples count towards the cap. A box of
        // limits 1, 1, 1 under code 4 keeps 13 of 27, (0, 0, 0) included.
        if (t.n_parent == max_parents) return t;
        t.h.push_back(h);
        t.k.push_back(k);
        t.l.push_back(l);
        ++t.n_parent;
      }
    }
  }
  return t;
}

}  // namespace magnolite
