// The lattice of known cells: operations, Bravais class, centring facts, equivalence and canonical
// form of propagation vectors.
#include "geometry/lattice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/k_metric.h"

namespace magnolite {
namespace {

using Vec = std::array<double, 3>;
using Cell = std::array<float, 6>;

// Checks Lattice against answers worked out by hand and against laws that hold whatever the cell.
// Most tests walk a table of cells and centring codes (1 P, 2 R, 3 F, 4 I, 5 C), build a Lattice
// from each row and compare its operations, folds or images with the expected columns. Others
// multiply out metrics, phases or images themselves and compare the results. Matrices are
// row-major integers acting on components along the reciprocal axes, so group membership is tested
// exactly, while k vectors are compared within a tolerance. Tests of the centring alone pass a
// default metric, which yields no operations.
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

// Exact comparison is enough because the entries are integers; no tolerance is involved.
bool contains(const std::vector<IntMatrix3>& ops, const IntMatrix3& r) {
  return std::find(ops.begin(), ops.end(), r) != ops.end();
}

// At step n, p holds r to the power n, so the identity itself gives 1 and the inversion gives 2.
// Lattice operations have orders 1, 2, 3, 4 or 6, so 12 steps are ample; a matrix that never
// returns to the identity gives 0 instead of looping forever.
int order_of(const IntMatrix3& r) {
  const IntMatrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  IntMatrix3 p = r;
  for (int n = 1; n <= 12; ++n) {
    if (p == identity) return n;
    p = multiply(p, r);
  }
  return 0;
}

// Returns the list by value because the Lattice is a temporary that dies with the return
// statement. An invalid metric is recorded as a failure but does not stop the caller, which then
// goes on with whatever operations come back.
std::vector<IntMatrix3> group_of(const std::array<float, 6>& cell, int lattice) {
  const KMetric m = k_metric(cell);
  EXPECT_TRUE(m.valid);
  return Lattice(m, lattice).operations();
}

// The centring alone: folds and translations need no metric.
Lattice centring(int code) { return Lattice(KMetric{}, code); }

// Cells are a, b, c followed by alpha, beta, gamma in degrees. Tests share these constants, so
// changing one shifts the expected orders, images and classes of several tables.
constexpr std::array<float, 6> kCubic{5, 5, 5, 90, 90, 90};
constexpr std::array<float, 6> kHexagonal{4, 4, 6, 90, 90, 120};
constexpr std::array<float, 6> kHexagonalR{4, 4, 12, 90, 90, 120};
constexpr std::array<float, 6> kMonoclinic{4, 5, 6, 90, 100, 90};
constexpr std::array<float, 6> kMonoclinicC{9.1f, 5.3f, 6.2f, 90, 107, 90};
constexpr std::array<float, 6> kTriclinic{4, 5, 6, 80, 100, 110};
// Orthorhombic 4 x 5 x 6 described on a, b and c + 2a: |c + 2a| = 10, cos beta = 0.8.
constexpr std::array<float, 6> kSkewedOrthorhombic{4, 5, 10, 90, 36.869898f, 90};

// A finite set of invertible matrices that is closed under multiplication is a group, so testing
// all pairs also covers the inverses. The expected order counts improper operations too: 48 for
// the cube, not 24. For the same reason the longest order there is 6, from -3, although the
// longest proper rotation is 4-fold.
TEST(LatticePointGroup, OrderOfKnownLatticesAndGroupLaws) {
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    int lattice;
    std::size_t order;
    int longest_rotation;  // largest order of an element
  };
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
    // Must stop the test on a mismatch: front() below is undefined on an empty list.
    ASSERT_EQ(ops.size(), c.order);
    // The identity has to come first, not merely be present.
    EXPECT_EQ(ops.front(), identity);
    EXPECT_TRUE(contains(ops, IntMatrix3{{-1, 0, 0, 0, -1, 0, 0, 0, -1}}));
    int longest = 0;
    for (const auto& a : ops) {
      longest = std::max(longest, order_of(a));
      for (const auto& b : ops) ASSERT_TRUE(contains(ops, multiply(a, b)));
    }
    EXPECT_EQ(longest, c.longest_rotation);
  }
}

