// The observation file made from extra peaks reads back through the observation reader to the
// record it was made from; and the peak tables that go with it.
#include "pattern/sat_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "io/reader.h"
#include "pattern/peak_tables.h"
#include "version.h"

namespace magnolite {
namespace {

// n extra peaks at 20, 23, 26... degrees (corrected by a zero of 0.05), FWHM 0.3 + 0.01 i.
std::vector<ClassifiedPeak> extra_peaks(int n, const Instrument& inst, const Calibration& cal) {
  std::vector<ClassifiedPeak> v;
  for (int i = 0; i < n; ++i) {
    // cls keeps its default, which counts as extra; a test that wants another class sets it
    // afterwards.
    ClassifiedPeak c;
    c.peak = {.x = 20 + 3.0 * i, .x_su = 0.002, .fwhm = 0.3 + 0.01 * i, .significance = 15.0 + i};
    // The order matters: d is worked out from the corrected position, not from the raw one. The
    // first peak, at 20, is corrected to 19.95.
    c.x_corrected = corrected_x(cal, inst, c.peak.x);
    c.d = d_of_corrected_x(cal.unit, inst, c.x_corrected);
    v.push_back(c);
  }
  return v;
}

// Reads `sat` back and compares every field the file holds with the record it was made from.
void expect_reads_back(const SatOutput& sat, const std::string& what) {
  const std::string text = observation_text(sat);
  const ProblemText read = read_problem_text(text, "x.sat");
  // Starts as the record that was written; the derived fields are then overwritten with the values
  // read, so that the == below compares only the rest.
  ProblemRecord expected = sat.record;
  // What the reader derives is its own business.
  expected.sobs = read.record.sobs;
  expected.tth_obs = read.record.tth_obs;
  expected.sobs_error = read.record.sobs_error;
  expected.expected_max_r = read.record.expected_max_r;
  expected.smax = read.record.smax;
  EXPECT_TRUE(read.record == expected) << what << "\n" << text;
  EXPECT_EQ(read.record.NOBS, sat.record.NOBS) << what;
  // The derived values took no part in the comparison, so they are checked here for being usable:
  // a finite 2theta and a positive sobs for each observation.
  for (int i = 0; i < read.record.NOBS; ++i)
    EXPECT_TRUE(std::isfinite(read.record.tth_obs[i]) && read.record.sobs[i] > 0) << what << i;
}

struct Scene {
  BasicPhase phase =
      basic_phase_from_cell({6.77837, 6.77837, 12.32318, 90, 90, 90}, std::nullopt, "P 41 21 2");
  Instrument inst;
  Calibration cal;
  Scene() {
    inst.wavelength = 2.40627;
    // The zero is not 0 and the scale is not 1, so a correction that is left out shows up in the
    // record's positions or cell.
    cal.zero = 0.05;
    cal.cell_scale = 0.999;
  }
};

TEST(SatOutput, KSearchOnTwoTheta) {
  Scene s;
  std::vector<ClassifiedPeak> peaks = extra_peaks(6, s.inst, s.cal);
  peaks[2].cls = PeakClass::basic;
  SatOptions options;
  // Given with a directory, because the title and the header line must carry the bare file name
  // only.
  options.pattern_file = "data/er.gss";
  const std::optional<SatOutput> sat = observation_problem(peaks, s.phase, s.cal, s.inst, options);
  ASSERT_TRUE(sat);
  const ProblemRecord& p = sat->record;
  EXPECT_EQ(p.NOBS, 5);
  EXPECT_EQ(p.Idat, 1);
  EXPECT_EQ(p.Kvt, 1);
  EXPECT_EQ(p.lattice, 1);
  EXPECT_EQ(p.harmonic_index, 0);
  EXPECT_EQ(p.k_ranges_given, 0);
  EXPECT_EQ(p.r_max, 30.0f);
  EXPECT_EQ(p.obs_value[0], 19.95f);
  EXPECT_EQ(p.obs_value[2], 28.95f);  // the basic peak at 26 is left out
  // The record holds the calibrated cell, 6.77837 x 0.999 = 6.77160, scaled in double and only
  // then narrowed to float; the exact comparison depends on that order.
  EXPECT_EQ(p.cell[0], static_cast<float>(6.77837 * 0.999));
  EXPECT_EQ(p.wavelength, 2.40627f);
  // 0.25 x the median FWHM of 0.30, 0.31, 0.33, 0.34, 0.35, rounded up to 0.0001.
  EXPECT_EQ(p.tolerance, 0.0825f);
  // The text has 21 characters and the record pads it with blanks to title_length; six of those
  // blanks are compared here.
  EXPECT_EQ(p.title.substr(0, 27), "Extra peaks of er.gss      ");
  EXPECT_EQ(p.title.size(), title_length);
  expect_reads_back(*sat, "k search");

  const std::string text = observation_text(*sat);
  // The inner find gives the end of the first line and the outer one the end of the second, so
  // this is the first two lines. The title's padding must not reach the file.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1)),
            "Extra peaks of er.gss\n! Written by magnolite-peaks " + std::string(kVersion) +
                " from er.gss");
  EXPECT_TRUE(written_by_this_program(text));
  EXPECT_NE(text.find("\n! 2theta less the zero 0.0500 and the displacement 0.0000 x sin 2theta "
                      "(debye-scherrer)\n"),
            std::string::npos)
      << text;
  // Only the calibration of this scene is used. The zero keeps its value, so the peaks' corrected
  // positions still hold; what changes in the header is the su, which appears once the zero is
  // refined, and the displacement's formula, which follows the geometry.
  Scene refined;
  refined.cal.zero_refined = true;
  refined.cal.zero_su = 0.0012;
  refined.cal.geometry = Geometry::bragg_brentano;
  const std::string text2 =
      observation_text(*observation_problem(peaks, s.phase, refined.cal, s.inst, options));
  EXPECT_NE(text2.find("\n! 2theta less the zero 0.0500 (su 0.0012) and the displacement 0.0000 x "
                       "cos theta (bragg-brentano)\n"),
            std::string::npos)
      << text2;
  // observation_problem marks the peaks it is given, so the caller's vector shows which of them
  // went into the file.
  EXPECT_EQ(peaks[0].in_sat, true);
  EXPECT_EQ(peaks[2].in_sat, false);
}

TEST(SatOutput, CellSearchWithMultipliers) {
  Scene s;
  std::vector<ClassifiedPeak> peaks = extra_peaks(3, s.inst, s.cal);
  SatOptions options;
  options.kind = SearchKind::cell;
  options.max_multipliers = {2, 2, 4};
  // Both terms of the tolerance rule are now 0, and a tolerance of 0 would match nothing but exact
  // positions; the record gets the smallest step of 0.0001 instead.
  for (ClassifiedPeak& c : peaks) c.peak.fwhm = c.peak.x_su = 0;  // no widths: one step
  const std::optional<SatOutput> sat = observation_problem(peaks, s.phase, s.cal, s.inst, options);
  ASSERT_TRUE(sat);
  EXPECT_EQ(sat->record.tolerance, 0.0001f);
  EXPECT_EQ(sat->record.Kvt, 0);
  EXPECT_EQ(sat->record.IcMax, 4);
  EXPECT_EQ(sat->record.n_cell_trials, 1);
  expect_reads_back(*sat, "cell search");
}

TEST(SatOutput, TimeOfFlightGivesDStar) {
  Scene s;
  // A fresh Instrument drops the wavelength set by Scene, so the one in the record can only be the
  // nominal value.
  s.inst = Instrument{};
  s.inst.time_of_flight = true;
  s.inst.difC = 9000;
  s.cal.unit = XUnit::tof;
  s.cal.zero = 4;
  std::vector<ClassifiedPeak> peaks;
  for (const double d : {2.5, 3.1, 4.2}) {
    ClassifiedPeak c;
    // The time is zero + difC x d, so the correction must give d back: for 2.5 it is 22504, less 4
    // is 22500, and over 9000 is 2.5 again.
    c.peak = {.x = 4 + 9000 * d, .x_su = 1, .fwhm = 0.003 * 9000 * d, .significance = 20};
    c.x_corrected = corrected_x(s.cal, s.inst, c.peak.x);
    c.d = d_of_corrected_x(XUnit::tof, s.inst, c.x_corrected);
    peaks.push_back(c);
  }
  const std::optional<SatOutput> sat = observation_problem(peaks, s.phase, s.cal, s.inst, {});
  ASSERT_TRUE(sat);
  const ProblemRecord& p = sat->record;
  EXPECT_EQ(p.Idat, 2);
  EXPECT_EQ(p.wavelength, tof_nominal_wavelength);
  // Time-of-flight observations are stored as d* = 1/d, not as an angle, so the first is 0.4.
  EXPECT_EQ(p.obs_value[0], static_cast<float>(1 / 2.5));
  // The FWHM is 0.3 % of the time of flight: 0.25 x 0.003 d* at each peak; the median d* is 1/3.1.
  EXPECT_NEAR(p.tolerance, 0.25 * 0.003 / 3.1, 1.5e-6);
  // Together with the line above this allows rounding up only: 0.00024194 may grow by at most
  // 1.5e-6. The step of 0.0001 used for 2theta would be far too coarse here, giving 0.0003.
  EXPECT_GE(p.tolerance, static_cast<float>(0.25 * 0.003 / 3.1));
  expect_reads_back(*sat, "time of flight");

  // d = 0.3 angstrom: d* = 3.33 needs a shorter nominal wavelength for 2theta to exist.
  peaks[0].peak.x = 4 + 9000 * 0.3;
  // The corrected position and d are stored, not derived on demand, so both must be renewed after
  // x changes.
  peaks[0].x_corrected = corrected_x(s.cal, s.inst, peaks[0].peak.x);
  peaks[0].d = d_of_corrected_x(XUnit::tof, s.inst, peaks[0].x_corrected);
  const std::optional<SatOutput> short_d = observation_problem(peaks, s.phase, s.cal, s.inst, {});
  ASSERT_TRUE(short_d);
  // With a wavelength of 0.3, sin theta = 0.3 / (2 x 0.3) = 0.5, so this reflection falls at a
  // 2theta of 60 degrees.
  EXPECT_FLOAT_EQ(short_d->record.wavelength, 0.3f);
  expect_reads_back(*short_d, "time of flight, d = 0.3");
}

TEST(SatOutput, ACentringGoesThroughThePrimitiveCellAndSaysSo) {
  Scene s;
  const BasicPhase a = basic_phase_from_cell({5, 6, 8, 90, 90, 90}, 'A', std::nullopt);
  // Undoes the scene's 0.999, which would turn the expected edge of 5 into 4.995.
  s.cal.cell_scale = 1;
  std::vector<ClassifiedPeak> peaks = extra_peaks(2, s.inst, s.cal);
  const std::optional<SatOutput> sat = observation_problem(peaks, a, s.cal, s.inst, {});
  ASSERT_TRUE(sat);
  EXPECT_EQ(sat->record.lattice, 1);
  // A centring adds the point (0, 1/2, 1/2), so a primitive edge is half a diagonal of the b, c
  // face: sqrt(3^2 + 4^2) = 5, in place of b = 6.
  EXPECT_FLOAT_EQ(sat->record.cell[1], 5);
  const std::string text = observation_text(*sat);
  EXPECT_NE(text.find("\n! the A-centred cell is searched through its primitive cell"),
            std::string::npos)
      << text;
  expect_reads_back(*sat, "A centring");
}

TEST(SatOutput, FortyAtMostAndNoneWithoutExtraPeaks) {
  Scene s;
  std::vector<ClassifiedPeak> peaks = extra_peaks(44, s.inst, s.cal);
  for (ClassifiedPeak& c : peaks) c.peak.x = 10 + 0.1 * c.peak.x;  // all within 2theta < 180
  // The helper's corrected positions and d belong to the old x and would otherwise go into the
  // file unchanged.
  for (ClassifiedPeak& c : peaks) {
    c.x_corrected = corrected_x(s.cal, s.inst, c.peak.x);
    c.d = d_of_corrected_x(XUnit::two_theta, s.inst, c.x_corrected);
  }
  const std::optional<SatOutput> sat = observation_problem(peaks, s.phase, s.cal, s.inst, {});
  ASSERT_TRUE(sat);
  EXPECT_EQ(sat->record.NOBS, 40);
  // Significance is 15 + i, so the four dropped are the first four peaks.
  EXPECT_EQ(sat->selection.dropped, 4);
  EXPECT_NE(observation_text(*sat).find(
                "\n! 4 less significant extra peaks dropped: the file holds at most 40\n"),
            std::string::npos);
  expect_reads_back(*sat, "forty");

  for (ClassifiedPeak& c : peaks) c.cls = PeakClass::basic;
  // Without an extra peak there is no problem to write, and the result is empty rather than a
  // record with NOBS = 0.
  EXPECT_FALSE(observation_problem(peaks, s.phase, s.cal, s.inst, {}));
}

TEST(SatOutput, OnlyItsOwnFilesAreRecognised) {
  std::ifstream in(std::string(MAGNOLITE_SOURCE_DIR) + "/examples/mno_antiferro.sat");
  std::stringstream text;
  text << in.rdbuf();
  // A file that failed to open would give empty text, which is not recognised either, and the next
  // check would pass without testing anything.
  ASSERT_FALSE(text.str().empty());
  EXPECT_FALSE(written_by_this_program(text.str()));
  EXPECT_FALSE(written_by_this_program(""));
  // The mark is the program's name in the second line; the words "Written by" alone are not
  // enough.
  EXPECT_FALSE(written_by_this_program("Title\n! Written by someone else\n"));
  EXPECT_TRUE(written_by_this_program("Title\n! Written by magnolite-peaks 9\n"));
}

TEST(PeakTables, CsvAndJsonHoldEveryPeak) {
  Scene s;
  std::vector<ClassifiedPeak> peaks = extra_peaks(3, s.inst, s.cal);
  peaks[1].cls = PeakClass::basic;
  peaks[1].hkl = std::array<int, 3>{1, -1, 2};
  // The negative index checks that the sign survives in both tables.
  peaks[1].nearest_x = 23.01;
  peaks[1].difference = -0.01;
  peaks[2].cls = PeakClass::excluded;
  peaks[2].forced = true;
  peaks[2].d = NAN;  // a value without a number is left empty / null
  const std::string csv = peaks_csv(peaks);
  std::vector<std::string> lines;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "index,x,x_su,x_corrected,d,fwhm,height,area,area_su,significance,class,forced,in_sat,"
            "h,k,l,nearest_x,difference,window");
  // Rows count from 1, so peaks[1] is row 2. The search starts at 3, past the first comma, and
  // finds the one that ends x; the substring is therefore the first two fields.
  EXPECT_EQ(lines[2].substr(0, lines[2].find(',', 3)), "2,23");
  EXPECT_NE(lines[2].find(",basic,0,0,1,-1,2,23.01,-0.01,"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("0.002,25.95,,0.32,"), std::string::npos) << lines[3];
  // After forced = 1 and in_sat = 0 come five empty fields, h, k, l, nearest_x and difference, as
  // this peak was never given a reflection; the columns stay in place.
  EXPECT_NE(lines[3].find(",excluded,1,0,,,,,,"), std::string::npos) << lines[3];

  PeaksRun run;
  // The quotes must be escaped in the JSON, or the parse below fails.
  run.pattern_file = "er \"0.5K\".gss";
  run.arguments = {"magnolite-peaks", "--zero", "0.05"};
  run.d_min = 1.2;
  // Widened to double, this float is slightly off 0.0825, so the comparison below holds only if
  // the number is written in the float's own shortest form.
  run.tolerance_file = 0.0825f;
  const nlohmann::json j = nlohmann::json::parse(peaks_json(run, s.inst, s.cal, s.phase, peaks));
  EXPECT_EQ(j["inputs"]["pattern"], "er \"0.5K\".gss");
  EXPECT_TRUE(j["inputs"]["reference"].is_null());
  EXPECT_EQ(j["inputs"]["arguments"][1], "--zero");
  EXPECT_EQ(j["options"]["d_min"], 1.2);
  EXPECT_EQ(j["options"]["window_fwhm_fraction"], 0.6);
  EXPECT_EQ(j["options"]["tolerance_file"], 0.0825);  // the float's shortest text
  EXPECT_EQ(j["calibration"]["zero"], 0.05);
  EXPECT_EQ(j["calibration"]["wavelength"], 2.40627);
  EXPECT_EQ(j["calibration"]["geometry"], "debye-scherrer");
  EXPECT_EQ(j["basic_phase"]["space_group"], "P 41 21 2");
  EXPECT_EQ(j["basic_phase"]["cell"][2], 12.32318);
  // P 41 21 2 is primitive with point group 422, which has order 8.
  EXPECT_EQ(j["basic_phase"]["operations"].size(), 8u);
  EXPECT_EQ(j["search_lattice"]["lattice"], 1);
  ASSERT_EQ(j["peaks"].size(), 3u);
  EXPECT_EQ(j["peaks"][0]["class"], "extra");
  EXPECT_TRUE(j["peaks"][0]["hkl"].is_null());
  EXPECT_EQ(j["peaks"][1]["hkl"], nlohmann::json::parse("[1, -1, 2]"));
  EXPECT_EQ(j["peaks"][1]["x"], 23.0);
  EXPECT_TRUE(j["peaks"][2]["d"].is_null());
  EXPECT_EQ(j["peaks"][2]["forced"], true);
}

}  // namespace
}  // namespace magnolite
