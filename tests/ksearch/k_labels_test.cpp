// Bravais classification, k-vector labels against the literature and the lattice symmetry, and the
// primitive form of k for centred cells.
#include "ksearch/k_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/k_metric.h"

namespace magnolite {
namespace {

using B = BravaisLattice;
using V3 = std::array<double, 3>;

// The fourteen Bravais lattices of three dimensions. The tests that loop over this list check each
// lattice, so a lattice left out here would go untested there without any failure.
constexpr B kAll[] = {B::aP, B::mP, B::mC, B::oP, B::oC, B::oF, B::oI,
                      B::tP, B::tI, B::hR, B::hP, B::cP, B::cF, B::cI};

// One cell and centring with the full classification expected for it. The same cell appears with
// several centrings, because the metric alone does not settle the lattice: 4, 4, 9 with right
// angles is tP with code 1 and tI with code 4.
struct ClassCase {
  std::array<float, 6> cell;
  int lattice;
  B expected;
  // Index 0, 1 or 2 of the unique axis a, b or c of a monoclinic metric, and -1 for every other
  // metric. It follows the metric and not the resulting lattice.
  int unique_axis;
  // False when the centring reduces to a known lattice whose tables use another basis than the
  // given cell. The lattice type is still right then, but k cannot be looked up with its
  // components as given.
  bool tabulated;
  // True for a primitive cell with equal edges and equal oblique angles, whose k has to be taken
  // from rhombohedral to hexagonal axes before the lookup.
  bool rhombohedral_axes;
};

// The rows come in pairs on either side of a limit. Lengths are compared relative to each other
// with the 1e-4 passed in, angles in degrees with a much smaller allowance.
TEST(KLabelClassify, MetricAndCentring) {
  const ClassCase cases[] = {
      {{5, 5, 5, 90, 90, 90}, 1, B::cP, -1, true, false},
      {{5, 5, 5, 90, 90, 90}, 3, B::cF, -1, true, false},
      {{5, 5, 5, 90, 90, 90}, 4, B::cI, -1, true, false},
      {{5, 5, 5, 90, 90, 90}, 5, B::tP, -1, false, false},       // C-centred cube: tetragonal P
      {{5, 5.0004f, 5, 90, 90, 90}, 1, B::cP, -1, true, false},  // 8e-5 relative: equal
      {{5, 5.002f, 7, 90, 90, 90}, 1, B::oP, -1, true, false},   // 4e-4 relative: distinct
      {{4, 4, 9, 90, 90, 120}, 1, B::hP, -1, true, false},
      {{4, 4, 9, 90, 90, 120}, 2, B::hR, -1, true, false},
      {{4, 4, 9, 90, 90, 90}, 1, B::tP, -1, true, false},
      {{4, 4, 9, 90, 90, 90}, 4, B::tI, -1, true, false},
      {{4, 4, 9, 90, 90, 90}, 3, B::tI, -1, false, false},  // F tetragonal is tI, not in the basis
      {{4, 5, 6, 90, 90, 90}, 1, B::oP, -1, true, false},
      {{4, 5, 6, 90, 90, 90}, 5, B::oC, -1, true, false},
      {{4, 5, 6, 90, 90, 90}, 3, B::oF, -1, true, false},
      {{4, 5, 6, 90, 90, 90}, 4, B::oI, -1, true, false},
      {{4, 5, 6, 90.0005f, 90, 90}, 1, B::oP, -1, true, false},  // within 1e-3 degree
      {{4, 5, 6, 90, 101, 90}, 1, B::mP, 1, true, false},
      {{4, 5, 6, 90, 101, 90}, 5, B::mC, 1, true, false},
      {{4, 5, 6, 90, 101, 90}, 3, B::mC, 1, false, false},  // F on a monoclinic metric
      {{4, 5, 6, 90, 90, 101}, 1, B::mP, 2, true, false},
      {{4, 5, 6, 90, 90, 101}, 5, B::mP, 2, false, false},  // C face normal to c unique: mP
      {{4, 5, 6, 101, 90, 90}, 1, B::mP, 0, true, false},
      {{4, 5, 6, 90.002f, 90, 90}, 1, B::mP, 0, true, false},  // 2e-3 degree off: monoclinic
      {{5, 5, 5, 70, 70, 70}, 1, B::hR, -1, true, true},
      {{5, 5, 5, 70, 70, 70}, 3, B::hR, -1, false, false},
      {{4, 5, 6, 80, 95, 100}, 1, B::aP, -1, true, false},
      {{4, 5, 6, 80, 95, 100}, 4, B::aP, -1, false, false},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.cell[0] << " " << c.cell[1] << " " << c.cell[2] << " " << c.cell[3] << " "
                 << c.cell[4] << " " << c.cell[5] << " lattice " << c.lattice);
    const LatticeClass lc = classify_lattice(c.cell, c.lattice, 1e-4);
    // Names are compared instead of enum values so that a failure prints the lattice. One side is
    // made a std::string so that the text is compared, whatever character type the function
    // returns.
    EXPECT_EQ(bravais_name(lc.bravais), std::string(bravais_name(c.expected)));
    // The short form has to agree with the full classification for the same cell, centring and
    // tolerance.
    EXPECT_EQ(bravais_lattice(c.cell, c.lattice, 1e-4), c.expected);
    EXPECT_EQ(lc.unique_axis, c.unique_axis);
    EXPECT_EQ(lc.tabulated, c.tabulated);
    EXPECT_EQ(lc.rhombohedral_axes, c.rhombohedral_axes);
  }
}

// Each lattice with a cell of its own metric.
std::array<float, 6> sample_cell(B lattice) {
  // Centring does not change the metric, so lattices of one system share a cell. hR stands on
  // hexagonal axes here, the setting of its table, and the default branch takes the three cubic
  // lattices.
  switch (lattice) {
    case B::aP:
      return {4.1f, 5.3f, 6.7f, 81, 97, 104};
    case B::mP:
    case B::mC:
      return {4.1f, 5.3f, 6.7f, 90, 103, 90};
    case B::oP:
    case B::oC:
    case B::oF:
    case B::oI:
      return {4.1f, 5.3f, 6.7f, 90, 90, 90};
    case B::tP:
    case B::tI:
      return {4.1f, 4.1f, 6.7f, 90, 90, 90};
    case B::hR:
    case B::hP:
      return {4.1f, 4.1f, 11.3f, 90, 90, 120};
    default:
      return {4.1f, 4.1f, 4.1f, 90, 90, 90};
  }
}

// The holohedry preserves lengths in reciprocal space and the set of allowed translations.
TEST(KLabelOperations, PreserveMetricAndReciprocalLattice) {
  for (B lattice : kAll) {
    SCOPED_TRACE(bravais_name(lattice));
    // Number of operations of each holohedry, indexed by the enum value and not by the position in
    // kAll. Reordering the enum means reordering these numbers too.
    const std::size_t order[] = {2, 4, 4, 8, 8, 8, 8, 16, 16, 12, 24, 48, 48, 48};
    const auto ops = k_operations(lattice);
    EXPECT_EQ(ops.size(), order[static_cast<int>(lattice)]);
    const KMetric m = k_metric(sample_cell(lattice));
    ASSERT_TRUE(m.valid);
    // The reciprocal metric tensor written out row by row from its six independent components, so
    // that element (i, j) is at 3 * i + j, the same layout as the operations.
    const double g[9] = {m.g11, m.g12, m.g13, m.g12, m.g22, m.g23, m.g13, m.g23, m.g33};
    for (const auto& r : ops) {
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          // Rotations act on k components as columns, so the length k^T G k is kept for every k
          // exactly when R^T G R equals G. The index 3 * a + i reads R transposed.
          double s = 0;  // (R^T G R)_ij
          for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) s += r[3 * a + i] * g[3 * a + b] * r[3 * b + j];
          }
          // The allowance is scaled by g11, which makes it relative to the size of the metric
          // instead of depending on the units of the cell.
          EXPECT_NEAR(s, g[3 * i + j], 1e-5 * m.g11);
        }
      }
      for (int n = 0; n < 125; ++n) {
        // The base-5 digits of n, each shifted by -2, run through all vectors with components from
        // -2 to 2. For n = 7 the digits 2, 1, 0 give (0, -1, -2).
        const std::array<int, 3> v{n % 5 - 2, (n / 5) % 5 - 2, n / 25 - 2};
        std::array<int, 3> w{};
        for (int i = 0; i < 3; ++i)
          w[i] = r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2];
        // Equality is asked in both directions: an allowed vector must stay allowed and a
        // forbidden one forbidden. An operation that turned a forbidden vector into an allowed one
        // would also fail.
        EXPECT_EQ(allowed_translation(lattice, w), allowed_translation(lattice, v));
      }
    }
  }
}

