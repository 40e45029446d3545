// The peak search: background, widths, matched-filter candidates, group fits, acceptance.
#include "pattern/peak_finder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "pattern/background.h"
#include "pattern/peak_detect.h"
#include "pattern/peak_fit.h"

namespace magnolite {

namespace {

// The pattern with every point usable by the arithmetic: non-finite y left out, su made positive.
struct Prepared {
  std::vector<double> x, y, su;
  std::vector<char> use;
  std::vector<double> step;  // local step, > 0
  double median_step = 0;
};

// Fills out index for index with the pattern and returns false when no search is possible: an x
// that is not finite or not strictly increasing, fewer than three usable points, or no positive
// median step. Points past the shorter of x and y are dropped.
bool prepare(const Pattern& p, const PeakOptions& o, Prepared& out) {
  const std::size_t n = std::min(p.x.size(), p.y.size());
  out.x.assign(p.x.begin(), p.x.begin() + static_cast<std::ptrdiff_t>(n));
  out.y.resize(n);
  out.su.resize(n);
  // Points left out keep their place and only get use 0, so indices still match the pattern's own
  // and the background can be given for each point.
  out.use.assign(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(out.x[i])) return false;
    const double y = p.y[i];
    out.y[i] = std::isfinite(y) ? y : 0;
    const double su = i < p.su.size() ? p.su[i] : 0;
    // A missing, zero or non-finite su is replaced by the counting estimate sqrt(|y|), with |y|
    // taken as at least 1: y = 100 gives 10, y = 0 gives 1. Later divisions by su rely on it being
    // positive.
    out.su[i] = std::isfinite(su) && su > 0 ? su : std::sqrt(std::max(std::fabs(out.y[i]), 1.0));
    if (!std::isfinite(y)) out.use[i] = 0;
    if (o.range && !o.range->contains(out.x[i])) out.use[i] = 0;
    for (const XRange& r : o.exclude)
      if (r.contains(out.x[i])) out.use[i] = 0;
  }
  // Written as a negated comparison, so equal neighbours fail as well as falling ones; the steps
  // below are then positive.
  for (std::size_t i = 1; i < n; ++i)
    if (!(out.x[i] > out.x[i - 1])) return false;
  out.step.assign(n, 0.0);
  // Central differences inside, one-sided at the two ends: x = 0, 1, 3 gives steps 1, 1.5, 2. A
  // single point would divide by b - a = 0, so it is skipped; its step stays 0 and the last test
  // rejects it.
  for (std::size_t i = 0; i < n && n > 1; ++i) {
    const std::size_t a = i > 0 ? i - 1 : 0, b = std::min(i + 1, n - 1);
    out.step[i] = (out.x[b] - out.x[a]) / static_cast<double>(b - a);
  }
  // nth_element reorders its input, so it works on a copy; out.step has to stay in point order.
  std::vector<double> steps(out.step);
  if (!steps.empty()) {
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(n / 2),
                     steps.end());
    out.median_step = steps[n / 2];
  }
  return std::count(out.use.begin(), out.use.end(), 1) >= 3 && out.median_step > 0;
}

// Turns a half width given in FWHM into a number of points at each x, so the window follows both
// the local width and the local step: 2 FWHM of 0.1 at a step of 0.02 is 10 points.
std::vector<int> half_windows(const Prepared& d, const WidthModel& w, double fwhms) {
  std::vector<int> out(d.x.size());
  // Half the pattern is the widest window; the limit also keeps a huge model width from
  // overflowing the int.
  const double cap = static_cast<double>(d.x.size()) / 2;
  for (std::size_t i = 0; i < d.x.size(); ++i)
    out[i] = static_cast<int>(std::lround(std::min(cap, fwhms * w.fwhm(d.x[i]) / d.step[i])));
  return out;
}

// Works on the whole of d.y, not just the used points, because callers index the result by point.
// The windows come from the width model, so the background has to be made again whenever w
// changes.
std::vector<double> make_background(const Prepared& d, const WidthModel& w, const PeakOptions& o) {
  if (o.background == BackgroundKind::running_median)
    return running_median(d.y, half_windows(d, w, o.median_half_window_fwhm));
  const std::vector<int> hw = half_windows(d, w, o.snip_half_window_fwhm);
  // One smoothing length serves the whole pattern, taken from the FWHM in points at the middle
  // index. With 10 points and snip_smooth_fwhm 0.5 it is 2.5, which lround takes to 3.
  const double f_points = w.fwhm(d.x[d.x.size() / 2]) / d.step[d.x.size() / 2];
  const int smooth = static_cast<int>(std::lround(o.snip_smooth_fwhm * f_points / 2));
  return snip_background(moving_average(d.y, smooth), hw);
}

