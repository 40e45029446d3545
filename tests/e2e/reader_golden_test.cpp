// Whole runs that stop in or right after the observation reader, compared with golden files.
#include <gtest/gtest.h>

#include "support/golden.h"

namespace magnolite::testing {
namespace {

struct ReaderCase {
  const char* fixture;
  int status;
};

class ReaderGolden : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderGolden, ResultsAndConsoleMatch) {
  const ReaderCase& c = GetParam();
  const RunOutcome out = run_case({c.fixture, {}, {}, {}});
  const std::string stem = std::string(c.fixture).substr(0, std::string(c.fixture).size() - 4);
  EXPECT_EQ(out.status, c.status);
  ASSERT_TRUE(out.results_exist);
  expect_golden("reader/" + stem + ".sup", out.results);
  expect_golden("reader/" + stem + ".console", out.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderGolden,
    ::testing::Values(ReaderCase{"echo_2theta.sat", 0}, ReaderCase{"echo_dstar.sat", 0},
                      ReaderCase{"nobs40.sat", 0}, ReaderCase{"nobs0.sat", 0},
                      ReaderCase{"empty.sat", 1}, ReaderCase{"msg2_nobs41.sat", 1},
                      ReaderCase{"msg3_no_cell.sat", 1}, ReaderCase{"msg4_short.sat", 1},
                      ReaderCase{"msg5_no_m1.sat", 1}, ReaderCase{"msg6_no_k1.sat", 1},
                      ReaderCase{"msg7_no_k2.sat", 1}, ReaderCase{"msg8_no_k3.sat", 1},
                      ReaderCase{"msg9_no_k4.sat", 1}, ReaderCase{"msg10_no_k5.sat", 1},
                      ReaderCase{"strict_k2.sat", 2}, ReaderCase{"bad_obs.sat", 1},
                      ReaderCase{"bad_dstar.sat", 1}),
    [](const auto& param_info) {
      std::string n = param_info.param.fixture;
      n = n.substr(0, n.size() - 4);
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
