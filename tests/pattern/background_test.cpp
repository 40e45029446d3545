// Backgrounds: SNIP under peaks of a known curved background, and the running median of a
// difference that goes negative.
#include "pattern/background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pattern/peak_profile.h"

namespace magnolite {
namespace {

// A curved background with sharp Gaussian peaks on it (no tails beyond the window), noise-free:
// SNIP must give the background back within half the counting noise between the peaks and under
// them, whether the counts are large or small.
TEST(Background, SnipRecoversACurvedBackgroundUnderPeaks) {
  for (const double level : {20.0, 2000.0}) {
    SCOPED_TRACE(level);
    std::vector<double> x, y, truth;
    for (int i = 0; i < 2000; ++i) {
      const double v = 10 + 0.05 * i;
      const double b = level * (1 + 0.3 * std::sin(v / 20));
      double p = 0;
      for (const double c : {20.0, 35.0, 37.0, 60.0, 90.0})
        p += 4 * level * pseudo_voigt(PeakShape{c, 0.3, 0, 0}, v);  // 12 times the level high
      x.push_back(v);
      y.push_back(b + p);
      truth.push_back(b);
    }
    const double fwhm_points = 0.3 / 0.05;
    const int half = static_cast<int>(2 * fwhm_points);
    const std::vector<int> window(x.size(), half);
    const std::vector<double> bg = snip_background(y, window);
    ASSERT_EQ(bg.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      const std::size_t h = static_cast<std::size_t>(half);
      if (i < h || i + h >= x.size()) continue;  // the ends are not clipped
      // Half the counting noise, plus 0.2 % of the peaks' height (the clipping leaves a
      // little of each foot that reaches past its window).
      const double height = 4 * level / pseudo_voigt_area_per_height(0.3, 0);
      EXPECT_NEAR(bg[i], truth[i], 0.5 * std::sqrt(level) + 1 + 0.002 * height) << x[i];
      EXPECT_LE(bg[i], y[i] + 1e-9) << x[i];
    }
  }
}

// The running median follows a difference below zero and ignores a peak narrower than half its
// window; NaN-free on odd input.
TEST(Background, RunningMedianOfADifference) {
  std::vector<double> y(400);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = -30 - 0.1 * double(i);
  for (std::size_t i = 200; i < 206; ++i) y[i] += 500;  // a peak 6 points wide
  const std::vector<double> med = running_median(y, std::vector<int>(y.size(), 20));
  for (std::size_t i = 20; i + 20 < y.size(); ++i)
    EXPECT_NEAR(med[i], -30 - 0.1 * double(i), 1.05) << i;
  EXPECT_TRUE(running_median({}, {}).empty());
  EXPECT_EQ(running_median({5}, {3}), std::vector<double>{5});
  EXPECT_EQ(running_median({1, 9}, {1, 1}), (std::vector<double>{5, 5}));
}

TEST(Background, SnipOnOddInput) {
  EXPECT_TRUE(snip_background({}, {}).empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::vector<double>& y :
       {std::vector<double>{7}, std::vector<double>(50, 0.0), std::vector<double>(50, -80.0),
        std::vector<double>{1, nan, 3, 4, 5, 6, 7}}) {
    const std::vector<double> bg = snip_background(y, std::vector<int>(y.size(), 5));
    ASSERT_EQ(bg.size(), y.size());
    for (const double b : bg) EXPECT_TRUE(std::isfinite(b));
  }
  // A constant stays itself, negative or not.
  for (const double b : snip_background(std::vector<double>(50, -80.0), std::vector<int>(50, 5)))
    EXPECT_NEAR(b, -80, 1e-9);
}

}  // namespace
}  // namespace magnolite
