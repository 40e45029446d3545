// Every satellite of a vector up to an S: hand-counted lists, and the S values of the search
// itself.
#include "ksearch/scan/satellite_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ksearch/search.h"
#include "support/k_golden_cases.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

using Hkl = std::array<int, 3>;

ProblemRecord cubic(float a, int lattice, int harmonic_index) {
  ProblemRecord pr;
  pr.cell = {a, a, a, 90.0f, 90.0f, 90.0f};
  pr.lattice = lattice;
  pr.harmonic_index = harmonic_index;
  return pr;
}

struct Expected {
  Hkl hkl;
  int multiple;
  bool harmonic;
  float s;
};

void expect_list(const KSatelliteList& list, const std::vector<Expected>& expected) {
  ASSERT_EQ(list.satellites.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const KSatellite& s = list.satellites[i];
    EXPECT_EQ(s.hkl, expected[i].hkl) << "entry " << i;
    EXPECT_EQ(s.multiple, expected[i].multiple) << "entry " << i;
    EXPECT_EQ(s.harmonic, expected[i].harmonic) << "entry " << i;
    EXPECT_FLOAT_EQ(s.s, expected[i].s) << "entry " << i;
  }
  EXPECT_TRUE(list.complete);
}

// Cubic P, a = 4, k = (0 0 1/2): 0 + k and (0 0 1) − k at |(0 0 1/2)| / 4; then the eight of
// length |(1 0 1/2)| / 4, in the order the search forms them (h outermost from −1), each written
// with its first non-zero index positive.
TEST(KSatellites, HandCountedListInAscendingSThenTheSearchsOrder) {
  const ProblemRecord pr = cubic(4.0f, 1, 0);
  const std::array<double, 3> k = {0.0, 0.0, 0.5};
  const float s1 = 0.125f, s2 = static_cast<float>(std::sqrt(1.25) / 4.0);
  expect_list(k_satellites(pr, k, 0.2f), {{{0, 0, 0}, 1, false, s1}, {{0, 0, 1}, -1, false, s1}});
  expect_list(k_satellites(pr, k, 0.3f), {{{0, 0, 0}, 1, false, s1},
                                          {{0, 0, 1}, -1, false, s1},
                                          {{1, 0, 0}, 1, false, s2},
                                          {{1, 0, -1}, 1, false, s2},
                                          {{0, 1, 0}, 1, false, s2},
                                          {{0, 1, -1}, 1, false, s2},
                                          {{0, 1, 0}, -1, false, s2},
                                          {{0, 1, 1}, -1, false, s2},
                                          {{1, 0, 0}, -1, false, s2},
                                          {{1, 0, 1}, -1, false, s2}});
  // Body-centred: (0 0 1) is no parent, (1 0 1) and (0 1 1) and their mates are.
  expect_list(k_satellites(cubic(4.0f, 4, 0), k, 0.3f), {{{0, 0, 0}, 1, false, s1},
                                                         {{1, 0, -1}, 1, false, s2},
                                                         {{0, 1, -1}, 1, false, s2},
                                                         {{0, 1, 1}, -1, false, s2},
                                                         {{1, 0, 1}, -1, false, s2}});
}

TEST(KSatellites, HarmonicOrderFollowsOrderOneAtEqualS) {
  // k = (0 0 1/4), order 2: 0 + k, then 0 + 2k and (0 0 1) − 2k at 1/8, (0 0 1) − k at 3/16.
  const ProblemRecord pr = cubic(4.0f, 1, 2);
  expect_list(k_satellites(pr, {0.0, 0.0, 0.25}, 0.19f), {{{0, 0, 0}, 1, false, 0.0625f},
                                                          {{0, 0, 0}, 2, true, 0.125f},
                                                          {{0, 0, 1}, -2, true, 0.125f},
                                                          {{0, 0, 1}, -1, false, 0.1875f}});
  // A negative order: h − (−1)k = h + k, told apart from order 1 only by the flag.
  const KSatelliteList minus = k_satellites(cubic(4.0f, 1, -1), {0.0, 0.0, 0.25}, 0.07f);
  expect_list(minus, {{{0, 0, 0}, 1, false, 0.0625f}, {{0, 0, 0}, -1, true, 0.0625f}});
}

