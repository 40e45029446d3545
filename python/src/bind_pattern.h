// The Python classes of measured patterns: Instrument, Pattern, Calibration, Peak and Peaks (what
// find_peaks returns), the reader and the extraction magnolite-peaks runs.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "pattern/basic_reflections.h"
#include "pattern/calibration.h"
#include "pattern/pattern.h"
#include "pattern/peak_classes.h"

namespace magnolite::python {

// A pattern as Python holds it: the points and the instrument that says what x is.
struct PatternData {
  Pattern pattern;
  Instrument instrument;
};

// One peak of the list, numbered from 1 as the peaks table and page number them.
struct PeakData {
  int number = 0;
  XUnit unit = XUnit::two_theta;
  ClassifiedPeak peak;
};

// What find_peaks returns: what magnolite-peaks writes, as numbers and as its texts.
struct PeaksData {
  PatternData pattern;
  std::optional<Pattern> reference;
  std::vector<double> difference, background;  // one per point of the pattern, or empty
  double reference_scale = 0;
  Calibration calibration;
  std::vector<BasicReflection> reflections;
  std::vector<ClassifiedPeak> peaks;
  std::vector<std::string> lines;  // what the run tells the user
  std::string name;                // NAME of NAME.sat, as magnolite-peaks names it
  double tolerance_x = 0;          // of the observation file, in x units (0: none written)
  std::string sat, csv, json, html;
};

void bind_pattern(pybind11::module_& m);

}  // namespace magnolite::python