// With c' = c + 2a the components are h' = h and l' = l + 2h. Reversing h alone turns l' into l -
// 2h = l' - 4h', an entry of -4. Only the four operations that give h and l the same sign have
// entries within -1..1, so a search confined to that range would find 4 operations instead of 8.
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
  // The obverse condition is -h + k + l = 3n, which (1, 0, 1) meets. This mirror sends it to (0,
  // -1, 1), where the sum is 0 and still allowed; the other one sends it to (0, 1, 1), where the
  // sum is 2.
  const IntMatrix3 mirror_kept{{0, -1, 0, -1, 0, 0, 0, 0, 1}};
  const IntMatrix3 mirror_lost{{0, 1, 0, 1, 0, 0, 0, 0, 1}};
  EXPECT_TRUE(contains(hp, mirror_kept));
  EXPECT_TRUE(contains(hp, mirror_lost));
  EXPECT_TRUE(contains(hr, mirror_kept));
  EXPECT_FALSE(contains(hr, mirror_lost));
  // The two cells differ in c, 6 against 12, but the matrices can be compared directly: with c
  // normal to a and b its length does not enter the integer entries.
  for (const auto& r : hr) EXPECT_TRUE(contains(hp, r));

  // A default metric gives an empty list, not one holding just the identity. Code that needs
  // operations must therefore start from a real cell.
  EXPECT_TRUE(Lattice(KMetric{}, 1).operations().empty());
}

// Two vectors are equivalent when an operation, with either sign, takes one to the other up to a
// reciprocal vector the centring allows. The negative rows matter as much as the positive ones:
// under C centring (1.2, -0.3, 0.1) is the mirror image of (0.2, 0.3, 0.1) plus (1, 0, 0), and h +
// k = 1 is odd, so the pair must stay distinct.
TEST(KEquivalent, KnownFacts) {
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    int lattice;
    Vec k1, k2;
    bool equivalent;
  };
  // K is (t, t, 0). Its negative plus (1, 0, 0) is (2t, -t, 0), and plus (0, 1, 0) it is (-t, 2t,
  // 0), which is why both rows expect true.
  const double t = 1.0 / 3.0;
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
    const Lattice lat(c.cell, c.lattice);
    EXPECT_EQ(lat.equivalent(c.k1, c.k2, 1e-6), c.equivalent);
    // The relation must be symmetric, so the pair is asked in both orders.
    EXPECT_EQ(lat.equivalent(c.k2, c.k1, 1e-6), c.equivalent);
    // The image found is the operation's: k1 = s R k2 - G within the tolerance, G allowed.
    if (const auto im = lat.image_near(c.k2, c.k1, 1e-6)) {
      // image_near takes the vector to move first and the target second, hence k2 before k1. An
      // empty result skips these checks.
      const Vec rk = apply(im->R, c.k2, im->sign);
      EXPECT_TRUE(lat.allows(im->G[0], im->G[1], im->G[2]));
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rk[i] - im->G[i], c.k1[i], 1e-6);
        // Tighter than the line above on purpose: k must be the image as computed from R, sign and
        // G, not a copy of the target, from which it may differ by up to 1e-6.
        EXPECT_NEAR(im->k[i], rk[i] - im->G[i], 1e-12);
      }
    }
  }
}

// Exchanging a and b maps one vector onto the other except for 3e-7 in one component. That lies
// inside a tolerance of 1e-6 and outside 1e-8, so the same pair must give both answers.
TEST(KEquivalent, ComparesWithinTheTolerance) {
  const Lattice cubic(kCubic, 1);
  const Vec k1{0.25, 0, 0}, k2{0, 0.2500003, 0};
  EXPECT_TRUE(cubic.equivalent(k1, k2, 1e-6));
  EXPECT_FALSE(cubic.equivalent(k1, k2, 1e-8));
  EXPECT_FALSE(cubic.image_near(k1, k2, 1e-8).has_value());
}

