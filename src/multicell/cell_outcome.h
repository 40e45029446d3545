// What the multiple-cell search found, as the reports read it.
#pragma once

#include "multicell/multicell_report.h"
#include "problem/problem_record.h"

namespace magnolite {

struct CellSolution {
  int ia = 0, ib = 0, ic = 0, nref = 0;
  float r = 0, inv_fom = 0;
  std::array<float, 6> cell{};
  std::vector<int> unexplained;  // numbers in the observation file (from 1) of those left out
};

// One observation of a best solution with its closest reflection.
// An observation without a match (unexplained) has the reflection nearest to it instead.
struct CellMatchLine {
  int observation = 0;  // number in the observation file, from 1
  bool unexplained = false;
  std::array<int, 3> hkl{};
  float tth_obs = 0, tth_cal = 0, s_obs = 0, s_cal = 0;
};

// The best cell by F.O.M. among those that explain every peak but the ones left out, found when no
// cell explained them all.
struct CellHint {
  std::vector<int> left_out;  // numbers in the observation file (from 1)
  std::array<int, 3> multipliers{};
  std::array<float, 6> basic_cell{};  // the (trial) cell it multiplies
  float r = 0;                        // R_factor, each peak left out counted at its tolerance
  int nref = 0;
  float inv_fom = 0;  // as CellSolution: F.O.M. = 1 / inv_fom
};

struct CellSearchOutcome {
  bool ran = false;                     // the enumeration took place
  ProblemRecord searched;               // the problem with the last trial cell and Nsol as used
  std::vector<CellSolution> solutions;  // in acceptance order
  std::vector<int> order_r, order_fom;  // 0-based solution numbers, as ranked in the report
  int nsol = 0;                         // rows written per ranking
  int best_r_sol = -1, best_fom_sol = -1;
  std::vector<CellMatchLine> best_r_lines, best_fom_lines;
  int max_unexplained = 0;               // observations a solution may leave without a match
  std::vector<int> observation_numbers;  // in the file, of each observation; empty: 1 to NOBS
  // The pass at one unexplained peak after nothing was accepted (SearchContext::unexplained_hints):
  // whether it ran, and per peak left out its best cell, the best F.O.M. first.
  bool hint_pass = false;
  std::vector<CellHint> hints;
  // With CellSearchOptions::reflection_positions: S of every reflection up to smax of the best
  // solution by R_factor and of the best by F.O.M. (the multiplied cell, in the order generated);
  // empty when not asked for, without a solution, or for a cell without a valid metric.
  std::vector<float> best_r_reflections, best_fom_reflections;
  // With CellSearchOptions::reflection_s_max: S of every reflection of the best cell by F.O.M. up
  // to that S.
  std::vector<float> best_fom_pattern_reflections;
};

// `nsol` is the number of rows each ranking writes; the rankings, those of the results file, are
// sorted here (a sort that fails ends the run through `console`).
void record_cell_outcome(CellSearchOutcome& outcome, const ProblemRecord& problem,
                         const MulticellSolutions& sols, const BestSolution& best_r,
                         const BestSolution& best_fom, int nsol, const ObservationNumbers& numbers,
                         Console& console);

}  // namespace magnolite
