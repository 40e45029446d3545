// The propagation-vector search through the plain loops and through the blocks with the exact
// shortcuts (one and two threads), on generated problems: everything written must be identical.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "ksearch/scan/grid_scan.h"
#include "ksearch/scan/line_filter.h"
#include "ksearch/scan/satellites.h"
#include "ksearch/search.h"
#include "report/report_files.h"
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

enum class Scan { plain, lines, boxes };

Written run_search(const ProblemRecord& pr, Scan scan, int threads) {
  testing::SearchRun run;
  run.problem = pr;
  run.literal_scan = scan == Scan::plain;
  run.k_line_scan = scan == Scan::lines;
  run.threads = threads;
  Recorder recorder;
  const KSearchOutcome k = run.k(&recorder);
  return {run.out.contents(), run.kit.transcript(), recorder.log,
          k.n_visited,        k.n_accepted,         k.n_found};
}

// With the candidate list: the results file (its --fom section), the console, and the page and the
// JSON document rendered from the outcome.
struct WrittenWithCandidates {
  std::string results, transcript, json, html;
  std::int64_t n_accepted = 0;
  std::size_t n_candidates = 0;
  bool truncated = false;
  std::size_t n_hints = 0;
};

WrittenWithCandidates run_with_candidates(const ProblemRecord& pr, Scan scan, int threads,
                                          bool hints = false) {
  testing::SearchRun run;
  run.problem = pr;
  run.literal_scan = scan == Scan::plain;
  run.k_line_scan = scan == Scan::lines;
  run.threads = threads;
  run.fom_section = true;
  run.report_parts = true;
  run.unexplained_hints = hints;
  ReportFiles files(true, true);
  files.begin(pr);
  const KSearchOutcome k = run.k();
  files.set_outcome(k);
  ReportTexts texts = files.render("problem.sat", "problem.sup");
  return {run.out.contents(),     run.kit.transcript(),    std::move(texts.json),
          std::move(texts.html),  k.candidates.n_accepted, k.candidates.candidates.size(),
          k.candidates.truncated, k.hints.size()};
}

