// Random trial cells: the generator, the draw order and the constraints of each crystal system.
#include "geometry/trial_cells.h"

#include <gtest/gtest.h>

namespace magnolite {
namespace {

TEST(TrialRng, FixedStartAndXorshiftSequence) {
  // xorshift32 from 0x92D68CA2, computed independently: states 2B1F4D63, 94DACB7A, 7B0859A0.
  TrialRng rng;
  // The value is the top 24 bits of the new state times 2^-24: state 2B1F4D63 drops its low byte
  // 63 and gives 0x2B1F4D / 2^24, which a float holds exactly.
  EXPECT_EQ(rng.next(), 0x2B1F4Dp0f * 0x1p-24f);
  EXPECT_EQ(rng.x, 0x2B1F4D63u);
  EXPECT_EQ(rng.next(), 0x94DACBp0f * 0x1p-24f);
  EXPECT_EQ(rng.next(), 0x7B0859p0f * 0x1p-24f);
  EXPECT_EQ(rng.x, 0x7B0859A0u);
}

TEST(TrialRng, StaysInUnitInterval) {
  TrialRng rng;
  float lo = 1, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    const float r = rng.next();
    ASSERT_GE(r, 0.0f);
    // With 24 bits the largest possible result is 1 - 2^-24, so no rounding can reach 1.
    ASSERT_LT(r, 1.0f);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_LT(lo, 1e-4f);
  EXPECT_GT(hi, 1 - 1e-4f);
}

// The ranges with the cell they draw into.
struct RangedCell : TrialCellRanges {
  std::array<float, 6> cell{};
};

void cell_setup(RangedCell& p, TrialRng& rng) { magnolite::cell_setup(p, p.cell, rng); }

RangedCell ranged_problem(int crystal_system) {
  RangedCell p;
  // Any count above 1 turns drawing on; the tests call cell_setup more often than this without
  // running out.
  p.n_cell_trials = 5;
  p.crystal_system = crystal_system;
  p.cell = {5, 6, 7, 80, 95, 110};
  // Each parameter has its own range, so a value drawn from the wrong one shows up in the
  // comparison.
  p.cell_min = {4.5f, 5.5f, 6.5f, 75, 90, 105};
  p.cell_max = {5.5f, 6.5f, 7.5f, 85, 100, 115};
  return p;
}

struct SystemCase {
  int crystal_system;
  int draws;
};

TEST(CellSetup, ConstraintsAndDrawsPerSystem) {
  const SystemCase cases[] = {{2, 4}, {3, 3}, {4, 2}, {5, 2}, {6, 2}, {7, 1}, {1, 6}, {0, 6}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.crystal_system);
    RangedCell p = ranged_problem(tc.crystal_system);
    // Both generators start from the same state and live through all 20 trials; `expected` is
    // advanced by hand, once per draw the system should make.
    TrialRng rng, expected;
    for (int trial = 0; trial < 20; ++trial) {
      float r[6];
      // Entries past `draws` stay uninitialized, so each case below may read only the first
      // `draws` of them.
      for (int i = 0; i < tc.draws; ++i) r[i] = expected.next();
      cell_setup(p, rng);
      ASSERT_EQ(rng.x, expected.x);  // exactly `draws` numbers per trial
      auto from = [&](int param, float rr) {
        // The comparison is exact, so this must round as cell_setup does; for parameter 0, a draw
        // of 0.5 gives 4.5 + 1 * 0.5 = 5.
        return p.cell_min[param] + (p.cell_max[param] - p.cell_min[param]) * rr;
      };
      const auto& c = p.cell;
      std::array<float, 6> want{};
      switch (tc.crystal_system) {
        case 2:
          // The fourth draw goes to index 4, the one free angle.
          want = {from(0, r[0]), from(1, r[1]), from(2, r[2]), 90, from(4, r[3]), 90};
          break;
        case 3:
          want = {from(0, r[0]), from(1, r[1]), from(2, r[2]), 90, 90, 90};
          break;
        case 4:
          want = {from(0, r[0]), from(0, r[0]), from(2, r[1]), 90, 90, 90};
          break;
        case 5: {
          // One draw from the range of index 3 sets all three angles; the ranges of 4 and 5 play
          // no part.
          const float x = from(0, r[0]), y = from(3, r[1]);
          want = {x, x, x, y, y, y};
          break;
        }
        case 6:
          want = {from(0, r[0]), from(0, r[0]), from(2, r[1]), 90, 90, 120};
          break;
        case 7:
          want = {from(0, r[0]), from(0, r[0]), from(0, r[0]), 90, 90, 90};
          break;
        default:
          for (int i = 0; i < 6; ++i) want[i] = from(i, r[i]);
      }
      ASSERT_EQ(c, want) << trial;
    }
  }
}

TEST(CellSetup, SingleTrialLeavesTheCellAndDrawsNothing) {
  for (int n : {1, 0, -3}) {
    RangedCell p = ranged_problem(0);
    p.n_cell_trials = n;
    TrialRng rng;
    cell_setup(p, rng);
    EXPECT_EQ(p.cell, (std::array<float, 6>{5, 6, 7, 80, 95, 110}));
    EXPECT_EQ(rng.x, TrialRng{}.x);
  }
}

TEST(CellSetup, TwoRunsDrawTheSameCells) {
  RangedCell p1 = ranged_problem(2), p2 = ranged_problem(2);
  TrialRng r1, r2;
  for (int i = 0; i < 50; ++i) {
    cell_setup(p1, r1);
    cell_setup(p2, r2);
    ASSERT_EQ(p1.cell, p2.cell);
  }
}

}  // namespace
}  // namespace magnolite
