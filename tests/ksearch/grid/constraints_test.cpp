// Distinct satellite positions, the figure of merit and the special vectors of a problem.
#include "ksearch/grid/constraints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "ksearch/candidates/score.h"

namespace magnolite {
namespace {

// Counting works on the sorted values: a new position starts where the gap to the next lower value
// is strictly larger than eps. An empty list gives 0 and a single value gives 1.
TEST(DistinctPositions, GapsLargerThanEpsStartAPosition) {
  struct Case {
    const char* name;
    std::vector<double> s;
    double eps;
    int count;
  };
  // Only neighbours are compared, so one position can be wider than eps: the gaps of 0.004 from
  // 0.1 to 0.112 stay under 0.005 and give a count of 1, though the ends are 0.012 apart. The
  // values 0, 0.5 and 1 are exact in binary, so the equal-gap case is not blurred by rounding.
  const Case cases[] = {
      {"none", {}, 0.01, 0},
      {"one", {0.3}, 0.01, 1},
      {"unsorted, apart", {0.3, 0.1, 0.2}, 0.05, 3},
      {"two within eps", {0.1, 0.1000001, 0.2}, 1e-5, 2},
      {"within eps only after sorting", {0.2, 0.1, 0.2000001}, 1e-5, 2},
      {"a chain of small gaps is one position", {0.1, 0.104, 0.108, 0.112}, 0.005, 1},
      {"a gap equal to eps does not split", {0.0, 0.5, 1.0}, 0.5, 1},
      {"duplicates", {0.25, 0.25, 0.25, 0.5}, 1e-9, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(distinct_positions(c.s, c.eps), c.count);
  }
}

// F = ((N_obs - p) / N_poss) / max(sum |dS| / (N_obs - p), floor); no value when N_obs <= p.
TEST(FigureOfMerit, CountsTheParametersSpentAndHasAFloor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int n_obs, p, n_poss;
    double sum, floor;
    std::optional<double> fom;
  };
  // The plain case is (10 / 20) / (0.02 / 10) = 0.5 / 0.002 = 250. With three parameters the mean
  // deviation is also taken over 7, not 10: 0.35 / (0.014 / 7) = 175. In the floor case 1e-6 / 9
  // is below 1e-3, so 1e-3 divides instead and the result is 450.
  const Case cases[] = {
      {"plain", 10, 0, 20, 0.02, 1e-4, 250.0},
      {"three parameters spent", 10, 3, 20, 0.014, 1e-4, (7.0 / 20) / 0.002},
      {"agreement below the floor counts as the floor", 10, 1, 20, 1e-6, 1e-3, (9.0 / 20) / 1e-3},
      {"exact fit of three peaks by three parameters", 3, 3, 12, 0, 1e-3, std::nullopt},
      {"more parameters than peaks", 2, 3, 12, 0, 1e-3, std::nullopt},
      {"no possible positions", 10, 0, 0, 0.02, 1e-4, std::nullopt},
      {"no observations", 0, 0, 20, 0.02, 1e-4, std::nullopt},
      {"zero deviation and floor", 10, 0, 20, 0, 0, std::nullopt},
      {"NaN deviation", 10, 0, 20, nan, 1e-4, std::nullopt},
      {"infinite deviation", 10, 0, 20, inf, 1e-4, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> f = figure_of_merit(c.n_obs, c.p, c.n_poss, c.sum, c.floor);
    // This has to stop the case on a mismatch, because the expected value is dereferenced below
    // whenever f holds one.
    ASSERT_EQ(f.has_value(), c.fom.has_value());
    if (f) {
      EXPECT_TRUE(std::isfinite(*f));
      EXPECT_NEAR(*f, *c.fom, 1e-9 * *c.fom);
    }
  }
}

// A flag is set only by the value 1; here 2 and -1 both read as not set.
TEST(KConstraintsFromProblem, FlagsCountOnlyWhenOne) {
  ProblemRecord pr;
  pr.k_axis = 2;
  pr.kx_zero = 1;
  pr.ky_zero = 2;
  pr.kz_zero = 1;
  pr.kx_eq_ky = 1;
  pr.ky_eq_kz = -1;
  pr.kx_eq_kz = 1;
  KConstraints c = k_constraints(pr);
  EXPECT_EQ(c.k_axis, 2);
  EXPECT_TRUE(c.x_zero);
  EXPECT_FALSE(c.y_zero);
  EXPECT_TRUE(c.z_zero);
  EXPECT_TRUE(c.eq_xy);
  EXPECT_FALSE(c.eq_yz);
  EXPECT_TRUE(c.eq_xz);
  // An axis number outside the known directions falls back to 0, which means no direction
  // constraint.
  pr.k_axis = 4;
  EXPECT_EQ(k_constraints(pr).k_axis, 0);
}

TEST(SpecialVectors, CountsOrderAndConstraints) {
  struct Case {
    const char* name;
    KConstraints c;
    std::size_t count;
  };
  // Starts from unconstrained defaults and lets the caller's lambda change single members, so a
  // table row names only what it constrains.
  auto with = [](auto set) {
    KConstraints c;
    set(c);
    return c;
  };
  // Each free component takes 7 values, so the count is 7 to the power of the free components:
  // 343, 49 or 7. With kx = kz and kx zero, kz is zero as well and only ky is left, which gives 7.
  const Case cases[] = {
      {"free", KConstraints{}, 343},
      {"along c*", with([](KConstraints& c) { c.k_axis = 3; }), 7},
      {"along a*", with([](KConstraints& c) { c.k_axis = 1; }), 7},
      {"kx = ky", with([](KConstraints& c) { c.eq_xy = true; }), 49},
      {"kx = ky = kz", with([](KConstraints& c) { c.eq_xy = c.eq_yz = true; }), 7},
      {"kx = kz, kx zero", with([](KConstraints& c) { c.eq_xz = c.x_zero = true; }), 7},
      {"ky zero, kz zero", with([](KConstraints& c) { c.y_zero = c.z_zero = true; }), 7},
  };
  // Membership is tested on exact doubles, so the thirds must be the same doubles as 1.0 / 3.0 and
  // 2.0 / 3.0, not rounded decimals.
  const std::set<double> allowed = {0.0, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const auto v = special_vectors(tc.c);
    // Stops the case before front() could be called on an empty list.
    ASSERT_EQ(v.size(), tc.count);
    EXPECT_EQ(v.front(), (std::array<double, 3>{0, 0, 0}));
    for (std::size_t i = 0; i < v.size(); ++i) {
      const auto& k = v[i];
      for (double x : k) EXPECT_TRUE(allowed.count(x));
      if (i > 0) {
        // The comparison is lexicographic and strict, so it also rules out duplicates.
        EXPECT_LT(v[i - 1], k);  // x outermost, z innermost, increasing
      }
      const KConstraints& c = tc.c;
      // A direction along one axis holds the other two components at zero, so kx must vanish for
      // b* (2) and c* (3) as well as for its own flag.
      if (c.x_zero || c.k_axis == 2 || c.k_axis == 3) {
        EXPECT_EQ(k[0], 0);
      }
      if (c.y_zero || c.k_axis == 1 || c.k_axis == 3) {
        EXPECT_EQ(k[1], 0);
      }
      if (c.z_zero || c.k_axis == 1 || c.k_axis == 2) {
        EXPECT_EQ(k[2], 0);
      }
      if (c.eq_xy) {
        EXPECT_EQ(k[0], k[1]);
      }
      if (c.eq_yz) {
        EXPECT_EQ(k[1], k[2]);
      }
      if (c.eq_xz) {
        EXPECT_EQ(k[0], k[2]);
      }
    }
  }
  const auto free = special_vectors(KConstraints{});
  // The index counts kz fastest: entry 1 is the first step of kz, and entry 7 follows the 7 values
  // of kz with the first step of ky.
  EXPECT_EQ(free[1], (std::array<double, 3>{0, 0, 0.25}));
  EXPECT_EQ(free[7], (std::array<double, 3>{0, 0.25, 0}));
  EXPECT_EQ(free.back(), (std::array<double, 3>{1, 1, 1}));
}

}  // namespace
}  // namespace magnolite