// The width model before any fit: the caller's, the instrument's, or measured on a coarse SNIP.
WidthModel start_width(const Prepared& d, const PeakOptions& o, XUnit unit,
                       const Instrument* instrument) {
  WidthModel w;
  if (!(instrument && width_from_instrument(*instrument, unit, w))) {
    // No width is known yet, so the window is a share of the point count: 5000 points at 0.02 give
    // 100, while 300 points would give 6 and are raised to the minimum of 8.
    const int hw =
        std::max(o.estimate_window_min, static_cast<int>(o.estimate_window_fraction * d.x.size()));
    std::vector<double> bg = o.background == BackgroundKind::snip
                                 ? snip_background(d.y, std::vector<int>(d.x.size(), hw))
                                 : running_median(d.y, std::vector<int>(d.x.size(), hw));
    std::vector<double> net(d.x.size());
    // Unused points are set to zero so that an excluded line does not show up as a strong maximum
    // in the width estimate.
    for (std::size_t i = 0; i < net.size(); ++i) net[i] = d.use[i] ? d.y[i] - bg[i] : 0;
    if (!estimate_width(d.x, moving_average(net, 1), unit, o.width_estimate_peaks, w)) {
      // Starts from a fresh model, so nothing the failed estimate may have written to w survives.
      w = WidthModel{};
      w.unit = unit;
      // The fallback width is a number of median steps: 5 steps of 0.02 give 0.1. For two_theta
      // its square goes into g[2]; for other units the square of the width relative to the middle
      // x goes into g[0], with 1e-300 guarding against a middle x of 0.
      const double f = o.fallback_fwhm_steps * d.median_step;
      if (unit == XUnit::two_theta)
        w.g[2] = f * f;
      else
        w.g[0] = (f / std::max(std::fabs(d.x[d.x.size() / 2]), 1e-300)) *
                 (f / std::max(std::fabs(d.x[d.x.size() / 2]), 1e-300));
      w.source = "fallback";
    }
    w.eta = o.default_eta;
  }
  // Set for every origin of the model, since an instrument's or an estimated width could otherwise
  // fall below what the sampling can show.
  w.floor = o.min_fwhm_steps * d.median_step;
  return w;
}

// One peak's latest fit with the facts about its group that acceptance and the width model need;
// the window, chi^2 and ok are shared by all peaks of a group.
struct Fitted {
  FittedPeak peak;
  double lo_x = 0, hi_x = 0;  // the fit window
  double chi2_reduced = 0;
  std::size_t group_size = 0;
  bool ok = false;
};

