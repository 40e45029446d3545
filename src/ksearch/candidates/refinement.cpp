// Gauss-Newton refinement of a propagation vector on the observed satellite lengths.
#include "ksearch/candidates/refinement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace magnolite {

namespace {

constexpr int kMaxIterations = 50;
constexpr int kMaxHalvings = 30;
constexpr double kConverged = 1e-12;
constexpr double kMinS = 1e-12;      // 1/angstrom: below it dS/dk is undefined
constexpr double kMinPivot = 1e-10;  // Cholesky pivot of the normal matrix scaled to unit diagonal

// The parameters: k = origin + sum_u t_u basis[u].
struct Params {
  int n = 0;
  Vec3 origin{};
  std::array<Vec3, 3> basis{};
};

// The space of the varied components, tied ones as one direction; fixed ones keep k_start.
KSpace varied_space(const std::array<bool, 3>& varied, const KConstraints& ties,
                    const Vec3& k_start) {
  return tied_space({!varied[0], !varied[1], !varied[2]}, k_start, ties);
}

// S of each satellite at k; false when one is below kMinS or not finite.
bool lengths(const KMetric& m, const std::vector<KObservation>& obs, const Vec3& k,
             std::vector<double>& s) {
  s.resize(obs.size());
  bool fine = true;
  for (std::size_t i = 0; i < obs.size(); ++i) {
    const auto& o = obs[i];
    const double q =
        k_q(m, o.hkl[0] - o.order * k[0], o.hkl[1] - o.order * k[1], o.hkl[2] - o.order * k[2]);
    s[i] = std::sqrt(std::max(q, 0.0));
    if (!(s[i] >= kMinS) || !std::isfinite(s[i])) fine = false;
  }
  return fine;
}

double sum_of_squares(const std::vector<KObservation>& obs, const std::vector<double>& s) {
  double ss = 0;
  for (std::size_t i = 0; i < obs.size(); ++i) {
    const double r = obs[i].s_obs - s[i];
    ss += r * r;
  }
  return ss;
}

// Normal matrix J^T J and J^T r at k (s the lengths there): dS/dk_j = -order (G v)_j / S with
// v = hkl - order k, summed over the components of each parameter.
void normal_equations(const KMetric& m, const std::vector<KObservation>& obs, const Vec3& k,
                      const std::vector<double>& s, const Params& p, std::array<double, 9>& a,
                      std::array<double, 3>& b) {
  a.fill(0);
  b.fill(0);
  for (std::size_t i = 0; i < obs.size(); ++i) {
    const auto& o = obs[i];
    const double n = o.order;
    const double x = o.hkl[0] - n * k[0], y = o.hkl[1] - n * k[1], z = o.hkl[2] - n * k[2];
    const Vec3 gv = {m.g11 * x + m.g12 * y + m.g13 * z, m.g12 * x + m.g22 * y + m.g23 * z,
                     m.g13 * x + m.g23 * y + m.g33 * z};
    Vec3 row{};
    for (int u = 0; u < p.n; ++u) {
      for (int c = 0; c < 3; ++c) row[u] += -n * gv[c] / s[i] * p.basis[u][c];
    }
    const double r = o.s_obs - s[i];
    for (int u = 0; u < p.n; ++u) {
      b[u] += row[u] * r;
      for (int v = 0; v < p.n; ++v) a[3 * u + v] += row[u] * row[v];
    }
  }
}

// Inverse of the n x n normal matrix through the Cholesky factor of its unit-diagonal scaling;
// false when singular.
bool invert(const std::array<double, 9>& a, int n, std::array<double, 9>& inv) {
  std::array<double, 3> d{};
  for (int i = 0; i < n; ++i) {
    if (!(a[3 * i + i] > 0) || !std::isfinite(a[3 * i + i])) return false;
    d[i] = std::sqrt(a[3 * i + i]);
  }
  std::array<double, 9> l{};  // lower factor of the scaled matrix
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = a[3 * i + j] / (d[i] * d[j]);
      for (int t = 0; t < j; ++t) sum -= l[3 * i + t] * l[3 * j + t];
      if (i == j) {
        if (!(sum > kMinPivot)) return false;
        l[3 * i + i] = std::sqrt(sum);
      } else {
        l[3 * i + j] = sum / l[3 * j + j];
      }
    }
  }
  // Columns of the scaled inverse: solve L L^T x = e_c.
  inv.fill(0);
  for (int c = 0; c < n; ++c) {
    std::array<double, 3> y{};
    for (int i = 0; i < n; ++i) {
      double sum = (i == c) ? 1.0 : 0.0;
      for (int t = 0; t < i; ++t) sum -= l[3 * i + t] * y[t];
      y[i] = sum / l[3 * i + i];
    }
    for (int i = n - 1; i >= 0; --i) {
      double sum = y[i];
      for (int t = i + 1; t < n; ++t) sum -= l[3 * t + i] * y[t];
      y[i] = sum / l[3 * i + i];
    }
    for (int i = 0; i < n; ++i) inv[3 * i + c] = y[i] / (d[i] * d[c]);
  }
  return true;
}

