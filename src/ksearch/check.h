// What the k search refuses before it starts: no observation or too many, a cell without a
// reciprocal metric, an observation without a positive S.
#pragma once

#include "console/console.h"
#include "geometry/k_metric.h"
#include "problem/problem_record.h"

namespace magnolite {

// Stops through console.fatal_stop on the first refusal; returns when the search may start.
void check_k_problem(const ProblemRecord& pr, const KMetric& metric, Console& console);

// Whether check_k_problem lets the search start, asked silently.
bool k_search_starts(const ProblemRecord& pr, const KMetric& metric);

}  // namespace magnolite
