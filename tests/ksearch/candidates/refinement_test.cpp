// Least-squares refinement of k on satellites computed from known vectors.
#include "ksearch/candidates/refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/k_metric.h"

namespace magnolite {
namespace {

using Vec = std::array<double, 3>;

// A cell is a, b, c and then alpha, beta, gamma in degrees. With beta = 104.5 the a* and c* axes
// are not perpendicular, so kx and kz are coupled and (1,0,1) and (-1,0,1) have different lengths.
constexpr std::array<float, 6> kMonoclinic{5.1f, 6.3f, 7.7f, 90, 104.5f, 90};
constexpr std::array<float, 6> kOrthorhombic{5.1f, 6.3f, 7.7f, 90, 90, 90};

double s_of(const KMetric& m, const std::array<int, 3>& hkl, int n, const Vec& k) {
  // k_q gives a squared length, hence the root. Parent (0,0,1) with n = 1 and k = (0,0,1/6) gives
  // the length of (0,0,5/6).
  return std::sqrt(k_q(m, hkl[0] - n * k[0], hkl[1] - n * k[1], hkl[2] - n * k[2]));
}

// Observations at the satellites of k_true, each shifted by noise[i % size].
std::vector<KObservation> observe(const KMetric& m, const std::vector<std::array<int, 3>>& hkls,
                                  const std::vector<int>& orders, const Vec& k_true,
                                  const std::vector<double>& noise) {
  std::vector<KObservation> obs;
  for (std::size_t i = 0; i < hkls.size(); ++i) {
    KObservation o;
    o.hkl = hkls[i];
    // Orders repeat along the parents: {1, 1, 2} gives order 2 to indices 2, 5, 8 and 11. The list
    // must not be empty, unlike noise, because its size is the divisor.
    o.order = orders[i % orders.size()];
    o.s_obs = s_of(m, o.hkl, o.order, k_true) + (noise.empty() ? 0.0 : noise[i % noise.size()]);
    obs.push_back(o);
  }
  return obs;
}

// Standard uncertainties from a central-difference Jacobian; groups lists the components of each
// parameter.
std::vector<double> numeric_su(const KMetric& m, const std::vector<KObservation>& obs, const Vec& k,
                               const std::vector<std::vector<int>>& groups) {
  const int np = static_cast<int>(groups.size());
  const int n = static_cast<int>(obs.size());
  std::vector<std::vector<double>> jac(n, std::vector<double>(np));
  // A central difference has an error of order h squared, but a much smaller step would lose
  // digits to cancellation between the two lengths.
  const double h = 1e-6;
  for (int p = 0; p < np; ++p) {
    Vec up = k, down = k;
    // The components of one group move together, so the column of a tied pair {0, 1} is dS/dkx +
    // dS/dky.
    for (int c : groups[p]) {
      up[c] += h;
      down[c] -= h;
    }
    for (int i = 0; i < n; ++i) {
      jac[i][p] =
          (s_of(m, obs[i].hkl, obs[i].order, up) - s_of(m, obs[i].hkl, obs[i].order, down)) /
          (2 * h);
    }
  }
  // Collects J^T J, with the sum of squared residuals beside it in ss. The fixed size limits
  // groups to three.
  double a[3][3] = {};
  double ss = 0;
  for (int i = 0; i < n; ++i) {
    const double r = obs[i].s_obs - s_of(m, obs[i].hkl, obs[i].order, k);
    ss += r * r;
    for (int p = 0; p < np; ++p) {
      for (int q = 0; q < np; ++q) a[p][q] += jac[i][p] * jac[i][q];
    }
  }
  // Diagonal of the inverse by cofactors (np <= 3, unused rows left as identity).
  for (int p = np; p < 3; ++p) a[p][p] = 1;
  // The identity padding keeps this 3x3 formula valid for fewer parameters: with np = 1 the
  // determinant is a[0][0], and inv below becomes 1 / a[0][0].
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  std::vector<double> su(np);
  for (int p = 0; p < np; ++p) {
    // The two other indices in cyclic order, for example u = 2 and v = 0 for p = 1. Cofactors on
    // the diagonal carry a plus sign, so none is applied.
    const int u = (p + 1) % 3, v = (p + 2) % 3;
    const double inv = (a[u][u] * a[v][v] - a[u][v] * a[v][u]) / det;
    // The residual variance has n - np degrees of freedom, 12 - 3 = 9 for all parents and three
    // free components. Callers must pass more observations than groups.
    su[p] = std::sqrt(ss / (n - np) * inv);
  }
  return su;
}

// J^T r from central differences, scaled by the largest |S_obs|: zero at a least-squares minimum.
double gradient_norm(const KMetric& m, const std::vector<KObservation>& obs, const Vec& k,
                     const std::vector<std::vector<int>>& groups) {
  double worst = 0;
  // One gradient component per parameter, of which the largest magnitude is returned. For a tied
  // pair only the sum of the two slopes has to vanish, not each slope by itself.
  for (const auto& g : groups) {
    Vec up = k, down = k;
    for (int c : g) {
      up[c] += 1e-6;
      down[c] -= 1e-6;
    }
    double grad = 0;
    for (const auto& o : obs) {
      const double d = (s_of(m, o.hkl, o.order, up) - s_of(m, o.hkl, o.order, down)) / 2e-6;
      grad += d * (o.s_obs - s_of(m, o.hkl, o.order, k));
    }
    worst = std::max(worst, std::fabs(grad));
  }
  return worst;
}

const std::vector<std::array<int, 3>> kParents = {
    {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {-1, 0, 1},
    {0, 1, 1}, {1, 1, 1}, {0, 0, 2}, {2, 0, 0}, {0, 2, 1}, {-1, 1, 2},
};
// Fixed values keep the test repeatable. There are seven for twelve parents, so index 7 starts
// again at the first value.
const std::vector<double> kNoise = {2e-5, -1.5e-5, 1e-5, -2e-5, 0.5e-5, -0.5e-5, 1.5e-5};

TEST(RefineK, FromAGridPointBackToTheTrueVector) {
  const KMetric m = k_metric(kMonoclinic);
  const Vec k_true{0, 0, 1.0 / 6.0};
  // Every component starts off its true value, kx and ky by 0.0027 and kz by about 0.00027, so all
  // three have to move.
  const Vec start{0.0027, 0.0027, 0.1664};
  const std::vector<std::vector<int>> groups = {{0}, {1}, {2}};

  // Exact satellites: back to k itself.
  const auto exact = observe(m, kParents, {1}, k_true, {});
  const KRefinement e = refine_k(m, exact, start, {true, true, true}, KConstraints{});
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.n_params, 3);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(e.k[c], k_true[c], 1e-10);

  // Noisy satellites: within a few su of k, su as a numerical Jacobian gives, and at a minimum.
  const auto noisy = observe(m, kParents, {1}, k_true, kNoise);
  const KRefinement r = refine_k(m, noisy, start, {true, true, true}, KConstraints{});
  ASSERT_TRUE(r.ok);
  ASSERT_TRUE(r.has_su);
  // Evaluated at the refined vector, not at k_true, because the residuals that set the variance
  // are those left after the fit.
  const auto su = numeric_su(m, noisy, r.k, groups);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_GT(r.su[c], 0);
    EXPECT_LT(r.su[c], 1e-3);
    EXPECT_LE(std::fabs(r.k[c] - k_true[c]), 3 * r.su[c]);
    EXPECT_NEAR(r.su[c], su[c], 1e-4 * su[c]);
  }
  EXPECT_LT(gradient_norm(m, noisy, r.k, groups), 1e-12);
  // The sizes must agree before the loop indexes s_cal by observation.
  ASSERT_EQ(r.s_cal.size(), noisy.size());
  for (std::size_t i = 0; i < noisy.size(); ++i) {
    EXPECT_NEAR(r.s_cal[i], s_of(m, noisy[i].hkl, noisy[i].order, r.k), 1e-14);
  }
}

TEST(RefineK, TiedComponentsAndHarmonics) {
  const KMetric m = k_metric(kMonoclinic);
  const Vec k_true{0.13, 0.13, 0.21};
  KConstraints ties;
  ties.eq_xy = true;
  // Every third observation is the second-order satellite.
  const auto noisy = observe(m, kParents, {1, 1, 2}, k_true, kNoise);
  // The start breaks the tie on purpose (0.12 against 0.14), and all three flags are free. The
  // constraint alone has to bring the count down to two parameters.
  const KRefinement r = refine_k(m, noisy, {0.12, 0.14, 0.2}, {true, true, true}, ties);
  ASSERT_TRUE(r.ok);
  ASSERT_TRUE(r.has_su);
  EXPECT_EQ(r.n_params, 2);
  // Exact equality, since tied components must be the same number and not merely close.
  EXPECT_EQ(r.k[0], r.k[1]);
  EXPECT_EQ(r.su[0], r.su[1]);
  const std::vector<std::vector<int>> groups = {{0, 1}, {2}};
  const auto su = numeric_su(m, noisy, r.k, groups);
  EXPECT_NEAR(r.su[0], su[0], 1e-4 * su[0]);
  // numeric_su returns one value per group, so su[1] belongs to group {2}, which is kz, while r.su
  // is indexed by component.
  EXPECT_NEAR(r.su[2], su[1], 1e-4 * su[1]);
  EXPECT_LT(gradient_norm(m, noisy, r.k, groups), 1e-12);
  EXPECT_LE(std::fabs(r.k[0] - k_true[0]), 3 * r.su[0]);
  EXPECT_LE(std::fabs(r.k[2] - k_true[2]), 3 * r.su[2]);

  const auto exact = observe(m, kParents, {1, 1, 2}, k_true, {});
  const KRefinement e = refine_k(m, exact, {0.12, 0.14, 0.2}, {true, true, true}, ties);
  ASSERT_TRUE(e.ok);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(e.k[c], k_true[c], 1e-10);
}

TEST(RefineK, FixedComponentsStayAndHaveNoUncertainty) {
  const KMetric m = k_metric(kMonoclinic);
  const Vec k_true{0, 0, 1.0 / 6.0};
  const auto noisy = observe(m, kParents, {1}, k_true, kNoise);
  // kx and ky are held at their true value 0, so kz alone can still reach 1/6 within its
  // uncertainty.
  const KRefinement r = refine_k(m, noisy, {0, 0, 0.1664}, {false, false, true}, KConstraints{});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.n_params, 1);
  EXPECT_EQ(r.k[0], 0);
  EXPECT_EQ(r.k[1], 0);
  EXPECT_EQ(r.su[0], 0);
  EXPECT_EQ(r.su[1], 0);
  const auto su = numeric_su(m, noisy, r.k, {{2}});
  EXPECT_NEAR(r.su[2], su[0], 1e-4 * su[0]);
  EXPECT_LE(std::fabs(r.k[2] - k_true[2]), 3 * r.su[2]);

