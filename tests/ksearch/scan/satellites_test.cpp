// The kernels of the propagation-vector search: metric, parent table, satellite lengths.
#include "ksearch/scan/satellites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/k_metric.h"

namespace magnolite {
namespace {

TEST(KMetric, LengthsOfKnownCells) {
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    double x, y, z, s;  // S(x, y, z) from the standard formulae
  };
  const double r3 = std::sqrt(3.0);
  const Case cases[] = {
      {"cubic 100", {5, 5, 5, 90, 90, 90}, 1, 0, 0, 0.2},
      {"cubic 111", {5, 5, 5, 90, 90, 90}, 1, 1, 1, 0.2 * r3},
      {"cubic half", {5, 5, 5, 90, 90, 90}, 0.5, 0.5, 0.5, 0.1 * r3},
      {"hexagonal 100", {4, 4, 6, 90, 90, 120}, 1, 0, 0, 1 / (2 * r3)},
      {"hexagonal 1-10", {4, 4, 6, 90, 90, 120}, 1, -1, 0, 1 / (2 * r3)},
      {"hexagonal 110", {4, 4, 6, 90, 90, 120}, 1, 1, 0, 0.5},
      {"hexagonal 10-1", {4, 4, 6, 90, 90, 120}, 1, 0, -1, 1.0 / 3},
      {"hexagonal 111", {4, 4, 6, 90, 90, 120}, 1, 1, 1, std::sqrt(10.0) / 6},
      {"rhombohedral 100", {1, 1, 1, 60, 60, 60}, 1, 0, 0, std::sqrt(1.5)},
      {"rhombohedral 1-10", {1, 1, 1, 60, 60, 60}, 1, -1, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KMetric m = k_metric(c.cell);
    ASSERT_TRUE(m.valid);
    EXPECT_NEAR(k_length(m, c.x, c.y, c.z), c.s, 2e-7 * c.s);
  }
  const KMetric hex = k_metric({4, 4, 6, 90, 90, 120});
  EXPECT_NEAR(hex.rec_len[0], 1 / (2 * r3), 1e-7);
  EXPECT_NEAR(hex.rec_len[2], 1.0 / 6, 1e-7);
  EXPECT_NEAR(hex.rec_sin[2], r3 / 2, 1e-7);
  EXPECT_NEAR(hex.g12, 1.0 / 24, 1e-7);  // a* b* cos(gamma*), gamma* = 60 degrees
  const KMetric rh = k_metric({1, 1, 1, 60, 60, 60});
  EXPECT_NEAR(rh.volume, 1 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(rh.rec_sin[0], 2 * std::sqrt(2.0) / 3, 1e-7);
}

TEST(KMetric, DegenerateCellsHaveNoMetric) {
  const std::array<float, 6> cells[] = {
      {0, 5, 5, 90, 90, 90},        {5, -1, 5, 90, 90, 90}, {5, 5, 5, 60, 60, 120},
      {5, 5, 5, 0, 90, 90},         {5, 5, 5, 180, 90, 90}, {5, 5, 5, 90, 90, 270},
      {INFINITY, 5, 5, 90, 90, 90},
  };
  for (const auto& c : cells) EXPECT_FALSE(k_metric(c).valid) << c[0] << " " << c[3];
  EXPECT_TRUE(k_metric({5, 6, 7, 70, 80, 100}).valid);
}

// The two-at-a-time kernel gives the bits of the scalar formula, odd counts included.
TEST(KScan, SatelliteKernelMatchesScalarLength) {
  const KMetric m = k_metric({5, 6, 7, 70, 80, 100});
  const ParentTable t = build_parent_table(1, {3, 2, 2});
  ASSERT_EQ(t.n_parent, 7 * 5 * 5);  // odd
  std::vector<double> h(t.n_parent + 1), k(t.n_parent + 1), l(t.n_parent + 1);
  for (int p = 0; p < t.n_parent; ++p) {
    h[p] = static_cast<double>(t.h[p]);
    k[p] = static_cast<double>(t.k[p]);
    l[p] = static_cast<double>(t.l[p]);
  }
  std::vector<float> out(t.n_parent + 1);
  const float kx = 0.123f, ky = -0.377f, kz = 0.9f;
  satellite_lengths(m, h.data(), k.data(), l.data(), t.n_parent, kx, ky, kz, out.data());
  for (int p = 0; p < t.n_parent; ++p) {
    const float expected = k_length(m, h[p] - kx, k[p] - ky, l[p] - kz);
    ASSERT_EQ(out[p], expected) << p;
  }
}

TEST(KScan, ParentTableCentringAndCap) {
  struct Case {
    int lattice;
    int count;
  };
  // Box -2..2 on each axis (125 triples).
  for (const Case c : {Case{1, 125}, Case{2, 41}, Case{3, 35}, Case{4, 63}, Case{5, 65},
                       Case{0, 125}, Case{6, 125}}) {
    const ParentTable t = build_parent_table(c.lattice, {2, 2, 2});
    EXPECT_EQ(t.n_parent, c.count) << c.lattice;
  }
  const ParentTable f = build_parent_table(3, {2, 2, 2});
  for (int p = 0; p < f.n_parent; ++p) {
    EXPECT_EQ((f.h[p] + f.k[p]) % 2, 0);
    EXPECT_EQ((f.k[p] + f.l[p]) % 2, 0);
  }
  // 61^3 triples: the first 50000 in loop order, the last being (-17, -4, 10).
  const ParentTable big = build_parent_table(1, {30, 30, 30});
  ASSERT_EQ(big.n_parent, max_parents);
  EXPECT_EQ(big.h.front(), -30);
  EXPECT_EQ(big.l.front(), -30);
  EXPECT_EQ(big.h.back(), -17);
  EXPECT_EQ(big.k.back(), -4);
  EXPECT_EQ(big.l.back(), 10);
}

// |x| <= S a bounds the component along a of a reciprocal vector of length S; a satellite h - n k
// with |k| <= m then needs |h| <= S a + n m.
TEST(KScan, ParentLimitsHoldEverySatelliteInRange) {
  const std::array<float, 6> hex = {4, 4, 6, 90, 90, 120};
  struct Case {
    int harmonic;
    std::array<float, 3> extent;
    std::int64_t h, k, l;
  };
  const Case cases[] = {
      {0, {1, 1, 1}, 3, 3, 4},        // floor(0.6 * 4 + 1), floor(0.6 * 6 + 1)
      {-2, {1, 1, 1}, 4, 4, 5},       // harmonic order 2 reaches twice as far
      {0, {1.5f, 0.2f, 3}, 3, 3, 6},  // given ranges: the largest |K| of each axis, at least 1
  };
  for (const Case& c : cases) {
    const KIndexLimits lim = k_parent_limits(hex, 0.6f, c.harmonic, c.extent);
    EXPECT_EQ(lim.h, c.h);
    EXPECT_EQ(lim.k, c.k);
    EXPECT_EQ(lim.l, c.l);
  }
  // On an oblique cell every satellite with S <= s_top comes from a parent inside the limits.
  const std::array<float, 6> tri = {3.1f, 7.3f, 5.2f, 62, 118, 71};
  const KMetric m = k_metric(tri);
  const float s_top = 0.7f;
  const KIndexLimits lim = k_parent_limits(tri, s_top, 0, {1, 1, 1});
  std::uint32_t x = 12345;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return static_cast<double>(x >> 8) / 16777216.0;
  };
  for (int trial = 0; trial < 200; ++trial) {
    const double kx = next(), ky = next(), kz = next();
    for (int h = -40; h <= 40; ++h)
      for (int k = -40; k <= 40; ++k)
        for (int l = -40; l <= 40; ++l) {
          if (k_q(m, h - kx, k - ky, l - kz) > static_cast<double>(s_top) * s_top) continue;
          ASSERT_LE(std::abs(h), lim.h);
          ASSERT_LE(std::abs(k), lim.k);
          ASSERT_LE(std::abs(l), lim.l);
        }
  }
}

// Matching: at most 24 satellites per observation, and the R-factor uses only those. With
// k = (0.13, 0.21, 0.37) the satellite closest to S = 0.2667 is (1,1,1) - k, entry 26 of 27.
TEST(KScan, MatchListStopsAtTwentyFour) {
  const KMetric m = k_metric({5, 5, 5, 90, 90, 90});
  const ParentTable t = build_parent_table(1, {1, 1, 1});
  std::array<float, max_obs> sobs{}, err{};
  sobs[0] = 0.2667f;
  err[0] = 1.0f;  // every satellite is within tolerance
  SatelliteScan scan(m, t, 0, 1, sobs, err);
  ASSERT_TRUE(scan.evaluate(0.13f, 0.21f, 0.37f));
  EXPECT_EQ(scan.n_sat(), 27);
  EXPECT_EQ(scan.n_match[0], max_k_matches);
  for (int j = 0; j < max_k_matches; ++j) EXPECT_EQ(scan.match_list[0][j], j);

  auto dev = [&](int p) {
    const double kx = 0.13f, ky = 0.21f, kz = 0.37f;
    return std::fabs(k_length(m, t.h[p] - kx, t.k[p] - ky, t.l[p] - kz) - sobs[0]);
  };
  float closest24 = dev(0);
  for (int p = 1; p < 24; ++p) closest24 = std::min(closest24, dev(p));
  ASSERT_LT(dev(26), closest24);  // the cap matters here
  EXPECT_EQ(scan.r_factor, 100.0f * (closest24 / sobs[0]));
}

// One observation without a satellite rejects the point before the later ones are matched.
TEST(KScan, RejectionAtTheFirstUnmatchedObservation) {
  const KMetric m = k_metric({5, 5, 5, 90, 90, 90});
  const ParentTable t = build_parent_table(1, {1, 1, 1});
  std::array<float, max_obs> sobs{}, err{};
  sobs = {0.2f, 0.05f, 0.2f};
  err = {0.001f, 0.001f, 0.001f};
  SatelliteScan scan(m, t, 0, 3, sobs, err);
  scan.n_match[2] = 7;  // left alone when the point is rejected at observation 2
  EXPECT_FALSE(scan.evaluate(0, 0, 0));
  EXPECT_EQ(scan.n_match[0], 6);  // the six (1,0,0)-type parents
  EXPECT_EQ(scan.n_match[1], 0);
  EXPECT_EQ(scan.n_match[2], 7);
}

}  // namespace
}  // namespace magnolite