Vec3 components(const Params& p, const std::array<double, 3>& values) {
  Vec3 k = p.origin;
  for (int u = 0; u < p.n; ++u) {
    for (int c = 0; c < 3; ++c) k[c] += values[u] * p.basis[u][c];
  }
  return k;
}

bool finite(const Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The parameters of k_start projected onto the space (least squares in plain units); false
// when the basis columns are singular.
bool start(const KSpace& space, const Params& p, const Vec3& k_start,
           std::array<double, 3>& values) {
  values = {};
  KMetric unit;
  unit.g11 = unit.g22 = unit.g33 = 1;
  const Vec3 projected = project(space, k_start, unit);
  // Recover t from the projection: the basis columns are independent.
  std::array<double, 9> a{}, inv{};
  std::array<double, 3> b{};
  for (int u = 0; u < p.n; ++u) {
    for (int c = 0; c < 3; ++c) b[u] += p.basis[u][c] * (projected[c] - p.origin[c]);
    for (int v = 0; v < p.n; ++v)
      for (int c = 0; c < 3; ++c) a[3 * u + v] += p.basis[u][c] * p.basis[v][c];
  }
  if (p.n > 0 && !invert(a, p.n, inv)) return false;
  for (int u = 0; u < p.n; ++u)
    for (int v = 0; v < p.n; ++v) values[u] += inv[3 * u + v] * b[v];
  return true;
}

// Where the iterations stand: the parameters, k, the lengths there and their sum of squares.
struct Fit {
  std::array<double, 3> values{};
  Vec3 k{};
  std::vector<double> s;
  double ss = 0;
};

// Gauss-Newton steps from `fit`, each halved until the sum of squares does not rise; false when
// a normal matrix is singular, a step is not finite, the parameters repeat or the iterations
// run out before converging.
bool gauss_newton(const KMetric& metric, const std::vector<KObservation>& obs, const Params& p,
                  Fit& fit) {
  std::array<double, 9> a{}, inv{};
  std::array<double, 3> b{};
  bool converged = false;
  // Everything an iteration starts from follows from the parameters: once they repeat, the
  // iterations cycle without converging, and would end as running out of them ends.
  std::array<std::array<double, 3>, kMaxIterations> seen{};
  std::vector<double> s_trial;
  for (int iter = 0; iter < kMaxIterations && !converged; ++iter) {
    for (int before = 0; before < iter; ++before)  // bit for bit
      if (std::memcmp(&seen[static_cast<std::size_t>(before)], &fit.values, sizeof fit.values) == 0)
        return false;
    seen[static_cast<std::size_t>(iter)] = fit.values;
    normal_equations(metric, obs, fit.k, fit.s, p, a, b);
    if (!invert(a, p.n, inv)) return false;
    std::array<double, 3> step{};
    bool small = true;
    for (int u = 0; u < p.n; ++u) {
      for (int v = 0; v < p.n; ++v) step[u] += inv[3 * u + v] * b[v];
      if (!std::isfinite(step[u])) return false;
      if (std::fabs(step[u]) > kConverged * std::max(1.0, std::fabs(fit.values[u]))) small = false;
    }
    if (small) converged = true;
    // Take the step, halved until the sum of squares does not rise.
    bool taken = false;
    double scale = 1.0;
    for (int h = 0; h <= kMaxHalvings && !taken; ++h, scale *= 0.5) {
      std::array<double, 3> trial = fit.values;
      for (int u = 0; u < p.n; ++u) trial[u] += scale * step[u];
      const Vec3 k_trial = components(p, trial);
      if (!lengths(metric, obs, k_trial, s_trial)) continue;
      const double ss_trial = sum_of_squares(obs, s_trial);
      if (ss_trial <= fit.ss) {
        fit.values = trial;
        fit.k = k_trial;
        fit.s.swap(s_trial);
        fit.ss = ss_trial;
        taken = true;
      }
    }
    if (!taken) converged = true;  // at the minimum to rounding
  }
  return converged;
}

// The standard uncertainties of k's components at the fit (when there are more observations
// than parameters, else 0): the diagonal of (J^T J)^-1 carried through the basis, scaled by
// sum r^2 / (N_obs - n_params). False when the normal matrix is singular.
bool covariance(const KMetric& metric, const std::vector<KObservation>& obs, const Params& p,
                const Fit& fit, bool has_su, Vec3& su) {
  std::array<double, 9> a{}, inv{};
  std::array<double, 3> b{};
  normal_equations(metric, obs, fit.k, fit.s, p, a, b);
  if (!invert(a, p.n, inv)) return false;
  su = {};
  if (has_su) {
    const double variance = fit.ss / (static_cast<int>(obs.size()) - p.n);
    for (int c = 0; c < 3; ++c) {
      double var = 0;
      for (int u = 0; u < p.n; ++u)
        for (int v = 0; v < p.n; ++v) var += p.basis[u][c] * p.basis[v][c] * inv[3 * u + v];
      su[c] = std::sqrt(std::max(0.0, variance * var));
    }
  }
  return true;
}

}  // namespace

