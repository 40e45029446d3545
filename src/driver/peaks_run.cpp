// The extraction of magnolite-peaks, in memory.
#include "driver/peaks_run.h"

#include <algorithm>
#include <cmath>

#include "io/reader.h"
#include "pattern/difference.h"
#include "pattern/instrument_file.h"
#include "pattern/peak_tables.h"
#include "pattern/read_pattern.h"
#include "report/peaks_page.h"
#include "report/report_svg.h"
#include "version.h"

namespace magnolite {

namespace {

// The reflections are listed a little beyond the pattern's ends: the zero and the cell scale of
// the calibration may move them in.
constexpr double kReflectionMargin = 0.98;

// Only a forward slash separates directories here; a path without one is returned whole.
std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The bytes of `path` when the caller holds them, else none (the file is read from disk).
const std::string* held(const PeaksInputs& in, const std::string& path) {
  // The name must match the key exactly as the options spell it: no path is normalized.
  const auto it = in.files.find(path);
  return it == in.files.end() ? nullptr : &it->second;
}

// The path goes along with the bytes held in memory too, so both ways of reading know the file's
// name.
Pattern pattern_of(const PeaksInputs& in, const std::string& path, int bank,
                   const Instrument* inst) {
  if (const std::string* bytes = held(in, path)) return read_pattern_text(*bytes, path, bank, inst);
  return read_pattern(path, bank, inst);
}

// The first source found wins: bytes held under the option's name, the file on disk, the caller's
// instrument, then a default one. The wavelength option is applied last and so overrides each of
// them.
Instrument instrument_of(const PeaksOptions& o, const PeaksInputs& in,
                         std::vector<std::string>& lines) {
  Instrument inst;
  if (const std::string* bytes = held(in, o.instrument)) {
    inst = read_instrument_text(*bytes, o.instrument, o.bank);
  } else if (!o.instrument.empty()) {
    inst = read_instrument(o.instrument, o.bank);
  } else if (in.instrument) {
    inst = *in.instrument;
  }
  if (o.wavelength) {
    // The note appears only when a different wavelength is really replaced. Filling in a missing
    // one, or repeating the same value, is silent.
    if (inst.wavelength && *inst.wavelength != *o.wavelength)
      lines.push_back("The wavelength " + fixed(*o.wavelength, 5) + " A of --wavelength replaces " +
                      fixed(*inst.wavelength, 5) + " A of " + inst.file);
    inst.wavelength = o.wavelength;
  }
  return inst;
}

// A structure file, from memory or disk, takes precedence over a cell. Without one o.cell must be
// set, since it is dereferenced unchecked; a centring of 0 and an empty space group are passed on
// as not given.
BasicPhase phase_of(const PeaksOptions& o, const PeaksInputs& in) {
  if (const std::string* bytes = held(in, o.structure))
    return read_basic_phase_cif_text(*bytes, o.structure);
  if (!o.structure.empty()) return read_basic_phase_cif(o.structure);
  std::optional<char> centring;
  if (o.centring != 0) centring = o.centring;
  std::optional<std::string> group;
  if (!o.space_group.empty()) group = o.space_group;
  return basic_phase_from_cell(*o.cell, centring, group);
}

// Options the user left out keep the defaults of PeakOptions. run_steps relies on this when it
// merges them with the defaults of the difference search.
PeakOptions peak_options(const PeaksOptions& o) {
  PeakOptions p;
  if (o.min_significance) p.min_significance = *o.min_significance;
  if (o.range) p.range = XRange{o.range->first, o.range->second};
  for (const auto& [lo, hi] : o.exclude) p.exclude.push_back(XRange{lo, hi});
  return p;
}

}  // namespace

double smallest_d(const Pattern& pattern, const Instrument& inst) {
  // An empty pattern has no ends to convert, so it gets the same fallback of 1 as a pattern whose
  // ends give no usable d.
  if (pattern.x.empty()) return 1;
  double lo = pattern.x.front(), hi = pattern.x.back();
  double d = std::numeric_limits<double>::infinity();
  // The extra degree stops at 179, short of the 180 degree limit of 2theta: an end at 120 becomes
  // 121, one at 178.5 becomes 179 and not 179.5.
  if (pattern.unit == XUnit::two_theta) hi = std::min(hi + 1.0, 179.0);
  // Both ends are tried because d falls as 2theta grows but rises with time of flight, so the
  // smallest d may be at either end. An end at 2theta 0 has no finite d and is passed over.
  for (const double x : {lo, hi}) {
    const double v = d_of_corrected_x(pattern.unit, inst, x);
    if (std::isfinite(v) && v > 0) d = std::min(d, v);
  }
  return std::isfinite(d) ? d * kReflectionMargin : 1;
}

namespace {

Geometry geometry_of(const PeaksOptions& o) {
  return o.geometry.value_or(Geometry::debye_scherrer);
}

// Four decimals for degrees, two for the other unit, both in the messages and on the page.
std::string x_text(XUnit unit, double x) { return fixed(x, unit == XUnit::two_theta ? 4 : 2); }

std::string hkl_text(const std::array<int, 3>& h) {
  return std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
}

// The overrides by hand on those of the difference: each position to the nearest peak within half
// its FWHM.
void apply_overrides_at(const std::vector<Peak>& peaks,
                        const std::vector<std::pair<double, PeakOverride>>& hand,
                        std::vector<PeakOverride>& overrides) {
  // With nothing set by hand the vector keeps its size, which may be zero. Otherwise it is brought
  // to one entry per peak, and the classes already in it survive.
  if (hand.empty()) return;
  overrides.resize(peaks.size(), PeakOverride::none);
  for (const auto& [x, o] : hand) {
    // An index equal to the number of peaks stands for no match yet.
    std::size_t best = peaks.size();
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      const double gap = std::fabs(peaks[i].x - x);
      // The width is that of the candidate peak: one at 30.00 with a FWHM of 0.20 takes positions
      // from 29.90 to 30.10. The strict comparison gives a tie to the earlier peak.
      if (gap <= 0.5 * peaks[i].fwhm &&
          (best == peaks.size() || gap < std::fabs(peaks[best].x - x)))
        best = i;
    }
    // The value is stored as given, so PeakOverride::none at a position clears the class set
    // before it, while none by index is ignored in run_steps. When two positions reach the same
    // peak, the later entry wins.
    if (best < peaks.size()) overrides[best] = o;
  }
}

PatternPlot plot_of(const PeaksOutcome& out, const PeaksOptions& o) {
  PatternPlot plot;
  const Pattern& p = out.pattern;
  plot.label = "The pattern " + base_name(p.file) + " with its peaks";
  plot.x_title = std::string(x_unit_name(p.unit));
  plot.y_title = "Counts";
  plot.curves.push_back({"Observed", "obs", p.x, p.y});
  // The size test ensures that the difference can be subtracted from the pattern point by point.
  if (out.reference && out.difference.size() == p.x.size()) {
    std::vector<double> scaled(p.x.size());
    // The scaled reference is recovered from the difference, already on the pattern's x, so it
    // needs no interpolation: a count of 120 with a difference of 20 puts the reference at 100.
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = p.y[i] - out.difference[i];
    plot.curves.push_back({"Reference (scaled)", "ref", p.x, scaled});
    plot.difference.push_back({"Difference", "diff", p.x, out.difference});
    if (out.search.background.size() == p.x.size())
      plot.difference.push_back({"Background", "bkg", p.x, out.search.background});
  } else if (out.search.background.size() == p.x.size()) {
    plot.curves.push_back({"Background", "bkg", p.x, out.search.background});
  }
  TickRow basic{"Basic phase", "basic", {}, {}};
  for (const BasicReflection& r : out.reflections) {
    const double x = calibrated_x(out.calibration, out.instrument, r.d);
    // A reflection listed beyond what the instrument can reach has no finite position, and so no
    // tick.
    if (!std::isfinite(x)) continue;
    basic.x.push_back(x);
    basic.titles.push_back(hkl_text(r.hkl) + "  d " + fixed(r.d, 4) + " A");
  }
  plot.ticks.push_back(std::move(basic));
  TickRow extra{"Extra peaks", "extra", {}, {}};
  // With a reference the peaks were searched on the difference, so their heights refer to that
  // curve and not to the observed one. Markers are therefore drawn only without it.
  const bool on_difference = !plot.difference.empty();
  for (std::size_t i = 0; i < out.peaks.size(); ++i) {
    const ClassifiedPeak& c = out.peaks[i];
    const std::string title = "peak " + std::to_string(i + 1) + ": " + x_text(p.unit, c.peak.x) +
                              ", " + peak_class_name(c.cls) + ", I/sigma " +
                              fixed(c.peak.significance, 1);
    if (c.cls == PeakClass::extra) {
      extra.x.push_back(c.peak.x);
      extra.titles.push_back(title);
    }
    if (on_difference) continue;  // the difference panel has no markers: the ticks say it
    // The marker sits on the top of the peak: background under it plus its height.
    const auto at = std::lower_bound(p.x.begin(), p.x.end(), c.peak.x);
    // lower_bound gives the first point at or above the peak; past the end, the last point is used
    // instead.
    const std::size_t j = std::min<std::size_t>(at - p.x.begin(), p.x.size() - 1);
    // A missing background value counts as 0. With a background of 50 and a height of 30 the
    // marker sits at 80.
    const double base = j < out.search.background.size() ? out.search.background[j] : 0;
    plot.markers.push_back({c.peak.x, base + c.peak.height, peak_class_name(c.cls), title});
  }
  plot.ticks.push_back(std::move(extra));
  for (const auto& [lo, hi] : o.exclude) plot.shaded.emplace_back(lo, hi);
  return plot;
}

// Works entirely from the finished outcome, so it must run after all the steps. Optional facts
// such as the reference, wavelength or tolerance appear only when the run has them.
std::string page_of(const PeaksOutcome& out, const PeaksOptions& o) {
  PeaksPageData d;
  d.title = "Peaks of " + base_name(out.pattern.file);
  d.program_version = kVersion;
  d.notes = out.lines;
  d.plot = plot_of(out, o);
  const XUnit u = out.pattern.unit;
  const std::string unit = u == XUnit::two_theta ? " deg" : " us";
  d.facts.push_back({"Pattern", base_name(out.pattern.file) + " (bank " +
                                    std::to_string(out.pattern.bank) + ", " +
                                    std::to_string(out.pattern.x.size()) + " points)"});
  if (out.reference)
    d.facts.push_back({"Reference", base_name(out.reference->file) + " (scale " +
                                        fixed(out.reference_scale, 4) + ")"});
  if (!out.instrument.file.empty())
    d.facts.push_back({"Instrument", base_name(out.instrument.file)});
  if (out.instrument.wavelength)
    d.facts.push_back({"Wavelength", fixed(*out.instrument.wavelength, 5) + " A"});
  d.facts.push_back(
      {"Basic phase", base_name(out.phase.source) + ": " +
                          (out.phase.space_group.empty() ? std::string(1, out.phase.centring)
                                                         : out.phase.space_group)});
  const Calibration& c = out.calibration;
  d.facts.push_back({"Zero", x_text(u, c.zero) + " ± " + x_text(u, c.zero_su) + unit +
                                 (c.zero_refined ? " (refined)" : " (given)")});
  // Shown only when it was refined, whereas the zero is always listed, marked as refined or given.
  if (c.displacement_refined)
    d.facts.push_back({"Displacement", x_text(u, c.displacement) + " ± " +
                                           x_text(u, c.displacement_su) + unit + " (" +
                                           geometry_name(c.geometry) + ")"});
  d.facts.push_back(
      {"Basic peaks matched", std::to_string(c.matched) + ", rms " + x_text(u, c.rms) + unit});
  if (out.sat)
    d.facts.push_back({"Tolerance", x_text(u, out.sat->tolerance_x) + unit + " (" +
                                        std::to_string(out.sat->record.NOBS) +
                                        " peaks in the observation file)"});
  d.table_head = {"#",    "x",       "su",    "x corrected", "d (A)",
                  "FWHM", "I/sigma", "class", "nearest hkl", "difference"};
  for (std::size_t i = 0; i < out.peaks.size(); ++i) {
    const ClassifiedPeak& p = out.peaks[i];
    // The cells follow the order of table_head, and the number i + 1 is the one in the plot's
    // titles, so a row can be matched to its peak. The last two cells stay empty for a peak
    // without an hkl.
    d.table_rows.push_back({std::to_string(i + 1), x_text(u, p.peak.x), x_text(u, p.peak.x_su),
                            x_text(u, p.x_corrected), fixed(p.d, 4), x_text(u, p.peak.fwhm),
                            fixed(p.peak.significance, 1),
                            std::string(peak_class_name(p.cls)) + (p.in_sat ? " (in .sat)" : ""),
                            p.hkl ? hkl_text(*p.hkl) : "", p.hkl ? x_text(u, p.difference) : ""});
    // One class per row, pushed in the same pass so that the two lists stay parallel.
    d.row_classes.push_back(peak_class_name(p.cls));
  }
  return peaks_page_html(d);
}

// Each step stores its result in out at once, so what came before an exception is still there when
// extract_peaks returns.
void run_steps(PeaksOutcome& out, const PeaksOptions& o, const std::vector<std::string>& args,
               const PeaksInputs& in) {
  // The instrument comes first because reading the pattern and the reference takes a pointer to
  // it.
  out.instrument = instrument_of(o, in, out.lines);
  out.pattern = in.pattern ? *in.pattern : pattern_of(in, o.pattern, o.bank, &out.instrument);
  if (in.reference) {
    out.reference = *in.reference;
  } else if (!o.reference.empty()) {
    out.reference = pattern_of(in, o.reference, o.bank, &out.instrument);
  }
  out.phase = phase_of(o, in);
  for (const std::string& note : out.phase.notes) out.lines.push_back(note);
  // The unit is known only once the pattern is read, so the check waits until here. It must
  // precede the steps below, which turn 2theta into d and need a wavelength for it.
  if (out.pattern.unit == XUnit::two_theta && !out.instrument.wavelength)
    throw PhaseError({.message = "no wavelength: give --instrument FILE or --wavelength",
                      .file = out.pattern.file});

  const PeakOptions peak = peak_options(o);
  // The pattern's own peaks calibrate the zero on the basic phase, in both modes.
  const PeakSearch own = find_peaks(out.pattern, peak, &out.instrument);
  // The calibration matches the pattern's own peaks against this list, so the list has to exist
  // first.
  out.reflections = basic_reflections(out.phase, smallest_d(out.pattern, out.instrument));
  CalibrationOptions calibration;
  calibration.zero = o.zero;
  calibration.geometry = geometry_of(o);
  out.calibration =
      calibrate(own.peaks, out.pattern.unit, out.instrument, out.reflections, calibration);
  for (const std::string& note : out.calibration.notes) out.lines.push_back(note);

  // Runs parallel to out.search.peaks. It is filled from the weakest word to the strongest: the
  // difference analysis, then the caller's overrides by index, then those by position. It stays
  // empty when none of them speaks.
  std::vector<PeakOverride> overrides;
  if (out.reference) {
    // Every peak of the difference is extra, wherever it lies (magnetic intensity on the basic
    // phase's own positions included), but for the derivative-shaped residues of basic peaks.
    DifferenceOptions difference;
    // The difference search has its own defaults. They are saved, the user's options are put in
    // their place, and the background settings are then restored.
    const PeakOptions running_median = difference.peaks;
    difference.peaks = peak;
    difference.peaks.background = running_median.background;
    // Without --min-significance the threshold goes back to the default of the difference search
    // as well; otherwise that of a plain pattern would apply.
    if (!o.min_significance) difference.peaks.min_significance = running_median.min_significance;
    const DifferenceResult d =
        difference_peaks(out.pattern, *out.reference, difference, &out.instrument, &own.width);
    if (!d.ok)
      throw PhaseError({.message = "the reference does not overlap the pattern enough to be "
                                   "scaled onto it",
                        .file = out.reference->file});
    out.reference_scale = d.scale;
    out.reference_fit = reference_fit_of(d);
    out.difference = d.difference.y;
    // From here on the peaks and the background are those of the difference. The pattern's own
    // peaks have served for the calibration and the widths, and are not classified.
    out.search = d.search;
    // One entry is pushed per peak in the order of d.peaks, which must be that of d.search.peaks,
    // since classify_peaks reads the two by index.
    for (const DifferencePeak& p : d.peaks)
      overrides.push_back(p.kind == DifferenceClass::residue ? PeakOverride::residue
                                                             : PeakOverride::force_extra);
  } else {
    out.search = own;
  }
  if (!in.peak_overrides.empty()) {
    // Without a reference this creates one empty entry per peak; with one, the classes from the
    // difference stay except where the caller names an index.
    overrides.resize(out.search.peaks.size(), PeakOverride::none);
    for (const auto& [i, given] : in.peak_overrides)
      if (i < overrides.size() && given != PeakOverride::none) overrides[i] = given;
  }
  apply_overrides_at(out.search.peaks, in.overrides_at, overrides);
  out.peaks = classify_peaks(out.search.peaks, out.instrument, out.reflections, out.calibration,
                             calibration.window, overrides);

  SatOptions sat;
  sat.kind = o.kind;
  sat.max_multipliers = o.max_multipliers;
  sat.d_min = o.d_min;
  sat.pattern_file = o.pattern;
  out.sat = observation_problem(out.peaks, out.phase, out.calibration, out.instrument, sat);
  // The observation problem exists only when there are extra peaks. Without it sat_text stays
  // empty, and run_peaks_program takes that as the sign to write no .sat and to skip the search.
  if (out.sat) {
    out.sat_text = observation_text(*out.sat);
    const ExtraSelection& s = out.sat->selection;
    if (s.dropped > 0)
      out.lines.push_back(
          std::to_string(s.extra) + " extra peaks: the " + std::to_string(s.chosen.size()) +
          " most significant are written, " + std::to_string(s.dropped) +
          " left out (the observation file holds at most " + std::to_string(max_obs) + ")");
    if (!out.sat->lattice.note.empty()) out.lines.push_back(out.sat->lattice.note);
  } else {
    out.lines.push_back("No extra peak: every peak found is a peak of the basic phase (" +
                        std::to_string(out.peaks.size()) +
                        " peaks). No observation file is written.");
  }

  PeaksRun run;
  run.pattern_file = o.pattern;
  run.reference_file = o.reference;
  // The name comes from the instrument actually used and not from the options, since a caller may
  // have handed one over already read.
  run.instrument_file = out.instrument.file;
  run.bank = o.bank;
  run.reference_fit = out.reference_fit;
  run.exclude = o.exclude;
  run.arguments = args;
  run.unit = out.pattern.unit;
  // The same window that classify_peaks received, so the JSON document records what decided the
  // classes.
  run.window = calibration.window;
  run.d_min = o.d_min;
  if (out.sat) {
    run.tolerance_x = out.sat->tolerance_x;
    run.tolerance_file = out.sat->record.tolerance;
    run.dropped = out.sat->selection.dropped;
  }
  out.csv = peaks_csv(out.peaks);
  out.json = peaks_json(run, out.instrument, out.calibration, out.phase, out.peaks);
  // The page is rendered last because it copies out.lines as its notes and needs all of them,
  // along with the finished peaks and calibration.
  out.html = page_of(out, o);
}

}  // namespace

// The outcome is declared outside the try block, so after a failure the caller still gets the
// lines and data collected so far. Only InputError and PhaseError become a status; any other
// exception passes through.
PeaksOutcome extract_peaks(const PeaksOptions& options, const std::vector<std::string>& args,
                           const PeaksInputs& inputs) {
  PeaksOutcome out;
  try {
    run_steps(out, options, args, inputs);
  } catch (const InputError& e) {
    out.status = PeaksOutcome::input_error;
    out.stop = e.reason;
    out.stop_text = e.what();
  } catch (const PhaseError& e) {
    out.status = PeaksOutcome::stopped;
    out.stop = e.reason;
    out.stop_text = e.what();
  }
  return out;
}

PatternPlot peaks_plot(const PeaksOutcome& out, const PeaksOptions& options) {
  return plot_of(out, options);
}

}  // namespace magnolite
