// The constraints of the problem's flags, distinct satellite positions, and the special vectors.
#include "ksearch/grid/constraints.h"

#include <algorithm>
#include <cmath>

namespace magnolite {

// Turns the problem's integer flags into constraints, lists the special vectors that obey them,
// and counts distinct positions among satellite lengths. The counting functions form a chain: the
// first takes a copy, the second sorts, the third counts and relies on ascending input.
KConstraints k_constraints(const ProblemRecord& pr) {
  KConstraints c;
  c.k_axis = (pr.k_axis >= 1 && pr.k_axis <= 3) ? pr.k_axis : 0;
  c.x_zero = pr.kx_zero == 1;
  c.y_zero = pr.ky_zero == 1;
  c.z_zero = pr.kz_zero == 1;
  c.eq_xy = pr.kx_eq_ky == 1;
  c.eq_yz = pr.ky_eq_kz == 1;
  c.eq_xz = pr.kx_eq_kz == 1;
  return c;
}

int distinct_positions(std::vector<double> s_values, double eps) {
  return count_distinct_positions(s_values, eps);
}

int count_distinct_positions(std::vector<double>& s_values, double eps) {
  std::sort(s_values.begin(), s_values.end());
  return count_distinct_sorted(s_values, eps);
}

int count_distinct_sorted(std::span<const double> s_values, double eps) {
  if (s_values.empty()) return 0;
  int count = 1;
  // Each value is compared with its neighbour, not with the start of its group: with eps 0.1, the
  // values 1.00, 1.08, 1.16 count as 1 position.
  for (std::size_t i = 1; i < s_values.size(); ++i) {
    if (s_values[i] - s_values[i - 1] > eps) ++count;
  }
  return count;
}

std::vector<std::array<double, 3>> special_vectors(const KConstraints& c) {
  constexpr int kCount = 7;
  const double values[kCount] = {0.0, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0};
  const auto [zero_x, zero_y, zero_z] = c.held_zero();
  std::vector<std::array<double, 3>> out;
  for (int i = 0; i < kCount; ++i) {
    if (zero_x && i != 0) continue;
    for (int j = 0; j < kCount; ++j) {
      if ((zero_y && j != 0) || (c.eq_xy && j != i)) continue;
      for (int l = 0; l < kCount; ++l) {
        // Without constraints 343 vectors come out, with eq_xy alone 49, and 7 when z is held at
        // zero as well.
        if ((zero_z && l != 0) || (c.eq_yz && l != j) || (c.eq_xz && l != i)) continue;
        out.push_back({values[i], values[j], values[l]});
      }
    }
  }
  return out;
}

}  // namespace magnolite
