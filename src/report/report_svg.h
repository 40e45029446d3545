// The plots of the HTML page as inline SVG: stick diagrams along 2theta and the R-factor over
// the k grid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/report_data.h"

namespace magnolite {

// Text with &, <, >, " and ' escaped for HTML and SVG, as UTF-8 (to_utf8); control characters
// other than tab and line ends become U+FFFD.
std::string html_escape(std::string_view s);

// Fixed-point text with `decimals` digits; "—" when x is not finite.
std::string fixed(double x, int decimals);

// Tick values covering [lo, hi], about `target` of them, at 1, 2 or 5 times a power of ten.
std::vector<double> nice_ticks(double lo, double hi, int target);

// Observed peaks with their tolerance bands against the calculated positions, the matched ones
// labelled.
std::string stick_svg(const std::vector<ObservedPeak>& peaks, const StickDiagram& d);

// The colour of R on the map's scale: t = 0 (lowest R) to 1 (highest), as "#rrggbb".
std::string map_colour(double t);

// The R-factor over the grid of a k search: a curve for a one-dimensional grid, a colour map for
// two, and for three the smallest R over kz on the (kx, ky) plane; the best vectors marked.
// Empty when the grid is a single point or nothing was accepted.
std::string r_map_svg(const ProblemRecord& p, const KSearchOutcome& k, const RMap& map);

}  // namespace magnolite
