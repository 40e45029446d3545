// The reflections of a basic phase that its space group allows, one per distinct d-spacing.
#pragma once

#include <array>
#include <vector>

#include "pattern/basic_phase.h"

namespace magnolite {

struct BasicReflection {
  std::array<int, 3> hkl{};  // a representative: the most indices >= 0, then the largest h, k, l
  double d = 0;              // angstrom
  int count = 0;             // allowed (h, k, l), Friedel mates included, at this d
};

// Largest index box the listing walks; a smaller d_min on a larger cell is refused.
constexpr long long max_reflection_box = 8'000'000;

// The allowed reflections with d >= d_min (angstrom), in decreasing d. Reflections whose d agree
// to 1e-9 relative (symmetry equivalents, and accidental coincidences such as cubic 300 and 221)
// are one entry. Throws PhaseError when d_min is not positive or the box of indices exceeds
// max_reflection_box.
std::vector<BasicReflection> basic_reflections(const BasicPhase& phase, double d_min);

// Whether (h, k, l) is systematically absent in the phase's space group.
bool systematically_absent(const BasicPhase& phase, const std::array<int, 3>& hkl);

}  // namespace magnolite
