// The phases of the candidate stage on their own: local maxima of the grid F, merging under the
// lattice's symmetry, and names, on small cases worked out by hand.
#include "ksearch/candidates/phases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "problem/units.h"

namespace magnolite {
namespace {

using Index = std::array<std::int64_t, 3>;

KScoredPoint scored(Index at, double F) {
  KScoredPoint p;
  p.ix = at[0];
  p.iy = at[1];
  p.iz = at[2];
  p.index = KScanOrder::grid(at[0], at[1], at[2]);
  p.rank.F = F;
  p.rank.n_poss = 10;
  p.rank.R = 1;
  return p;
}

// A point is a maximum when none of its 26 neighbours has a higher F (at equal F, the earlier in
// scan order wins); the maxima come best first.
TEST(LocalMaxima, NoneOfTheTwentySixNeighboursRanksBefore) {
  struct Case {
    const char* what;
    std::vector<std::pair<Index, double>> points;
    std::vector<Index> maxima;
  };
  const std::int64_t far = 1000000000;  // too sparse for a dense box: looked up by hash
  const Case cases[] = {
      {"none", {}, {}},
      {"one", {{{4, 5, 6}, 1}}, {{4, 5, 6}}},
      {"a hill on a line", {{{0, 0, 0}, 1}, {{1, 0, 0}, 3}, {{2, 0, 0}, 2}}, {{1, 0, 0}}},
      {"rising to the edge", {{{0, 0, 0}, 1}, {{1, 0, 0}, 2}}, {{1, 0, 0}}},
      {"two hills, best first",
       {{{0, 0, 0}, 5}, {{1, 0, 0}, 4}, {{3, 0, 0}, 6}},
       {{3, 0, 0}, {0, 0, 0}}},
      {"a corner neighbour", {{{0, 0, 0}, 5}, {{1, 1, 1}, 6}}, {{1, 1, 1}}},
      {"a corner the other way", {{{0, 0, 0}, 5}, {{-1, 1, -1}, 6}}, {{-1, 1, -1}}},
      {"two steps is no neighbour", {{{0, 0, 0}, 5}, {{0, 2, 0}, 6}}, {{0, 2, 0}, {0, 0, 0}}},
      {"equal F: scan order", {{{0, 0, 1}, 2}, {{0, 0, 0}, 2}}, {{0, 0, 0}}},
      {"sparse",
       {{{0, 0, 0}, 1}, {{far, 0, 0}, 2}, {{far + 1, 0, 1}, 3}},
       {{far + 1, 0, 1}, {0, 0, 0}}},
      {"sparse, far corner",
       {{{0, 0, 0}, 4}, {{far, far, far}, 2}, {{far - 1, far - 1, far}, 3}},
       {{0, 0, 0}, {far - 1, far - 1, far}}},
  };
  for (const Case& c : cases) {
    std::vector<KScoredPoint> points;
    for (const auto& [at, F] : c.points) points.push_back(scored(at, F));
    std::vector<Index> got;
    for (const KScoredPoint& p : local_maxima(points)) got.push_back({p.ix, p.iy, p.iz});
    EXPECT_EQ(got, c.maxima) << c.what;
  }
}

// A k problem on a cell with its observations at the satellites of `truth` from the given parents.
struct Problem {
  ProblemRecord pr;
  KMetric metric;
  ParentTable parents;
  std::optional<KScorer> scorer;

