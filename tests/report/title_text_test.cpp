// Titles that are not UTF-8, or were cut inside a character, on the page and in the JSON file;
// the results file keeps the bytes as read.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "report/report_run.h"
#include "report/report_svg.h"
#include "report/utf8_text.h"

namespace magnolite::testing {
namespace {

using nlohmann::json;

std::string a(std::size_t n) { return std::string(n, 'a'); }

struct TitleCase {
  const char* what;
  std::string line;      // the first line of the observation file
  std::string expected;  // the title as UTF-8, as the page and the JSON show it
};

const TitleCase kTitles[] = {
    {"Latin-1",
     "Mn\xf6 \xe9t\xe9 12\xb0"
     "C \xc5",
     "Mnö été 12°C Å"},
    {"Windows-1252", "\x80 5 \x93quoted\x94 \x85 \x8a\x9f\xff", "€ 5 “quoted” … ŠŸÿ"},
    {"unassigned Windows-1252 bytes", "x\x81\x8d\x8f\x90\x9dy", "x\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDy"},
    {"UTF-8 kept", "Å and γ = 120° — 𝑘", "Å and γ = 120° — 𝑘"},
    {"UTF-8 cut after the first of two bytes", a(79) + "öö", a(79)},
    {"UTF-8 cut after two of three bytes", a(78) + "€", a(78)},
    {"UTF-8 cut after three of four bytes", a(77) + "𝑘", a(77)},
    {"blanks before the cut character", a(76) + "  €", a(76)},
    {"Latin-1 with its last letter in column 80", "\xe9" + a(78) + "\xe9xyz", "é" + a(78) + "é"},
    {"control characters", "tab\there \x01\x1b[1m \x7f end", "tab\there \x01\x1b[1m \x7f end"},
};

// Well-formed UTF-8 by another library's judgement: its strict serializer throws otherwise.
bool strict_utf8(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

TEST(TitleText, PageAndJsonHoldTheTitleAsUtf8AndTheResultsFileItsBytes) {
  for (const TitleCase& c : kTitles) {
    SCOPED_TRACE(c.what);
    const ReportRun r =
        run_with_reports("examples/mno_antiferro.sat", {"--no-wait", "--json", "--report"},
                         [&c](const std::string& stem) {
                           std::string text = read_file(stem + ".sat");
                           text.replace(0, text.find('\n'), c.line);
                           std::ofstream(stem + ".sat", std::ios::binary) << text;
                         });
    ASSERT_EQ(r.status, 0) << r.transcript;
    ASSERT_TRUE(r.json_exists && r.html_exists);

    json doc;
    ASSERT_NO_THROW(doc = json::parse(r.json));
    EXPECT_EQ(doc["problem"]["title"], c.expected);

    EXPECT_TRUE(strict_utf8(r.html));
    const std::string shown = c.what == std::string("control characters")
                                  ? "tab\there \uFFFD\uFFFD[1m \uFFFD end"
                                  : c.expected;
    EXPECT_NE(r.html.find("<h1>" + html_escape(shown) + "</h1>"), std::string::npos);

    std::string padded = c.line.substr(0, 80);
    padded.resize(80, ' ');
    EXPECT_NE(r.results.find(padded), std::string::npos);
  }
}

TEST(TitleText, WellFormedUtf8IsToldFromLookalikes) {
  const struct {
    std::string s;
    std::size_t valid;
  } cases[] = {
      {"", 0},
      {"\x7f", 1},
      {"\xc2\x80", 2},
      {"\xdf\xbf", 2},
      {"\xef\xbf\xbd", 3},
      {"\xf4\x8f\xbf\xbf", 4},    // U+10FFFF
      {"ab\xc0\xaf", 2},          // overlong '/'
      {"ab\xc1\xbf", 2},          // overlong
      {"ab\xe0\x9f\xbf", 2},      // overlong three bytes
      {"ab\xf0\x8f\xbf\xbf", 2},  // overlong four bytes
      {"ab\xed\xa0\x80", 2},      // surrogate U+D800
      {"ab\xf4\x90\x80\x80", 2},  // above U+10FFFF
      {"ab\xf5\x80\x80\x80", 2},  // no such lead byte
      {"ab\x80", 2},              // continuation without a lead
      {"ab\xe2\x82"
       "a",
       2},  // sequence broken off
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(utf8_valid_prefix(cases[i].s), cases[i].valid) << i;
    EXPECT_EQ(strict_utf8(cases[i].s), cases[i].valid == cases[i].s.size()) << i;
    EXPECT_TRUE(strict_utf8(to_utf8(cases[i].s))) << i;
  }
}

}  // namespace
}  // namespace magnolite::testing
