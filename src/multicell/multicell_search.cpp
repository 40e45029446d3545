// The multiple-cell search: multiples a*ia, b*ib, c*ic of the basic cell that index every peak.
#include "multicell/multicell_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "console/progress_meter.h"
#include "geometry/cell_metrics.h"
#include "geometry/reflections.h"
#include "geometry/trial_cells.h"
#include "io/layout.h"
#include "io/numbers.h"
#include "multicell/cell_outcome.h"
#include "multicell/multicell_match.h"
#include "multicell/multicell_report.h"
#include "multicell/multicell_screen.h"
#include "parallel/ordered_blocks.h"
#include "parallel/stop_token.h"
#include "problem/validation.h"

namespace magnolite {

namespace {

// Ends the run when the problem cannot be searched at all.
void check_problem(const ProblemRecord& p, Console& console) {
  check_observation_count(p, console);
  if (p.n_cell_trials <= 1 && !valid_metric(p.cell)) {
    console.fatal_stop({.message = "Invalid basic cell: no valid reciprocal metric",
                        .value = numbers::shortest_text(p.cell)});
  }
  // The deviations are relative to S: an observation without a positive, finite S cannot be
  // scored.
  const int bad = first_observation_without_s(p);
  if (bad >= 0) {
    static const Layout kBadObs("(A,I3,A)");
    console.fatal_stop({.message = kBadObs.line({"Invalid observation", bad + 1,
                                                 ": 1/d=2sin(theta)/Lambda must be positive"}),
                        .value = numbers::shortest_text(p.sobs[bad])});
  }
}

// An accepted candidate with everything its recording needs.
struct CellCandidate {
  int ia = 0, ib = 0, ic = 0, nref = 0;
  float r = 0, inv_fom = 0;
  std::array<float, 6> cell{};
  std::array<float, max_obs> scal{};              // S of each observation's closest reflection
  std::array<std::array<int, 3>, max_obs> hkl{};  // and its indices
  std::uint64_t unexplained = 0;                  // bit i: observation i has no match
};

// Evaluates candidates on one thread: its own reflection table and match lists.
struct CandidateScorer {
  const ProblemRecord& problem;
  std::span<const float> sobs, sobs_error;
  const ObservationBins& bins;
  const CandidateScreen& screen;
  ScreenOrder order;    // of this scorer's screening
  bool literal;         // the plain generation and matching loops
  int max_unexplained;  // observations that may have no match
  // Allocated at the first candidate that needs it (a full table is costly to set up, and most
  // candidates are screened out), then rebuilt for every candidate.
  std::unique_ptr<ReflectionTable> table_;
  MatchTable match;
  std::array<int, max_obs> closest{};

  CandidateScorer(const ProblemRecord& p, const ObservationBins& b, const CandidateScreen& s,
                  bool plain, int unexplained)
      : problem(p),
        sobs(p.sobs.data(), static_cast<std::size_t>(p.NOBS)),
        sobs_error(p.sobs_error.data(), static_cast<std::size_t>(p.NOBS)),
        bins(b),
        screen(s),
        order(s.start_order()),
        literal(plain),
        max_unexplained(unexplained) {}

  ReflectionTable& table() {
    if (!table_) table_ = std::make_unique<ReflectionTable>();
    return *table_;
  }

