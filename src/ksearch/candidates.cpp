// The candidate stage of a k search, as the search calls it.
#include "ksearch/candidates.h"

#include <array>
#include <cstddef>
#include <limits>

#include "ksearch/candidates_section.h"
#include "parallel/ordered_blocks.h"

namespace magnolite {

namespace {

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

std::unique_ptr<KCandidateCollector> candidate_collector(const ProblemRecord& pr,
                                                         const KMetric& metric,
                                                         const ParentTable& parents,
                                                         const KGrid& grid,
                                                         const KSearchOptions& options) {
  if (!options.candidates && !options.fom_section) return nullptr;
  return std::make_unique<KCandidateCollector>(pr, metric, parents, grid);
}

void finish_candidates(KCandidateCollector& collector, const ProblemRecord& pr,
                       const KMetric& metric, const ParentTable& parents,
                       const ObservationNumbers& numbers, const SearchContext& ctx,
                       const KSearchOptions& options, KSearchOutcome& k) {
  k.candidates = collector.finish(worker_count(ctx.threads), ctx.stop);
  k.candidates.warnings = k.warnings;
  k.candidates.zone_widened = k.zone_widened;
  if (options.fom_section) write_candidates(k.candidates, pr, numbers, ctx.out, ctx.console);
  if (!options.satellite_positions) return;
  for (std::size_t j = 0; j < k.candidates.candidates.size() && j < 3; ++j) {
    k.candidate_satellites.push_back(
        candidate_satellites(pr, metric, parents, k.candidates.candidates[j]));
  }
}

}  // namespace magnolite
