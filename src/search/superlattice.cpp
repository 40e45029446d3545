// The multiple-cell search: multiples a*ia, b*ib, c*ic of the basic cell that index every peak.
#include "search/superlattice.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "console/interrupt.h"
#include "geometry/cell_metrics.h"
#include "geometry/reflections.h"
#include "geometry/trial_cells.h"
#include "input/layout.h"
#include "search/cell_outcome.h"
#include "search/multicell_match.h"
#include "search/multicell_report.h"

namespace magnolite {

namespace {

// Ends the run when the problem cannot be searched at all.
void check_problem(const ProblemRecord& p, Console& console) {
  if (p.NOBS <= 0) console.fatal_stop(" => No observations to index ... press <enter> to close");
  if (p.NOBS > max_obs) {
    static const Layout kTooMany("(A,I2,A)");
    // A copy: the Enter wait of fatal_stop reuses message_line.
    const std::string text = kTooMany.line(
        {" => Too many lines!, the maximum is: ", max_obs, "   ... press <enter> to close"});
    console.fatal_stop(text);
  }
  if (p.n_cell_trials <= 1 && !valid_metric(p.cell)) {
    console.fatal_stop(
        " => Invalid basic cell: no valid reciprocal metric ... press <enter> to close");
  }
  // The deviations are relative to S: an observation without a positive, finite S cannot be
  // scored.
  for (int i = 0; i < p.NOBS; ++i) {
    if (!(p.sobs[i] > 0.0f && std::isfinite(p.sobs[i]))) {
      static const Layout kBadObs("(A,I3,A)");
      const std::string text =
          kBadObs.line({" => Invalid observation", i + 1,
                        ": 1/d=2sin(theta)/Lambda must be positive ... press <enter> to close"});
      console.fatal_stop(text);
    }
  }
}

// The running state of one search.
struct Search {
  const ProblemRecord& problem;
  Console& console;
  TextOut& out;
  std::span<const float> sobs, sobs_error;
  ReflectionTable table;  // allocated once, rebuilt for every candidate
  MatchTable match;
  ObservationBins bins;
  std::array<int, max_obs> closest{};
  MulticellSolutions sols;
  BestSolution best_r, best_fom;

  Search(const ProblemRecord& p, Console& c, TextOut& o)
      : problem(p),
        console(c),
        out(o),
        sobs(p.sobs.data(), static_cast<std::size_t>(p.NOBS)),
        sobs_error(p.sobs_error.data(), static_cast<std::size_t>(p.NOBS)),
        bins(sobs, sobs_error, p.smax) {}

  void keep_closest(BestSolution& best) const {
    for (std::size_t i = 0; i < sobs.size(); ++i) {
      best.scal[i] = table.ref_s[closest[i]];
      best.hkl[i] = table.ref_hkl[closest[i]];
    }
  }

  // One candidate: the basic cell with its lengths multiplied by ia, ib, ic.
  void evaluate(int ia, int ib, int ic) {
    const auto& cell = problem.cell;
    const std::array<float, 6> cur_cell{cell[0] * static_cast<float>(ia),
                                        cell[1] * static_cast<float>(ib),
                                        cell[2] * static_cast<float>(ic),
                                        cell[3],
                                        cell[4],
                                        cell[5]};
    const CellMetrics m = recip(cur_cell);
    if (!valid_metric(cur_cell, m)) return;  // no reflections: rejected
    genh(m, problem.smax, problem.Ind, table);
    if (!bins.match(table, match)) return;
    const float r = r_factor(table, sobs, match, closest);
    const float inv_fom = r * 0.01f * static_cast<float>(table.NRef);
    const int n = sols.size();
    sols.sol_ia.push_back(ia);
    sols.sol_ib.push_back(ib);
    sols.sol_ic.push_back(ic);
    sols.sol_nref.push_back(table.NRef);
    sols.sol_r.push_back(r);
    sols.sol_inv_fom.push_back(inv_fom);
    sols.sol_cell.push_back(cell);
    // The first solution is always the best so far, even with an R_factor beyond the start value.
    if (n == 0 || r < best_r.value) {
      best_r.value = r;
      best_r.sol = n;
      keep_closest(best_r);
      write_progress_r(console, out, n + 1, ia, ib, ic, r);
    }
    if (n == 0 || inv_fom < best_fom.value) {
      best_fom.value = inv_fom;
      best_fom.sol = n;
      keep_closest(best_fom);
      write_progress_fom(console, out, n + 1, ia, ib, ic, inv_fom);
    }
  }
};

}  // namespace

void superlattice(Run& run, Console& console) {
  ProblemRecord& p = run.problem_record;
  TextOut& out = *run.files.unit_out;
  check_problem(p, console);

  const bool with_cells = p.n_cell_trials > 1;
  TrialRng rng;  // the same trial cells on every run
  Search search(p, console, out);
  for (int trial = 0; trial < p.n_cell_trials; ++trial) {
    cell_setup(p, rng);
    for (int ia = 1; ia <= p.IaMax; ++ia)
      for (int ib = 1; ib <= p.IbMax; ++ib) {
        check_interrupt();  // Ctrl-C or a closed terminal ends a long search here
        for (int ic = 1; ic <= p.IcMax; ++ic) search.evaluate(ia, ib, ic);
      }
  }

  const int n_solutions = search.sols.size();
  if (n_solutions == 0) {
    console.mess(" => There is no SOLUTION!");
    out.line(" => There is no SOLUTION!");
  } else {
    write_best_solutions(console, out, p, search.sols, search.best_r, search.best_fom);
  }
  p.Nsol = std::clamp(p.Nsol, 0, n_solutions);
  if (run.outcome != nullptr) {  // before a stop for no solution: the page says so
    record_cell_outcome(run.outcome->cells, p, search.sols, search.best_r, search.best_fom, p.Nsol);
  }
  if (p.Nsol == 0) console.fatal_stop(" => No solution ... press <enter> to close");
  write_rankings(out, search.sols, p.Nsol, with_cells);
}

}  // namespace magnolite
