// The parent reflections of the k search.
#include "ksearch/parents.h"

namespace magnolite {

SearchParents search_parents(const ProblemRecord& pr) {
  SearchParents p;
  p.limits = k_parent_limits(pr);
  p.table = build_parent_table(pr.lattice, p.limits);
  return p;
}

void widen_parents(const ProblemRecord& pr, SearchParents& parents) {
  const KIndexLimits now = k_parent_limits(pr);
  // The table is built from the lattice and these limits alone, so while neither changes the
  // present table still holds and the cost of building it again is saved.
  if (now.h == parents.limits.h && now.k == parents.limits.k && now.l == parents.limits.l) return;
  parents.limits = now;
  parents.table = build_parent_table(pr.lattice, now);
}

}  // namespace magnolite
