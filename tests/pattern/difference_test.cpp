// Difference mode on simulated two-temperature patterns: the scale and stretch, the satellites
// found, and the residues of basic peaks rejected.
#include "pattern/difference.h"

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

constexpr double kMatchFwhm = 0.5;
constexpr double kClear = 20;  // as in the finder's tests

SimOptions two_temperatures(std::uint32_t seed, bool time_of_flight, double expansion) {
  SimOptions o;
  o.seed = seed;
  o.expansion = expansion;
  o.extra_height_min = 40, o.extra_height_max = 400;
  if (time_of_flight) {
    o.time_of_flight = true;
    o.x_min = 8000, o.x_max = 30000;
  }
  return o;
}

struct Classified {
  int clear_extra = 0, recalled = 0;        // clear satellites, and those found as extra
  int extra = 0, true_extra = 0;            // peaks classed extra, and those on a satellite
  int residues = 0, residues_on_extra = 0;  // residues on satellites clear of basic peaks
};

Classified classify(const testing::SimResult& sim, const DifferenceResult& r) {
  Classified c;
  const auto on_extra = [&](double x) {
    return std::any_of(sim.peaks.begin(), sim.peaks.end(), [&](const SimPeak& t) {
      return t.extra && std::fabs(t.x - x) < kMatchFwhm * t.fwhm;
    });
  };
  // A satellite within a FWHM of a basic peak may be taken for its residue (the reference under
  // it is then the larger), and so may one barely at 5 su beside a dip of the noise: such a
  // residue is the rule's, not a fault. Only the clear ones count.
  const auto on_clear_extra = [&](double x) {
    return std::any_of(sim.peaks.begin(), sim.peaks.end(), [&](const SimPeak& t) {
      return t.extra && t.clarity >= kClear && std::fabs(t.x - x) < kMatchFwhm * t.fwhm &&
             std::none_of(sim.peaks.begin(), sim.peaks.end(), [&](const SimPeak& u) {
               return !u.extra && std::fabs(u.x - t.x) < u.fwhm;
             });
    });
  };
  for (const DifferencePeak& d : r.peaks) {
    if (d.kind == DifferenceClass::extra) {
      ++c.extra;
      c.true_extra += on_extra(d.peak.x);
    } else {
      ++c.residues;
      c.residues_on_extra += on_clear_extra(d.peak.x);
    }
  }
  for (const SimPeak& t : sim.peaks) {
    // A satellite on a basic peak may be taken for its residue: only those a FWHM clear of any.
    const bool near_basic = std::any_of(sim.peaks.begin(), sim.peaks.end(), [&](const SimPeak& u) {
      return !u.extra && std::fabs(u.x - t.x) < u.fwhm;
    });
    if (!t.extra || t.clarity < kClear || near_basic) continue;
    ++c.clear_extra;
    c.recalled += std::any_of(r.peaks.begin(), r.peaks.end(), [&](const DifferencePeak& d) {
      return d.kind == DifferenceClass::extra && std::fabs(t.x - d.peak.x) < kMatchFwhm * t.fwhm;
    });
  }
  return c;
}

// The reference is the same sample at a cell 0.05 % or 0.2 % larger and 1.4 times the counts.
TEST(Difference, ScaleAndStretch) {
  for (const bool time_of_flight : {false, true})
    for (const double expansion : {0.0005, 0.002}) {
      SCOPED_TRACE(std::string(time_of_flight ? "tof" : "cw") + " " + std::to_string(expansion));
      const SimOptions o = two_temperatures(11, time_of_flight, expansion);
      const auto sim = simulate_pattern(o);
      const DifferenceResult r =
          difference_peaks(sim.pattern, sim.reference, DifferenceOptions{}, &sim.instrument);
      ASSERT_TRUE(r.ok);
      // Peaks that a stretch cannot line up (2theta at 0.2 %) pull the scale low: 0.94 seen.
      const bool aligned = time_of_flight || expansion < 0.001;
      EXPECT_NEAR(r.scale * o.reference_scale, 1, aligned ? 0.03 : 0.08);
      EXPECT_GT(r.scale_su, 0);
      if (time_of_flight) {
        // TOF is proportional to d: the reference is stretched back by exactly 1 / (1 + e).
        EXPECT_NEAR(r.stretch, 1 / (1 + expansion) - 1, 1e-4);
      } else {
        // 2theta moves by 2 tan(theta) e: a stretch between e and twice e over this range.
        EXPECT_GT(r.stretch, 0.9 * expansion);
        EXPECT_LT(r.stretch, 2 * expansion);
      }
      ASSERT_EQ(r.difference.x.size(), sim.pattern.x.size());
      for (std::size_t i = 0; i < r.difference.y.size(); ++i) {
        ASSERT_TRUE(std::isfinite(r.difference.y[i]));
        ASSERT_GT(r.difference.su[i], 0);
      }
    }
}

