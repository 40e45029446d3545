// The acceptance rule and the R sum on hand-made satellite tables.
#include "ksearch/scan/acceptance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace magnolite {
namespace {

struct Outcome {
  bool accepted = false;
  float r = -1;
  std::array<int, max_obs> n_match{};
  std::array<KMatchList, max_obs> match_list{};
  std::array<int, max_obs> taken{};
};

Outcome apply(const std::vector<float>& sat, const std::vector<float>& sobs,
              const std::vector<float>& err, int max_unexplained) {
  std::array<float, max_obs> so{}, se{};
  for (std::size_t i = 0; i < sobs.size(); ++i) {
    so[i] = sobs[i];
    se[i] = err[i];
  }
  Outcome o;
  o.n_match.fill(-7);
  o.taken.fill(-7);
  o.accepted = accept_vector(
      static_cast<int>(sobs.size()), static_cast<int>(sat.size()), so, se, max_unexplained,
      [&](int i) { return [&, i](int s) { return within_tolerance(sat[s], so[i], se[i]); }; },
      [&](int s) { return sat[s]; }, o.n_match, o.match_list, o.taken, o.r);
  return o;
}

TEST(KAcceptance, TakesTheClosestOfTheKeptAndSumsInOrder) {
  struct Case {
    const char* name;
    std::vector<float> sat, sobs, err;
    int max_unexplained;
    bool accepted;
    std::vector<int> n_match, taken;
    float r;  // percent; -1 where the vector is rejected and r stays as it was
  };
  // 25 satellites within the tolerance of 1.0; the 25th (index 24) would be the closest.
  std::vector<float> many(25, 1.03f);
  many[24] = 1.0f;
  const Case cases[] = {
      {"closest",
       {1.2f, 0.95f, 1.04f},
       {1.0f},
       {0.1f},
       0,
       true,
       {2},
       {2},
       100.0f * (std::fabs(1.04f - 1.0f) / 1.0f)},
      // two satellites at the same S: the first in table order
      {"the first on a tie", {2.0f, 0.5f, 0.5f}, {0.5f}, {0.01f}, 0, true, {2}, {1}, 0.0f},
      {"the boundary is kept", {1.5f}, {1.0f}, {0.5f}, 0, true, {1}, {0}, 50.0f},
      {"the 25th is never kept",
       many,
       {1.0f},
       {0.05f},
       0,
       true,
       {24},
       {0},
       100.0f * (std::fabs(1.03f - 1.0f) / 1.0f)},
      {"left out at its tolerance",
       {2.0f, 4.1f},
       {2.0f, 3.0f, 4.0f},
       {0.1f, 0.2f, 0.2f},
       1,
       true,
       {1, 0, 1},
       {0, -1, 1},
       100.0f * ((0.0f / 2.0f + 0.2f / 3.0f) + std::fabs(4.1f - 4.0f) / 4.0f)},
      {"one too many left out",
       {2.0f},
       {2.0f, 3.0f, 4.0f},
       {0.1f, 0.1f, 0.1f},
       1,
       false,
       // rejected at the third: the first two filled, nothing past
       {1, 0, 0},
       {-7, -7, -7},
       -1},
      {"rejected at once", {2.0f}, {3.0f, 2.0f}, {0.1f, 0.1f}, 0, false, {0, -7}, {-7, -7}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = apply(c.sat, c.sobs, c.err, c.max_unexplained);
    EXPECT_EQ(o.accepted, c.accepted);
    EXPECT_EQ(o.r, c.r);
    for (std::size_t i = 0; i < c.n_match.size(); ++i) {
      EXPECT_EQ(o.n_match[i], c.n_match[i]) << i;
      EXPECT_EQ(o.taken[i], c.taken[i]) << i;
    }
  }
  const Outcome o = apply(many, {1.0f}, {0.05f}, 0);
  for (int t = 0; t < max_k_matches; ++t) EXPECT_EQ(o.match_list[0][t], t);
}

// Offered out of table order, the closest is still the lowest index of the smallest deviation.
TEST(KAcceptance, ClosestOutOfOrderTakesTheLowestIndexOnATie) {
  KClosest c;
  EXPECT_EQ(c.index, -1);
  c.offer(9, 0.25f);
  c.offer(4, 0.5f);
  c.offer(7, 0.25f);
  c.offer(3, 0.25f);
  c.offer(5, 0.25f);
  EXPECT_EQ(c.index, 3);
  EXPECT_EQ(c.deviation, 0.25f);
}

}  // namespace
}  // namespace magnolite
