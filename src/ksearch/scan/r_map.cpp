// The smallest R-factor over the k grid, gathered during the scan at a bounded resolution.
#include "ksearch/scan/r_map.h"

#include <algorithm>

namespace magnolite {

namespace {
// Keeps three flat planes of minima, one per pair of axes, and coarsens them as larger indices
// arrive. Adding a point first doubles the width of an axis it would overflow, then lowers one
// cell in each plane. The final fit runs the same doubling for the grid's end indices, so cell
// numbers passed to a lookup refer to the widths at that moment.
constexpr std::size_t kCells = RMap::max_cells;
}

RMap::RMap() {
  for (auto& p : planes_) p.assign(kCells * kCells, none);
}

void RMap::widen(int axis) {
  width_[axis] *= 2;
  for (int other = 0; other < 3; ++other) {
    if (other == axis) continue;
    const int u = std::min(axis, other), v = std::max(axis, other);
    std::vector<float>& p = planes_[plane_of(u, v)];
    const bool along_rows = axis == u;  // the merged axis is the first index of the plane
    // Merging in place relies on a ascending: writing cell a never destroys a cell still to be
    // read, as later steps read from 2a + 2 up. Cells from kCells / 2 up become none.
    for (std::size_t a = 0; a < kCells; ++a) {
      for (std::size_t b = 0; b < kCells; ++b) {
        // New cell a takes old cells 2a and 2a+1 along the widened axis.
        const std::size_t lo = 2 * a, hi = 2 * a + 1;
        float merged = none;
        if (lo < kCells) {
          const float r0 = along_rows ? p[lo * kCells + b] : p[b * kCells + lo];
          const float r1 = along_rows ? p[hi * kCells + b] : p[b * kCells + hi];
          merged = std::min(r0, r1);
        }
        if (along_rows) {
          p[a * kCells + b] = merged;
        } else {
          p[b * kCells + a] = merged;
        }
      }
    }
  }
}

void RMap::add(std::int64_t ix, std::int64_t iy, std::int64_t iz, float r) {
  const std::array<std::int64_t, 3> i{ix, iy, iz};
  std::array<std::size_t, 3> c{};
  // Index 450 at width 1 goes to width 2 (cell 225), then 4 (cell 112). Indices must not be
  // negative, as the quotient is cast to unsigned.
  for (int a = 0; a < 3; ++a) {
    while (i[a] / width_[a] >= max_cells) widen(a);
    c[a] = static_cast<std::size_t>(i[a] / width_[a]);
  }
  float& xy = planes_[0][c[0] * kCells + c[1]];
  float& xz = planes_[1][c[0] * kCells + c[2]];
  float& yz = planes_[2][c[1] * kCells + c[2]];
  xy = std::min(xy, r);
  xz = std::min(xz, r);
  yz = std::min(yz, r);
  ++n_added_;
}

void RMap::fit(std::int64_t nstep_x, std::int64_t nstep_y, std::int64_t nstep_z) {
  const std::array<std::int64_t, 3> n{nstep_x, nstep_y, nstep_z};
  for (int a = 0; a < 3; ++a) {
    while (n[a] / width_[a] >= max_cells) widen(a);
  }
}

float RMap::at(int u, int v, int cu, int cv) const {
  if (cu < 0 || cv < 0 || cu >= max_cells || cv >= max_cells) return none;
  return planes_[plane_of(u, v)]
                [static_cast<std::size_t>(cu) * kCells + static_cast<std::size_t>(cv)];
}

}  // namespace magnolite
