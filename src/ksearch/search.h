// The propagation-vector search: a vector k whose satellites index every peak.
#pragma once

#include <cstdint>
#include <optional>

#include "io/search_context.h"
#include "ksearch/outcome.h"
#include "problem/problem_record.h"

namespace magnolite {

// What a run asks of the k search besides the problem: what to compute and how to scan. A default
// run computes nothing more than the results file needs.
struct KSearchOptions {
  bool candidates = false;   // rank distinct candidates by figure of merit (costs a little)
  bool fom_section = false;  // and write them to the results file and the console
  bool full_zone = false;    // on a primitive lattice, halve only the first free axis
  // The same, but only where half of each axis can miss every image of a k: a primitive lattice
  // whose metric is neither orthogonal nor hexagonal, on the automatic grid.
  bool full_zone_where_needed = false;
  bool line_scan = false;  // by grid lines only, no box search (benchmarks)
  // List at most this many accepted vectors (progress and solution lines), then say how many more
  // were accepted; 0 lists every one. On a few peaks nearly every grid vector is accepted, and the
  // list alone runs to hundreds of megabytes.
  std::int64_t max_listed = 0;
  // For the page and the JSON document, into the outcome:
  bool commensurate = false;         // the commensurate vectors, scored and ranked on the grid
  bool r_map = false;                // the smallest R over the grid
  bool satellite_positions = false;  // of the best vector and the first three candidates
  // Every satellite (scan/satellite_list.h) of the best vector and of the first k_listed_candidates
  // candidates up to satellite_s_max (1/angstrom; 0 or less: the problem's smax).
  bool satellite_lists = false;
  float satellite_s_max = 0;
};

// Receives every accepted grid point of the propagation-vector search, in scan order.
class KScanListener {
 public:
  virtual ~KScanListener() = default;
  virtual void accepted(std::int64_t ix, std::int64_t iy, std::int64_t iz, float kx, float ky,
                        float kz, float r_factor) = 0;
};

// The automatic grid of the search (the problem gives no ranges of k): its number of points for a
// tolerance, which the search asks the question about.
struct AutomaticGrid {
  std::int64_t n_points = 0;
  float tolerance = 0;  // 1/angstrom, on the S scale
};

// The automatic grid the search scans for `problem` (as searched: without the observations left
// out) with the smallest tolerance of its observations, or with `tolerance` in its place. Nothing
// is searched or written. None when the problem gives ranges of k, or when the search would stop
// before the question (no observation or too many, an invalid cell, an observation without S, a
// tolerance that is not positive).
std::optional<AutomaticGrid> automatic_grid(const ProblemRecord& problem,
                                            const KSearchOptions& options = {},
                                            std::optional<float> tolerance = std::nullopt);

// Writes its report to ctx.out and its progress to ctx.console; `listener` (may be null) sees
// every accepted grid point in scan order.
KSearchOutcome k_search(const ProblemRecord& problem, const SearchContext& ctx,
                        const KSearchOptions& options = {}, KScanListener* listener = nullptr);

}  // namespace magnolite