void expect_same_candidates(const WrittenWithCandidates& fast,
                            const WrittenWithCandidates& literal) {
  // Compared whole: a printed difference of these long texts would take very long.
  EXPECT_TRUE(fast.results == literal.results);
  EXPECT_TRUE(fast.transcript == literal.transcript);
  EXPECT_TRUE(fast.json == literal.json);
  EXPECT_TRUE(fast.html == literal.html);
  EXPECT_EQ(fast.n_accepted, literal.n_accepted);
  EXPECT_EQ(fast.n_candidates, literal.n_candidates);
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
  if (g.chance(0.1)) pr.ky_zero = 1;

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
  int on_axis = 0, zero = 0;
  for (int index = 0; index < 300; ++index) {
    const ProblemRecord pr = random_problem(g, index);
    SCOPED_TRACE("problem " + std::to_string(index));
    const Written literal = run_search(pr, Scan::plain, 1);
    for (const auto& [scan, threads] :
         {std::pair{Scan::lines, 1}, std::pair{Scan::boxes, 1}, std::pair{Scan::boxes, 2}}) {
      SCOPED_TRACE((scan == Scan::lines ? "lines, " : "boxes, ") + std::to_string(threads) +
                   " thread(s)");
      const Written fast = run_search(pr, scan, threads);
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
    on_axis += pr.k_ranges_given == 0 && pr.k_axis != 0;
    zero += pr.kx_zero + pr.ky_zero + pr.kz_zero > 0;
  }
  // The generator must keep producing problems that exercise the accepting paths.
  EXPECT_GT(with_accepted, 100);
  EXPECT_GT(with_solutions, 60);
  EXPECT_GT(automatic, 60);
  EXPECT_GT(harmonic, 40);
  EXPECT_GT(constrained, 30);
  EXPECT_GT(on_axis, 15);
  EXPECT_GT(zero, 50);
}

// Peaks that may stay unexplained, through the whole search: a stray peak or two added to the
// generated problems, and as many allowed to stay unexplained. Fewer problems than above: the
// allowance makes the fast paths prune less.
TEST(KDifferential, GeneratedProblemsLeavingOutPeaksWriteTheSameAsThePlainLoops) {
  Gen g(20261217u);
  int with_solutions = 0, leaving_out = 0;
  for (int index = 0; index < 100; ++index) {
    ProblemRecord pr = random_problem(g, index);
    const int n = 1 + index % 2;
    for (int j = 0; j < n; ++j) {
      const int i = pr.NOBS++;
      pr.obs_value[i] = pr.sobs[i] = g.uniform(0.05f, 1.2f);
      pr.sobs_error[i] = pr.sobs_error[0];
      pr.tth_obs[i] =
          2.0f *
          static_cast<float>(std::asin(std::min(1.0, 0.75 * static_cast<double>(pr.sobs[i])))) *
          57.29578f;
    }
    pr.max_unexplained = n;
    SCOPED_TRACE("problem " + std::to_string(index) + ", N = " + std::to_string(n));
    const Written literal = run_search(pr, Scan::plain, 1);
    for (const auto& [scan, threads] : {std::pair{Scan::lines, 1}, std::pair{Scan::boxes, 2}}) {
      const Written fast = run_search(pr, scan, threads);
      ASSERT_EQ(fast.results, literal.results);
      ASSERT_EQ(fast.transcript, literal.transcript);
      ASSERT_EQ(fast.listened, literal.listened);
      ASSERT_EQ(fast.n_accepted, literal.n_accepted);
    }
    // The candidate list, scored by the workers, is the plain loops' too (a third of them).
    if (index % 3 == 0) {
      expect_same_candidates(run_with_candidates(pr, Scan::boxes, 2),
                             run_with_candidates(pr, Scan::plain, 1));
      if (::testing::Test::HasFailure()) return;
    }
    with_solutions += literal.n_found > 0;
    // Without the allowance fewer points pass: the allowance was used.
    ProblemRecord strict = pr;
    strict.max_unexplained = 0;
    leaving_out += run_search(strict, Scan::plain, 1).n_accepted < literal.n_accepted;
  }
  EXPECT_GT(with_solutions, 40);
  EXPECT_GT(leaving_out, 45);
}

// The candidate list from points scored by the workers is the one of the plain loops, which
// score on the consuming thread: the first half of the same generated problems (the candidate
// stage makes each run dearer; the ThreadSanitizer build must stay within the test's time), with
// --fom, page and JSON.
TEST(KDifferential, GeneratedProblemsListTheSameCandidatesAsThePlainLoops) {
  Gen g(20261216u);
  int with_candidates = 0, with_several = 0;
  for (int index = 0; index < 150; ++index) {
    const ProblemRecord pr = random_problem(g, index);
    SCOPED_TRACE("problem " + std::to_string(index));
    const WrittenWithCandidates literal = run_with_candidates(pr, Scan::plain, 1);
    for (int threads : {1, 2}) {
      SCOPED_TRACE(std::to_string(threads) + " thread(s)");
      expect_same_candidates(run_with_candidates(pr, Scan::boxes, threads), literal);
      if (::testing::Test::HasFailure()) return;
    }
    with_candidates += literal.n_candidates > 0;
    with_several += literal.n_accepted > 20;
  }
  EXPECT_GT(with_candidates, 50);
  EXPECT_GT(with_several, 25);
}

// Every point of a long line accepted: a block holds more points than fit in its list, and the
// consumer scans the rest itself, still in scan order.
TEST(KDifferential, DenseLineKeepsScanOrderPastTheBlockList) {
  ProblemRecord pr;
  pr.Kvt = 1;
  pr.Idat = 2;
  pr.wavelength = 1.5f;
  pr.cell = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
  pr.lattice = 1;
  pr.Nsol = 3;
  pr.r_max = -1.0f;  // no solution lines: the console still shows every accepted point
  pr.k_ranges_given = 1;
  pr.Kxmin = pr.Kxmax = 0.1f;  // one line along z
  pr.Kymin = pr.Kymax = 0.2f;
  pr.ndiv_z = 300000;
  pr.NOBS = 1;
  pr.obs_value[0] = pr.sobs[0] = 0.3f;
  pr.sobs_error[0] = 0.3f;  // every point of the line has a satellite within it
  pr.tth_obs[0] = 25.9f;
  const Written literal = run_search(pr, Scan::plain, 1);
  ASSERT_EQ(literal.n_accepted, 300001);
  for (const auto& [scan, threads] : {std::pair{Scan::lines, 2}, std::pair{Scan::boxes, 2}}) {
    const Written fast = run_search(pr, scan, threads);
    // Compared whole (a printed difference of these long texts would take very long).
    EXPECT_TRUE(fast.transcript == literal.transcript);
    EXPECT_TRUE(fast.listened == literal.listened);
    EXPECT_EQ(fast.n_accepted, literal.n_accepted);
  }
  // The candidates of far more points than the list keeps, scored partly by the workers and partly
  // (the rest of a block) on the consuming thread.
  const WrittenWithCandidates plain = run_with_candidates(pr, Scan::plain, 1);
  ASSERT_TRUE(plain.truncated);
  ASSERT_GT(plain.n_candidates, 0u);
  expect_same_candidates(run_with_candidates(pr, Scan::boxes, 2), plain);
}

// The blocks are taken by whichever thread is free and finish in any order; what is written never
// depends on it. Each generated problem at 1 thread against 2, 3 and 8 (more threads than blocks
// on the small grids, a ring of results that wraps many times on the others), by lines and by
// boxes, with the candidate list, the page, the JSON document and the pass that names the peaks
// stopping every vector.
TEST(KDifferential, AnyNumberOfThreadsWritesWhatOneThreadWrites) {
  Gen g(20270105u);
  int with_accepted = 0, hinted = 0;
  for (int index = 0; index < 60; ++index) {
    const ProblemRecord pr = random_problem(g, index);
    const Scan scan = index % 2 == 0 ? Scan::boxes : Scan::lines;
    SCOPED_TRACE("problem " + std::to_string(index) + (scan == Scan::lines ? ", lines" : ""));
    const Written one = run_search(pr, scan, 1);
    const WrittenWithCandidates one_listed = run_with_candidates(pr, scan, 1, true);
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const Written many = run_search(pr, scan, threads);
      ASSERT_EQ(many.results, one.results);
      ASSERT_EQ(many.transcript, one.transcript);
      ASSERT_EQ(many.listened, one.listened);
      ASSERT_EQ(many.n_visited, one.n_visited);
      expect_same_candidates(run_with_candidates(pr, scan, threads, true), one_listed);
      if (::testing::Test::HasFailure()) return;
    }
    with_accepted += one.n_accepted > 0;
    hinted += one_listed.n_hints > 0;
  }
  EXPECT_GT(with_accepted, 20);
  EXPECT_GT(hinted, 1);
}

