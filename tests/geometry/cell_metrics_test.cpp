// Reciprocal metric and S of reflections against exact values and an independent double-precision
// inversion of the direct metric tensor.
#include "geometry/cell_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace magnolite {
namespace {

using Cell = std::array<float, 6>;

// S of (h, k, l) from G^-1, G the direct metric tensor, all in double.
double independent_s(const Cell& cell, int h, int k, int l) {
  const double d2r = M_PI / 180.0;
  // The float cell values are widened here, so the reference carries double rounding from this
  // point on.
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * d2r), cb = std::cos(cell[4] * d2r),
               cg = std::cos(cell[5] * d2r);
  // Each entry is the dot product of two cell edges, which makes the matrix symmetric with the
  // squared lengths on its diagonal.
  const double g[3][3] = {{a * a, a * b * cg, a * c * cb},
                          {a * b * cg, b * b, b * c * ca},
                          {a * c * cb, b * c * ca, c * c}};
  // Expanded along the first row; the value is the squared cell volume. A flat cell would give
  // zero and break the division below, so pass only cells with a real volume.
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  double inv[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The cyclic indices give each cofactor its sign without a separate factor, and taking the
      // rows from j and the columns from i does the transpose. For i = 0, j = 1 the entry is
      // (g[2][1] * g[0][2] - g[2][2] * g[0][1]) / det.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      inv[i][j] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  const int v[3] = {h, k, l};
  // Sums the quadratic form v G^-1 v, the square of S. For the cubic cell of edge 5 and (1, 1, 0)
  // it is 2 / 25 = 0.08, so S is about 0.2828.
  double s2 = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s2 += v[i] * inv[i][j] * v[j];
  return std::sqrt(s2);
}

// Index i of rec_cross belongs to the pair of the other two reciprocal axes and holds twice their
// dot product. In the hexagonal row, entry 2 is 2 * (1/12) * (1/2) = 1/12. The volume factor is
// the squared volume over the squared product of the edges.
struct MetricCase {
  const char* name;
  Cell cell;
  std::array<double, 3> rec_len, rec_sin, rec_cross;
  double volume_factor;
};

// Exact reciprocal quantities of the cubic, hexagonal and rhombohedral cells.
const MetricCase kMetricCases[] = {
    {"cubic", {5, 5, 5, 90, 90, 90}, {0.2, 0.2, 0.2}, {1, 1, 1}, {0, 0, 0}, 1.0},
    {"hexagonal",
     {4, 4, 6, 90, 90, 120},
     {1 / (2 * std::sqrt(3.0)), 1 / (2 * std::sqrt(3.0)), 1 / 6.0},
     {1, 1, std::sqrt(3.0) / 2},
     {0, 0, 1 / 12.0},
     0.75},
    {"rhombohedral",
     {1, 1, 1, 60, 60, 60},
     {std::sqrt(1.5), std::sqrt(1.5), std::sqrt(1.5)},
     {2 * std::sqrt(2.0) / 3, 2 * std::sqrt(2.0) / 3, 2 * std::sqrt(2.0) / 3},
     {-1, -1, -1},
     0.5},
};

TEST(Recip, ExactCells) {
  for (const auto& tc : kMetricCases) {
    SCOPED_TRACE(tc.name);
    const CellMetrics m = recip(tc.cell);
    for (int i = 0; i < 3; ++i) {
      // Lengths are compared relative to their size, sines absolutely. The cross terms need both
      // parts: where 0 is expected, a purely relative tolerance would be zero and the
      // single-precision residue would fail.
      EXPECT_NEAR(m.rec_len[i], tc.rec_len[i], 2e-7 * tc.rec_len[i]) << i;
      EXPECT_NEAR(m.rec_sin[i], tc.rec_sin[i], 2e-7) << i;
      EXPECT_NEAR(m.rec_cross[i], tc.rec_cross[i], 1e-8 + 1e-6 * std::fabs(tc.rec_cross[i])) << i;
    }
    EXPECT_NEAR(m.volume_factor, tc.volume_factor, 1e-6);
    EXPECT_TRUE(valid_metric(tc.cell, m));
  }
}

TEST(Recip, RightAnglesLeaveTinyCrossTerms) {
  // cos 90 deg in single precision is about -4.4e-8: not exactly zero.
  const CellMetrics m = recip({5, 5, 5, 90, 90, 90});
  // The residue is expected to survive, so rounding it to zero in recip would fail here. For edge
  // 5 it is about 2 * 0.04 * 4.4e-8 = 3.5e-9, under the limit.
  for (float g : m.rec_cross) {
    EXPECT_NE(g, 0.0f);
    EXPECT_LT(std::fabs(g), 1e-8f);
  }
}

struct SCase {
  Cell cell;
  int h, k, l;
  double exact;  // NaN: compare with the independent inversion only
};

TEST(Qval, AgainstExactAndIndependentValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Cell cubic{5, 5, 5, 90, 90, 90}, hex{4, 4, 6, 90, 90, 120}, rho{1, 1, 1, 60, 60, 60},
      tric{5, 6, 7, 70, 80, 100};
  const SCase cases[] = {
      {cubic, 1, 0, 0, 0.2},
      {cubic, 1, 1, 0, 0.2 * std::sqrt(2.0)},
      {cubic, 1, 1, 1, 0.2 * std::sqrt(3.0)},
      {hex, 1, 0, 0, 1 / (2 * std::sqrt(3.0))},
      {hex, 1, -1, 0, 1 / (2 * std::sqrt(3.0))},
      {hex, 1, 1, 0, 0.5},
      {hex, 1, 0, -1, 1 / 3.0},
      {hex, 1, 1, 1, std::sqrt(10.0) / 6},
      {rho, 1, 0, 0, std::sqrt(1.5)},
      {rho, 1, 1, 1, std::sqrt(1.5)},
      {rho, 1, 1, 0, std::sqrt(2.0)},
      {rho, 1, -1, 0, 2},
      {rho, 1, 0, -1, 2},
      {tric, 1, 1, 0, nan},
      {tric, 1, -1, 0, nan},
      {tric, 2, -3, 5, nan},
      {tric, -4, 1, -2, nan},
      {tric, 0, 0, 7, nan},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.cell[3] << " " << tc.h << tc.k << tc.l);
    // The same reflection is checked twice: against the double inversion in every row, and against
    // the closed form where one is given.
    const float s = qval(recip(tc.cell), tc.h, tc.k, tc.l);
    const double ref = independent_s(tc.cell, tc.h, tc.k, tc.l);
    EXPECT_NEAR(s, ref, 1e-6 * ref);
    // A comparison with NaN is false, so EXPECT_NEAR would fail on the triclinic rows without this
    // guard.
    if (!std::isnan(tc.exact)) {
      EXPECT_NEAR(s, tc.exact, 1e-6 * tc.exact);
    }
  }
  // g12 is not zero for the triclinic cell: the two reflections differ.
  const CellMetrics m = recip(tric);
  // The squares of these two S values differ by twice rec_cross[2], so a lost cross term would
  // make them equal.
  EXPECT_GT(std::fabs(qval(m, 1, 1, 0) - qval(m, 1, -1, 0)), 0.01f);
}

