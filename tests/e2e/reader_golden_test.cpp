// Whole runs that stop in or right after the observation reader, compared with golden files.
#include <gtest/gtest.h>

#include "support/golden.h"

namespace magnolite::testing {
namespace {

// Each fixture is run once, and its exit status, results file and console transcript are compared
// with stored text. The rows of ReaderCase feed a single parameterized body, so a new fixture
// needs a row here plus a .sup and a .console golden under reader/. The run with a missing file
// stands apart because it has no results file to compare.
struct ReaderCase {
  const char* fixture;
  int status;
};

class ReaderGolden : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderGolden, ResultsAndConsoleMatch) {
  const ReaderCase& c = GetParam();
  const RunOutcome out = run_case({c.fixture, {}, {}, {}});
  // Drops the four characters of ".sat": "empty.sat" becomes "empty", compared with
  // reader/empty.sup and reader/empty.console.
  const std::string stem = std::string(c.fixture).substr(0, std::string(c.fixture).size() - 4);
  EXPECT_EQ(out.status, c.status);
  ASSERT_TRUE(out.results_exist);
  expect_golden("reader/" + stem + ".sup", out.results);
  expect_golden("reader/" + stem + ".console", out.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderGolden,
    ::testing::Values(
        ReaderCase{"echo_2theta.sat", 0}, ReaderCase{"echo_dstar.sat", 0},
        ReaderCase{"nobs40.sat", 0}, ReaderCase{"nobs0.sat", 0}, ReaderCase{"empty.sat", 1},
        ReaderCase{"too_many_observations.sat", 1}, ReaderCase{"missing_cell_record.sat", 1},
        ReaderCase{"missing_observation.sat", 1}, ReaderCase{"missing_multiplier_record.sat", 1},
        ReaderCase{"missing_lattice_record.sat", 1},
        ReaderCase{"missing_k_conditions_record.sat", 1},
        ReaderCase{"missing_k_ranges_record.sat", 1}, ReaderCase{"missing_divisions_record.sat", 1},
        ReaderCase{"missing_r_max_record.sat", 1}, ReaderCase{"strict_k2.sat", 2},
        ReaderCase{"bad_obs.sat", 1}, ReaderCase{"bad_dstar.sat", 1}),
    [](const auto& param_info) {
      std::string n = param_info.param.fixture;
      n = n.substr(0, n.size() - 4);
      // GoogleTest accepts only letters, digits and underscores in these names. The cast matters
      // because isalnum is undefined for negative char values.
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(DriverRun, MissingFileWarnsAndCreatesNothing) {
  const RunOutcome out = run_case({"", {"missing_name"}, {}, {}});
  EXPECT_EQ(out.status, 1);
  EXPECT_FALSE(out.results_exist);
  expect_golden("driver/missing_name.console", out.transcript);
}

}  // namespace
}  // namespace magnolite::testing
