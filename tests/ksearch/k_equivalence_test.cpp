// Lattice operations of known cells, equivalence and canonical form of propagation vectors.
#include "ksearch/k_equivalence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/k_metric.h"

namespace magnolite {
namespace {

using Vec = std::array<double, 3>;

// Row-major product: element (i, j) sits at m[3 * i + j]. Applied to a column vector, the result
// acts with b first and then a.
IntMatrix3 multiply(const IntMatrix3& a, const IntMatrix3& b) {
  IntMatrix3 c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      int s = 0;
      for (int t = 0; t < 3; ++t) s += a.m[3 * i + t] * b.m[3 * t + j];
      c.m[3 * i + j] = s;
    }
  }
  return c;
}

// Entries are integers, so membership is an exact comparison and needs no tolerance.
bool contains(const std::vector<IntMatrix3>& ops, const IntMatrix3& r) {
  return std::find(ops.begin(), ops.end(), r) != ops.end();
}

// Returns the smallest n for which r multiplied by itself n times is the identity. p holds the
// n-th power when it is tested, so the identity gives 1 and the inversion gives 2. A matrix with
// no such power up to 12 gives 0; lattice symmetries only have orders 1, 2, 3, 4 and 6.
int order_of(const IntMatrix3& r) {
  const IntMatrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  IntMatrix3 p = r;
  for (int n = 1; n <= 12; ++n) {
    if (p == identity) return n;
    p = multiply(p, r);
  }
  return 0;
}

std::vector<IntMatrix3> group_of(const std::array<float, 6>& cell, int lattice) {
  const KMetric m = k_metric(cell);
  // ASSERT_TRUE cannot be used in a function that returns a value, so an invalid metric is
  // recorded as a failure and the call below still runs.
  EXPECT_TRUE(m.valid);
  return lattice_point_group(m, lattice);
}

// Cells are a, b, c followed by alpha, beta, gamma in degrees. The monoclinic ones have only beta
// different from 90, which makes b the unique axis.
constexpr std::array<float, 6> kCubic{5, 5, 5, 90, 90, 90};
constexpr std::array<float, 6> kHexagonal{4, 4, 6, 90, 90, 120};
constexpr std::array<float, 6> kHexagonalR{4, 4, 12, 90, 90, 120};
constexpr std::array<float, 6> kMonoclinic{4, 5, 6, 90, 100, 90};
constexpr std::array<float, 6> kMonoclinicC{9.1f, 5.3f, 6.2f, 90, 107, 90};
constexpr std::array<float, 6> kTriclinic{4, 5, 6, 80, 100, 110};
// Orthorhombic 4 x 5 x 6 described on a, b and c + 2a: |c + 2a| = 10, cos beta = 0.8.
constexpr std::array<float, 6> kSkewedOrthorhombic{4, 5, 10, 90, 36.869898f, 90};

TEST(LatticePointGroup, OrderOfKnownLatticesAndGroupLaws) {
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    int lattice;
    std::size_t order;
    int longest_rotation;  // largest order of an element
  };
  // The same cubic metric is listed with several centrings because the centring can lower the
  // symmetry: C centring singles out the c axis, so 16 of the 48 operations remain and the longest
  // order drops from 6 to 4.
  const Case cases[] = {
      {"cubic P", kCubic, 1, 48, 6},
      {"cubic F", kCubic, 3, 48, 6},
      {"cubic I", kCubic, 4, 48, 6},
      {"cubic metric, C centring", kCubic, 5, 16, 4},
      {"hexagonal P", kHexagonal, 1, 24, 6},
      {"R on hexagonal axes", kHexagonalR, 2, 12, 6},  // -3 has order 6
      {"rhombohedral primitive", {5, 5, 5, 70, 70, 70}, 1, 12, 6},
      {"tetragonal P", {4, 4, 6, 90, 90, 90}, 1, 16, 4},
      {"tetragonal I", {4, 4, 6, 90, 90, 90}, 4, 16, 4},
      {"orthorhombic P", {4, 5, 6, 90, 90, 90}, 1, 8, 2},
      {"orthorhombic F", {4, 5, 6, 90, 90, 90}, 3, 8, 2},
      {"orthorhombic on skewed axes", kSkewedOrthorhombic, 1, 8, 2},
      {"monoclinic P", kMonoclinic, 1, 4, 2},
      {"monoclinic C", kMonoclinicC, 5, 4, 2},
      {"triclinic", kTriclinic, 1, 2, 2},
  };
  const IntMatrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ops = group_of(c.cell, c.lattice);
    // The fatal check also protects ops.front() below, since every expected order is above zero.
    ASSERT_EQ(ops.size(), c.order);
    EXPECT_EQ(ops.front(), identity);
    EXPECT_TRUE(contains(ops, IntMatrix3{{-1, 0, 0, 0, -1, 0, 0, 0, -1}}));
    int longest = 0;
    for (const auto& a : ops) {
      longest = std::max(longest, order_of(a));
      // A finite set of invertible matrices that is closed under products also contains every
      // inverse, so closure together with the identity is enough to prove a group.
      for (const auto& b : ops) ASSERT_TRUE(contains(ops, multiply(a, b)));
    }
    EXPECT_EQ(longest, c.longest_rotation);
  }
}