// A dense line past the block lists, on more threads than blocks are kept in the ring at once.
TEST(KDifferential, DenseLinesWriteTheSameOnManyThreads) {
  ProblemRecord pr;
  pr.Kvt = 1;
  pr.Idat = 2;
  pr.wavelength = 1.5f;
  pr.cell = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
  pr.lattice = 1;
  pr.Nsol = 3;
  pr.r_max = 2.0f;
  pr.k_ranges_given = 1;
  pr.Kxmin = 0.1f;  // two lines along z, each denser than a block's list
  pr.Kxmax = 0.12f;
  pr.ndiv_x = 1;
  pr.Kymin = pr.Kymax = 0.2f;
  pr.ndiv_z = 140000;
  pr.NOBS = 1;
  pr.obs_value[0] = pr.sobs[0] = 0.3f;
  pr.sobs_error[0] = 0.3f;
  pr.tth_obs[0] = 25.9f;
  const Written one = run_search(pr, Scan::boxes, 1);
  ASSERT_EQ(one.n_accepted, 2 * 140001);
  for (int threads : {3, 7}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Written many = run_search(pr, threads == 3 ? Scan::boxes : Scan::lines, threads);
    EXPECT_TRUE(many.results == one.results);
    EXPECT_TRUE(many.transcript == one.transcript);
    EXPECT_TRUE(many.listened == one.listened);
  }
}

// One grid and its observations, for the grid scan alone.
struct GridProblem {
  KMetric metric;
  ParentTable parents;
  int harmonic = 0, nobs = 0;
  std::array<float, max_obs> sobs{}, err{};
  KGrid axes;
  bool edges = false;  // observations exactly at the edge of a grid point's satellites
  int max_unexplained = 0;
  KScanInput input() const { return {metric, parents, harmonic, nobs, sobs, err, max_unexplained}; }
};

