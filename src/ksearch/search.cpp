// The propagation-vector search: a grid of trial vectors k, each accepted when every observed
// peak lies within its tolerance of a satellite (h,k,l) - k (or - n k), ranked by R-factor.
#include "ksearch/search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/lattice.h"
#include "io/layout.h"
#include "io/numbers.h"
#include "ksearch/candidates/collector.h"
#include "ksearch/candidates/score.h"
#include "ksearch/candidates_section.h"
#include "ksearch/grid/grid.h"
#include "ksearch/results_file.h"
#include "ksearch/scan/best_list.h"
#include "ksearch/scan/commensurate.h"
#include "ksearch/scan/grid_scan.h"
#include "ksearch/scan/line_filter.h"
#include "ksearch/scan/satellite_list.h"
#include "ksearch/scan/satellites.h"
#include "parallel/ordered_blocks.h"
#include "parallel/stop_token.h"
#include "problem/record_fields.h"
#include "problem/units.h"
#include "problem/validation.h"

namespace magnolite {

namespace {

using std::int64_t;

void check_problem(const ProblemRecord& pr, const KMetric& metric, Console& console) {
  check_observation_count(pr, console);
  if (!metric.valid) {
    console.fatal_stop({.message = "Invalid basic cell: no valid reciprocal metric",
                        .value = numbers::shortest_text(pr.cell)});
  }
  if (const int bad = first_observation_without_s(pr); bad >= 0) {
    console.fatal_stop({.message = "Invalid observation: S=2sin(theta)/Lambda must be positive",
                        .value = numbers::shortest_text(pr.sobs[bad])});
  }
}

// The smallest tolerance of the observations (1/angstrom); 1000 without observations.
float smallest_tolerance(const ProblemRecord& pr) {
  float tol_min = 1000.0f;
  for (int i = 0; i < pr.NOBS; ++i) tol_min = std::min(tol_min, pr.sobs_error[i]);
  return tol_min;
}

// The automatic grid for the tolerance `tol_min`: its divisions are set in `pr`.
KGrid grid_for_tolerance(ProblemRecord& pr, const KMetric& metric, float tol_min, bool full_zone) {
  pr.ndiv_x = automatic_divisions(metric.rec_len[0], tol_min);
  pr.ndiv_y = automatic_divisions(metric.rec_len[1], tol_min);
  pr.ndiv_z = automatic_divisions(metric.rec_len[2], tol_min);
  return automatic_k_grid(pr, full_zone);
}

// Half of each axis of the automatic grid holds an image of every k only where the metric has
// the mirrors of an orthogonal or a hexagonal cell.
bool half_zone_misses(const ProblemRecord& pr) {
  return pr.k_ranges_given == 0 && centring_of(pr.lattice) == Centring::P &&
         !Lattice(pr.cell, pr.lattice).orthogonal_or_hexagonal();
}

bool scans_full_zone(const ProblemRecord& pr, const KSearchOptions& options) {
  return options.full_zone || (options.full_zone_where_needed && half_zone_misses(pr));
}

// The automatic grid, its size shown and the question asked until the answer keeps it. A
// tolerance answered is set in `pr` and returned in `new_tolerance`.
KGrid ask_automatic_grid(ProblemRecord& pr, const KMetric& metric, const SearchContext& ctx,
                         bool full_zone, std::optional<float>& new_tolerance) {
  Console& console = ctx.console;
  float tol_min = smallest_tolerance(pr);
  if (!(tol_min > 0)) {
    console.fatal_stop({.message = "The tolerance must be positive for the automatic grid",
                        .value = numbers::shortest_text(pr.tolerance)});
  }
  KGrid g;
  for (;;) {
    g = grid_for_tolerance(pr, metric, tol_min, full_zone);
    show_automatic_points(console, g.size(), tol_min);
    if (!ctx.change_tolerance) break;
    const std::optional<float> answer = ctx.change_tolerance(g.size(), tol_min);
    if (!answer || !(*answer > 0) || !std::isfinite(*answer)) break;
    const float t = *answer;
    // The new tolerance (on the S scale) replaces every observation's own one.
    pr.tolerance = t;
    new_tolerance = t;
    tol_min = t;
    for (int i = 0; i < pr.NOBS; ++i) pr.sobs_error[i] = t;
  }
  write_zone_divisions(ctx.out, pr);
  return g;
}

struct ScanCounts {
  int64_t n_visited = 0, n_accepted = 0, n_found = 0;
};

// What the page and the JSON document ask of every accepted point; null: not asked for.
struct PointRecords {
  RMap* map = nullptr;
  std::vector<CommensurateK>* commensurate = nullptr;  // scored before the scan
};

// What follows an accepted point, in scan order: listener, records, progress line, solution line
// and the list of best vectors. `scan` holds the point's tables whenever it may take first place.
class AcceptedPoints {
 public:
  AcceptedPoints(const ProblemRecord& pr, const KGrid& g, BestList& list, BestRecord& record,
                 Console& console, TextOut& out, KScanListener* listener, PointRecords records,
                 ScanCounts& counts, KCandidateCollector* collector, std::int64_t max_listed)
      : collector_(collector),
        max_listed_(max_listed),
        pr_(pr),
        n_grid_(static_cast<float>(g.size())),
        list_(list),
        record_(record),
        console_(console),
        out_(out),
        listener_(listener),
        records_(records),
        c_(counts) {}

