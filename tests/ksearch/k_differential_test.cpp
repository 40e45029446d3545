// The propagation-vector search through the plain loops and through the blocks with the exact
// shortcuts (one and two threads), on generated problems: everything written must be identical.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "geometry/k_metric.h"
#include "ksearch/k_grid_scan.h"
#include "ksearch/k_prune.h"
#include "ksearch/k_scan.h"
#include "ksearch/k_search.h"
#include "report/search_outcome.h"
#include "support/gen.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

using testing::MemoryKit;

// Every accepted point, as the listener hears it.
class Recorder : public KScanListener {
 public:
  std::string log;
  void accepted(std::int64_t ix, std::int64_t iy, std::int64_t iz, float kx, float ky, float kz,
                float r) override {
    log += std::to_string(ix) + " " + std::to_string(iy) + " " + std::to_string(iz) + " " +
           std::to_string(kx) + " " + std::to_string(ky) + " " + std::to_string(kz) + " " +
           std::to_string(r) + "\n";
  }
};

struct Written {
  std::string results, transcript, listened;
  std::int64_t n_visited = 0, n_accepted = 0, n_found = 0;
};

Written run_search(const ProblemRecord& pr, bool literal, int threads) {
  testing::SearchRun run;
  run.problem = pr;
  run.literal_scan = literal;
  run.threads = threads;
  Recorder recorder;
  const KSearchOutcome k = run.k(&recorder);
  return {run.out.contents(), run.kit.transcript(), recorder.log,
          k.n_visited,        k.n_accepted,         k.n_found};
}

using testing::Gen;

std::array<float, 6> random_cell(Gen& g, int system) {
  const float a = g.uniform(3.0f, 9.0f), b = g.uniform(3.0f, 9.0f), c = g.uniform(3.0f, 9.0f);
  switch (system) {
    case 0:  // cubic
      return {a, a, a, 90, 90, 90};
    case 1:  // tetragonal
      return {a, a, c, 90, 90, 90};
    case 2:  // hexagonal
      return {a, a, c, 90, 90, 120};
    case 3:  // rhombohedral
    {
      const float alpha = g.uniform(50.0f, 100.0f);
      return {a, a, a, alpha, alpha, alpha};
    }
    case 4:  // orthorhombic
      return {a, b, c, 90, 90, 90};
    case 5:  // monoclinic
      return {a, b, c, 90, g.uniform(92.0f, 120.0f), 90};
    default:  // triclinic
      return {
          a, b, c, g.uniform(75.0f, 105.0f), g.uniform(75.0f, 105.0f), g.uniform(75.0f, 105.0f)};
  }
}

