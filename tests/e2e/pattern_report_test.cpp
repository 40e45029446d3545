// The answer drawn on the measured pattern: magnolite-peaks --search and magnolite --pattern on
// the two bundled measured examples, the satellite ticks of the page against the satellites of
// the JSON document, and a NAME.peaks.json that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/peaks_program.h"
#include "pattern/read_pattern.h"
#include "support/golden.h"
#include "support/memory_kit.h"
#include "support/program_run.h"

namespace magnolite {
namespace {

using nlohmann::json;

// Anchored at the source tree rather than the current folder, because each test works inside a
// scratch folder and names its outputs relative to it.
std::string measured(const std::string& file) {
  return std::string(MAGNOLITE_SOURCE_DIR) + "/examples/measured/" + file;
}

// Read in binary, so that two pages or results files compare byte for byte on any platform. A file
// that cannot be opened gives an empty string; json::parse on that throws and so fails the test.
std::string contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces a file of that name. The temporary stream closes at the end of the statement, so the
// text is complete on disk before the next run reads it.
void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Program {
  int status = 0;
  std::string transcript;
};

// The program as a user runs it, in the current (scratch) folder.
Program run_magnolite(const std::vector<std::string>& args) {
  // A new kit for each call: the transcript holds this run alone, so the transcripts of two runs
  // can be compared as whole strings.
  testing::MemoryKit kit;
  testing::FixedClock clock;
  Environment env;
  // Every variable reads as empty, which keeps the settings of the machine running the test out of
  // the result.
  env.getenv = [](const std::string&) { return std::string(); };
  env.error_line = [](const std::string&) {};
  Program p;
  p.status = run_program(args, kit, clock, env);
  p.transcript = kit.transcript();
  return p;
}

// The data x of the satellite ticks (order 1 and harmonic) of the n-th figure on the pattern.
std::vector<double> satellite_ticks(const std::string& html, int n, int* unexplained_marks) {
  const std::size_t section = html.find("<section id=\"pattern\">");
  EXPECT_NE(section, std::string::npos);
  std::size_t from = section;
  // The search starts one character past the previous hit, so each pass moves on to the next
  // figure: n = 0 makes one pass and stops at the first figure after the section's start, n = 1
  // makes two.
  for (int i = 0; i <= n; ++i) from = html.find("<figure class=\"pattern\">", from + 1);
  // Cut at the closing tag, or the ticks and markers of the later figures would be counted too.
  const std::string figure = html.substr(from, html.find("</figure>", from) - from);
  std::vector<double> x;
  // Group 1 is the kind of tick, group 2 the position; only the position is read below. The regex
  // needs a name of its own because the iterator keeps a pointer to it.
  const std::regex tick("class=\"pp-tick (satellite|harmonic)\" data-x=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(figure.begin(), figure.end(), tick);
       it != std::sregex_iterator(); ++it)
    x.push_back(std::stod((*it)[2].str()));
  // These markers are only counted; the caller compares the number with the candidate's
  // unexplained list.
  const std::regex open("class=\"pp-marker unexplained\"");
  *unexplained_marks = static_cast<int>(std::distance(
      std::sregex_iterator(figure.begin(), figure.end(), open), std::sregex_iterator()));
  return x;
}

// Where a satellite of S lies on the pattern, from the calibration magnolite-peaks wrote:
// 2theta = 2 asin(lambda S / 2) + zero + D g(theta), g = sin 2theta (Debye-Scherrer) or cos theta.
double two_theta_on_pattern(const json& calibration, double s) {
  const double lambda = calibration["wavelength"].get<double>();
  const double pi = std::acos(-1.0);
  // Bragg's law with S = 1/d, in radians: lambda = 2.4 and S = 0.5 give asin(0.6) = 0.6435, a
  // 2theta of 73.74 degrees. There g is sin 2theta = 0.96, or cos theta = 0.8 for Bragg-Brentano.
  // The product lambda S / 2 must not exceed 1, or asin gives NaN.
  const double theta = std::asin(lambda * s / 2);
  const double g =
      calibration["geometry"] == "bragg-brentano" ? std::cos(theta) : std::sin(2 * theta);
  // Only the Bragg angle is converted from radians; the zero and the displacement term are added
  // as degrees.
  return 2 * theta * 180 / pi + calibration["zero"].get<double>() +
         calibration["displacement"].get<double>() * g;
}

// The pattern has to stay last in args: the test inserts its own options just before it and later
// reads the file back through args.back().
struct MeasuredExample {
  const char* name;
  std::vector<std::string> args;  // of magnolite-peaks, the pattern last
};

class PatternReport : public ::testing::TestWithParam<MeasuredExample> {};

// The ticks are checked against positions worked out here from two other outputs, the S values of
// x.json and the calibration of x.peaks.json, so the page is not compared with itself.
TEST_P(PatternReport, SatelliteTicksOfTheFirstCandidatesAreThoseOfTheJsonDocument) {
  const MeasuredExample& ex = GetParam();
  testing::ScratchDir dir;
  std::vector<std::string> args = ex.args;
  // Inserted before the last argument, which keeps the pattern at the end; "-o x" sets the names
  // of the files read below.
  args.insert(args.end() - 1, {"--search", "-o", "x"});
  PeaksEnvironment env;
  std::string err;
  env.out_line = [](const std::string&) {};
  env.error_line = [&err](const std::string& line) { err += line + "\n"; };
  ASSERT_EQ(run_peaks_program(args, env), 0) << err;
  // Kept in memory now, because the magnolite runs further down write x.html again and the last
  // check needs this first page.
  const std::string page = contents("x.html");
  const json doc = json::parse(contents("x.json"));
  const json peaks = json::parse(contents("x.peaks.json"));
  const Pattern pattern = read_pattern(args.back());

  const json& candidates = doc["results"]["propagation_vector"]["candidates"];
  // The loop below indexes the first two candidates, so a shorter list must end the test here.
  ASSERT_GE(candidates.size(), 2u);
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE("candidate " + std::to_string(n + 1));
    const json& all = candidates[static_cast<std::size_t>(n)]["all_satellites"];
    // The satellites are listed to the pattern's end (S_max a float).
    EXPECT_NEAR(two_theta_on_pattern(peaks["calibration"], all["S_max"].get<double>()),
                pattern.x.back(), 1e-3);
    std::vector<double> expected;
    // Below any S that is kept, so the first satellite is never taken for a repeat.
    float last_s = -1;
    for (const json& s : all["satellites"]) {
      // Compared as a float with the last S kept only, so equal values must stand next to each
      // other in the list: 0.1, 0.1, 0.2 gives two ticks.
      const float S = s["S"].get<float>();
      if (S == last_s || !(S > 0)) continue;  // one tick for satellites of the same S
      last_s = S;
      const double x = two_theta_on_pattern(peaks["calibration"], S);
      if (x >= pattern.x.front() && x <= pattern.x.back()) expected.push_back(x);
    }
    int unexplained_marks = 0;
    std::vector<double> drawn = satellite_ticks(page, n, &unexplained_marks);
    // The drawn ticks get the same range cut as the expected ones, so a tick just outside the
    // measured range does not upset the count.
    drawn.erase(
        std::remove_if(drawn.begin(), drawn.end(),
                       [&](double x) { return x < pattern.x.front() || x > pattern.x.back(); }),
        drawn.end());
    // Without this, two empty or nearly empty lists would pass as equal.
    ASSERT_GT(expected.size(), 10u);
    ASSERT_EQ(drawn.size(), expected.size());
    // Compared index by index, so both lists must run in the same order. The tight tolerance also
    // requires data-x to be written with nearly all the digits of a double.
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected[i], 1e-9) << i;
    // A candidate without the key counts as having no unexplained peaks, and the page must then
    // show no such marker.
    const json left = candidates[static_cast<std::size_t>(n)].value("unexplained", json::array());
    EXPECT_EQ(unexplained_marks, static_cast<int>(left.size()));
  }

