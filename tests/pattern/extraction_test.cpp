// From a peak list to k: a synthetic list of basic peaks and satellites, moved by a zero, a
// displacement and a cell change, is calibrated, classified and written as an observation file,
// which the k search reads and solves.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/lattice.h"
#include "io/reader.h"
#include "pattern/sat_output.h"
#include "support/search_run.h"

namespace magnolite {
namespace {

// Builds its own truth first: the reflections of a tetragonal cell pass through one forward model
// of angle errors, the well separated ones become basic peaks, and clear half-integer l positions
// are added as satellites. The noisy peaks then go through calibration, classification, the
// observation text and its reader, and the k search, each stage taking the result of the one
// before. The order of the list is shared by the stages: the i-th class is judged against the i-th
// listed peak.
constexpr double kDeg = std::numbers::pi / 180;
constexpr double kWavelength = 2.40627;

struct Listed {
  double x;
  bool extra;
};

TEST(Extraction, SatellitesOfAHalfVectorGoToTheSearchAndComeBackAsK) {
  const BasicPhase phase =
      basic_phase_from_cell({6.77837, 6.77837, 12.32318, 90, 90, 90}, std::nullopt, "P 41 21 2");
  // The d limit puts the last reflections near 2theta = 130 degrees, past the 125 kept below, so a
  // peak near that end still has its upper neighbour in the gap test.
  const std::vector<BasicReflection> refl =
      basic_reflections(phase, kWavelength / (2 * std::sin(65 * kDeg)));
  const double zero = 0.08, displacement = 0.03, scale = 0.999;
  const auto measured = [&](double d) {
    const double theta = std::asin(kWavelength / (2 * d * scale));
    return 2 * theta / kDeg + zero + displacement * std::sin(2 * theta);
  };
  const auto fwhm_at = [](double x) { return 0.25 + 0.002 * x; };
  std::vector<double> basic_x;
  for (const BasicReflection& r : refl) basic_x.push_back(measured(r.d));

  std::vector<Listed> listed;
  for (std::size_t i = 0; i < basic_x.size(); ++i) {
    const double x = basic_x[i];
    // An end peak lacks one neighbour, and 1e9 stands for that side. At x = 50 the width is 0.35
    // degrees, so a basic peak needs a gap above 0.70 to be listed.
    const double gap = std::min(i > 0 ? x - basic_x[i - 1] : 1e9,
                                i + 1 < basic_x.size() ? basic_x[i + 1] - x : 1e9);
    if (x > 10 && x < 125 && gap > 2 * fwhm_at(x)) listed.push_back({x, false});
  }
  const int n_basic = static_cast<int>(listed.size());
  // Satellites (h, k, l + 1/2) of k = (0, 0, 1/2), far from every basic reflection.
  const double a = phase.cell[0], c = phase.cell[2];
  for (int h = 0; h <= 3; ++h)
    for (int k = 0; k <= h; ++k)
      for (int l2 = 1; l2 <= 9; l2 += 2) {
        // l2 is twice l, hence the 0.25: h = k = 0 with l2 = 1 gives d = 2c = 24.65 A, which lands
        // at about 5.7 degrees and is dropped by the range check.
        const double d = 1 / std::sqrt((h * h + k * k) / (a * a) + (0.25 * l2 * l2) / (c * c));
        const double x = measured(d);
        if (!(x > 10 && x < 100)) continue;
        bool clear = true;
        // The test runs over basic_x and not over listed, because a basic peak left out as crowded
        // is still a reflection that a satellite could be matched to.
        for (const double b : basic_x) clear = clear && std::abs(b - x) > 3 * fwhm_at(x);
        for (const Listed& p : listed) clear = clear && std::abs(p.x - x) > 2 * fwhm_at(x);
        if (clear) listed.push_back({x, true});
      }
  const int n_extra = static_cast<int>(listed.size()) - n_basic;
  ASSERT_GE(n_extra, 6);
  ASSERT_GE(n_basic, 15);

  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 0.004);
  std::vector<Peak> peaks;
  for (const Listed& p : listed)
    peaks.push_back({.x = p.x + noise(rng),
                     .x_su = 0.003,
                     .fwhm = fwhm_at(p.x),
                     .significance = p.extra ? 15.0 : 40.0});

  Instrument inst;
  inst.wavelength = kWavelength;
  const Calibration cal = calibrate(peaks, XUnit::two_theta, inst, refl, {});
  EXPECT_NEAR(cal.zero, zero, 0.01);
  std::vector<ClassifiedPeak> classes = classify_peaks(peaks, inst, refl, cal, MatchWindow{});
  for (std::size_t i = 0; i < classes.size(); ++i)
    EXPECT_EQ(classes[i].cls, listed[i].extra ? PeakClass::extra : PeakClass::basic) << i;

  SatOptions options;
  options.pattern_file = "synthetic.xy";
  const std::optional<SatOutput> sat = observation_problem(classes, phase, cal, inst, options);
  ASSERT_TRUE(sat);
  EXPECT_EQ(sat->record.NOBS, n_extra);
  const ProblemText read = read_problem_text(observation_text(*sat), "synthetic.sat");

  testing::SearchRun run;
  run.problem = read.record;
  run.candidates = true;
  run.kit.stdin_lines = {"n"};  // keep the file's tolerance
  const KSearchOutcome k = run.k();
  ASSERT_FALSE(k.candidates.candidates.empty());
  const KCandidate& first = k.candidates.candidates[0];
  const std::array<double, 3> found = first.k_refined ? *first.k_refined : first.k;
  // Compared modulo the lattice: (0, 0, -1/2) differs from (0, 0, 1/2) by a whole reciprocal
  // lattice vector and is as good an answer.
  EXPECT_TRUE(Lattice(run.problem.cell, run.problem.lattice).equivalent(found, {0, 0, 0.5}, 2e-3))
      << found[0] << " " << found[1] << " " << found[2];
}

}  // namespace
}  // namespace magnolite
