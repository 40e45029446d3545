// The symmetry operations of a basic phase as gemmi's group of operations.
#include "pattern/space_group_ops.h"

#include <algorithm>

namespace magnolite {

bool group_of_operations(const std::vector<gemmi::Op>& ops, gemmi::GroupOps& group) {
  std::vector<gemmi::Op> distinct;
  for (gemmi::Op op : ops) {
    // Without wrapping, x+3/2 and x+1/2 would count as two operations and the duplicate test below
    // would miss them.
    op.wrap();
    if (std::find(distinct.begin(), distinct.end(), op) == distinct.end()) distinct.push_back(op);
  }
  const gemmi::Op identity = gemmi::Op::identity();
  // Returns before `group` is touched, so on failure the caller's group is unchanged.
  if (std::find(distinct.begin(), distinct.end(), identity) == distinct.end()) return false;
  group = gemmi::split_centering_vectors(distinct);
  std::sort(group.cen_ops.begin(), group.cen_ops.end());  // {0, 0, 0} first
  return true;
}

std::vector<std::string> operation_triplets(const gemmi::GroupOps& group) {
  std::vector<std::string> triplets;
  for (const gemmi::Op& op : group.sym_ops) triplets.push_back(op.triplet());
  // Starts at 1 because the zero translation would repeat the identity already listed from
  // sym_ops; this relies on the sorted order of group_of_operations.
  for (std::size_t i = 1; i < group.cen_ops.size(); ++i)
    triplets.push_back(gemmi::Op{gemmi::Op::identity().rot, group.cen_ops[i]}.triplet());
  return triplets;
}

// Gives the first triplet gemmi rejects, so that a caller can name it. group_of_phase parses the
// same list without catching anything.
std::optional<std::string> unreadable_operation(const BasicPhase& phase) {
  for (const std::string& t : phase.operations) {
    try {
      (void)gemmi::parse_triplet(t);
    } catch (const std::exception&) {  // gemmi's own words on a triplet it cannot read
      return t;
    }
  }
  return std::nullopt;
}

gemmi::GroupOps group_of_phase(const BasicPhase& phase) {
  std::vector<gemmi::Op> ops;
  for (const std::string& t : phase.operations) ops.push_back(gemmi::parse_triplet(t));
  gemmi::GroupOps group;
  // Also the path for a phase with no operations: an empty list has no identity, so the group
  // becomes the identity with the zero translation.
  if (!group_of_operations(ops, group)) {  // P 1
    group.sym_ops = {gemmi::Op::identity()};
    group.cen_ops = {{0, 0, 0}};
  }
  return group;
}

}  // namespace magnolite
