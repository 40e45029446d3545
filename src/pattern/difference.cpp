// Difference mode: scaling with a stretch scan, the difference's peaks, and the residue rule.
#include "pattern/difference.h"

#include <algorithm>
#include <cmath>

#include "pattern/background.h"
#include "pattern/linear_solve.h"
#include "pattern/peak_detect.h"

namespace magnolite {

namespace {

// Where the reference holds what the pattern holds at x, the reference's cell expanded by
// 1 + stretch: d times 1 + stretch. Time of flight and d are proportional to d; a 2theta moves
// as sin(theta) = lambda / 2d, which a stretch of x itself would follow only at low angles.
double reference_x(XUnit unit, double x, double stretch) {
  constexpr double kHalfRadian = 3.14159265358979323846 / 360;  // degrees 2theta to theta
  if (unit != XUnit::two_theta) return x / (1 + stretch);
  const double s = std::sin(x * kHalfRadian) / (1 + stretch);
  return s < 1 ? std::asin(s) / kHalfRadian : x;
}

// The reference (y and su) at reference_x, by linear interpolation; ok false outside it.
struct Resampled {
  std::vector<double> y, su;
  // Where this is 0, y and su are 0 as well and are placeholders, not data.
  std::vector<char> ok;
};

Resampled resample(const Pattern& ref, const std::vector<double>& x, double stretch) {
  Resampled r;
  const std::size_t n = x.size(), m = std::min(ref.x.size(), ref.y.size());
  r.y.assign(n, 0.0);
  r.su.assign(n, 0.0);
  r.ok.assign(n, 0);
  // Interpolation needs two points; with fewer, the whole reference counts as not covering x.
  if (m < 2) return r;
  for (std::size_t i = 0; i < n; ++i) {
    const double at = reference_x(ref.unit, x[i], stretch);
    // Finds the first reference point strictly above the wanted position, so points j - 1 and j
    // enclose it. A position equal to the last reference x finds none and counts as outside.
    const auto it =
        std::upper_bound(ref.x.begin(), ref.x.begin() + static_cast<std::ptrdiff_t>(m), at);
    if (it == ref.x.begin() || it == ref.x.begin() + static_cast<std::ptrdiff_t>(m)) continue;
    const std::size_t j = static_cast<std::size_t>(it - ref.x.begin());
    const double x0 = ref.x[j - 1], x1 = ref.x[j];
    if (!(x1 > x0)) continue;
    const double t = (at - x0) / (x1 - x0);
    const double y = ref.y[j - 1] + t * (ref.y[j] - ref.y[j - 1]);
    // The su list may be shorter than y; a missing entry counts as 0 here, and the square root of
    // the counts replaces the result if that is 0 too.
    const double s0 = j - 1 < ref.su.size() ? ref.su[j - 1] : 0;
    const double s1 = j < ref.su.size() ? ref.su[j] : 0;
    // Interpolated linearly rather than in quadrature: halfway between two points of su 10 this
    // gives 10, not 7.1, so the error does not dip between the reference's points.
    const double su = (1 - t) * s0 + t * s1;
    if (!std::isfinite(y) || !std::isfinite(su)) continue;
    r.y[i] = y;
    r.su[i] = su > 0 ? su : std::sqrt(std::max(std::fabs(y), 1.0));
    r.ok[i] = 1;
  }
  return r;
}

struct ScaleFit {
  double scale = 0, scale_su = 0, b0 = 0, b1 = 0, chi2 = 0;
  // The numbers above mean something only when this is true.
  bool ok = false;
};

// Weighted least squares of pattern = c ref + b0 + b1 (x - xm), weights 1 / (su_p^2 + c^2
// su_r^2) recomputed with each new c.
ScaleFit fit_scale(const Pattern& p, const Resampled& r, const std::vector<char>& use, double xm,
                   int rounds) {
  ScaleFit f;
  // The weights depend on the scale being sought, so the first round assumes 1 and each later
  // round uses the scale just found.
  double c = 1;
  const std::size_t n = std::min(p.x.size(), p.y.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> a(9, 0.0), b(3, 0.0);
    std::size_t points = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // use leaves out the points outside the caller's range or in its exclusions, ok those the
      // reference does not cover.
      if (!r.ok[i] || !use[i] || !std::isfinite(p.y[i])) continue;
      const double sp = i < p.su.size() && p.su[i] > 0 ? p.su[i] : 1;
      const double w = 1 / (sp * sp + c * c * r.su[i] * r.su[i]);
      // The slope is measured from xm, which makes b0 the constant at the middle of the pattern
      // and keeps b0 and b1 from being strongly correlated.
      const double basis[3] = {r.y[i], 1, p.x[i] - xm};
      for (int k = 0; k < 3; ++k) {
        b[k] += w * basis[k] * p.y[i];
        for (int l = 0; l < 3; ++l) a[k * 3 + l] += w * basis[k] * basis[l];
      }
      ++points;
    }
    std::vector<double> cov;
    if (points < 4 || !invert_normal(a, cov, 3) || !solve_linear(a, b, 3)) return f;
    c = b[0];
    f.scale = b[0], f.b0 = b[1], f.b1 = b[2];
    // Taken straight from the inverse normal matrix, so it rests on the given errors and is not
    // enlarged for a poor fit.
    f.scale_su = std::sqrt(cov[0]);
    f.ok = std::isfinite(c);
  }
  // Summed again after the rounds, with the final scale in both the residuals and the weights, so
  // that the stretches of the scan are compared on the finished fits.
  f.chi2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!r.ok[i] || !use[i] || !std::isfinite(p.y[i])) continue;
    const double sp = i < p.su.size() && p.su[i] > 0 ? p.su[i] : 1;
    const double res = p.y[i] - f.scale * r.y[i] - f.b0 - f.b1 * (p.x[i] - xm);
    f.chi2 += res * res / (sp * sp + f.scale * f.scale * r.su[i] * r.su[i]);
  }
  return f;
}