// A problem whose observations are satellites of a vector k on (or near) the grid, so that some
// points are accepted; tolerances from very tight to loose, with exact boundary cases.
ProblemRecord random_problem(Gen& g, int index) {
  ProblemRecord pr;
  pr.Kvt = 1;
  pr.Idat = 2;
  pr.wavelength = 1.5f;
  pr.cell = random_cell(g, index % 7);
  const KMetric m = k_metric(pr.cell);
  pr.lattice = 1 + g.below(6);  // 6: no centring condition
  pr.harmonic_index = g.chance(0.3) ? (g.chance(0.5) ? 2 : (g.chance(0.5) ? 1 : -1)) : 0;
  pr.Nsol = 1 + g.below(12);
  pr.r_max = g.chance(0.2) ? 30.0f : g.uniform(0.5f, 60.0f);

  // Grid: given ranges (small divisions) or automatic (a tolerance that keeps it small).
  const bool given = g.chance(0.6);
  const int nd = 2 + g.below(12);
  const float tol_kind = static_cast<float>(g.uniform());
  float tol = tol_kind < 0.2f    ? 1e-5f
              : tol_kind < 0.45f ? g.uniform(1e-4f, 2e-3f)
              : tol_kind < 0.85f ? g.uniform(2e-3f, 2e-2f)
                                 : g.uniform(0.04f, 0.1f);  // more than 24 matches per peak
  if (given) {
    pr.k_ranges_given = 1;
    const float x0 = g.chance(0.3) ? g.uniform(-0.5f, 0.5f) : 0.0f;
    const float y0 = g.chance(0.3) ? g.uniform(-0.5f, 0.5f) : 0.0f;
    const float z0 = g.chance(0.3) ? g.uniform(-0.5f, 0.5f) : 0.0f;
    pr.Kxmin = x0, pr.Kxmax = g.chance(0.1) ? x0 : x0 + g.uniform(0.3f, 1.0f);
    pr.Kymin = y0, pr.Kymax = y0 + g.uniform(0.3f, 1.0f);
    pr.Kzmin = z0, pr.Kzmax = z0 + g.uniform(0.3f, 1.0f);
    pr.ndiv_x = nd, pr.ndiv_y = g.chance(0.3) ? nd : 2 + g.below(12), pr.ndiv_z = 2 + g.below(16);
  } else {
    // Divisions a*/tol + 1 of at most about 16 per axis.
    const float rmax = std::max({m.rec_len[0], m.rec_len[1], m.rec_len[2]});
    tol = std::max(tol, rmax / static_cast<float>(6 + g.below(10)));
    if (g.chance(0.25)) pr.k_axis = 1 + g.below(3);
  }
  // Constraints, now and then.
  if (g.chance(0.15)) pr.kx_eq_ky = 1;
  if (g.chance(0.1)) pr.ky_eq_kz = 1;
  if (g.chance(0.1)) pr.kx_eq_kz = 1;
  if (g.chance(0.1)) pr.kx_zero = 1;
  if (g.chance(0.1)) pr.kz_zero = 1;

  // The vector behind the peaks: a grid point of x and y, and z on or off the grid.
  const auto on_grid = [&](float kmin, float kmax, int ndiv) {
    const float width = given ? kmax - kmin : 1.0f;
    const int i = g.below(ndiv + 1);
    return width * static_cast<float>(i) / static_cast<float>(ndiv) + (given ? kmin : 0.0f);
  };
  const int ndx = given ? pr.ndiv_x : 8, ndy = given ? pr.ndiv_y : 8, ndz = given ? pr.ndiv_z : 8;
  const float kx = on_grid(pr.Kxmin, pr.Kxmax, ndx), ky = on_grid(pr.Kymin, pr.Kymax, ndy);
  const float kz = g.chance(0.7) ? on_grid(pr.Kzmin, pr.Kzmax, ndz) : g.uniform(0.0f, 1.0f);

  const int nobs = 1 + g.below(6);
  const float boundary_kind = static_cast<float>(g.uniform());
  std::vector<float> s;
  for (int i = 0; i < nobs; ++i) {
    const int h = g.below(5) - 2, k = g.below(5) - 2, l = g.below(5) - 2;
    const double n = pr.harmonic_index != 0 && g.chance(0.3) ? pr.harmonic_index : 1;
    s.push_back(k_length(m, h - n * kx, k - n * ky, l - n * kz));
  }
  if (!g.chance(0.15)) std::sort(s.begin(), s.end());  // now and then not ascending
  for (float v : s) {
    if (!(v > 0.02f)) v = 0.02f + static_cast<float>(g.uniform()) * 0.1f;
    const int i = pr.NOBS++;
    float obs = v, err = tol;
    if (boundary_kind < 0.15f) {
      // The satellite exactly at the edge of the window: a deviation equal to the tolerance.
      obs = g.chance(0.5) ? v + tol : v - tol;
      err = std::fabs(v - obs);
    } else if (boundary_kind < 0.25f && given) {
      err = 0.0f;  // only an exactly equal length matches
    }
    pr.obs_value[i] = pr.sobs[i] = obs;
    pr.sobs_error[i] = err;
    pr.tth_obs[i] = 2.0f *
                    static_cast<float>(std::asin(std::min(1.0, 0.75 * static_cast<double>(obs)))) *
                    57.29578f;
  }
  pr.tolerance = tol;
  return pr;
}

