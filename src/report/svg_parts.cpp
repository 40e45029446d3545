// The pieces every plot of the report is drawn with.
#include "report/svg_parts.h"

#include <cmath>

#include "report/report_svg.h"

namespace magnolite::svg {

// One decimal is enough for drawing units and keeps the markup short.
std::string num(double x) { return fixed(x, 1); }

// Finds the fewest decimals, up to 6, that show a tick spacing exactly: 20 gives 0, 0.2 gives 1
// and 0.25 gives 2. The tolerance grows with the power of ten because the rounding error of the
// product does too.
int decimals_for(double step) {
  int d = 0;
  while (d < 6 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) >
                      1e-6 * std::pow(10.0, d)) {
    ++d;
  }
  return d;
}

// Only body is escaped; anchor and cls go into the markup as they are, so they must be plain
// attribute values.
void text(std::string& s, double x, double y, std::string_view anchor, std::string_view body,
          std::string_view cls) {
  s +=
      "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + std::string(anchor) + "\"";
  if (!cls.empty()) s += " class=\"" + std::string(cls) + "\"";
  s += '>';
  s += html_escape(body);
  s += "</text>\n";
}

void line(std::string& s, double x1, double y1, double x2, double y2, std::string_view cls) {
  s += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
       num(y2) + "\" class=\"" + std::string(cls) + "\"/>\n";
}

// The flag decides whether the string is written as a CSS class or as a fill colour.
void rect(std::string& s, double x, double y, double w, double h, std::string_view fill_or_class,
          bool is_class) {
  s += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" +
       num(h) + "\" " + (is_class ? "class" : "fill") + "=\"" + std::string(fill_or_class) +
       "\"/>\n";
}

// Bottom axis with ticks and a title.
void x_axis(std::string& s, const Scale& sx, double y, std::string_view title) {
  line(s, sx.p0, y, sx.p1, y, "axis");
  const auto ticks = nice_ticks(sx.v0, sx.v1, 10);
  // Decimals come from the spacing, so all labels on the axis have the same number; a lone tick
  // has no spacing and gets one decimal.
  const int d = ticks.size() > 1 ? decimals_for(ticks[1] - ticks[0]) : 1;
  for (double t : ticks) {
    const double x = sx(t);
    line(s, x, y, x, y + 5, "axis");
    text(s, x, y + 18, "middle", fixed(t, d), "tick");
  }
  text(s, (sx.p0 + sx.p1) / 2, y + 36, "middle", title, "axis-title");
}

// Left axis with ticks and a rotated title.
void y_axis(std::string& s, const Scale& sy, double x, std::string_view title) {
  line(s, x, sy.p0, x, sy.p1, "axis");
  const auto ticks = nice_ticks(sy.v0, sy.v1, 8);
  const int d = ticks.size() > 1 ? decimals_for(ticks[1] - ticks[0]) : 1;
  for (double t : ticks) {
    const double y = sy(t);
    line(s, x - 5, y, x, y, "axis");
    text(s, x - 8, y + 4, "end", fixed(t, d), "tick");
  }
  const double ym = (sy.p0 + sy.p1) / 2;
  // Written directly because text() cannot rotate, so the title has to be escaped here.
  s += "<text transform=\"translate(" + num(x - 48) + "," + num(ym) +
       ") rotate(-90)\" text-anchor=\"middle\" class=\"axis-title\">" + html_escape(title) +
       "</text>\n";
}

// Leaves the element open: the caller appends the content and the closing tag. Without a height
// attribute, the viewBox sets the proportions when the page scales the plot.
std::string svg_open(int width, int height, std::string_view label) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(width) + " " +
         std::to_string(height) + "\" width=\"" + std::to_string(width) +
         "\" role=\"img\" aria-label=\"" + html_escape(label) + "\">\n";
}

}  // namespace magnolite::svg