  // One candidate: the basic cell with its lengths multiplied by ia, ib, ic. False when rejected.
  bool score(const std::array<float, 6>& cell, int ia, int ib, int ic, CellCandidate& c) {
    const std::array<float, 6> cur_cell{cell[0] * static_cast<float>(ia),
                                        cell[1] * static_cast<float>(ib),
                                        cell[2] * static_cast<float>(ic),
                                        cell[3],
                                        cell[4],
                                        cell[5]};
    const CellMetrics m = recip(cur_cell);
    if (!valid_metric(cur_cell, m)) return false;  // no reflections: rejected
    if (!literal && screen.rejects(m, problem.Ind, order)) {
      // Almost every candidate is rejected, and a rejected one writes nothing: most need no table.
      return false;
    }
    ReflectionTable& table = this->table();
    if (literal) {
      genh_literal(m, problem.smax, problem.Ind, table);
      if (!match_literal(table, sobs, sobs_error, match, max_unexplained)) return false;
    } else {
      genh(m, problem.smax, problem.Ind, table);
      if (!bins.match(table, match)) return false;
    }
    c.ia = ia;
    c.ib = ib;
    c.ic = ic;
    c.nref = table.NRef;
    c.cell = cell;
    c.r = r_factor(table, sobs, sobs_error, match, closest);
    c.inv_fom = c.r * 0.01f * static_cast<float>(table.NRef);
    c.unexplained = 0;
    for (std::size_t i = 0; i < sobs.size(); ++i) {
      if (match.n_match[i] == 0) c.unexplained |= std::uint64_t{1} << i;
      if (table.NRef == 0) {  // only when every observation may go unexplained
        c.scal[i] = 0.0f;
        c.hkl[i] = {0, 0, 0};
        continue;
      }
      c.scal[i] = table.ref_s[closest[i]];
      c.hkl[i] = table.ref_hkl[closest[i]];
    }
    return true;
  }
};

// The running state of one search: the accepted candidates, taken in enumeration order.
struct Search {
  Console& console;
  TextOut& out;
  std::size_t nobs;
  MulticellSolutions sols;
  BestSolution best_r, best_fom;

  Search(const ProblemRecord& p, Console& c, TextOut& o)
      : console(c), out(o), nobs(static_cast<std::size_t>(p.NOBS)) {}

  void keep_closest(BestSolution& best, const CellCandidate& c) const {
    for (std::size_t i = 0; i < nobs; ++i) {
      best.scal[i] = c.scal[i];
      best.hkl[i] = c.hkl[i];
    }
    best.unexplained = c.unexplained;
  }

  void record(const CellCandidate& c) {
    const int n = sols.size();
    sols.sol_ia.push_back(c.ia);
    sols.sol_ib.push_back(c.ib);
    sols.sol_ic.push_back(c.ic);
    sols.sol_nref.push_back(c.nref);
    sols.sol_r.push_back(c.r);
    sols.sol_inv_fom.push_back(c.inv_fom);
    sols.sol_cell.push_back(c.cell);
    sols.sol_unexplained.push_back(c.unexplained);
    // The first solution is always the best so far, even with an R_factor beyond the start value.
    if (n == 0 || c.r < best_r.value) {
      best_r.value = c.r;
      best_r.sol = n;
      keep_closest(best_r, c);
      write_progress_r(console, out, n + 1, c.ia, c.ib, c.ic, c.r);
    }
    if (n == 0 || c.inv_fom < best_fom.value) {
      best_fom.value = c.inv_fom;
      best_fom.sol = n;
      keep_closest(best_fom, c);
      write_progress_fom(console, out, n + 1, c.ia, c.ib, c.ic, c.inv_fom);
    }
  }
};

TrialCellRanges trial_ranges(const ProblemRecord& p) {
  return {p.n_cell_trials, p.crystal_system, p.cell_min, p.cell_max};
}

// The best candidate by F.O.M. for each observation that it alone leaves without a match, taken
// in enumeration order (the first among equal ones), with nothing written.
struct HintSearch {
  std::array<std::optional<CellCandidate>, max_obs> best;

