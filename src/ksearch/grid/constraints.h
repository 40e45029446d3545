// Constraints on a propagation vector, distinct satellite positions, and the special vectors.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "problem/problem_record.h"

namespace magnolite {

// Restrictions on k from the problem's flags. k_axis 1, 2, 3: k along a*, b*, c* (the other two
// components zero); any other value no axis.
struct KConstraints {
  int k_axis = 0;
  bool x_zero = false, y_zero = false, z_zero = false;
  bool eq_xy = false, eq_yz = false, eq_xz = false;

  // The components that the direction and zero flags hold at 0.
  std::array<bool, 3> held_zero() const {
    return {x_zero || k_axis == 2 || k_axis == 3, y_zero || k_axis == 1 || k_axis == 3,
            z_zero || k_axis == 1 || k_axis == 2};
  }

  // Two components that the equality flags require equal.
  struct Tie {
    int a, b;
  };
  // The ties in the order x = y, y = z, x = z.
  struct Ties {
    std::array<Tie, 3> pairs{};
    int n = 0;
    const Tie* begin() const { return pairs.data(); }
    const Tie* end() const { return pairs.data() + n; }
  };
  Ties ties() const {
    Ties t;
    if (eq_xy) t.pairs[static_cast<std::size_t>(t.n++)] = {0, 1};
    if (eq_yz) t.pairs[static_cast<std::size_t>(t.n++)] = {1, 2};
    if (eq_xz) t.pairs[static_cast<std::size_t>(t.n++)] = {0, 2};
    return t;
  }
};

// The flags of the problem; a flag counts only when it is exactly 1.
KConstraints k_constraints(const ProblemRecord& pr);

// Number of distinct positions among the satellite lengths S: after sorting, a new position
// starts wherever the gap to the previous value exceeds eps. 0 for no values.
int distinct_positions(std::vector<double> s_values, double eps);
// The same, sorting `s_values` in place (no copy).
int count_distinct_positions(std::vector<double>& s_values, double eps);
// The same count on values already in ascending order.
int count_distinct_sorted(std::span<const double> s_values, double eps);

// Every k whose components are each one of 0, 1/4, 1/3, 1/2, 2/3, 3/4, 1 and that obeys the
// constraints; x outermost, then y, then z, each in increasing order. k = 0 is included.
std::vector<std::array<double, 3>> special_vectors(const KConstraints& c);

}  // namespace magnolite
