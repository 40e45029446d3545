// The program's own sine, cosine, arcsine and arccosine against values worked out independently:
// 2000-bit arithmetic for a table of hard and typical arguments, and the 64-bit long double of
// x86 over many arguments in the ranges the program uses.
#include "problem/trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "problem/bit_cast.h"
#include "problem/float_math.h"
#include "problem/units.h"

namespace magnolite {
namespace {

std::string hex(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

struct Known {
  double x;
  double want;  // the exact value rounded to the nearest double
};

// Correctly rounded values from 2000-bit arithmetic. The angles 60, 90, 120 and 109.47 degrees
// come as the program makes them, float degrees times deg_to_rad in float; 2.933248996734619,
// 422477.23700396623, 7.766779501118869, -889163.2846165665, -0.3862904346479461,
// -0.21777711932194532, 0.9196730143049284 and -0.9362911768165237 are arguments where glibc 2.36
// is one ulp off; 6381956970095103 2^797 lies closer to a multiple of pi/2 than any other double.
const Known kSin[] = {
    {0x1p-27, 0x1p-27},
    {0x1p-26, 0x1p-26},
    {0x0.0000000000001p-1022, 0x0.0000000000001p-1022},
    {0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997},
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1},  // just below pi/4
    {0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1},  // just above
    {0x1.921fb54442d18p+0, 0x1p+0},
    {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},
    {0x1.7774b4p+1, 0x1.a79b8d34044b7p-3},
    {0x1.0c1524p+0, 0x1.bb67af02ad942p-1},
    {0x1.921fb6p+0, 0x1.ffffffffffff7p-1},
    {0x1.0c1524p+1, 0x1.bb67ad8b33368p-1},
    {0x1.e91ddep+0, 0x1.e2b8cb89004ebp-1},
    {-0x1.8p+1, -0x1.210386db6d55bp-3},
    {0x1.63p+8, -0x1.f9bd0307d1de3p-16},
    {0x1.9c934f2b12af0p+18, 0x1.af3c6e3ca8ee1p-1},
    {0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1},
    {0x1.6ac5b262ca1ffp+849, 0x1p+0},
    {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8},
};
const Known kCos[] = {
    {0x1p-27, 0x1p+0},
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1},
    {0x1.921fb54442d19p-1, 0x1.6a09e667f3bccp-1},
    {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},
    {0x1.921fb54442d18p+1, -0x1p+0},
    {0x1.f112ea54231e8p+2, 0x1.64ba38d38929fp-4},
    {0x1.0c1524p+0, 0x1.fffffe4e6f746p-2},
    {0x1.921fb6p+0, -0x1.777a5cf72ceccp-25},
    {0x1.0c1524p+1, -0x1.000001b1908afp-1},
    {0x1.e91ddep+0, -0x1.555014e0a8fe6p-2},
    {-0x1.8p+1, -0x1.fae04be85e5d2p-1},
    {0x1.63p+8, -0x1.fffffffc18e4cp-1},
    {-0x1.b229691b9433ap+19, -0x1.cf37a30f840edp-4},
    {0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1},
    {0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
    {0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1},
};
const Known kAsin[] = {
    {0x1p-27, 0x1p-27},
    {0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9d7bdbbp-34},
    {0x1p-1, 0x1.0c152382d7366p-1},
    {-0x1p-1, -0x1.0c152382d7366p-1},
    {-0x1.8b8fb83e483f4p-2, -0x1.961ffff6c2625p-2},
    {-0x1.be01ee2a70528p-3, -0x1.c19c455bd46cbp-3},
    {0x1.6a09e667f3bcdp-1, 0x1.921fb54442d19p-1},
    {0x1.fffffffffffffp-1, 0x1.921fb50442d18p+0},
    {0x1p+0, 0x1.921fb54442d18p+0},
    {-0x1p+0, -0x1.921fb54442d18p+0},
    {0x1.ccccccp-1, 0x1.1ea9361b0e22bp+0},
};
const Known kAcos[] = {
    {0.0, 0x1.921fb54442d18p+0},
    {0x1p-61, 0x1.921fb54442d18p+0},
    {0x1p-27, 0x1.921fb52442d18p+0},
    {0x1p-1, 0x1.0c152382d7366p+0},
    {-0x1p-1, 0x1.0c152382d7366p+1},
    {0x1.d6df619ee8251p-1, 0x1.9d3c0a42451b1p-2},
    {-0x1.df618e9febaf7p-1, 0x1.642ff70406a0bp+1},
    {0x1.fffffffffffffp-1, 0x1p-26},
    {-0x1.fffffffffffffp-1, 0x1.921fb52442d18p+1},
    {0x1p+0, 0.0},
    {-0x1p+0, 0x1.921fb54442d18p+1},
};

TEST(Trig, KnownValuesToTheLastBit) {
  for (const Known& k : kSin) EXPECT_EQ(hex(sin_d(k.x)), hex(k.want)) << "sin " << hex(k.x);
  for (const Known& k : kCos) EXPECT_EQ(hex(cos_d(k.x)), hex(k.want)) << "cos " << hex(k.x);
  for (const Known& k : kAsin) EXPECT_EQ(hex(asin_d(k.x)), hex(k.want)) << "asin " << hex(k.x);
  for (const Known& k : kAcos) EXPECT_EQ(hex(acos_d(k.x)), hex(k.want)) << "acos " << hex(k.x);
  // Odd functions keep the sign of zero.
  EXPECT_EQ(hex(sin_d(-0.0)), "-0x0p+0");
  EXPECT_EQ(hex(asin_d(-0.0)), "-0x0p+0");
  EXPECT_EQ(cos_d(-0.0), 1.0);
  EXPECT_EQ(sin_d(-0x1.921fb54442d18p+0), -1.0);
}

TEST(Trig, NoAngleGivesNaN) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double x : {inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(sin_d(x))) << x;
    EXPECT_TRUE(std::isnan(cos_d(x))) << x;
  }
  for (double x : {0x1.0000000000001p+0, -0x1.0000000000001p+0, 2.0, inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(asin_d(x))) << x;
    EXPECT_TRUE(std::isnan(acos_d(x))) << x;
  }
}

