// A measured powder pattern drawn as inline SVG.
#include "report/pattern_svg.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "io/numbers.h"
#include "report/report_svg.h"
#include "report/svg_parts.h"

namespace magnolite {

using namespace svg;

namespace {

// Lays out a plot as stacked bands (main panel, tick rows, optional difference panel, axis room,
// legend row) and writes it as SVG text. x_range picks the shown span first; y_range then fits
// each panel's heights to the points inside that span, and both become Scale objects that turn
// data into viewBox units. pattern_svg appends elements to one string from back to front, so later
// calls paint over earlier ones. pattern_frame repeats the same x range and height sum so that a
// page can map a pointer back to x; a change to the layout must be made in both.
constexpr int kWidth = 960;
constexpr double kLeft = 78, kRight = 16, kTop = 28;
constexpr double kMainHeight = 330;
constexpr double kTickRowHeight = 16;
constexpr double kDifferenceHeight = 120;
constexpr double kGap = 10;
constexpr double kAxisRoom = 46;  // ticks and title under the last panel
constexpr double kLegendRow = 18;

// Starts reversed, with lo at +infinity and hi at -infinity, so the first finite value added sets
// both ends and an untouched range counts as empty. NaN and infinite values never get in.
struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool empty() const { return !(lo <= hi); }
  // A range that can be drawn: not empty, not of zero width, with a margin of `pad` of its width.
  Range padded(double pad) const {
    Range r = *this;
    if (r.empty()) return {0, 1};
    // One distinct value is widened by 5 % of its size and by at least 1, because a scale needs a
    // width to divide by: 40 gives 38 to 42, and 0 gives -1 to 1.
    if (r.hi - r.lo <= 0) {
      const double w = std::max(std::fabs(r.lo) * 0.05, 1.0);
      return {r.lo - w, r.hi + w};
    }
    const double m = (r.hi - r.lo) * pad;
    return {r.lo - m, r.hi + m};
  }
};

// A usable zoom is returned exactly as given; one that is reversed, of zero width or not finite is
// ignored. Otherwise the curves of both panels decide the range. Ticks and markers count only when
// no curve has a finite x, so a reflection far outside the measurement does not stretch the plot.
Range x_range(const PatternPlot& p) {
  Range r;
  if (p.x_view && std::isfinite(p.x_view->first) && std::isfinite(p.x_view->second) &&
      p.x_view->first < p.x_view->second)
    return {p.x_view->first, p.x_view->second};
  for (const auto* curves : {&p.curves, &p.difference})
    for (const PlotCurve& c : *curves)
      for (double x : c.x) r.add(x);
  if (r.empty()) {
    for (const TickRow& t : p.ticks)
      for (double x : t.x) r.add(x);
    for (const PlotMarker& m : p.markers) r.add(m.x);
  }
  return r.padded(0);
}

// The y range of the points within x [lo, hi] (all of them for the whole range).
Range y_range(const std::vector<PlotCurve>& curves, const std::vector<PlotMarker>* markers,
              const Range& x) {
  Range r;
  const auto inside = [&x](double v) { return v >= x.lo && v <= x.hi; };
  for (const PlotCurve& c : curves) {
    // x and y may differ in length; only complete pairs are used.
    const std::size_t n = std::min(c.x.size(), c.y.size());
    for (std::size_t i = 0; i < n; ++i)
      if (inside(c.x[i])) r.add(c.y[i]);
  }
  if (markers != nullptr)
    for (const PlotMarker& m : *markers)
      if (inside(m.x)) r.add(m.y);
  // The margin keeps extremes off the panel's edges: values from 0 to 1000 give a scale from -60
  // to 1060. With no point inside x, the result is 0 to 1.
  return r.padded(0.06);
}

// The curve as one polyline, points outside [x0, x1] and points that are not finite left out
// (a gap where a point is missing).
void polyline(std::string& s, const PlotCurve& c, const Scale& sx, const Scale& sy) {
  const std::size_t n = std::min(c.x.size(), c.y.size());
  std::string points;
  // Writes the points gathered so far as one element and starts afresh. Called at each missing
  // point, it splits the curve, so no straight line bridges the gap; the call after the loop
  // writes the last run.
  auto flush = [&] {
    if (!points.empty())
      s += "<polyline class=\"pp-curve " + c.css_class + "\" points=\"" + points + "\"/>\n";
    points.clear();
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(c.x[i]) || !std::isfinite(c.y[i])) {
      flush();
      continue;
    }
    if (!points.empty()) points += ' ';
    points += num(sx(c.x[i])) + "," + num(sy(c.y[i]));
  }
  flush();
}