  // Nothing varies: k and its satellites as given.
  const KRefinement f = refine_k(m, noisy, {0, 0, 0.1664}, {false, false, false}, KConstraints{});
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.n_params, 0);
  EXPECT_FALSE(f.has_su);
  EXPECT_EQ(f.k, (Vec{0, 0, 0.1664}));
  // Index 2 of kParents is (0,0,1). The calculated positions must be filled from the given k even
  // when nothing is refined.
  EXPECT_NEAR(f.s_cal[2], s_of(m, {0, 0, 1}, 1, {0, 0, 0.1664}), 1e-15);
}

TEST(RefineK, AsManyObservationsAsParametersGiveNoUncertainty) {
  const KMetric m = k_metric(kMonoclinic);
  const Vec k_true{0.1, 0.2, 0.3};
  const auto obs = observe(m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1}, k_true, {});
  // Each length puts k on a sphere around its parent, and three such spheres generally meet at two
  // points, mirrored in the plane of the parents. The start has to lie near the wanted one. With n
  // - np = 0 no variance can be estimated, yet k itself is determined.
  const KRefinement r = refine_k(m, obs, {0.11, 0.19, 0.31}, {true, true, true}, KConstraints{});
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.has_su);
  EXPECT_EQ(r.su, (Vec{0, 0, 0}));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(r.k[c], k_true[c], 1e-10);
}

