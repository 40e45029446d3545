// The zero, displacement and cell scale recovered from synthetic peak lists with noise and
// outliers.
#include "pattern/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace magnolite {
namespace {

constexpr double kDeg = std::numbers::pi / 180;

BasicPhase er2ge2o7() {
  return basic_phase_from_cell({6.77837, 6.77837, 12.32318, 90, 90, 90}, std::nullopt, "P 41 21 2");
}

struct Truth {
  double zero, displacement, scale;
  Geometry geometry;
};

// One peak per basic reflection that stands at least 2 FWHM from its neighbours, moved by the
// true calibration and by noise of 0.004 degrees; then outliers: four peaks halfway between
// reflections (extra peaks) and two basic peaks pushed by half their window.
std::vector<Peak> cw_peaks(const std::vector<BasicReflection>& refl, double wavelength,
                           const Truth& t, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 0.004);
  std::vector<double> tth;
  for (const BasicReflection& r : refl) {
    const double s = wavelength / (2 * r.d * t.scale);
    tth.push_back(s < 1 ? 2 * std::asin(s) / kDeg : 1e9);
  }
  std::vector<Peak> peaks;
  const auto fwhm_at = [](double x) { return 0.25 + 0.002 * x; };
  for (std::size_t i = 0; i < tth.size(); ++i) {
    const double x = tth[i];
    if (x < 10 || x > 130) continue;
    const double gap =
        std::min(i > 0 ? x - tth[i - 1] : 1e9, i + 1 < tth.size() ? tth[i + 1] - x : 1e9);
    if (gap < 2 * fwhm_at(x)) continue;
    const double theta = 0.5 * x * kDeg;
    const double g = t.geometry == Geometry::bragg_brentano ? std::cos(theta) : std::sin(2 * theta);
    Peak p;
    p.x = x + t.zero + t.displacement * g + noise(rng);
    p.x_su = 0.003;
    p.fwhm = fwhm_at(x);
    p.significance = 50;
    peaks.push_back(p);
  }
  int outliers = 0;
  for (std::size_t i = 0; i + 1 < tth.size() && outliers < 4; ++i) {
    if (tth[i] < 10 || tth[i + 1] - tth[i] < 1.2) continue;
    ++outliers;
    Peak p;
    p.x = 0.5 * (tth[i] + tth[i + 1]) + t.zero;
    p.x_su = 0.003;
    p.fwhm = fwhm_at(p.x);
    p.significance = 30;
    peaks.push_back(p);
  }
  for (int k = 0; k < 2; ++k) {
    Peak& p = peaks[2 + 7 * k];
    p.x += 0.5 * MatchWindow{}.of(p);
  }
  return peaks;
}

// The largest difference between the calibrated and the true positions of the reflections
// between 10 and 130 degrees: what the correction of the extra peaks depends on. The peaks have
// a noise of 0.004 degrees; the calibration is extrapolated to the ends of the range.
double worst_position(const Calibration& c, const Instrument& inst,
                      const std::vector<BasicReflection>& refl, const Truth& t) {
  double worst = 0;
  for (const BasicReflection& r : refl) {
    const double theta = std::asin(*inst.wavelength / (2 * r.d * t.scale));
    const double x = 2 * theta / kDeg;
    if (x < 10 || x > 130) continue;
    const double g = t.geometry == Geometry::bragg_brentano ? std::cos(theta) : std::sin(2 * theta);
    worst =
        std::max(worst, std::abs(calibrated_x(c, inst, r.d) - (x + t.zero + t.displacement * g)));
  }
  return worst;
}