  Problem(const std::array<float, 6>& cell, const Vec3& truth,
          const std::vector<std::array<int, 3>>& from) {
    pr.Kvt = 1;
    pr.cell = cell;
    pr.lattice = 1;
    pr.wavelength = 2.41f;
    pr.Idat = 1;
    pr.tolerance = 0.05f;
    pr.Nsol = 5;
    pr.r_max = 5;
    pr.ndiv_x = pr.ndiv_y = pr.ndiv_z = 20;
    metric = k_metric(cell);
    for (const auto& h : from) {
      const int i = pr.NOBS++;
      const float s = k_length(metric, h[0] - truth[0], h[1] - truth[1], h[2] - truth[2]);
      pr.obs_value[i] = pr.tth_obs[i] = two_theta_of_s(pr.wavelength, s);
      pr.sobs[i] = s_of_two_theta(pr.wavelength, pr.tth_obs[i]);
      pr.sobs_error[i] = s_tolerance_of_two_theta(pr.wavelength, pr.tth_obs[i], pr.tolerance);
    }
    parents = build_parent_table(pr.lattice, k_parent_limits(pr));
    scorer.emplace(pr, metric, parents);
  }
  KCandidateSetting setting() const {
    return KCandidateSetting(*scorer, automatic_k_grid(pr, false));
  }
};

KCandidate candidate(const Vec3& k, std::optional<double> su = std::nullopt,
                     std::optional<Vec3> refined = std::nullopt) {
  KCandidate c;
  c.k = k;
  c.k_refined = refined;
  if (su) c.k_su = Vec3{*su, *su, *su};
  if (refined) c.kind = KCandidateKind::refined;
  return c;
}

// In rank order, a candidate goes when it lies within max(3 su, 0.002), at most 0.02, of an image
// (-k, + G, R k) of one kept before it.
TEST(MergeEquivalent, DropsImagesOfACandidateKeptBefore) {
  struct Case {
    const char* what;
    std::array<float, 6> cell;
    std::vector<KCandidate> ranked;
    std::vector<std::size_t> kept;
  };
  const std::array<float, 6> cubic{4, 4, 4, 90, 90, 90}, orthorhombic{4, 5, 6, 90, 90, 90};
  const Vec3 k{0.1, 0.2, 0.3};
  const Case cases[] = {
      {"minus k", cubic, {candidate(k), candidate({-0.1, -0.2, -0.3})}, {0}},
      {"plus G", cubic, {candidate(k), candidate({1.1, -0.8, 0.3})}, {0}},
      {"three-fold axis", cubic, {candidate(k), candidate({0.3, 0.1, 0.2})}, {0}},
      {"no such axis", orthorhombic, {candidate(k), candidate({0.3, 0.1, 0.2})}, {0, 1}},
      {"mirror", orthorhombic, {candidate(k), candidate({-0.1, 0.2, 0.3})}, {0}},
      {"distinct", cubic, {candidate(k), candidate({0.1, 0.2, 0.35})}, {0, 1}},
      {"within 0.002", cubic, {candidate(k), candidate({0.1015, 0.2, 0.3})}, {0}},
      {"beyond 0.002", cubic, {candidate(k), candidate({0.103, 0.2, 0.3})}, {0, 1}},
      {"3 su of the later", cubic, {candidate(k), candidate({0.105, 0.2, 0.3}, 0.002)}, {0}},
      {"3 su of the earlier", cubic, {candidate(k, 0.002), candidate({0.105, 0.2, 0.3})}, {0}},
      {"beyond 3 su", cubic, {candidate(k, 0.002), candidate({0.107, 0.2, 0.3})}, {0, 1}},
      {"up to 0.02", cubic, {candidate(k, 0.01), candidate({0.115, 0.2, 0.3})}, {0}},
      {"never beyond 0.02", cubic, {candidate(k, 0.01), candidate({0.125, 0.2, 0.3})}, {0, 1}},
      {"only against the kept",
       cubic,
       {candidate(k), candidate({0.1015, 0.2, 0.3}), candidate({0.103, 0.2, 0.3})},
       {0, 2}},
      {"the refined vector",
       cubic,
       {candidate(k), candidate({0.4, 0.4, 0.45}, std::nullopt, Vec3{0.1005, 0.2, 0.3})},
       {0}},
      {"the grid point of a refined one",
       cubic,
       {candidate({0.4, 0.4, 0.45}, std::nullopt, Vec3{0.1005, 0.2, 0.3}),
        candidate({0.4, 0.4, 0.45})},
       {0, 1}},
  };
  for (const Case& c : cases) {
    const Problem problem(c.cell, k, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    std::vector<Vec3> ranked_k;
    for (const KCandidate& d : c.ranked) ranked_k.push_back(d.shown());
    std::vector<Vec3> expected;
    for (std::size_t j : c.kept) expected.push_back(ranked_k[j]);
    std::vector<Vec3> got;
    for (const KCandidate& d : merge_equivalent(problem.setting(), c.ranked))
      got.push_back(d.shown());
    EXPECT_EQ(got, expected) << c.what;
  }
}

// Names from the tables of cubic P (the zone's points and lines, e.g. X (0,1/2,0), R (1/2,1/2,1/2),
// the line (0,0,u)), on the canonical image of each candidate: x smallest, then y, then z.
TEST(NameCandidates, RanksCanonicalImagesLociAndLabels) {
  struct Case {
    KCandidate given;
    Vec3 shown;
    int locus_dimension;
    const char* locus;
    const char* label;
  };
  const Case cases[] = {
      {candidate({-0.5, 0.5, 1.5}), {0.5, 0.5, 0.5}, 0, "(1/2,1/2,1/2)", "R"},
      {candidate({0.5, 0, 0}), {0, 0, 0.5}, 0, "(0,0,1/2)", "X"},
      {candidate({0.5, -0.5, 0}), {0, 0.5, 0.5}, 0, "(0,1/2,1/2)", "M"},
      {candidate({0.2, 0, 0}), {0, 0, 0.2}, 1, "(0,0,u)", "DT"},
      {candidate({0.2, 0.2, 0.2}), {0.2, 0.2, 0.2}, 1, "(u,u,u)", "LD"},
      {candidate({0.3, 0.1, 0.2}), {0.1, 0.2, 0.3}, 3, "(u,v,w)", "GP"},
  };
  // The observations are satellites of R: only the first candidate explains them.
  const Problem problem({4, 4, 4, 90, 90, 90}, {0.5, 0.5, 0.5}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  std::vector<KCandidate> ranked;
  for (const Case& c : cases) ranked.push_back(c.given);
  KScorer::Scratch scratch(*problem.scorer);
  name_candidates(problem.setting(), ranked, scratch);
  for (std::size_t j = 0; j < ranked.size(); ++j) {
    const Case& c = cases[j];
    const KCandidate& got = ranked[j];
    SCOPED_TRACE(c.label);
    EXPECT_EQ(got.rank, static_cast<int>(j) + 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.shown()[i], c.shown[i], 1e-12) << i;
    EXPECT_EQ(got.locus_dimension, c.locus_dimension);
    EXPECT_EQ(got.locus, c.locus);
    EXPECT_EQ(got.label_ascii, c.label);
    EXPECT_EQ(got.k_primitive, got.shown());  // a primitive cell
  }
  // The satellites each peak takes, found on the image shown: S at (1/2,1/2,1/2).
  const KCandidate& r = ranked[0];
  ASSERT_EQ(r.fit.s_cal.size(), 3u);
  ASSERT_EQ(r.fit.closest.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(r.fit.s_cal[static_cast<std::size_t>(i)], problem.pr.sobs[i],
                problem.pr.sobs_error[i])
        << i;
  EXPECT_TRUE(ranked[1].fit.closest.empty());  // X explains nothing: left as it came
}

// A refined vector carries its uncertainties to the image shown (each component's su moves with
// it), and is named from the locus within 3 su of it.
TEST(NameCandidates, RefinedVectorCarriesItsUncertaintiesToTheImageShown) {
  const Problem problem({4, 4, 4, 90, 90, 90}, {0.5, 0.5, 0.5}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  KCandidate c = candidate({0.35, 0, 0}, std::nullopt, Vec3{0.3, 0.004, 0});
  c.k_su = Vec3{0.01, 0.002, 0.003};
  std::vector<KCandidate> ranked{c};
  KScorer::Scratch scratch(*problem.scorer);
  name_candidates(problem.setting(), ranked, scratch);
  const KCandidate& got = ranked[0];
  // Images of (0.3, 0.004, 0): x smallest is 0 (the z component), then y 0.004, then z 0.3.
  ASSERT_TRUE(got.k_refined.has_value());
  EXPECT_NEAR((*got.k_refined)[0], 0, 1e-12);
  EXPECT_NEAR((*got.k_refined)[1], 0.004, 1e-12);
  EXPECT_NEAR((*got.k_refined)[2], 0.3, 1e-12);
  ASSERT_TRUE(got.k_su.has_value());
  EXPECT_NEAR((*got.k_su)[0], 0.003, 1e-15);
  EXPECT_NEAR((*got.k_su)[1], 0.002, 1e-15);
  EXPECT_NEAR((*got.k_su)[2], 0.01, 1e-15);
  // 0.004 off the line (0,0,u), within 3 su = 0.03 of it: named by the line.
  EXPECT_EQ(got.locus, "(0,0,u)");
  EXPECT_EQ(got.label_ascii, "DT");
}

}  // namespace
}  // namespace magnolite