// The argument ranges of the program: cell angles and theta as float radians, cosines of cell
// angles, lambda S / 2; and a wider band of doubles.
std::vector<double> angle_arguments() {
  std::vector<double> xs;
  for (int deg = 1; deg < 180; ++deg) xs.push_back(static_cast<float>(deg) * deg_to_rad);
  std::mt19937_64 gen(20261216);
  std::uniform_real_distribution<float> cell_angle(1.0f, 179.0f);
  std::uniform_real_distribution<double> wide(-20.0, 20.0);
  for (int i = 0; i < 20000; ++i) {
    xs.push_back(cell_angle(gen) * deg_to_rad);
    xs.push_back(0.5f * cell_angle(gen) * deg_to_rad);  // theta
    xs.push_back(wide(gen));
  }
  return xs;
}

std::vector<double> ratio_arguments() {
  std::vector<double> xs;
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<float> cell_angle(1.0f, 179.0f);
  std::uniform_real_distribution<double> exponent(-52.0, -1.0);
  for (int i = 0; i < 20000; ++i) {
    xs.push_back(unit(gen));
    xs.push_back(std::cos(static_cast<double>(cell_angle(gen) * deg_to_rad)));
    xs.push_back(static_cast<float>(unit(gen)));
    const double near_one = 1.0 - std::exp2(exponent(gen));  // up to 2^-52 from 1
    xs.push_back(near_one);
    xs.push_back(-near_one);
  }
  return xs;
}

