// Least-squares refinement of a propagation vector against the observed satellite positions.
#pragma once

#include <array>
#include <vector>

#include "geometry/k_metric.h"
#include "ksearch/candidates/locus.h"
#include "ksearch/grid/constraints.h"

namespace magnolite {

// One observed peak indexed as the satellite hkl - order k of a parent of the basic cell.
struct KObservation {
  std::array<int, 3> hkl{};
  int order = 1;
  double s_obs = 0;  // 1/angstrom
};

struct KRefinement {
  bool ok = false;
  std::array<double, 3> k{};   // reciprocal-lattice units
  std::array<double, 3> su{};  // standard uncertainties; 0 for a fixed component
  bool has_su = false;         // N_obs > n_params > 0
  std::vector<double> s_cal;   // S(hkl - order k) of each observation at k, 1/angstrom
  int n_params = 0;
};

// Unweighted Gauss-Newton on the residuals S_obs - S(hkl - order k), analytic derivatives,
// steps halved while they raise the sum of squares. A component varies when `varied` says so;
// components joined by an equality flag of `ties` form one parameter, which varies only when
// every member does, and start from the mean of their starting values (fixed ones keep theirs).
// Converged when no parameter moves by more than 1e-12 max(1, |p|), or when no step, full or
// halved, lowers the sum of squares; at most 50 iterations.
// ok is false (k then holds the starting vector, su 0, has_su false) when: an observation's
// satellite has S below 1e-12 (its derivative is undefined), the normal matrix is singular,
// there are fewer observations than parameters, the iterations do not converge, or a result is
// not finite. Standard uncertainties: sqrt of the diagonal of (J^T J)^-1 scaled by
// sum r^2 / (N_obs - n_params); a tied group shares its value and its su.
KRefinement refine_k(const KMetric& metric, const std::vector<KObservation>& obs,
                     const std::array<double, 3>& k_start, const std::array<bool, 3>& varied,
                     const KConstraints& ties);

// The same within an affine set of vectors: k = space.origin + sum_u t_u space.basis[u], started
// from k_start projected onto the set. refine_k is this with the varied components, tied ones as
// one direction.
KRefinement refine_k_in(const KMetric& metric, const std::vector<KObservation>& obs,
                        const KSpace& space, const std::array<double, 3>& k_start);

}  // namespace magnolite
