// The page's calls for a measured pattern: what they refuse with which message, and where the
// plot puts a candidate's satellites.
#include "pattern_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

namespace magnolite::web {
namespace {

std::string measured(const std::string& file) {
  std::ifstream in(std::filesystem::path(MAGNOLITE_SOURCE_DIR) / "examples/measured" / file,
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void hold_ba6co6() {
  for (const auto& [role, name] :
       {std::pair{"pattern", "Ba6Co6.xye"}, {"structure", "Ba6Co6.cif"}, {"instrument", "D1B.PRM"}})
    ASSERT_EQ(
        hold_pattern_file(role, name, measured(std::string("ba6co6clo15_d1b/") + name)).status, 0);
  ASSERT_EQ(hold_pattern_file("reference", "", "").status, 0);
}

// The x1 of every tick of a class in the plot's data area (the legend's sample tick is after it).
std::vector<double> ticks(const std::string& svg, const std::string& css) {
  std::vector<double> x;
  const std::string end_of_data = "</g>";
  const std::size_t stop = svg.rfind(end_of_data);
  const std::string mark = "class=\"pp-tick " + css + "\"";
  for (std::size_t at = svg.find(mark); at != std::string::npos && at < stop;
       at = svg.find(mark, at + 1)) {
    const std::size_t line = svg.rfind("<line x1=\"", at);
    x.push_back(std::stod(svg.substr(line + 10)));
  }
  return x;
}

TEST(WebPattern, RefusalsNameWhatIsWrong) {
  struct Case {
    Fields options;
    int status;
    const char* words;
    const char* option;
  };
  hold_ba6co6();
  const Case cases[] = {
      {{{"bank", "x"}}, 2, "--bank takes a whole number", "--bank"},
      {{{"exclude", "50:40"}}, 2, "--exclude takes LO:HI", "--exclude"},
      {{{"cell", "5,5,5,90,90,90"}}, 2, "--structure gives the cell", "--structure"},
      {{{"overrides", "31.8 sideways"}}, 2, "The peaks moved by hand cannot be read", ""},
  };
  for (const Case& c : cases) {
    const Reply r = extract_pattern(c.options);
    EXPECT_EQ(r.status, c.status) << c.words;
    EXPECT_NE(r.out.at("message").find(c.words), std::string::npos) << r.out.at("message");
    const auto option = r.out.find("option");
    EXPECT_EQ(option == r.out.end() ? "" : option->second, c.option) << c.words;
  }
  // No plot is drawn from a failed extraction.
  EXPECT_EQ(plot_pattern({}, "").status, 1);
  ASSERT_EQ(hold_pattern_file("pattern", "", "").status, 0);
  EXPECT_NE(extract_pattern({}).out.at("message").find("No pattern"), std::string::npos);
  EXPECT_EQ(hold_pattern_file("sample", "x", "").status, 1);
}

TEST(WebPattern, SatellitesAreDrawnWhereThePatternPutsTheirS) {
  hold_ba6co6();
  const Reply r = extract_pattern({});
  ASSERT_EQ(r.status, 0) << r.out.at("message");
  // The observation file's first peak is 2theta less the zero and the displacement: its S, drawn
  // as a satellite, lands on the measured peak it came from.
  const Fields sat = parse_fields(r.out.at("fields"));
  std::istringstream peaks(sat.at("peaks"));
  double two_theta = 0;
  peaks >> two_theta;
  const double lambda = std::stod(sat.at("wavelength"));
  const double s = 2 * std::sin(two_theta / 2 * std::numbers::pi / 180) / lambda;
  std::istringstream lines(r.out.at("peaks"));
  double measured_x = 0, fwhm = 0;
  std::string cls;
  while (lines >> measured_x >> fwhm >> cls && cls != "extra") lines.ignore(1000, '\n');
  ASSERT_EQ(cls, "extra");

  // Two satellites of one S are one tick; a harmonic goes to its own row.
  const std::string list = std::to_string(s) + " 0 1 0 0 + k\n" + std::to_string(s) +
                           " 0 0 0 1 - k\n" + std::to_string(s) + " 1 0 0 1 - 2k\n";
  const Reply plot = plot_pattern({{"label", "k #1"}}, list);
  ASSERT_EQ(plot.status, 0);
  const std::string& svg = plot.out.at("svg");
  const Fields f = parse_fields(plot.out.at("frame"));
  const double x_lo = std::stod(f.at("x_lo")), x_hi = std::stod(f.at("x_hi"));
  const double px_left = std::stod(f.at("px_left")), px_right = std::stod(f.at("px_right"));
  const double px = px_left + (measured_x - x_lo) / (x_hi - x_lo) * (px_right - px_left);
  const double px_per_fwhm = fwhm / (x_hi - x_lo) * (px_right - px_left);
  for (const char* css : {"satellite", "harmonic"}) {
    const std::vector<double> x = ticks(svg, css);
    ASSERT_EQ(x.size(), 1u) << css;
    EXPECT_NEAR(x[0], px, 0.05 + 0.1 * px_per_fwhm) << css;
  }
  EXPECT_NE(svg.find("<title>1 0 0 + k; 0 0 1 - k</title>"), std::string::npos);
  EXPECT_NE(svg.find(">k #1<"), std::string::npos);

  // Zoomed onto the peak: the frame is the view, and the tick moves with it.
  const Reply zoomed = plot_pattern(
      {{"lo", std::to_string(measured_x - 1)}, {"hi", std::to_string(measured_x + 1)}}, list);
  const Fields z = parse_fields(zoomed.out.at("frame"));
  EXPECT_NEAR(std::stod(z.at("x_hi")) - std::stod(z.at("x_lo")), 2, 1e-9);
  const std::vector<double> x = ticks(zoomed.out.at("svg"), "satellite");
  ASSERT_EQ(x.size(), 1u);
  EXPECT_NEAR(x[0], 0.5 * (px_left + px_right), 0.05 + 0.1 * px_per_fwhm * (x_hi - x_lo) / 2);
}

}  // namespace
}  // namespace magnolite::web
