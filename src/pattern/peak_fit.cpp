// Levenberg-Marquardt least squares of a group of split pseudo-Voigt peaks on a linear background.
#include "pattern/peak_fit.h"

#include <algorithm>
#include <cmath>

#include "pattern/linear_solve.h"

namespace magnolite {

namespace {

// Parameters: b0, b1, then per peak area, x0 and, for a shape_free peak, fwhm and asymmetry, and
// then eta when eta_free.
struct Layout {
  std::vector<std::size_t> first;  // index of each peak's area
  std::size_t count = 2;
};

// Gives each peak its slots in the parameter vector. A peak with free shape and eta followed by
// one with held shape gets first = {2, 7} and count 9. eta_free without shape_free adds nothing.
Layout layout_of(const std::vector<FitStart>& start) {
  Layout l;
  for (const FitStart& s : start) {
    l.first.push_back(l.count);
    l.count += s.shape_free ? (s.eta_free ? 5 : 4) : 2;
  }
  return l;
}

// Limits for one peak's position and width; the width limits matter only when its shape is free.
struct Bounds {
  double x_lo, x_hi, fwhm_lo, fwhm_hi;
};

// Translates between the flat parameter vector of the solver and peak shapes. It keeps references
// to the starts and options, so both must outlive it.
class GroupModel {
 public:
  GroupModel(const std::vector<FitStart>& start, const PeakOptions& options)
      : start_(start), options_(options), layout_(layout_of(start)) {
    // Limits are relative to the start passed in. With the default options, a start at 10 with
    // FWHM 0.1 may move from 9.9 to 10.1 and take widths from 0.05 to 0.25.
    for (const FitStart& s : start) {
      const double f = s.shape.fwhm;
      bounds_.push_back({s.shape.x0 - options.max_shift_fwhm * f,
                         s.shape.x0 + options.max_shift_fwhm * f, f * options.fwhm_min_factor,
                         f * options.fwhm_max_factor});
    }
  }
  std::size_t count() const { return layout_.count; }
  std::size_t first(std::size_t k) const { return layout_.first[k]; }

  // Writes the start values as they are; the caller has to clamp them before use.
  std::vector<double> initial(double b0, double b1) const {
    std::vector<double> p(layout_.count, 0.0);
    p[0] = b0, p[1] = b1;
    for (std::size_t k = 0; k < start_.size(); ++k) {
      const std::size_t f = layout_.first[k];
      p[f] = start_[k].area;
      p[f + 1] = start_[k].shape.x0;
      if (start_[k].shape_free) {
        p[f + 2] = start_[k].shape.fwhm;
        p[f + 3] = start_[k].shape.asymmetry;
        if (start_[k].eta_free) p[f + 4] = start_[k].shape.eta;
      }
    }
    return p;
  }

  // Begins with the start's shape, so parameters that are not fitted keep their start values, and
  // overwrites only those with a slot in p.
  PeakShape shape(const std::vector<double>& p, std::size_t k) const {
    PeakShape s = start_[k].shape;
    const std::size_t f = layout_.first[k];
    s.x0 = p[f + 1];
    if (start_[k].shape_free) s.fwhm = p[f + 2], s.asymmetry = p[f + 3];
    if (start_[k].shape_free && start_[k].eta_free) s.eta = p[f + 4];
    return s;
  }

  // Areas and background are left free: an area may turn negative, which lets a candidate without
  // a real peak show itself as such instead of stopping at a limit.
  void clamp(std::vector<double>& p) const {
    for (std::size_t k = 0; k < start_.size(); ++k) {
      const std::size_t f = layout_.first[k];
      p[f + 1] = std::clamp(p[f + 1], bounds_[k].x_lo, bounds_[k].x_hi);
      if (start_[k].shape_free) {
        p[f + 2] = std::clamp(p[f + 2], bounds_[k].fwhm_lo, bounds_[k].fwhm_hi);
        p[f + 3] = std::clamp(p[f + 3], -options_.max_asymmetry, options_.max_asymmetry);
        if (start_[k].eta_free) p[f + 4] = std::clamp(p[f + 4], 0.0, 1.0);
      }
    }
  }

