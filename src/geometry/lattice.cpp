// Lattice operations from the reciprocal metric, the Bravais class they imply, and images of k.
#include "geometry/lattice.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/rounding.h"
#include "problem/record_fields.h"
#include "problem/trig.h"

namespace magnolite {

namespace {

using Vec3i = std::array<int, 3>;

constexpr double kMetricTolerance = 1e-5;  // relative to the largest diagonal element
constexpr int kMaxIndex = 100000;          // guard on the index box of one column

// What each centring code fixes besides its rule (centring_allows): the letter, a triangular basis
// (n1, *, *), (0, n2, *), (0, 0, n3) of the allowed vectors, the period of the rule along each
// axis, and the primitive setting.
struct CentringFacts {
  Centring centring;
  std::array<Vec3i, 3> basis;
  Vec3i period;
  PrimitiveSetting primitive;
};

constexpr CentringFacts kP{
    Centring::P, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {1, 1, 1}, {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1}};
// Obverse hexagonal to rhombohedral: a_p = (2a+b+c)/3, (-a+b+c)/3, (-a-2b+c)/3.
constexpr CentringFacts kR{Centring::R,
                           {{{1, 1, 0}, {0, 1, -1}, {0, 0, 3}}},
                           {3, 3, 3},
                           {{2, -1, -1, 1, 1, -2, 1, 1, 1}, 3}};
// a_p = (b+c)/2, (a+c)/2, (a+b)/2.
constexpr CentringFacts kF{
    Centring::F, {{{1, 1, 1}, {0, 2, 0}, {0, 0, 2}}}, {2, 2, 2}, {{0, 1, 1, 1, 0, 1, 1, 1, 0}, 2}};
// a_p = (-a+b+c)/2, (a-b+c)/2, (a+b-c)/2.
constexpr CentringFacts kI{Centring::I,
                           {{{1, 0, 1}, {0, 1, 1}, {0, 0, 2}}},
                           {2, 2, 2},
                           {{-1, 1, 1, 1, -1, 1, 1, 1, -1}, 2}};
// a_p = (a-b)/2, (a+b)/2, c.
constexpr CentringFacts kC{
    Centring::C, {{{1, 1, 0}, {0, 2, 0}, {0, 0, 1}}}, {2, 2, 1}, {{1, 1, 0, -1, 1, 0, 0, 0, 2}, 2}};

// Codes without a centring of their own are taken as P.
const CentringFacts& facts(int code) {
  switch (centring_of(code).value_or(Centring::P)) {
    case Centring::R:
      return kR;
    case Centring::F:
      return kF;
    case Centring::I:
      return kI;
    case Centring::C:
      return kC;
    case Centring::P:
      break;
  }
  return kP;
}

// Operations that identify the standard settings, acting on k. On hexagonal axes the 6-fold
// rotation maps a* to b* and b* to b* - a*; the R-3m 2-fold axis is the direct a axis,
// k -> (h, -h-k, -l).
constexpr IntMatrix3 kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
constexpr IntMatrix3 kMirrorX{{-1, 0, 0, 0, 1, 0, 0, 0, 1}}, kMirrorY{{1, 0, 0, 0, -1, 0, 0, 0, 1}},
    kMirrorZ{{1, 0, 0, 0, 1, 0, 0, 0, -1}};
constexpr IntMatrix3 kFourZ{{0, -1, 0, 1, 0, 0, 0, 0, 1}}, kThreeXyz{{0, 0, 1, 1, 0, 0, 0, 1, 0}};
constexpr IntMatrix3 kSixHex{{0, -1, 0, 1, 1, 0, 0, 0, 1}}, kSwapHk{{0, 1, 0, 1, 0, 0, 0, 0, 1}};
constexpr IntMatrix3 kThreeHex{{-1, -1, 0, 1, 0, 0, 0, 0, 1}},
    kTwoA{{1, 0, 0, -1, -1, 0, 0, 0, -1}};

// Inverse of a symmetric positive-definite 3x3 matrix by cofactors: the direct metric.
Mat33 inverse(const Mat33& a) {
  Mat33 c;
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

double product(const Mat33& g, const Vec3i& u, const Vec3i& v) {
  double s = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) s += g[i][j] * (static_cast<double>(u[i]) * v[j]);
  }
  return s;
}

// Integer vectors v with v^T G* v within eps of target. The two coordinates with the smaller
// bounds are enumerated, the third solved from the quadratic.
std::vector<Vec3i> vectors_of_length(const Mat33& g, const std::array<double, 3>& direct_len,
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

int determinant(const IntMatrix3& a) {
  const auto& m = a.m;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// R^T G* R = G* within the tolerance of the point group.
bool keeps_metric(const KMetric& metric, const IntMatrix3& r) {
  if (!metric.valid) return false;
  const Mat33 g = metric_matrix(metric);
  const double eps = kMetricTolerance * std::max({g[0][0], g[1][1], g[2][2]});
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const Vec3i ci{r.m[i], r.m[3 + i], r.m[6 + i]}, cj{r.m[j], r.m[3 + j], r.m[6 + j]};
      if (std::fabs(product(g, ci, cj) - g[i][j]) > eps) return false;
    }
  }
  return true;
}

int trace(const IntMatrix3& a) { return a.m[0] + a.m[4] + a.m[8]; }

// The operations of the metric that keep the centring: columns of R are images of the reciprocal
// axes, lattice vectors of the same lengths and mutual products; R must map the basis of the
// allowed vectors into the allowed vectors.
std::vector<IntMatrix3> point_group(const KMetric& metric, int code) {
  std::vector<IntMatrix3> ops;
  if (!metric.valid) return ops;
  const Mat33 g = metric_matrix(metric);
  const Mat33 direct = inverse(g);
  std::array<double, 3> direct_len{};
  for (int i = 0; i < 3; ++i) {
    if (!(direct[i][i] > 0) || !std::isfinite(direct[i][i])) return ops;
    direct_len[i] = std::sqrt(direct[i][i]);
  }
  const double eps = kMetricTolerance * std::max({g[0][0], g[1][1], g[2][2]});

  std::array<std::vector<Vec3i>, 3> columns;
  for (int j = 0; j < 3; ++j) columns[j] = vectors_of_length(g, direct_len, g[j][j], eps);

  const auto& basis = facts(code).basis;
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
        for (const Vec3i& v : basis) {
          long long w[3];
          for (int i = 0; i < 3; ++i) {
            w[i] = static_cast<long long>(r.m[3 * i]) * v[0] +
                   static_cast<long long>(r.m[3 * i + 1]) * v[1] +
                   static_cast<long long>(r.m[3 * i + 2]) * v[2];
          }
          if (!centring_allows(code, w[0], w[1], w[2])) {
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
  const auto it = std::find(ops.begin(), ops.end(), kIdentity);
  if (it != ops.end()) std::rotate(ops.begin(), it, it + 1);
  return ops;
}

// Saturating conversion of a whole number in double to int (NaN gives 0).
int to_int(double v) {
  constexpr double kLimit = 2147483647.0;
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// A cell (angstroms, degrees) from a direct metric.
std::array<float, 6> cell_of(const Mat33& m) {
  std::array<double, 3> len{};
  for (int i = 0; i < 3; ++i) len[i] = std::sqrt(m[i][i]);
  auto angle = [&](int i, int j) {
    return static_cast<float>(acos_d(m[i][j] / (len[i] * len[j])) *
                              (180.0 / 3.14159265358979323846));
  };
  return {static_cast<float>(len[0]),
          static_cast<float>(len[1]),
          static_cast<float>(len[2]),
          angle(1, 2),
          angle(0, 2),
          angle(0, 1)};
}

}  // namespace

const char* bravais_name(BravaisLattice lattice) {
  static constexpr const char* names[] = {"aP", "mP", "mC", "oP", "oC", "oF", "oI",
                                          "tP", "tI", "hR", "hP", "cP", "cF", "cI"};
  return names[static_cast<int>(lattice)];
}

bool centring_allows(int code, std::int64_t h, std::int64_t k, std::int64_t l) {
  switch (centring_of(code).value_or(Centring::P)) {
    case Centring::R:
      return (-h + k + l) % 3 == 0;
    case Centring::F:
      return (h + k) % 2 == 0 && (k + l) % 2 == 0;
    case Centring::I:
      return (h + k + l) % 2 == 0;
    case Centring::C:
      return (h + k) % 2 == 0;
    case Centring::P:
      break;
  }
  return true;
}

std::array<double, 3> apply(const IntMatrix3& r, const std::array<double, 3>& k, double sign) {
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = sign * r.row_dot(i, k);
  return out;
}

Lattice::Lattice(const std::array<float, 6>& cell, int centring_code)
    : Lattice(k_metric(cell), centring_code) {}

Lattice::Lattice(const KMetric& metric, int centring_code) : metric_(metric) {
  set_centring(centring_code);
  ops_ = point_group(metric_, code_);
  classify();
}

void Lattice::set_centring(int centring_code) {
  code_ = centring_code;
  period_ = facts(code_).period;
  cosets_.clear();
  for (int a = 0; a < period_[0]; ++a) {
    for (int b = 0; b < period_[1]; ++b) {
      for (int c = 0; c < period_[2]; ++c) {
        if (centring_allows(code_, a, b, c)) cosets_.push_back({a, b, c});
      }
    }
  }
}

char Lattice::centring() const { return name_of(facts(code_).centring).letter; }

void Lattice::classify() {
  auto has = [this](const IntMatrix3& r) {
    return std::find(ops_.begin(), ops_.end(), r) != ops_.end();
  };
  int n2 = 0, n3 = 0, n4 = 0, n6 = 0;
  const IntMatrix3* two_fold = nullptr;
  for (const IntMatrix3& r : ops_) {
    if (determinant(r) != 1) continue;
    switch (trace(r)) {
      case -1:
        ++n2;
        if (two_fold == nullptr) two_fold = &r;
        break;
      case 0:
        ++n3;
        break;
      case 1:
        ++n4;
        break;
      case 2:
        ++n6;
        break;
      default:
        break;
    }
  }
  const Centring c = facts(code_).centring;
  const bool p = c == Centring::P;
  const bool axial_mirrors = has(kMirrorX) && has(kMirrorY) && has(kMirrorZ);
  using B = BravaisLattice;
  if (n4 > 0 && n3 > 0) {
    bravais_ = c == Centring::F ? B::cF : c == Centring::I ? B::cI : B::cP;
    tabulated_ = (p || c == Centring::F || c == Centring::I) && has(kFourZ) && has(kThreeXyz) &&
                 axial_mirrors;
  } else if (n6 > 0) {
    bravais_ = B::hP;
    tabulated_ = p && has(kSixHex) && has(kSwapHk) && has(kMirrorZ);
  } else if (n3 > 0) {
    bravais_ = B::hR;
    rhombohedral_axes_ = p && ops_.size() == 12 && has(kThreeXyz);
    tabulated_ = rhombohedral_axes_ || (c == Centring::R && has(kThreeHex) && has(kTwoA));
  } else if (n4 > 0) {
    bravais_ = c == Centring::I || c == Centring::F ? B::tI : B::tP;
    tabulated_ = (p || c == Centring::I) && has(kFourZ) && axial_mirrors;
  } else if (n2 >= 3) {
    bravais_ = c == Centring::C   ? B::oC
               : c == Centring::F ? B::oF
               : c == Centring::I ? B::oI
                                  : B::oP;
    tabulated_ = c != Centring::R && axial_mirrors;
  } else if (n2 == 1) {
    // The 2-fold about the direct axis i acts on k as +1 on component i, -1 on the others.
    for (int i = 0; i < 3; ++i) {
      IntMatrix3 r{};
      for (int j = 0; j < 3; ++j) r.m[4 * j] = j == i ? 1 : -1;
      if (*two_fold == r) unique_axis_ = i;
    }
    // C centring (h+k even) with b unique is C2/m. With c unique the centred face is normal to
    // the unique axis (a primitive monoclinic lattice); with a unique it is an A-type setting; F
    // and I are other settings of mC: none is in the basis of the tables.
    bravais_ = p || (c == Centring::C && unique_axis_ == 2) ? B::mP : B::mC;
    tabulated_ = unique_axis_ >= 0 && (p || (c == Centring::C && unique_axis_ == 1));
  } else {
    bravais_ = B::aP;
    tabulated_ = p && !ops_.empty();
  }
}

IntMatrix3 Lattice::to_conventional() const {
  if (rhombohedral_axes_) return {{1, -1, 0, 0, 1, -1, 1, 1, 1}};
  if (unique_axis_ == 0) return {{0, 0, 1, 1, 0, 0, 0, 1, 0}};
  if (unique_axis_ == 2) return {{0, 1, 0, 0, 0, 1, 1, 0, 0}};
  return kIdentity;
}

Lattice Lattice::conventional_frame() const {
  const IntMatrix3 t = to_conventional();
  if (t == kIdentity || !metric_.valid) return *this;
  // Rows of t are the new direct axes on the old ones: M' = T M T^T.
  const Mat33 m = inverse(metric_matrix(metric_));
  Mat33 out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) s += t.m[3 * i + a] * m[a][b] * t.m[3 * j + b];
      }
      out[i][j] = s;
    }
  }
  return Lattice(cell_of(out), rhombohedral_axes_ ? 2 : code_);
}