void expect_near(const Vec& a, const Vec& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

// The expected representative is the smallest folded image, compared component by component with x
// first. For k = (0.5, 0.7, 0.1) in the triclinic cell, -k folds to (0.5, 0.3, 0.9): x ties and
// 0.3 beats 0.7, so -k wins despite its larger z.
TEST(CanonicalK, KnownRepresentatives) {
  struct Case {
    const char* name;
    std::array<float, 6> cell;
    int lattice;
    Vec k, canonical;
  };
  const double t = 1.0 / 3.0;
  // In the C-centred row (1.2, 0.3, 0.1), taking off (1, 1, 0) leaves y = -0.7, which folds to
  // 1.3. The mirror image (1.2, -0.3, 0.1) less (1, -1, 0) gives y = 0.7, the smaller, hence (0.2,
  // 0.7, 0.1).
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
    const KImage im = Lattice(c.cell, c.lattice).canonical_k(c.k, 1e-5);
    expect_near(im.k, c.canonical, 1e-6);
    // The operation returned carries k to its canonical image.
    const Vec rk = apply(im.R, c.k, im.sign);
    // The tolerance here is that of the call, since a component close to a bound is set to 0: for
    // x = 0.9999999 the operation gives -1e-7 after the shift while the returned k holds 0.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rk[i] - im.G[i], im.k[i], 1e-5);
  }
}

// A canonical form is useful only if it is the same from whichever image one starts. Each sample k
// is carried through the operations, both signs and a block of allowed translations, and each
// image must come back to the same triple.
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
  // One general vector and three special ones, with components at 0, 1/3 and 1/2, where several
  // images tie and rounding could otherwise decide which is chosen.
  const Vec ks[] = {{0.13, 0.37, 0.71}, {0.5, 0.21, 0}, {1.0 / 3, 1.0 / 3, 0.5}, {0.5, 0.5, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Lattice lat(c.cell, c.lattice);
    const auto& ops = lat.operations();
    const auto box = lat.fold_box();
    std::vector<Vec> parents;
    // The range covers nonzero allowed vectors for each centring in the table; (0, 0, 0) is among
    // them, so the plain rotated images are tested as well.
    for (int h = -1; h <= 1; ++h) {
      for (int k = -1; k <= 2; ++k) {
        for (int l = -1; l <= 2; ++l) {
          if (lat.allows(h, k, l)) parents.push_back(Vec{1.0 * h, 1.0 * k, 1.0 * l});
        }
      }
    }
    for (const Vec& k : ks) {
      const Vec want = lat.canonical_k(k, 1e-7).k;
      EXPECT_TRUE(lat.equivalent(k, want, 1e-9));
      for (int i = 0; i < 3; ++i) {
        // The box is half open: 0 belongs to it, the upper bound does not. Otherwise a vector on a
        // face would have two representatives.
        EXPECT_GE(want[i], 0.0);
        EXPECT_LT(want[i], box[i]);
      }
      for (const auto& r : ops) {
        for (double sign : {1.0, -1.0}) {
          for (const Vec& g : parents) {
            Vec image{};
            for (int i = 0; i < 3; ++i) {
              // The product is written out here rather than taken from apply, so an error in apply
              // cannot cancel itself out.
              image[i] =
                  g[i] + sign * (r.m[3 * i] * k[0] + r.m[3 * i + 1] * k[1] + r.m[3 * i + 2] * k[2]);
            }
            const Vec got = lat.canonical_k(image, 1e-7).k;
            for (int i = 0; i < 3; ++i) ASSERT_NEAR(got[i], want[i], 1e-9);
          }
        }
      }
    }
  }
}

// The noise of 1e-9 is far below the tolerance of 1e-6, so it must neither change which image wins
// nor push a component across a bound. Without that care y = -1e-9 would wrap to nearly 1 instead
// of 0.
TEST(CanonicalK, RoundingNoiseDoesNotChangeTheImage) {
  const Lattice cubic(kCubic, 1);
  for (int pattern = 0; pattern < 27; ++pattern) {
    Vec k{0.5, 0, 0.25};
    int p = pattern;
    // The base-3 digits of pattern choose -1e-9, 0 or +1e-9 for each component. Pattern 5 has
    // digits 2, 1, 0 and shifts x up and z down; pattern 13 adds nothing.
    for (int i = 0; i < 3; ++i, p /= 3) k[i] += (p % 3 - 1) * 1e-9;
    SCOPED_TRACE(pattern);
    expect_near(cubic.canonical_k(k, 1e-6).k, {0, 0.25, 0.5}, 1e-8);
  }
}

