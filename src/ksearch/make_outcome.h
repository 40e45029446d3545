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

// The peaks each filled row of the list leaves without a satellite (numbers in the file).
std::vector<std::vector<int>> unexplained_by_row(const ProblemRecord& pr, const BestList& list,
                                                 SatelliteScan& scan,
                                                 const ObservationNumbers& numbers);

// The commensurate vectors that explain every peak, marked when the grid holds them, by
// ascending R (stable).
std::vector<CommensurateK> accepted_on_grid(const KGrid& grid,
                                            std::vector<CommensurateK>& commensurate);

// S of every satellite of `k` up to smax, in the order of the scan's satellites.
std::vector<float> satellites_within_smax(const ProblemRecord& pr, const std::array<float, 3>& k,
                                          SatelliteScan& scan);

// Every satellite up to options.satellite_s_max (the problem's smax when not positive) of the
// best vector, when its lines were recorded, and of the first k_listed_candidates candidates.
void add_satellite_lists(const ProblemRecord& pr, const KSearchOptions& options, KSearchOutcome& k);

}  // namespace magnolite