// With c' = c + 2a, the operation a -> -a sends c' to c - 2a = c' - 4a, so an entry of magnitude 4
// appears. Matrices with entries limited to -1, 0 and 1 would give only the four operations of the
// monoclinic b axis, not all eight.
TEST(LatticePointGroup, SkewedAxesGiveEntriesBeyondOne) {
  const auto ops = group_of(kSkewedOrthorhombic, 1);
  ASSERT_EQ(ops.size(), 8u);
  int largest = 0;
  for (const auto& r : ops) {
    for (int v : r.m) largest = std::max(largest, std::abs(v));
  }
  EXPECT_GE(largest, 2);
}

TEST(LatticePointGroup, ReflectsTheCentring) {
  // On hexagonal axes the obverse R centring keeps the 3-fold axis but not the 6-fold one, and
  // keeps the mirror (h, k, l) -> (-k, -h, l) but not (k, h, l).
  const auto hp = group_of(kHexagonal, 1);
  const auto hr = group_of(kHexagonalR, 2);
  // Each row gives one new index. Obverse centring allows -h + k + l = 3n, for example (1, 0, 1).
  // This mirror sends it to (0, -1, 1), with sum 0, which is allowed; the other one sends it to
  // (0, 1, 1), with sum 2, which is not.
  const IntMatrix3 mirror_kept{{0, -1, 0, -1, 0, 0, 0, 0, 1}};
  const IntMatrix3 mirror_lost{{0, 1, 0, 1, 0, 0, 0, 0, 1}};
  EXPECT_TRUE(contains(hp, mirror_kept));
  EXPECT_TRUE(contains(hp, mirror_lost));
  EXPECT_TRUE(contains(hr, mirror_kept));
  EXPECT_FALSE(contains(hr, mirror_lost));
  // The two cells differ in c, but the operations are integer matrices on the cell's own axes, so
  // they can be compared directly. Centring may only remove operations, never add one.
  for (const auto& r : hr) EXPECT_TRUE(contains(hp, r));

  // A default-constructed metric, not built from a cell, must give an empty group.
  EXPECT_TRUE(lattice_point_group(KMetric{}, 1).empty());
}

