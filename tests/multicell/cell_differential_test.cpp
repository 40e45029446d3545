// The multiple-cell search through the plain loops and through the candidate blocks (one and two
// threads), on generated problems: everything written must be identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "geometry/cell_metrics.h"
#include "geometry/reflections.h"
#include "multicell/multicell_screen.h"
#include "multicell/multicell_search.h"
#include "support/gen.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

using testing::MemoryKit;

struct Written {
  std::string results, transcript;
  bool stopped = false;  // ended by fatal_stop
  std::array<float, 6> last_cell{};
  int nsol = 0;
  std::vector<std::vector<int>> unexplained;  // of each solution
};

Written run_search(const ProblemRecord& pr, bool literal, int threads, int max_unexplained = 0) {
  testing::SearchRun run;
  run.problem = pr;
  run.literal_scan = literal;
  run.threads = threads;
  Written w;
  CellSearchOutcome o;
  try {
    run.problem.max_unexplained = max_unexplained;
    o = superlattice(run.problem, run.context());
    if (o.nsol == 0) stop_without_cell(run.console);
  } catch (const FatalStop&) {
    w.stopped = true;
  }
  w.results = run.out.contents();
  w.transcript = run.kit.transcript();
  w.last_cell = o.searched.cell;
  w.nsol = o.searched.Nsol;
  for (const CellSolution& s : o.solutions) w.unexplained.push_back(s.unexplained);
  return w;
}

using testing::Gen;

// Observations that some multiple of a cell near the basic one indexes, with tolerances from
// tight to loose; several trials of random cells in most problems.
ProblemRecord random_problem(Gen& g, int index) {
  ProblemRecord pr;
  pr.Kvt = 0;
  pr.Idat = 2;
  pr.wavelength = 1.5406f;
  const int system = 2 + index % 7;  // 2..7, and 8 for triclinic
  const float a = g.uniform(3.0f, 7.0f), b = g.uniform(3.0f, 7.0f), c = g.uniform(3.0f, 7.0f);
  const float angle = g.uniform(60.0f, 110.0f);
  switch (system) {
    case 2:
      pr.cell = {a, b, c, 90, g.uniform(95.0f, 115.0f), 90};
      break;
    case 3:
      pr.cell = {a, b, c, 90, 90, 90};
      break;
    case 4:
      pr.cell = {a, a, c, 90, 90, 90};
      break;
    case 5:
      pr.cell = {a, a, a, angle, angle, angle};
      break;
    case 6:
      pr.cell = {a, a, c, 90, 90, 120};
      break;
    case 7:
      pr.cell = {a, a, a, 90, 90, 90};
      break;
    default:
      pr.cell = {
          a, b, c, g.uniform(80.0f, 100.0f), g.uniform(80.0f, 100.0f), g.uniform(80.0f, 100.0f)};
  }
  pr.crystal_system = system;
  pr.Ind = 1 + g.below(4);
  pr.IaMax = 1 + g.below(3);
  pr.IbMax = 1 + g.below(3);
  pr.IcMax = 1 + g.below(3);
  pr.Nsol = g.below(15);
  pr.n_cell_trials = g.chance(0.25) ? 1 : 2 + g.below(60);
  for (int j = 0; j < 6; ++j) {
    const float spread = j < 3 ? 0.02f * pr.cell[j] : (pr.cell[j] == 90.0f ? 0.0f : 1.0f);
    pr.cell_min[j] = pr.cell[j] - spread;
    pr.cell_max[j] = pr.cell[j] + spread;
  }

  // Peaks of a multiple cell: S of random reflections of (ma a, mb b, mc c).
  const int ma = 1 + g.below(pr.IaMax), mb = 1 + g.below(pr.IbMax), mc = 1 + g.below(pr.IcMax);
  const CellMetrics m =
      recip({pr.cell[0] * static_cast<float>(ma), pr.cell[1] * static_cast<float>(mb),
             pr.cell[2] * static_cast<float>(mc), pr.cell[3], pr.cell[4], pr.cell[5]});
  const float kind = static_cast<float>(g.uniform());
  const float tol = kind < 0.2f   ? 1e-5f
                    : kind < 0.6f ? g.uniform(1e-4f, 2e-3f)
                                  : g.uniform(2e-3f, 1.5e-2f);
  std::vector<float> s;
  const int nobs = 1 + g.below(7);
  for (int i = 0; i < nobs; ++i) {
    const int h = g.below(4), k = g.below(7) - 3, l = g.below(7) - 3;
    float v = qval(m, h, k, l);
    if (!(v > 0.01f)) v = 0.05f + static_cast<float>(g.uniform()) * 0.2f;
    s.push_back(v);
  }
  if (!g.chance(0.2)) std::sort(s.begin(), s.end());
  float smax = 0;
  const bool edge = g.chance(0.15);
  for (float v : s) {
    const int i = pr.NOBS++;
    float obs = v, err = tol;
    if (edge) {  // the reflection exactly at the edge of the window
      obs = g.chance(0.5) ? v + tol : v - tol;
      err = std::fabs(v - obs);
    }
    pr.obs_value[i] = pr.sobs[i] = obs;
    pr.sobs_error[i] = err;
    pr.tth_obs[i] =
        2.0f * static_cast<float>(std::asin(std::min(1.0, 0.7703 * static_cast<double>(obs)))) *
        57.29578f;
    smax = std::max(smax, obs + err);
  }
  pr.smax = smax * g.uniform(1.0f, 1.3f);
  pr.tolerance = tol;
  return pr;
}

