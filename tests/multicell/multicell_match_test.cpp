// Matching observations against a reflection table: the capacity of 24, the boundary, and the
// binned single pass against the plain scan on random cases.
#include "multicell/multicell_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace magnolite {
namespace {

void fill(ReflectionTable& t, const std::vector<float>& s) {
  t.NRef = static_cast<int>(s.size());
  for (int j = 0; j < t.NRef; ++j) {
    t.ref_s[j] = s[j];
    t.ref_hkl[j] = {j, 0, 0};
  }
}

// 30 entries within the tolerance of observation 0, interleaved with entries far away, getting
// closer with the table number: only the first 24 count, so the closest is entry 23 of them.
TEST(Match, OnlyTheFirst24MatchesCount) {
  ReflectionTable t;
  std::vector<float> s;
  for (int j = 0; j < 30; ++j) {
    s.push_back(0.509f - 0.0003f * static_cast<float>(j));
    s.push_back(0.9f);
  }
  s.push_back(0.625f);       // exactly at the tolerance of observation 1
  s.push_back(0.62500006f);  // one step beyond it
  fill(t, s);
  const std::vector<float> sobs{0.5f, 0.5f}, err{0.01f, 0.125f};
  const ObservationBins bins(sobs, err, 1.0f);
  MatchTable literal, binned;
  ASSERT_TRUE(match_literal(t, sobs, err, literal));
  ASSERT_TRUE(bins.match(t, binned));
  for (const MatchTable* m : {&literal, &binned}) {
    EXPECT_EQ(m->n_match[0], 24);
    for (int q = 0; q < 24; ++q) EXPECT_EQ(m->match_list[0][q], 2 * q);
    EXPECT_EQ(m->n_match[1], 24);  // every entry below 0.625 also lies within 0.125
    std::array<int, max_obs> closest{};
    const float r = r_factor(t, sobs, err, *m, closest);
    EXPECT_EQ(closest[0], 46);  // entry 2 * 23, not the closer entries 48 .. 58
    EXPECT_EQ(closest[1], 46);
    EXPECT_EQ(r, 2 * (std::fabs(0.5f - t.ref_s[46]) / 0.5f));
  }

  const std::vector<float> one_sobs{0.5f}, one_err{0.125f};
  fill(t, {0.9f, 0.62500006f, 0.625f, 0.625f});
  ASSERT_TRUE(match_literal(t, one_sobs, one_err, literal));
  EXPECT_EQ(literal.n_match[0], 2);
  EXPECT_EQ(literal.match_list[0][0], 2);  // the boundary counts; one step beyond does not
}

TEST(Match, AnObservationWithoutMatchRejects) {
  ReflectionTable t;
  fill(t, {0.2f, 0.3f, 0.4f});
  const std::vector<float> sobs{0.3f, 0.35f}, err{0.001f, 0.001f};
  MatchTable m;
  EXPECT_FALSE(match_literal(t, sobs, err, m));
  EXPECT_FALSE(ObservationBins(sobs, err, 0.5f).match(t, m));
  t.NRef = 0;
  const std::vector<float> s1{0.3f}, e1{1.0f};
  EXPECT_FALSE(match_literal(t, s1, e1, m));
  EXPECT_FALSE(ObservationBins(s1, e1, 0.5f).match(t, m));
}

// Observations 1 and 3 meet nothing: accepted from N = 2 on. Each counts in the R-factor as
// fitted at its tolerance, err / sobs, and its `closest` is the nearest entry.
TEST(Match, UnexplainedObservationsUpToTheLimit) {
  ReflectionTable t;
  fill(t, {0.2f, 0.3f, 0.4f});
  const std::vector<float> sobs{0.3f, 0.37f, 0.2f, 0.23f}, err{0.001f, 0.002f, 0.0f, 0.004f};
  struct Case {
    int max_unexplained;
    bool accepted;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}}) {
    SCOPED_TRACE(c.max_unexplained);
    MatchTable literal, binned;
    EXPECT_EQ(match_literal(t, sobs, err, literal, c.max_unexplained), c.accepted);
    EXPECT_EQ(ObservationBins(sobs, err, 0.5f, c.max_unexplained).match(t, binned), c.accepted);
    if (!c.accepted) continue;
    for (const MatchTable* m : {&literal, &binned}) {
      EXPECT_EQ(m->n_match[1], 0);
      EXPECT_EQ(m->n_match[3], 0);
      std::array<int, max_obs> closest{};
      const float r = r_factor(t, sobs, err, *m, closest);
      EXPECT_EQ(closest, (std::array<int, max_obs>{1, 2, 0, 0}));
      EXPECT_EQ(r, ((0.0f + 0.002f / 0.37f) + 0.0f) + 0.004f / 0.23f);
    }
  }
}