struct Case {
  std::string name;
  SimOptions sim;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const std::uint32_t seed : {1u, 2u, 3u})
    for (const bool time_of_flight : {false, true})
      for (const double expansion : {0.0005, 0.002}) {
        const std::string name = std::string(time_of_flight ? "tof" : "cw") + " seed " +
                                 std::to_string(seed) + " e " + std::to_string(expansion);
        out.push_back({name, two_temperatures(seed, time_of_flight, expansion)});
      }
  // Anisotropic expansion, which no stretch takes up: residues of basic peaks everywhere.
  for (const std::uint32_t seed : {1u, 2u}) {
    SimOptions o = two_temperatures(seed, false, 0.0005);
    o.c_expansion = 0.0015;
    out.push_back({"cw anisotropic seed " + std::to_string(seed), o});
  }
  // k = 0 on a body-centred cell: the extra peaks sit at its absent positions.
  SimOptions body = two_temperatures(4, false, 0.001);
  body.space_group = "I 4/m m m";
  body.k = {0, 0, 0};
  out.push_back({"cw k=0 body-centred", body});
  return out;
}

TEST(Difference, FindsTheSatellitesAndRejectsResidues) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto sim = simulate_pattern(c.sim);
    const DifferenceResult r =
        difference_peaks(sim.pattern, sim.reference, DifferenceOptions{}, &sim.instrument);
    ASSERT_TRUE(r.ok);
    const Classified k = classify(sim, r);
    std::printf(
        "%-28s clear satellites %2d found %2d; extra %2d (on satellites %2d); residues %2d\n",
        c.name.c_str(), k.clear_extra, k.recalled, k.extra, k.true_extra, k.residues);
    ASSERT_GE(k.clear_extra, 3);
    EXPECT_GE(k.recalled, k.clear_extra - 1);
    EXPECT_EQ(k.true_extra, k.extra);
    EXPECT_EQ(k.residues_on_extra, 0);
  }
}

// Satellites of the simulator's own heights (15 to 150 counts on a background of 150): those of
// clarity 10 stand plainly out of the difference, and a 5 su acceptance finds them, where the
// 10 su of a single pattern threw most of them away; noise is not called extra at 5 su.
TEST(Difference, AcceptsClearSatellitesFromFiveSu) {
  int clear = 0, found = 0, found_at_10 = 0;
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u})
    for (const bool time_of_flight : {false, true}) {
      SCOPED_TRACE(std::string(time_of_flight ? "tof" : "cw") + " seed " + std::to_string(seed));
      SimOptions o;
      o.seed = seed;
      if (time_of_flight) o.time_of_flight = true, o.x_min = 8000, o.x_max = 30000;
      const auto sim = simulate_pattern(o);
      DifferenceOptions strict;
      strict.peaks.min_significance = 10;
      const auto recalled = [&](const DifferenceOptions& options, int& n_clear) {
        const DifferenceResult r =
            difference_peaks(sim.pattern, sim.reference, options, &sim.instrument);
        EXPECT_TRUE(r.ok);
        n_clear = 0;
        int n = 0;
        for (const SimPeak& t : sim.peaks) {
          const bool near_basic = std::any_of(
              sim.peaks.begin(), sim.peaks.end(),
              [&](const SimPeak& u) { return !u.extra && std::fabs(u.x - t.x) < u.fwhm; });
          if (!t.extra || t.clarity < 10 || near_basic) continue;
          ++n_clear;
          n += std::any_of(r.peaks.begin(), r.peaks.end(), [&](const DifferencePeak& d) {
            return d.kind == DifferenceClass::extra &&
                   std::fabs(t.x - d.peak.x) < kMatchFwhm * t.fwhm;
          });
        }
        const Classified k = classify(sim, r);
        EXPECT_EQ(k.extra, k.true_extra) << "a peak called extra on no satellite";
        return n;
      };
      int n_clear = 0;
      found += recalled(DifferenceOptions{}, n_clear);
      clear += n_clear;
      found_at_10 += recalled(strict, n_clear);
    }
  std::printf("clear satellites %d: found at 5 su %d, at 10 su %d\n", clear, found, found_at_10);
  ASSERT_GE(clear, 20);
  EXPECT_GE(found, clear - clear / 10);
  EXPECT_LT(found_at_10, found - clear / 4);
}

