// The multiple-cell search on problems filled directly: whole results files, console lines and
// the ways a search ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/cell_metrics.h"
#include "geometry/reflections.h"
#include "multicell/multicell_search.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

using testing::MemoryKit;

// Observations given as 2theta in degrees, derived as the observation reader does.
ProblemRecord problem_2theta(const std::array<float, 6>& cell, float lambda, float tol,
                             const std::vector<float>& two_theta, std::array<int, 3> max_mult,
                             int nsol) {
  ProblemRecord p;
  p.NOBS = static_cast<int>(two_theta.size());
  p.tolerance = tol;
  p.Nsol = nsol;
  p.Idat = 1;
  p.Ind = 1;
  p.cell = cell;
  p.wavelength = lambda;
  p.IaMax = max_mult[0];
  p.IbMax = max_mult[1];
  p.IcMax = max_mult[2];
  p.n_cell_trials = 1;
  for (int i = 0; i < p.NOBS; ++i) {
    const float v = two_theta[i];
    p.obs_value[i] = v;
    p.tth_obs[i] = v;
    const float theta = 0.5f * v * 0.017453292f;
    const float sin_t = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float cos_t = static_cast<float>(std::cos(static_cast<double>(theta)));
    p.sobs[i] = 2.0f * sin_t / lambda;
    p.sobs_error[i] = 0.017453292f * tol * cos_t / lambda;
    if (p.sobs[i] + 10.0f * p.sobs_error[i] > p.smax) p.smax = p.sobs[i] + 10.0f * p.sobs_error[i];
  }
  return p;
}

struct Outcome {
  std::string file;
  std::string console;
  bool fatal = false;
  std::string fatal_text;
  int nsol = 0;
};

Outcome run_search(const ProblemRecord& p) {
  testing::SearchRun run;
  run.problem = p;
  Outcome o;
  CellSearchOutcome found;
  try {
    found = superlattice(run.problem, run.context());
    if (found.nsol == 0) stop_without_cell(run.console);
  } catch (const FatalStop& e) {
    o.fatal = true;
    o.fatal_text = e.what();
  }
  o.file = run.out.contents();
  o.console = run.kit.transcript();
  o.nsol = found.searched.Nsol;
  return o;
}

// 2theta of (1,0,0), (0,1,0), (0,0,1), (1,1,1), (0,1,2) of the cell 8 x 10 x 18 (lambda 1.5406),
// to three decimals: superstructure peaks of 2a x 2b x 3c over a = 4, b = 5, c = 6.
const std::vector<float> kPeaks223{11.051f, 8.836f, 4.905f, 15.0f, 13.224f};

ProblemRecord doubled_cell_problem(std::array<int, 3> max_mult, int nsol) {
  return problem_2theta({4, 5, 6, 90, 90, 90}, 1.5406f, 0.02f, kPeaks223, max_mult, nsol);
}

// Shows the first differing line of two texts.
void expect_text(const std::string& got, const std::string& want) {
  if (got == want) return;
  std::size_t line = 1, pos = 0;
  while (pos < got.size() && pos < want.size() && got[pos] == want[pos]) {
    if (got[pos] == '\n') ++line;
    ++pos;
  }
  ADD_FAILURE() << "texts differ at line " << line << "\n--- got:\n"
                << got << "--- want:\n"
                << want;
}