  void record(const CellCandidate& c) {
    // One observation exactly: with none, the candidate would have been accepted before.
    if (std::popcount(c.unexplained) != 1) return;
    std::optional<CellCandidate>& kept =
        best[static_cast<std::size_t>(std::countr_zero(c.unexplained))];
    if (!kept || c.inv_fom < kept->inv_fom) kept = c;
  }
};

// The plain loops: trial after trial, every multiple in turn.
template <class Sink>
void enumerate_literal(ProblemRecord& p, const ObservationBins& bins, const CandidateScreen& screen,
                       Sink& search, int max_unexplained, const StopToken* stop) {
  TrialRng rng;  // the same trial cells on every run
  const TrialCellRanges ranges = trial_ranges(p);
  CandidateScorer scorer(p, bins, screen, true, max_unexplained);
  CellCandidate c;
  for (int trial = 0; trial < p.n_cell_trials; ++trial) {
    cell_setup(ranges, p.cell, rng);
    for (int ia = 1; ia <= p.IaMax; ++ia)
      for (int ib = 1; ib <= p.IbMax; ++ib) {
        check_stop(stop);  // Ctrl-C or a closed terminal ends a long search here
        for (int ic = 1; ic <= p.IcMax; ++ic) {
          if (scorer.score(p.cell, ia, ib, ic, c)) search.record(c);
        }
      }
  }
}

// Blocks of consecutive candidates (in enumeration order) scored on the worker threads. The trial
// cells are drawn in order as the blocks are handed out; the accepted candidates are recorded
// here, block after block, as the plain loops record them.
// `progress` (may be null) counts the candidates recorded, trial cells times multiples.
template <class Sink>
void enumerate_blocks(ProblemRecord& p, const ObservationBins& bins, const CandidateScreen& screen,
                      Sink& search, int max_unexplained, int threads, const StopToken* interrupt,
                      WorkProgress* progress = nullptr) {
  const TrialCellRanges ranges = trial_ranges(p);
  const std::int64_t per_trial =
      static_cast<std::int64_t>(std::max(p.IaMax, 0)) * std::max(p.IbMax, 0) * std::max(p.IcMax, 0);
  const std::int64_t trials = std::max(p.n_cell_trials, 0);
  if (per_trial == 0 || trials == 0) {  // nothing to score; the draws still happen
    TrialRng rng;
    for (std::int64_t t = 0; t < trials; ++t) cell_setup(ranges, p.cell, rng);
    return;
  }
  const std::int64_t n_candidates = per_trial * trials;
  // A screened-out candidate costs well under a microsecond: blocks of a few hundred keep the
  // hand-over between threads rare, and some 32 blocks per worker keep the last ones short.
  const int n_workers = worker_count(threads);
  const std::int64_t block_size =
      std::clamp<std::int64_t>(n_candidates / (32 * std::int64_t{n_workers}), 64, 4096);
  struct Block {
    std::vector<std::pair<std::int64_t, std::array<float, 6>>> cells;  // first candidate, cell
    std::vector<CellCandidate> accepted;
  };
  // One scorer per block being scored, taken from the pool for the block and given back: no more
  // scorers than workers, each keeping its table and its order of screening.
  std::mutex pool_mutex;
  std::vector<std::unique_ptr<CandidateScorer>> pool;
  pool.reserve(static_cast<std::size_t>(n_workers));  // giving back never allocates
  struct Lease {
    std::mutex& mutex;
    std::vector<std::unique_ptr<CandidateScorer>>& pool;
    std::unique_ptr<CandidateScorer> scorer;
    ~Lease() {
      const std::lock_guard<std::mutex> lock(mutex);
      pool.push_back(std::move(scorer));
    }
  };
  // Erased however the search ends.
  struct ProgressGuard {
    WorkProgress* meter;
    ~ProgressGuard() {
      if (meter != nullptr) meter->finish();
    }
  } guard{progress};
  if (progress != nullptr) progress->start(n_candidates);
  TrialRng rng;
  std::array<float, 6> drawn = p.cell;  // cell_setup draws into it
  std::int64_t next_trial = 0;
  OrderedBlocks<Block> blocks(n_workers);
  const auto& stop = blocks.stop_flag();
  blocks.run(
      (n_candidates + block_size - 1) / block_size,
      [&](std::int64_t b, Block& block) {
        Lease lease{pool_mutex, pool, nullptr};
        {
          const std::lock_guard<std::mutex> lock(pool_mutex);
          if (!pool.empty()) {
            lease.scorer = std::move(pool.back());
            pool.pop_back();
          }
        }
        if (!lease.scorer)
          lease.scorer = std::make_unique<CandidateScorer>(p, bins, screen, false, max_unexplained);
        block.accepted.clear();
        const std::int64_t first = b * block_size;
        const std::int64_t end = std::min(first + block_size, n_candidates);
        std::size_t cell = 0;
        CellCandidate c;
        for (std::int64_t i = first; i < end; ++i) {
          if (stop.load(std::memory_order_relaxed) || stop_requested(interrupt)) return;
          while (cell + 1 < block.cells.size() && block.cells[cell + 1].first <= i) ++cell;
          const std::int64_t within = i % per_trial;
          const int ia = static_cast<int>(within / (static_cast<std::int64_t>(p.IbMax) * p.IcMax));
          const int ib = static_cast<int>(within / p.IcMax % p.IbMax);
          const int ic = static_cast<int>(within % p.IcMax);
          if (lease.scorer->score(block.cells[cell].second, ia + 1, ib + 1, ic + 1, c)) {
            block.accepted.push_back(c);
          }
        }
      },
      [&](std::int64_t b, Block& block) {
        for (const CellCandidate& c : block.accepted) search.record(c);
        if (progress != nullptr) progress->advance(std::min((b + 1) * block_size, n_candidates));
      },
      [interrupt] { check_stop(interrupt); },
      [&](std::int64_t b, Block& block) {
        // The cell of the trial the block starts in (drawn for an earlier block, or now),
        // then those of the trials starting inside it.
        const std::int64_t first = b * block_size;
        const std::int64_t end = std::min(first + block_size, n_candidates);
        block.cells.clear();
        if (next_trial > 0 && first / per_trial == next_trial - 1) {
          block.cells.emplace_back(first, drawn);
        }
        for (; next_trial * per_trial < end; ++next_trial) {
          cell_setup(ranges, drawn, rng);
          block.cells.emplace_back(next_trial * per_trial, drawn);
        }
      });
  p.cell = drawn;
}

// Every candidate of the search again, with one observation allowed to stay unexplained: the
// trial cells are drawn from the same start, so they are the main pass's cells. Writes nothing.
std::vector<CellHint> unexplained_hints(const ProblemRecord& problem, const SearchContext& ctx) {
  ProblemRecord p = problem;
  const std::span<const float> sobs(p.sobs.data(), p.NOBS);
  const std::span<const float> sobs_error(p.sobs_error.data(), p.NOBS);
  const ObservationBins bins(sobs, sobs_error, p.smax, 1);
  const CandidateScreen screen(sobs, sobs_error, p.smax, 1);
  HintSearch search;
  if (ctx.literal_scan) {
    enumerate_literal(p, bins, screen, search, 1, ctx.stop);
  } else {
    enumerate_blocks(p, bins, screen, search, 1, ctx.threads, ctx.stop);
  }
  const ObservationNumbers numbers(ctx.observation_numbers);
  std::vector<CellHint> hints;
  for (int i = 0; i < p.NOBS; ++i) {
    const std::optional<CellCandidate>& c = search.best[static_cast<std::size_t>(i)];
    if (!c) continue;
    hints.push_back({{numbers(i)}, {c->ia, c->ib, c->ic}, c->cell, c->r, c->nref, c->inv_fom});
  }
  // The best F.O.M. (the smallest reciprocal) first; equal ones in observation order.
  std::stable_sort(hints.begin(), hints.end(),
                   [](const CellHint& a, const CellHint& b) { return a.inv_fom < b.inv_fom; });
  return hints;
}

// S of every reflection up to s_top of the multiplied cell of solution `sol`.
std::vector<float> reflection_positions(const ProblemRecord& p, const CellSolution& sol,
                                        float s_top) {
  std::vector<float> s;
  const std::array<float, 6> cell{sol.cell[0] * static_cast<float>(sol.ia),
                                  sol.cell[1] * static_cast<float>(sol.ib),
                                  sol.cell[2] * static_cast<float>(sol.ic),
                                  sol.cell[3],
                                  sol.cell[4],
                                  sol.cell[5]};
  const CellMetrics m = recip(cell);
  if (!valid_metric(cell, m)) return s;
  auto table = std::make_unique<ReflectionTable>();
  genh(m, s_top, p.Ind, *table);
  s.assign(table->ref_s.begin(), table->ref_s.begin() + table->NRef);
  return s;
}

}  // namespace

void stop_without_cell(Console& console) { console.fatal_stop(kNoCellSolution, {"No solution"}); }

CellSearchOutcome superlattice(const ProblemRecord& problem, const SearchContext& ctx,
                               const CellSearchOptions& options) {
  ProblemRecord p = problem;  // the trial cells are drawn into this copy, and Nsol lowered
  Console& console = ctx.console;
  TextOut& out = ctx.out;
  check_problem(p, console);

  const bool with_cells = p.n_cell_trials > 1;
  const int max_unexplained = std::max(problem.max_unexplained, 0);
  const std::span<const float> sobs(p.sobs.data(), p.NOBS);
  const std::span<const float> sobs_error(p.sobs_error.data(), p.NOBS);
  const ObservationBins bins(sobs, sobs_error, p.smax, max_unexplained);
  const CandidateScreen screen(sobs, sobs_error, p.smax, max_unexplained);
  const ObservationNumbers numbers(ctx.observation_numbers);
  Search search(p, console, out);
  if (ctx.literal_scan) {
    enumerate_literal(p, bins, screen, search, max_unexplained, ctx.stop);
  } else {
    enumerate_blocks(p, bins, screen, search, max_unexplained, ctx.threads, ctx.stop, ctx.progress);
  }

  const int n_solutions = search.sols.size();
  if (n_solutions == 0) {
    console.mess(" => There is no SOLUTION!");
    out.line(" => There is no SOLUTION!");
  } else {
    write_best_solutions(console, out, p, search.sols, search.best_r, search.best_fom, numbers);
  }
  p.Nsol = std::clamp(p.Nsol, 0, n_solutions);
  CellSearchOutcome outcome;
  outcome.max_unexplained = max_unexplained;
  outcome.observation_numbers = ctx.observation_numbers;
  record_cell_outcome(outcome, p, search.sols, search.best_r, search.best_fom, p.Nsol, numbers,
                      console);
  outcome.searched = p;
  if (options.reflection_positions && outcome.best_r_sol >= 0) {
    const auto& sols = outcome.solutions;
    outcome.best_r_reflections =
        reflection_positions(p, sols[static_cast<std::size_t>(outcome.best_r_sol)], p.smax);
    outcome.best_fom_reflections =
        outcome.best_fom_sol == outcome.best_r_sol
            ? outcome.best_r_reflections
            : reflection_positions(p, sols[static_cast<std::size_t>(outcome.best_fom_sol)], p.smax);
    if (options.reflection_s_max > 0 && std::isfinite(options.reflection_s_max))
      outcome.best_fom_pattern_reflections = reflection_positions(
          p, sols[static_cast<std::size_t>(outcome.best_fom_sol)], options.reflection_s_max);
  }
  // Needs the three observations that --max-unexplained 1 needs, which the hints propose.
  if (ctx.unexplained_hints && max_unexplained == 0 && n_solutions == 0 && problem.NOBS > 2) {
    outcome.hint_pass = true;
    outcome.hints = unexplained_hints(problem, ctx);
  }
  if (p.Nsol == 0) return outcome;  // the caller ends the run: there is no solution to list
  write_rankings(out, search.sols, outcome.order_r, outcome.order_fom, p.Nsol, with_cells);
  return outcome;
}

}  // namespace magnolite