TEST(KLabelOperations, CentringConditions) {
  const struct {
    B lattice;
    std::array<int, 3> g;
    bool allowed;
  } cases[] = {
      {B::cF, {1, 1, 1}, true},  {B::cF, {2, 0, 0}, true},  {B::cF, {1, 1, 0}, false},
      {B::cI, {1, 1, 0}, true},  {B::cI, {1, 0, 0}, false}, {B::oC, {1, 1, 5}, true},
      {B::oC, {1, 0, 0}, false}, {B::hR, {1, 0, 1}, true},  {B::hR, {-1, 1, 1}, true},
      {B::hR, {1, 0, 0}, false}, {B::hR, {0, 0, 1}, false}, {B::hP, {1, 0, 0}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allowed_translation(c.lattice, c.g), c.allowed)
        << bravais_name(c.lattice) << " " << c.g[0] << c.g[1] << c.g[2];
  }
}

// A vector in conventional reciprocal coordinates with its expected label. The dimension counts
// the free parameters of the position: 0 a point, 1 a line, 2 a plane, 3 a general position.
// Planes carry an empty label, so for them the dimension is the telling part.
struct LabelCase {
  B lattice;
  V3 k;
  const char* ascii;
  int dimension;
};

TEST(KLabelKnown, VectorsOfTheLiterature) {
  // Written as a quotient so that K and H of hP are hit to double precision; a rounded 0.333 would
  // be farther off than the tolerance of 1e-4.
  constexpr double t = 1.0 / 3.0;
  // Many rows are not the representative a table would hold, so they test the reduction as well.
  // For cF, (0.75, 0.75, 0) less the allowed (1, 1, 1) is (-0.25, -0.25, -1), an image of (1,
  // 0.25, 0.25), hence K for both. In the same way (1, 0, 0) of tI becomes (0, 0, -1), which is Z.
  // On the cF line (u, u, 0) the label changes at K: u = 0.3 is SM, u = 0.9 is S.
  const LabelCase cases[] = {
      {B::cP, {0, 0, 0}, "GM", 0},       {B::cP, {0.5, 0, 0}, "X", 0},
      {B::cP, {0.5, 0.5, 0}, "M", 0},    {B::cP, {0.5, 0.5, 0.5}, "R", 0},
      {B::cP, {0.2, 0, 0}, "DT", 1},     {B::cP, {0.2, 0.2, 0}, "SM", 1},
      {B::cP, {0.2, 0.2, 0.2}, "LD", 1}, {B::cP, {0.2, 0.5, 0}, "Z", 1},
      {B::cP, {0.5, 0.5, 0.3}, "T", 1},  {B::cP, {0.2, 0.5, 0.2}, "S", 1},
      {B::cP, {0.1, 0.2, 0}, "", 2},     {B::cP, {0.1, 0.2, 0.3}, "GP", 3},
      {B::cF, {1, 0, 0}, "X", 0},        {B::cF, {0.5, 0.5, 0.5}, "L", 0},
      {B::cF, {1, 0.5, 0}, "W", 0},      {B::cF, {0.75, 0.75, 0}, "K", 0},
      {B::cF, {1, 0.25, 0.25}, "K", 0},  {B::cF, {0.3, 0, 0}, "DT", 1},
      {B::cF, {0.2, 0.2, 0.2}, "LD", 1}, {B::cF, {0.3, 0.3, 0}, "SM", 1},
      {B::cF, {0.9, 0.9, 0}, "S", 1},    {B::cF, {1, 0.1, 0.1}, "S", 1},
      {B::cF, {0.2, 1, 0}, "Z", 1},      {B::cF, {0.5, 0.6, 0.4}, "Q", 1},
      {B::cF, {0.1, 0.2, 0.3}, "GP", 3}, {B::cI, {1, 0, 0}, "H", 0},
      {B::cI, {0, 0, 1}, "H", 0},        {B::cI, {0.5, 0.5, 0}, "N", 0},
      {B::cI, {0.5, 0.5, 0.5}, "P", 0},  {B::cI, {0.3, 0, 0}, "DT", 1},
      {B::cI, {0.2, 0.2, 0.2}, "LD", 1}, {B::cI, {0.7, 0.7, 0.7}, "F", 1},
      {B::cI, {0.2, 0.2, 0}, "SM", 1},   {B::cI, {0.5, 0.5, 0.2}, "D", 1},
      {B::cI, {1, 0.2, 0.2}, "G", 1},    {B::hP, {t, t, 0}, "K", 0},
      {B::hP, {-t, 2 * t, 0}, "K", 0},   {B::hP, {0.5, 0, 0}, "M", 0},
      {B::hP, {0.5, 0.5, 0}, "M", 0},    {B::hP, {0, 0, 0.5}, "A", 0},
      {B::hP, {t, t, 0.5}, "H", 0},      {B::hP, {0.5, 0, 0.5}, "L", 0},
      {B::hP, {0, 0, 0.2}, "DT", 1},     {B::hP, {t, t, 0.2}, "P", 1},
      {B::hP, {0.5, 0, 0.2}, "U", 1},    {B::hP, {0.2, 0, 0}, "SM", 1},
      {B::hP, {0.2, 0.2, 0}, "LD", 1},   {B::hP, {0.45, 0.1, 0}, "T", 1},
      {B::hP, {0.2, 0, 0.5}, "R", 1},    {B::hP, {0.2, 0.2, 0.5}, "Q", 1},
      {B::hP, {0.45, 0.1, 0.5}, "S", 1}, {B::hP, {0.1, 0.3, 0.2}, "GP", 3},
      {B::tP, {0, 0.5, 0}, "X", 0},      {B::tP, {0.5, 0, 0}, "X", 0},
      {B::tP, {0.5, 0.5, 0}, "M", 0},    {B::tP, {0, 0, 0.5}, "Z", 0},
      {B::tP, {0.5, 0, 0.5}, "R", 0},    {B::tP, {0.5, 0.5, 0.5}, "A", 0},
      {B::tP, {0, 0.2, 0}, "DT", 1},     {B::tP, {0.2, 0.2, 0}, "SM", 1},
      {B::tP, {0.5, 0.2, 0}, "Y", 1},    {B::tP, {0, 0, 0.2}, "LD", 1},
      {B::tP, {0.5, 0.5, 0.2}, "V", 1},  {B::tP, {0.5, 0, 0.2}, "W", 1},
      {B::tP, {0.2, 0, 0.5}, "U", 1},    {B::tP, {0.2, 0.2, 0.5}, "S", 1},
      {B::tP, {0.5, 0.2, 0.5}, "T", 1},  {B::oP, {0.5, 0, 0}, "X", 0},
      {B::oP, {0, 0.5, 0}, "Y", 0},      {B::oP, {0, 0, 0.5}, "Z", 0},
      {B::oP, {0.5, 0.5, 0}, "S", 0},    {B::oP, {0.5, 0, 0.5}, "U", 0},
      {B::oP, {0, 0.5, 0.5}, "T", 0},    {B::oP, {0.5, 0.5, 0.5}, "R", 0},
      {B::oP, {0.2, 0, 0}, "SM", 1},     {B::oP, {0, 0.2, 0}, "DT", 1},
      {B::oP, {0, 0, 0.2}, "LD", 1},     {B::oP, {0.5, 0.2, 0}, "D", 1},
      {B::oP, {0.2, 0.5, 0}, "C", 1},    {B::oP, {0.2, 0, 0.5}, "A", 1},
      {B::oP, {0, 0.2, 0.5}, "B", 1},    {B::oP, {0.5, 0, 0.2}, "G", 1},
      {B::oP, {0, 0.5, 0.2}, "H", 1},    {B::oP, {0.5, 0.5, 0.2}, "E", 1},
      {B::oP, {0.5, 0.2, 0.5}, "P", 1},  {B::oP, {0.2, 0.5, 0.5}, "Q", 1},
      {B::mP, {0.5, 0, 0}, "Y", 0},      {B::mP, {0, 0.5, 0}, "Z", 0},
      {B::mP, {0, 0, 0.5}, "B", 0},      {B::mP, {-0.5, 0, 0.5}, "A", 0},
      {B::mP, {0.5, 0.5, 0.5}, "E", 0},  {B::mP, {0, 0.3, 0}, "LD", 1},
      {B::mP, {0.5, 0.3, 0}, "V", 1},    {B::mP, {0, 0.3, 0.5}, "W", 1},
      {B::mP, {0.5, 0.3, 0.5}, "U", 1},  {B::mP, {0.2, 0, 0.3}, "", 2},
      {B::mP, {0.2, 0.1, 0.3}, "GP", 3}, {B::aP, {-0.5, 0.5, 0.5}, "R", 0},
      {B::aP, {0.5, 0.5, 0}, "V", 0},    {B::aP, {0, 0.3, 0}, "GP", 3},
      {B::tI, {0, 0, 1}, "Z", 0},        {B::tI, {1, 0, 0}, "Z", 0},
      {B::tI, {0.5, 0.5, 0}, "X", 0},    {B::tI, {0, 0.5, 0.5}, "N", 0},
      {B::tI, {0.5, 0.5, 0.5}, "P", 0},  {B::hR, {0, 0, 1.5}, "T", 0},
      {B::hR, {0.5, 0, 0.5}, "L", 0},    {B::hR, {0, 0.5, -0.5}, "L", 0},
      {B::hR, {0.5, 0.5, 0}, "F", 0},    {B::hR, {0, 0, 0.4}, "LD", 1},
      {B::oF, {0.5, 0.5, 0.5}, "L", 0},  {B::oF, {1, 0, 0}, "T", 0},
      {B::oF, {0, 0, 1}, "Z", 0},        {B::oC, {0.5, 0.5, 0}, "S", 0},
      {B::oC, {1, 0, 0}, "Y", 0},        {B::oC, {0, 1, 0.5}, "T", 0},
      {B::oI, {0.5, 0.5, 0.5}, "W", 0},
  };
  for (const LabelCase& c : cases) {
    // With a zero su only the absolute tolerance decides whether a vector lies on a special
    // position.
    const KLabel l = label_k(c.lattice, c.k, {0, 0, 0}, 1e-4);
    EXPECT_EQ(l.ascii, c.ascii) << bravais_name(c.lattice) << " " << c.k[0] << " " << c.k[1] << " "
                                << c.k[2] << " -> " << l.form;
    EXPECT_EQ(l.dimension, c.dimension) << bravais_name(c.lattice) << " " << l.ascii;
  }
  // The ascii and unicode names differ only where the label is a Greek letter: LD is Λ and DT is
  // Δ, while X stays X.
  EXPECT_EQ(label_k(B::cF, {1, 0, 0}, {0, 0, 0}).unicode, "X");
  EXPECT_EQ(label_k(B::cP, {0.2, 0.2, 0.2}, {0, 0, 0}).unicode, "Λ");
  EXPECT_EQ(label_k(B::hP, {0, 0, 0.3}, {0, 0, 0}).unicode, "Δ");
  // A cubic zone has one fixed shape, whereas the shape of the tI zone changes with c/a, so labels
  // there hold only for a given axial ratio.
  EXPECT_FALSE(label_k(B::cF, {0.3, 0.3, 0}, {0, 0, 0}).depends_on_axial_ratios);
  EXPECT_TRUE(label_k(B::tI, {0, 0, 1}, {0, 0, 0}).depends_on_axial_ratios);
}