const char* const kBestBlocks223 = R"(
 => Best solution for  R_factor (This may be unreliable for big cells) =   0.0002
 => The basic cell is:    4.0000    5.0000    6.0000   90.0000   90.0000   90.0000
 => The best cell is: 2a x 2b x 3c   (F.O.M. =  31188.6 )
 => The observed and calculated values are:

   h   k   l   2theta(obs) 2theta(cal)    Sobs        Scal        Diff
   1   0   0     11.0510     11.0509     0.12500     0.12500     0.00000
   0   1   0      8.8360      8.8357     0.10000     0.10000     0.00000
   0   0   1      4.9050      4.9054     0.05555     0.05556     0.00000
   1   1  -1     15.0000     14.9996     0.16945     0.16944     0.00000
   0  -1   2     13.2240     13.2243     0.14948     0.14948     0.00000

 => Best solution for  F.O.M (Preferred criterion) =  31188.6
 => The basic cell is:    4.0000    5.0000    6.0000   90.0000   90.0000   90.0000
 => The best cell is: 2a x 2b x 3c  (R_factor =   0.0002 )
 => The observed and calculated values are:

   h   k   l   2theta(obs) 2theta(cal)    Sobs        Scal        Diff
   1   0   0     11.0510     11.0509     0.12500     0.12500     0.00000
   0   1   0      8.8360      8.8357     0.10000     0.10000     0.00000
   0   0   1      4.9050      4.9054     0.05555     0.05556     0.00000
   1   1  -1     15.0000     14.9996     0.16945     0.16944     0.00000
   0  -1   2     13.2240     13.2243     0.14948     0.14948     0.00000
)";

const char* const kConsole223 =
    " => SOLUTION No:    1 (  2  2  3 )  R_factor:      0.0002\n"
    " => SOLUTION No:    1 (  2  2  3 )  F.O.M.:    31188.6016\n"
    "\n"
    " => Best solution for  R_factor (This may be unreliable for big cells) =   0.0002\n"
    " => The best cell is: 2a x 2b x 3c   (F.O.M. =  31188.6 )\n"
    "\n"
    " => Best solution for  F.O.M (Preferred criterion) =  31188.6\n"
    " => The best cell is: 2a x 2b x 3c  (R_factor =   0.0002 )\n";

// The reflections of the best cells, for the page: only when asked for, without changing what is
// written. They are the cells' reflections that the solutions count, the closest of every peak
// among them.
TEST(Superlattice, ReflectionsOfTheBestCellsWhenAsked) {
  const ProblemRecord p = doubled_cell_problem({4, 2, 3}, 5);
  testing::SearchRun plain;
  plain.problem = p;
  const CellSearchOutcome a = superlattice(plain.problem, plain.context());
  EXPECT_TRUE(a.best_r_reflections.empty());
  EXPECT_TRUE(a.best_fom_reflections.empty());

  testing::SearchRun asked;
  asked.problem = p;
  CellSearchOptions options;
  options.reflection_positions = true;
  const CellSearchOutcome b = superlattice(asked.problem, asked.context(), options);
  EXPECT_EQ(asked.out.contents(), plain.out.contents());
  EXPECT_EQ(asked.kit.transcript(), plain.kit.transcript());
  ASSERT_GE(b.best_r_sol, 0);
  ASSERT_GE(b.best_fom_sol, 0);
  const auto check = [&](const std::vector<float>& reflections, int sol,
                         const std::vector<CellMatchLine>& lines) {
    EXPECT_EQ(static_cast<int>(reflections.size()),
              b.solutions[static_cast<std::size_t>(sol)].nref);
    for (const CellMatchLine& line : lines) {
      EXPECT_NE(std::find(reflections.begin(), reflections.end(), line.s_cal), reflections.end())
          << line.s_cal;
    }
  };
  check(b.best_r_reflections, b.best_r_sol, b.best_r_lines);
  check(b.best_fom_reflections, b.best_fom_sol, b.best_fom_lines);
}

