// The outcome of a k search made from its scan: the grid, the counts, the parents, the list of
// best vectors, the satellites of the best one, and the parts the page and the JSON document read.
#pragma once

#include <array>
#include <vector>

#include "geometry/parent_table.h"
#include "io/search_context.h"
#include "ksearch/grid/grid.h"
#include "ksearch/outcome.h"
#include "ksearch/scan.h"
#include "ksearch/scan/best_list.h"
#include "ksearch/scan/commensurate.h"
#include "ksearch/scan/satellites.h"
#include "ksearch/search.h"
#include "problem/problem_record.h"

namespace magnolite {

// What the scan found: the grid, the counts, the parents, the list of best vectors and the
// satellite of the first matched to each observation.
KSearchOutcome make_outcome(const ProblemRecord& pr, const KGrid& grid, const ScanCounts& counts,
                            const ParentTable& parents, const KIndexLimits& limits,
                            const BestList& list, const BestRecord& record,
                            const ObservationNumbers& numbers);

// The parts of the outcome read after the scan: the peaks each filled row leaves unexplained
// (pr.max_unexplained > 0), and what the page and the JSON document asked for, the commensurate
// vectors on the grid, the map of R fitted to its steps and the satellites of the best vector.
// `scan` is used to evaluate the rows again.
void add_scan_parts(const ProblemRecord& pr, const KGrid& grid, const KSearchOptions& options,
                    const BestList& list, SatelliteScan& scan, const ObservationNumbers& numbers,
                    ScanRecords& records, KSearchOutcome& k);

// Every satellite up to options.satellite_s_max (the problem's smax when not positive) of the
// best vector, when its lines were recorded, and of the first k_listed_candidates candidates.
void add_satellite_lists(const ProblemRecord& pr, const KSearchOptions& options, KSearchOutcome& k);

}  // namespace magnolite