  // True when the point's tables are needed: it would take first place in the list.
  bool needs_tables(float r) const { return r <= pr_.r_max && r <= list_.best_r; }

  // `fit`, when it holds a value, is the point's fit with no parameter spent, scored by a worker;
  // else the collector scores the point here.
  void take(int64_t ix, int64_t iy, int64_t iz, float kx, float ky, float kz, float r,
            const SatelliteScan& scan, std::optional<KRank>* fit = nullptr) {
    static const Layout kProgress("(F7.2,A,I5,A,3F7.4,2(A,F8.4))");
    ++c_.n_accepted;
    if (listener_ != nullptr) listener_->accepted(ix, iy, iz, kx, ky, kz, r);
    if (records_.map != nullptr) records_.map->add(ix, iy, iz, r);
    if (records_.commensurate != nullptr) count_grid_point(*records_.commensurate, r);
    if (collector_ != nullptr) {
      if (fit != nullptr && fit->has_value()) {
        KScoredPoint point;
        point.ix = ix;
        point.iy = iy;
        point.iz = iz;
        point.index = KScanOrder::grid(ix, iy, iz);
        point.k = {kx, ky, kz};
        point.rank = **fit;
        collector_->add(std::move(point));
      } else {
        collector_->add(ix, iy, iz, kx, ky, kz);
      }
    }
    const bool listed = max_listed_ == 0 || c_.n_accepted <= max_listed_;
    if (!listed) {
      if (r <= pr_.r_max) {
        ++c_.n_found;
        insert_best(list_, {kx, ky, kz}, r, scan, record_);
      }
      return;
    }
    const float percent_done = 100.0f * static_cast<float>(c_.n_visited) / n_grid_;
    // Formatted straight into the reused line: no allocation per point.
    std::string& line = console_.message_line;
    line.clear();
    kProgress.append(line, {percent_done, "%  S:", c_.n_accepted, " k =(", kx, ky, kz,
                            ")  R-F: ", r, "   R-best:", list_.best_r});
    if (!line.empty() && line.back() == '\n') line.pop_back();
    console_.mess(line);
    if (r <= pr_.r_max) {
      write_solution_line(out_, c_.n_accepted, kx, ky, kz, r);
      ++c_.n_found;
      insert_best(list_, {kx, ky, kz}, r, scan, record_);
    }
  }

