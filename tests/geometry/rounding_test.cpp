// The inline nearest integer gives std::round's value, bit for bit, halves and signs included.
#include "geometry/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace magnolite {
namespace {

// Compares round_half_away with std::round, first on chosen edge values and then on 100000 random
// ones. The bytes are compared because == treats 0.0 and -0.0 as equal and would miss a lost sign.
// NaN is tested by isnan instead, since its bit pattern is not unique.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RoundHalfAway, MatchesTheLibraryBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  // 0.49999999999999994 is the largest double below 0.5: adding 0.5 to it gives 1, so floor(x +
  // 0.5) would be wrong. 4503599627370495.5 is the last half before 2^52, from where doubles are
  // integers.
  const double cases[] = {0.0,
                          -0.0,
                          0.3,
                          -0.3,
                          0.5,
                          -0.5,
                          0.49999999999999994,
                          -0.49999999999999994,
                          1.5,
                          -1.5,
                          2.5,
                          -2.5,
                          0.7,
                          -0.7,
                          1e6 + 0.5,
                          -1e6 - 0.5,
                          4503599627370495.5,
                          -4503599627370495.5,
                          4503599627370496.0,
                          9007199254740993.0,
                          1e300,
                          -1e300,
                          inf,
                          -inf,
                          std::nextafter(1.5, 0.0),
                          std::nextafter(-2.5, 0.0),
                          5e-324,
                          -5e-324};
  for (const double x : cases) EXPECT_TRUE(same_bits(round_half_away(x), std::round(x))) << x;
  EXPECT_TRUE(std::isnan(round_half_away(std::numeric_limits<double>::quiet_NaN())));
  // Displacements and component differences as the locus search forms them.
  std::mt19937_64 gen(41u);
  // The fixed seed repeats the same values in each run.
  std::uniform_real_distribution<double> spread(-40.0, 40.0);
  for (int i = 0; i < 100000; ++i) {
    const double x = spread(gen);
    ASSERT_TRUE(same_bits(round_half_away(x), std::round(x))) << x;
  }
}

}  // namespace
}  // namespace magnolite
