// The group fit on noise-free peaks: it must return the parameters the data were made with.
#include "pattern/peak_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace magnolite {
namespace {

struct Truth {
  PeakShape shape;
  double area;
};

// y = b0 + b1 (x - xc) + the peaks, su = sqrt(y), on x from lo to hi by step.
struct Synthetic {
  std::vector<double> x, y, su;
  std::vector<char> use;
};

Synthetic make(const std::vector<Truth>& peaks, double lo, double hi, double step, double b0,
               double b1, double xc) {
  Synthetic s;
  for (double v = lo; v <= hi; v += step) {
    double y = b0 + b1 * (v - xc);
    for (const Truth& t : peaks) y += t.area * pseudo_voigt(t.shape, v);
    s.x.push_back(v);
    s.y.push_back(y);
    s.su.push_back(std::sqrt(y));
  }
  s.use.assign(s.x.size(), 1);
  return s;
}

TEST(PeakFit, RecoversOnePeakExactly) {
  const Truth t{{30.0, 0.2, 0.3, 0.1}, 200};
  const Synthetic s = make({t}, 29, 31, 0.02, 150, 5, 30);
  FitStart start;
  start.shape = {29.98, 0.24, 0.5, 0};
  start.area = 150;
  start.shape_free = true;
  start.eta_free = true;
  const GroupFit fit =
      fit_group(FitData{s.x, s.y, s.su, s.use}, 0, s.x.size(), {start}, 140, 0, 30, PeakOptions{});
  ASSERT_TRUE(fit.ok);
  ASSERT_EQ(fit.peaks.size(), 1u);
  const FittedPeak& p = fit.peaks[0];
  EXPECT_NEAR(p.shape.x0, 30.0, 1e-5);
  EXPECT_NEAR(p.shape.fwhm, 0.2, 1e-5);
  EXPECT_NEAR(p.shape.eta, 0.3, 1e-4);
  EXPECT_NEAR(p.shape.asymmetry, 0.1, 1e-4);
  EXPECT_NEAR(p.area, 200, 1e-2);
  EXPECT_NEAR(p.height, 200 / pseudo_voigt_area_per_height(0.2, 0.3), 1e-2);
  EXPECT_NEAR(fit.b0, 150, 1e-2);
  EXPECT_NEAR(fit.b1, 5, 1e-2);
  EXPECT_LT(fit.chi2_reduced, 1e-6);
  // The su with the shape held is the smaller: the free shape trades with the area.
  EXPECT_GT(p.area_su, 0);
  EXPECT_GT(p.area_su_shape, p.area_su);
  EXPECT_GT(p.x_su, 0);
  EXPECT_GT(p.fwhm_su, 0);
}

// Two peaks 1.2 FWHM apart fitted as one group, the weak one with its shape held at the start's
// (the true one) and only position and area free.
TEST(PeakFit, SeparatesAnOverlappingPair) {
  const Truth strong{{50.0, 0.3, 0.2, 0.0}, 400};
  const Truth weak{{50.36, 0.3, 0.2, 0.0}, 60};
  const Synthetic s = make({strong, weak}, 48.5, 52, 0.03, 100, -2, 50);
  FitStart a, b;
  a.shape = {50.03, 0.27, 0.2, 0};
  a.area = 300;
  a.shape_free = true;
  b.shape = {50.3, 0.3, 0.2, 0};
  b.area = 100;
  const GroupFit fit =
      fit_group(FitData{s.x, s.y, s.su, s.use}, 0, s.x.size(), {a, b}, 100, 0, 50, PeakOptions{});
  ASSERT_TRUE(fit.ok);
  ASSERT_EQ(fit.peaks.size(), 2u);
  EXPECT_NEAR(fit.peaks[0].shape.x0, 50.0, 1e-5);
  EXPECT_NEAR(fit.peaks[0].area, 400, 1e-2);
  EXPECT_NEAR(fit.peaks[0].shape.fwhm, 0.3, 1e-5);
  EXPECT_NEAR(fit.peaks[1].shape.x0, 50.36, 1e-5);
  EXPECT_NEAR(fit.peaks[1].area, 60, 1e-2);
  EXPECT_EQ(fit.peaks[1].shape.fwhm, 0.3);  // held
  EXPECT_EQ(fit.peaks[1].fwhm_su, 0);
  EXPECT_NEAR(group_peaks_at(fit, 50.2),
              400 * pseudo_voigt(strong.shape, 50.2) + 60 * pseudo_voigt(weak.shape, 50.2), 1e-3);
}

// Too few points for the parameters, or none used: no fit, no NaN.
TEST(PeakFit, RefusesWhatCannotBeFitted) {
  const Truth t{{30.0, 0.2, 0.3, 0.0}, 200};
  Synthetic s = make({t}, 29.9, 30.1, 0.05, 150, 0, 30);  // 5 points
  FitStart start;
  start.shape = {30.0, 0.2, 0.3, 0};
  start.area = 100;
  start.shape_free = true;
  start.eta_free = true;
  GroupFit fit =
      fit_group(FitData{s.x, s.y, s.su, s.use}, 0, s.x.size(), {start}, 150, 0, 30, PeakOptions{});
  EXPECT_FALSE(fit.ok);
  s = make({t}, 29, 31, 0.02, 150, 5, 30);
  s.use.assign(s.x.size(), 0);
  fit =
      fit_group(FitData{s.x, s.y, s.su, s.use}, 0, s.x.size(), {start}, 150, 0, 30, PeakOptions{});
  EXPECT_FALSE(fit.ok);
  EXPECT_TRUE(std::isfinite(fit.chi2_reduced));
}

// The profile: unit area whatever the shape, its maximum at x0, and the two half widths.
TEST(PeakProfile, UnitAreaAndHalfWidths) {
  for (const PeakShape s : {PeakShape{10, 0.2, 0, 0}, PeakShape{10, 0.2, 1, 0},
                            PeakShape{10, 0.3, 0.4, 0.3}, PeakShape{10, 0.1, 0.7, -0.4}}) {
    double area = 0;
    const double h = s.fwhm / 2000;
    for (double x = s.x0 - 400 * s.fwhm; x < s.x0 + 400 * s.fwhm; x += h)
      area += pseudo_voigt(s, x) * h;
    // A Lorentzian's tails beyond +-400 FWHM hold 2/(pi 800) of its area.
    EXPECT_NEAR(area, 1 - s.eta * 2 / (std::numbers::pi * 800), 3e-4);
    const double top = pseudo_voigt(s, s.x0);
    EXPECT_LT(pseudo_voigt(s, s.x0 + 1e-4), top);
    EXPECT_LT(pseudo_voigt(s, s.x0 - 1e-4), top);
    EXPECT_NEAR(pseudo_voigt(s, s.x0 - s.fwhm / 2 * (1 + s.asymmetry)), top / 2, 1e-9 * top);
    EXPECT_NEAR(pseudo_voigt(s, s.x0 + s.fwhm / 2 * (1 - s.asymmetry)), top / 2, 1e-9 * top);
  }
  // The Voigt approximation: a pure Gaussian and a pure Lorentzian are themselves.
  EXPECT_NEAR(voigt_width(0.3, 0).fwhm, 0.3, 1e-12);
  EXPECT_EQ(voigt_width(0.3, 0).eta, 0);
  EXPECT_NEAR(voigt_width(0, 0.3).fwhm, 0.3, 1e-12);
  EXPECT_NEAR(voigt_width(0, 0.3).eta, 1, 1e-4);
}

}  // namespace
}  // namespace magnolite