void binned_equals_plain(int max_unexplained, int trials);

// Random cells and observations placed on, next to and exactly at the tolerance of reflections,
// with 0, 1 and 2 observations allowed to meet nothing: a candidate is accepted exactly when at
// most that many observations have no entry within their tolerance.
TEST(Match, BinnedPassEqualsThePlainScan) {
  for (const int max_unexplained : {0, 1, 2}) {
    SCOPED_TRACE("max_unexplained " + std::to_string(max_unexplained));
    binned_equals_plain(max_unexplained, max_unexplained == 0 ? 400 : 200);
  }
}

void binned_equals_plain(int max_unexplained, int trials) {
  std::mt19937 gen(2024 + static_cast<unsigned>(max_unexplained));
  std::uniform_real_distribution<float> len(3.0f, 15.0f), ang(70.0f, 110.0f), unit(0.0f, 1.0f);
  ReflectionTable t;
  int accepted = 0, rejected = 0, at_limit = 0;
  for (int trial = 0; trial < trials; ++trial) {
    const std::array<float, 6> cell{len(gen), len(gen), len(gen), ang(gen), ang(gen), ang(gen)};
    const CellMetrics metric = recip(cell);
    if (!valid_metric(cell, metric)) continue;
    const float smax = 0.3f + 0.5f * unit(gen);
    genh(metric, smax, 1 + trial % 3, t);
    if (t.NRef == 0) continue;
    const int nobs = 1 + static_cast<int>(unit(gen) * 12);
    std::vector<float> sobs(nobs), err(nobs);
    for (int i = 0; i < nobs; ++i) {
      const float s = t.ref_s[static_cast<int>(unit(gen) * static_cast<float>(t.NRef))];
      const int kind = static_cast<int>(unit(gen) * 5);
      sobs[i] = kind == 4 ? 0.05f + unit(gen) * smax : s + (unit(gen) - 0.5f) * 2e-3f;
      err[i] = kind == 0   ? std::fabs(s - sobs[i])  // exactly on the boundary
               : kind == 1 ? 0.05f * unit(gen)       // wide: many matches
               : kind == 2 ? 0.0f
                           : 2e-3f * unit(gen);
      if (trial % 50 == 0 && i == 0) err[i] = -1e-3f;  // nothing can match
    }
    const ObservationBins bins(sobs, err, smax, max_unexplained);
    MatchTable a, b;
    const bool ok_a = match_literal(t, sobs, err, a, max_unexplained);
    const bool ok_b = bins.match(t, b);
    ASSERT_EQ(ok_a, ok_b) << trial;
    int without = 0;
    for (int i = 0; i < nobs; ++i) {
      bool any = false;
      for (int j = 0; j < t.NRef; ++j) any = any || std::fabs(t.ref_s[j] - sobs[i]) <= err[i];
      without += any ? 0 : 1;
    }
    ASSERT_EQ(ok_a, without <= max_unexplained) << trial;
    if (!ok_a) {
      ++rejected;
      continue;
    }
    ++accepted;
    at_limit += without == max_unexplained;
    for (int i = 0; i < nobs; ++i) {
      ASSERT_EQ(a.n_match[i], b.n_match[i]) << trial << " " << i;
      for (int q = 0; q < a.n_match[i]; ++q) ASSERT_EQ(a.match_list[i][q], b.match_list[i][q]);
    }
    std::array<int, max_obs> ca{}, cb{};
    ASSERT_EQ(r_factor(t, sobs, err, a, ca), r_factor(t, sobs, err, b, cb));
    ASSERT_EQ(ca, cb);
  }
  EXPECT_GT(accepted, 40);
  EXPECT_GT(rejected, max_unexplained == 0 ? 40 : 20);
  if (max_unexplained > 0) {
    EXPECT_GT(at_limit, 10);
  }
}

}  // namespace
}  // namespace magnolite
