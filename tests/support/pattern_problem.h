// Seeded problems from a powder pattern to k: a space group of each of the 14 Bravais lattices
// with a random cell, a propagation vector of the kinds met in practice (special points, k = 0
// on the absent positions of a centred lattice, lines, a few general ones), a zero shift, constant
// wavelength or time of flight, and the pattern simulated from them. They are written as the user
// would give them (NAME.xye, NAME.instprm without the zero, the cell, centring and space group as
// options), extracted, searched, and the first candidates compared with the truth.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/peaks_arguments.h"
#include "driver/peaks_run.h"
#include "support/pattern_sim.h"

namespace magnolite::testing {

struct PatternProblem {
  std::uint32_t seed = 0;
  const char* lattice = "";  // Bravais symbol: cP, oC...
  char centring = 'P';
  SimOptions sim;
  std::string k_kind;  // special, zero, line, general
};

// Draws problem `seed`; `time_of_flight` gives a TOF pattern.
PatternProblem draw_pattern_problem(std::uint32_t seed, bool time_of_flight);

// The files of a problem in `folder` (pattern.xye, reference.xye, instrument.instprm) and the
// options of magnolite-peaks on them; with a reference when `reference` is set.
PeaksOptions write_pattern_problem(const PatternProblem& p, const SimResult& sim,
                                   const std::filesystem::path& folder, bool reference);

// The extra peaks of the truth against those the extraction found: a found peak is the truth's
// when their positions lie within half the true FWHM. `clear` counts the true extra peaks that
// stand out (SimPeak::clarity at least `clear_at`); `visible` those of clarity at least
// kVisibleClarity.
//
// A difference carries the reference's noise besides the pattern's, and a fitted area's su exceeds
// the net counts' over +-1 FWHM: an extra peak of clarity below the difference's acceptance (5 su)
// can be accepted by no finder. A problem without a visible extra peak is invisible by
// construction: its miss is the simulator's, not the extraction's.
inline constexpr double kVisibleClarity = 5;
struct ExtraScore {
  int true_extra = 0, clear = 0, visible = 0;
  int found = 0, found_clear = 0;  // true extra peaks classified extra
  int called_extra = 0;            // peaks classified extra
  int called_right = 0;            // ... that are true extra peaks
  int in_sat = 0, in_sat_false = 0;
  int clear_missed_in_sat = 0;  // clear true extra peaks not among the observations
  // The largest error of the zero-corrected position of a true extra peak written to the
  // observation file, over the file's tolerance (x units): above 1, the zero or the cell is off.
  double worst_position_error = 0;
  // Their mean signed error over the tolerance: a zero or cell that is off moves them all alike,
  // a blend of two peaks moves one.
  double mean_position_error = 0;
};
ExtraScore score_extra_peaks(const SimResult& sim, const PeaksOutcome& out, double true_zero,
                             double clear_at = 10);

// True when `k` gives the satellites of `truth` for the extraction's search lattice.
bool same_k(const PeaksOutcome& out, const std::array<double, 3>& k,
            const std::array<double, 3>& truth);

// A k vector written as fractions where it is one: "(0, 0, 1/2)".
std::string k_name(const std::array<double, 3>& k);

}  // namespace magnolite::testing
