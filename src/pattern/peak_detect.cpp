// The matched filter and its maxima.
#include "pattern/peak_detect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace magnolite {

// Gives the half-open range [first, last) of points with lo <= x <= hi, found by bisection, so x
// must be sorted. For x = 1, 2, 3, 4, lo = 2 and hi = 3 it is 1 to 3.
void index_range(const std::vector<double>& x, double lo, double hi, std::size_t& first,
                 std::size_t& last) {
  first = static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), lo) - x.begin());
  last = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), hi) - x.begin());
  if (last < first) last = first;
}

// At each usable point, fits by weighted least squares a Gaussian of unit height centred there,
// with the model's width and optionally a constant. Points it skips keep amplitude 0, which
// filter_maxima never accepts.
FilterResult matched_filter(const std::vector<double>& x, const std::vector<double>& net,
                            const std::vector<double>& su, const std::vector<char>& use,
                            const WidthModel& width, double half_width_fwhm, bool with_constant) {
  const std::size_t n = x.size();
  FilterResult out;
  out.amplitude.assign(n, 0.0);
  out.significance.assign(n, 0.0);
  const double k4ln2 = 4 * std::numbers::ln2;
  for (std::size_t i = 0; i < n; ++i) {
    if (!use[i]) continue;
    const double f = width.fwhm(x[i]);
    if (!(f > 0)) continue;
    std::size_t lo = 0, hi = 0;
    index_range(x, x[i] - half_width_fwhm * f, x[i] + half_width_fwhm * f, lo, hi);
    // Normal equations of net = A g + c with weights 1/su^2.
    double sw = 0, sg = 0, sgg = 0, sy = 0, sgy = 0;
    for (std::size_t j = lo; j < hi; ++j) {
      if (!use[j]) continue;
      const double u = (x[j] - x[i]) / f;
      // At u = 0.5 this is exp(-ln 2) = 0.5, so f is the full width at half maximum.
      const double g = std::exp(-k4ln2 * u * u);
      const double w = 1 / (su[j] * su[j]);
      sw += w, sg += w * g, sgg += w * g * g, sy += w * net[j], sgy += w * g * net[j];
    }
    if (!with_constant) {
      // With A the only unknown its variance is 1/sgg, so A over its su is sgy / sqrt(sgg).
      if (!(sgg > 0)) continue;
      out.amplitude[i] = sgy / sgg;
      out.significance[i] = sgy / std::sqrt(sgg);
      continue;
    }
    const double det = sgg * sw - sg * sg;
    if (!(det > 1e-12 * sgg * sw) || !(sw > 0)) continue;  // too few points for two unknowns
    const double a = (sgy * sw - sg * sy) / det;
    // The diagonal element for A of the inverse normal matrix, which allows for the constant being
    // fitted too.
    const double var = sw / det;
    out.amplitude[i] = a;
    out.significance[i] = a / std::sqrt(var);
  }
  return out;
}

// Keeps a point only if no other within the separation is more significant. The filter must have
// been computed on this same x.
std::vector<std::size_t> filter_maxima(const std::vector<double>& x, const FilterResult& filter,
                                       const WidthModel& width, double threshold,
                                       double separation_fwhm) {
  std::vector<std::size_t> out;
  const std::vector<double>& s = filter.significance;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(s[i] >= threshold) || !(filter.amplitude[i] > 0)) continue;
    const double h = separation_fwhm * width.fwhm(x[i]);
    std::size_t lo = 0, hi = 0;
    index_range(x, x[i] - h, x[i] + h, lo, hi);
    bool best = true;
    // On a tie the earlier point wins, so a flat top gives one peak: significances 5, 7, 7, 4 in
    // one window keep only index 1.
    for (std::size_t j = lo; j < hi && best; ++j) best = !(s[j] > s[i] || (s[j] == s[i] && j < i));
    if (best) out.push_back(i);
  }
  return out;
}

}  // namespace magnolite
