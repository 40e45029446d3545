// A measured powder pattern drawn as inline SVG: the curves (observed, reference, background,
// fit), a difference panel below, rows of reflection ticks, the peaks marked and the excluded
// ranges shaded. The caller says what to draw; nothing is computed here. The peaks page draws the
// extracted peaks with it, and the results page a candidate's satellites on the pattern.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace magnolite {

struct PlotCurve {
  std::string label;      // for the legend
  std::string css_class;  // "obs", "ref", "bkg", "fit", "diff": the stroke comes from the page
  std::vector<double> x, y;
};

// One row of ticks under the pattern, at x, each with a tooltip ("hkl 1 0 2").
struct TickRow {
  std::string label;      // "Basic phase", "k = (0 0 1/2)"
  std::string css_class;  // "basic", "satellite", "harmonic"...
  std::vector<double> x;
  std::vector<std::string> titles;  // one per tick, or empty
};

// A peak marked above the pattern: a triangle at (x, y) in data units, with a tooltip.
struct PlotMarker {
  double x = 0, y = 0;
  std::string css_class;  // "extra", "basic", "residue", "excluded", "unexplained"
  std::string title;
};

struct PatternPlot {
  std::string label;  // the plot's accessible name
  std::string x_title, y_title;
  std::vector<PlotCurve> curves;      // the upper panel
  std::vector<PlotCurve> difference;  // a lower panel when not empty
  std::vector<TickRow> ticks;
  std::vector<PlotMarker> markers;
  std::vector<std::pair<double, double>> shaded;  // excluded ranges of x
  // The part of x shown (zoomed in), the y scales fitted to the points within it; none: all of x.
  std::optional<std::pair<double, double>> x_view;
};

// Where x lands in the drawing: x_lo at px_left and x_hi at px_right, in the units of the SVG's
// viewBox (width by height), which a page needs to turn a pointer's position into x.
struct PlotFrame {
  double x_lo = 0, x_hi = 1;
  double px_left = 0, px_right = 1;
  double width = 0, height = 0;
};
PlotFrame pattern_frame(const PatternPlot& plot);

// The plot as one <svg> element. Points that are not finite are left out; an empty plot gives a
// small frame with its axes.
std::string pattern_svg(const PatternPlot& plot);

// The CSS classes pattern_svg uses, for a page that shows it.
const char* pattern_svg_style();

}  // namespace magnolite
