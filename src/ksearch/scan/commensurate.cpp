// Commensurate propagation vectors scored exactly as grid points are.
#include "ksearch/scan/commensurate.h"

#include <cmath>

#include "geometry/k_metric.h"
#include "geometry/lattice.h"
#include "ksearch/scan/line_filter.h"
#include "ksearch/scan/satellites.h"

namespace magnolite {

namespace {

struct Fraction {
  int num, den;
};

}  // namespace

// A zero component prints as a bare 0 whatever its denominator: num {1, 0, 1} with den {2, 1, 2}
// gives "(1/2, 0, 1/2)".
std::string CommensurateK::label() const {
  std::string s = "(";
  for (int j = 0; j < 3; ++j) {
    if (j > 0) s += ", ";
    s += num[j] == 0 ? "0" : std::to_string(num[j]) + "/" + std::to_string(den[j]);
  }
  return s + ")";
}

std::vector<CommensurateK> commensurate_candidates(const ProblemRecord& p) {
  // Kept in ascending order, since the nested loops below pass it on to the candidates: two values
  // give 2^3 = 8 vectors, the four hexagonal ones 4^3 = 64, with (0, 0, 0) first.
  std::vector<Fraction> values{{0, 1}, {1, 2}};
  if (Lattice(p.cell, p.lattice).hexagonal()) values = {{0, 1}, {1, 3}, {1, 2}, {2, 3}};
  std::vector<CommensurateK> out;
  for (const Fraction& x : values) {
    for (const Fraction& y : values) {
      for (const Fraction& z : values) {
        CommensurateK c;
        c.num = {x.num, y.num, z.num};
        c.den = {x.den, y.den, z.den};
        for (int j = 0; j < 3; ++j) {
          c.k[j] = static_cast<float>(c.num[j]) / static_cast<float>(c.den[j]);
        }
        out.push_back(c);
      }
    }
  }
  return out;
}

void evaluate_commensurate(const ProblemRecord& p, std::vector<CommensurateK>& candidates) {
  const KMetric metric = k_metric(p.cell);
  // Returning here leaves each candidate as it came in, so fresh ones stay not accepted.
  if (!metric.valid || p.NOBS <= 0 || p.NOBS > max_obs) return;
  const ParentTable parents = build_parent_table(p.lattice, k_parent_limits(p));
  SatelliteScan scan(scan_input_of(p, metric, parents));
  for (CommensurateK& c : candidates) {
    c.accepted = scan.evaluate(c.k[0], c.k[1], c.k[2]);
    // The 0 of a rejected vector is no perfect fit; count_grid_point tests accepted before it
    // compares R-factors.
    c.r_factor = c.accepted ? scan.r_factor : 0.0f;
  }
}

void mark_on_grid(const KGrid& grid, std::vector<CommensurateK>& candidates) {
  for (CommensurateK& c : candidates) {
    const std::int64_t ix = grid.index_of(0, c.k[0]);
    const std::int64_t iy = grid.index_of(1, c.k[1]);
    const std::int64_t iz = grid.index_of(2, c.k[2]);
    // One negative index is enough to rule the vector out, and the short circuit keeps such
    // indices from reaching admits().
    c.on_grid = ix >= 0 && iy >= 0 && iz >= 0 && grid.admits(ix, iy, iz);
  }
}

}  // namespace magnolite