// f of the double x, exactly rounded, when the 64-bit long double value `ref` (at most 8 of its
// ulps off) decides it: true with `out` set unless ref lies within 2^-60 (relative) of a midpoint
// between two doubles.
bool rounded_reference(long double ref, double& out) {
  const double d = static_cast<double>(ref);
  const long double up = (static_cast<long double>(d) + std::nextafter(d, HUGE_VAL)) / 2;
  const long double down = (static_cast<long double>(d) + std::nextafter(d, -HUGE_VAL)) / 2;
  const long double margin = std::fabs(ref) * 0x1p-60L;
  if (std::fabs(ref - up) <= margin || std::fabs(ref - down) <= margin) return false;
  out = d;
  return true;
}

double ulp(double x) { return std::nextafter(std::fabs(x), HUGE_VAL) - std::fabs(x); }

struct Function {
  const char* name;
  double (*ours)(double);
  double (*libm)(double);
  long double (*reference)(long double);
  std::vector<double> (*arguments)();
};

const Function kFunctions[] = {
    {"sin", sin_d, [](double x) { return std::sin(x); }, [](long double x) { return sinl(x); },
     angle_arguments},
    {"cos", cos_d, [](double x) { return std::cos(x); }, [](long double x) { return cosl(x); },
     angle_arguments},
    {"asin", asin_d, [](double x) { return std::asin(x); }, [](long double x) { return asinl(x); },
     ratio_arguments},
    {"acos", acos_d, [](double x) { return std::acos(x); }, [](long double x) { return acosl(x); },
     ratio_arguments},
};

TEST(Trig, CorrectlyRoundedAgainstLongDoubleAndWithinAnUlpOfTheCLibrary) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "long double too short";
  for (const Function& f : kFunctions) {
    const std::vector<double> xs = f.arguments();
    int decided = 0;
    for (double x : xs) {
      const double got = f.ours(x);
      double want = 0;
      if (rounded_reference(f.reference(x), want)) {
        ++decided;
        ASSERT_EQ(hex(got), hex(want)) << f.name << " " << hex(x);
      }
      const double libm = f.libm(x);
      ASSERT_LE(std::fabs(got - libm), ulp(libm)) << f.name << " " << hex(x);
    }
    // The reference decides all but a handful: the comparison above is not empty.
    EXPECT_GT(decided, static_cast<int>(xs.size() * 0.98)) << f.name;
  }
}

// sin_f and cos_f decide most floats in plain double and hand the rest to sin_d and cos_d: the same
// float either way. Angles of the program's ranges, the floats around whole degrees, and floats
// whose sine or cosine lies within 2^-48 of a midpoint between two floats (where the quick value
// cannot decide).
TEST(Trig, FloatFunctionsRoundTheDoubleOnes) {
  std::vector<float> xs = {0x1.20ffccp-7f, 0x1.0ca1d4p-5f, 0x1.0c4d4ap+0f, 0x1.544ce4p+0f,
                           0.0f,           -0.0f,          1e-40f,         4.0f,
                           -4.0f,          4.0000005f,     100.0f,         -3.1415927f};
  for (int deg = 1; deg < 180; ++deg) {
    float x = static_cast<float>(deg) * deg_to_rad;
    for (int i = 0; i < 200; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i < 400; ++i, x = std::nextafter(x, 4.0f)) xs.push_back(x);
  }
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> angle(-4.5f, 4.5f);
  for (int i = 0; i < 100000; ++i) xs.push_back(angle(gen));
  for (float x : xs) {
    ASSERT_EQ(bit_cast<std::uint32_t>(sin_f(x)),
              bit_cast<std::uint32_t>(static_cast<float>(sin_d(x))))
        << "sin " << hex(x);
    ASSERT_EQ(bit_cast<std::uint32_t>(cos_f(x)),
              bit_cast<std::uint32_t>(static_cast<float>(cos_d(x))))
        << "cos " << hex(x);
  }
}

}  // namespace
}  // namespace magnolite