// The maximum of v over [x0 - h, x0 + h] (sign = 1) or the minimum (sign = -1), as sign * value.
double extreme_near(const std::vector<double>& x, const std::vector<double>& v, double x0, double h,
                    double sign) {
  std::size_t lo = 0, hi = 0;
  index_range(x, x0 - h, x0 + h, lo, hi);
  // Starting at 0 means the result is never negative: for the values -3, 2, 5 the sign 1 gives 5
  // and the sign -1 gives 3, and for 2, 5 the sign -1 gives 0. An empty range gives 0 too.
  double best = 0;
  for (std::size_t i = lo; i < hi; ++i) best = std::max(best, sign * v[i]);
  return best;
}

}  // namespace

// Rebuilds the difference from a stored fit with the same formula as difference_peaks, without
// fitting again. Points the reference does not cover stay 0, and a y that is not finite counts as
// 0.
std::vector<double> difference_of(const Pattern& pattern, const Pattern& reference,
                                  const ReferenceFit& fit) {
  const std::size_t n = std::min(pattern.x.size(), pattern.y.size());
  std::vector<double> x(pattern.x.begin(), pattern.x.begin() + static_cast<std::ptrdiff_t>(n));
  const Resampled r = resample(reference, x, fit.stretch);
  std::vector<double> out(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!r.ok[i]) continue;
    const double y = std::isfinite(pattern.y[i]) ? pattern.y[i] : 0;
    const double scaled = fit.scale * r.y[i];
    out[i] = y - scaled - fit.b0 - fit.b1 * (pattern.x[i] - fit.xm);
  }
  return out;
}