  // The model at x, and (when jac is not null) its derivatives by every parameter.
  double eval(const std::vector<double>& p, double x, double xc, double* jac) const {
    double v = p[0] + p[1] * (x - xc);
    if (jac) jac[0] = 1, jac[1] = x - xc;
    for (std::size_t k = 0; k < start_.size(); ++k) {
      const std::size_t f = layout_.first[k];
      const PeakShape s = shape(p, k);
      const double prof = pseudo_voigt(s, x);
      v += p[f] * prof;
      if (!jac) continue;
      jac[f] = prof;
      // The step for position and width scales with the FWHM, so it suits any x unit: FWHM 0.1
      // gives 1e-6. Asymmetry and eta have no unit and use the bare step.
      const double hx = options_.derivative_step * s.fwhm;
      // Two-sided difference of the profile, times the area, because p[f] multiplies the profile
      // in the model.
      const auto central = [&](PeakShape lo, PeakShape hi, double h) {
        return p[f] * (pseudo_voigt(hi, x) - pseudo_voigt(lo, x)) / (2 * h);
      };
      PeakShape lo = s, hi = s;
      lo.x0 -= hx, hi.x0 += hx;
      jac[f + 1] = central(lo, hi, hx);
      if (!start_[k].shape_free) continue;
      lo = s, hi = s;
      lo.fwhm -= hx, hi.fwhm += hx;
      jac[f + 2] = central(lo, hi, hx);
      const double he = options_.derivative_step;
      lo = s, hi = s;
      lo.asymmetry -= he, hi.asymmetry += he;
      jac[f + 3] = central(lo, hi, he);
      if (!start_[k].eta_free) continue;
      lo = s, hi = s;
      lo.eta -= he, hi.eta += he;
      jac[f + 4] = central(lo, hi, he);
    }
    return v;
  }