// 4a x 2b x 3c indexes the peaks as well, with the same R_factor and more reflections: it stays
// second in both rankings, and no second R_factor progress line is written.
TEST(Superlattice, RecoversTheMultipleCell) {
  const Outcome o = run_search(doubled_cell_problem({4, 2, 3}, 5));
  EXPECT_FALSE(o.fatal);
  expect_text(o.file, std::string(" => SOLUTION No:    1 (  2  2  3 )  R_factor:      0.0002\n"
                                  " => SOLUTION No:    1 (  2  2  3 )  F.O.M.:    31188.6016\n") +
                          kBestBlocks223 + R"(
 => ORDERING by R_factor

 => The best   2 solutions are:

   N    Cell indices       R_factor   No.of Reflections   F.O.M.
   1 (    2    2    3 )      0.0002             19     31188.602
   2 (    4    2    3 )      0.0002             34     17428.926

 => ORDERING by F.O.M.

 => The best   2 solutions are:

   N    Cell indices       R_factor   No.of Reflections   F.O.M.
   1 (    2    2    3 )      0.0002             19     31188.602
   2 (    4    2    3 )      0.0002             34     17428.926
)");
  expect_text(o.console, kConsole223);
  EXPECT_EQ(o.nsol, 2);  // lowered to the number of solutions
}

// With three random basic cells the rankings carry the basic cell of each solution.
TEST(Superlattice, SeveralTrials) {
  ProblemRecord p = doubled_cell_problem({2, 2, 3}, 10);
  p.n_cell_trials = 3;
  p.crystal_system = 3;
  p.cell_min = {3.997f, 4.997f, 5.997f, 90, 90, 90};
  p.cell_max = {4.003f, 5.003f, 6.003f, 90, 90, 90};
  const Outcome o = run_search(p);
  EXPECT_FALSE(o.fatal);
  const std::string block =
      R"(   h   k   l   2theta(obs) 2theta(cal)    Sobs        Scal        Diff
   1   0   0     11.0510     11.0564     0.12500     0.12506    -0.00006
   0   1   0      8.8360      8.8349     0.10000     0.09999     0.00001
   0   0   1      4.9050      4.9055     0.05555     0.05556    -0.00001
   1  -1  -1     15.0000     15.0032     0.16945     0.16948    -0.00004
   0  -1   2     13.2240     13.2239     0.14948     0.14948     0.00000
)";
  const std::string ranking = R"(
 => The best   3 solutions are:

   N    Cell indices       R_factor   No.of Reflections   F.O.M.      Basic Cell
   1 (    2    2    3 )      0.0009             19      5651.420    3.9980    5.0005    5.9999   90.0000   90.0000   90.0000
   2 (    2    2    3 )      0.0011             19      4740.536    3.9998    5.0019    5.9975   90.0000   90.0000   90.0000
   3 (    2    2    3 )      0.0017             19      3028.777    3.9989    4.9980    5.9980   90.0000   90.0000   90.0000
)";
  expect_text(o.file, R"( => SOLUTION No:    1 (  2  2  3 )  R_factor:      0.0009
 => SOLUTION No:    1 (  2  2  3 )  F.O.M.:     5651.4199

 => Best solution for  R_factor (This may be unreliable for big cells) =   0.0009
 => The basic cell is:    3.9980    5.0005    5.9999   90.0000   90.0000   90.0000
 => The best cell is: 2a x 2b x 3c   (F.O.M. =   5651.4 )
 => The observed and calculated values are:

)" + block + R"(
 => Best solution for  F.O.M (Preferred criterion) =   5651.4
 => The basic cell is:    3.9980    5.0005    5.9999   90.0000   90.0000   90.0000
 => The best cell is: 2a x 2b x 3c  (R_factor =   0.0009 )
 => The observed and calculated values are:

)" + block + "\n => ORDERING by R_factor\n" +
                          ranking + "\n => ORDERING by F.O.M.\n" + ranking);
  EXPECT_EQ(o.nsol, 3);
}

TEST(Superlattice, NoSolutionEndsTheRun) {
  // The basic cell alone (one candidate) cannot index the superstructure peaks.
  const Outcome o = run_search(doubled_cell_problem({1, 1, 1}, 5));
  EXPECT_TRUE(o.fatal);
  EXPECT_EQ(o.fatal_text, " => No solution ... press <enter> to close");
  EXPECT_EQ(o.file, " => There is no SOLUTION!\n");
  EXPECT_EQ(o.console, " => There is no SOLUTION!\n => No solution ... press <enter> to close\n\n");
  EXPECT_EQ(o.nsol, 0);
}