KRefinement refine_k(const KMetric& metric, const std::vector<KObservation>& obs,
                     const std::array<double, 3>& k_start, const std::array<bool, 3>& varied,
                     const KConstraints& ties) {
  return refine_k_in(metric, obs, varied_space(varied, ties, k_start), k_start);
}

KRefinement refine_k_in(const KMetric& metric, const std::vector<KObservation>& obs,
                        const KSpace& space, const std::array<double, 3>& k_start) {
  Params p;
  p.n = std::min(space.dimension(), 3);
  p.origin = space.origin;
  for (int u = 0; u < p.n; ++u) p.basis[u] = space.basis[u];
  KRefinement out;
  out.n_params = p.n;

  Fit fit;
  if (!start(space, p, k_start, fit.values)) return out;
  fit.k = components(p, fit.values);
  out.k = fit.k;
  const bool start_fine = lengths(metric, obs, fit.k, fit.s);
  out.s_cal = fit.s;
  if (!metric.valid || !start_fine || !finite(fit.k)) return out;
  const int n_obs = static_cast<int>(obs.size());
  if (p.n == 0) {
    out.ok = n_obs > 0;
    return out;
  }
  if (n_obs < p.n) return out;

  fit.ss = sum_of_squares(obs, fit.s);
  if (!gauss_newton(metric, obs, p, fit)) return out;
  Vec3 su{};
  const bool has_su = n_obs > p.n;
  if (!covariance(metric, obs, p, fit, has_su, su)) return out;
  for (double v : fit.s) {
    if (!std::isfinite(v)) return out;
  }
  if (!finite(fit.k) || !finite(su)) return out;
  out.ok = true;
  out.k = fit.k;
  out.su = su;
  out.has_su = has_su;
  out.s_cal = fit.s;
  return out;
}

}  // namespace magnolite
