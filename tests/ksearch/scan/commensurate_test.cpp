// Commensurate vectors: the candidates, their labels, and where they sit on the grid.
#include "ksearch/scan/commensurate.h"

#include <gtest/gtest.h>

namespace magnolite {
namespace {

TEST(Commensurate, CandidatesFollowTheCellMetric) {
  ProblemRecord p;
  p.cell = {4.0f, 5.0f, 6.0f, 90.0f, 100.0f, 90.0f};
  p.lattice = 5;
  const auto mono = commensurate_candidates(p);
  ASSERT_EQ(mono.size(), 8u);
  EXPECT_EQ(mono.front().label(), "(0, 0, 0)");
  EXPECT_EQ(mono[5].label(), "(1/2, 0, 1/2)");
  EXPECT_EQ(mono[5].k, (std::array<float, 3>{0.5f, 0.0f, 0.5f}));

  p.cell = {3.5f, 3.5f, 5.6f, 90.0f, 90.0f, 120.0f};  // gamma = 120: thirds as well
  const auto hex = commensurate_candidates(p);
  ASSERT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex[1].label(), "(0, 0, 1/3)");
  EXPECT_EQ(hex[1].k[2], 1.0f / 3.0f);
  EXPECT_EQ(hex.back().label(), "(2/3, 2/3, 2/3)");

  p.cell = {5.0f, 5.0f, 14.0f, 90.0f, 90.0f, 90.0f};
  p.lattice = 2;  // rhombohedral on hexagonal indices
  EXPECT_EQ(commensurate_candidates(p).size(), 64u);
}

TEST(Commensurate, OnGridFollowsRangesDivisionsAndEqualities) {
  ProblemRecord p;
  p.cell = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
  p.ndiv_x = 20, p.ndiv_y = 20, p.ndiv_z = 3;  // 0, 1/3, 2/3, 1 along z
  p.Kzmin = 0.0f, p.Kzmax = 1.0f;
  auto c = commensurate_candidates(p);  // (0 or 1/2) cubed
  KGrid g = given_k_grid(p);
  g.nstep[0] = 10;  // x only up to 0.5, as the automatic primitive grid
  mark_on_grid(g, c);
  for (const auto& k : c) {
    // z = 1/2 is not a multiple of 1/3.
    EXPECT_EQ(k.on_grid, k.num[2] == 0) << k.label();
  }
  p.ndiv_z = 20;
  p.kx_eq_ky = 1;  // the indices of x and y must agree
  mark_on_grid(given_k_grid(p), c);
  for (const auto& k : c) EXPECT_EQ(k.on_grid, k.num[0] == k.num[1]) << k.label();

  p.kx_eq_ky = 0;
  p.Kymin = p.Kymax = 0.25f;  // a range of no width: the single value 0.25
  g = given_k_grid(p);
  ASSERT_EQ(g.nstep[1], 0);
  mark_on_grid(g, c);
  for (const auto& k : c) EXPECT_FALSE(k.on_grid) << k.label();
}

TEST(Commensurate, CountsGridPointsBelowAndEqual) {
  std::vector<CommensurateK> c(2);
  c[0].accepted = true;
  c[0].r_factor = 1.0f;
  c[1].accepted = false;  // not counted
  for (float r : {0.5f, 1.0f, 2.0f, 0.25f}) count_grid_point(c, r);
  EXPECT_EQ(c[0].n_lower, 2);
  EXPECT_EQ(c[0].n_equal, 1);
  EXPECT_EQ(c[0].rank(), 3);
  EXPECT_EQ(c[1].n_lower, 0);
}

}  // namespace
}  // namespace magnolite
