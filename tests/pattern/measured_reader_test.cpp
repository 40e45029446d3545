// The bundled measured patterns and their instrument files, read through the one entry; and the
// choice of reader by extension and contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pattern/instrument_file.h"
#include "pattern/read_pattern.h"
#include "reader_test_kit.h"

namespace magnolite {
namespace {

using testing::error_of;

// Checks the readers on real data, then checks that patterns and instrument files agree with each
// other. Known end points, counts and parameters pin down what read_pattern and read_instrument
// return. The width test then joins the two: measured_fwhm takes a peak width from the points,
// instrument_fwhm computes one from the instrument terms, and their ratio shows whether the units
// are right. The last tests use small texts to fix how a format is chosen and how the unit and
// errors pass through the common entry.
const std::string kMeasured = std::string(MAGNOLITE_SOURCE_DIR) + "/examples/measured/";
// Built from kMeasured, so it has to stay below it: namespace-scope strings in one source file are
// initialised in the order they are defined.
const std::string kHb2a = kMeasured + "er2ge2o7_hb2a/";
const std::string kD1b = kMeasured + "ba6co6clo15_d1b/";

TEST(MeasuredReader, ReadsTheHb2aGsasRawPatterns) {
  const Pattern low = read_pattern(kHb2a + "Er2Ge2O7_op2112_Ge113_0p5K.gss");
  // ASSERT and not EXPECT, because front() and back() on an empty vector are undefined and the
  // test has to stop here.
  ASSERT_EQ(low.x.size(), 2459u);
  EXPECT_EQ(low.unit, XUnit::two_theta);
  EXPECT_EQ(low.bank, 1);
  EXPECT_EQ(low.title, "");  // the title line is blank
  EXPECT_DOUBLE_EQ(low.x.front(), 2.025);
  // 2459 evenly spaced points over this range are 0.05 degrees apart: 2.025 + 2458 x 0.05 =
  // 124.925. The tolerance leaves room for rounding in x.
  EXPECT_NEAR(low.x.back(), 124.925, 1e-9);
  EXPECT_DOUBLE_EQ(low.y.front(), 786.91);
  EXPECT_DOUBLE_EQ(low.su.front(), 26.94);
  EXPECT_DOUBLE_EQ(low.y.back(), 214.37);
  EXPECT_DOUBLE_EQ(low.su.back(), 15.51);
  const Pattern high = read_pattern(kHb2a + "Er2Ge2O7_op2112_Ge113_2K.gss", 1);
  ASSERT_EQ(high.x.size(), 2459u);
  EXPECT_DOUBLE_EQ(high.y.front(), 927.65);
  EXPECT_EQ(error_of([&] { read_pattern(kHb2a + "Er2Ge2O7_op2112_Ge113_2K.gss", 2); }),
            kHb2a + "Er2Ge2O7_op2112_Ge113_2K.gss: no BANK 2 (banks: 1)");
}

TEST(MeasuredReader, ReadsTheD1bColumnText) {
  const Pattern p = read_pattern(kD1b + "Ba6Co6.xye");
  ASSERT_EQ(p.x.size(), 3120u);
  EXPECT_DOUBLE_EQ(p.x.front(), 4.0);
  // Evenly spaced, 3120 points from 4.0 are again 0.05 degrees apart: 4.0 + 3119 x 0.05 = 159.95.
  EXPECT_DOUBLE_EQ(p.x.back(), 159.95);
  EXPECT_DOUBLE_EQ(p.y.front(), 90);
  EXPECT_DOUBLE_EQ(p.su.front(), std::sqrt(90.0));
  EXPECT_DOUBLE_EQ(p.y.back(), 74);
}

TEST(MeasuredReader, ReadsTheInstrumentFiles) {
  const Instrument hb2a = read_instrument(kHb2a + "HB2A_ge113_op2112_Si_cycle866.instprm");
  EXPECT_EQ(hb2a.radiation, Radiation::neutron);
  EXPECT_FALSE(hb2a.time_of_flight);
  EXPECT_DOUBLE_EQ(*hb2a.wavelength, 2.4062686168735197);
  EXPECT_DOUBLE_EQ(hb2a.zero, -0.009602591470493875);  // degrees
  // The expected value goes through the same conversion function, about 0.443 for 798.889, so this
  // checks the number read and not the conversion factor. The width test below covers the factor.
  EXPECT_DOUBLE_EQ(*hb2a.U, fwhm_sq_of_variance_centideg(798.889));
  EXPECT_DOUBLE_EQ(*hb2a.X, 0);
  const Instrument d1b = read_instrument(kD1b + "D1B.PRM");
  EXPECT_EQ(d1b.radiation, Radiation::neutron);
  EXPECT_DOUBLE_EQ(*d1b.wavelength, 2.394);
  EXPECT_FALSE(d1b.wavelength2);
  EXPECT_DOUBLE_EQ(d1b.zero, 0);
  EXPECT_DOUBLE_EQ(*d1b.W, fwhm_sq_of_variance_centideg(138.9));
  EXPECT_DOUBLE_EQ(*d1b.X, 0.04758);
  EXPECT_DOUBLE_EQ(*d1b.Y, 0.02503);
}

// The full width at half height of the highest peak within `window` degrees of `near`, above the
// lowest point within 1 degree of it, from the points where the pattern crosses half height.
double measured_fwhm(const Pattern& p, double near, double window) {
  std::size_t top = 0;
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    if (std::abs(p.x[i] - near) < window && p.y[i] > p.y[top]) top = i;
  }
  // Starts at the peak and moves down to the lowest point near it, so the background is taken from
  // the pattern itself. With a top of 500 and a base of 100, half height is 300.
  double base = p.y[top];
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    if (std::abs(p.x[i] - p.x[top]) < 1) base = std::min(base, p.y[i]);
  }
  const double half = (p.y[top] + base) / 2;
  // lo and hi walk outwards from the top to the first point at or below half height on each side,
  // so the crossing lies between that point and its inner neighbour.
  std::size_t lo = top, hi = top;
  while (lo > 0 && p.y[lo] > half) --lo;
  while (hi + 1 < p.x.size() && p.y[hi] > half) ++hi;
  // Straight line between two points. With half = 300, y = 320 at 43.00 and 280 at 43.05, the
  // crossing is 43.00 + (-20 / -40) x 0.05 = 43.025. The two heights lie on different sides of
  // half, so the divisor is not zero.
  const auto cross = [&](std::size_t a, std::size_t b) {
    return p.x[a] + (half - p.y[a]) / (p.y[b] - p.y[a]) * (p.x[b] - p.x[a]);
  };
  return cross(hi - 1, hi) - cross(lo, lo + 1);
}

