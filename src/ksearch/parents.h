// The parent reflections of the k search: their index limits and table.
#pragma once

#include "geometry/parent_table.h"
#include "problem/problem_record.h"

namespace magnolite {

struct SearchParents {
  KIndexLimits limits;
  ParentTable table;
};

// The parents of the observed range of `pr`, with its tolerances as they stand.
SearchParents search_parents(const ProblemRecord& pr);

// After a new tolerance has widened the observed range of `pr`: the parents it needs, taken
// silently in place of `parents` when the limits moved.
void widen_parents(const ProblemRecord& pr, SearchParents& parents);

}  // namespace magnolite