// The volume of the box equals the number of lattice points in the cell, such as 1 x 2 x 2 = 4 for
// F, so it holds one representative of each vector. Components cannot be folded separately: for F,
// (1.5, 0.5, 0) loses (1, -1, -1) and becomes (0.5, 1.5, 1).
TEST(FoldK, BoxOfEachCentring) {
  struct Case {
    int lattice;
    std::array<int, 3> box;
    Vec k, folded;
  };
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
    const Lattice lat = centring(c.lattice);
    EXPECT_EQ(lat.fold_box(), c.box);
    std::array<int, 3> moved{};
    const Vec got = lat.fold(c.k, 1e-9, moved);
    expect_near(got, c.folded, 1e-12);
    // The fold moved k by an allowed parent.
    long long g[3];
    for (int i = 0; i < 3; ++i) {
      // The difference is an integer up to rounding error, so llround recovers it. It must agree
      // with the translation the fold reports, whose sign is original minus folded.
      g[i] = std::llround(c.k[i] - got[i]);
      EXPECT_EQ(g[i], moved[i]);
    }
    EXPECT_TRUE(lat.allows(g[0], g[1], g[2]));
  }
}

TEST(FoldK, ValuesWithinTolOfABoundBecomeZero) {
  // Below 0 or just below the upper bound: exactly 0, never a small negative number.
  EXPECT_EQ(centring(1).fold({0.9999999, -1e-9, 2.0 - 1e-8}, 1e-6), (Vec{0, 0, 0}));
  // The order of snapping and wrapping matters here. Wrapping x = -1e-9 by a vector with h odd
  // would also move y and z by odd amounts, and setting x to 0 afterwards would leave (0, 1, 1),
  // which is not equivalent to 0 under F.
  EXPECT_EQ(centring(3).fold({-1e-9, 2.0 - 1e-8, 0}, 1e-6), (Vec{0, 0, 0}));
  // Just above 0 stays.
  EXPECT_EQ(centring(1).fold({1e-9, 0.5, 0.5}, 1e-6), (Vec{1e-9, 0.5, 0.5}));
}