// Observations on reflections of a multiple (ma, mb, mc) of `cell`, taken from its table up to a
// smax a little above its low-index reflections: exactly on one with tolerance 0, with the
// reflection exactly at an edge of the window, or one float step outside it; smax is sometimes
// moved just below the last one.
void observe_edges(Gen& g, ProblemRecord& pr, const std::array<float, 6>& cell, int ma, int mb,
                   int mc, int nobs) {
  const CellMetrics m = recip({cell[0] * static_cast<float>(ma), cell[1] * static_cast<float>(mb),
                               cell[2] * static_cast<float>(mc), cell[3], cell[4], cell[5]});
  pr.smax = 0;
  for (int h = 0; h <= 2; ++h)
    for (int k = -2; k <= 2; ++k)
      for (int l = 0; l <= 2; ++l) pr.smax = std::max(pr.smax, 1.2f * qval(m, h, k, l));
  ReflectionTable t;
  genh_literal(m, pr.smax, pr.Ind, t);
  for (int i = 0; i < nobs; ++i) {
    const float v = t.NRef > 0 ? t.ref_s[g.below(t.NRef)] : 0.1f;
    const float tol = g.uniform(1e-5f, 2e-3f);
    float obs = v, err = 0.0f;
    switch (g.below(3)) {
      case 0:  // tolerance 0
        break;
      case 1:  // at the edge
        obs = g.chance(0.5) ? v + tol : v - tol;
        err = std::fabs(v - obs);
        break;
      default:  // one step outside
        obs = g.chance(0.5) ? v + tol : v - tol;
        err = std::nextafter(std::fabs(v - obs), 0.0f);
    }
    pr.obs_value[pr.NOBS] = pr.sobs[pr.NOBS] = obs;
    pr.sobs_error[pr.NOBS] = err;
    pr.tth_obs[pr.NOBS] = 2.0f * std::asin(std::min(1.0f, 0.7703f * obs)) * 57.29578f;
    ++pr.NOBS;
    // Sometimes smax just below the last observed reflection: its window reaches beyond smax.
    if (i == nobs - 1 && g.chance(0.3)) pr.smax = std::nextafter(v, 0.0f);
  }
}