// K of cF, (3/4,3/4,0) and its images: a vertex of the zone, special by the zone's shape, with the
// symmetry of the line Sigma it lies on.
bool on_zone_vertex(B lattice, const V3& k) {
  // In the other lattices the tests expect the tables and the symmetry to agree everywhere, so no
  // exception is made for them.
  if (lattice != B::cF) return false;
  for (const auto& r : k_operations(lattice)) {
    std::array<int, 3> g{};
    bool integer = true;
    for (int i = 0; i < 3; ++i) {
      // Component i of R (3/4, 3/4, 0) - k. The third column of R is left out because it
      // multiplies zero.
      const double d = 0.75 * (r[3 * i] + r[3 * i + 1]) - k[i];
      g[i] = static_cast<int>(std::lround(d));
      // All three differences have to be whole numbers. For k = (1, 0.25, 0.25) the image (0,
      // -0.75, -0.75) leaves (-1, -1, -1).
      integer = integer && std::abs(d - g[i]) < 1e-9;
    }
    // Whole numbers are not enough: the difference must also be a reciprocal lattice vector of the
    // centred cell, otherwise k is a different point.
    if (integer && allowed_translation(lattice, g)) return true;
  }
  return false;
}

// A point of every entry: all its images R k + G get the entry's own label and kind, so no two
// entries are equivalent and each is reached from anywhere in reciprocal space.
TEST(KLabelImages, EveryEntryFromEveryImage) {
  for (B lattice : kAll) {
    SCOPED_TRACE(bravais_name(lattice));
    std::vector<std::array<int, 3>> translations;
    for (const std::array<int, 3>& g : {std::array<int, 3>{0, 0, 0},
                                        {1, 1, 0},
                                        {1, 1, 1},
                                        {1, 0, 1},
                                        {-2, 0, 0},
                                        {0, 0, 3},
                                        {0, -1, -1}}) {
      // Only vectors allowed by the centring lead to an equivalent k. For cF (0, 0, 0), (1, 1, 1)
      // and (-2, 0, 0) remain, which is why three is the least number asked for below.
      if (allowed_translation(lattice, g)) translations.push_back(g);
    }
    ASSERT_GE(translations.size(), 3u);
    for (const KTableEntry& e : k_table(lattice)) {
      SCOPED_TRACE(e.form);
      // A line is sampled in the middle of its own range of u. Its ends may be special points, and
      // beyond them another entry may continue the same line, as S continues SM in cF.
      const double u = e.dimension == 1 ? 0.5 * (e.u_min + e.u_max) : 0.137;
      const double w = 0.291;
      V3 k{};
      for (int i = 0; i < 3; ++i) {
        // The entry's position is k0 + u v1 + w v2, with as many terms as it has free parameters.
        k[i] =
            e.k0[i] + (e.dimension >= 1 ? u * e.v1[i] : 0) + (e.dimension == 2 ? w * e.v2[i] : 0);
      }
      // The dimension from symmetry alone is that of the entry except at K of cF, which the table
      // lists as a point although its symmetry leaves one free parameter.
      EXPECT_EQ(k_site_dimension(lattice, k, 1e-6), on_zone_vertex(lattice, k) ? 1 : e.dimension);
      for (const auto& r : k_operations(lattice)) {
        for (const auto& g : translations) {
          V3 image{};
          for (int i = 0; i < 3; ++i)
            image[i] = r[3 * i] * k[0] + r[3 * i + 1] * k[1] + r[3 * i + 2] * k[2] + g[i];
          const KLabel l = label_k(lattice, image, {0, 0, 0}, 1e-6);
          // The form is compared first since it also tells apart entries with the same empty
          // label. The assertions end the test at the first mismatch, as one bad entry would
          // otherwise fail for image after image.
          ASSERT_EQ(l.form, e.form) << image[0] << " " << image[1] << " " << image[2];
          ASSERT_EQ(l.ascii, e.ascii);
          ASSERT_EQ(l.dimension, e.dimension);
        }
      }
    }
  }
}

