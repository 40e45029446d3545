// The multiple-cell search through the plain loops and through the candidate blocks (one and two
// threads), on generated problems: everything written must be identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/run.h"
#include "geometry/cell_metrics.h"
#include "search/superlattice.h"
#include "support/memory_kit.h"

namespace magnolite {
namespace {

using testing::MemoryKit;

// Checks two paths of superlattice() against each other on generated problems. Gen supplies
// repeatable random numbers, random_problem() turns them into a ProblemRecord, and run_search()
// runs one search and gathers its output and final state in a Written. The test takes the literal
// scan as the reference and compares the other path with it, field by field. One Gen serves all
// problems in turn, so an added, removed or reordered draw changes every problem after it.
struct Written {
  std::string results, transcript;
  bool stopped = false;  // ended by fatal_stop
  std::array<float, 6> last_cell{};
  int nsol = 0;
};

// The record is copied into a fresh Run, so a search that changes its cell or Nsol cannot affect
// the next search on the same problem.
Written run_search(const ProblemRecord& pr, bool literal, int threads) {
  MemoryKit kit;
  Console console(kit, true);
  TextOut out;
  Run run;
  run.problem_record = pr;
  run.files.unit_out = &out;
  run.options.literal_scan = literal;
  run.options.threads = threads;
  Written w;
  try {
    superlattice(run, console);
  } catch (const FatalStop&) {
    // A fatal stop is a valid outcome here. Catching it keeps the text written so far, so stopped
    // runs are compared as well.
    w.stopped = true;
  }
  w.results = out.contents();
  w.transcript = kit.transcript();
  w.last_cell = run.problem_record.cell;
  w.nsol = run.problem_record.Nsol;
  return w;
}

class Gen {
 public:
  explicit Gen(std::uint32_t seed) : rng_(seed) {}
  // Dividing a 32-bit draw by 2^32 gives a value in [0, 1), so below(n) yields 0 to n - 1.
  double uniform() { return static_cast<double>(rng_()) / 4294967296.0; }
  // Narrowing to float can round a draw just under 1 up to 1, so hi itself is a possible result.
  float uniform(float lo, float hi) { return lo + static_cast<float>(uniform()) * (hi - lo); }
  int below(int n) { return static_cast<int>(uniform() * n); }
  bool chance(double p) { return uniform() < p; }

 private:
  std::mt19937 rng_;
};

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
    // Lengths vary by 2% either way, so 5 gives 4.9 to 5.1. Angles of exactly 90 stay fixed and
    // others vary by one degree, including the 120 of system 6.
    const float spread = j < 3 ? 0.02f * pr.cell[j] : (pr.cell[j] == 90.0f ? 0.0f : 1.0f);
    pr.cell_min[j] = pr.cell[j] - spread;
    pr.cell_max[j] = pr.cell[j] + spread;
  }

  // Peaks of a multiple cell: S of random reflections of (ma a, mb b, mc c).
  const int ma = 1 + g.below(pr.IaMax), mb = 1 + g.below(pr.IbMax), mc = 1 + g.below(pr.IcMax);
  // The multipliers were drawn within IaMax, IbMax and IcMax, so the cell that generates the peaks
  // lies inside the range given to the search.
  const CellMetrics m =
      recip({pr.cell[0] * static_cast<float>(ma), pr.cell[1] * static_cast<float>(mb),
             pr.cell[2] * static_cast<float>(mc), pr.cell[3], pr.cell[4], pr.cell[5]});
  const float kind = static_cast<float>(g.uniform());
  // About a fifth of the problems get the very tight tolerance, and the other two ranges get about
  // two fifths each.
  const float tol = kind < 0.2f   ? 1e-5f
                    : kind < 0.6f ? g.uniform(1e-4f, 2e-3f)
                                  : g.uniform(2e-3f, 1.5e-2f);
  std::vector<float> s;
  const int nobs = 1 + g.below(7);
  for (int i = 0; i < nobs; ++i) {
    const int h = g.below(4), k = g.below(7) - 3, l = g.below(7) - 3;
    float v = qval(m, h, k, l);
    // Reflection 0 0 0 has no usable S, so small values are replaced by one from 0.05 to 0.25. The
    // negated comparison would catch NaN too.
    if (!(v > 0.01f)) v = 0.05f + static_cast<float>(g.uniform()) * 0.2f;
    s.push_back(v);
  }
  // About one problem in five keeps its peaks in the order drawn, so unsorted input is covered.
  if (!g.chance(0.2)) std::sort(s.begin(), s.end());
  float smax = 0;
  const bool edge = g.chance(0.15);
  for (float v : s) {
    const int i = pr.NOBS++;
    float obs = v, err = tol;
    if (edge) {  // the reflection exactly at the edge of the window
      obs = g.chance(0.5) ? v + tol : v - tol;
      // The error is recomputed from the rounded obs, since v + tol - v need not equal tol in
      // float. This puts the reflection exactly on the limit, where < and <= differ.
      err = std::fabs(v - obs);
    }
    pr.obs_value[i] = pr.sobs[i] = obs;
    pr.sobs_error[i] = err;
    // Bragg's law with 0.7703 as half the wavelength: S = 0.2 gives about 17.72 degrees. The cap
    // at 1 keeps asin from returning NaN for a large S.
    pr.tth_obs[i] =
        2.0f * static_cast<float>(std::asin(std::min(1.0, 0.7703 * static_cast<double>(obs)))) *
        57.29578f;
    smax = std::max(smax, obs + err);
  }
  // The factor is at least 1, so the limit does not fall below the upper edge of the highest peak
  // window.
  pr.smax = smax * g.uniform(1.0f, 1.3f);
  pr.tolerance = tol;
  return pr;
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
    // A stopped run still counts if it had listed a solution before stopping.
    with_solutions += !literal.stopped || literal.results.find("SOLUTION No:") != std::string::npos;
    with_trials += pr.n_cell_trials > 1;
  }
  // The generator must keep producing problems that exercise the recording paths.
  EXPECT_GT(with_solutions, 100);
  EXPECT_GT(with_trials, 100);
}

}  // namespace
}  // namespace magnolite