  // magnolite --pattern reads back what magnolite-peaks wrote and draws the same page; the
  // results file and the console are those of the run without it.
  const int n_obs = doc["problem"]["NOBS"].get<int>();
  // The number of unexplained peaks allowed affects the search, so it has to match the earlier run
  // for the pages to come out equal.
  const std::string max_unexplained = std::to_string(unexplained_first(n_obs));  // as --search
  const std::vector<std::string> common = {
      "--no-wait", "--fom", "--json", "--report", "--max-unexplained", max_unexplained};
  // The two argument lists differ only in --pattern, so any difference between the runs comes from
  // that option.
  std::vector<std::string> plain = common, with = common;
  plain.push_back("x");
  with.insert(with.end(), {"--pattern", "x.peaks.json", "x"});
  const Program a = run_magnolite(plain);
  // Read before the second run, which writes to the same names.
  const std::string plain_page = contents("x.html"), sup = contents("x.sup");
  EXPECT_EQ(a.status, 0) << a.transcript;
  EXPECT_EQ(plain_page.find("id=\"pattern\""), std::string::npos);
  const Program b = run_magnolite(with);
  EXPECT_EQ(b.status, 0) << b.transcript;
  EXPECT_EQ(b.transcript, a.transcript);
  EXPECT_EQ(contents("x.sup"), sup);
  // Byte for byte the page magnolite-peaks wrote, although this one was drawn from x.peaks.json in
  // a separate run.
  EXPECT_EQ(contents("x.html"), page);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PatternReport,
    ::testing::Values(
        MeasuredExample{
            "er2ge2o7",
            {"--reference", measured("er2ge2o7_hb2a/Er2Ge2O7_op2112_Ge113_2K.gss"), "--structure",
             measured("er2ge2o7_hb2a/ErGeO_distbase.cif"), "--instrument",
             measured("er2ge2o7_hb2a/HB2A_ge113_op2112_Si_cycle866.instprm"), "--exclude",
             "60.8:62.35,72:74,113:117", measured("er2ge2o7_hb2a/Er2Ge2O7_op2112_Ge113_0p5K.gss")}},
        MeasuredExample{
            "ba6co6clo15",
            {"--structure", measured("ba6co6clo15_d1b/Ba6Co6.cif"), "--instrument",
             measured("ba6co6clo15_d1b/D1B.PRM"), measured("ba6co6clo15_d1b/Ba6Co6.xye")}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The best cell of --kind cell on the pattern: its reflections over the whole pattern, one within
// the tolerance of each peak it indexes.
TEST(PatternReport, BestCellTicksReachThePatternsEndAndMeetEveryPeak) {
  testing::ScratchDir dir;
  PeaksEnvironment env;
  std::string err;
  env.out_line = [](const std::string&) {};
  env.error_line = [&err](const std::string& line) { err += line + "\n"; };
  ASSERT_EQ(
      run_peaks_program({"--structure", measured("ba6co6clo15_d1b/Ba6Co6.cif"), "--instrument",
                         measured("ba6co6clo15_d1b/D1B.PRM"), "--kind", "cell", "--search", "-o",
                         "ba", measured("ba6co6clo15_d1b/Ba6Co6.xye")},
                        env),
      0)
      << err;
  const std::string page = contents("ba.html");
  const json peaks = json::parse(contents("ba.peaks.json"));
  // The tolerance of the search itself, so a peak counts as met here on the same terms.
  const double tolerance = json::parse(contents("ba.json"))["problem"]["tolerance"].get<double>();
  const std::size_t at = page.find("<figcaption>Best cell by F.O.M.: 1a × 1b × 2c</figcaption>");
  ASSERT_NE(at, std::string::npos);
  // The cut starts at the caption, not at the figure's opening tag, so it finds the ticks that
  // follow the caption.
  const std::string figure = page.substr(at, page.find("</figure>", at) - at);
  std::vector<double> ticks;
  const std::regex tick("class=\"pp-tick cell\" data-x=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(figure.begin(), figure.end(), tick);
       it != std::sregex_iterator(); ++it)
    ticks.push_back(std::stod((*it)[1].str()));
  ASSERT_FALSE(ticks.empty());
  double last_peak = 0;
  for (const json& p : peaks["peaks"]) {
    // Peaks left out of the observation file played no part in the search, so the cell need not
    // account for them.
    if (!p["in_sat"].get<bool>()) continue;
    const double x = p["x"].get<double>();
    last_peak = std::max(last_peak, x);
    double nearest = 1e9;
    for (const double t : ticks) nearest = std::min(nearest, std::fabs(t - x));
    EXPECT_LE(nearest, tolerance) << x;
  }
  EXPECT_GT(ticks.back(), 150.0);  // the pattern ends at 160 degrees
  // Ticks that stopped at the last indexed peak would fail here: the reflections must go on far
  // beyond it.
  EXPECT_GT(ticks.back(), last_peak + 100);
}

// A NAME.peaks.json that cannot be read: the console names the file and the key or value, the
// results file and the page are written as without --pattern, and the run ends with status 1.
TEST(PatternReport, BadPeaksDocumentIsNamedAndTheRunGoesOn) {
  testing::ScratchDir dir;
  PeaksEnvironment env;
  env.out_line = env.error_line = [](const std::string&) {};
  ASSERT_EQ(run_peaks_program({"--structure", measured("ba6co6clo15_d1b/Ba6Co6.cif"),
                               "--instrument", measured("ba6co6clo15_d1b/D1B.PRM"), "-o", "ba",
                               measured("ba6co6clo15_d1b/Ba6Co6.xye")},
                              env),
            0);
  // The intact document; each case below spoils a copy of it.
  const json good = json::parse(contents("ba.peaks.json"));
  const std::vector<std::string> common = {"--no-wait", "--report", "--json"};
  std::vector<std::string> plain = common;
  plain.push_back("ba");
  // The run without --pattern sets the reference: every failing case must leave this same results
  // file and page.
  const Program a = run_magnolite(plain);
  ASSERT_EQ(a.status, 0) << a.transcript;
  const std::string sup = contents("ba.sup"), page = contents("ba.html");

  // With spoil null and text empty no document is written at all, which is the "no file" case.
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;  // null: the text below
    std::string text;
    std::string message;
  };
  // Each message is matched right after the error prefix, so it must begin with the file's name.
  // The space-group value 1e300 is a valid JSON number but far outside the range of an int. The
  // last case names a file that exists but holds observations, not a pattern.
  const std::vector<Case> cases = {
      {"no file", nullptr, "", "bad.peaks.json: cannot be read"},
      {"not JSON", nullptr, "{\"inputs\": [", "bad.peaks.json: not a JSON document"},
      {"key missing", [](json& d) { d["calibration"].erase("zero"); }, "",
       "bad.peaks.json: no key calibration.zero"},
      {"not a number", [](json& d) { d["calibration"]["zero"] = "0.1"; }, "",
       "bad.peaks.json: the key calibration.zero is not a number: \"0.1\""},
      {"geometry", [](json& d) { d["calibration"]["geometry"] = "flat"; }, "",
       "bad.peaks.json: the key calibration.geometry is not a geometry: \"flat\""},
      {"cell",
       [](json& d) {
         d["basic_phase"]["cell"] = {1, 2};
       },
       "", "bad.peaks.json: the key basic_phase.cell does not hold six numbers"},
      {"space group", [](json& d) { d["basic_phase"]["space_group_number"] = 1e300; }, "",
       "bad.peaks.json: the key basic_phase.space_group_number is not a space-group number"},
      {"symmetry operation", [](json& d) { d["basic_phase"]["operations"][0] = "xy"; }, "",
       "bad.peaks.json: the key basic_phase.operations holds \"xy\", not a symmetry operation"},
      {"peak class", [](json& d) { d["peaks"][0]["class"] = "odd"; }, "",
       "bad.peaks.json: peaks[0].class is not a peak class: \"odd\""},
      {"pattern file", [](json& d) { d["inputs"]["pattern"] = "gone.xye"; }, "",
       "bad.peaks.json: the file gone.xye of the key inputs.pattern is not found"},
      {"pattern unreadable", [](json& d) { d["inputs"]["pattern"] = "ba.sat"; }, "", "ba.sat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the document of the previous case, so that a case which writes none really runs
    // without one; removing an absent file is no error.
    std::filesystem::remove("bad.peaks.json");
    if (c.spoil) {
      // A fresh copy each time, so the faults do not add up from case to case.
      json d = good;
      c.spoil(d);
      write("bad.peaks.json", d.dump(1));
    } else if (!c.text.empty()) {
      write("bad.peaks.json", c.text);
    }
    std::vector<std::string> with = common;
    with.insert(with.end(), {"--pattern", "bad.peaks.json", "ba"});
    const Program b = run_magnolite(with);
    // The status reports the bad document even though the results and the page are still written.
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.transcript.find(" => Error! ... " + c.message), std::string::npos) << b.transcript;
    EXPECT_NE(b.transcript.find("the page is written without the pattern"), std::string::npos);
    EXPECT_EQ(contents("ba.sup"), sup);
    EXPECT_EQ(contents("ba.html"), page);
  }

  // A pattern named without its folder is found beside the document.
  std::filesystem::create_directory("d");
  // The pattern is copied into d and not into the current folder, so the bare name can only be
  // resolved from the folder of the document.
  std::filesystem::copy_file(measured("ba6co6clo15_d1b/Ba6Co6.xye"), "d/Ba6Co6.xye");
  json moved = good;
  moved["inputs"]["pattern"] = "Ba6Co6.xye";
  write("d/ba.peaks.json", moved.dump(1));
  std::vector<std::string> with = common;
  with.insert(with.end(), {"--pattern", "d/ba.peaks.json", "ba"});
  const Program b = run_magnolite(with);
  EXPECT_EQ(b.status, 0) << b.transcript;
  EXPECT_EQ(b.transcript, a.transcript);
  EXPECT_NE(contents("ba.html").find("<section id=\"pattern\">"), std::string::npos);
}

}  // namespace
}  // namespace magnolite