// Groups the starts (by x) into chains of neighbours within group_fwhm and fits each, with the
// other peaks reaching into its window held at their latest values and taken off the data; the
// sweep over the groups is repeated so that each sees its neighbours' fitted values.
std::vector<Fitted> fit_all(const Prepared& d, const std::vector<double>& bg,
                            std::vector<FitStart> starts, const PeakOptions& o) {
  // Both the chaining and the window ends below need x order. The result is in this order too, not
  // in the caller's.
  std::sort(starts.begin(), starts.end(),
            [](const FitStart& a, const FitStart& b) { return a.shape.x0 < b.shape.x0; });
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  // Each group is [g0, g1) and holds at least one peak, so the loop always advances. With FWHM 0.1
  // and group_fwhm 2, peaks at 10.0, 10.15, 10.3 and 10.6 give [0, 3) and [3, 4): the gaps of 0.15
  // are within 0.2, the gap of 0.3 is not.
  for (std::size_t g0 = 0, g1 = 0; g0 < starts.size(); g0 = g1) {
    g1 = g0 + 1;
    while (g1 < starts.size() && g1 - g0 < o.max_group_peaks &&
           starts[g1].shape.x0 - starts[g1 - 1].shape.x0 <=
               o.group_fwhm * std::max(starts[g1].shape.fwhm, starts[g1 - 1].shape.fwhm))
      ++g1;
    groups.emplace_back(g0, g1);
  }
  std::vector<Fitted> out(starts.size());
  // Filled before any fit, so that in the first sweep a group can already subtract neighbours that
  // come later, at their start values.
  for (std::size_t k = 0; k < starts.size(); ++k) {
    out[k].peak.shape = starts[k].shape;
    out[k].peak.area = starts[k].area;
    out[k].peak.shape_free = starts[k].shape_free;
    out[k].peak.eta_free = starts[k].eta_free;
  }
  std::vector<double> x, y, su;
  std::vector<char> use;
  for (int sweep = 0; sweep < o.fit_sweeps; ++sweep) {
    for (const auto& [g0, g1] : groups) {
      std::vector<FitStart> group;
      for (std::size_t k = g0; k < g1; ++k) {
        FitStart s = starts[k];
        // Only a successful fit with positive area is taken as the next start; otherwise the peak
        // goes back to its original start rather than carrying on from a bad result.
        if (sweep > 0 && out[k].ok && out[k].peak.area > 0) {
          s.shape = out[k].peak.shape;
          s.area = out[k].peak.area;
        }
        group.push_back(s);
      }
      // The window is laid round the starts, not the fitted positions, so it is the same in every
      // sweep.
      const double lo_x = starts[g0].shape.x0 - o.fit_margin_fwhm * starts[g0].shape.fwhm;
      const double hi_x = starts[g1 - 1].shape.x0 + o.fit_margin_fwhm * starts[g1 - 1].shape.fwhm;
      std::size_t lo = 0, hi = 0;
      index_range(d.x, lo_x, hi_x, lo, hi);
      x.assign(d.x.begin() + static_cast<std::ptrdiff_t>(lo),
               d.x.begin() + static_cast<std::ptrdiff_t>(hi));
      y.assign(d.y.begin() + static_cast<std::ptrdiff_t>(lo),
               d.y.begin() + static_cast<std::ptrdiff_t>(hi));
      su.assign(d.su.begin() + static_cast<std::ptrdiff_t>(lo),
                d.su.begin() + static_cast<std::ptrdiff_t>(hi));
      use.assign(d.use.begin() + static_cast<std::ptrdiff_t>(lo),
                 d.use.begin() + static_cast<std::ptrdiff_t>(hi));
      // The neighbours outside the group, as they stand.
      for (std::size_t k = 0; k < starts.size(); ++k) {
        if (k >= g0 && k < g1) continue;
        const FittedPeak& p = out[k].peak;
        // Skips a neighbour whose distance from the window's centre exceeds half the window plus
        // its reach. For a window from 10.0 to 10.6, FWHM 0.1 and a reach of 6, peaks centred
        // between 9.4 and 11.2 are subtracted. An area that is zero, negative or NaN is skipped
        // too.
        if (!(p.area > 0) || std::fabs(p.shape.x0 - (lo_x + hi_x) / 2) >
                                 (hi_x - lo_x) / 2 + o.neighbour_reach_fwhm * p.shape.fwhm)
          continue;
        // y is the window's own copy, so the subtraction leaves d.y untouched for the other groups
        // and sweeps.
        for (std::size_t i = 0; i < x.size(); ++i) y[i] -= p.area * pseudo_voigt(p.shape, x[i]);
      }
      // The start background: a straight line through the SNIP background over the window.
      const double xc = (lo_x + hi_x) / 2;
      double sw = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
      for (std::size_t i = lo; i < hi; ++i) {
        const double u = d.x[i] - xc;
        sw += 1, sx += u, sxx += u * u, sy += bg[i], sxy += u * bg[i];
      }
      const double det = sw * sxx - sx * sx;
      // With one point or none det is 0: the slope is then 0 and the level is that point's
      // background, or 0.
      const double b1 = det > 0 ? (sw * sxy - sx * sy) / det : 0;
      const double b0 = sw > 0 ? (sy - b1 * sx) / sw : 0;
      // The vectors hold just the window, so the fit's indices run from 0 and not from lo.
      const GroupFit fit = fit_group(FitData{x, y, su, use}, 0, x.size(), group, b0, b1, xc, o);
      for (std::size_t k = g0; k < g1; ++k) {
        // fit_group returns no peaks when the window has too few points; the peak then keeps its
        // last values and is marked not ok. Results are stored at once, so later groups of the
        // same sweep already subtract them.
        if (fit.peaks.size() == g1 - g0) out[k].peak = fit.peaks[k - g0];
        out[k].lo_x = lo_x, out[k].hi_x = hi_x;
        out[k].chi2_reduced = fit.chi2_reduced;
        out[k].group_size = g1 - g0;
        out[k].ok = fit.ok && fit.peaks.size() == g1 - g0;
      }
    }
  }
  return out;
}