TEST(Calibration, RecoversAPlantedZeroDisplacementAndCellScale) {
  const BasicPhase phase = er2ge2o7();
  const double wavelength = 2.40627;
  const std::vector<BasicReflection> refl =
      basic_reflections(phase, wavelength / (2 * std::sin(66 * kDeg)));
  Instrument inst;
  inst.wavelength = wavelength;
  const Truth cases[] = {
      {0.12, 0.05, 1.003, Geometry::debye_scherrer},
      {-0.2, -0.08, 0.997, Geometry::debye_scherrer},
      {0.0, 0.0, 1.0, Geometry::debye_scherrer},
  };
  for (const Truth& t : cases) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
      const std::vector<Peak> peaks = cw_peaks(refl, wavelength, t, seed);
      ASSERT_GE(peaks.size(), 20u);
      CalibrationOptions options;
      options.geometry = t.geometry;
      const Calibration c = calibrate(peaks, XUnit::two_theta, inst, refl, options);
      const std::string what = "zero " + std::to_string(t.zero) + " displacement " +
                               std::to_string(t.displacement) + " scale " +
                               std::to_string(t.scale) + " seed " + std::to_string(seed);
      EXPECT_TRUE(c.zero_refined && c.displacement_refined && c.cell_scale_refined) << what;
      // Within 4 su of the truth, the su those of the fit and none vanishingly small.
      EXPECT_LT(std::abs(c.zero - t.zero), 4 * c.zero_su) << what;
      EXPECT_LT(std::abs(c.displacement - t.displacement), 4 * c.displacement_su) << what;
      EXPECT_LT(std::abs(c.cell_scale - t.scale), 4 * c.cell_scale_su) << what;
      EXPECT_GT(c.zero_su, 1e-3) << what;
      EXPECT_LT(c.zero_su, 0.006) << what;
      EXPECT_LT(c.displacement_su, 0.015) << what;
      EXPECT_NEAR(std::abs(c.zero_displacement_correlation), 0.9, 0.05) << what;
      EXPECT_LT(worst_position(c, inst, refl, t), 0.025) << what;  // the noise is 0.004
      // Every true basic peak is matched, the two pushed ones too; the four halfway ones are not.
      EXPECT_EQ(c.matched, static_cast<int>(peaks.size()) - 4) << what;
      EXPECT_LT(c.rms, 0.03) << what;
      EXPECT_TRUE(c.notes.empty()) << what;
    }
  }
}

TEST(Calibration, ACorrelatedDisplacementIsFixedAndTheZeroCarriesIt) {
  // Bragg-Brentano over 10-130 degrees: cos theta, the zero and the cell scale's tan theta are
  // nearly one function (r = -0.9999): the displacement is left at 0, the positions still fit.
  const BasicPhase phase = er2ge2o7();
  const double wavelength = 2.40627;
  const std::vector<BasicReflection> refl =
      basic_reflections(phase, wavelength / (2 * std::sin(66 * kDeg)));
  Instrument inst;
  inst.wavelength = wavelength;
  const Truth t{0.05, 0.1, 1.0, Geometry::bragg_brentano};
  for (unsigned seed = 1; seed <= 10; ++seed) {
    CalibrationOptions options;
    options.geometry = Geometry::bragg_brentano;
    const Calibration c =
        calibrate(cw_peaks(refl, wavelength, t, seed), XUnit::two_theta, inst, refl, options);
    EXPECT_TRUE(c.zero_refined);
    EXPECT_FALSE(c.displacement_refined);
    EXPECT_EQ(c.displacement, 0);
    EXPECT_GT(std::abs(c.zero_displacement_correlation), max_zero_displacement_correlation);
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_EQ(c.notes[0].substr(0, 52), "the zero and the displacement correlate (r = -0.9999");
    EXPECT_LT(worst_position(c, inst, refl, t), 0.025) << seed;
  }
}

TEST(Calibration, AGivenZeroIsKept) {
  const BasicPhase phase = er2ge2o7();
  const double wavelength = 2.40627;
  const std::vector<BasicReflection> refl =
      basic_reflections(phase, wavelength / (2 * std::sin(66 * kDeg)));
  Instrument inst;
  inst.wavelength = wavelength;
  const Truth t{0.15, 0.04, 1.002, Geometry::debye_scherrer};
  CalibrationOptions options;
  options.zero = 0.15;
  const Calibration c =
      calibrate(cw_peaks(refl, wavelength, t, 7), XUnit::two_theta, inst, refl, options);
  EXPECT_FALSE(c.zero_refined);
  EXPECT_EQ(c.zero, 0.15);
  EXPECT_EQ(c.zero_su, 0);
  EXPECT_NEAR(c.displacement, 0.04, 0.02);
  EXPECT_NEAR(c.cell_scale, 1.002, 2e-4);
}

