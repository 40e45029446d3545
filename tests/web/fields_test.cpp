// The page's form fields: read from an observation file, written back through the form, and the
// messages for values that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/reader.h"
#include "session.h"

namespace magnolite::web {
namespace {

// Goes through the program's own reader, so the tests compare what a file means and not how it is
// laid out.
ProblemRecord read_record(const std::string& text) {
  return read_problem_text(text, "t.sat").record;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each example goes from text to fields, through the form's encoding and back to text. The two
// records are compared because the rewritten text may differ in spacing or digits.
TEST(WebFields, EveryExampleThroughTheFormReadsBackTheSame) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(MAGNOLITE_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".sat") continue;
    const std::string text = file_text(entry.path());
    const Reply read = read_fields(text, entry.path().filename().string());
    ASSERT_EQ(read.status, 0) << entry.path();
    const Reply written = write_observation_file(parse_fields(read.out.at("fields")));
    ASSERT_EQ(written.status, 0) << entry.path() << written.out.at("errors");
    EXPECT_TRUE(read_record(written.out.at("sat")) == read_record(text)) << entry.path();
    ++n;
  }
  // Without this lower bound the test would pass on a folder where the loop finds no .sat file.
  EXPECT_GE(n, 5);
}

TEST(WebFields, ValuesThatCannotBeReadNameTheirField) {
  const std::string mno =
      file_text(std::filesystem::path(MAGNOLITE_SOURCE_DIR) / "examples" / "mno_antiferro.sat");
  const Fields good = parse_fields(read_fields(mno, "mno_antiferro.sat").out.at("fields"));
  // Each case spoils one field of a form that is otherwise good, so the error can only come from
  // that field. In "27.1, 30 x3" both the comma and the blank separate values, which makes x3 the
  // third peak.
  struct Case {
    const char* key;
    const char* value;
    const char* message;
  } cases[] = {
      {"a", "4.4a", "Cell a: \"4.4a\" is not a number"},
      {"tolerance", "", "Tolerance: a value is needed"},
      {"Nsol", "5.5", "Nsol: \"5.5\" is not a whole number"},
      {"peaks", "27.1, 30 x3", "Peak 3: \"x3\" is not a number"},
      {"peaks", "1e99", "Peak 1: \"1e99\" is not a number"},
      {"Kxmax", "inf", "kx to: \"inf\" is not a number"},
      {"ndiv_z", "20 20", "Divisions of kz: \"20 20\" is not a whole number"},
      {"r_max", " ", "Largest R: a value is needed"},
  };
  for (const Case& c : cases) {
    Fields f = good;
    f[c.key] = c.value;
    const Reply r = write_observation_file(f);
    EXPECT_EQ(r.status, 1) << c.key;
    EXPECT_EQ(r.out.at("field"), c.key);
    EXPECT_EQ(r.out.at("errors"), c.message);
  }
  // The 123 leading blanks must not count as values; the 41 numbers added after them are one more
  // than the limit.
  Fields many = good;
  many["peaks"] = std::string(41 * 3, ' ');
  for (int i = 0; i < 41; ++i) many["peaks"] += " 20";
  EXPECT_EQ(write_observation_file(many).out.at("errors"),
            "Peaks: more than 40 values; the program takes at most 40");
}

// The folder and the last extension go, and a blank or a leading dash becomes an underscore. A
// name that is only an extension stays whole, and an empty one gets a default.
TEST(WebFields, ProblemNames) {
  const char* const cases[][2] = {
      {"mno_antiferro.sat", "mno_antiferro"},
      {"C:\\data\\ho cone.pic", "ho_cone"},
      {"-x.sat", "_x"},
      {".sat", ".sat"},
      {"", "problem"},
      {"a.b.sat", "a.b"},
  };
  for (const auto& c : cases) EXPECT_EQ(problem_name(c[0]), c[1]) << c[0];
  // The 100 letters are cut to 64.
  EXPECT_EQ(problem_name(std::string(100, 'x') + ".sat"), std::string(64, 'x'));
}

TEST(WebFields, AFileThatStopsTheReaderGivesItsMessage) {
  const Reply strict = read_fields(
      file_text(std::filesystem::path(MAGNOLITE_SOURCE_DIR) / "tests/data/strict_k2.sat"),
      "strict_k2.sat");
  EXPECT_EQ(strict.status, 2);
  EXPECT_EQ(strict.out.at("field"), "K2");
  // The text ends after its second line, so the reader fails where the cell line should follow,
  // and the message starts with the file name passed in.
  const Reply missing = read_fields("title\n2 0.05 5 1 1 0\n", "short.sat");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out.at("errors"), "short.sat: Error reading cell parameters & Wavelength");
}

}  // namespace
}  // namespace magnolite::web
