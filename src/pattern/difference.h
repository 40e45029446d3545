// Difference mode: the reference pattern (the same sample above its transition) scaled onto the
// pattern, and the peaks of what is left, with the residues of basic peaks told from extra ones.
#pragma once

#include <string_view>
#include <vector>

#include "pattern/pattern.h"
#include "pattern/peak_finder.h"
#include "pattern/peak_options.h"

namespace magnolite {

struct DifferenceOptions {
  // The reference's x is stretched by 1 + s, s scanned over [-max_stretch, max_stretch] by
  // stretch_step and refined by a parabola: thermal expansion moves every basic peak by a
  // nearly constant fraction of its position.
  double max_stretch = 0.003;
  double stretch_step = 0.0001;
  int scale_rounds = 3;  // weighted least squares, the weights recomputed with the new scale
  // A difference peak is the residue of a basic peak when the difference's matched filter finds a
  // negative lobe within lobe_window_fwhm of it at least lobe_fraction of the peak's own
  // amplitude and lobe_significance su deep, or when the scaled reference's net height under it
  // (within reference_window_fwhm) exceeds reference_ratio times the difference peak's height.
  double lobe_window_fwhm = 1.5;
  double lobe_fraction = 0.5;
  double lobe_significance = 3;
  double reference_window_fwhm = 0.5;
  double reference_ratio = 2.0;
  // Under a reference peak the subtraction leaves a misfit that counting statistics do not
  // describe (a cell that expands unevenly, a width that changes): there a difference peak that
  // the reference's net height exceeds needs the single pattern's 10 su, not kMinSignificance.
  double weak_reference_ratio = 1.0;
  double on_reference_significance = 10;
  PeakOptions peaks = running_median_options();

  // Acceptance in a difference: the subtraction takes away the impurity, can and cryostat lines
  // and the basic phase's tails that made 10 su necessary on a single pattern; what is left is
  // counting noise (and the residues, which the rule above tells apart). Noise reaches 5 su about
  // once in three million independent positions, a pattern has a few hundred; at 10 su a
  // satellite plain to the eye, a few times the noise high over a few points, was thrown away.
  static constexpr double kMinSignificance = 5;

  static PeakOptions running_median_options() {
    PeakOptions o;
    o.background = BackgroundKind::running_median;
    o.min_significance = kMinSignificance;
    return o;
  }
};

enum class DifferenceClass { extra, residue };

struct DifferencePeak {
  Peak peak;
  DifferenceClass kind = DifferenceClass::extra;
  std::string_view reason;      // "", "negative lobe", "reference peak", "weak on a reference peak"
  double lobe = 0;              // the deepest negative filter amplitude nearby, as a positive depth
  double peak_amplitude = 0;    // the filter amplitude at the peak
  double reference_height = 0;  // the scaled reference's net height under the peak
};

struct DifferenceResult {
  double scale = 0,
         scale_su = 0;  // pattern = scale reference(x / (1 + stretch)) + b0 + b1 (x - xm)
  double stretch = 0;
  double b0 = 0, b1 = 0, xm = 0;
  Pattern difference;                 // pattern - scale reference - the line, with its su
  std::vector<double> reference;      // scale reference(x / (1 + stretch)) on the pattern's x
  PeakSearch search;                  // the difference's peaks and running-median background
  std::vector<DifferencePeak> peaks;  // each peak of search, classified
  bool ok = false;                    // false when the two patterns do not overlap enough to scale
};

// The scaling a difference was made with: pattern = scale reference(x at stretch) + b0 +
// b1 (x - xm).
struct ReferenceFit {
  double scale = 0, stretch = 0, b0 = 0, b1 = 0, xm = 0;
};
inline ReferenceFit reference_fit_of(const DifferenceResult& d) {
  return {d.scale, d.stretch, d.b0, d.b1, d.xm};
}

// The difference of a fit already made, on the pattern's x, as difference_peaks forms it (0
// where the reference does not reach): the pattern drawn again from what was recorded of it.
std::vector<double> difference_of(const Pattern& pattern, const Pattern& reference,
                                  const ReferenceFit& fit);

// The peaks of pattern - scale reference. `width` is the pattern's own width model (from
// find_peaks on it); when null it is found here the same way.
DifferenceResult difference_peaks(const Pattern& pattern, const Pattern& reference,
                                  const DifferenceOptions& options,
                                  const Instrument* instrument = nullptr,
                                  const WidthModel* width = nullptr);

}  // namespace magnolite
