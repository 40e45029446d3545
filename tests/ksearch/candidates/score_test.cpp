// The fit of a vector against the scan (acceptance, R, the satellite each peak takes) and its
// distinct satellite positions against every parent and order counted one by one.
#include "ksearch/candidates/score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "ksearch/grid/constraints.h"
#include "ksearch/scan/satellites.h"
#include "problem/problem_record.h"
#include "support/gen.h"

namespace magnolite {
namespace {

using testing::Gen;

// N_poss by its definition: every satellite of every parent (order 1, then the harmonic order) in
// 0 < S <= s_top, sorted and cut where the gap exceeds the merge distance.
int positions_of_every_parent(const KScorer& scorer, const std::array<double, 3>& k) {
  const ProblemRecord& pr = scorer.problem();
  std::vector<double> s;
  for (int order : {1, pr.harmonic_index}) {
    if (order == 0) continue;
    for (int p = 0; p < scorer.parents().n_parent; ++p) {
      const double v = scorer.satellite_s(p, order, k);
      if (v > 0 && v <= static_cast<double>(scorer.s_top())) s.push_back(v);
    }
  }
  return distinct_positions(s, scorer.merge_eps());
}

// Observations that are satellites of k (within their tolerance), on cells from cubic to
// triclinic, few or many peaks, narrow or wide ranges of S, with and without a harmonic.
TEST(KScorerFit, PositionsAreThoseOfEveryParentCountedOneByOne) {
  Gen g(77001u);
  int scored = 0, many_positions = 0, harmonic = 0, full_lists = 0;
  for (int index = 0; index < 400; ++index) {
    SCOPED_TRACE("problem " + std::to_string(index));
    ProblemRecord pr;
    pr.Kvt = 1;
    const float a = g.uniform(3.0f, 12.0f), b = g.uniform(3.0f, 12.0f), c = g.uniform(3.0f, 12.0f);
    pr.cell = index % 3 == 0   ? std::array<float, 6>{a, a, a, 90, 90, 90}
              : index % 3 == 1 ? std::array<float, 6>{a, a, c, 90, 90, 120}
                               : std::array<float, 6>{a,
                                                      b,
                                                      c,
                                                      g.uniform(70.0f, 110.0f),
                                                      g.uniform(70.0f, 110.0f),
                                                      g.uniform(70.0f, 110.0f)};
    pr.lattice = 1 + g.below(6);
    pr.harmonic_index = g.chance(0.3) ? (g.chance(0.5) ? 2 : -1) : 0;
    const KMetric m = k_metric(pr.cell);
    const std::array<double, 3> k = {static_cast<float>(g.uniform(-0.5f, 0.5f)),
                                     static_cast<float>(g.uniform(-0.5f, 0.5f)),
                                     static_cast<float>(g.uniform(-0.5f, 0.5f))};
    const int reach = 1 + g.below(4);
    const float tol = g.uniform(1e-4f, 1e-2f);
    pr.NOBS = 1 + g.below(8);
    for (int i = 0; i < pr.NOBS; ++i) {
      const int h = g.below(2 * reach + 1) - reach, kk = g.below(2 * reach + 1) - reach,
                l = g.below(2 * reach + 1) - reach;
      float s = k_length(m, h - k[0], kk - k[1], l - k[2]);
      if (!(s > 0.01f)) s = 0.01f;
      pr.obs_value[i] = pr.sobs[i] = s;
      pr.sobs_error[i] = tol;
    }
    const ParentTable parents = build_parent_table(pr.lattice, k_parent_limits(pr));
    const KScorer scorer(pr, m, parents);
    KScorer::Scratch scratch(scorer);
    SatelliteScan reference(scorer.scan_input());
    // The vector itself and points around it, some of which no longer fit.
    for (int t = 0; t < 4; ++t) {
      std::array<double, 3> at = k;
      if (t > 0) {
        for (double& x : at) x = static_cast<float>(x + g.uniform(-0.01f, 0.01f));
      }
      const std::optional<KFit> fit = scorer.fit(at, 0, scratch);
      // The fit matches from the satellites near the peaks: as the scan matches from all of them.
      const bool accepted = reference.evaluate(static_cast<float>(at[0]), static_cast<float>(at[1]),
                                               static_cast<float>(at[2]));
      ASSERT_EQ(fit.has_value(), accepted);
      if (!fit) continue;
      ASSERT_EQ(fit->R, reference.r_factor);
      for (int i = 0; i < pr.NOBS; ++i) {
        float closest = std::numeric_limits<float>::infinity();
        int first = -1;
        for (int j = 0; j < reference.n_match[i]; ++j) {
          const int sat = reference.match_list[i][j];
          const float dev = std::fabs(reference.sat_s()[sat] - pr.sobs[i]);
          if (dev < closest) {
            closest = dev;
            first = sat;
          }
        }
        const int parent = first % parents.n_parent;
        const int order = first >= parents.n_parent ? pr.harmonic_index : 1;
        const std::array<int, 4> want = {static_cast<int>(parents.h[parent]),
                                         static_cast<int>(parents.k[parent]),
                                         static_cast<int>(parents.l[parent]), order};
        ASSERT_EQ(fit->closest[static_cast<std::size_t>(i)], want) << "peak " << i;
        full_lists += reference.n_match[i] == max_k_matches;
      }
      ++scored;
      const int expected = positions_of_every_parent(scorer, at);
      ASSERT_EQ(fit->n_poss, expected);
      const std::optional<double> F =
          figure_of_merit(pr.NOBS, 0, expected, fit->sum_ds, scorer.floor());
      ASSERT_EQ(fit->underdetermined, !F.has_value());
      ASSERT_EQ(fit->F, F.value_or(0.0));
      many_positions += expected > 40;
      harmonic += pr.harmonic_index != 0;
    }
  }
  EXPECT_GT(scored, 600);
  EXPECT_GT(many_positions, 150);
  EXPECT_GT(harmonic, 150);
  EXPECT_GT(full_lists, 0);  // peaks whose list of matches the scan cut at its capacity
}

}  // namespace
}  // namespace magnolite
