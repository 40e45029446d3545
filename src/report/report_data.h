// Everything the HTML page and the JSON file show about one run, gathered after the search.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "problem/problem_record.h"
#include "report/pattern_svg.h"
#include "report/search_outcome.h"

namespace magnolite {

// One observation as drawn: 2theta in degrees and its tolerance band (the S tolerance turned into
// 2theta; a side without an angle is NaN).
struct ObservedPeak {
  float tth = 0, tth_low = 0, tth_high = 0;
};

// Calculated positions of one candidate along 2theta, the matched ones labelled.
struct StickDiagram {
  std::string caption;
  std::vector<float> tth;  // every calculated position with an angle, ascending, no repeats
  struct Label {
    float tth;
    std::string text;
  };
  std::vector<Label> labels;  // one per observation: its closest reflection or satellite
};

// A candidate drawn on the measured pattern its peaks came from.
struct PatternFigure {
  std::string caption;
  PatternPlot plot;
};

struct ReportData {
  std::string program_version;
  std::string input_file, results_file;
  ProblemRecord problem;  // as read, before the search changed any field
  ProblemRecord final;    // after the search (grid divisions, a new tolerance, trial cells)
  const SearchOutcome* outcome = nullptr;
  std::vector<ObservedPeak> peaks;
  std::vector<StickDiagram> sticks;  // k search: the best vector; cells: best R, best F.O.M.
  std::vector<StickDiagram> candidate_sticks;  // k search: the first three candidates by F
  const RMap* map = nullptr;                   // k search only
  std::vector<CommensurateK> commensurate;     // the accepted ones, ascending R
  bool stopped_no_solution = false;            // the multiple-cell search stopped the run
  // The first candidates by F, or the best cell, on the measured pattern (--pattern).
  std::vector<PatternFigure> pattern_figures;
};

// F.O.M. of a solution, NaN for an R_factor of 0 (written as null / "infinite").
float fom_of(const CellSolution& s);

}  // namespace magnolite