// The pseudo-Voigt FWHM of the instrument at 2theta (Thompson, Cox and Hastings, J. Appl. Cryst.
// 20, 79 (1987)).
double instrument_fwhm(const Instrument& inst, double two_theta) {
  // Half of 2theta, in radians; acos(-1) is pi. The terms below are functions of theta, so passing
  // 2theta to them would give wrong widths.
  const double theta = two_theta / 2 * std::acos(-1.0) / 180, t = std::tan(theta);
  // U, V and W are dereferenced without a check, so the instrument must have all three; X and Y
  // may be absent and then count as 0. They give a squared width in degrees, hence the root.
  const double g = std::sqrt(*inst.U * t * t + *inst.V * t + *inst.W);
  const double l = inst.X.value_or(0) / std::cos(theta) + inst.Y.value_or(0) * t;
  // With l = 0 this gives back g, and with g = 0 it gives l, a quick check after any edit of the
  // coefficients.
  return std::pow(std::pow(g, 5) + 2.69269 * std::pow(g, 4) * l + 2.42843 * std::pow(g, 3) * l * l +
                      4.47163 * g * g * std::pow(l, 3) + 0.07842 * g * std::pow(l, 4) +
                      std::pow(l, 5),
                  0.2);
}

// The units of U, V, W (a variance in centidegrees^2), X and Y: the widths they give match the
// widths of single strong peaks of the measured patterns. Read as FWHM^2 they would be 2.5-3
// times too narrow and fail here.
TEST(MeasuredReader, InstrumentWidthsMatchThePeaksOfThePatterns) {
  const struct {
    std::string pattern, instrument;
    double near;
  } cases[] = {
      {kHb2a + "Er2Ge2O7_op2112_Ge113_2K.gss", kHb2a + "HB2A_ge113_op2112_Si_cycle866.instprm",
       43.1},
      {kHb2a + "Er2Ge2O7_op2112_Ge113_2K.gss", kHb2a + "HB2A_ge113_op2112_Si_cycle866.instprm",
       80.7},
      {kD1b + "Ba6Co6.xye", kD1b + "D1B.PRM", 66.55},
      {kD1b + "Ba6Co6.xye", kD1b + "D1B.PRM", 88.4},
  };
  for (const auto& c : cases) {
    const Pattern p = read_pattern(c.pattern);
    const Instrument inst = read_instrument(c.instrument);
    const double seen = measured_fwhm(p, c.near, 0.3);
    const double given = instrument_fwhm(inst, c.near);
    // A ratio is compared, so the same 20 percent is allowed for narrow and wide peaks.
    EXPECT_NEAR(given / seen, 1.0, 0.2) << c.pattern << " at " << c.near << ": " << given
                                        << " from the instrument, " << seen << " seen";
  }
}