// Problems at the edges of the fast path: tolerance 0 and windows ending exactly on a reflection,
// tables near and beyond their capacity of max_ref, nearly flat and flat trial cells, oblique
// cells, every index domain.
ProblemRecord edge_problem(Gen& g, int index) {
  ProblemRecord pr;
  pr.Kvt = 0;
  pr.Idat = 2;
  pr.wavelength = 1.5406f;
  pr.Ind = g.below(5);
  pr.Nsol = 1 + g.below(10);
  pr.IaMax = 1 + g.below(3);
  pr.IbMax = 1 + g.below(3);
  pr.IcMax = 1 + g.below(3);
  pr.n_cell_trials = 1 + g.below(8);
  std::array<float, 6> source{};  // the cell whose reflections are observed
  switch (index % 4) {
    case 0: {  // monoclinic, small spread
      const float a = g.uniform(3.0f, 7.0f), b = g.uniform(3.0f, 7.0f), c = g.uniform(3.0f, 7.0f);
      pr.crystal_system = 2;
      pr.cell = {a, b, c, 90, g.uniform(95.0f, 115.0f), 90};
      pr.cell_min = pr.cell_max = pr.cell;
      pr.cell_min[4] -= 0.5f;
      pr.cell_max[4] += 0.5f;
      source = pr.cell;
      break;
    }
    case 1: {  // large cells: boxes and tables near max_ref, some cut at max_ref
      const float a = g.uniform(8.0f, 12.0f), b = g.uniform(8.0f, 12.0f),
                  c = g.uniform(8.0f, 12.0f);
      pr.crystal_system = 3;
      pr.cell = pr.cell_min = pr.cell_max = {a, b, c, 90, 90, 90};
      pr.IaMax = pr.IbMax = pr.IcMax = 2;
      pr.n_cell_trials = 1;
      source = pr.cell;
      break;
    }
    case 2: {  // rhombohedral near 120 degrees: nearly flat cells, flat ones (no valid metric)
      const float a = g.uniform(3.0f, 6.0f), angle = g.uniform(119.5f, 119.99f);
      pr.crystal_system = 5;
      pr.cell = pr.cell_min = pr.cell_max = {a, a, a, angle, angle, angle};
      source = pr.cell;
      if (g.chance(0.5)) {
        pr.cell_min = {a, a, a, 119.9999f, 119.9999f, 119.9999f};
        pr.cell_max = {a, a, a, 120.0001f, 120.0001f, 120.0001f};
        pr.n_cell_trials = 2 + g.below(30);
      } else {
        pr.n_cell_trials = 1;
      }
      break;
    }
    default: {  // triclinic, far from orthogonal
      const std::array<float, 6> cell{g.uniform(3.0f, 7.0f),    g.uniform(3.0f, 7.0f),
                                      g.uniform(3.0f, 7.0f),    g.uniform(45.0f, 80.0f),
                                      g.uniform(95.0f, 130.0f), g.uniform(60.0f, 120.0f)};
      pr.crystal_system = 1;
      pr.cell = pr.cell_min = pr.cell_max = cell;
      source = cell;
    }
  }
  observe_edges(g, pr, source, 1 + g.below(pr.IaMax), 1 + g.below(pr.IbMax), 1 + g.below(pr.IcMax),
                1 + g.below(6));
  if (index % 4 == 1) pr.smax = std::max(pr.smax, g.uniform(0.9f, 1.6f));
  pr.tolerance = 0.01f;
  return pr;
}

void expect_same_writing(const ProblemRecord& pr, Written& literal, int max_unexplained = 0) {
  literal = run_search(pr, true, 1, max_unexplained);
  for (int threads : {1, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " thread(s)");
    const Written fast = run_search(pr, false, threads, max_unexplained);
    ASSERT_EQ(fast.results, literal.results);
    ASSERT_EQ(fast.transcript, literal.transcript);
    ASSERT_EQ(fast.stopped, literal.stopped);
    ASSERT_EQ(fast.last_cell, literal.last_cell);
    ASSERT_EQ(fast.nsol, literal.nsol);
    ASSERT_EQ(fast.unexplained, literal.unexplained);
  }
}