void legend(std::string& s, const PatternPlot& p, double y) {
  double x = kLeft;
  auto entry = [&](const std::string& label, const std::string& cls, bool tick) {
    if (label.empty()) return;
    if (tick) {
      line(s, x, y - 9, x, y + 2, "pp-tick " + cls);
    } else {
      line(s, x - 4, y - 4, x + 14, y - 4, "pp-curve " + cls);
    }
    text(s, x + 20, y, "start", label, "pp-legend");
    // Moves on by the 20 units before the text, 12 of spacing and an estimated 7 per character, as
    // SVG text is not measured here: a label of 8 characters advances x by 88. An entry without a
    // label returns earlier and takes no room.
    x += 32 + 7.0 * static_cast<double>(label.size());
  };
  for (const PlotCurve& c : p.curves) entry(c.label, c.css_class, false);
  for (const PlotCurve& c : p.difference) entry(c.label, c.css_class, false);
  for (const TickRow& t : p.ticks) entry(t.label, t.css_class, true);
}

// The shortest text that reads back as x: a tick's data value, for programs that read the page.
std::string exact_number(double x) {
  char buf[32];
  const auto r = numbers::shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string pattern_svg(const PatternPlot& p) {
  const double plot_right = kWidth - kRight;
  const double main_top = kTop;
  const double main_bottom = main_top + kMainHeight;
  const double ticks_top = main_bottom + kGap;
  const double ticks_bottom = ticks_top + kTickRowHeight * static_cast<double>(p.ticks.size());
  const bool with_difference = !p.difference.empty();
  const double diff_top = ticks_bottom + (with_difference ? kGap : 0);
  const double diff_bottom = diff_top + (with_difference ? kDifferenceHeight : 0);
  // With two tick rows and no difference panel this is 28 + 330 + 10 + 32 + 46 + 18 = 464; a
  // difference panel adds its gap and height, 130 more.
  const double height = diff_bottom + kAxisRoom + kLegendRow;

  const Range xr = x_range(p);
  const Range yr = y_range(p.curves, &p.markers, xr);
  const Scale sx{xr.lo, xr.hi, kLeft, plot_right};
  // The pixel ends are given bottom first, since y grows downwards in SVG and larger values must
  // land higher.
  const Scale sy{yr.lo, yr.hi, main_bottom, main_top};

  std::string s = svg_open(kWidth, static_cast<int>(std::ceil(height)), p.label);
  // The clip rectangle spans the whole height and so cuts only at the left and right sides. A
  // zoomed view depends on it, because polyline writes the points beyond the range too.
  s += "<defs><clipPath id=\"plot-area\"><rect x=\"" + num(kLeft) + "\" y=\"0\" width=\"" +
       num(plot_right - kLeft) + "\" height=\"" + num(height) + "\"/></clipPath></defs>\n";
  s += "<g clip-path=\"url(#plot-area)\">\n";
  // Shading comes first so that curves and markers stay visible on top of it. Each band runs from
  // the main panel through the tick rows to the bottom of the difference panel.
  for (const auto& [lo, hi] : p.shaded) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo) continue;
    rect(s, sx(lo), main_top, sx(hi) - sx(lo), diff_bottom - main_top, "pp-excluded", true);
  }
  for (const PlotCurve& c : p.curves) polyline(s, c, sx, sy);
  for (const PlotMarker& m : p.markers) {
    if (!std::isfinite(m.x) || !std::isfinite(m.y)) continue;
    // The triangle points down, its tip 6 units above the data point and its flat top, 8 wide, 7
    // units higher still.
    const double x = sx(m.x), y = sy(m.y) - 6;
    s += "<path class=\"pp-marker " + m.css_class + "\" d=\"M" + num(x) + "," + num(y) +
         " l-4,-7 h8 z\">";
    if (!m.title.empty()) s += "<title>" + html_escape(m.title) + "</title>";
    s += "</path>\n";
  }
  for (std::size_t r = 0; r < p.ticks.size(); ++r) {
    const TickRow& row = p.ticks[r];
    // Leaves 2 units free above and below the ticks of a row: with ticks_top at 368, the first row
    // draws from 370 to 382 and the second from 386 to 398.
    const double y0 = ticks_top + kTickRowHeight * static_cast<double>(r) + 2;
    const double y1 = y0 + kTickRowHeight - 4;
    for (std::size_t i = 0; i < row.x.size(); ++i) {
      if (!std::isfinite(row.x[i]) || row.x[i] < xr.lo || row.x[i] > xr.hi) continue;
      const double x = sx(row.x[i]);
      s += "<line x1=\"" + num(x) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(x) + "\" y2=\"" +
           num(y1) + "\" class=\"pp-tick " + row.css_class + "\" data-x=\"" +
           exact_number(row.x[i]) + "\">";
      // Titles are matched to ticks by index, so a short or empty list just leaves ticks without a
      // tooltip.
      if (i < row.titles.size() && !row.titles[i].empty())
        s += "<title>" + html_escape(row.titles[i]) + "</title>";
      s += "</line>\n";
    }
  }
  if (with_difference) {
    const Range dr = y_range(p.difference, nullptr, xr);
    const Scale sd{dr.lo, dr.hi, diff_bottom, diff_top};
    // The zero line is drawn only where zero lies strictly inside the padded range; elsewhere it
    // would fall outside the panel.
    if (dr.lo < 0 && dr.hi > 0) line(s, kLeft, sd(0), plot_right, sd(0), "pp-zero");
    for (const PlotCurve& c : p.difference) polyline(s, c, sx, sd);
    // The clipped group has to close before the axes are drawn, or whatever they place left of the
    // plot would be cut off.
    s += "</g>\n";
    y_axis(s, sd, kLeft, "");
  } else {
    s += "</g>\n";
  }
  y_axis(s, sy, kLeft, p.y_title);
  x_axis(s, sx, with_difference ? diff_bottom : ticks_bottom, p.x_title);
  legend(s, p, height - 4);
  s += "</svg>\n";
  return s;
}

