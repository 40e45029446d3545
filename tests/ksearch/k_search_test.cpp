// Whole-report tests of the propagation-vector search on problems filled as the reader does.
#include "ksearch/k_search.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

// Observations as 2theta in degrees (Idat = 1): S and its tolerance as the reader derives them.
void observe_2theta(ProblemRecord& pr, std::initializer_list<float> tth, float tol, float lambda) {
  pr.Idat = 1;
  pr.tolerance = tol;
  pr.wavelength = lambda;
  for (float v : tth) {
    const int i = pr.NOBS++;
    const float theta = 0.5f * v * 0.017453292f;
    pr.obs_value[i] = v;
    pr.tth_obs[i] = v;
    pr.sobs[i] = 2.0f * static_cast<float>(std::sin(static_cast<double>(theta))) / lambda;
    pr.sobs_error[i] =
        0.017453292f * tol * static_cast<float>(std::cos(static_cast<double>(theta))) / lambda;
  }
}

// Observations as d* in 1/angstrom (Idat = 2).
void observe_dstar(ProblemRecord& pr, std::initializer_list<float> dstar, float tol, float lambda) {
  pr.Idat = 2;
  pr.tolerance = tol;
  pr.wavelength = lambda;
  for (float v : dstar) {
    const int i = pr.NOBS++;
    pr.obs_value[i] = v;
    pr.sobs[i] = v;
    pr.sobs_error[i] = tol;
    pr.tth_obs[i] =
        2.0f * static_cast<float>(std::asin(static_cast<double>(lambda * 0.5f * v))) * 57.29578f;
  }
}

void given_ranges(ProblemRecord& pr, float kx0, float kx1, int nx, float ky0, float ky1, int ny,
                  float kz0, float kz1, int nz) {
  pr.k_ranges_given = 1;
  pr.Kxmin = kx0, pr.Kxmax = kx1, pr.ndiv_x = nx;
  pr.Kymin = ky0, pr.Kymax = ky1, pr.ndiv_y = ny;
  pr.Kzmin = kz0, pr.Kzmax = kz1, pr.ndiv_z = nz;
}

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

void set_cubic(ProblemRecord& pr, float a) { pr.cell = {a, a, a, 90.0f, 90.0f, 90.0f}; }

// One search problem, its golden results file and console, and what it is there to show.
struct GoldenCase {
  const char* name;  // tests/golden/ksearch/<name>.sup and .console
  void (*setup)(ProblemRecord&);
  void (*check)(const KSearchOutcome&);
};

