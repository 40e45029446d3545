// The hints on standard error: which peaks stop every solution, as the file gives them, and the
// options that would accept the solution found without them.
#include <gtest/gtest.h>

#include <limits>

#include "driver/measured_data.h"

namespace magnolite {
namespace {

// Four peaks: 2theta (Idat 1) or d* (Idat 2), as read.
ProblemRecord read_problem(int idat) {
  // Fills only the fields set here; idat picks the row of values and must be 1 or 2.
  ProblemRecord p;
  p.NOBS = 4;
  p.Idat = idat;
  // 50.6804 and 0.41234 carry one digit more than the hints print, so they show the rounding to
  // 50.680 (three decimals) and 0.4123 (four).
  const float values[2][4] = {{12.5f, 41.23f, 50.6804f, 7.0f}, {0.1f, 0.41234f, 0.5f, 0.25f}};
  for (int i = 0; i < 4; ++i) p.obs_value[i] = values[idat - 1][i];
  return p;
}

CellHint cell_hint(std::vector<int> left_out, std::array<int, 3> m, float inv_fom) {
  CellHint h;
  // Peak numbers count from 1, as in the file: 2 means obs_value[1], which is 41.23 for 2theta.
  h.left_out = std::move(left_out);
  h.multipliers = m;
  // The hint holds the reciprocal of the figure shown: 0.08 prints as 12.5. Both 0 and 1e-39 print
  // as unbounded, since 1/1e-39 is beyond the range of a float.
  h.inv_fom = inv_fom;
  return h;
}

// An F flagged as not defined and an infinite F flagged as defined must both print as undefined.
KHint k_hint(std::vector<int> left_out, std::array<float, 3> k, double f, bool defined = true) {
  KHint h;
  h.left_out = std::move(left_out);
  h.k = k;
  h.F = f;
  h.F_defined = defined;
  return h;
}

TEST(HintLines, CellHints) {
  struct Case {
    const char* what;
    int idat;
    // Given out of order on purpose: 4 and 1 joined with the hint's 3 must come out as 1,3,4.
    std::vector<int> omit;
    // The peaks searched, not those in the file: with two of four omitted it is 2, so leaving out
    // one more leaves "the other 1". Peak numbers still refer to the full file.
    int nobs;
    std::vector<CellHint> hints;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"none", 1, {}, 4, {}, {}},
      {"2theta, one hint",
       1,
       {},
       4,
       {cell_hint({2}, {2, 1, 3}, 0.08f)},
       {" => No cell explains all 4 peaks. Without peak 2 (2θ 41.230°) the cell 2 x 1 x 3 "
        "explains the other 3 (F.O.M. 12.5). Run with --max-unexplained 1, or --omit 2."}},
      {"d*, three hints, the later ones on their own lines; no finite F.O.M.",
       2,
       {},
       4,
       {cell_hint({2}, {1, 1, 2}, 0.01f), cell_hint({4}, {2, 2, 1}, 0.0f),
        cell_hint({1}, {1, 2, 1}, 1e-39f)},
       {" => No cell explains all 4 peaks. Without peak 2 (d* 0.4123) the cell 1 x 1 x 2 "
        "explains the other 3 (F.O.M. 100.0). Run with --max-unexplained 1, or --omit 2.",
        " => Without peak 4 (d* 0.2500) the cell 2 x 2 x 1 explains the other 3 (F.O.M. "
        "unbounded). Run with --max-unexplained 1, or --omit 4.",
        " => Without peak 1 (d* 0.1000) the cell 1 x 2 x 1 explains the other 3 (F.O.M. "
        "unbounded). Run with --max-unexplained 1, or --omit 1."}},
      {"--omit in force: the numbers join those given, in order",
       1,
       {4, 1},
       2,
       {cell_hint({3}, {1, 1, 6}, 0.5f)},
       {" => No cell explains all 2 peaks kept. Without peak 3 (2θ 50.680°) the cell 1 x 1 x 6 "
        "explains the other 1 (F.O.M. 2.0). Run with --max-unexplained 1, or --omit 1,3,4."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options;
    options.omit = c.omit;
    EXPECT_EQ(hint_lines(read_problem(c.idat), options, c.nobs, c.hints), c.lines);
  }
}

TEST(HintLines, KHints) {
  RunOptions options;
  const std::vector<KHint> hints = {
      k_hint({4}, {0.0f, 0.0f, 0.5f}, 2310.44),
      k_hint({1, 3}, {0.5f, 0.25f, 0.125f}, 0, false),
      k_hint({2}, {0.5f, 0.5f, 0.5f}, std::numeric_limits<double>::infinity()),
  };
  // Only the first hint opens with the statement that no vector explains all peaks. Leaving out
  // two peaks changes the wording to the plural, the limit to 2 and the remainder to 4 - 2 = 2.
  EXPECT_EQ(hint_lines(read_problem(1), options, 4, hints),
            (std::vector<std::string>{
                " => No vector explains all 4 peaks. Without peak 4 (2θ 7.000°) k = (0.0000, "
                "0.0000, 0.5000) explains the other 3 (F 2310.4). Run with --max-unexplained 1, "
                "or --omit 4.",
                " => Without peaks 1, 3 (2θ 12.500°, 50.680°) k = (0.5000, 0.2500, 0.1250) "
                "explains the other 2 (F undefined). Run with --max-unexplained 2, or --omit 1,3.",
                " => Without peak 2 (2θ 41.230°) k = (0.5000, 0.5000, 0.5000) explains the other "
                "3 (F undefined). Run with --max-unexplained 1, or --omit 2."}));
}

}  // namespace
}  // namespace magnolite
