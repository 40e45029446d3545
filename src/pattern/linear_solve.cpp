// Small dense linear systems: elimination and the inverse of a normal matrix.
#include "pattern/linear_solve.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace magnolite {

// Gaussian elimination on a private copy of a, so the caller's matrix survives, while b is
// overwritten step by step even when the call fails. Only the first n entries of b are used.
bool solve_linear(std::vector<double> a, std::vector<double>& b, std::size_t n) {
  if (a.size() < n * n || b.size() < n) return false;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t piv = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[piv * n + c])) piv = r;
    // Written as a negated test so that a NaN pivot is refused along with a vanishing one.
    if (!(std::fabs(a[piv * n + c]) > 1e-300)) return false;
    if (piv != c) {
      for (std::size_t k = 0; k < n; ++k) std::swap(a[c * n + k], a[piv * n + k]);
      std::swap(b[c], b[piv]);
    }
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      for (std::size_t k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  // Back substitution, last row first: b[k] for k > c already holds x[k]. The test comes before
  // the decrement, so the unsigned c cannot wrap; n = 3 visits 2, 1, 0.
  for (std::size_t c = n; c-- > 0;) {
    double s = b[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= a[c * n + k] * b[k];
    b[c] = s / a[c * n + c];
  }
  return std::all_of(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n),
                     [](double v) { return std::isfinite(v); });
}

// With S = diag(1 / sqrt(a_ii)), factors S a S = L L^T, solves for one unit vector per column,
// then undoes the scaling. Only the lower triangle of a is read, and inverse is left untouched on
// failure.
bool invert_normal(const std::vector<double>& a, std::vector<double>& inverse, std::size_t n) {
  if (a.size() < n * n) return false;
  // Scaled to unit diagonal first, so that parameters of very different sizes (a position in
  // degrees, an area in counts) keep the factorisation accurate.
  std::vector<double> scale(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(a[i * n + i] > 0)) return false;
    scale[i] = 1 / std::sqrt(a[i * n + i]);
  }
  std::vector<double> l(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j * n + j] * scale[j] * scale[j];
    for (std::size_t k = 0; k < j; ++k) d -= l[j * n + k] * l[j * n + k];
    // The scaled diagonal starts at 1, so this limit is relative: two parameters with correlation
    // r leave d = 1 - r^2 for the second.
    if (!(d > 1e-12)) return false;
    l[j * n + j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j] * scale[i] * scale[j];
      for (std::size_t k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
      l[i * n + j] = s / l[j * n + j];
    }
  }
  inverse.assign(n * n, 0.0);
  std::vector<double> col(n);
  for (std::size_t c = 0; c < n; ++c) {
    std::fill(col.begin(), col.end(), 0.0);
    col[c] = 1;
    for (std::size_t i = 0; i < n; ++i) {  // L y = e_c
      double s = col[i];
      for (std::size_t k = 0; k < i; ++k) s -= l[i * n + k] * col[k];
      col[i] = s / l[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {  // L^T x = y
      double s = col[i];
      for (std::size_t k = i + 1; k < n; ++k) s -= l[k * n + i] * col[k];
      col[i] = s / l[i * n + i];
    }
    // The inverse of a is S (S a S)^-1 S. For n = 1 and a = 4: scale 0.5, col 1, inverse 0.25.
    for (std::size_t r = 0; r < n; ++r) inverse[r * n + c] = col[r] * scale[r] * scale[c];
  }
  return true;
}

}  // namespace magnolite