// The filter gives a height, the fit wants an area, hence the conversion with the model's shape.
// With the default limits, a significance of 40 frees width and asymmetry, and 60 frees eta as
// well.
FitStart start_at(const Prepared& d, std::size_t i, const FilterResult& filter, const WidthModel& w,
                  const PeakOptions& o) {
  FitStart s;
  s.shape.x0 = d.x[i];
  s.shape.fwhm = w.fwhm(d.x[i]);
  s.shape.eta = w.eta_at(d.x[i]);
  s.area = filter.amplitude[i] * pseudo_voigt_area_per_height(s.shape.fwhm, s.shape.eta);
  s.shape_free = filter.significance[i] >= o.strong_significance;
  s.eta_free = filter.significance[i] >= o.eta_free_significance;
  return s;
}

std::vector<double> net_of(const Prepared& d, const std::vector<double>& bg) {
  std::vector<double> net(d.y.size());
  for (std::size_t i = 0; i < net.size(); ++i) net[i] = d.y[i] - bg[i];
  return net;
}

// Gives 0 when there is no su, so such a peak fails any positive threshold.
double significance(const FittedPeak& f) { return f.area_su > 0 ? f.area / f.area_su : 0; }

// Candidates, fits, then candidates in what the fits left, fitted again with the rest.
std::vector<Fitted> detect_and_fit(const Prepared& d, const std::vector<double>& bg,
                                   const WidthModel& w, const PeakOptions& o) {
  std::vector<double> net = net_of(d, bg);
  const FilterResult filter = matched_filter(d.x, net, d.su, d.use, w, o.filter_half_width_fwhm);
  std::vector<FitStart> starts;
  for (const std::size_t i :
       filter_maxima(d.x, filter, w, o.candidate_significance, o.candidate_separation_fwhm))
    starts.push_back(start_at(d, i, filter, w, o));
  // The fit gets the raw counts and the background, not net, because each group refines its own
  // linear background from that start.
  std::vector<Fitted> fitted = fit_all(d, bg, starts, o);
  // What the fits leave: a shoulder the filter merged into its neighbour.
  for (const Fitted& f : fitted) {
    std::size_t lo = 0, hi = 0;
    index_range(d.x, f.lo_x, f.hi_x, lo, hi);
    for (std::size_t i = lo; i < hi; ++i)
      net[i] -= f.peak.area * pseudo_voigt(f.peak.shape, d.x[i]);
  }
  const FilterResult rest = matched_filter(d.x, net, d.su, d.use, w, o.filter_half_width_fwhm);
  std::vector<FitStart> more;
  for (const std::size_t i :
       filter_maxima(d.x, rest, w, o.candidate_significance, o.candidate_separation_fwhm)) {
    // Measured from the first candidates' positions, not the fitted ones. At FWHM 0.1 and 0.5
    // FWHM, a residual maximum less than 0.05 from an earlier candidate is taken as the misfit of
    // that peak and dropped.
    const double sep = o.residual_separation_fwhm * w.fwhm(d.x[i]);
    const bool apart = std::none_of(starts.begin(), starts.end(), [&](const FitStart& s) {
      return std::fabs(s.shape.x0 - d.x[i]) < sep;
    });
    if (apart) more.push_back(start_at(d, i, rest, w, o));
  }
  if (more.empty()) return fitted;
  // Everything again, the fitted peaks starting where they ended.
  std::vector<FitStart> all = more;
  for (const Fitted& f : fitted) {
    // A peak fitted to no area or less would only disturb the second round, so it is not started
    // again.
    if (!(f.peak.area > 0)) continue;
    FitStart s;
    s.shape = f.peak.shape;
    s.area = f.peak.area;
    s.shape_free = f.peak.shape_free;
    s.eta_free = f.peak.eta_free;
    all.push_back(s);
  }
  return fit_all(d, bg, all, o);
}

// The tests are mostly written as negated comparisons so that a NaN fails them. A peak must have a
// usable fit, enough significance, and a position inside its window, the data, the range and none
// of the exclusions.
bool acceptable(const Prepared& d, const Fitted& f, const PeakOptions& o) {
  const FittedPeak& p = f.peak;
  if (!f.ok || !(p.area > 0) || !(p.area_su > 0) || !std::isfinite(p.x_su)) return false;
  if (!(significance(p) >= o.min_significance)) return false;
  if (!(p.shape.x0 > f.lo_x && p.shape.x0 < f.hi_x)) return false;
  // A fit window can reach past the ends of the data, so being inside the window is not enough.
  if (!(p.shape.x0 >= d.x.front() && p.shape.x0 <= d.x.back())) return false;
  if (o.range && !o.range->contains(p.shape.x0)) return false;
  for (const XRange& r : o.exclude)
    if (r.contains(p.shape.x0)) return false;
  return std::isfinite(p.shape.fwhm) && p.shape.fwhm > 0 && std::isfinite(p.height);
}

}  // namespace

