// The older free functions of k equivalence, as calls of Lattice.
#include "ksearch/k_equivalence.h"

namespace magnolite {

namespace {

// A lattice of the centring alone (no metric, so no operations) for the folds, and one carrying
// the given operations for the questions that use them.
Lattice centring_only(int lattice) { return Lattice(KMetric{}, lattice); }

}  // namespace

std::vector<IntMatrix3> lattice_point_group(const KMetric& g, int lattice) {
  return Lattice(g, lattice).operations();
}

bool k_equivalent(const std::array<double, 3>& k1, const std::array<double, 3>& k2,
                  const std::vector<IntMatrix3>& ops, int lattice, double tol) {
  return Lattice::with_operations(ops, lattice).equivalent(k1, k2, tol);
}

std::array<int, 3> fold_box(int lattice) { return centring_only(lattice).fold_box(); }

std::array<double, 3> fold_k(const std::array<double, 3>& k, int lattice, double tol) {
  return centring_only(lattice).fold(k, tol);
}

std::array<double, 3> canonical_k(const std::array<double, 3>& k,
                                  const std::vector<IntMatrix3>& ops, int lattice, double tol) {
  return Lattice::with_operations(ops, lattice).canonical_k(k, tol).k;
}

}  // namespace magnolite