// The tables are complete: on a grid of twelfths (which holds every special point, line and
// plane), the kind of position found by the tables is the one given by the symmetry of k alone.
TEST(KLabelImages, TablesCoverEverySymmetryElement) {
  for (B lattice : kAll) {
    SCOPED_TRACE(bravais_name(lattice));
    int special = 0;
    for (int n = 0; n < 12 * 12 * 12; ++n) {
      // The base-12 digits of n divided by 12, so components run from 0 to 11/12. For n = 150 the
      // vector is (1/2, 0, 1/12), and K of cF, (9/12, 9/12, 0), is met at n = 117.
      const V3 k{(n % 12) / 12.0, ((n / 12) % 12) / 12.0, (n / 144) / 12.0};
      const int site = k_site_dimension(lattice, k, 1e-6);
      const KLabel l = label_k(lattice, k, {0, 0, 0}, 1e-6);
      // An entry lacking in a table would show up here as a label of higher dimension than the
      // symmetry gives, and a wrong extra entry as one of lower dimension.
      ASSERT_EQ(l.dimension, on_zone_vertex(lattice, k) ? 0 : site)
          << k[0] << " " << k[1] << " " << k[2] << " " << l.form;
      special += site < 3;
    }
    // Guards against a comparison of general positions only, which would pass without testing the
    // tables.
    EXPECT_GT(special, 0);
  }
  // The seed is fixed for repeatable runs, but the test relies on no particular value: a random
  // vector has practically no chance of lying within 1e-6 of a special position.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uni(-2.0, 2.0);
  for (B lattice : kAll) {
    const V3 k{uni(rng), uni(rng), uni(rng)};
    EXPECT_EQ(label_k(lattice, k, {0, 0, 0}, 1e-6).ascii, "GP") << bravais_name(lattice);
  }
}