DifferenceResult difference_peaks(const Pattern& pattern, const Pattern& reference,
                                  const DifferenceOptions& options, const Instrument* instrument,
                                  const WidthModel* width) {
  DifferenceResult out;
  const std::size_t n = std::min(pattern.x.size(), pattern.y.size());
  out.difference.file = pattern.file;
  out.difference.unit = pattern.unit;
  out.difference.bank = pattern.bank;
  out.difference.title = "difference";
  out.difference.x.assign(pattern.x.begin(), pattern.x.begin() + static_cast<std::ptrdiff_t>(n));
  // Filled before the first return, so a caller finds arrays of the pattern's length even when ok
  // is false.
  out.difference.y.assign(n, 0.0);
  out.difference.su.assign(n, 1.0);
  out.reference.assign(n, 0.0);
  if (n < 4) return out;
  // Strictly increasing x is a precondition of what follows: the step between neighbours is a
  // divisor further down.
  for (std::size_t i = 1; i < n; ++i)
    if (!(pattern.x[i] > pattern.x[i - 1])) return out;
  const PeakOptions& po = options.peaks;
  // This mask restricts only the fit of scale and stretch; the peak searches get the range and
  // exclusions through their options.
  std::vector<char> use(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (po.range && !po.range->contains(pattern.x[i])) use[i] = 0;
    for (const XRange& r : po.exclude)
      if (r.contains(pattern.x[i])) use[i] = 0;
  }
  out.xm = (pattern.x.front() + pattern.x[n - 1]) / 2;

  // The stretch scan, then a parabola through the best and its neighbours.
  const int steps = static_cast<int>(std::lround(options.max_stretch / options.stretch_step));
  std::vector<double> chi2;
  int best = -1;
  for (int k = -steps; k <= steps; ++k) {
    const double s = k * options.stretch_step;
    const ScaleFit f = fit_scale(pattern, resample(reference, out.difference.x, s), use, out.xm,
                                 options.scale_rounds);
    // A failed fit still takes a slot, because the stretch is worked out from the index into this
    // list.
    chi2.push_back(f.ok ? f.chi2 : INFINITY);
    if (f.ok && (best < 0 || f.chi2 < chi2[static_cast<std::size_t>(best)]))
      best = static_cast<int>(chi2.size()) - 1;
  }
  if (best < 0) return out;
  double stretch = (best - steps) * options.stretch_step;
  // At either end of the scan one neighbour is missing, so the stretch stays on the grid.
  if (best > 0 && best + 1 < static_cast<int>(chi2.size())) {
    const double c0 = chi2[static_cast<std::size_t>(best) - 1],
                 c1 = chi2[static_cast<std::size_t>(best)],
                 c2 = chi2[static_cast<std::size_t>(best) + 1];
    // A neighbour whose fit failed makes this infinite, and the refinement is skipped. For chi2
    // values of 12, 10, 11 the curvature is 3 and the shift is (12 - 11) / 6 = 0.17 of a step
    // towards the lower neighbour.
    const double curve = c0 - 2 * c1 + c2;
    if (curve > 0 && std::isfinite(curve))
      stretch += options.stretch_step * std::clamp((c0 - c2) / (2 * curve), -0.5, 0.5);
  }
  // The refined stretch lies between the scan's points, so the reference is resampled and the
  // scale fitted once more for it.
  const Resampled r = resample(reference, out.difference.x, stretch);
  const ScaleFit f = fit_scale(pattern, r, use, out.xm, options.scale_rounds);
  if (!f.ok) return out;
  out.ok = true;
  out.stretch = stretch;
  out.scale = f.scale, out.scale_su = f.scale_su, out.b0 = f.b0, out.b1 = f.b1;
  for (std::size_t i = 0; i < n; ++i) {
    const double sp = i < pattern.su.size() && pattern.su[i] > 0 ? pattern.su[i] : 1;
    const double y = std::isfinite(pattern.y[i]) ? pattern.y[i] : 0;
    out.reference[i] = r.ok[i] ? f.scale * r.y[i] : 0;
    out.difference.y[i] =
        r.ok[i] ? y - out.reference[i] - f.b0 - f.b1 * (pattern.x[i] - out.xm) : 0;
    // Errors of the pattern and of the scaled reference add in quadrature. Where the reference is
    // missing its su is 0, which leaves the pattern's alone.
    out.difference.su[i] = std::sqrt(sp * sp + f.scale * f.scale * r.su[i] * r.su[i]);
  }
  // Points the reference does not cover take no part: runs of them become exclusions.
  PeakOptions diff_options = po;
  // Each uncovered run becomes one closed range from its first to its last point; without it the
  // zeros stored there would enter the search as if they were measured.
  for (std::size_t i = 0; i < n;) {
    if (r.ok[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < n && !r.ok[j + 1]) ++j;
    diff_options.exclude.push_back({pattern.x[i], pattern.x[j]});
    i = j + 1;
  }
  // Declared outside the branch because width may point into it until the search below has run.
  PeakSearch own;
  // Without a width model from the caller, one is taken from the whole pattern rather than from
  // the difference, which may hold few peaks.
  if (!width) {
    PeakOptions pattern_options = po;
    pattern_options.background = BackgroundKind::snip;
    own = find_peaks(pattern, pattern_options, instrument);
    width = &own.width;
  }
  out.search = find_peaks(out.difference, diff_options, instrument, width);

  // The residue rule. The lobe is looked for in what the fitted peaks leave of the net difference,
  // with a filter without a constant (a constant makes side lobes beside every peak).
  std::vector<double> net(n), rest(n);
  for (std::size_t i = 0; i < n; ++i) net[i] = out.difference.y[i] - out.search.background[i];
  rest = net;
  for (std::size_t k = 0; k < out.search.peaks.size(); ++k) {
    const Peak& p = out.search.peaks[k];
    std::size_t lo = 0, hi = 0;
    index_range(out.difference.x, p.x - po.fit_margin_fwhm * p.fwhm * 4,
                p.x + po.fit_margin_fwhm * p.fwhm * 4, lo, hi);
    for (std::size_t i = lo; i < hi; ++i)
      rest[i] -= p.area * pseudo_voigt(out.search.shapes[k], out.difference.x[i]);
  }
  std::vector<char> all(n, 1);
  const FilterResult filter = matched_filter(out.difference.x, net, out.difference.su, all,
                                             out.search.width, po.filter_half_width_fwhm, false);
  const FilterResult left = matched_filter(out.difference.x, rest, out.difference.su, all,
                                           out.search.width, po.filter_half_width_fwhm, false);
  std::vector<int> hw(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The last point has no successor and uses the step behind it.
    const double step =
        i + 1 < n ? pattern.x[i + 1] - pattern.x[i] : pattern.x[i] - pattern.x[i - 1];
    // The half window is turned from a multiple of the FWHM into points, since steps may be
    // uneven: 2 FWHM of 0.1 at a step of 0.02 is 10 points. It is capped at half the pattern.
    hw[i] = static_cast<int>(std::lround(
        std::min(static_cast<double>(n) / 2,
                 po.snip_half_window_fwhm * out.search.width.fwhm(pattern.x[i]) / step)));
  }
  // The background is taken off the scaled reference so that reference_height measures a peak
  // above its surroundings and not the level it stands on.
  const std::vector<double> ref_bg = snip_background(out.reference, hw);
  std::vector<double> ref_net(n);
  for (std::size_t i = 0; i < n; ++i) ref_net[i] = out.reference[i] - ref_bg[i];
  for (const Peak& p : out.search.peaks) {
    DifferencePeak d;
    d.peak = p;
    d.peak_amplitude = extreme_near(out.difference.x, filter.amplitude, p.x, p.fwhm / 2, 1);
    d.lobe = extreme_near(out.difference.x, filter.amplitude, p.x,
                          options.lobe_window_fwhm * p.fwhm, -1);
    const double lobe_sig = extreme_near(out.difference.x, filter.significance, p.x,
                                         options.lobe_window_fwhm * p.fwhm, -1);
    d.reference_height =
        extreme_near(out.difference.x, ref_net, p.x, options.reference_window_fwhm * p.fwhm, 1);
    // The rules are tried in this order and the first that holds gives the reason, so a peak with
    // a lobe that also lies on a reference peak is reported for the lobe.
    if (d.lobe >= options.lobe_fraction * d.peak_amplitude &&
        lobe_sig >= options.lobe_significance) {
      d.kind = DifferenceClass::residue;
      d.reason = "negative lobe";
    } else if (d.reference_height > options.reference_ratio * p.height) {
      // Both heights are on the pattern's scale, because ref_net comes from the reference already
      // multiplied by the fitted scale.
      d.kind = DifferenceClass::residue;
      d.reason = "reference peak";
    } else if (d.reference_height > options.weak_reference_ratio * p.height &&
               p.significance < options.on_reference_significance) {
      // Reached only by a peak that passed the reference_ratio test; one at or above
      // on_reference_significance is not classed as residue here.
      d.kind = DifferenceClass::residue;
      d.reason = "weak on a reference peak";
    }
    // Residues are marked, not removed, so this list has the same length and order as the peaks of
    // the search.
    out.peaks.push_back(d);
  }
  return out;
}

}  // namespace magnolite
