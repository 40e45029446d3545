// Field rules and the layout walk: line breaks, stopping, reversion and type checks.
#include "io/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace magnolite {
namespace {

struct FCase {
  float value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FieldF, Rules) {
  const float inf = std::numeric_limits<float>::infinity();
  const FCase cases[] = {
      {0.5f, 6, 4, "0.5000"},   // the leading 0 fits exactly
      {-0.5f, 6, 4, "-.5000"},  // no column to spare: the 0 goes
      {12.5f, 6, 4, "******"},  // too wide even without the 0
      {0.0f, 6, 4, "0.0000"},
      {-0.04f, 5, 1, "  0.0"},  // rounds to zero: no sign
      {-0.06f, 5, 1, " -0.1"},
      {-0.0f, 5, 2, " 0.00"},
      {0.0f, 10, 4, "    0.0000"},
      {0.0f, 5, 4, ".0000"},
      {0.0f, 4, 4, "****"},
      {0.5f, 5, 4, ".5000"},
      {-0.5f, 7, 4, "-0.5000"},
      {-0.5f, 5, 4, "*****"},       // "-.5000" needs six
      {-0.00004f, 6, 4, "0.0000"},  // rounded zero keeps its 0 when it fits
      {-0.00004f, 5, 4, ".0000"},
      {1.0f, 4, 2, "1.00"},
      {-1.0f, 4, 2, "****"},      // a 1 before the point is never dropped
      {99.995f, 6, 2, "100.00"},  // 99.995f is 99.99500274...: a digit more
      {0.015f, 5, 2, " 0.01"},    // 0.015f is 0.01499999966...: rounds down
      {99.996f, 5, 2, "*****"},
      {3.14159265f, 12, 4, "      3.1416"},
      {-273.15f, 8, 2, " -273.15"},
      {0.125f, 5, 2, " 0.12"},  // exact halfway: to even
      {0.375f, 5, 2, " 0.38"},
      {2.5f, 3, 0, " 2."},  // no decimals: the point stays
      {3.5f, 3, 0, " 4."},
      {0.3f, 2, 0, "0."},
      {0.3f, 1, 0, "."},
      {-0.6f, 3, 0, "-1."},
      {1.0e10f, 16, 1, "   10000000000.0"},
      {0.1f, 14, 10, "  0.1000000015"},  // digits of the exact binary value
      {inf, 6, 2, "******"},
      {-inf, 3, 0, "***"},
      {std::numeric_limits<float>::quiet_NaN(), 5, 1, "*****"},
  };
  for (const FCase& c : cases) {
    EXPECT_EQ(field_f(c.value, c.width, c.decimals), c.expected)
        << "F" << c.width << "." << c.decimals << " of " << c.value;
  }
}

TEST(FieldF, AppendsAfterExistingText) {
  std::string out = "x=";
  append_field_f(out, 1.25f, 6, 2);
  append_field_i(out, -7, 3);
  EXPECT_EQ(out, "x=  1.25 -7");
}

struct ICase {
  std::int64_t value;
  int width;
  const char* expected;
};

TEST(FieldI, Rules) {
  const ICase cases[] = {
      {-12, 5, "  -12"},
      {100, 2, "**"},
      {0, 5, "    0"},
      {99, 2, "99"},
      {-9, 2, "-9"},
      {-10, 2, "**"},
      {7, 1, "7"},
      {4000000000LL, 10, "4000000000"},  // counts may pass 32 bits
      {std::numeric_limits<std::int64_t>::min(), 20, "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::min(), 19, "*******************"},
  };
  for (const ICase& c : cases) {
    EXPECT_EQ(field_i(c.value, c.width), c.expected) << "I" << c.width << " of " << c.value;
  }
}

struct WalkCase {
  const char* notation;
  std::vector<LayoutValue> values;
  const char* expected;  // every byte appended, '\n' ending each line
};

TEST(Layout, Walk) {
  const WalkCase cases[] = {
      // Reversion to the start; the / after the last value used is still carried out.
      {"/,/,A,/,A", {"t1", "t2", "t3"}, "\n\nt1\nt2\n\n\nt3\n\n"},
      {"A", {}, "\n"},
      {"(A)", {"a", "b", "c"}, "a\nb\nc\n"},
      {"A,I2,/,A", {"n=", 5, "end"}, "n= 5\nend\n"},
      {"(A,I8,A,/)", {"x", 12, "y"}, "x      12y\n\n"},
      {"(/,A)", {"title"}, "\ntitle\n"},
      {"/,A,/", {"w"}, "\nw\n\n"},
      // A data item with no value left stops the walk; the controls before it still act.
      {"A,/,I3,/,I3", {"only"}, "only\n\n"},
      {"A,2X,I3", {"a"}, "a\n"},  // skipped columns are not written at the end of a line
      {"5X,A,A", {"", "b"}, "     b\n"},
      {"3X,3I3,I4", {1, 2, 3, 10}, "     1  2  3  10\n"},
      {"3(5X,A,F6.4),/",
       {"a", 0.5f, "b", 0.25f, "c", 1.0f},
       "     a0.5000     b0.2500     c1.0000\n\n"},
      // Reversion to the last outer group, with its repeat count.
      {"A,2(I2)", {"h", 1, 2, 3, 4, 5}, "h 1 2\n 3 4\n 5\n"},
      {"A,/,3(A,F10.4),/,3(A,F10.4),/,A,F8.5,/",
       {"cell", " a=", 1.0f, " b=", 2.0f, " c=", 3.0f, " al=", 90.0f, " be=", 90.0f, " ga=", 120.0f,
        " wl=", 1.54f},
       "cell\n a=    1.0000 b=    2.0000 c=    3.0000\n al=   90.0000 be=   90.0000 ga=  "
       "120.0000\n wl= 1.54000\n\n"},
      {"2(A,2(I1,1X)),A", {"p", 1, 2, "q", 3, 4, "r", "s", 5}, "p1 2 q3 4 r\ns5\n"},
      {"2(A,2(1X,I1)),A", {"p", 1, 2, "q", 3, 4, "r", "s", 5}, "p 1 2q 3 4r\ns 5\n"},
      // Notation: outer parentheses optional, blanks around items, lower case.
      {"3I4, 2X, F10.4", {1, 2, 3, 2.5f}, "   1   2   3      2.5000\n"},
      {"(A),(I3)", {"a", 1, 2}, "a  1\n  2\n"},
      {"a,i3,f5.1", {"v", 4, 1.5f}, "v  4  1.5\n"},
      {"(F7.2,A,I5,A,3F7.4,2(A,F8.4))",
       {12.5f, "%  S:", 42, " k =(", 0.5f, 0.0f, 0.25f, ")  R-F: ", 0.0123f, "   R-best:", 0.01f},
       "  12.50%  S:   42 k =( 0.5000 0.0000 0.2500)  R-F:   0.0123   R-best:  0.0100\n"},
      {"A", {"trailing   "}, "trailing   \n"},  // texts keep their trailing blanks
  };
  for (const WalkCase& c : cases) {
    std::string out;
    Layout layout(c.notation);
    layout.append(out, c.values);
    EXPECT_EQ(out, c.expected) << c.notation;
  }
}

TEST(Layout, LineIsTheFirstLineOnly) {
  static const Layout kTwo("A,I5,/,A,F8.4");
  EXPECT_EQ(kTwo.line({" => NO. of observations:", 12, " => tol:", 0.05f}),
            " => NO. of observations:   12");
  static const Layout kSlashFirst("(/,A)");
  EXPECT_EQ(kSlashFirst.line({"x"}), "");
  static const Layout kOne("A,F6.4");
  EXPECT_EQ(kOne.line({" => R: ", 0.0625f}), " => R: 0.0625");
}

TEST(Layout, AppendAddsToWhatIsThere) {
  static const Layout kL("A,I3");
  std::string out = "before\n";
  kL.append(out, {"n", 1});
  kL.append(out, {"n", 22});
  EXPECT_EQ(out, "before\nn  1\nn 22\n");
}

TEST(Layout, ValueOfTheWrongTypeIsAProgrammingError) {
  static const Layout kL("A,I3,F6.2");
  std::string out = "kept\n";
  EXPECT_THROW(kL.append(out, {"a", "b", 1.0f}), std::logic_error);
  EXPECT_THROW(kL.append(out, {"a", 1, 1}), std::logic_error);
  EXPECT_THROW(kL.append(out, {"a", 1.0f, 1.0f}), std::logic_error);
  EXPECT_THROW(kL.append(out, {1, 1, 1.0f}), std::logic_error);
  EXPECT_THROW(kL.line({"a", 1, "c"}), std::logic_error);
  EXPECT_EQ(out, "kept\n");  // a failed write leaves nothing behind
}

TEST(Layout, ValuesLeftWithNoDataItemToTakeThem) {
  static const Layout kSlash("/");
  std::string out;
  kSlash.append(out, {});
  EXPECT_EQ(out, "\n\n");
  EXPECT_THROW(kSlash.append(out, {"a"}), std::logic_error);
  static const Layout kDataBeforeGroup("A,2(/)");  // reversion lands on a group without data
  EXPECT_THROW(kDataBeforeGroup.append(out, {"a", "b"}), std::logic_error);
}

TEST(Layout, NotationItCannotRead) {
  const char* bad[] = {"",       "A,",     ",A",   "(A",   "A)",   "I",     "F6",
                       "F6.",    "I0",     "Q3",   "0(A)", "X",    "A,,I2", "3/",
                       "F8.4.1", "2(A,I2", "(A))", "A I2", "F0.0", "I5 5",  "F6.101"};
  for (const char* notation : bad) {
    EXPECT_THROW(Layout{notation}, std::invalid_argument) << notation;
  }
  std::string deep = "A";
  for (int i = 0; i < 20; ++i) deep = "(" + deep + ")";
  EXPECT_THROW(Layout{"A," + deep}, std::invalid_argument);
}

TEST(Layout, ErrorNamesTheNotationAndColumn) {
  try {
    Layout l("A,I5,Q");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "layout \"A,I5,Q\": unknown item at column 6");
  }
}

TEST(Layout, MovedLayoutStillWrites) {
  Layout a("A,I2");
  Layout b = std::move(a);
  EXPECT_EQ(b.line({"k", 3}), "k 3");
}

}  // namespace
}  // namespace magnolite