// Random axes (at times a single value, at times equal indices required), a random cell and
// centring, and observations that a chosen grid point meets exactly at the edge of their
// tolerance (or within it), so that the bounds of the boxes around that point fall on the edges
// of the windows.
GridProblem random_grid_problem(Gen& g, int index) {
  GridProblem p;
  p.metric = k_metric(random_cell(g, index % 7));
  const int lattice = 1 + g.below(6);
  p.parents = build_parent_table(lattice, {1 + g.below(2), 1 + g.below(2), 1 + g.below(2)});
  p.harmonic = g.chance(0.3) ? (g.chance(0.5) ? 2 : (g.chance(0.5) ? -1 : 3)) : 0;
  // Now and then k along one axis only (the other two held at a single value, as the direction
  // and zero flags hold them), else single axes at random.
  const int along = g.chance(0.15) ? g.below(3) : -1;
  for (int a = 0; a < 3; ++a) {
    const bool single = along >= 0 ? a != along : g.chance(0.1);
    p.axes.nstep[a] = single ? 0 : 1 + g.below(16);
    p.axes.ndiv[a] = single && g.chance(0.5) ? 0 : static_cast<int>(p.axes.nstep[a]) + g.below(6);
    if (p.axes.ndiv[a] == 0 && !single) p.axes.ndiv[a] = 1;
    p.axes.width[a] = g.chance(0.5) ? 1.0f : g.uniform(0.05f, 1.5f);
    p.axes.kmin[a] = g.chance(0.5) ? 0.0f : g.uniform(-1.0f, 1.0f);
  }
  p.axes.constraints.eq_xy = g.chance(0.12);
  p.axes.constraints.eq_yz = g.chance(0.1);
  p.axes.constraints.eq_xz = g.chance(0.1);
  // The grid point behind the observations (equal indices where required).
  std::array<std::int64_t, 3> at{};
  for (int a = 0; a < 3; ++a) at[a] = g.below(static_cast<int>(p.axes.nstep[a]) + 1);
  if (p.axes.constraints.eq_xy) at[1] = std::min(at[0], p.axes.nstep[1]);
  if (p.axes.constraints.eq_yz) at[2] = std::min(at[1], p.axes.nstep[2]);
  if (p.axes.constraints.eq_xz) at[2] = std::min(at[0], p.axes.nstep[2]);
  std::array<float, 3> k{};
  for (int a = 0; a < 3; ++a) {
    k[a] = grid_component(p.axes.width[a], at[a], p.axes.ndiv[a], p.axes.kmin[a]);
  }
  p.edges = g.chance(0.7);
  const float tol = g.chance(0.3) ? g.uniform(1e-6f, 1e-4f) : g.uniform(1e-4f, 3e-2f);
  p.nobs = 1 + g.below(8);
  for (int i = 0; i < p.nobs; ++i) {
    // A satellite of the point: the q of the scan, its length as the scan takes it.
    const int parent = g.below(p.parents.n_parent);
    const double n = p.harmonic != 0 && g.chance(0.4) ? p.harmonic : 1;
    const double q = k_q(p.metric, p.parents.h[parent] - n * k[0], p.parents.k[parent] - n * k[1],
                         p.parents.l[parent] - n * k[2]);
    const float s = static_cast<float>(std::sqrt(q));
    float obs = s + g.uniform(-0.5f, 0.5f) * tol, e = tol;
    if (p.edges) {
      obs = g.chance(0.5) ? s + tol : s - tol;
      e = std::fabs(s - obs);  // |s - obs| <= e holds with equality
    }
    if (!(obs > 0.0f)) obs = s, e = tol;
    p.sobs[i] = obs;
    p.err[i] = e;
  }
  return p;
}

std::string describe(const AcceptedK& a) {
  return std::to_string(a.ix) + " " + std::to_string(a.iy) + " " + std::to_string(a.iz) + " " +
         std::to_string(std::bit_cast<std::uint32_t>(a.kx)) + " " +
         std::to_string(std::bit_cast<std::uint32_t>(a.ky)) + " " +
         std::to_string(std::bit_cast<std::uint32_t>(a.kz)) + " " +
         std::to_string(std::bit_cast<std::uint32_t>(a.r_factor)) + "\n";
}

