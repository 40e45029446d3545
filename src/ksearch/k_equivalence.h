// Symmetry of the basic cell's reciprocal lattice and equivalence of propagation vectors.
#pragma once

#include <array>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"

namespace magnolite {

// Integer 3x3 matrix, row-major, acting on k in reciprocal-lattice units: k' = R k.
struct IntMatrix3 {
  std::array<int, 9> m{};

  bool operator==(const IntMatrix3&) const = default;
};

// Every integer matrix R with R^T G* R = G* (G* the reciprocal metric of g, each element within
// 1e-5 of the largest diagonal element) that maps the allowed parents of `lattice` onto
// themselves: the operations of the lattice that are integral on the cell's axes. The identity
// comes first, the others follow in increasing lexicographic order of their elements. Empty
// when the metric is not valid. Cells need not be reduced: entries beyond -1..1 are found.
std::vector<IntMatrix3> lattice_point_group(const KMetric& g, int lattice);

// True when k2 = s R k1 + G within tol on every component (reciprocal-lattice units), for some
// R of ops, s = +1 or -1 and G an integer vector that the centring of `lattice` allows.
bool k_equivalent(const std::array<double, 3>& k1, const std::array<double, 3>& k2,
                  const std::vector<IntMatrix3>& ops, int lattice, double tol);

// Box [0, n1) x [0, n2) x [0, n3) holding exactly one vector of each class k + G, G running over
// the allowed parents: P (1, 1, 1), R (1, 1, 3), F (1, 2, 2), I (1, 1, 2), C (1, 2, 1).
std::array<int, 3> fold_box(int lattice);

// The image k + G inside fold_box(lattice), G an allowed parent. Components are folded in the
// order x, y, z by the lattice vectors (n1, *, *), (0, n2, *), (0, 0, n3); a component within tol
// below its upper bound folds to 0 (and one in (-tol, 0) becomes 0).
std::array<double, 3> fold_k(const std::array<double, 3>& k, int lattice, double tol);

// Canonical representative of the class of k: among the images fold_k(s R k), R in ops, s = +1
// or -1, the smallest compared in the order x, y, z. Each comparison uses tol: first the images
// with x within tol of the smallest x are kept, then among them those with y within tol of their
// smallest y, then the first (ops order, + before -) with z within tol of the smallest z. Every
// component lies in [0, fold_box(lattice)). With no ops the result is fold_k(k).
std::array<double, 3> canonical_k(const std::array<double, 3>& k,
                                  const std::vector<IntMatrix3>& ops, int lattice, double tol);

}  // namespace magnolite
