// Free-format reading of a record and of a sequence of lines.
#include "io/free_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <deque>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace magnolite {
namespace {

// Every field starts at a sentinel so that "kept its value" is visible: ints at -7, reals at -7.5.
// `kinds` spells the fields in order, 'i' for an integer and 'r' for a real.
struct Fields {
  explicit Fields(const std::string& kinds) {
    ints.assign(kinds.size(), kKeptInt);
    reals.assign(kinds.size(), kKeptReal);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      if (kinds[k] == 'i') {
        list.emplace_back(&ints[k]);
      } else {
        list.emplace_back(&reals[k]);
      }
    }
  }
  // The fields as text: ints as written, reals in the shortest form that reads back to the same
  // float, "-" for a field that kept its sentinel.
  std::string show() const {
    std::ostringstream s;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (k) s << ' ';
      if (std::holds_alternative<int*>(list[k])) {
        if (ints[k] == kKeptInt) {
          s << '-';
        } else {
          s << ints[k];
        }
      } else if (reals[k] == kKeptReal) {
        s << '-';
      } else {
        char buf[32];
        s << std::string_view(
            buf, static_cast<std::size_t>(std::to_chars(buf, buf + 32, reals[k]).ptr - buf));
      }
    }
    return s.str();
  }
  static constexpr int kKeptInt = -7;
  static constexpr float kKeptReal = -7.5f;
  std::vector<int> ints;
  std::vector<float> reals;
  std::vector<FreeField> list;
};

struct Case {
  const char* record;
  const char* kinds;
  ReadStatus status;
  int fields_done;
  const char* values;  // Fields::show() after the reading
  const char* token;   // the offending value on bad_value
};

constexpr ReadStatus ok = ReadStatus::ok;
constexpr ReadStatus bad = ReadStatus::bad_value;
constexpr ReadStatus few = ReadStatus::too_few;

TEST(ReadFree, Record) {
  const Case cases[] = {
      // Separators: blanks, tabs, a comma with blanks around it; leading blanks skipped.
      {"5.4,5.4 , 13.2 90 90 120 1.54 word", "rrrrrrr", ok, 7, "5.4 5.4 13.2 90 90 120 1.54", ""},
      {"  \t1\t2 ,\t3", "iii", ok, 3, "1 2 3", ""},
      {"1 2 3 4 5", "ii", ok, 2, "1 2", ""},
      {"1 2 3 junk", "iii", ok, 3, "1 2 3", ""},
      {"", "", ok, 0, "", ""},
      // Too few: the record ends first; a trailing comma is no null value.
      {"10 0.1 5 1", "iriiii", few, 4, "10 0.1 5 1 - -", ""},
      {"", "i", few, 0, "-", ""},
      {"   ", "i", few, 0, "-", ""},
      {"1,2,", "iii", few, 2, "1 2 -", ""},
      // Null values: a comma at the start, two commas in a row (blanks between allowed).
      {"1,,3", "iii", ok, 3, "1 - 3", ""},
      {",2,3", "iii", ok, 3, "- 2 3", ""},
      {"1 , , 3", "iii", ok, 3, "1 - 3", ""},
      {",,,", "iii", ok, 3, "- - -", ""},
      {"1,,", "iii", few, 2, "1 - -", ""},
      // Repeats.
      {"3*90", "rrr", ok, 3, "90 90 90", ""},
      {"2*1 5", "iii", ok, 3, "1 1 5", ""},
      {"5*2", "ii", ok, 2, "2 2", ""},  // more copies than fields: the rest unused
      {"2* 9", "iii", ok, 3, "- - 9", ""},
      {"2*,9", "iii", ok, 3, "- - 9", ""},
      {"1 2*", "iii", ok, 3, "1 - -", ""},
      {"2*1.5e1", "rr", ok, 2, "15 15", ""},
      {"0*5", "ii", bad, 0, "- -", "0*5"},
      {"*5", "ii", bad, 0, "- -", "*5"},
      {"-2*5", "ii", bad, 0, "- -", "-2*5"},
      {"+2*5", "ii", bad, 0, "- -", "+2*5"},
      {"x*5", "ii", bad, 0, "- -", "x*5"},
      {"1 2*a", "iii", bad, 1, "1 - -", "2*a"},
      {"2*1.5", "ii", bad, 0, "- -", "2*1.5"},
      {"2*3*4", "ii", bad, 0, "- -", "2*3*4"},
      // A slash ends the reading with status ok.
      {"1 2 /", "iii", ok, 2, "1 2 -", ""},
      {"1 2/ 3", "iii", ok, 2, "1 2 -", ""},
      {"/ 1", "i", ok, 0, "-", ""},
      {"1,/", "ii", ok, 1, "1 -", ""},
      {"2*/", "iii", ok, 2, "- - -", ""},
      // Integers: optional sign and digits, within 32 bits.
      {"+5 -0 007", "iii", ok, 3, "5 0 7", ""},
      {"2147483647 -2147483648", "ii", ok, 2, "2147483647 -2147483648", ""},
      {"2147483648", "i", bad, 0, "-", "2147483648"},
      {"1.5", "i", bad, 0, "-", "1.5"},
      {"5.", "i", bad, 0, "-", "5."},
      {"1e3", "i", bad, 0, "-", "1e3"},
      {"5-", "i", bad, 0, "-", "5-"},
      {"+-5", "i", bad, 0, "-", "+-5"},
      {"-", "i", bad, 0, "-", "-"},
      {"4 x", "ii", bad, 1, "4 -", "x"},
      // Reals: integer, decimal number, optional E/D exponent in either case.
      {"7 -3 +2", "rrr", ok, 3, "7 -3 2", ""},
      {"1.5 .5 5. -.25", "rrrr", ok, 4, "1.5 0.5 5 -0.25", ""},
      {"1e2 1E-2 2d1 2D+1 -1.5e+0 .5e1 5.e1", "rrrrrrr", ok, 7, "100 0.01 20 20 -1.5 5 50", ""},
      {"0.1 3.4028235e38 1e-50 -1e-50", "rrrr", ok, 4, "0.1 3.4028235e+38 0 -0", ""},
      {"1e-45", "r", ok, 1, "1e-45", ""},  // nearest float: the smallest subnormal
      {"3.5e38", "r", bad, 0, "-", "3.5e38"},
      {"1e39", "r", bad, 0, "-", "1e39"},
      {"word", "r", bad, 0, "-", "word"},
      {"0.05abc", "r", bad, 0, "-", "0.05abc"},
      {".", "r", bad, 0, "-", "."},
      {"e5", "r", bad, 0, "-", "e5"},
      {"1.5e", "r", bad, 0, "-", "1.5e"},
      {"1.5e+", "r", bad, 0, "-", "1.5e+"},
      {"1.5.2", "r", bad, 0, "-", "1.5.2"},
      {"1.5x2", "r", bad, 0, "-", "1.5x2"},
      {"inf", "r", bad, 0, "-", "inf"},
      {"nan", "r", bad, 0, "-", "nan"},
      {"0x10", "r", bad, 0, "-", "0x10"},
      {"1.5+3", "r", bad, 0, "-", "1.5+3"},
      {"1 2 3.0 4", "iiii", bad, 2, "1 2 - -", "3.0"},
      {"1.0 2 x", "rrr", bad, 2, "1 2 -", "x"},
  };
  for (const Case& c : cases) {
    Fields f(c.kinds);
    ReadResult r = read_free(c.record, f.list);
    EXPECT_EQ(r.status, c.status) << '"' << c.record << '"';
    EXPECT_EQ(r.fields_done, c.fields_done) << '"' << c.record << '"';
    EXPECT_EQ(f.show(), c.values) << '"' << c.record << '"';
    EXPECT_EQ(r.token, c.token) << '"' << c.record << '"';
    EXPECT_EQ(static_cast<bool>(r), c.status == ok) << '"' << c.record << '"';
  }
}