// An uncertainty wide enough reaches the special position, a narrow one does not; su follows the
// component it belongs to through the rotations.
TEST(KLabelUncertainty, WideMatchesNarrowDoesNot) {
  // The allowance grows with su. In the rows with 0.0004, an su of 2e-4 (a deviation of two su)
  // reaches the plane and one of 1e-4 (four su) does not. The last row needs both components at
  // once: 0.3336 and 0.333 are each about 3e-4 away from 1/3, and with a zero su only the plane l
  // = 0 is left.
  const struct {
    B lattice;
    V3 k, su;
    double abs_tol;
    const char* ascii;
    int dimension;
  } cases[] = {
      {B::cP, {0.5003, 0, 0}, {0, 0, 0}, 1e-4, "DT", 1},
      {B::cP, {0.5003, 0, 0}, {2e-4, 0, 0}, 1e-4, "X", 0},
      {B::cP, {0.5003, 0, 0}, {0, 2e-4, 2e-4}, 1e-4, "DT", 1},  // su of the wrong component
      {B::cP, {0.5003, 0, 0}, {0, 0, 0}, 1e-3, "X", 0},         // absolute floor
      {B::cP, {0.2, 0.0004, 0.3}, {0, 1e-4, 0}, 1e-4, "GP", 3},
      {B::cP, {0.2, 0.0004, 0.3}, {0, 2e-4, 0}, 1e-4, "", 2},
      {B::cP, {0.0004, 0.2, 0.3}, {2e-4, 0, 0}, 1e-4, "", 2},
      {B::cP, {0.0004, 0.2, 0.3}, {0, 2e-4, 2e-4}, 1e-4, "GP", 3},
      {B::hP, {0.3336, 0.333, 0}, {0, 0, 0}, 1e-4, "", 2},
      {B::hP, {0.3336, 0.333, 0}, {2e-4, 2e-4, 0}, 1e-4, "K", 0},
  };
  for (const auto& c : cases) {
    const KLabel l = label_k(c.lattice, c.k, c.su, c.abs_tol);
    EXPECT_EQ(l.ascii, c.ascii) << c.k[0] << " " << c.k[1] << " " << c.k[2] << " su " << c.su[0]
                                << " " << c.su[1] << " " << c.su[2];
    EXPECT_EQ(l.dimension, c.dimension);
  }
}

