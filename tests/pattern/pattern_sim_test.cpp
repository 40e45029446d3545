// The pattern simulator itself: the same seed gives the same pattern, its truth follows the
// space group's absences and k, and the reference is the expanded cell without the extra peaks.
#include "support/pattern_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "pattern/peak_profile.h"

namespace magnolite {
namespace {

using testing::SimOptions;
using testing::SimPeak;
using testing::simulate_pattern;

TEST(PatternSim, SameSeedSamePattern) {
  SimOptions o;
  o.seed = 3;
  const auto a = simulate_pattern(o), b = simulate_pattern(o);
  EXPECT_EQ(a.pattern.y, b.pattern.y);
  EXPECT_EQ(a.reference.y, b.reference.y);
  o.seed = 4;
  EXPECT_NE(simulate_pattern(o).pattern.y, a.pattern.y);
  // A fixed value, so that a change of the generator or of its use shows (mt19937 is the same
  // everywhere, and the draws are made here from its bits).
  EXPECT_EQ(std::accumulate(a.pattern.y.begin(), a.pattern.y.end(), 0.0), 568445.0);
}

// Body-centred: h + k + l even for every basic peak, odd for every k = 0 extra peak; the
// positions are Bragg's law plus the zero shift.
TEST(PatternSim, TruthFollowsAbsencesAndK) {
  SimOptions o;
  o.space_group = "I 4/m m m";
  o.k = {0, 0, 0};
  o.zero = 0.07;
  const auto sim = simulate_pattern(o);
  int basic = 0, extra = 0;
  for (const SimPeak& p : sim.peaks) {
    const int sum = static_cast<int>(std::lround(p.hkl[0] + p.hkl[1] + p.hkl[2]));
    EXPECT_EQ(std::abs(sum) % 2, p.extra ? 1 : 0) << p.x;
    const double two_theta = 2 * std::asin(o.wavelength / (2 * p.d)) * 180 / M_PI + o.zero;
    EXPECT_NEAR(p.x, two_theta, 1e-9);
    const double d =
        1 / std::sqrt((p.hkl[0] * p.hkl[0] + p.hkl[1] * p.hkl[1]) / (o.cell[0] * o.cell[0]) +
                      p.hkl[2] * p.hkl[2] / (o.cell[2] * o.cell[2]));
    EXPECT_NEAR(p.d, d, 1e-9);
    (p.extra ? extra : basic) += 1;
  }
  EXPECT_GT(basic, 10);
  EXPECT_GT(extra, 5);
  // Satellites at hkl +- k, with k = (0, 0, 1/2): l is a half-integer for every extra peak.
  o.space_group = "P 4/m m m";
  o.k = {0, 0, 0.5};
  for (const SimPeak& p : simulate_pattern(o).peaks)
    EXPECT_EQ(std::fabs(p.hkl[2] - std::round(p.hkl[2])) > 0.25, p.extra) << p.x;
}

// The reference: no extra peak, the same basic peaks at a cell (1 + e) larger.
TEST(PatternSim, ReferenceIsTheExpandedBasicPhase) {
  SimOptions o;
  o.time_of_flight = true;
  o.x_min = 8000, o.x_max = 30000;
  o.expansion = 0.002;
  const auto sim = simulate_pattern(o);
  std::vector<const SimPeak*> basic;
  for (const SimPeak& p : sim.peaks)
    if (!p.extra) basic.push_back(&p);
  ASSERT_FALSE(basic.empty());
  for (const SimPeak& r : sim.reference_peaks) {
    EXPECT_FALSE(r.extra);
    const SimPeak* match = nullptr;
    for (const SimPeak* p : basic)
      if (p->hkl == r.hkl) match = p;
    if (!match) continue;  // moved across an end of the range
    EXPECT_NEAR(r.d / match->d, 1.002, 1e-9);
    // The same heights times the scale (the areas follow the widths, which grow with TOF).
    const double height_r = r.area / pseudo_voigt_area_per_height(r.fwhm, r.eta);
    const double height_p = match->area / pseudo_voigt_area_per_height(match->fwhm, match->eta);
    EXPECT_NEAR(height_r / height_p, o.reference_scale, 1e-9);
  }
}

}  // namespace
}  // namespace magnolite