TEST(Recip, TriclinicMatchesStandardFormulae) {
  const Cell cell{5, 6, 7, 70, 80, 100};
  const double d2r = M_PI / 180.0;
  const double ca = std::cos(70 * d2r), cb = std::cos(80 * d2r), cg = std::cos(100 * d2r);
  // The squared volume of a cell with unit edges, about 0.802 here; multiplying its root by the
  // edges gives a volume of about 188.1.
  const double f = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  const double v = 5.0 * 6 * 7 * std::sqrt(f);
  const CellMetrics m = recip(cell);
  EXPECT_NEAR(m.volume_factor, f, 1e-6);
  // A reciprocal length is the area of the opposite face over the volume: 42 * sin 70 / 188.1 is
  // about 0.210.
  EXPECT_NEAR(m.rec_len[0], 6 * 7 * std::sin(70 * d2r) / v, 1e-7);
  EXPECT_NEAR(m.rec_len[1], 7 * 5 * std::sin(80 * d2r) / v, 1e-7);
  EXPECT_NEAR(m.rec_len[2], 5 * 6 * std::sin(100 * d2r) / v, 1e-7);
  // Cosine of the reciprocal gamma, about 0.252: positive although the direct gamma is obtuse. The
  // sign shows in rec_cross but is lost in rec_sin, so both are checked.
  const double cos_gs = (ca * cb - cg) / (std::sin(70 * d2r) * std::sin(80 * d2r));
  EXPECT_NEAR(m.rec_sin[2], std::sqrt(1 - cos_gs * cos_gs), 1e-6);
  EXPECT_NEAR(m.rec_cross[2], 2 * m.rec_len[0] * m.rec_len[1] * cos_gs, 1e-7);
}

TEST(ValidMetric, RejectsDegenerateCells) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Cell cell;
    bool valid;
  };
  // With two right angles the volume factor is the squared sine of the third, so 179.95 and 179.8
  // degrees lie on either side of the 1e-6 limit. The NaN rows matter because a test written as
  // "reject if not positive" with <= would let NaN through.
  const Case cases[] = {
      {{5, 6, 7, 70, 80, 100}, true},
      {{0, 5, 5, 90, 90, 90}, false},       // zero length
      {{5, -5, 5, 90, 90, 90}, false},      // negative length
      {{5, 5, 5, 0, 90, 90}, false},        // flat: volume factor 0
      {{5, 5, 5, 180, 90, 90}, false},      // flat
      {{5, 5, 5, 60, 60, 120}, false},      // gamma = alpha + beta: volume factor 0
      {{5, 5, 5, 90, 90, 179.95f}, false},  // volume factor below 1e-6
      {{5, 5, 5, 90, 90, 179.8f}, true},    // volume factor about 1.2e-5
      {{nan, 5, 5, 90, 90, 90}, false},
      {{5, 5, 5, 90, nan, 90}, false},
      {{inf, 5, 5, 90, 90, 90}, false},
      {{1e30f, 1e30f, 5, 90, 90, 90}, false},  // the volume overflows
      {{0, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message()
                 << tc.cell[0] << " " << tc.cell[1] << " " << tc.cell[3] << " " << tc.cell[5]);
    // Here the cell is passed alone, while the exact cells above also hand over the metric already
    // computed; both forms have to accept good cells.
    EXPECT_EQ(valid_metric(tc.cell), tc.valid);
  }
}

}  // namespace
}  // namespace magnolite
