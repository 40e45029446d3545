// When the k search looks for the peaks that stop every vector: asked for, nothing accepted, no
// peak allowed to stay unexplained already, and more than two peaks.
#include "ksearch/hints.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/console.h"
#include "io/text_out.h"
#include "support/memory_kit.h"

namespace magnolite {
namespace {

TEST(KHints, WantedOnlyWhenNothingFitsOnThreePeaksOrMore) {
  struct Case {
    bool asked;
    std::int64_t n_accepted;
    int max_unexplained, nobs;
    bool wanted;
  };
  const Case cases[] = {
      {true, 0, 0, 3, true},  {false, 0, 0, 3, false}, {true, 1, 0, 3, false},
      {true, 0, 1, 3, false}, {true, 0, 0, 2, false},  {true, 0, 0, 40, true},
  };
  testing::MemoryKit kit;
  Console console(kit);
  TextOut out;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.nobs) + " peaks, " +
                 ::testing::PrintToString(c.n_accepted) + " accepted");
    ProblemRecord pr;
    pr.NOBS = c.nobs;
    pr.max_unexplained = c.max_unexplained;
    SearchContext ctx(out, console);
    ctx.unexplained_hints = c.asked;
    EXPECT_EQ(wants_hints(pr, ctx, c.n_accepted), c.wanted);
  }
}

}  // namespace
}  // namespace magnolite
