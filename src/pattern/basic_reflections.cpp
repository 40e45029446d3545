// The allowed reflections of a basic phase.
#include "pattern/basic_reflections.h"

#include <algorithm>
#include <cmath>
#include <gemmi/unitcell.hpp>
#include <string>
#include <tuple>

#include "pattern/space_group_ops.h"

namespace magnolite {

namespace {

// Ranks representatives: more non-negative indices first, then larger h, k, l.
auto rank(const std::array<int, 3>& m) {
  // Tuples compare left to right, so the count of non-negative indices decides first: (1,0,0)
  // gives (3,1,0,0) and beats (-1,0,0), which gives (2,-1,0,0).
  const int non_negative = (m[0] >= 0) + (m[1] >= 0) + (m[2] >= 0);
  return std::make_tuple(non_negative, m[0], m[1], m[2]);
}

struct Raw {
  double d;
  std::array<int, 3> hkl;
};

}  // namespace

bool systematically_absent(const BasicPhase& phase, const std::array<int, 3>& hkl) {
  return group_of_phase(phase).is_systematically_absent(hkl);
}

std::vector<BasicReflection> basic_reflections(const BasicPhase& phase, double d_min) {
  // The negated test refuses NaN along with zero and negative values.
  if (!(d_min > 0))
    throw PhaseError({.message = "the smallest d-spacing of the reflections must be positive",
                      .file = phase.source});
  const gemmi::UnitCell uc(phase.cell[0], phase.cell[1], phase.cell[2], phase.cell[3],
                           phase.cell[4], phase.cell[5]);
  // |h| <= a / d_min for every reflection with d >= d_min, on any cell (h = a . (d* vector)).
  std::array<long long, 3> limit{};
  long long box = 1;
  for (int i = 0; i < 3; ++i) {
    const double l = std::floor(phase.cell[i] / d_min);
    // Negated so that a NaN or infinite quotient takes the cap too; converting either to an
    // integer would be undefined.
    if (!(l < 1e6))
      limit[i] = 1'000'000;
    else
      limit[i] = static_cast<long long>(l);
    box *= 2 * limit[i] + 1;
    // Tested after each axis, so box is at most 8,000,000 before the next factor of at most
    // 2,000,001 and the product cannot overflow.
    if (box > max_reflection_box)
      throw PhaseError({.message = "too many reflections to list: raise the smallest d-spacing",
                        .file = phase.source});
  }
  const gemmi::GroupOps group = group_of_phase(phase);
  const double max_1_d2 = 1 / (d_min * d_min);
  std::vector<Raw> raw;
  for (long long h = -limit[0]; h <= limit[0]; ++h)
    for (long long k = -limit[1]; k <= limit[1]; ++k)
      for (long long l = -limit[2]; l <= limit[2]; ++l) {
        // The origin has 1/d^2 = 0 and would give an infinite d below.
        if (h == 0 && k == 0 && l == 0) continue;
        const gemmi::Miller m{{static_cast<int>(h), static_cast<int>(k), static_cast<int>(l)}};
        const double q = uc.calculate_1_d2(m);
        if (q > max_1_d2 || group.is_systematically_absent(m)) continue;
        raw.push_back({1 / std::sqrt(q), m});
      }
  // Decreasing d puts reflections of equal d next to each other, which the single merging pass
  // below relies on.
  std::sort(raw.begin(), raw.end(), [](const Raw& x, const Raw& y) { return x.d > y.d; });
  std::vector<BasicReflection> out;
  for (const Raw& r : raw) {
    // The comparison is with the d of the entry's first reflection, so a chain of tiny differences
    // cannot drift into one entry. For a primitive cubic cell without absences, 300 (6
    // reflections) and 221 (24) both have d = a / 3 and give one entry with count 30.
    if (!out.empty() && out.back().d - r.d <= 1e-9 * out.back().d) {
      BasicReflection& b = out.back();
      ++b.count;
      if (rank(r.hkl) > rank(b.hkl)) b.hkl = r.hkl;
      continue;
    }
    out.push_back({r.hkl, r.d, 1});
  }
  return out;
}

}  // namespace magnolite
