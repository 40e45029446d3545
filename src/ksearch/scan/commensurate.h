// Commensurate propagation vectors: every k whose components are 0 or 1/2 (and 1/3, 2/3 on a
// hexagonal or rhombohedral cell), scored exactly as a grid point is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ksearch/grid/grid.h"
#include "problem/problem_record.h"

namespace magnolite {

// A commensurate propagation vector: components 0 or 1/2 (and 1/3, 2/3 on a hexagonal or
// rhombohedral cell), scored as a grid point is.
struct CommensurateK {
  std::array<int, 3> num{}, den{1, 1, 1};  // component j = num[j] / den[j]
  std::array<float, 3> k{};
  bool accepted = false;     // every observation has a satellite within its tolerance
  float r_factor = 0;        // percent, when accepted
  bool on_grid = false;      // the scanned grid holds this very vector
  std::int64_t n_lower = 0;  // accepted grid points with a smaller R-factor
  std::int64_t n_equal = 0;  // accepted grid points with the same R-factor

  std::int64_t rank() const { return n_lower + 1; }  // where its R ranks among the grid's
  std::string label() const;                         // "(1/2, 0, 1/2)"
};

// The candidate vectors (thirds too when Lattice::hexagonal()), x outermost, in ascending order of
// each component.
std::vector<CommensurateK> commensurate_candidates(const ProblemRecord& p);

// Scores the candidates with the observations and tolerances of `p` as they stand; candidates
// that are not accepted keep accepted = false.
void evaluate_commensurate(const ProblemRecord& p, std::vector<CommensurateK>& candidates);

// Marks the candidates that the grid visits.
void mark_on_grid(const KGrid& grid, std::vector<CommensurateK>& candidates);

// Counts one accepted grid point against every accepted candidate.
inline void count_grid_point(std::vector<CommensurateK>& candidates, float r) {
  for (CommensurateK& c : candidates) {
    if (!c.accepted) continue;
    if (r < c.r_factor) ++c.n_lower;
    if (r == c.r_factor) ++c.n_equal;
  }
}

}  // namespace magnolite
