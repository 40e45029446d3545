// The parents of the k search: a tolerance answered after they were written widens the observed
// range, and the table then grows along every axis whose limit moved.
#include "ksearch/parents.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace magnolite {
namespace {

// One observation at S = 0.8 on a P cell 3 x 3 x 10: the limits follow floor(S_top a + 1).
ProblemRecord one_observation(float tolerance) {
  ProblemRecord pr;
  pr.cell = {3.0f, 3.0f, 10.0f, 90.0f, 90.0f, 90.0f};
  pr.lattice = 1;
  pr.NOBS = 1;
  pr.sobs[0] = 0.8f;
  pr.sobs_error[0] = tolerance;
  return pr;
}

TEST(SearchParents, WidenedWhereTheLimitsMove) {
  struct Case {
    float new_tolerance;
    std::int64_t h, l;  // k as h
  };
  const Case cases[] = {
      {0.05f, 3, 9},   // as read
      {0.06f, 3, 9},   // S_top 0.86: no limit moves
      {0.15f, 3, 10},  // S_top 0.95: only l
      {0.25f, 4, 11},  // S_top 1.05: every axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.new_tolerance);
    SearchParents parents = search_parents(one_observation(0.05f));
    widen_parents(one_observation(c.new_tolerance), parents);
    EXPECT_EQ(parents.limits.h, c.h);
    EXPECT_EQ(parents.limits.k, c.h);
    EXPECT_EQ(parents.limits.l, c.l);
    EXPECT_EQ(parents.table.n_parent, (2 * c.h + 1) * (2 * c.h + 1) * (2 * c.l + 1));
    EXPECT_EQ(parents.table.l.front(), -c.l);
  }
}

}  // namespace
}  // namespace magnolite
