// The small vectors and matrices: R k, products of integer operations, the small solver.
#include "geometry/math3.h"

#include <gtest/gtest.h>

namespace magnolite {
namespace {

TEST(IntMatrix3, MultipliesVectorsAndMatrices) {
  const IntMatrix3 six{{0, -1, 0, 1, 1, 0, 0, 0, 1}};  // the hexagonal sixfold
  EXPECT_EQ(six.multiply(Vec3{0.25, 0.5, 0.125}), (Vec3{-0.5, 0.75, 0.125}));
  IntMatrix3 r = six;
  for (int i = 1; i < 6; ++i) r = r.multiply(six);
  EXPECT_EQ(r, (IntMatrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));  // six turns are none
  EXPECT_EQ(six.multiply(six).m, (std::array<int, 9>{-1, -1, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(Solve3, SolvesWithPivotingOrLeavesXUntouched) {
  struct Case {
    Mat33 a;
    Vec3 b;
    int n;
    bool solved;
    Vec3 x;
  } cases[] = {
      // The first pivot is zero: the rows swap.
      {{{{0, 1, 0}, {2, 0, 0}, {0, 0, 4}}}, {3, 4, 2}, 3, true, {2, 3, 0.5}},
      {{{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}}, {5, 11, 7}, 2, true, {1, 2, 7}},  // n = 2: b[2] kept
      {{{{1, 2, 0}, {2, 4, 0}, {0, 0, 1}}}, {1, 2, 1}, 3, false, {9, 9, 9}},  // singular
  };
  for (const Case& c : cases) {
    Vec3 x{9, 9, 9};
    EXPECT_EQ(solve3(c.a, c.b, c.n, 1e-9, x), c.solved);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(x[i], c.x[i]) << i;
  }
}

}  // namespace
}  // namespace magnolite