// Peaks that no multiple can index: S halfway between two reflections of the largest multiple
// cell, with a tolerance far below their spacing. Added to a problem, each is left unexplained by
// every candidate (a smaller multiple has fewer reflections).
void add_stray_peaks(Gen& g, ProblemRecord& pr, int n) {
  const std::array<float, 6>& c = pr.cell;
  const CellMetrics m =
      recip({c[0] * static_cast<float>(pr.IaMax), c[1] * static_cast<float>(pr.IbMax),
             c[2] * static_cast<float>(pr.IcMax), c[3], c[4], c[5]});
  ReflectionTable t;
  genh_literal(m, pr.smax, 1, t);
  std::vector<float> s(t.ref_s.begin(), t.ref_s.begin() + t.NRef);
  std::sort(s.begin(), s.end());
  for (int added = 0; added < n && pr.NOBS < max_obs && s.size() > 2; ++added) {
    const std::size_t j = 1 + static_cast<std::size_t>(g.below(static_cast<int>(s.size()) - 2));
    const int i = pr.NOBS++;
    pr.obs_value[i] = pr.sobs[i] = 0.5f * (s[j] + s[j + 1]);
    pr.sobs_error[i] = g.chance(0.5) ? 0.0f : 1e-7f;
    pr.tth_obs[i] = 2.0f * std::asin(std::min(1.0f, 0.7703f * pr.sobs[i])) * 57.29578f;
  }
}

TEST(CellDifferential, EdgeProblemsWriteTheSameAsThePlainLoops) {
  Gen g(4091u);
  int with_solutions = 0;
  for (int index = 0; index < 80; ++index) {
    const ProblemRecord pr = edge_problem(g, index);
    SCOPED_TRACE("edge problem " + std::to_string(index));
    Written literal;
    expect_same_writing(pr, literal);
    if (HasFatalFailure()) return;
    with_solutions += literal.results.find("SOLUTION No:") != std::string::npos;
  }
  EXPECT_GT(with_solutions, 20);
}

TEST(CellDifferential, GeneratedProblemsWriteTheSameAsThePlainLoops) {
  Gen g(16122026u);
  int with_solutions = 0, with_trials = 0;
  for (int index = 0; index < 250; ++index) {
    const ProblemRecord pr = random_problem(g, index);
    SCOPED_TRACE("problem " + std::to_string(index));
    const Written literal = run_search(pr, true, 1);
    for (int threads : {1, 2}) {
      SCOPED_TRACE(std::to_string(threads) + " thread(s)");
      const Written fast = run_search(pr, false, threads);
      ASSERT_EQ(fast.results, literal.results);
      ASSERT_EQ(fast.transcript, literal.transcript);
      ASSERT_EQ(fast.stopped, literal.stopped);
      ASSERT_EQ(fast.last_cell, literal.last_cell);
      ASSERT_EQ(fast.nsol, literal.nsol);
    }
    with_solutions += !literal.stopped || literal.results.find("SOLUTION No:") != std::string::npos;
    with_trials += pr.n_cell_trials > 1;
  }
  // The generator must keep producing problems that exercise the recording paths.
  EXPECT_GT(with_solutions, 100);
  EXPECT_GT(with_trials, 100);
}

// Generated problems with 1 and 2 observations allowed to meet nothing, some with that many stray
// peaks added: the plain loops and the fast paths accept the same cells and write the same.
TEST(CellDifferential, UnexplainedPeaksWriteTheSameAsThePlainLoops) {
  Gen g(2718u);
  int at_limit = 0, with_solutions = 0;
  for (int index = 0; index < 120; ++index) {
    const int max_unexplained = 1 + index % 2;
    ProblemRecord pr = index % 3 == 0 ? edge_problem(g, index) : random_problem(g, index);
    add_stray_peaks(g, pr, g.below(max_unexplained + 2));
    SCOPED_TRACE("problem " + std::to_string(index) + ", N = " + std::to_string(max_unexplained));
    Written literal;
    expect_same_writing(pr, literal, max_unexplained);
    if (HasFatalFailure()) return;
    with_solutions += !literal.unexplained.empty();
    for (const auto& u : literal.unexplained) {
      ASSERT_LE(static_cast<int>(u.size()), max_unexplained);
      if (static_cast<int>(u.size()) == max_unexplained) {
        ++at_limit;
        break;
      }
    }
  }
  EXPECT_GT(with_solutions, 50);
  EXPECT_GT(at_limit, 25);
}

