// The parent reflections of the propagation-vector search: a whole index box less the triples
// that the centring forbids.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/k_metric.h"
#include "problem/problem_record.h"

namespace magnolite {

constexpr int max_parents = 50000;  // parent reflections

// Index limits H(max), K(max), L(max) of the parent box.
struct KIndexLimits {
  std::int64_t h = 0, k = 0, l = 0;
};

// Limits that hold every parent one of whose satellites h - n k can lie at S <= s_top: the
// component along a of a reciprocal vector of length S is at most S a, so
// H(max) = floor(s_top a (1 + 1e-6) + n m_x), m_x the largest |kx| searched (at least 1), and
// likewise K(max) with b, L(max) with c; in double from the float values.
KIndexLimits k_parent_limits(const std::array<float, 6>& cell, float s_top, int harmonic_index,
                             const std::array<float, 3>& k_extent);

// The limits for a problem of the k search: s_top the largest sobs + sobs_error (in float), the
// extents 1 on the automatic grid and the largest |Kmin|, |Kmax| (at least 1) on given ranges.
KIndexLimits k_parent_limits(const ProblemRecord& problem);

// The whole box -H..H, -K..K, -L..L (h outermost, l innermost) less the triples that the centring
// (the K1 code, Centring in problem/record_fields.h, other codes none; centring_allows in
// geometry/lattice.h) forbids; at most max_parents.
struct ParentTable {
  std::vector<std::int64_t> h, k, l;  // Miller indices in generation order
  int n_parent = 0;
};
ParentTable build_parent_table(int lattice, const KIndexLimits& limits);

}  // namespace magnolite