// Settings other than the tables': rhombohedral axes, a or c unique, and a lattice without table.
TEST(KLabelClassified, SettingsAreBroughtToTheTables) {
  // On rhombohedral axes the hexagonal l is h + k + l, so (0.5, 0.5, 0.5) becomes (0, 0, 1.5), the
  // T of the hR table, and (0.5, 0, 0) becomes (0.5, 0, 0.5), which is L.
  const LatticeClass rh = classify_lattice({5, 5, 5, 70, 70, 70}, 1, 1e-4);
  EXPECT_EQ(label_k(rh, {0.5, 0.5, 0.5}, {0, 0, 0}).ascii, "T");
  EXPECT_EQ(label_k(rh, {0.5, 0, 0}, {0, 0, 0}).ascii, "L");
  EXPECT_EQ(label_k(rh, {0.5, 0.5, 0}, {0, 0, 0}).ascii, "F");
  EXPECT_EQ(label_k(rh, {0.2, 0.2, 0.2}, {0, 0, 0}).ascii, "LD");
  // The axes are permuted cyclically to bring c to b: (kx, ky, kz) is looked up as (ky, kz, kx),
  // so (0.5, 0, 0.3) is read as (0, 0.3, 0.5).
  const LatticeClass c_unique = classify_lattice({4, 5, 6, 90, 90, 101}, 1, 1e-4);
  EXPECT_EQ(label_k(c_unique, {0, 0, 0.3}, {0, 0, 0}).ascii, "LD");
  EXPECT_EQ(label_k(c_unique, {0.5, 0, 0.3}, {0, 0, 0}).ascii, "W");  // b-unique (0,u,1/2)
  // The mirror is normal to c here, so a vector along b lies in the special plane and not on the
  // line along the unique axis.
  EXPECT_EQ(label_k(c_unique, {0, 0.3, 0}, {0, 0, 0}).dimension, 2);
  // With a unique the cycle goes the other way, (kz, kx, ky), and (0.3, 0, 0.5) is read as (0.5,
  // 0.3, 0).
  const LatticeClass a_unique = classify_lattice({4, 5, 6, 101, 90, 90}, 1, 1e-4);
  EXPECT_EQ(label_k(a_unique, {0.3, 0, 0}, {0, 0, 0}).ascii, "LD");
  EXPECT_EQ(label_k(a_unique, {0.3, 0, 0.5}, {0, 0, 0}).ascii, "V");  // b-unique (1/2,u,0)
  // F centring on a monoclinic metric is mC in another basis. The answer is then an empty label
  // with dimension 3, even for (0.5, 0, 0), so a caller cannot take the empty label alone as the
  // sign of a plane.
  const LatticeClass none = classify_lattice({4, 5, 6, 90, 101, 90}, 3, 1e-4);
  const KLabel l = label_k(none, {0.5, 0, 0}, {0, 0, 0});
  EXPECT_EQ(l.ascii, "");
  EXPECT_EQ(l.dimension, 3);
}