// MnO, F-centred cubic: the antiferromagnetic peaks are first-order satellites of k =
// (1/2,1/2,1/2).
void commensurate_f_centred(ProblemRecord& pr) {
  pr.cell = {4.445f, 4.445f, 4.445f, 90.0f, 90.0f, 90.0f};
  pr.lattice = 3;
  pr.Nsol = 3;
  pr.r_max = 5.0f;
  observe_2theta(pr, {27.156f, 53.43f, 72.432f, 89.549f, 106.624f, 125.454f}, 0.05f, 2.41f);
  given_ranges(pr, 0, 1, 2, 0, 1, 2, 0, 1, 2);
}
void check_commensurate_f_centred(const KSearchOutcome& k) {
  EXPECT_EQ(k.n_filled, 1);
  EXPECT_EQ(k.top_k[0], (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  ASSERT_EQ(k.best_lines.size(), 6u);
  for (const KSatelliteLine& l : k.best_lines) EXPECT_EQ(l.order, 1);
}

// The index box holds every parent whose satellites can reach the largest peak, wherever it
// stands in the file: with the smallest peak last, a box from the last observation alone held
// only (0,0,0) and nothing indexed the larger peaks; now k = (1/2, 1/2, 1/2) explains them all
// (the satellites of (2,0,0), (3,1,1), ... lie beyond that old box).
void index_limits_last_observation(ProblemRecord& pr) {
  commensurate_f_centred(pr);
  pr.NOBS = 0;
  observe_2theta(pr, {53.43f, 72.432f, 89.549f, 106.624f, 125.454f, 27.156f}, 0.05f, 2.41f);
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

// Holmium-like hexagonal cell with satellites of the incommensurate k = (0, 0, 0.21): a zero-width
// range along a* (ndiv 4) and a range along b* with no divisions both hold their component at Kmin.
void incommensurate_given_ranges(ProblemRecord& pr) {
  pr.cell = {3.578f, 3.578f, 5.618f, 90.0f, 90.0f, 120.0f};
  pr.lattice = 1;
  pr.Nsol = 3;
  pr.r_max = 5.0f;
  observe_2theta(pr, {5.163f, 19.511f, 30.085f, 45.155f, 46.093f, 50.199f, 55.748f}, 0.05f, 2.41f);
  given_ranges(pr, 0, 0, 4, 0, 1, 0, 0, 0.5f, 50);
}
void check_incommensurate_given_ranges(const KSearchOutcome& k) {
  EXPECT_EQ(k.nstep_x, 0);
  EXPECT_EQ(k.nstep_y, 0);
  EXPECT_EQ(k.nstep_z, 50);
  EXPECT_EQ(k.n_filled, 1);
  EXPECT_EQ(k.top_k[0], (std::array<float, 3>{0.0f, 0.0f, 0.21f}));
}

// Peaks of order 2 are indexed only by the harmonic satellites; the report names their order.
void second_harmonic(ProblemRecord& pr) {
  pr.cell = {3.578f, 3.578f, 5.618f, 90.0f, 90.0f, 120.0f};
  pr.lattice = 1;
  pr.harmonic_index = 2;
  pr.Nsol = 2;
  pr.r_max = 5.0f;
  observe_2theta(pr, {5.163f, 10.337f, 14.293f, 19.511f, 47.054f}, 0.05f, 2.41f);
  given_ranges(pr, 0, 0, 0, 0, 0, 0, 0, 0.42f, 2);
}
void check_second_harmonic(const KSearchOutcome& k) {
  std::vector<int> orders;
  for (const KSatelliteLine& l : k.best_lines) orders.push_back(l.order);
  EXPECT_EQ(orders, (std::vector<int>{1, 2, 2, 1, 2}));
}

// Three equivalent vectors with the same R: each takes first place in turn. Nsol = 5 leaves two
// rows never filled.
void equal_to_best_takes_first_place(ProblemRecord& pr) {
  set_cubic(pr, 5.0f);
  pr.lattice = 1;
  pr.Nsol = 5;
  pr.r_max = 5.0f;
  observe_dstar(pr, {0.1003f}, 0.001f, 1.54f);
  given_ranges(pr, 0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1);
}
void check_equal_to_best_takes_first_place(const KSearchOutcome& k) {
  EXPECT_EQ(k.n_filled, 3);
  ASSERT_EQ(k.top_k.size(), 5u);
  EXPECT_EQ(k.top_k[0], (std::array<float, 3>{0.5f, 0.0f, 0.0f}));  // the last one found
  EXPECT_EQ(k.top_k[2], (std::array<float, 3>{0.0f, 0.0f, 0.5f}));  // the first one found
}

// kz = 0.25 and 0.75 give the same R, worse than kz = 0.5 found between them: the later one goes
// behind the earlier one.
void equal_to_later_entry_goes_behind(ProblemRecord& pr) {
  set_cubic(pr, 5.0f);
  pr.lattice = 1;
  pr.Nsol = 4;
  pr.r_max = 50.0f;
  observe_dstar(pr, {0.125f, 0.2236f}, 0.03f, 1.54f);
  given_ranges(pr, 0, 0, 0, 0, 0, 0, 0.25f, 0.75f, 2);
}
void check_equal_to_later_entry_goes_behind(const KSearchOutcome& k) {
  EXPECT_EQ(k.n_filled, 3);
  ASSERT_EQ(k.top_k.size(), 4u);
  EXPECT_EQ(k.top_k[1][2], 0.25f);
  EXPECT_EQ(k.top_k[2][2], 0.75f);
  EXPECT_EQ(k.top_r[1], k.top_r[2]);
}

// A solution above R = 30 is written but never enters the list; Nsol = 0 gives a list of one.
void above_thirty_no_best_record(ProblemRecord& pr) {
  set_cubic(pr, 5.0f);
  pr.lattice = 1;
  pr.Nsol = 0;
  pr.r_max = 50.0f;
  observe_dstar(pr, {0.09f}, 0.05f, 1.54f);
  given_ranges(pr, 0, 0, 0, 0, 0, 0, 0.25f, 0.25f, 3);
}
void check_above_thirty_no_best_record(const KSearchOutcome& k) {
  EXPECT_EQ(k.n_found, 1);
  EXPECT_EQ(k.n_filled, 0);
  EXPECT_EQ(k.top_k.size(), 1u);
  EXPECT_FALSE(k.has_best_record);
  EXPECT_TRUE(k.best_lines.empty());
}

// A satellite beyond the reach of the wavelength has no 2theta: asterisks, never NaN.
void satellite_without_angle(ProblemRecord& pr) {
  set_cubic(pr, 5.0f);
  pr.lattice = 1;
  pr.Nsol = 1;
  pr.r_max = 5.0f;
  observe_dstar(pr, {0.9f}, 0.01f, 2.5f);
  given_ranges(pr, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0);
}
void check_satellite_without_angle(const KSearchOutcome& k) {
  ASSERT_EQ(k.best_lines.size(), 1u);
  EXPECT_TRUE(std::isnan(k.best_lines[0].tth_cal));
}

class KSearchGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(KSearchGolden, ResultsAndConsoleMatch) {
  const GoldenCase& c = GetParam();
  KRun r;
  c.setup(r.pr);
  const KSearchOutcome k = r.k();
  testing::expect_golden(std::string("ksearch/") + c.name + ".sup", r.results());
  testing::expect_golden(std::string("ksearch/") + c.name + ".console", r.transcript());
  c.check(k);
}

INSTANTIATE_TEST_SUITE_P(
    Problems, KSearchGolden,
    ::testing::Values(
        GoldenCase{"commensurate_f_centred", commensurate_f_centred, check_commensurate_f_centred},
        GoldenCase{"index_limits_last_observation", index_limits_last_observation,
                   check_index_limits_last_observation},
        GoldenCase{"incommensurate_given_ranges", incommensurate_given_ranges,
                   check_incommensurate_given_ranges},
        GoldenCase{"second_harmonic", second_harmonic, check_second_harmonic},
        GoldenCase{"equal_to_best_takes_first_place", equal_to_best_takes_first_place,
                   check_equal_to_best_takes_first_place},
        GoldenCase{"equal_to_later_entry_goes_behind", equal_to_later_entry_goes_behind,
                   check_equal_to_later_entry_goes_behind},
        GoldenCase{"above_thirty_no_best_record", above_thirty_no_best_record,
                   check_above_thirty_no_best_record},
        GoldenCase{"satellite_without_angle", satellite_without_angle,
                   check_satellite_without_angle}),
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
