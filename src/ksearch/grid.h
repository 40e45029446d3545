// The grid of trial vectors a k search scans: the automatic one, with its question, or the ranges
// the problem gives; the part of the zone it covers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry/k_metric.h"
#include "io/search_context.h"
#include "ksearch/grid/grid.h"
#include "ksearch/search.h"
#include "problem/problem_record.h"

namespace magnolite {

// The smallest tolerance of the observations (1/angstrom); 1000 without observations.
float smallest_tolerance(const ProblemRecord& pr);

// Which part of the zone a run scans.
struct SearchZone {
  // Half of each axis of the automatic grid may miss every image of a k: a primitive lattice
  // whose metric is neither orthogonal nor hexagonal.
  bool half_zone_missed = false;
  bool full_zone = false;  // the whole zone is scanned (KSearchOptions)
};
SearchZone search_zone(const ProblemRecord& pr, const KSearchOptions& options);

// The grid of the run, its size shown and written: the automatic grid, with the question asked
// until the answer keeps it, or the given ranges. A tolerance answered is set in `pr` and
// returned in `new_tolerance`; so are the divisions of the automatic grid.
KGrid search_grid(ProblemRecord& pr, const KMetric& metric, const SearchContext& ctx,
                  bool full_zone, std::optional<float>& new_tolerance);

// The warning for the user when the run scans half of each axis where that may miss vectors, on
// a grid with a free axis; none otherwise.
std::vector<std::string> zone_warnings(const SearchZone& zone, const KGrid& grid);

}  // namespace magnolite
