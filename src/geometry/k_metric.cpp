// Reciprocal metric of the basic cell: trigonometry in double, stored lengths and sines in float.
#include "geometry/k_metric.h"

#include "problem/trig.h"
#include "problem/units.h"

namespace magnolite {

namespace {
// Builds the metric that k_q and k_length evaluate. Angles become float radians first, then the
// trigonometry and the g coefficients run in double. A cell refused by the early test comes back
// with valid false and nearly every field zero, so valid has to be read before the rest.
constexpr double kMinD = 1e-6;  // below this the cell is taken as flat

bool finite_all(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}
}  // namespace

KMetric k_metric(const std::array<float, 6>& cell) {
  KMetric m;
  const double a = cell[0], b = cell[1], c = cell[2];
  // Radians held in float, as every angle of the program.
  const float alpha = cell[3] * deg_to_rad;
  const float beta = cell[4] * deg_to_rad;
  const float gamma = cell[5] * deg_to_rad;
  const double ca = cos_d(static_cast<double>(alpha));
  const double cb = cos_d(static_cast<double>(beta));
  const double cg = cos_d(static_cast<double>(gamma));
  const double sa = sin_d(static_cast<double>(alpha));
  const double sb = sin_d(static_cast<double>(beta));
  const double sg = sin_d(static_cast<double>(gamma));

  m.d = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  // The negated comparisons also catch NaN. Three angles of 120 degrees give d = 1 - 0.75 - 0.25 =
  // 0, a flat cell.
  if (!(a > 0) || !(b > 0) || !(c > 0) || !finite_all({a, b, c, m.d}) || !(m.d >= kMinD)) {
    return m;
  }
  m.sqrt_d = static_cast<float>(std::sqrt(m.d));
  m.volume = a * b * c * static_cast<double>(m.sqrt_d);

  m.rec_len[0] = static_cast<float>(b * c * sa / m.volume);
  m.rec_len[1] = static_cast<float>(a * c * sb / m.volume);
  m.rec_len[2] = static_cast<float>(a * b * sg / m.volume);

  m.rec_cos[0] = (cb * cg - ca) / (sb * sg);
  m.rec_cos[1] = (ca * cg - cb) / (sa * sg);
  m.rec_cos[2] = (ca * cb - cg) / (sa * sb);
  for (int i = 0; i < 3; ++i) {
    // Rounding can push a cosine just past 1; fabs keeps the root real, and rec_cos stays
    // unclamped.
    m.rec_sin[i] = static_cast<float>(std::sqrt(std::fabs(1.0 - m.rec_cos[i] * m.rec_cos[i])));
  }

  // Since 1 - ca * ca is sin^2 alpha, g11 is a* squared, free of the float rounding in rec_len.
  m.g11 = (1.0 - ca * ca) / (a * a * m.d);
  m.g22 = (1.0 - cb * cb) / (b * b * m.d);
  m.g33 = (1.0 - cg * cg) / (c * c * m.d);
  m.g12 = (ca * cb - cg) / (a * b * m.d);
  m.g13 = (ca * cg - cb) / (a * c * m.d);
  m.g23 = (cb * cg - ca) / (b * c * m.d);

  // An axis of 1e-39 passes the early test, yet its reciprocal of 1e39 exceeds the float range.
  m.valid = finite_all({m.volume, m.rec_len[0], m.rec_len[1], m.rec_len[2], m.rec_sin[0],
                        m.rec_sin[1], m.rec_sin[2], m.g11, m.g22, m.g33, m.g12, m.g13, m.g23}) &&
            m.rec_len[0] > 0 && m.rec_len[1] > 0 && m.rec_len[2] > 0;
  return m;
}

}  // namespace magnolite
