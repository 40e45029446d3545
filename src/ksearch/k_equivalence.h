// Equivalence of propagation vectors under the lattice: the questions are asked of Lattice
// (geometry/lattice.h); this header keeps the older free functions.
#pragma once

#include <array>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/lattice.h"

namespace magnolite {

// ---- Kept for the candidate stage until it asks the Lattice. Each is a thin call of Lattice;
// `lattice` is the centring code. ----

// Lattice(g, lattice).operations().
std::vector<IntMatrix3> lattice_point_group(const KMetric& g, int lattice);

// True when k2 = s R k1 + G within tol, R of ops, G allowed by the centring: as
// Lattice::equivalent, with the operations given.
bool k_equivalent(const std::array<double, 3>& k1, const std::array<double, 3>& k2,
                  const std::vector<IntMatrix3>& ops, int lattice, double tol);

// Lattice::fold_box and Lattice::fold of the centring alone.
std::array<int, 3> fold_box(int lattice);
std::array<double, 3> fold_k(const std::array<double, 3>& k, int lattice, double tol);

// Lattice::canonical_k(k, tol).k with the operations given.
std::array<double, 3> canonical_k(const std::array<double, 3>& k,
                                  const std::vector<IntMatrix3>& ops, int lattice, double tol);

// ---- End of the block kept for the candidate stage. ----

}  // namespace magnolite
