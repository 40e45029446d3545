// Copies what the multiple-cell search found into the outcome record read by the reports.
#include "multicell/cell_outcome.h"

namespace magnolite {

namespace {

// Turns the search's parallel solution arrays and its two best solutions into plain records.
// Observation indices and unexplained bit masks become observation numbers through `numbers`, and
// the rankings are kept as index lists into the solutions. The other outcome fields, such as the
// hints and the searched problem, are left untouched.
std::vector<CellMatchLine> match_lines(const ProblemRecord& p, const BestSolution& best,
                                       const ObservationNumbers& numbers) {
  std::vector<CellMatchLine> lines;
  // A negative number means there is no best solution, so the table stays empty.
  if (best.sol < 0) return lines;
  for (int i = 0; i < p.NOBS; ++i) {
    CellMatchLine line;
    line.observation = numbers(i);
    line.unexplained = ((best.unexplained >> i) & 1u) != 0;
    line.hkl = best.hkl[i];
    line.tth_obs = p.tth_obs[i];
    line.s_obs = p.sobs[i];
    line.s_cal = best.scal[i];
    line.tth_cal = two_theta_of_s(p.wavelength, best.scal[i]);
    lines.push_back(line);
  }
  return lines;
}

// Bit i stands for observation i, counted from 0: mask 5 with three observations gives numbers(0)
// and numbers(2).
std::vector<int> unexplained_numbers(std::uint64_t mask, int nobs,
                                     const ObservationNumbers& numbers) {
  std::vector<int> list;
  for (int i = 0; i < nobs; ++i)
    if ((mask >> i) & 1u) list.push_back(numbers(i));
  return list;
}

}  // namespace

void record_cell_outcome(CellSearchOutcome& outcome, const ProblemRecord& problem,
                         const MulticellSolutions& sols, const BestSolution& best_r,
                         const BestSolution& best_fom, int nsol, const ObservationNumbers& numbers,
                         Console& console) {
  outcome.ran = true;
  outcome.solutions.clear();
  for (int n = 0; n < sols.size(); ++n) {
    // The values follow the field order of CellSolution; reordering its int fields would swap them
    // without an error.
    outcome.solutions.push_back(
        {sols.sol_ia[n], sols.sol_ib[n], sols.sol_ic[n], sols.sol_nref[n], sols.sol_r[n],
         sols.sol_inv_fom[n], sols.sol_cell[n],
         unexplained_numbers(sols.sol_unexplained[n], problem.NOBS, numbers)});
  }
  // The orders that the rankings of the results file are written in.
  outcome.order_r = ranking_order(sols.sol_r, console);
  // The key is the inverse of F.O.M., so smaller is better here just as for R_factor.
  outcome.order_fom = ranking_order(sols.sol_inv_fom, console);
  outcome.nsol = nsol;
  outcome.best_r_sol = best_r.sol;
  outcome.best_fom_sol = best_fom.sol;
  outcome.best_r_lines = match_lines(problem, best_r, numbers);
  outcome.best_fom_lines = match_lines(problem, best_fom, numbers);
}

}  // namespace magnolite
