// Which peaks are the basic phase's and which are extra: the classes of the peaks, the choice of
// the extra peaks for the observation file, and the tolerance taken from them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pattern/calibration.h"

namespace magnolite {

// extra: no allowed basic reflection within the peak's window; basic: one is; excluded: left out
// by hand; residue: the derivative-shaped remainder of a basic peak in a difference pattern.
enum class PeakClass { extra, basic, excluded, residue };
const char* peak_class_name(PeakClass c);  // "extra", "basic", "excluded", "residue"

// What the user (or the difference analysis, for residue) says of one peak; none leaves it to
// the window.
enum class PeakOverride { none, force_extra, force_basic, exclude, residue };

struct ClassifiedPeak {
  Peak peak;
  double x_corrected = 0;  // x less the zero and the displacement
  double d = 0;            // angstrom, from x_corrected
  PeakClass cls = PeakClass::extra;
  bool forced = false;  // the class comes from an override
  // The nearest basic reflection at the calibration (none when the phase has none in range):
  std::optional<std::array<int, 3>> hkl;
  double nearest_x = 0;   // its calibrated position
  double difference = 0;  // peak x - nearest_x
  double window = 0;      // the peak's matching window
  bool in_sat = false;    // one of the observations written to the observation file
};

// Classifies every peak. `overrides`, when not empty, has one entry per peak.
std::vector<ClassifiedPeak> classify_peaks(const std::vector<Peak>& peaks, const Instrument& inst,
                                           const std::vector<BasicReflection>& reflections,
                                           const Calibration& calibration,
                                           const MatchWindow& window,
                                           const std::vector<PeakOverride>& overrides = {});

// The extra peaks the observation file can hold: the most significant max_obs (ties: the lower
// x), of those with d >= d_min when given, listed in increasing x_corrected. Marks them in_sat.
struct ExtraSelection {
  std::vector<int> chosen;  // indices into the classified peaks
  int extra = 0;            // extra peaks in all
  int below_d_min = 0;      // of them, left out for d < d_min
  int without_d = 0;        // of them, left out for a position that has no spacing
  int dropped = 0;          // of them, left out beyond the file's limit
};
ExtraSelection select_extra_peaks(std::vector<ClassifiedPeak>& peaks, std::optional<double> d_min);

// The tolerance of the observation file: tolerance_fwhm_fraction x the median FWHM of the chosen
// peaks, and at least tolerance_su_multiple x their median position su; in the unit of x.
constexpr double tolerance_fwhm_fraction = 0.25;
constexpr double tolerance_su_multiple = 3;
double tolerance_from_peaks(const std::vector<ClassifiedPeak>& peaks,
                            const std::vector<int>& chosen);

}  // namespace magnolite
