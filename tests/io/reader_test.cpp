// What the observation reader puts into the problem record.
#include "io/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "support/memory_kit.h"

namespace magnolite {
namespace {

struct Read {
  ProblemRecord p;
  std::string results;
  std::vector<std::string> shown;
  std::string fatal;  // the text of a fatal stop, if the reading ended in one
  StopReason stop;    // and its reason
};

Read read_text(const std::string& text) {
  std::istringstream in(text);
  ObservationFile file(in, "t.sat");
  TextOut out;
  testing::MemoryKit kit;
  Console console(kit, true);
  ProblemRecord p;
  std::string fatal;
  StopReason stop;
  try {
    input_data(file, out, console, p);
  } catch (const FatalStop& e) {
    fatal = e.what();
    stop = e.reason;
  }
  return {p, out.contents(), kit.shown, fatal, stop};
}

const char* kHead = "title\n2 0.05 5 1 1 0\n5 6 7 90 95 90 1.54\n20\n30\n";

TEST(Reader, OptionalMultipleCellRecords) {
  struct Case {
    const char* tail;
    int trials;
    int system;
    float a_min;  // cell_min(1)
  } cases[] = {
      {"2 2 3\n", 1, 0, 0.0f},                          // file ends after the multipliers
      {"2 2 3\n5 3\n", 1, 3, 0.0f},                     // trials without half-widths
      {"2 2 3\n5 3\n0.1 0.1 0.1 0 1 0\n", 5, 3, 4.9f},  // all three
      {"2 2 3\n5 3\n0.1 0.1\n", 1, 3, 0.0f},            // short half-widths
      {"2 2 3\n5\n0.1 0.1 0.1 0 1 0\n", 1, 0, 4.9f},    // short trials: one trial, half-widths read
  };
  for (const auto& c : cases) {
    const Read r = read_text(std::string(kHead) + c.tail);
    EXPECT_EQ(r.p.IaMax, 2) << c.tail;
    EXPECT_EQ(r.p.IcMax, 3) << c.tail;
    EXPECT_EQ(r.p.n_cell_trials, c.trials) << c.tail;
    EXPECT_EQ(r.p.crystal_system, c.system) << c.tail;
    EXPECT_EQ(r.p.cell_min[0], c.a_min) << c.tail;
  }
}

TEST(Reader, KRangesOnlyWhenGiven) {
  const std::string head = "t\n1 0.05 5 1 1 1\n5 5 5 90 90 90 1.54\n20\n";
  const Read without = read_text(head + "1 0\n0 0 0 0 0 0 0 0\n0.5 remark\n");
  EXPECT_EQ(without.p.Kxmax, 1.0f);
  EXPECT_EQ(without.p.r_max, 0.5f);
  EXPECT_EQ(without.results.find("Propagation vector to be searched"), std::string::npos);
  const Read with = read_text(head + "1 0\n0 0 0 0 0 0 0 1\n0 .5 0 .5 .1 .2\n4 5 6\n2\n");
  EXPECT_EQ(with.p.Kzmax, 0.2f);
  EXPECT_EQ(with.p.ndiv_z, 6);
  EXPECT_EQ(with.p.r_max, 2.0f);
}

TEST(Reader, BlankRecordIsARecordAndShiftsTheRest) {
  const Read r = read_text("t\n1 0.05 5 1 1 2\n\n5 5 5 90 90 90 1.54\n");
  EXPECT_EQ(r.p.cell[0], 0.0f);
  EXPECT_EQ(r.p.obs_value[0], 5.0f);  // the real cell record became the observation
  // ... and with no wavelength the observation has no position.
  EXPECT_EQ(r.fatal,
            " => Invalid observation No. 1: S must be positive and have an angle ... press <enter> "
            "to close");
}

// A stop while reading says what its console line says, and where: the file read, the record the
// file lacks, the value at fault.
TEST(Reader, StopsNameTheFileTheRecordAndTheValue) {
  const std::string k_head = "t\n1 0.05 5 1 1 1\n5 5 5 90 90 90 1.54\n20\n";
  struct Case {
    std::string text;
    const char* line;
    const char* message;
    const char* record;
    const char* value;
  } cases[] = {
      {"title only\n", " => Error reading NOBS, Nsol, Idat, Ind & Kvt ... press <enter> to close",
       "Error reading NOBS, Nsol, Idat, Ind & Kvt", "2", ""},
      {"t\n2 0.05 5 1 1 0\n5 5 5 90 90 90 1.54\n20\n",
       " => Error reading list of input data (2theta/ d*)... press <enter> to close",
       "Error reading list of input data (2theta/ d*)", "5", ""},
      {kHead, " => IaMax, IbMax & IcMax... press <enter> to close", "IaMax, IbMax & IcMax", "M1",
       ""},
      {k_head + "1 0\n0 0 0 0 0 0 0 1\n",
       " => Error reading k-vector ranges... press <enter> to close",
       "Error reading k-vector ranges", "K3", ""},
      {"t\n41 0.05 5 1 1 0\n",
       " => Too many lines!, the maximum is: 40   ... press <enter> to close",
       "Too many lines!, the maximum is: 40", "", "41"},
      {"t\n2 0.05 5 1 1 2\n5 5 5 90 90 90 1.54\n20\n-0.5\n",
       " => Invalid observation No. 2: S must be positive and have an angle ... press <enter> to "
       "close",
       "Invalid observation No. 2: S must be positive and have an angle", "", "-0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = read_text(c.text);
    EXPECT_EQ(r.fatal, c.line);
    EXPECT_EQ(r.shown.back(), c.line);
    EXPECT_EQ(r.stop.message, c.message);
    EXPECT_EQ(r.stop.file, "t.sat");
    EXPECT_EQ(r.stop.line, 0);
    EXPECT_EQ(r.stop.record, c.record);
    EXPECT_EQ(r.stop.value, c.value);
  }
}

TEST(Reader, TitleAndRecordLengthsAndLineEndings) {
  std::string title(90, 'T');
  std::string long_cell = "5 5 5 90 90 90" + std::string(110, ' ') + "1.54";  // wavelength past 120
  const Read r = read_text(title + "\r\n1 0.05 5 2 1 2\r\n" + long_cell + "\r\n0.2\r\n");
  EXPECT_EQ(r.p.title, std::string(80, 'T'));
  EXPECT_EQ(r.p.wavelength, 0.0f);
  EXPECT_EQ(r.p.sobs[0], 0.2f);
  EXPECT_NE(r.fatal.find("Invalid observation No. 1"), std::string::npos);
}

TEST(Reader, DerivedValuesInSinglePrecision) {
  const Read r = read_text("t\n1 0.1 5 1 1 2\n5 5 5 90 90 90 1.54\n30\n");
  const float theta = (0.5f * 30.0f) * 0.017453292f;
  EXPECT_EQ(r.p.sobs[0], (2.0f * static_cast<float>(std::sin(double{theta}))) / 1.54f);
  EXPECT_NEAR(r.p.sobs[0], 2 * std::sin(15 * std::numbers::pi / 180) / 1.54, 1e-7);
  EXPECT_NEAR(r.p.sobs_error[0],
              0.1 * std::numbers::pi / 180 * std::cos(15 * std::numbers::pi / 180) / 1.54, 1e-9);
  EXPECT_EQ(r.p.smax, r.p.sobs[0] + 10.0f * r.p.sobs_error[0]);
  const Read d = read_text("t\n1 0.002 5 2 1 2\n5 5 5 90 90 90 1.54\n0.3361286\n");
  EXPECT_NEAR(d.p.tth_obs[0], 30.0, 2e-4);
  EXPECT_EQ(d.p.sobs_error[0], 0.002f);
}

TEST(Reader, TolerantReadingKeepsWhatItRead) {
  // Record 2 with four values: Ind and Kvt stay 0, so the multiple-cell records follow.
  const Read r = read_text("t\n1 0.05 5 1\n5 5 5 90 90 90 1.54\n20\n1 1 1\n");
  EXPECT_EQ(r.p.Kvt, 0);
  EXPECT_EQ(r.p.IaMax, 1);
  EXPECT_NE(r.results.find(" => Maximum cell: 1a x 1b x 1c"), std::string::npos);
}

// A file held in memory reads as input_data reads it from a file (the same record, echo and console
// lines), with the options applied, and its stops name the file as the name given.
TEST(Reader, ProblemTextReadsAsTheFile) {
  const std::string text = std::string(kHead) + "2 2 3\n";
  const Read direct = read_text(text);
  const ProblemText read = read_problem_text(text, "t.sat");
  EXPECT_TRUE(read.record == direct.p);
  EXPECT_EQ(read.echo, direct.results);
  EXPECT_EQ(read.console, direct.shown);
  EXPECT_NE(read.echo.find(" => Maximum cell: 2a x 2b x 3c"), std::string::npos);

  ObservationOptions options;
  options.omit = {2, 9};  // 9: no such peak, passed over
  const ProblemText omitted = read_problem_text(text, "t.sat", options);
  EXPECT_FALSE(omitted.record.omitted[0]);
  EXPECT_TRUE(omitted.record.omitted[1]);
  EXPECT_NE(omitted.echo.find("    2  omitted\n"), std::string::npos);
  EXPECT_EQ(direct.results.find("omitted"), std::string::npos);

  try {
    read_problem_text("title only\n", "given.sat");
    ADD_FAILURE() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.reason.file, "given.sat");
    EXPECT_EQ(stop.reason.record, "2");
  }
  const std::string k_head = "t\n1 0.05 5 1 1 1\n5 5 5 90 90 90 1.54\n20\n";
  try {
    read_problem_text(k_head + "P 0\n", "given.sat");
    ADD_FAILURE() << "no stop";
  } catch (const InputError& error) {
    EXPECT_EQ(error.reason.file, "given.sat");
    EXPECT_EQ(error.reason.line, 5);
    EXPECT_EQ(error.reason.record, "K1");
    EXPECT_EQ(error.reason.value, "P 0");
  }
}

}  // namespace
}  // namespace magnolite