// Solutions exist but none is to be listed: the best blocks, then the end, and no rankings.
TEST(Superlattice, NsolZeroOrNegativeWritesNoRankings) {
  for (int nsol : {0, -3}) {
    const Outcome o = run_search(doubled_cell_problem({2, 2, 3}, nsol));
    EXPECT_TRUE(o.fatal);
    EXPECT_EQ(o.fatal_text, " => No solution ... press <enter> to close");
    expect_text(o.file, std::string(" => SOLUTION No:    1 (  2  2  3 )  R_factor:      0.0002\n"
                                    " => SOLUTION No:    1 (  2  2  3 )  F.O.M.:    31188.6016\n") +
                            kBestBlocks223);
    expect_text(o.console,
                std::string(kConsole223) + " => No solution ... press <enter> to close\n\n");
    EXPECT_EQ(o.nsol, 0);
  }
}

TEST(Superlattice, ProblemsThatCannotBeSearched) {
  struct Case {
    const char* what;
    void (*change)(ProblemRecord&);
    const char* message;
  };
  const Case cases[] = {
      {"no observations", [](ProblemRecord& p) { p.NOBS = 0; },
       " => No observations to index ... press <enter> to close"},
      {"negative count", [](ProblemRecord& p) { p.NOBS = -2; },
       " => No observations to index ... press <enter> to close"},
      {"too many", [](ProblemRecord& p) { p.NOBS = max_obs + 1; },
       " => Too many lines!, the maximum is: 40   ... press <enter> to close"},
      {"flat cell", [](ProblemRecord& p) { p.cell = {4, 5, 6, 60, 60, 120}; },
       " => Invalid basic cell: no valid reciprocal metric ... press <enter> to close"},
      {"zero length", [](ProblemRecord& p) { p.cell[1] = 0; },
       " => Invalid basic cell: no valid reciprocal metric ... press <enter> to close"},
      {"zero S", [](ProblemRecord& p) { p.sobs[2] = 0; },
       " => Invalid observation  3: 1/d=2sin(theta)/Lambda must be positive ... press <enter> to "
       "close"},
      {"infinite S", [](ProblemRecord& p) { p.sobs[0] = INFINITY; },
       " => Invalid observation  1: 1/d=2sin(theta)/Lambda must be positive ... press <enter> to "
       "close"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    ProblemRecord p = doubled_cell_problem({2, 2, 3}, 5);
    tc.change(p);
    const Outcome o = run_search(p);
    EXPECT_TRUE(o.fatal);
    EXPECT_EQ(o.fatal_text, tc.message);
    EXPECT_EQ(o.file, "");
    EXPECT_EQ(o.console, std::string(tc.message) + "\n\n");
  }
  // Random trial cells are drawn whatever the basic cell: a flat one is no obstacle.
  ProblemRecord p = doubled_cell_problem({2, 2, 3}, 5);
  p.cell = {4, 5, 6, 60, 60, 120};
  p.n_cell_trials = 2;
  p.crystal_system = 3;
  p.cell_min = {3.999f, 4.999f, 5.999f, 90, 90, 90};
  p.cell_max = {4.001f, 5.001f, 6.001f, 90, 90, 90};
  EXPECT_FALSE(run_search(p).fatal);
}

// An R_factor of exactly 0 has an infinite F.O.M., and lambda S / 2 > 1 has no angle: those
// fields are asterisks.
TEST(Superlattice, UnboundedValuesShowAsAsterisks) {
  ProblemRecord p;
  p.NOBS = 1;
  p.Nsol = 3;
  p.Ind = 1;
  p.cell = {5, 5, 5, 90, 90, 90};
  p.wavelength = 10.0001f;  // lambda S(1,0,0) / 2 just above 1
  p.IaMax = p.IbMax = p.IcMax = 1;
  p.n_cell_trials = 1;
  p.sobs[0] = qval(recip(p.cell), 1, 0, 0);  // exactly the calculated S
  p.sobs_error[0] = 0.001f;
  p.tth_obs[0] = 179.5f;
  p.smax = 0.21f;
  const Outcome o = run_search(p);
  EXPECT_FALSE(o.fatal);
  const std::string block = R"( => The observed and calculated values are:

   h   k   l   2theta(obs) 2theta(cal)    Sobs        Scal        Diff
   0   0   1    179.5000  **********     0.20000     0.20000     0.00000
)";
  const std::string ranking = R"(
 => The best   1 solutions are:

   N    Cell indices       R_factor   No.of Reflections   F.O.M.
   1 (    1    1    1 )      0.0000              3**************
)";
  expect_text(o.file, R"( => SOLUTION No:    1 (  1  1  1 )  R_factor:      0.0000
 => SOLUTION No:    1 (  1  1  1 )  F.O.M.:**************

 => Best solution for  R_factor (This may be unreliable for big cells) =   0.0000
 => The basic cell is:    5.0000    5.0000    5.0000   90.0000   90.0000   90.0000
 => The best cell is: 1a x 1b x 1c   (F.O.M. = ******** )
)" + block + R"(
 => Best solution for  F.O.M (Preferred criterion) = ********
 => The basic cell is:    5.0000    5.0000    5.0000   90.0000   90.0000   90.0000
 => The best cell is: 1a x 1b x 1c  (R_factor =   0.0000 )
)" + block + "\n => ORDERING by R_factor\n" +
                          ranking + "\n => ORDERING by F.O.M.\n" + ranking);
}

