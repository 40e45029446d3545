// k-vector labels against the literature and the lattice symmetry, in the tables' settings and
// others, and the lookup of one kind of table entry.
#include "ksearch/candidates/labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/k_metric.h"
#include "ksearch/candidates/locus.h"

namespace magnolite {
namespace {

using B = BravaisLattice;
using V3 = std::array<double, 3>;
using Cell = std::array<float, 6>;

// The order here must equal the numeric order of the BravaisLattice enumerators, because
// lattice_of() builds its vector in this order and then indexes it with the enumerator's value. A
// swapped pair would hand every test the wrong lattice for both classes.
constexpr B kAll[] = {B::aP, B::mP, B::mC, B::oP, B::oC, B::oF, B::oI,
                      B::tP, B::tI, B::hR, B::hP, B::cP, B::cF, B::cI};

// Each lattice with a cell of its own metric.
std::array<float, 6> sample_cell(B lattice) {
  // Lattices of one crystal system share a cell here, so a cell alone does not fix the class: oP,
  // oC, oF and oI all get 4.1, 5.3, 6.7 with right angles and are told apart only by
  // centring_code().
  switch (lattice) {
    case B::aP:
      return {4.1f, 5.3f, 6.7f, 81, 97, 104};
    case B::mP:
    case B::mC:
      // Only beta differs from 90, which makes b the unique axis, the setting in which the
      // monoclinic rows below are written.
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
      // hR is given on hexagonal axes, like hP. The rhombohedral description of the same class is
      // tried separately, with a cell of three equal edges and angles.
      return {4.1f, 4.1f, 11.3f, 90, 90, 120};
    default:
      return {4.1f, 4.1f, 4.1f, 90, 90, 90};
  }
}

// The second argument of the Lattice constructor. Together with the cell it separates the classes:
// on the cubic cell 1 gives cP, 3 gives cF and 4 gives cI. The default covers the primitive
// lattices, so a newly added centred class needs its own case.
int centring_code(B lattice) {
  switch (lattice) {
    case B::hR:
      return 2;
    case B::oF:
    case B::cF:
      return 3;
    case B::oI:
    case B::tI:
    case B::cI:
      return 4;
    case B::mC:
    case B::oC:
      return 5;
    default:
      return 1;
  }
}

// The lattice of each class in the setting of its table.
const Lattice& lattice_of(B lattice) {
  // Built once, on the first call, and not changed afterwards, so the references handed out stay
  // valid for the whole run. The lookup cases below store such references as members and depend on
  // this.
  static const std::vector<Lattice> all = [] {
    std::vector<Lattice> v;
    for (B b : kAll) v.emplace_back(sample_cell(b), centring_code(b));
    return v;
  }();
  return all[static_cast<int>(lattice)];
}

// The other tests take for granted that lattice_of(x) really is of class x and has a table. A
// wrong cell, centring code or order in kAll shows up here first, instead of as a confusing label
// mismatch elsewhere.
TEST(KLabelLattices, SampleCellsAreTabulatedInTheirClass) {
  for (B lattice : kAll) {
    EXPECT_EQ(lattice_of(lattice).bravais(), lattice) << bravais_name(lattice);
    EXPECT_TRUE(lattice_of(lattice).tabulated()) << bravais_name(lattice);
  }
}

// The dimension counts the free components of the position: 0 for a point, 1 for a line, 2 for a
// plane, 3 for a general vector. Planes carry no letter, so their rows expect an empty ascii
// string, while a general vector expects GP.
struct LabelCase {
  B lattice;
  V3 k;
  const char* ascii;
  int dimension;
};

TEST(KLabelKnown, VectorsOfTheLiterature) {
  constexpr double t = 1.0 / 3.0;
  // Components refer to the conventional axes, so X of cF is (1,0,0) and not (1/2,0,0). Several
  // rows give two images of one position: subtracting (1,1,1) from (0.9,0.9,0) leaves
  // (-0.1,-0.1,-1), which inversion and a permutation turn into (1,0.1,0.1), hence S for both. On
  // cF the same diagonal is SM at 0.3, K at 0.75 and S at 0.9, so the label depends on where along
  // the line k lies.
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
    // With all uncertainties zero, only the absolute tolerance of 1e-4 can make a match, which is
    // ample for rounded thirds.
    const KLabel l = label_k(lattice_of(c.lattice), c.k, {0, 0, 0}, 1e-4);
    EXPECT_EQ(l.ascii, c.ascii) << bravais_name(c.lattice) << " " << c.k[0] << " " << c.k[1] << " "
                                << c.k[2] << " -> " << l.form;
    EXPECT_EQ(l.dimension, c.dimension) << bravais_name(c.lattice) << " " << l.ascii;
  }
  EXPECT_EQ(label_k(lattice_of(B::cF), {1, 0, 0}, {0, 0, 0}).unicode, "X");
  EXPECT_EQ(label_k(lattice_of(B::cP), {0.2, 0.2, 0.2}, {0, 0, 0}).unicode, "Λ");
  EXPECT_EQ(label_k(lattice_of(B::hP), {0, 0, 0.3}, {0, 0, 0}).unicode, "Δ");
  // Cubic cells have no axial ratio to vary, while the zone of a body-centred tetragonal lattice
  // changes shape with c/a, so its label at (0,0,1) must carry the flag.
  EXPECT_FALSE(label_k(lattice_of(B::cF), {0.3, 0.3, 0}, {0, 0, 0}).depends_on_axial_ratios);
  EXPECT_TRUE(label_k(lattice_of(B::tI), {0, 0, 1}, {0, 0, 0}).depends_on_axial_ratios);
}

// K of cF, (3/4,3/4,0) and its images: a vertex of the zone, special by the zone's shape, with the
// symmetry of the line Sigma it lies on.
bool on_zone_vertex(B lattice, const V3& k) {
  if (lattice != B::cF) return false;
  for (const auto& op : lattice_of(lattice).operations()) {
    const auto& r = op.m;
    std::array<int, 3> g{};
    bool integer = true;
    for (int i = 0; i < 3; ++i) {
      // Row i of R times (3/4,3/4,0), less k, is the translation that would join the two. Its sign
      // does not matter, since the allowed G include the negative of each. For k = (1,1/4,1/4) the
      // image (0,-3/4,-3/4) gives (-1,-1,-1), which is integral and allowed.
      const double d = 0.75 * (r[3 * i] + r[3 * i + 1]) - k[i];
      g[i] = static_cast<int>(std::lround(d));
      integer = integer && std::abs(d - g[i]) < 1e-9;
    }
    // Integers alone are not enough under F centring. (3/4,3/4,1) differs from K by (0,0,1), which
    // is not a reciprocal lattice vector; it is in fact equivalent to (1/4,1/4,0), an ordinary
    // point of the line.
    if (integer && lattice_of(lattice).allows(g[0], g[1], g[2])) return true;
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
      if (lattice_of(lattice).allows(g[0], g[1], g[2])) translations.push_back(g);
    }
    // Makes sure the centring filter leaves real translations besides zero. F centring is the
    // tightest case: only (0,0,0), (1,1,1) and (-2,0,0) have indices of like parity.
    ASSERT_GE(translations.size(), 3u);
    for (const KTableEntry& e : k_table(lattice)) {
      SCOPED_TRACE(e.form);
      // The middle of the allowed range keeps the sample of a line away from its ends, where a
      // special point may take over. On a plane the two unequal, unremarkable values avoid the
      // lines and points it contains.
      const double u = e.dimension == 1 ? 0.5 * (e.u_min + e.u_max) : 0.137;
      const double w = 0.291;
      V3 k{};
      for (int i = 0; i < 3; ++i) {
        k[i] =
            e.k0[i] + (e.dimension >= 1 ? u * e.v1[i] : 0) + (e.dimension == 2 ? w * e.v2[i] : 0);
      }
      // Checks the sample itself before its images. Symmetry alone sees K as part of a line and
      // gives 1, though its table entry has dimension 0.
      EXPECT_EQ(locus_dimension(lattice_of(lattice), k, 1e-6),
                on_zone_vertex(lattice, k) ? 1 : e.dimension);
      for (const auto& op : lattice_of(lattice).operations()) {
        const auto& r = op.m;
        for (const auto& g : translations) {
          V3 image{};
          for (int i = 0; i < 3; ++i)
            image[i] = r[3 * i] * k[0] + r[3 * i + 1] * k[1] + r[3 * i + 2] * k[2] + g[i];
          const KLabel l = label_k(lattice_of(lattice), image, {0, 0, 0}, 1e-6);
          // The form is that of the table entry, not of the image passed in, so it must stay the
          // same for every operation and translation.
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
      // Reads n as three base-12 digits, x fastest: n = 1000 gives 4, 11 and 6, that is
      // (1/3,11/12,1/2).
      const V3 k{(n % 12) / 12.0, ((n / 12) % 12) / 12.0, (n / 144) / 12.0};
      const int site = locus_dimension(lattice_of(lattice), k, 1e-6);
      const KLabel l = label_k(lattice_of(lattice), k, {0, 0, 0}, 1e-6);
      ASSERT_EQ(l.dimension, on_zone_vertex(lattice, k) ? 0 : site)
          << k[0] << " " << k[1] << " " << k[2] << " " << l.form;
      special += site < 3;
    }
    // Guards against an empty success, in which every grid point counted as general and the
    // comparison above proved little.
    EXPECT_GT(special, 0);
  }
  // The seed is fixed so that a run can be repeated. Vectors are drawn in the order of kAll, and
  // at a tolerance of 1e-6 an accidental hit on a special position is very unlikely.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uni(-2.0, 2.0);
  for (B lattice : kAll) {
    const V3 k{uni(rng), uni(rng), uni(rng)};
    EXPECT_EQ(label_k(lattice_of(lattice), k, {0, 0, 0}, 1e-6).ascii, "GP")
        << bravais_name(lattice);
  }
}

// An uncertainty wide enough reaches the special position, a narrow one does not; su follows the
// component it belongs to through the rotations.
TEST(KLabelUncertainty, WideMatchesNarrowDoesNot) {
  // The rows bracket how far su reaches: 0.0004 off a plane is missed with su 1e-4 and matched
  // with 2e-4. The pairs with x and y exchanged need the same mirror entry from different images,
  // so su has to be permuted along with k.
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
    const KLabel l = label_k(lattice_of(c.lattice), c.k, c.su, c.abs_tol);
    EXPECT_EQ(l.ascii, c.ascii) << c.k[0] << " " << c.k[1] << " " << c.k[2] << " su " << c.su[0]
                                << " " << c.su[1] << " " << c.su[2];
    EXPECT_EQ(l.dimension, c.dimension);
  }
}

// The lookup of one dimension: the closest entry of exactly that kind, or none.
TEST(KLabelTableLookup, OneDimension) {
  constexpr double t = 1.0 / 3.0;
  // On these axes (1/2,1/2,1/2) has h-k = k-l = 0 and h+k+l = 3/2, which is the hexagonal
  // (0,0,3/2) expected below.
  const Lattice rh(Cell{5, 5, 5, 70, 70, 70}, 1);
  const Lattice untabulated(Cell{4, 5, 6, 90, 101, 90}, 3);
  const struct {
    const Lattice& lattice;
    V3 k, su;
    int dimension;
    const char* form;  // nullptr: no entry
  } cases[] = {
      {lattice_of(B::cP), {0.2, 0, 0}, {0, 0, 0}, 1, "(0,u,0)"},
      {lattice_of(B::cP), {0.2, 0, 0}, {0, 0, 0}, 0, nullptr},
      {lattice_of(B::cP), {0.5, 0.5, 0.2}, {0, 0, 0}, 1, "(1/2,1/2,u)"},
      {lattice_of(B::cP), {0.1, 0.2, 0.3}, {0, 0, 0}, 2, nullptr},
      {lattice_of(B::cP), {0.1, 0.2, 0.3}, {0, 0, 0}, 1, nullptr},
      {lattice_of(B::cP), {0.5003, 0, 0}, {2e-4, 0, 0}, 0, "(0,1/2,0)"},
      {lattice_of(B::cP), {0.5003, 0, 0}, {0, 0, 0}, 0, nullptr},
      {lattice_of(B::cP), {0.1, 0.2, 0.3}, {0, 0, 0}, 3, nullptr},
      {lattice_of(B::hP), {-t, 2 * t, 0}, {0, 0, 0}, 0, "(1/3,1/3,0)"},
      {rh, {0.5, 0.5, 0.5}, {0, 0, 0}, 0, "(0,0,3/2)"},
      {untabulated, {0.5, 0, 0}, {0, 0, 0}, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.k[0] << " " << c.k[1] << " " << c.k[2] << " dimension " << c.dimension);
    const std::optional<KLabel> l = table_label(c.lattice, c.k, c.su, 1e-4, c.dimension);
    // Both sides must agree on whether an entry exists; after that, an empty result has nothing
    // more to compare. Dimension 3 expects none, because a general vector is not a table entry for
    // this lookup.
    ASSERT_EQ(l.has_value(), c.form != nullptr);
    if (!l) continue;
    EXPECT_EQ(l->form, c.form);
    EXPECT_EQ(l->dimension, c.dimension);
  }
  // A point lies on lines and planes too: each lookup answers for its own kind.
  const auto plane = table_label(lattice_of(B::cP), {0.5, 0, 0}, {0, 0, 0}, 1e-4, 2);
  ASSERT_TRUE(plane.has_value());
  EXPECT_EQ(plane->dimension, 2);
}

// Settings other than the tables': rhombohedral axes, a or c unique, and a lattice without table.
TEST(KLabelClassified, SettingsAreBroughtToTheTables) {
  const Lattice rh(Cell{5, 5, 5, 70, 70, 70}, 1);
  EXPECT_EQ(label_k(rh, {0.5, 0.5, 0.5}, {0, 0, 0}).ascii, "T");
  EXPECT_EQ(label_k(rh, {0.5, 0, 0}, {0, 0, 0}).ascii, "L");
  EXPECT_EQ(label_k(rh, {0.5, 0.5, 0}, {0, 0, 0}).ascii, "F");
  EXPECT_EQ(label_k(rh, {0.2, 0.2, 0.2}, {0, 0, 0}).ascii, "LD");
  // The unique axis is moved to b by a cyclic relabelling. Here c becomes b, a becomes c and b
  // becomes a, so (1/2,0,0.3) turns into (0,0.3,1/2).
  const Lattice c_unique(Cell{4, 5, 6, 90, 90, 101}, 1);
  EXPECT_EQ(label_k(c_unique, {0, 0, 0.3}, {0, 0, 0}).ascii, "LD");
  EXPECT_EQ(label_k(c_unique, {0.5, 0, 0.3}, {0, 0, 0}).ascii, "W");  // b-unique (0,u,1/2)
  EXPECT_EQ(label_k(c_unique, {0, 0.3, 0}, {0, 0, 0}).dimension, 2);
  // The cycle runs the other way: a becomes b, b becomes c and c becomes a, so (0.3,0,1/2) turns
  // into (1/2,0.3,0).
  const Lattice a_unique(Cell{4, 5, 6, 101, 90, 90}, 1);
  EXPECT_EQ(label_k(a_unique, {0.3, 0, 0}, {0, 0, 0}).ascii, "LD");
  EXPECT_EQ(label_k(a_unique, {0.3, 0, 0.5}, {0, 0, 0}).ascii, "V");  // b-unique (1/2,u,0)
  const Lattice none(Cell{4, 5, 6, 90, 101, 90}, 3);
  // Without a table label_k still returns a result, with an empty label and dimension 3. An empty
  // ascii therefore does not by itself mean a plane; the dimension, 2 or 3, tells the two apart.
  const KLabel l = label_k(none, {0.5, 0, 0}, {0, 0, 0});
  EXPECT_EQ(l.ascii, "");
  EXPECT_EQ(l.dimension, 3);
}

}  // namespace
}  // namespace magnolite