 private:
  KCandidateCollector* collector_;
  std::int64_t max_listed_;
  const ProblemRecord& pr_;
  float n_grid_;  // points of the grid
  BestList& list_;
  BestRecord& record_;
  Console& console_;
  TextOut& out_;
  KScanListener* listener_;
  PointRecords records_;
  ScanCounts& c_;
};

// The plain loops: every grid point through SatelliteScan::evaluate.
void scan_grid_literal(const KGrid& g, SatelliteScan& scan, AcceptedPoints& accepted, ScanCounts& c,
                       const StopToken* stop) {
  for (int64_t ix = 0; ix <= g.nstep[0]; ++ix) {
    const float kx = g.component(0, ix);
    for (int64_t iy = 0; iy <= g.nstep[1]; ++iy) {
      check_stop(stop);
      const float ky = g.component(1, iy);
      for (int64_t iz = 0; iz <= g.nstep[2]; ++iz) {
        ++c.n_visited;
        if (!g.admits(ix, iy, iz)) continue;
        const float kz = g.component(2, iz);
        if (!scan.evaluate(kx, ky, kz)) continue;
        accepted.take(ix, iy, iz, kx, ky, kz, scan.r_factor, scan);
      }
    }
  }
}

// What one block of the grid gives a worker: its accepted points, with their fits when a scorer
// is given, and the worker's own scratch.
struct GridBlock {
  KGridScan::Block out;
  std::unique_ptr<KGridScan::Scratch> scratch;
  std::unique_ptr<KScorer::Scratch> score_scratch;
  std::vector<std::optional<KRank>> fits;  // of out.points, in order, when a scorer is given
};

// The steps of the block scan: a worker scans a block and scores its points; the calling thread
// takes them in scan order, then scans and takes what did not fit in the block's list.
class BlockSteps {
 public:
  BlockSteps(const KGridScan& grid, const KGrid& g, SatelliteScan& scan, AcceptedPoints& accepted,
             ScanCounts& c, const KScorer* scorer, const StopToken* stop, WorkProgress* progress)
      : grid_(grid),
        points_per_line_(g.nstep[2] + 1),
        lines_per_plane_(g.nstep[1] + 1),
        scan_(scan),
        accepted_(accepted),
        c_(c),
        scorer_(scorer),
        stop_(stop),
        progress_(progress) {}

  // On a worker. `ending`: the run is ending, the block will not be taken.
  void produce(int64_t b, GridBlock& block, const std::atomic<bool>& ending) const {
    if (!block.scratch) block.scratch = std::make_unique<KGridScan::Scratch>(grid_);
    grid_.run_block(b, *block.scratch, block.out, &ending, stop_);
    score_points(block, ending);
  }

  // On the calling thread, in block order.
  void consume(int64_t b, GridBlock& block) {
    take_points(block.out.points, &block.fits);
    if (block.out.rest) take_rest(b, block);
    if (progress_ != nullptr) progress_->advance(grid_.points_before(b + 1));
  }

 private:
  // The fits of a block's points with no parameter spent, on the block's own scratch.
  void score_points(GridBlock& block, const std::atomic<bool>& ending) const {
    block.fits.clear();
    if (scorer_ == nullptr) return;
    if (!block.score_scratch) block.score_scratch = std::make_unique<KScorer::Scratch>(*scorer_);
    block.fits.reserve(block.out.points.size());
    std::size_t since_check = 0;
    for (const AcceptedK& p : block.out.points) {
      if (++since_check == 1024) {
        since_check = 0;
        // Left short when the run ends: the block is then never taken.
        if (ending.load(std::memory_order_relaxed) || stop_requested(stop_)) return;
      }
      const std::optional<KFit> f =
          scorer_->fit({p.kx, p.ky, p.kz}, 0, *block.score_scratch, KScorer::Parts::score);
      block.fits.push_back(f ? std::optional<KRank>(rank_of(*f)) : std::nullopt);
    }
  }

