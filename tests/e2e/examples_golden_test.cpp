// The bundled examples, run whole: each finds the answer its comment states.
#include <gtest/gtest.h>

#include "support/golden.h"

namespace magnolite::testing {
namespace {

struct ExampleCase {
  const char* name;
  const char* expected;  // a line the results file must hold
};

class ExampleRun : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleRun, MatchesGoldenAndFindsTheAnswer) {
  const ExampleCase& c = GetParam();
  const RunOutcome out = run_case({std::string("examples/") + c.name + ".sat", {}, {}, {}});
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.results.find(c.expected), std::string::npos) << c.expected;
  expect_golden(std::string("examples/") + c.name + ".sup", out.results);
  expect_golden(std::string("examples/") + c.name + ".console", out.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleRun,
    ::testing::Values(
        ExampleCase{"mno_antiferro",
                    "                                   k  = (  0.5000  0.5000  0.5000) "},
        ExampleCase{"holmium_cone", " => The best cell is: 1a x 1b x 6c  (R_factor ="},
        ExampleCase{"cuo_monoclinic",
                    "                                   k  = (  0.5000  1.0000  0.5000) "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Four peaks of holmium's k = (0, 0, 1/6): the list by R puts a general vector first, the section
// by figure of merit the refined (0, 0, 1/6) on the line DT.
TEST(ExampleRun, FewPeaksFigureOfMeritRanksTheTrueVectorFirst) {
  const RunOutcome out =
      run_case({"examples/holmium_few_peaks.sat", {"--fom", "holmium_few_peaks"}, {}, {}});
  EXPECT_EQ(out.status, 0);
  const std::size_t by_r = out.results.find("     Kx        Ky        Kz       R-factor \n");
  ASSERT_NE(by_r, std::string::npos);
  EXPECT_EQ(out.results.substr(by_r + 44, 43), "    0.0031    0.0031    0.1664      0.0760\n");
  const std::size_t by_f = out.results.find(" => Distinct candidates by figure of merit");
  ASSERT_NE(by_f, std::string::npos);
  const std::size_t first = out.results.find("\n    1 ", by_f);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.results.substr(first + 1, 36), "    1   0.00000   0.00000   0.16666 ");
  EXPECT_NE(out.results.find(" DT ", first), std::string::npos);
  expect_golden("examples/holmium_few_peaks_fom.sup", out.results);
  expect_golden("examples/holmium_few_peaks_fom.console", out.transcript);
}

// Three peaks of MnO's k = (1/2, 1/2, 1/2) with the noise of fitted positions: a general vector
// refined on three peaks fits them exactly; the figure of merit counts the three parameters it
// spent (F "-": underdetermined, ranked last) and puts the point L first.
TEST(ExampleRun, ThreePeaksRankTheSpecialPointBeforeExactGeneralFits) {
  const RunOutcome out =
      run_case({"examples/mno_three_peaks.sat", {"--fom", "mno_three_peaks"}, {}, {}});
  EXPECT_EQ(out.status, 0);
  const std::size_t by_f = out.results.find(" => Distinct candidates by figure of merit");
  ASSERT_NE(by_f, std::string::npos);
  const std::size_t first = out.results.find("\n    1 ", by_f);
  ASSERT_NE(first, std::string::npos);
  const std::string row = out.results.substr(first + 1, out.results.find('\n', first + 1) - first);
  EXPECT_EQ(row.substr(0, 36), "    1   0.50000   0.50000   0.50000 ");
  EXPECT_NE(row.find("  0 L "), std::string::npos) << row;
  EXPECT_NE(out.results.find("  3 GP             (u,v,w)                    -"), std::string::npos);
  expect_golden("examples/mno_three_peaks_fom.sup", out.results);
  expect_golden("examples/mno_three_peaks_fom.console", out.transcript);
}

}  // namespace
}  // namespace magnolite::testing
