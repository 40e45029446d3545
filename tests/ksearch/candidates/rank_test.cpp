// The order of two fitted vectors: F, then the parameters spent, the positions, R and scan order;
// and the candidate list sorted by it.
#include "ksearch/candidates/rank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ksearch/candidates/phases.h"
#include "ksearch/candidates/score.h"

namespace magnolite {
namespace {

KFit fit(double F, int p, int n_poss, double R, bool underdetermined = false) {
  KFit f;
  f.F = F;
  f.p = p;
  f.n_poss = n_poss;
  f.R = R;
  f.underdetermined = underdetermined;
  return f;
}

const KScanOrder early = KScanOrder::grid(0, 0, 1), late = KScanOrder::grid(3, 0, 0);

TEST(KRank, EachTieGoesToTheNextRule) {
  struct Case {
    const char* why;
    KFit a;
    KScanOrder at_a;
    KFit b;
    KScanOrder at_b;
  };
  // In every row a ranks before b, although b comes first in scan order wherever it can.
  const Case cases[] = {
      {"higher F", fit(120, 3, 30, 2.0), late, fit(100, 0, 4, 0.1), early},
      {"equal F: fewer parameters", fit(100, 2, 12, 0.9), late, fit(100, 3, 9, 0.1), early},
      {"equal F: a point before a line", fit(100, 0, 20, 0.9), late, fit(100, 1, 6, 0.1), early},
      {"equal F and p: fewer positions", fit(100, 2, 9, 0.9), late, fit(100, 2, 12, 0.1), early},
      {"equal F, p, positions: lower R", fit(100, 2, 9, 0.1), late, fit(100, 2, 9, 0.9), early},
      {"all equal: scan order", fit(100, 2, 9, 0.5), early, fit(100, 2, 9, 0.5), late},
      {"grid before special vectors", fit(100, 2, 9, 0.5), late, fit(100, 2, 9, 0.5),
       KScanOrder::special_vector(0)},
      {"determined before underdetermined", fit(1, 3, 40, 5.0), late, fit(0, 0, 2, 0.1, true),
       early},
      {"underdetermined: lower R, whatever p", fit(0, 3, 40, 0.1, true), late,
       fit(0, 1, 2, 0.9, true), early},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(ranks_before(c.a, c.at_a, c.b, c.at_b));
    EXPECT_FALSE(ranks_before(c.b, c.at_b, c.a, c.at_a));
    EXPECT_TRUE(ranks_before(rank_of(c.a), c.at_a, rank_of(c.b), c.at_b));
  }
  const KFit same = fit(100, 2, 9, 0.5);
  EXPECT_FALSE(ranks_before(same, early, same, early));
}

// Generated problems showed a true vector on a plane ranked second at exactly the F of a general
// vector found earlier in the scan, with fewer positions and a lower R.
TEST(KRank, AtEqualFTheVectorOnALocusComesFirst) {
  const auto candidate = [](int p, int n_poss, double R, KScanOrder at) {
    KCandidate c;
    c.kind = p == 3 ? KCandidateKind::refined : KCandidateKind::locus;
    c.fit = fit(250.5, p, n_poss, R);
    c.index = at;
    return c;
  };
  std::vector<KCandidate> list = {
      candidate(3, 9, 0.20, KScanOrder::grid(0, 1, 2)),   // general
      candidate(2, 12, 0.40, KScanOrder::grid(2, 1, 0)),  // on a plane
      candidate(1, 15, 0.60, KScanOrder::grid(4, 0, 0)),  // on a line
  };
  for (int turn = 0; turn < 3; ++turn) {
    std::rotate(list.begin(), list.begin() + 1, list.end());
    std::vector<KCandidate> ranked = list;
    sort_by_rank(ranked);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].fit.p, 1);
    EXPECT_EQ(ranked[1].fit.p, 2);
    EXPECT_EQ(ranked[2].fit.p, 3);
  }
}

}  // namespace
}  // namespace magnolite
