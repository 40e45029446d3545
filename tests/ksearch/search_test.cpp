// Whole-report tests of the propagation-vector search on problems filled as the reader does.
#include "ksearch/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/golden.h"
#include "support/k_golden_cases.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

using testing::given_ranges;
using testing::observe_2theta;
using testing::second_harmonic;
using testing::set_cubic;

struct KRun : testing::SearchRun {
  ProblemRecord& pr = problem;
  KRun() { pr.Kvt = 1; }
  void search() { k(); }
  const std::string& results() const { return out.contents(); }
  std::string transcript() const { return kit.transcript(); }
  // The k part of every progress line, in order.
  std::vector<std::string> progress_k() const {
    std::vector<std::string> ks;
    for (const auto& l : kit.shown) {
      if (l.find("%  S:") != std::string::npos) ks.push_back(l.substr(l.find("k =(") + 4, 21));
    }
    return ks;
  }
};

// What each problem of testing::k_golden_cases is there to show, beside its golden files.
void check_commensurate_f_centred(const KSearchOutcome& k) {
  EXPECT_EQ(k.n_filled, 1);
  EXPECT_EQ(k.top_k[0], (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  ASSERT_EQ(k.best_lines.size(), 6u);
  for (const KSatelliteLine& l : k.best_lines) EXPECT_EQ(l.order, 1);
}

void check_index_limits_last_observation(const KSearchOutcome& k) {
  // floor(s_top a (1 + 1e-6) + 1) with s_top = S(125.454 deg) + its tolerance, a = 4.445
  EXPECT_EQ(k.hkl_max, (std::array<int, 3>{4, 4, 4}));
  EXPECT_EQ(k.n_parent, 189);  // the F-centred triples of the box -4..4
  EXPECT_EQ(k.n_filled, 1);
  EXPECT_EQ(k.top_k[0], (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  ASSERT_EQ(k.best_lines.size(), 6u);
  EXPECT_EQ(k.best_lines[0].hkl, (std::array<int, 3>{2, 0, 0}));  // beyond the old box
}

void check_incommensurate_given_ranges(const KSearchOutcome& k) {
  EXPECT_EQ(k.nstep_x, 0);
  EXPECT_EQ(k.nstep_y, 0);
  EXPECT_EQ(k.nstep_z, 50);
  EXPECT_EQ(k.n_filled, 1);
  EXPECT_EQ(k.top_k[0], (std::array<float, 3>{0.0f, 0.0f, 0.21f}));
}

void check_second_harmonic(const KSearchOutcome& k) {
  std::vector<int> orders;
  for (const KSatelliteLine& l : k.best_lines) orders.push_back(l.order);
  EXPECT_EQ(orders, (std::vector<int>{1, 2, 2, 1, 2}));
}

void check_equal_to_best_takes_first_place(const KSearchOutcome& k) {
  EXPECT_EQ(k.n_filled, 3);
  ASSERT_EQ(k.top_k.size(), 5u);
  EXPECT_EQ(k.top_k[0], (std::array<float, 3>{0.5f, 0.0f, 0.0f}));  // the last one found
  EXPECT_EQ(k.top_k[2], (std::array<float, 3>{0.0f, 0.0f, 0.5f}));  // the first one found
}

void check_equal_to_later_entry_goes_behind(const KSearchOutcome& k) {
  EXPECT_EQ(k.n_filled, 3);
  ASSERT_EQ(k.top_k.size(), 4u);
  EXPECT_EQ(k.top_k[1][2], 0.25f);
  EXPECT_EQ(k.top_k[2][2], 0.75f);
  EXPECT_EQ(k.top_r[1], k.top_r[2]);
}

void check_above_thirty_no_best_record(const KSearchOutcome& k) {
  EXPECT_EQ(k.n_found, 1);
  EXPECT_EQ(k.n_filled, 0);
  EXPECT_EQ(k.top_k.size(), 1u);
  EXPECT_FALSE(k.has_best_record);
  EXPECT_TRUE(k.best_lines.empty());
}

void check_satellite_without_angle(const KSearchOutcome& k) {
  ASSERT_EQ(k.best_lines.size(), 1u);
  EXPECT_TRUE(std::isnan(k.best_lines[0].tth_cal));
}

struct GoldenCheck {
  std::string_view name;
  void (*check)(const KSearchOutcome&);
};
constexpr GoldenCheck kGoldenChecks[] = {
    {"commensurate_f_centred", check_commensurate_f_centred},
    {"index_limits_last_observation", check_index_limits_last_observation},
    {"incommensurate_given_ranges", check_incommensurate_given_ranges},
    {"second_harmonic", check_second_harmonic},
    {"equal_to_best_takes_first_place", check_equal_to_best_takes_first_place},
    {"equal_to_later_entry_goes_behind", check_equal_to_later_entry_goes_behind},
    {"above_thirty_no_best_record", check_above_thirty_no_best_record},
    {"satellite_without_angle", check_satellite_without_angle},
};

class KSearchGolden : public ::testing::TestWithParam<testing::KGoldenCase> {};

TEST_P(KSearchGolden, ResultsAndConsoleMatch) {
  const testing::KGoldenCase& c = GetParam();
  const testing::KGoldenRun r = testing::run_k_golden(c);
  testing::expect_golden(std::string("ksearch/") + c.name + ".sup", r.results);
  testing::expect_golden(std::string("ksearch/") + c.name + ".console", r.transcript);
  const auto check = std::find_if(std::begin(kGoldenChecks), std::end(kGoldenChecks),
                                  [&](const GoldenCheck& g) { return g.name == c.name; });
  ASSERT_NE(check, std::end(kGoldenChecks)) << "no check for " << c.name;
  check->check(r.outcome);
}

INSTANTIATE_TEST_SUITE_P(Problems, KSearchGolden, ::testing::ValuesIn(testing::k_golden_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Without the harmonic the order-2 peaks stay unexplained.
TEST(KSearch, SecondHarmonicPeaksNeedTheHarmonic) {
  KRun r;
  second_harmonic(r.pr);
  r.pr.harmonic_index = 0;
  r.search();
  EXPECT_TRUE(r.progress_k().empty());
  KRun with;
  second_harmonic(with.pr);
  with.search();
  EXPECT_EQ(with.progress_k(), std::vector<std::string>{" 0.0000 0.0000 0.2100"});
}

// Harmonic order 1 repeats the first-order set: same R-factor, order 1 printed for either set.
TEST(KSearch, HarmonicOneRepeatsTheFirstOrder) {
  std::string reports[2];
  for (int n : {0, 1}) {
    KRun r;
    r.pr.cell = {3.578f, 3.578f, 5.618f, 90.0f, 90.0f, 120.0f};
    r.pr.lattice = 1;
    r.pr.harmonic_index = n;
    r.pr.Nsol = 1;
    r.pr.r_max = 5.0f;
    observe_2theta(r.pr, {5.163f, 19.511f, 30.085f, 45.155f, 46.093f, 50.199f, 55.748f}, 0.05f,
                   2.41f);
    given_ranges(r.pr, 0, 0, 0, 0, 0, 0, 0.21f, 0.21f, 0);
    r.search();
    reports[n] = r.results();
  }
  EXPECT_NE(reports[0].find("R-Factor:   0.0100"), std::string::npos) << reports[0];
  // With order 1 the second set's copies are the last matches recorded, printed with order 1.
  const std::string harmonic_line =
      "     and its harmonic of order  1, kn = (  0.0000  0.0000  0.2100) \n";
  EXPECT_EQ(reports[1], reports[0] + harmonic_line);
}

// MnO's six magnetic peaks with a seventh that no vector explains along with them. Nothing is
// accepted; the silent second pass names the stray peak and (1/2, 1/2, 1/2), and writes nothing.
// Two stray peaks: leaving out one is not enough, and there is no hint.
TEST(KSearchHints, NameThePeakThatStopsEveryVector) {
  struct Case {
    std::initializer_list<float> tth;
    std::vector<int> left_out;  // of the first hint; empty: no hint
  };
  const Case cases[] = {
      {{27.156f, 53.430f, 64.000f, 72.432f, 89.549f, 106.624f, 125.454f}, {3}},
      {{27.156f, 53.430f, 72.432f, 89.549f, 106.624f, 125.454f, 38.000f}, {7}},
      {{27.156f, 33.000f, 53.430f, 64.000f, 72.432f, 89.549f, 106.624f, 125.454f}, {}},
  };
  for (const Case& c : cases) {
    KRun run;
    set_cubic(run.pr, 4.445f);
    observe_2theta(run.pr, c.tth, 0.05f, 2.41f);
    run.pr.lattice = 3;
    run.pr.Nsol = 5;
    run.pr.r_max = 1.0f;
    given_ranges(run.pr, 0, 1, 20, 0, 1, 20, 0, 1, 20);
    run.unexplained_hints = true;
    const KSearchOutcome k = run.k();
    SCOPED_TRACE(::testing::PrintToString(c.left_out));
    EXPECT_EQ(k.n_accepted, 0);
    EXPECT_TRUE(k.hint_pass);
    EXPECT_EQ(run.results().find("unexplained"), std::string::npos);
    EXPECT_EQ(run.transcript().find("unexplained"), std::string::npos);
    if (c.left_out.empty()) {
      EXPECT_TRUE(k.hints.empty());
      continue;
    }
    ASSERT_FALSE(k.hints.empty());
    EXPECT_EQ(k.hints[0].left_out, c.left_out);
    EXPECT_EQ(k.hints[0].k, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(k.hints[0].F_defined);
    EXPECT_GT(k.hints[0].F, 0.0);
  }
}

}  // namespace
}  // namespace magnolite
