// From a measured pattern to the observation file: the extraction that magnolite-peaks runs,
// in memory. It reads the pattern, the reference, the instrument and the basic phase, finds and
// fits the peaks, calibrates the zero on the basic phase, tells the extra peaks from the basic
// ones and renders NAME.sat, NAME.peaks.csv, NAME.peaks.json and NAME.peaks.html as texts. It
// writes no file: the program, Python and the page decide where the texts go.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "driver/peaks_arguments.h"
#include "pattern/basic_phase.h"
#include "pattern/basic_reflections.h"
#include "pattern/calibration.h"
#include "pattern/difference.h"
#include "pattern/pattern.h"
#include "pattern/peak_classes.h"
#include "pattern/peak_finder.h"
#include "pattern/sat_output.h"
#include "report/pattern_svg.h"

namespace magnolite {

struct PeaksOutcome {
  enum Status { done = 0, stopped = 1, input_error = 2 };
  int status = done;
  StopReason stop;                 // status 1 and 2: why
  std::string stop_text;           // the line for standard error
  std::vector<std::string> lines;  // what the run tells the user, in order

  Instrument instrument;
  Pattern pattern;
  std::optional<Pattern> reference;
  std::vector<double> difference;  // pattern - scale * reference, on the pattern's x; or empty
  double reference_scale = 0;
  std::optional<ReferenceFit> reference_fit;  // with a reference
  PeakSearch search;  // of the pattern, or of the difference with a reference
  BasicPhase phase;
  std::vector<BasicReflection> reflections;
  Calibration calibration;
  std::vector<ClassifiedPeak> peaks;
  std::optional<SatOutput> sat;  // none when there is no extra peak

  std::string sat_text;  // empty when there is no extra peak
  std::string csv, json, html;
};

// The smallest d the basic reflections are listed to for a pattern: that of its ends (2theta one
// degree beyond the last), less a margin for the calibration to move them in.
double smallest_d(const Pattern& pattern, const Instrument& inst);

// What a caller may hold already: the patterns and the instrument read (Python), or the bytes of
// the files (the page), and its own word on some peaks.
struct PeaksInputs {
  std::optional<Instrument> instrument;  // in place of reading options.instrument, when not given
  std::optional<Pattern> pattern;        // in place of reading options.pattern
  std::optional<Pattern> reference;      // in place of reading options.reference
  // By index into the peaks found: a peak not here (or an index past the last peak) is left to its
  // window or to the difference analysis; an override replaces the difference's class.
  std::map<std::size_t, PeakOverride> peak_overrides;
  // The bytes of a file by the name the options give it, read in place of the file on disk.
  std::map<std::string, std::string> files;
  // By position in the pattern's x, after those by index: the peak found nearest to it, within
  // half its FWHM, takes the override (a list of peaks that moves a little keeps them).
  std::vector<std::pair<double, PeakOverride>> overrides_at;
};

// Runs the extraction on options as read from the command line (`args`, recorded in the JSON
// document). A file or value that cannot be read gives status 2, a basic phase that makes no sense
// status 1, each with the message naming the file, line or value.
PeaksOutcome extract_peaks(const PeaksOptions& options, const std::vector<std::string>& args = {},
                           const PeaksInputs& inputs = {});

// The plot of NAME.peaks.html: the pattern (the reference and the difference with one), the
// background, the basic phase's ticks, the extra peaks and the excluded ranges.
PatternPlot peaks_plot(const PeaksOutcome& out, const PeaksOptions& options);

}  // namespace magnolite
