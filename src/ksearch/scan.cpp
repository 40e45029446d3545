// The scan of the grid in a k search.
#include "ksearch/scan.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "io/layout.h"
#include "ksearch/candidates/score.h"
#include "ksearch/results_file.h"
#include "ksearch/scan/grid_scan.h"
#include "parallel/ordered_blocks.h"
#include "parallel/stop_token.h"

namespace magnolite {

namespace {

using std::int64_t;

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
        KScoredPoint point = KScoredPoint::at(ix, iy, iz, kx, ky, kz);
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

}  // namespace

BestList empty_best_list(const ProblemRecord& pr) {
  BestList list;
  list.nsol = std::clamp(pr.Nsol, 1, max_k_solutions);
  list.top_k.assign(list.nsol, {0.0f, 0.0f, 0.0f});
  list.top_r.assign(list.nsol, kEmptyRowR);
  return list;
}

ScanRecords scan_records(const ProblemRecord& pr, const KSearchOptions& options) {
  ScanRecords records;
  records.commensurate_asked = options.commensurate;
  if (options.commensurate) {
    records.commensurate = commensurate_candidates(pr);
    evaluate_commensurate(pr, records.commensurate);
  }
  if (options.r_map) records.map.emplace();
  return records;
}

ScanCounts scan_grid(const ProblemRecord& pr, const KGrid& grid, const KScanInput& input,
                     SatelliteScan& scan, const ScanSinks& sinks, const SearchContext& ctx,
                     const KSearchOptions& options) {
  sinks.record.sat_s.reserve(static_cast<std::size_t>(scan.n_sat()));  // no allocation in the scan
  ScanCounts counts;
  AcceptedPoints accepted(pr, grid, sinks.list, sinks.record, ctx.console, ctx.out, sinks.listener,
                          sinks.records, counts, sinks.collector, options.max_listed);
  if (ctx.literal_scan) {
    scan_grid_literal(grid, scan, accepted, counts, ctx.stop);
  } else {
    scan_grid_blocks(grid, input, scan, accepted, counts,
                     sinks.collector ? &sinks.collector->scorer() : nullptr, ctx,
                     options.line_scan);
  }
  return counts;
}

void write_unlisted(Console& console, TextOut& out, const ScanCounts& counts,
                    const KSearchOptions& options) {
  if (options.max_listed <= 0 || counts.n_accepted <= options.max_listed) return;
  const std::string line = " => " + std::to_string(counts.n_accepted - options.max_listed) +
                           " more vectors accepted, not listed (the first " +
                           std::to_string(options.max_listed) + " are)";
  console.mess(line);
  out.line(line);
}

}  // namespace magnolite