TEST(KDifferential, GeneratedProblemsWriteTheSameAsThePlainLoops) {
  Gen g(20261216u);
  int with_solutions = 0, with_accepted = 0, automatic = 0, harmonic = 0, constrained = 0;
  for (int index = 0; index < 300; ++index) {
    const ProblemRecord pr = random_problem(g, index);
    SCOPED_TRACE("problem " + std::to_string(index));
    const Written literal = run_search(pr, true, 1);
    for (int threads : {1, 2}) {
      SCOPED_TRACE(std::to_string(threads) + " thread(s)");
      const Written fast = run_search(pr, false, threads);
      ASSERT_EQ(fast.results, literal.results);
      ASSERT_EQ(fast.transcript, literal.transcript);
      ASSERT_EQ(fast.listened, literal.listened);
      ASSERT_EQ(fast.n_visited, literal.n_visited);
      ASSERT_EQ(fast.n_accepted, literal.n_accepted);
      ASSERT_EQ(fast.n_found, literal.n_found);
    }
    with_accepted += literal.n_accepted > 0;
    with_solutions += literal.n_found > 0;
    automatic += pr.k_ranges_given == 0;
    harmonic += pr.harmonic_index != 0;
    constrained += pr.kx_eq_ky + pr.ky_eq_kz + pr.kx_eq_kz > 0;
  }
  // The generator must keep producing problems that exercise the accepting paths.
  EXPECT_GT(with_accepted, 100);
  EXPECT_GT(with_solutions, 60);
  EXPECT_GT(automatic, 60);
  EXPECT_GT(harmonic, 40);
  EXPECT_GT(constrained, 30);
}

// One long axis: thousands of parents along h for a few grid points per line, and four peaks of
// the point (0.25, 0, 1 / ndiv_z), the first with a wide window. The line filter then stops within
// the work of testing the line's points: before any observation, or after some of them, or when
// one finds too many ranges; the points it keeps are tested exactly.
ProblemRecord long_axis_problem(float a, int ndiv_z, int harmonic, float first_error) {
  ProblemRecord pr;
  pr.Kvt = 1;
  pr.Idat = 2;
  pr.wavelength = 2.41f;
  pr.cell = {a, 3.4226f, 5.1288f, 90.0f, 99.54f, 90.0f};
  pr.lattice = 1;
  pr.harmonic_index = harmonic;
  pr.Nsol = 5;
  pr.r_max = 50.0f;
  pr.k_ranges_given = 1;
  pr.Kxmin = 0, pr.Kxmax = 0.5f, pr.Kymin = 0, pr.Kymax = 0.5f, pr.Kzmin = 0, pr.Kzmax = 1;
  pr.ndiv_x = 2, pr.ndiv_y = 2, pr.ndiv_z = ndiv_z;
  const KMetric m = k_metric(pr.cell);
  const float kz = 1.0f / static_cast<float>(ndiv_z);
  const int far = static_cast<int>(a / 6);
  const int hkl[][3] = {{0, 1, 0}, {3, 0, 1}, {-far / 4, 1, 1}, {far, -1, 2}};
  for (const auto& t : hkl) {
    const int i = pr.NOBS++;
    const float v = k_length(m, t[0] - 0.25, t[1], t[2] - kz);
    pr.obs_value[i] = pr.sobs[i] = v;
    pr.sobs_error[i] = (i == 0 ? first_error : 1e-6f) * v;
    pr.tth_obs[i] = 2.0f * std::asin(std::min(1.0f, 0.5f * 2.41f * v)) * 57.29578f;
  }
  pr.tolerance = 1e-6f;
  return pr;
}

// Divisions of the z axis and the relative width of the first peak's window, from lines left
// whole to lines cut by every observation.
struct LongAxisCase {
  int ndiv_z;
  float first_error;
};
constexpr LongAxisCase kLongAxisCases[] = {{1, 1e-6f}, {3, 1e-6f}, {4, 1e-2f},  {8, 1e-2f},
                                           {8, 3e-2f}, {12, 0.1f}, {40, 1e-6f}, {200, 1e-6f}};

