// Reciprocal metric of a cell and the length S = 1/d of a reflection, in 32-bit floats.
#pragma once

#include <array>
#include <cmath>

#include "problem/units.h"

namespace magnolite {

// The reciprocal metric of one cell: everything qval and genh need, computed once per cell.
struct CellMetrics {
  std::array<float, 3> rec_len{};    // a*, b*, c* in 1/angstrom
  std::array<float, 3> rec_sin{};    // sin alpha*, sin beta*, sin gamma*
  std::array<float, 3> rec_cross{};  // g23 = 2b*c* cos alpha*, g31, g12 in 1/angstrom^2
  // 1 - cos^2(alpha) - cos^2(beta) - cos^2(gamma) + 2 cos(alpha) cos(beta) cos(gamma), before the
  // absolute value is taken for the volume: (V / abc)^2.
  float volume_factor = 0;
};

// Metric of the cell (a, b, c in angstroms, alpha, beta, gamma in degrees). Nothing is checked:
// see valid_metric.
CellMetrics recip(const std::array<float, 6>& cell);

// S = |h a* + k b* + l c*| in 1/angstrom: a quadratic form in the indices, no trigonometry.
// The index products are exact integers; the six terms are added in this order.
inline float qval(const CellMetrics& m, int h, int k, int l) {
  const float ha = static_cast<float>(h) * m.rec_len[0];
  const float kb = static_cast<float>(k) * m.rec_len[1];
  const float lc = static_cast<float>(l) * m.rec_len[2];
  const float kl = static_cast<float>(static_cast<long long>(k) * l);
  const float lh = static_cast<float>(static_cast<long long>(l) * h);
  const float hk = static_cast<float>(static_cast<long long>(h) * k);
  const float s_sq =
      ha * ha + kl * m.rec_cross[0] + kb * kb + lh * m.rec_cross[1] + lc * lc + hk * m.rec_cross[2];
  return static_cast<float>(std::sqrt(static_cast<double>(s_sq)));
}

// Smallest volume factor of a usable cell: flatter cells are treated as degenerate.
constexpr float min_volume_factor = 1e-6f;

// True when the metric describes a real cell: every length positive, a volume factor of at least
// min_volume_factor, and every reciprocal quantity finite. `m` must be recip(cell).
bool valid_metric(const std::array<float, 6>& cell, const CellMetrics& m);
// The same check on the cell alone (computes the metric).
bool valid_metric(const std::array<float, 6>& cell);

}  // namespace magnolite
