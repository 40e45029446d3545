// From a pattern to its fitted peaks: background, width model, candidates, group fits, the
// significant peaks.
#pragma once

#include <vector>

#include "pattern/pattern.h"
#include "pattern/peak_options.h"
#include "pattern/peak_profile.h"
#include "pattern/peak_width.h"

namespace magnolite {

struct PeakSearch {
  std::vector<Peak> peaks;         // the accepted peaks, by x
  std::vector<PeakShape> shapes;   // each one's fitted shape (eta, asymmetry)
  std::vector<double> background;  // one value per point of the pattern, for plotting
  std::vector<char> used;          // the points inside the range and outside the exclusions
  WidthModel width;                // the width model the weak peaks were fitted with
  std::size_t candidates = 0;      // how many were fitted, accepted or not
};

// The peaks of `pattern`. The width model is `width` when given (the difference mode passes the
// pattern's own), else fitted to the strong peaks, starting from the instrument's Caglioti terms
// when it has them or from an estimate. Never throws on odd data: a pattern with too few points,
// x not increasing, or nothing significant gives no peaks and a finite background.
PeakSearch find_peaks(const Pattern& pattern, const PeakOptions& options,
                      const Instrument* instrument = nullptr, const WidthModel* width = nullptr);

}  // namespace magnolite
