// The two bundled measured patterns, from the pattern files to k as a user runs them: the
// observation file each gives is kept as a golden file, and the search on it ranks the published
// vector first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/peaks_run.h"
#include "driver/session.h"
#include "support/golden.h"

namespace magnolite::testing {
namespace {

struct MeasuredCase {
  const char* name;
  std::vector<std::string> args;  // files under examples/measured/
  std::array<double, 3> k;        // the published vector
};

std::string measured(const std::string& file) {
  return std::string(MAGNOLITE_SOURCE_DIR) + "/examples/measured/" + file;
}

class MeasuredPatternGolden : public ::testing::TestWithParam<MeasuredCase> {};

TEST_P(MeasuredPatternGolden, GivesTheObservationFileAndThePublishedVector) {
  const MeasuredCase& c = GetParam();
  const PeaksArguments a = parse_peaks_arguments(c.args);
  ASSERT_EQ(a.error, "");
  const PeaksOutcome out = extract_peaks(a.options);
  ASSERT_EQ(out.status, 0) << out.stop_text;
  // The title and comments name the files as given: the golden file holds them from the
  // project's top.
  std::string sat = out.sat_text;
  for (std::size_t at; (at = sat.find(MAGNOLITE_SOURCE_DIR)) != std::string::npos;)
    sat.erase(at, std::string(MAGNOLITE_SOURCE_DIR).size() + 1);
  expect_golden(std::string("patterns/") + c.name + ".sat", sat);

  RunOptions options;
  options.fom = true;
  options.k_max_listed = 2000;  // as magnolite-peaks --search lists them
  options.max_unexplained = 1;  // as magnolite-peaks --search runs it from 7 peaks on
  if (out.sat->record.NOBS < 7) options.max_unexplained = 0;
  const magnolite::RunOutcome run =
      run_in_memory(out.sat_text, std::string(c.name) + ".sat", options);
  ASSERT_EQ(run.status, 0) << run.stop_text;
  const auto& candidates = run.search.outcome.k.candidates.candidates;
  ASSERT_FALSE(candidates.empty());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(candidates[0].shown()[i], c.k[i], 1e-4) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MeasuredPatternGolden,
    ::testing::Values(
        MeasuredCase{
            "er2ge2o7",
            {"--reference", measured("er2ge2o7_hb2a/Er2Ge2O7_op2112_Ge113_2K.gss"), "--structure",
             measured("er2ge2o7_hb2a/ErGeO_distbase.cif"), "--instrument",
             measured("er2ge2o7_hb2a/HB2A_ge113_op2112_Si_cycle866.instprm"), "--exclude",
             "60.8:62.35,72:74,113:117", measured("er2ge2o7_hb2a/Er2Ge2O7_op2112_Ge113_0p5K.gss")},
            {0, 0, 0}},
        MeasuredCase{"ba6co6clo15",
                     {"--structure", measured("ba6co6clo15_d1b/Ba6Co6.cif"), "--instrument",
                      measured("ba6co6clo15_d1b/D1B.PRM"), measured("ba6co6clo15_d1b/Ba6Co6.xye")},
                     {0, 0, 0.5}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace magnolite::testing