// An observation on (2,0,0) of a cell long in b and c: more than 24 reflections of the planes
// h = 0 and 1 come first in table order, so the closest of those is reported, not (2,0,0).
TEST(Superlattice, OnlyTheFirst24ReflectionsInToleranceCount) {
  ProblemRecord p;
  p.NOBS = 1;
  p.Nsol = 1;
  p.Ind = 1;
  p.cell = {7, 23, 29, 90, 90, 90};
  p.wavelength = 1.5406f;
  p.IaMax = p.IbMax = p.IcMax = 1;
  p.n_cell_trials = 1;
  const CellMetrics m = recip(p.cell);
  p.sobs[0] = qval(m, 2, 0, 0);
  p.sobs_error[0] = 0.008f;
  p.smax = p.sobs[0] + 10 * p.sobs_error[0];

  // Every reflection in tolerance, in table order, with no capacity.
  ReflectionTable t;
  genh_literal(m, p.smax, 1, t);
  std::vector<int> in_tolerance;
  for (int j = 0; j < t.NRef; ++j)
    if (std::fabs(t.ref_s[j] - p.sobs[0]) <= p.sobs_error[0]) in_tolerance.push_back(j);
  ASSERT_GT(in_tolerance.size(), 24u);
  int best = in_tolerance[0];
  for (int q = 1; q < 24; ++q) {
    const int j = in_tolerance[q];
    if (std::fabs(p.sobs[0] - t.ref_s[j]) < std::fabs(p.sobs[0] - t.ref_s[best])) best = j;
  }
  ASSERT_NE(t.ref_hkl[best], (std::array<int, 3>{2, 0, 0}));

  const Outcome o = run_search(p);
  ASSERT_FALSE(o.fatal);
  char row[16];
  std::snprintf(row, sizeof row, "%4d%4d%4d", t.ref_hkl[best][0], t.ref_hkl[best][1],
                t.ref_hkl[best][2]);
  EXPECT_NE(o.file.find(std::string("\n") + row + "  "), std::string::npos) << o.file;
  EXPECT_EQ(o.file.find("\n   2   0   0  "), std::string::npos);
  EXPECT_EQ(o.file.find("R_factor:      0.0000"), std::string::npos);  // (2,0,0) would give 0
}

