// The distinct propagation vectors of a search: local maxima of F over the grid, special vectors,
// each maximum carried onto its symmetry locus and refined there, merged under the lattice's
// symmetry, named.
#include "ksearch/candidates/collector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "ksearch/candidates/phases.h"
#include "parallel/ordered_blocks.h"
#include "parallel/stop_token.h"

namespace magnolite {

namespace {

constexpr std::size_t kMaximaPerThread = 16;

struct BetterFirst {
  bool operator()(const KScoredPoint& a, const KScoredPoint& b) const {
    return ranks_before(a.rank, a.index, b.rank, b.index);
  }
};

}  // namespace

const char* kind_name(KCandidateKind kind) {
  switch (kind) {
    case KCandidateKind::special:
      return "special";
    case KCandidateKind::locus:
      return "locus";
    case KCandidateKind::refined:
      return "refined";
    case KCandidateKind::grid:
      break;
  }
  return "grid";
}

struct KCandidateCollector::State {
  KScorer scorer;
  KScorer::Scratch scratch;
  KGrid grid;
  std::int64_t n_accepted = 0;
  // The best points so far, in no order: cut back to the best max_fom_points whenever it holds a
  // quarter more (its room taken once, so that it never moves). `cutoff` is the best point a cut
  // dropped; a point that does not rank before it has max_fom_points better ones already and is
  // never kept.
  std::vector<KScoredPoint> kept;
  std::optional<KScoredPoint> cutoff;

  void cut() {
    const std::size_t keep = static_cast<std::size_t>(max_fom_points);
    if (kept.size() <= keep) return;
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keep), kept.end(),
                     BetterFirst{});
    cutoff = std::move(kept[keep]);
    kept.resize(keep);
  }

  State(const ProblemRecord& p, const KMetric& m, const ParentTable& t, const KGrid& g)
      : scorer(p, m, t), scratch(scorer), grid(g) {}
};

KCandidateCollector::KCandidateCollector(const ProblemRecord& searched, const KMetric& metric,
                                         const ParentTable& parents, const KGrid& grid)
    : s_(std::make_unique<State>(searched, metric, parents, grid)) {}

KCandidateCollector::~KCandidateCollector() = default;

const KScorer& KCandidateCollector::scorer() const { return s_->scorer; }

void KCandidateCollector::add(std::int64_t ix, std::int64_t iy, std::int64_t iz, float kx, float ky,
                              float kz) {
  KScoredPoint point = KScoredPoint::at(ix, iy, iz, kx, ky, kz);
  std::optional<KFit> f = s_->scorer.fit(point.k, 0, s_->scratch, KScorer::Parts::score);
  if (!f) {  // cannot happen for a point the scan accepted; counted all the same
    ++s_->n_accepted;
    return;
  }
  point.rank = rank_of(*f);
  add(std::move(point));
}

void KCandidateCollector::add(KScoredPoint point) {
  State& s = *s_;
  ++s.n_accepted;
  if (s.cutoff && !ranks_before(point.rank, point.index, s.cutoff->rank, s.cutoff->index)) return;
  const std::size_t room = static_cast<std::size_t>(max_fom_points) * 5 / 4;
  if (s.kept.capacity() < room) s.kept.reserve(room);
  s.kept.push_back(std::move(point));
  if (s.kept.size() >= room) s.cut();
}

KCandidateList KCandidateCollector::finish(int threads, const StopToken* stop) {
  check_stop(stop);
  State& s = *s_;
  KCandidateList list;
  list.computed = true;
  list.n_accepted = s.n_accepted;
  list.truncated = s.n_accepted > max_fom_points;
  list.floor = s.scorer.floor();

  s.cut();
  std::vector<KScoredPoint> points = std::move(s.kept);
  s.kept.clear();
  const KCandidateSetting setting(s.scorer, s.grid);
  std::vector<KScoredPoint> maxima = local_maxima(std::move(points));
  list.n_local_maxima = static_cast<int>(maxima.size());
  if (maxima.size() > static_cast<std::size_t>(max_local_maxima))
    maxima.resize(static_cast<std::size_t>(max_local_maxima));
  list.n_chained = static_cast<int>(maxima.size());

  // The maxima are independent: each is one block on the worker threads, chained on the scratch
  // of its slot; their candidates are taken in the maxima's order.
  // A thread costs more than a few maxima.
  const int n_threads =
      maxima.size() < kMaximaPerThread
          ? 1
          : static_cast<int>(std::min<std::size_t>(maxima.size() / kMaximaPerThread,
                                                   static_cast<std::size_t>(threads)));
  struct Chained {
    std::unique_ptr<KScorer::Scratch> scratch;
    std::vector<KCandidate> candidates;
  };
  std::vector<KCandidate> pool;
  OrderedBlocks<Chained> blocks(n_threads);
  blocks.run(
      static_cast<std::int64_t>(maxima.size()),
      [&](std::int64_t b, Chained& chained) {
        if (!chained.scratch) chained.scratch = std::make_unique<KScorer::Scratch>(s.scorer);
        chained.candidates =
            locus_candidates(setting, maxima[static_cast<std::size_t>(b)], *chained.scratch);
      },
      [&](std::int64_t, Chained& chained) {
        for (KCandidate& c : chained.candidates) pool.push_back(std::move(c));
        chained.candidates.clear();
      },
      [stop] { check_stop(stop); });
  check_stop(stop);
  for (KCandidate& c : special_candidates(setting, s.scratch)) pool.push_back(std::move(c));
  sort_by_rank(pool);
  check_stop(stop);
  std::vector<KCandidate> distinct = merge_equivalent(setting, std::move(pool));
  check_stop(stop);
  name_candidates(setting, distinct, s.scratch);
  list.candidates = std::move(distinct);
  return list;
}

}  // namespace magnolite
