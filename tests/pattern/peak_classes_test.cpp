// Extra or basic: the matching window, absent positions, overrides, the choice of the extra peaks
// for the observation file and the tolerance rule.
#include "pattern/peak_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace magnolite {
namespace {

using Hkl = std::array<int, 3>;
constexpr double kDeg = std::numbers::pi / 180;
constexpr double kWavelength = 2.40627;
// Smaller than the default window of 0.189, so a zero left in would still give the right class at
// an exact position; the checks on x_corrected and difference are what notice it.
constexpr double kZero = 0.1;

struct Scene {
  BasicPhase phase =
      basic_phase_from_cell({6.77837, 6.77837, 12.32318, 90, 90, 90}, std::nullopt, "P 41 21 2");
  // Reads phase, so it must stay declared after it: members are initialised in declaration order.
  std::vector<BasicReflection> refl = basic_reflections(phase, 1.3);
  Instrument inst;
  Calibration cal;
  Scene() {
    inst.wavelength = kWavelength;
    cal.zero = kZero;
  }
  // The measured 2theta of (h, k, l), absent or not.
  double x_of(const Hkl& m) const {
    const double a = phase.cell[0], c = phase.cell[2];
    // This form of 1/d^2 holds only for a = b and right angles, and asin needs d to be at least
    // half the wavelength. For (0, 0, 4), d = 12.32318 / 4 = 3.0808, Bragg's law gives 45.97
    // degrees and the zero makes it 46.07.
    const double d = 1 / std::sqrt((m[0] * m[0] + m[1] * m[1]) / (a * a) + m[2] * m[2] / (c * c));
    return 2 * std::asin(kWavelength / (2 * d)) / kDeg + kZero;
  }
};

Peak peak_at(double x, double significance = 20) {
  return {.x = x, .x_su = 0.003, .fwhm = 0.3, .significance = significance};
}

TEST(PeakClasses, AbsentPositionsAreExtraAllowedOnesBasic) {
  const Scene s;
  struct Case {
    Hkl hkl;
    PeakClass cls;
  };
  const Case cases[] = {
      {{0, 0, 1}, PeakClass::extra},  // 00l: l = 4n
      {{0, 0, 2}, PeakClass::extra},  //
      {{1, 0, 0}, PeakClass::extra},  // h00: h = 2n
      {{0, 0, 4}, PeakClass::basic},  //
      {{1, 1, 0}, PeakClass::basic},  //
      {{2, 0, 0}, PeakClass::basic},  //
  };
  std::vector<Peak> peaks;
  for (const Case& c : cases) peaks.push_back(peak_at(s.x_of(c.hkl)));
  const std::vector<ClassifiedPeak> out =
      classify_peaks(peaks, s.inst, s.refl, s.cal, MatchWindow{});
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(out[i].cls, c.cls) << c.hkl[0] << c.hkl[1] << c.hkl[2];
    EXPECT_FALSE(out[i].forced);
    EXPECT_NEAR(out[i].x_corrected, peaks[i].x - kZero, 1e-12);
    EXPECT_NEAR(out[i].window, 0.6 * 0.3 + 3 * 0.003, 1e-12);
    // An extra peak has an hkl too, that of the nearest reflection, with a difference larger than
    // the window.
    ASSERT_TRUE(out[i].hkl.has_value());
    if (c.cls == PeakClass::basic) {
      EXPECT_EQ(*out[i].hkl, c.hkl);
      EXPECT_NEAR(out[i].difference, 0, 1e-9);
    } else {
      EXPECT_GT(std::abs(out[i].difference), out[i].window);
    }
  }
  // out[3] is (0, 0, 4); its d comes out as c/4 only if the zero is subtracted before Bragg's law
  // is applied.
  EXPECT_NEAR(out[3].d, s.phase.cell[2] / 4, 1e-9);
}

TEST(PeakClasses, TheWindowIsAFractionOfTheFwhmPlusThreeSu) {
  const Scene s;
  const double x = s.x_of({1, 1, 0});  // 28.9 degrees, the nearest other reflection 3 degrees off
  const double w = 0.6 * 0.3 + 3 * 0.003;
  struct Case {
    double offset;
    PeakClass cls;
  };
  // Just inside and just outside on both sides; the edge itself is not tested, since rounding
  // would decide it.
  const Case cases[] = {{w - 1e-6, PeakClass::basic},
                        {-(w - 1e-6), PeakClass::basic},
                        {w + 1e-6, PeakClass::extra},
                        {-(w + 1e-6), PeakClass::extra}};
  for (const Case& c : cases) {
    const auto out = classify_peaks({peak_at(x + c.offset)}, s.inst, s.refl, s.cal, MatchWindow{});
    EXPECT_EQ(out[0].cls, c.cls) << c.offset;
    EXPECT_EQ(*out[0].hkl, (Hkl{1, 1, 0})) << c.offset;
    EXPECT_NEAR(out[0].difference, c.offset, 1e-9);
  }
  // A narrower window of its own.
  const auto out = classify_peaks({peak_at(x + 0.1)}, s.inst, s.refl, s.cal, MatchWindow{0.25, 3});
  // 0.25 x 0.3 + 3 x 0.003 = 0.084 is below the offset of 0.1, which the default 0.189 would
  // accept.
  EXPECT_EQ(out[0].cls, PeakClass::extra);
}

