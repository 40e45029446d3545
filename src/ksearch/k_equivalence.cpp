// Lattice operations from the reciprocal metric, and folding of propagation vectors by them.
#include "ksearch/k_equivalence.h"

#include <algorithm>
#include <cmath>

namespace magnolite {

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3i = std::array<int, 3>;

constexpr double kMetricTolerance = 1e-5;  // relative to the largest diagonal element
constexpr int kMaxIndex = 100000;          // guard on the index box of one column

Mat3 reciprocal_metric(const KMetric& g) {
  return {{{g.g11, g.g12, g.g13}, {g.g12, g.g22, g.g23}, {g.g13, g.g23, g.g33}}};
}

// Inverse of a symmetric positive-definite 3x3 matrix by cofactors: the direct metric.
Mat3 inverse(const Mat3& a) {
  Mat3 c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      c[j][i] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];  // transposed cofactor
    }
  }
  const double det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
  for (auto& row : c) {
    for (double& v : row) v /= det;
  }
  return c;
}

double product(const Mat3& g, const Vec3i& u, const Vec3i& v) {
  double s = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) s += g[i][j] * (static_cast<double>(u[i]) * v[j]);
  }
  return s;
}

// Integer vectors v with v^T G* v within eps of target. The two coordinates with the smaller
// bounds are enumerated, the third solved from the quadratic.
std::vector<Vec3i> vectors_of_length(const Mat3& g, const std::array<double, 3>& direct_len,
                                     double target, double eps) {
  std::array<int, 3> bound{};
  const double len = std::sqrt(target + eps);
  for (int i = 0; i < 3; ++i) {
    const double b = std::floor(len * direct_len[i] + 1e-6);
    bound[i] = static_cast<int>(std::min(b, static_cast<double>(kMaxIndex)));
  }
  int s = 0;  // solved coordinate: the one with the largest bound
  for (int i = 1; i < 3; ++i) {
    if (bound[i] > bound[s]) s = i;
  }
  const int p = (s + 1) % 3, r = (s + 2) % 3;
  std::vector<Vec3i> out;
  Vec3i v{};
  for (int x = -bound[p]; x <= bound[p]; ++x) {
    for (int y = -bound[r]; y <= bound[r]; ++y) {
      v[p] = x;
      v[r] = y;
      v[s] = 0;
      // g_ss z^2 + 2 b z + c = target
      const double b = g[s][p] * x + g[s][r] * y;
      const double c = product(g, v, v);
      const double disc = b * b - g[s][s] * (c - target);
      if (disc < -eps * g[s][s]) continue;
      const double root = std::sqrt(std::max(disc, 0.0));
      const double z1 = std::round((-b - root) / g[s][s]);
      const double z2 = std::round((-b + root) / g[s][s]);
      for (double z : {z1, z2}) {
        if (std::fabs(z) > bound[s]) continue;
        v[s] = static_cast<int>(z);
        if (std::fabs(product(g, v, v) - target) > eps) continue;
        if (z == z2 && z1 == z2 && !out.empty() && out.back() == v) continue;  // double root
        out.push_back(v);
      }
    }
  }
  return out;
}

// Vectors that generate the allowed parents of each centring.
std::vector<Vec3i> centring_generators(int lattice) {
  switch (lattice) {
    case 2:
      return {{1, 1, 0}, {1, 0, 1}, {1, 2, 2}};
    case 3:
      return {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}};
    case 4:
      return {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    case 5:
      return {{1, 1, 0}, {1, -1, 0}, {0, 0, 1}};
    default:
      return {};
  }
}

int determinant(const IntMatrix3& a) {
  const auto& m = a.m;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

std::array<double, 3> apply(const IntMatrix3& r, const std::array<double, 3>& k, double sign) {
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    out[i] = sign * (r.m[3 * i] * k[0] + r.m[3 * i + 1] * k[1] + r.m[3 * i + 2] * k[2]);
  }
  return out;
}

// Triangular basis (n1, *, *), (0, n2, *), (0, 0, n3) of the allowed parents.
std::array<Vec3i, 3> fold_basis(int lattice) {
  switch (lattice) {
    case 2:
      return {{{1, 1, 0}, {0, 1, -1}, {0, 0, 3}}};
    case 3:
      return {{{1, 1, 1}, {0, 2, 0}, {0, 0, 2}}};
    case 4:
      return {{{1, 0, 1}, {0, 1, 1}, {0, 0, 2}}};
    case 5:
      return {{{1, 1, 0}, {0, 2, 0}, {0, 0, 1}}};
    default:
      return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  }
}

}  // namespace

