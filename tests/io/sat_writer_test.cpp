// The observation file written from a record reads back to the same record and the same echo.
#include "io/sat_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "io/reader.h"

namespace magnolite {
namespace {

struct Read {
  ProblemRecord p;
  std::string echo;
};

Read read_text(const std::string& text) {
  ProblemText read = read_problem_text(text, "t.sat");
  return {std::move(read.record), std::move(read.echo)};
}

void expect_round_trip(const std::string& text, const std::string& what) {
  const Read first = read_text(text);
  const std::string written = observation_file_text(first.p);
  const Read again = read_text(written);
  EXPECT_TRUE(again.p == first.p) << what << "\nwritten:\n" << written;
  EXPECT_EQ(again.echo, first.echo) << what;
  EXPECT_EQ(observation_file_text(again.p), written) << what;
}

TEST(SatWriter, BundledExamplesReadBackTheSame) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(MAGNOLITE_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".sat") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    expect_round_trip(text.str(), entry.path().filename().string());
    ++n;
  }
  EXPECT_GE(n, 5);
}

TEST(SatWriter, RecordsOfEveryKindReadBackTheSame) {
  const char* const cases[] = {
      // multiple cell, trial ranges whose ends are not exact sums of the half-width
      "Cell search, trials  \n3 0.07 4 1 2 0\n4.445 5.1 6.3 90 101.7 90 1.5406\n"
      "21.3\n33.1\n40.07\n2 2 3\n25 2\n0.3 0.1 0.05 0 1.3 0\n",
      // multiple cell, multipliers only
      "No trials\n2 0.05 5 1 1 0\n5 6 7 90 95 90 1.54\n20\n30\n2 2 3\n",
      // one trial with half-widths (M2 short)
      "One trial\n2 0.05 5 1 1 0\n5 6 7 90 95 90 1.54\n20\n30\n2 2 3\n5\n0.1 0.1 0.1 0 1 0\n",
      // d* data, k search on given ranges
      "d* data\n3 0.0012 3 2 1 1\n3.9 3.9 11.7 90 90 120 1.9\n0.1282\n0.2564\n0.31\n"
      "2 1\n0 1 0 0 0 0 1 1\n0 0.5 0 0.5 0.1 0.9\n10 10 16\n2.5\n",
      // k search on the automatic grid: no K3, K4
      "Automatic\n2 0.1 5 1 1 1\n4.2 4.2 4.2 90 90 90 2.4\n20.01\n30.5\n1 0\n0 0 0 0 0 0 0 "
      "0\n1e-07\n",
  };
  for (const char* text : cases) expect_round_trip(text, text);
}

TEST(SatWriter, HalfWidthGivesBothEndsOfTheRange) {
  const float cases[][2] = {{4.445f, 0.3f}, {101.7f, 1.3f},    {5.1f, 0.1f},
                            {0.7f, 0.0f},   {1234.5f, 0.001f}, {3.0f, 2.9999f}};
  for (const auto& c : cases) {
    const float low = c[0] - c[1], high = c[0] + c[1];
    const float d = range_half_width(c[0], low, high);
    EXPECT_EQ(c[0] - d, low) << c[0] << " " << c[1];
    EXPECT_EQ(c[0] + d, high) << c[0] << " " << c[1];
  }
}

}  // namespace
}  // namespace magnolite