PlotFrame pattern_frame(const PatternPlot& p) {
  const Range xr = x_range(p);
  const bool with_difference = !p.difference.empty();
  const double height = kTop + kMainHeight + kGap +
                        kTickRowHeight * static_cast<double>(p.ticks.size()) +
                        (with_difference ? kGap + kDifferenceHeight : 0) + kAxisRoom + kLegendRow;
  return {xr.lo, xr.hi, kLeft, kWidth - kRight, kWidth, std::ceil(height)};
}

const char* pattern_svg_style() {
  // The shared pp-curve rule sets no stroke colour, and SVG's default stroke is none, so under
  // these rules a curve shows only if its css_class has its own entry here. The fill must be
  // switched off because SVG would otherwise fill the polyline in black.
  return "svg .pp-curve{fill:none;stroke-width:1}"
         "svg .pp-curve.obs{stroke:#1f4e9c}svg .pp-curve.ref{stroke:#9a9a9a}"
         "svg .pp-curve.bkg{stroke:#4caf50;stroke-dasharray:4 3}svg .pp-curve.fit{stroke:#d9480f}"
         "svg .pp-curve.diff{stroke:#5f3dc4}svg .pp-zero{stroke:#bbb;stroke-width:0.6}"
         "svg .pp-tick{stroke-width:1.2}svg .pp-tick.basic{stroke:#2b8a3e}"
         "svg .pp-tick.satellite{stroke:#c2255c}svg .pp-tick.harmonic{stroke:#e8590c}"
         "svg .pp-tick.extra{stroke:#c2255c}svg .pp-tick.cell{stroke:#1971c2}"
         "svg .pp-marker.extra{fill:#c2255c}svg .pp-marker.basic{fill:#2b8a3e}"
         "svg .pp-marker.residue{fill:#868e96}svg .pp-marker.excluded{fill:#ced4da}"
         "svg .pp-marker.unexplained{fill:none;stroke:#c92a2a;stroke-width:1.4}"
         "svg .pp-excluded{fill:#f1f3f5}svg .pp-legend{font-size:12px;fill:#333}";
}

}  // namespace magnolite
