// Column text patterns: good files of each layout, and each way a line can be bad.
#include <gtest/gtest.h>

#include <string>

#include "pattern/column_text.h"
#include "reader_test_kit.h"

namespace magnolite {
namespace {

using testing::error_of;
using testing::points_of;

// One row of the table: the text goes to the reader under the name f.xye, and the pattern that
// comes back is compared as one string.
struct Good {
  const char* what;
  std::string text;
  // The unit handed to the reader, which the text can override: the row with the ' comment passes
  // two_theta and expects TOF.
  XUnit unit;
  // The unit's label, then x,y,su for each point. Without a usable su column the su is the square
  // root of y, or 1 where y is zero or negative: "10 100" gives 10,100,10 and "12 -5" gives
  // 12,-5,1.
  std::string points;
};

TEST(ColumnTextReader, ReadsEachLayout) {
  const Good cases[] = {
      {"blanks, 3 columns", "10 100 9\n10.5 400 21\n", XUnit::two_theta,
       "2theta (deg): 10,100,9 10.5,400,21"},
      {"2 columns: su from y", "10 100\n11 0\n12 -5\n", XUnit::two_theta,
       "2theta (deg): 10,100,10 11,0,1 12,-5,1"},
      {"su 0 taken as missing", "10 100 0\n", XUnit::two_theta, "2theta (deg): 10,100,10"},
      {"CRLF, tabs, commas", "1.5,4\r\n2.0\t9\r\n2.25 , 16\r\n", XUnit::two_theta,
       "2theta (deg): 1.5,4,2 2,9,3 2.25,16,4"},
      {"lone CR line ends", "1 4\r2 9\r", XUnit::two_theta, "2theta (deg): 1,4,2 2,9,3"},
      {"comments anywhere, header text, blanks",
       "Sample X at 2 K\n2theta counts\n# c\n\n1 4\n! c\n' c\n2 9\n\n", XUnit::two_theta,
       "2theta (deg): 1,4,2 2,9,3"},
      {"header line with 1 or 4 numbers is text", "3120\n1 2 3 4\n1 4\n", XUnit::two_theta,
       "2theta (deg): 1,4,2"},
      {"exponents, signs, Fortran d", "+1e1 1.6D1\n2.5E+01 -1\n", XUnit::two_theta,
       "2theta (deg): 10,16,4 25,-1,1"},
      {"uneven steps", "1 1\n1.1 1\n3 1\n", XUnit::two_theta, "2theta (deg): 1,1,1 1.1,1,1 3,1,1"},
      {"TOF from the caller", "1000 4\n1001 9\n", XUnit::tof, "TOF (us): 1000,4,2 1001,9,3"},
      {"TOF from a ' comment", "' X axis: Time-of-flight (microseconds)\n1000 4\n",
       XUnit::two_theta, "TOF (us): 1000,4,2"},
      {"no final line end", "1 4", XUnit::two_theta, "2theta (deg): 1,4,2"},
  };
  for (const Good& c : cases) {
    EXPECT_EQ(points_of(read_column_text(c.text, "f.xye", c.unit)), c.points) << c.what;
  }
}

struct Bad {
  std::string text;
  std::string message;
};

TEST(ColumnTextReader, NamesTheFileAndTheLineOfWhatItCannotRead) {
  // The first data line fixes the column count. A line of four numbers is skipped as header text
  // before it, but is an error after it, as in "1 4\n2 4 1 7\n".
  const Bad cases[] = {
      {"", "f.xye: no data line (2 or 3 numbers: x, y, su)"},
      {"# only comments\nsome text\n", "f.xye: no data line (2 or 3 numbers: x, y, su)"},
      {"1 4\n2 abc\n", "f.xye, line 2: \"abc\" is not a number"},
      {"1 4\r\n2 nan\r\n", "f.xye, line 2: \"nan\" is not a number"},
      {"1 4\n2 inf\n", "f.xye, line 2: \"inf\" is not a number"},
      {"1 4\n2 1e999\n", "f.xye, line 2: \"1e999\" is not a number"},
      {"1 4\n\n2\n", "f.xye, line 3: 1 numbers where the first data line has 2 (x, y)"},
      {"1 4 2\n2 4\n", "f.xye, line 2: 2 numbers where the first data line has 3 (x, y, su)"},
      {"1 4\n2 4 1 7\n", "f.xye, line 2: 4 numbers where the first data line has 2 (x, y)"},
      {"1 4\n2 4\n2 5\n", "f.xye, line 3: x 2 does not increase (the line before has 2)"},
      {"1 4\n3 4\n# gap\n2.5 5\n",
       "f.xye, line 4: x 2.5 does not increase (the line before has 3)"},
      {"1 4 -1\n", "f.xye, line 1: negative su -1"},
      {"1 4\n2 \xff\xfe\n", "f.xye, line 2: \"??\" is not a number"},
  };
  for (const Bad& c : cases) {
    // Rows have no name here, so the text itself labels a failure.
    EXPECT_EQ(error_of([&] { read_column_text(c.text, "f.xye"); }), c.message) << c.text;
  }
}

TEST(ColumnTextReader, TheErrorCarriesFileLineAndValue) {
  try {
    read_column_text("1 4\n2 4x\n", "dir/f.xy");
    FAIL() << "read";
  } catch (const InputError& e) {
    EXPECT_EQ(e.reason.file, "dir/f.xy");
    EXPECT_EQ(e.reason.line, 2);
    // The whole token is reported: "4x" is not read as 4 with the rest dropped.
    EXPECT_EQ(e.reason.value, "4x");
  }
}

}  // namespace
}  // namespace magnolite