TEST(RefineK, FailsCleanly) {
  const KMetric mono = k_metric(kMonoclinic);
  const KMetric ortho = k_metric(kOrthorhombic);
  struct Case {
    const char* name;
    KMetric m;
    std::vector<KObservation> obs;
    Vec start;
  };
  // On orthogonal axes with ky = kz = 0, S does not change to first order in ky or kz. Two
  // Jacobian columns vanish and the normal matrix is singular.
  const std::vector<std::array<int, 3>> along_a = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {-1, 0, 0}};
  // The S = 0 cases start exactly on a parent: (1,0,0) - 1 * (1,0,0) and (1,0,0) - 2 * (0.5,0,0)
  // are both zero, where the length has no derivative.
  const Case cases[] = {
      {"parents along a* only: ky, kz undetermined",
       ortho,
       observe(ortho, along_a, {1}, {0.1, 0, 0}, kNoise),
       {0.1, 0, 0}},
      {"fewer observations than parameters",
       mono,
       observe(mono, {{1, 0, 0}, {0, 1, 0}}, {1}, {0.1, 0.2, 0.3}, {}),
       {0.1, 0.2, 0.3}},
      {"satellite at S = 0",
       mono,
       observe(mono, kParents, {1}, {0.1, 0.2, 0.3}, kNoise),
       {1, 0, 0}},
      {"second-order satellite at S = 0",
       mono,
       observe(mono, kParents, {2}, {0.1, 0.2, 0.3}, kNoise),
       {0.5, 0, 0}},
      {"invalid metric",
       KMetric{},
       observe(mono, kParents, {1}, {0.1, 0.2, 0.3}, {}),
       {0.1, 0.2, 0.3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KRefinement r = refine_k(c.m, c.obs, c.start, {true, true, true}, KConstraints{});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.has_su);
    // A failed refinement hands back the start unchanged, compared exactly, with zero
    // uncertainties.
    EXPECT_EQ(r.k, c.start);
    EXPECT_EQ(r.su, (Vec{0, 0, 0}));
  }
}

}  // namespace
}  // namespace magnolite
