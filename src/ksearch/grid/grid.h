// The grid of trial propagation vectors: its axes, its constraints, and the questions asked of it.
#pragma once

#include <array>
#include <cstdint>

#include "ksearch/grid/constraints.h"
#include "problem/problem_record.h"

namespace magnolite {

// The k component at grid index i of an axis, as the scan forms it (in float): width i / ndiv +
// kmin, or kmin alone without divisions. Never decreasing in i for a positive width.
inline float grid_component(float width, std::int64_t i, int ndiv, float kmin) {
  if (ndiv == 0) return kmin;
  return width * static_cast<float>(i) / static_cast<float>(ndiv) + kmin;
}

// The grid, built once for a search: component a at index i (0 to nstep[a]) is
// grid_component(width[a], i, ndiv[a], kmin[a]); a point whose indices break an equality tie of
// the constraints is not on it.
struct KGrid {
  std::array<std::int64_t, 3> nstep{};  // indices run from 0 to these
  std::array<float, 3> width{1.0f, 1.0f, 1.0f};
  std::array<int, 3> ndiv{};
  std::array<float, 3> kmin{};
  KConstraints constraints;
  bool ranges_given = false;  // the ranges of the problem; else the automatic grid over the zone

  float component(int a, std::int64_t i) const {
    const auto j = static_cast<std::size_t>(a);
    return grid_component(width[j], i, ndiv[j], kmin[j]);
  }
  // The index along axis a whose component is k (within 1e-6), or -1.
  std::int64_t index_of(int a, float k) const;
  // True when the equality ties hold for these indices.
  bool admits(std::int64_t ix, std::int64_t iy, std::int64_t iz) const {
    return !(constraints.eq_xy && ix != iy) && !(constraints.eq_yz && iy != iz) &&
           !(constraints.eq_xz && ix != iz);
  }
  // Points visited, (nstep + 1) over the three axes, at most the largest int64.
  std::int64_t size() const;
  // The largest step width / ndiv over the axes the grid steps; 0 when it steps none.
  double step() const;
};

// The grid of given ranges: an axis narrower than 1e-6 holds its one value kmin (a negative
// number of divisions counts as none).
KGrid given_k_grid(const ProblemRecord& pr);

// The automatic grid over the divisions set in `pr` (ndiv_x, ndiv_y, ndiv_z): the direction and
// zero flags hold an axis at 0, and on a primitive lattice half of each remaining axis holds an
// image of every k (with `full_zone`, half of the first only).
KGrid automatic_k_grid(const ProblemRecord& pr, bool full_zone);

// Divisions of an axis of reciprocal length rec_len for the smallest tolerance tol_min: the
// nearest integer to the float quotient, halves away from zero, plus one (at most
// kMaxKDivisions + 1).
inline constexpr int kMaxKDivisions = 2147483646;
int automatic_divisions(float rec_len, float tol_min);

}  // namespace magnolite
