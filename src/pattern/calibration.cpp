// Refinement of the zero offset, the sample displacement and the basic cell's scale.
#include "pattern/calibration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace magnolite {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTukey = 4.685;      // biweight constant: 95 % efficiency on normal errors
constexpr double kModelFloor = 0.05;  // of the FWHM, added to the position su in the weights
constexpr int kMaxIterations = 30;

// The displacement's angular term at theta (radians).
double g_of(Geometry geometry, double theta) {
  return geometry == Geometry::bragg_brentano ? std::cos(theta) : std::sin(2 * theta);
}

// Takes the zero as an argument because the callers differ: calibrated_x passes the calibration's
// zero, d_of_corrected_x passes 0 for a position already corrected.
double tof_of_d(const Instrument& inst, double zero, double d) {
  return zero + inst.difC * d + inst.difA * d * d + inst.difB / d;
}

// Positions of the reflections at the parameters, ascending, each with its reflection's index.
struct Position {
  double x;
  // Sorting by x loses the order of the reflections, so this index leads back to the spacing that
  // the derivatives need.
  int index;
};

std::vector<Position> positions(const Calibration& c, const Instrument& inst,
                                const std::vector<BasicReflection>& refl) {
  std::vector<Position> out;
  out.reserve(refl.size());
  for (std::size_t i = 0; i < refl.size(); ++i) {
    const double x = calibrated_x(c, inst, refl[i].d);
    // Reflections without a position at these parameters are dropped here, so the list can be
    // shorter than refl, and every index in it refers to a reflection with a finite position.
    if (std::isfinite(x)) out.push_back({x, static_cast<int>(i)});
  }
  std::sort(out.begin(), out.end(), [](const Position& a, const Position& b) {
    return a.x < b.x || (a.x == b.x && a.index < b.index);
  });
  return out;
}

// The nearest position to x (the lower one on a tie); -1 when there is none.
int nearest(const std::vector<Position>& pos, double x) {
  // An empty list happens when no reflection has a position; both callers test for -1 before
  // indexing.
  if (pos.empty()) return -1;
  // Finds the first position at or above x; the nearest is either that one or its predecessor, so
  // two distances settle it.
  auto it = std::lower_bound(pos.begin(), pos.end(), x,
                             [](const Position& p, double v) { return p.x < v; });
  if (it == pos.end()) return static_cast<int>(pos.size()) - 1;
  if (it == pos.begin()) return 0;
  const auto below = it - 1;
  return (x - below->x <= it->x - x) ? static_cast<int>(below - pos.begin())
                                     : static_cast<int>(it - pos.begin());
}

// Truncated quadratic: a matched peak counts its (difference / window)^2, any other counts 1.
double grid_score(const std::vector<Peak>& peaks, const std::vector<double>& windows,
                  const std::vector<Position>& pos, double zero_shift) {
  double score = 0;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    if (!std::isfinite(peaks[i].x)) {
      // A peak without a finite position adds the same 1 at every grid point and so does not sway
      // the choice.
      score += 1;
      continue;
    }
    const int n = nearest(pos, peaks[i].x - zero_shift);
    // The zero is taken off the peak instead of being added to the positions, so one sorted list
    // serves every zero of the grid. The division relies on calibrate keeping each window at 1e-12
    // or more.
    const double u = n < 0 ? 1 : (peaks[i].x - zero_shift - pos[n].x) / windows[i];
    score += std::min(u * u, 1.0);
  }
  return score;
}

// Takes its argument by value because nth_element reorders it.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const std::size_t m = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
  double x = v[m];
  // For an even count the lower middle value is the largest element before m: {1, 2, 3, 10} has m
  // = 2, v[2] = 3 and 2 below it, so the median is 2.5.
  if (v.size() % 2 == 0) x = 0.5 * (x + *std::max_element(v.begin(), v.begin() + m));
  return x;
}