bool Lattice::orthogonal_or_hexagonal() const {
  auto has = [this](const IntMatrix3& r) {
    return std::find(ops_.begin(), ops_.end(), r) != ops_.end();
  };
  return (has(kMirrorX) && has(kMirrorY) && has(kMirrorZ)) || (has(kSixHex) && has(kMirrorZ));
}

bool Lattice::hexagonal() const {
  return centring_of(code_) == Centring::R || keeps_metric(metric_, kThreeHex);
}

bool Lattice::allows(long long h, long long k, long long l) const {
  return centring_allows(code_, h, k, l);
}

PrimitiveSetting Lattice::primitive_setting() const {
  PrimitiveSetting s = facts(code_).primitive;
  s.centring = centring();
  return s;
}

std::array<double, 3> Lattice::primitive(const std::array<double, 3>& k_conv) const {
  const PrimitiveSetting s = primitive_setting();
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    double sum = 0;
    for (int j = 0; j < 3; ++j) sum += s.P[3 * j + i] * k_conv[j];
    out[i] = sum / s.denominator;
  }
  return out;
}

std::array<int, 3> Lattice::fold_box() const {
  const auto& basis = facts(code_).basis;
  return {basis[0][0], basis[1][1], basis[2][2]};
}

std::array<double, 3> Lattice::fold(const std::array<double, 3>& k, double tol) const {
  std::array<int, 3> g{};
  return fold(k, tol, g);
}