  // `fits`: those of the first points, scored by the worker; the others are scored on taking.
  void take_points(const std::vector<AcceptedK>& points, std::vector<std::optional<KRank>>* fits) {
    std::size_t since_check = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const AcceptedK& p = points[i];
      // A block can hold many accepted points: stay responsive to an interrupt.
      if (++since_check == 4096) {
        since_check = 0;
        check_stop(stop_);
      }
      c_.n_visited = (p.ix * lines_per_plane_ + p.iy) * points_per_line_ + p.iz + 1;
      // The tables of a point that takes first place come from the plain evaluation.
      if (accepted_.needs_tables(p.r_factor)) scan_.evaluate(p.kx, p.ky, p.kz);
      std::optional<KRank>* fit = fits != nullptr && i < fits->size() ? &(*fits)[i] : nullptr;
      accepted_.take(p.ix, p.iy, p.iz, p.kx, p.ky, p.kz, p.r_factor, scan_, fit);
    }
  }

  // What did not fit in the block's list, scanned here piece by piece, in order.
  void take_rest(int64_t b, GridBlock& block) {
    if (!rest_scratch_) rest_scratch_ = std::make_unique<KGridScan::Scratch>(grid_);
    while (grid_.next_piece(b, block.out, *rest_scratch_, piece_, stop_)) {
      check_stop(stop_);  // before a piece that an interrupt may have cut short
      take_points(piece_, nullptr);
    }
  }

  const KGridScan& grid_;
  const int64_t points_per_line_, lines_per_plane_;
  SatelliteScan& scan_;
  AcceptedPoints& accepted_;
  ScanCounts& c_;
  const KScorer* scorer_;
  const StopToken* stop_;
  WorkProgress* progress_;
  std::unique_ptr<KGridScan::Scratch> rest_scratch_;  // the calling thread's, for the rests
  std::vector<AcceptedK> piece_;
};

// Erases the progress line however the scan ends.
struct ProgressGuard {
  WorkProgress* p;
  ~ProgressGuard() {
    if (p != nullptr) p->finish();
  }
};

// Blocks of grid lines on the worker threads, with the exact shortcuts; their accepted points
// are taken here in scan order, so everything written is what the plain loops write.
// With `scorer` the workers also score the accepted points of their blocks for the candidate list.
void scan_grid_blocks(const KGrid& g, const KScanInput& input, SatelliteScan& scan,
                      AcceptedPoints& accepted, ScanCounts& c, const KScorer* scorer,
                      const SearchContext& ctx, bool line_scan) {
  const KGridScan grid(input, g, line_scan ? KScanMethod::lines : KScanMethod::boxes);
  const ProgressGuard guard{ctx.progress};
  if (ctx.progress != nullptr) ctx.progress->start(g.size());
  BlockSteps steps(grid, g, scan, accepted, c, scorer, ctx.stop, ctx.progress);
  OrderedBlocks<GridBlock> blocks(worker_count(ctx.threads));
  const StopToken* stop = ctx.stop;
  blocks.run(
      grid.n_blocks(),
      [&](int64_t b, GridBlock& block) { steps.produce(b, block, blocks.stop_flag()); },
      [&](int64_t b, GridBlock& block) { steps.consume(b, block); }, [stop] { check_stop(stop); });
  c.n_visited = g.size();
}

// The best grid point (by F, no parameter spent) that leaves out each peak in turn.
struct HintBest {
  // Per observation of the search: the best point that leaves it out.
  std::vector<std::optional<KScoredPoint>> by_peak;

