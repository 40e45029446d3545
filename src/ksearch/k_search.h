// The propagation-vector search: a vector k whose satellites index every peak.
#pragma once

#include "io/search_context.h"
#include "ksearch/k_outcome.h"
#include "problem/problem_record.h"

namespace magnolite {

// What a run asks of the k search besides the problem: what to compute and how to scan. A default
// run computes nothing more than the results file needs.
struct KSearchOptions {
  bool candidates = false;   // rank distinct candidates by figure of merit (costs a little)
  bool fom_section = false;  // and write them to the results file and the console
  bool full_zone = false;    // on a primitive lattice, halve only the first free axis
  bool line_scan = false;    // by grid lines only, no box search (benchmarks)
};

// Writes its report to ctx.out and its progress to ctx.console; `listener` (may be null) sees
// every accepted grid point in scan order.
KSearchOutcome k_search(const ProblemRecord& problem, const SearchContext& ctx,
                        const KSearchOptions& options = {}, KScanListener* listener = nullptr);

}  // namespace magnolite