TEST(KEquivalent, KnownFacts) {
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    int lattice;
    Vec k1, k2;
    bool equivalent;
  };
  const double t = 1.0 / 3.0;
  // Two vectors are equivalent when a lattice operation plus an allowed parent carries one to the
  // other. For K and K', the sum (t, t, 0) + (2t, -t, 0) is the parent (1, 0, 0), so the inversion
  // links them. In the monoclinic C rows, (0.2, -0.3, 0.1) plus (1, 1, 0) is accepted because h +
  // k is even, while a shift by (1, 0, 0) alone is rejected.
  const Case cases[] = {
      {"F: X on a* ~ X on b*", kCubic, 3, {1, 0, 0}, {0, 1, 0}, true},
      {"F: X on a* ~ X on c*", kCubic, 3, {1, 0, 0}, {0, 0, 1}, true},
      {"F: (100) is no parent", kCubic, 3, {1, 0, 0}, {0, 0, 0}, false},
      {"F: (111) is a parent", kCubic, 3, {1, 1, 1}, {0, 0, 0}, true},
      {"F: (200) is a parent", kCubic, 3, {2, 0, 0}, {0, 0, 0}, true},
      {"F: L points", kCubic, 3, {0.5, 0.5, 0.5}, {0.5, 0.5, -0.5}, true},
      {"F: L is not X/2", kCubic, 3, {0.5, 0.5, 0.5}, {0.5, 0, 0}, false},
      {"P: (100) is a parent", kCubic, 1, {1, 0, 0}, {0, 0, 0}, true},
      {"I: (100) is no parent", kCubic, 4, {1, 0, 0}, {0, 0, 0}, false},
      {"I: (110) is a parent", kCubic, 4, {1, 1, 0}, {0, 0, 0}, true},
      {"I: H on a* ~ H on c*", kCubic, 4, {1, 0, 0}, {0, 0, 1}, true},
      {"hex: K ~ K'", kHexagonal, 1, {t, t, 0}, {2 * t, -t, 0}, true},
      {"hex: K ~ K rotated", kHexagonal, 1, {t, t, 0}, {-t, 2 * t, 0}, true},
      {"hex: star of a*/10", kHexagonal, 1, {0.1, 0, 0}, {0.1, -0.1, 0}, true},
      {"hex: a*/10 ~ b*/10", kHexagonal, 1, {0.1, 0, 0}, {0, 0.1, 0}, true},
      {"hex: (a* + b*)/10 is longer", kHexagonal, 1, {0.1, 0, 0}, {0.1, 0.1, 0}, false},
      {"hex: a*/3 vs K", kHexagonal, 1, {t, 0, 0}, {t, t, 0}, false},
      {"hex: mirror swapping a* and b*", kHexagonal, 1, {0.1, 0, 0.2}, {0, 0.1, 0.2}, true},
      {"R: (110) is a parent", kHexagonalR, 2, {1, 1, 0}, {0, 0, 0}, true},
      {"R: (100) is no parent", kHexagonalR, 2, {1, 0, 0}, {0, 0, 0}, false},
      {"R: (003) is a parent", kHexagonalR, 2, {0, 0, 3}, {0, 0, 0}, true},
      {"R: (001) is no parent", kHexagonalR, 2, {0, 0, 1}, {0, 0, 0}, false},
      {"R: no mirror swapping a* and b*", kHexagonalR, 2, {0.1, 0, 0.2}, {0, 0.1, 0.2}, false},
      {"R: mirror to (-k, -h, l)", kHexagonalR, 2, {0.1, 0, 0.2}, {0, -0.1, 0.2}, true},
      {"mono: mirror", kMonoclinic, 1, {0.2, 0.3, 0.1}, {0.2, -0.3, 0.1}, true},
      {"mono: 2-fold", kMonoclinic, 1, {0.2, 0.3, 0.1}, {-0.2, 0.3, -0.1}, true},
      {"mono: no mirror normal to a", kMonoclinic, 1, {0.2, 0.3, 0.1}, {-0.2, 0.3, 0.1}, false},
      {"mono: mirror plus (110)", kMonoclinic, 1, {0.2, 0.3, 0.1}, {1.2, 0.7, 0.1}, true},
      {"mono C: mirror plus (110)", kMonoclinicC, 5, {0.2, 0.3, 0.1}, {1.2, 0.7, 0.1}, true},
      {"mono C: (100) is no parent", kMonoclinicC, 5, {0.2, 0.3, 0.1}, {1.2, -0.3, 0.1}, false},
      {"triclinic: only the inversion", kTriclinic, 1, {0.2, 0.3, 0.1}, {0.8, 0.7, 0.9}, true},
      {"triclinic: no mirror", kTriclinic, 1, {0.2, 0.3, 0.1}, {0.2, -0.3, 0.1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ops = group_of(c.cell, c.lattice);
    EXPECT_EQ(k_equivalent(c.k1, c.k2, ops, c.lattice, 1e-6), c.equivalent);
    // The relation has to be symmetric, so the swapped arguments must give the same answer.
    EXPECT_EQ(k_equivalent(c.k2, c.k1, ops, c.lattice, 1e-6), c.equivalent);
  }
}

TEST(KEquivalent, ComparesWithinTheTolerance) {
  const auto ops = group_of(kCubic, 1);
  // The vectors lie on different axes, so they match only after an operation, and then miss by
  // 3e-7: inside 1e-6 but outside 1e-8.
  const Vec k1{0.25, 0, 0}, k2{0, 0.2500003, 0};
  EXPECT_TRUE(k_equivalent(k1, k2, ops, 1, 1e-6));
  EXPECT_FALSE(k_equivalent(k1, k2, ops, 1, 1e-8));
}

void expect_near(const Vec& a, const Vec& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

TEST(CanonicalK, KnownRepresentatives) {
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    int lattice;
    Vec k, canonical;
  };
  const double t = 1.0 / 3.0;
  // The expected vector is the lexicographically smallest of all images folded into the box. For C
  // centring, (1.2, 0.3, 0.1) is mirrored to (1.2, -0.3, 0.1) and shifted by (-1, 1, 0) to (0.2,
  // 0.7, 0.1); without the mirror the fold gives y = 1.3, which loses. In the triclinic rows k and
  // -k tie at x = 0.5, so y decides.
  const Case cases[] = {
      {"P cubic", kCubic, 1, {0.75, 0.25, 0}, {0, 0.25, 0.25}},
      {"F cubic: X", kCubic, 3, {1, 0, 0}, {0, 0, 1}},
      {"F cubic: a parent", kCubic, 3, {1, 1, 1}, {0, 0, 0}},
      {"F cubic: (2 0 0) folds to 0", kCubic, 3, {2, 0, 0}, {0, 0, 0}},
      {"I cubic: H", kCubic, 4, {1, 0, 0}, {0, 0, 1}},
      {"R: (100)", kHexagonalR, 2, {1, 0, 0}, {0, 0, 1}},
      {"hexagonal K", kHexagonal, 1, {2 * t, -t, 0}, {t, t, 0}},
      {"triclinic: k kept", kTriclinic, 1, {0.5, 0.3, 0.1}, {0.5, 0.3, 0.1}},
      {"triclinic: -k wins on y", kTriclinic, 1, {0.5, 0.7, 0.1}, {0.5, 0.3, 0.9}},
      {"triclinic: x near 1 folds to 0", kTriclinic, 1, {0.9999999, 0.3, 0.2}, {0, 0.3, 0.2}},
      {"mono P: (100) is a translation", kMonoclinic, 1, {1.2, 0.3, 0.1}, {0.2, 0.3, 0.1}},
      {"mono C: (100) is no translation", kMonoclinicC, 5, {1.2, 0.3, 0.1}, {0.2, 0.7, 0.1}},
      {"mono C: mirror then (0 2 0)", kMonoclinicC, 5, {0.2, 1.5, 0.1}, {0.2, 0.5, 0.1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ops = group_of(c.cell, c.lattice);
    expect_near(canonical_k(c.k, ops, c.lattice, 1e-5), c.canonical, 1e-6);
  }
}

// Checks that the canonical form is a true invariant: every image of k, by operation, sign and
// parent, must lead to the same representative.
TEST(CanonicalK, SameForEveryImageAndInsideTheFoldBox) {
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    int lattice;
  };
  const Case cases[] = {
      {"cubic P", kCubic, 1},         {"cubic F", kCubic, 3}, {"cubic I", kCubic, 4},
      {"hexagonal P", kHexagonal, 1}, {"R", kHexagonalR, 2},  {"monoclinic C", kMonoclinicC, 5},
      {"triclinic", kTriclinic, 1},
  };
  // A general point, followed by points with components such as 0.5 and 0, where images tie or
  // land on a box bound.
  const Vec ks[] = {{0.13, 0.37, 0.71}, {0.5, 0.21, 0}, {1.0 / 3, 1.0 / 3, 0.5}, {0.5, 0.5, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ops = group_of(c.cell, c.lattice);
    const auto box = fold_box(c.lattice);
    std::vector<Vec> parents;
    // The ranges include zero and negative indices, so images fall on both sides of the box. For
    // cubic P all 48 triples are allowed, which makes 4 * 48 * 2 * 48 = 18432 images.
    for (int h = -1; h <= 1; ++h) {
      for (int k = -1; k <= 2; ++k) {
        for (int l = -1; l <= 2; ++l) {
          if (centring_allows(c.lattice, h, k, l))
            parents.push_back(Vec{1.0 * h, 1.0 * k, 1.0 * l});
        }
      }
    }
    for (const Vec& k : ks) {
      const Vec want = canonical_k(k, ops, c.lattice, 1e-7);
      // Agreement between images alone would also hold for a constant result, so the
      // representative must itself be equivalent to k.
      EXPECT_TRUE(k_equivalent(k, want, ops, c.lattice, 1e-9));
      for (int i = 0; i < 3; ++i) {
        EXPECT_GE(want[i], 0.0);
        // The box is half open: a component equal to the upper bound has to fold to 0.
        EXPECT_LT(want[i], box[i]);
      }
      for (const auto& r : ops) {
        for (double sign : {1.0, -1.0}) {
          for (const Vec& g : parents) {
            Vec image{};
            for (int i = 0; i < 3; ++i) {
              image[i] =
                  g[i] + sign * (r.m[3 * i] * k[0] + r.m[3 * i + 1] * k[1] + r.m[3 * i + 2] * k[2]);
            }
            const Vec got = canonical_k(image, ops, c.lattice, 1e-7);
            for (int i = 0; i < 3; ++i) ASSERT_NEAR(got[i], want[i], 1e-9);
          }
        }
      }
    }
  }
}

TEST(CanonicalK, RoundingNoiseDoesNotChangeTheImage) {
  const auto ops = group_of(kCubic, 1);
  for (int pattern = 0; pattern < 27; ++pattern) {
    Vec k{0.5, 0, 0.25};
    int p = pattern;
    // The base-3 digits of pattern choose -1e-9, 0 or +1e-9 for each component. Pattern 5 has
    // digits 2, 1, 0 and gives (0.5 + 1e-9, 0, 0.25 - 1e-9). The noise may survive in the result,
    // hence the 1e-8 comparison.
    for (int i = 0; i < 3; ++i, p /= 3) k[i] += (p % 3 - 1) * 1e-9;
    SCOPED_TRACE(pattern);
    expect_near(canonical_k(k, ops, 1, 1e-6), {0, 0.25, 0.5}, 1e-8);
  }
}

TEST(FoldK, BoxOfEachCentring) {
  struct Case {
    int lattice;
    std::array<int, 3> box;
    Vec k, folded;
  };
  // The box volumes 1, 3, 4, 2 and 2 equal the lattice points per cell, which leaves one image of
  // each k in the box. Reducing one component can shift the others: for F, (1.5, 0.5, 0) loses (1,
  // -1, -1), all odd, and becomes (0.5, 1.5, 1).
  const Case cases[] = {
      {1, {1, 1, 1}, {-0.25, 1.5, 2.75}, {0.75, 0.5, 0.75}},
      {2, {1, 1, 3}, {1, 0, 0}, {0, 0, 2}},
      {2, {1, 1, 3}, {-1, 0, 0}, {0, 0, 1}},
      {3, {1, 2, 2}, {1.5, 0.5, 0}, {0.5, 1.5, 1}},
      {4, {1, 1, 2}, {0, 0, -1}, {0, 0, 1}},
      {5, {1, 2, 1}, {1.25, 0, 0.5}, {0.25, 1, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lattice);
    EXPECT_EQ(fold_box(c.lattice), c.box);
    const Vec got = fold_k(c.k, c.lattice, 1e-9);
    expect_near(got, c.folded, 1e-12);
    // The fold moved k by an allowed parent.
    long long g[3];
    // Rounding removes the floating-point error of the subtraction before the indices are tested
    // as integers.
    for (int i = 0; i < 3; ++i) g[i] = std::llround(c.k[i] - got[i]);
    EXPECT_TRUE(centring_allows(c.lattice, g[0], g[1], g[2]));
  }
}

TEST(FoldK, ValuesWithinTolOfABoundBecomeZero) {
  // Below 0 or just below the upper bound: exactly 0, never a small negative number.
  EXPECT_EQ(fold_k({0.9999999, -1e-9, 2.0 - 1e-8}, 1, 1e-6), (Vec{0, 0, 0}));
  // Under F centring a step of one in x also moves y and z by odd amounts. Treating -1e-9 as
  // outside the box and adding 1 would therefore not end at the origin.
  EXPECT_EQ(fold_k({-1e-9, 2.0 - 1e-8, 0}, 3, 1e-6), (Vec{0, 0, 0}));
  // Just above 0 stays.
  EXPECT_EQ(fold_k({1e-9, 0.5, 0.5}, 1, 1e-6), (Vec{1e-9, 0.5, 0.5}));
}

}  // namespace
}  // namespace magnolite
