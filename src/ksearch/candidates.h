// The candidate stage of a k search: the collector the scan feeds, then the ranked list, the
// --fom section and the satellites of the first candidates.
#pragma once

#include <memory>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "io/search_context.h"
#include "ksearch/candidates/collector.h"
#include "ksearch/grid/grid.h"
#include "ksearch/outcome.h"
#include "ksearch/search.h"
#include "problem/problem_record.h"

namespace magnolite {

// The collector of the accepted points when the run ranks candidates; null otherwise.
std::unique_ptr<KCandidateCollector> candidate_collector(const ProblemRecord& pr,
                                                         const KMetric& metric,
                                                         const ParentTable& parents,
                                                         const KGrid& grid,
                                                         const KSearchOptions& options);

// The candidates into k.candidates, with the outcome's warnings and zone; the --fom section
// written when asked for, and the satellites of the first three when asked for.
void finish_candidates(KCandidateCollector& collector, const ProblemRecord& pr,
                       const KMetric& metric, const ParentTable& parents,
                       const ObservationNumbers& numbers, const SearchContext& ctx,
                       const KSearchOptions& options, KSearchOutcome& k);

}  // namespace magnolite
