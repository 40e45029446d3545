// NAME.peaks.csv and NAME.peaks.json: every peak with its class, and what produced the classes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pattern/basic_phase.h"
#include "pattern/calibration.h"
#include "pattern/difference.h"
#include "pattern/peak_classes.h"

namespace magnolite {

// One row per peak, in the order given, after a header row:
// index,x,x_su,x_corrected,d,fwhm,height,area,area_su,significance,class,forced,in_sat,h,k,l,
// nearest_x,difference,window. Reals in their shortest round-trip form; hkl and nearest_x empty
// when no basic reflection is in range.
std::string peaks_csv(const std::vector<ClassifiedPeak>& peaks);

// What the JSON document records besides the peaks.
struct PeaksRun {
  std::string pattern_file;
  std::string reference_file;                 // empty without a reference
  std::string instrument_file;                // empty when the instrument came from options
  int bank = 1;                               // of the pattern and the reference (0: the first)
  std::optional<ReferenceFit> reference_fit;  // how the reference was scaled, with one
  std::vector<std::pair<double, double>> exclude;  // the excluded ranges, x units
  std::vector<std::string> arguments;              // the command line, as given
  XUnit unit = XUnit::two_theta;
  MatchWindow window;
  std::optional<double> d_min;
  double tolerance_x = 0;    // the observation file's tolerance in x units (0: no file)
  float tolerance_file = 0;  // as written in the file
  int dropped = 0;           // extra peaks beyond the file's limit
};

// The document: {"inputs", "options", "calibration", "basic_phase", "search_lattice",
// "reference_fit", "peaks"}.
// Numbers that are not finite are written as null.
std::string peaks_json(const PeaksRun& run, const Instrument& inst, const Calibration& calibration,
                       const BasicPhase& phase, const std::vector<ClassifiedPeak>& peaks);

}  // namespace magnolite