// A strongly anisotropic expansion (c 0.3 % more than a and b): without the residue rule many
// residues pass for extra peaks; each arm of the rule rejects some, both together most.
TEST(Difference, ResidueRuleIsWhatRejects) {
  SimOptions o = two_temperatures(1, false, 0.0005);
  o.c_expansion = 0.003;
  const auto sim = simulate_pattern(o);
  DifferenceOptions off;
  off.lobe_fraction = std::numeric_limits<double>::infinity();
  off.reference_ratio = std::numeric_limits<double>::infinity();
  off.weak_reference_ratio = std::numeric_limits<double>::infinity();
  DifferenceOptions lobe_only = off, reference_only = off;
  lobe_only.lobe_fraction = DifferenceOptions{}.lobe_fraction;
  reference_only.reference_ratio = DifferenceOptions{}.reference_ratio;
  reference_only.weak_reference_ratio = DifferenceOptions{}.weak_reference_ratio;
  const auto false_extra = [&](const DifferenceOptions& options) {
    const Classified k =
        classify(sim, difference_peaks(sim.pattern, sim.reference, options, &sim.instrument));
    return k.extra - k.true_extra;
  };
  const int without = false_extra(off);
  std::printf("false extra peaks: no rule %d, lobe only %d, reference only %d, both %d\n", without,
              false_extra(lobe_only), false_extra(reference_only),
              false_extra(DifferenceOptions{}));
  // Measured: 64 without the rule, 41 and 38 with one arm, 18 with both (at 10 su, before the
  // difference's own 5 su acceptance: 13, 9 and 10, 6). A c axis 0.3 % longer moves a
  // reference peak at 70 degrees by about 1.5 FWHM, which no stretch takes up: an expansion this
  // uneven needs --min-significance 10.
  EXPECT_GE(without, 8);
  EXPECT_LT(false_extra(lobe_only), without);
  EXPECT_LT(false_extra(reference_only), without);
  EXPECT_LE(2 * false_extra(DifferenceOptions{}), without);
}

// Patterns that cannot be scaled give ok false and finite values, never a throw.
TEST(Difference, OddPairsGiveFiniteResults) {
  const auto sim = simulate_pattern(two_temperatures(1, false, 0.001));
  Pattern apart = sim.reference;
  for (double& x : apart.x) x += 200;  // no overlap
  Pattern empty;
  Pattern flat = sim.pattern;
  std::fill(flat.y.begin(), flat.y.end(), 0.0);
  struct Odd {
    const char* name;
    const Pattern& pattern;
    const Pattern& reference;
    bool ok;
  };
  for (const Odd& c : {Odd{"no overlap", sim.pattern, apart, false},
                       Odd{"empty reference", sim.pattern, empty, false},
                       Odd{"empty pattern", empty, sim.reference, false},
                       Odd{"zero reference", sim.pattern, flat, false}}) {
    SCOPED_TRACE(c.name);
    DifferenceResult r;
    ASSERT_NO_THROW(r = difference_peaks(c.pattern, c.reference, DifferenceOptions{}));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_TRUE(std::isfinite(r.scale));
    EXPECT_TRUE(std::isfinite(r.stretch));
    for (const double y : r.difference.y) ASSERT_TRUE(std::isfinite(y));
    for (const double y : r.reference) ASSERT_TRUE(std::isfinite(y));
  }
}

}  // namespace
}  // namespace magnolite
