// The measured pattern a problem's peaks came from, as the results page draws candidates on it:
// read back from what magnolite-peaks wrote (NAME.peaks.json and the pattern files it names), or
// handed on in memory by magnolite-peaks --search.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/peaks_run.h"
#include "pattern/basic_reflections.h"
#include "pattern/calibration.h"
#include "pattern/pattern.h"
#include "pattern/peak_classes.h"

namespace magnolite {

// One peak found in the pattern, as far as the page shows it.
struct MeasuredPeak {
  double x = 0;             // the pattern's x unit, as measured
  double d = 0;             // angstrom, after the calibration
  double significance = 0;  // I / sigma(I)
  PeakClass cls = PeakClass::extra;
  bool in_sat = false;  // one of the observations written to NAME.sat
};

struct MeasuredPattern {
  std::string source;  // NAME.peaks.json, or the pattern file when handed on in memory
  Pattern pattern;
  std::optional<Pattern> reference;
  std::vector<double> difference;  // pattern - scaled reference on the pattern's x; or empty
  Instrument instrument;
  Calibration calibration;
  std::vector<BasicReflection> reflections;  // of the basic phase, over the pattern
  std::vector<MeasuredPeak> peaks;
  std::vector<std::pair<double, double>> excluded;  // x ranges
};

// What magnolite-peaks --search has in memory.
MeasuredPattern measured_pattern_of(const PeaksOutcome& extracted, const PeaksOptions& options);

// Reads NAME.peaks.json and the pattern (and reference) files it names: a relative name is taken
// from the current directory, else from the folder of the JSON file. Throws InputError naming
// the file and the key or value at fault, PhaseError for a basic phase that lists no reflection.
MeasuredPattern read_measured_pattern(const std::string& peaks_json);

// The largest S (1/angstrom) the pattern reaches, with the calibration taken off: where the
// candidates' satellites are listed to.
float pattern_top_s(const MeasuredPattern& m);

}  // namespace magnolite
