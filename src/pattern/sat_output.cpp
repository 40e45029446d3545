// The observation file made from the extra peaks.
#include "pattern/sat_output.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "io/numbers.h"
#include "io/sat_writer.h"
#include "version.h"

namespace magnolite {

namespace {

// Up to a multiple of step, and at least one step: peaks without a width give no zero tolerance.
double round_up(double x, double step) { return std::max(std::ceil(x / step - 1e-9), 1.0) * step; }

std::string text_of(double x) {
  char buf[32];
  const auto r = numbers::shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::string fixed_text(double x, int decimals) {
  char buf[48];
  const auto r = numbers::fixed(buf, buf + sizeof buf, x, decimals);
  // Falls back to the shortest form when 48 characters cannot hold the fixed one, as for 1e60,
  // which has 61 digits before the point.
  return r.ec == std::errc() ? std::string(buf, r.ptr) : text_of(x);
}

// "0.0798 (su 0.0046)", or the value alone when it was not refined.
std::string with_su(double x, double su, bool refined, int decimals) {
  return fixed_text(x, decimals) + (refined ? " (su " + fixed_text(su, decimals) + ")" : "");
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The d* tolerance of a time-of-flight tolerance at each chosen peak: |dd*/dTOF| = 1 / (d^2
// dTOF/dd); their median.
double dstar_tolerance(const std::vector<ClassifiedPeak>& peaks, const std::vector<int>& chosen,
                       const Instrument& inst, double tol_tof) {
  std::vector<double> v;
  for (const int i : chosen) {
    const double d = peaks[i].d;
    // Derivative of TOF = difC d + difA d^2 + difB / d + zero. With difC 5000, the other two 0 and
    // d = 2, a tolerance of 10 us becomes 10 / (4 x 5000) = 0.0005 1/angstrom.
    const double slope = inst.difC + 2 * inst.difA * d - inst.difB / (d * d);
    // Where the slope is not positive the conversion has no usable value, so the peak is skipped.
    // If none is left the result is 0, which round_up turns into one step.
    if (slope > 0) v.push_back(tol_tof / (d * d * slope));
  }
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

std::optional<SatOutput> observation_problem(std::vector<ClassifiedPeak>& peaks,
                                             const BasicPhase& phase,
                                             const Calibration& calibration, const Instrument& inst,
                                             const SatOptions& options) {
  SatOutput out;
  // `chosen` holds indices into `peaks`, used again below for the tolerance and the observations,
  // so the vector must not be reordered or resized in between.
  out.selection = select_extra_peaks(peaks, options.d_min);
  if (out.selection.chosen.empty()) return std::nullopt;
  out.lattice = search_lattice(phase);
  out.tolerance_x = tolerance_from_peaks(peaks, out.selection.chosen);
  const bool tof = calibration.unit != XUnit::two_theta;

  ProblemRecord& p = out.record;
  std::string title = "Extra peaks of " + base_name(options.pattern_file);
  // resize pads a short title with blanks and cuts a long one, so the record gets exactly
  // title_length columns.
  title.resize(title_length, ' ');
  p.title = title;
  // obs_value is a fixed array of max_obs entries filled up to NOBS below, so the selection must
  // not exceed that size; the peaks it cut for this are counted in `dropped`.
  p.NOBS = static_cast<int>(out.selection.chosen.size());
  p.Nsol = options.Nsol;
  p.Idat = tof ? 2 : 1;
  p.Ind = 1;
  p.Kvt = options.kind == SearchKind::k ? 1 : 0;
  // A time-of-flight tolerance is converted to d* before it is rounded, because the step of 1e-6
  // is in 1/angstrom. For 2theta, 0.01234 becomes 0.0124 with the step of 1e-4.
  p.tolerance =
      tof ? static_cast<float>(
                round_up(dstar_tolerance(peaks, out.selection.chosen, inst, out.tolerance_x), 1e-6))
          : static_cast<float>(round_up(out.tolerance_x, 1e-4));
  // The refined scale is a uniform stretch, so it multiplies the three lengths and leaves the
  // angles as they are.
  for (int j = 0; j < 3; ++j)
    p.cell[j] = static_cast<float>(out.lattice.cell[j] * calibration.cell_scale);
  for (int j = 3; j < 6; ++j) p.cell[j] = static_cast<float>(out.lattice.cell[j]);
  // d* data: a nominal wavelength that keeps lambda d* / 2 of every observation within 1/2, so
  // that the 2theta the reports show stays defined.
  double max_dstar = 0;
  for (const int i : out.selection.chosen) max_dstar = std::max(max_dstar, 1 / peaks[i].d);
  // A smallest d of 0.4 gives d* = 2.5 and a wavelength of 0.4, so lambda d* / 2 is 0.5; when the
  // smallest d is 1 the nominal 0.5 stays and the product is 0.25.
  p.wavelength = tof ? std::min(tof_nominal_wavelength, static_cast<float>(1 / max_dstar))
                     : static_cast<float>(inst.wavelength.value_or(0));
  for (int i = 0; i < p.NOBS; ++i) {
    const ClassifiedPeak& c = peaks[out.selection.chosen[i]];
    p.obs_value[i] = static_cast<float>(tof ? 1 / c.d : c.x_corrected);
  }
  // Just the fields of the requested search are set; those of the other kind keep their initial
  // values.
  if (p.Kvt == 1) {
    p.lattice = code_of(out.lattice.centring);
    p.r_max = sat_r_max;
  } else {
    p.IaMax = options.max_multipliers[0];
    p.IbMax = options.max_multipliers[1];
    p.IcMax = options.max_multipliers[2];
    p.n_cell_trials = 1;
  }

  std::vector<std::string>& c = out.comments;
  // This must stay the first comment. The + 2 skips the "! " of the mark because observation_text
  // puts it back before every comment; the line then begins with exactly the text
  // written_by_this_program compares.
  c.push_back(std::string(sat_writer_mark + 2) + " " + kVersion + " from " +
              base_name(options.pattern_file));
  c.push_back("basic phase: " + base_name(phase.source) +
              (phase.space_group.empty() ? "" : ", " + phase.space_group) + ", centring " +
              std::string(1, phase.centring) + "; cell scale " +
              with_su(calibration.cell_scale, calibration.cell_scale_su,
                      calibration.cell_scale_refined, 6));
  const Calibration& k = calibration;
  if (k.unit == XUnit::two_theta)
    c.push_back("2theta less the zero " + with_su(k.zero, k.zero_su, k.zero_refined, 4) +
                " and the displacement " +
                with_su(k.displacement, k.displacement_su, k.displacement_refined, 4) +
                (k.geometry == Geometry::bragg_brentano ? " x cos theta (" : " x sin 2theta (") +
                geometry_name(k.geometry) + ")");
  else
    c.push_back("d* from the time of flight less the zero " +
                with_su(k.zero, k.zero_su, k.zero_refined, 2) + " us; the wavelength is nominal");
  // Reports the tolerance in the pattern's x unit before conversion and rounding, so for time of
  // flight it differs from the d* value in the record.
  c.push_back("tolerance: " + text_of(tolerance_fwhm_fraction) +
              " x the median FWHM of these peaks, at least " + text_of(tolerance_su_multiple) +
              " x their median su: " + fixed_text(out.tolerance_x, 6) + " in the pattern's unit");
  if (out.lattice.primitive_of_centred) c.push_back(out.lattice.note);
  if (out.selection.dropped > 0)
    c.push_back(std::to_string(out.selection.dropped) +
                " less significant extra peaks dropped: the file holds at most " +
                std::to_string(max_obs));
  if (out.selection.without_d > 0)
    c.push_back(std::to_string(out.selection.without_d) +
                " extra peaks without a d-spacing (2theta not above the zero) left out");
  if (out.selection.below_d_min > 0)
    c.push_back(std::to_string(out.selection.below_d_min) +
                " extra peaks below the smallest d left out");
  return out;
}

std::string observation_text(const SatOutput& sat) {
  const std::string body = observation_file_text(sat.record);
  // The first line of the body is the title. Keeping its newline in the first part puts the
  // comments on the second line and leaves the remaining records unchanged after them.
  const std::size_t eol = body.find('\n') + 1;
  std::string comments;
  for (const std::string& c : sat.comments) comments += "! " + c + "\n";
  return body.substr(0, eol) + comments + body.substr(eol);
}

bool written_by_this_program(const std::string& text) {
  const std::size_t eol = text.find('\n');
  if (eol == std::string::npos) return false;
  // Compares a prefix, so the version after the mark does not matter. A second line shorter than
  // the mark compares unequal, and a text ending right after its first newline is still a valid
  // start position for compare.
  return text.compare(eol + 1, std::string(sat_writer_mark).size(), sat_writer_mark) == 0;
}

}  // namespace magnolite