// Peaks of 1/2 a* (2a or 4a) and of 1/3 a* (3a), then (0 1 0), (0 0 1) and (1 1 1) of the cell
// 4 x 5 x 6 (lambda 1.5406), on five random basic cells: 6a would index them all, but IaMax is 5.
ProblemRecord two_thirds_problem() {
  ProblemRecord p = problem_2theta({4, 5, 6, 90, 90, 90}, 1.5406f, 0.02f,
                                   {11.051f, 7.361f, 17.725f, 14.752f, 32.286f}, {5, 1, 1}, 10);
  p.n_cell_trials = 5;
  p.crystal_system = 3;
  p.cell_min = {3.997f, 4.997f, 5.997f, 90, 90, 90};
  p.cell_max = {4.003f, 5.003f, 6.003f, 90, 90, 90};
  return p;
}

// When nothing explains every peak, the pass at one unexplained peak gives, per peak left out, the
// cell that the search with max_unexplained 1 ranks first by F.O.M. among those leaving out that
// peak: same trial cells, same candidates. It writes nothing, and the plain loops and the blocks on
// two threads find the same hints.
TEST(Superlattice, HintsAreTheBestCellsWithOnePeakLeftOut) {
  const ProblemRecord p = two_thirds_problem();
  testing::SearchRun accepting;
  accepting.problem = p;
  accepting.problem.max_unexplained = 1;
  const CellSearchOutcome all = superlattice(accepting.problem, accepting.context());
  ASSERT_FALSE(all.solutions.empty());
  EXPECT_FALSE(all.hint_pass);  // only after a search that must explain every peak

  const Outcome plain = run_search(p);  // without hints, as before
  ASSERT_TRUE(plain.fatal);
  for (const bool literal : {false, true}) {
    SCOPED_TRACE(literal ? "plain loops" : "blocks");
    testing::SearchRun run;
    run.problem = p;
    run.literal_scan = literal;
    run.threads = 2;
    SearchContext ctx = run.context();
    ctx.unexplained_hints = true;
    const CellSearchOutcome o = superlattice(p, ctx);
    EXPECT_TRUE(o.solutions.empty());
    EXPECT_EQ(run.out.contents(), plain.file);
    EXPECT_EQ(run.kit.transcript() + " => No solution ... press <enter> to close\n\n",
              plain.console);
    ASSERT_TRUE(o.hint_pass);
    ASSERT_EQ(o.hints.size(), 2u);  // 3a without peak 1, 2a or 4a without peak 2
    for (std::size_t h = 0; h < o.hints.size(); ++h) {
      const CellHint& hint = o.hints[h];
      ASSERT_EQ(hint.left_out.size(), 1u);
      if (h > 0) {
        EXPECT_LE(o.hints[h - 1].inv_fom, hint.inv_fom);
      }
      // The first solution by F.O.M. of the search that accepts one unexplained peak, among
      // those that leave out this one.
      const CellSolution* best = nullptr;
      for (const int n : all.order_fom) {
        const CellSolution& s = all.solutions[static_cast<std::size_t>(n)];
        if (s.unexplained == hint.left_out) {
          best = &s;
          break;
        }
      }
      ASSERT_NE(best, nullptr) << "peak " << hint.left_out[0];
      EXPECT_EQ(hint.multipliers, (std::array<int, 3>{best->ia, best->ib, best->ic}));
      EXPECT_EQ(hint.basic_cell, best->cell);
      EXPECT_EQ(hint.inv_fom, best->inv_fom);
      EXPECT_EQ(hint.r, best->r);
      EXPECT_EQ(hint.nref, best->nref);
    }
    // Every peak that some accepted cell leaves out has its hint.
    std::vector<int> hinted, left_out;
    for (const CellHint& hint : o.hints) hinted.push_back(hint.left_out[0]);
    for (const CellSolution& s : all.solutions) left_out.push_back(s.unexplained.at(0));
    std::sort(hinted.begin(), hinted.end());
    std::sort(left_out.begin(), left_out.end());
    left_out.erase(std::unique(left_out.begin(), left_out.end()), left_out.end());
    EXPECT_EQ(hinted, left_out);
  }
}

