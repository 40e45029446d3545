// The pattern plot and the peaks page: what they draw is where the data says, and nothing that is
// not finite or not escaped reaches the page.
#include "report/pattern_svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "report/peaks_page.h"

namespace magnolite {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Counts occurrences, overlapping ones included, as the search resumes one character after each
// match.
int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The NaN at x = 12 splits the curve, and the infinity at 14 must not start a third piece. Neither
// may enter the y range, where it would spoil the coordinates of the finite points.
TEST(PatternSvg, PointsThatAreNotFiniteBreakTheCurve) {
  PatternPlot p;
  p.curves.push_back({"observed", "obs", {10, 11, 12, 13, 14}, {1, 2, kNan, 4, kInf}});
  const std::string s = pattern_svg(p);
  EXPECT_EQ(count(s, "<polyline"), 2);  // 10-11, then 13 alone
  EXPECT_EQ(s.find("nan"), std::string::npos);
  EXPECT_EQ(s.find("inf"), std::string::npos);
}

TEST(PatternSvg, TicksMarkersAndRangesSitAtTheirX) {
  PatternPlot p;
  p.curves.push_back({"observed", "obs", {0, 100}, {0, 10}});
  // The tick at 150 must not widen the x range, which comes from the curve; otherwise the pixel
  // positions below would shift.
  p.ticks.push_back({"Basic phase", "basic", {50, 150}, {"1 0 0", "out of range"}});
  p.markers.push_back({25, 5, "extra", "peak 1"});
  // A shaded range is a start and an end in x, not a start and a width. At (944 - 78) / 100 = 8.66
  // pixels per unit, 50 to 75 is 25 * 8.66 = 216.5 pixels wide.
  p.shaded.push_back({50, 75});
  const std::string s = pattern_svg(p);
  // x from 0 to 100 spans pixels 78 to 944: 50 is at 511.
  EXPECT_NE(s.find("<line x1=\"511.0\""), std::string::npos);
  EXPECT_NE(s.find("<title>1 0 0</title>"), std::string::npos);
  EXPECT_EQ(s.find("out of range"), std::string::npos);  // a tick beyond the pattern is left out
  // 78 + 25 * 8.66 = 294.5; the pattern stops at the comma, so the marker's height is left open.
  EXPECT_NE(s.find("d=\"M294.5,"), std::string::npos);   // the marker at x = 25
  EXPECT_NE(s.find("<rect x=\"511.0\" y=\"28.0\" width=\"216.5\""), std::string::npos);
}

TEST(PatternSvg, AViewShowsPartOfXWithTheYOfItsPoints) {
  PatternPlot p;
  p.curves.push_back({"observed", "obs", {0, 10, 20, 30, 40}, {1000, 2, 4, 3, 1000}});
  p.ticks.push_back({"Basic phase", "basic", {5, 15, 25}, {"a", "b", "c"}});
  p.x_view = std::pair{10.0, 30.0};
  const PlotFrame f = pattern_frame(p);
  // The frame takes the view's limits exactly, with no padding and no rounding to neat axis
  // values.
  EXPECT_EQ(f.x_lo, 10);
  EXPECT_EQ(f.x_hi, 30);
  const std::string s = pattern_svg(p);
  // 15 halfway between the frame's pixels; 5 outside the view is not drawn.
  const double at = 0.5 * (f.px_left + f.px_right);
  char want[32];
  std::snprintf(want, sizeof want, "<line x1=\"%.1f\"", at);
  EXPECT_NE(s.find(want), std::string::npos) << want;
  EXPECT_EQ(s.find("<title>a</title>"), std::string::npos);
  // The y axis is fitted to 2..4, not to the 1000 outside the view.
  EXPECT_EQ(s.find(">1000<"), std::string::npos);
  // Frame pixels are viewBox units, so both functions must agree on the size for a position worked
  // out from the frame to fall on the drawing. The casts expect whole numbers in the viewBox.
  EXPECT_NE(s.find("viewBox=\"0 0 " + std::to_string(static_cast<int>(f.width)) + " " +
                   std::to_string(static_cast<int>(f.height)) + "\""),
            std::string::npos);
}

// An empty plot has no minimum or maximum, and the flat one has zero span in x and y, so scaling
// by the plain span would divide by zero. The flat plot is initialised by position: a new or moved
// member of PatternPlot changes what these braces fill.
TEST(PatternSvg, EmptyOrFlatDataStillDrawsAFrame) {
  for (const PatternPlot& p : {PatternPlot{}, PatternPlot{"flat",
                                                          "2theta",
                                                          "counts",
                                                          {{"", "obs", {5, 5}, {3, 3}}},
                                                          {{"", "diff", {5}, {0}}},
                                                          {},
                                                          {},
                                                          {},
                                                          {}}}) {
    const std::string s = pattern_svg(p);
    // With position 0, rfind can match only at the very start, so nothing may precede the svg
    // element.
    EXPECT_EQ(s.rfind("<svg", 0), 0u);
    EXPECT_NE(s.find("</svg>"), std::string::npos);
    EXPECT_EQ(s.find("nan"), std::string::npos);
    EXPECT_EQ(s.find("inf"), std::string::npos);
  }
}

TEST(PeaksPage, EscapesWhatItIsGivenAndFetchesNothing) {
  PeaksPageData d;
  d.title = "Er2Ge2O7 <script>alert(1)</script>";
  d.notes = {"3 peaks & more"};
  d.facts = {{"Zero", "-0.0096 ± 0.0010°"}};
  d.table_head = {"x", "class"};
  d.table_rows = {{"11.02", "extra"}, {"20.31", "basic"}};
  // Runs parallel to table_rows: entry i becomes the class of row i, as the check on the 11.02 row
  // shows.
  d.row_classes = {"extra", "basic"};
  const std::string h = peaks_page_html(d);
  EXPECT_EQ(h.find("<script"), std::string::npos);
  // Shows that the title was escaped and not merely dropped, which the check before it would also
  // accept.
  EXPECT_NE(h.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(h.find("3 peaks &amp; more"), std::string::npos);
  // This content security policy makes the browser refuse any load that another directive does not
  // allow.
  EXPECT_NE(h.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(h.find("<tr class=\"extra\"><td>11.02</td><td>extra</td></tr>"), std::string::npos);
  // Compares the first positions of both strings; on a page with neither, both are npos and the
  // check still holds.
  EXPECT_EQ(h.find("http://"), h.find("http://www.w3.org/2000/svg"));  // only the SVG namespace
}

}  // namespace
}  // namespace magnolite