TEST(Calibration, TimeOfFlightZero) {
  const BasicPhase phase = er2ge2o7();
  Instrument inst;
  inst.time_of_flight = true;
  inst.difC = 9000;
  inst.difA = -2;
  inst.zero = 3;  // the file's; the true zero is 7 us
  const double true_zero = 7, true_scale = 0.998;
  const std::vector<BasicReflection> refl = basic_reflections(phase, 0.8);
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 0.3);
  std::vector<Peak> peaks;
  std::vector<double> tof;
  for (const BasicReflection& r : refl) {
    const double d = r.d * true_scale;
    tof.push_back(true_zero + inst.difC * d + inst.difA * d * d);
  }
  for (std::size_t i = 0; i < tof.size(); ++i) {
    const double fwhm = 0.003 * tof[i];
    const double gap = std::min(i > 0 ? std::abs(tof[i] - tof[i - 1]) : 1e9,
                                i + 1 < tof.size() ? std::abs(tof[i + 1] - tof[i]) : 1e9);
    if (gap < 2 * fwhm) continue;
    peaks.push_back({.x = tof[i] + noise(rng), .x_su = 0.5, .fwhm = fwhm, .significance = 40});
  }
  ASSERT_GE(peaks.size(), 10u);
  const Calibration c = calibrate(peaks, XUnit::tof, inst, refl, {});
  EXPECT_TRUE(c.zero_refined);
  EXPECT_FALSE(c.displacement_refined);
  EXPECT_NEAR(c.zero, true_zero, 1.0);
  EXPECT_NEAR(c.cell_scale, true_scale, 1e-4);
  EXPECT_EQ(c.matched, static_cast<int>(peaks.size()));
  // d of a corrected position inverts the relation.
  const double d = 1.7;
  const double x = c.zero + inst.difC * d + inst.difA * d * d;
  EXPECT_NEAR(d_of_corrected_x(XUnit::tof, inst, corrected_x(c, inst, x)), d, 1e-12);
}

TEST(Calibration, NeedsTheInstrumentsConstants) {
  const BasicPhase phase = er2ge2o7();
  const std::vector<BasicReflection> refl = basic_reflections(phase, 1.5);
  try {
    calibrate({}, XUnit::two_theta, Instrument{}, refl, {});
    ADD_FAILURE();
  } catch (const PhaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "--wavelength: the wavelength is needed for a pattern in 2theta");
  }
  Instrument tof;
  tof.file = "bank.instprm";
  try {
    calibrate({}, XUnit::tof, tof, refl, {});
    ADD_FAILURE();
  } catch (const PhaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "bank.instprm: the instrument's difC is needed for a time-of-flight pattern");
  }
}

TEST(Calibration, FewMatchesRefineLess) {
  // Three peaks on basic reflections (and one without a position): the zero is refined, neither
  // the displacement (fewer than 8) nor the cell scale (fewer than 4).
  const BasicPhase phase = er2ge2o7();
  Instrument inst;
  inst.wavelength = 2.40627;
  const std::vector<BasicReflection> refl = basic_reflections(phase, 1.5);
  std::vector<Peak> peaks;
  for (int i : {0, 3, 6}) {
    const double x = 2 * std::asin(*inst.wavelength / (2 * refl[i].d)) / kDeg + 0.1;
    peaks.push_back({.x = x, .x_su = 0.003, .fwhm = 0.3, .significance = 40});
  }
  peaks.push_back({.x = NAN, .x_su = 0.003, .fwhm = 0.3, .significance = 40});  // ignored
  const Calibration c = calibrate(peaks, XUnit::two_theta, inst, refl, {});
  EXPECT_EQ(c.matched, 3);
  EXPECT_TRUE(c.zero_refined);
  EXPECT_FALSE(c.displacement_refined);
  EXPECT_FALSE(c.cell_scale_refined);
  EXPECT_NEAR(c.zero, 0.1, 0.005);
}

}  // namespace
}  // namespace magnolite
