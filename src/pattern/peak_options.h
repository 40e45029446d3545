// Every constant of the peak search, named, with the reason for its default.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "pattern/peak_width.h"

namespace magnolite {

// A closed interval of x in the pattern's own unit.
struct XRange {
  double lo = 0, hi = 0;
  bool contains(double x) const { return x >= lo && x <= hi; }
};

// SNIP for a measured pattern; a running median for a difference, which goes negative.
enum class BackgroundKind { snip, running_median };

struct PeakOptions {
  // Acceptance: a peak is kept when its fitted area is at least this many standard uncertainties.
  // At 5 noise and impurity lines got in on measured data; 10 held.
  double min_significance = 10;
  // A point is a candidate when the matched filter's amplitude there is this many su (the fit then
  // decides); lower than min_significance so that a peak the filter underrates is still fitted.
  double candidate_significance = 4;
  std::optional<XRange> range;  // only peaks and points inside it
  std::vector<XRange> exclude;  // points and peaks inside these are left out (can lines)

  // Background
  BackgroundKind background = BackgroundKind::snip;
  double snip_half_window_fwhm = 2.0;    // clipping half width: a peak's foot is about 2 FWHM wide
  double snip_smooth_fwhm = 0.5;         // moving average before clipping (noise biases SNIP low)
  double median_half_window_fwhm = 6.0;  // running median: wide enough that a peak is a minority
  // Before any width is known: SNIP half window as a fraction of the points, and at least this
  double estimate_window_fraction = 0.02;
  int estimate_window_min = 8;

  // Widths
  std::size_t width_estimate_peaks = 12;  // strongest maxima measured for a first width
  double fallback_fwhm_steps = 5;         // when nothing can be measured
  double min_fwhm_steps = 1.0;            // no width below this many steps
  double strong_significance = 30;        // width and asymmetry free only for peaks this strong
  // eta too only for these: it trades area with the background's level over a short window
  double eta_free_significance = 50;
  WidthFitRules width_fit;   // terms by the number of strong peaks, outliers left out
  int width_passes = 2;      // width model fits, each followed by new candidates and fits
  double default_eta = 0.5;  // Lorentzian fraction when nothing gives it

  // Detection (matched filter: a Gaussian of the local FWHM on a local constant)
  double filter_half_width_fwhm = 1.5;
  double candidate_separation_fwhm = 0.5;  // filter maxima closer than this are one candidate
  double residual_separation_fwhm = 0.5;   // a residual candidate this far from the others

  // Grouping and fitting
  double group_fwhm = 2.0;          // neighbours within 2 FWHM are fitted together
  double fit_margin_fwhm = 3.0;     // the fit window reaches this far beyond a group's outer peaks
  std::size_t max_group_peaks = 8;  // a longer chain is fitted in pieces
  // Peaks outside a group but within this of its window are held fixed and taken off its data;
  // the sweep over all groups runs this many times so each sees its neighbours fitted.
  double neighbour_reach_fwhm = 6.0;
  int fit_sweeps = 2;
  double fwhm_min_factor = 0.5;  // a free width stays within these factors of the model's
  double fwhm_max_factor = 2.5;
  double max_asymmetry = 0.6;
  double max_shift_fwhm = 1.0;  // a fitted position stays within this of its candidate
  double merge_fwhm = 0.3;      // two fitted peaks closer than this are one (the stronger kept)
  int max_iterations = 60;
  double lambda_start = 1e-3;
  double relative_tolerance = 1e-8;  // on chi^2, to stop
  double derivative_step = 1e-5;     // numeric derivatives: this times the FWHM (or 1 for eta)
  bool scale_su_by_chi2 = true;      // su times sqrt(reduced chi^2) when that exceeds 1
};

}  // namespace magnolite