  void offer(KScoredPoint&& point, int peak) {
    std::optional<KScoredPoint>& best = by_peak[static_cast<std::size_t>(peak)];
    if (!best || ranks_before(point.rank, point.index, best->rank, best->index))
      best = std::move(point);
  }
};

// When no grid point explains every peak: the same grid scanned again, silently, with one peak
// allowed to stay unexplained. For each peak that lets a vector through when left out, the best
// such grid point by F, best first. Writes nothing; the work is the main scan's, on the same grid.
std::vector<KHint> hints_when_nothing_fits(const ProblemRecord& pr, const KGrid& g,
                                           const KMetric& metric, const ParentTable& parents,
                                           const ObservationNumbers& numbers,
                                           const SearchContext& ctx, bool line_scan) {
  ProblemRecord relaxed = pr;
  relaxed.max_unexplained = 1;
  const KScanInput input = scan_input_of(relaxed, metric, parents);
  const KScorer scorer(relaxed, metric, parents);
  const KGridScan grid(input, g, line_scan ? KScanMethod::lines : KScanMethod::boxes);
  const std::size_t nobs = static_cast<std::size_t>(std::max(pr.NOBS, 0));
  struct Block {
    KGridScan::Block out;
    std::unique_ptr<KGridScan::Scratch> scratch;
    std::unique_ptr<KScorer::Scratch> score_scratch;
    HintBest best;
  };
  const auto score = [&](const AcceptedK& p, KScorer::Scratch& scratch, HintBest& best) {
    std::optional<KFit> f = scorer.fit({p.kx, p.ky, p.kz}, 0, scratch);
    if (!f || f->unexplained.size() != 1) return;
    const int peak = f->unexplained.front();
    KScoredPoint point;
    point.ix = p.ix;
    point.iy = p.iy;
    point.iz = p.iz;
    point.index = KScanOrder::grid(p.ix, p.iy, p.iz);
    point.k = {p.kx, p.ky, p.kz};
    point.rank = rank_of(*f);
    best.offer(std::move(point), peak);
  };
  HintBest all;
  all.by_peak.resize(nobs);
  std::unique_ptr<KGridScan::Scratch> rest_scratch;
  std::unique_ptr<KScorer::Scratch> rest_score;
  std::vector<AcceptedK> piece;
  OrderedBlocks<Block> blocks(worker_count(ctx.threads));
  blocks.run(
      grid.n_blocks(),
      [&](int64_t b, Block& block) {
        if (!block.scratch) block.scratch = std::make_unique<KGridScan::Scratch>(grid);
        if (!block.score_scratch) block.score_scratch = std::make_unique<KScorer::Scratch>(scorer);
        block.best.by_peak.assign(nobs, std::nullopt);
        grid.run_block(b, *block.scratch, block.out, &blocks.stop_flag(), ctx.stop);
        for (const AcceptedK& p : block.out.points) score(p, *block.score_scratch, block.best);
      },
      [&](int64_t b, Block& block) {
        for (std::size_t i = 0; i < nobs; ++i) {
          if (block.best.by_peak[i])
            all.offer(std::move(*block.best.by_peak[i]), static_cast<int>(i));
        }
        if (block.out.rest) {
          if (!rest_scratch) rest_scratch = std::make_unique<KGridScan::Scratch>(grid);
          if (!rest_score) rest_score = std::make_unique<KScorer::Scratch>(scorer);
          while (grid.next_piece(b, block.out, *rest_scratch, piece, ctx.stop)) {
            check_stop(ctx.stop);
            for (const AcceptedK& p : piece) score(p, *rest_score, all);
          }
        }
      },
      [&ctx] { check_stop(ctx.stop); });
  std::vector<std::pair<const KScoredPoint*, int>> found;  // with the peak left out
  for (std::size_t i = 0; i < all.by_peak.size(); ++i) {
    if (all.by_peak[i]) found.emplace_back(&*all.by_peak[i], static_cast<int>(i));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return ranks_before(a.first->rank, a.first->index, b.first->rank, b.first->index);
  });
  std::vector<KHint> hints;
  for (const auto& [p, peak] : found) {
    KHint h;
    h.left_out = {numbers(peak)};
    h.k = {static_cast<float>(p->k[0]), static_cast<float>(p->k[1]), static_cast<float>(p->k[2])};
    h.F_defined = !p->rank.underdetermined;
    h.F = h.F_defined ? p->rank.F : 0.0;
    hints.push_back(std::move(h));
  }
  return hints;
}