TEST(KDifferential, LongAxisFewPointsPerLineWritesTheSameAsThePlainLoops) {
  int with_solutions = 0;
  for (const LongAxisCase& c : kLongAxisCases) {
    for (const auto& [a, harmonic] : {std::pair{600.0f, 0}, std::pair{400.0f, 2}}) {
      const ProblemRecord pr = long_axis_problem(a, c.ndiv_z, harmonic, c.first_error);
      SCOPED_TRACE("a " + std::to_string(a) + ", " + std::to_string(c.ndiv_z) +
                   " divisions, first window " + std::to_string(c.first_error));
      const Written literal = run_search(pr, true, 1);
      for (int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " thread(s)");
        const Written fast = run_search(pr, false, threads);
        ASSERT_EQ(fast.results, literal.results);
        ASSERT_EQ(fast.transcript, literal.transcript);
        ASSERT_EQ(fast.listened, literal.listened);
        ASSERT_EQ(fast.n_accepted, literal.n_accepted);
      }
      with_solutions += literal.n_found > 0;
    }
  }
  EXPECT_GT(with_solutions, 10);
}

// The filter of one line directly: a point it drops is one the exact test rejects; a line of a
// few points among thousands of satellites is left whole (filtering would cost more than testing
// its points), while a long line is cut to a few points.
TEST(KLineFilter, BoundedByTheWorkOfTheLinesPoints) {
  for (const LongAxisCase& c : kLongAxisCases) {
    SCOPED_TRACE(std::to_string(c.ndiv_z) + " divisions, first window " +
                 std::to_string(c.first_error));
    const ProblemRecord pr = long_axis_problem(600.0f, c.ndiv_z, 0, c.first_error);
    const KMetric m = k_metric(pr.cell);
    const ParentTable parents = build_parent_table(pr.lattice, k_parent_limits(pr));
    ASSERT_GT(parents.n_parent, 5000);
    const KAxis z{c.ndiv_z, pr.Kzmax - pr.Kzmin, c.ndiv_z, pr.Kzmin};
    const KLineFilter filter(m, parents, 0, pr.NOBS, pr.sobs, pr.sobs_error, z, 0.5f, 0.5f);
    ASSERT_TRUE(filter.usable());
    KLineFilter::Scratch scratch;
    KWindowScan exact(m, parents, 0, pr.NOBS, pr.sobs, pr.sobs_error);
    ASSERT_TRUE(exact.usable());
    std::int64_t kept_points = 0;
    int accepted = 0;
    for (const float kx : {0.0f, 0.25f, 0.5f}) {
      for (const float ky : {0.0f, 0.25f, 0.5f}) {
        filter.line(kx, ky, 0, c.ndiv_z, scratch);
        std::vector<bool> kept(static_cast<std::size_t>(c.ndiv_z) + 1, false);
        std::int64_t previous_last = -2;
        for (const IzRange& r : scratch.kept) {
          ASSERT_GT(r.first, previous_last + 1);  // ascending, disjoint, not adjacent
          ASSERT_LE(r.first, r.last);
          for (std::int64_t iz = r.first; iz <= r.last; ++iz) kept[iz] = true;
          previous_last = r.last;
        }
        for (std::int64_t iz = 0; iz <= c.ndiv_z; ++iz) {
          const bool passes = exact.evaluate(kx, ky, grid_component(z.width, iz, c.ndiv_z, z.kmin));
          accepted += passes;
          kept_points += kept[iz];
          if (!kept[iz]) {
            ASSERT_FALSE(passes) << kx << " " << ky << " " << iz;
          }
        }
      }
    }
    EXPECT_GT(accepted, 0);
    if (c.ndiv_z <= 3) {
      EXPECT_EQ(kept_points, 9 * (c.ndiv_z + 1));
    }
    if (c.ndiv_z >= 200) {
      EXPECT_LT(kept_points, 9 * (c.ndiv_z + 1) / 10);
    }
  }
}

}  // namespace
}  // namespace magnolite
