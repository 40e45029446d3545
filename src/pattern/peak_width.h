// How a pattern's peak widths change along x: from the instrument's Caglioti terms, estimated
// from the data, or fitted to the strong peaks.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "pattern/pattern.h"

namespace magnolite {

// FWHM_G^2 = g[0] f0(x) + g[1] f1(x) + g[2], with f0 = tan^2(theta), f1 = tan(theta) for 2theta
// in degrees (g = U, V, W in degrees^2), and f0 = x^2, f1 = x^4 for time of flight or d (widths
// that grow with x, as sigma^2 = s0 + s1 d^2 + s2 d^4). FWHM_L = X / cos(theta) + Y tan(theta) for
// 2theta, zero otherwise. The total FWHM and eta combine them as a Voigt; with no Lorentzian part,
// eta is the model's fixed eta.
struct WidthModel {
  XUnit unit = XUnit::two_theta;
  double g[3] = {0, 0, 0};
  double lorentz_x = 0, lorentz_y = 0;
  double eta = 0.5;         // used when the Lorentzian terms are zero
  double floor = 0;         // the smallest FWHM returned (a fraction of the step)
  std::string_view source;  // "instrument", "estimated", "fitted to N strong peaks"
  int strong_peaks = 0;     // how many peaks a fitted model came from

  double fwhm(double x) const;
  double eta_at(double x) const;
  bool valid_over(double lo, double hi) const;  // FWHM_G^2 > 0 from lo to hi
};

// The two basis values f0(x), f1(x) of a model's Gaussian part.
void width_basis(XUnit unit, double x, double& f0, double& f1);

// The instrument's widths for a 2theta pattern when it gives U, V and W; nothing otherwise
// (returns false).
bool width_from_instrument(const Instrument& instrument, XUnit unit, WidthModel& model);

// A constant (2theta) or proportional (time of flight, d) width from the half-maximum widths of
// the strongest maxima of net = y - background: the median of up to `peaks` of them. Returns false
// when no maximum has a measurable width.
bool estimate_width(const std::vector<double>& x, const std::vector<double>& net, XUnit unit,
                    std::size_t peaks, WidthModel& model);

// One strong peak's fitted width, for the model fit.
struct WidthSample {
  double x = 0, fwhm = 0, fwhm_su = 0, eta = 0;
  bool eta_fitted = false;  // eta was free in its fit (else the model's own)
};

// How a width model is fitted to strong peaks.
struct WidthFitRules {
  std::size_t full_terms = 6;  // samples for three terms
  std::size_t two_terms = 3;   // for two terms (f0 and constant); fewer scale the start model
  // A sample broader than the model by this fraction, or narrower by the other, is left out: an
  // unresolved pair fitted as one peak is only ever broader.
  double broad_outlier = 0.15, narrow_outlier = 0.5;
  int rounds = 5;  // fits with outliers left out, at most
};

// Least squares of FWHM^2 on the basis over the samples, with as many terms as the samples carry,
// keeping the result only when positive over [lo, hi]. Samples off the model by more than the
// outlier fractions are left out and the fit repeated. The start model's Lorentzian part is
// dropped: the fitted FWHM is the total one, and eta the kept samples' median.
WidthModel fit_width_model(const std::vector<WidthSample>& samples, const WidthModel& start,
                           double lo, double hi, const WidthFitRules& rules);

}  // namespace magnolite