TEST(PeakClasses, OverridesWin) {
  const Scene s;
  const std::vector<Peak> peaks = {peak_at(s.x_of({1, 1, 0})), peak_at(s.x_of({0, 0, 1})),
                                   peak_at(s.x_of({0, 0, 2})), peak_at(s.x_of({2, 0, 0})),
                                   peak_at(s.x_of({1, 0, 0}))};
  // Left alone, the five peaks would be basic, extra, extra, basic, extra, so the first two
  // overrides each reverse the class.
  const std::vector<PeakOverride> overrides = {PeakOverride::force_extra, PeakOverride::force_basic,
                                               PeakOverride::exclude, PeakOverride::residue,
                                               PeakOverride::none};
  const auto out = classify_peaks(peaks, s.inst, s.refl, s.cal, MatchWindow{}, overrides);
  const PeakClass expected[] = {PeakClass::extra, PeakClass::basic, PeakClass::excluded,
                                PeakClass::residue, PeakClass::extra};
  // Residue sets the class without counting as forced, unlike the two force overrides and exclude.
  const bool forced[] = {true, true, true, false, false};
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].cls, expected[i]) << i;
    EXPECT_EQ(out[i].forced, forced[i]) << i;
  }
}

// cls is left at its default, which select_extra_peaks counts as extra. d is not computed from x
// here; it grows with i while x falls.
std::vector<ClassifiedPeak> extras(int n) {
  std::vector<ClassifiedPeak> v;
  for (int i = 0; i < n; ++i) {
    ClassifiedPeak c;
    c.peak = peak_at(100 - i, 10 + i);  // the later, the more significant and the lower x
    c.x_corrected = c.peak.x;
    c.d = 1 + 0.1 * i;
    v.push_back(c);
  }
  return v;
}

TEST(ExtraSelection, TheMostSignificantFortyInIncreasingX) {
  std::vector<ClassifiedPeak> peaks = extras(45);
  // Peak 44 has the highest significance, 54, so it would be chosen if the class were not looked
  // at before the ranking.
  peaks[44].cls = PeakClass::basic;  // not a candidate: 44 extra peaks
  const ExtraSelection s = select_extra_peaks(peaks, std::nullopt);
  EXPECT_EQ(s.extra, 44);
  EXPECT_EQ(s.dropped, 4);
  EXPECT_EQ(s.below_d_min, 0);
  ASSERT_EQ(s.chosen.size(), 40u);
  // Peaks 4..43 are the most significant extra ones; in increasing x that is 43 down to 4.
  for (int j = 0; j < 40; ++j) EXPECT_EQ(s.chosen[j], 43 - j);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(peaks[i].in_sat, i >= 4 && i <= 43) << i;
}

TEST(ExtraSelection, ASmallestDLeavesOut) {
  std::vector<ClassifiedPeak> peaks = extras(10);  // d 1.0 .. 1.9
  // 1.45 lies midway between two d values, so rounding in 1 + 0.1 i cannot move a peak across the
  // limit. Peaks 0 to 4 fall below it; they still count in extra, but not in dropped, which is for
  // the limit of forty.
  const ExtraSelection s = select_extra_peaks(peaks, 1.45);
  EXPECT_EQ(s.extra, 10);
  EXPECT_EQ(s.below_d_min, 5);
  EXPECT_EQ(s.dropped, 0);
  EXPECT_EQ(s.chosen, (std::vector<int>{9, 8, 7, 6, 5}));
  std::vector<ClassifiedPeak> none = extras(3);
  for (ClassifiedPeak& c : none) c.cls = PeakClass::basic;
  EXPECT_TRUE(select_extra_peaks(none, std::nullopt).chosen.empty());
}

TEST(Tolerance, AQuarterOfTheMedianFwhmAtLeastThreeSu) {
  std::vector<ClassifiedPeak> peaks = extras(5);
  const double fwhm[] = {0.2, 0.5, 0.3, 0.4, 9.0};
  for (int i = 0; i < 5; ++i) peaks[i].peak.fwhm = fwhm[i];
  // The median of an even count is the mean of the middle two, (0.3 + 0.4) / 2 = 0.35. The 9.0
  // added next moves it only to 0.4, where a mean would reach 2.08.
  EXPECT_DOUBLE_EQ(tolerance_from_peaks(peaks, {0, 1, 2, 3}), 0.25 * 0.35);
  EXPECT_DOUBLE_EQ(tolerance_from_peaks(peaks, {0, 1, 2, 3, 4}), 0.25 * 0.4);  // a wide one
  // 3 x 0.04 = 0.12 now exceeds 0.25 x 0.35 = 0.0875, so the su sets the tolerance.
  for (ClassifiedPeak& c : peaks) c.peak.x_su = 0.04;
  EXPECT_DOUBLE_EQ(tolerance_from_peaks(peaks, {0, 1, 2, 3}), 3 * 0.04);
}

}  // namespace
}  // namespace magnolite
