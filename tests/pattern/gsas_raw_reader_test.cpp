// GSAS raw patterns: each binning and point type, banks, and each way a line can be bad.
#include <gtest/gtest.h>

#include <string>

#include "pattern/gsas_raw.h"
#include "reader_test_kit.h"

namespace magnolite {
namespace {

using testing::error_of;
using testing::points_of;

// Feeds short in-memory GSAS raw texts to read_gsas_raw and compares the outcome as text. Rows
// that must be read are turned by points_of into one line of unit and points, and rows that must
// be refused give their message through error_of. Both tables are walked by a plain loop, so a new
// case is a new row, and a failed row does not stop the rows after it. Title, bank number and file
// name are checked apart, since the point line does not carry them.
struct Good {
  const char* what;
  std::string text;
  // 0 asks for the first bank in file order, whatever its number: with BANK 3 written before BANK
  // 1, the points of BANK 3 are expected.
  int bank;
  // The unit handed to the reader, which decides how CONST values are taken. RALF and SLOG rows
  // pass two_theta and still expect TOF, because those binnings imply it.
  XUnit unit;
  // The unit, then x,y,su for each point. Derived values appear with ten significant digits, as in
  // 7.071067812 for the square root of 50.
  std::string points;
};

TEST(GsasRawReader, ReadsEachBinningAndType) {
  const std::string title = "Sample at 2 K\n";
  // Worked values behind the rows: CONST 1000 5 is in centidegrees, so x runs 10, 10.05, 10.1. An
  // ESD su of 0 gives way to sqrt(y), so 50 gets 7.07. An STD count of 400 from 4 counters has su
  // sqrt(400 / 4) = 10, while 1600 with a blank counter has 40. ESD fields are 8 columns wide, so
  // 12345.6712345.67 is two numbers with no space between them. RALF x is divided by 32, so 32064
  // becomes 1002. SLOG multiplies by 1.5 at each step: 1000, 1500, 2250.
  const Good cases[] = {
      {"CONST ESD, centidegrees",
       title + "BANK 1 3 1 CONST  1000.0  5.0 0 0 ESD\n   100.0    10.0   200.0    20.0    50.0    "
               " 0.0\n",
       0, XUnit::two_theta, "2theta (deg): 10,100,10 10.05,200,20 10.1,50,7.071067812"},
      {"STD: I2 counters + F6 counts, blank counter is 1",
       title + "BANK 1 3 1 CONST 1000 5 0 0 STD\n 1   100 4   400    1600\n", 0, XUnit::two_theta,
       "2theta (deg): 10,100,10 10.05,400,10 10.1,1600,40"},
      {"no type: STD", title + "BANK 1 2 1 CONST 1000 5\n 1   100 1   400\n", 0, XUnit::two_theta,
       "2theta (deg): 10,100,10 10.05,400,20"},
      {"values touching in ESD columns",
       title + "BANK 1 2 1 CONST 1000 5 0 0 ESD\n12345.6712345.67   -1.00    1.00\n", 0,
       XUnit::two_theta, "2theta (deg): 10,12345.67,12345.67 10.05,-1,1"},
      {"FXYE: x in centidegrees", title + "BANK 1 2 2 CONST 1000 5 0 0 FXYE\n1000 4 2\n1005 9 3\n",
       0, XUnit::two_theta, "2theta (deg): 10,4,2 10.05,9,3"},
      {"FXY: su from y", title + "BANK 1 2 2 CONST 1000 5 0 0 FXY\n1000 4\n1005 9\n", 0,
       XUnit::two_theta, "2theta (deg): 10,4,2 10.05,9,3"},
      {"CONST time of flight in microseconds",
       title + "BANK 1 2 1 CONST 1000 2 0 0 ESD\n     4.0     2.0     9.0     3.0\n", 0, XUnit::tof,
       "TOF (us): 1000,4,2 1002,9,3"},
      {"RALF ALT: TOF x 32, y, su",
       title +
           "BANK 1 2 1 RALF 32000 32 32000 0.001 ALT\n   32000    100   10   32064    400   20\n",
       0, XUnit::two_theta, "TOF (us): 1000,100,10 1002,400,20"},
      {"SLOG: start (1 + dt/t)^j",
       title + "BANK 1 3 1 SLOG 1000 2000 0.5 0 ESD\n     4.0     2.0     4.0     2.0     4.0     "
               "2.0\n",
       0, XUnit::two_theta, "TOF (us): 1000,4,2 1500,4,2 2250,4,2"},
      {"comments, instrument line, CRLF, blank lines",
       "title\r\nInstrument parameter file: x.prm\r\n# note\r\nBANK 1 2 2 CONST 1000 5 0 0 ESD\r\n"
       "     4.0     2.0\r\n# inside\r\n\r\n     9.0     3.0\r\n",
       0, XUnit::two_theta, "2theta (deg): 10,4,2 10.05,9,3"},
      {"bank 2 of two",
       title + "BANK 1 1 1 CONST 1000 5 0 0 FXY\n1000 4\nBANK 2 1 1 CONST 2000 5 0 0 FXY\n2000 9\n",
       2, XUnit::two_theta, "2theta (deg): 20,9,3"},
      {"bank 0: the first",
       title + "BANK 3 1 1 CONST 1000 5 0 0 FXY\n1000 4\nBANK 1 1 1 CONST 2000 5 0 0 FXY\n2000 9\n",
       0, XUnit::two_theta, "2theta (deg): 10,4,2"},
  };
  for (const Good& c : cases) {
    // The label is printed on failure, because the two point lines alone do not say which row they
    // belong to.
    EXPECT_EQ(points_of(read_gsas_raw(c.text, "f.gss", c.bank, c.unit)), c.points) << c.what;
  }
}

TEST(GsasRawReader, KeepsTitleAndBank) {
  // The single bank is numbered 2 and is asked for as 2, so this passes only if banks are found by
  // number and not by position. The spaces around the title must be trimmed.
  const Pattern p =
      read_gsas_raw("  My sample  \nBANK 2 1 1 CONST 1000 5 0 0 FXY\n1000 4\n", "f.gss", 2);
  EXPECT_EQ(p.title, "My sample");
  EXPECT_EQ(p.bank, 2);
  EXPECT_EQ(p.file, "f.gss");
}

struct Bad {
  std::string text;
  // One row asks for bank 3, to get the list of banks that do exist; the others take the first
  // bank, where their fault lies.
  int bank;
  std::string message;
};

TEST(GsasRawReader, NamesTheFileAndTheLineOfWhatItCannotRead) {
  const std::string t = "title\n";
  const std::string esd = t + "BANK 1 2 1 CONST 1000 5 0 0 ESD\n";
  // The last row starts just inside the limit: 17998 is 179.98 degrees and the second point is
  // 180.03, so the end of the range has to be checked and not its start.
  const Bad cases[] = {
      {"", 0, "f.gss: no BANK line"},
      {t + "1 2 3\n", 0, "f.gss: no BANK line"},
      {"BANK 1 1 1 CONST 1000 5 0 0 FXY\n1000 4\n", 0, "f.gss: no BANK line"},  // line 1: title
      {t + "BANK 1 1 1 CONST 1000 5 0 0 FXY\n1000 4\nBANK 2 1 1 CONST 1000 5 0 0 FXY\n1000 4\n", 3,
       "f.gss: no BANK 3 (banks: 1, 2)"},
      {t + "BANK x 2 1 CONST 1000 5\n", 0, "f.gss, line 2: bank number \"x\" is not a count"},
      {t + "BANK 1 -2 1 CONST 1000 5\n", 0,
       "f.gss, line 2: number of points \"-2\" is not a count"},
      {t + "BANK 1 2\n", 0, "f.gss, line 2: BANK line without number of records"},
      {t + "BANK 1 2 1\n", 0, "f.gss, line 2: BANK line without its binning (CONST...)"},
      {t + "BANK 1 2 1 CONST 1000 5x 0 0 ESD\n", 0, "f.gss, line 2: \"5x\" is not a number"},
      {t + "BANK 1 2 1 CONST 1000 5 0 0 XYZ\n", 0, "f.gss, line 2: unknown point type \"XYZ\""},
      {t + "BANK 1 1 1 TIME_MAP 1 2 3 4 ESD\n     4.0     2.0\n", 0,
       "f.gss, line 2: TIME_MAP binning is not read: write the bank as CONST, SLOG or RALF, or as "
       "FXYE points"},
      {t + "BANK 1 1 1 LOG6 1 2 3 4 ESD\n     4.0     2.0\n", 0,
       "f.gss, line 2: unknown binning \"LOG6\""},
      {t + "BANK 1 1 1 CONST 1000\n 1   100\n", 0,
       "f.gss, line 2: CONST needs 2 numbers after it on the BANK line"},
      {t + "BANK 1 1 1 CONST 1000 0 0 0 ESD\n     4.0     2.0\n", 0,
       "f.gss, line 2: CONST step not above 0"},
      {t + "BANK 1 1 1 SLOG 0 2000 0.5 0 ESD\n     4.0     2.0\n", 0,
       "f.gss, line 2: SLOG needs a start and a step dt/t above 0"},
      {t + "BANK 1 1 1 RALF 32000 32 32000 0.001 ESD\n     4.0     2.0\n", 0,
       "f.gss, line 2: RALF binning with ESD points: only ALT is read"},
      {esd + "     4.0     2.0    4.0x     3.0\n", 0,
       "f.gss, line 3: intensity \"4.0x\" is not a number"},
      {esd + "     4.0     2.0     4.0\n", 0, "f.gss, line 3: su missing"},
      {esd + "     4.0    -2.0     4.0     2.0\n", 0, "f.gss, line 3: negative su"},
      {t + "BANK 1 1 1 CONST 1000 5 0 0 STD\n x   100\n", 0,
       "f.gss, line 3: counter count \"x\" is not a number"},
      {esd + "     4.0     2.0\n", 0,
       "f.gss, line 2: BANK 1 holds 1 points where its BANK line gives 2"},
      {esd + "     4.0     2.0\n     4.0     2.0\n     4.0     2.0\n", 0,
       "f.gss, line 5: more data than the 2 points of BANK 1"},
      {t + "BANK 1 0 1 CONST 1000 5 0 0 ESD\n", 0, "f.gss, line 2: BANK with no points"},
      {t + "BANK 1 2 2 CONST 1000 5 0 0 FXYE\n1000 4 2\n1005 9\n", 0,
       "f.gss, line 4: 2 numbers where FXYE has 3"},
      {t + "BANK 1 2 2 CONST 1000 5 0 0 FXYE\n1000 4 2\n1000 9 3\n", 0,
       "f.gss, line 4: x of point 2 does not increase"},
      {t + "BANK 1 2 1 RALF 32000 32 32000 0.001 ALT\n   32064    100   10   32000    400   20\n",
       0, "f.gss, line 3: x of point 2 does not increase"},
      {t + "BANK 1 2 1 CONST 17998 5 0 0 ESD\n     4.0     2.0     4.0     2.0\n", 0,
       "f.gss, line 2: 2theta reaches beyond 180 degrees: if this is time of flight, give an "
       "instrument file that says so"},
  };
  for (const Bad& c : cases) {
    // No unit is passed, and the row about 180 degrees relies on the default being two_theta.
    // Messages are compared whole, so a change of wording in the reader has to be made here too.
    EXPECT_EQ(error_of([&] { read_gsas_raw(c.text, "f.gss", c.bank); }), c.message) << c.text;
  }
}

}  // namespace
}  // namespace magnolite