// The class, the operation count and the decisions derived from them, one cell per line: every
// Bravais lattice in its usual setting, then other settings and cells near a boundary.
TEST(LatticeClass, DerivedFromTheOperations) {
  using B = BravaisLattice;
  // unique_axis is 0, 1 or 2 for a, b or c in the monoclinic classes and -1 in the others. The
  // class belongs to the lattice, whereas the flags also depend on the axes chosen, so rows can
  // share a class and differ in tabulated.
  struct Case {
    std::array<float, 6> cell;
    int code;
    B bravais;
    std::size_t n_ops;
    int unique_axis;
    bool rhombohedral_axes, tabulated, orthogonal_or_hexagonal, hexagonal;
  };
  const std::array<float, 6> tri{4.1f, 5.3f, 6.7f, 81, 97, 104},
      mono{4.1f, 5.3f, 6.7f, 90, 103, 90}, ortho{4.1f, 5.3f, 6.7f, 90, 90, 90},
      tetra{4.1f, 4.1f, 6.7f, 90, 90, 90}, hex{4.1f, 4.1f, 11.3f, 90, 90, 120},
      cube{4.1f, 4.1f, 4.1f, 90, 90, 90};
  // Rows near a boundary come in pairs. The cosine of 90.0005 degrees is about -8.7e-6 and the
  // cell still counts as orthorhombic; that of 90.002 degrees is about -3.5e-5 and it becomes
  // monoclinic with a unique. C centring on a square base gives a smaller primitive tetragonal
  // cell, F a body-centred one, hence tP and tI.
  const Case cases[] = {
      {tri, 1, B::aP, 2, -1, false, true, false, false},
      {mono, 1, B::mP, 4, 1, false, true, false, false},
      {mono, 5, B::mC, 4, 1, false, true, false, false},
      {ortho, 1, B::oP, 8, -1, false, true, true, false},
      {ortho, 5, B::oC, 8, -1, false, true, true, false},
      {ortho, 3, B::oF, 8, -1, false, true, true, false},
      {ortho, 4, B::oI, 8, -1, false, true, true, false},
      {tetra, 1, B::tP, 16, -1, false, true, true, false},
      {tetra, 4, B::tI, 16, -1, false, true, true, false},
      // The R centring keeps no 6-fold axis (the warning is asked of P cells only).
      {hex, 2, B::hR, 12, -1, false, true, false, true},
      {hex, 1, B::hP, 24, -1, false, true, true, true},
      {cube, 1, B::cP, 48, -1, false, true, true, false},
      {cube, 3, B::cF, 48, -1, false, true, true, false},
      {cube, 4, B::cI, 48, -1, false, true, true, false},
      {{4, 5, 6, 90, 90, 101}, 1, B::mP, 4, 2, false, true, false, false},
      {{4, 5, 6, 101, 90, 90}, 1, B::mP, 4, 0, false, true, false, false},
      {{4, 5, 6, 90, 90, 101}, 5, B::mP, 4, 2, false, false, false, false},  // C face normal to c
      {{4, 5, 6, 90, 101, 90}, 3, B::mC, 4, 1, false, false, false, false},  // F on monoclinic
      {{5, 5, 5, 70, 70, 70}, 1, B::hR, 12, -1, true, true, false, false},
      {{5, 5, 5, 70, 70, 70}, 3, B::hR, 12, -1, false, false, false, false},
      {{4, 4, 9, 90, 90, 90}, 5, B::tP, 16, -1, false, false, true, false},  // C on tetragonal
      {{4, 4, 9, 90, 90, 90}, 3, B::tI, 16, -1, false, false, true, false},  // F on tetragonal
      {cube, 5, B::tP, 16, -1, false, false, true, false},  // C on a cube: tetragonal P
      // 4-fold axis along b: tetragonal, but not in the setting of the tables. The lengths differ
      // by 8e-5, beyond the 1e-5 of the metric.
      {{5, 5.0004f, 5, 90, 90, 90}, 1, B::tP, 16, -1, false, false, true, false},
      {{5, 5.002f, 7, 90, 90, 90}, 1, B::oP, 8, -1, false, true, true, false},
      {{4, 5, 6, 90.0005f, 90, 90}, 1, B::oP, 8, -1, false, true, true, false},  // near 90
      {{4, 5, 6, 90.002f, 90, 90}, 1, B::mP, 4, 0, false, true, false, false},
      {kSkewedOrthorhombic, 1, B::oP, 8, -1, false, false, false, false},
      {{4, 5, 6, 80, 95, 100}, 4, B::aP, 2, -1, false, false, false, false},
      {{4, 4, 6, 90, 90, 60}, 1, B::hP, 24, -1, false, false, false, false},  // gamma 60
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.cell[0] << " " << c.cell[1] << " " << c.cell[2] << " " << c.cell[3] << " "
                 << c.cell[4] << " " << c.cell[5] << " code " << c.code);
    const Lattice lat(c.cell, c.code);
    // Comparing the names as text makes a failure print the two classes in readable form.
    EXPECT_STREQ(bravais_name(lat.bravais()), bravais_name(c.bravais));
    EXPECT_EQ(lat.operations().size(), c.n_ops);
    EXPECT_EQ(lat.unique_axis(), c.unique_axis);
    EXPECT_EQ(lat.rhombohedral_axes(), c.rhombohedral_axes);
    EXPECT_EQ(lat.tabulated(), c.tabulated);
    EXPECT_EQ(lat.orthogonal_or_hexagonal(), c.orthogonal_or_hexagonal);
    EXPECT_EQ(lat.hexagonal(), c.hexagonal);
  }
  // Thirds are special on hexagonal axes whatever the centring, and under R whatever the metric.
  EXPECT_TRUE(Lattice(hex, 5).hexagonal());
  EXPECT_TRUE(Lattice(cube, 2).hexagonal());
  // An angle of 120 degrees is not enough: a and b must also be equal.
  EXPECT_FALSE(Lattice(Cell{4, 4.1f, 6, 90, 90, 120}, 1).hexagonal());
}

