// The pieces of the box search: the bounds of a satellite's q over a box of vectors, and the
// observations whose windows a range of q meets.
#include "ksearch/scan/box_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "ksearch/scan/line_filter.h"

namespace magnolite {
namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

double form(const Mat& g, const Vec& v) {
  double q = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q += g[i][j] * v[i] * v[j];
  return q;
}

// Solves a x = b for n = 1, 2 or 3 by Cramer's rule.
template <int N>
std::array<double, N> solve(const std::array<std::array<double, N>, N>& a,
                            const std::array<double, N>& b) {
  const auto det = [](const std::array<std::array<double, N>, N>& m) {
    if constexpr (N == 1) {
      return m[0][0];
    } else if constexpr (N == 2) {
      return m[0][0] * m[1][1] - m[0][1] * m[1][0];
    } else {
      return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
  };
  const double d = det(a);
  std::array<double, N> x{};
  for (int c = 0; c < N; ++c) {
    auto ac = a;
    for (int r = 0; r < N; ++r) ac[r][c] = b[r];
    x[c] = det(ac) / d;
  }
  return x;
}

// The exact minimum of q over the box |v - c| <= r, from the optimality conditions of a convex
// function on a box: the minimiser is the stationary point of q on one of the 27 faces (each
// coordinate at its lower end, its upper end, or free) that lies in the box.
double exact_min(const Mat& g, const Vec& c, const Vec& r) {
  double best = std::numeric_limits<double>::infinity();
  for (int pattern = 0; pattern < 27; ++pattern) {
    Vec v{};
    int free_axes[3], n_free = 0;
    for (int i = 0, p = pattern; i < 3; ++i, p /= 3) {
      if (p % 3 == 0) {
        free_axes[n_free++] = i;
      } else {
        v[i] = p % 3 == 1 ? c[i] - r[i] : c[i] + r[i];
      }
    }
    // Zero gradient along the free axes: sum_j g_ij v_j = 0 for free i.
    const auto rhs = [&](int i) {
      double s = 0;
      for (int j = 0; j < 3; ++j) {
        if (std::find(free_axes, free_axes + n_free, j) == free_axes + n_free) s -= g[i][j] * v[j];
      }
      return s;
    };
    if (n_free == 1) {
      const int a = free_axes[0];
      v[a] = solve<1>({{{g[a][a]}}}, {rhs(a)})[0];
    } else if (n_free == 2) {
      const int a = free_axes[0], b = free_axes[1];
      const auto x = solve<2>({{{g[a][a], g[a][b]}, {g[b][a], g[b][b]}}}, {rhs(a), rhs(b)});
      v[a] = x[0];
      v[b] = x[1];
    } else if (n_free == 3) {
      v = {0, 0, 0};  // the form is positive definite
    }
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
      const double slack = 1e-12 * (std::fabs(c[i]) + r[i] + 1);
      inside = inside && v[i] >= c[i] - r[i] - slack && v[i] <= c[i] + r[i] + slack;
    }
    if (inside) best = std::min(best, form(g, v));
  }
  return best;
}

double exact_max(const Mat& g, const Vec& c, const Vec& r) {
  double best = -std::numeric_limits<double>::infinity();
  for (int corner = 0; corner < 8; ++corner) {
    const Vec v{c[0] + (corner & 1 ? r[0] : -r[0]), c[1] + (corner & 2 ? r[1] : -r[1]),
                c[2] + (corner & 4 ? r[2] : -r[2])};
    best = std::max(best, form(g, v));
  }
  return best;
}

TEST(KBox, QBoundsHoldTheExtremesOverTheBoxAndAreTightWithinTheCrossTerms) {
  struct Cell {
    const char* name;
    std::array<float, 6> cell;
  };
  const Cell cells[] = {
      {"cubic", {5.66f, 5.66f, 5.66f, 90, 90, 90}},
      {"orthorhombic", {3.1f, 7.9f, 5.2f, 90, 90, 90}},
      {"hexagonal", {4.0f, 4.0f, 9.0f, 90, 90, 120}},
      {"rhombohedral", {5.0f, 5.0f, 5.0f, 55, 55, 55}},
      {"monoclinic", {4.68f, 3.42f, 5.13f, 90, 99.54f, 90}},
      {"triclinic", {5.1f, 6.3f, 7.2f, 78, 95, 107}},
      {"flat triclinic", {3.0f, 8.0f, 4.0f, 62, 118, 70}},
  };
  std::mt19937 rng(7);
  const auto uniform = [&rng](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0);
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE(cell.name);
    const KMetric m = k_metric(cell.cell);
    ASSERT_TRUE(m.valid);
    const Mat g = metric_matrix(m);
    const QBoxForm f(m);
    const bool orthogonal = m.g12 == 0 && m.g13 == 0 && m.g23 == 0;
    int around_origin = 0, with_flat_axis = 0;
    for (int t = 0; t < 3000; ++t) {
      Vec c{}, r{};
      for (int i = 0; i < 3; ++i) {
        c[i] = t % 5 == 0 ? uniform(-0.3, 0.3) : uniform(-4, 4);
        const double kind = uniform(0, 1);
        r[i] = kind < 0.15 ? 0.0 : kind < 0.6 ? uniform(0, 0.05) : uniform(0, 1.5);
      }
      const QBoxForm::Radius rad = f.radius(r[0], r[1], r[2]);
      const QRange q = f.range(c[0], c[1], c[2], rad);
      const double lo = exact_min(g, c, r), hi = exact_max(g, c, r);
      const double scale = (std::fabs(m.g11) + std::fabs(m.g22) + std::fabs(m.g33) +
                            2 * std::fabs(m.g12) + 2 * std::fabs(m.g13) + 2 * std::fabs(m.g23)) *
                           std::pow(std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])}) +
                                        std::max({r[0], r[1], r[2]}),
                                    2);
      const double rounding = 1e-13 * scale;
      // Sound: the range holds every value over the box.
      ASSERT_LE(q.lo, lo + rounding) << t;
      ASSERT_GE(q.hi, hi - rounding) << t;
      // Tight: off by no more than twice the cross-term allowance, exact when there is none.
      const double slack = orthogonal ? 0.0 : 2 * rad.cross;
      ASSERT_GE(q.lo, lo - slack - rounding) << t;
      ASSERT_LE(q.hi, hi + slack + rounding) << t;
      around_origin += lo < rounding;
      with_flat_axis += r[0] == 0 || r[1] == 0 || r[2] == 0;
    }
    EXPECT_GT(around_origin, 20);  // boxes whose minimum lies inside, at the origin
    EXPECT_GT(with_flat_axis, 300);
  }
}