// Solves the small symmetric positive system a x = b by Gaussian elimination with partial
// pivoting; false when it is singular. `inverse` receives a^-1.
template <int N>
bool solve(std::array<std::array<double, N>, N> a, std::array<double, N>& x,
           std::array<std::array<double, N>, N>& inverse) {
  // The matrix is extended with the identity on its right; the row operations that make the left
  // half diagonal turn the right half into the inverse, up to the division by the pivots at the
  // end.
  std::array<std::array<double, 2 * N>, N> m{};
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) m[i][j] = a[i][j];
    m[i][N + i] = 1;
  }
  for (int c = 0; c < N; ++c) {
    int p = c;
    for (int r = c + 1; r < N; ++r)
      if (std::abs(m[r][c]) > std::abs(m[p][c])) p = r;
    // Negated so that a NaN pivot also counts as singular. On this return x and inverse are still
    // untouched.
    if (!(std::abs(m[p][c]) > 1e-300)) return false;
    std::swap(m[p], m[c]);
    // Rows above the pivot are cleared as well as those below, so no back substitution is needed.
    for (int r = 0; r < N; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int j = c; j < 2 * N; ++j) m[r][j] -= f * m[c][j];
    }
  }
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) inverse[i][j] = m[i][N + j] / m[i][i];
  // The product is gathered in y because every row still needs the whole right-hand side held in
  // x.
  std::array<double, N> y{};
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) y[i] += inverse[i][j] * x[j];
  x = y;
  return true;
}

// Derivatives of the calculated position of spacing d: zero, displacement, cell scale.
std::array<double, 3> derivatives(const Calibration& c, const Instrument& inst, double d) {
  const double ds = d * c.cell_scale;
  if (c.unit == XUnit::two_theta) {
    // The argument stays below 1 because refine_step asks only for reflections that positions kept
    // at these same parameters. At 2theta = 60 and scale 1 the last derivative is -2 tan 30 =
    // -1.155 radians, or -66.2 degrees per unit of scale, so a cell 1 % larger moves the peak by
    // about -0.66 degrees.
    const double theta = std::asin(*inst.wavelength / (2 * ds));
    // d(2theta)/d(scale) = -2 tan(theta) / scale, in degrees.
    return {1, g_of(c.geometry, theta), -2 * std::tan(theta) / c.cell_scale / kDeg};
  }
  if (c.unit == XUnit::tof)
    return {1, 0, d * (inst.difC + 2 * inst.difA * ds - inst.difB / (ds * ds))};
  return {0, 0, d};
}

void coarse_grid(Calibration& c, const std::vector<Peak>& peaks, const std::vector<double>& windows,
                 const Instrument& inst, const std::vector<BasicReflection>& refl,
                 const CalibrationOptions& options) {
  const bool tof = c.unit == XUnit::tof;
  // A zero given by the user makes the range 0, so nz is 0 and only the cell scale is searched.
  const double z_range = options.zero ? 0 : (tof ? grid_zero_range_us : grid_zero_range_deg);
  const double z_step = tof ? grid_zero_step_us : grid_zero_step_deg;
  // Rounded rather than truncated, since a quotient such as 0.3 / 0.01 may fall just below 30. The
  // grid has 81 scales, each with 61 zeros in degrees or 81 in microseconds.
  const int nz = static_cast<int>(std::lround(z_range / z_step));
  const int ns = static_cast<int>(std::lround(grid_cell_scale_range / grid_cell_scale_step));
  const double zero0 = c.zero;
  double best = std::numeric_limits<double>::infinity();
  int best_s = 0, best_z = 0;
  for (int is = -ns; is <= ns; ++is) {
    Calibration trial = c;
    trial.cell_scale = 1 + is * grid_cell_scale_step;
    // Computed once per scale, outside the loop over the zeros, because grid_score applies the
    // zero shift itself.
    const std::vector<Position> pos = positions(trial, inst, refl);
    for (int iz = -nz; iz <= nz; ++iz) {
      const double score = grid_score(peaks, windows, pos, iz * z_step);
      // Ties go to the smaller change of scale, then of zero.
      const auto key = [](int s, int z) { return std::make_pair(std::abs(s), std::abs(z)); };
      // Scores within 1e-12 count as equal. Between +k and -k the keys are equal too, so the one
      // met first, the negative, stays.
      if (score < best - 1e-12 || (score <= best + 1e-12 && key(is, iz) < key(best_s, best_z))) {
        best = score;
        best_s = is;
        best_z = iz;
      }
    }
  }
  c.cell_scale = 1 + best_s * grid_cell_scale_step;
  c.zero = zero0 + best_z * z_step;
}

