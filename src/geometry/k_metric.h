// Reciprocal metric of the basic cell for the propagation-vector search, in double precision.
#pragma once

#include <array>
#include <cmath>

#include "geometry/math3.h"

namespace magnolite {

struct KMetric {
  // Metric coefficients in 1/angstrom^2: S^2 = g11 x^2 + g22 y^2 + g33 z^2 + 2 g12 xy + ...
  double g11 = 0, g22 = 0, g33 = 0, g12 = 0, g13 = 0, g23 = 0;
  double d = 0;  // 1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos cos cos
  float sqrt_d = 0;
  double volume = 0;                // angstrom^3, from the float sqrt_d
  std::array<float, 3> rec_len{};   // a*, b*, c* in 1/angstrom
  std::array<float, 3> rec_sin{};   // sin alpha*, sin beta*, sin gamma*
  std::array<double, 3> rec_cos{};  // cos alpha*, cos beta*, cos gamma*
  bool valid = false;  // lengths > 0, D >= 1e-6, reciprocal lengths > 0, everything finite
};

// The metric coefficients as a symmetric matrix.
inline Mat33 metric_matrix(const KMetric& g) {
  return {{{g.g11, g.g12, g.g13}, {g.g12, g.g22, g.g23}, {g.g13, g.g23, g.g33}}};
}

// The metric of a cell: a, b, c in angstroms, alpha, beta, gamma in degrees.
KMetric k_metric(const std::array<float, 6>& cell);

// Length S of the reciprocal-lattice vector (x, y, z) in 1/angstrom: the quadratic form and its
// square root in double, rounded to float.
inline double k_q(const KMetric& m, double x, double y, double z) {
  return m.g11 * (x * x) + m.g22 * (y * y) + m.g33 * (z * z) + ((2.0 * m.g12) * x) * y +
         ((2.0 * m.g13) * x) * z + ((2.0 * m.g23) * y) * z;
}

inline float k_length(const KMetric& m, double x, double y, double z) {
  return static_cast<float>(std::sqrt(k_q(m, x, y, z)));
}

}  // namespace magnolite
