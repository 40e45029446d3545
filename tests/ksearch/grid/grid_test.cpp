// The grid of trial vectors: its components, the index of a component, the ties, its size, its
// step, and the two ways it is built.
#include "ksearch/grid/grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "problem/record_fields.h"

namespace magnolite {
namespace {

ProblemRecord ranges(float kmin, float kmax, int ndiv) {
  ProblemRecord p;
  p.k_ranges_given = 1;
  p.Kxmin = p.Kymin = p.Kzmin = kmin;
  p.Kxmax = p.Kymax = p.Kzmax = kmax;
  p.ndiv_x = p.ndiv_y = p.ndiv_z = ndiv;
  return p;
}

TEST(KGrid, IndexOfFindsTheComponentOrNone) {
  const KGrid g = given_k_grid(ranges(0.1f, 0.6f, 10));  // 0.1, 0.15, ..., 0.6
  struct Case {
    float k;
    std::int64_t index;
  } cases[] = {{0.1f, 0}, {0.35f, 5}, {0.6f, 10}, {0.36f, -1}, {0.65f, -1}, {0.05f, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(g.index_of(0, c.k), c.index) << c.k;
    if (c.index >= 0) {
      EXPECT_EQ(g.component(0, c.index), c.k) << c.k;
    }
  }
  // An axis of no width holds its one value.
  const KGrid one = given_k_grid(ranges(0.25f, 0.25f, 10));
  EXPECT_EQ(one.nstep[2], 0);
  EXPECT_EQ(one.index_of(2, 0.25f), 0);
  EXPECT_EQ(one.index_of(2, 0.0f), -1);
}

TEST(KGrid, AdmitsOnlyTiedIndicesThatAgree) {
  ProblemRecord p = ranges(0.0f, 1.0f, 4);
  p.kx_eq_ky = 1;
  p.kx_eq_kz = 1;
  const KGrid g = given_k_grid(p);
  EXPECT_TRUE(g.admits(2, 2, 2));
  EXPECT_FALSE(g.admits(2, 3, 2));
  EXPECT_FALSE(g.admits(2, 2, 3));
  int n = 0;
  for (const KConstraints::Tie& t : g.constraints.ties()) {
    EXPECT_EQ(t.a, 0);
    EXPECT_EQ(t.b, n == 0 ? 1 : 2);  // x = y before x = z
    ++n;
  }
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(given_k_grid(ranges(0.0f, 1.0f, 4)).admits(0, 1, 2));
}

TEST(KGrid, SizeSaturatesAndStepIsTheLargestStepped) {
  KGrid g = given_k_grid(ranges(0.0f, 0.5f, 10));
  EXPECT_EQ(g.size(), 11 * 11 * 11);
  EXPECT_DOUBLE_EQ(g.step(), 0.05);
  g.nstep = {0, 0, 0};
  EXPECT_EQ(g.step(), 0.0);  // steps no axis
  g.nstep = {std::int64_t{1} << 40, std::int64_t{1} << 40, 1};
  EXPECT_EQ(g.size(), std::numeric_limits<std::int64_t>::max());
}

TEST(KGrid, AutomaticGridHoldsFlaggedAxesAndHalvesAPrimitiveZone) {
  const int P = code_of(Centring::P), I = code_of(Centring::I);
  struct Case {
    int lattice, k_axis, kz_zero;
    bool full_zone;
    std::int64_t nx, ny, nz;
  } cases[] = {
      {P, 0, 0, false, 11, 11, 11},  // P: half of each axis
      {P, 0, 0, true, 11, 20, 20},   // P, the whole zone: half of the first free axis only
      {P, 3, 0, false, 0, 0, 11},    // along c*
      {P, 0, 1, true, 11, 20, 0},    // kz held at 0
      {I, 0, 0, false, 20, 20, 20},  // a centred lattice: the whole zone
  };
  for (const Case& c : cases) {
    ProblemRecord p;
    p.lattice = c.lattice;
    p.k_axis = c.k_axis;
    p.kz_zero = c.kz_zero;
    p.ndiv_x = p.ndiv_y = p.ndiv_z = 20;
    const KGrid g = automatic_k_grid(p, c.full_zone);
    EXPECT_EQ(g.nstep[0], c.nx) << c.lattice << " " << c.k_axis << " " << c.kz_zero;
    EXPECT_EQ(g.nstep[1], c.ny) << c.lattice << " " << c.k_axis << " " << c.kz_zero;
    EXPECT_EQ(g.nstep[2], c.nz) << c.lattice << " " << c.k_axis << " " << c.kz_zero;
    EXPECT_FALSE(g.ranges_given);
  }
}

}  // namespace
}  // namespace magnolite