TEST(ReadFree, DecimalTextGivesTheNearestFloat) {
  float v = 0.0f;
  const FreeField field[] = {&v};
  ASSERT_TRUE(read_free("0.1", field));
  EXPECT_EQ(v, 0.1f);
  ASSERT_TRUE(read_free("16777217", field));  // halfway between two floats: to even
  EXPECT_EQ(v, 16777216.0f);
  ASSERT_TRUE(read_free("1.54D0", field));
  EXPECT_EQ(v, 1.54f);
}

// Reads over the given lines; `lines_read` is how many lines the reader took.
ReadResult read_lines(std::deque<std::string> lines, Fields& f, int& lines_read) {
  lines_read = 0;
  return read_free_lines(
      [&](std::string& line) {
        if (lines.empty()) return false;
        line = lines.front();
        lines.pop_front();
        ++lines_read;
        return true;
      },
      f.list);
}

struct LinesCase {
  std::vector<std::string> lines;
  const char* kinds;
  ReadStatus status;
  int fields_done;
  const char* values;
  int lines_read;
};

TEST(ReadFreeLines, GoesOnWithTheNextLine) {
  const LinesCase cases[] = {
      {{"0.05"}, "r", ok, 1, "0.05", 1},
      {{"", "  ", "\t", "0.05", "9"}, "r", ok, 1, "0.05", 4},  // empty lines passed over
      {{"1", "2 3"}, "iii", ok, 3, "1 2 3", 2},
      {{"1 2 3 4", "5"}, "iii", ok, 3, "1 2 3", 1},  // the rest of a line is not read on
      {{"1,", ",3"}, "iii", ok, 3, "1 - 3", 2},      // after "1," the second comma is a null
      {{"1", ",3"}, "ii", ok, 2, "1 3", 2},          // a line end acts as a blank before the comma
      {{"1 2*", "5"}, "iiii", ok, 4, "1 - - 5", 2},  // a repeat never runs on into the next line
      {{"1 /", "2"}, "ii", ok, 1, "1 -", 1},         // the slash ends the whole reading
      {{"0.5\r"}, "r", ok, 1, "0.5", 1},             // a CRLF line
      {{"1", ""}, "ii", few, 1, "1 -", 2},
      {{}, "r", few, 0, "-", 0},
      {{"1", "x 3"}, "iii", bad, 1, "1 - -", 2},
  };
  for (const LinesCase& c : cases) {
    Fields f(c.kinds);
    int lines_read = 0;
    ReadResult r = read_lines({c.lines.begin(), c.lines.end()}, f, lines_read);
    const std::string what = ::testing::PrintToString(c.lines);
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.fields_done, c.fields_done) << what;
    EXPECT_EQ(f.show(), c.values) << what;
    EXPECT_EQ(lines_read, c.lines_read) << what;
  }
}

TEST(ReadFreeLines, TokenQuotesTheOffendingValue) {
  Fields f("rr");
  int lines_read = 0;
  ReadResult r = read_lines({"1.0", "  0.05abc  "}, f, lines_read);
  EXPECT_EQ(r.status, ReadStatus::bad_value);
  EXPECT_EQ(r.token, "0.05abc");
}

}  // namespace
}  // namespace magnolite