// Nearly every candidate is accepted: more solutions than the 6000 of a fixed table, all ranked.
TEST(Superlattice, MoreThan6000Solutions) {
  ProblemRecord p;
  p.NOBS = 1;
  p.Nsol = 100000;
  p.Ind = 3;
  p.cell = {2, 2, 2, 90, 90, 90};
  p.wavelength = 1.5406f;
  p.IaMax = p.IbMax = p.IcMax = 19;
  p.n_cell_trials = 1;
  p.sobs[0] = 0.1f;
  p.sobs_error[0] = 0.1f;  // any reflection up to 0.2
  p.smax = 0.2f;
  const Outcome o = run_search(p);
  ASSERT_FALSE(o.fatal);
  // Rejected: the 8 candidates with every length at most 4 (no reflection up to S = 0.2).
  const int n = 19 * 19 * 19 - 8;
  EXPECT_EQ(o.nsol, n);
  EXPECT_NE(o.file.find("\n => The best *** solutions are:\n"), std::string::npos);
  // Rank lines of both orders: each begins with the rank in four columns and " (".
  for (const char* order : {" => ORDERING by R_factor", " => ORDERING by F.O.M."}) {
    std::size_t pos = o.file.find(order);
    ASSERT_NE(pos, std::string::npos);
    pos = o.file.find(" F.O.M.\n", pos + 30) + 8;
    for (int rank = 1; rank <= n; ++rank) {
      char head[8];
      std::snprintf(head, sizeof head, "%4d (", rank);
      ASSERT_EQ(o.file.compare(pos, 6, head), 0) << rank;
      pos = o.file.find('\n', pos) + 1;
    }
  }
}

// What the search tells a progress meter: the candidates (trial cells times multiples) in order,
// up to all of them, on one thread or four; the results file is the one written without a meter.
class CountingProgress : public WorkProgress {
 public:
  std::vector<std::int64_t> calls;  // start's total, then each advance
  int finished = 0;
  void start(std::int64_t total) override { calls = {total}; }
  void advance(std::int64_t done) override { calls.push_back(done); }
  void finish() override { ++finished; }
};

TEST(Superlattice, ProgressCountsTheCandidateCells) {
  ProblemRecord p = doubled_cell_problem({2, 2, 3}, 10);
  p.n_cell_trials = 500;
  p.crystal_system = 3;
  p.cell_min = {3.997f, 4.997f, 5.997f, 90, 90, 90};
  p.cell_max = {4.003f, 5.003f, 6.003f, 90, 90, 90};
  testing::SearchRun plain;
  plain.problem = p;
  plain.cells();
  for (const int threads : {1, 4}) {
    CountingProgress meter;
    testing::SearchRun run;
    run.problem = p;
    run.threads = threads;
    run.progress = &meter;
    run.cells();
    ASSERT_GE(meter.calls.size(), 3u) << threads;
    EXPECT_EQ(meter.calls.front(), 500 * 2 * 2 * 3) << threads;
    EXPECT_TRUE(std::is_sorted(meter.calls.begin() + 1, meter.calls.end())) << threads;
    EXPECT_EQ(meter.calls.back(), meter.calls.front()) << threads;
    EXPECT_EQ(meter.finished, 1) << threads;
    EXPECT_EQ(run.out.contents(), plain.out.contents()) << threads;
  }
}

}  // namespace
}  // namespace magnolite
