// When no vector explains every peak: the peaks that, left out, let a vector through.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/k_metric.h"
#include "geometry/parent_table.h"
#include "io/search_context.h"
#include "ksearch/grid/grid.h"
#include "ksearch/outcome.h"
#include "problem/problem_record.h"

namespace magnolite {

// Whether a run looks for hints: asked for (ctx.unexplained_hints), nothing accepted, no peak
// allowed to stay unexplained, and more than two peaks.
bool wants_hints(const ProblemRecord& pr, const SearchContext& ctx, std::int64_t n_accepted);

// The same grid scanned again, silently, with one peak allowed to stay unexplained. For each peak
// that lets a vector through when left out, the best such grid point by F, best first. Writes
// nothing; the work is the main scan's, on the same grid.
std::vector<KHint> hints_when_nothing_fits(const ProblemRecord& pr, const KGrid& g,
                                           const KMetric& metric, const ParentTable& parents,
                                           const ObservationNumbers& numbers,
                                           const SearchContext& ctx, bool line_scan);

}  // namespace magnolite