// The frame of the tables puts the unique axis on b and turns rhombohedral axes into hexagonal
// ones, where the lattice is of the same class in its usual setting.
TEST(LatticeClass, ConventionalFrame) {
  // The rhombohedral row goes from code 1 to code 2 because the hexagonal cell of the same lattice
  // holds three lattice points. The monoclinic rows stay primitive, as only the axes are
  // relabelled.
  const struct {
    std::array<float, 6> cell;
    BravaisLattice bravais;
    int centring_code;
  } cases[] = {
      {{4, 5, 6, 101, 90, 90}, BravaisLattice::mP, 1},
      {{4, 5, 6, 90, 90, 101}, BravaisLattice::mP, 1},
      {{5, 5, 5, 70, 70, 70}, BravaisLattice::hR, 2},
  };
  for (const auto& c : cases) {
    const Lattice lat(c.cell, 1);
    const Lattice conv = lat.conventional_frame();
    EXPECT_EQ(conv.bravais(), c.bravais);
    EXPECT_EQ(conv.centring_code(), c.centring_code);
    EXPECT_TRUE(conv.tabulated());
    // The frame is its own conventional frame, so converting a second time changes nothing.
    EXPECT_EQ(conv.to_conventional(), (IntMatrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));
    EXPECT_EQ(conv.operations().size(), lat.operations().size());
    // Lengths of reciprocal vectors are kept: |k|^2 in the cell equals |T k|^2 in the frame.
    const Vec k{0.13, -0.29, 0.41};
    // k must be carried by the same matrix that defines the frame before the two metrics can be
    // compared. The tolerance is relative, as the lengths come from cells stored as float.
    const Vec kc = apply(lat.to_conventional(), k, 1.0);
    EXPECT_NEAR(k_q(conv.metric(), kc[0], kc[1], kc[2]), k_q(lat.metric(), k[0], k[1], k[2]),
                1e-6 * k_q(lat.metric(), k[0], k[1], k[2]));
  }
}

// The operations keep the metric, and the allowed reciprocal vectors, of every lattice.
TEST(LatticePointGroup, KeepMetricAndAllowedVectors) {
  const std::array<float, 6> cells[] = {kCubic,       kHexagonal, kHexagonalR,
                                        kMonoclinicC, kTriclinic, kSkewedOrthorhombic};
  for (const auto& cell : cells) {
    // Each metric is paired with each code, including pairs outside the usual settings, because
    // the operations must respect the metric and the centring together.
    for (int code = 1; code <= 5; ++code) {
      SCOPED_TRACE(testing::Message() << cell[0] << " " << cell[5] << " code " << code);
      const Lattice lat(cell, code);
      const KMetric& m = lat.metric();
      const double g[9] = {m.g11, m.g12, m.g13, m.g12, m.g22, m.g23, m.g13, m.g23, m.g33};
      // Scaling the tolerance by the largest diagonal term keeps the test independent of the size
      // of the cell.
      const double largest = std::max({m.g11, m.g22, m.g33});
      for (const auto& op : lat.operations()) {
        const auto& r = op.m;
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) {
            double s = 0;  // (R^T G R)_ij
            for (int a = 0; a < 3; ++a) {
              for (int b = 0; b < 3; ++b) s += r[3 * a + i] * g[3 * a + b] * r[3 * b + j];
            }
            EXPECT_NEAR(s, g[3 * i + j], 1e-5 * largest);
          }
        }
        for (int n = 0; n < 125; ++n) {
          // The base-5 digits of n run over -2..2 for each index: n = 0 gives (-2, -2, -2) and n =
          // 62 gives (0, 0, 0).
          const std::array<int, 3> v{n % 5 - 2, (n / 5) % 5 - 2, n / 25 - 2};
          std::array<int, 3> w{};
          for (int i = 0; i < 3; ++i)
            w[i] = r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2];
          // Equality is required in both directions: an operation may neither break an allowed
          // vector nor turn a forbidden one into an allowed one.
          ASSERT_EQ(lat.allows(w[0], w[1], w[2]), lat.allows(v[0], v[1], v[2]));
        }
      }
    }
  }
}

