// The results page's figures on the measured pattern: the first candidates by F with their
// satellites over the whole pattern, or the best cell with its reflections, beside the basic
// phase's ticks and the extra peaks searched (those a candidate leaves unexplained marked).
#pragma once

#include <vector>

#include "driver/measured_pattern.h"
#include "report/report_data.h"
#include "report/search_outcome.h"

namespace magnolite {

// Candidates by F drawn on the pattern.
inline constexpr int pattern_figure_candidates = 3;

// The position on the pattern (its x unit, the calibration's zero and displacement put back) of
// a calculated S of the search (1/angstrom, on the search's own cell); NaN without one.
double pattern_x_of_s(const MeasuredPattern& m, double s);

std::vector<PatternFigure> pattern_figures(const MeasuredPattern& m, const SearchOutcome& found);

}  // namespace magnolite