struct Fit {
  // Rows and columns follow the order of derivatives and of the free flags: zero, displacement,
  // cell scale.
  std::array<std::array<double, 3>, 3> normal{};
  std::array<double, 3> rhs{};
  double chi2 = 0;
  int used = 0;
};

// One reweighted Gauss-Newton step; returns the number of peaks matched.
int refine_step(Calibration& c, const std::vector<Peak>& peaks, const std::vector<double>& windows,
                const Instrument& inst, const std::vector<BasicReflection>& refl,
                const std::array<bool, 3>& free, bool last, double& change) {
  const std::vector<Position> pos = positions(c, inst, refl);
  std::vector<double> r, w, scaled;
  std::vector<int> idx;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    if (!std::isfinite(peaks[i].x)) continue;
    // Peaks are matched afresh at every step, so a peak may change its reflection, or enter or
    // leave its window, as the parameters move.
    const int n = nearest(pos, peaks[i].x);
    if (n < 0) continue;
    const double diff = peaks[i].x - pos[n].x;
    if (std::abs(diff) > windows[i]) continue;
    // The floor keeps very precise peaks from dominating: a su of 0.001 with a FWHM of 0.1 gives
    // 1e-6 + 2.5e-5, an effective error of 0.0051.
    const double sigma2 =
        peaks[i].x_su * peaks[i].x_su + kModelFloor * kModelFloor * peaks[i].fwhm * peaks[i].fwhm;
    const double wi = sigma2 > 0 ? 1 / sigma2 : 1;
    r.push_back(diff);
    w.push_back(wi);
    scaled.push_back(std::abs(diff) * std::sqrt(wi));
    idx.push_back(pos[n].index);
  }
  const int matched = static_cast<int>(r.size());
  // 1.4826 times the median absolute deviation estimates the standard deviation for normal errors.
  // The lower bound of 1 stops the cutoff from tightening when the peaks agree better than their
  // errors suggest.
  const double s = std::max(1.4826 * median(scaled), 1.0);
  Fit fit;
  double sum_sq = 0;
  for (int i = 0; i < matched; ++i) {
    const double u = scaled[i] / (kTukey * s);
    // The biweight falls smoothly to 0 at 4.685 s: with s = 1, a peak 1 sigma off keeps a weight
    // of 0.91, and one beyond 4.685 sigma is left out of the sums.
    const double psi = u < 1 ? (1 - u * u) * (1 - u * u) : 0;
    if (psi <= 0) continue;
    const std::array<double, 3> der = derivatives(c, inst, refl[idx[i]].d);
    const double wi = w[i] * psi;
    for (int a = 0; a < 3; ++a) {
      if (!free[a]) continue;
      fit.rhs[a] += wi * der[a] * r[i];
      for (int b = 0; b < 3; ++b)
        if (free[b]) fit.normal[a][b] += wi * der[a] * der[b];
    }
    fit.chi2 += wi * r[i] * r[i];
    sum_sq += r[i] * r[i];
    ++fit.used;
  }
  // matched includes the peaks the biweight rejected, while rms covers only those used. Both
  // describe the parameters as they were on entry, before any step is applied.
  c.matched = matched;
  c.rms = fit.used > 0 ? std::sqrt(sum_sq / fit.used) : 0;
  // The restraint of the cell to the given one: an observation scale - 1 = 0 of su 0.5 %.
  const double wr = 1 / (cell_scale_restraint_su * cell_scale_restraint_su);
  // The weight is 1 / 0.005^2 = 40000, and the right-hand side pulls the total scale back to 1,
  // not merely the current step to 0.
  if (free[2]) {
    fit.normal[2][2] += wr;
    fit.rhs[2] += wr * (1 - c.cell_scale);
  }
  // The rows and columns of a fixed parameter were left at 0 and would make the matrix singular; a
  // 1 on the diagonal with a right-hand side of 0 solves to a step of exactly 0.
  for (int a = 0; a < 3; ++a)
    if (!free[a]) fit.normal[a][a] = 1;  // fixed: a zero step
  std::array<std::array<double, 3>, 3> inv{};
  std::array<double, 3> step = fit.rhs;
  change = 0;
  // On a singular system the parameters stay as they are, and the change of 0 ends the caller's
  // loop.
  if (!solve<3>(fit.normal, step, inv)) return matched;
  if (!last) {
    c.zero += step[0];
    c.displacement += step[1];
    c.cell_scale += step[2];
    change = std::abs(step[0]) + std::abs(step[1]) + std::abs(step[2]);
    return matched;
  }
  // The last call moves nothing: it only turns the inverse matrix into standard uncertainties at
  // the final parameters.
  const int n_free = free[0] + free[1] + free[2];
  // The variances are scaled by chi2 per degree of freedom; with no degree of freedom left the
  // factor is 1, so the weights alone set them.
  const double gof2 = fit.used > n_free ? fit.chi2 / (fit.used - n_free) : 1;
  c.zero_su = free[0] ? std::sqrt(inv[0][0] * gof2) : 0;
  c.displacement_su = free[1] ? std::sqrt(inv[1][1] * gof2) : 0;
  c.cell_scale_su = free[2] ? std::sqrt(inv[2][2] * gof2) : 0;
  c.zero_displacement_correlation =
      free[0] && free[1] ? inv[0][1] / std::sqrt(inv[0][0] * inv[1][1]) : 0;
  return matched;
}

}  // namespace

