// What the k search refuses before it starts: the message of each refusal, and the silent check
// that the automatic grid asks in advance agreeing with it.
#include "ksearch/check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/memory_kit.h"

namespace magnolite {
namespace {

// Two observations on a cubic P cell, a = 5.
ProblemRecord two_observations() {
  ProblemRecord pr;
  pr.cell = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
  pr.lattice = 1;
  pr.NOBS = 2;
  // Both lengths are positive and finite, so each case below breaks just the one condition that it
  // changes.
  pr.sobs[0] = 0.1234f;
  pr.sobs[1] = 0.2345f;
  pr.sobs_error[0] = pr.sobs_error[1] = 0.02f;
  return pr;
}

TEST(KCheck, RefusalsAndTheSilentCheckAgree) {
  // Messages are compared whole, so spacing and punctuation count too.
  const char* const no_obs = " => No observations to index ... press <enter> to close";
  const char* const bad_cell =
      " => Invalid basic cell: no valid reciprocal metric ... press <enter> to close";
  const char* const bad_s =
      " => Invalid observation: S=2sin(theta)/Lambda must be positive ... press <enter> to close";
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(ProblemRecord&);
    const char* message;  // null: the search starts
  };
  // The full record sets S from index 2 on, as the first two are already given. The flat cell has
  // alpha + beta = gamma (60 + 60 = 120), which puts c in the plane of a and b and makes the
  // volume zero. NaN fails every ordered comparison and infinity passes a test for S > 0, so each
  // needs its own case.
  const Case cases[] = {
      {"as given", [](ProblemRecord&) {}, nullptr},
      {"the most observations",
       [](ProblemRecord& p) {
         p.NOBS = max_obs;
         for (int i = 2; i < max_obs; ++i) p.sobs[i] = 0.3f;
       },
       nullptr},
      {"no observation", [](ProblemRecord& p) { p.NOBS = 0; }, no_obs},
      {"too many", [](ProblemRecord& p) { p.NOBS = max_obs + 1; },
       " => Too many lines!, the maximum is: 40   ... press <enter> to close"},
      {"flat cell", [](ProblemRecord& p) { p.cell = {5, 5, 5, 60, 60, 120}; }, bad_cell},
      {"second S zero", [](ProblemRecord& p) { p.sobs[1] = 0; }, bad_s},
      {"first S not a number", [](ProblemRecord& p) { p.sobs[0] = std::nanf(""); }, bad_s},
      {"S infinite", [](ProblemRecord& p) { p.sobs[1] = INFINITY; }, bad_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProblemRecord pr = two_observations();
    c.change(pr);
    // Computed after the change, so that the flat cell reaches the metric.
    const KMetric metric = k_metric(pr.cell);
    testing::MemoryKit kit;
    Console console(kit);
    EXPECT_EQ(k_search_starts(pr, metric), c.message == nullptr);
    if (c.message == nullptr) {
      EXPECT_NO_THROW(check_k_problem(pr, metric, console));
      EXPECT_TRUE(kit.shown.empty());
    } else {
      EXPECT_THROW(check_k_problem(pr, metric, console), FatalStop);
      // Exactly two entries are expected: the message, then an empty one.
      EXPECT_EQ(kit.shown, (std::vector<std::string>{c.message, ""}));
    }
  }
}

}  // namespace
}  // namespace magnolite