// Every grid point through SatelliteScan::evaluate, in scan order.
std::string plain_points(const GridProblem& p) {
  SatelliteScan scan(p.input());
  const KGrid& a = p.axes;
  std::string log;
  for (std::int64_t ix = 0; ix <= a.nstep[0]; ++ix) {
    for (std::int64_t iy = 0; iy <= a.nstep[1]; ++iy) {
      for (std::int64_t iz = 0; iz <= a.nstep[2]; ++iz) {
        if ((a.constraints.eq_xy && ix != iy) || (a.constraints.eq_yz && iy != iz) ||
            (a.constraints.eq_xz && ix != iz))
          continue;
        const float kx = grid_component(a.width[0], ix, a.ndiv[0], a.kmin[0]);
        const float ky = grid_component(a.width[1], iy, a.ndiv[1], a.kmin[1]);
        const float kz = grid_component(a.width[2], iz, a.ndiv[2], a.kmin[2]);
        if (scan.evaluate(kx, ky, kz)) log += describe({ix, iy, iz, kx, ky, kz, scan.r_factor});
      }
    }
  }
  return log;
}

struct PathCounts {
  int blocks = 0, by_boxes = 0, by_lines = 0, with_rest = 0;
};

// The blocks in order, with the rest of each taken as the consumer takes it.
std::string grid_scan_points(const GridProblem& p, KScanMethod method, const KBoxTuning& tuning,
                             PathCounts& counts) {
  const KGridScan grid(p.input(), p.axes, method, tuning);
  KGridScan::Scratch producer(grid), consumer(grid);
  KGridScan::Block block;
  std::vector<AcceptedK> piece;
  std::string log;
  for (std::int64_t b = 0; b < grid.n_blocks(); ++b) {
    grid.run_block(b, producer, block);
    ++counts.blocks;
    counts.by_boxes += !block.by_lines;
    counts.by_lines += block.by_lines;
    counts.with_rest += block.rest;
    for (const AcceptedK& a : block.points) log += describe(a);
    while (grid.next_piece(b, block, consumer, piece)) {
      for (const AcceptedK& a : piece) log += describe(a);
    }
  }
  return log;
}

TEST(KDifferential, GridScanPathsFindThePointsOfThePlainLoops) {
  struct Path {
    const char* name;
    KScanMethod method;
    KBoxTuning tuning;
  };
  // The box search left to finish every block, cut in every way, and as the search runs it.
  KBoxTuning whole;
  whole.work_per_line = 1e300;
  KBoxTuning blocks_of_lines = whole, chunks = whole, point_leaves = whole, big_leaves = whole;
  blocks_of_lines.block_points = 40;  // blocks of lines within a plane
  chunks.blocks = 2000;
  chunks.block_points = 1;  // chunks of lines
  point_leaves.leaf_points = 1;
  big_leaves.leaf_points = 64;
  KBoxTuning give_up, small_lists;
  give_up.work_per_line = 0;
  small_lists.block_accepted = 2;
  const Path paths[] = {
      {"lines", KScanMethod::lines, {}},
      {"boxes", KScanMethod::boxes, whole},
      {"boxes in blocks of lines", KScanMethod::boxes, blocks_of_lines},
      {"boxes in chunks of lines", KScanMethod::boxes, chunks},
      {"boxes down to points", KScanMethod::boxes, point_leaves},
      {"boxes with big leaves", KScanMethod::boxes, big_leaves},
      {"boxes given up", KScanMethod::boxes, give_up},
      {"boxes with small lists", KScanMethod::boxes, small_lists},
      {"as the search runs", KScanMethod::boxes, {}},
  };
  PathCounts counts[std::size(paths)];
  Gen g(424242u);
  int accepting = 0, edge_accepting = 0, constrained = 0, harmonic = 0, flat = 0, line = 0;
  for (int index = 0; index < 300; ++index) {
    const GridProblem p = random_grid_problem(g, index);
    SCOPED_TRACE("problem " + std::to_string(index));
    const std::string plain = plain_points(p);
    for (std::size_t t = 0; t < std::size(paths); ++t) {
      SCOPED_TRACE(paths[t].name);
      ASSERT_EQ(grid_scan_points(p, paths[t].method, paths[t].tuning, counts[t]), plain);
    }
    accepting += !plain.empty();
    edge_accepting += p.edges && !plain.empty();
    constrained += p.axes.constraints.eq_xy || p.axes.constraints.eq_yz || p.axes.constraints.eq_xz;
    harmonic += p.harmonic != 0;
    const int singles = (p.axes.nstep[0] == 0) + (p.axes.nstep[1] == 0) + (p.axes.nstep[2] == 0);
    flat += singles == 1;
    line += singles == 2;
  }
  EXPECT_GT(accepting, 250);
  EXPECT_GT(flat, 40);
  EXPECT_GT(line, 30);
  EXPECT_GT(edge_accepting, 150);
  EXPECT_GT(constrained, 60);
  EXPECT_GT(harmonic, 60);
  // Every path was taken: blocks that the boxes finish, cut three ways; blocks given to the
  // lines; blocks whose points did not all fit.
  EXPECT_EQ(counts[0].by_boxes, 0);
  EXPECT_EQ(counts[1].by_boxes, counts[1].blocks);
  EXPECT_EQ(counts[2].by_boxes, counts[2].blocks);
  EXPECT_EQ(counts[3].by_boxes, counts[3].blocks);
  EXPECT_GT(counts[2].blocks, 5 * counts[1].blocks);
  EXPECT_GT(counts[3].blocks, 5 * counts[2].blocks);
  EXPECT_EQ(counts[6].by_lines, counts[6].blocks);
  EXPECT_GT(counts[7].with_rest, 100);
}