// A tiny wavelength: S up to 5e5 for a 5 A cell, so every index box is capped at 2^20 a side
// (about 2^62 triples) and the table holds only the first max_ref triples in loop order. The
// screen rejects at once what lies beyond the box, and leaves to the table, after a bounded walk,
// what it cannot decide; the results are those of the plain loops either way.
TEST(CellDifferential, HugeIndexBoxesWriteTheSameAsThePlainLoops) {
  const float wavelength = 1e-6f;
  const auto two_theta = [&](float s) {
    return 2.0f * static_cast<float>(std::asin(0.5 * static_cast<double>(s) * wavelength)) *
           57.29578f;
  };
  const std::array<float, 6> basic{5, 5, 5, 90, 80, 90};
  const CellMetrics basic_m = recip(basic);
  const float smax = 2.0f * std::sin(15.5f * 0.017453292f) / wavelength;
  // Peaks on entries of the basic cell's own table: its first and its last.
  const auto on_table = [&](int ind) {
    ReflectionTable t;
    genh_literal(basic_m, smax, ind, t);
    return std::vector<float>{two_theta(t.ref_s[17]), two_theta(t.ref_s[t.NRef - 1])};
  };
  struct Case {
    const char* name;
    int ind, ia, ib, ic;
    std::vector<float> tth;  // observed 2theta, degrees
  };
  const Case cases[] = {
      {"the fuzz input's peaks", 11, 1, 1, 2, {10.0f, 30.0f, 2.0f, 4.0f}},
      {"a peak reached only near the box's corners", 1, 1, 2, 1, {19.3f}},
      {"the same, k and l >= 0", 3, 2, 1, 1, {2.0f, 19.3f}},
      {"peaks on the table's entries, k and l >= 0", 3, 1, 1, 2, on_table(3)},
      {"peaks on the table's entries", 1, 1, 1, 1, on_table(1)},
  };
  int given_up = 0, with_solutions = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProblemRecord pr;
    pr.Kvt = 0;
    pr.Idat = 1;
    pr.wavelength = wavelength;
    pr.cell = pr.cell_min = pr.cell_max = basic;
    pr.Ind = c.ind;
    pr.IaMax = c.ia;
    pr.IbMax = c.ib;
    pr.IcMax = c.ic;
    pr.Nsol = 5;
    pr.n_cell_trials = 1;
    pr.tolerance = 0.05f;
    for (const float tth : c.tth) {
      const int i = pr.NOBS++;
      const float theta = 0.5f * tth * 0.017453292f;
      pr.obs_value[i] = pr.tth_obs[i] = tth;
      pr.sobs[i] = 2.0f * std::sin(theta) / wavelength;
      pr.sobs_error[i] = 0.017453292f * pr.tolerance * std::cos(theta) / wavelength;
      ASSERT_LE(pr.sobs[i] + pr.sobs_error[i], smax);
    }
    pr.smax = smax;

    const CandidateScreen screen(std::span<const float>(pr.sobs.data(), pr.NOBS),
                                 std::span<const float>(pr.sobs_error.data(), pr.NOBS), pr.smax);
    ScreenOrder order = screen.start_order();
    screen.rejects(basic_m, pr.Ind, order);
    given_up += order.given_up != 0;

    Written literal;
    expect_same_writing(pr, literal);
    if (HasFatalFailure()) return;
    with_solutions += literal.results.find("SOLUTION No:") != std::string::npos;
  }
  EXPECT_GT(given_up, 0);
  EXPECT_GT(with_solutions, 0);
}

}  // namespace
}  // namespace magnolite
