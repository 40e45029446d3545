// The seeded powder pattern simulator.
#include "support/pattern_sim.h"

#include <algorithm>
#include <cmath>
#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>
#include <numbers>
#include <stdexcept>

#include "pattern/peak_profile.h"
#include "support/gen.h"

namespace magnolite::testing {

namespace {

// Turns a set of options into a noisy pattern, a matching reference and the list of true peaks
// behind each. Reflections are listed once per distinct d, given positions and widths by the
// calibration, and paired with heights drawn beforehand. The peaks are then summed over a
// background into noise-free means, from which the counts are drawn. One generator runs through
// all of this, so the order and number of draws are part of the result: an added or moved draw
// changes what every seed gives from there on.
constexpr double kPi = std::numbers::pi;

// Normal deviate by Box-Muller from the generator's uniform bits.
double normal(Gen& gen) {
  // uniform() can return 0, whose logarithm is infinite; the flip moves that end to 1.
  const double u1 = 1 - gen.uniform();  // (0, 1]
  const double u2 = gen.uniform();
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * kPi * u2);
}

// Poisson deviate: multiplication of uniforms (Knuth) for small means, the rounded normal
// approximation above, where the two agree well within the noise.
double poisson(Gen& gen, double mean) {
  // A mean of zero, a negative one or NaN gives 0 without using a draw.
  if (!(mean > 0)) return 0;
  if (mean < 40) {
    // The count is how many uniforms can be multiplied before the product falls to exp(-mean), so
    // k starts at -1 to leave out the last factor. The number of draws varies with the result.
    const double limit = std::exp(-mean);
    double p = 1;
    int k = -1;
    do {
      ++k;
      p *= gen.uniform();
    } while (p > limit);
    return k;
  }
  return std::max(0.0, std::round(mean + std::sqrt(mean) * normal(gen)));
}

// Equal ratios are equally likely, so both bounds must be positive. Between 60 and 1500 a uniform
// of 0.5 gives 300, the geometric mean.
double log_uniform(Gen& gen, double lo, double hi) {
  return lo * std::exp(gen.uniform() * std::log(hi / lo));
}

// The split pseudo-Voigt of unit area, written out here apart from the library's.
double profile(const SimPeak& p, double x) {
  const double dx = x - p.x;
  // The two half widths add up to the FWHM whatever the asymmetry, so the split changes neither
  // the area nor the height h. At dx = hw both terms are one half, which makes hw the true half
  // width on its side.
  const double hw = p.fwhm / 2 * (dx < 0 ? 1 + p.asymmetry : 1 - p.asymmetry);
  const double u2 = dx * dx / (hw * hw);
  const double ln2 = std::numbers::ln2;
  const double h = 1 / (p.fwhm * (p.eta * kPi / 2 + (1 - p.eta) * std::sqrt(kPi / ln2) / 2));
  return h * (p.eta / (1 + u2) + (1 - p.eta) * std::exp(-ln2 * u2));
}

// Keeps a reference to the options, which must outlive it. shape() reads p.x, so position() has to
// be stored there first.
struct Calibration {
  const SimOptions& o;
  // The position of d, or a negative value when the reflection is out of reach.
  double position(double d) const {
    if (o.time_of_flight) return o.zero + o.difc * d + o.difa * d * d;
    const double s = o.wavelength / (2 * d);
    // No angle satisfies Bragg's law once the wavelength reaches 2d.
    if (s >= 1) return -1;
    return 2 * std::asin(s) * 180 / kPi + o.zero;
  }
  void shape(SimPeak& p) const {
    if (o.time_of_flight) {
      p.fwhm = std::hypot(o.tof_w0, o.tof_resolution * p.x);
      p.eta = o.tof_eta;
      return;
    }
    // Widths depend on the true angle, so the zero comes off first; 360 rather than 180 also
    // halves 2theta to theta.
    const double th = (p.x - o.zero) * kPi / 360;
    const double t = std::tan(th);
    // The floor keeps the root real where U, V and W give a negative variance; the Gaussian width
    // is then 0.001 degrees.
    const double fg = std::sqrt(std::max(o.U * t * t + o.V * t + o.W, 1e-6));
    const double fl = o.X / std::cos(th) + o.Y * t;
    const VoigtWidth v = voigt_width(fg, fl);
    p.fwhm = v.fwhm;
    p.eta = v.eta;
    // Only the upper side is cut. Past 2theta = 90 degrees the tangent is negative and the lean
    // changes sides.
    p.asymmetry = std::min(0.5, o.asymmetry / std::tan(2 * th));
  }
};

std::vector<double> x_grid(const SimOptions& o) {
  std::vector<double> x;
  for (double v = o.x_min; v <= o.x_max;) {
    x.push_back(v);
    // The size after the push is the index of the next point. Computing each point from x_min
    // keeps rounding errors from adding up along the grid; the step must be positive for the loop
    // to end.
    const std::size_t i = x.size();
    v = o.time_of_flight ? o.x_min * std::pow(1 + o.tof_relative_step, static_cast<double>(i))
                         : o.x_min + o.step * static_cast<double>(i);
  }
  return x;
}

// Reflections by d, equal d merged: (d, one hkl), allowed or absent.
struct Reflection {
  double d;
  std::array<int, 3> hkl;
  bool absent;
};

std::vector<Reflection> reflections(const SimOptions& o, const gemmi::UnitCell& cell,
                                    const gemmi::GroupOps& ops) {
  std::vector<Reflection> all;
  const int m = o.hkl_max;
  for (int h = -m; h <= m; ++h)
    for (int k = -m; k <= m; ++k)
      for (int l = -m; l <= m; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const double d = cell.calculate_d({{h, k, l}});
        all.push_back({d, {h, k, l}, ops.is_systematically_absent({{h, k, l}})});
      }
  std::sort(all.begin(), all.end(), [](const Reflection& a, const Reflection& b) {
    if (a.d != b.d) return a.d > b.d;
    return a.absent < b.absent;  // an allowed one first among equal d
  });
  std::vector<Reflection> unique;
  for (const Reflection& r : all) {
    // Equivalent reflections can differ in the last digits of d, so the comparison is relative;
    // the first of a group stands for it.
    if (!unique.empty() && std::fabs(unique.back().d - r.d) < 1e-9 * r.d) continue;
    unique.push_back(r);
  }
  return unique;
}

// c takes both factors and the angles stay as given.
gemmi::UnitCell make_cell(const SimOptions& o, double factor, double c_factor) {
  return gemmi::UnitCell(o.cell[0] * factor, o.cell[1] * factor, o.cell[2] * factor * c_factor,
                         o.cell[3], o.cell[4], o.cell[5]);
}

// The basic peaks (intensities drawn once, so that pattern and reference share them) and the
// extra ones.
std::vector<SimPeak> make_peaks(const SimOptions& o, const gemmi::GroupOps& ops,
                                const std::vector<double>& heights, double cell_factor,
                                double c_factor, bool with_extra, Gen& gen) {
  const Calibration cal{o};
  const gemmi::UnitCell cell = make_cell(o, cell_factor, c_factor);
  // The reflections, and so the heights, of the cell as given: an anisotropic expansion must not
  // reorder them (nor split a cubic cell's equivalents into new entries), or the reference would
  // get other heights than the pattern. Each one's d is the expanded cell's.
  const std::vector<Reflection> refl = reflections(o, make_cell(o, 1, 1), ops);
  std::vector<SimPeak> peaks;
  std::size_t n_allowed = 0;
  const double lo = o.x_min, hi = o.x_max;
  for (const Reflection& r : refl) {
    if (r.absent) continue;
    // Counted before the range test, so a reflection keeps its height even when the expansion
    // moves a neighbour in or out of the range.
    const std::size_t index = n_allowed++;
    SimPeak p;
    p.d = cell.calculate_d({{r.hkl[0], r.hkl[1], r.hkl[2]}});
    p.x = cal.position(p.d);
    p.hkl = {double(r.hkl[0]), double(r.hkl[1]), double(r.hkl[2])};
    if (!(p.x > lo && p.x < hi)) continue;
    cal.shape(p);
    p.area = (index < heights.size() ? heights[index] : heights.back()) *
             pseudo_voigt_area_per_height(p.fwhm, p.eta);
    peaks.push_back(p);
  }
  if (!with_extra) return peaks;
  std::vector<SimPeak> extra;
  const bool k_zero = o.k[0] == 0 && o.k[1] == 0 && o.k[2] == 0;
  for (const Reflection& r : refl) {
    // With k = 0 only absent reflections pass, otherwise only allowed ones.
    if (k_zero != r.absent) continue;
    for (const int sign : {1, -1}) {
      if (k_zero && sign < 0) continue;
      const double h = r.hkl[0] + sign * o.k[0], k = r.hkl[1] + sign * o.k[1],
                   l = r.hkl[2] + sign * o.k[2];
      const double inv_d2 = cell.calculate_1_d2_double(h, k, l);
      // A k that cancels hkl lands on the origin, which has no d.
      if (!(inv_d2 > 0)) continue;
      SimPeak p;
      p.d = 1 / std::sqrt(inv_d2);
      p.x = cal.position(p.d);
      p.hkl = {h, k, l};
      p.extra = true;
      if (!(p.x > lo && p.x < hi)) continue;
      // Neighbouring reflections share satellites: for k = (0, 0, 1/2), 001 + k and 002 - k are
      // both (0, 0, 3/2) and make one peak.
      const bool seen = std::any_of(extra.begin(), extra.end(), [&](const SimPeak& q) {
        return std::fabs(q.d - p.d) < 1e-9 * p.d;
      });
      if (!seen) extra.push_back(p);
    }
  }
  std::sort(extra.begin(), extra.end(),
            [](const SimPeak& a, const SimPeak& b) { return a.d > b.d; });
  // Cut before the heights are drawn, so each kept peak uses one draw, in order of decreasing d.
  if (extra.size() > static_cast<std::size_t>(o.max_extra)) extra.resize(o.max_extra);
  for (SimPeak& p : extra) {
    const double height = log_uniform(gen, o.extra_height_min, o.extra_height_max);
    cal.shape(p);
    p.area = height * pseudo_voigt_area_per_height(p.fwhm, p.eta);
    peaks.push_back(p);
  }
  std::sort(peaks.begin(), peaks.end(),
            [](const SimPeak& a, const SimPeak& b) { return a.x < b.x; });
  return peaks;
}

// The hump is centred at 30% of the range. With the default options the level there is 150 * (1 -
// 0.09 + 0.4) = 196.5 counts.
double background_at(const SimOptions& o, double x) {
  const double u = (x - o.x_min) / (o.x_max - o.x_min);
  const double hump = o.background_hump * std::exp(-std::pow((u - 0.3) / 0.15, 2));
  return o.background * (1 + o.background_slope * u + hump);
}

// Also completes the caller's peaks: their areas are scaled in place and their clarity is filled
// in.
Pattern counts(const SimOptions& o, const std::vector<double>& x, std::vector<SimPeak>& peaks,
               double scale, Gen& gen) {
  Pattern p;
  p.unit = o.time_of_flight ? XUnit::tof : XUnit::two_theta;
  p.file = "simulated";
  p.x = x;
  std::vector<double> mean(x.size()), net(x.size(), 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) mean[i] = scale * background_at(o, x[i]);
  for (SimPeak& pk : peaks) {
    pk.area *= scale;
    const double reach = 30 * pk.fwhm;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (std::fabs(x[i] - pk.x) < reach) mean[i] += pk.area * profile(pk, x[i]);
  }
  // Needs a second pass, since the total must already hold the background and every overlapping
  // peak. A signal of 300 in a total of 900 gives a clarity of 10.
  for (SimPeak& pk : peaks) {
    double signal = 0, total = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (std::fabs(x[i] - pk.x) > pk.fwhm) continue;
      signal += pk.area * profile(pk, x[i]);
      total += mean[i];
    }
    pk.clarity = total > 0 ? signal / std::sqrt(total) : 0;
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double y = poisson(gen, mean[i]);
    p.y.push_back(y);
    // An empty point gets an su of 1, not 0, so that dividing by it stays possible.
    p.su.push_back(std::sqrt(std::max(y, 1.0)));
  }
  return p;
}

}  // namespace