 private:
  const std::vector<FitStart>& start_;
  const PeakOptions& options_;
  Layout layout_;
  std::vector<Bounds> bounds_;
};

// Decides which points count. The chi^2, the normal matrix and the number of points all go through
// it, so they agree on the same set.
bool used(const FitData& d, std::size_t i) {
  return (d.use.empty() || d.use[i]) && std::isfinite(d.y[i]) && d.su[i] > 0 &&
         std::isfinite(d.su[i]);
}

double chi2_of(const GroupModel& m, const FitData& d, std::size_t lo, std::size_t hi,
               const std::vector<double>& p, double xc) {
  double chi2 = 0;
  for (std::size_t i = lo; i < hi; ++i) {
    if (!used(d, i)) continue;
    const double r = (d.y[i] - m.eval(p, d.x[i], xc, nullptr)) / d.su[i];
    chi2 += r * r;
  }
  return chi2;
}

// The normal matrix J^T W J and gradient J^T W r at p.
void normal_equations(const GroupModel& m, const FitData& d, std::size_t lo, std::size_t hi,
                      const std::vector<double>& p, double xc, std::vector<double>& a,
                      std::vector<double>& g) {
  const std::size_t n = m.count();
  a.assign(n * n, 0.0);
  g.assign(n, 0.0);
  std::vector<double> jac(n);
  for (std::size_t i = lo; i < hi; ++i) {
    if (!used(d, i)) continue;
    std::fill(jac.begin(), jac.end(), 0.0);
    const double w = 1 / (d.su[i] * d.su[i]);
    // One call gives both the model value and the derivatives in jac.
    const double r = d.y[i] - m.eval(p, d.x[i], xc, jac.data());
    for (std::size_t r1 = 0; r1 < n; ++r1) {
      // A zero derivative adds nothing to its row or to the gradient, so the row is skipped.
      if (jac[r1] == 0) continue;
      g[r1] += w * jac[r1] * r;
      for (std::size_t c = 0; c < n; ++c) a[r1 * n + c] += w * jac[r1] * jac[c];
    }
  }
}

}  // namespace

GroupFit fit_group(const FitData& data, std::size_t lo, std::size_t hi,
                   const std::vector<FitStart>& start, double b0, double b1, double xc,
                   const PeakOptions& options) {
  GroupFit out;
  out.xc = xc;
  hi = std::min({hi, data.x.size(), data.y.size(), data.su.size()});
  // Early returns leave peaks empty and ok false; callers compare the number of peaks to notice
  // it.
  if (start.empty() || lo >= hi) return out;
  const GroupModel model(start, options);
  const std::size_t n = model.count();
  std::size_t points = 0;
  for (std::size_t i = lo; i < hi; ++i) points += used(data, i) ? 1 : 0;
  // At least one more point than parameters is needed, or the degrees of freedom below would be
  // zero. A single peak with held shape has 4 parameters and needs 5 points.
  if (points <= n) return out;

  std::vector<double> p = model.initial(b0, b1);
  // Done before the first chi^2, so that trial steps, which are clamped too, are compared with a
  // point inside the limits.
  model.clamp(p);
  double chi2 = chi2_of(model, data, lo, hi, p, xc);
  double lambda = options.lambda_start;
  std::vector<double> a, g;
  int it = 0;
  for (; it < options.max_iterations && std::isfinite(chi2); ++it) {
    normal_equations(model, data, lo, hi, p, xc, a, g);
    bool improved = false;
    // Raises the damping tenfold until a step does not worsen chi^2; reaching 1e12 means no useful
    // step is left and ends the fit. From 1e-3, a failure gives 1e-2 and a success 1e-4.
    while (lambda < 1e12) {
      // Copies, because a must stay undamped for the next lambda, and solve_linear leaves the
      // solution in step.
      std::vector<double> damped = a, step = g;
      // The damping scales with each diagonal element, so parameters of very different size, such
      // as an area and a position, are damped alike.
      for (std::size_t k = 0; k < n; ++k)
        damped[k * n + k] += lambda * std::max(a[k * n + k], 1e-300);
      if (!solve_linear(damped, step, n)) {
        lambda *= 10;
        continue;
      }
      std::vector<double> trial = p;
      for (std::size_t k = 0; k < n; ++k) trial[k] += step[k];
      // Clamped before chi^2 is taken, so the value judged belongs to the parameters that are
      // kept.
      model.clamp(trial);
      const double c2 = chi2_of(model, data, lo, hi, trial, xc);
      if (std::isfinite(c2) && c2 <= chi2) {
        const double gain = chi2 - c2;
        p.swap(trial);
        chi2 = c2;
        lambda = std::max(lambda / 10, 1e-12);
        // The step is kept even when the gain is too small to go on. At chi^2 5000 and a tolerance
        // of 1e-8, a gain of 5e-5 or less ends the fit.
        improved = gain > options.relative_tolerance * std::max(chi2, 1.0);
        break;
      }
      lambda *= 10;
    }
    if (!improved) break;
  }
  out.iterations = it;
  // The matrix left by the loop belongs to the point before the last accepted step, so it is built
  // again at the final parameters.
  normal_equations(model, data, lo, hi, p, xc, a, g);
  std::vector<double> cov;
  out.ok = invert_normal(a, cov, n);
  const double dof = static_cast<double>(points - n);
  out.chi2_reduced = chi2 / dof;
  // A reduced chi^2 of 4 doubles every su; one below 1 does not shrink them.
  const double su_scale =
      options.scale_su_by_chi2 && out.chi2_reduced > 1 ? std::sqrt(out.chi2_reduced) : 1.0;
  const auto su_of = [&](std::size_t k) {
    return out.ok && cov[k * n + k] > 0 ? std::sqrt(cov[k * n + k]) * su_scale : 0.0;
  };
  // The su of the net counts: the areas' with every shape parameter held at its fitted value,
  // so that a strong peak's free eta and width (which trade area with the background's level)
  // do not hide how clearly its counts stand out.
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < n; ++k) kept.push_back(k);
  // Offsets 2 and up from a peak's area are its width, asymmetry and eta. Removal is by value
  // because positions shift: with first = {2, 7} and the first peak fully free, 4, 5 and 6 go and
  // 0, 1, 2, 3, 7, 8 remain.
  for (std::size_t k = 0; k < start.size(); ++k)
    if (start[k].shape_free)
      for (std::size_t j = 2; j < (start[k].eta_free ? 5u : 4u); ++j)
        kept.erase(std::find(kept.begin(), kept.end(), model.first(k) + j));
  const std::size_t m = kept.size();
  std::vector<double> sub(m * m), sub_cov;
  // Rows and columns are taken out before inverting, which is what holds those parameters fixed;
  // taken out of the inverse, their uncertainty would still be in the areas' su.
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t c = 0; c < m; ++c) sub[r * m + c] = a[kept[r] * n + kept[c]];
  const bool sub_ok = invert_normal(sub, sub_cov, m);
  // Looks up where parameter k sits in the reduced matrix. It must be one that was kept, as an
  // area is.
  const auto counting_su = [&](std::size_t k) {
    const std::size_t r =
        static_cast<std::size_t>(std::find(kept.begin(), kept.end(), k) - kept.begin());
    return sub_ok && sub_cov[r * m + r] > 0 ? std::sqrt(sub_cov[r * m + r]) * su_scale : 0.0;
  };
  out.ok = out.ok && sub_ok;
  out.b0 = p[0], out.b1 = p[1];
  // Peaks are returned in the order of start, and also when an inversion failed; the su that
  // depend on it are then 0.
  for (std::size_t k = 0; k < start.size(); ++k) {
    FittedPeak f;
    const std::size_t first = model.first(k);
    f.shape = model.shape(p, k);
    f.shape_free = start[k].shape_free;
    f.eta_free = start[k].eta_free;
    f.area = p[first];
    f.area_su = counting_su(first);
    f.area_su_shape = su_of(first);
    f.x_su = su_of(first + 1);
    f.fwhm_su = f.shape_free ? su_of(first + 2) : 0.0;
    f.height = f.area / pseudo_voigt_area_per_height(f.shape.fwhm, f.shape.eta);
    out.peaks.push_back(f);
  }
  return out;
}

double group_peaks_at(const GroupFit& fit, double x) {
  double v = 0;
  for (const FittedPeak& f : fit.peaks) v += f.area * pseudo_voigt(f.shape, x);
  return v;
}

}  // namespace magnolite
