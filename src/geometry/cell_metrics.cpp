// Reciprocal metric of a cell: reciprocal lengths, reciprocal-angle sines and cross terms.
#include "geometry/cell_metrics.h"

#include <cmath>

#include "problem/float_math.h"

namespace magnolite {

namespace {

// A cosine pushed past +-1 by rounding is set back to +-1.
float limit_cos(float c) {
  if (c > 1.0f) return 1.0f;
  if (c < -1.0f) return -1.0f;
  return c;
}

}  // namespace

CellMetrics recip(const std::array<float, 6>& cell) {
  CellMetrics m;
  const float a = cell[0], b = cell[1], c = cell[2];
  m.direct_len = {a, b, c};
  const float alpha = cell[3] * deg_to_rad;
  const float beta = cell[4] * deg_to_rad;
  const float gamma = cell[5] * deg_to_rad;
  const float ca = cos_f(alpha), cb = cos_f(beta), cg = cos_f(gamma);
  const float sa = sin_f(alpha), sb = sin_f(beta), sg = sin_f(gamma);

  // V = abc sqrt|1 - cos^2(alpha) - cos^2(beta) - cos^2(gamma) + 2 cos(alpha) cos(beta) cos(gamma)|
  m.volume_factor = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
  const float root = sqrt_f(std::fabs(m.volume_factor));
  const float volume = root * a * b * c;
  const float inv_volume = 1.0f / volume;

  // a* = bc sin(alpha)/V and cyclically
  m.rec_len[0] = b * c * sa * inv_volume;
  m.rec_len[1] = c * a * sb * inv_volume;
  m.rec_len[2] = a * b * sg * inv_volume;

  // cos(alpha*) = (cos(beta) cos(gamma) - cos(alpha)) / (sin(beta) sin(gamma)) and cyclically
  float rec_cos[3] = {(cb * cg - ca) / (sb * sg), (cg * ca - cb) / (sg * sa),
                      (ca * cb - cg) / (sa * sb)};
  for (int i = 0; i < 3; ++i) {
    m.rec_sin[i] = sqrt_f(std::fabs(1.0f - rec_cos[i] * rec_cos[i]));  // before the limiting
    rec_cos[i] = limit_cos(rec_cos[i]);
  }

  // g23 = 2 b* c* cos(alpha*), g31 = 2 c* a* cos(beta*), g12 = 2 a* b* cos(gamma*)
  for (int i = 0; i < 3; ++i) {
    const float p = m.rec_len[(i + 1) % 3];
    const float q = m.rec_len[(i + 2) % 3];
    m.rec_cross[i] = (p + p) * q * rec_cos[i];
  }
  return m;
}

bool valid_metric(const std::array<float, 6>& cell, const CellMetrics& m) {
  // Written so that a NaN anywhere makes the cell invalid.
  for (int i = 0; i < 3; ++i)
    if (!(cell[i] > 0.0f)) return false;
  if (!(m.volume_factor >= min_volume_factor)) return false;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(m.rec_len[i]) || !std::isfinite(m.rec_sin[i]) ||
        !std::isfinite(m.rec_cross[i]))
      return false;
  }
  return true;
}

bool valid_metric(const std::array<float, 6>& cell) { return valid_metric(cell, recip(cell)); }

}  // namespace magnolite