// Throws std::invalid_argument when gemmi does not know the space group.
SimResult simulate_pattern(const SimOptions& o) {
  const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(o.space_group);
  if (!sg) throw std::invalid_argument("unknown space group " + o.space_group);
  const gemmi::GroupOps ops = sg->operations();
  Gen gen(o.seed);
  // One height per allowed reflection, in order of decreasing d, shared by pattern and reference.
  std::vector<double> heights;
  // A fixed number is drawn, needed or not, so the basic heights depend only on the seed and their
  // two bounds. Reflections beyond the last entry reuse it.
  for (int i = 0; i < 4096; ++i)
    heights.push_back(log_uniform(gen, o.basic_height_min, o.basic_height_max));
  SimResult r;
  const std::vector<double> x = x_grid(o);
  r.peaks = make_peaks(o, ops, heights, 1.0, 1.0, o.extra, gen);
  // Without extra peaks this call draws nothing, so the pattern's noise directly follows the extra
  // heights.
  r.reference_peaks = make_peaks(o, ops, heights, 1 + o.expansion, 1 + o.c_expansion, false, gen);
  r.pattern = counts(o, x, r.peaks, 1.0, gen);
  r.reference = counts(o, x, r.reference_peaks, o.reference_scale, gen);
  r.reference.file = "simulated reference";
  Instrument& in = r.instrument;
  in.radiation = Radiation::neutron;
  in.time_of_flight = o.time_of_flight;
  if (o.time_of_flight) {
    in.difC = o.difc, in.difA = o.difa, in.zero = o.zero;
  } else {
    in.wavelength = o.wavelength;
    in.zero = o.zero;
    in.U = o.U, in.V = o.V, in.W = o.W, in.X = o.X, in.Y = o.Y;
  }
  return r;
}

}  // namespace magnolite::testing