const char* geometry_name(Geometry g) {
  return g == Geometry::bragg_brentano ? "bragg-brentano" : "debye-scherrer";
}

double calibrated_x(const Calibration& c, const Instrument& inst, double d) {
  const double ds = d * c.cell_scale;
  if (c.unit == XUnit::two_theta) {
    const double s = *inst.wavelength / (2 * ds);
    // Bragg's law has no solution for s >= 1: a wavelength of 1.54 with d = 0.7 gives s = 1.1. The
    // negated form also turns a NaN into a missing position.
    if (!(s > 0 && s < 1)) return kNaN;
    const double theta = std::asin(s);
    return 2 * theta / kDeg + c.zero + c.displacement * g_of(c.geometry, theta);
  }
  if (c.unit == XUnit::tof) return tof_of_d(inst, c.zero, ds);
  return ds;
}

double corrected_x(const Calibration& c, const Instrument&, double x) {
  if (c.unit == XUnit::two_theta) {
    // The angle comes from the measured x, which still contains both shifts, so this undoes
    // calibrated_x only to first order in them.
    const double theta = 0.5 * x * kDeg;
    return x - c.zero - c.displacement * g_of(c.geometry, theta);
  }
  if (c.unit == XUnit::tof) return x - c.zero;
  return x;
}

double d_of_corrected_x(XUnit unit, const Instrument& inst, double x) {
  if (unit == XUnit::two_theta) {
    const double s = std::sin(0.5 * x * kDeg);
    // The sine is positive only for a 2theta between 0 and 360 degrees, plus full turns; a
    // corrected position at or below 0 has no spacing here.
    if (!(s > 0) || !inst.wavelength) return kNaN;
    return *inst.wavelength / (2 * s);
  }
  if (unit == XUnit::d_spacing) return x;
  if (!(inst.difC > 0)) return kNaN;
  // Newton on difC d + difA d^2 + difB / d = x, from the linear term alone.
  double d = x / inst.difC;
  // With difA and difB at 0 the starting value is already the root, and the first pass returns it.
  for (int i = 0; i < 50 && d > 0; ++i) {
    const double f = tof_of_d(inst, 0, d) - x;
    const double df = inst.difC + 2 * inst.difA * d - inst.difB / (d * d);
    // The relation must rise with d; where its slope is not positive a Newton step would lead away
    // from the wanted root.
    if (!(df > 0)) return kNaN;
    const double next = d - f / df;
    if (std::abs(next - d) <= 1e-14 * d) return next;
    d = next;
  }
  return d > 0 ? d : kNaN;
}