std::array<double, 3> Lattice::fold(const std::array<double, 3>& k, double tol,
                                    std::array<int, 3>& G) const {
  const auto& basis = facts(code_).basis;
  std::array<double, 3> out = k;
  std::array<double, 3> moved{};
  for (int i = 0; i < 3; ++i) {
    const double n = basis[i][i];
    const double times = std::floor((out[i] + tol) / n);
    for (int j = i; j < 3; ++j) {
      out[j] -= times * basis[i][j];
      moved[j] += times * basis[i][j];
    }
    if (out[i] < 0) out[i] = 0;  // within tol below 0 or below the upper bound
  }
  for (int j = 0; j < 3; ++j) G[j] = to_int(moved[j]);
  return out;
}

KImage Lattice::canonical_k(const std::array<double, 3>& k, double tol) const {
  std::vector<KImage> images;
  images.reserve(2 * ops_.size() + 1);
  if (ops_.empty()) {
    KImage im{kIdentity, 1, {}, {}};
    im.k = fold(k, tol, im.G);
    images.push_back(im);
  }
  for (const IntMatrix3& r : ops_) {
    for (int sign : {1, -1}) {
      KImage im{r, sign, {}, {}};
      im.k = fold(apply(r, k, sign), tol, im.G);
      images.push_back(im);
    }
  }
  // Narrow the set component by component, each time to the images within tol of the smallest.
  std::vector<const KImage*> kept;
  for (const KImage& im : images) kept.push_back(&im);
  for (int c = 0; c < 3; ++c) {
    double lowest = kept.front()->k[c];
    for (const KImage* v : kept) lowest = std::min(lowest, v->k[c]);
    std::vector<const KImage*> next;
    for (const KImage* v : kept) {
      if (v->k[c] <= lowest + tol) next.push_back(v);
    }
    kept.swap(next);
  }
  return *kept.front();
}

std::optional<KImage> Lattice::image_near(const std::array<double, 3>& k1,
                                          const std::array<double, 3>& k2, double tol) const {
  for (const IntMatrix3& r : ops_) {
    for (const int sign : {1, -1}) {
      // As apply(r, k1, sign), component by component: the first that is no near integer away
      // settles it.
      std::array<double, 3> image{}, n{};
      bool integral = true;
      for (int i = 0; i < 3 && integral; ++i) {
        image[i] = static_cast<double>(sign) * r.row_dot(i, k1);
        const double d = k2[i] - image[i];
        n[i] = round_half_away(d);
        if (!(std::fabs(d - n[i]) <= tol) || !(std::fabs(n[i]) < 1e15)) integral = false;
      }
      if (integral && allows(static_cast<long long>(n[0]), static_cast<long long>(n[1]),
                             static_cast<long long>(n[2]))) {
        KImage out{r, sign, {}, {}};
        for (int i = 0; i < 3; ++i) {
          out.G[i] = to_int(-n[i]);
          out.k[i] = image[i] + n[i];
        }
        return out;
      }
    }
  }
  return std::nullopt;
}

}  // namespace magnolite
