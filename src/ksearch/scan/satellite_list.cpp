// Every satellite of one propagation vector up to a given S.
#include "ksearch/scan/satellite_list.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "ksearch/scan/satellites.h"

namespace magnolite {

namespace {

// Lists the satellites of one vector by computing lengths over a box of parents, once for order 1
// and again when the problem has a harmonic. Both passes fill one array, so an entry's position
// gives its order and parent. Positions within the limit are sorted by length, then turned into
// records, where the sign of the first non-zero index decides whether the parent or its negative
// is named.
bool positive(const std::array<int, 3>& h) {
  for (int x : h) {
    if (x != 0) return x > 0;
  }
  return false;
}

}  // namespace

KSatellite satellite_of(const std::array<int, 3>& parent, int order, bool harmonic, float s) {
  KSatellite sat;
  sat.harmonic = harmonic;
  sat.s = s;
  if (positive(parent)) {
    sat.hkl = parent;
    sat.multiple = -order;
  } else {
    // Negating h - n k gives -h + n k, of equal length: parent (-1 0 0) at order 1 becomes (1 0 0)
    // + k. The zero parent also takes this branch.
    sat.hkl = {-parent[0], -parent[1], -parent[2]};
    sat.multiple = order;
  }
  return sat;
}

KSatelliteList k_satellites(const ProblemRecord& searched, const std::array<double, 3>& k,
                            float s_max) {
  KSatelliteList out;
  out.k = k;
  out.s_max = s_max;
  const KMetric metric = k_metric(searched.cell);
  // An early return leaves complete at true with an empty list, so that flag alone does not show
  // that parents were examined.
  if (!metric.valid || !(s_max > 0.0f) || !std::isfinite(s_max)) return out;
  for (double x : k) {
    if (!std::isfinite(x)) return out;
  }

  // The box that holds every parent of a satellite below s_max, as the search sizes its own.
  const std::array<float, 3> extent = {static_cast<float>(std::fabs(k[0])),
                                       static_cast<float>(std::fabs(k[1])),
                                       static_cast<float>(std::fabs(k[2]))};
  const KIndexLimits limits =
      k_parent_limits(searched.cell, s_max, searched.harmonic_index, extent);
  const ParentTable parents = build_parent_table(searched.lattice, limits);
  // A table holding exactly max_parents entries is reported as incomplete too.
  out.complete = parents.n_parent < max_parents;

  // The search's own kernel: order 1, then the harmonic with n k formed in double.
  const ParentColumns c = parent_columns(parents);
  const double *h = c.h.data(), *kk = c.k.data(), *l = c.l.data();
  const int n_parent = parents.n_parent;
  const int orders = searched.harmonic_index != 0 ? 2 : 1;
  std::vector<float> s(static_cast<std::size_t>(orders * n_parent) + 2, 0.0f);
  satellite_lengths(metric, h, kk, l, n_parent, k[0], k[1], k[2], s.data());
  if (orders == 2) {
    const double n = searched.harmonic_index;
    satellite_lengths(metric, h, kk, l, n_parent, n * k[0], n * k[1], n * k[2],
                      s.data() + n_parent);
  }

  std::vector<int> kept;
  for (int i = 0; i < orders * n_parent; ++i) {
    // A NaN length fails this test, which also keeps NaN out of the sort's comparison.
    if (s[static_cast<std::size_t>(i)] <= s_max) kept.push_back(i);
  }
  // Stability keeps equal lengths in position order, so order 1 stays ahead of the harmonic.
  std::stable_sort(kept.begin(), kept.end(), [&s](int a, int b) {
    return s[static_cast<std::size_t>(a)] < s[static_cast<std::size_t>(b)];
  });
  out.satellites.reserve(kept.size());
  for (int i : kept) {
    // With n_parent = 10, position 13 is the harmonic satellite of parent 3.
    const bool harmonic = i >= n_parent;
    const std::size_t p = static_cast<std::size_t>(harmonic ? i - n_parent : i);
    const std::array<int, 3> parent = {static_cast<int>(parents.h[p]),
                                       static_cast<int>(parents.k[p]),
                                       static_cast<int>(parents.l[p])};
    out.satellites.push_back(satellite_of(parent, harmonic ? searched.harmonic_index : 1, harmonic,
                                          s[static_cast<std::size_t>(i)]));
  }
  return out;
}

}  // namespace magnolite
