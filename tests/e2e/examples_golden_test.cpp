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

}  // namespace
}  // namespace magnolite::testing
