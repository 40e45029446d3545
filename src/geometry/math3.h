// Small vectors and matrices of three: k and its images, metrics, the integer operations of a
// lattice, and one small linear solver.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace magnolite {

using Vec3 = std::array<double, 3>;
using Mat33 = std::array<Vec3, 3>;  // rows

// Integer 3x3 matrix, row-major, acting on k in reciprocal-lattice units: k' = R k.
struct IntMatrix3 {
  std::array<int, 9> m{};

  bool operator==(const IntMatrix3&) const = default;

  // Row i of R k: R_i0 k0 + R_i1 k1 + R_i2 k2, summed in that order.
  double row_dot(int i, const Vec3& k) const {
    return m[3 * i] * k[0] + m[3 * i + 1] * k[1] + m[3 * i + 2] * k[2];
  }
  Vec3 multiply(const Vec3& k) const { return {row_dot(0, k), row_dot(1, k), row_dot(2, k)}; }
  IntMatrix3 multiply(const IntMatrix3& b) const {
    IntMatrix3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        int s = 0;
        for (int t = 0; t < 3; ++t) s += m[3 * i + t] * b.m[3 * t + j];
        r.m[3 * i + j] = s;
      }
    return r;
  }
};

// The first n equations (n <= 3) of a x = b by Gauss-Jordan elimination with partial pivoting;
// x takes b as reduced (all three components); false, with x untouched, when a column has no pivot
// above `min_pivot` in magnitude.
inline bool solve3(Mat33 a, Vec3 b, int n, double min_pivot, Vec3& x) {
  const std::size_t m = static_cast<std::size_t>(n);
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t best = c;
    for (std::size_t r = c; r < m; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
    if (std::fabs(a[best][c]) <= min_pivot) return false;
    std::swap(a[best], a[c]);
    std::swap(b[best], b[c]);
    const double p = a[c][c];
    for (std::size_t j = 0; j < m; ++j) a[c][j] /= p;
    b[c] /= p;
    for (std::size_t r = 0; r < m; ++r) {
      if (r == c || a[r][c] == 0) continue;
      const double f = a[r][c];
      for (std::size_t j = 0; j < m; ++j) a[r][j] -= f * a[c][j];
      b[r] -= f * b[c];
    }
  }
  x = b;
  return true;
}

}  // namespace magnolite
