// The peak finder on simulated patterns: recall and precision against the simulator's truth, the
// fitted positions, widths and areas, the width model, range and exclusions, and odd inputs.
#include "pattern/peak_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "support/pattern_sim.h"

namespace magnolite {
namespace {

using testing::SimOptions;
using testing::SimPeak;
using testing::simulate_pattern;

// A found peak matches a true one within half the true FWHM.
constexpr double kMatchFwhm = 0.5;
// A true peak counts for recall when it stands clearly out of the noise (clarity: net counts
// within +-1 FWHM over the root of all counts there; I/sigma of the fit is about 0.6 of it, so 20
// is well above the 10 sigma threshold) and no stronger true peak lies within 0.8 of its FWHM.
constexpr double kClear = 20;
constexpr double kCrowdedFwhm = 0.8;

const SimPeak* nearest(const std::vector<SimPeak>& truth, double x) {
  const SimPeak* best = nullptr;
  for (const SimPeak& t : truth)
    if (!best || std::fabs(t.x - x) < std::fabs(best->x - x)) best = &t;
  return best;
}

bool crowded(const std::vector<SimPeak>& truth, const SimPeak& t, double fwhms) {
  for (const SimPeak& u : truth)
    if (&u != &t && std::fabs(u.x - t.x) < fwhms * t.fwhm && u.area >= t.area) return true;
  return false;
}

struct Score {
  int clear = 0, recalled = 0, found = 0, true_found = 0;
  double recall() const { return clear ? double(recalled) / clear : 0; }
  double precision() const { return found ? double(true_found) / found : 0; }
};

Score score(const std::vector<SimPeak>& truth, const std::vector<Peak>& found) {
  Score s;
  for (const SimPeak& t : truth) {
    if (t.clarity < kClear || crowded(truth, t, kCrowdedFwhm)) continue;
    ++s.clear;
    s.recalled += std::any_of(found.begin(), found.end(), [&](const Peak& p) {
      return std::fabs(p.x - t.x) < kMatchFwhm * t.fwhm;
    });
  }
  for (const Peak& p : found) {
    ++s.found;
    const SimPeak* t = nearest(truth, p.x);
    if (t && std::fabs(p.x - t->x) < kMatchFwhm * t->fwhm) ++s.true_found;
  }
  return s;
}

SimOptions cw(std::uint32_t seed) {
  SimOptions o;
  o.seed = seed;
  return o;
}

SimOptions tof(std::uint32_t seed) {
  SimOptions o;
  o.seed = seed;
  o.time_of_flight = true;
  o.x_min = 8000, o.x_max = 30000;  // d from 1.33 to 5 angstrom
  return o;
}

struct RecallCase {
  std::string name;
  SimOptions sim;
  double min_recall, min_precision;
};

std::vector<RecallCase> recall_cases() {
  std::vector<RecallCase> cases;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const std::string s = std::to_string(seed);
    cases.push_back({"cw weak satellites " + s, cw(seed), 0.9, 0.98});
    SimOptions strong = cw(seed);
    strong.extra_height_min = 100, strong.extra_height_max = 800;
    cases.push_back({"cw strong satellites " + s, strong, 0.9, 0.98});
    // A body-centred cell with k = 0: the extra peaks sit at the absent positions.
    SimOptions body = cw(seed);
    body.space_group = "I 4/m m m";
    body.k = {0, 0, 0};
    body.extra_height_min = 60, body.extra_height_max = 400;
    cases.push_back({"cw k=0 body-centred " + s, body, 0.9, 0.98});
    // Dense: a larger cell, many overlapping peaks.
    SimOptions dense = cw(seed);
    dense.cell = {7.3, 7.3, 9.6, 90, 90, 90};
    dense.x_max = 90;
    cases.push_back({"cw overlapping " + s, dense, 0.85, 0.97});
    cases.push_back({"tof " + s, tof(seed), 0.85, 0.98});
    SimOptions tof_strong = tof(seed);
    tof_strong.extra_height_min = 100, tof_strong.extra_height_max = 800;
    cases.push_back({"tof strong satellites " + s, tof_strong, 0.85, 0.98});
  }
  return cases;
}

// Recall and precision over a table of simulated patterns; the instrument's widths are given.
TEST(PeakFinder, RecallAndPrecisionOnSimulatedPatterns) {
  for (const RecallCase& c : recall_cases()) {
    SCOPED_TRACE(c.name);
    const auto sim = simulate_pattern(c.sim);
    const PeakSearch found = find_peaks(sim.pattern, PeakOptions{}, &sim.instrument);
    const Score s = score(sim.peaks, found.peaks);
    std::printf("%-26s clear %3d recalled %3d (%.3f)  found %3d true %3d (%.3f)\n", c.name.c_str(),
                s.clear, s.recalled, s.recall(), s.found, s.true_found, s.precision());
    ASSERT_GT(s.clear, 10);
    EXPECT_GE(s.recall(), c.min_recall);
    EXPECT_GE(s.precision(), c.min_precision);
    for (const Peak& p : found.peaks) EXPECT_GE(p.significance, PeakOptions{}.min_significance);
  }
}

// For the isolated, clear peaks: the position within a few su of the truth and within a small
// fraction of the FWHM, the su honest (the spread of the errors over the su near 1), and the
// FWHM and area near the truth.
TEST(PeakFinder, FittedValuesAgreeWithTruth) {
  for (const SimOptions& o : {cw(4), tof(4)}) {
    SCOPED_TRACE(o.time_of_flight ? "tof" : "cw");
    const auto sim = simulate_pattern(o);
    const PeakSearch found = find_peaks(sim.pattern, PeakOptions{}, &sim.instrument);
    int n = 0;
    double pull2 = 0;
    std::vector<double> area_ratio;
    for (const SimPeak& t : sim.peaks) {
      if (t.clarity < 2 * kClear || crowded(sim.peaks, t, 2.5)) continue;
      const auto it = std::find_if(found.peaks.begin(), found.peaks.end(), [&](const Peak& p) {
        return std::fabs(p.x - t.x) < kMatchFwhm * t.fwhm;
      });
      ASSERT_NE(it, found.peaks.end()) << t.x;
      const Peak& p = *it;
      ASSERT_GT(p.x_su, 0);
      EXPECT_LT(std::fabs(p.x - t.x), 0.1 * t.fwhm) << t.x;
      EXPECT_LT(std::fabs(p.x - t.x), 5 * p.x_su) << t.x;
      EXPECT_NEAR(p.fwhm / t.fwhm, 1, 0.12) << t.x;
      EXPECT_NEAR(p.area / t.area, 1, 0.25) << t.x;
      EXPECT_NEAR(p.significance, p.area / p.area_su, 1e-9 * p.significance);
      EXPECT_NEAR(p.height, t.area / (t.fwhm * 1.2), 0.5 * p.height) << t.x;  // a rough check
      pull2 += (p.x - t.x) * (p.x - t.x) / (p.x_su * p.x_su);
      area_ratio.push_back(p.area / t.area);
      ++n;
    }
    ASSERT_GE(n, 8);
    const double pull = std::sqrt(pull2 / n);
    std::sort(area_ratio.begin(), area_ratio.end());
    std::printf("%s: %d isolated peaks, rms position error / su %.2f, median area ratio %.3f\n",
                o.time_of_flight ? "tof" : "cw", n, pull, area_ratio[area_ratio.size() / 2]);
    EXPECT_GT(pull, 0.4);
    EXPECT_LT(pull, 2.0);
    EXPECT_NEAR(area_ratio[area_ratio.size() / 2], 1, 0.08);
  }
}

// The width model is fitted to the strong peaks: from an instrument whose U, V, W are 1.6 times
// too wide (as measured instrument files were), and with no instrument at all.
TEST(PeakFinder, WidthModelFollowsTheData) {
  for (const SimOptions& o : {cw(5), tof(5)}) {
    const auto sim = simulate_pattern(o);
    Instrument wide = sim.instrument;
    if (wide.U) *wide.U *= 2.56, *wide.V *= 2.56, *wide.W *= 2.56;
    for (const Instrument* instrument :
         {static_cast<const Instrument*>(&wide), static_cast<const Instrument*>(nullptr)}) {
      SCOPED_TRACE(std::string(o.time_of_flight ? "tof" : "cw") +
                   (instrument ? " wide instrument" : " no instrument"));
      const PeakSearch found = find_peaks(sim.pattern, PeakOptions{}, instrument);
      EXPECT_EQ(found.width.source, "fitted");
      EXPECT_GE(found.width.strong_peaks, 3);
      // Time of flight from the data alone: the strong peaks lie at long times, and the model's
      // constant term is poorly held at short ones (seen up to 1.45 times the truth there).
      const double tolerance = o.time_of_flight ? 0.5 : 0.15;
      for (const SimPeak& t : sim.peaks)
        EXPECT_NEAR(found.width.fwhm(t.x) / t.fwhm, 1, tolerance) << t.x;
      const Score s = score(sim.peaks, found.peaks);
      EXPECT_GE(s.recall(), 0.85);
      EXPECT_GE(s.precision(), 0.98);
    }
  }
}

// A lower threshold lets more (weaker) peaks in; every kept peak meets the threshold given.
TEST(PeakFinder, ThresholdDecidesWhatIsKept) {
  const auto sim = simulate_pattern(cw(6));
  PeakOptions loose;
  loose.min_significance = 5;
  PeakOptions strict;
  strict.min_significance = 20;
  const PeakSearch a = find_peaks(sim.pattern, loose, &sim.instrument);
  const PeakSearch b = find_peaks(sim.pattern, PeakOptions{}, &sim.instrument);
  const PeakSearch c = find_peaks(sim.pattern, strict, &sim.instrument);
  EXPECT_GT(a.peaks.size(), b.peaks.size());
  EXPECT_GT(b.peaks.size(), c.peaks.size());
  for (const Peak& p : a.peaks) EXPECT_GE(p.significance, 5);
  for (const Peak& p : c.peaks) EXPECT_GE(p.significance, 20);
}

// --range and --exclude, in the pattern's own unit.
TEST(PeakFinder, RangeAndExclusions) {
  const auto sim = simulate_pattern(cw(7));
  const PeakSearch all = find_peaks(sim.pattern, PeakOptions{}, &sim.instrument);
  ASSERT_GT(all.peaks.size(), 20u);
  PeakOptions o;
  o.range = XRange{30, 90};
  const Peak& inside = all.peaks[all.peaks.size() / 2];
  ASSERT_TRUE(o.range->contains(inside.x));
  o.exclude = {{inside.x - 0.3, inside.x + 0.3}};
  const PeakSearch cut = find_peaks(sim.pattern, o, &sim.instrument);
  ASSERT_FALSE(cut.peaks.empty());
  for (const Peak& p : cut.peaks) {
    EXPECT_TRUE(o.range->contains(p.x)) << p.x;
    EXPECT_FALSE(o.exclude[0].contains(p.x)) << p.x;
  }
  // What is left in range and outside the exclusion is found as before.
  int expected = 0, kept = 0;
  for (const Peak& p : all.peaks) {
    if (!o.range->contains(p.x + 3 * p.fwhm) || !o.range->contains(p.x - 3 * p.fwhm) ||
        std::fabs(p.x - inside.x) < 3 * p.fwhm)
      continue;
    ++expected;
    kept += std::any_of(cut.peaks.begin(), cut.peaks.end(),
                        [&](const Peak& q) { return std::fabs(q.x - p.x) < 0.1 * p.fwhm; });
  }
  EXPECT_GE(kept, expected - 1);
  ASSERT_EQ(cut.used.size(), sim.pattern.x.size());
  for (std::size_t i = 0; i < cut.used.size(); ++i) {
    const double x = sim.pattern.x[i];
    EXPECT_EQ(cut.used[i] != 0, o.range->contains(x) && !o.exclude[0].contains(x)) << x;
  }
}

// Nothing to find, or nothing to find it in: no peak, no NaN or infinity, no throw.
TEST(PeakFinder, OddPatternsGiveFiniteResults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Odd {
    const char* name;
    std::vector<double> x, y, su;
  };
  std::vector<double> x(500), flat(500, 100.0), zero(500, 0.0), negative(500), su(500, 10.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = 10 + 0.05 * double(i);
    negative[i] = -50 - 0.1 * double(i);
  }
  std::vector<double> with_nan = flat, with_inf = flat, bad_su(500, 0.0);
  with_nan[100] = nan;
  with_inf[200] = inf;
  std::vector<double> backwards(x.rbegin(), x.rend());
  const std::vector<Odd> odd = {
      {"empty", {}, {}, {}},
      {"one point", {10}, {100}, {10}},
      {"two points", {10, 10.05}, {100, 5000}, {10, 70}},
      {"flat", x, flat, su},
      {"zero", x, zero, su},
      {"all negative", x, negative, su},
      {"a NaN count", x, with_nan, su},
      {"an infinite count", x, with_inf, su},
      {"zero su", x, flat, bad_su},
      {"x decreasing", backwards, flat, su},
      {"y shorter than x", x, {1, 2, 3}, {}},
  };
  Instrument instrument;
  instrument.wavelength = 1.5, instrument.U = 0.01, instrument.V = -0.01, instrument.W = 0.02;
  for (const Odd& c : odd) {
    for (const Instrument* in :
         {static_cast<const Instrument*>(nullptr), static_cast<const Instrument*>(&instrument)}) {
      SCOPED_TRACE(c.name);
      Pattern p;
      p.x = c.x, p.y = c.y, p.su = c.su;
      PeakSearch found;
      ASSERT_NO_THROW(found = find_peaks(p, PeakOptions{}, in));
      EXPECT_TRUE(found.peaks.empty());
      for (const double b : found.background) EXPECT_TRUE(std::isfinite(b));
      EXPECT_LE(found.background.size(), c.x.size());
      PeakOptions diff;
      diff.background = BackgroundKind::running_median;
      ASSERT_NO_THROW(found = find_peaks(p, diff, in));
      EXPECT_TRUE(found.peaks.empty());
      for (const double b : found.background) EXPECT_TRUE(std::isfinite(b));
    }
  }
}

}  // namespace
}  // namespace magnolite