Calibration calibrate(const std::vector<Peak>& peaks, XUnit unit, const Instrument& inst,
                      const std::vector<BasicReflection>& reflections,
                      const CalibrationOptions& options) {
  // The optional is tested before it is read. The 2theta branches of calibrated_x and derivatives
  // read the wavelength without a test and depend on this check.
  if (unit == XUnit::two_theta && !(inst.wavelength && *inst.wavelength > 0))
    throw PhaseError({.message = "the wavelength is needed for a pattern in 2theta",
                      .file = inst.file.empty() ? "--wavelength" : inst.file});
  if (unit == XUnit::tof && !(inst.difC > 0))
    throw PhaseError({.message = "the instrument's difC is needed for a time-of-flight pattern",
                      .file = inst.file.empty() ? "--instrument" : inst.file});
  Calibration c;
  c.unit = unit;
  c.geometry = options.geometry;
  // A given zero wins over the instrument's; a d-spacing pattern without one starts from 0.
  c.zero = options.zero.value_or(unit == XUnit::d_spacing ? 0 : inst.zero);
  std::vector<double> windows;
  for (const Peak& p : peaks) windows.push_back(std::max(options.window.of(p), 1e-12));
  // A pattern in d returns with nothing refined and matched still 0. The grid and the fit below
  // therefore see only 2theta and time of flight.
  if (unit == XUnit::d_spacing) return c;

  coarse_grid(c, peaks, windows, inst, reflections, options);
  // Which parameters the matched peaks can carry; counted at the grid's best point.
  double change = 0;
  const std::array<bool, 3> none{false, false, false};
  // With nothing free and last set, this call leaves the parameters alone and only counts the
  // matches.
  const int n = refine_step(c, peaks, windows, inst, reflections, none, true, change);
  // The thresholds rise with the number of parameters: 2 matches free the zero, 4 the cell scale
  // as well, 8 the displacement too, and the last only in 2theta.
  std::array<bool, 3> free{!options.zero.has_value() && n >= 2,
                           unit == XUnit::two_theta && n >= min_matched_for_displacement,
                           n >= min_matched_for_cell_scale};
  if (n < 2) c.notes.push_back("fewer than 2 peaks match a basic reflection: nothing refined");
  // Kept so that a second fit can begin again from the grid's point, where the displacement is
  // still 0.
  const Calibration start = c;
  // Captures free by reference, so the second call sees the displacement switched off.
  const auto fit = [&](Calibration& x) {
    x.zero_refined = free[0];
    x.displacement_refined = free[1];
    x.cell_scale_refined = free[2];
    for (int it = 0; it < kMaxIterations; ++it) {
      refine_step(x, peaks, windows, inst, reflections, free, false, change);
      if (change < 1e-9) break;
    }
    // One more evaluation after the loop, so that matched, rms and the uncertainties belong to the
    // final parameters and not to those before the last step.
    refine_step(x, peaks, windows, inst, reflections, free, true, change);
  };
  fit(c);
  // Over a short range of angles the displacement's term and the zero (with the cell scale) are
  // nearly the same function: the pair is then undetermined, though their sum is not. The
  // displacement is fixed at 0 and the zero carries both.
  const double r = c.zero_displacement_correlation;
  // The correlation is 0 unless both parameters were refined, so this branch cannot run for time
  // of flight or a given zero.
  if (std::abs(r) > max_zero_displacement_correlation) {
    c = start;
    free[1] = false;
    fit(c);
    // The second fit sets the correlation to 0 because the displacement is fixed; the value that
    // led here is put back for the caller.
    c.zero_displacement_correlation = r;
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", r);
    c.notes.push_back(std::string("the zero and the displacement correlate (r = ") + text +
                      ") over the matched peaks: the displacement is fixed at 0");
  }
  return c;
}

}  // namespace magnolite