TEST(MeasuredReader, ChoosesTheReaderByExtensionThenContents) {
  // A known extension wins over the contents, in either letter case: a.XYE stays column text
  // despite BANK in its title. With .dat, .out or no extension the contents decide. In dir.x/a the
  // dot belongs to the directory and must not be read as an extension.
  const struct {
    const char* path;
    const char* bytes;
    PatternFormat format;
  } cases[] = {
      {"a.XYE", "BANK 1 on the title line", PatternFormat::column_text},
      {"a.dat", "title\nBANK 1 2 1 CONST 1 1\n", PatternFormat::gsas_raw},
      {"a.gss", "1 2\n", PatternFormat::gsas_raw},
      {"a.csv", "", PatternFormat::column_text},
      {"a.gsa", "", PatternFormat::gsas_raw},
      {"dir.x/a.FXYE", "", PatternFormat::gsas_raw},
      {"a.cif", "", PatternFormat::pdcif},
      {"a", "title\nBANK 1 2 1 CONST 1 1\n", PatternFormat::gsas_raw},
      {"a.out", "data_x\n_pd_meas_counts_total 1\n", PatternFormat::pdcif},
      {"dir.x/a", "1 2\n", PatternFormat::column_text},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern_format(c.path, c.bytes), c.format) << c.path;
}

TEST(MeasuredReader, OneEntryTakesTheUnitFromTheInstrumentAndNamesMissingFiles) {
  Instrument tof;
  tof.time_of_flight = true;
  EXPECT_EQ(read_pattern_text("1000 4\n1001 9\n", "a.xye", 0, &tof).unit, XUnit::tof);
  // In time of flight the CONST start stays 1000; read as centidegrees it would come out as 10.
  EXPECT_EQ(
      read_pattern_text("title\nBANK 1 1 1 CONST 1000 2 0 0 FXY\n1000 4\n", "a.gss", 1, &tof).x[0],
      1000);
  // Column text has no banks, so bank 0 is accepted above and bank 2 is refused instead of being
  // ignored.
  EXPECT_EQ(error_of([] { read_pattern_text("1 4\n", "a.xye", 2); }),
            "a.xye: column text holds one pattern, there is no bank 2");
  EXPECT_EQ(error_of([] { read_pattern("/nonexistent/a.xye"); }),
            "/nonexistent/a.xye: cannot be read");
  EXPECT_EQ(error_of([] { read_instrument("/nonexistent/a.prm"); }),
            "/nonexistent/a.prm: cannot be read");
}

}  // namespace
}  // namespace magnolite