// A generated grid problem with `n` more observations that its chosen point does not explain (a
// length far from every satellite of that point), and n peaks allowed to stay unexplained: at
// that point exactly n observations meet no window.
GridProblem with_stray_peaks(GridProblem p, Gen& g, int n) {
  p.max_unexplained = n;
  for (int j = 0; j < n && p.nobs < max_obs; ++j) {
    const int i = p.nobs++;
    p.sobs[i] = g.uniform(0.05f, 1.5f);
    p.err[i] = p.err[0];
  }
  return p;
}

// Peaks that may stay unexplained: the line filter counts the observations whose ranges hold a
// point and the box search those whose windows a box may meet; both keep exactly the points of
// the plain loops.
TEST(KDifferential, GridScanPathsLeaveOutPeaksAsThePlainLoops) {
  KBoxTuning whole;
  whole.work_per_line = 1e300;
  KBoxTuning point_leaves = whole, chunks = whole;
  point_leaves.leaf_points = 1;
  chunks.blocks = 2000;
  chunks.block_points = 1;
  const std::pair<const char*, std::pair<KScanMethod, KBoxTuning>> paths[] = {
      {"lines", {KScanMethod::lines, {}}},
      {"boxes", {KScanMethod::boxes, whole}},
      {"boxes down to points", {KScanMethod::boxes, point_leaves}},
      {"boxes in chunks of lines", {KScanMethod::boxes, chunks}},
      {"as the search runs", {KScanMethod::boxes, {}}},
  };
  Gen g(515151u);
  for (int n : {1, 2}) {
    int accepting = 0, leaving_out = 0;
    for (int index = 0; index < 120; ++index) {
      const GridProblem p = with_stray_peaks(random_grid_problem(g, index), g, n);
      SCOPED_TRACE("N = " + std::to_string(n) + ", problem " + std::to_string(index));
      const std::string plain = plain_points(p);
      PathCounts counts;
      for (const auto& [name, path] : paths) {
        SCOPED_TRACE(name);
        ASSERT_EQ(grid_scan_points(p, path.first, path.second, counts), plain);
      }
      accepting += !plain.empty();
      // The same grid without the allowance accepts less: the allowance was used.
      GridProblem strict = p;
      strict.max_unexplained = 0;
      leaving_out += plain_points(strict) != plain;
    }
    EXPECT_GT(accepting, 90);
    EXPECT_GT(leaving_out, 80);
  }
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
      const Written literal = run_search(pr, Scan::plain, 1);
      for (const Scan scan : {Scan::lines, Scan::boxes}) {
        for (int threads : {1, 2}) {
          SCOPED_TRACE(std::to_string(threads) + " thread(s)");
          const Written fast = run_search(pr, scan, threads);
          ASSERT_EQ(fast.results, literal.results);
          ASSERT_EQ(fast.transcript, literal.transcript);
          ASSERT_EQ(fast.listened, literal.listened);
          ASSERT_EQ(fast.n_accepted, literal.n_accepted);
        }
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
    const KGrid z = given_k_grid(pr);  // only its z axis is the filter's
    ASSERT_EQ(z.nstep[2], c.ndiv_z);
    const KScanInput input = scan_input_of(pr, m, parents);
    const KLineFilter filter(input, z, 0.5f, 0.5f);
    ASSERT_TRUE(filter.usable());
    KLineFilter::Scratch scratch;
    KWindowScan exact(input);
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
          const bool passes = exact.evaluate(kx, ky, z.component(2, iz));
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
