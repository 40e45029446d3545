// The symmetry operations of a basic phase as gemmi's group of operations, for the sources of
// this layer that ask it questions (absences, centring); gemmi stays out of the public headers.
#pragma once

#include <gemmi/symmetry.hpp>
#include <string>
#include <vector>

#include "pattern/basic_phase.h"

namespace magnolite {

// Splits operations into the point-group part and the centring translations, each wrapped into
// [0, 1), duplicates dropped, the zero translation first (gemmi's absence test skips the first).
// Returns false when the identity is not among them.
bool group_of_operations(const std::vector<gemmi::Op>& ops, gemmi::GroupOps& group);

// The group as BasicPhase keeps it: the identity, the other operations, then each centring
// translation, as triplets.
std::vector<std::string> operation_triplets(const gemmi::GroupOps& group);

// The group of a basic phase, from its triplets (which this layer wrote: they always parse).
gemmi::GroupOps group_of_phase(const BasicPhase& phase);

}  // namespace magnolite
