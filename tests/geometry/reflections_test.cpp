// The reflection table: index limits, domains, loop order, the h = 0 rule and the capacity.
#include "geometry/reflections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

namespace magnolite {
namespace {

using Hkl = std::array<int, 3>;

TEST(Genh, CubicCellCountsPerIndexDomain) {
  const CellMetrics m = recip({5, 5, 5, 90, 90, 90});
  ReflectionTable t;
  struct Case {
    int ind, count;
  };
  for (const Case tc : {Case{1, 40}, Case{2, 26}, Case{3, 19}, Case{0, 40}, Case{4, 40}}) {
    genh(m, 0.5f, tc.ind, t);
    EXPECT_EQ(t.NRef, tc.count) << "ind " << tc.ind;
    EXPECT_EQ(t.hkl_max, (Hkl{3, 3, 3}));
  }
  genh(m, 0.5f, 1, t);
  const Hkl first[] = {{0, -2, 1}, {0, -1, 1}, {0, -1, 2}, {0, 0, 1}, {0, 0, 2}, {0, 1, 0}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.ref_hkl[i], first[i]) << i;
  EXPECT_FLOAT_EQ(t.ref_s[0], qval(m, 0, -2, 1));
  EXPECT_FLOAT_EQ(t.ref_s[3], 0.2f);
}

TEST(Genh, DomainsFourAndZeroGiveTheGeneralTable) {
  const CellMetrics m = recip({5.1f, 6.3f, 7.2f, 71, 83, 104});
  ReflectionTable one, other;
  genh(m, 0.6f, 1, one);
  for (int ind : {0, 4, -7}) {
    genh(m, 0.6f, ind, other);
    ASSERT_EQ(other.NRef, one.NRef);
    for (int i = 0; i < one.NRef; ++i) {
      EXPECT_EQ(other.ref_hkl[i], one.ref_hkl[i]);
      EXPECT_EQ(other.ref_s[i], one.ref_s[i]);
    }
  }
}

TEST(Genh, EmptyTable) {
  ReflectionTable t;
  genh(recip({5, 5, 5, 90, 90, 90}), 0.0f, 1, t);
  EXPECT_EQ(t.NRef, 0);
  EXPECT_EQ(t.hkl_max, (Hkl{1, 1, 1}));
  genh(recip({5, 5, 5, 90, 90, 90}), 0.19f, 1, t);  // below the shortest S = 0.2
  EXPECT_EQ(t.NRef, 0);
}

// The first max_ref kept triples with S <= smax, in h, k, l loop order, with no capacity.
TEST(Genh, CapacityKeepsTheFirstEntriesInLoopOrder) {
  const std::array<float, 6> cell{20, 20, 20, 90, 90, 90};
  const float smax = 1.5f;  // about 56000 reflections in the half sphere
  const CellMetrics m = recip(cell);
  ReflectionTable t;
  genh(m, smax, 1, t);
  ASSERT_EQ(t.NRef, max_ref);
  const Hkl lim = t.hkl_max;
  int n = 0, total = 0;
  for (int h = 0; h <= lim[0]; ++h)
    for (int k = -lim[1]; k <= lim[1]; ++k)
      for (int l = -lim[2]; l <= lim[2]; ++l) {
        if (h == 0 && !(l > 0 || (l == 0 && k > 0))) continue;
        if (qval(m, h, k, l) > smax) continue;
        ++total;
        if (n < max_ref) {
          ASSERT_EQ(t.ref_hkl[n], (Hkl{h, k, l})) << n;
          ++n;
        }
      }
  EXPECT_GT(total, max_ref);
}

// genh skips the square root of triples beyond smax; it must give the table of the plain loops,
// including reflections that lie exactly on smax.
TEST(Genh, SameTableAsTheLiteralLoops) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> len(2.0f, 12.0f), ang(60.0f, 120.0f), sm(0.1f, 0.9f);
  std::uniform_int_distribution<int> pick(0, 4);
  ReflectionTable fast, literal;
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const std::array<float, 6> cell{len(gen), len(gen), len(gen), ang(gen), ang(gen), ang(gen)};
    const CellMetrics m = recip(cell);
    if (!valid_metric(cell, m)) continue;
    float smax = sm(gen);
    const int ind = pick(gen);
    if (trial % 3 == 0) {  // smax on a reflection: the boundary is included
      genh_literal(m, smax, ind, literal);
      if (literal.NRef > 0) smax = literal.ref_s[literal.NRef / 2];
    }
    genh(m, smax, ind, fast);
    genh_literal(m, smax, ind, literal);
    ASSERT_EQ(fast.NRef, literal.NRef) << trial;
    ASSERT_EQ(fast.hkl_max, literal.hkl_max);
    for (int i = 0; i < fast.NRef; ++i) {
      ASSERT_EQ(fast.ref_hkl[i], literal.ref_hkl[i]) << trial << " " << i;
      ASSERT_EQ(fast.ref_s[i], literal.ref_s[i]) << trial << " " << i;
    }
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

// Every reflection with S <= smax is in the table, also for oblique cells, where the box from the
// reciprocal angles alone falls short: |h| <= S a bounds each index.
TEST(Genh, ObliqueCellsMissNoReflection) {
  const std::array<float, 6> cells[] = {
      {4.0f, 9.0f, 5.0f, 150.0f, 32.0f, 140.0f},
      {3.0f, 3.2f, 12.0f, 35.0f, 38.0f, 42.0f},
      {6.0f, 6.5f, 7.0f, 100.0f, 110.0f, 105.0f},
  };
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell[3]);
    const CellMetrics m = recip(cell);
    ASSERT_TRUE(valid_metric(cell, m));
    const float smax = 0.9f;
    ReflectionTable t;
    genh(m, smax, 1, t);
    std::set<std::array<int, 3>> listed;
    for (int j = 0; j < t.NRef; ++j) listed.insert(t.ref_hkl[j]);
    int missing = 0, found = 0;
    for (int h = -40; h <= 40; ++h)
      for (int k = -40; k <= 40; ++k)
        for (int l = -40; l <= 40; ++l) {
          if ((h == 0 && k == 0 && l == 0) || !(qval(m, h, k, l) <= smax)) continue;
          ++found;
          if (h >= 0 && listed.count({h, k, l}) == 0 && listed.count({-h, -k, -l}) == 0) ++missing;
        }
    EXPECT_GT(found, 0);
    EXPECT_EQ(missing, 0);
  }
}

TEST(IndexLimits, StayFiniteForExtremeMetrics) {
  CellMetrics m;
  m.rec_len = {0.0f, 0.2f, 0.2f};  // smax / a* is infinite
  m.rec_sin = {1, 1, 1};
  EXPECT_EQ(index_limits(m, 0.5f), (Hkl{1 + max_index_limit, 3, 3}));
  EXPECT_EQ(index_limits(m, 0.0f)[0], 1);  // 0/0 is NaN: no range
}

}  // namespace
}  // namespace magnolite
