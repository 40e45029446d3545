// Instrument files: GSAS-II .instprm and GSAS INS records, their units, banks, and each way a line
// can be bad.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "pattern/instrument_file.h"
#include "reader_test_kit.h"

namespace magnolite {
namespace {

using testing::error_of;

// The instrument in one line: what was read, in the units of Instrument.
std::string shown(const Instrument& i) {
  std::ostringstream s;
  // Eight significant digits are what the expected strings are written with, as in 0.055451774;
  // another precision would break the comparisons.
  s.precision(8);
  s << (i.radiation == Radiation::xray      ? "xray"
        : i.radiation == Radiation::neutron ? "neutron"
                                            : "?")
    << (i.time_of_flight ? " tof" : " cw");
  // An absent value is left out while a stored 0 is printed, so the expected strings tell "not
  // given" from "given as zero".
  const auto opt = [&](const char* name, const std::optional<double>& v) {
    if (v) s << ' ' << name << '=' << *v;
  };
  opt("lam", i.wavelength);
  opt("lam2", i.wavelength2);
  s << " zero=" << i.zero;
  opt("U", i.U);
  opt("V", i.V);
  opt("W", i.W);
  opt("X", i.X);
  opt("Y", i.Y);
  // The difC, difA and difB terms are plain numbers and not optionals, so they are shown just for
  // time of flight, where they have a meaning.
  if (i.time_of_flight) s << " difC=" << i.difC << " difA=" << i.difA << " difB=" << i.difB;
  return s.str();
}

// The factor is 8 ln 2 / 10^4 = 5.5451774e-4, so a variance of 100 becomes 0.055451774. The reader
// tables below expect that same number for U = 100.
TEST(InstrumentReader, CagliotiVarianceInCentidegreesBecomesFwhmSquaredInDegrees) {
  // A Gaussian of sigma 10 centidegrees has FWHM sqrt(8 ln 2) x 0.1 = 0.2355 degrees.
  EXPECT_NEAR(std::sqrt(fwhm_sq_of_variance_centideg(100)), 0.23548, 1e-5);
}

struct Good {
  const char* what;
  std::string text;
  // 0 takes the first bank of the file; another number has to match a bank the file names.
  int bank;
  std::string shown;
};

// Units differ by key. U, V and W are variances: 100, -50, 25 become 0.0555, -0.0277, 0.0139. X
// and Y are centidegrees, so 2 becomes 0.02. Zero is already in degrees, or in microseconds for
// time of flight, and stays as written. Lines before the first #Bank hold for the bank chosen,
// which is how bank 3 gets zero = 1.
TEST(InstrumentReader, ReadsInstprm) {
  const Good cases[] = {
      {"constant wavelength neutrons",
       "#GSAS-II instrument parameter file\nType:PNC\nLam:2.4\nZero:-0.01\nU:100\nV:-50\nW:25\n"
       "X:2\nY:1\nSH/L:0.09\n",
       0, "neutron cw lam=2.4 zero=-0.01 U=0.055451774 V=-0.027725887 W=0.013862944 X=0.02 Y=0.01"},
      {"X-ray doublet, CRLF", "Type:PXC\r\nLam1:1.5406\r\nLam2:1.5444\r\n", 0,
       "xray cw lam=1.5406 lam2=1.5444 zero=0"},
      {"time of flight: Zero in microseconds",
       "Type:PNT\nZero:3.5\ndifC:6000\ndifA:-1.5\ndifB:0.2\n", 0,
       "neutron tof zero=3.5 difC=6000 difA=-1.5 difB=0.2"},
      {"#Bank sections: bank 2",
       "#Bank 1: GSAS-II instrument parameter file\nType:PNT\ndifC:1000\n#Bank "
       "2\nType:PNT\ndifC:2000\n",
       2, "neutron tof zero=0 difC=2000 difA=0 difB=0"},
      {"#Bank sections: bank 0 is the first, common lines before them",
       "Zero:1\n#Bank 3\nType:PNT\ndifC:1000\n#Bank 4\nType:PNT\ndifC:2000\n", 0,
       "neutron tof zero=1 difC=1000 difA=0 difB=0"},
  };
  for (const Good& c : cases)
    EXPECT_EQ(shown(read_instprm(c.text, "i.instprm", c.bank)), c.shown) << c.what;
}

TEST(InstrumentReader, ReadsGsasInsRecords) {
  // Records have fixed columns: INS, then the bank in columns 4-6, which HTYPE leaves blank
  // because it holds for the whole file. Here the zero is in centidegrees, so -5.0 becomes -0.05,
  // and a second wavelength of 0 means there is none.
  const std::string cw =
      "            123456789012345678901234567890123456789012345678901234567890\r\n"
      "INS   BANK      1\r\n"
      "INS   HTYPE   PNCR\r\n"
      "INS  1 ICONS  2.39400   0.000000      -5.0         0\r\n"
      "INS  1PRCF1     2   12   0.00050    0\r\n"
      "INS  1PRCF11   0.100000E+03  -0.500000E+02   0.250000E+02   0.200000E+01\r\n"
      "INS  1PRCF12   0.100000E+01   0.000000E+00   0.680500E+01   0.000000E+00\r\n";
  // Profile terms are numbered on across records, four to a record. In function 2, LX is term 4,
  // the last of PRCF11, and LY is term 5, the first of PRCF12; in function 3 both stand in PRCF12.
  // For time of flight the ICONS numbers are DIFC, DIFA and ZERO, so 6000.5 -1.5 3.5 gives zero =
  // 3.5. Without HTYPE the radiation stays unknown and the file is read as constant wavelength.
  const Good cases[] = {
      {"function 2: LX LY terms 4 and 5; zero in centidegrees", cw, 0,
       "neutron cw lam=2.394 zero=-0.05 U=0.055451774 V=-0.027725887 W=0.013862944 X=0.02 "
       "Y=0.01"},
      {"function 3: LX LY terms 5 and 6",
       "INS   HTYPE   PXCR\nINS  1 ICONS  1.5406 1.5444 0\nINS  1PRCF1     3   12   0.00050\n"
       "INS  1PRCF11   100 -50 25 0\nINS  1PRCF12   2 1 0 0\n",
       1,
       "xray cw lam=1.5406 lam2=1.5444 zero=0 U=0.055451774 V=-0.027725887 W=0.013862944 X=0.02 "
       "Y=0.01"},
      {"function 1: Gaussian only; no HTYPE",
       "INS  1 ICONS  1.5\nINS  1PRCF1     1    6   0.00050\nINS  1PRCF11   100 -50 25 0\n", 0,
       "? cw lam=1.5 zero=0 U=0.055451774 V=-0.027725887 W=0.013862944"},
      {"time of flight: DIFC DIFA ZERO, bank 2",
       "INS   HTYPE   PNTR\nINS  1 ICONS  1000 0 0\nINS  2 ICONS  6000.5 -1.5 3.5\n", 2,
       "neutron tof zero=3.5 difC=6000.5 difA=-1.5 difB=0"},
  };
  for (const Good& c : cases)
    EXPECT_EQ(shown(read_gsas_prm(c.text, "i.prm", c.bank)), c.shown) << c.what;
}

struct Bad {
  std::string text;
  int bank;
  std::string message;
};

// A value that cannot be read is reported with its line. A missing or non-positive wavelength or
// difC belongs to the finished instrument, so those messages name just the file.
TEST(InstrumentReader, InstprmNamesTheFileAndTheLineOfWhatItCannotRead) {
  const Bad cases[] = {
      {"", 0, "i.instprm: no Type line (PXC, PNC, PNT...)"},
      {"Type:PNC\nLam 2.4\n", 0, "i.instprm, line 2: not a key:value line"},
      {"Type:QQQ\nLam:2.4\n", 0,
       "i.instprm, line 1: Type \"QQQ\" is not PXC, PNC, PNT or the like"},
      {"Type:PNC\nLam:2.4x\n", 0, "i.instprm, line 2: Lam \"2.4x\" is not a number"},
      {"Type:PNC\nLam:2.4\nU:\n", 0, "i.instprm, line 3: U \"\" is not a number"},
      {"Type:PNC\nZero:0\n", 0, "i.instprm: no wavelength (Lam or Lam1 above 0)"},
      {"Type:PNC\nLam:-1\n", 0, "i.instprm: no wavelength (Lam or Lam1 above 0)"},
      {"Type:PNT\nZero:0\n", 0, "i.instprm: time of flight without difC > 0"},
      {"#Bank 1\nType:PNT\ndifC:1\n#Bank 2\nType:PNT\ndifC:1\n", 3,
       "i.instprm: no #Bank 3 (banks: 1, 2)"},
      {"#Bank x\nType:PNT\n", 0, "i.instprm, line 1: bank \"x\" is not a number"},
      {"Type:PNC\nLam:2.4\nV:1e308\n", 0, "i.instprm, line 3: V \"1e308\" is out of range"},
  };
  for (const Bad& c : cases) {
    EXPECT_EQ(error_of([&] { read_instprm(c.text, "i.instprm", c.bank); }), c.message) << c.text;
  }
}

// Values such as 1.5x and 2E start with a valid number, so the whole field has to be consumed
// before it is accepted. A missing term is reported on the PRCF1 line that calls for it, a
// malformed one on its own PRCF11 line. 1e308 still fits a double, so its refusal comes from a
// limit in the reader and not from overflow.
TEST(InstrumentReader, GsasInsNamesTheFileAndTheLineOfWhatItCannotRead) {
  const Bad cases[] = {
      {"", 0, "i.prm: no INS 0 ICONS record"},
      {"INS  1 ICONS  1.5\n", 2, "i.prm: no INS 2 ICONS record (banks: 1)"},
      {"INS  x ICONS  1.5\n", 0, "i.prm, line 1: bank \"x\" (columns 4-6) is not a number"},
      {"INS   HTYPE   QQQ\nINS  1 ICONS  1.5\n", 0,
       "i.prm, line 1: HTYPE \"QQQ\" is not PXCR, PNCR, PNTR..."},
      {"INS  1 ICONS  1.5x\n", 0, "i.prm, line 1: ICONS value 1 \"1.5x\" is not a number"},
      {"INS  1 ICONS  -1.5\n", 0, "i.prm, line 1: wavelength not above 0"},
      {"INS   HTYPE   PNTR\nINS  1 ICONS  1000 0\n", 0, "i.prm, line 2: ICONS has no value 3"},
      {"INS   HTYPE   PNTR\nINS  1 ICONS  0 0 0\n", 0, "i.prm, line 2: DIFC not above 0"},
      {"INS  1 ICONS  1.5\nINS  1PRCF1     2   12\nINS  1PRCF11   100 -50\n", 0,
       "i.prm, line 2: profile function without its GU GV GW terms (PRCF11)"},
      {"INS  1 ICONS  1.5\nINS  1PRCF1     2   12\nINS  1PRCF11   100 -50 2E\n", 0,
       "i.prm, line 3: PRCF11 value 3 \"2E\" is not a number"},
      {"INS  1 ICONS  1.5\nINS  1PRCF1     2   12\nINS  1PRCF11   100 -50 1e308\n", 0,
       "i.prm, line 3: PRCF11 value 3 \"1e308\" is out of range"},
  };
  for (const Bad& c : cases) {
    // The result is dropped because the message is what counts; the input text serves as the
    // label, since these rows have no name.
    EXPECT_EQ(error_of([&] { read_gsas_prm(c.text, "i.prm", c.bank); }), c.message) << c.text;
  }
}

}  // namespace
}  // namespace magnolite
