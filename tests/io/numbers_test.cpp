// The portable number conversions held against the standard library's, which they stand in for
// where it lacks them: same text, same errors, same values read, byte for byte.
#include "io/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "problem/bit_cast.h"

namespace magnolite {
namespace {

template <class T>
std::string std_shortest(T x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

template <class T>
std::string portable_shortest(T x) {
  char buf[64];
  const auto r = numbers::portable::shortest(buf, buf + sizeof buf, x);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

template <class T>
std::string shortest(T x) {
  char buf[64];
  const auto r = numbers::shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

template <class T>
std::string hex(T x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", static_cast<double>(x));
  return buf;
}

// Values whose shortest form is easy to get wrong: the choice between fixed and scientific
// notation, whole numbers beyond the significand (written exactly, not padded with zeros),
// powers of two whose correctly rounded digits do not read back while the next decimal up does,
// the ends of the range and the subnormals.
TEST(NumbersShortest, TrickyFloats) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},
      {1e-7f, "1e-07"},
      {0.001f, "0.001"},  // fixed and scientific equally long: fixed
      {0.0001f, "1e-04"},
      {0.0012f, "0.0012"},
      {0.00001f, "1e-05"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {1.5f, "1.5"},
      {100.0f, "100"},
      {123456.0f, "123456"},
      {1e7f, "1e+07"},
      {1234567.0f, "1234567"},
      {50331648.0f, "50331648"},  // 0x1.8p+25: exact, not 50331650
      {4294967296.0f, "4294967296"},
      {1e10f, "1e+10"},
      {1e20f, "1e+20"},
      {-2.5e-3f, "-0.0025"},
      {0x1p-96f, "1.2621775e-29"},  // the correctly rounded 1.2621774e-29 does not read back
      {0x1p+87f, "1.5474251e+26"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::min(), "1.1754944e-38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {0x1.fffffcp-127f, "1.1754942e-38"},
      {0.3f, "0.3"},
      {16777217.0f, "16777216"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.x));
    EXPECT_EQ(std_shortest(c.x), c.text);
    EXPECT_EQ(portable_shortest(c.x), c.text);
    EXPECT_EQ(shortest(c.x), c.text);
  }
}

TEST(NumbersShortest, TrickyDoubles) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {static_cast<double>(0.1f), "0.10000000149011612"},  // a float widened keeps its digits
      {static_cast<double>(0.3f), "0.30000001192092896"},
      {1e-7, "1e-07"},
      {-0.0, "-0"},
      {1e16, "1e+16"},
      {123456789012.0, "123456789012"},
      {9007199254740993.0, "9007199254740992"},
      {0x1p+63, "9223372036854775808"},  // exact, not 9223372036854776000
      {1e23, "1e+23"},
      {0x1p-1017, "7.120236347223045e-307"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {2.2250738585072009e-308, "2.225073858507201e-308"},
      {-1.0 / 3.0, "-0.3333333333333333"},
      {1e100, "1e+100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.x));
    EXPECT_EQ(std_shortest(c.x), c.text);
    EXPECT_EQ(portable_shortest(c.x), c.text);
    EXPECT_EQ(shortest(c.x), c.text);
  }
}

// Random bit patterns, every power of two, and the floats next to every power of ten.
TEST(NumbersShortest, SweepsAgreeWithStandard) {
  std::mt19937_64 rng(20261217);
  int differ = 0;
  auto check = [&](auto x) {
    if (!std::isfinite(x)) return;
    const std::string s = std_shortest(x);
    const std::string p = portable_shortest(x);
    if (s != p && ++differ <= 10)
      ADD_FAILURE() << hex(x) << ": standard " << s << ", portable " << p;
  };
  for (int i = 0; i < 20000; ++i) {
    check(bit_cast<float>(static_cast<std::uint32_t>(rng())));
    check(bit_cast<double>(static_cast<std::uint64_t>(rng())));
    // Short decimals, as the program reads and writes them.
    const float d =
        static_cast<float>(rng() % 1000000) / std::pow(10.0f, static_cast<float>(rng() % 9));
    check(d);
    check(static_cast<double>(d));
  }
  for (std::uint32_t e = 1; e < 255; ++e) check(bit_cast<float>(e << 23));
  for (std::uint64_t e = 1; e < 2047; ++e) check(bit_cast<double>(e << 52));
  for (int k = -45; k <= 38; ++k) {
    const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
    float up = p;
    float down = p;
    for (int i = 0; i < 20; ++i) {
      check(up);
      check(down);
      up = std::nextafter(up, std::numeric_limits<float>::infinity());
      down = std::nextafter(down, 0.0f);
    }
  }
  EXPECT_EQ(differ, 0);
}

template <class T>
std::string std_fixed(T x, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

template <class T>
std::string portable_fixed(T x, int decimals) {
  char buf[400];
  const auto r = numbers::portable::fixed(buf, buf + sizeof buf, x, decimals);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

// Fixed output rounds the exact binary value: halfway cases go to even, and a decimal that only
// looks halfway (0.15f is above it, 0.15 below) goes the way of its binary value.
// The text the writers and messages give for reals: each value as shortest() writes it, one blank
// between values.
TEST(NumbersShortest, TextOfValues) {
  struct Case {
    std::vector<float> xs;
    const char* text;
  } cases[] = {
      {{5.0f}, "5"},
      {{1.5406f}, "1.5406"},
      {{0.001f}, "0.001"},
      {{1e-7f}, "1e-07"},
      {{1e10f}, "1e+10"},
      {{-0.0f}, "-0"},
      {{-4.445f}, "-4.445"},
      {{5, 5, 0, 90, 90, 90}, "5 5 0 90 90 90"},
      {{0.1f, 20, 33.25f}, "0.1 20 33.25"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbers::shortest_text(c.xs), c.text);
    if (c.xs.size() == 1) {
      EXPECT_EQ(numbers::shortest_text(c.xs[0]), c.text);
    }
  }
}

TEST(NumbersFixed, RoundsTheBinaryValue) {
  const struct {
    double x;
    bool as_float;
    int decimals;
    const char* text;
  } cases[] = {
      {0.125, true, 2, "0.12"},
      {0.375, true, 2, "0.38"},
      {-0.125, false, 2, "-0.12"},
      {2.5, true, 0, "2"},
      {3.5, false, 0, "4"},
      {12.0, true, 0, "12"},
      {0.15f, true, 1, "0.2"},  // 0.15000000596...
      {0.15, false, 1, "0.1"},  // 0.1499999999999999944...
      {0.35, false, 1, "0.3"},
      {-0.0, true, 2, "-0.00"},  // the callers drop the sign of a rounded zero
      {-0.004, false, 2, "-0.00"},
      {0.1f, true, 20, "0.10000000149011611938"},
      {1e-7f, true, 10, "0.0000001000"},
      {std::numeric_limits<float>::denorm_min(), true, 3, "0.000"},
      {std::numeric_limits<float>::max(), true, 1, "340282346638528859811704183484516925440.0"},
      {1e22, false, 2, "10000000000000000000000.00"},
      {123.456, false, 5, "123.45600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.x) + " " + std::to_string(c.decimals));
    if (c.as_float) {
      const float f = static_cast<float>(c.x);
      EXPECT_EQ(std_fixed(f, c.decimals), c.text);
      EXPECT_EQ(portable_fixed(f, c.decimals), c.text);
    } else {
      EXPECT_EQ(std_fixed(c.x, c.decimals), c.text);
      EXPECT_EQ(portable_fixed(c.x, c.decimals), c.text);
    }
  }
  std::mt19937_64 rng(7);
  int differ = 0;
  for (int i = 0; i < 20000; ++i) {
    const float f = static_cast<float>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) /
                    std::pow(10.0f, static_cast<float>(rng() % 8));
    const int d = static_cast<int>(rng() % 10);
    if (std_fixed(f, d) != portable_fixed(f, d) && ++differ <= 10) {
      ADD_FAILURE() << hex(f) << " at " << d << ": " << std_fixed(f, d);
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(NumbersFixed, TooSmallABufferIsAnError) {
  char buf[6];
  const auto s = std::to_chars(buf, buf + sizeof buf, 1234.5f, std::chars_format::fixed, 2);
  const auto p = numbers::portable::fixed(buf, buf + sizeof buf, 1234.5f, 2);
  EXPECT_EQ(s.ec, std::errc::value_too_large);
  EXPECT_EQ(p.ec, std::errc::value_too_large);
  EXPECT_EQ(p.ptr, buf + sizeof buf);
  EXPECT_EQ(numbers::portable::fixed(buf, buf + sizeof buf, 234.5f, 2).ec, std::errc());
  char tiny[2];
  EXPECT_EQ(numbers::portable::shortest(tiny, tiny + sizeof tiny, 0.25f).ec,
            std::errc::value_too_large);
}

// What the reader accepts and how far it reads: no '+' and no leading blank, an exponent only
// with its digits, no hexadecimal, zero from digits that are not all 0 is out of range, and so
// is a value past the largest; a subnormal is read.
TEST(NumbersParse, SameSyntaxAndErrorsAsStandard) {
  const struct {
    const char* text;
    std::errc ec;
    int used;  // characters read (0 on an invalid argument)
  } cases[] = {
      {"1.5", std::errc(), 3},
      {"-0", std::errc(), 2},
      {"+1", std::errc::invalid_argument, 0},
      {" 1", std::errc::invalid_argument, 0},
      {"", std::errc::invalid_argument, 0},
      {"-", std::errc::invalid_argument, 0},
      {".", std::errc::invalid_argument, 0},
      {"-.e5", std::errc::invalid_argument, 0},
      {"e5", std::errc::invalid_argument, 0},
      {".5", std::errc(), 2},
      {"5.", std::errc(), 2},
      {"1e", std::errc(), 1},
      {"1e+", std::errc(), 1},
      {"1E-3x", std::errc(), 4},
      {"1.5d3", std::errc(), 3},
      {"0x10", std::errc(), 1},
      {"1,5", std::errc(), 1},
      {"00000", std::errc(), 5},
      {"0e999999", std::errc(), 8},
      {"1e-40", std::errc(), 5},
      {"1e-45", std::errc(), 5},
      {"7e-46", std::errc::result_out_of_range, 5},
      {"-1e-50", std::errc::result_out_of_range, 6},
      {"3.4028235e38", std::errc(), 12},
      {"3.4028236e38", std::errc::result_out_of_range, 12},
      {"1e39", std::errc::result_out_of_range, 4},
      {"inf", std::errc(), 3},
      {"-Infinity", std::errc(), 9},
      {"infinit", std::errc(), 3},
      {"NaN", std::errc(), 3},
      {"nan(12_a)", std::errc(), 9},
      {"nan(12", std::errc(), 3},
      {"0.100000001490116119384765625000000000001", std::errc(), 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const char* first = c.text;
    const char* last = c.text + std::strlen(c.text);
    float s = -7.5f;
    float p = -7.5f;
    const auto rs = std::from_chars(first, last, s);
    const auto rp = numbers::portable::parse(first, last, p);
    EXPECT_EQ(rs.ec, c.ec);
    EXPECT_EQ(rs.ptr - first, c.used);
    EXPECT_EQ(rp.ec, c.ec);
    EXPECT_EQ(rp.ptr - first, c.used);
    if (std::isnan(s)) {
      EXPECT_TRUE(std::isnan(p));
    } else {
      EXPECT_EQ(bit_cast<std::uint32_t>(p), bit_cast<std::uint32_t>(s));  // -7.5 when unread
    }
    double sd = -7.5;
    double pd = -7.5;
    const auto rsd = std::from_chars(first, last, sd);
    const auto rpd = numbers::portable::parse(first, last, pd);
    EXPECT_EQ(rpd.ec, rsd.ec);
    EXPECT_EQ(rpd.ptr, rsd.ptr);
    if (!std::isnan(sd)) {
      EXPECT_EQ(bit_cast<std::uint64_t>(pd), bit_cast<std::uint64_t>(sd));
    }
  }
  double d = 0;
  EXPECT_EQ(numbers::portable::parse("1e-320", "1e-320" + 6, d).ec, std::errc());
  EXPECT_EQ(d, 1e-320);
  EXPECT_EQ(numbers::portable::parse("1e-400", "1e-400" + 6, d).ec, std::errc::result_out_of_range);
  EXPECT_EQ(d, 1e-320);
}

// Text written in the shortest form reads back to the same bits, through both readers.
TEST(NumbersParse, ShortestReadsBack) {
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const float x = bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(x)) continue;
    char buf[64];
    const auto w = numbers::portable::shortest(buf, buf + sizeof buf, x);
    float y = 0;
    const auto r = numbers::portable::parse(buf, w.ptr, y);
    ASSERT_EQ(r.ec, std::errc()) << buf;
    ASSERT_EQ(r.ptr, w.ptr);
    ASSERT_EQ(bit_cast<std::uint32_t>(y), bit_cast<std::uint32_t>(x)) << hex(x);
  }
}

TEST(BitCast, SameBitsAsTheStandard) {
  EXPECT_EQ(bit_cast<std::uint32_t>(1.0f), 0x3f800000u);
  EXPECT_EQ(bit_cast<std::uint32_t>(-0.0f), 0x80000000u);
  EXPECT_EQ(bit_cast<std::uint64_t>(0.1), 0x3fb999999999999aull);
  EXPECT_EQ(bit_cast<float>(0x00000001u), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(bit_cast<double>(0x7fefffffffffffffull), std::numeric_limits<double>::max());
}

}  // namespace
}  // namespace magnolite
