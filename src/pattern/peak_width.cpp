// Peak width models: the instrument's Caglioti terms, an estimate from the data, a fit to strong
// peaks.
#include "pattern/peak_width.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pattern/linear_solve.h"
#include "pattern/peak_profile.h"

namespace magnolite {

namespace {

// Describes how FWHM changes along x by a squared Gaussian width, linear in two basis functions
// and a constant, with an optional Lorentzian part for 2theta. A first model can come from the
// instrument's terms or from half-maximum widths in the data; fit_width_model then adjusts it to
// strong peaks, refitting as outliers drop out. width_basis serves evaluation, the positivity
// check and the fit alike, so coefficients mean something only together with the unit they were
// made for. Angles come in as 2theta in degrees and are halved on conversion: 60 gives pi/6.
double theta_rad(double two_theta_deg) { return two_theta_deg * std::numbers::pi / 360; }

// Takes a copy because nth_element reorders it. An even count gives the upper middle value, not a
// mean: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

}  // namespace

void width_basis(XUnit unit, double x, double& f0, double& f1) {
  if (unit == XUnit::two_theta) {
    // The clamp keeps theta at or below 89.5 degrees, short of 90 where the tangent diverges.
    const double t = std::tan(theta_rad(std::clamp(x, 0.0, 179.0)));
    f0 = t * t;
    f1 = t;
  } else {
    // Time-of-flight resolution: sigma^2 = s0 + s1 d^2 + s2 d^4 with TOF proportional to d.
    f0 = x * x;
    f1 = f0 * f0;
  }
}

double WidthModel::fwhm(double x) const {
  double f0 = 0, f1 = 0;
  width_basis(unit, x, f0, f1);
  const double g2 = g[0] * f0 + g[1] * f1 + g[2];
  // The quadratic can dip below zero for some coefficients; the Gaussian part then counts as zero
  // instead of giving a NaN.
  const double fg = g2 > 0 ? std::sqrt(g2) : 0;
  double fl = 0;
  if (unit == XUnit::two_theta && (lorentz_x != 0 || lorentz_y != 0)) {
    const double th = theta_rad(std::clamp(x, 0.0, 179.0));
    fl = std::max(0.0, lorentz_x / std::cos(th) + lorentz_y * std::tan(th));
  }
  const double total = fl > 0 ? voigt_width(fg, fl).fwhm : fg;
  // A non-finite total falls back to the floor as well, so callers don't receive a NaN or infinite
  // width from a finite floor.
  return std::isfinite(total) ? std::max(total, floor) : floor;
}

double WidthModel::eta_at(double x) const {
  // The same test as in fwhm decides whether a Lorentzian part exists; the two must change
  // together, or width and eta would describe different profiles.
  if (unit != XUnit::two_theta || (lorentz_x == 0 && lorentz_y == 0)) return eta;
  double f0 = 0, f1 = 0;
  width_basis(unit, x, f0, f1);
  const double g2 = g[0] * f0 + g[1] * f1 + g[2];
  const double th = theta_rad(std::clamp(x, 0.0, 179.0));
  const double fl = std::max(0.0, lorentz_x / std::cos(th) + lorentz_y * std::tan(th));
  return voigt_width(g2 > 0 ? std::sqrt(g2) : 0, fl).eta;
}

bool WidthModel::valid_over(double lo, double hi) const {
  constexpr int kChecks = 32;
  // Tests 33 evenly spaced points, both ends included. The negated comparison makes a NaN fail
  // too.
  for (int i = 0; i <= kChecks; ++i) {
    const double x = lo + (hi - lo) * i / kChecks;
    double f0 = 0, f1 = 0;
    width_basis(unit, x, f0, f1);
    if (!(g[0] * f0 + g[1] * f1 + g[2] > 0)) return false;
  }
  return true;
}

bool width_from_instrument(const Instrument& instrument, XUnit unit, WidthModel& model) {
  if (unit != XUnit::two_theta || instrument.time_of_flight) return false;
  // All three Gaussian terms are required, while missing X and Y count as 0. The model is left
  // untouched on either false return.
  if (!instrument.U || !instrument.V || !instrument.W) return false;
  model = WidthModel{};
  model.unit = unit;
  model.g[0] = *instrument.U;
  model.g[1] = *instrument.V;
  model.g[2] = *instrument.W;
  model.lorentz_x = instrument.X.value_or(0);
  model.lorentz_y = instrument.Y.value_or(0);
  model.source = "instrument";
  return true;
}

bool estimate_width(const std::vector<double>& x, const std::vector<double>& net, XUnit unit,
                    std::size_t peaks, WidthModel& model) {
  const std::size_t n = std::min(x.size(), net.size());
  std::vector<std::size_t> maxima;
  // Ends are skipped because both neighbours are read. With >= on the left and > on the right a
  // flat top counts once, at its last point: 1, 5, 5, 2 gives only the second 5.
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (net[i] > 0 && net[i] >= net[i - 1] && net[i] > net[i + 1]) maxima.push_back(i);
  std::sort(maxima.begin(), maxima.end(),
            [&](std::size_t a, std::size_t b) { return net[a] > net[b]; });
  std::vector<double> widths;  // FWHM, or FWHM / x
  std::vector<bool> used(n, false);
  for (const std::size_t i : maxima) {
    if (widths.size() >= peaks) break;
    // Going from the highest down, points inside a peak already measured are passed over, so
    // ripples on its top add no second width.
    if (used[i]) continue;
    const double half = net[i] / 2;
    std::size_t l = i, r = i;
    while (l > 0 && net[l] > half) --l;
    while (r + 1 < n && net[r] > half) ++r;
    if (net[l] > half || net[r] > half || r - l < 2) continue;  // hit an end, or a spike
    for (std::size_t k = l; k <= r; ++k) used[k] = true;
    // The walk stopped with net[l] <= half < net[l + 1], so the divisor is positive. With half 50
    // between 40 and 60, the crossing lies midway between the two points.
    const double xl = x[l] + (x[l + 1] - x[l]) * (half - net[l]) / (net[l + 1] - net[l]);
    const double xr = x[r - 1] + (x[r] - x[r - 1]) * (net[r - 1] - half) / (net[r - 1] - net[r]);
    const double w = xr - xl;
    if (!(w > 0) || !std::isfinite(w)) continue;
    // Off 2theta the ratio to x is kept, so that the median m gives FWHM = m x, stored below as m
    // squared on the x^2 term.
    widths.push_back(unit == XUnit::two_theta ? w : w / std::fabs(x[i]));
  }
  if (widths.empty()) return false;
  const double m = median(widths);
  model = WidthModel{};
  model.unit = unit;
  if (unit == XUnit::two_theta)
    model.g[2] = m * m;
  else
    model.g[0] = m * m;
  model.source = "estimated";
  // The model is already overwritten here, unlike at the earlier false return.
  return std::isfinite(m) && m > 0;
}

namespace {

// Tries the richest form the sample count allows and steps down when an attempt can't be solved or
// isn't positive over the range; if all fail, the start model comes back unchanged.
WidthModel fit_width_once(const std::vector<WidthSample>& samples, const WidthModel& start,
                          double lo, double hi, const WidthFitRules& rules) {
  std::vector<double> etas;
  for (const WidthSample& s : samples)
    if (s.eta_fitted) etas.push_back(s.eta);
  const auto attempt = [&](std::size_t terms, WidthModel& out) {
    // terms: 3 = f0, f1, 1; 2 = f0, 1; 1 = the start model scaled.
    std::vector<double> a(terms * terms, 0.0), b(terms, 0.0);
    for (const WidthSample& s : samples) {
      double f0 = 0, f1 = 0;
      width_basis(start.unit, s.x, f0, f1);
      double basis[3] = {f0, f1, 1};
      if (terms == 2) basis[1] = 1;
      // With one term the unknown is a factor on the squared width, so a result of 4 means widths
      // twice the start's.
      if (terms == 1) basis[0] = start.fwhm(s.x) * start.fwhm(s.x);
      // Weights from the su of FWHM^2 = 2 FWHM su, with a floor so no one peak dominates.
      const double su2 = std::max(2 * s.fwhm * s.fwhm_su, 0.02 * s.fwhm * s.fwhm);
      const double w = 1 / (su2 * su2);
      for (std::size_t r = 0; r < terms; ++r) {
        b[r] += w * basis[r] * s.fwhm * s.fwhm;
        for (std::size_t c = 0; c < terms; ++c) a[r * terms + c] += w * basis[r] * basis[c];
      }
    }
    // Columns scaled to a unit diagonal first: x^4 in microseconds dwarfs the constant.
    std::vector<double> col(terms);
    for (std::size_t r = 0; r < terms; ++r) {
      // A zero diagonal means the basis function vanishes at every sample, so its coefficient
      // can't be determined.
      if (!(a[r * terms + r] > 0)) return false;
      col[r] = 1 / std::sqrt(a[r * terms + r]);
    }
    for (std::size_t r = 0; r < terms; ++r) {
      b[r] *= col[r];
      for (std::size_t c = 0; c < terms; ++c) a[r * terms + c] *= col[r] * col[c];
    }
    if (!solve_linear(a, b, terms)) return false;
    // The solution belongs to the scaled columns; multiplying by the same factors again returns it
    // to the original basis.
    for (std::size_t r = 0; r < terms; ++r) b[r] *= col[r];
    out = start;
    out.lorentz_x = out.lorentz_y = 0;
    if (terms == 3) {
      out.g[0] = b[0], out.g[1] = b[1], out.g[2] = b[2];
    } else if (terms == 2) {
      out.g[0] = b[0], out.g[1] = 0, out.g[2] = b[1];
    } else {
      if (!(b[0] > 0)) return false;
      // The start's total width squared, scaled, as a Gaussian-only model.
      const double x_mid = (lo + hi) / 2;
      double f0 = 0, f1 = 0;
      width_basis(start.unit, x_mid, f0, f1);
      // A Lorentzian part can't be carried by scaling g, so the start's total width at mid-range
      // stands for the whole range: constant for 2theta, proportional to x otherwise.
      if (start.lorentz_x != 0 || start.lorentz_y != 0) {
        const double w = start.fwhm(x_mid);
        out.g[0] = 0, out.g[1] = 0, out.g[2] = b[0] * w * w;
        if (start.unit != XUnit::two_theta) out.g[0] = b[0] * w * w / (x_mid * x_mid), out.g[2] = 0;
      } else {
        for (double& c : out.g) c *= b[0];
      }
    }
    if (etas.empty())  // the start's own eta where the samples are
      for (const WidthSample& s : samples) etas.push_back(start.eta_at(s.x));
    out.eta = etas.empty() ? start.eta : median(etas);
    out.strong_peaks = static_cast<int>(samples.size());
    out.source = "fitted";
    // The result is filled in before this verdict, so a rejected attempt leaves values behind; the
    // next one resets them from start.
    return out.valid_over(lo, hi);
  };
  WidthModel out;
  // With the default rules, 4 samples go straight to two terms and 2 samples only scale the start.
  if (samples.size() >= rules.full_terms && attempt(3, out)) return out;
  if (samples.size() >= rules.two_terms && attempt(2, out)) return out;
  if (!samples.empty() && attempt(1, out)) return out;
  return start;
}

}  // namespace

WidthModel fit_width_model(const std::vector<WidthSample>& samples, const WidthModel& start,
                           double lo, double hi, const WidthFitRules& rules) {
  WidthModel model = fit_width_once(samples, start, lo, hi, rules);
  std::vector<WidthSample> kept = samples;
  // The first fit is done above, so rounds = 5 allows at most four refits. Each refit begins from
  // start, not from the last model.
  for (int round = 1; round < rules.rounds; ++round) {
    std::vector<WidthSample> next;
    for (const WidthSample& s : kept) {
      const double m = model.fwhm(s.x);
      // With the default fractions and a model width of 0.10, samples from 0.05 to 0.115 stay.
      if (s.fwhm <= (1 + rules.broad_outlier) * m && s.fwhm >= (1 - rules.narrow_outlier) * m)
        next.push_back(s);
    }
    // Samples are only ever removed, so an equal count means the same set. If none would remain,
    // the last model stands.
    if (next.size() == kept.size() || next.empty()) break;
    kept.swap(next);
    model = fit_width_once(kept, start, lo, hi, rules);
  }
  return model;
}

}  // namespace magnolite