TEST(KSatellites, NothingForAnUnusableRangeCellOrVectorAndTruncationIsSaid) {
  const ProblemRecord pr = cubic(4.0f, 1, 0);
  const std::array<double, 3> k = {0.1, 0.2, 0.3};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const double dnan = std::numeric_limits<double>::quiet_NaN();
  for (const float s_max : {0.0f, -1.0f, nan, std::numeric_limits<float>::infinity()}) {
    EXPECT_TRUE(k_satellites(pr, k, s_max).satellites.empty()) << s_max;
  }
  EXPECT_TRUE(k_satellites(pr, {dnan, 0.0, 0.0}, 0.5f).satellites.empty());
  EXPECT_TRUE(k_satellites(cubic(0.0f, 1, 0), k, 0.5f).satellites.empty());
  EXPECT_TRUE(k_satellites(pr, k, 2.0f).complete);
  EXPECT_FALSE(k_satellites(pr, k, 100.0f).complete);  // a box of 803³ triples
}

// Same bits as the search: each matched satellite of the best vector (the results file's lines)
// and each satellite of the first candidates up to the largest peak (where the search's own index
// box is complete) is in the list, at the very S the search gave it.
void expect_search_satellites_listed(const KSearchOutcome& k, const ProblemRecord& pr,
                                     const std::string& name) {
  float s_box = 0;
  for (int i = 0; i < pr.NOBS; ++i) s_box = std::max(s_box, pr.sobs[i] + pr.sobs_error[i]);
  auto below_box = [s_box](std::vector<float> s) {
    s.erase(std::remove_if(s.begin(), s.end(), [s_box](float x) { return !(x <= s_box); }),
            s.end());
    std::sort(s.begin(), s.end());
    return s;
  };
  auto listed = [](const KSatelliteList& list, const KSatellite& want) {
    return std::any_of(list.satellites.begin(), list.satellites.end(), [&](const KSatellite& s) {
      return s.hkl == want.hkl && s.multiple == want.multiple && s.harmonic == want.harmonic &&
             s.s == want.s;
    });
  };
  if (!k.best_lines.empty()) {
    ASSERT_TRUE(k.best_satellite_list) << name;
    for (const KSatelliteLine& line : k.best_lines) {
      if (line.unexplained) continue;
      const bool harmonic = line.order != 1;
      EXPECT_TRUE(
          listed(*k.best_satellite_list, satellite_of(line.hkl, line.order, harmonic, line.s_cal)))
          << name << ": (" << line.hkl[0] << ' ' << line.hkl[1] << ' ' << line.hkl[2] << ") − "
          << line.order << "k at " << line.s_cal;
    }
    std::vector<float> mine;
    for (const KSatellite& s : k.best_satellite_list->satellites) mine.push_back(s.s);
    EXPECT_EQ(below_box(mine), below_box(k.best_satellites)) << name;
  }
  ASSERT_EQ(k.candidate_satellite_lists.size(),
            std::min<std::size_t>(k.candidates.candidates.size(), k_listed_candidates))
      << name;
  for (std::size_t j = 0; j < k.candidate_satellites.size(); ++j) {
    const KSatelliteList& list = k.candidate_satellite_lists[j];
    EXPECT_EQ(list.k, k.candidates.candidates[j].shown()) << name;
    std::vector<float> mine;
    for (const KSatellite& s : list.satellites) mine.push_back(s.s);
    EXPECT_EQ(below_box(mine), below_box(k.candidate_satellites[j].s))
        << name << ", candidate " << j + 1;
    for (const float s : k.candidate_satellites[j].closest_s) {
      if (std::isnan(s)) continue;
      EXPECT_TRUE(std::find(mine.begin(), mine.end(), s) != mine.end()) << name << ' ' << s;
    }
  }
}

TEST(KSatellites, TheSearchsOwnValuesForTheBestVectorAndTheCandidates) {
  int with_best = 0, with_candidates = 0;
  for (const testing::KGoldenCase& c : testing::k_golden_cases) {
    testing::SearchRun run;
    run.problem.Kvt = 1;
    c.setup(run.problem);
    ProblemRecord& p = run.problem;  // smax as the reader derives it
    for (int i = 0; i < p.NOBS; ++i) p.smax = std::max(p.smax, p.sobs[i] + 10.0f * p.sobs_error[i]);
    KSearchOptions options = run.k_options();
    options.candidates = options.satellite_positions = options.satellite_lists = true;
    options.satellite_s_max = 2.0f * run.problem.smax;  // beyond the peaks: the pattern's range
    const KSearchOutcome k = k_search(run.problem, run.context(), options);
    expect_search_satellites_listed(k, k.searched, c.name);
    if (k.best_satellite_list) {
      ++with_best;
      EXPECT_EQ(k.best_satellite_list->s_max, options.satellite_s_max);
      EXPECT_FALSE(k.best_satellite_list->satellites.empty()) << c.name;
    }
    with_candidates += !k.candidate_satellite_lists.empty();
  }
  EXPECT_GE(with_best, 5);
  EXPECT_GE(with_candidates, 5);
}

}  // namespace
}  // namespace magnolite