// Primitive k: with primitive vectors written out here, k_p . n equals k . t for the lattice vector
// t = sum n_i a_p,i, and the allowed translations are exactly the integer primitive vectors.
TEST(KLabelPrimitive, PhasesAndReciprocalLattice) {
  const double h = 0.5, t = 1.0 / 3.0;
  const struct {
    B lattice;
    // The centring code of the same lattice; the overloads by code and by lattice have to give the
    // same matrix and the same components.
    int code;
    std::array<V3, 3> a_p;  // primitive vectors in conventional coordinates
  } cases[] = {
      {B::cF, 3, {{{0, h, h}, {h, 0, h}, {h, h, 0}}}},
      {B::oI, 4, {{{-h, h, h}, {h, -h, h}, {h, h, -h}}}},
      {B::mC, 5, {{{h, -h, 0}, {h, h, 0}, {0, 0, 1}}}},
      {B::hR, 2, {{{2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}}}},
      {B::tP, 1, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
  };
  const V3 ks[] = {{0.13, -0.27, 0.41}, {0.5, 0.5, 0.5}, {1.7, 0.2, -0.9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(bravais_name(c.lattice));
    EXPECT_EQ(primitive_setting(c.lattice).P, primitive_setting(c.code).P);
    for (const V3& k : ks) {
      const V3 kp = k_primitive(c.lattice, k);
      const V3 kp_code = k_primitive(c.code, k);
      for (int n = 0; n < 27; ++n) {
        // The base-3 digits of n shifted by -1: all 27 combinations of -1, 0 and 1 of the
        // primitive vectors.
        const int m[3] = {n % 3 - 1, (n / 3) % 3 - 1, n / 9 - 1};
        double phase_p = 0, phase_c = 0;
        for (int i = 0; i < 3; ++i) {
          phase_p += kp[i] * m[i];
          // The same translation in conventional coordinates. For cF and k = (0.5, 0.5, 0.5) the
          // first vector (0, 1/2, 1/2) gives a phase of 0.5, which must be the first component of
          // the primitive k.
          for (int j = 0; j < 3; ++j) phase_c += k[j] * m[i] * c.a_p[i][j];
        }
        EXPECT_NEAR(phase_p, phase_c, 1e-12);
      }
      for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(kp_code[i], kp[i]);
    }
    for (int n = 0; n < 343; ++n) {
      // Components from -3 to 3, wide enough to hold both allowed and forbidden vectors of each
      // centring.
      const std::array<int, 3> g{n % 7 - 3, (n / 7) % 7 - 3, n / 49 - 3};
      const V3 gp = k_primitive(c.lattice, {double(g[0]), double(g[1]), double(g[2])});
      bool integer = true;
      // Nearness to a whole number is tested with a small allowance because the thirds of hR are
      // not exact in binary.
      for (double x : gp) integer = integer && std::abs(x - std::round(x)) < 1e-12;
      // Both directions count. For cF (1, 1, 1) becomes (1, 1, 1) and is allowed, while (1, 1, 0)
      // becomes (0.5, 0.5, 1) and is not. A transposed or inverted matrix would break this
      // agreement for centred cells.
      EXPECT_EQ(integer, allowed_translation(c.lattice, g)) << g[0] << g[1] << g[2];
    }
  }
}

}  // namespace
}  // namespace magnolite