std::vector<IntMatrix3> lattice_point_group(const KMetric& metric, int lattice) {
  std::vector<IntMatrix3> ops;
  if (!metric.valid) return ops;
  const Mat3 g = reciprocal_metric(metric);
  const Mat3 direct = inverse(g);
  std::array<double, 3> direct_len{};
  for (int i = 0; i < 3; ++i) {
    if (!(direct[i][i] > 0) || !std::isfinite(direct[i][i])) return ops;
    direct_len[i] = std::sqrt(direct[i][i]);
  }
  const double eps = kMetricTolerance * std::max({g[0][0], g[1][1], g[2][2]});

  // Column j of R is the image of the j-th reciprocal axis: a lattice vector of the same length.
  std::array<std::vector<Vec3i>, 3> columns;
  for (int j = 0; j < 3; ++j) columns[j] = vectors_of_length(g, direct_len, g[j][j], eps);

  const auto generators = centring_generators(lattice);
  for (const Vec3i& c0 : columns[0]) {
    for (const Vec3i& c1 : columns[1]) {
      if (std::fabs(product(g, c0, c1) - g[0][1]) > eps) continue;
      for (const Vec3i& c2 : columns[2]) {
        if (std::fabs(product(g, c0, c2) - g[0][2]) > eps) continue;
        if (std::fabs(product(g, c1, c2) - g[1][2]) > eps) continue;
        IntMatrix3 r;
        for (int i = 0; i < 3; ++i) {
          r.m[3 * i] = c0[i];
          r.m[3 * i + 1] = c1[i];
          r.m[3 * i + 2] = c2[i];
        }
        const int det = determinant(r);
        if (det != 1 && det != -1) continue;
        bool keeps = true;
        for (const Vec3i& v : generators) {
          long long w[3];
          for (int i = 0; i < 3; ++i) {
            w[i] = static_cast<long long>(r.m[3 * i]) * v[0] +
                   static_cast<long long>(r.m[3 * i + 1]) * v[1] +
                   static_cast<long long>(r.m[3 * i + 2]) * v[2];
          }
          if (!centring_allows(lattice, w[0], w[1], w[2])) {
            keeps = false;
            break;
          }
        }
        if (keeps) ops.push_back(r);
      }
    }
  }
  std::sort(ops.begin(), ops.end(),
            [](const IntMatrix3& a, const IntMatrix3& b) { return a.m < b.m; });
  const IntMatrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const auto it = std::find(ops.begin(), ops.end(), identity);
  if (it != ops.end()) std::rotate(ops.begin(), it, it + 1);
  return ops;
}

bool k_equivalent(const std::array<double, 3>& k1, const std::array<double, 3>& k2,
                  const std::vector<IntMatrix3>& ops, int lattice, double tol) {
  for (const IntMatrix3& r : ops) {
    for (double sign : {1.0, -1.0}) {
      const auto image = apply(r, k1, sign);
      std::array<double, 3> n{};
      bool integral = true;
      for (int i = 0; i < 3; ++i) {
        const double d = k2[i] - image[i];
        n[i] = std::round(d);
        if (!(std::fabs(d - n[i]) <= tol)) integral = false;
      }
      if (integral && centring_allows(lattice, static_cast<long long>(n[0]),
                                      static_cast<long long>(n[1]), static_cast<long long>(n[2]))) {
        return true;
      }
    }
  }
  return false;
}

std::array<int, 3> fold_box(int lattice) {
  const auto basis = fold_basis(lattice);
  return {basis[0][0], basis[1][1], basis[2][2]};
}

std::array<double, 3> fold_k(const std::array<double, 3>& k, int lattice, double tol) {
  const auto basis = fold_basis(lattice);
  std::array<double, 3> out = k;
  for (int i = 0; i < 3; ++i) {
    const double n = basis[i][i];
    const double times = std::floor((out[i] + tol) / n);
    for (int j = i; j < 3; ++j) out[j] -= times * basis[i][j];
    if (out[i] < 0) out[i] = 0;  // within tol below 0 or below the upper bound
  }
  return out;
}

std::array<double, 3> canonical_k(const std::array<double, 3>& k,
                                  const std::vector<IntMatrix3>& ops, int lattice, double tol) {
  std::vector<std::array<double, 3>> images;
  images.reserve(2 * ops.size() + 1);
  if (ops.empty()) images.push_back(fold_k(k, lattice, tol));
  for (const IntMatrix3& r : ops) {
    for (double sign : {1.0, -1.0}) images.push_back(fold_k(apply(r, k, sign), lattice, tol));
  }
  // Narrow the set component by component, each time to the images within tol of the smallest.
  std::vector<std::array<double, 3>> kept = images;
  for (int c = 0; c < 3; ++c) {
    double lowest = kept.front()[c];
    for (const auto& v : kept) lowest = std::min(lowest, v[c]);
    std::vector<std::array<double, 3>> next;
    for (const auto& v : kept) {
      if (v[c] <= lowest + tol) next.push_back(v);
    }
    kept.swap(next);
  }
  return kept.front();
}

}  // namespace magnolite
