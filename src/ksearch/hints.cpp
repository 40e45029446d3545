// When no vector explains every peak: the peaks that, left out, let a vector through.
#include "ksearch/hints.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "ksearch/candidates/collector.h"
#include "ksearch/candidates/score.h"
#include "ksearch/scan/grid_scan.h"
#include "ksearch/scan/satellites.h"
#include "parallel/ordered_blocks.h"
#include "parallel/stop_token.h"

namespace magnolite {

namespace {

using std::int64_t;

// The best grid point (by F, no parameter spent) that leaves out each peak in turn.
struct HintBest {
  // Per observation of the search: the best point that leaves it out.
  std::vector<std::optional<KScoredPoint>> by_peak;

  void offer(KScoredPoint&& point, int peak) {
    std::optional<KScoredPoint>& best = by_peak[static_cast<std::size_t>(peak)];
    // The grid index enters the comparison beside the rank, so points of equal merit can still be
    // put in order.
    if (!best || ranks_before(point.rank, point.index, best->rank, best->index))
      best = std::move(point);
  }
};

}  // namespace

bool wants_hints(const ProblemRecord& pr, const SearchContext& ctx, std::int64_t n_accepted) {
  // With more than two peaks, at least two remain to be explained once one is left out.
  return ctx.unexplained_hints && n_accepted == 0 && pr.max_unexplained == 0 && pr.NOBS > 2;
}

// Each block keeps its own best point for each peak; the second callback merges these into `all`,
// whose entries are then sorted and turned into hints.
std::vector<KHint> hints_when_nothing_fits(const ProblemRecord& pr, const KGrid& g,
                                           const KMetric& metric, const ParentTable& parents,
                                           const ObservationNumbers& numbers,
                                           const SearchContext& ctx, bool line_scan) {
  // The caller's record stays as it is. The scan input and the scorer are both built from this
  // copy, so that they agree on the one peak allowed to stay unexplained.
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
    // Only a fit that leaves exactly one peak out can be credited to a peak; the others are
    // dropped.
    if (!f || f->unexplained.size() != 1) return;
    const int peak = f->unexplained.front();
    KScoredPoint point = KScoredPoint::at(p.ix, p.iy, p.iz, p.kx, p.ky, p.kz);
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
        // A Block may serve several block numbers: its scratch is made on first use and kept,
        // while the best points must be reset each time. Merging moves the points out but leaves
        // the optionals engaged, so without the reset an emptied point would compete with new
        // ones.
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
        // A block can leave part of its points in `rest`. They are fetched here piece by piece and
        // offered straight to `all`, with scratch of this step's own, made only when first needed.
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
  // These pointers lead into `all`, which must stay unchanged until the hints are built.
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
    // `peak` is an index into the observations of the search; `numbers` turns it into the
    // observation number that the hint carries.
    h.left_out = {numbers(peak)};
    h.k = {static_cast<float>(p->k[0]), static_cast<float>(p->k[1]), static_cast<float>(p->k[2])};
    // An underdetermined point still gives a hint, but its F is set to 0, so F means something
    // only where F_defined is true.
    h.F_defined = !p->rank.underdetermined;
    h.F = h.F_defined ? p->rank.F : 0.0;
    hints.push_back(std::move(h));
  }
  return hints;
}

}  // namespace magnolite