// The satellite of the best vector reported for observation i: the last one recorded.
KSatelliteLine satellite_line(const ProblemRecord& pr, const ParentTable& parents,
                              const BestRecord& record, int i, int observation) {
  if (record.n_match[i] == 0) return unexplained_line(pr, i, observation);
  const int s = record.match_list[i][record.n_match[i] - 1];
  const bool harmonic = s >= parents.n_parent;
  const int p = harmonic ? s - parents.n_parent : s;
  KSatelliteLine line;
  line.hkl = {static_cast<int>(parents.h[p]), static_cast<int>(parents.k[p]),
              static_cast<int>(parents.l[p])};
  line.order = harmonic ? pr.harmonic_index : 1;
  line.s_cal = record.sat_s[s];
  line.s_obs = pr.sobs[i];
  line.tth_obs = pr.tth_obs[i];
  line.tth_cal = two_theta_of_s(pr.wavelength, line.s_cal);
  line.observation = observation;
  return line;
}

// What the scan found: the grid, the counts, the parents, the list of best vectors and the
// satellite of the first matched to each observation.
KSearchOutcome make_outcome(const ProblemRecord& pr, const KGrid& grid, const ScanCounts& counts,
                            const ParentTable& parents, const KIndexLimits& limits,
                            const BestList& list, const BestRecord& record,
                            const ObservationNumbers& numbers) {
  KSearchOutcome k;
  k.ran = true;
  k.searched = pr;
  k.nstep_x = grid.nstep[0];
  k.nstep_y = grid.nstep[1];
  k.nstep_z = grid.nstep[2];
  k.n_grid = grid.size();
  k.n_visited = counts.n_visited;
  k.n_accepted = counts.n_accepted;
  k.n_found = counts.n_found;
  k.n_parent = parents.n_parent;
  k.hkl_max = {static_cast<int>(limits.h), static_cast<int>(limits.k), static_cast<int>(limits.l)};
  k.top_k = list.top_k;
  k.top_r = list.top_r;
  k.n_filled = list.n_filled;
  k.best_r = list.best_r;
  k.has_best_record = record.set;
  if (record.set && counts.n_found > 0) {
    for (int i = 0; i < pr.NOBS; ++i) {
      k.best_lines.push_back(satellite_line(pr, parents, record, i, numbers(i)));
    }
  }
  return k;
}

// The peaks each filled row of the list leaves without a satellite (numbers in the file).
std::vector<std::vector<int>> unexplained_by_row(const ProblemRecord& pr, const BestList& list,
                                                 SatelliteScan& scan,
                                                 const ObservationNumbers& numbers) {
  std::vector<std::vector<int>> rows;
  for (int j = 0; j < list.n_filled; ++j) {
    const auto& v = list.top_k[static_cast<std::size_t>(j)];
    std::vector<int>& left = rows.emplace_back();
    if (!scan.evaluate(v[0], v[1], v[2])) continue;
    for (int i = 0; i < pr.NOBS; ++i) {
      if (scan.n_match[i] == 0) left.push_back(numbers(i));
    }
  }
  return rows;
}

// The commensurate vectors that explain every peak, marked when the grid holds them, by
// ascending R (stable).
std::vector<CommensurateK> accepted_on_grid(const KGrid& grid,
                                            std::vector<CommensurateK>& commensurate) {
  mark_on_grid(grid, commensurate);
  std::vector<CommensurateK> out;
  for (const CommensurateK& c : commensurate) {
    if (c.accepted) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](const CommensurateK& a, const CommensurateK& b) {
    return a.r_factor < b.r_factor;
  });
  return out;
}

// The satellites of a candidate at its shown vector, up to smax, and those of its closest matches.
KCandidateSatellites candidate_satellites(const ProblemRecord& pr, const KMetric& metric,
                                          const ParentTable& parents, const KCandidate& c) {
  KCandidateSatellites out;
  const std::array<double, 3> v = c.shown();
  const int orders = pr.harmonic_index != 0 ? 2 : 1;
  for (int o = 0; o < orders; ++o) {
    const double n = o == 0 ? 1 : pr.harmonic_index;
    for (int j = 0; j < parents.n_parent; ++j) {
      const float s = k_length(metric, static_cast<double>(parents.h[j]) - n * v[0],
                               static_cast<double>(parents.k[j]) - n * v[1],
                               static_cast<double>(parents.l[j]) - n * v[2]);
      if (s <= pr.smax) out.s.push_back(s);
    }
  }
  // The closest satellites were found on the vector as scanned; placed at the shown vector.
  for (const auto& m : c.fit.closest) {
    if (m[3] == 0) {  // a peak left unexplained
      out.closest_s.push_back(std::numeric_limits<float>::quiet_NaN());
      continue;
    }
    const double n = m[3];
    out.closest_s.push_back(k_length(metric, m[0] - n * v[0], m[1] - n * v[1], m[2] - n * v[2]));
  }
  return out;
}

}  // namespace