PeakSearch find_peaks(const Pattern& pattern, const PeakOptions& options,
                      const Instrument* instrument, const WidthModel* width) {
  PeakSearch out;
  Prepared d;
  if (!prepare(pattern, options, d)) {
    // d.y is finite even here: bad values were replaced by 0, and those not reached before the
    // return are still 0.
    out.background = d.y;
    out.used = d.use;
    return out;
  }
  WidthModel w = width ? *width : start_width(d, options, pattern.unit, instrument);
  // The caller's floor can be raised to this pattern's sampling limit but not lowered.
  if (width) w.floor = std::max(w.floor, options.min_fwhm_steps * d.median_step);
  std::vector<double> bg = make_background(d, w, options);
  std::vector<Fitted> fitted = detect_and_fit(d, bg, w, options);
  // The strong peaks' own widths make the model the weak ones are fitted with; only those fitted
  // alone, as a pair fitted as one peak looks broad. Repeated, since the candidates and groups
  // depend on the widths.
  for (int pass = 0; !width && pass < options.width_passes; ++pass) {
    std::vector<WidthSample> samples;
    for (const Fitted& f : fitted) {
      const FittedPeak& p = f.peak;
      if (acceptable(d, f, options) && p.shape_free && f.group_size == 1 &&
          significance(p) >= options.strong_significance && p.fwhm_su > 0)
        samples.push_back({p.shape.x0, p.shape.fwhm, p.fwhm_su, p.shape.eta, p.eta_free});
    }
    // Without samples the model, background and fits of the previous round stand, and they belong
    // together.
    if (samples.empty()) break;
    // The searches find something because prepare demanded at least three used points.
    const std::size_t used_first =
        static_cast<std::size_t>(std::find(d.use.begin(), d.use.end(), 1) - d.use.begin());
    // Counts back from the end: for use = 0 1 1 0 the reverse search stops after 1, giving 4 - 1 -
    // 1 = 2.
    const std::size_t used_last =
        d.use.size() - 1 -
        static_cast<std::size_t>(std::find(d.use.rbegin(), d.use.rend(), 1) - d.use.rbegin());
    w = fit_width_model(samples, w, d.x[used_first], d.x[used_last], options.width_fit);
    w.floor = options.min_fwhm_steps * d.median_step;
    // The order matters: the background windows follow the new widths, and detection needs both.
    bg = make_background(d, w, options);
    fitted = detect_and_fit(d, bg, w, options);
  }
  out.candidates = fitted.size();
  // These point into fitted, which must not change until the output has been built.
  std::vector<const Fitted*> kept;
  for (const Fitted& f : fitted)
    if (acceptable(d, f, options)) kept.push_back(&f);
  std::sort(kept.begin(), kept.end(),
            [](const Fitted* a, const Fitted* b) { return a->peak.shape.x0 < b->peak.shape.x0; });
  // Two fits on one peak (a residual candidate on a shoulder that was not one): the stronger.
  std::vector<const Fitted*> merged;
  // Comparing with the last kept peak is enough because the list is in x order. With FWHM 0.1 and
  // merge_fwhm 0.3 the limit is 0.03: of peaks at 10.00, 10.02 and 10.04 the second meets the
  // first; if it is the stronger it replaces it and then meets the third, if not, the third stays
  // as a peak of its own.
  for (const Fitted* f : kept) {
    if (!merged.empty() &&
        f->peak.shape.x0 - merged.back()->peak.shape.x0 < options.merge_fwhm * f->peak.shape.fwhm) {
      if (significance(f->peak) > significance(merged.back()->peak)) merged.back() = f;
      continue;
    }
    merged.push_back(f);
  }
  // Peaks and shapes are added together, so the same index means the same peak in both.
  for (const Fitted* f : merged) {
    const FittedPeak& p = f->peak;
    Peak peak;
    peak.x = p.shape.x0;
    peak.x_su = p.x_su;
    peak.fwhm = p.shape.fwhm;
    peak.height = p.height;
    peak.area = p.area;
    peak.area_su = p.area_su;
    peak.significance = significance(p);
    out.peaks.push_back(peak);
    out.shapes.push_back(p.shape);
  }
  out.background = std::move(bg);
  out.used = std::move(d.use);
  out.width = w;
  return out;
}

}  // namespace magnolite