// A box search over one grid point per satellite, to reach windows_meeting through the public
// constructor: the observations' windows are those of q_window.
TEST(KBox, WindowsMetAreThoseWithinTheMarginOfTheRange) {
  std::mt19937 rng(11);
  const auto uniform = [&rng](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0);
  };
  const KMetric m = k_metric({5.0f, 6.0f, 7.0f, 90, 90, 90});
  ParentTable parents;
  parents.h = {1};
  parents.k = {0};
  parents.l = {0};
  parents.n_parent = 1;
  KGrid axes;  // one grid point
  for (int nobs : {1, 2, 4, 5, 9, 40}) {
    SCOPED_TRACE(std::to_string(nobs) + " observations");
    std::array<float, max_obs> sobs{}, err{};
    std::array<QWindow, max_obs> w{};
    for (int i = 0; i < nobs; ++i) {
      sobs[i] = static_cast<float>(uniform(0.1, 1.0));
      err[i] = static_cast<float>(uniform(1e-5, 3e-2));
      bool ok = false;
      w[i] = q_window(sobs[i], err[i], ok);
      ASSERT_TRUE(ok);
    }
    const KBoxSearch box(m, parents, 0, nobs, sobs, err, axes);
    ASSERT_TRUE(box.usable());
    const std::uint64_t all = box.all_windows();
    ASSERT_EQ(all, (std::uint64_t{1} << nobs) - 1);
    int met_some = 0, met_none = 0;
    for (int t = 0; t < 4000; ++t) {
      // Ranges from points to wide spans; now and then an end exactly at a window's end.
      double lo = uniform(0.0, 1.1), hi = lo + (t % 3 == 0 ? 0.0 : uniform(0, 0.05));
      const int j = static_cast<int>(rng() % static_cast<unsigned>(nobs));
      if (t % 7 == 1) lo = hi = w[j].hi;
      if (t % 7 == 2) {
        hi = w[j].lo;
        lo = std::min(lo, hi);
      }
      if (t % 7 == 3) lo = std::min(w[j].hi, hi);
      const std::uint64_t among =
          t % 4 == 0 ? all : static_cast<std::uint64_t>(rng()) * 0x9E3779B97F4A7C15ull & all;
      const std::uint64_t met = box.windows_meeting(lo, hi, among);
      EXPECT_EQ(met & ~among, 0u);
      for (int i = 0; i < nobs; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (!(among & bit)) continue;
        // Met when the range meets the exact window; not met when it misses it by far more
        // than the margin (about 1e-9 of the terms of the form, here below 1e-6).
        if (lo <= w[i].hi && hi >= w[i].lo) {
          EXPECT_TRUE(met & bit) << t << " " << i;
        }
        if (lo > w[i].hi + 1e-6 || hi < w[i].lo - 1e-6) {
          EXPECT_FALSE(met & bit) << t << " " << i;
        }
      }
      met_some += met != 0;
      met_none += met == 0;
    }
    EXPECT_GT(met_some, 200);
    EXPECT_GT(met_none, 200);
    // A range that is not a pair of ordered numbers meets whatever is asked about.
    EXPECT_EQ(box.windows_meeting(std::nan(""), 0.5, all), all);
    EXPECT_EQ(box.windows_meeting(0.6, 0.5, all), all);
  }
}

}  // namespace
}  // namespace magnolite
