// The propagation-vector search: a vector k whose satellites index every peak.
#pragma once

#include "io/search_context.h"
#include "ksearch/k_outcome.h"
#include "problem/problem_record.h"

namespace magnolite {

// Writes its report to ctx.out and its progress to ctx.console; `listener` (may be null) sees
// every accepted grid point in scan order.
KSearchOutcome k_search(const ProblemRecord& problem, const SearchContext& ctx,
                        KScanListener* listener = nullptr);

}  // namespace magnolite
