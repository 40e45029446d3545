// From a simulated powder pattern to k: the pattern, its instrument file (without the zero) and the
// basic phase's cell are given as a user gives them; the extraction finds the extra peaks, corrects
// the zero and writes the observation file, and the search on it puts the true vector first.
#include <gtest/gtest.h>

#include "driver/session.h"
#include "support/pattern_problem.h"
#include "support/program_run.h"

namespace magnolite::testing {
namespace {

struct PatternCase {
  const char* name;
  SimOptions sim;
  bool reference = false;
};

SimOptions tetragonal_half_c() {
  SimOptions s;
  s.seed = 3;
  s.cell = {5.2, 5.2, 7.1, 90, 90, 90};
  s.space_group = "P 4/m m m";
  s.k = {0, 0, 0.5};
  s.zero = 0.07;
  return s;
}

SimOptions hexagonal_third() {
  SimOptions s;
  s.seed = 8;
  s.cell = {5.9, 5.9, 4.3, 90, 90, 120};
  s.space_group = "P 6/m m m";
  s.k = {1.0 / 3, 1.0 / 3, 0};
  s.wavelength = 2.4;
  s.zero = -0.09;
  // A strong order: the satellites stand out of the noise at low angle, where they are narrow.
  s.extra_height_min = 80;
  s.extra_height_max = 300;
  return s;
}

// Time of flight, k = 0 on the positions the glide and screw axes forbid.
SimOptions orthorhombic_zero_tof() {
  SimOptions s;
  s.seed = 5;
  s.cell = {5.6, 7.8, 5.5, 90, 90, 90};
  s.space_group = "P n m a";
  s.k = {0, 0, 0};
  s.time_of_flight = true;
  s.x_min = 4000;
  s.x_max = 60000;
  s.zero = -3;
  // A strong order: with the default heights few satellites stand out, and peaks a few widths
  // apart blend.
  s.extra_height_min = 80;
  s.extra_height_max = 300;
  return s;
}

TEST(PatternToK, TheTrueVectorComesFirst) {
  const PatternCase cases[] = {
      {"CW, one pattern, P 4/m m m, k = (0, 0, 1/2)", tetragonal_half_c()},
      {"CW with a reference, P 6/m m m, k = (1/3, 1/3, 0)", hexagonal_third(), true},
      {"TOF, one pattern, P n m a, k = 0", orthorhombic_zero_tof()},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    PatternProblem p;
    p.sim = c.sim;
    const SimResult sim = simulate_pattern(p.sim);
    const PeaksOptions options = write_pattern_problem(p, sim, dir.path(), c.reference);
    const PeaksOutcome out = extract_peaks(options);
    ASSERT_EQ(out.status, PeaksOutcome::done) << out.stop_text;
    ASSERT_FALSE(out.sat_text.empty()) << "no extra peak found; the peaks:\n" << out.csv;

    // The observations are the truth's extra peaks, at their positions less the true zero.
    const ExtraScore score = score_extra_peaks(sim, out, p.sim.zero);
    EXPECT_GE(score.in_sat, 3);
    EXPECT_EQ(score.in_sat_false, 0);
    EXPECT_LT(score.worst_position_error, 1.0);

    RunOptions run;
    run.no_wait = true;
    run.fom = true;
    run.threads = 1;
    const magnolite::RunOutcome found = run_in_memory(out.sat_text, "pattern.sat", run);
    ASSERT_EQ(found.status, magnolite::RunOutcome::done) << found.stop_text;
    const auto& candidates = found.search.outcome.k.candidates.candidates;
    ASSERT_FALSE(candidates.empty());
    EXPECT_TRUE(same_k(out, candidates.front().shown(), p.sim.k))
        << "first " << k_name(candidates.front().shown()) << ", truth " << k_name(p.sim.k);
  }
}

}  // namespace
}  // namespace magnolite::testing