std::optional<AutomaticGrid> automatic_grid(const ProblemRecord& problem,
                                            const KSearchOptions& options,
                                            std::optional<float> tolerance) {
  if (problem.k_ranges_given != 0 || problem.NOBS < 1 || problem.NOBS > max_obs) return {};
  const KMetric metric = k_metric(problem.cell);
  if (!metric.valid || first_observation_without_s(problem) >= 0) return {};
  const float tol_min = tolerance ? *tolerance : smallest_tolerance(problem);
  if (!(tol_min > 0) || !std::isfinite(tol_min)) return {};
  ProblemRecord pr = problem;
  const KGrid g = grid_for_tolerance(pr, metric, tol_min, scans_full_zone(problem, options));
  return AutomaticGrid{g.size(), tol_min};
}

KSearchOutcome k_search(const ProblemRecord& problem, const SearchContext& ctx,
                        const KSearchOptions& options, KScanListener* listener) {
  ProblemRecord pr = problem;  // the grid divisions and a new tolerance are set in this copy
  Console& console = ctx.console;
  TextOut& out = ctx.out;
  const KMetric metric = k_metric(pr.cell);
  check_problem(pr, metric, console);
  const ObservationNumbers numbers(ctx.observation_numbers);

  // The parents are written with the tolerances as read; a new tolerance answered below widens
  // the observed range and so may need more of them, taken silently.
  KIndexLimits limits = k_parent_limits(pr);
  ParentTable parents = build_parent_table(pr.lattice, limits);
  write_limits_and_parents(out, limits.h, limits.k, limits.l, parents.n_parent);

  BestList list;
  list.nsol = std::clamp(pr.Nsol, 1, max_k_solutions);
  list.top_k.assign(list.nsol, {0.0f, 0.0f, 0.0f});
  list.top_r.assign(list.nsol, kEmptyRowR);

  std::optional<float> new_tolerance;
  const bool half_zone_missed = half_zone_misses(pr);
  const bool full_zone = scans_full_zone(pr, options);
  const KGrid grid = pr.k_ranges_given == 0
                         ? ask_automatic_grid(pr, metric, ctx, full_zone, new_tolerance)
                         : given_k_grid(pr);
  write_grid(console, out, pr, grid.size(), grid.nstep[0], grid.nstep[1], grid.nstep[2]);
  if (const KIndexLimits now = k_parent_limits(pr);
      now.h != limits.h || now.k != limits.k || now.l != limits.l) {
    limits = now;
    parents = build_parent_table(pr.lattice, limits);
  }

  const KScanInput input = scan_input_of(pr, metric, parents);
  SatelliteScan scan(input);
  BestRecord record;
  record.sat_s.reserve(static_cast<std::size_t>(scan.n_sat()));  // no allocation in the scan
  ScanCounts counts;
  // Scored with the tolerances of the scan, before it, so that every accepted point counts.
  std::vector<CommensurateK> commensurate;
  if (options.commensurate) {
    commensurate = commensurate_candidates(pr);
    evaluate_commensurate(pr, commensurate);
  }
  std::optional<RMap> map;
  if (options.r_map) map.emplace();
  PointRecords records;
  records.map = map ? &*map : nullptr;
  records.commensurate = options.commensurate ? &commensurate : nullptr;
  std::unique_ptr<KCandidateCollector> collector;
  if (options.candidates || options.fom_section) {
    collector = std::make_unique<KCandidateCollector>(pr, metric, parents, grid);
  }
  AcceptedPoints accepted(pr, grid, list, record, console, out, listener, records, counts,
                          collector.get(), options.max_listed);
  if (ctx.literal_scan) {
    scan_grid_literal(grid, scan, accepted, counts, ctx.stop);
  } else {
    scan_grid_blocks(grid, input, scan, accepted, counts,
                     collector ? &collector->scorer() : nullptr, ctx, options.line_scan);
  }
  KSearchOutcome k = make_outcome(pr, grid, counts, parents, limits, list, record, numbers);
  k.zone_widened = full_zone && !options.full_zone;
  if (half_zone_missed && !full_zone &&
      (grid.nstep[0] > 0 || grid.nstep[1] > 0 || grid.nstep[2] > 0)) {
    k.warnings.push_back(
        "The automatic grid covers half of each axis, which holds every k only for an orthogonal "
        "or hexagonal metric: vectors may be missed; --full-zone covers them");
  }
  k.new_tolerance = new_tolerance;
  k.observation_numbers = ctx.observation_numbers;
  if (pr.max_unexplained > 0) k.top_unexplained = unexplained_by_row(pr, list, scan, numbers);
  if (options.commensurate) k.commensurate = accepted_on_grid(grid, commensurate);
  if (map) {
    map->fit(grid.nstep[0], grid.nstep[1], grid.nstep[2]);
    k.r_map = std::move(map);
  }
  if (options.satellite_positions && !k.best_lines.empty()) {
    const auto& best = list.top_k[0];
    scan.compute_satellites(best[0], best[1], best[2]);
    for (int s = 0; s < scan.n_sat(); ++s) {
      if (scan.sat_s()[s] <= pr.smax) k.best_satellites.push_back(scan.sat_s()[s]);
    }
  }

  if (options.max_listed > 0 && counts.n_accepted > options.max_listed) {
    const std::string line = " => " + std::to_string(counts.n_accepted - options.max_listed) +
                             " more vectors accepted, not listed (the first " +
                             std::to_string(options.max_listed) + " are)";
    console.mess(line);
    out.line(line);
  }
  if (counts.n_found == 0) {
    write_no_solution(console, out, pr.tolerance);
  } else {
    write_best_vectors(console, out, k);
  }
  // Which peak, left out, lets a vector through: for the user's next step (not written here).
  if (ctx.unexplained_hints && counts.n_accepted == 0 && pr.max_unexplained == 0 && pr.NOBS > 2) {
    k.hints = hints_when_nothing_fits(pr, grid, metric, parents, numbers, ctx, options.line_scan);
    k.hint_pass = true;
  }
  if (collector) {
    k.candidates = collector->finish(worker_count(ctx.threads), ctx.stop);
    k.candidates.warnings = k.warnings;
    k.candidates.zone_widened = k.zone_widened;
    if (options.fom_section) write_candidates(k.candidates, pr, numbers, out, console);
    if (options.satellite_positions) {
      for (std::size_t j = 0; j < k.candidates.candidates.size() && j < 3; ++j) {
        k.candidate_satellites.push_back(
            candidate_satellites(pr, metric, parents, k.candidates.candidates[j]));
      }
    }
  }
  if (options.satellite_lists) {
    const float s_top = options.satellite_s_max > 0.0f ? options.satellite_s_max : pr.smax;
    if (!k.best_lines.empty()) {
      const auto& best = k.top_k[0];
      k.best_satellite_list = k_satellites(pr, {best[0], best[1], best[2]}, s_top);
    }
    const std::size_t n =
        std::min(k.candidates.candidates.size(), static_cast<std::size_t>(k_listed_candidates));
    for (std::size_t j = 0; j < n; ++j) {
      k.candidate_satellite_lists.push_back(
          k_satellites(pr, k.candidates.candidates[j].shown(), s_top));
    }
  }
  return k;
}

}  // namespace magnolite
