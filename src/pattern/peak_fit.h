// Least squares of one peak or one group of overlapping peaks: split pseudo-Voigts on a local
// linear background.
#pragma once

#include <cstddef>
#include <vector>

#include "pattern/peak_options.h"
#include "pattern/peak_profile.h"

namespace magnolite {

// The start of one peak: its shape (from the width model) and area. A shape_free peak fits its
// FWHM and asymmetry, and its eta too when eta_free; the others keep the start's shape and fit
// only position and area.
struct FitStart {
  PeakShape shape;
  double area = 0;
  bool shape_free = false;
  bool eta_free = false;
};

struct FittedPeak {
  PeakShape shape;
  bool shape_free = false, eta_free = false;
  double area = 0, x_su = 0, fwhm_su = 0;
  double area_su = 0;        // counting su: the shape held at its fitted values
  double area_su_shape = 0;  // with the shape's own uncertainty (free widths, eta, asymmetry)
  double height = 0;         // area / pseudo_voigt_area_per_height
};

struct GroupFit {
  std::vector<FittedPeak> peaks;
  double b0 = 0, b1 = 0, xc = 0;  // background b0 + b1 (x - xc)
  double chi2_reduced = 0;
  int iterations = 0;
  bool ok = false;  // the normal matrix could be inverted
};

// The points [lo, hi) of x, y, su with use[i] != 0 (an empty use takes all) are fitted, starting
// from `start` and the background b0 + b1 (x - xc).
struct FitData {
  const std::vector<double>& x;
  const std::vector<double>& y;
  const std::vector<double>& su;
  const std::vector<char>& use;
};
GroupFit fit_group(const FitData& data, std::size_t lo, std::size_t hi,
                   const std::vector<FitStart>& start, double b0, double b1, double xc,
                   const PeakOptions& options);

// The fitted peaks' sum (without background) at x.
double group_peaks_at(const GroupFit& fit, double x);

}  // namespace magnolite