// The centring can be asked by rule, through allows, or by listing cosets that repeat with a
// period along each axis. The two descriptions must agree, also for negative indices: (-2, 1, 0)
// under R has -h + k + l = 3 and is allowed.
TEST(LatticeCentring, ConditionsAndCosets) {
  const struct {
    int code;
    std::array<int, 3> g;
    bool allowed;
  } cases[] = {
      {3, {1, 1, 1}, true},  {3, {2, 0, 0}, true},  {3, {1, 1, 0}, false},  {4, {1, 1, 0}, true},
      {4, {1, 0, 0}, false}, {5, {1, 1, 5}, true},  {5, {1, 0, 0}, false},  {2, {1, 0, 1}, true},
      {2, {-1, 1, 1}, true}, {2, {1, 0, 0}, false}, {2, {0, 0, 1}, false},  {1, {1, 0, 0}, true},
      {2, {-2, 1, 0}, true}, {3, {-1, 1, 3}, true}, {4, {-1, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.g[0] << c.g[1] << c.g[2]);
    const Lattice lat = centring(c.code);
    EXPECT_EQ(lat.allows(c.g[0], c.g[1], c.g[2]), c.allowed);
    // The same answer from the cosets modulo the period.
    bool in_coset = false;
    for (const auto& coset : lat.translation_cosets()) {
      bool same = true;
      for (int i = 0; i < 3; ++i) {
        const int p = lat.translation_period()[i];
        // The % operator keeps the sign of its left operand, so p is added to bring the remainder
        // into 0..p-1; -2 with p = 3 becomes 1.
        same = same && ((c.g[i] - coset[i]) % p + p) % p == 0;
      }
      in_coset = in_coset || same;
    }
    EXPECT_EQ(in_coset, c.allowed);
  }
}

// Primitive k: with primitive vectors written out here, k_p . n equals k . t for the lattice vector
// t = sum n_i a_p,i, and the allowed translations are exactly the integer primitive vectors.
TEST(LatticePrimitive, PhasesAndReciprocalLattice) {
  const double h = 0.5, t = 1.0 / 3.0;
  const struct {
    int code;
    char letter;
    std::array<Vec, 3> a_p;  // primitive vectors in conventional coordinates
  } cases[] = {
      {3, 'F', {{{0, h, h}, {h, 0, h}, {h, h, 0}}}},
      {4, 'I', {{{-h, h, h}, {h, -h, h}, {h, h, -h}}}},
      {5, 'C', {{{h, -h, 0}, {h, h, 0}, {0, 0, 1}}}},
      {2, 'R', {{{2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}}}},
      {1, 'P', {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
  };
  const Vec ks[] = {{0.13, -0.27, 0.41}, {0.5, 0.5, 0.5}, {1.7, 0.2, -0.9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    const Lattice lat = centring(c.code);
    EXPECT_EQ(lat.centring(), c.letter);
    EXPECT_EQ(lat.primitive_setting().centring, c.letter);
    for (const Vec& k : ks) {
      const Vec kp = lat.primitive(k);
      for (int n = 0; n < 27; ++n) {
        // Digits in base 3 give the 27 lattice vectors with coefficients -1, 0 and 1.
        const int m[3] = {n % 3 - 1, (n / 3) % 3 - 1, n / 9 - 1};
        double phase_p = 0, phase_c = 0;
        for (int i = 0; i < 3; ++i) {
          phase_p += kp[i] * m[i];
          // k and a_p are components on dual axes, so their dot product is a plain sum and needs
          // no metric.
          for (int j = 0; j < 3; ++j) phase_c += k[j] * m[i] * c.a_p[i][j];
        }
        EXPECT_NEAR(phase_p, phase_c, 1e-12);
      }
    }
    for (int n = 0; n < 343; ++n) {
      const std::array<int, 3> g{n % 7 - 3, (n / 7) % 7 - 3, n / 49 - 3};
      const Vec gp = lat.primitive({double(g[0]), double(g[1]), double(g[2])});
      bool integer = true;
      // Thirds are not exact in binary, so an integer is recognised within 1e-12. The nearest
      // genuine non-integers are 1/3 away from one, far outside that.
      for (double x : gp) integer = integer && std::abs(x - std::round(x)) < 1e-12;
      EXPECT_EQ(integer, lat.allows(g[0], g[1], g[2])) << g[0] << g[1] << g[2];
    }
  }
}

}  // namespace
}  // namespace magnolite
