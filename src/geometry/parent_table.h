// The parent reflections of the propagation-vector search: a whole index box less the triples
// that the centring forbids.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/k_metric.h"

namespace magnolite {

constexpr int max_parents = 50000;  // parent reflections

// Index limits H(max), K(max), L(max) of the parent box.
struct KIndexLimits {
  std::int64_t h = 0, k = 0, l = 0;
};

// Limits from the S of one observation (the last one, as given: the observations are not
// sorted): the larger of the two trunc(S sin / a*) of each axis.
KIndexLimits k_index_limits(const KMetric& metric, float s_last);

// The whole box -H..H, -K..K, -L..L (h outermost, l innermost) less the triples that the centring
// (1 P, 2 R on hexagonal indices, 3 F, 4 I, 5 C, other none) forbids; at most max_parents.
struct ParentTable {
  std::vector<std::int64_t> h, k, l;  // Miller indices in generation order
  int n_parent = 0;
};
ParentTable build_parent_table(int lattice, const KIndexLimits& limits);

// True when (h, k, l) meets the centring condition of `lattice`.
bool centring_allows(int lattice, std::int64_t h, std::int64_t k, std::int64_t l);

}  // namespace magnolite
