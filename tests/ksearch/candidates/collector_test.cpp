// Distinct k candidates ranked by figure of merit, on problems built from known vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/lattice.h"
#include "problem/units.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

// Observations at the satellites (h, k, l) - k of the given parents, in 2theta (Idat 1).
void observe_satellites(ProblemRecord& pr, const std::vector<std::array<int, 3>>& parents,
                        const std::array<double, 3>& k, float tol_deg) {
  const KMetric m = k_metric(pr.cell);
  pr.Idat = 1;
  pr.tolerance = tol_deg;
  pr.NOBS = static_cast<int>(parents.size());
  for (int i = 0; i < pr.NOBS; ++i) {
    const auto& h = parents[static_cast<std::size_t>(i)];
    const float s = k_length(m, h[0] - k[0], h[1] - k[1], h[2] - k[2]);
    const float tth = two_theta_of_s(pr.wavelength, s);
    pr.obs_value[i] = pr.tth_obs[i] = tth;
    pr.sobs[i] = s_of_two_theta(pr.wavelength, tth);
    pr.sobs_error[i] = s_tolerance_of_two_theta(pr.wavelength, tth, tol_deg);
  }
}

ProblemRecord k_problem(const std::array<float, 6>& cell, int lattice) {
  ProblemRecord pr;
  pr.Kvt = 1;
  pr.cell = cell;
  pr.wavelength = 2.41f;
  pr.lattice = lattice;
  pr.Nsol = 5;
  pr.r_max = 5.0f;
  return pr;
}

bool equivalent(const ProblemRecord& pr, const std::array<double, 3>& a,
                const std::array<double, 3>& b, double tol) {
  return Lattice(pr.cell, pr.lattice).equivalent(a, b, tol);
}

std::array<double, 3> shown_k(const KCandidate& c) { return c.k_refined ? *c.k_refined : c.k; }

// Holmium, four peaks of k = (0, 0, 1/6): R prefers a general vector beside the axis; F ranks the
// refined (0, 0, 1/6) first, named by the line it lies on.
TEST(KCandidates, FigureOfMeritRanksTheTrueVectorWhereRPrefersAGeneralOne) {
  testing::SearchRun run;
  run.problem = k_problem({3.578f, 3.578f, 5.618f, 90, 90, 120}, 1);
  const std::array<double, 3> truth = {0, 0, 1.0 / 6};
  observe_satellites(run.problem, {{0, 0, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}}, truth, 0.05f);
  run.candidates = true;
  const KSearchOutcome k = run.k();
  ASSERT_GT(k.n_found, 0);
  const std::array<double, 3> first_by_r = {k.top_k[0][0], k.top_k[0][1], k.top_k[0][2]};
  EXPECT_FALSE(equivalent(run.problem, first_by_r, truth, 1e-3)) << "R alone got it right";
  ASSERT_FALSE(k.candidates.candidates.empty());
  const KCandidate& first = k.candidates.candidates[0];
  ASSERT_TRUE(first.refined());
  ASSERT_TRUE(first.k_su.has_value());
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(shown_k(first)[i], truth[i], std::max(3 * (*first.k_su)[i], 1e-4)) << i;
  }
  EXPECT_EQ(first.label_ascii, "DT");
  EXPECT_EQ(first.label_unicode, "Δ");
  EXPECT_GT(first.fit.F, 0);
  EXPECT_EQ(first.rank, 1);
}

// The list is distinct and ranked: no two candidates are equivalent, F never rises.
TEST(KCandidates, DistinctAndRankedOnACubicFCell) {
  testing::SearchRun run;
  run.problem = k_problem({4.445f, 4.445f, 4.445f, 90, 90, 90}, 3);
  const std::array<double, 3> l_point = {0.5, 0.5, 0.5};
  observe_satellites(run.problem, {{1, 1, 1}, {2, 0, 0}, {2, 2, 0}, {3, 1, 1}, {1, 1, -1}}, l_point,
                     0.05f);
  run.problem.k_ranges_given = 1;
  run.problem.ndiv_x = run.problem.ndiv_y = run.problem.ndiv_z = 12;
  run.candidates = true;
  const KSearchOutcome k = run.k();
  const auto& list = k.candidates.candidates;
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(list[0].special());
  EXPECT_EQ(list[0].label_ascii, "L");
  EXPECT_TRUE(equivalent(run.problem, list[0].k, l_point, 1e-9));
  for (std::size_t a = 0; a < list.size(); ++a) {
    if (a > 0) {
      EXPECT_GE(list[a - 1].fit.F, list[a].fit.F);
    }
    for (std::size_t b = a + 1; b < list.size(); ++b) {
      EXPECT_FALSE(equivalent(run.problem, shown_k(list[a]), shown_k(list[b]), 1e-4)) << a << b;
    }
  }
}

// A general vector of a monoclinic cell has no image in the half of every axis (the metric has
// no mirror normal to a or c): the halved automatic grid misses it and says so; --full-zone
// finds it, and so does --fom, which widens the grid by itself and says so in its section.
TEST(KCandidates, FullZoneFindsTheMonoclinicVectorTheHalvedGridMisses) {
  const std::array<double, 3> truth = {0.3, 0.2, 0.7};
  const std::vector<std::array<int, 3>> parents = {{0, 0, 0}, {1, 0, 0},  {0, 1, 0}, {0, 0, 1},
                                                   {1, 1, 0}, {1, 0, -1}, {0, 1, 1}, {1, 1, 1}};
  const std::string widened = " => The automatic grid covered the whole zone, as with --full-zone";
  auto run_with = [&](bool full_zone, bool fom) {
    testing::SearchRun run;
    run.problem = k_problem({5.1f, 4.3f, 6.2f, 90, 104.5f, 90}, 1);
    observe_satellites(run.problem, parents, truth, 0.04f);
    run.candidates = true;
    run.full_zone = full_zone;
    run.fom_section = fom;
    const KSearchOutcome k = run.k();
    bool found = false;
    for (const KCandidate& c : k.candidates.candidates)
      found = found || equivalent(run.problem, shown_k(c), truth, 0.02);
    const bool says_widened = run.out.contents().find(widened) != std::string::npos;
    EXPECT_EQ(says_widened, k.zone_widened);
    return std::make_tuple(found, k.warnings.size(), k.zone_widened);
  };
  const auto halved = run_with(false, false);
  EXPECT_FALSE(std::get<0>(halved));
  EXPECT_EQ(std::get<1>(halved), 1u);  // the warning that vectors may be missed
  EXPECT_FALSE(std::get<2>(halved));
  const auto whole = run_with(true, false);
  EXPECT_TRUE(std::get<0>(whole));
  EXPECT_EQ(std::get<1>(whole), 0u);
  EXPECT_FALSE(std::get<2>(whole));
  for (const bool asked : {false, true}) {  // --fom alone, and with --full-zone as well
    const auto fom = run_with(asked, true);
    EXPECT_TRUE(std::get<0>(fom));
    EXPECT_EQ(std::get<1>(fom), 0u);
    EXPECT_EQ(std::get<2>(fom), !asked);  // widened by --fom only when not asked for
  }
}

}  // namespace
}  // namespace magnolite
